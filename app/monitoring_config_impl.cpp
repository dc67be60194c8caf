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

// The path a symbolic link's target text names: an absolute one as it is,
// a relative one from the link's folder.
std::string link_target_path(const std::string& link, const std::string& target) {
    if (target.empty() || target.front() == '/') return target;
    return folder_of(link) + "/" + target;
}

// The file a path names once its symbolic links are followed: the path
// itself when it is no link, and the file a link names even when that file
// does not exist yet. Empty, with errno set, for a loop of links.
std::string follow_links(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return current;  // changed meanwhile: as it is
        current = link_target_path(current, std::string(target.data(), static_cast<std::size_t>(n)));
    }
    errno = ELOOP;
    return {};
}

// What a save that failed says, in the log and to the user.
std::string save_failure_text(const std::string& path, const std::string& file, const char* step, int error) {
    std::string text = "\"" + path + "\"";
    if (!file.empty() && file != path) text += " (a link to \"" + file + "\")";
    return text + " could not be written (" + step + " failed: " + win32_error_text(error) +
           "); the previous file is kept.";
}

void report_save_failure(const std::string& text, std::string* failure) {
    log_error << "Merrow Monitoring : " << text;
    if (failure != nullptr) *failure = text;
}

// Makes the temporary file anew: whatever holds its name (a file left by a
// save that was cut short, a FIFO, a device, a link) is put aside first, so
// that nothing is ever written into something that is not a new file.
int create_temporary(const std::string& temporary) {
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST || attempt == 1) return fd;
        if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return -1;
    }
}

// Fills a temporary file beside `path` with `write`, checks it with `check`,
// syncs it and renames it over `path`. Either function leaves errno set when
// it fails. A path that is a symbolic link is written through it: the
// temporary file lies beside the file the link names and is renamed there,
// so the link stays. A failure is logged and its text put in `failure`.
template <typename Write, typename Check>
bool replace_file_with(const std::string& path, Write write, Check check, std::string* failure = nullptr) {
    const std::string file = follow_links(path);
    if (file.empty()) {
        report_save_failure(save_failure_text(path, file, "following the link", errno), failure);
        return false;
    }
    const std::string temporary = file + ".tmp";
    mode_t mode = 0644;
    struct stat old_file {};
    if (::stat(file.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) mode = old_file.st_mode & 07777;

    const int fd = create_temporary(temporary);
    if (fd < 0) {
        report_save_failure(save_failure_text(path, file, "creating the temporary file", errno), failure);
        return false;
    }
    auto fail = [&](const char* step) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        report_save_failure(save_failure_text(path, file, step, error), failure);
        return false;
    };
    if (mode != 0644) ::fchmod(fd, mode);
    if (!write(fd)) return fail("writing");
    if (::fsync(fd) != 0) return fail("syncing");
    if (!check(fd)) return fail("checking");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        report_save_failure(save_failure_text(path, file, "closing", error), failure);
        return false;
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        report_save_failure(save_failure_text(path, file, "replacing the file", error), failure);
        return false;
    }
    // Make the rename itself durable; the new file is in place either way.
    const int folder = ::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// Writes the text to a temporary file beside `path`, checks and syncs it and
// renames it over `path`.
bool replace_file(const std::string& path, const std::string& text, std::string* failure = nullptr) {
    return replace_file_with(
        path, [&](int fd) { return write_all(fd, text); }, [&](int fd) { return reads_back_as(fd, text); },
        failure);
}

// What stands in a file's place when it is not a regular file ("a FIFO");
// empty for a regular file.
std::string other_file_kind(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Opens a regular file for reading. Anything else in its place (a FIFO,
// whose open would wait for a writer; a device; a directory) is refused
// before it is opened: -1, with `kind` naming it. -1 with errno set when the
// file cannot be opened.
int open_regular_file(const std::string& path, std::string& kind) {
    kind.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    kind = other_file_kind(st.st_mode);
    if (!kind.empty()) return -1;
    // Without waiting, should a FIFO have taken the file's place since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !(kind = other_file_kind(st.st_mode)).empty()) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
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
    return !not_regular.empty() || read_error != 0 || other_content || (state_found && !state_complete) || text_before || text_after ||
           values_unreadable > 0 || groups_ignored > 0 || columns_ignored > 0 || items_skipped > 0 ||
           texts_cut > 0 || records_dropped > 0 || ids_repeated > 0 || values_refused > 0;
}

std::string keep_config_copy(const std::string& path) {
    std::string kind;
    const int source = open_regular_file(path, kind);
    if (source < 0) {
        if (!kind.empty()) {
            log_error << "Merrow Monitoring : the configuration \"" << path << "\" is " << kind
                      << ", not a regular file: no copy of it is kept.";
        } else {
            log_error << "Merrow Monitoring : the configuration \"" << path
                      << "\" could not be read to keep a copy: " << win32_error_text(errno);
        }
        return {};
    }
    std::string kept;
    bool done = false;
    for (int n = 1; n < 100 && !done; ++n) {
        const std::string copy = path + ".kept" + (n == 1 ? std::string() : "." + std::to_string(n));
        // A name held by anything but a regular file (a FIFO, a device, a
        // link) is passed over: the copy never goes into it nor through it.
        struct stat held {};
        if (::lstat(copy.c_str(), &held) == 0) {
            if (!S_ISREG(held.st_mode)) continue;
            const int existing = ::open(copy.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (existing < 0) continue;
            struct stat opened {};
            const bool same = ::fstat(existing, &opened) == 0 && S_ISREG(opened.st_mode) && same_content(source, existing);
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
    if (!r.not_regular.empty()) text << "\nit is " << r.not_regular << ", not a regular file, and is not read";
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
    std::string kind;
    const int fd = open_regular_file(path, kind);
    if (fd < 0 && !kind.empty()) {
        reading.file_found = true;
        reading.not_regular = kind;
        log_warning << "Merrow Monitoring : the configuration \"" << path << "\" could not be read: it is " << kind
                    << ", not a regular file; the defaults are used.";
        return false;
    }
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
    std::string failure;
    return save_config(monitoring, layout, path, failure);
}

bool save_config(trk::merrow_monitoring_interface& monitoring, const trk::table_layout& layout,
                 const std::string& path, std::string& failure) {
    failure.clear();
    // Only the copy is taken under the monitoring mutex.
    trk::monitoring_state state = monitoring.get_state(layout);
    // A receiver's devices come back from the network: it stores none and
    // empties its table. A transmitter's list is the station's own and must
    // survive the save, in memory and in the file.
    const bool receiver = state.mode != trk::monitoring_mode::transmitter;
    if (receiver) state.devices.clear();
    if (!replace_file(path, trk::state_text(state), &failure)) return false;  // nothing changed
    if (receiver) monitoring.clear_devices();
    return true;
}

}  // namespace kesh
