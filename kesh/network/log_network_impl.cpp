/*
 * Feeds datagrams from known peers to the log manager and counts the rest. For each datagram the
 * receiver thread runs on_datagram, which checks the sender and charges that peer's budget before
 * passing the bytes on. report_drops turns the counts into a warning and is reached from there and
 * from tick. These may be different threads, so the counters are atomic and the report's state
 * sits behind report_mutex_.
 */
#include "kesh/network/log_network.h"

#include "kesh/timing/clocks.h"

namespace kesh {

mesh_log_network::mesh_log_network(log_manager& manager, std::uint16_t port, log_network_limits limits)
    : manager_(manager), limits_(limits), network_(std::make_unique<mesh_network>(port)) {
    log_manager* target = &manager;
    listener_ = network_->connect(
        [this, target](const char* data, std::size_t length) { on_datagram(*target, data, length); });
}

void mesh_log_network::on_datagram(log_manager& manager, const char* data, std::size_t length) {
    // The exchange has no authentication: the peer table is what says whose
    // records are wanted. Anyone else could otherwise fill the log folder
    // and the standard output, and sign lines with any station's name. A
    // peer is trusted: its records are taken with whatever station name they
    // carry, its own or another's.
    const std::string sender = network_->current_sender();
    const std::int64_t now = time_get_time();
    bool take = false;
    bool dropped = true;
    if (!network_->is_peer_address(sender)) {
        dropped_strangers_.fetch_add(1, std::memory_order_relaxed);
    } else {
        host_budget& b = budgets_[sender];
        // The window is fixed, not sliding: opened at 5000, it is renewed at 6000 but not at 5999.
        // A clock set back also renews it, or the peer would stay blocked until the clock caught
        // up.
        if (now - b.window_start_ms >= 1000 || now < b.window_start_ms) b = host_budget{now, 0, 0};
        // Both limits must hold. With 65000 of 65536 bytes used, 600 more are refused but 500
        // still fit, as refused datagrams are not charged.
        if (b.datagrams < limits_.datagrams_per_second && b.bytes + length <= limits_.bytes_per_second) {
            ++b.datagrams;
            b.bytes += length;
            take = true;
            dropped = false;
        } else {
            dropped_over_limit_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (take) manager.on_network_message(data, length);
    if (dropped) {
        std::lock_guard<std::mutex> lock(report_mutex_);
        last_dropped_from_ = sender;
    }
    report_drops(now);
}

void mesh_log_network::report_drops(std::int64_t now) {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(report_mutex_);
        const std::uint64_t strangers = dropped_strangers_.load(std::memory_order_relaxed);
        const std::uint64_t over = dropped_over_limit_.load(std::memory_order_relaxed);
        if (strangers == reported_strangers_ && over == reported_over_limit_) return;
        // A clock that went backwards lets the report through instead of silencing it for longer
        // than the window.
        if (reported_ && now - last_report_ms_ < limits_.drop_report_window_ms && now >= last_report_ms_) return;
        reported_ = true;
        last_report_ms_ = now;
        text = "log_network - port " + std::to_string(network_->port()) + " - dropped ";
        // The counters are running totals, so the text shows differences: 12 now and 10 reported
        // before gives 2.
        text += std::to_string(strangers - reported_strangers_) + " datagram(s) from hosts outside the peer table and ";
        text += std::to_string(over - reported_over_limit_) + " from peers past their limit (last from " +
                last_dropped_from_ + ")";
        reported_strangers_ = strangers;
        reported_over_limit_ = over;
    }
    // Logged after the lock is released, so a call that led back into report_drops would not lock
    // report_mutex_ twice.
    manager_.add_message(text, log_level_warning, "network.log");
}

void mesh_log_network::tick() { report_drops(time_get_time()); }

mesh_log_network::~mesh_log_network() {
    // The listener goes first, so no datagram reaches the manager any more.
    listener_.reset();
    network_.reset();
}

void mesh_log_network::start() { network_->start(); }

void mesh_log_network::stop() { network_->stop(); }

bool mesh_log_network::has_destinations() const { return network_->has_destinations(); }

std::string mesh_log_network::node_name() const { return network_->get_local_name(); }

void mesh_log_network::send(const std::string& datagram) { network_->send(datagram.data(), datagram.size()); }

void install_log_network() {
    // The factory captures nothing, so it can outlive this call; port and limits keep their
    // defaults.
    log_manager::set_network_factory(
        [](log_manager& manager) -> std::unique_ptr<log_network> { return std::make_unique<mesh_log_network>(manager); });
}

}  // namespace kesh
