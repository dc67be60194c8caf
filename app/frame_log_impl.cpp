/*
 * Turns pass records into text lines in a stdio file; a log whose open failed holds a null file,
 * and its write calls then do nothing.
 */
#include "app/frame_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "kesh/timing/clocks.h"

namespace kesh {

frame_log::frame_log(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {}

frame_log::~frame_log() {
    // fclose must not be given a null pointer, which a failed open leaves here.
    if (file_ != nullptr) std::fclose(file_);
}

std::int64_t frame_log::now_us() { return static_cast<std::int64_t>(qpc_microseconds()); }

void frame_log::event_pass(std::int64_t start_us, std::int64_t end_us) {
    if (file_ == nullptr) return;
    // The second number is a duration: a pass from 1000 to 1250 gives "E 1000 250".
    std::fprintf(file_, "E %" PRId64 " %" PRId64 "\n", start_us, end_us - start_us);
    // Flushed at once: a reader follows the file while the program runs.
    std::fflush(file_);
}

void frame_log::frame_pass(const frame_pass_record& r) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "F %" PRId64 " %" PRId64 " %" PRId64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %c\n", r.start_us,
                 r.end_us - r.start_us, r.shown_us, r.refreshes, r.cycles, r.data_since_us, r.drawn);
    std::fflush(file_);
}

std::unique_ptr<frame_log> frame_log_from_environment() {
    const char* path = std::getenv(frame_log_variable);
    if (path == nullptr || *path == '\0') return nullptr;
    auto log = std::make_unique<frame_log>(path);
    // The constructor reports no failure itself, so this check ensures that a non-null result has
    // an open file.
    if (!log->is_open()) {
        std::fprintf(stderr, "zamo_fieldlink: the frame log %s cannot be written: %s\n", path, std::strerror(errno));
        return nullptr;
    }
    return log;
}

}  // namespace kesh
