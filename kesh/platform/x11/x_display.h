#pragma once
// Process-wide X11 display connection shared by the window, GL and system code.
//
// The connection is opened on first use (after XInitThreads) and lives until exit.
// Everything that talks to the window system on the main thread uses it; helpers
// that need their own event stream (the clipboard) open a private connection.

#include <functional>
#include <string>
#include <vector>

using Display = struct _XDisplay;

namespace kesh::x11 {

// The shared connection, or nullptr when no X display can be opened.
Display* display();

// True when display() gives a connection.
bool display_available();

// Opens a new connection to the display named by DISPLAY (null: none). A
// server busy with other clients may refuse a connection now and then: the
// attempt is repeated a few times over about half a second before giving up.
Display* open_display();

// Calls XInitThreads once per process; safe to call any number of times.
void init_threads();

// Replaces Xlib's default error handler, which ends the process, by one that
// logs the error. The shared connection installs it when it opens; code with
// a private connection calls it before its first request.
void install_error_handler();

// Runs `fn` with a temporary X error handler installed and the request queue
// synchronised; returns the first X error code raised meanwhile (0 = none).
// Used around calls whose failure the server reports asynchronously, such as
// creating a GL context of a version the driver lacks.
int trap_x_errors(Display* dpy, const std::function<void()>& fn);

// Modifier keys as the window message pump last saw them.
struct modifier_state {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

// The pump stores the state after each key event; get_key_modifiers_state reads it.
modifier_state current_modifiers();
void set_current_modifiers(const modifier_state& state);

// The X window that has the input focus among this process's windows (0 = none).
// The GL window keeps it up to date; cursor functions act on it.
unsigned long active_window();
void set_active_window(unsigned long window);

// Interns an atom on the shared connection (0 without a display).
unsigned long atom(const char* name);

}  // namespace kesh::x11

namespace kesh::x11 {

// Cursor shapes by Windows cursor id (32512 arrow, 32513 I-beam, ...), set on
// the window (0: the active window). Unknown ids give the arrow.
void set_window_cursor(int cursor_id, unsigned long window = 0);
// The cursor font shape used for a cursor id.
unsigned cursor_shape_for_id(int cursor_id);
// Show-count semantics of the system cursor: hide_cursor decrements and hides
// while the count is negative; show_cursor increments and shows at 0 or more.
// The cursor is hidden over the active window only (never over the whole
// screen, which would hide it from other programs too).
int hide_cursor();
int show_cursor();
int cursor_display_count();
// The window over which the cursor is hidden now (0 = none).
unsigned long cursor_hidden_window();

// Screens of the display as rectangles (XRandR monitors when available, else
// the X screen), in order.
struct screen_rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::vector<screen_rect> list_screens();

// The part of the screen a window may take: the window manager's work area of
// the current desktop (_NET_WORKAREA, which leaves out panels and docks) when
// it gives one, else the whole X screen. Empty (0 x 0) without a display.
screen_rect work_area();

// True when a window manager runs (_NET_SUPPORTING_WM_CHECK on the root window).
bool window_manager_running();

}  // namespace kesh::x11
