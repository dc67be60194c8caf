// Device records: parsing and merging datagrams, packing a send cycle, and
// (inside a network namespace of its own) a transmitter and a receiver on
// the multicast group end to end.
//
// Built with KESH_WITH_PUGIXML defined (and pugixml linked), the parse
// benchmarks run side by side with pugixml parsing the same bytes into its
// DOM, as a reference for a general XML parser on this input.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kesh/io/trk/merrow_monitoring_interface.h"

#if defined(KESH_WITH_PUGIXML)
#include <pugixml.hpp>
#endif

namespace {

using kesh::trk::strell_monitoring_data;

strell_monitoring_data full_device(int id) {
    strell_monitoring_data d;
    d.id = {id};
    d.user_data = {"Unit " + std::to_string(id)};
    d.camera_count = {3 + id % 5};
    d.moving_light_count = {id % 3};
    d.residual = {0.001 * (id % 17)};
    d.signal_strength = {0.5 + 0.01 * (id % 40)};
    d.last_seen = {id % 20000};
    return d;
}

// The datagrams of one send cycle of `devices` devices, packed as the
// transmitter packs them (full records, or ids only).
std::vector<std::string> cycle_datagrams(int devices, bool full) {
    std::vector<std::string> out;
    std::string pending, element;
    for (int id = 0; id < devices; ++id) {
        strell_monitoring_data d = full_device(id);
        d.set_all_changed(full);
        element.clear();
        kesh::trk::append_device_element(element, d);
        if (!pending.empty() && pending.size() + element.size() > kesh::trk::max_datagram_size) {
            out.push_back(pending);
            pending.clear();
        }
        pending += element;
    }
    if (!pending.empty()) out.push_back(pending);
    return out;
}

void parse_and_merge(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    const bool full = state.range(1) != 0;
    const auto datagrams = cycle_datagrams(devices, full);
    std::map<int, strell_monitoring_data> map;
    std::vector<strell_monitoring_data> records;
    std::size_t bytes = 0;
    for (const auto& d : datagrams) bytes += d.size();
    std::int64_t merged = 0;
    for (auto _ : state) {
        for (const auto& d : datagrams) {
            kesh::trk::parse_device_datagram(d, records);
            for (auto& r : records) r.receive_time = {1};
            kesh::trk::merge_devices(map, records);
            merged += static_cast<std::int64_t>(records.size());
        }
    }
    state.SetItemsProcessed(merged);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["records_per_datagram"] = static_cast<double>(devices) / static_cast<double>(datagrams.size());
}
BENCHMARK(parse_and_merge)
    ->ArgNames({"devices", "full"})
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}});

#if defined(KESH_WITH_PUGIXML)
void pugixml_parse_only(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    const bool full = state.range(1) != 0;
    const auto datagrams = cycle_datagrams(devices, full);
    std::size_t bytes = 0;
    for (const auto& d : datagrams) bytes += d.size();
    for (auto _ : state) {
        for (const auto& d : datagrams) {
            pugi::xml_document doc;
            auto result = doc.load_buffer(d.data(), d.size());
            benchmark::DoNotOptimize(result.status);
            benchmark::DoNotOptimize(doc.first_child());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(devices) * state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(pugixml_parse_only)
    ->ArgNames({"devices", "full"})
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}});
#endif

void pack_send_cycle(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    std::map<int, strell_monitoring_data> map;
    for (int id = 0; id < devices; ++id) map[id] = full_device(id);
    std::size_t datagrams = 0;
    for (auto _ : state) {
        std::map<int, strell_monitoring_data> copy = map;
        std::string pending, element;
        for (auto& [id, d] : copy) {
            element.clear();
            kesh::trk::append_device_element(element, d);
            if (!pending.empty() && pending.size() + element.size() > kesh::trk::max_datagram_size) {
                benchmark::DoNotOptimize(pending.data());
                ++datagrams;
                pending.clear();
            }
            pending += element;
        }
        ++datagrams;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(devices) * state.iterations());
}
BENCHMARK(pack_send_cycle)->Arg(100)->Arg(1000)->Arg(10000);

// ---------------------------------------------------------------------------
// End to end, in a network namespace of this process's own.

bool bring_loopback_up() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING | IFF_MULTICAST);
        ok = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    if (ok) {
        rtentry route{};
        auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
        dst->sin_family = AF_INET;
        dst->sin_addr.s_addr = htonl(0xE0000000u);
        auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
        mask->sin_family = AF_INET;
        mask->sin_addr.s_addr = htonl(0xF0000000u);
        reinterpret_cast<sockaddr_in*>(&route.rt_gateway)->sin_family = AF_INET;
        char dev[] = "lo";
        route.rt_dev = dev;
        route.rt_flags = RTF_UP;
        ok = ioctl(fd, SIOCADDRT, &route) == 0 || errno == EEXIST;
    }
    ::close(fd);
    return ok;
}

// Moves the calling (main) thread into a fresh network namespace holding only
// loopback. Every socket the end-to-end benchmark makes is created on this
// thread afterwards, so its traffic cannot leave the namespace.
bool isolated_network() {
    static std::once_flag once;
    static bool entered = false;
    static std::thread::id owner;
    std::call_once(once, [] {
        if (unshare(CLONE_NEWNET) != 0) return;
        struct if_nameindex* list = if_nameindex();
        bool only_lo = list != nullptr;
        for (struct if_nameindex* i = list; list && i->if_index != 0; ++i)
            if (std::strcmp(i->if_name, "lo") != 0) only_lo = false;
        if (list) if_freenameindex(list);
        entered = only_lo && bring_loopback_up();
        owner = std::this_thread::get_id();
    });
    return entered && owner == std::this_thread::get_id();
}

bool loopback_lookup(unsigned, kesh::Socket::Adapter& out) {
    out = kesh::socket::make_loopback_adapter();
    return true;
}

void end_to_end(benchmark::State& state) {
    if (!isolated_network()) {
        state.SkipWithError("no isolated network namespace (needs CAP_SYS_ADMIN)");
        for (auto _ : state) {
        }
        return;
    }
    const int devices = static_cast<int>(state.range(0));
    kesh::trk::merrow_monitoring_interface tx(false, {}, loopback_lookup);
    kesh::trk::merrow_monitoring_interface rx(false, {}, loopback_lookup);
    tx.mode_ = 0;
    tx.send_period_ = 50.0;  // 20 Hz
    for (int id = 0; id < devices; ++id) tx.devices_[id] = full_device(id);
    rx.display_live_ = true;
    if (!rx.start() || !tx.start()) {
        state.SkipWithError("monitoring could not start");
        for (auto _ : state) {
        }
        return;
    }
    const auto run_start = std::chrono::steady_clock::now();
    // Let the receiver fill its map (the first cycles carry every field).
    auto settle_end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < settle_end) {
        {
            std::lock_guard<std::recursive_mutex> lock(rx.mutex_);
            if (static_cast<int>(rx.devices_.size()) == devices) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    double lost_per_s = 0, sent_per_s = 0, latency_sum = 0, latency_max = 0;
    int samples = 0;
    std::int64_t marker = 100000;
    for (auto _ : state) {
        const auto sent0 = tx.datagrams_sent();
        const auto t0 = std::chrono::steady_clock::now();
        // Changes to one device, each timed until the receiver has merged it.
        const int probe = devices / 2;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3)) {
            ++marker;
            const auto changed_at = std::chrono::steady_clock::now();
            {
                std::lock_guard<std::recursive_mutex> lock(tx.mutex_);
                tx.devices_[probe].last_seen.assign(marker);
            }
            bool seen = false;
            while (!seen && std::chrono::steady_clock::now() - changed_at < std::chrono::seconds(1)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::lock_guard<std::recursive_mutex> lock(rx.mutex_);
                seen = rx.devices_[probe].last_seen.value == marker;
            }
            if (seen) {
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - changed_at)
                                .count();
                latency_sum += ms;
                latency_max = std::max(latency_max, ms);
                ++samples;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(37));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        sent_per_s = static_cast<double>(tx.datagrams_sent() - sent0) / seconds;
    }
    // Losses over the whole run: every datagram the transmitter sent since it
    // started, against every one the receiver (started first) got.
    tx.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the last datagrams land
    rx.stop();
    const double run_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start).count();
    lost_per_s = (static_cast<double>(tx.datagrams_sent()) - static_cast<double>(rx.datagrams_received())) /
                 run_seconds;
    state.counters["datagrams_per_s"] = sent_per_s;
    state.counters["lost_per_s"] = lost_per_s;
    state.counters["change_to_merge_ms_mean"] = samples ? latency_sum / samples : -1;
    state.counters["change_to_merge_ms_max"] = latency_max;
}
BENCHMARK(end_to_end)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
