// Frame time of the monitoring panel: one refresh (update_panel, past the
// send period) and one draw of the toolkit per iteration, with 100, 1,000,
// 10,000 and 100,000 devices whose ages change every frame, in a full-HD pbuffer on
// the GL driver at hand (llvmpipe under Xvfb). The monitoring interface is
// never started: its running flag and receive-pass time are set so that
// every row shows its values.
//
// The longest wait of a receiver-like thread for the monitoring mutex while
// the panel refreshes is measured too (monitoring_panel_mutex_wait), and the
// time the table's text takes (monitoring_panel_table_text).
//
//   DISPLAY=:N kesh_bench --benchmark_filter=monitoring_panel_

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "app/panel_scene.h"
#include "kesh/gl/ui/kglui/table.h"

namespace {

using kesh::bench::panel_scene;

void monitoring_panel_frame(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    panel_scene scene(devices);
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    const std::uint64_t before = scene.panel->refresh_count();
    int frame_number = 4;
    for (auto _ : state) scene.step(frame_number++);
    if (scene.panel->refresh_count() - before != static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("a frame did not refresh the panel");
        return;
    }
    kesh::kglui::table* grid = scene.panel->find_table();
    if (grid == nullptr || grid->row_count() != devices) {
        state.SkipWithError("the table does not show every device");
        return;
    }
    state.counters["devices"] = devices;
    state.counters["frames_per_second"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(monitoring_panel_frame)
    ->ArgNames({"devices"})
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first frame with rows: the panel built over devices already heard,
// refreshed and drawn once.
void monitoring_panel_first_frame(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    double total = 0.0;
    for (auto _ : state) {
        panel_scene scene(devices);
        if (!scene.context.ok()) {
            state.SkipWithError(scene.context.reason().c_str());
            return;
        }
        kesh::kglui::table* grid = scene.panel->find_table();
        if (grid == nullptr || grid->row_count() != devices) {
            state.SkipWithError("the table does not show every device");
            return;
        }
        total += scene.first_frame_ms;
    }
    state.counters["devices"] = devices;
    state.counters["first_frame_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(monitoring_panel_first_frame)
    ->ArgNames({"devices"})
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The table's text (what SIGUSR1 writes to zamo_table.txt): every row, the
// rows in view with their cells, the others by their ids.
void monitoring_panel_table_text(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    panel_scene scene(devices);
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = scene.panel->table_text();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["devices"] = devices;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(monitoring_panel_table_text)
    ->ArgNames({"devices"})
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// How long the panel's refresh keeps the monitoring mutex from the receiver:
// a thread standing in for the receiver takes the mutex over and over, as it
// does for each datagram, and records the longest wait while the main thread
// refreshes the panel (and draws) with all devices changing every frame.
void monitoring_panel_mutex_wait(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    panel_scene scene(devices);
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> longest_ns{0};
    std::atomic<std::uint64_t> takes{0};
    std::atomic<std::uint64_t> over_1ms{0};
    std::thread receiver([&] {
        while (!stop.load()) {
            const auto before = std::chrono::steady_clock::now();
            {
                std::lock_guard<std::recursive_mutex> lock(scene.monitoring->mutex_);
                const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - before)
                                        .count();
                if (waited > longest_ns.load()) longest_ns.store(waited);
                if (waited > 1000000) over_1ms.fetch_add(1);
            }
            takes.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    int frame_number = 4;
    for (auto _ : state) scene.step(frame_number++);
    stop.store(true);
    receiver.join();
    state.counters["devices"] = devices;
    state.counters["longest_receiver_wait_ms"] = static_cast<double>(longest_ns.load()) / 1e6;
    state.counters["receiver_takes"] = static_cast<double>(takes.load());
    // On a loaded machine the longest wait includes the holder being
    // scheduled out; the count of long waits tells that apart from holds.
    state.counters["waits_over_1ms"] = static_cast<double>(over_1ms.load());
}
BENCHMARK(monitoring_panel_mutex_wait)
    ->ArgNames({"devices"})
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
