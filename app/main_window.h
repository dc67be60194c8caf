#pragma once

// The program's one window: a borderless GL window whose whole client area
// the toolkit draws. Its construction makes the GL context, sizes the
// toolkit to the window and applies the skin.

#include <chrono>
#include <deque>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kesh/gl/glx/gl_window_x11.h"

namespace kesh::kglui {
class kglui_input_sink;
using window_rect = std::array<int, 4>;
}

namespace kesh {

// The icon file beside the program, and the size taken from it.
inline constexpr const char* window_icon_file_name = "zamo.ico";
inline constexpr int window_icon_size = 32;
// WM_CLASS of the program's windows.
inline constexpr const char* window_instance_name = "zamo_fieldlink";
inline constexpr const char* window_class_name = "Zamo Fieldlink";

// The window size a wanted size becomes: at least 1 pixel and at most the GL
// limit in each direction (a limit of 0 or less means none is known).
void clamp_window_size(int& width, int& height, int max_width, int max_height);

class main_window : public gl::gl_window_x11 {
public:
    // Creates the window (shown) and runs init.
    main_window(const std::string& title, int x, int y, int width, int height, unsigned style);
    ~main_window() override;

    // The icon from the icon file, the GL context (made current), the
    // toolkit's window size and skin, one swap. False when the window or
    // its GL context could not be made.
    bool init();
    // The GL window's own init (the context alone) stays callable beside it.
    using gl::gl_window_x11::init;
    // A window rectangle in pixels: left, top, right, bottom.
    using region = kglui::window_rect;
    // Draws a frame into the back buffer: nothing while minimised; otherwise
    // clear, projection and the toolkit's frame, over the whole window or,
    // when a region is given, only inside it (the rest of the back buffer
    // keeps the last frame).
    void draw_frame(const std::optional<region>& part = std::nullopt);
    // Shows the frame drawn: the whole window (swap), or only the region
    // given (copy_sub_buffer).
    void present(const std::optional<region>& part = std::nullopt);
    // Whether frames may redraw and show only a region of the window: the
    // swap keeps the back buffer, regions can be shown on their own, and the
    // last whole frame shown has the window's present size (the buffers of a
    // resized window hold nothing yet).
    bool can_draw_part();
    // draw_frame and present of the whole window.
    void draw();
    // Whether a frame can be drawn: the context is ready and the window is
    // not minimised.
    bool can_draw() const { return ready_ && !is_iconic(); }
    // The base's handling first; then a size change resizes the viewport and
    // the toolkit, and a size change or an expose asks for a whole frame.
    bool window_event_callback(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) override;
    // True once after the window's contents were lost or resized (a size
    // given by anyone, an expose): the next frame must draw the whole window.
    bool take_redraw_request();
    // Whether the window events since the last call of looks_compared were
    // all pointer motion (and there was some).
    bool only_motion_since_looks() const { return motion_since_looks_ && !other_since_looks_; }
    void looks_compared() { motion_since_looks_ = other_since_looks_ = false; }

    // Asks for a new size at the window's position, remembering the request
    // so that the server's answer is not taken for a resize from outside.
    void request_size(int width, int height);
    // The same with a new position.
    void request_size(int x, int y, int width, int height);
    // True once after a window manager (or another client) gave the window a
    // size it did not ask for (a maximise, a restore, a drag of the frame);
    // the window's size is then that size.
    bool take_outside_resize();

    // True once init made the window and its context.
    bool ready() const { return ready_; }
    // Largest drawable size of the GL context (viewport and render-buffer
    // limits); 0 until init.
    int max_width() const { return max_width_; }
    int max_height() const { return max_height_; }

protected:
    void on_configure(int width, int height, bool synthetic) override;

private:
    bool ready_ = false;
    int max_width_ = 0;
    int max_height_ = 0;
    std::unique_ptr<kglui::kglui_input_sink> sink_;
    // Sizes asked for whose answer has not come yet, oldest first, with the
    // time they were asked for (an answer that never came is forgotten).
    struct size_request {
        int width;
        int height;
        std::chrono::steady_clock::time_point when;
    };
    std::deque<size_request> requested_sizes_;
    bool outside_resize_ = false;
    bool redraw_requested_ = true;
    bool motion_since_looks_ = false;
    bool other_since_looks_ = false;
    // The size of the last whole frame shown (0 x 0: none yet).
    int shown_width_ = 0;
    int shown_height_ = 0;
    // The size the server last reported for real (a window manager's notices
    // may tell another one before or after it).
    int server_width_ = 0;
    int server_height_ = 0;
};

}  // namespace kesh
