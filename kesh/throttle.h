#pragma once

// Throttled report: a place whose failure may repeat in a loop logs it at most
// once per window of its own.
//
//   static kesh::throttled_report report;
//   report.add("send failed: " + err, kesh::log_level_error, "network.socket.udp", 10000);
//
// The last-report time starts as "never reported", so the first failure after
// start is always logged, whatever the clock reads at that moment.

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

#include "kesh/log_level.h"

namespace kesh {

inline constexpr const char* throttled_report_note =
    "\n(Note: This issue may have been triggered several times.)";

struct throttled_report {
    static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::min();

    // Shared by every thread that passes the place; two threads passing at
    // once may both report, which is harmless.
    std::atomic<std::int64_t> last_report_ms{never};

    // True when a report is due at `now_ms` for the window; records `now_ms`
    // as the last-report time in that case.
    bool should_report(std::int64_t now_ms, std::int64_t window_ms) {
        std::int64_t last = last_report_ms.load(std::memory_order_relaxed);
        if (last != never && now_ms - last <= window_ms - 1) return false;
        last_report_ms.store(now_ms, std::memory_order_relaxed);
        return true;
    }

    // Reads the millisecond clock and, when a report is due, adds the text
    // followed by the note to the log manager (current local time, empty
    // server name). Returns whether a record was added.
    bool add(const std::string& text, log_level level, const std::string& module, std::int64_t window_ms);
    // The same with an injected clock reading.
    bool add_at(std::int64_t now_ms, const std::string& text, log_level level, const std::string& module,
                std::int64_t window_ms);
};

}  // namespace kesh
