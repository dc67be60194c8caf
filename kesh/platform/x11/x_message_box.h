#pragma once
// A plain message box made with Xlib alone, for the moments when the program
// has no window and no toolkit of its own (before start-up is allowed to make
// anything, not even a log file): a small centred window titled by the
// caption, with an error mark, the text (one line per '\n') and an "OK"
// button. It writes nothing to the log.

#include <string>

namespace kesh::x11 {

// Property of the box's window that holds its text (UTF-8), so that other
// programs can read what it says.
inline constexpr const char* message_box_text_property = "_KESH_MESSAGE_TEXT";

// Shows the box on the display named by DISPLAY and waits until the user
// closes it ("OK", Enter, Escape, space, or the window manager's close).
// False when no display can be opened (after open_display's retries, about
// half a second).
bool show_error_box(const std::string& text, const std::string& caption);

}  // namespace kesh::x11
