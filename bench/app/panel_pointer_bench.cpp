// What the pointer moving over the monitoring panel costs the toolkit: the
// pointer goes diagonally across the panel's window (its controls and the
// table's rows), corner to corner and back, a step of 8 pixels per motion
// event, and each event is followed by the program's frame pass (what the
// pointer lit or left is drawn, nothing when nothing changed); the devices
// stand still and no refresh runs. Counters: own_cpu_ms_per_motion, the
// main thread's CPU time per event from the event through its frame pass,
// run with GALLIUM_NOOP=1 (Mesa's driver takes the GL calls and draws
// nothing); frames_drawn, the passes that drew.
//
// panel_pointer_drawn is the same walk on the GL driver at hand, each pass
// waited for: process_cpu_ms_per_motion is the CPU time of the whole
// process per event (the toolkit, the driver and its rasteriser threads:
// with Mesa's llvmpipe, what a partial frame's pixels cost).
//
//   GALLIUM_NOOP=1 DISPLAY=:N kesh_bench --benchmark_filter='^panel_pointer/'
//   DISPLAY=:N kesh_bench --benchmark_filter='^panel_pointer_drawn/'

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>

#include "app/panel_scene.h"

namespace {

using kesh::bench::panel_scene;

// The CPU time of every thread of the process so far, in seconds.
double process_cpu_seconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// `drawn`: on the driver at hand, each pass waited for and the whole
// process's CPU counted; else on the no-op driver, the main thread's.
void pointer_walk(benchmark::State& state, bool drawn) {
    if (!drawn && !kesh::bench::gl_driver_draws_nothing()) {
        state.SkipWithError("run with GALLIUM_NOOP=1 in the environment (the GL driver draws nothing)");
        return;
    }
    const int devices = static_cast<int>(state.range(0));
    panel_scene scene(devices);
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    const auto* group = scene.panel->find_group();
    if (group == nullptr) {
        state.SkipWithError("the panel has no window");
        return;
    }
    const int width = std::min(group->get_width(), kesh::bench::screen_width);
    const int height = std::min(group->get_height(), kesh::bench::screen_height);
    const int steps = std::max(std::max(width, height) / 8, 1);
    int step = 0;
    bool back = false;
    int frames_drawn = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        // Along the diagonal and back along the other one.
        const int x = width * step / steps;
        const int y = back ? height - height * step / steps : height * step / steps;
        if (++step > steps) {
            step = 0;
            back = !back;
        }
        const double t0 = drawn ? process_cpu_seconds() : kesh::bench::thread_cpu_seconds();
        scene.ui->on_mouse_move(x, y);
        scene.ui_now += 10;
        if (scene.frame_pass()) ++frames_drawn;
        if (drawn) {
            panel_scene::finish();
            seconds += process_cpu_seconds() - t0;
        } else {
            seconds += kesh::bench::thread_cpu_seconds() - t0;
            panel_scene::finish();
        }
    }
    const double motions = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["devices"] = devices;
    state.counters[drawn ? "process_cpu_ms_per_motion" : "own_cpu_ms_per_motion"] = 1000.0 * seconds / motions;
    state.counters["frames_drawn"] = frames_drawn;
    scene.context.keep_until_exit();
}

void panel_pointer(benchmark::State& state) { pointer_walk(state, false); }
void panel_pointer_drawn(benchmark::State& state) { pointer_walk(state, true); }

BENCHMARK(panel_pointer)
    ->Name("panel_pointer")
    ->ArgName("devices")
    ->Arg(12)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(panel_pointer_drawn)
    ->Name("panel_pointer_drawn")
    ->ArgName("devices")
    ->Arg(12)
    ->Arg(100000)
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

}  // namespace
