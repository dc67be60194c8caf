/*
 * Converts log records to and from their tag form and renders them as log lines. Lines have two
 * renderers: format_log_line builds a fresh string, while log_line_formatter appends to a caller's
 * buffer. Both public methods of the formatter go through its private append, which takes the date
 * and time text from prefix. That text is kept between calls, so one formatter object shared by
 * several threads needs a lock around it. A change to the line layout has to be made in both
 * renderers, or their bytes no longer match.
 */
#include "kesh/log_message.h"

#include <charconv>
#include <cstring>
#include <sstream>
#include <string_view>

#include "kesh/xml_utils.h"

namespace kesh {

// A level is a plain integer, so a record read from text can carry an unknown one. It gives an
// empty string, and the line then has two blanks before the colon.
std::string log_level_to_string(log_level level) {
    switch (level) {
        case log_level_info: return "INFO";
        case log_level_warning: return "WARNING";
        case log_level_error: return "ERROR";
        case log_level_debug: return "DEBUG";
        case log_level_android: return "ANDROID";
        case log_level_verbose: return "VERBOSE";
        default: return std::string();
    }
}

std::string log_message::to_xml() const {
    std::ostringstream out;
    write_tag_to_stream(out, "id", id);
    std::ostringstream t;
    time.write(t);
    write_tag_to_stream(out, "time", t.str());
    write_tag_to_stream(out, "module", escape_xml_text(module));
    // The level travels as its number, which is what the integer extraction in from_xml expects.
    write_tag_to_stream(out, "level", level);
    write_tag_to_stream(out, "message", escape_xml_text(message));
    write_tag_to_stream(out, "server_name", escape_xml_text(server_name));
    return out.str();
}

log_message log_message::from_xml(const std::string& text) {
    log_message m;
    std::istringstream in(text);
    xml_tag_reader reader(in);
    reader.add_int64_handler("id", m.id);
    // The time is read into a local first, so a text that fails halfway leaves m.time at its fresh
    // value.
    reader.add_handler("time", [&in, &m] {
        date_time t;
        t.read(in);
        if (in) {
            m.time = t;
        } else {
            // Without this the failed state would stay on the shared stream and the elements after
            // this one could not be read.
            in.clear();
        }
    });
    reader.add_handler("level", [&in, &m] {
        // A failed extraction can still store a number in its target, hence the local; m.level
        // changes only on success.
        int value = 0;
        if (in >> value) {
            m.level = value;
        } else {
            in.clear();
        }
    });
    reader.add_string_handler("module", m.module);
    reader.add_string_handler("message", m.message);
    reader.add_string_handler("server_name", m.server_name);
    // The handlers hold references to m and the stream, so the reading has to finish while both
    // are alive.
    reader.read_element_and_reset();
    return m;
}

std::string format_log_line(const log_message& message) {
    std::string line;
    // The 48 covers the fixed parts: with a four-digit year, one-character separators and the
    // longest level name they take 42 characters.
    line.reserve(48 + message.module.size() + message.server_name.size() + message.message.size());
    line += message.time.date_to_string();
    line += " - ";
    line += message.time.time_to_string();
    line += " - ";
    if (!message.server_name.empty()) {
        line += message.server_name;
        line += " - ";
    }
    line += '[';
    line += message.module;
    line += "] - ";
    line += log_level_to_string(message.level);
    line += " : ";
    line += message.message;
    return line;
}

namespace {

// Same table as log_level_to_string, but the views point at literals, so no string is built per
// line. Keep the two in step.
std::string_view level_text(log_level level) {
    switch (level) {
        case log_level_info: return "INFO";
        case log_level_warning: return "WARNING";
        case log_level_error: return "ERROR";
        case log_level_debug: return "DEBUG";
        case log_level_android: return "ANDROID";
        case log_level_verbose: return "VERBOSE";
        default: return std::string_view();
    }
}

// A number with at least two digits, as "%02u" writes it.
void append_two_digits(std::string& out, unsigned v) {
    // 7 becomes "07" and 42 becomes "42"; 123 takes the longer path below and keeps its three
    // digits.
    if (v < 100) {
        const char digits[2] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
        out.append(digits, 2);
        return;
    }
    char buf[8];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating zero, so the end comes from r.ptr.
    out.append(buf, r.ptr);
}

// Appends the text with every "\n" written as "\r\n", a chunk at a time.
void append_with_crlf(std::string& out, std::string_view text) {
    for (;;) {
        // An empty view may have a null data pointer, which memchr must not be given.
        const void* nl = text.empty() ? nullptr : std::memchr(text.data(), '\n', text.size());
        if (nl == nullptr) {
            out.append(text);
            return;
        }
        const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
        out.append(text.data(), n);
        out.append("\r\n", 2);
        // Skips the break as well: "a\nb" gives "a", then CR LF, and the next round finds no break
        // and appends "b".
        text.remove_prefix(n + 1);
    }
}

}  // namespace

// Returns the kept text when the time matches the last one, otherwise rebuilds it. The reference
// is to prefix_, so the next call may change what it shows.
const std::string& log_line_formatter::prefix(const date_time& t) {
    auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && (a.size() == 1 ? a[0] == b[0] : a == b);
    };
    // Seconds come first because they differ soonest. Milliseconds are not compared, as the text
    // does not show them; valid_ keeps an all-zero time from matching before any text exists.
    if (valid_ && t.second == second_ && t.minute == minute_ && t.hour == hour_ && t.day == day_ &&
        t.month == month_ && t.year == year_ && same(t.date_separator, date_separator_) &&
        same(t.time_separator, time_separator_)) {
        return prefix_;
    }
    prefix_.clear();
    char year[8];
    // The year is not padded, unlike the other fields: 1/1/1 at midnight with "/" and ":" gives
    // "1/01/01 - 00:00:00 - ".
    const auto r = std::to_chars(year, year + sizeof year, static_cast<unsigned>(t.year));
    prefix_.append(year, r.ptr);
    prefix_ += t.date_separator;
    append_two_digits(prefix_, t.month);
    prefix_ += t.date_separator;
    append_two_digits(prefix_, t.day);
    prefix_.append(" - ", 3);
    append_two_digits(prefix_, t.hour);
    prefix_ += t.time_separator;
    append_two_digits(prefix_, t.minute);
    prefix_ += t.time_separator;
    append_two_digits(prefix_, t.second);
    prefix_.append(" - ", 3);
    // Only the separators could bring in a line break. Remembering the answer saves append a scan
    // on each line that reuses the prefix.
    prefix_has_break_ = prefix_.find('\n') != std::string::npos;
    year_ = t.year;
    month_ = t.month;
    day_ = t.day;
    hour_ = t.hour;
    minute_ = t.minute;
    second_ = t.second;
    date_separator_ = t.date_separator;
    time_separator_ = t.time_separator;
    valid_ = true;
    return prefix_;
}

// Only the variable texts pass through the converting lambda, since the fixed pieces hold no line
// break. With crlf set, message "a\nb" at level info ends the line as "INFO : a\r\nb\r\n".
void log_line_formatter::append(std::string& out, const log_message& m, bool crlf) {
    auto text = [&out, crlf](std::string_view s) {
        if (crlf) {
            append_with_crlf(out, s);
        } else {
            out.append(s);
        }
    };
    const std::string& p = prefix(m.time);
    if (prefix_has_break_) {
        text(p);
    } else {
        out.append(p);
    }
    if (!m.server_name.empty()) {
        text(m.server_name);
        out.append(" - ", 3);
    }
    out.push_back('[');
    text(m.module);
    out.append("] - ", 4);
    out.append(level_text(m.level));
    out.append(" : ", 3);
    text(m.message);
    if (crlf) {
        out.append("\r\n", 2);
    } else {
        out.push_back('\n');
    }
}

void log_line_formatter::append_line(std::string& out, const log_message& message) { append(out, message, false); }

void log_line_formatter::append_file_line(std::string& out, const log_message& message) {
    append(out, message, true);
}

}  // namespace kesh
