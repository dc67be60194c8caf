/*
 * Sets, hides and shows the mouse cursor over X11 windows and reads screen geometry and window
 * manager properties from the root window. One mutex guards the cursor cache, the display count
 * and the hidden window, so hiding and showing from several threads keep count and window in step.
 * The screen queries keep no state and ask the server on each call. Without a display they return
 * empty or false results, while hiding and showing still count.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <map>
#include <mutex>

#include "kesh/platform/x11/x_display.h"

namespace kesh::x11 {

namespace {

std::mutex cursor_mutex;
// Keyed by X font shape, so windows with the same shape share one cursor, created on first use and
// kept afterwards.
std::map<unsigned, Cursor> cursor_cache;
int display_count = 0;
// Zero means nothing is hidden. It is remembered because the active window may have changed by the
// time the cursor is shown, and the show request must name the window that was hidden.
unsigned long hidden_over = 0;  // the window the cursor is hidden over

}  // namespace

// Unlisted ids fall back to the left arrow. Ids 32514 and 32650 both give XC_watch and so share
// one cache entry.
unsigned cursor_shape_for_id(int cursor_id) {
    switch (cursor_id) {
        case 32513: return XC_xterm;
        case 32514: return XC_watch;
        case 32515: return XC_crosshair;
        case 32516: return XC_sb_up_arrow;
        case 32642: return XC_bottom_right_corner;
        case 32643: return XC_bottom_left_corner;
        case 32644: return XC_sb_h_double_arrow;
        case 32645: return XC_sb_v_double_arrow;
        case 32646: return XC_fleur;
        case 32648: return XC_X_cursor;
        case 32649: return XC_hand2;
        case 32650: return XC_watch;
        case 32651: return XC_question_arrow;
        default: return XC_left_ptr;
    }
}

// A zero window stands for the active one; if there is none either, the call does nothing.
void set_window_cursor(int cursor_id, unsigned long window) {
    Display* dpy = display();
    if (window == 0) window = active_window();
    if (dpy == nullptr || window == 0) return;
    unsigned shape = cursor_shape_for_id(cursor_id);
    std::lock_guard lock(cursor_mutex);
    auto it = cursor_cache.find(shape);
    if (it == cursor_cache.end()) it = cursor_cache.emplace(shape, XCreateFontCursor(dpy, shape)).first;
    XDefineCursor(dpy, window, it->second);
    XFlush(dpy);
}

// Only the step from 0 to -1 hides; deeper calls just count. Two hides and two shows run -1, -2,
// -1, 0: the first call hides and the last shows. With no active window or no XFixes, hidden_over
// stays 0 and the matching show sends no request.
int hide_cursor() {
    Display* dpy = display();
    std::lock_guard lock(cursor_mutex);
    --display_count;
    if (display_count == -1 && dpy != nullptr && hidden_over == 0) {
        int event_base = 0;
        int error_base = 0;
        unsigned long window = active_window();
        if (window != 0 && XFixesQueryExtension(dpy, &event_base, &error_base)) {
            XFixesHideCursor(dpy, window);
            XFlush(dpy);
            hidden_over = window;
        }
    }
    return display_count;
}

int show_cursor() {
    Display* dpy = display();
    std::lock_guard lock(cursor_mutex);
    ++display_count;
    if (display_count == 0 && dpy != nullptr && hidden_over != 0) {
        // A window destroyed meanwhile makes this a BadWindow, which is logged.
        XFixesShowCursor(dpy, hidden_over);
        XFlush(dpy);
        hidden_over = 0;
    }
    return display_count;
}

unsigned long cursor_hidden_window() {
    std::lock_guard lock(cursor_mutex);
    return hidden_over;
}

int cursor_display_count() {
    std::lock_guard lock(cursor_mutex);
    return display_count;
}

// Empty only without a display: if RandR is absent or reports no monitors, the whole default
// screen is the single entry.
std::vector<screen_rect> list_screens() {
    std::vector<screen_rect> result;
    Display* dpy = display();
    if (dpy == nullptr) return result;
    int event_base = 0;
    int error_base = 0;
    if (XRRQueryExtension(dpy, &event_base, &error_base)) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
        if (monitors != nullptr) {
            for (int i = 0; i < count; ++i) {
                result.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
            }
            XRRFreeMonitors(monitors);
        }
    }
    if (result.empty()) {
        int screen = DefaultScreen(dpy);
        result.push_back({0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)});
    }
    return result;
}

screen_rect work_area() {
    Display* dpy = display();
    if (dpy == nullptr) return {};
    const int screen = DefaultScreen(dpy);
    screen_rect area{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
    const Window root = RootWindow(dpy, screen);
    // The current desktop's entry; the first when the manager names none.
    unsigned long desktop = 0;
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        // True asks for an existing atom only, so None means that no client has ever named this
        // property.
        const Atom current = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", True);
        if (current != None &&
            XGetWindowProperty(dpy, root, current, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining,
                               &data) == Success &&
            data != nullptr && format == 32 && items == 1) {
            // Xlib delivers format 32 items as longs, even where a long has 64 bits.
            desktop = static_cast<unsigned long>(reinterpret_cast<long*>(data)[0]);
        }
        if (data) XFree(data);
    }
    const Atom work = XInternAtom(dpy, "_NET_WORKAREA", True);
    if (work == None) return area;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, root, work, 0, 4 * 64, False, XA_CARDINAL, &type, &format, &items, &remaining,
                           &data) == Success &&
        data != nullptr && format == 32 && items >= 4) {
        // Each desktop takes four values. With 12 items, desktop 2 fits (4 * 2 + 4 = 12), but
        // desktop 3 would need 16 and falls back to the first.
        if (4 * desktop + 4 > items) desktop = 0;
        const long* v = reinterpret_cast<long*>(data) + 4 * desktop;
        // A work area outside the screen or without size is no answer.
        if (v[2] > 0 && v[3] > 0 && v[0] >= 0 && v[1] >= 0 && v[0] + v[2] <= area.width && v[1] + v[3] <= area.height)
            area = screen_rect{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                               static_cast<int>(v[3])};
    }
    if (data) XFree(data);
    return area;
}

bool window_manager_running() {
    Display* dpy = display();
    if (dpy == nullptr) return false;
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool running = false;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &remaining, &data) == Success) {
        // The request also succeeds when the property is missing, so type and item count decide.
        running = type == XA_WINDOW && items == 1;
    }
    if (data) XFree(data);
    return running;
}

}  // namespace kesh::x11
