#include "kesh/timing/time.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "kesh/log.h"

namespace kesh {

namespace {

std::atomic<std::int64_t> default_frame_rate{30000};

// trunc(x) as a 64-bit count; NaN gives 0 and values beyond the range stick
// to its ends (a position read from a record may hold anything).
std::int64_t trunc_to_int64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9.2233720368547748e18) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9.2233720368547748e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(x));
}

// trunc(fps * 1000 * usec * 1e-9 + 5e-10), with the small addend applied away
// from zero so that negative positions give the mirror image of positive ones.
std::int64_t frames_of(std::int64_t fps, double usec) {
    const double magnitude = static_cast<double>(fps) * 1000.0 * std::fabs(usec) * 1e-9 + 5e-10;
    const std::int64_t frames = trunc_to_int64(magnitude);
    return usec < 0 ? -frames : frames;
}

// At least two digits (a leading 0 below 10), written at `out`; the end of what was written.
char* put_two_digits(char* out, std::int64_t value) {
    if (value < 10) *out++ = '0';
    return std::to_chars(out, out + 20, value).ptr;
}

}  // namespace

std::int64_t whole_frames_per_second(std::int64_t milli_fps) {
    const std::int64_t fps = trunc_to_int64(static_cast<double>(milli_fps) / 1000.0 + 0.5);
    return fps < 1 ? 1 : fps;
}

time::time(std::int64_t hours, std::int64_t minutes, std::int64_t seconds, std::int64_t frames) {
    const std::int64_t fps = whole_frames_per_second(get_default_frame_rate());
    usec_ = static_cast<double>(hours) * 3600000000.0 + static_cast<double>(minutes) * 60000000.0 +
            static_cast<double>(seconds) * 1000000.0 +
            static_cast<double>(frames) * 1000000000.0 / (static_cast<double>(fps) * 1000.0);
}

std::int64_t time::get_default_frame_rate() {
    return default_frame_rate.load(std::memory_order_relaxed);
}

void time::set_default_frame_rate(std::int64_t milli_fps) {
    default_frame_rate.store(milli_fps > 0 ? milli_fps : 30000, std::memory_order_relaxed);
}

std::int64_t time::effective_frame_rate() const {
    return frame_rate_ > 0 ? frame_rate_ : get_default_frame_rate();
}

std::int64_t time::frames_per_second() const {
    return whole_frames_per_second(effective_frame_rate());
}

std::int64_t time::get_hours() const {
    return trunc_to_int64(usec_ / 3600000000.0);
}

std::int64_t time::get_minutes() const {
    const double hours = std::trunc(usec_ / 3600000000.0);
    return trunc_to_int64((usec_ - hours * 3600000000.0) / 60000000.0);
}

std::int64_t time::get_seconds() const {
    const double minutes = std::trunc(usec_ / 60000000.0);
    return trunc_to_int64((usec_ - minutes * 60000000.0) / 1000000.0);
}

std::int64_t time::get_frames() const {
    const double seconds = std::trunc(usec_ / 1000000.0);
    return frames_of(frames_per_second(), usec_ - seconds * 1000000.0);
}

std::int64_t time::get_time_frame() const {
    return frames_of(frames_per_second(), usec_);
}

void time::set_time_frame(std::int64_t frames) {
    // In double: whole frames per second times 1000 may exceed the 64-bit
    // range for an absurd rate.
    usec_ = static_cast<double>(frames) * 1000000000.0 / (static_cast<double>(frames_per_second()) * 1000.0);
}

std::string time::format() const {
    char buffer[format_room];
    return std::string(buffer, format_into(buffer));
}

char* time::format_into(char* out) const {
    // A sign, four fields of up to 21 characters and three colons, written
    // in place: a table shows many of these every frame.
    char* p = out;
    time t(*this);
    if (usec_ < 0) {
        *p++ = '-';
        t.usec_ = -usec_;
    }
    p = put_two_digits(p, t.get_hours());
    *p++ = ':';
    p = put_two_digits(p, t.get_minutes());
    *p++ = ':';
    p = put_two_digits(p, t.get_seconds());
    *p++ = ':';
    p = put_two_digits(p, t.get_frames());
    return p;
}

std::ostream& write_time(std::ostream& out, const time& value) {
    const std::streamsize previous = out.precision(32);
    // A position that is not finite would be written as a token that
    // read_time cannot read back: it is written as 0.
    const double usec = std::isfinite(value.get_usec()) ? value.get_usec() : 0.0;
    out << "<time>\n<usec> " << usec;
    out.precision(previous);
    out << " </usec>\n</time>\n";
    return out;
}

std::istream& read_time(std::istream& in, time& value) {
    std::streampos start = -1;
    if (in.good()) start = in.tellg();
    std::string token;
    // At the end of the input there is no token: the stream stays failed, so
    // that a caller reading records in a loop sees the end.
    if (!(in >> token)) return in;
    if (token != "<time>") {
        if (start != std::streampos(-1)) in.seekg(start);
        return in;
    }
    // A closing token that is missing must not make the reader run on into
    // whatever follows the element: an early "</time>" still ends it.
    while (token != "</time>" && in >> token && token != "</time>") {
        if (token == "<usec>") {
            double usec = 0.0;
            if (in >> usec) value.set_usec(usec);
            in >> token;
            assert_handler(token == "</usec>", "token == \"</usec>\"", "kesh/timing/time", __LINE__);
        } else if (token == "<time_frame>") {
            std::int64_t frames = 0;
            if (in >> frames) value.set_time_frame(frames);
            in >> token;
            assert_handler(token == "</time_frame>", "token == \"</time_frame>\"", "kesh/timing/time", __LINE__);
        }
    }
    assert_handler(token == "</time>", "token == \"</time>\"", "kesh/timing/time", __LINE__);
    return in;
}

}  // namespace kesh
