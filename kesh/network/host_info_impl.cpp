/*
 * Turns a host text into the address kept in address_, either unchanged or through the system
 * resolver, which can block the calling thread.
 */
#include "kesh/network/host_info.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace kesh::socket {

void host_info::resolve(const std::string& host) {
    const bool digits_and_dots =
        std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (digits_and_dots && std::count(host.begin(), host.end(), '.') == 3) {
        address_ = host;
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        address_ = "-1";
        return;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text);
    address_ = text;
    // Freed last, because sa points into this list.
    freeaddrinfo(found);
}

}  // namespace kesh::socket
