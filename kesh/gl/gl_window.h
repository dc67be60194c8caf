#pragma once
// A top-level window with an OpenGL context: the abstract interface, the
// window messages it handles, the process-wide window list, the message pump
// and the input lock. The X11 implementation is gl_window_x11
// (kesh/gl/glx/gl_window_x11.h).

#include <cstdint>
#include <vector>

#include "kesh/gl/gl_context.h"

namespace kesh::gl {

// Window messages handed to window_event_callback (the numbers of their Win32
// counterparts, so that overrides read as they would there).
enum window_message : unsigned {
    wm_destroy = 0x0002,
    wm_size = 0x0005,       // lparam: width in the low word, height in the high word
    wm_setfocus = 0x0007,
    wm_killfocus = 0x0008,
    wm_close = 0x0010,
    wm_paint = 0x000F,      // part of the window must be drawn again (its contents were lost)
    wm_keydown = 0x0100,    // wparam: virtual-key code
    wm_keyup = 0x0101,
    wm_char = 0x0102,       // wparam: Windows-1252 byte
    wm_syskeydown = 0x0104,
    wm_syskeyup = 0x0105,
    wm_mousemove = 0x0200,  // wparam: mk_* flags; lparam: x low word, y high word (signed)
    wm_lbuttondown = 0x0201,
    wm_lbuttonup = 0x0202,
    wm_lbuttondblclk = 0x0203,
    wm_rbuttondown = 0x0204,
    wm_rbuttonup = 0x0205,
    wm_rbuttondblclk = 0x0206,
    wm_mbuttondown = 0x0207,
    wm_mbuttonup = 0x0208,
    wm_mbuttondblclk = 0x0209,
    wm_mousewheel = 0x020A,  // wparam: delta (multiples of 120) in the high word; lparam: client position
    wm_mousehover = 0x02A1,
};

enum mouse_key_flags : unsigned {
    mk_lbutton = 0x0001,
    mk_rbutton = 0x0002,
    mk_shift = 0x0004,
    mk_control = 0x0008,
    mk_mbutton = 0x0010,
};

// Show commands.
enum show_command : int {
    sw_hide = 0,
    sw_shownormal = 1,
    sw_showminimized = 2,
    sw_maximize = 3,
    sw_show = 5,
    sw_minimize = 6,
    sw_restore = 9,
};

// Window styles.
inline constexpr unsigned ws_popup = 0x80000000u;             // no decorations
inline constexpr unsigned ws_overlappedwindow = 0x00CF0000u;  // decorated top-level window

// set_position flags.
inline constexpr unsigned swp_nosize = 0x0001u;
inline constexpr unsigned swp_nomove = 0x0002u;

// Builds the lparam of a position message.
inline std::intptr_t make_position_lparam(int x, int y) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(x))) |
                                      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}
inline int lparam_x(std::intptr_t lparam) { return static_cast<std::int16_t>(lparam & 0xFFFF); }
inline int lparam_y(std::intptr_t lparam) { return static_cast<std::int16_t>((lparam >> 16) & 0xFFFF); }

class gl_window {
public:
    gl_window() = default;
    gl_window(const gl_window&) = delete;
    gl_window& operator=(const gl_window&) = delete;
    virtual ~gl_window() = default;

    virtual bool destroy() = 0;
    virtual bool is_created() const = 0;
    virtual native_window get_handle() const = 0;
    // Chooses the pixel format, creates the context and optionally makes it
    // current (then clears the window to black and swaps). False when no
    // render context could be made.
    virtual bool init(bool vsync, int type, bool make_current, gl_context* shared = nullptr) = 0;
    virtual gl_context* get_context() = 0;
    // Returns whether the window was visible before.
    virtual bool show(int command) = 0;
    virtual void set_visible(bool visible) = 0;
    virtual bool is_foreground() const = 0;
    virtual bool bring_to_front() = 0;
    virtual bool set_position(int x, int y, int width, int height, unsigned flags = 0) = 0;
    virtual void get_position(int& x, int& y, int& width, int& height) const = 0;
    virtual void fit_to_screen() = 0;
    // Gives the window the input focus; returns the window that had it.
    virtual native_window set_focus() = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_iconic() const = 0;

    // Handles one window message; true when handled.
    virtual bool window_event_callback(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) = 0;
};

// The created windows, in creation order.
std::vector<gl_window*> gl_window_list();

// Processes every pending window-system event of the process's windows.
// Returns false once a quit message was posted.
bool pump_window_messages();
// What pump_one_window_message did.
enum class pump_result {
    quit,     // a quit was posted (before or by the event): leave the loop
    handled,  // one event was handed to its window
    none,     // nothing was waiting
};
// Handles at most one pending window-system event: a frame loop that runs a
// frame only when nothing waits.
pump_result pump_one_window_message();
// Waits until a window-system event is waiting or a quit is posted (a signal
// handler may post it), at most `timeout_ms` (negative: no limit). Returns at
// once when an event is already waiting.
void wait_for_window_message(int timeout_ms);
// Ends a wait_for_window_message going on, or the next one, at once
// (another thread has something for the loop to show). Thread-safe and
// async-signal safe; nothing else changes.
void wake_window_loop();
// Ends the message loop: pump_window_messages returns false from now on.
void post_quit_message(int exit_code);
bool quit_requested();
int quit_exit_code();
// Clears a posted quit (for a new message loop, and for tests).
void reset_quit_request();

// Ctrl+Shift+Alt+F11 toggles this lock; while set, key and mouse input is swallowed.
bool input_locked();
void set_input_locked(bool locked);

// Synthesised double presses: a second left press within this time (ms) and
// distance (px) of the first becomes a double press.
inline constexpr unsigned long double_click_time_ms = 200;
inline constexpr int double_click_distance_px = 4;

}  // namespace kesh::gl
