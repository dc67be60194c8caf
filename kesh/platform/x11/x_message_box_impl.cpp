/*
 * Shows a modal error window on its own X connection and blocks the calling thread until it is
 * closed. The text is split into lines and measured once, and that one layout then sizes the
 * window, places the drawing and decides which clicks hit the button. The window's size is pinned
 * so the layout stays valid for its whole life. Xlib's error handler is replaced while the box is
 * up and put back after the connection closes.
 */
#include "kesh/platform/x11/x_message_box.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

#include "kesh/platform/x11/x_display.h"

namespace kesh::x11 {

namespace {

// Sizes are in pixels. The margin also separates the mark, the text and the button from each
// other.
constexpr int margin = 16;
constexpr int mark_size = 32;
constexpr int button_width = 80;
constexpr int button_height = 26;

// Errors on this private connection (a font the server lacks, a window gone
// meanwhile) are not fatal and are not logged.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Gives at least one line: empty text yields one empty line, and "a\n" yields "a" and an empty
// line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Positions are relative to the window's top left corner. The line height and ascent set here
// serve when no font could be loaded.
struct box_layout {
    int width = 0;
    int height = 0;
    int line_height = 13;
    int ascent = 10;
    int button_x = 0;
    int button_y = 0;
};

// Without a font, a width of 7 pixels a byte is assumed, so "OK" counts as 14.
int text_width(XFontStruct* font, const std::string& s) {
    if (font == nullptr) return static_cast<int>(s.size()) * 7;
    return XTextWidth(font, s.data(), static_cast<int>(s.size()));
}

// Without a font, one line of 10 bytes is 70 wide: the width is 16 + 32 + 16 + 70 + 16 = 150, the
// button lies at x 35 and y 64, and the height is 64 + 26 + 16 = 106.
box_layout lay_out(XFontStruct* font, const std::vector<std::string>& lines) {
    box_layout l;
    if (font != nullptr) {
        l.ascent = font->ascent;
        l.line_height = font->ascent + font->descent + 2;
    }
    int text_w = 0;
    for (const auto& line : lines) text_w = std::max(text_w, text_width(font, line));
    const int text_h = static_cast<int>(lines.size()) * l.line_height;
    // The second operand keeps room for the button when the text is very short: empty text gives
    // 112, not 80.
    l.width = std::max(margin + mark_size + margin + text_w + margin, button_width + 2 * margin);
    // The taller of mark and text pushes the button down, so neither can overlap it.
    const int body_h = std::max(mark_size, text_h);
    l.button_x = (l.width - button_width) / 2;
    l.button_y = margin + body_h + margin;
    l.height = l.button_y + button_height + margin;
    return l;
}

// Repaints the whole window, background first because it covers everything under it. The graphics
// context is shared between calls, so each step sets the colour it needs.
void draw_box(Display* dpy, Window w, GC gc, XFontStruct* font, const box_layout& l,
              const std::vector<std::string>& lines, unsigned long black, unsigned long white, unsigned long red,
              unsigned long grey) {
    XSetForeground(dpy, gc, white);
    XFillRectangle(dpy, w, gc, 0, 0, static_cast<unsigned>(l.width), static_cast<unsigned>(l.height));
    // The error mark: a red disc with a white cross.
    XSetForeground(dpy, gc, red);
    // X measures arcs in 64ths of a degree, so 360 * 64 is the full circle.
    XFillArc(dpy, w, gc, margin, margin, mark_size, mark_size, 0, 360 * 64);
    XSetForeground(dpy, gc, white);
    XSetLineAttributes(dpy, gc, 3, LineSolid, CapRound, JoinRound);
    // The cross is inset 10 pixels within the disc: a is 26 and b is 38. The same values serve for
    // x and y because the mark starts at the margin both ways.
    const int a = margin + 10, b = margin + mark_size - 10;
    XDrawLine(dpy, w, gc, a, a, b, b);
    XDrawLine(dpy, w, gc, a, b, b, a);
    XSetLineAttributes(dpy, gc, 1, LineSolid, CapButt, JoinMiter);
    XSetForeground(dpy, gc, black);
    const int text_x = margin + mark_size + margin;
    // XDrawString takes the baseline, not the top, so the ascent is added to put the top of the
    // first line at the margin.
    int y = margin + l.ascent;
    for (const auto& line : lines) {
        XDrawString(dpy, w, gc, text_x, y, line.data(), static_cast<int>(line.size()));
        y += l.line_height;
    }
    XSetForeground(dpy, gc, grey);
    XFillRectangle(dpy, w, gc, l.button_x, l.button_y, button_width, button_height);
    XSetForeground(dpy, gc, black);
    // XDrawRectangle covers one pixel more than the size it is given, hence the - 1 to keep the
    // outline on the filled area.
    XDrawRectangle(dpy, w, gc, l.button_x, l.button_y, button_width - 1, button_height - 1);
    const std::string ok = "OK";
    // Used to centre the label around its baseline: without a font the baseline is (26 + 8) / 2 =
    // 17 pixels below the button's top.
    const int ok_h = font != nullptr ? font->ascent - font->descent : 8;
    XDrawString(dpy, w, gc, l.button_x + (button_width - text_width(font, ok)) / 2,
                l.button_y + (button_height + ok_h) / 2, ok.data(), static_cast<int>(ok.size()));
    XFlush(dpy);
}

unsigned long named_colour(Display* dpy, int screen, const char* name, unsigned long fallback) {
    XColor exact{}, shown{};
    // The first colour returned is the one the screen can really show; its pixel value is what
    // drawing needs, and the exact one is ignored.
    if (XAllocNamedColor(dpy, DefaultColormap(dpy, screen), name, &shown, &exact) != 0) return shown.pixel;
    return fallback;
}

}  // namespace

bool show_error_box(const std::string& text, const std::string& caption) {
    // A server busy with other clients may refuse a connection for a moment,
    // or hang up on one it has no room for: open_display tries again, and
    // such a hang-up does not end the process.
    Display* dpy = open_display();
    if (dpy == nullptr) return false;
    // Xlib keeps one handler for the whole process, so the previous one is saved for restoring at
    // the end.
    auto* previous = XSetErrorHandler(ignore_x_error);
    const int screen = DefaultScreen(dpy);
    const unsigned long black = BlackPixel(dpy, screen);
    const unsigned long white = WhitePixel(dpy, screen);
    // The fallbacks keep the box readable: a white cross still shows on black, and a white button
    // still has its black outline.
    const unsigned long red = named_colour(dpy, screen, "red3", black);
    const unsigned long grey = named_colour(dpy, screen, "gray85", white);

    // May be null; layout, drawing and clean-up all accept that.
    XFontStruct* font = XLoadQueryFont(dpy, "fixed");
    const std::vector<std::string> lines = split_lines(text);
    const box_layout l = lay_out(font, lines);
    // A box larger than the screen starts at 0, which keeps its top left corner visible.
    const int x = std::max(0, (DisplayWidth(dpy, screen) - l.width) / 2);
    const int y = std::max(0, (DisplayHeight(dpy, screen) - l.height) / 2);
    const Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), x, y, static_cast<unsigned>(l.width),
                                         static_cast<unsigned>(l.height), 1, black, white);

    XStoreName(dpy, w, caption.c_str());
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const auto set_text_property = [&](const char* name, const std::string& value) {
        XChangeProperty(dpy, w, XInternAtom(dpy, name, False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    };
    set_text_property("_NET_WM_NAME", caption);
    set_text_property(message_box_text_property, text);
    XSizeHints hints{};
    hints.flags = PPosition | PMinSize | PMaxSize;
    hints.x = x;
    hints.y = y;
    // Equal minimum and maximum sizes ask the window manager not to resize the box, as the layout
    // is never recomputed.
    hints.min_width = hints.max_width = l.width;
    hints.min_height = hints.max_height = l.height;
    XSetWMNormalHints(dpy, w, &hints);
    const Atom dialog = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Xlib takes format 32 data as an array of longs, which is what an Atom is, even where a long
    // has 64 bits.
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    Atom delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    // With this protocol set, the window manager's close arrives as a ClientMessage instead of
    // cutting the connection.
    XSetWMProtocols(dpy, w, &delete_window, 1);
    // Selected before mapping, so that the first MapNotify and Expose are not missed.
    XSelectInput(dpy, w, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    if (font != nullptr) XSetFont(dpy, gc, font->fid);
    XMapRaised(dpy, w);
    XFlush(dpy);

    bool open = true;
    bool focused = false;
    while (open) {
        XEvent e;
        XNextEvent(dpy, &e);
        switch (e.type) {
            case MapNotify:
                // Without a window manager nobody gives the box the keyboard.
                if (!focused) XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
                focused = true;
                break;
            case Expose:
                // The count says how many Expose events still follow; drawing at 0 repaints once
                // for the whole series.
                if (e.xexpose.count == 0) draw_box(dpy, w, gc, font, l, lines, black, white, red, grey);
                break;
            case KeyPress: {
                const KeySym key = XLookupKeysym(&e.xkey, 0);
                if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space) open = false;
                break;
            }
            case ButtonRelease:
                // The far edges are exclusive: a button at x 35 takes 35 to 114.
                if (e.xbutton.button == Button1 && e.xbutton.x >= l.button_x &&
                    e.xbutton.x < l.button_x + button_width && e.xbutton.y >= l.button_y &&
                    e.xbutton.y < l.button_y + button_height)
                    open = false;
                break;
            case ClientMessage:
                if (static_cast<Atom>(e.xclient.data.l[0]) == delete_window) open = false;
                break;
            case DestroyNotify: open = false; break;
            default: break;
        }
    }
    XFreeGC(dpy, gc);
    if (font != nullptr) XFreeFont(dpy, font);
    // After a DestroyNotify the window is already gone; the resulting error goes to
    // ignore_x_error, which is still installed.
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
    // Restored after closing, since XCloseDisplay can still deliver errors from earlier requests.
    XSetErrorHandler(previous);
    return true;
}

}  // namespace kesh::x11
