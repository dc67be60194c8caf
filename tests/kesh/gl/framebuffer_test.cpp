// Framebuffers: rendering into an attached texture with bindings and viewport
// restored, multisample renderbuffers, per-context records and their
// destruction across contexts and threads.

#include "kesh/gl/framebuffer.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "gl_resource_fixture.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/tex_manager.h"

namespace kesh::gl::test {
namespace {

// Runs tasks one after the other on one thread of its own.
class worker {
public:
    worker() : thread_([this] { loop(); }) {}
    // The stop flag is set by a task on the worker's own thread, so loop() reads and writes done_
    // on one thread and needs no lock for it. run() returns once that task has finished; loop()
    // then sees done_ and ends, and join() can return.
    ~worker() {
        run([this] { done_ = true; });
        thread_.join();
    }
    // Blocks until the queue is empty and the task has ended, which is why the tests may pass
    // lambdas that refer to their local variables. Calling run() from inside a task would wait for
    // ever, because busy_ stays true until that same task returns.
    void run(std::function<void()> task) {
        std::unique_lock lock(mutex_);
        tasks_.push_back(std::move(task));
        cv_.notify_all();
        // The queue is already empty while the task runs, so an empty queue alone does not mean
        // that the work is done; busy_ covers that time.
        cv_.wait(lock, [this] { return tasks_.empty() && !busy_; });
    }

private:
    void loop() {
        while (!done_) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
                // Set under the same lock as the pop, so a waiting run() cannot see an empty queue
                // and an idle worker before the task has started.
                busy_ = true;
            }
            // Runs without the mutex, which is taken again afterwards to clear busy_ and wake
            // run().
            task();
            std::lock_guard lock(mutex_);
            busy_ = false;
            cv_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool done_ = false;
    // Declared last because members are initialised in this order: the new thread enters loop() at
    // once and uses the mutex, the queue and both flags.
    std::thread thread_;
};

class FramebufferTest : public GlResourceTest {
protected:
    // GL deletions need a current context, so the window's context is made current before the
    // pools and pending buffers are emptied, and the base class tears down last. The check covers
    // a test that ended before it had a window.
    void TearDown() override {
        if (window_) {
            window_->get_context()->make_current();
            tex_manager::instance().clear_pool();
            tex_manager::instance().flush_deleted();
            gl_vbo::delete_pending();
        }
        GlResourceTest::TearDown();
    }
    gl_context* context() { return window_->get_context(); }
    // Counts the entries in the framebuffer table of one context. A framebuffer used in two
    // contexts has one entry in each.
    std::size_t records(gl_context* c) { return c->context_data_count(context_table::framebuffer); }
};

TEST_F(FramebufferTest, RendersIntoAttachedTextureAndRestoresBindingsAndViewport) {
    texture_rectangle target(true);
    target.upload(16, 8, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);

    // Differs in all four numbers from the 0, 0, 16, 8 pushed below, so a viewport that was not
    // restored shows up in the comparison at the end.
    glViewport(3, 4, 50, 40);
    framebuffer fb(0);
    fb.bind();
    fb.attach_texture(target, 0, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    ASSERT_NE(fb.push_viewport(0, 0, 16, 8), nullptr);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Maps one unit to one texel of the 16 by 8 target, so the rectangle fills columns 0 to 7 and
    // leaves 8 to 15 in the blue of the clear.
    engine::instance().push_ortho(0, 16, 0, 8, -1, 1);
    engine::instance().set_color(1, 0, 0, 1);
    engine::instance().draw_filled_rect(0, 0, 8, 8);  // left half red
    engine::instance().pop_matrices();
    fb.pop_viewport();
    fb.unbind();

    // Starting at -1 keeps a query that wrote nothing from passing as binding 0.
    GLint draw_fb = -1, read_fb = -1, viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(draw_fb, 0);
    EXPECT_EQ(read_fb, 0);
    EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
              (std::array<GLint, 4>{3, 4, 50, 40}));

    // The colour target now shows what was rendered.
    EXPECT_EQ(fb.color_target().data(), target.data());
    // 16 * 8 texels of 4 bytes make 512 bytes. A row is 64 bytes, a multiple of GL's default pack
    // alignment of 4, so rows follow each other without padding.
    std::vector<unsigned char> px(16 * 8 * 4);
    glBindTexture(GL_TEXTURE_RECTANGLE, target.get_id());
    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    auto at = [&](int x, int y) {
        // Texel (13, 4) starts at byte (4 * 16 + 13) * 4 = 308.
        const unsigned char* p = &px[static_cast<std::size_t>((y * 16 + x) * 4)];
        return rgba{p[0], p[1], p[2], p[3]};
    };
    // Both sample points lie well away from the colour edge at x = 8, so rasterisation at the edge
    // cannot change the result.
    EXPECT_TRUE(near_colour(at(2, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(near_colour(at(13, 4), {0, 0, 255, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FramebufferTest, FirstBindMakesOneFboOrTwoWithSamples) {
    for (int samples : {0, 4}) {
        SCOPED_TRACE(samples);
        framebuffer fb(samples);
        // The constructor makes no record; the first use in a context does. In the second pass
        // this also shows that the first pass's framebuffer took its record with it.
        EXPECT_EQ(records(context()), 0u);
        fb.bind();
        auto cd = fb.current_context_data();
        ASSERT_NE(cd, nullptr);
        EXPECT_EQ(records(context()), 1u);
        EXPECT_EQ(cd->samples, samples);
        EXPECT_TRUE(glIsFramebuffer(cd->read_fbo));
        EXPECT_TRUE(glIsFramebuffer(cd->draw_fbo));
        // One check for both passes: with 0 samples the two names must be equal, with 4 they must
        // differ.
        EXPECT_EQ(cd->read_fbo == cd->draw_fbo, samples == 0);
        fb.unbind();
        // Unbinding keeps the record, so the context stays listed until the framebuffer is
        // destroyed.
        EXPECT_EQ(fb.contexts(), std::set<gl_context*>{context()});
    }
    EXPECT_EQ(records(context()), 0u);
}

TEST_F(FramebufferTest, MultisampleRenderbufferFollowsTheAttachedSize) {
    framebuffer fb(4);
    texture_rectangle small(false), large(false);
    small.upload(8, 8, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
    large.upload(32, 16, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
    fb.bind();
    auto cd = fb.current_context_data();
    // Reads the name from the record on each call, so a renderbuffer that was made anew is
    // followed. It also leaves that renderbuffer bound, which the query for the sample count below
    // relies on.
    auto renderbuffer_width = [&] {
        GLint w = 0;
        glBindRenderbuffer(GL_RENDERBUFFER, cd->renderbuffers[0]);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
        return w;
    };
    fb.attach_texture(small, 0, 0);
    EXPECT_TRUE(cd->renderbuffer_ready[0]);
    EXPECT_EQ(renderbuffer_width(), 8);
    fb.attach_texture(large, 0, 0);
    // The second texture is larger, 32 by 16 after 8 by 8. Storage kept from the first attachment
    // would still report 8.
    EXPECT_EQ(renderbuffer_width(), 32);
    EXPECT_EQ(cd->width, 32);
    EXPECT_EQ(cd->height, 16);
    GLint samples = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    // Zero would mean storage without multisampling. The exact count is left open, since the
    // driver may choose another than the 4 asked for.
    EXPECT_GE(samples, 1);
    fb.unbind();
}

// Compares the running total of assertion reports after the misuses, so a call that reports twice
// or not at all fails at its own step. The calls run in this order because the first two need an
// unbound framebuffer and the later ones a bound one.
TEST_F(FramebufferTest, MisuseIsReportedAndSkipped) {
    log_capture log;
    framebuffer fb(0);
    texture_rectangle t(false);
    t.upload(4, 4, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);

    fb.unbind();  // never bound
    EXPECT_EQ(log.asserts(), 1);
    fb.attach_texture(t, 0, 0);  // not bound
    EXPECT_EQ(log.asserts(), 2);

    fb.bind();
    fb.bind();  // twice
    EXPECT_EQ(log.asserts(), 3);
    fb.attach_texture(t, framebuffer::max_color_attachments, 0);  // index 8
    EXPECT_EQ(log.asserts(), 4);
    // Attachment 0 of the bound framebuffer must still be empty: neither the call made before
    // binding nor the one with index 8 may have attached the texture.
    GLint attached = -1;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &attached);
    EXPECT_EQ(attached, GL_NONE);
    // Nothing was uploaded to this texture, so it fails the is_valid() part of the condition.
    texture_rectangle invalid(false);
    fb.attach_texture(invalid, 0, 0);
    EXPECT_EQ(log.asserts(), 5);
    fb.current_context_data()->attach_renderbuffer(framebuffer::max_renderbuffers, GL_RGBA8);
    EXPECT_EQ(log.asserts(), 6);
    // A negative index passes the upper bound check and is caught by a condition of its own. This
    // call and the next add one report each, from 6 to 8.
    fb.attach_texture(t, -1, 0);
    fb.current_context_data()->attach_renderbuffer(-1, GL_RGBA8);
    EXPECT_EQ(log.asserts(), 8);
    framebuffer stranger(0);
    stranger.remove_context(context());  // never used here
    EXPECT_EQ(log.asserts(), 9);
    fb.unbind();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Each misuse is reported with the condition it broke.
    const struct {
        const char* condition;
        int times;
    } reports[] = {
        {"is_bound_", 1},
        {"!is_bound_", 1},
        {"is_bound_ && tex.is_valid() && attachment < max_color_attachments", 3},
        {"index < max_renderbuffers", 1},
        {"attachment >= 0", 1},
        {"index >= 0", 1},
        {"contexts_.find( context ) != contexts_.end()", 1},
    };
    // The newline after the condition ends the match, so "is_bound_" does not also count the
    // longer condition that begins with it. The three reports of that longer one come from the
    // unbound call, index 8 and the invalid texture. The counts add up to the 9 reports seen
    // above.
    for (const auto& r : reports)
        EXPECT_EQ(log.count(std::string("Assertion: ") + r.condition + "\n"), r.times) << r.condition;
}

TEST_F(FramebufferTest, WithoutCurrentContextNothingChanges) {
    log_capture log;
    framebuffer fb(0);
    ASSERT_TRUE(context()->release_current());
    EXPECT_EQ(fb.push_viewport(0, 0, 4, 4), nullptr);
    EXPECT_EQ(fb.current_context_data(), nullptr);
    fb.bind();
    EXPECT_TRUE(fb.contexts().empty());
    // Three calls ran without a context, and each must have reported at least once.
    EXPECT_GE(log.count("Assertion: context"), 3);
    ASSERT_TRUE(context()->make_current());
}

TEST_F(FramebufferTest, ViewportStackPairsPushesAndPops) {
    framebuffer fb(0);
    glViewport(0, 0, 64, 64);
    // A viewport can be pushed without binding the framebuffer; the push makes the record for this
    // context if there is none.
    fb.push_viewport(1, 2, 3, 4);
    auto* cd = fb.push_viewport(5, 6, 7, 8);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->viewport_stack.size(), 2u);
    GLint v[4];
    // The first pop brings back 1, 2, 3, 4, which the second push had replaced. The next pop
    // brings back the 64 by 64 viewport set at the start.
    fb.pop_viewport();
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[3], 4);
    fb.pop_viewport();
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[2], 64);
    fb.pop_viewport();  // empty stack: nothing
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[2], 64);
}

TEST_F(FramebufferTest, RecordHeldPastItsFramebufferNoLongerReportsBack) {
    log_capture log;
    auto* fb = new framebuffer(0);
    fb->bind();
    fb->unbind();
    // This copy is a second share of the record beside the one in the context's table. Deleting
    // the framebuffer drops the table's share and marks the record detached.
    auto cd = fb->current_context_data();
    const GLuint fbo = cd->read_fbo;
    delete fb;
    EXPECT_EQ(records(context()), 0u);
    EXPECT_TRUE(cd->detached);
    EXPECT_TRUE(glIsFramebuffer(fbo));  // the last share has not gone yet
    cd.reset();                          // must not touch the dead framebuffer
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_EQ(log.asserts(), 0);
}

// A second window's context for the cross-context cases; the fixture's
// context is current again on return.
class FramebufferTwoContextsTest : public FramebufferTest {
protected:
    void SetUp() override {
        FramebufferTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be checked here before the fixture's window is used.
        if (IsSkipped() || HasFatalFailure()) return;
        other_ = std::make_unique<gl_window_x11>("second", 70, 0, 32, 32, ws_overlappedwindow, true);
        ASSERT_TRUE(other_->init(false, context_type_default, true));
        ASSERT_TRUE(context()->make_current());
    }
    void TearDown() override {
        // The second window goes while its own context is current. The base TearDown then makes
        // the fixture's context current itself.
        if (other_) {
            other_->get_context()->make_current();
            other_.reset();
        }
        FramebufferTest::TearDown();
    }
    std::unique_ptr<gl_window_x11> other_;
};

TEST_F(FramebufferTwoContextsTest, DestroyedWhileAnotherContextIsCurrentIsDeletedThereLater) {
    gl_context* a = other_->get_context();
    gl_context* b = context();
    auto* fb = new framebuffer(0);

    ASSERT_TRUE(a->make_current());
    fb->bind();
    const GLuint fbo_a = fb->current_context_data()->read_fbo;
    fb->unbind();
    ASSERT_TRUE(b->make_current());
    fb->bind();
    const GLuint fbo_b = fb->current_context_data()->read_fbo;
    fb->unbind();
    EXPECT_EQ(fb->contexts().size(), 2u);

    delete fb;  // b is current here: its record goes now, a's later
    EXPECT_EQ(records(b), 0u);
    EXPECT_FALSE(glIsFramebuffer(fbo_b));
    // FBO names belong to one context, so a's record cannot be deleted while b is current. It
    // stays in a's table and a command is posted instead.
    EXPECT_EQ(records(a), 1u);
    EXPECT_EQ(a->pending_command_count(), 1u);

    ASSERT_TRUE(a->make_current());  // runs the posted command in a
    EXPECT_EQ(records(a), 0u);
    EXPECT_FALSE(glIsFramebuffer(fbo_a));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_TRUE(b->make_current());
}

// FBO names are per context: a record whose last share goes while another
// context is current must not delete that context's objects of the same number.
TEST_F(FramebufferTwoContextsTest, RecordLetGoInAnotherContextLeavesThatContextsObjectsAlone) {
    log_capture log;
    gl_context* a = other_->get_context();
    gl_context* b = context();
    ASSERT_TRUE(a->make_current());
    auto* fb = new framebuffer(0);
    fb->bind();
    fb->unbind();
    auto held = fb->current_context_data();
    const GLuint fbo_a = held->read_fbo;
    delete fb;  // a is current: the table entry goes, our share keeps the record
    EXPECT_EQ(log.asserts(), 0);

    ASSERT_TRUE(b->make_current());
    std::vector<GLuint> made;
    GLuint twin = 0;
    // Generates names in b until one equals the number a used. The limit of 64 makes the test fail
    // rather than loop on, and the names are kept so that they can be deleted at the end.
    for (int i = 0; i < 64 && twin == 0; ++i) {
        GLuint n = 0;
        glGenFramebuffers(1, &n);
        made.push_back(n);
        if (n == fbo_a) twin = n;
    }
    ASSERT_NE(twin, 0u) << "b never handed out the number " << fbo_a;
    // A generated name counts as a framebuffer for glIsFramebuffer only after it has been bound
    // once.
    glBindFramebuffer(GL_FRAMEBUFFER, twin);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    held.reset();  // b is current here
    EXPECT_TRUE(glIsFramebuffer(twin));
    // The record reports the wrong context and leaves the GL objects alone.
    EXPECT_EQ(log.count("Msg: gl_context instance is not current when deleting a framebuffer"), 1);
    glDeleteFramebuffers(static_cast<GLsizei>(made.size()), made.data());
}

// The tables find a record by the framebuffer's address, so a new framebuffer built where a dead
// one stood meets the old entry and the command still waiting to delete it. Neither may be
// mistaken for its own.
TEST_F(FramebufferTwoContextsTest, NewFramebufferAtTheSameAddressGetsItsOwnRecord) {
    gl_context* a = other_->get_context();
    // A GL context can be current on one thread at a time, so a must be free here before the
    // worker can take it.
    ASSERT_TRUE(context()->release_current());  // the main thread holds no context
    ASSERT_TRUE(a->release_current());

    // Raw storage fixes the address for both framebuffers of a pass. No destructor runs by itself,
    // hence the explicit calls.
    alignas(framebuffer) unsigned char storage[sizeof(framebuffer)];
    worker w;
    // held: someone still holds a share of the dead framebuffer's record when
    // the newcomer replaces it and when the posted command runs.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "stale record still held" : "stale record dropped");
        GLuint old_fbo = 0;
        std::shared_ptr<framebuffer::context_data> stale;
        w.run([&] {
            ASSERT_TRUE(a->make_current());
            auto* fb = new (storage) framebuffer(0);
            fb->bind();
            old_fbo = fb->current_context_data()->read_fbo;
            fb->unbind();
            if (held) stale = fb->current_context_data();
        });

        // Destroyed on the main thread while a is current on the worker: a's
        // record is detached and its deletion posted to a.
        std::launder(reinterpret_cast<framebuffer*>(storage))->~framebuffer();
        EXPECT_EQ(a->pending_command_count(), 1u);

        log_capture log;
        w.run([&] {
            auto* fb = new (storage) framebuffer(0);  // same address
            fb->bind();
            auto cd = fb->current_context_data();
            ASSERT_NE(cd, nullptr);
            // A record taken over from the dead framebuffer would still be marked detached.
            EXPECT_FALSE(cd->detached);
            EXPECT_EQ(cd->fb, fb);
            EXPECT_TRUE(cd->is_bound_);
            fb->unbind();
            if (!held) {
                // The driver may hand the freed number to the newcomer at once. The old name may
                // therefore be alive again, but only as the newcomer's own FBO.
                EXPECT_FALSE(glIsFramebuffer(old_fbo) && old_fbo != cd->read_fbo);
            }
            EXPECT_EQ(fb->contexts(), std::set<gl_context*>{a});

            // The posted command runs now and must leave the newcomer alone.
            ASSERT_TRUE(a->make_current());
            // The posted command was made for the same address, yet the newcomer's entry must
            // survive it.
            EXPECT_EQ(records(a), 1u);
            EXPECT_EQ(fb->contexts(), std::set<gl_context*>{a});
            EXPECT_TRUE(glIsFramebuffer(cd->read_fbo));
            if (held) {
                EXPECT_TRUE(glIsFramebuffer(old_fbo));  // its last share is still out
                stale.reset();                          // goes here, in its own context
                EXPECT_FALSE(glIsFramebuffer(old_fbo));
                EXPECT_TRUE(glIsFramebuffer(cd->read_fbo));
            }
            // Given up first, so that the destructor's removal from the table releases the record
            // while a is current.
            cd.reset();
            fb->~framebuffer();  // current here: deleted at once
            EXPECT_EQ(records(a), 0u);
        });
        EXPECT_EQ(log.asserts(), 0);
    }
    // Released on the worker, where it is current, so that TearDown can make it current on the
    // main thread.
    w.run([&] { ASSERT_TRUE(a->release_current()); });
    ASSERT_TRUE(context()->make_current());
}

}  // namespace
}  // namespace kesh::gl::test
