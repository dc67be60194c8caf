#pragma once

// Small text messages between stations over UDP on one port.
//
// A receiver thread hands every datagram that arrives on the port to the
// connected listeners (on the receiver thread, one after the other); a sender
// thread drains a queue of outgoing packets towards the destinations, which
// are the addresses of the enabled peers that the own node links to. With an
// empty peer table (the usual case) there are no destinations, send() queues
// nothing, and every datagram on the port is received from any sender.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kesh/network/socket.h"
#include "kesh/signal.h"

namespace kesh {

// Outgoing packets. push never blocks and never loses a packet, however many
// are waiting; pop waits until one is there.
class packet_queue {
public:
    static constexpr std::int64_t default_wait_ms = 2147483647;

    void push(std::string packet);
    // Waits at most `wait_ms` for a packet and takes the one at the front.
    // False (and an empty packet) on time-out.
    bool pop(std::string& out, std::int64_t wait_ms = default_wait_ms);
    // Drops every waiting packet; returns how many were dropped.
    std::size_t clear();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> packets_;
};

struct mesh_peer {
    std::string name;
    std::string address;
    bool disabled = false;
    std::set<std::string> links;  // node names this node sends to
};

class mesh_network {
public:
    using listener = std::function<void(const char* data, std::size_t length)>;

    explicit mesh_network(std::uint16_t port);
    virtual ~mesh_network();
    mesh_network(const mesh_network&) = delete;
    mesh_network& operator=(const mesh_network&) = delete;

    // Opens both sockets and starts both threads; does nothing when already
    // started. Returns false when a thread could not be started (reported in
    // the log; the network is then left stopped).
    bool start();
    // Stops both threads and closes both sockets; returns whether the sender
    // was running. Must not be called from a listener. start, stop and
    // set_peers may be called from different threads: they take turns.
    bool stop();

    // Queues a copy of the bytes for the destinations; nothing when there are
    // none.
    void send(const void* data, std::size_t length);
    bool has_destinations() const { return has_destinations_.load(); }

    // Connects a listener; destroying the returned handle disconnects it
    // (waiting for a dispatch in progress on another thread). The handle may
    // outlive the network.
    std::unique_ptr<connection_base> connect(listener l);

    // Dotted address of the sender of the datagram being handed to the
    // listeners; meaningful only inside a listener.
    std::string current_sender() const { return current_sender_; }
    // Whether the address is that of an enabled peer in the table other than
    // the own node.
    bool is_peer_address(const std::string& address) const;

    std::string get_local_name() const;
    std::string get_peer_address(const std::string& node_name) const;

    // Replaces the group, the own node name and the peer table, and lets the
    // running threads update their membership and destinations. May be called
    // from any thread (not from a listener), also while another thread starts
    // or stops the network.
    void set_peers(const std::string& group, const std::string& local_name,
                   const std::map<std::string, mesh_peer>& peers);

    std::uint16_t port() const { return port_; }
    // Socket and receive buffer size; 0 means 32768, and sizes are capped at
    // 64 MiB. Takes effect at start().
    void set_buffer_size(std::int64_t bytes) { buffer_size_ = bytes; }
    std::int64_t effective_buffer_size() const {
        constexpr std::int64_t cap = std::int64_t{64} << 20;
        return buffer_size_ > 0 ? (buffer_size_ < cap ? buffer_size_ : cap) : 32768;
    }

    bool is_receiving() const { return receiving_.load(); }
    // Name of the receiver thread: "mesh_network::receiver_thread() - <group>:<port>".
    std::string receiver_thread_name() const;
    packet_queue& queue() { return packet_queue_; }

protected:
    // Starts one of the two threads; raises std::system_error when the system
    // cannot make one (start() reports it).
    virtual std::thread make_thread(std::function<void()> body);

private:
    void receiver_thread();
    void sender_thread();
    void update_membership();
    std::vector<std::string> destinations() const;
    void notify_peers_changed();

    signal<const char*, std::size_t> listeners_;
    // Held by start, stop and set_peers for their whole run: the thread
    // handles and sockets change only under it. Never taken by the network's
    // own threads.
    std::recursive_mutex lifecycle_mutex_;
    mutable std::recursive_mutex peer_mutex_;
    std::thread sender_thread_;
    std::unique_ptr<socket::socket_udp> send_socket_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> has_destinations_{false};
    packet_queue packet_queue_;
    std::thread receiver_thread_;
    std::unique_ptr<socket::socket_udp> receive_socket_;
    std::atomic<bool> receiver_stopping_{false};
    std::atomic<bool> receiving_{false};
    bool joined_ = false;
    std::string joined_group_;
    std::uint16_t port_;
    std::string group_;
    std::string local_name_;
    std::map<std::string, mesh_peer> peers_;
    std::map<std::string, std::string> aliases_;
    std::int64_t buffer_size_ = 0;
    std::string current_sender_;  // written and read on the receiver thread only
    // Guards destinations_ and sender_active_ (set while a sender thread is
    // started or running: peer-table changes then update its destinations).
    std::mutex sender_mutex_;
    std::vector<std::string> destinations_;
    bool sender_active_ = false;
};

}  // namespace kesh
