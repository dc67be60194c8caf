/*
 * Implements the base socket object and the error state shared by the socket classes, using POSIX
 * calls but WSA-style error numbers. When a system call fails, its errno is translated, stored for
 * the calling thread and, where a report is written, turned into a name for the log. Construction
 * counts a user and opens a descriptor; destruction closes the descriptor and drops the count.
 * Closing cooperates with receives running in other threads: it marks the close, wakes them and
 * waits for them to leave before the descriptor is released.
 */
#include "kesh/network/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <utility>

#include "kesh/log.h"

namespace kesh::socket {
namespace {

// Guarded by socket_mutex(); start() raises it and end() lowers it.
int user_count = 0;
// Kept per thread, so a failure in one thread cannot overwrite the code another is about to read.
// The functions here set it on failure and do not clear it on success, so it means something only
// right after a failed call.
thread_local int thread_last_error = 0;

struct error_entry {
    int code;
    const char* name;
};

constexpr error_entry error_names[] = {
    {10004, "KESH_SOCKET_ERROR_INTR"},        {10013, "KESH_SOCKET_ERROR_ACCES"},
    {10014, "KESH_SOCKET_ERROR_FAULT"},       {10022, "KESH_SOCKET_ERROR_INVAL"},
    {10032, "KESH_SOCKET_ERROR_PIPE"},        {10035, "KESH_SOCKET_ERROR_WOULDBLOCK"},
    {10036, "KESH_SOCKET_ERROR_INPROGRESS"},  {10038, "KESH_SOCKET_ERROR_NOTSOCK"},
    {10040, "KESH_SOCKET_ERROR_MSGSIZE"},     {10045, "KESH_SOCKET_ERROR_OPNOTSUPP"},
    {10048, "KESH_SOCKET_ERROR_ADDRINUSE"},   {10049, "KESH_SOCKET_ERROR_ADDRNOTAVAIL"},
    {10050, "KESH_SOCKET_ERROR_NETDOWN"},     {10051, "KESH_SOCKET_ERROR_NETUNREACH"},
    {10052, "KESH_SOCKET_ERROR_NETRESET"},    {10053, "KESH_SOCKET_ERROR_CONNABORTED"},
    {10054, "KESH_SOCKET_ERROR_CONNRESET"},   {10055, "KESH_SOCKET_ERROR_NOBUFS"},
    {10056, "KESH_SOCKET_ERROR_ISCONN"},      {10057, "KESH_SOCKET_ERROR_NOTCONN"},
    {10058, "KESH_SOCKET_ERROR_SHUTDOWN"},    {10060, "KESH_SOCKET_ERROR_TIMEDOUT"},
    {10061, "KESH_SOCKET_ERROR_CONNREFUSED"}, {10065, "KESH_SOCKET_ERROR_HOSTUNREACH"},
    {10093, "KESH_SOCKET_ERROR_NOTINITIALISED"},
};

}  // namespace

// The mutex is built on first use, so a socket constructed during static initialisation elsewhere
// still finds it ready.
std::recursive_mutex& socket_mutex() {
    static std::recursive_mutex m;
    return m;
}

// Must be paired with one end(). The 0 to 1 step is detected under the lock, so when several
// threads start at once just one of them writes the record, and it does so after releasing the
// lock.
bool start() {
    bool first = false;
    {
        std::lock_guard<std::recursive_mutex> lock(socket_mutex());
        first = user_count == 0;
        ++user_count;
    }
    if (first) {
        detail::commit_log_record("SOCKET::start() - WSAStartup() successful", log_level_info, "network.socket");
    }
    return true;
}

// The count is tested before it is lowered: with two users the first call sees 2 and stays silent,
// the second sees 1 and writes the record.
void end() {
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> lock(socket_mutex());
        last = user_count == 1;
        --user_count;
    }
    if (last) {
        detail::commit_log_record("SOCKET::end() - WSACleanup() successful", log_level_info, "network.socket");
    }
}

int wsa_user_count() {
    std::lock_guard<std::recursive_mutex> lock(socket_mutex());
    return user_count;
}

// Several errno values can share one result, for example EBADF and ENOTSOCK both give
// error_notsock. The preprocessor checks drop a label where two names have the same value, since
// duplicate case labels do not compile.
int errno_to_socket_error(int err) {
    switch (err) {
        case 0: return 0;
        case EINTR: return error_intr;
        case EACCES:
        case EPERM: return error_acces;
        case EFAULT: return error_fault;
        case EINVAL: return error_inval;
        case EPIPE: return error_pipe;
#if EAGAIN != EWOULDBLOCK
        case EWOULDBLOCK:
#endif
        case EAGAIN: return error_wouldblock;
        case EINPROGRESS: return error_inprogress;
        case EBADF:
        case ENOTSOCK: return error_notsock;
        case EMSGSIZE: return error_msgsize;
#if EOPNOTSUPP != ENOTSUP
        case ENOTSUP:
#endif
        case EOPNOTSUPP: return error_opnotsupp;
        case EADDRINUSE: return error_addrinuse;
        case ENODEV:
        case EADDRNOTAVAIL: return error_addrnotavail;
        case ENETDOWN: return error_netdown;
        case ENETUNREACH: return error_netunreach;
        case ENETRESET: return error_netreset;
        case ECONNABORTED: return error_connaborted;
        case ECONNRESET: return error_connreset;
        case ENOMEM:
        case ENOBUFS: return error_nobufs;
        case EISCONN: return error_isconn;
        case ENOTCONN: return error_notconn;
        case ESHUTDOWN: return error_shutdown;
        case ETIMEDOUT: return error_timedout;
        case ECONNREFUSED: return error_connrefused;
        case EHOSTUNREACH: return error_hostunreach;
        default: return err;  // named "WSA_UNKNOWN_ERROR : <errno>"
    }
}

// A linear search: 10035 gives "KESH_SOCKET_ERROR_WOULDBLOCK", while a code not in the table, such
// as 2, gives "WSA_UNKNOWN_ERROR : 2" and is also printed to standard output.
std::string socket_error_name(int code) {
    for (const error_entry& e : error_names) {
        if (e.code == code) return e.name;
    }
    std::cout << "Default error : " << code << "\n";
    return "WSA_UNKNOWN_ERROR : " + std::to_string(code);
}

int last_socket_error() { return thread_last_error; }

void set_last_socket_error(int code) { thread_last_error = code; }

std::string last_socket_error_name() {
    // The error is the calling thread's own, so no lock is needed; taking the
    // process-wide mutex here would invert the order of the constructors.
    return socket_error_name(thread_last_error);
}

namespace {
thread_local bool reports_quiet = false;
}  // namespace

// Saves the earlier state instead of assuming it was off, so when these objects are nested the
// inner one's end does not turn reports back on for the outer. The flag is thread-local, so the
// object must be destroyed on the thread that made it.
quiet_socket_reports::quiet_socket_reports() : previous_(std::exchange(reports_quiet, true)) {}

quiet_socket_reports::~quiet_socket_reports() { reports_quiet = previous_; }

void network_object::log(const std::string& text, log_level level) {
    if (reports_quiet) return;
    std::lock_guard<std::recursive_mutex> lock(log_mutex_);
    detail::commit_log_record(text, level, name());
}

// ---------------------------------------------------------------------------

socket::socket(int type) : type_(type) {
    // Runs before mutex_ is taken, and end() runs after it is released, so the process-wide mutex
    // and the object's own are not held together here.
    start();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    open_handle();
}

// The inner block releases mutex_ before end() takes the process-wide mutex.
socket::~socket() {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        close();
    }
    end();
}

// Expects mutex_ to be held and no descriptor to be open, as it overwrites handle_. On failure
// handle_ stays negative, which is_open() reports as closed.
void socket::open_handle() {
    const bool udp = type_ == socket_type_udp;
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs this process executes.
    handle_ = ::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, udp ? IPPROTO_UDP : IPPROTO_TCP);
    if (handle_ < 0) {
        set_last_socket_error(errno_to_socket_error(errno));
        log("SOCKET::create() - socket() Failed.\nError : " + last_socket_error_name(), log_level_error);
        return;
    }
    if (udp) {
        const int one = 1;
        (void)setsockopt(handle_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        // Receive only the groups this socket joined itself.
        const int zero = 0;
        (void)setsockopt(handle_, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
    }
}

// The new descriptor starts with default options; anything set on the old one is gone.
void socket::create() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    close();
    open_handle();
}

// mutex_ is recursive because the destructor and create() call this while already holding it.
// Closing a closed socket does nothing.
void socket::close() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (handle_ < 0) return;
    {
        // The generation is raised before the wake-up, so a woken receive finds it changed and
        // knows why it returned. Waiting releases receive_mutex_ so that receives can count
        // themselves out, while mutex_ stays held so that no new one can register.
        std::unique_lock<std::mutex> rlock(receive_mutex_);
        ++close_generation_;
        if (receives_in_flight_ > 0) {
            // Wakes every receive blocked on the descriptor; the descriptor
            // itself is released only once they have all left recvfrom.
            (void)::shutdown(handle_, SHUT_RDWR);
            receive_cv_.wait(rlock, [this] { return receives_in_flight_ == 0; });
        }
    }
    if (::close(handle_) != 0 && errno != EINTR) {
        set_last_socket_error(errno_to_socket_error(errno));
        log("SOCKET::close() - closesocket() Failed.\nError : " + last_socket_error_name(), log_level_error);
        // The system has released the number whatever close() reported:
        // keeping it would close (or read from) whatever descriptor is given
        // that number next.
    }
    handle_ = -1;
    remote_address_.clear();
}

bool socket::set_send_buffer_size(int bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (setsockopt(handle_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0) {
        set_last_socket_error(errno_to_socket_error(errno));
        log("SOCKET::set_send_buffer_size() - setsockopt() Failed.\nIP : " + remote_address_ + "\nError : " +
                last_socket_error_name(),
            log_level_error);
        return false;
    }
    return true;
}

bool socket::set_receive_buffer_size(int bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (setsockopt(handle_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
        set_last_socket_error(errno_to_socket_error(errno));
        return false;
    }
    return true;
}

// Zero or a negative value leaves the time at 0, which means waiting without limit. For 1500 ms
// the seconds are 1 and the microseconds 500 * 1000 = 500000.
bool socket::set_receive_timeout(int ms) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (handle_ < 0) return false;
    timeval tv{};
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
    }
    if (setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        set_last_socket_error(errno_to_socket_error(errno));
        return false;
    }
    return true;
}

// The forced option may pass the system's maximum but needs a privilege. Without it the plain
// option is used, which the system silently caps, so true does not prove the full size was
// granted.
bool socket::set_receive_buffer_size_beyond_cap(int bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (handle_ < 0) return false;
#ifdef SO_RCVBUFFORCE
    if (setsockopt(handle_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return true;
#endif
    if (setsockopt(handle_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
        set_last_socket_error(errno_to_socket_error(errno));
        return false;
    }
    return true;
}

bool socket::is_open() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return handle_ >= 0;
}

// The number is a snapshot: once the lock is released, another thread may close the descriptor.
int socket::handle() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return handle_;
}

std::string socket::remote_address() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return remote_address_;
}

}  // namespace kesh::socket
