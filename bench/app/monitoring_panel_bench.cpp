// Frame time of the monitoring panel: one refresh (update_panel, past the
// send period) and one draw of the toolkit per iteration, with 100, 1,000,
// 10,000 and 100,000 devices whose ages change every frame, in a full-HD pbuffer on
// the GL driver at hand (llvmpipe under Xvfb). The monitoring interface is
// never started: its running flag and receive-pass time are set so that
// every row shows its values.
//
// The longest wait of a receiver-like thread for the monitoring mutex while
// the panel refreshes is measured too (monitoring_panel_mutex_wait).
//
//   DISPLAY=:N kesh_bench --benchmark_filter=monitoring_panel_

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/monitoring_panel.h"
#include "kesh/gl/tex_manager.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "tests/kesh/gl/cg/gl_test_context.h"

namespace {

using kesh::kglui::kglui_interface;

constexpr int screen_width = 1920;
constexpr int screen_height = 1080;

struct panel_scene {
    explicit panel_scene(int devices) : context(screen_width, screen_height) {
        if (!context.ok()) return;
        char pattern[] = "/tmp/kesh_panel_bench_XXXXXX";
        if (mkdtemp(pattern) != nullptr) skins = pattern;
        kesh::kglui::set_toolkit_clock([this] { return ui_now; });
        ui = kglui_interface::instance();
        ui->on_resize(screen_width, screen_height);
        ui->set_skin(skins);
        monitoring = std::make_unique<kesh::trk::merrow_monitoring_interface>(false, [this] { return now.load(); });
        {
            std::lock_guard<std::recursive_mutex> lock(monitoring->mutex_);
            for (int i = 0; i < devices; ++i) {
                auto& d = monitoring->devices_[100000 + i];
                d.id.assign(100000 + i);
                d.user_data.assign("Strell " + std::to_string(i));
                d.moving_light_count.assign(i % 7);
                d.camera_count.assign(i % 9);
                d.residual.assign(0.0001 * (i % 200));
                d.signal_strength.assign((i % 101) / 100.0);
                d.filter_group_name.assign("Stage");
                d.smoothness.assign(0.5);
                d.extrapolation.assign(0.1);
                d.longevity.assign(5000.0);
                d.last_seen.assign(i % 3000);
            }
            monitoring->table_size_ = {screen_width - 300, screen_height - 40};
        }
        monitoring->running_ = true;
        for (int i = 0; i < devices; i += 4096) {
            auto& slice = ages.emplace_back();
            for (int k = i; k < std::min(devices, i + 4096); ++k) {
                kesh::trk::strell_monitoring_data r;
                r.set_all_changed(false);
                r.id.value = 100000 + k;
                slice.push_back(r);
            }
        }
        const auto started = std::chrono::steady_clock::now();
        panel = std::make_unique<kesh::monitoring_panel>(*monitoring);
        panel->build_panel(1000, nullptr);
        panel->show_panel(true);
        if (auto* group = panel->find_group()) group->set_position(0, 0);
        draw();
        first_frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // Warm up past the containers' fade-in.
        for (int i = 0; i < 4; ++i) {
            ui_now += 400;
            step(i);
        }
    }
    ~panel_scene() {
        if (monitoring) monitoring->running_ = false;
        panel.reset();
        if (ui != nullptr) kglui_interface::destroy_instance();
        monitoring.reset();
        kesh::kglui::set_toolkit_clock({});
        if (!skins.empty()) rmdir(skins.c_str());
    }

    // The ages move on (what a receiver's merges do between refreshes), then
    // one refresh and one frame.
    void step(int frame_number) {
        // Merged in slices of records that carry only the new age, as the
        // receiver merges its datagrams.
        for (auto& slice : ages) {
            for (auto& r : slice) r.last_seen.assign((r.id.value + frame_number * 16) % 3000);
            std::lock_guard<std::recursive_mutex> lock(monitoring->mutex_);
            monitoring->devices_.merge(slice);
            monitoring->last_receive_cycle_ = now.load();
        }
        now += 100;
        ui_now += 16;
        panel->update_panel();
        draw();
    }
    void draw() {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ui->draw();
        glFinish();
        kesh::gl::tex_manager::instance().flush_deleted();
    }

    kesh::testing::gl_test_context context;
    std::string skins;
    std::atomic<std::int64_t> now{1000000};
    std::int64_t ui_now = 100000;
    kglui_interface* ui = nullptr;
    std::unique_ptr<kesh::trk::merrow_monitoring_interface> monitoring;
    std::unique_ptr<kesh::monitoring_panel> panel;
    // Records carrying each device's age, in the slices the receiver merges.
    std::vector<std::vector<kesh::trk::strell_monitoring_data>> ages;
    // From building the panel over the devices to its first drawn frame.
    double first_frame_ms = 0.0;
};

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
