#pragma once

// What the toolkit fuzz targets share: a GL window for the whole run (when
// an X display can be opened; without one nothing is drawn), an interface
// sized to it, frames drawn, and mouse and key input sent through the
// interface as the window would send it.

#include <cstdint>
#include <memory>

#include "kesh/gl/gl_context.h"
#include "kesh/gl/gl_window.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/mouse_data.h"
#include "kesh/platform/x11/x_display.h"

namespace kesh::fuzz {

inline constexpr int toolkit_window_width = 640;
inline constexpr int toolkit_window_height = 480;

// A window with a current GL context, made on the first call and kept for
// the whole process; false when there is no display or no context.
inline bool toolkit_gl_ready() {
    static const bool ready = [] {
        if (!x11::display_available()) return false;
        // Never destroyed: the GL driver keeps its own state until exit.
        auto* window = new gl::gl_window_x11("fuzz", 0, 0, toolkit_window_width, toolkit_window_height,
                                             gl::ws_popup, true);
        return window->is_created() && window->init(false, gl::context_type_default, true) &&
               window->get_context()->make_current();
    }();
    return ready;
}

// The interface of one input, sized to the window.
inline kglui::kglui_interface* toolkit_interface() {
    kglui::kglui_interface* ui = kglui::kglui_interface::instance();
    if (ui->width() != toolkit_window_width) ui->on_resize(toolkit_window_width, toolkit_window_height);
    return ui;
}

// A frame of the whole toolkit, when there is a GL context.
inline void toolkit_frame() {
    kglui::kglui_interface* ui = toolkit_interface();
    ui->process_event_queues();
    if (toolkit_gl_ready()) ui->draw();
}

// Mouse input at a window pixel.
inline void toolkit_mouse(int x, int y, int button, int kind) {
    toolkit_interface()->on_mouse(x, y, button, kind);
}

// A press and a release (or a double click) at a window pixel.
inline void toolkit_click(int x, int y, int button = kglui::mouse_button_left, bool twice = false) {
    toolkit_mouse(x, y, button, kglui::mouse_pressed);
    toolkit_mouse(x, y, button, kglui::mouse_released);
    if (twice) {
        toolkit_mouse(x, y, button, kglui::mouse_double_clicked);
        toolkit_mouse(x, y, button, kglui::mouse_released);
    }
}

// A key pressed and released through the interface's key dispatch.
inline void toolkit_key(int key) {
    kglui::kglui_interface* ui = toolkit_interface();
    int action = 1;
    ui->on_key_event(key, &action);
    action = 3;
    ui->on_key_event(key, &action);
}

// Lays an item out, draws a few frames and sends it a few clicks, a wheel
// turn, keys and a typed character. The item must be in the interface's tree.
inline void exercise_item(kglui::item& target) {
    const kglui::item_handle alive = target.handle();
    if (alive) target.update_size();
    for (int frame = 0; frame < 3; ++frame) toolkit_frame();
    const int keys[] = {40, 38, 13, 27, 9, 113, 'A'};
    for (int n = 0; n < 4 && alive; ++n) {
        const kglui::vector2i origin = target.get_absolute_position();
        const kglui::vector2i size = target.get_size();
        const int x = origin.x() + (n + 1) * (size.x() > 0 ? size.x() : 1) / 5;
        const int y = origin.y() + (n % 2 == 0 ? 4 : (size.y() > 0 ? size.y() : 1) / 2);
        toolkit_click(x, y, n == 3 ? kglui::mouse_button_right : kglui::mouse_button_left, n == 2);
        toolkit_mouse(x, y, kglui::mouse_button_middle, n % 2 == 0 ? kglui::mouse_wheel_backward
                                                                     : kglui::mouse_wheel_forward);
        toolkit_key(keys[n]);
        toolkit_interface()->on_char(static_cast<unsigned char>('a' + n));
        toolkit_frame();
    }
    for (int key : keys) toolkit_key(key);
    toolkit_frame();
}

}  // namespace kesh::fuzz
