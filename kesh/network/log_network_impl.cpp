#include "kesh/network/log_network.h"

namespace kesh {

mesh_log_network::mesh_log_network(log_manager& manager, std::uint16_t port)
    : network_(std::make_unique<mesh_network>(port)) {
    log_manager* target = &manager;
    listener_ = network_->connect(
        [target](const char* data, std::size_t length) { target->on_network_message(data, length); });
}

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
    log_manager::set_network_factory(
        [](log_manager& manager) -> std::unique_ptr<log_network> { return std::make_unique<mesh_log_network>(manager); });
}

}  // namespace kesh
