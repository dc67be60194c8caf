// Frame time of the monitoring panel: one refresh (update_panel, past the
// send period) and one draw of the toolkit per iteration, with 100, 1,000,
// 10,000 and 100,000 devices whose ages change every frame, in a full-HD pbuffer on
// the GL driver at hand (llvmpipe under Xvfb). The monitoring interface is
// never started: its running flag and receive-pass time are set so that
// every row shows its values.
//
// The longest wait of a receiver-like thread for the monitoring mutex while
// the panel refreshes is measured too (monitoring_panel_mutex_wait), and the
// frames of a Remove Selection of every row while the devices come back
// (monitoring_panel_remove_selection),, the
// time the table's text takes (monitoring_panel_table_text) and the
// refresh's own CPU time (monitoring_panel_refresh).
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
#include <vector>

#include "app/panel_scene.h"
#include "kesh/gl/ui/kglui/event.h"
#include "kesh/gl/ui/kglui/table.h"

namespace {

using kesh::bench::panel_scene;
using kesh::bench::ms_since;

// The devices as the argument, times in milliseconds of the wall clock.
void devices_real_time_ms(benchmark::internal::Benchmark* b) {
    b->ArgNames({"devices"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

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
BENCHMARK(monitoring_panel_frame)->Apply(devices_real_time_ms)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000);

// The refresh alone (update_panel: the records of the rows in view read and
// their cells written and laid out), with the frame pass after it untimed:
// the main thread's CPU time per refresh, the ages alone changing or every
// value (live:1).
void monitoring_panel_refresh(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    panel_scene scene(devices, state.range(1) != 0 ? kesh::bench::bench_workload::live
                                                   : kesh::bench::bench_workload::ages);
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    const std::uint64_t before = scene.panel->refresh_count();
    int frame_number = 4;
    double seconds = 0.0;
    for (auto _ : state) {
        scene.move_on(frame_number++);
        scene.ui_now += 16;
        const double t0 = kesh::bench::thread_cpu_seconds();
        scene.panel->update_panel();
        seconds += kesh::bench::thread_cpu_seconds() - t0;
        scene.frame_pass();
    }
    if (scene.panel->refresh_count() - before != static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("a frame did not refresh the panel");
        return;
    }
    state.counters["devices"] = devices;
    state.counters["refresh_cpu_ms"] = 1000.0 * seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(monitoring_panel_refresh)
    ->ArgNames({"devices", "live"})
    ->ArgsProduct({{100, 1000, 10000, 100000}, {0, 1}})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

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
BENCHMARK(monitoring_panel_first_frame)->Apply(devices_real_time_ms)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3);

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
BENCHMARK(monitoring_panel_table_text)->Apply(devices_real_time_ms)
    ->Arg(1000)
    ->Arg(100000);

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
            scene.monitoring->read([&](const kesh::trk::monitoring_shared_state&) {
                const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - before)
                                        .count();
                if (waited > longest_ns.load()) longest_ns.store(waited);
                if (waited > 1000000) over_1ms.fetch_add(1);
            });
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
BENCHMARK(monitoring_panel_mutex_wait)->Apply(devices_real_time_ms)
    ->Arg(10000)
    ->Arg(100000);

// Remove Selection of every row, then the devices come back as a receiver
// takes them from a transmitter in the middle of its cycle: the second half
// of the ids first, then the first half, a third of them per frame (a cycle
// of 50 ms at 60 frames a second). Times a frame before, the frame of the
// removal, the slowest frame while they come back and the frames until every
// row is back (each a refresh and a whole frame drawn).
void monitoring_panel_remove_selection(benchmark::State& state) {
    using clock_type = std::chrono::steady_clock;
    const int devices = static_cast<int>(state.range(0));
    panel_scene scene(devices);
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    const auto frame = [&] {
        scene.now += 100;
        scene.ui_now += 16;
        scene.panel->update_panel();
        scene.draw();
    };
    std::vector<int> ids;
    for (int i = 0; i < devices; ++i) ids.push_back(100000 + i);
    auto& slices = scene.ages.slices;
    const std::size_t per_frame = std::max<std::size_t>(1, (slices.size() + 2) / 3);
    int frame_number = 4;
    double before_ms = 0, removal_ms = 0, return_max_ms = 0, settle_ms = 0, settle_frames = 0;
    for (auto _ : state) {
        scene.step(frame_number++);
        const auto t0 = clock_type::now();
        scene.step(frame_number++);
        before_ms += ms_since(t0);
        const auto t1 = clock_type::now();
        kesh::kglui::event e;
        e.id = scene.panel->base_id() + kesh::panel_id_remove_selection;
        e.l_value = ids;
        scene.panel->on_action(e);
        frame();
        removal_ms += ms_since(t1);
        if (scene.panel->row_ids().size() != 0) {
            state.SkipWithError("the rows did not go");
            return;
        }
        const auto t2 = clock_type::now();
        std::size_t next = slices.size() / 2;
        int frames = 0;
        double slowest = 0;
        for (std::size_t done = 0; done < slices.size();) {
            const auto f = clock_type::now();
            for (std::size_t k = 0; k < per_frame && done < slices.size(); ++k, ++done) {
                scene.monitoring->update(
                    [&](kesh::trk::monitoring_shared_state& s) { s.devices_.merge(slices[next]); });
                next = (next + 1) % slices.size();
            }
            frame();
            slowest = std::max(slowest, ms_since(f));
            ++frames;
        }
        settle_ms += ms_since(t2);
        return_max_ms += slowest;
        settle_frames += frames;
        if (scene.panel->row_ids().size() != static_cast<std::size_t>(devices)) {
            state.SkipWithError("the rows did not come back");
            return;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["devices"] = devices;
    state.counters["frame_before_ms"] = before_ms / n;
    state.counters["removal_frame_ms"] = removal_ms / n;
    state.counters["return_frame_max_ms"] = return_max_ms / n;
    state.counters["return_frames"] = settle_frames / n;
    state.counters["return_ms"] = settle_ms / n;
}
BENCHMARK(monitoring_panel_remove_selection)->Apply(devices_real_time_ms)
    ->Arg(100000)
    ->Iterations(3);

// A double press on a column's header separator fits the column to its
// texts: the first fit at N rows (the column widens), then a press that
// changes nothing (the column already fits), each as the main thread's time
// from the press to its frame drawn, beside a whole frame's. Before each
// first fit a label changes, so that the fit measures every row again (the
// table keeps what it measured while the texts stay).
void monitoring_panel_fit_column(benchmark::State& state) {
    using clock_type = std::chrono::steady_clock;
    const int devices = static_cast<int>(state.range(0));
    panel_scene scene(devices);
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    kesh::kglui::table* grid = scene.panel->find_table();
    if (grid == nullptr) {
        state.SkipWithError("no table");
        return;
    }
    // The label column, made narrower than its texts first.
    constexpr int column = 1;
    int frame_number = 4;
    double whole_ms = 0, fit_ms = 0, again_ms = 0;
    int widened = 0;
    for (auto _ : state) {
        scene.monitoring->update([&](kesh::trk::monitoring_shared_state& s) {
            if (kesh::trk::strell_monitoring_data* d = s.devices_.get(100000 + frame_number % devices))
                d->user_data.assign("Strell " + std::to_string(frame_number));
        });
        grid->get_column_header(column)->set_width(40);
        scene.step(frame_number++);
        auto t = clock_type::now();
        scene.step(frame_number++);
        whole_ms += ms_since(t);
        const int before = grid->get_column_header(column)->get_width();
        t = clock_type::now();
        grid->fit_header_to_content(column, true);
        scene.ui->request_redraw();
        scene.program_step(frame_number++, false);
        fit_ms += ms_since(t);
        if (grid->get_column_header(column)->get_width() > before) ++widened;
        t = clock_type::now();
        grid->fit_header_to_content(column, true);
        scene.program_step(frame_number++, false);
        again_ms += ms_since(t);
    }
    if (widened != state.iterations()) {
        state.SkipWithError("the fit did not widen the column");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["devices"] = devices;
    state.counters["whole_frame_ms"] = whole_ms / n;
    state.counters["fit_ms"] = fit_ms / n;
    state.counters["fit_again_ms"] = again_ms / n;
    state.counters["fit_whole_frames"] = fit_ms / whole_ms;
    state.counters["fit_again_whole_frames"] = again_ms / whole_ms;
}
BENCHMARK(monitoring_panel_fit_column)->Apply(devices_real_time_ms)
    ->Arg(100000)
    ->Iterations(3);

}  // namespace
