#include "kesh/network/mesh_network.h"

#include <chrono>
#include <system_error>

#include "kesh/log.h"
#include "kesh/system/signal_stack.h"
#include "kesh/throttle.h"
#include "kesh/timing/clocks.h"

namespace kesh {

// ---------------------------------------------------------------------------
// packet_queue

void packet_queue::push(std::string packet) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        packets_.push_back(std::move(packet));
    }
    cv_.notify_one();
}

bool packet_queue::pop(std::string& out, std::int64_t wait_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(wait_ms < 0 ? 0 : wait_ms),
                      [this] { return !packets_.empty(); })) {
        out.clear();
        return false;
    }
    out = std::move(packets_.front());
    packets_.pop_front();
    return true;
}

std::size_t packet_queue::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t n = packets_.size();
    packets_.clear();
    return n;
}

std::size_t packet_queue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_.size();
}

// ---------------------------------------------------------------------------
// mesh_network

namespace {

// One last-report time per place, shared by every network of the process.
throttled_report oversized_report;
throttled_report reception_error_report;

// The network whose receiver or sender thread this is, if any.
thread_local const mesh_network* t_own_network = nullptr;
}  // namespace

mesh_network::mesh_network(std::uint16_t port) : port_(port) {}

mesh_network::~mesh_network() { stop(); }

std::string mesh_network::receiver_thread_name() const {
    std::lock_guard<std::recursive_mutex> lock(peer_mutex_);
    return "mesh_network::receiver_thread() - " + group_ + ":" + std::to_string(port_);
}

std::thread mesh_network::make_thread(std::function<void()> body) { return std::thread(std::move(body)); }

bool mesh_network::start() {
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycle_mutex_);
    if (sender_thread_.joinable()) return true;
    const int size = static_cast<int>(effective_buffer_size());

    send_socket_ = std::make_unique<socket::socket_udp>(socket::socket_mode_blocking);
    send_socket_->set_socket_mode(socket::socket_mode_non_blocking);
    send_socket_->set_send_buffer_size(size);
    stopping_ = false;
    {
        // From here on a peer-table change updates the sender's destinations
        // (a listener of the receiver started below may make one before this
        // start has stored the threads' handles).
        std::lock_guard<std::mutex> lock(sender_mutex_);
        destinations_ = destinations();
        has_destinations_ = !destinations_.empty();
        sender_active_ = true;
    }
    try {
        sender_thread_ = make_thread([this] { sender_thread(); });
    } catch (const std::system_error& e) {
        log_error << "mesh_network::start() - the sender thread could not be started: " << e.what();
        {
            std::lock_guard<std::mutex> lock(sender_mutex_);
            sender_active_ = false;
            has_destinations_ = false;
        }
        send_socket_.reset();
        return false;
    }

    auto socket = std::make_unique<socket::socket_udp>(socket::socket_mode_blocking);
    socket->set_socket_shared(true);
    (void)socket->set_receive_buffer_size(size);
    socket->bind(port_, get_peer_address(get_local_name()));
    {
        // Placed under the peer mutex, which a membership update holds while
        // it looks at the socket.
        std::lock_guard<std::recursive_mutex> lock(peer_mutex_);
        receive_socket_ = std::move(socket);
    }
    receiver_stopping_ = false;
    try {
        receiver_thread_ = make_thread([this] { receiver_thread(); });
    } catch (const std::system_error& e) {
        log_error << "mesh_network::start() - the receiver thread could not be started: " << e.what();
        stop();
        return false;
    }
    return true;
}

bool mesh_network::stop() {
    // (Asked of the calling thread itself: the handles may be in the making
    // by a start on another thread.)
    if (t_own_network == this) {
        KESH_ASSERT_MSG(false, "mesh_network::stop() called from one of its own threads");
        return false;
    }

    std::lock_guard<std::recursive_mutex> lifecycle(lifecycle_mutex_);
    const bool was_running = sender_thread_.joinable();
    if (was_running) {
        stopping_ = true;
        packet_queue_.push(std::string());
        sender_thread_.join();
        {
            std::lock_guard<std::mutex> lock(sender_mutex_);
            sender_active_ = false;
        }
        send_socket_->close();
        send_socket_.reset();
        // No sender any more: refuse new packets before dropping the waiting
        // ones, so that none is left behind for a later start.
        has_destinations_ = false;
        packet_queue_.clear();
        stopping_ = false;
    }
    if (receiver_thread_.joinable()) {
        receiver_stopping_ = true;
        receive_socket_->close();
        receiver_thread_.join();
    }
    if (receive_socket_) {
        // Taken away under the peer mutex, since a peer-table change on
        // another thread looks at the socket to update the membership; freed
        // outside it, as freeing logs.
        std::unique_ptr<socket::socket_udp> old;
        {
            std::lock_guard<std::recursive_mutex> lock(peer_mutex_);
            old = std::move(receive_socket_);
            joined_ = false;
            joined_group_.clear();
        }
    }
    return was_running;
}

void mesh_network::send(const void* data, std::size_t length) {
    if (!has_destinations_.load()) return;
    packet_queue_.push(std::string(static_cast<const char*>(data), length));
}

std::unique_ptr<connection_base> mesh_network::connect(listener l) { return listeners_.connect(std::move(l)); }

std::string mesh_network::get_local_name() const {
    std::lock_guard<std::recursive_mutex> lock(peer_mutex_);
    return local_name_;
}

bool mesh_network::is_peer_address(const std::string& address) const {
    if (address.empty()) return false;
    std::lock_guard<std::recursive_mutex> lock(peer_mutex_);
    for (const auto& [name, peer] : peers_) {
        if (name != local_name_ && !peer.disabled && peer.address == address) return true;
    }
    return false;
}

std::string mesh_network::get_peer_address(const std::string& node_name) const {
    std::lock_guard<std::recursive_mutex> lock(peer_mutex_);
    auto it = peers_.find(node_name);
    return it == peers_.end() ? std::string() : it->second.address;
}

void mesh_network::set_peers(const std::string& group, const std::string& local_name,
                             const std::map<std::string, mesh_peer>& peers) {
    // Held across the change and its notification, so that a start or stop
    // on another thread sees either the old table or the new one together
    // with the threads it made or joined. A listener (on the receiver
    // thread) does not take it: a stop waiting for that thread holds it, and
    // so may a start that has not yet stored the handles. The notification
    // looks at no handle: the sender's flag and the receive socket are
    // guarded by mutexes of their own.
    std::unique_lock<std::recursive_mutex> lifecycle(lifecycle_mutex_, std::defer_lock);
    if (t_own_network != this) lifecycle.lock();
    {
        std::lock_guard<std::recursive_mutex> lock(peer_mutex_);
        group_ = group;
        local_name_ = local_name;
        peers_ = peers;
    }
    notify_peers_changed();
}

void mesh_network::notify_peers_changed() {
    {
        std::lock_guard<std::mutex> lock(sender_mutex_);
        if (sender_active_) {
            destinations_ = destinations();
            has_destinations_ = !destinations_.empty();
        }
    }
    update_membership();  // nothing without a receive socket
}

std::vector<std::string> mesh_network::destinations() const {
    std::lock_guard<std::recursive_mutex> lock(peer_mutex_);
    std::vector<std::string> out;
    auto own = peers_.find(local_name_);
    if (own == peers_.end()) return out;
    for (const std::string& link : own->second.links) {
        auto peer = peers_.find(link);
        if (peer == peers_.end() || peer->second.disabled || peer->second.address.empty()) continue;
        out.push_back(peer->second.address);
    }
    return out;
}

void mesh_network::update_membership() {
    std::lock_guard<std::recursive_mutex> lock(peer_mutex_);
    if (!receive_socket_) return;
    const std::string own_address = get_peer_address(local_name_);
    if (joined_ && joined_group_ != group_) {
        receive_socket_->leave_multicast_group(joined_group_, own_address);
        joined_ = false;
        joined_group_.clear();
    }
    if (!joined_ && !group_.empty()) {
        if (receive_socket_->join_multicast_group(group_, own_address) == 0) {
            joined_ = true;
            joined_group_ = group_;
        }
    }
}

void mesh_network::receiver_thread() {
    t_own_network = this;
    install_thread_signal_stack();
    const std::string name = receiver_thread_name();
    update_membership();
    receiving_ = true;

    const std::int64_t size = effective_buffer_size();
    std::vector<char> buffer(static_cast<std::size_t>(size), 0);
    socket::socket_udp& sock = *receive_socket_;
    for (;;) {
        const int n = sock.receive(buffer.data(), static_cast<int>(size));
        if (n > 0) {
            current_sender_ = sock.get_last_sender_address();
            listeners_.emit(static_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) continue;  // an empty datagram carries nothing; keep listening
        const int error = socket::last_socket_error();
        if (error == socket::error_msgsize) {
            oversized_report.add(name + " - Packet is too big (>" + std::to_string(size) + ") - Dropped.",
                                 log_level_error, "", 5000);
            continue;
        }
        // The socket was closed by stop(): leave without a message.
        if (receiver_stopping_.load() || !sock.is_open()) break;
        // A signal interrupted the wait on a socket that is still open.
        if (error == socket::error_intr) continue;
        // Anything else (a transient error such as a full buffer or an ICMP
        // report) is reported and reception goes on. The first report reads
        // exactly as a single failure; later ones, at most one per window,
        // carry the note that the failure may have repeated.
        const std::string text = name + " - Network reception error: " + socket::socket_error_name(error);
        const bool first = reception_error_report.never_reported();
        if (reception_error_report.should_report(time_get_time(), 5000)) {
            detail::commit_log_record(first ? text : text + throttled_report_note, log_level_error, "");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    receiving_ = false;
}

void mesh_network::sender_thread() {
    t_own_network = this;
    install_thread_signal_stack();
    std::string packet;
    while (packet_queue_.pop(packet)) {
        if (stopping_.load()) break;
        std::lock_guard<std::mutex> lock(sender_mutex_);
        for (const std::string& address : destinations_) {
            send_socket_->send(packet.data(), packet.size(), port_, address);
        }
    }
}

}  // namespace kesh
