#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <cstring>
#include <sstream>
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

bool write_all(int fd, const std::string& bytes) {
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

// Writes the text to a temporary file beside `path`, checks and syncs it and
// renames it over `path`.
bool replace_file(const std::string& path, const std::string& text) {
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
    if (!write_all(fd, text)) return fail("writing");
    if (::fsync(fd) != 0) return fail("syncing");
    if (!reads_back_as(fd, text)) return fail("checking");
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

bool load_config(trk::merrow_monitoring_interface& monitoring, const std::string& path) {
    config_overflow overflow;
    return load_config(monitoring, path, overflow);
}

namespace {

// The whole file; false, with errno set, when it cannot be read.
bool read_whole_file(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace

std::string keep_config_copy(const std::string& path) {
    std::string text;
    if (!read_whole_file(path, text)) {
        log_error << "Merrow Monitoring : the configuration \"" << path
                  << "\" could not be read to keep a copy: " << win32_error_text(errno);
        return {};
    }
    for (int n = 1; n < 100; ++n) {
        const std::string copy = path + ".kept" + (n == 1 ? std::string() : "." + std::to_string(n));
        std::string existing;
        if (read_whole_file(copy, existing)) {
            if (existing == text) return copy;  // kept already
            continue;
        }
        if (errno != ENOENT) continue;
        if (replace_file(copy, text)) return copy;
        return {};
    }
    log_error << "Merrow Monitoring : no free name for a copy of \"" << path << "\"";
    return {};
}

std::string config_overflow_text(const std::string& path, const config_overflow& overflow, const std::string& copy) {
    std::ostringstream text;
    text << "The configuration \"" << path << "\" holds more than this program keeps:";
    if (overflow.groups_ignored > 0)
        text << "\n" << overflow.groups_ignored << " filter groups past the first " << trk::max_state_filter_groups;
    if (overflow.columns_ignored > 0)
        text << "\n" << overflow.columns_ignored << " columns past the first " << trk::max_state_columns;
    text << "\nThey are not shown, and saving leaves them out.";
    if (!copy.empty())
        text << "\nThe file as it was is kept in \"" << copy << "\".";
    else
        text << "\nNo copy of the file could be made (see the log); it is not saved over.";
    return text.str();
}

bool load_config(trk::merrow_monitoring_interface& monitoring, const std::string& path, config_overflow& overflow) {
    overflow = {};
    std::string text;
    if (!read_whole_file(path, text)) {
        const int error = errno;
        if (error != ENOENT) {
            log_warning << "Merrow Monitoring : the configuration \"" << path
                        << "\" could not be read: " << win32_error_text(error) << "; the defaults are used.";
        }
        return false;
    }
    std::istringstream stored(text);
    trk::read_reports reports;
    monitoring.load_state(stored, reports);
    overflow.groups_ignored = reports.groups_ignored;
    overflow.columns_ignored = reports.columns_ignored;
    {
        std::lock_guard<std::recursive_mutex> lock(monitoring.mutex_);
        monitoring.send_period_ = stored_send_period(monitoring.send_period_);
        monitoring.camera_min_count_ = camera_min_count_rule(monitoring.camera_min_count_, 3.0);
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text.compare(first, 5, "<mmi>") == 0;
}

bool save_config(trk::merrow_monitoring_interface& monitoring, const std::string& path) {
    // Only the copy is taken under the monitoring mutex.
    trk::monitoring_state state = monitoring.get_state();
    // A receiver's devices come back from the network: it stores none and
    // empties its table. A transmitter's list is the station's own and must
    // survive the save, in memory and in the file.
    const bool receiver = state.mode != 0;
    if (receiver) state.devices.clear();
    if (!replace_file(path, trk::state_text(state))) return false;  // nothing changed
    if (receiver) monitoring.clear_devices();
    return true;
}

}  // namespace kesh
