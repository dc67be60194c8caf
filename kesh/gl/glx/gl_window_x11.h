#pragma once
// The GL window on X11.

#include <cstdint>
#include <string>
#include <vector>

#include "kesh/gl/gl_window.h"
#include "kesh/gl/glx/gl_context_glx.h"

union _XEvent;

namespace kesh::gl {

// WM_CLASS of the windows made from now on: the instance name and the class
// name. Unset, they are the program's file name and the same with a capital
// first letter.
struct window_class_names {
    std::string instance_name;
    std::string class_name;
};
void set_window_class(const std::string& instance_name, const std::string& class_name);
window_class_names window_class();

// The pointer's position on the screen (root window coordinates); false
// without a display.
bool get_cursor_position(int& x, int& y);

class gl_window_x11 : public gl_window {
public:
    // Creates the window (style ws_popup: without decorations) and shows it
    // when `show` is set. The title is Windows-1252 text.
    gl_window_x11(std::string title, int x, int y, int width, int height, unsigned style, bool show);
    ~gl_window_x11() override;

    bool destroy() override;
    bool is_created() const override { return window_ != 0; }
    native_window get_handle() const override { return window_; }
    bool init(bool vsync, int type, bool make_current, gl_context* shared = nullptr) override;
    gl_context* get_context() override { return &context_; }
    bool show(int command) override;
    void set_visible(bool visible) override;
    bool is_foreground() const override;
    bool bring_to_front() override;
    bool set_position(int x, int y, int width, int height, unsigned flags = 0) override;
    void get_position(int& x, int& y, int& width, int& height) const override;
    void fit_to_screen() override;
    native_window set_focus() override;
    bool is_visible() const override;
    bool is_iconic() const override;
    // Whether the window manager holds the window maximised (either way) or
    // full screen (_NET_WM_STATE), as its last notice told.
    bool is_maximized() const { return maximized_; }

    bool window_event_callback(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) override;

    // Translates one X event of this window into window messages and hands
    // them to window_event_callback. The message pump calls it; tests feed
    // synthesised events through it.
    void handle_x_event(const _XEvent& event);

    // Sets the window's icon (_NET_WM_ICON): rows from the top, one
    // 0xAARRGGBB value a pixel. False without a window or with a bad size.
    bool set_icon(int width, int height, const std::uint32_t* argb);
    // The same from an icon file (see load_icon_file): the entry of `size`
    // pixels, or the nearest one. False when the file gives no picture.
    bool set_icon_from_file(const std::string& path, int size);

    const std::string& title() const { return title_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The format search through a hidden window; -1 for type 0 (no search).
    static int find_pixel_format_with_dummy_window(int type);

protected:
    // Every size reported for the window (each ConfigureNotify), before the
    // stored size takes it; a wm_size message follows when it differs from
    // the stored size. `synthetic`: sent by a client (a window manager telling
    // where it put the window), not by the server for a real change.
    virtual void on_configure(int /*width*/, int /*height*/, bool /*synthetic*/) {}

private:
    bool create(unsigned long visual_id);
    void destroy_window();
    void dispatch(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);
    void forward_mouse_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam);

    std::string title_;
    int x_;
    int y_;
    int width_;
    int height_;
    unsigned style_;
    bool shown_ = false;
    bool iconic_ = false;
    bool maximized_ = false;
    unsigned long window_ = 0;
    unsigned long colormap_ = 0;
    void* input_context_ = nullptr;  // XIC
    gl_context_glx context_;

    // The icon, kept so that a window remade with another visual gets it again.
    int icon_width_ = 0;
    int icon_height_ = 0;
    std::vector<std::uint32_t> icon_;

    // Synthesised double presses.
    bool left_press_pending_ = false;
    unsigned long last_left_press_time_ = 0;
    int last_left_press_x_ = 0;
    int last_left_press_y_ = 0;
};

}  // namespace kesh::gl
