#pragma once

#include <cstdint>
#include <string>

namespace kesh {

// Severity of a log record. A plain 32-bit int so that records read from the
// network can carry any value; the log manager drops values it does not know.
using log_level = std::int32_t;

inline constexpr log_level log_level_info = 0;
inline constexpr log_level log_level_warning = 1;
inline constexpr log_level log_level_error = 2;
inline constexpr log_level log_level_debug = 3;
inline constexpr log_level log_level_android = 4;
inline constexpr log_level log_level_verbose = 5;
inline constexpr log_level log_level_all = 6;  // number of levels

// "INFO" ... "VERBOSE"; an empty text for any other value.
std::string log_level_to_string(log_level level);

}  // namespace kesh
