// The log writer's line formatter must give exactly the bytes of
// format_log_line (with CR LF for the file), whatever the times of the lines
// that came before it.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kesh/log_message.h"

namespace kesh {
namespace {

// The file form as the writer always made it: each "\n" of the line as
// "\r\n", then "\r\n".
std::string reference_file_line(const log_message& m) {
    std::string out;
    for (char c : format_log_line(m)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out + "\r\n";
}

log_message record(const date_time& t, std::string server = "station-a", std::string module = "global.io",
                   log_level level = log_level_warning, std::string text = "first\nsecond") {
    log_message m;
    m.time = t;
    m.server_name = std::move(server);
    m.module = std::move(module);
    m.level = level;
    m.message = std::move(text);
    return m;
}

date_time at(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi, std::uint16_t s,
             std::uint16_t ms = 0) {
    return date_time(y, mo, d, 0, h, mi, s, ms);
}

// Every record through one formatter, in order: the file bytes and the echo
// bytes must equal the references line by line and as a whole.
void expect_same_bytes(const std::vector<log_message>& records) {
    log_line_formatter f;
    std::string file, echo, file_ref, echo_ref;
    for (const auto& m : records) {
        const std::size_t file_at = file.size();
        const std::size_t echo_at = echo.size();
        f.append_file_line(file, m);
        f.append_line(echo, m);
        ASSERT_EQ(file.substr(file_at), reference_file_line(m)) << format_log_line(m);
        ASSERT_EQ(echo.substr(echo_at), format_log_line(m) + "\n");
        file_ref += reference_file_line(m);
        echo_ref += format_log_line(m) + "\n";
    }
    EXPECT_EQ(file, file_ref);
    EXPECT_EQ(echo, echo_ref);
}

TEST(log_line_formatter, same_bytes_across_second_minute_day_and_year_boundaries) {
    std::vector<log_message> records = {
        record(at(2024, 12, 31, 23, 59, 58, 999)),
        record(at(2024, 12, 31, 23, 59, 59, 0)),
        record(at(2024, 12, 31, 23, 59, 59, 999)),  // same second, other milliseconds
        record(at(2025, 1, 1, 0, 0, 0, 0)),
        record(at(2025, 1, 1, 0, 0, 0, 1), ""),     // no server
        record(at(2024, 12, 31, 23, 59, 59, 999)),  // back in time
        record(at(2025, 1, 1, 0, 1, 0)),
        record(at(2025, 1, 2, 0, 1, 0)),            // only the day differs
        record(at(2025, 2, 2, 0, 1, 0)),            // only the month
        record(at(2026, 2, 2, 0, 1, 0)),            // only the year
        record(at(2026, 2, 2, 1, 1, 0)),            // only the hour
    };
    expect_same_bytes(records);
}

TEST(log_line_formatter, same_bytes_for_unusual_fields) {
    date_time dashes = at(2024, 3, 5, 9, 5, 7);
    dashes.date_separator = "-";
    dashes.time_separator = ".";
    date_time long_separators = dashes;
    long_separators.date_separator = " / ";
    long_separators.time_separator = "";
    date_time broken = dashes;  // separators holding line breaks
    broken.date_separator = "\n";
    broken.time_separator = "\r\n";
    std::vector<log_message> records = {
        record(date_time()),                               // 1/01/01 00:00:00
        record(at(65535, 65535, 65535, 65535, 65535, 65535)),  // every field past two digits
        record(at(10000, 100, 99, 24, 60, 61)),
        record(at(999, 1, 1, 0, 0, 0)),
        record(dashes),
        record(at(2024, 3, 5, 9, 5, 7)),  // same time, default separators again
        record(long_separators),
        record(broken),
        record(at(2024, 3, 5, 9, 5, 7), "server\nwith break", "mod\r\nule", log_level_info, "\n\nlead and trail\n"),
        record(at(2024, 3, 5, 9, 5, 7), "s", "", log_level_error, ""),
        record(at(2024, 3, 5, 9, 5, 7), "s", "m", -1, "unknown level"),
        record(at(2024, 3, 5, 9, 5, 7), "s", "m", 6, "unknown level"),
        record(at(2024, 3, 5, 9, 5, 7), "s", "m", log_level_debug, "debug"),
        record(at(2024, 3, 5, 9, 5, 7), "s", "m", log_level_android, "android"),
        record(at(2024, 3, 5, 9, 5, 7), "s", "m", log_level_verbose, std::string(5000, 'x') + "\n" + "y"),
        record(at(2024, 3, 5, 9, 5, 7), "s", "m", log_level_warning, std::string("nul\0inside", 10)),
    };
    expect_same_bytes(records);
}

TEST(log_line_formatter, same_bytes_for_a_random_walk_of_times) {
    std::mt19937 rng(27);
    std::vector<log_message> records;
    int y = 2023, mo = 12, d = 31, h = 23, mi = 59, s = 50;
    const std::string texts[] = {"plain", "two\nlines", "", "crlf\r\ninside", "\n"};
    for (int i = 0; i < 3000; ++i) {
        switch (rng() % 8) {  // mostly the same second, sometimes a step of one field
            case 0: s = (s + 1) % 60; break;
            case 1: mi = (mi + 1) % 60; break;
            case 2: h = (h + 1) % 24; break;
            case 3: d = d % 31 + 1; break;
            case 4: mo = mo % 12 + 1; break;
            case 5: y += static_cast<int>(rng() % 3) - 1; break;
            default: break;
        }
        records.push_back(record(at(static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo),
                                    static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(h),
                                    static_cast<std::uint16_t>(mi), static_cast<std::uint16_t>(s),
                                    static_cast<std::uint16_t>(rng() % 1000)),
                                 rng() % 4 ? "station-a" : "", "global.m" + std::to_string(rng() % 3),
                                 static_cast<log_level>(rng() % 7), texts[rng() % 5]));
    }
    expect_same_bytes(records);
}

}  // namespace
}  // namespace kesh
