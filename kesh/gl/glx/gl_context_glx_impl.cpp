/*
 * Finds GLX frame buffer configurations, creates an OpenGL context on an X11 window and drives it
 * through current, vsync, swap and destroy calls. A format number is a GLX_FBCONFIG_ID, or
 * negative for the default: check_format yields it, visual_for_format turns it into the visual the
 * window needs, and init looks the same configuration up again. init makes a plain context as a
 * fallback, then tries versioned ones; limits, GLEW and the debug filter follow while the new
 * context is current. The record of the context current on a thread has to follow the real GLX
 * state, so make_current, release_current and destroy update it.
 */
#include "kesh/gl/glx/gl_context_glx.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kesh/gl/gl_hooks.h"
#include "kesh/log.h"
#include "kesh/platform/x11/x_display.h"

namespace kesh::gl {

namespace detail {
// Called by gl_debug_callback after the message has been logged, with the same text and level.
void notify_debug_observer(log_level level, const std::string& text);
}

namespace {

constexpr const char* module_name = "gl.context";
constexpr int make_current_attempts = 10;

// Guards query_gl_limits across all contexts of the process; start_up uses it only while the new
// context is current, so the one run is not spent without GL.
std::once_flag limits_once;
bool glew_start_pending = true;  // contexts are created on the main thread only
// Read by init when it looks for glXCreateContextAttribsARB, so a change affects contexts
// initialised later, not those that exist already.
bool attribute_creation_disabled = false;

// Owns the array that glXChooseFBConfig returns, which has to be released with XFree. Copying is
// disabled because two copies would free the same array. Functions that fill a list overwrite the
// pointer, so they must be given an empty one.
struct fb_config_list {
    GLXFBConfig* configs = nullptr;
    int count = 0;
    fb_config_list() = default;
    fb_config_list(const fb_config_list&) = delete;
    fb_config_list& operator=(const fb_config_list&) = delete;
    ~fb_config_list() {
        if (configs) XFree(configs);
    }
    // GLX sorts its matches with the best first, so the first entry is the choice; null when
    // nothing matched.
    GLXFBConfig first() const { return count > 0 ? configs[0] : nullptr; }
};

// Attribute pairs of the format search, closed by None.
std::vector<int> build_pixel_format_attributes(int type) {
    // Sizes are minimums, not exact values: a depth request of 16 also accepts a 24 bit depth
    // buffer. The pairs added below only settle the colour layout and sampling.
    std::vector<int> a = {GLX_X_RENDERABLE, True,          GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                          GLX_DEPTH_SIZE,   16,            GLX_STENCIL_SIZE,  8,
                          GLX_DOUBLEBUFFER, True};
    if (type == context_type_float16) {
        a.insert(a.end(), {GLX_RENDER_TYPE, GLX_RGBA_FLOAT_BIT_ARB, GLX_RED_SIZE, 16, GLX_GREEN_SIZE, 16,
                           GLX_BLUE_SIZE, 16, GLX_ALPHA_SIZE, 16});
    } else if (type == context_type_rgb10_a2) {
        a.insert(a.end(), {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 10, GLX_GREEN_SIZE, 10, GLX_BLUE_SIZE, 10,
                           GLX_ALPHA_SIZE, 2});
    } else {
        a.insert(a.end(), {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                           GLX_ALPHA_SIZE, 8});
        // Multisampling is the ordinary 8 bit format plus one sample buffer with at least 4
        // samples. A type that none of the tests names gets plain 8 bit RGBA.
        if (type == context_type_multisample) a.insert(a.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, 4});
    }
    a.push_back(None);
    return a;
}

// Chooses configurations for the attribute list (ending in None), those
// whose swap copies the back buffer and keeps it (GLX_OML_swap_method)
// first: a frame may then redraw only the part of the window that changed.
void choose_keeping_back_buffer(Display* dpy, std::vector<int> attributes, fb_config_list& list) {
    if (gl_context_glx::has_glx_extension(dpy, "GLX_OML_swap_method")) {
        // The copy leaves out the closing None, since GLX stops reading there and would never see
        // a pair added behind it. A new None closes the extended list.
        std::vector<int> copying(attributes.begin(), attributes.end() - 1);
        copying.insert(copying.end(), {GLX_SWAP_METHOD_OML, GLX_SWAP_COPY_OML, None});
        list.configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), copying.data(), &list.count);
        if (list.count > 0) return;
        // An empty result may still be an allocated array. It is freed and the pointer cleared
        // before the second search overwrites it, or it would leak.
        if (list.configs) XFree(list.configs);
        list.configs = nullptr;
    }
    list.configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), attributes.data(), &list.count);
}

// The default format: what a window gets without a search. It asks for a
// stencil buffer (the toolkit's rounded backgrounds use it).
GLXFBConfig default_config(Display* dpy, fb_config_list& list) {
    std::vector<int> attributes = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                   GLX_RGBA_BIT, GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                   GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8,
                                   GLX_DOUBLEBUFFER, True, None};
    choose_keeping_back_buffer(dpy, attributes, list);
    // The second search drops the demands for alpha, stencil, colour sizes and a TrueColor visual,
    // and does not prefer a copying swap. The result can therefore have 0 alpha bits, which init
    // reports.
    if (list.count == 0) {
        // Some servers offer no alpha channel on window visuals.
        const int relaxed[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                               GLX_RGBA_BIT, GLX_DEPTH_SIZE, 16, GLX_DOUBLEBUFFER, True, None};
        if (list.configs) XFree(list.configs);
        list.configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), relaxed, &list.count);
    }
    return list.first();
}

// A negative number means the default format. Otherwise the number is a configuration ID, and GLX
// ignores other criteria when an ID is given, so at most that one configuration comes back. Null
// when the server has no such ID. The caller's list owns the array behind the result.
GLXFBConfig config_for_format(Display* dpy, int pixel_format, fb_config_list& list) {
    if (pixel_format < 0) return default_config(dpy, list);
    const int attributes[] = {GLX_FBCONFIG_ID, pixel_format, None};
    list.configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), attributes, &list.count);
    return list.first();
}

// A failed query reads as 0, so a caller cannot tell an unsupported attribute from one whose value
// is 0.
int config_attribute(Display* dpy, GLXFBConfig config, int attribute) {
    int value = 0;
    if (glXGetFBConfigAttrib(dpy, config, attribute, &value) != Success) return 0;
    return value;
}

// Runs inside the GL call that raised the message, because init enables synchronous output. It has
// to keep the calling convention and signature GL expects, hence the unused parameters.
void GLAPIENTRY gl_debug_callback(GLenum /*source*/, GLenum type, GLuint /*id*/, GLenum severity, GLsizei length,
                                  const GLchar* message, const void* /*user*/) {
    std::string text = "GL> ";
    if (message != nullptr) {
        // A negative length marks a null-terminated message, as elsewhere in GL; otherwise exactly
        // length characters are taken.
        if (length < 0) {
            text += message;
        } else {
            text.append(message, static_cast<std::size_t>(length));
        }
    }
    log_level level = debug_message_level(type, severity);
    if (level == log_level_verbose) {
        log_verbose << text;
    } else {
        log_error << text;
    }
    detail::notify_debug_observer(level, text);
}

// Needs a current context. It uses only glGetIntegerv, which the GL library exports directly, so
// it can run before GLEW is started. The results start at 0 and GL leaves them alone when it
// rejects a query, so the assertions also catch a query that failed.
void query_gl_limits() {
    GLint max_tex_wh = 0;
    GLint max_tex_d = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex_wh);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max_tex_d);
    KESH_ASSERT(max_tex_wh > 0);
    KESH_ASSERT(max_tex_d > 0);
    char text[128];
    // The texture limit holds for width and height alike and is printed twice: limits of 16384 and
    // 2048 give "16384 x 16384 x 2048".
    std::snprintf(text, sizeof(text), "GL - Max texture size %d x %d x %d", max_tex_wh, max_tex_wh, max_tex_d);
    log_info << text;
    GLint max_fb_w = 0;
    GLint max_fb_h = 0;
    glGetIntegerv(GL_MAX_FRAMEBUFFER_WIDTH, &max_fb_w);
    glGetIntegerv(GL_MAX_FRAMEBUFFER_HEIGHT, &max_fb_h);
    KESH_ASSERT(max_fb_w > 0);
    KESH_ASSERT(max_fb_h > 0);
    KESH_ASSERT(max_fb_w == max_tex_wh);
    std::snprintf(text, sizeof(text), "GL - Max framebuffer size %d x %d", max_fb_w, max_fb_h);
    log_info << text;
}

// Returns true only for the call that starts GLEW successfully; later calls return false without
// doing anything, so false does not by itself mean that GLEW is unusable. A context must be
// current, since glewInit loads its function pointers through it.
bool init_glew() {
    if (!glew_start_pending) return false;
    // Cleared before the attempt, so a failed start is not repeated for later contexts.
    glew_start_pending = false;
    GLenum result = glewInit();
    if (result == GLEW_OK) {
        log_info << "GLEW initialized successfully";
        return true;
    }
    log_error << "GLEW initialization failed";
    return false;
}

// Acts on the context that is current, as the filter is state of a context. It must come after
// init_glew, which loads the pointer tested here; while that is null the function does nothing.
void setup_debug_message_filter(const context_settings& settings) {
    if (!settings.debug || __glewDebugMessageControl == nullptr) return;
    // Without verbose the masks are not consulted and all messages are turned off.
    if (!settings.verbose) {
        glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
        return;
    }
    // Everything is turned on first, then each zero bit in a mask turns its group off. A message
    // gets through only if the bits for its source, type and severity are all set. The order of
    // the three arrays is the bit layout of the masks: a source_mask of 5 (bits 0 and 2) keeps API
    // and shader compiler messages and silences the other four sources.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    static const GLenum sources[] = {GL_DEBUG_SOURCE_API,         GL_DEBUG_SOURCE_WINDOW_SYSTEM,
                                     GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_SOURCE_THIRD_PARTY,
                                     GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_SOURCE_OTHER};
    static const GLenum types[] = {GL_DEBUG_TYPE_ERROR,       GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR,
                                   GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, GL_DEBUG_TYPE_PORTABILITY,
                                   GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_TYPE_MARKER,
                                   GL_DEBUG_TYPE_PUSH_GROUP,  GL_DEBUG_TYPE_POP_GROUP,
                                   GL_DEBUG_TYPE_OTHER};
    static const GLenum severities[] = {GL_DEBUG_SEVERITY_HIGH, GL_DEBUG_SEVERITY_MEDIUM, GL_DEBUG_SEVERITY_LOW,
                                        GL_DEBUG_SEVERITY_NOTIFICATION};
    // The loop limits 6, 9 and 4 are the lengths of the arrays above and must change together with
    // them.
    for (int bit = 0; bit < 6; ++bit) {
        if ((settings.source_mask & (1 << bit)) == 0)
            glDebugMessageControl(sources[bit], GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    }
    for (int bit = 0; bit < 9; ++bit) {
        if ((settings.type_mask & (1 << bit)) == 0)
            glDebugMessageControl(GL_DONT_CARE, types[bit], GL_DONT_CARE, 0, nullptr, GL_FALSE);
    }
    for (int bit = 0; bit < 4; ++bit) {
        if ((settings.severity_mask & (1 << bit)) == 0)
            glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, severities[bit], 0, nullptr, GL_FALSE);
    }
}

// Versions tried in turn when the requested one cannot be had: the requested
// version first, then every lower one down to 3.0.
std::vector<std::pair<int, int>> versions_to_try(int major, int minor) {
    // Must stay sorted from high to low, because the order here is the order of the attempts.
    static const std::pair<int, int> known[] = {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1},
                                                {4, 0}, {3, 3}, {3, 2}, {3, 1}, {3, 0}};
    std::vector<std::pair<int, int>> result = {{major, minor}};
    for (auto v : known) {
        // Pairs compare by major version, then minor. The strict comparison keeps the requested
        // version from appearing twice: 4.1 gives 4.1, 4.0, 3.3, 3.2, 3.1, 3.0. A request for 3.0
        // or lower gives only itself.
        if (v < std::pair<int, int>(major, minor)) result.push_back(v);
    }
    return result;
}

using create_context_attribs_fn = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using swap_interval_ext_fn = void (*)(Display*, GLXDrawable, int);
using swap_interval_mesa_fn = int (*)(unsigned int);
using get_swap_interval_mesa_fn = int (*)();

void* proc_address(const char* name) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

gl_context_glx::gl_context_glx() = default;

void gl_context_glx::set_attribute_creation_disabled(bool disabled) { attribute_creation_disabled = disabled; }

// destroy may already have been called; a second call finds no render context and only resets a
// few fields.
gl_context_glx::~gl_context_glx() { destroy(); }

// Compares whole words of the space-separated list. A plain substring search would find
// GLX_EXT_swap_control in a list that holds only GLX_EXT_swap_control_tear. A null display, a null
// name or a missing list gives false.
bool gl_context_glx::has_glx_extension(native_display dpy, const char* name) {
    if (dpy == nullptr || name == nullptr) return false;
    const char* list = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
    if (list == nullptr) return false;
    std::istringstream words(list);
    std::string word;
    while (words >> word) {
        if (word == name) return true;
    }
    return false;
}

// Returns the ID of the best configuration for the type, or -1. The ID stays meaningful after the
// list is freed, so it can be handed to visual_for_format and init, which search for it again.
// Because -1 also selects the default format there, a caller that passes a failed result on gets
// the default and not an error.
int gl_context_glx::check_format(native_display dpy, int type) {
    if (dpy == nullptr) return -1;
    // Tested before the search because the sample attributes belong to this extension.
    if (type == context_type_multisample && !has_glx_extension(dpy, "GLX_ARB_multisample")) return -1;
    auto attributes = build_pixel_format_attributes(type);
    fb_config_list list;
    choose_keeping_back_buffer(dpy, attributes, list);
    if (list.count > 0) {
        int format = config_attribute(dpy, list.first(), GLX_FBCONFIG_ID);
        if (get_context_settings().verbose) {
            log_info << "OPENGL Found pixel_format: " << format << " for context_type: " << type;
        }
        return format;
    }
    log_info << "OPENGL FAILED to find a suitable pixel_format for context_type: " << type;
    return -1;
}

// The window has to be created with this visual, as init compares the two. Returns 0 without a
// display or a matching configuration; a negative format gives the visual of the default one.
unsigned long gl_context_glx::visual_for_format(native_display dpy, int pixel_format) {
    if (dpy == nullptr) return 0;
    fb_config_list list;
    GLXFBConfig config = config_for_format(dpy, pixel_format, list);
    if (config == nullptr) return 0;
    return static_cast<unsigned long>(config_attribute(dpy, config, GLX_VISUAL_ID));
}

// Also stores the window and, on first use, the display, so the object keeps both before init is
// called.
int gl_context_glx::choose_pixel_format(native_window window, int type) {
    window_ = window;
    if (display_ == nullptr) display_ = x11::display();
    return check_format(display_, type);
}

// GLX fixes sharing when a context is created, so nothing is joined here: the call only reports
// whether one of the two was given the other in init. Only a direct link counts; two contexts that
// both share with a third get false.
bool gl_context_glx::share_lists(gl_context* other) {
    auto* glx = dynamic_cast<gl_context_glx*>(other);
    if (glx == nullptr || render_context_ == nullptr || glx->render_context_ == nullptr) return false;
    return share_ == other || glx->share_ == this;
}

// With a window, creates a context and leaves either it or the previously current one current.
// With a null window, no context is created and only GLEW, the filter and swap control are set up.
// The result is that of set_vsync, so false can also come back when the context was created but no
// swap control extension is available.
bool gl_context_glx::init(native_window window, bool vsync, int pixel_format, bool make_current_now,
                          gl_context* share) {
    const context_settings settings = get_context_settings();
    if (display_ == nullptr) display_ = x11::display();
    Display* dpy = display_;

    if (window != 0 && dpy != nullptr) {
        window_ = window;
        share_ = share;

        // The window was created with the visual of its format; check that the
        // format asked for here is that one.
        fb_config_list list;
        // The list must live as long as config is used, so it is declared for this whole block. A
        // null config or a visual that differs from the window's is logged and does not end init.
        GLXFBConfig config = config_for_format(dpy, pixel_format, list);
        XWindowAttributes window_attributes{};
        XGetWindowAttributes(dpy, window_, &window_attributes);
        if (config == nullptr) {
            log_error(module_name) << "init() : SetPixelFormat failed : no frame buffer configuration for format "
                                   << pixel_format;
        } else if (window_attributes.visual != nullptr &&
                   static_cast<unsigned long>(config_attribute(dpy, config, GLX_VISUAL_ID)) !=
                       XVisualIDFromVisual(window_attributes.visual)) {
            log_error(module_name) << "init() : SetPixelFormat failed : the window's visual does not match format "
                                   << pixel_format;
        }

        if (config != nullptr) {
            // True only if swapping copies the back buffer, so that its content is still there for
            // the next frame. The attribute has a meaning only where the extension is listed.
            keeps_back_buffer_ = has_glx_extension(dpy, "GLX_OML_swap_method") &&
                                 config_attribute(dpy, config, GLX_SWAP_METHOD_OML) == GLX_SWAP_COPY_OML;
            int alpha_bits = config_attribute(dpy, config, GLX_ALPHA_SIZE);
            if (!assert_handler(alpha_bits > 0, "active_pfd.cAlphaBits > 0", __FILE__, __LINE__)) {
                log_error(module_name) << "init() - failed to find a context with *any* alpha bits - ";
            }
            // The relaxed default search can end here with fewer than 8 bits, even 0.
            if (alpha_bits < 8) {
                log_warning(module_name) << "init() - limited alpha support. Only " << alpha_bits
                                         << " bits of alpha are available for the selected context.";
            }
            // The shifts are printed as 0 because GLX has no attribute for them; the accumulation
            // total is the sum of its four channels.
            if (settings.verbose) {
                auto u = [&](int attribute) { return static_cast<unsigned>(config_attribute(dpy, config, attribute)); };
                log_info << "GL Context Format: " << "\nformat : " << config_attribute(dpy, config, GLX_FBCONFIG_ID)
                         << "\nColorsBits : " << u(GLX_BUFFER_SIZE) << "\nAlphaBits : " << u(GLX_ALPHA_SIZE)
                         << "\nDepthBits : " << u(GLX_DEPTH_SIZE) << "\nStencilBits : " << u(GLX_STENCIL_SIZE)
                         << "\niPixelType: " << u(GLX_RENDER_TYPE) << "\ncRedBits: " << u(GLX_RED_SIZE)
                         << "\ncRedShift: " << 0u << "\ncGreenBits: " << u(GLX_GREEN_SIZE)
                         << "\ncGreenShift: " << 0u << "\ncBlueBits: " << u(GLX_BLUE_SIZE)
                         << "\ncBlueShift: " << 0u << "\ncAlphaShift: " << 0u
                         << "\ncAccumBits: "
                         << u(GLX_ACCUM_RED_SIZE) + u(GLX_ACCUM_GREEN_SIZE) + u(GLX_ACCUM_BLUE_SIZE) +
                                u(GLX_ACCUM_ALPHA_SIZE)
                         << "\ncAccumRedBits: " << u(GLX_ACCUM_RED_SIZE)
                         << "\ncAccumGreenBits: " << u(GLX_ACCUM_GREEN_SIZE)
                         << "\ncAccumBlueBits: " << u(GLX_ACCUM_BLUE_SIZE)
                         << "\ncAccumAlphaBits: " << u(GLX_ACCUM_ALPHA_SIZE)
                         << "\ncAuxBuffers: " << u(GLX_AUX_BUFFERS) << "\niLayerType: " << u(GLX_LEVEL);
            }
        }

        // What was current on this thread before, to be put back afterwards.
        GLXContext previous_context = glXGetCurrentContext();
        // Read before the legacy context is made current below, which replaces these values.
        GLXDrawable previous_drawable = glXGetCurrentDrawable();
        Display* previous_display = glXGetCurrentDisplay();
        gl_context* previous_owner = get_current_context();

        GLXContext share_context = share ? share->get_render_context() : nullptr;
        GLXContext legacy_context = nullptr;
        if (config != nullptr) {
            // Xlib's default error handler ends the program, so creation runs with errors trapped.
            // This context is the fallback: it stays until a versioned one has really become
            // current.
            x11::trap_x_errors(dpy, [&] {
                legacy_context = glXCreateNewContext(dpy, config, GLX_RGBA_TYPE, share_context, True);
            });
            if (legacy_context != nullptr) glXMakeCurrent(dpy, window_, legacy_context);
        }

        GLXContext full_context = nullptr;
        // A null pointer here, from a missing extension or from the switch that disables attribute
        // creation, leads to the legacy context.
        auto create_attribs = has_glx_extension(dpy, "GLX_ARB_create_context") && !attribute_creation_disabled
                                  ? reinterpret_cast<create_context_attribs_fn>(proc_address("glXCreateContextAttribsARB"))
                                  : nullptr;
        if (!assert_handler(create_attribs != nullptr, "wglCreateContextAttribsARB_l != nullptr", __FILE__, __LINE__,
                            "Could not retrieve address of wglCreateContextAttribsARB().")) {
            // Straight on to the legacy context.
        } else {
            if (config != nullptr) {
                // Goes down the versions until one is created. The compatibility profile keeps the
                // old fixed functions available, and the debug bit is set only when the settings
                // ask for it.
                for (auto [major, minor] : versions_to_try(settings.major_version, settings.minor_version)) {
                    const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                              major,
                                              GLX_CONTEXT_MINOR_VERSION_ARB,
                                              minor,
                                              GLX_CONTEXT_PROFILE_MASK_ARB,
                                              GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
                                              GLX_CONTEXT_FLAGS_ARB,
                                              settings.debug ? GLX_CONTEXT_DEBUG_BIT_ARB : 0,
                                              None};
                    GLXContext created = nullptr;
                    int error = x11::trap_x_errors(
                        dpy, [&] { created = create_attribs(dpy, config, share_context, True, attributes); });
                    // A handle alone is not enough: if an X error was trapped during the call, the
                    // context is destroyed and the next lower version is tried.
                    if (created != nullptr && error == 0) {
                        full_context = created;
                        // The version asked for, not one read back from GL; a driver may return a
                        // newer compatible context.
                        major_ = major;
                        minor_ = minor;
                        break;
                    }
                    if (created != nullptr) glXDestroyContext(dpy, created);
                    log_warning(module_name) << "init() - OpenGL " << major << "." << minor
                                             << " compatibility context is not available";
                }
            }
            if (settings.verbose) log_info << "OPENGL New Context : " << static_cast<void*>(full_context);

            if (KESH_ASSERT_MSG(full_context != nullptr, "Could not allocate OpenGL context.")) {
                bool ok = false;
                {
                    std::lock_guard lock(gl_mutex());
                    ok = glXMakeCurrent(dpy, window_, full_context) == True;
                }
                if (KESH_ASSERT_MSG(ok, "Could not activate OpenGL context.")) {
                    if (settings.verbose) {
                        log_info << "Activated OpenGL " << major_ << "." << minor_
                                 << (settings.debug ? " (Debug)" : "") << " context.";
                    }
                    // Only now, with the new context current, is the fallback given up. Destroying
                    // it earlier would leave nothing to return to if activation failed.
                    if (legacy_context != nullptr) {
                        std::lock_guard lock(gl_mutex());
                        glXDestroyContext(dpy, legacy_context);
                        legacy_context = nullptr;
                    }
                    // Set only after activation succeeded; the test further down takes a null
                    // value as the sign to fall back.
                    render_context_ = full_context;
                    if (settings.debug) {
                        // Looked up by name, as GLEW's own pointers are loaded only later, in
                        // start_up, when this is the first context.
                        auto control =
                            reinterpret_cast<PFNGLDEBUGMESSAGECONTROLPROC>(proc_address("glDebugMessageControl"));
                        auto callback =
                            reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(proc_address("glDebugMessageCallback"));
                        if (assert_handler(control != nullptr, "glDebugMessageControl_l != nullptr", __FILE__,
                                           __LINE__, "Could not retrieve address of glDebugMessageControl()."))
                            control(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
                        if (assert_handler(callback != nullptr, "glDebugMessageCallback_l != nullptr", __FILE__,
                                           __LINE__, "Could not retrieve address of glDebugMessageCallback()."))
                            callback(gl_debug_callback, this);
                        // Synchronous output makes the callback run on the calling thread before
                        // the GL call returns, so a breakpoint in it shows the call at fault.
                        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
                        glEnable(GL_DEBUG_OUTPUT);
                    }
                } else {
                    // A context that never became current is not used: delete it
                    // and go back to the legacy one.
                    std::lock_guard lock(gl_mutex());
                    glXDestroyContext(dpy, full_context);
                    if (legacy_context != nullptr) glXMakeCurrent(dpy, window_, legacy_context);
                    // The version loop had already stored the version of the context just deleted.
                    major_ = minor_ = 0;
                }
            }
        }

        // Reached when attribute creation was disabled or unsupported, when every version failed,
        // or when activation failed. Version 0.0 marks that no specific version was obtained. The
        // legacy context may be null as well, which is why the steps below test render_context_
        // again.
        if (render_context_ == nullptr) {
            log_warning(module_name) << "Could not activate full OpenGL context ; using generic one.";
            render_context_ = legacy_context;
            legacy_ = true;
            major_ = minor_ = 0;
        }

        // GL limits (once per process, at the first init with a window), GLEW
        // and the debug filter, while the new context is current: after it was
        // made current on request, else before the previous context is put back
        // (so that the filter applies to the new context, not the previous one).
        auto start_up = [&] {
            // The check keeps these steps from running on a foreign context, or on none, after a
            // failed activation. GLEW comes before the filter because the filter needs a pointer
            // that GLEW loads.
            if (render_context_ != nullptr && glXGetCurrentContext() == render_context_) {
                std::call_once(limits_once, query_gl_limits);
                init_glew();
                setup_debug_message_filter(settings);
            }
        };

        if (make_current_now && render_context_ != nullptr) {
            if (settings.verbose) {
                log_info << "Context : " << static_cast<void*>(render_context_) << " - make current upon creation";
            }
            // The context is usually current already; this call is still needed to record that for
            // the thread and to run pending commands.
            make_current();
            start_up();
        } else if (previous_context != nullptr) {
            start_up();
            if (settings.verbose) {
                log_info << "Original Context : " << static_cast<void*>(previous_context)
                         << " - make current upon creation";
            }
            std::lock_guard lock(gl_mutex());
            // Calls GLX directly and uses the display the previous context was current with, which
            // may differ from this one.
            glXMakeCurrent(previous_display ? previous_display : dpy, previous_drawable, previous_context);
            (void)previous_owner;  // its entry in the thread map is still in place
        } else {
            start_up();
            if (render_context_ != nullptr && glXGetCurrentContext() == render_context_) {
                // Left current on this thread: the thread map must say so.
                register_current_on_this_thread();
            }
        }
    } else if (window == 0 && glXGetCurrentContext() != nullptr) {
        // Without a window: GLEW and the filter only for a context already
        // current here (GLEW started without one would stay broken); the
        // limits wait for the first init with a window.
        init_glew();
        setup_debug_message_filter(settings);
    }

    // Swap control, only when the GLX extension string lists it: a function
    // pointer alone is no proof that the call works.
    swap_control_ = 0;
    // swap_control_ selects the interface: 0 none, 1 the EXT one, which takes a display and a
    // drawable, 2 the MESA one, which acts on the current context. EXT wins when both are listed.
    // A value other than 0 is stored only with the pointers its calls need, so get_vsync and
    // set_vsync need not test them.
    swap_interval_fn_ = get_swap_interval_fn_ = nullptr;
    if (has_glx_extension(dpy, "GLX_EXT_swap_control")) {
        swap_interval_fn_ = proc_address("glXSwapIntervalEXT");
        KESH_ASSERT(swap_interval_fn_ != nullptr);
        if (swap_interval_fn_ != nullptr) swap_control_ = 1;
    } else if (has_glx_extension(dpy, "GLX_MESA_swap_control")) {
        swap_interval_fn_ = proc_address("glXSwapIntervalMESA");
        get_swap_interval_fn_ = proc_address("glXGetSwapIntervalMESA");
        KESH_ASSERT(swap_interval_fn_ != nullptr);
        KESH_ASSERT(get_swap_interval_fn_ != nullptr);
        if (swap_interval_fn_ != nullptr && get_swap_interval_fn_ != nullptr) swap_control_ = 2;
    }
    return set_vsync(vsync);
}

namespace {
// The drawable swap control acts on: the context's window, or without one
// (an init with a null window) the drawable current on this thread.
GLXDrawable swap_drawable(native_window window) { return window != 0 ? window : glXGetCurrentDrawable(); }
}  // namespace

bool gl_context_glx::get_vsync() {
    // The interval starts at 0, so a query that stores nothing reads as vsync off.
    if (swap_control_ == 1 && display_ != nullptr && swap_drawable(window_) != 0) {
        unsigned int interval = 0;
        glXQueryDrawable(display_, swap_drawable(window_), GLX_SWAP_INTERVAL_EXT, &interval);
        return interval > 0;
    }
    // The MESA call takes no drawable and tells the interval of the context current on the calling
    // thread.
    if (swap_control_ == 2) return reinterpret_cast<get_swap_interval_mesa_fn>(get_swap_interval_fn_)() > 0;
    return false;
}

// The EXT call returns nothing, so true there means only that it was made. The MESA call reports 0
// for success, hence the comparison. False without swap control or, for EXT, without a display or
// drawable.
bool gl_context_glx::set_vsync(bool on) {
    if (swap_control_ == 1 && display_ != nullptr && swap_drawable(window_) != 0) {
        reinterpret_cast<swap_interval_ext_fn>(swap_interval_fn_)(display_, swap_drawable(window_), on ? 1 : 0);
        return true;
    }
    if (swap_control_ == 2) return reinterpret_cast<swap_interval_mesa_fn>(swap_interval_fn_)(on ? 1 : 0) == 0;
    return false;
}

// Tries up to make_current_attempts times, with no pause in between. If two attempts fail and the
// third works, the log gets two failures and then "attempt 3/10". Without a context, display or
// window it returns false at once and leaves the current context as it is.
bool gl_context_glx::make_current() {
    if (render_context_ == nullptr || display_ == nullptr || window_ == 0) return false;
    bool ok = false;
    for (int attempt = 1; attempt <= make_current_attempts && !ok; ++attempt) {
        {
            // Held for the GLX call alone, so other threads can take the lock between attempts and
            // it is free again when the pending commands run.
            std::lock_guard lock(gl_mutex());
            ok = glXMakeCurrent(display_, window_, render_context_) == True;
        }
        if (ok) {
            if (attempt > 1) {
                log_warning(module_name) << "make_current : wglMakeCurrent() succeeded (attempt " << attempt << "/"
                                         << make_current_attempts << ")";
            }
        } else {
            log_warning(module_name) << "make_current : wglMakeCurrent() failed (attempt " << attempt << "/"
                                     << make_current_attempts << ") : " << "glXMakeCurrent returned False";
        }
    }
    if (!ok) {
        KESH_ASSERT(ok);
        log_error(module_name) << "make_current : wglMakeCurrent() failed.";
        return false;
    }
    // Recorded before the pending commands run, so that they already find this context registered
    // as current.
    register_current_on_this_thread();
    execute_pending_commands();
    return true;
}

// Pending commands go first, while a context is still current for them. It then releases whatever
// context this thread has, without checking that it is this one. If the release fails, the
// thread's entry is kept, since the context may still be current.
bool gl_context_glx::release_current() {
    execute_pending_commands();
    Display* dpy = display_ ? display_ : x11::display();
    bool ok = false;
    if (dpy != nullptr) {
        std::lock_guard lock(gl_mutex());
        ok = glXMakeCurrent(dpy, None, nullptr) == True;
    }
    if (!ok) {
        log_error(module_name) << "release_current : wglMakeCurrent( NULL , NULL ) failed : "
                               << (dpy ? "glXMakeCurrent returned False" : "no display");
        return false;
    }
    unregister_current_on_this_thread();
    return true;
}

// The hooks before and after run even when there is nothing to swap, so code that pairs them stays
// balanced. The result tells only whether a swap was issued.
bool gl_context_glx::swap_buffers() {
    execute_pending_commands();
    gl_hooks::instance().trigger(gl_hook_before_swap);
    bool ok = display_ != nullptr && window_ != 0 && render_context_ != nullptr;
    if (ok) {
        glXSwapBuffers(display_, window_);
    } else {
        log_error(module_name) << "swap_buffers : SwapBuffers() failed : no window or context";
    }
    gl_hooks::instance().trigger(gl_hook_after_swap);
    gl_hooks::instance().trigger(gl_hook_after_swap_late);
    return ok;
}

bool gl_context_glx::can_copy_sub_buffer() {
    // 0 means not asked yet, 1 available and -1 not available. The answer is stored, so the
    // extension string is searched only once.
    if (copy_sub_buffer_state_ == 0) {
        copy_sub_buffer_ = nullptr;
        if (display_ != nullptr && has_glx_extension(display_, "GLX_MESA_copy_sub_buffer"))
            copy_sub_buffer_ = proc_address("glXCopySubBufferMESA");
        copy_sub_buffer_state_ = copy_sub_buffer_ != nullptr ? 1 : -1;
    }
    return copy_sub_buffer_state_ > 0;
}

bool gl_context_glx::copy_sub_buffer(int x, int y, int width, int height) {
    // The order matters: with a missing display the test stops before can_copy_sub_buffer, which
    // would store a negative answer. Unlike swap_buffers, a refused copy triggers no hooks and
    // runs no pending commands.
    if (display_ == nullptr || window_ == 0 || render_context_ == nullptr || !can_copy_sub_buffer()) return false;
    using copy_sub_buffer_fn = void (*)(Display*, GLXDrawable, int, int, int, int);
    execute_pending_commands();
    gl_hooks::instance().trigger(gl_hook_before_swap);
    // GLX counts y from the bottom of the window. In a window 600 high, a region 50 high that
    // starts 100 below the top needs y = 600 - 100 - 50 = 450.
    reinterpret_cast<copy_sub_buffer_fn>(copy_sub_buffer_)(display_, window_, x, y, width, height);
    gl_hooks::instance().trigger(gl_hook_after_swap);
    gl_hooks::instance().trigger(gl_hook_after_swap_late);
    return true;
}

// Makes its own context current, lets hooks and context data clean up, releases and destroys it,
// then puts the thread's previous context back. Without a render context or display only the
// fields at the end are reset.
void gl_context_glx::destroy() {
    if (render_context_ != nullptr && display_ != nullptr) {
        // Read before make_current below changes the thread's entry.
        gl_context* previous_owner = get_current_context();
        // Kept for the comparison at the end, when render_context_ is already null.
        GLXContext own_context = render_context_;
        GLXContext previous_context = glXGetCurrentContext();
        GLXDrawable previous_drawable = glXGetCurrentDrawable();
        Display* previous_display = glXGetCurrentDisplay();
        if (previous_context != render_context_) {
            make_current();
        } else {
            register_current_on_this_thread();  // the entries' clean-up asks which context is current
        }

        // The hooks and clear_context_data come while the context still exists and before it is
        // released; release_current then runs commands that are still pending.
        gl_hooks::instance().trigger(gl_hook_context_destroyed);
        clear_context_data();
        release_current();
        {
            std::lock_guard lock(gl_mutex());
            // Released beforehand because GLX puts off destroying a context for as long as it is
            // current on some thread.
            glXDestroyContext(display_, render_context_);
        }
        render_context_ = nullptr;
        unregister_everywhere(this);

        // Nothing is put back if no context was current before, if it was the one just destroyed,
        // or if it is current again already.
        if (previous_context != nullptr && previous_context != own_context &&
            previous_context != glXGetCurrentContext()) {
            bool was_this = previous_owner == this;
            // If the recorded owner really holds the previous context, its make_current restores
            // it and updates the thread's entry too. A context that does not match its recorded
            // owner, or has none, is put back through GLX alone.
            if (previous_owner != nullptr && !was_this &&
                previous_owner->get_render_context() == previous_context) {
                previous_owner->make_current();
            } else if (!was_this) {
                std::lock_guard lock(gl_mutex());
                glXMakeCurrent(previous_display ? previous_display : display_, previous_drawable, previous_context);
            }
        }
    }
    // The X window itself is not destroyed here, only forgotten. With swap_control_ at 0,
    // get_vsync and set_vsync return false from now on.
    window_ = 0;
    share_ = nullptr;
    swap_control_ = 0;
}

}  // namespace kesh::gl
