/*
 * Sends and receives UDP datagrams, one at a time or in batches, and manages binding, multicast
 * membership and an optional filter on where datagrams arrived. Sends hold the object's mutex for
 * the system call. Receives copy the descriptor and filter under that mutex, register as in flight
 * and then block without it, so other calls can proceed and close() can wake them. Refused
 * datagrams are read past by an outer loop with a fixed bound. Binding replaces the descriptor, so
 * it belongs before joining groups or setting most options.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kesh/log.h"
#include "kesh/network/host_info.h"
#include "kesh/network/socket.h"
#include "kesh/throttle.h"

namespace kesh::socket {
namespace {

// Call this straight after the failed system call, before anything else can change errno.
void record_errno() { set_last_socket_error(errno_to_socket_error(errno)); }

// An empty address leaves the choice of interface to the system.
in_addr_t parse_or_any(const std::string& address) {
    return address.empty() ? htonl(INADDR_ANY) : inet_addr(address.c_str());
}

// One last-report time for the whole process.
throttled_report unreachable_report;
// Other failures of batched sends, which a sender retries every cycle: one
// report per window for the whole process, not one per cycle.
throttled_report batch_failure_report;
constexpr std::int64_t batch_failure_window_ms = 5000;

}  // namespace

socket_udp::socket_udp(int mode) : socket(socket_type_udp), mode_(mode) {}

socket_udp::~socket_udp() = default;

// A fresh descriptor has none of the old one's options, so sharing and packet information are
// applied again from the stored members. This happens before bind() binds, which address reuse
// needs in order to take effect.
void socket_udp::create() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    close();
    open_handle();
    if (shared_) set_socket_shared(true);
    if (filter_group_ != 0) apply_pktinfo();
    bound_port_ = -1;
    bound_address_.clear();
    // The new descriptor may get the same number as the old one, so a remembered number could make
    // an unconnected socket look connected.
    destination_handle_ = -1;
}

// Takes a dotted address, as names are not resolved here. Connecting a UDP socket exchanges no
// packets; it fixes the peer, and the system then delivers only datagrams coming from that peer.
bool socket_udp::set_destination(int port, const std::string& host) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Cleared first, so each early return leaves no fixed destination recorded.
    destination_handle_ = -1;
    const in_addr_t parsed = inet_addr(host.c_str());
    if (handle_ < 0 || parsed == INADDR_NONE || parsed == htonl(INADDR_ANY)) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = parsed;
    if (::connect(handle_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        record_errno();
        return false;
    }
    destination_handle_ = handle_;
    destination_address_ = parsed;
    destination_port_ = port;
    return true;
}

// Asking again for the current port and address is a cheap success that keeps the descriptor. Any
// other request replaces it, so memberships, timeouts, buffer sizes and a fixed destination set
// earlier must be set again afterwards.
bool socket_udp::bind(int port, const std::string& address) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    in_addr_t parsed = htonl(INADDR_ANY);
    if (!address.empty()) {
        parsed = inet_addr(address.c_str());
        const std::string tail = "\nIP : " + address + ":" + std::to_string(port);
        if (parsed == INADDR_NONE) {
            log("SOCKET_UDP_V3::bind() - inet_addr Failed and returned INADDR_NONE." + tail, log_level_error);
        } else if (parsed == htonl(INADDR_ANY)) {
            log("SOCKET_UDP_V3::bind() - inet_addr Failed and returned INADDR_ANY." + tail, log_level_error);
        }
    }
    // Already bound so; a closed socket is bound to nothing any more.
    if (handle_ >= 0 && port == bound_port_ && address == bound_address_) return true;

    // A bound socket cannot be bound a second time, hence the new descriptor. This also resets
    // bound_port_ to -1, which is what remains if the bind below fails.
    create();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = parsed;
    if (::bind(handle_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        record_errno();
        log("SOCKET_UDP_V3::bind() : bind() Failed.\nIP : " + address + ":" + std::to_string(port) + "\nError: " +
                last_socket_error_name(),
            log_level_error);
        // Not bound: a later bind to the same port and address tries again.
        return false;
    }
    // The requested port is stored, not the one in effect: after a bind to port 0 this is 0,
    // although the system picked a number.
    bound_port_ = port;
    bound_address_ = address;
    return true;
}

// Returns the bytes sent, -1 when the socket would block, and 0 for other failures. An empty
// datagram sent successfully also gives 0.
int socket_udp::send(const void* bytes, std::size_t length, int port, const std::string& host) {
    if (host.empty()) return 0;
    std::string target = host;
    // A host without a dot, such as "localhost", is looked up; one with a dot is taken as a
    // numeric address. The lookup can be slow, so it is done before mutex_ is taken.
    if (target.find('.') == std::string::npos) {
        host_info resolver;
        resolver.resolve(target);
        target = resolver.address();
    }

    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const in_addr_t parsed = inet_addr(target.c_str());
    const std::string where = target + ":" + std::to_string(port);
    if (parsed == INADDR_NONE) {
        log("SOCKET_UDP_V3::send() - inet_addr Failed and returned INADDR_NONE.\nIP : " + where, log_level_error);
        return 0;
    }
    if (parsed == htonl(INADDR_ANY)) {
        log("SOCKET_UDP_V3::send() - inet_addr Failed and returned INADDR_ANY.\nIP : " + where, log_level_error);
        return 0;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = parsed;
    // A null address is valid only on a connected socket, so it is passed only when the target
    // matches the fixed destination.
    const bool fixed = sends_to_destination(parsed, port);
    const ssize_t sent = ::sendto(handle_, bytes, length, MSG_NOSIGNAL,
                                  fixed ? nullptr : reinterpret_cast<const sockaddr*>(&sa), fixed ? 0 : sizeof sa);
    if (sent >= 0) return static_cast<int>(sent);

    // Saved before the strings below are built, since allocation may change errno.
    record_errno();
    const int e = last_socket_error();
    // A full send buffer is an ordinary condition for a non-blocking socket, so it is returned
    // without a report.
    if (e == error_wouldblock) return -1;
    const std::string text =
        "SOCKET_UDP_V3::send() : sendto() Failed.\nIP :  " + where + "\nError: " + last_socket_error_name();
    // An unreachable network tends to fail each send in turn, so these reports go through the
    // throttle and not straight to the log.
    if (e == error_netunreach || e == error_hostunreach) {
        unreachable_report.add(text, log_level_error, "", 10000);
    } else {
        log(text, log_level_error);
    }
    return 0;
}

// Passes the stored length, so zero bytes inside the payload are sent too.
int socket_udp::send_string(const std::string& payload, int port, const std::string& host) {
    return send(payload.data(), payload.size(), port, host);
}

// Returns how many payloads were sent whole. Failed datagrams are skipped and a full buffer ends
// the call, so the result is a count and not the index to resume from.
std::size_t socket_udp::send_many(const std::string* payloads, std::size_t count, int port, const std::string& host) {
    if (host.empty() || count == 0) return 0;
    std::string target = host;
    if (target.find('.') == std::string::npos) {
        host_info resolver;
        resolver.resolve(target);
        target = resolver.address();
    }

    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const in_addr_t parsed = inet_addr(target.c_str());
    if (parsed == INADDR_NONE || parsed == htonl(INADDR_ANY)) {
        log(std::string("SOCKET_UDP_V3::send() - inet_addr Failed and returned ") +
                (parsed == INADDR_NONE ? "INADDR_NONE" : "INADDR_ANY") + ".\nIP : " + target + ":" +
                std::to_string(port),
            log_level_error);
        return 0;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = parsed;

    // To the socket's fixed destination, the address is left out: the
    // system then takes the route it keeps for the socket.
    const bool fixed = sends_to_destination(parsed, port);
    constexpr std::size_t batch = 64;
    mmsghdr messages[batch];
    iovec parts[batch];
    std::size_t sent = 0;
    bool reported = false;
    // With 150 payloads and no failure the batches hold 64, 64 and 22. If the system takes only 10
    // of the first 64, next becomes 10 and payload 10 heads the following batch, so whatever
    // stopped it then shows up as an error on a first datagram.
    for (std::size_t next = 0; next < count;) {
        const std::size_t n = std::min(batch, count - next);
        for (std::size_t i = 0; i < n; ++i) {
            // iovec has no const form, but sending only reads the bytes. They are not copied here,
            // so the payloads must stay unchanged until the call returns.
            parts[i].iov_base = const_cast<char*>(payloads[next + i].data());
            parts[i].iov_len = payloads[next + i].size();
            messages[i] = mmsghdr{};
            if (!fixed) {
                messages[i].msg_hdr.msg_name = &sa;
                messages[i].msg_hdr.msg_namelen = sizeof sa;
            }
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int done = ::sendmmsg(handle_, messages, static_cast<unsigned>(n), MSG_NOSIGNAL);
        if (done > 0) {
            for (int i = 0; i < done; ++i)
                if (messages[i].msg_len == payloads[next + static_cast<std::size_t>(i)].size()) ++sent;
            next += static_cast<std::size_t>(done);
            continue;
        }
        // The first datagram of the batch failed.
        record_errno();
        const int e = last_socket_error();
        if (e == error_wouldblock) break;
        // One report per call is enough, even if many datagrams fail in turn.
        if (!reported) {
            reported = true;
            const std::string text = "SOCKET_UDP_V3::send() : sendto() Failed.\nIP :  " + target + ":" +
                                     std::to_string(port) + "\nError: " + last_socket_error_name();
            if (e == error_netunreach || e == error_hostunreach) {
                unreachable_report.add(text, log_level_error, "", 10000);
            } else {
                batch_failure_report.add(text, log_level_error, name(), batch_failure_window_ms);
            }
        }
        // Steps over the failed datagram; without this the loop would retry it for ever.
        ++next;
    }
    return sent;
}

// Asks the system to attach the destination address and arrival interface to each datagram, which
// the filter reads. Callers hold mutex_.
bool socket_udp::apply_pktinfo() {
    const int on = 1;
    return ::setsockopt(handle_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0;
}

// An empty group turns filtering off, and interface index 0 accepts any interface. On a closed
// socket the filter is just stored, and create() later switches on the option it needs.
bool socket_udp::set_arrival_filter(const std::string& group, int interface_index) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (group.empty()) {
        filter_group_ = 0;
        filter_index_ = 0;
        return true;
    }
    in_addr parsed{};
    // The all-zero address is refused because a stored group of 0 means that there is no filter.
    if (inet_pton(AF_INET, group.c_str(), &parsed) != 1 || parsed.s_addr == 0) return false;
    filter_group_ = parsed.s_addr;
    filter_index_ = interface_index;
    if (handle_ < 0) return true;
    if (!apply_pktinfo()) {
        record_errno();
        log("setsockopt(IP_PKTINFO) Failed : " + last_socket_error_name(), log_level_error);
        return false;
    }
    return true;
}

namespace {
// Whether a datagram's control data says it was sent to the group and came
// in on the interface (any for 0). Without the data it is not taken.
bool arrived_as_wanted(msghdr& header, in_addr_t group, int index) {
    // Other control records are passed over, and the first packet information record decides. For
    // a wanted index of 3, a datagram sent to the right group but arriving on interface 2 is
    // refused.
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
        in_pktinfo info{};
        // Copied out because the data inside a control record need not be aligned for in_pktinfo.
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        return info.ipi_addr.s_addr == group && (index == 0 || info.ipi_ifindex == index);
    }
    return false;
}
// If the space were too small the system would cut the control data short, and a wanted datagram
// could be refused for lack of it.
constexpr std::size_t control_bytes = CMSG_SPACE(sizeof(in_pktinfo)) + 64;
}  // namespace

// Datagrams that are not taken are read past, but not for ever: a flood of
// them ends a call as a timeout would (error_wouldblock), so that a caller's
// own bounds and timed work still come round while it lasts.
constexpr int max_refused_reads = 256;

// The value -2 is internal: it tells this loop that a datagram was read and refused. A receive
// timeout applies to each read separately, so a call that keeps meeting unwanted datagrams can
// last longer than one timeout.
int socket_udp::receive(void* buffer, int size) {
    for (int i = 0; i < max_refused_reads; ++i) {
        const int n = receive_once(buffer, size);
        if (n != -2) return n;
    }
    set_last_socket_error(error_wouldblock);
    return -1;
}

// The bound counts batches, not datagrams: at up to 64 each, one call may discard as many as 256 *
// 64 = 16384.
int socket_udp::receive_many(char* buffer, int size, int count, int* lengths) {
    for (int i = 0; i < max_refused_reads; ++i) {
        const int n = receive_many_once(buffer, size, count, lengths);
        if (n != -2) return n;
    }
    set_last_socket_error(error_wouldblock);
    return -1;
}

// Returns the datagram's length, -1 with the thread's last error set, or -2 for a refused
// datagram.
int socket_udp::receive_once(void* buffer, int size) {
    int fd = -1;
    in_addr_t group = 0;
    int index = 0;
    unsigned generation = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        fd = handle_;
        if (fd < 0) {
            set_last_socket_error(error_notsock);
            return -1;
        }
        // Copied for this read, so a filter changed while the call is blocked applies from the
        // next read on.
        group = filter_group_;
        index = filter_index_;
        // Registering while mutex_ is still held leaves close() no gap between reading the
        // descriptor and counting the receive, in which the number could be released and reused.
        // The order, mutex_ and then receive_mutex_, is the same as in close().
        std::lock_guard<std::mutex> rlock(receive_mutex_);
        ++receives_in_flight_;
        generation = close_generation_;
    }

    sockaddr_in from{};
    const std::size_t capacity = size > 0 ? static_cast<std::size_t>(size) : 0;
    iovec part{buffer, capacity};
    alignas(cmsghdr) char control[control_bytes];
    msghdr header{};
    header.msg_name = &from;
    header.msg_namelen = sizeof from;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Without a filter no control buffer is offered, and the system skips that data.
    if (group != 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    // MSG_TRUNC makes the call return the datagram's real length.
    const ssize_t n = ::recvmsg(fd, &header, MSG_TRUNC);
    // Saved now because the locking and notifying below may change errno.
    const int err = errno;

    bool closed = false;
    {
        // Takes receive_mutex_ alone: close() holds mutex_ while waiting for this count to reach
        // 0, so asking for mutex_ before counting out would deadlock.
        std::lock_guard<std::mutex> rlock(receive_mutex_);
        --receives_in_flight_;
        closed = close_generation_ != generation;
    }
    receive_cv_.notify_all();

    // A datagram with data that arrived just before the close is still handed over. A length of 0
    // is read as the wake-up, as the two cannot be told apart.
    if (closed && n <= 0) {
        // Woken by close() from another thread.
        set_last_socket_error(error_intr);
        return -1;
    }
    if (n < 0) {
        set_last_socket_error(errno_to_socket_error(err));
        return -1;
    }
    if (group != 0 && !arrived_as_wanted(header, group, index)) {
        // A plain counter that orders no other data, so relaxed is enough.
        filtered_.fetch_add(1, std::memory_order_relaxed);
        return -2;
    }
    {
        // Recorded before the size check, so the sender of a datagram too large for the buffer is
        // known too.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        last_sender_ = from;
    }
    // With a 1500-byte buffer and a 2000-byte datagram, n is 2000 and the call fails with
    // error_msgsize; the first 1500 bytes are in the buffer and the rest is lost.
    if (static_cast<std::size_t>(n) > capacity) {
        set_last_socket_error(error_msgsize);
        return -1;
    }
    return static_cast<int>(n);
}

// The buffer is divided into slots of size bytes, slot i starting at i * size, so with 1500 slot 2
// starts at 3000. It needs count slots, and lengths count entries. The call waits for the first
// datagram and then takes what is already queued, without waiting for a full batch.
int socket_udp::receive_many_once(char* buffer, int size, int count, int* lengths) {
    constexpr int max_count = 64;
    // A count of 0 or less becomes 1, so there must be room for at least one slot and one length.
    count = std::clamp(count, 1, max_count);
    int fd = -1;
    unsigned generation = 0;
    in_addr_t group = 0;
    int index = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        fd = handle_;
        if (fd < 0) {
            set_last_socket_error(error_notsock);
            return -1;
        }
        group = filter_group_;
        index = filter_index_;
        // Registered under both mutexes for the same reason as in receive_once().
        std::lock_guard<std::mutex> rlock(receive_mutex_);
        ++receives_in_flight_;
        generation = close_generation_;
    }

    const std::size_t capacity = size > 0 ? static_cast<std::size_t>(size) : 0;
    mmsghdr messages[max_count];
    iovec parts[max_count];
    sockaddr_in from[max_count];
    struct control_space {
        alignas(cmsghdr) char bytes[control_bytes];
    };
    control_space controls[max_count];
    for (int i = 0; i < count; ++i) {
        parts[i].iov_base = buffer + static_cast<std::size_t>(i) * capacity;
        parts[i].iov_len = capacity;
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_name = &from[i];
        messages[i].msg_hdr.msg_namelen = sizeof from[i];
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        if (group != 0) {
            messages[i].msg_hdr.msg_control = controls[i].bytes;
            messages[i].msg_hdr.msg_controllen = sizeof controls[i].bytes;
        }
    }
    // MSG_TRUNC makes each length the datagram's real one.
    int n = ::recvmmsg(fd, messages, static_cast<unsigned>(count), MSG_WAITFORONE | MSG_TRUNC, nullptr);
    const int err = errno;

    bool closed = false;
    {
        // Counted out before mutex_ is needed again, or close() would wait for ever.
        std::lock_guard<std::mutex> rlock(receive_mutex_);
        --receives_in_flight_;
        closed = close_generation_ != generation;
    }
    receive_cv_.notify_all();

    // The shutdown by close() ends the call with an empty message.
    if (closed) {
        while (n > 0 && messages[n - 1].msg_len == 0) --n;
    }
    if (closed && n <= 0) {
        // Woken by close() from another thread.
        set_last_socket_error(error_intr);
        return -1;
    }
    if (n < 0) {
        set_last_socket_error(errno_to_socket_error(err));
        return -1;
    }
    // Kept datagrams are moved down to fill the gaps left by refused ones. If the second of three
    // is refused, slot 2 moves to slot 1, lengths holds the first and third lengths, and the
    // result is 2.
    int kept = 0;
    int last = -1;
    for (int i = 0; i < n; ++i) {
        if (group != 0 && !arrived_as_wanted(messages[i].msg_hdr, group, index)) {
            filtered_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (kept != i) {
            // msg_len can exceed the slot because it is the real length, so the copy is limited to
            // what the slot holds.
            std::memmove(buffer + static_cast<std::size_t>(kept) * capacity,
                         buffer + static_cast<std::size_t>(i) * capacity,
                         std::min<std::size_t>(capacity, messages[i].msg_len));
        }
        // Unlike receive(), an oversized datagram is not an error here: its length is greater than
        // size, and the caller must compare the two to notice the cut.
        lengths[kept++] = static_cast<int>(messages[i].msg_len);
        last = i;
    }
    // Everything read was refused, so receive_many() is told to try again.
    if (n > 0 && kept == 0) return -2;
    // Only the sender of the last kept datagram is remembered; refused ones do not affect it.
    if (last >= 0) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        last_sender_ = from[last];
    }
    return kept;
}

std::string socket_udp::get_last_sender_address() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &last_sender_.sin_addr, text, sizeof text);
    return text;
}

// Returns 0 on success and -1 on failure. The membership belongs to the current descriptor, so a
// later create(), or a bind() that replaces the descriptor, loses it.
int socket_udp::join_multicast_group(const std::string& group, const std::string& interface_address) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ip_mreq request{};
    request.imr_multiaddr.s_addr = inet_addr(group.c_str());
    request.imr_interface.s_addr = parse_or_any(interface_address);
    const int result = setsockopt(handle_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
    if (result != 0) {
        record_errno();
        log("SOCKET::socket_udp::join_multicast_group() - Failed.\nError : " + last_socket_error_name(),
            log_level_error);
    }
    return result;
}

// Memberships are held per interface, so pass the same group and interface address as in the join.
int socket_udp::leave_multicast_group(const std::string& group, const std::string& interface_address) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ip_mreq request{};
    request.imr_multiaddr.s_addr = inet_addr(group.c_str());
    request.imr_interface.s_addr = parse_or_any(interface_address);
    const int result = setsockopt(handle_, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request);
    if (result != 0) {
        record_errno();
        log("SOCKET::socket_udp::leave_multicast_group() - Failed.\nError : " + last_socket_error_name(),
            log_level_error);
    }
    return result;
}

// Chooses the interface for outgoing multicast only; where groups are received is decided by the
// join.
int socket_udp::set_multicast_interface(const std::string& address) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    in_addr value{};
    value.s_addr = parse_or_any(address);
    const int result = setsockopt(handle_, IPPROTO_IP, IP_MULTICAST_IF, &value, sizeof value);
    if (result != 0) record_errno();
    return result;
}

// Any value other than socket_mode_non_blocking selects blocking. The current flags are read first
// so that the others are kept. If that read fails, the test stops before wanted, computed from -1,
// could be applied.
void socket_udp::set_socket_mode(int mode) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    mode_ = mode;
    const int flags = fcntl(handle_, F_GETFL, 0);
    const int wanted = mode == socket_mode_non_blocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (flags < 0 || fcntl(handle_, F_SETFL, wanted) != 0) {
        record_errno();
        log("SOCKET::socket_udp::set_socket_mode() - ioctlsocket() Failed.\nError: " + last_socket_error_name(),
            log_level_error);
    }
}

// The wish is stored before the system call, so create() can apply it to later descriptors even if
// this one refuses it or is closed.
void socket_udp::set_socket_shared(bool shared) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    shared_ = shared;
    const int value = shared ? 1 : 0;
    if (setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) != 0) {
        record_errno();
        log("SOCKET::socket_udp::set_socket_shared() - setsockopt() Failed, Error: " + last_socket_error_name(),
            log_level_error);
    }
}

int socket_udp::mode() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return mode_;
}

// Stays at -1 until a bind has succeeded, and returns to -1 when create() replaces the descriptor.
int socket_udp::bound_port() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return bound_port_;
}

// The text as given to bind(), so it is empty both when unbound and when bound to all interfaces;
// bound_port() tells the two apart.
std::string socket_udp::bound_address() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return bound_address_;
}

bool socket_udp::shared() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return shared_;
}

}  // namespace kesh::socket
