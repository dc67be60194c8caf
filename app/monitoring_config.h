#pragma once

// The application's configuration file: the monitoring interface's whole
// stored state ("mmi" element) in "zamo_merrow_monitoring.config" in the
// working directory (the program's folder).
//
// The application object reads it once when it is built and writes it on
// File -> Save and when it is destroyed.

#include <cstddef>
#include <string>

#include "kesh/io/trk/merrow_monitoring_interface.h"

namespace kesh {

inline constexpr const char* monitoring_config_file_name = "zamo_merrow_monitoring.config";

// The sync rates the program runs at: whole frames per second from 1 to 1000,
// so that the rate field, which shows the rate as a whole number, always
// shows the rate in force and a value it takes back.
inline constexpr int min_sync_rate = 1;
inline constexpr int max_sync_rate = 1000;

// The send period (ms) of a sync rate, typed or stored: the rate rounded to a
// whole number within the bounds. 0 for a rate that is not a positive finite
// number (refused).
double sync_rate_period(double rate);
// The camera minimum a value (typed, from another station or stored) gives:
// the value truncated to a whole count, at least 2 and at most a million (so
// that its text fits the slider); a NaN keeps `current`.
inline constexpr int min_camera_min_count = 2;
inline constexpr int max_camera_min_count = 1000000;
double camera_min_count_rule(double value, double current);

// A stored send period under the same rule; one that is not a positive finite
// number gives the default period.
double stored_send_period(double period);

// Reads the stored state from the file into the monitoring interface; the
// reader starts or stops monitoring when the stored active flag differs from
// the running one. The file is read through a buffer of its own, so that no
// line, however long, costs more than the reader's bounds. A UTF-8
// byte-order mark, blanks and "<!-- ... -->" comments before "<mmi>" are read
// past. A missing file leaves the defaults (nothing is reported); a file
// that exists but cannot be opened, or that is not a regular file (a
// directory, a FIFO, a device: refused before it is opened, so that nothing
// waits on it), leaves them too and is reported.
// The stored send period follows sync_rate_period and the camera minimum
// camera_min_count_rule. The table's layout read goes to `layout` (whose
// columns are the base that the stored ones replace). Returns true when a
// stored state was read.
bool load_config(trk::merrow_monitoring_interface& monitoring, trk::table_layout& layout,
                 const std::string& path = monitoring_config_file_name);

// What reading the file met beside the state it took in. Whatever is counted
// here is in the file but not in memory, so that the next save would drop it
// (loses_data).
struct config_reading {
    bool file_found = false;      // the file exists
    // What stands in the file's place when it is not a regular file ("a
    // directory", "a FIFO", "a device", ...): refused before it is opened,
    // so that a FIFO cannot hold the start; empty for a regular file.
    std::string not_regular;
    int read_error = 0;           // errno of a failed open or read (0: none)
    bool other_content = false;   // something other than blanks and a byte-order mark, but no stored state
    bool state_found = false;     // a stored state ("<mmi>") was read
    bool state_complete = false;  // ... through its "</mmi>"
    bool text_before = false;     // comments before "<mmi>", read past
    bool text_after = false;      // something other than blanks after "</mmi>"
    std::size_t values_unreadable = 0;  // failed checks of the reader
    std::size_t groups_ignored = 0;     // filter groups past trk::max_state_filter_groups
    std::size_t columns_ignored = 0;    // columns past trk::max_state_columns
    std::size_t items_skipped = 0;      // tokens no item takes (unknown elements, stray text)
    std::size_t texts_cut = 0;          // texts longer than trk::max_text_length
    std::size_t records_dropped = 0;    // records without a readable id
    std::size_t ids_repeated = 0;       // records whose id came before (the later is kept)
    std::size_t values_refused = 0;     // values out of range, replaced by their defaults
    // The file was not read whole: a save over it would lose what it holds
    // beyond what is in memory.
    bool loses_data() const;
};
// The same, telling what was met.
bool load_config(trk::merrow_monitoring_interface& monitoring, trk::table_layout& layout, const std::string& path,
                 config_reading& reading);

// Puts the text in the file as a whole: written to "<path>.tmp", checked,
// synced and renamed over the file, so that a reader never sees part of it.
// A path that is a symbolic link is written through it (the temporary file
// beside the file it names, renamed there), so the link stays a link.
// Whatever holds the temporary file's name is put aside first: nothing is
// ever written into a FIFO or a device. Failures are logged; false then, and
// the old file is kept.
bool write_file_replacing(const std::string& path, const std::string& text);

// Keeps the file as it is in a copy beside it, "<path>.kept" (or
// "<path>.kept.2", ".3", ... when an older copy of other content holds the
// name; a copy of the same content is used again; a name held by anything
// but a regular file is passed over). The file is copied and compared piece
// by piece, never held whole. Returns the copy's path, or an empty string,
// after logging why, when none could be made (always for a file that is not
// a regular one).
std::string keep_config_copy(const std::string& path);

// The text that tells the user that the file was not read whole, what was
// left out and where the file as it was is kept (`copy`; empty when none
// could be made, and then the file is not saved over).
std::string config_reading_text(const std::string& path, const config_reading& reading, const std::string& copy);

// Writes the whole state, with the table's layout, to the file. In receiver mode no device is stored
// and, once the file is in place, the device map is emptied (the table
// refills as devices are heard again); in transmission mode the station's own
// device list is kept, in memory and in the file. Only the copy of the state
// is taken under the monitoring mutex; the file work happens outside it. The
// state goes to a temporary file beside the old one ("<path>.tmp"), is read
// back and compared, synced and then renamed over the old file, so a failure
// at any step leaves the old file as it was and changes nothing in memory;
// the failure is logged at ERROR with the path and the reason. Returns true
// when the new file is in place. A path that is a symbolic link is saved
// through it (see write_file_replacing).
bool save_config(trk::merrow_monitoring_interface& monitoring, const trk::table_layout& layout,
                 const std::string& path = monitoring_config_file_name);
// The same; when it fails, `failure` holds what the log says: the file and
// the reason ("\"<path>\" could not be written (writing failed: ...); the
// previous file is kept.").
bool save_config(trk::merrow_monitoring_interface& monitoring, const trk::table_layout& layout,
                 const std::string& path, std::string& failure);

}  // namespace kesh
