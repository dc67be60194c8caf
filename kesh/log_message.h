#pragma once

#include <cstdint>
#include <string>

#include "kesh/log_level.h"
#include "kesh/timing/date_time.h"

namespace kesh {

// One log record.
struct log_message {
    std::int64_t id = -1;      // running number given by the log manager
    date_time time;            // 1/1/1 00:00:00.000 when fresh
    std::string module;        // dotted name under the root "global"
    log_level level = log_level_info;
    std::string message;       // may hold line breaks
    std::string server_name;   // station that produced the record

    // Tag form: the elements id, time, module, level, message, server_name,
    // one after the other; the three strings escaped ("<" "&" newline).
    std::string to_xml() const;
    // Reads the tag form; elements that are missing keep their fresh values.
    static log_message from_xml(const std::string& text);
};

// date " - " time " - " [server " - "] "[" module "] - " LEVEL " : " message
std::string format_log_line(const log_message& message);

// Writes log lines into a buffer, with the same bytes as format_log_line, for
// the log writer: the date and time text is made without formatting calls and
// kept from one line to the next (the lines of one second share it), and the
// text is appended in chunks.
class log_line_formatter {
public:
    // Appends the record's line and "\n".
    void append_line(std::string& out, const log_message& message);
    // Appends the record's line as the log file holds it: every line break
    // written as CR LF, and CR LF at the end.
    void append_file_line(std::string& out, const log_message& message);

private:
    void append(std::string& out, const log_message& message, bool crlf);
    const std::string& prefix(const date_time& t);

    // The time the prefix was made for, and its text: date " - " time " - ".
    bool valid_ = false;
    std::uint16_t year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0;
    std::string date_separator_;
    std::string time_separator_;
    std::string prefix_;
    bool prefix_has_break_ = false;
};

}  // namespace kesh
