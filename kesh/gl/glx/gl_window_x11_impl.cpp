/*
 * Runs OpenGL windows on X11 behind a message interface shaped like that of Windows. The pump
 * functions take events from the shared X connection, find the target in a process-wide list of
 * windows and call its handle_x_event, which turns each event into a Windows-style message.
 * dispatch passes that message to window_event_callback, where close and destroy post a quit and
 * key, text and mouse messages go to the one installed input sink. A quit is a pair of atomics
 * plus a pipe, so a signal handler can post it while wait_for_window_message sleeps. A window is
 * created with a default visual first; init then picks a pixel format on a dummy window and
 * remakes the real one if its visual differs. The window list has no lock, so windows are made,
 * destroyed and pumped on one thread.
 */
#include "kesh/gl/glx/gl_window_x11.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "kesh/gl/gl_input_sink.h"
#include "kesh/gl/glx/window_icon.h"
#include "kesh/log.h"
#include "kesh/platform/x11/x_display.h"
#include "kesh/platform/x11/x_keys.h"
#include "kesh/string_utils.h"
#include "kesh/system/system_tools.h"

namespace kesh::gl {

namespace {

// Virtual-key number compared with wparam in window_event_callback, where it completes the
// Ctrl+Shift+Alt chord that toggles the input lock.
constexpr int vk_f11 = 0x7A;

// Windows that exist now, in order of creation and not owned. The vector is allocated once and not
// freed, so a window destroyed during program exit still finds a live list to remove itself from.
std::vector<gl_window_x11*>& windows() {
    static auto* list = new std::vector<gl_window_x11*>();
    return *list;
}

// Set by post_quit_message and cleared by reset_quit_request; the loops read it between events. It
// is atomic because the post may come from a signal handler or another thread.
std::atomic<bool> quit_posted{false};
std::atomic<int> quit_code{0};
// Write end of the pipe that wakes a waiting loop when a quit is posted (from
// a signal handler too); -1 until the first wait makes it.
std::atomic<int> quit_wake_fd{-1};
// Read end of the same pipe. A plain int is enough, since wait_for_window_message alone touches
// it, on the thread that runs the loop.
int quit_wake_read_fd = -1;
std::atomic<bool> locked{false};
// Receiver of the input of all windows; not owned. Null means key, text and mouse messages are
// dropped.
std::atomic<gl_input_sink*> sink{nullptr};

// Guards the names behind class_names(); hold it for each access to them.
std::mutex class_mutex;
window_class_names& class_names() {
    static auto* names = new window_class_names();
    return *names;
}

std::once_flag display_setup_once;
// Stays null when no input method can be opened. create then makes no input context, and key
// presses get their text from XLookupString instead.
XIM input_method = nullptr;

// Does the work a connection needs once, however many windows are made. create calls it before it
// builds a window, so the input method is there by the time XCreateIC needs it.
void setup_display(Display* dpy) {
    std::call_once(display_setup_once, [dpy] {
        // A held key repeats as presses without releases.
        Bool supported = False;
        // The answer in supported is not used: where the server cannot do it, dispatch_x_event
        // drops the release of a repeat pair itself.
        XkbSetDetectableAutoRepeat(dpy, True, &supported);
        // The locale modifiers select which input method is opened, so they must be set before
        // XOpenIM.
        XSetLocaleModifiers("");
        input_method = XOpenIM(dpy, nullptr, nullptr, nullptr);
    });
}

// Null for a handle that is not in the list, such as one just destroyed whose events are still
// queued; dispatch_x_event then drops the event.
gl_window_x11* find_window(Window handle) {
    for (auto* w : windows()) {
        if (w->get_handle() == handle) return w;
    }
    return nullptr;
}

// Translates X state bits to mk_ flags. X counts the middle button as 2 and the right one as 3, so
// Button3Mask with ShiftMask gives mk_rbutton | mk_shift.
unsigned mouse_flags(unsigned state) {
    unsigned flags = 0;
    if (state & Button1Mask) flags |= mk_lbutton;
    if (state & Button3Mask) flags |= mk_rbutton;
    if (state & Button2Mask) flags |= mk_mbutton;
    if (state & ShiftMask) flags |= mk_shift;
    if (state & ControlMask) flags |= mk_control;
    return flags;
}

// The modifier state after a key event: the state before it with the
// event's own key applied.
x11::modifier_state modifiers_after(const XKeyEvent& key, KeySym sym) {
    x11::modifier_state m;
    m.shift = (key.state & ShiftMask) != 0;
    m.ctrl = (key.state & ControlMask) != 0;
    m.alt = (key.state & Mod1Mask) != 0;
    bool down = key.type == KeyPress;
    // X reports the state before the event. Releasing left Ctrl arrives with ControlMask still
    // set: m.ctrl starts true and becomes false here. Pressing it arrives with the bit clear and
    // becomes true.
    switch (sym) {
        case XK_Shift_L: case XK_Shift_R: m.shift = down; break;
        case XK_Control_L: case XK_Control_R: m.ctrl = down; break;
        // Meta keys count as Alt, which the state reports through Mod1Mask.
        case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: m.alt = down; break;
        default: break;
    }
    return m;
}

// The modifier state an event without a key of its own reports (pointer
// events, or a pointer query): a modifier pressed while another program had
// the focus is seen at the first click or move here.
x11::modifier_state modifiers_from_state(unsigned state) {
    x11::modifier_state m;
    m.shift = (state & ShiftMask) != 0;
    m.ctrl = (state & ControlMask) != 0;
    m.alt = (state & Mod1Mask) != 0;
    return m;
}

}  // namespace

// The pointer is kept as it is, so the sink must stay alive until another one or null replaces it.
void set_input_sink(gl_input_sink* s) { sink.store(s); }
gl_input_sink* get_input_sink() { return sink.load(); }

// A copy, so the caller can destroy windows while walking it without upsetting the loop. The
// pointers in it are still not owned.
std::vector<gl_window*> gl_window_list() {
    return std::vector<gl_window*>(windows().begin(), windows().end());
}

void wake_window_loop() {
    // Async-signal safe: one byte into a non-blocking pipe (a full pipe
    // already holds a wake).
    const int fd = quit_wake_fd.load();
    // Before the first wait there is no pipe and nothing is written. A quit posted that early is
    // not lost, because the wait tests quit_posted after it has made the pipe.
    if (fd >= 0) {
        // A signal handler can interrupt code that is about to read errno, so the value is put
        // back after the write.
        const int saved_errno = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
        errno = saved_errno;
    }
}

// The order matters: the code is stored before the flag, so whoever sees the flag reads the right
// code, and the flag before the wake, so the woken loop finds it set.
void post_quit_message(int exit_code) {
    quit_code.store(exit_code);
    quit_posted.store(true);
    wake_window_loop();
}
bool quit_requested() { return quit_posted.load(); }
int quit_exit_code() { return quit_code.load(); }
// Lets a loop run again after a quit. A wake byte still in the pipe is left there, so the next
// wait may return once without an event.
void reset_quit_request() {
    quit_posted.store(false);
    quit_code.store(0);
}

bool input_locked() { return locked.load(); }
void set_input_locked(bool value) { locked.store(value); }

// Hands one X event to its window, unless the input method takes it or it
// is the release half of an auto-repeat pair. False when it was dropped.
static bool dispatch_x_event(Display* dpy, XEvent& event) {
    if (event.type == MappingNotify) {
        // The keyboard layout or the modifiers changed (a layout switch, a
        // remapped key): Xlib's copy of the mapping is renewed, so the next
        // key is read with the new layout.
        XRefreshKeyboardMapping(&event.xmapping);
        return true;
    }
    // The input method sees the event first. Keys it takes for composing must not go on to the
    // window, or they would be typed as well as composed.
    if (XFilterEvent(&event, None)) return false;
    // QueuedAfterReading also fetches what has arrived on the socket, so the press half of a pair
    // is seen. The count must be above zero because XPeekEvent blocks on an empty queue.
    if (event.type == KeyRelease && XEventsQueued(dpy, QueuedAfterReading) > 0) {
        // Without detectable auto-repeat a held key sends release and
        // press pairs with one time stamp: drop the release.
        XEvent next;
        XPeekEvent(dpy, &next);
        // A real release followed by a new press of the same key carries a later time stamp and
        // passes. Other events stay in the queue, since the peek removes nothing.
        if (next.type == KeyPress && next.xkey.time == event.xkey.time && next.xkey.keycode == event.xkey.keycode) {
            return false;
        }
    }
    if (auto* w = find_window(event.xany.window)) w->handle_x_event(event);
    return true;
}

// Takes at most one event from the queue and does not block. An event the input method took still
// counts as handled.
pump_result pump_one_window_message() {
    if (quit_posted.load()) return pump_result::quit;
    Display* dpy = x11::display();
    // XPending is asked first because XNextEvent would block when there is nothing to read.
    if (dpy == nullptr || XPending(dpy) <= 0) return pump_result::none;
    XEvent event;
    XNextEvent(dpy, &event);
    dispatch_x_event(dpy, event);
    // Tested again, as handling the event may itself have posted the quit, for example through
    // wm_close.
    return quit_posted.load() ? pump_result::quit : pump_result::handled;
}

// Sleeps until an X event, a wake or the timeout; a negative timeout has no limit. It handles no
// event and does not say why it returned, so the caller pumps and tests for a quit afterwards.
void wait_for_window_message(int timeout_ms) {
    if (quit_wake_read_fd < 0) {
        int fds[2];
        // Non-blocking on both ends: the write in a signal handler cannot hang, and the draining
        // read below ends on an empty pipe. O_CLOEXEC keeps the pipe out of programs started from
        // here. If this fails, the next wait tries again.
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            quit_wake_read_fd = fds[0];
            quit_wake_fd.store(fds[1]);
        }
    }
    // A quit posted before the pipe existed left no byte to wake poll, so the flag is tested once
    // the pipe is in place.
    if (quit_posted.load()) return;
    Display* dpy = x11::display();
    // Events Xlib has already read sit in its queue, where poll cannot see
    // them; this also sends what is buffered.
    if (dpy != nullptr && XEventsQueued(dpy, QueuedAfterFlush) > 0) return;
    pollfd fds[2];
    nfds_t count = 0;
    // The entries are packed, so without a display the pipe takes index 0. It is the last one
    // filled in either case, which is what the fds[count - 1] test below relies on.
    if (dpy != nullptr) fds[count++] = pollfd{ConnectionNumber(dpy), POLLIN, 0};
    if (quit_wake_read_fd >= 0) fds[count++] = pollfd{quit_wake_read_fd, POLLIN, 0};
    // Catches a quit posted while the X queue was being flushed and read. One posted after this
    // test still ends the poll through its byte in the pipe.
    if (quit_posted.load()) return;
    // A signal cuts the wait short (EINTR); the next pass looks again.
    const int ready = ::poll(fds, count, timeout_ms < 0 ? -1 : timeout_ms);
    // The wakes are read only when there are some (the pipe is polled
    // last); a read shorter than the buffer emptied the pipe.
    if (quit_wake_read_fd >= 0 && ready > 0 && (fds[count - 1].revents & POLLIN) != 0) {
        char drain[64];
        // With 70 wakes waiting, the first read returns 64 and the second 6, which ends the loop.
        // With exactly 64, the second read fails on the empty pipe and returns -1, which ends it
        // too.
        while (::read(quit_wake_read_fd, drain, sizeof drain) == static_cast<ssize_t>(sizeof drain)) {
        }
    }
}

// Returns the names with the gaps filled in; the stored ones keep their gaps. For a program called
// viewer with nothing set, the result is viewer and Viewer. If just the instance name was set, the
// class name is derived from that.
window_class_names window_class() {
    std::lock_guard<std::mutex> lock(class_mutex);
    window_class_names names = class_names();
    if (names.instance_name.empty()) {
        // The program's file name, and the same with a capital first letter.
        names.instance_name = program_invocation_short_name;
        if (names.instance_name.empty()) names.instance_name = "kesh";
    }
    if (names.class_name.empty()) {
        names.class_name = names.instance_name;
        // Index 0 exists, since the instance name copied here has its own fallback. The cast to
        // unsigned char is needed because toupper is undefined for negative values.
        names.class_name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(names.class_name[0])));
    }
    return names;
}

// Affects windows created afterwards, since create reads the names once. An empty name asks
// window_class for the default.
void set_window_class(const std::string& instance_name, const std::string& class_name) {
    std::lock_guard<std::mutex> lock(class_mutex);
    class_names() = window_class_names{instance_name, class_name};
}

// The position is in root window coordinates, not those of one of our windows. False without a
// display, and also when the pointer is on another screen.
bool get_cursor_position(int& x, int& y) {
    Display* dpy = x11::display();
    if (dpy == nullptr) return false;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &x, &y, &wx, &wy, &mask)) return false;
    return true;
}

// Handles events until the queue is empty, including those that arrive meanwhile. A quit does not
// cut this short: the rest of the queue is still handled, and then false is returned.
bool pump_window_messages() {
    Display* dpy = x11::display();
    if (dpy != nullptr) {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            dispatch_x_event(dpy, event);
        }
    }
    return !quit_posted.load();
}

// A failure throws nothing: it leaves the handle at 0 and the window out of the list. Just a
// window that was really created is listed, and so receives events.
gl_window_x11::gl_window_x11(std::string title, int x, int y, int width, int height, unsigned style, bool show)
    : title_(std::move(title)), x_(x), y_(y), width_(width), height_(height), style_(style) {
    Display* dpy = x11::display();
    // The format -1 asks for the default visual, because the wanted format is not known until
    // init. Without a display the visual is 0, which create refuses and logs.
    unsigned long visual = dpy ? gl_context_glx::visual_for_format(dpy, -1) : 0;
    if (create(visual)) {
        if (show) this->show(sw_show);
        windows().push_back(this);
        if (get_context_settings().verbose) log_info << "successfully created gl_window";
    }
}

// The context goes first, while the window it draws to still exists. After an earlier destroy the
// handle is 0 and destroy_window returns at once.
gl_window_x11::~gl_window_x11() {
    context_.destroy();
    destroy_window();
}

// Builds the X window and describes it to the window manager, but neither maps nor lists it; the
// constructor and init do that. An existing window must be destroyed before, as the handle and
// colormap are overwritten.
bool gl_window_x11::create(unsigned long visual_id) {
    Display* dpy = x11::display();
    if (dpy == nullptr || visual_id == 0) {
        log_error << "unable to create gl_window";
        return false;
    }
    setup_display(dpy);
    XVisualInfo templ{};
    templ.visualid = visual_id;
    int count = 0;
    // The visual id alone is not enough: creating the window also needs the screen, the depth and
    // the Visual itself.
    XVisualInfo* info = XGetVisualInfo(dpy, VisualIDMask, &templ, &count);
    if (info == nullptr || count == 0) {
        if (info) XFree(info);
        log_error << "unable to create gl_window";
        return false;
    }
    Window root = RootWindow(dpy, info->screen);
    // The visual may differ from that of the root window, whose colormap would then not fit; X
    // answers such a mismatch with BadMatch.
    colormap_ = XCreateColormap(dpy, root, info->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap_;
    attributes.background_pixel = BlackPixel(dpy, info->screen);
    // Must be given for the same reason: a border inherited from a parent of another depth is a
    // BadMatch.
    attributes.border_pixel = 0;
    // handle_x_event depends on these: StructureNotifyMask brings resize, map and destroy notices,
    // PropertyChangeMask the maximized and iconified states. ClientMessage and MappingNotify
    // arrive without being selected.
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            LeaveWindowMask | StructureNotifyMask | FocusChangeMask | ExposureMask | PropertyChangeMask;
    // X rejects a size of 0 with BadValue, so at least 1 is passed while the stored size stays as
    // given.
    window_ = XCreateWindow(dpy, root, x_, y_, static_cast<unsigned>(std::max(1, width_)),
                            static_cast<unsigned>(std::max(1, height_)), 0, info->depth, InputOutput, info->visual,
                            CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    XFree(info);
    if (window_ == 0) {
        log_error << "unable to create gl_window";
        return false;
    }

    std::string utf8_title = kesh::cp1252_to_utf8(title_);
    // WM_CLASS names the program to the desktop (task bars group and find
    // its windows by it); Xutf8SetWMProperties also sets WM_CLIENT_MACHINE,
    // which _NET_WM_PID needs beside it.
    const window_class_names names = window_class();
    // XClassHint wants pointers to writable characters, so the const names are copied. The copies
    // must live until Xutf8SetWMProperties returns.
    std::string res_name = names.instance_name;
    std::string res_class = names.class_name;
    XClassHint class_hint{};
    class_hint.res_name = res_name.data();
    class_hint.res_class = res_class.data();
    Xutf8SetWMProperties(dpy, window_, utf8_title.c_str(), utf8_title.c_str(), nullptr, 0, nullptr, nullptr,
                         &class_hint);
    // Xlib reads data of format 32 as an array of longs, also where a long has 64 bits, so the pid
    // is widened first.
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(dpy, window_, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSizeHints hints{};
    // Marks position and size as the user's choice, which asks the window manager to keep them
    // instead of placing the window itself.
    hints.flags = USPosition | USSize;
    hints.x = x_;
    hints.y = y_;
    hints.width = width_;
    hints.height = height_;
    XSetWMNormalHints(dpy, window_, &hints);
    // With this protocol set, the close button sends a ClientMessage that becomes wm_close.
    // Without it the window manager may cut the whole connection.
    Atom delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, window_, &delete_window, 1);
    // A popup asks for no title bar or frame. The fields are longs for the same reason as the pid
    // above.
    if (style_ & ws_popup) {
        struct {
            unsigned long flags, functions, decorations;
            long input_mode;
            unsigned long status;
        } motif{2, 0, 0, 0, 0};  // decorations given, none
        Atom motif_hints = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
        XChangeProperty(dpy, window_, motif_hints, motif_hints, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&motif), 5);
    }
    if (input_method != nullptr) {
        // This style leaves the display of composed text and status to the input method, so no
        // drawing code is needed for them here.
        input_context_ = XCreateIC(input_method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                                   window_, XNFocusWindow, window_, nullptr);
    }
    // Until a window gets the focus, cursor changes act on the first one.
    if (x11::active_window() == 0) x11::set_active_window(window_);
    XFlush(dpy);
    return true;
}

// Does nothing when there is no window. It also takes the window off the list, so whoever creates
// it anew must list it again. The DestroyNotify that follows finds no window by its handle and
// therefore posts no quit, which lets init remake a window and drop its dummy quietly.
void gl_window_x11::destroy_window() {
    if (window_ == 0) return;
    auto& list = windows();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
    Display* dpy = x11::display();
    // The input context refers to the window as its client, so it is destroyed first.
    if (input_context_ != nullptr) {
        XDestroyIC(static_cast<XIC>(input_context_));
        input_context_ = nullptr;
    }
    // Cleared so that the next window created can take the place of the active one.
    if (x11::active_window() == window_) x11::set_active_window(0);
    XDestroyWindow(dpy, window_);
    if (colormap_ != 0) XFreeColormap(dpy, colormap_);
    XFlush(dpy);
    // 0 is the mark for no window that the other methods test. The stored position, size, title
    // and icon remain, and init uses them to make the window again.
    window_ = 0;
    colormap_ = 0;
    shown_ = false;
}

// True when there was a window to destroy, so a second call returns false.
bool gl_window_x11::destroy() {
    context_.destroy();
    if (window_ == 0) return false;
    destroy_window();
    return true;
}

// Choosing a format needs a window, and the real one may have to be replaced by the result, so a
// hidden one is used. The default type needs no choice and returns -1, which makes init keep the
// window as it is.
int gl_window_x11::find_pixel_format_with_dummy_window(int type) {
    if (get_context_settings().verbose) log_info << "OpenGL initializing GL Window type : " << type;
    if (type == context_type_default) return -1;
    gl_window_x11 dummy("dummy window", 0, 0, 256, 256, ws_popup, false);
    int format = dummy.context_.choose_pixel_format(dummy.get_handle(), type);
    if (get_context_settings().verbose) log_info << "GL pix format: " << format;
    dummy.destroy();
    return format;
}

// Chooses the format, remakes the window if needed, creates the context and clears the screen
// once. The result tells whether a render context exists. A remake changes the handle, so one
// fetched before this call may be out of date.
bool gl_window_x11::init(bool vsync, int type, bool make_current, gl_context* shared) {
    int format = find_pixel_format_with_dummy_window(type);
    Display* dpy = x11::display();
    if (window_ != 0 && format >= 0) {
        // A window keeps the visual it was made with: remake it with the
        // visual of the chosen format when that differs.
        unsigned long wanted = gl_context_glx::visual_for_format(dpy, format);
        XWindowAttributes current{};
        XGetWindowAttributes(dpy, window_, &current);
        // A wanted visual of 0 means none was found for the format; the window is then kept as it
        // is.
        if (wanted != 0 && current.visual != nullptr && XVisualIDFromVisual(current.visual) != wanted) {
            // Read before destroy_window, which resets shown_.
            bool was_shown = shown_;
            destroy_window();
            if (create(wanted)) {
                windows().push_back(this);
                // The icon was a property of the old X window and is gone with it, so the stored
                // pixels are set again.
                if (!icon_.empty()) set_icon(icon_width_, icon_height_, icon_.data());
                if (was_shown) show(sw_show);
            }
        }
    }
    // The handle is 0 here if the window could not be made again.
    if (window_ != 0) context_.init(window_, vsync, format, make_current, shared);
    if (make_current && context_.make_current()) {
        // Puts one black picture on the screen, since the contents of a new back buffer are
        // undefined.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Multisampling starts enabled in OpenGL, so it takes an explicit call to turn it off.
        glDisable(GL_MULTISAMPLE);
        context_.swap_buffers();
    }
    return context_.get_render_context() != nullptr;
}

// Returns whether the window was visible before, not whether the command worked. Without a window
// or display it returns false.
bool gl_window_x11::show(int command) {
    bool was_visible = shown_;
    Display* dpy = x11::display();
    if (window_ == 0 || dpy == nullptr) return false;
    switch (command) {
        case sw_hide:
            XUnmapWindow(dpy, window_);
            shown_ = false;
            break;
        case sw_minimize:
        case sw_showminimized:
            if (x11::window_manager_running()) {
                XIconifyWindow(dpy, window_, DefaultScreen(dpy));
            } else {
                // No window manager to iconify it: take it off the screen.
                XUnmapWindow(dpy, window_);
            }
            iconic_ = true;
            // An iconified window still counts as shown: is_visible and is_iconic are then both
            // true, and a remake in init shows the window again.
            shown_ = true;
            break;
        // Commands not named above, sw_show and sw_shownormal among them, map the window and raise
        // it.
        default:
            XMapRaised(dpy, window_);
            iconic_ = false;
            shown_ = true;
            break;
    }
    XFlush(dpy);
    return was_visible;
}

void gl_window_x11::set_visible(bool visible) { show(visible ? sw_shownormal : sw_hide); }

// Asks the server, because the active window kept by the x11 helpers is not cleared by the
// FocusOut handling here.
bool gl_window_x11::is_foreground() const {
    Display* dpy = x11::display();
    if (window_ == 0 || dpy == nullptr) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    return focus == window_;
}

// Raises the window, asks a window manager to activate it and then sets the focus directly. True
// when the window was viewable and the focus was requested; a hidden or iconified one gives false.
bool gl_window_x11::bring_to_front() {
    Display* dpy = x11::display();
    if (window_ == 0 || dpy == nullptr) return false;
    XRaiseWindow(dpy, window_);
    if (x11::window_manager_running()) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window_;
        ev.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;  // from an application
        ev.xclient.data.l[1] = CurrentTime;
        // The request goes to the root window with these masks because that is where a window
        // manager listens for it.
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, window_, &attributes);
    // Setting the focus to a window that is not viewable is a BadMatch, and the default Xlib error
    // handler ends the program on it.
    bool ok = attributes.map_state == IsViewable;
    if (ok) XSetInputFocus(dpy, window_, RevertToParent, CurrentTime);
    XFlush(dpy);
    return ok;
}

// argb must hold width * height pixels. The limit of 1024 a side keeps that product at 1048576 or
// less, well within an int. The pixels are kept so that init can set them again on a new window.
bool gl_window_x11::set_icon(int width, int height, const std::uint32_t* argb) {
    Display* dpy = x11::display();
    if (window_ == 0 || dpy == nullptr || argb == nullptr || width <= 0 || height <= 0 || width > 1024 ||
        height > 1024) {
        return false;
    }
    // init passes the stored pixels themselves; assigning a vector from its own elements is not
    // allowed, so the copy is skipped then.
    if (argb != icon_.data()) {
        icon_.assign(argb, argb + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        icon_width_ = width;
        icon_height_ = height;
    }
    // The property holds longs: width, height, then the pixels.
    std::vector<unsigned long> values;
    values.reserve(2 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    values.push_back(static_cast<unsigned long>(width));
    values.push_back(static_cast<unsigned long>(height));
    // Each pixel of 32 bits is widened to a long. A 32 by 32 icon makes 2 + 1024 = 1026 values.
    for (int i = 0; i < width * height; ++i) values.push_back(argb[i]);
    XChangeProperty(dpy, window_, XInternAtom(dpy, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
    XFlush(dpy);
    return true;
}

// The loader reports the real dimensions, and those are passed on, not the size asked for. False
// when loading fails or set_icon refuses the result.
bool gl_window_x11::set_icon_from_file(const std::string& path, int size) {
    std::vector<std::uint32_t> argb;
    int width = 0, height = 0;
    if (!load_icon_file(path, size, width, height, argb)) return false;
    return set_icon(width, height, argb.data());
}

// The new values are stored even when there is no window and false is returned. As the size is
// stored before the server answers, the ConfigureNotify for it finds no difference: after a change
// to 800 by 600 here, on_configure is called but no wm_size is sent.
bool gl_window_x11::set_position(int x, int y, int width, int height, unsigned flags) {
    if (!(flags & swp_nomove)) {
        x_ = x;
        y_ = y;
    }
    if (!(flags & swp_nosize)) {
        width_ = width;
        height_ = height;
    }
    Display* dpy = x11::display();
    if (window_ == 0 || dpy == nullptr) return false;
    XMoveResizeWindow(dpy, window_, x_, y_, static_cast<unsigned>(std::max(1, width_)),
                      static_cast<unsigned>(std::max(1, height_)));
    XFlush(dpy);
    return true;
}

// Gives the stored values without asking the server, so a call to set_position shows here at once.
void gl_window_x11::get_position(int& x, int& y, int& width, int& height) const {
    x = x_;
    y = y_;
    width = width_;
    height = height_;
}

// Takes the size of the first screen of the first layout and moves to x = 0; y stays as it was.
// Without a layout the stored values are simply applied again.
void gl_window_x11::fit_to_screen() {
    auto layouts = display_info_instance().list_display_layouts();
    if (!layouts.empty() && !layouts.front().screens.empty()) {
        x_ = 0;
        width_ = layouts.front().screens.front().width;
        height_ = layouts.front().screens.front().height;
    }
    set_position(x_, y_, width_, height_, 0);
}

// Returns what had the focus before, even if this window could not take it. That may be None or
// PointerRoot, which X uses in place of a real window. 0 without a display.
native_window gl_window_x11::set_focus() {
    Display* dpy = x11::display();
    if (dpy == nullptr) return 0;
    Window previous = 0;
    int revert = 0;
    XGetInputFocus(dpy, &previous, &revert);
    if (window_ != 0) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(dpy, window_, &attributes);
        if (attributes.map_state == IsViewable) XSetInputFocus(dpy, window_, RevertToParent, CurrentTime);
        XFlush(dpy);
    }
    return previous;
}

bool gl_window_x11::is_visible() const { return window_ != 0 && shown_; }

bool gl_window_x11::is_iconic() const { return window_ != 0 && iconic_; }

// Exceptions end here and are logged, so one failing handler does not unwind through the event
// loop. The callback's return value is not used.
void gl_window_x11::dispatch(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
    try {
        window_event_callback(message, wparam, lparam);
    } catch (const std::exception& e) {
        log_error << "Main Thread : exception during gl_window_manager::window_event_callback() - " << e.what();
    } catch (...) {
        log_error << "Main Thread : exception during gl_window_manager::window_event_callback()";
    }
}

// Called for events whose window is this one. Modifiers and stored state are updated before the
// message goes out, so handlers that read them see the situation after the event.
void gl_window_x11::handle_x_event(const XEvent& event) {
    Display* dpy = x11::display();
    switch (event.type) {
        case ClientMessage: {
            // The format is checked before data.l is read, and l[0] names the protocol meant.
            if (dpy != nullptr && event.xclient.format == 32 &&
                event.xclient.message_type == XInternAtom(dpy, "WM_PROTOCOLS", False) &&
                static_cast<Atom>(event.xclient.data.l[0]) == XInternAtom(dpy, "WM_DELETE_WINDOW", False)) {
                dispatch(wm_close, 0, 0);
            }
            break;
        }
        // Reached when the X window was destroyed by something other than destroy_window, which
        // takes the window off the list first.
        case DestroyNotify:
            dispatch(wm_destroy, 0, 0);
            break;
        case FocusIn: {
            x11::set_active_window(window_);
            // Keys pressed or released while another window had the focus.
            Window root = 0, child = 0;
            int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
            unsigned mask = 0;
            if (dpy != nullptr && window_ != 0 &&
                XQueryPointer(dpy, window_, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask)) {
                x11::set_current_modifiers(modifiers_from_state(mask));
            }
            if (input_context_) XSetICFocus(static_cast<XIC>(input_context_));
            dispatch(wm_setfocus, 0, 0);
            break;
        }
        case FocusOut:
            if (input_context_) XUnsetICFocus(static_cast<XIC>(input_context_));
            dispatch(wm_killfocus, 0, 0);
            break;
        case ConfigureNotify: {
            // The stored size follows the window, so the viewport never goes stale.
            int w = event.xconfigure.width;
            int h = event.xconfigure.height;
            // Called for moves too, and while width_ and height_ still hold the old size. The last
            // argument tells a notice sent by another client, usually the window manager, from one
            // the server made.
            on_configure(w, h, event.xconfigure.send_event != 0);
            // A plain move leaves the size equal and sends no wm_size. The new size is stored
            // first, so a handler that calls get_position already gets it.
            if (w != width_ || h != height_) {
                width_ = w;
                height_ = h;
                dispatch(wm_size, 0, make_position_lparam(w, h));
            }
            break;
        }
        // Being mapped ends the iconified state, also when the window manager did it.
        case MapNotify:
            iconic_ = false;
            break;
        case Expose:
            // The server lost what the window showed there (a resize, a window
            // that covered it): the last notice of a series asks for a drawing.
            if (event.xexpose.count == 0) dispatch(wm_paint, 0, 0);
            break;
        case PropertyNotify:
            if (dpy != nullptr && event.xproperty.atom == XInternAtom(dpy, "_NET_WM_STATE", False)) {
                // Worked out afresh from the whole list of states, so a state that was taken away,
                // or a deleted property, leaves it false. One maximized direction or full screen
                // is enough for true.
                maximized_ = false;
                Atom type = None;
                int format = 0;
                unsigned long items = 0, remaining = 0;
                unsigned char* data = nullptr;
                if (event.xproperty.state == PropertyNewValue &&
                    XGetWindowProperty(dpy, window_, event.xproperty.atom, 0, 64, False, XA_ATOM, &type, &format,
                                       &items, &remaining, &data) == Success &&
                    data != nullptr && format == 32) {
                    const Atom vertical = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
                    const Atom horizontal = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
                    const Atom full = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
                    const auto* states = reinterpret_cast<const Atom*>(data);
                    for (unsigned long i = 0; i < items; ++i)
                        if (states[i] == vertical || states[i] == horizontal || states[i] == full) maximized_ = true;
                }
                // Xlib may hand over data even when the checks above fail, so it is freed outside
                // them.
                if (data) XFree(data);
            } else if (dpy != nullptr && event.xproperty.atom == XInternAtom(dpy, "WM_STATE", False)) {
                // A window manager iconified or restored the window.
                Atom type = None;
                int format = 0;
                unsigned long items = 0, remaining = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(dpy, window_, event.xproperty.atom, 0, 2, False, AnyPropertyType, &type,
                                       &format, &items, &remaining, &data) == Success &&
                    data != nullptr && format == 32 && items >= 1) {
                    // The first long of WM_STATE is the state, and format 32 arrives as longs. A
                    // property that cannot be read leaves iconic_ unchanged.
                    iconic_ = reinterpret_cast<long*>(data)[0] == IconicState;
                }
                if (data) XFree(data);
            }
            break;
        case KeyPress:
        case KeyRelease: {
            // A copy, because the Xlib lookup functions take a pointer to a non-const event.
            XKeyEvent key = event.xkey;
            // Index 0 is the symbol without Shift, so a and A give the same virtual key.
            KeySym sym = XLookupKeysym(&key, 0);
            x11::set_current_modifiers(modifiers_after(key, sym));
            int vk = x11::keysym_to_virtual_key(sym);
            // Taken from the state before the event. Pressing Alt itself therefore sends
            // wm_keydown, while releasing it sends wm_syskeyup; window_event_callback treats both
            // kinds alike.
            bool alt = (key.state & Mod1Mask) != 0;
            if (event.type == KeyPress) {
                // The key message precedes the characters it types. A key with no virtual key (0)
                // sends no key message but can still type text.
                if (vk != 0) dispatch(alt ? wm_syskeydown : wm_keydown, static_cast<std::uintptr_t>(vk), 0);
                if (alt) break;  // Alt combinations type no characters
                // Delete is a key, not a character (Xlib would type DEL, 127).
                if (sym == XK_Delete || sym == XK_KP_Delete) break;
                char buffer[64];
                KeySym text_sym = 0;
                int length = 0;
                if (input_context_ != nullptr) {
                    Status status = 0;
                    length = Xutf8LookupString(static_cast<XIC>(input_context_), &key, buffer,
                                               sizeof(buffer) - 1, &text_sym, &status);
                    // Other results carry no finished text, for example a KeySym alone or a buffer
                    // that was too small, where length is the size needed and not what was
                    // written.
                    if (status != XLookupChars && status != XLookupBoth) length = 0;
                    if (length > 0) {
                        // A character the code page lacks becomes "?", as in a paste.
                        std::string bytes = kesh::utf8_to_cp1252(std::string_view(buffer, length));
                        // The cast keeps bytes above 127 positive: 0xE9 must arrive as 233, where
                        // a signed char would be widened to a huge wparam.
                        for (char c : bytes) dispatch(wm_char, static_cast<unsigned char>(c), 0);
                    }
                } else {
                    // Latin-1 is Windows-1252 for every byte it shares; a
                    // KeySym Xlib gives no Latin-1 byte for is turned here.
                    length = XLookupString(&key, buffer, sizeof(buffer) - 1, &text_sym, nullptr);
                    std::string bytes = length > 0 ? std::string(buffer, static_cast<std::size_t>(length))
                                                   : x11::keysym_to_cp1252(text_sym);
                    for (char c : bytes) dispatch(wm_char, static_cast<unsigned char>(c), 0);
                }
            } else if (vk != 0) {
                dispatch(alt ? wm_syskeyup : wm_keyup, static_cast<std::uintptr_t>(vk), 0);
            }
            break;
        }
        case ButtonPress: {
            const XButtonEvent& b = event.xbutton;
            x11::set_current_modifiers(modifiers_from_state(b.state));
            std::intptr_t position = make_position_lparam(b.x, b.y);
            // For a press the state does not yet hold the new button, so each case below adds its
            // own flag.
            unsigned flags = mouse_flags(b.state);
            switch (b.button) {
                case Button1: {
                    // Both presses must be close in time and in each direction. Three quick
                    // presses on one spot give down, double click, down: the second clears the
                    // pending mark, and the third starts a new pair.
                    bool is_double = left_press_pending_ && b.time - last_left_press_time_ <= double_click_time_ms &&
                                     std::abs(b.x - last_left_press_x_) <= double_click_distance_px &&
                                     std::abs(b.y - last_left_press_y_) <= double_click_distance_px;
                    if (is_double) {
                        left_press_pending_ = false;  // a third press starts over
                        dispatch(wm_lbuttondblclk, flags | mk_lbutton, position);
                    } else {
                        // A press that came too late or too far away also lands here and becomes
                        // the first of a new pair.
                        left_press_pending_ = true;
                        last_left_press_time_ = b.time;
                        last_left_press_x_ = b.x;
                        last_left_press_y_ = b.y;
                        dispatch(wm_lbuttondown, flags | mk_lbutton, position);
                    }
                    break;
                }
                case Button2: dispatch(wm_mbuttondown, flags | mk_mbutton, position); break;
                case Button3: dispatch(wm_rbuttondown, flags | mk_rbutton, position); break;
                // X reports a wheel step as a press of button 4 (up) or 5 (down). The message
                // carries it as plus or minus 120 in the upper 16 bits of wparam, above the flags.
                case Button4:
                    dispatch(wm_mousewheel, (static_cast<std::uintptr_t>(120) << 16) | flags, position);
                    break;
                case Button5:
                    // Through 16 bits -120 becomes 0xFF88, so the shifted value is 0xFF880000 and
                    // no sign bits spill above it. forward_mouse_message turns it back into -120.
                    dispatch(wm_mousewheel, (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(-120)) << 16) | flags,
                             position);
                    break;
                default: break;
            }
            break;
        }
        case ButtonRelease: {
            const XButtonEvent& b = event.xbutton;
            x11::set_current_modifiers(modifiers_from_state(b.state));
            std::intptr_t position = make_position_lparam(b.x, b.y);
            // The state still holds the released button; the message does not.
            unsigned flags = mouse_flags(b.state);
            switch (b.button) {
                case Button1: dispatch(wm_lbuttonup, flags & ~mk_lbutton, position); break;
                case Button2: dispatch(wm_mbuttonup, flags & ~mk_mbutton, position); break;
                case Button3: dispatch(wm_rbuttonup, flags & ~mk_rbutton, position); break;
                // The releases of the wheel buttons end here, as their presses already sent the
                // whole step.
                default: break;
            }
            break;
        }
        case LeaveNotify: {
            // The pointer left the window with no button held (a held button
            // keeps reporting its motion through the implicit grab): what it
            // hovered is left too. A pointer that jumps out (XTest, a remote
            // desktop, a window mapped over it) reports no motion outside, so
            // the move is made to where it went, or to a point outside the
            // window when another window covers it there.
            const XCrossingEvent& c = event.xcrossing;
            constexpr unsigned buttons = Button1Mask | Button2Mask | Button3Mask;
            // Crossings caused by a grab starting or ending, and those into a child window, are
            // not the pointer leaving.
            if (c.mode != NotifyNormal || c.detail == NotifyInferior || (c.state & buttons) != 0) break;
            x11::set_current_modifiers(modifiers_from_state(c.state));
            // In a window of 800 by 600, a leave at (900, 50) is passed on as it is. One at (400,
            // 300) means something covers the window there, so (-1, -1) is sent.
            const bool inside = c.x >= 0 && c.y >= 0 && c.x < width_ && c.y < height_;
            dispatch(wm_mousemove, mouse_flags(c.state), inside ? make_position_lparam(-1, -1)
                                                                : make_position_lparam(c.x, c.y));
            break;
        }
        case MotionNotify:
            x11::set_current_modifiers(modifiers_from_state(event.xmotion.state));
            dispatch(wm_mousemove, mouse_flags(event.xmotion.state),
                     make_position_lparam(event.xmotion.x, event.xmotion.y));
            break;
        default: break;
    }
}

// Acts on one message and tells whether it was known here. wm_size and wm_paint are not, and
// return false.
bool gl_window_x11::window_event_callback(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
    switch (message) {
        case wm_destroy:
        case wm_close:
            post_quit_message(0);
            return true;
        case wm_setfocus:
        case wm_killfocus:
            x11::set_window_cursor(32512, window_);
            return true;
        case wm_keydown:
        case wm_syskeydown: {
            auto m = x11::current_modifiers();
            // Tested before the lock, or a locked program could not be unlocked from the keyboard.
            // The chord itself does not reach the sink. With Alt held, the key arrives as
            // wm_syskeydown, so both messages share this code.
            if (m.ctrl && m.shift && m.alt && wparam == vk_f11) {
                set_input_locked(!input_locked());
            } else if (!input_locked()) {
                if (auto* s = get_input_sink()) s->on_key_event(static_cast<int>(wparam), 1);
            }
            return true;
        }
        case wm_keyup:
        case wm_syskeyup:
            // The second argument tells the sink a release (3) from a press (1).
            if (!input_locked()) {
                if (auto* s = get_input_sink()) s->on_key_event(static_cast<int>(wparam), 3);
            }
            return true;
        case wm_char:
            // One Windows-1252 byte for each message, so text of several characters arrives as
            // several calls.
            if (auto* s = get_input_sink()) s->on_char(static_cast<unsigned char>(wparam & 0xFF));
            return true;
        case wm_lbuttondown:
        case wm_lbuttondblclk:
        case wm_rbuttondown:
        case wm_mbuttondown:
        case wm_mousemove:
        case wm_mousewheel:
        case wm_mousehover:
        case wm_lbuttonup:
        case wm_rbuttonup:
        case wm_mbuttonup:
            // The pointer is held by the implicit grab of the X server between a
            // press and its release, which stands for capturing the mouse.
            forward_mouse_message(message, wparam, lparam);
            return true;
        default:
            return false;
    }
}

// Passes on the button (0 left, 1 middle, 2 right) and the action: 0 press, 1 release, 4 double
// click, 5 wheel up, 6 wheel down. Nothing is sent while the input is locked or without a sink.
void gl_window_x11::forward_mouse_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
    if (input_locked()) return;
    gl_input_sink* s = get_input_sink();
    if (s == nullptr) return;
    // Positions are client coordinates for every message, the wheel included.
    int x = lparam_x(lparam);
    int y = lparam_y(lparam);
    switch (message) {
        case wm_lbuttondown: s->on_mouse(0, 0, x, y); break;
        case wm_lbuttonup: s->on_mouse(0, 1, x, y); break;
        case wm_lbuttondblclk: s->on_mouse(0, 4, x, y); break;
        case wm_rbuttondown: s->on_mouse(2, 0, x, y); break;
        case wm_rbuttonup: s->on_mouse(2, 1, x, y); break;
        case wm_mbuttondown: s->on_mouse(1, 0, x, y); break;
        case wm_mbuttonup: s->on_mouse(1, 1, x, y); break;
        case wm_mousewheel: {
            // The cast to a signed 16-bit value brings back the direction. Its sign alone counts:
            // one message makes one call, whatever the size of the step.
            auto delta = static_cast<std::int16_t>((wparam >> 16) & 0xFFFF);
            if (delta > 0) s->on_mouse(1, 5, x, y);
            if (delta < 0) s->on_mouse(1, 6, x, y);
            break;
        }
        case wm_mousemove:
            // A move with a button held is a drag and goes out as on_mouse with -1 for button and
            // action. The move made for LeaveNotify has no button held, so it takes the other
            // branch.
            if (wparam & (mk_lbutton | mk_rbutton | mk_mbutton)) {
                s->on_mouse(-1, -1, x, y);
            } else {
                s->on_mouse_move(x, y);
            }
            break;
        default: break;  // hover is dropped
    }
}

}  // namespace kesh::gl
