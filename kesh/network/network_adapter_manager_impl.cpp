/*
 * Reads the machine's IPv4 addresses into a list of records, picks records out of it, and converts
 * between dotted text and 32-bit numbers. A reader function returns the raw interfaces and
 * addresses, refresh() turns each address into one record with derived broadcast and network, and
 * the lookups search the finished list. The process-wide manager goes through a replaceable reader
 * with its own mutex, separate from the list mutex that refresh() and the lookups take. A manager
 * made directly stays empty until refresh() is called.
 */
#include "kesh/network/network_adapter_manager.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "kesh/log.h"

namespace kesh::socket {
namespace {

// Guards replaced_reader only; the list inside a manager has its own mutex.
std::mutex reader_mutex;
adapter_reader replaced_reader;

// Reads a dotted text: exactly four "."-separated octets once empty octets
// are dropped, each of digits only and at most 255. Allocates nothing.
bool parse_ipv4(const std::string& text, std::uint32_t& value) {
    std::uint32_t result = 0;
    int octets = 0;
    int octet = -1;  // value of the octet being read, -1 between octets
    for (char c : text) {
        if (c == '.') {
            if (octet >= 0) {
                result = result * 256u + static_cast<std::uint32_t>(octet);
                ++octets;
                octet = -1;
            }
            continue;
        }
        // The octet count is tested at a digit, not at a dot, so "1.2.3.4." passes while
        // "1.2.3.4.5" fails at the 5.
        if (c < '0' || c > '9' || octets == 4) return false;
        octet = (octet < 0 ? 0 : octet * 10) + (c - '0');
        // Testing after each digit also keeps octet below 2560, so a long run of digits cannot
        // overflow the int.
        if (octet > 255) return false;
    }
    // A text that does not end in a dot still has its last octet pending here.
    if (octet >= 0) {
        result = result * 256u + static_cast<std::uint32_t>(octet);
        ++octets;
    }
    if (octets != 4) return false;
    // Written only on success; a rejected text leaves the caller's value as it was.
    value = result;
    return true;
}

std::string address_text(const sockaddr* sa) {
    if (sa == nullptr || sa->sa_family != AF_INET) return "0.0.0.0";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    return text;
}

// The interface's MTU (0 when it cannot be read), asked of the network
// namespace the process is in.
int interface_mtu(const std::string& name) {
    // ifr_name holds IFNAMSIZ bytes including the terminator, so a name of that length or more
    // does not fit.
    if (name.empty() || name.size() >= IFNAMSIZ) return 0;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    // Zeroed first, because the memcpy below copies the name without its terminator.
    ifreq request{};
    std::memcpy(request.ifr_name, name.data(), name.size());
    const int mtu = ::ioctl(fd, SIOCGIFMTU, &request) == 0 ? request.ifr_mtu : 0;
    ::close(fd);
    return mtu > 0 ? mtu : 0;
}

}  // namespace

bool is_ipv4(const std::string& text) {
    if (text.empty() || text == "0.0.0.0") return false;
    std::uint32_t value = 0;
    return parse_ipv4(text, value);
}

std::uint32_t ipv4_to_uint(const std::string& text) {
    if (!is_ipv4(text)) return 0;
    std::uint32_t value = 0;
    parse_ipv4(text, value);
    return value;
}

std::string uint_to_ipv4(std::uint32_t n) {
    return std::to_string((n >> 24) & 255u) + "." + std::to_string((n >> 16) & 255u) + "." +
           std::to_string((n >> 8) & 255u) + "." + std::to_string(n & 255u);
}

adapter make_loopback_adapter() {
    adapter a;
    a.name = "localhost";
    a.ip = "127.0.0.1";
    a.mask = "255.255.255.255";
    a.broadcast = "127.0.0.1";
    a.network = 2130706433u;
    return a;
}

adapter make_adapter(const std::string& name, const std::string& adapter_name, const std::string& mac,
                     const std::string& ip, const std::string& mask) {
    adapter a;
    a.name = name;
    a.adapter_name = adapter_name;
    a.mac = mac;
    a.ip = ip;
    a.mask = mask;
    const std::uint32_t ip_n = ipv4_to_uint(ip);
    const std::uint32_t mask_n = ipv4_to_uint(mask);
    a.broadcast = uint_to_ipv4(ip_n | ~mask_n);
    a.network = ip_n & mask_n;
    return a;
}

std::string format_mac(const std::vector<std::uint8_t>& hardware_address) {
    if (hardware_address.empty()) return {};
    std::string text;
    const std::size_t n = hardware_address.size() < 6 ? hardware_address.size() : 6;
    for (std::size_t i = 0; i < n; ++i) {
        // Two hex digits and the terminator need three bytes.
        char part[4];
        std::snprintf(part, sizeof part, "%02x", hardware_address[i]);
        if (i > 0) text += ":";
        text += part;
    }
    return text + "\n";
}

std::optional<std::vector<system_adapter>> read_system_adapters() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<system_adapter> adapters;
    // The returned reference points into the vector and holds only until the next push_back, so
    // use it at once. Index and MTU are asked for once per interface, when its first address turns
    // up.
    auto find_or_add = [&adapters](const std::string& name) -> system_adapter& {
        for (system_adapter& a : adapters) {
            if (a.adapter_name == name) return a;
        }
        system_adapter a;
        a.description = name;
        a.adapter_name = name;
        a.index = static_cast<int>(::if_nametoindex(name.c_str()));
        a.mtu = interface_mtu(name);
        adapters.push_back(a);
        return adapters.back();
    };
    // Addresses first, in the system's order.
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // getifaddrs may give entries without an address, so the pointer is tested before the
        // family is read.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || i->ifa_name == nullptr) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        // An interface enters the list only through an IPv4 address; one without any is left out.
        find_or_add(i->ifa_name).addresses.emplace_back(address_text(i->ifa_addr), address_text(i->ifa_netmask));
    }
    // Then the hardware addresses of the adapters found.
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET || i->ifa_name == nullptr) continue;
        for (system_adapter& a : adapters) {
            // The first link-level entry that gives a non-empty address wins.
            if (a.adapter_name != i->ifa_name || !a.hardware_address.empty()) continue;
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
            // sll_addr has room for 8 bytes, so the reported length is capped to that.
            a.hardware_address.assign(ll->sll_addr, ll->sll_addr + (ll->sll_halen < 8 ? ll->sll_halen : 8));
        }
    }
    // Names and addresses were copied into strings and vectors, so nothing in the result points
    // into the freed list.
    freeifaddrs(list);
    return adapters;
}

void set_adapter_reader(adapter_reader reader) {
    std::lock_guard<std::mutex> lock(reader_mutex);
    replaced_reader = std::move(reader);
}

namespace {
std::optional<std::vector<system_adapter>> read_with_current_reader() {
    // Copied under the lock but called outside it, so a slow reader does not block
    // set_adapter_reader. The lookup happens at each refresh, so a replacement takes effect at the
    // next one.
    adapter_reader reader;
    {
        std::lock_guard<std::mutex> lock(reader_mutex);
        reader = replaced_reader;
    }
    return reader ? reader() : read_system_adapters();
}
}  // namespace

network_adapter_manager& network_adapter_manager::instance() {
    // Made and filled once, under the creation guard of the static.
    static network_adapter_manager manager(read_with_current_reader);
    // Later calls skip this initialiser, and threads arriving during the first fill wait for it. A
    // reader must not call instance() itself, as that would re-enter the initialisation.
    static const bool filled = (manager.refresh(), true);
    (void)filled;
    return manager;
}

network_adapter_manager::network_adapter_manager(adapter_reader reader) : reader_(std::move(reader)) {}

void network_adapter_manager::refresh() {
    // Held across the read and the rebuild, so other threads wait and do not see a half-filled
    // list.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    adapters_.clear();
    // A manager with an empty reader is treated like a failed read.
    std::optional<std::vector<system_adapter>> system = reader_ ? reader_() : std::nullopt;
    if (!system) {
        adapters_.push_back(make_loopback_adapter());
        log_error << "Socket::Adapters Error - GetAdaptersInfo() Failed - Could not get Network Inferfaces "
                     "Informations";
        return;
    }
    bool has_loopback = false;
    for (const system_adapter& sa : *system) {
        const std::string mac = format_mac(sa.hardware_address);
        for (const auto& [ip, mask] : sa.addresses) {
            adapter a = make_adapter(sa.description, sa.adapter_name, mac, ip, mask);
            a.index = sa.index;
            a.mtu = sa.mtu;
            if (a.ip.find("127.0.0.1") != std::string::npos) has_loopback = true;
            log_debug("") << "Socket::Adapter : " << a.adapter_name << "\nName: " << a.name << "\nMAC: " << a.mac
                          << "\nIP: " << a.ip << "\nMask: " << a.mask << "\nBroadcast: " << a.broadcast;
            adapters_.push_back(std::move(a));
        }
    }
    // Appended last, after the system's records.
    if (!has_loopback) adapters_.push_back(make_loopback_adapter());
}

std::vector<adapter> network_adapter_manager::get_adapters() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return adapters_;
}

std::size_t network_adapter_manager::size() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return adapters_.size();
}

bool network_adapter_manager::find_by_network(std::uint32_t network, adapter& out) const {
    // Records whose address or mask is not valid have network 0, so 0 cannot serve as a key.
    if (network == 0) return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const adapter& a : adapters_) {
        if (a.network == network) {
            out = a;
            return true;
        }
    }
    return false;
}

bool network_adapter_manager::get_default_adapter(adapter& out) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Both pointers refer into adapters_ and stay valid because the lock is held until the copy at
    // the end. The strict comparison keeps the first address of an interface that has several.
    // Byte order puts eth10 before eth2.
    const adapter* chosen = nullptr;
    const adapter* loopback = nullptr;
    for (const adapter& a : adapters_) {
        if (!is_ipv4(a.ip)) continue;
        if (a.ip == "127.0.0.1") {
            loopback = &a;
            continue;
        }
        // The name decides, not the place in the list: an interface made
        // again comes after the others, and must not lose its turn by it.
        if (chosen == nullptr || a.adapter_name < chosen->adapter_name) chosen = &a;
    }
    // Loopback is used only when no other valid address was found.
    if (chosen == nullptr) chosen = loopback;
    if (chosen == nullptr) return false;
    out = *chosen;
    return true;
}

bool network_adapter_manager::find_by_interface(const std::string& adapter_name, adapter& out) const {
    if (adapter_name.empty()) return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const adapter& a : adapters_) {
        // An invalid address does not end the search; a later record of the same interface can
        // still match.
        if (a.adapter_name == adapter_name && is_ipv4(a.ip)) {
            out = a;
            return true;
        }
    }
    return false;
}

}  // namespace kesh::socket
