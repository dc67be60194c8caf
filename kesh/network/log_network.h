#pragma once

// Carries log records between stations: a mesh network on UDP port 55507
// whose received datagrams go to the log manager, and through which the log
// manager offers its own records.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kesh/log_manager.h"
#include "kesh/network/mesh_network.h"

namespace kesh {

inline constexpr std::uint16_t log_network_port = 55507;

// What one peer may have written per second; beyond it its datagrams are
// dropped until the next second.
struct log_network_limits {
    std::size_t bytes_per_second = 64 * 1024;
    std::size_t datagrams_per_second = 200;
    // Dropped datagrams are reported at most this often (the first drop at
    // once).
    std::int64_t drop_report_window_ms = 60000;
};

class mesh_log_network : public log_network {
public:
    // Hands the datagrams received on the port from enabled peers of the
    // network's table (none by default), within the limits, to
    // manager.on_network_message. The others are counted and reported in the
    // log at most once a minute (drop_report_window_ms): by the datagram
    // that follows the window, or by the log manager's next pass (tick) when
    // none comes.
    explicit mesh_log_network(log_manager& manager, std::uint16_t port = log_network_port,
                              log_network_limits limits = {});
    ~mesh_log_network() override;

    void start() override;
    void stop() override;
    bool has_destinations() const override;
    std::string node_name() const override;
    void send(const std::string& datagram) override;
    void tick() override;

    mesh_network& network() { return *network_; }

    // Datagrams dropped since start: from hosts outside the peer table, and
    // from peers past their limits.
    std::uint64_t dropped_from_strangers() const { return dropped_strangers_.load(); }
    std::uint64_t dropped_over_limit() const { return dropped_over_limit_.load(); }

private:
    struct host_budget {
        std::int64_t window_start_ms = 0;
        std::size_t bytes = 0;
        std::size_t datagrams = 0;
    };
    void on_datagram(log_manager& manager, const char* data, std::size_t length);
    // Reports the drops not reported yet, when the window allows.
    void report_drops(std::int64_t now);

    log_manager& manager_;
    log_network_limits limits_;
    // Receiver thread only; one entry per peer that sent (the table bounds them).
    std::map<std::string, host_budget> budgets_;
    std::atomic<std::uint64_t> dropped_strangers_{0};
    std::atomic<std::uint64_t> dropped_over_limit_{0};
    // The report's state, from the receiver thread and the writer's tick.
    std::mutex report_mutex_;
    std::uint64_t reported_strangers_ = 0;
    std::uint64_t reported_over_limit_ = 0;
    std::int64_t last_report_ms_ = 0;
    bool reported_ = false;
    std::string last_dropped_from_;
    std::unique_ptr<mesh_network> network_;
    std::unique_ptr<connection_base> listener_;
};

// Registers the mesh network as the log manager's transport for managers
// created afterwards (the process-wide one included). The program calls it
// once at start, before the first record is logged.
void install_log_network();

}  // namespace kesh
