#pragma once
// The GL context over GLX.

#include <atomic>

#include "kesh/gl/gl_context.h"

namespace kesh::gl {

class gl_context_glx : public gl_context {
public:
    gl_context_glx();
    ~gl_context_glx() override;

    bool init(native_window window, bool vsync, int pixel_format, bool make_current,
              gl_context* share = nullptr) override;
    int choose_pixel_format(native_window window, int type) override;
    bool share_lists(gl_context* other) override;
    void destroy() override;
    bool make_current() override;
    bool release_current() override;
    bool swap_buffers() override;
    // Whether the swap copies the back buffer and keeps it (the format's
    // swap method is GLX_SWAP_COPY_OML; formats with it are chosen first).
    bool keeps_back_buffer() const { return keeps_back_buffer_; }
    // Whether copy_sub_buffer can be used (GLX_MESA_copy_sub_buffer).
    bool can_copy_sub_buffer();
    // Shows a rectangle of the back buffer (GL window coordinates, origin at
    // the bottom left) in the window and leaves the back buffer as it is, so
    // that the next frame may redraw only a part of it. False (nothing done)
    // without the extension, a window or a context.
    bool copy_sub_buffer(int x, int y, int width, int height);
    bool get_vsync() override;
    bool set_vsync(bool on) override;
    native_display get_device_context() override { return display_; }
    native_render_context get_render_context() override { return render_context_.load(); }

    native_window get_window() const { return window_; }
    // The GL version the context was created with (0.0 before init, or for
    // the legacy fallback).
    int major_version() const { return major_; }
    int minor_version() const { return minor_; }
    // True when the versioned context could not be made and the legacy one is used.
    bool uses_legacy_context() const { return legacy_; }

    // The format search: an FB config id for the context type, or -1.
    static int check_format(native_display display, int type);

    // The visual id of the FB config with that id (negative: the default
    // format), 0 when there is none. Windows are created with this visual.
    static unsigned long visual_for_format(native_display display, int pixel_format);

    // True when `name` is listed in the GLX extension string of the display's screen.
    static bool has_glx_extension(native_display display, const char* name);

    // Acts as if the driver lacked glXCreateContextAttribsARB (for tests of
    // the legacy fallback); later inits create legacy contexts only.
    static void set_attribute_creation_disabled(bool disabled);

private:
    native_window window_ = 0;
    native_display display_ = nullptr;
    void* copy_sub_buffer_ = nullptr;   // glXCopySubBufferMESA
    int copy_sub_buffer_state_ = 0;     // 0 not looked up, 1 found, -1 missing
    bool keeps_back_buffer_ = false;
    // Read by post_command on any thread while the owning thread may destroy it.
    std::atomic<native_render_context> render_context_{nullptr};
    gl_context* share_ = nullptr;
    int major_ = 0;
    int minor_ = 0;
    bool legacy_ = false;
    // 0 = no swap control, 1 = GLX_EXT_swap_control, 2 = GLX_MESA_swap_control.
    int swap_control_ = 0;
    void* swap_interval_fn_ = nullptr;
    void* get_swap_interval_fn_ = nullptr;
};

}  // namespace kesh::gl
