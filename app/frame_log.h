#pragma once

// The measured-frame log, off by default: with KESH_FRAME_LOG naming a file
// in the environment, the program writes one line for each pass of its frame
// loop that did some work, so that a benchmark can read what the main thread
// spent and when the frames reached the screen:
//
//   E <start> <busy>
//       a window event was handled (its toolkit callbacks included);
//   F <start> <busy> <shown> <refreshes> <cycles> <data_since> <drawn>
//       a frame pass that refreshed the panel or drew: <shown> when the
//       frame was on the screen (0: nothing drawn), <refreshes> the panel's
//       refreshes so far, <cycles> the receive cycles the last refresh read,
//       <data_since> when the receiver took the oldest datagram this pass's
//       refresh showed first (0: none, or no refresh), <drawn> W for the
//       whole window, P for parts of it, - for none.
//
// Times are microseconds of qpc_microseconds (CLOCK_MONOTONIC, as
// time.monotonic() reads it); <busy> is the pass's work, without the loop's
// 1-ms sleep.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kesh {

inline constexpr const char* frame_log_variable = "KESH_FRAME_LOG";

struct frame_pass_record {
    std::int64_t start_us = 0;
    std::int64_t end_us = 0;
    std::int64_t shown_us = 0;
    std::uint64_t refreshes = 0;
    std::uint64_t cycles = 0;
    std::int64_t data_since_us = 0;
    char drawn = '-';
};

class frame_log {
public:
    // Opens (truncates) the file; is_open() tells whether it could.
    explicit frame_log(const std::string& path);
    ~frame_log();
    frame_log(const frame_log&) = delete;
    frame_log& operator=(const frame_log&) = delete;

    bool is_open() const { return file_ != nullptr; }
    void event_pass(std::int64_t start_us, std::int64_t end_us);
    void frame_pass(const frame_pass_record& r);

    // Microseconds of qpc_microseconds.
    static std::int64_t now_us();

private:
    std::FILE* file_ = nullptr;
};

// The log KESH_FRAME_LOG asks for, or null (unset, empty, or a file that
// cannot be opened, which is said on standard error).
std::unique_ptr<frame_log> frame_log_from_environment();

}  // namespace kesh
