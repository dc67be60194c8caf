#pragma once

// Thin wrappers over the operating system that the rest of the program calls
// instead of the platform directly: process environment, files and folders,
// the mouse cursor and modifier keys, the single-instance lock, the system
// event log and the layout of the attached displays.
//
// The POSIX part lives in kesh/system/posix/, the X11 part (cursor, keys,
// displays) in kesh/system/x11/.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "kesh/string_utils.h"  // crypto_result

namespace kesh {

class date_time;

// ---------------------------------------------------------------------------
// Keys

// The modifier keys, true while the key is held.
struct key_modifiers_state {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    bool operator==(const key_modifiers_state&) const = default;
};

// Ctrl, Alt and Shift as they are held at the moment of the call (X11 part).
key_modifiers_state get_key_modifiers_state();

// ---------------------------------------------------------------------------
// Environment and folders

// Changes the working directory; true on success.
bool change_directory(const std::string& path);

// The variable's value; empty when it is not set (or set to the empty text).
std::string get_environment_variable(const std::string& name);

// The folder of the executable without a trailing separator; computed once
// (from /proc/self/exe) and kept.
std::string get_module_directory();

// The working directory; empty when it cannot be read.
std::string get_current_directory();

// The working directory up to and including its first ":"; empty when it has
// none (always the case for ordinary POSIX paths).
std::string get_current_drive();

// The host name cut at its first "."; "localhost" when it cannot be read.
std::string get_computer_name();

// ---------------------------------------------------------------------------
// Files

// Win32 file time: 100 ns ticks since 1601-01-01 00:00 UTC.
using file_time = std::int64_t;

// Converts seconds and nanoseconds since the Unix epoch to a file time;
// moments a file time cannot hold give 0 (before 1601) or the largest one.
file_time unix_time_to_file_time(std::int64_t seconds, std::int64_t nanoseconds = 0);

// True when the path exists and is not a folder.
bool file_exists(const std::string& path);

// fopen; null on failure. The stream is close-on-exec.
std::FILE* open_file(const std::string& path, const std::string& mode);

// The local date and time (with the day of the week) of a file time; a
// default date_time for a negative one.
date_time file_time_to_date_time(file_time time);

// Classes of a listed entry, as bits of the class mask of list_files.
enum file_class : std::uint32_t {
    file_class_archive = 1u << 0,    // a regular file
    file_class_directory = 1u << 1,  // a folder
    file_class_hidden = 1u << 2,     // a name starting with "."
    file_class_normal = 1u << 3,     // a regular file
    file_class_system = 1u << 4,     // anything else (device, socket, pipe, dangling link): never listed
};

// One entry of a folder listing.
struct file_entry {
    std::vector<std::shared_ptr<file_entry>> children;  // entries of a listed sub-folder
    std::string name;                                   // file, folder or share name
    std::string path;        // folder or share: its own full path; file: the folder that holds it
    std::int32_t id = 0;     // from a process-wide counter (0, 1, 2, ...)
    bool is_directory = false;
    file_time creation_time = 0;
    file_time last_write_time = 0;
    file_time last_access_time = 0;
    std::uint64_t size = 0;  // 0 for folders and shares
    std::string type;        // "File folder", "Shared folder" or "<EXT> File"

    // Takes the next id of the process-wide counter.
    file_entry();

    // file_time_to_date_time of the last-write time.
    date_time get_write_time() const;
    // A folder's path alone; for a file join_path of path and name.
    std::string get_full_path() const;
};

using file_entry_list = std::vector<std::shared_ptr<file_entry>>;

// Creates one folder (mode 0755). Codes: 0 created (empty message),
// 1 already there, 2 failed. Failure messages read
// "make directory for path <path> failed <reason>".
crypto_result make_directory(const std::string& path);

// make_directory of the path, or, when recursive, of every missing level of
// it in turn; stops at the first level that fails (code 2).
crypto_result make_directories(const std::string& path, bool recursive);

// Lists a folder into the target: sub-folders (recursively to `depth` levels;
// their entries in the folder entry's children, or in the target itself when
// `flatten`) and files whose classes meet `class_mask`. Hidden entries only
// with `include_hidden` (sub-folders never list hidden entries). Entries come
// in byte order of their names. A folder that cannot be opened is handed to
// list_network_shares; when the target then holds nothing, "No files found"
// is written to standard output. A depth of 0 or a null target lists nothing.
void list_files(file_entry_list* target, const std::string& folder, int depth, std::uint32_t class_mask,
                bool flatten, bool include_hidden);

// The shares of a server path ("\\\\server"); there is no share service on
// this platform, so nothing is ever added.
void list_network_shares(file_entry_list* target, const std::string& server_path);

// Opens a file or folder with the desktop's default application (xdg-open,
// started without a shell; the child is reaped in the background). True when
// the program could be started.
bool open_with_default_application(const std::string& path);
// The same; `on_exit` is then called, on the thread that reaps the child,
// with its exit code (128 + the signal number when a signal ended it). The
// opener fails that way when the desktop has no viewer for the file.
bool open_with_default_application(const std::string& path, std::function<void(int exit_code)> on_exit);

// ---------------------------------------------------------------------------
// Process and system

// A fixed name for the program's single-instance lock, the same in every build.
inline constexpr const char* single_instance_mutex_name = "{6B40BB01-4FAD-4731-9F75-22C77D3D098D}";

// The user's runtime folder: $XDG_RUNTIME_DIR when it names a private folder
// of the user's (owned by the user, writable by nobody else), otherwise
// "/tmp/kesh-runtime-<uid>", made with mode 0700 when missing and taken only
// when it is just as private. Empty when neither can be had.
std::string get_user_runtime_directory();

// The lock file that stands for a lock name in the user's runtime folder
// (empty for a null or empty name, or without a runtime folder).
std::string single_instance_lock_path(const char* name);

// Takes the process-wide lock of that name: an exclusive lock on its file in
// the user's runtime folder, held for the life of the process and freed by the
// system when it ends. The file is the same whatever network namespace the
// process runs in. False for a null name, without a runtime folder, or when
// another holder (this process included) already has it. An empty name makes
// an unnamed lock, which always succeeds.
bool create_single_instance_mutex(const char* name);

namespace win32 {
// Event log entry types (the values of the Win32 event log).
inline constexpr int event_log_error_type = 0x0001;
inline constexpr int event_log_warning_type = 0x0002;
inline constexpr int event_log_information_type = 0x0004;
inline constexpr int event_log_audit_success_type = 0x0008;
inline constexpr int event_log_audit_failure_type = 0x0010;

// Writes one message to the system log (syslog) with `source` as ident.
// A type of -1 means information.
bool write_to_event_log(const std::string& source, const std::string& message, int type = -1);
}  // namespace win32

// ---------------------------------------------------------------------------
// Cursor (X11 part)

// Cursor ids.
inline constexpr int cursor_arrow = 32512;
inline constexpr int cursor_ibeam = 32513;
inline constexpr int cursor_wait = 32514;
inline constexpr int cursor_cross = 32515;
inline constexpr int cursor_up_arrow = 32516;
inline constexpr int cursor_size_nwse = 32642;
inline constexpr int cursor_size_nesw = 32643;
inline constexpr int cursor_size_we = 32644;
inline constexpr int cursor_size_ns = 32645;
inline constexpr int cursor_size_all = 32646;
inline constexpr int cursor_no = 32648;
inline constexpr int cursor_hand = 32649;
inline constexpr int cursor_app_starting = 32650;
inline constexpr int cursor_help = 32651;

// Native window handle of the windowing system (an X11 Window id).
using native_window = unsigned long;

// The process-wide cursor services; it keeps no state of its own.
class system_tools {
public:
    static system_tools& instance();

    // Loads the cursor of that id and makes it the active window's cursor.
    void set_cursor(int cursor_id);
    // Hides the cursor while it is showing (display count below 0).
    void hide_cursor();
    // Shows the cursor while it is hidden (display count 0 or more).
    void show_cursor();
    // Moves the pointer to (x, y) of the window's client area.
    void set_cursor_position(int x, int y, native_window window);
    // The screen the pointer travels on (the whole X screen), in pixels of
    // the window's client area: its left and top edges (negative when the
    // window lies right of or below them), width and height. False without
    // a display or window.
    bool get_screen_in_window(native_window window, int& left, int& top, int& width, int& height);

private:
    system_tools() = default;
};

// ---------------------------------------------------------------------------
// Displays (X11 part)

// One screen of a display, and the rectangle of the monitor that holds it.
struct display_screen {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t monitor_width = 0;
    std::int32_t monitor_height = 0;
    std::int32_t monitor_left = 0;
    std::int32_t monitor_top = 0;
};

// One attached display and the screens it is taken to span side by side.
struct display_layout {
    std::int32_t kind = 0;  // 0 one screen, 1 two, 2 three, 4 four
    std::vector<display_screen> screens;
};

// The current mode of a display.
struct display_mode {
    bool valid = false;
    std::int32_t width = 0;   // pixels
    std::int32_t height = 0;  // pixels
    std::int32_t x = 0;       // position on the desktop
    std::int32_t y = 0;
};

// The process-wide display information object, made on first use under a mutex.
class display_info {
public:
    static display_info& instance();
    // One layout per attached display; empty with no display.
    std::vector<display_layout> list_display_layouts();

private:
    display_info() = default;
};

inline display_info& display_info_instance() { return display_info::instance(); }

// The device name of the n-th (from 1) attached display; empty when there are fewer.
std::string get_display_device_name(int n);
// The current mode of the n-th (from 1) attached display; not valid when there is none.
display_mode get_display_mode(int n);

}  // namespace kesh
