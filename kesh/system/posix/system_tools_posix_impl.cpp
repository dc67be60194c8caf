// System tools over POSIX: environment, folders, files and folder listings,
// the single-instance lock, the system log and opening files with the
// desktop's default application.

#include "kesh/system/system_tools.h"

#include <dirent.h>
#include <openssl/evp.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>

#include "kesh/log.h"
#include "kesh/string_utils.h"
#include "kesh/system/signal_stack.h"
#include "kesh/timing/date_time.h"

extern char** environ;

namespace kesh {

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t file_time_epoch_offset_s = 11644473600LL;
constexpr std::int64_t file_time_ticks_per_s = 10000000LL;

std::atomic<std::int32_t> next_file_entry_id{0};

bool is_directory_path(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string errno_text(int error) {
    char buf[256] = {0};
    // The GNU strerror_r may return a static text instead of filling buf.
    const char* text = ::strerror_r(error, buf, sizeof buf);
    return text ? std::string(text) : std::string();
}

// The shell-style type name of a file: "<EXT> File", or "File" without an extension.
std::string file_type_name(const std::string& name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot + 1 >= name.size()) return "File";
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext + " File";
}

struct entry_times {
    file_time creation = 0;
    file_time last_write = 0;
    file_time last_access = 0;
};

entry_times times_of(const struct stat& st) {
    entry_times t;
    t.last_write = unix_time_to_file_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    t.last_access = unix_time_to_file_time(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    // POSIX has no creation time; the status-change time is the nearest.
    t.creation = unix_time_to_file_time(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    return t;
}

std::size_t count_entries(const file_entry_list& list) {
    std::size_t n = 0;
    for (const auto& e : list) {
        if (!e) continue;
        n += 1 + count_entries(e->children);
    }
    return n;
}

std::string join(const std::string& folder, const std::string& name) { return join_path(folder, name, ""); }

}  // namespace

// ---------------------------------------------------------------------------
// Environment and folders

bool change_directory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string get_environment_variable(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) return {};
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

std::string get_module_directory() {
    static const std::string directory = [] {
        std::string buf(256, '\0');
        for (;;) {
            const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
            if (n < 0) return std::string();
            if (static_cast<std::size_t>(n) < buf.size()) {
                buf.resize(static_cast<std::size_t>(n));
                break;
            }
            buf.resize(buf.size() * 2);
        }
        return get_directory_part(buf);
    }();
    return directory;
}

std::string get_current_directory() {
    std::string buf(PATH_MAX, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (::getcwd(buf.data(), buf.size()) != nullptr) {
            buf.resize(std::strlen(buf.c_str()));
            return buf;
        }
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    return {};
}

std::string get_current_drive() {
    const std::string dir = get_current_directory();
    const auto colon = dir.find(':');
    if (colon == std::string::npos) return {};
    return dir.substr(0, colon + 1);
}

std::string get_computer_name() {
    char buf[HOST_NAME_MAX + 2] = {0};
    if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
    std::string name(buf);
    const auto dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    if (name.empty()) return "localhost";
    return name;
}

// ---------------------------------------------------------------------------
// Files

file_time unix_time_to_file_time(std::int64_t seconds, std::int64_t nanoseconds) {
    // A file time cannot hold a moment before 1601 or past the year 30828:
    // such times (a file system accepts them) are held at the nearest end.
    constexpr std::int64_t max_file_time = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min_seconds = -file_time_epoch_offset_s;
    constexpr std::int64_t max_seconds = max_file_time / file_time_ticks_per_s - file_time_epoch_offset_s;
    // Whole seconds in the nanoseconds are carried first, so that the part
    // below one second is never negative.
    std::int64_t carry = nanoseconds / 1000000000LL;
    nanoseconds %= 1000000000LL;
    if (nanoseconds < 0) {
        nanoseconds += 1000000000LL;
        --carry;
    }
    if (__builtin_add_overflow(seconds, carry, &seconds)) return carry < 0 ? 0 : max_file_time;
    if (seconds < min_seconds) return 0;
    if (seconds > max_seconds) return max_file_time;
    const std::int64_t ticks = (seconds + file_time_epoch_offset_s) * file_time_ticks_per_s;
    return ticks > max_file_time - nanoseconds / 100 ? max_file_time : ticks + nanoseconds / 100;
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::FILE* open_file(const std::string& path, const std::string& mode) {
    // "e": close-on-exec, so programs started from here never inherit it.
    std::string m = mode;
    if (m.find('e') == std::string::npos) m += 'e';
    return std::fopen(path.c_str(), m.c_str());
}

date_time file_time_to_date_time(file_time time) {
    // A file time is an unsigned count whose top bit is never set: a
    // negative value is no time.
    if (time < 0) return date_time();
    // Floor division so that times before 1970 still split correctly.
    std::int64_t ticks_since_unix = time - file_time_epoch_offset_s * file_time_ticks_per_s;
    std::int64_t seconds = ticks_since_unix / file_time_ticks_per_s;
    std::int64_t rest = ticks_since_unix % file_time_ticks_per_s;
    if (rest < 0) {
        rest += file_time_ticks_per_s;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    struct tm local {};
    if (::localtime_r(&t, &local) == nullptr) return date_time();
    return date_time(static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
                     static_cast<std::uint16_t>(local.tm_mday), static_cast<std::uint16_t>(local.tm_wday),
                     static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
                     static_cast<std::uint16_t>(local.tm_sec), static_cast<std::uint16_t>(rest / 10000));
}

file_entry::file_entry() : id(next_file_entry_id.fetch_add(1, std::memory_order_relaxed)) {}

date_time file_entry::get_write_time() const { return file_time_to_date_time(last_write_time); }

std::string file_entry::get_full_path() const { return is_directory ? path : join(path, name); }

crypto_result make_directory(const std::string& path) {
    crypto_result result;
    if (path.empty()) {
        result.code = 2;
        result.message = "make_directory : empty path";
        return result;
    }
    if (::mkdir(path.c_str(), 0755) == 0) {
        result.code = 0;
        result.message.clear();
        return result;
    }
    const int error = errno;
    const std::string prefix = "make directory for path " + path + " failed ";
    if (error == EEXIST) {
        if (is_directory_path(path)) {
            result.code = 1;
            result.message = prefix + "path already exists";
        } else {
            // Something that is not a folder holds the name: the folder
            // cannot be had, so this is a failure.
            result.code = 2;
            result.message = prefix + "path exists and is not a folder";
        }
    } else if (error == ENOENT) {
        result.code = 2;
        result.message = prefix + "path not found";
    } else {
        result.code = 2;
        result.message = prefix + "with error (" + win32_error_text(error) + ")";
    }
    return result;
}

crypto_result make_directories(const std::string& path, bool recursive) {
    if (!recursive || path.empty()) return make_directory(path);

    crypto_result result;
    result.code = 0;
    result.message.clear();
    std::string accumulated;
    for (const std::string& component : split_path(path)) {
        if (component == "/") {
            accumulated = "/";
            continue;  // the root always exists
        }
        accumulated += component;
        accumulated += "/";
        if (is_directory_path(accumulated)) continue;
        result = make_directory(accumulated);
        if (result.code == 2) break;
    }
    return result;
}

namespace {

void list_files_impl(file_entry_list& target, const std::string& folder, int depth, std::uint32_t class_mask,
                     bool flatten, bool include_hidden) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        list_network_shares(&target, folder);
        if (count_entries(target) == 0) std::cout << "No files found" << std::endl;
        return;
    }
    std::vector<std::string> names;
    while (const struct dirent* d = ::readdir(dir)) names.emplace_back(d->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        if (name == "." || name == "..") continue;
        const std::string full = join(folder, name);

        struct stat lst {};
        if (::lstat(full.c_str(), &lst) != 0) continue;  // vanished meanwhile
        struct stat st = lst;
        if (S_ISLNK(lst.st_mode) && ::stat(full.c_str(), &st) != 0) st = lst;  // dangling link

        std::uint32_t classes = 0;
        if (S_ISDIR(st.st_mode)) {
            classes |= file_class_directory;
        } else if (S_ISREG(st.st_mode)) {
            classes |= file_class_archive | file_class_normal;
        } else {
            classes |= file_class_system;
        }
        const bool hidden = name[0] == '.';
        if (hidden) classes |= file_class_hidden;

        if ((classes & class_mask) == 0) continue;
        if (classes & file_class_system) continue;
        if (hidden && !include_hidden) continue;

        const entry_times times = times_of(st);
        auto entry = std::make_shared<file_entry>();
        entry->name = name;
        entry->creation_time = times.creation;
        entry->last_write_time = times.last_write;
        entry->last_access_time = times.last_access;

        if (S_ISDIR(st.st_mode)) {
            entry->path = full;
            entry->is_directory = true;
            entry->size = 0;
            entry->type = "File folder";
            // A linked folder is listed but not entered, so that a link
            // loop cannot make the walk endless.
            if (!S_ISLNK(lst.st_mode)) {
                // A negative depth never reaches 0: the walk has no limit. It
                // is kept as it is so that it cannot wrap round.
                const int sub_depth = depth > 0 ? depth - 1 : depth;
                list_files(flatten ? &target : &entry->children, full, sub_depth, class_mask, flatten, false);
            }
            target.push_back(std::move(entry));
        } else {
            entry->path = folder;
            entry->is_directory = false;
            entry->size = static_cast<std::uint64_t>(st.st_size);
            entry->type = file_type_name(name);
            target.push_back(std::move(entry));
        }
    }
}

}  // namespace

void list_files(file_entry_list* target, const std::string& folder, int depth, std::uint32_t class_mask,
                bool flatten, bool include_hidden) {
    if (target == nullptr || depth == 0) return;
    list_files_impl(*target, folder, depth, class_mask, flatten, include_hidden);
}

void list_network_shares(file_entry_list* target, const std::string& server_path) {
    if (target == nullptr) return;
    if (server_path.size() < 2 || server_path.compare(0, 2, "\\\\") != 0) return;
    // No share service is assumed on this platform: a server has no shares.
}

bool open_with_default_application(const std::string& path) { return open_with_default_application(path, {}); }

bool open_with_default_application(const std::string& path, std::function<void(int exit_code)> on_exit) {
    if (path.empty()) return false;
    // "--" is not understood by xdg-open; a path starting with "-" is made
    // explicit instead, so it cannot be taken for an option.
    std::string argument = path;
    if (argument[0] == '-') argument = "./" + argument;
    char program[] = "xdg-open";
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        log_error("system") << "cannot start xdg-open for " << path << " (" << errno_text(rc) << ")";
        return false;
    }
    std::thread([pid, on_exit = std::move(on_exit)] {
        install_thread_signal_stack();
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (!on_exit || done != pid) return;
        on_exit(WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1);
    }).detach();
    return true;
}

// ---------------------------------------------------------------------------
// Process and system

namespace {

// A folder fit to hold the user's locks: a real folder (not a link), owned by
// the user, that nobody else may write to.
bool is_private_folder(const std::string& path) {
    struct stat info {};
    if (path.empty() || path[0] != '/' || ::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

// The lock file's name for a lock name: the name with every '/' replaced, or
// a digest of it when it is too long for a file name (two long names that
// differ only near their end stay apart).
std::string lock_file_name(const char* name) {
    const std::size_t length = std::strlen(name);
    constexpr std::size_t room = 200;
    std::string key;
    if (length <= room) {
        key.assign(name, length);
        std::replace(key.begin(), key.end(), '/', '_');
        if (key == "." || key == "..") key = "_" + key;
    } else {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digest_length = 0;
        if (EVP_Digest(name, length, digest, &digest_length, EVP_sha256(), nullptr) != 1) {
            key.assign(name, room);  // unreachable in practice
            std::replace(key.begin(), key.end(), '/', '_');
        } else {
            key = "kesh-lock-sha256-";
            static constexpr char hex[] = "0123456789abcdef";
            for (unsigned int i = 0; i < digest_length; ++i) {
                key += hex[digest[i] >> 4];
                key += hex[digest[i] & 0x0f];
            }
        }
    }
    return key + ".lock";
}

}  // namespace

std::string get_user_runtime_directory() {
    const std::string xdg = get_environment_variable("XDG_RUNTIME_DIR");
    if (is_private_folder(xdg)) return xdg;
    // No usable session folder: one of the user's own under /tmp, made
    // private when it is new and refused when anyone else could have made or
    // changed it.
    const std::string fallback = "/tmp/kesh-runtime-" + std::to_string(static_cast<unsigned long>(::geteuid()));
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return is_private_folder(fallback) ? fallback : std::string();
}

std::string single_instance_lock_path(const char* name) {
    if (name == nullptr || name[0] == '\0') return {};
    const std::string folder = get_user_runtime_directory();
    if (folder.empty()) return {};
    return folder + "/" + lock_file_name(name);
}

bool create_single_instance_mutex(const char* name) {
    if (name == nullptr) return false;
    // An empty name makes an unnamed lock: nothing else can ever hold it.
    if (name[0] == '\0') return true;
    const std::string path = single_instance_lock_path(name);
    if (path.empty()) return false;
    // O_NOFOLLOW: a link planted in the folder is not followed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    // Held for the rest of the process (the descriptor is never closed); the
    // system frees the lock when the process ends, however it ends. A lock
    // file is the same for every network namespace, unlike a socket name.
    return true;
}

namespace win32 {

bool write_to_event_log(const std::string& source, const std::string& message, int type) {
    if (type == -1) type = event_log_information_type;
    int priority = LOG_INFO;
    switch (type) {
        case event_log_error_type:
        case event_log_audit_failure_type:
            priority = LOG_ERR;
            break;
        case event_log_warning_type:
            priority = LOG_WARNING;
            break;
        default:
            priority = LOG_INFO;
            break;
    }
    // openlog keeps the ident pointer: serialise the calls and keep a copy
    // alive while the log is open.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string ident = source;
    ::openlog(ident.c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
    ::syslog(priority, "%s", message.c_str());
    ::closelog();
    return true;
}

}  // namespace win32

}  // namespace kesh
