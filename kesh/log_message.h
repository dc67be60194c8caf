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

}  // namespace kesh
