#pragma once

#include <string>

#include "kesh/network/socket.h"

namespace kesh::socket {

// Resolves a host text to a dotted IPv4 address.
class host_info : public network_object {
public:
    std::string name() const override { return "network.host_info"; }

    // A text of digits and dots holding exactly three dots is taken as is;
    // anything else is looked up (IPv4 only). address() is then the dotted
    // text of the first address found, or "-1" when the look-up failed.
    void resolve(const std::string& host);
    std::string address() const { return address_; }

private:
    std::string address_ = "-1";
};

}  // namespace kesh::socket
