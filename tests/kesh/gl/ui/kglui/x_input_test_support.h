#pragma once

// Pointer events handed to a GL window as the X server delivers them, for the
// tests that drive the toolkit through the window and its input sink.
// Include it after GoogleTest: Xlib's macros clash with it.

#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/platform/x11/x_display.h"

#include <X11/Xlib.h>

namespace kesh::test {

// A press or release of `button` at window pixel (x, y); `state` holds the
// buttons and modifiers held before the event.
inline void send_x_button(gl::gl_window_x11& window, bool press, int x, int y, unsigned long time, unsigned state,
                          unsigned button = Button1) {
    XEvent ev{};
    ev.xbutton.type = press ? ButtonPress : ButtonRelease;
    ev.xbutton.display = x11::display();
    ev.xbutton.window = window.get_handle();
    ev.xbutton.button = button;
    ev.xbutton.state = state;
    ev.xbutton.time = time;
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    window.handle_x_event(ev);
}

// A move of the pointer to window pixel (x, y) with `state` held.
inline void send_x_motion(gl::gl_window_x11& window, int x, int y, unsigned long time, unsigned state) {
    XEvent ev{};
    ev.xmotion.type = MotionNotify;
    ev.xmotion.display = x11::display();
    ev.xmotion.window = window.get_handle();
    ev.xmotion.state = state;
    ev.xmotion.time = time;
    ev.xmotion.x = x;
    ev.xmotion.y = y;
    window.handle_x_event(ev);
}

}  // namespace kesh::test
