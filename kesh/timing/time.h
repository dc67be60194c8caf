#pragma once

// A position on a time line in microseconds that also knows a frame rate, so
// that it can be shown as hours:minutes:seconds:frames.
//
// The frame rate is kept in milli-frames per second (30000 = 30 fps, 29970 =
// 29.97 fps); 0 or less means the process-wide default (30000 unless
// changed). Frame computations round the rate to whole frames per second, so
// 29970 counts 30 frames a second; a rate below one frame per second counts
// as one frame per second.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace kesh {

class time {
public:
    time() = default;
    explicit time(double microseconds) : usec_(microseconds) {}
    // hours, minutes, seconds and frames at the default frame rate.
    time(std::int64_t hours, std::int64_t minutes, std::int64_t seconds, std::int64_t frames);

    static std::int64_t get_default_frame_rate();
    static void set_default_frame_rate(std::int64_t milli_fps);

    double get_usec() const { return usec_; }
    void set_usec(double usec) { usec_ = usec; }
    void set_msec(std::int64_t msec) { usec_ = static_cast<double>(msec) * 1000.0; }

    std::int64_t get_frame_rate() const { return frame_rate_; }
    void set_frame_rate(std::int64_t milli_fps) { frame_rate_ = milli_fps; }
    // The rate actually used: the own rate, or the default when it is 0 or less.
    std::int64_t effective_frame_rate() const;
    // Whole frames per second of the effective rate, at least 1.
    std::int64_t frames_per_second() const;

    time& operator+=(const time& other) {
        usec_ += other.usec_;
        return *this;
    }
    time& operator-=(const time& other) {
        usec_ -= other.usec_;
        return *this;
    }

    std::int64_t get_hours() const;
    std::int64_t get_minutes() const;   // within the hour
    std::int64_t get_seconds() const;   // within the minute
    std::int64_t get_frames() const;    // within the second
    std::int64_t get_time_frame() const;  // total whole frames
    void set_time_frame(std::int64_t frames);

    // "[-]HH:MM:SS:FF" at the effective rate.
    std::string to_string() const { return format(); }
    std::string format() const;
    // The same characters written at `out`, which holds format_room of
    // them; answers where they end.
    static constexpr std::size_t format_room = 1 + 4 * 21 + 3;
    char* format_into(char* out) const;

private:
    double usec_ = 0.0;
    std::int64_t frame_rate_ = 0;
};

// Whole frames per second for a rate in milli-frames per second:
// trunc(r / 1000 + 0.5), at least 1.
std::int64_t whole_frames_per_second(std::int64_t milli_fps);

// Tag form: "<time>\n<usec> " microseconds (32 significant digits) " </usec>\n</time>\n".
std::ostream& write_time(std::ostream& out, const time& value);
// Reads the tag form. When the next token is not "<time>" the stream is set
// back and the value left unchanged; at the end of the input the stream
// stays failed. Also understands "<time_frame>" n
// "</time_frame>"; other tokens are passed over.
std::istream& read_time(std::istream& in, time& value);

}  // namespace kesh
