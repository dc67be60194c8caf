#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <vector>

#include "app/monitoring_config.h"
#include "kesh/io/trk/merrow_monitoring_data.h"
#include "kesh/log.h"
#include "kesh/string_utils.h"

namespace kesh {

namespace {

// The folder part of a path ("." for a bare file name).
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the file back from its start and compares it with what was written.
bool reads_back_as(int fd, const std::string& expected) {
    std::vector<char> buffer(64 * 1024);
    std::size_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        const auto count = static_cast<std::size_t>(n);
        if (offset + count > expected.size() || std::memcmp(buffer.data(), expected.data() + offset, count) != 0) {
            errno = EIO;
            return false;
        }
        offset += count;
    }
    if (offset != expected.size()) {
        errno = EIO;
        return false;
    }
    return true;
}

void report_save_failure(const std::string& path, const char* step, int error) {
    log_error << "Merrow Monitoring : \"" << path << "\" could not be written (" << step
              << " failed: " << win32_error_text(error) << "); the previous file is kept.";
}

// Fills a temporary file beside `path` with `write`, checks it with `check`,
// syncs it and renames it over `path`. Either function leaves errno set when
// it fails.
template <typename Write, typename Check>
bool replace_file_with(const std::string& path, Write write, Check check) {
    const std::string temporary = path + ".tmp";
    mode_t mode = 0644;
    struct stat old_file {};
    if (::stat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) mode = old_file.st_mode & 07777;

    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        report_save_failure(path, "creating the temporary file", errno);
        return false;
    }
    auto fail = [&](const char* step) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        report_save_failure(path, step, error);
        return false;
    };
    if (mode != 0644) ::fchmod(fd, mode);
    if (!write(fd)) return fail("writing");
    if (::fsync(fd) != 0) return fail("syncing");
    if (!check(fd)) return fail("checking");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        report_save_failure(path, "closing", error);
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        report_save_failure(path, "replacing the file", error);
        return false;
    }
    // Make the rename itself durable; the new file is in place either way.
    const int folder = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// Writes the text to a temporary file beside `path`, checks and syncs it and
// renames it over `path`.
bool replace_file(const std::string& path, const std::string& text) {
    return replace_file_with(
        path, [&](int fd) { return write_all(fd, text); }, [&](int fd) { return reads_back_as(fd, text); });
}

// Reads up to `size` bytes at `offset`; the count, or -1 with errno set.
ssize_t read_at(int fd, char* buffer, std::size_t size, std::size_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

constexpr std::size_t copy_chunk = 64 * 1024;

// Whether two open files hold the same bytes, compared chunk by chunk from
// their starts; false with errno set when one cannot be read.
bool same_content(int a, int b) {
    std::vector<char> left(copy_chunk), right(copy_chunk);
    std::size_t offset = 0;
    for (;;) {
        const ssize_t n = read_at(a, left.data(), left.size(), offset);
        if (n < 0) return false;
        // The second file is read to the same length (pread may return less).
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(n)) {
            const ssize_t m = read_at(b, right.data() + got, static_cast<std::size_t>(n) - got, offset + got);
            if (m < 0) return false;
            if (m == 0) break;
            got += static_cast<std::size_t>(m);
        }
        if (got != static_cast<std::size_t>(n) || std::memcmp(left.data(), right.data(), got) != 0) {
            errno = EIO;
            return false;
        }
        if (n == 0) {
            char extra = 0;
            const ssize_t m = read_at(b, &extra, 1, offset);  // the second must end here too
            if (m != 0) {
                if (m > 0) errno = EIO;
                return false;
            }
            return true;
        }
        offset += static_cast<std::size_t>(n);
    }
}

// Copies an open file, chunk by chunk from its start, to an open file.
bool copy_content(int from, int to) {
    std::vector<char> chunk(copy_chunk);
    std::size_t offset = 0;
    for (;;) {
        const ssize_t n = read_at(from, chunk.data(), chunk.size(), offset);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!write_all(to, std::string_view(chunk.data(), static_cast<std::size_t>(n)))) return false;
        offset += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool write_file_replacing(const std::string& path, const std::string& text) { return replace_file(path, text); }

double sync_rate_period(double rate) {
    if (!std::isfinite(rate) || rate <= 0.0) return 0.0;
    const double whole = std::clamp(std::round(rate), static_cast<double>(min_sync_rate),
                                    static_cast<double>(max_sync_rate));
    return 1000.0 / whole;
}

double camera_min_count_rule(double value, double current) {
    if (std::isnan(value)) return current;
    const double clamped = std::clamp(value, static_cast<double>(min_camera_min_count),
                                      static_cast<double>(max_camera_min_count));
    return static_cast<double>(static_cast<int>(clamped));
}

double stored_send_period(double period) {
    if (!std::isfinite(period) || period <= 0.0) return trk::default_send_period;
    const double period_ms = sync_rate_period(1000.0 / period);
    return period_ms > 0.0 ? period_ms : 1000.0 / max_sync_rate;  // 1000 / period overflowed
}

bool load_config(trk::merrow_monitoring_interface& monitoring, trk::table_layout& layout, const std::string& path) {
    config_reading reading;
    return load_config(monitoring, layout, path, reading);
}

namespace {

// An open file as a stream buffer of its own: a fixed buffer, refilled by
// read(2), with the positions the state reader asks for (it goes back to
// where a token started), and the first read error kept.
class file_reader : public std::streambuf {
public:
    explicit file_reader(int fd) : fd_(fd), buffer_(copy_chunk) { setg(buffer_.data(), buffer_.data(), buffer_.data()); }
    int error() const { return error_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (error_ != 0) return traits_type::eof();
        start_ += static_cast<std::size_t>(egptr() - eback());
        setg(buffer_.data(), buffer_.data(), buffer_.data());
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error_ = errno;
                return traits_type::eof();
            }
            if (n == 0) return traits_type::eof();
            setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
            return traits_type::to_int_type(*gptr());
        }
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        const off_type here = static_cast<off_type>(start_) + (gptr() - eback());
        if (dir == std::ios_base::cur) return seekpos(pos_type(here + off), which);
        if (dir == std::ios_base::beg) return seekpos(pos_type(off), which);
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        const off_type target = static_cast<off_type>(pos);
        if (!(which & std::ios_base::in) || target < 0) return pos_type(off_type(-1));
        const off_type first = static_cast<off_type>(start_);
        if (target >= first && target <= first + (egptr() - eback())) {
            setg(eback(), eback() + (target - first), egptr());
            return pos;
        }
        if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) return pos_type(off_type(-1));
        start_ = static_cast<std::size_t>(target);
        setg(buffer_.data(), buffer_.data(), buffer_.data());
        return pos;
    }

private:
    int fd_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;  // file offset of the buffer's first byte
    int error_ = 0;
};

constexpr int end_of_file = std::char_traits<char>::eof();

bool is_blank_byte(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

void skip_blank_bytes(std::streambuf& in) {
    while (is_blank_byte(in.sgetc())) in.sbumpc();
}

// Takes `text` when the bytes at the position are exactly it; otherwise
// takes nothing.
bool take_bytes(std::streambuf& in, std::string_view text) {
    const auto start = in.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    for (char c : text) {
        if (in.sgetc() != static_cast<unsigned char>(c)) {
            in.pubseekpos(start, std::ios_base::in);
            return false;
        }
        in.sbumpc();
    }
    return true;
}

// Reads past what may stand before "<mmi>": a UTF-8 byte-order mark, blanks
// and "<!-- ... -->" comments. Returns whether a comment was passed.
bool read_past_preamble(std::streambuf& in) {
    take_bytes(in, "\xEF\xBB\xBF");
    bool comments = false;
    for (;;) {
        skip_blank_bytes(in);
        if (!take_bytes(in, "<!--")) return comments;
        comments = true;
        // To the first "-->" (or the end of the file).
        int dashes = 0;
        for (int c = in.sbumpc(); c != end_of_file; c = in.sbumpc()) {
            if (c == '>' && dashes >= 2) break;
            dashes = c == '-' ? dashes + 1 : 0;
        }
    }
}

}  // namespace

bool config_reading::loses_data() const {
    return read_error != 0 || other_content || (state_found && !state_complete) || text_before || text_after ||
           values_unreadable > 0 || groups_ignored > 0 || columns_ignored > 0 || items_skipped > 0 ||
           texts_cut > 0 || records_dropped > 0 || ids_repeated > 0 || values_refused > 0;
}

std::string keep_config_copy(const std::string& path) {
    const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        log_error << "Merrow Monitoring : the configuration \"" << path
                  << "\" could not be read to keep a copy: " << win32_error_text(errno);
        return {};
    }
    std::string kept;
    bool done = false;
    for (int n = 1; n < 100 && !done; ++n) {
        const std::string copy = path + ".kept" + (n == 1 ? std::string() : "." + std::to_string(n));
        const int existing = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
        if (existing >= 0) {
            const bool same = same_content(source, existing);
            ::close(existing);
            if (same) {  // kept already
                kept = copy;
                done = true;
            }
            continue;
        }
        if (errno != ENOENT) continue;
        done = true;
        if (replace_file_with(
                copy, [&](int fd) { return copy_content(source, fd); },
                [&](int fd) { return same_content(source, fd); }))
            kept = copy;
    }
    ::close(source);
    if (!done) log_error << "Merrow Monitoring : no free name for a copy of \"" << path << "\"";
    return kept;
}

std::string config_reading_text(const std::string& path, const config_reading& r, const std::string& copy) {
    std::ostringstream text;
    text << "The configuration \"" << path << "\" was not read whole:";
    auto count = [&](std::size_t n, const char* one, const char* many, const std::string& rest = {}) {
        if (n > 0) text << "\n" << n << " " << (n == 1 ? one : many) << rest;
    };
    if (r.read_error != 0) text << "\nit could not be read (" << win32_error_text(r.read_error) << ")";
    if (r.other_content) text << "\nit does not start with a stored state (\"<mmi>\")";
    if (r.state_found && !r.state_complete) text << "\nit ends before the end of its stored state (\"</mmi>\")";
    if (r.text_before) text << "\ncomments before the stored state";
    if (r.text_after) text << "\ntext after the end of the stored state";
    count(r.groups_ignored, "filter group", "filter groups",
          " past the first " + std::to_string(trk::max_state_filter_groups));
    count(r.columns_ignored, "column", "columns", " past the first " + std::to_string(trk::max_state_columns));
    count(r.values_unreadable, "value or closing tag that could not be read", "values or closing tags that could not be read");
    count(r.texts_cut, "text", "texts", " longer than " + std::to_string(trk::max_text_length) + " bytes, cut");
    count(r.records_dropped, "record without a readable id", "records without a readable id");
    count(r.ids_repeated, "record that repeats an id (the last one is used)",
          "records that repeat an id (the last one is used)");
    count(r.values_refused, "value out of range, replaced", "values out of range, replaced");
    count(r.items_skipped, "unknown item", "unknown items");
    text << "\nWhat was not read is not shown, and saving leaves it out.";
    if (!copy.empty())
        text << "\nThe file as it was is kept in \"" << copy << "\".";
    else
        text << "\nNo copy of the file could be made (see the log); it is not saved over.";
    return text.str();
}

bool load_config(trk::merrow_monitoring_interface& monitoring, trk::table_layout& layout, const std::string& path,
                 config_reading& reading) {
    reading = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT) {
            reading.file_found = true;
            reading.read_error = error;
            log_warning << "Merrow Monitoring : the configuration \"" << path
                        << "\" could not be read: " << win32_error_text(error) << "; the defaults are used.";
        }
        return false;
    }
    reading.file_found = true;
    file_reader buffer(fd);
    std::istream stored(&buffer);
    reading.text_before = read_past_preamble(buffer);
    trk::read_reports reports;
    const trk::state_read_result result = monitoring.load_state(stored, reports, &layout);
    if (result == trk::state_read_result::not_state) {
        // Nothing was read: anything but blanks and a byte-order mark,
        // comments included, is content that a save would drop.
        reading.text_before = false;
        buffer.pubseekpos(0, std::ios_base::in);
        take_bytes(buffer, "\xEF\xBB\xBF");
        skip_blank_bytes(buffer);
        reading.other_content = buffer.sgetc() != end_of_file;
    } else {
        reading.state_found = true;
        reading.state_complete = result == trk::state_read_result::complete;
        if (reading.state_complete) {
            skip_blank_bytes(buffer);
            reading.text_after = buffer.sgetc() != end_of_file;
        }
    }
    reading.read_error = buffer.error();
    ::close(fd);
    reading.values_unreadable = reports.count;
    reading.groups_ignored = reports.groups_ignored;
    reading.columns_ignored = reports.columns_ignored;
    reading.items_skipped = reports.tokens_skipped;
    reading.texts_cut = reports.texts_cut;
    reading.records_dropped = reports.records_dropped;
    reading.ids_repeated = reports.ids_repeated;
    reading.values_refused = reports.values_refused;
    if (reading.read_error != 0) {
        log_warning << "Merrow Monitoring : the configuration \"" << path
                    << "\" could not be read to its end: " << win32_error_text(reading.read_error);
    }
    if (!reading.state_found) return false;
    monitoring.update([](trk::monitoring_shared_state& s) {
        s.send_period_ = stored_send_period(s.send_period_);
        s.camera_min_count_ = camera_min_count_rule(s.camera_min_count_, 3.0);
    });
    return true;
}

bool save_config(trk::merrow_monitoring_interface& monitoring, const trk::table_layout& layout,
                 const std::string& path) {
    // Only the copy is taken under the monitoring mutex.
    trk::monitoring_state state = monitoring.get_state(layout);
    // A receiver's devices come back from the network: it stores none and
    // empties its table. A transmitter's list is the station's own and must
    // survive the save, in memory and in the file.
    const bool receiver = state.mode != trk::monitoring_mode::transmitter;
    if (receiver) state.devices.clear();
    if (!replace_file(path, trk::state_text(state))) return false;  // nothing changed
    if (receiver) monitoring.clear_devices();
    return true;
}

}  // namespace kesh
