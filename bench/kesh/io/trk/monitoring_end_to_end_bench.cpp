// A transmitter and a receiver on the multicast group, end to end, inside the
// network namespace the benchmark binary runs in (see bench_main.cpp).
//
// The transmitter sends every 50 ms (20 Hz); a feeder thread changes one field
// of every device once per 50 ms (a slice of them per hold of the mutex), so
// every device travels in every cycle; a panel thread copies the receiver's
// devices every 16 ms (filtered_devices into a table it keeps, as a panel
// drawing each frame would). Measured over a window of some seconds:
//  - datagrams sent and received and the loss (over the whole run), kernel
//    receive-buffer drops;
//  - send cycles per second, complete receive cycles per second;
//  - change-to-merge latency of the first and the last device of a cycle
//    (from the feeder's change to the receiver's merged value);
//  - CPU of each side's sync thread, of the feeder and the panel, in percent
//    of one core;
//  - the longest wait for each side's monitoring mutex seen from outside,
//    and the panel's copy time; beside them, how late the probing thread's
//    own 0.5-ms sleeps end, which no lock has a part in: a wait cannot be
//    told from the machine's own wake-up delay below that;
//  - memory: resident growth for the transmitter's and the receiver's
//    devices, and the peak resident size of the whole case.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "kesh/network/network_adapter_manager.h"
#include "tests/support/monitoring_access.h"

namespace {

using kesh::trk::merrow_monitoring_interface;
using access = kesh::trk::merrow_monitoring_interface_access;
using kesh::trk::strell_monitoring_data;
using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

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

bool loopback_lookup(unsigned, kesh::Socket::Adapter& out) {
    out = kesh::socket::make_loopback_adapter();
    return true;
}

// UDP receive errors of this namespace: datagrams the kernel dropped for want
// of receive buffer.
std::int64_t udp_receive_buffer_errors() {
    std::ifstream in("/proc/net/snmp");
    std::string names, values, line;
    while (std::getline(in, line)) {
        if (line.rfind("Udp:", 0) != 0) continue;
        if (names.empty()) {
            names = line;
        } else {
            values = line;
            break;
        }
    }
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
        if (name == "RcvbufErrors") return std::strtoll(value.c_str(), nullptr, 10);
    return -1;
}

struct stopwatch_max {
    double max = 0.0;
    double sum = 0.0;
    std::int64_t n = 0;
    std::int64_t over_5ms = 0;
    void add(double v) {
        max = std::max(max, v);
        sum += v;
        ++n;
        if (v > 5.0) ++over_5ms;
    }
    double mean() const { return n ? sum / static_cast<double>(n) : -1.0; }
};

// `changing`: the feeder changes every device every 50 ms; without it the
// devices stay as they are and travel only in the transmitter's slices of
// whole records (every device once a second).
void end_to_end(benchmark::State& state, bool changing) {
    std::string why;
    if (!kesh::bench::in_isolated_network(&why)) {
        state.SkipWithError(("no network namespace of its own: " + why).c_str());
        for (auto _ : state) {
        }
        return;
    }
    const int devices = static_cast<int>(state.range(0));
    const double window_s = 5.0;
    const int first_id = 0;
    const int last_id = devices - 1;

    kesh::bench::reset_peak_resident();
    const double rss_start = kesh::bench::resident_mib();
    auto tx = std::make_unique<merrow_monitoring_interface>(false, merrow_monitoring_interface::clock_fn{},
                                                            loopback_lookup);
    tx->set_mode(kesh::trk::monitoring_mode::transmitter);
    tx->update([devices](kesh::trk::monitoring_shared_state& s) {
        s.send_period_ = 50.0;  // 20 Hz
        for (int id = 0; id < devices; ++id) s.devices_[id] = full_device(id);
    });
    const double rss_tx = kesh::bench::resident_mib();
    const std::int64_t run_drops0 = udp_receive_buffer_errors();
    auto rx = std::make_unique<merrow_monitoring_interface>(false, merrow_monitoring_interface::clock_fn{},
                                                            loopback_lookup);
    rx->set_display_live(true);
    if (!rx->start() || !tx->start()) {
        state.SkipWithError("monitoring could not start");
        for (auto _ : state) {
        }
        return;
    }
    const auto run_start = clock_type::now();
    // The receiver's first request brings every field of every device.
    bool filled = false;
    while (!filled && ms_since(run_start) < 20000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        filled = rx->read([devices](const kesh::trk::monitoring_shared_state& s) { return static_cast<int>(s.devices_.size()) == devices; });
    }
    // Datagrams the kernel dropped while the table filled (the receiver's
    // first request brings every device at once).
    const std::int64_t fill_drops = udp_receive_buffer_errors() - run_drops0;
    const double fill_ms = ms_since(run_start);
    if (!filled) {
        tx->stop();
        rx->stop();
        state.SkipWithError("the receiver did not get every device");
        for (auto _ : state) {
        }
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double rss_rx = kesh::bench::resident_mib();

    // Feeder: changes every device of the transmitter once per 50 ms and
    // notes when each marker was set.
    constexpr int ring = 1 << 12;
    std::vector<std::atomic<std::int64_t>> stamp_ns(ring);
    std::atomic<bool> feeding{true};
    std::atomic<double> feeder_cpu{0.0};
    std::atomic<std::int64_t> markers{0};
    constexpr std::int64_t first_marker = 1000000;
    std::thread feeder([&] {
        const double cpu0 = kesh::bench::thread_cpu_seconds(pthread_self());
        std::int64_t marker = first_marker;
        auto next = clock_type::now();
        while (changing && feeding.load()) {
            ++marker;
            stamp_ns[static_cast<std::size_t>(marker % ring)] =
                std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch()).count();
            // A slice of the devices per hold of the mutex, as an application
            // moving many devices does (trk_monitor's animation).
            tx->update_in_slices(2048, [marker](kesh::trk::monitoring_shared_state& s, std::size_t first, std::size_t end) {
                s.devices_.visit_slice(first, end - first, [marker](auto& e) { e.second.last_seen.assign(marker); });
            });
            markers = marker;
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
        }
        feeder_cpu = kesh::bench::thread_cpu_seconds(pthread_self()) - cpu0;
    });

    // Panel: copies what it would show, once per frame.
    std::atomic<bool> drawing{true};
    stopwatch_max panel_copy;
    std::atomic<double> panel_cpu{0.0};
    std::thread panel([&] {
        const double cpu0 = kesh::bench::thread_cpu_seconds(pthread_self());
        auto next = clock_type::now();
        kesh::trk::device_table shown;  // kept from frame to frame
        while (drawing.load()) {
            const auto t = clock_type::now();
            rx->filtered_devices(shown);
            benchmark::DoNotOptimize(shown.size());
            panel_copy.add(ms_since(t));
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        panel_cpu = kesh::bench::thread_cpu_seconds(pthread_self()) - cpu0;
    });

    stopwatch_max latency_first, latency_last, rx_lock_wait, tx_lock_wait, oversleep;
    double tx_cycles_per_s = 0, rx_cycles_per_s = 0, tx_cpu = 0, rx_cpu = 0, sent_per_s = 0, received_per_s = 0;
    std::int64_t kernel_drops = 0;
    for (auto _ : state) {
        const double tx_cycles0 = tx->read([](const kesh::trk::monitoring_shared_state& s) { return s.send_rate_.get_count(); });
        const double rx_cycles0 = rx->read([](const kesh::trk::monitoring_shared_state& s) { return s.receive_rate_.get_count(); });
        const std::int64_t drops0 = udp_receive_buffer_errors();
        const auto sent0 = tx->datagrams_sent();
        const auto received0 = rx->datagrams_received();
        const double tx_cpu0 = kesh::bench::thread_cpu_seconds(access::sync_thread(*tx).native_handle());
        const double rx_cpu0 = kesh::bench::thread_cpu_seconds(access::sync_thread(*rx).native_handle());
        const auto t0 = clock_type::now();
        std::int64_t seen_first = 0, seen_last = 0;
        while (ms_since(t0) < window_s * 1000.0) {
            std::int64_t v_first = 0, v_last = 0;
            {
                const auto w = clock_type::now();
                rx->read([&](const kesh::trk::monitoring_shared_state& s) {
                    rx_lock_wait.add(ms_since(w));
                    auto a = s.devices_.find(first_id);
                    auto b = s.devices_.find(last_id);
                    if (a != s.devices_.end()) v_first = a->second.last_seen.value;
                    if (b != s.devices_.end()) v_last = b->second.last_seen.value;
                });
            }
            const std::int64_t now_ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch()).count();
            if (v_first > first_marker && v_first != seen_first) {
                seen_first = v_first;
                latency_first.add(static_cast<double>(now_ns - stamp_ns[static_cast<std::size_t>(v_first % ring)]) *
                                  1e-6);
            }
            if (v_last > first_marker && v_last != seen_last) {
                seen_last = v_last;
                latency_last.add(static_cast<double>(now_ns - stamp_ns[static_cast<std::size_t>(v_last % ring)]) *
                                 1e-6);
            }
            {
                const auto w = clock_type::now();
                tx->read([&](const kesh::trk::monitoring_shared_state&) { tx_lock_wait.add(ms_since(w)); });
            }
            {
                const auto s = clock_type::now();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                oversleep.add(ms_since(s) - 0.5);
            }
        }
        const double seconds = ms_since(t0) / 1000.0;
        tx_cpu = (kesh::bench::thread_cpu_seconds(access::sync_thread(*tx).native_handle()) - tx_cpu0) / seconds;
        rx_cpu = (kesh::bench::thread_cpu_seconds(access::sync_thread(*rx).native_handle()) - rx_cpu0) / seconds;
        sent_per_s = static_cast<double>(tx->datagrams_sent() - sent0) / seconds;
        received_per_s = static_cast<double>(rx->datagrams_received() - received0) / seconds;
        kernel_drops = udp_receive_buffer_errors() - drops0;
        tx_cycles_per_s = (tx->read([](const kesh::trk::monitoring_shared_state& s) { return s.send_rate_.get_count(); }) - tx_cycles0) / seconds;
        rx_cycles_per_s = (rx->read([](const kesh::trk::monitoring_shared_state& s) { return s.receive_rate_.get_count(); }) - rx_cycles0) / seconds;
    }
    const double run_seconds = ms_since(run_start) / 1000.0;
    drawing = false;
    panel.join();
    feeding = false;
    feeder.join();
    // Every datagram the transmitter sent since it started against every one
    // the receiver (started first) got.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tx->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    rx->stop();
    const double lost = static_cast<double>(tx->datagrams_sent()) - static_cast<double>(rx->datagrams_received());
    const std::int64_t run_drops = udp_receive_buffer_errors() - run_drops0;

    state.counters["datagrams_sent_per_s"] = sent_per_s;
    state.counters["datagrams_received_per_s"] = received_per_s;
    state.counters["lost_datagrams"] = lost;
    state.counters["lost_fraction"] = tx->datagrams_sent() ? lost / static_cast<double>(tx->datagrams_sent()) : 0;
    state.counters["kernel_drops"] = static_cast<double>(kernel_drops);
    state.counters["kernel_drops_run"] = static_cast<double>(run_drops);
    state.counters["kernel_drops_fill"] = static_cast<double>(fill_drops);
    state.counters["fill_ms"] = fill_ms;
    state.counters["tx_cycles_per_s"] = tx_cycles_per_s;
    state.counters["rx_cycles_per_s"] = rx_cycles_per_s;
    state.counters["latency_first_ms_mean"] = latency_first.mean();
    state.counters["latency_first_ms_max"] = latency_first.max;
    state.counters["latency_last_ms_mean"] = latency_last.mean();
    state.counters["latency_last_ms_max"] = latency_last.max;
    state.counters["tx_cpu_percent"] = tx_cpu * 100.0;
    state.counters["rx_cpu_percent"] = rx_cpu * 100.0;
    state.counters["feeder_cpu_percent"] = feeder_cpu.load() / run_seconds * 100.0;
    state.counters["panel_cpu_percent"] = panel_cpu.load() / run_seconds * 100.0;
    state.counters["rx_lock_wait_ms_max"] = rx_lock_wait.max;
    state.counters["tx_lock_wait_ms_max"] = tx_lock_wait.max;
    // On a crowded machine the longest wait includes a holder (or this
    // thread) being scheduled out; how many waits pass 5 ms tells that apart
    // from long holds.
    state.counters["rx_lock_waits_over_5ms"] = static_cast<double>(rx_lock_wait.over_5ms);
    state.counters["tx_lock_waits_over_5ms"] = static_cast<double>(tx_lock_wait.over_5ms);
    state.counters["lock_probes"] = static_cast<double>(rx_lock_wait.n);
    state.counters["probe_oversleep_ms_max"] = oversleep.max;
    state.counters["probe_oversleeps_over_5ms"] = static_cast<double>(oversleep.over_5ms);
    state.counters["panel_copy_ms_mean"] = panel_copy.mean();
    state.counters["panel_copy_ms_max"] = panel_copy.max;
    state.counters["tx_devices_mib"] = rss_tx - rss_start;
    state.counters["rx_devices_mib"] = rss_rx - rss_tx;
    state.counters["peak_resident_mib"] = kesh::bench::peak_resident_mib();
}
BENCHMARK_CAPTURE(end_to_end, every_device_changing, true)
    ->Name("end_to_end/every_device_changing")
    ->ArgName("devices")
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
BENCHMARK_CAPTURE(end_to_end, unchanging, false)
    ->Name("end_to_end/unchanging")
    ->ArgName("devices")
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
