#pragma once

// UDP sockets for the rest of the system.
//
// Every failing system call is written to the log under the object's channel
// name ("network.socket", "network.socket.udp") together with the name of the
// error, and turned into a return value; nothing here throws.
//
// Error codes are the Winsock numbers (10004 interrupted, 10035 would block,
// 10040 message too big, ...): the system's errno is mapped to them right
// after the failing call and kept per thread, see last_socket_error().
//
// Closing a socket from one thread while another thread is blocked in
// socket_udp::receive on it wakes that receive, which then returns -1 with the
// error 10004. The descriptor is released only after the receiving thread has
// left the system call, so it cannot be reused underneath it.

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <mutex>
#include <string>

#include "kesh/log_level.h"

namespace kesh::socket {

// Winsock error numbers used by this layer.
inline constexpr int error_intr = 10004;
inline constexpr int error_acces = 10013;
inline constexpr int error_fault = 10014;
inline constexpr int error_inval = 10022;
inline constexpr int error_pipe = 10032;
inline constexpr int error_wouldblock = 10035;
inline constexpr int error_inprogress = 10036;
inline constexpr int error_notsock = 10038;
inline constexpr int error_msgsize = 10040;
inline constexpr int error_opnotsupp = 10045;
inline constexpr int error_addrinuse = 10048;
inline constexpr int error_addrnotavail = 10049;
inline constexpr int error_netdown = 10050;
inline constexpr int error_netunreach = 10051;
inline constexpr int error_netreset = 10052;
inline constexpr int error_connaborted = 10053;
inline constexpr int error_connreset = 10054;
inline constexpr int error_nobufs = 10055;
inline constexpr int error_isconn = 10056;
inline constexpr int error_notconn = 10057;
inline constexpr int error_shutdown = 10058;
inline constexpr int error_timedout = 10060;
inline constexpr int error_connrefused = 10061;
inline constexpr int error_hostunreach = 10065;
inline constexpr int error_notinitialised = 10093;

// Socket type given to socket::socket: 1 is a UDP datagram socket.
inline constexpr int socket_type_udp = 1;
// socket_udp mode: 1 is non-blocking, anything else blocking.
inline constexpr int socket_mode_non_blocking = 1;
inline constexpr int socket_mode_blocking = 0;

// Process-wide recursive mutex guarding the user count.
std::recursive_mutex& socket_mutex();

// Reference-counted start and end of the socket layer. start() logs
// "SOCKET::start() - WSAStartup() successful" for the first user; end() logs
// "SOCKET::end() - WSACleanup() successful" when the last user goes.
bool start();
void end();
// Number of live users (sockets) of the socket layer.
int wsa_user_count();

// Winsock error number for an errno value (0 for 0).
int errno_to_socket_error(int err);

// "KESH_SOCKET_ERROR_..." for the known codes; any other code gives
// "WSA_UNKNOWN_ERROR : <code>" and prints "Default error : <code>\n" on
// standard output.
std::string socket_error_name(int code);

// Error number of the last failing socket call of the calling thread.
int last_socket_error();
void set_last_socket_error(int code);
// socket_error_name(last_socket_error()).
std::string last_socket_error_name();

// While one lives, the socket layer adds no log records on the thread that
// made it: a caller that retries a failing call reports the failures itself,
// throttled, instead of one record per try.
class quiet_socket_reports {
public:
    quiet_socket_reports();
    ~quiet_socket_reports();
    quiet_socket_reports(const quiet_socket_reports&) = delete;
    quiet_socket_reports& operator=(const quiet_socket_reports&) = delete;

private:
    bool previous_;
};

// Base of everything that logs under a channel name.
class network_object {
public:
    network_object() = default;
    network_object(const network_object&) = delete;
    network_object& operator=(const network_object&) = delete;
    virtual ~network_object() = default;

    // Channel (module) name of this object's log records.
    virtual std::string name() const = 0;

    // Adds a record with the text and level under name(), stamped now, with
    // an empty server name.
    void log(const std::string& text, log_level level);

private:
    std::recursive_mutex log_mutex_;
};

class socket : public network_object {
public:
    // Starts the socket layer and opens a socket of the type (1 = UDP, with
    // SO_BROADCAST set).
    explicit socket(int type);
    ~socket() override;

    std::string name() const override { return "network.socket"; }

    // Closes the socket and opens a fresh one of the same type.
    virtual void create();

    // Closes the socket. A receive blocked on it in another thread returns
    // -1 (error 10004) before the descriptor is released. A failing system
    // close is logged; the socket is closed afterwards all the same. Closing
    // a closed socket does nothing.
    void close();

    // SO_SNDBUF / SO_RCVBUF. The send size logs a failure and returns false.
    bool set_send_buffer_size(int bytes);
    bool set_receive_buffer_size(int bytes);
    // The receive size past the system's cap where the process may do that
    // (SO_RCVBUFFORCE); otherwise as set_receive_buffer_size.
    bool set_receive_buffer_size_beyond_cap(int bytes);
    // SO_RCVTIMEO: a blocking receive that gets nothing for `ms` milliseconds
    // fails with 10035 (0: waits for ever). Kept until the socket is made
    // again (create, bind to another port).
    bool set_receive_timeout(int ms);

    bool is_open() const;
    // The system descriptor, -1 when closed.
    int handle() const;
    std::string remote_address() const;
    int type() const { return type_; }

protected:
    // Opens a fresh descriptor of type_ (the previous one must be closed).
    // Caller holds mutex_.
    void open_handle();

    mutable std::recursive_mutex mutex_;
    int handle_ = -1;
    std::string remote_address_;
    int type_ = socket_type_udp;

    // Receives in progress on handle_; guarded by receive_mutex_, which is
    // never held across a system call.
    std::mutex receive_mutex_;
    std::condition_variable receive_cv_;
    int receives_in_flight_ = 0;
    // Raised each time close() shuts the descriptor down; a receive that sees
    // it change while blocked reports 10004.
    unsigned close_generation_ = 0;
};

class socket_udp : public socket {
public:
    // Opens an unbound blocking socket; `mode` is stored but not applied.
    explicit socket_udp(int mode = socket_mode_blocking);
    ~socket_udp() override;

    std::string name() const override { return "network.socket.udp"; }

    // Closes and opens a fresh socket (blocking, no multicast interface);
    // address reuse is applied again when it was asked for. Unbound after.
    void create() override;

    // Binds to the port on the address (any address when empty). When already
    // bound to the same port and address, keeps the socket. Otherwise opens a
    // fresh socket and binds it. Returns whether the socket is bound so; a
    // failed bind leaves the socket unbound (bound_port() == -1).
    bool bind(int port, const std::string& address);

    // Sends one datagram. Returns the length sent, -1 when the socket would
    // block, and 0 for an empty host, a host that does not parse, or a failed
    // send (reported in the log). A host without a "." is resolved first.
    int send(const void* bytes, std::size_t length, int port, const std::string& host);
    int send_string(const std::string& payload, int port, const std::string& host);
    // Sends each payload as one datagram to the same host and port, many per
    // system call. Returns how many were sent whole, in order: it stops at
    // the first that would block; a failed one is skipped and reported once
    // per call, as send reports it, except that failures other than an
    // unreachable network or host are reported at most once per 5 s for the
    // process (a sender that retries every cycle does not fill the log).
    std::size_t send_many(const std::string* payloads, std::size_t count, int port, const std::string& host);
    // Makes the port on the host (an address) the socket's fixed destination
    // (connect): sends there, by send_many and send, then take the route the
    // socket keeps instead of looking one up for every datagram, which for a
    // multicast group is most of what a datagram costs the system. Set the
    // multicast interface first. The socket then takes datagrams from that
    // address only. Until the socket is made again; false when it fails
    // (sends then go as before).
    bool set_destination(int port, const std::string& host);

    // Receives one datagram of at most `size` bytes. Returns its length, 0 for
    // an empty datagram, or -1 on failure with last_socket_error() set: 10035
    // when a non-blocking socket has nothing, 10040 when the datagram was
    // longer than the buffer (the first `size` bytes are in the buffer and the
    // rest is lost), 10004 when the socket was closed by another thread.
    // Logs nothing.
    int receive(void* buffer, int size);
    // Receives up to `count` datagrams in one system call: waits for the
    // first as receive does, then takes those already queued without
    // waiting. Datagram i lands at buffer + i * size, its length in
    // lengths[i] (its real length, which is larger than `size` when it was
    // cut). Returns how many arrived, or -1 as receive does.
    int receive_many(char* buffer, int size, int count, int* lengths);

    // Dotted text of the sender of the last datagram received.
    std::string get_last_sender_address() const;

    // IP_ADD_MEMBERSHIP / IP_DROP_MEMBERSHIP on the interface address (any
    // interface when empty). Return the setsockopt result (0 on success).
    int join_multicast_group(const std::string& group, const std::string& interface_address);
    int leave_multicast_group(const std::string& group, const std::string& interface_address);
    // IP_MULTICAST_IF (the system's choice for an empty address). Logs nothing.
    int set_multicast_interface(const std::string& address);

    // Takes, from then on, only datagrams sent to the group address that
    // arrived on the interface of that number (any interface for 0); the
    // others (unicast ones, or the group's from another network) are dropped
    // by receive and receive_many, which go on waiting, and counted. A call
    // reads past at most 256 such reads; then it ends as a non-blocking socket
    // with nothing does (-1, 10035), so that a flood of them cannot hold a
    // caller's loop. An empty group takes everything again. Kept when the
    // socket is made again.
    bool set_arrival_filter(const std::string& group, int interface_index);
    // Datagrams dropped by the arrival filter since the socket object was made.
    std::uint64_t filtered_count() const { return filtered_.load(std::memory_order_relaxed); }

    // Stores the mode and applies it (1 non-blocking, else blocking).
    void set_socket_mode(int mode);
    // Stores the flag and applies SO_REUSEADDR.
    void set_socket_shared(bool shared);

    int mode() const;
    int bound_port() const;
    std::string bound_address() const;
    bool shared() const;

private:
    // receive and receive_many for one system call; -2 when the filter took
    // every datagram of it.
    int receive_once(void* buffer, int size);
    int receive_many_once(char* buffer, int size, int count, int* lengths);
    bool apply_pktinfo();

    // Whether a send to this address and port may leave the address out.
    bool sends_to_destination(in_addr_t address, int port) const {
        return destination_handle_ >= 0 && destination_handle_ == handle_ && address == destination_address_ &&
               port == destination_port_;
    }

    int mode_ = socket_mode_blocking;
    // The destination set by set_destination, for the descriptor it was set on.
    int destination_handle_ = -1;
    in_addr_t destination_address_ = 0;  // network order
    int destination_port_ = -1;
    in_addr_t filter_group_ = 0;  // network order; 0: no filter
    int filter_index_ = 0;
    std::atomic<std::uint64_t> filtered_{0};
    sockaddr_in last_sender_{};
    int bound_port_ = -1;
    bool shared_ = false;
    std::string bound_address_;
};

}  // namespace kesh::socket
