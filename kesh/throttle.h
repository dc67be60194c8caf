#pragma once

// Throttled report: a place whose failure may repeat in a loop logs it at most
// once per window of its own.
//
//   static kesh::throttled_report report;
//   report.add("send failed: " + err, kesh::log_level_error, "network.socket.udp", 10000);
//
// The last-report time starts as "never reported", so the first failure after
// start is always logged, whatever the clock reads at that moment. Each place
// also counts the reports it dropped since its last one (take_suppressed), for
// places that put that count into their record (suppressed_reports_line).
//
// reset_throttled_reports() makes every place of the process forget its last
// report (and its count), so that tests which look for a place's record do not
// depend on what earlier tests in the same process made that place report.

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

#include "kesh/log_level.h"

namespace kesh {

inline constexpr const char* throttled_report_note =
    "\n(Note: This issue may have been triggered several times.)";

namespace detail {
// Raised by reset_throttled_reports; a place whose last report belongs to an
// older generation counts as never reported.
inline std::atomic<std::uint64_t> throttle_generation{0};
}  // namespace detail

// Every throttled place of the process starts over as never reported.
inline void reset_throttled_reports() { detail::throttle_generation.fetch_add(1, std::memory_order_acq_rel); }

struct throttled_report {
    static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::min();

    // Shared by every thread that passes the place; two threads passing at
    // once may both report, which is harmless.
    std::atomic<std::int64_t> last_report_ms{never};
    // Generation of the process-wide reset that last_report_ms belongs to.
    std::atomic<std::uint64_t> generation{0};
    // Reports dropped since the last one.
    std::atomic<std::uint64_t> suppressed{0};

    // True when this place has not reported since start (or since the last
    // reset_throttled_reports).
    bool never_reported() const {
        return last_report_ms.load(std::memory_order_relaxed) == never ||
               generation.load(std::memory_order_relaxed) !=
                   detail::throttle_generation.load(std::memory_order_acquire);
    }

    // True when a report is due at `now_ms` for the window; records `now_ms`
    // as the last-report time in that case, and otherwise counts the report
    // as suppressed.
    bool should_report(std::int64_t now_ms, std::int64_t window_ms) {
        const std::uint64_t current = detail::throttle_generation.load(std::memory_order_acquire);
        if (generation.load(std::memory_order_relaxed) != current) {
            generation.store(current, std::memory_order_relaxed);
            last_report_ms.store(never, std::memory_order_relaxed);
            suppressed.store(0, std::memory_order_relaxed);
        }
        const std::int64_t last = last_report_ms.load(std::memory_order_relaxed);
        if (last != never && now_ms - last <= window_ms - 1) {
            suppressed.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        last_report_ms.store(now_ms, std::memory_order_relaxed);
        return true;
    }

    // The number of reports dropped since the last one, which starts over.
    std::uint64_t take_suppressed() { return suppressed.exchange(0, std::memory_order_relaxed); }

    // Reads the millisecond clock and, when a report is due, adds the text
    // followed by the note to the log manager (current local time, empty
    // server name). Returns whether a record was added.
    bool add(const std::string& text, log_level level, const std::string& module, std::int64_t window_ms);
    // The same with an injected clock reading.
    bool add_at(std::int64_t now_ms, const std::string& text, log_level level, const std::string& module,
                std::int64_t window_ms);
};

// The line a counted report ends with for `n` reports suppressed since the
// last one: "\n(<n> similar reports suppressed since the last one.)"; empty
// for 0.
inline std::string suppressed_reports_line(std::uint64_t n) {
    if (n == 0) return std::string();
    return "\n(" + std::to_string(n) + (n == 1 ? " similar report" : " similar reports") +
           " suppressed since the last one.)";
}

}  // namespace kesh
