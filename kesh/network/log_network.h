#pragma once

// Carries log records between stations: a mesh network on UDP port 55507
// whose received datagrams go to the log manager, and through which the log
// manager offers its own records.

#include <cstdint>
#include <memory>
#include <string>

#include "kesh/log_manager.h"
#include "kesh/network/mesh_network.h"

namespace kesh {

inline constexpr std::uint16_t log_network_port = 55507;

class mesh_log_network : public log_network {
public:
    // Hands every datagram received on the port to manager.on_network_message.
    explicit mesh_log_network(log_manager& manager, std::uint16_t port = log_network_port);
    ~mesh_log_network() override;

    void start() override;
    void stop() override;
    bool has_destinations() const override;
    std::string node_name() const override;
    void send(const std::string& datagram) override;

    mesh_network& network() { return *network_; }

private:
    std::unique_ptr<mesh_network> network_;
    std::unique_ptr<connection_base> listener_;
};

// Registers the mesh network as the log manager's transport for managers
// created afterwards (the process-wide one included). The program calls it
// once at start, before the first record is logged.
void install_log_network();

}  // namespace kesh
