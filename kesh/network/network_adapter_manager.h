#pragma once

// The computer's IPv4 addresses, one record per address of each network
// adapter, read once on first use, and the conversions between dotted IPv4
// text and 32-bit numbers (first number of the text = most significant byte).

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Two namespaces that differ only by case: kesh::Socket holds nothing but the
// adapter record, kesh::Socket::Adapter (the name its log lines use); the
// socket classes, the adapter list and its helpers live in kesh::socket, where
// the record is also known as kesh::socket::adapter.
namespace kesh::Socket {

// One IPv4 address of one adapter. A default-made record (used to receive a
// result) has empty texts and network 0.
struct Adapter {
    std::string name;          // the adapter's description
    std::string adapter_name;  // the system's identifier of the adapter
    std::string mac;           // "aa:bb:cc:dd:ee:ff\n", empty when unknown
    std::string ip;
    std::string mask;
    std::string broadcast;     // ip | ~mask
    std::uint32_t network = 0; // ip & mask, the key of a record
    // The system's number of the interface (0 when unknown): an interface
    // removed and made again under the same name takes another number.
    int index = 0;
    // The interface's MTU in bytes (0 when unknown).
    int mtu = 0;

    bool operator==(const Adapter&) const = default;
};

}  // namespace kesh::Socket

namespace kesh::socket {

using adapter = kesh::Socket::Adapter;

// True for a text of exactly four non-empty "."-separated octets (empty octets
// are dropped first, so a trailing dot is accepted) of digits only, each at
// most 255; false for the empty text and for "0.0.0.0".
bool is_ipv4(const std::string& text);
// 0 when is_ipv4 fails.
std::uint32_t ipv4_to_uint(const std::string& text);
std::string uint_to_ipv4(std::uint32_t n);

// The loopback record added when the system lists no 127.0.0.1 address.
adapter make_loopback_adapter();
// A record from one address of an adapter (broadcast and network derived).
adapter make_adapter(const std::string& name, const std::string& adapter_name, const std::string& mac,
                     const std::string& ip, const std::string& mask);

// What the system reports about one adapter: its description, its
// identifier, its hardware address and its IPv4 addresses (ip, mask) in order.
struct system_adapter {
    std::string description;
    std::string adapter_name;
    std::vector<std::uint8_t> hardware_address;
    std::vector<std::pair<std::string, std::string>> addresses;
    int index = 0;  // the system's interface number, 0 when unknown
    int mtu = 0;    // the interface's MTU, 0 when unknown
};

// Reads the system's adapters; std::nullopt when the system call fails.
using adapter_reader = std::function<std::optional<std::vector<system_adapter>>()>;

// The reader over getifaddrs: every interface that is up and not a loopback
// interface, with its IPv4 addresses in the order the system gives them, the
// hardware address of its link-level entry and its MTU.
std::optional<std::vector<system_adapter>> read_system_adapters();

// Replaces the reader used by network_adapter_manager::instance() (tests feed
// fixtures this way); an empty function restores read_system_adapters.
void set_adapter_reader(adapter_reader reader);

// "aa:bb:cc:dd:ee:ff\n" from the first six bytes (fewer when shorter); empty
// for an empty address.
std::string format_mac(const std::vector<std::uint8_t>& hardware_address);

class network_adapter_manager {
public:
    // The process-wide list, made and filled once on the first call.
    static network_adapter_manager& instance();

    // A list filled by `reader` (tests); refresh() must be called to fill it.
    explicit network_adapter_manager(adapter_reader reader);

    // Rebuilds the list: one record per address of each adapter, in the
    // system's order, then the loopback record when no address text contains
    // "127.0.0.1". A failed read leaves only the loopback record and logs an
    // error.
    void refresh();

    std::vector<adapter> get_adapters() const;
    // `f` called with the list under the list mutex, for a caller that reads
    // it without a copy; answers what `f` does.
    template <typename F>
    decltype(auto) read(F&& f) const {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return f(static_cast<const std::vector<adapter>&>(adapters_));
    }
    std::size_t size() const;

    // First record of the network number; false for 0 or when none matches
    // (out is left as it was).
    bool find_by_network(std::uint32_t network, adapter& out) const;

    // The default adapter, by a rule that does not depend on the order in
    // which the interfaces were made: the first valid address that is not
    // 127.0.0.1 of the interface whose name sorts first (byte order; eth0
    // before eth1), else the last 127.0.0.1 record; false (out unchanged)
    // when there is neither.
    bool get_default_adapter(adapter& out) const;

    // The first valid address of the interface of that system name; false
    // (out unchanged) for an empty name or when it has none.
    bool find_by_interface(const std::string& adapter_name, adapter& out) const;

    // The list mutex, for callers that read several things at once.
    std::recursive_mutex& mutex() const { return mutex_; }

private:
    adapter_reader reader_;
    mutable std::recursive_mutex mutex_;
    std::vector<adapter> adapters_;
};

}  // namespace kesh::socket
