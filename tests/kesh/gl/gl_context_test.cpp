/*
 * Opens real windows on an X display and checks how GL contexts are created, made current, shared,
 * swapped and destroyed. A test builds a window, calls init() to give it a render context, and
 * compares what the context object reports with what GL and GLX report. The fixture installs
 * creation settings before a test and removes process-wide overrides after it; changed settings
 * have to be in place before init(). Commands posted to a context wait in its queue until the
 * context is next used, and per-context data lives in tables that are emptied when the context is
 * destroyed.
 */
#include "kesh/gl/gl_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kesh/gl/gl_hooks.h"
#include "kesh/gl/glx/gl_context_glx.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/log_manager.h"
#include "kesh/platform/x11/x_display.h"
#include "support/log_capture.h"
#include "support/x_display.h"

// X and GL headers last: Xlib's macros (None, Bool) clash with GoogleTest.
#include <GL/glew.h>
#include <GL/glx.h>

namespace kesh::gl {
namespace {

// Four bytes without padding, so glReadPixels can write one GL_RGBA, GL_UNSIGNED_BYTE pixel
// straight into it.
struct rgba {
    unsigned char r, g, b, a;
};

// Reads the back buffer of the current context, where the tests have just drawn, so it has to be
// called before a swap. The origin is the lower left corner.
rgba read_pixel(int x, int y) {
    rgba p{};
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

using captured_log = kesh::test::log_capture;

class GlContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first so that a test without a display is skipped before it touches X or GL.
        KESH_REQUIRE_X_DISPLAY();
        settings_ = context_settings{};
        set_context_settings_override(&settings_);
    }
    // The overrides belong to the process and not to the fixture, so one left in place would reach
    // the next test. This also withdraws the pointer to settings_ before the fixture object goes.
    void TearDown() override {
        set_context_settings_override(nullptr);
        set_debug_message_observer(nullptr);
        gl_context_glx::set_attribute_creation_disabled(false);
    }
    context_settings settings_;
};

TEST_F(GlContextTest, WithoutVersionedCreationTheLegacyContextIsUsed) {
    captured_log log;
    // Has to be set before init(), which looks for the versioned creation function while it makes
    // the context.
    gl_context_glx::set_attribute_creation_disabled(true);
    gl_window_x11 window("legacy", 0, 0, 32, 32, ws_popup, true);
    ASSERT_TRUE(window.init(false, context_type_default, true));
    auto* context = static_cast<gl_context_glx*>(window.get_context());
    EXPECT_TRUE(context->uses_legacy_context());
    EXPECT_EQ(gl_context::get_current_context(), context);
    // The library's own record of the current context and GLX's must name the same one.
    EXPECT_EQ(glXGetCurrentContext(), context->get_render_context());

    // One assertion report, for the missing function only: creation goes
    // straight to the legacy context without reporting a failed allocation.
    auto asserts = log.find("KESH_ASSERT\n");
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_NE(asserts[0].message.find("\nAssertion: wglCreateContextAttribsARB_l != nullptr\n"
                                      "Msg: Could not retrieve address of wglCreateContextAttribsARB()."),
              std::string::npos)
        << asserts[0].message;
    auto warnings = log.find("Could not activate full OpenGL context ; using generic one.");
    ASSERT_EQ(warnings.size(), 1u);
    // The search matches a part of a message; this comparison then pins the whole text.
    EXPECT_EQ(warnings[0].message, "Could not activate full OpenGL context ; using generic one.");
    EXPECT_EQ(warnings[0].level, log_level_warning);
    EXPECT_EQ(warnings[0].module, "global.gl.context");

    // The legacy context draws.
    glViewport(0, 0, 32, 32);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(read_pixel(4, 4).g, 255);
}

// The first context of a process starts GLEW and logs the GL limits after it
// was made current; an init without a window before it, with no context
// current, neither uses up the limits nor starts GLEW without a context.
// Runs in a fresh process, since both happen once per process.
TEST_F(GlContextTest, FirstContextStartsUpAfterItWasMadeCurrent) {
    // In this style the child process starts the test program afresh and runs this test alone, so
    // the once-per-process startup has not happened there yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child cannot hand its checks back to the parent, so it folds them into the exit code, 0
    // if they all hold and 1 if not. index_of() gives a negative number for text that was not
    // logged. The order wanted is made current, then the limits, then GLEW, with the limits logged
    // once. std::_Exit leaves without running destructors.
    EXPECT_EXIT(
        {
            captured_log log;
            settings_.verbose = true;
            set_context_settings_override(&settings_);
            gl_context_glx windowless;
            windowless.init(0, false, -1, false);
            bool quiet_before = log.index_of("GL - Max texture size") < 0 && log.index_of("GLEW") < 0;
            gl_window_x11 window("first", 0, 0, 32, 32, ws_popup, true);
            bool made = window.init(false, context_type_default, true);
            int current = log.index_of("- make current upon creation");
            int limits = log.index_of("GL - Max texture size");
            int glew = log.index_of("GLEW initialized successfully");
            bool ordered = current >= 0 && limits > current && glew > limits &&
                           log.find("GL - Max texture size").size() == 1u &&
                           log.index_of("GLEW initialization failed") < 0;
            std::_Exit(made && quiet_before && ordered ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GlContextTest, WindowOpensWithCompatibilityContextAndClearsToAColour) {
    gl_window_x11 window("context test", 10, 10, 64, 48, ws_overlappedwindow, true);
    ASSERT_TRUE(window.is_created());
    ASSERT_TRUE(window.init(false, context_type_default, true));
    auto* context = static_cast<gl_context_glx*>(window.get_context());
    ASSERT_NE(context->get_render_context(), nullptr);
    EXPECT_EQ(gl_context::get_current_context(), context);

    // Mesa offers 4.5: the 4.6 request falls back instead of ending the process.
    EXPECT_FALSE(context->uses_legacy_context());
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Folds a version into one number that compares in order, 4.5 becoming 45; this works because
    // the minor number has one digit.
    EXPECT_GE(major * 10 + minor, 45);
    EXPECT_EQ(context->major_version() * 10 + context->minor_version(), major * 10 + minor);
    EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);

    // A stencil buffer is there for the rounded backgrounds.
    GLint stencil_bits = 0;
    // GL_STENCIL names the stencil buffer of the default framebuffer, so the query needs
    // framebuffer 0 bound, as it is in a fresh context.
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                          &stencil_bits);
    EXPECT_GE(stencil_bits, 8);

    glViewport(0, 0, 64, 48);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    rgba p = read_pixel(5, 5);
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. The tolerance of 1 allows for the driver's
    // rounding.
    EXPECT_NEAR(p.r, 51, 1);
    EXPECT_NEAR(p.g, 102, 1);
    EXPECT_NEAR(p.b, 153, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_TRUE(context->release_current());
    EXPECT_EQ(gl_context::get_current_context(), nullptr);
    EXPECT_TRUE(window.destroy());
    // destroy() ends the render context but leaves the context object in place, so it can still be
    // asked and now reports null.
    EXPECT_EQ(context->get_render_context(), nullptr);
}

TEST_F(GlContextTest, VersionsTheDriverLacksFallBackToTheHighestOffered) {
    // The driver may give more than asked; it must never give less than the
    // lower of the request and what it has (4.5 here).
    const std::pair<int, int> requests[] = {{9, 9}, {4, 6}, {3, 3}, {2, 1}};
    for (auto [req_major, req_minor] : requests) {
        settings_.major_version = req_major;
        settings_.minor_version = req_minor;
        // Handed over again after the change and before the window's init(), so that this pass
        // uses its own version.
        set_context_settings_override(&settings_);
        gl_window_x11 window("versions", 0, 0, 16, 16, ws_popup, true);
        ASSERT_TRUE(window.init(false, context_type_default, true)) << req_major << "." << req_minor;
        auto* context = static_cast<gl_context_glx*>(window.get_context());
        EXPECT_FALSE(context->uses_legacy_context());
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        // The bound is the lower of the request and 4.5: 9.9 gives min(99, 45) = 45, 4.6 gives 45,
        // 3.3 gives 33 and 2.1 gives 21.
        EXPECT_GE(major * 10 + minor, std::min(req_major * 10 + req_minor, 45)) << req_major << "." << req_minor;
        EXPECT_TRUE(window.get_context()->get_render_context() != nullptr);
    }
}

TEST_F(GlContextTest, PostedCommandsRunInOrderAtTheNextMakeCurrent) {
    gl_window_x11 window("commands", 0, 0, 32, 32, ws_popup, true);
    ASSERT_TRUE(window.init(false, context_type_default, true));
    gl_context* context = window.get_context();

    std::vector<int> order;
    context->post_command([&] { order.push_back(1); });
    context->post_command([&] {
        order.push_back(2);
        // Posted while running: waits for the following use.
        context->post_command([&] { order.push_back(4); });
    });
    context->post_command([&] { order.push_back(3); });
    // Posting alone runs nothing, even though this context is current on the posting thread.
    EXPECT_TRUE(order.empty());

    ASSERT_TRUE(context->make_current());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(context->pending_command_count(), 1u);
    // A swap counts as a use too and runs the command left over from the last pass.
    EXPECT_TRUE(context->swap_buffers());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    // A command posted from another thread runs on the thread that uses the context.
    std::thread::id ran_on;
    std::thread poster([&] { context->post_command([&] { ran_on = std::this_thread::get_id(); }); });
    // Joined before the release, so the command is queued by then and ran_on is not touched by two
    // threads at once.
    poster.join();
    // Releasing is a third use that runs the queue, and it has to do so while the context is still
    // current.
    ASSERT_TRUE(context->release_current());
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// Commands posted from another thread while the owning thread keeps using
// the context all run, once each, in posting order.
TEST_F(GlContextTest, CommandsPostedFromAnotherThreadDuringUseRunOnceInOrder) {
    // One thread posts 2000 commands while this one keeps emptying the queue, so posting and
    // running overlap. A lost, doubled or reordered command shows up as a wrong size or a wrong
    // number in ran.
    gl_window_x11 window("queue", 0, 0, 16, 16, ws_popup, true);
    ASSERT_TRUE(window.init(false, context_type_default, true));
    gl_context* context = window.get_context();
    constexpr int total = 2000;
    std::vector<int> ran;  // touched only by the thread that uses the context
    std::atomic<bool> posted_all{false};
    std::thread poster([&] {
        // The number is captured by value because the command may run long after the loop has
        // moved on.
        for (int i = 0; i < total; ++i) context->post_command([&ran, i] { ran.push_back(i); });
        posted_all = true;
    });
    // Each round empties the queue twice, through make_current() and through the direct call, to
    // meet the posting thread as often as possible.
    while (!posted_all) {
        ASSERT_TRUE(context->make_current());
        context->execute_pending_commands();
    }
    poster.join();
    // Picks up commands posted between the last round and the moment the flag was seen.
    ASSERT_TRUE(context->make_current());
    // Stops the test before the loop below could index past the end of a short vector.
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(context->pending_command_count(), 0u);
}

TEST_F(GlContextTest, CommandsForAContextWithoutRenderContextAreRefused) {
    captured_log log;
    gl_context_glx context;
    // Without a window only the swap control is looked at.
    context.init(0, true, -1, true);
    EXPECT_EQ(context.get_render_context(), nullptr);
    bool ran = false;
    context.post_command([&] { ran = true; });
    // The command is refused when it is posted, not kept for later, so there is nothing to run
    // even if the context became valid.
    EXPECT_EQ(context.pending_command_count(), 0u);
    EXPECT_FALSE(context.make_current());
    EXPECT_FALSE(ran);
    auto asserts = log.find("KESH_ASSERT\n");
    // Counts the reports from init(), the post and the failed make_current() together: one
    // assertion and one refusal in all.
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_NE(asserts[0].message.find("\nAssertion: render_context_\n"), std::string::npos) << asserts[0].message;
    auto refusals = log.find("Command sent to an invalid gl_context.");
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].message, "Command sent to an invalid gl_context.");
    EXPECT_EQ(refusals[0].level, log_level_error);
    EXPECT_EQ(refusals[0].module, "global");  // the empty module
}

TEST_F(GlContextTest, HooksFireAroundASwapAndOnDestroy) {
    gl_window_x11 window("hooks", 0, 0, 32, 32, ws_popup, true);
    ASSERT_TRUE(window.init(false, context_type_default, true));
    std::vector<int> seen;
    auto& hooks = gl_hooks::instance();
    // The number 77 identifies these listeners for the removal at the end. Events 2, 3 and 4
    // belong to a swap, and 5 to the destruction of the context.
    for (int id : {2, 3, 4, 5}) hooks.add_listener(id, 77, [&](int event) { seen.push_back(event); });
    // A listener that removes itself while the trigger runs.
    hooks.add_listener(3, 1, [&](int) { hooks.remove_listener(3, 1); });

    EXPECT_TRUE(window.get_context()->swap_buffers());
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(hooks.listener_count(3), 1u);

    seen.clear();
    window.destroy();
    EXPECT_EQ(seen, (std::vector<int>{5}));
    // A swap without a window still reports the events after it, and fails.
    seen.clear();
    EXPECT_FALSE(window.get_context()->swap_buffers());
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));
    // The hooks are a shared instance that outlives this test, and the listeners refer to the
    // local vector seen, so they have to be taken out before the test returns.
    for (int id : {2, 3, 4, 5}) hooks.remove_listener(id, 77);
    EXPECT_EQ(hooks.listener_count(2), 0u);
}

TEST_F(GlContextTest, TwoContextsInTwoWindowsKeepTheirOwnContent) {
    // The windows are 40 wide and stand at x = 0 and x = 50, so neither covers the other. GL
    // leaves the pixels of a covered window undefined, and the read-backs would then prove
    // nothing.
    gl_window_x11 first("first", 0, 0, 40, 40, ws_popup, true);
    gl_window_x11 second("second", 50, 0, 40, 40, ws_popup, true);
    ASSERT_TRUE(first.init(false, context_type_default, true));
    ASSERT_TRUE(second.init(false, context_type_default, true));
    EXPECT_NE(first.get_context()->get_render_context(), second.get_context()->get_render_context());
    // Each init() asks for the new context to be made current, so the last one wins.
    EXPECT_EQ(gl_context::get_current_context(), second.get_context());

    ASSERT_TRUE(first.get_context()->make_current());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(second.get_context()->make_current());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(read_pixel(3, 3).b, 255);
    // Blue alone would not rule out a mixture with the first window's colour, so red is checked as
    // well.
    EXPECT_EQ(read_pixel(3, 3).r, 0);
    ASSERT_TRUE(first.get_context()->make_current());
    // The first window still holds its red although the second was cleared in between.
    EXPECT_EQ(read_pixel(3, 3).r, 255);
    EXPECT_EQ(read_pixel(3, 3).b, 0);

    // Destroying the context that is not current restores the current one.
    second.destroy();
    EXPECT_EQ(gl_context::get_current_context(), first.get_context());
    // Reading a pixel shows that GL itself works in the first context again, beyond what the
    // thread map says.
    EXPECT_EQ(read_pixel(3, 3).r, 255);
}

TEST_F(GlContextTest, ContextLeftCurrentWithoutMakeCurrentIsInTheThreadMap) {
    gl_window_x11 window("left current", 0, 0, 32, 32, ws_popup, true);
    // With false for making current and no earlier context on this thread, there is nothing to go
    // back to. The new context stays current, and the map has to say so.
    ASSERT_TRUE(window.init(false, context_type_default, false));
    EXPECT_EQ(gl_context::get_current_context(), window.get_context());
    window.get_context()->release_current();
}

TEST_F(GlContextTest, CreationWithoutMakeCurrentPutsThePreviousContextBack) {
    gl_window_x11 first("first", 0, 0, 32, 32, ws_popup, true);
    ASSERT_TRUE(first.init(false, context_type_default, true));
    gl_window_x11 second("second", 0, 0, 32, 32, ws_popup, true);
    // The same request as in the test above, but now the first window's context was current, so
    // init() has to return to it.
    ASSERT_TRUE(second.init(false, context_type_default, false));
    EXPECT_EQ(gl_context::get_current_context(), first.get_context());
    EXPECT_EQ(glXGetCurrentContext(), first.get_context()->get_render_context());
}

TEST_F(GlContextTest, SharedContextsSeeEachOthersObjects) {
    gl_window_x11 first("first", 0, 0, 32, 32, ws_popup, true);
    ASSERT_TRUE(first.init(false, context_type_default, true));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A generated name becomes a texture object at its first bind; before that glIsTexture would
    // report false in the sharing context too.
    glBindTexture(GL_TEXTURE_2D, texture);
    gl_window_x11 second("second", 0, 0, 32, 32, ws_popup, true);
    gl_window_x11 third("third", 0, 0, 32, 32, ws_popup, true);
    ASSERT_TRUE(second.init(false, context_type_default, true, first.get_context()));
    ASSERT_TRUE(third.init(false, context_type_default, true));
    // The second context was created sharing with the first, so the question is answered with true
    // from either side. The third was created on its own, and GLX settles sharing at creation, so
    // it is refused.
    EXPECT_TRUE(second.get_context()->share_lists(first.get_context()));
    EXPECT_TRUE(first.get_context()->share_lists(second.get_context()));
    EXPECT_FALSE(third.get_context()->share_lists(first.get_context()));
    ASSERT_TRUE(second.get_context()->make_current());
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(third.get_context()->make_current());
    // The counterpart to the second context: outside the share group the same number names no
    // texture.
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(GlContextTest, SwapControlOnlyWhenTheExtensionStringListsIt) {
    gl_window_x11 window("vsync", 0, 0, 32, 32, ws_popup, true);
    ASSERT_TRUE(window.init(true, context_type_default, true));
    Display* dpy = window.get_context()->get_device_context();
    // Either extension is enough. The expected results follow from this value, so the test holds
    // on drivers with and without swap control.
    bool listed = gl_context_glx::has_glx_extension(dpy, "GLX_EXT_swap_control") ||
                  gl_context_glx::has_glx_extension(dpy, "GLX_MESA_swap_control");
    EXPECT_EQ(window.get_context()->set_vsync(true), listed);
    EXPECT_EQ(window.get_context()->get_vsync(), listed);
    // This is the beginning of GLX_EXT_swap_control, so a plain substring search would wrongly
    // find it.
    EXPECT_FALSE(gl_context_glx::has_glx_extension(dpy, "GLX_EXT_swap"));  // whole names only

    // An init without a window applies the setting to what is current here.
    gl_context_glx windowless;
    // The result here tells whether the swap setting was taken, not whether a context was made. It
    // needs the window's context to be current, since the object has none of its own.
    EXPECT_EQ(windowless.init(0, true, -1, false), listed);
    EXPECT_EQ(windowless.get_vsync(), listed);
    EXPECT_EQ(windowless.get_render_context(), nullptr);
}

TEST_F(GlContextTest, FormatSearchByContextType) {
    Display* dpy = kesh::x11::display();
    // Gives a format number of 0 or more, or -1 if none was found; which of the two is right
    // depends on the extension checked next.
    int multisample = gl_context_glx::check_format(dpy, context_type_multisample);
    if (gl_context_glx::has_glx_extension(dpy, "GLX_ARB_multisample")) {
        ASSERT_GE(multisample, 0);
        gl_window_x11 window("multisample", 0, 0, 32, 32, ws_popup, true);
        ASSERT_TRUE(window.init(false, context_type_multisample, true));
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        // Asked of the live context, so the format found must really have been used for the
        // window.
        EXPECT_EQ(samples, 4);
    } else {
        EXPECT_EQ(multisample, -1);
    }
    // For the default type the search with a dummy window finds nothing to choose and gives -1.
    EXPECT_EQ(gl_window_x11::find_pixel_format_with_dummy_window(context_type_default), -1);
}

TEST_F(GlContextTest, DebugFilterLogsAndDropsByMask) {
    // Set before the window's init(), since whether a context is a debug context is settled when
    // it is created.
    settings_.debug = true;
    settings_.verbose = true;
    set_context_settings_override(&settings_);
    gl_window_x11 window("debug", 0, 0, 32, 32, ws_popup, true);
    ASSERT_TRUE(window.init(false, context_type_default, true));
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_DEBUG_BIT);

    std::vector<std::pair<log_level, std::string>> seen;
    set_debug_message_observer([&](log_level level, const std::string& text) { seen.emplace_back(level, text); });
    struct message_case {
        GLenum type;
        GLenum severity;
        const char* text;
        bool passes;     // the default masks let it through
        log_level level;
    };
    // The rows come in contrasts. Type "other" passes at medium severity and is dropped at low, so
    // severity decides there. A push group is dropped at high severity where an error passes, so
    // type decides there. A high performance message passes but is logged as verbose, so the level
    // does not follow from the severity alone.
    const message_case cases[] = {
        {GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, "high error", true, log_level_error},
        {GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_MEDIUM, "medium other", true, log_level_error},
        {GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_HIGH, "high performance", true, log_level_verbose},
        {GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, "low other", false, log_level_verbose},
        {GL_DEBUG_TYPE_MARKER, GL_DEBUG_SEVERITY_NOTIFICATION, "notification", false, log_level_verbose},
        {GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_HIGH, "push group", false, log_level_error},
    };
    for (const auto& c : cases) {
        seen.clear();
        // Puts a message into GL's own debug stream, so it takes the same way to the observer as
        // one from the driver. The length of -1 tells GL that the text ends at its null character.
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, c.type, 1, c.severity, -1, c.text);
        if (c.passes) {
            // Checked right after the insert, so the observer has to be called before
            // glDebugMessageInsert returns.
            ASSERT_EQ(seen.size(), 1u) << c.text;
            EXPECT_EQ(seen[0].second, std::string("GL> ") + c.text);
            EXPECT_EQ(seen[0].first, c.level) << c.text;
        } else {
            EXPECT_TRUE(seen.empty()) << c.text;
        }
        // Dropped messages do not reach the observer, so their level can be checked here alone.
        EXPECT_EQ(debug_message_level(c.type, c.severity), c.level) << c.text;
    }
}

TEST_F(GlContextTest, DebugWithoutVerboseDisablesEveryMessage) {
    settings_.debug = true;
    // The one setting that differs from the test above, where a high error like the one inserted
    // below gets through.
    settings_.verbose = false;
    set_context_settings_override(&settings_);
    gl_window_x11 window("debug quiet", 0, 0, 32, 32, ws_popup, true);
    ASSERT_TRUE(window.init(false, context_type_default, true));
    int count = 0;
    set_debug_message_observer([&](log_level, const std::string&) { ++count; });
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 1, GL_DEBUG_SEVERITY_HIGH, -1, "x");
    EXPECT_EQ(count, 0);
}

TEST_F(GlContextTest, PerContextTablesAreFoundCreatedAndErased) {
    gl_window_x11 window("tables", 0, 0, 32, 32, ws_popup, true);
    ASSERT_TRUE(window.init(false, context_type_default, true));
    gl_context* context = window.get_context();
    // Its address serves as the key and its value is not used.
    int key = 0;
    int made = 0;
    // Counts its calls, which shows that the second lookup returns the stored object instead of
    // making another.
    auto make = [&] {
        ++made;
        return std::make_shared<int>(7);
    };
    auto a = context->find_context_data_fb(&key, make);
    auto b = context->find_context_data_fb(&key, make);
    EXPECT_EQ(a, b);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(context->destroy_framebuffer_data(&key));
    {
        captured_log log;
        EXPECT_FALSE(context->destroy_framebuffer_data(&key));
        auto asserts = log.find("KESH_ASSERT\n");
        // The second removal finds no entry and reports twice, first the failed lookup and then
        // the message that says what was tried.
        ASSERT_EQ(asserts.size(), 2u);
        EXPECT_NE(asserts[0].message.find("\nAssertion: iter != context_data_fb_.end()\n"), std::string::npos);
        EXPECT_NE(asserts[1].message.find("\nAssertion: false\n"
                                          "Msg: Trying to destroy context data for a non-existing framebuffer."),
                  std::string::npos)
            << asserts[1].message;
    }

    // Entries left at destruction are released while the context is current.
    bool released_while_current = false;
    struct probe {
        gl_context* owner;
        bool* flag;
        // Notes whether the owner's render context is current on this thread at the moment of
        // destruction.
        ~probe() { *flag = glXGetCurrentContext() == owner->get_render_context(); }
    };
    context->find_context_data(context_table::vertex_array, &key,
                               [&] { return std::make_shared<probe>(probe{context, &released_while_current}); });
    // Released first, so destroy() has to make the context current again itself before it lets the
    // table entries go.
    context->release_current();
    window.destroy();
    EXPECT_TRUE(released_while_current);
}

}  // namespace
}  // namespace kesh::gl
