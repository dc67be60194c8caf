#pragma once

// Crash reports.
//
// install_crash_handler() sets one handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE
// and SIGABRT, run on the faulting thread's alternate signal stack (see
// kesh/system/signal_stack.h; every thread installs its own), and makes
// std::terminate end through SIGABRT. On a crash the handler writes one text
// report into the working directory, named "zamo_report_" + the UTC year,
// month, day, hour, minute and second joined by "_" + ".dmp" (numbers without
// leading zeros), holding the signal, its code and fault address, the thread,
// the registers, the return addresses of the stack and the process's memory
// map. Then the signal's default action is restored and the signal raised
// again, so the process ends as it would have without the handler. Only the
// first crash of the process writes a report; a thread that crashes while
// another one is reporting waits for the process to end.
//
// Everything the handler does is async-signal-safe: no allocation, no locks,
// no stdio; the date comes from the clock and a calendar computation of our
// own.

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kesh {

class date_time;

// The dump kinds of write_minidump; there is one.
inline constexpr int minidump_normal = 0;

// The byte added (modulo 256) to every byte of a report written with the
// transform flag.
inline constexpr unsigned char minidump_transform_byte = 0x5B;

// What the handler knows about a fault. Any pointer may be null.
struct crash_context {
    int signal_number = 0;
    const siginfo_t* info = nullptr;
    const void* ucontext = nullptr;  // ucontext_t of the interrupted thread
    const char* reason = nullptr;    // extra line, e.g. the exception that escaped
};

// Installs the handler for the five crash signals and the terminate handler,
// and gives the calling thread its alternate signal stack. Returns false when
// a handler could not be set (the others are still in place).
bool install_crash_handler();

// The signal handler itself (installed by install_crash_handler).
void unhandled_exception_filter(int signal_number, siginfo_t* info, void* ucontext);

// Writes a report into `name` (created or replaced). An empty name uses
// default_minidump_name of the local time now. Without a context the report
// holds the calling thread's state and stack instead of a fault's. With
// `transform` the finished file is rewritten in place, in 32 MiB blocks, with
// minidump_transform_byte added to every byte. Returns 0 on success; when the
// file cannot be created 0x80070000 | (errno & 0xFFFF) (the form of a system
// error code as a result code); when writing fails the errno value.
int write_minidump(const std::string& name, bool transform, int dump_type, const crash_context* context);

// The calendar fields of a moment in UTC (proleptic Gregorian calendar).
struct utc_fields {
    std::int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// UTC calendar fields of seconds since 1970-01-01 00:00:00 UTC (negative
// before it); async-signal-safe.
utc_fields utc_from_unix_seconds(std::int64_t seconds);

// Writes the handler's report name for that moment into `out`, terminated,
// and returns its length (0 when it does not fit); async-signal-safe.
std::size_t format_crash_report_name(char* out, std::size_t size, std::int64_t unix_seconds);
// The same as a string: "zamo_report_2025_3_7_9_5_3.dmp".
std::string crash_report_name(std::int64_t unix_seconds);

// The name write_minidump uses for an empty name, from a local time:
// "zamo_report_2025-03-07_10h05m03s.dmp".
std::string default_minidump_name(const date_time& local_time);

}  // namespace kesh
