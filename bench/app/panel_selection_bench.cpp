// What a selection in the monitoring panel's table costs, with 100,000
// devices in a full-HD pbuffer on the GL driver at hand (llvmpipe under
// Xvfb), through the program's frame pass (panel_scene::program_step):
//
//   panel_selection_pass   one refresh and one frame pass with no row or
//                          every row selected, the devices standing still
//                          (moving:0, the pass draws nothing) or their ages
//                          changing (moving:1, the pass draws what changed).
//                          What a held selection adds to every frame.
//   panel_select_all       Ctrl+A on the table until the frame that shows it
//                          was drawn (the key, the selection event's delivery,
//                          the refresh and the frame passes), beside one whole
//                          frame of the same panel: the counter
//                          ratio_to_whole_frame is select-all / whole frame
//                          (key_ms: the key alone, events_ms: the selection
//                          event delivered to the panel).
//
//   DISPLAY=:N kesh_bench --benchmark_filter='panel_select'

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/panel_scene.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/platform/x11/x_display.h"

namespace {

using kesh::bench::panel_scene;
using clock_type = std::chrono::steady_clock;

constexpr int devices = 100000;
constexpr int key_a = 65;

using kesh::bench::ms_since;

// Ctrl+A as the table receives it, and the events it sent delivered; the
// times of both (ms) when asked.
bool select_all(panel_scene& scene, double* key_ms = nullptr, double* events_ms = nullptr) {
    kesh::kglui::table* grid = scene.panel->find_table();
    if (grid == nullptr) return false;
    kesh::x11::modifier_state ctrl;
    ctrl.ctrl = true;
    kesh::x11::set_current_modifiers(ctrl);
    int action = 1;
    const auto start = clock_type::now();
    const bool handled = grid->on_key(key_a, &action);
    if (key_ms != nullptr) *key_ms += ms_since(start);
    kesh::x11::set_current_modifiers({});
    const auto delivered = clock_type::now();
    scene.ui->process_event_queues();
    if (events_ms != nullptr) *events_ms += ms_since(delivered);
    return handled;
}

void clear_selection(panel_scene& scene) {
    if (kesh::kglui::table* grid = scene.panel->find_table()) grid->get_selection()->clear();
}

// Frame passes until one finds nothing to draw (at most `limit`); the number
// of passes that drew.
int settle(panel_scene& scene, int& frame_number, int limit = 8) {
    int drawn = 0;
    while (drawn < limit && scene.program_step(frame_number++, false)) ++drawn;
    return drawn;
}

int selected_rows(panel_scene& scene) {
    const kesh::kglui::table* grid = scene.panel->find_table();
    return grid != nullptr ? static_cast<int>(grid->selection().selected_rows().size()) : -1;
}

void panel_selection_pass(benchmark::State& state) {
    const bool selected = state.range(0) != 0;
    const bool moving = state.range(1) != 0;
    panel_scene scene(devices);
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    int frame_number = 4;
    if (selected && !select_all(scene)) {
        state.SkipWithError("Ctrl+A selected nothing");
        return;
    }
    settle(scene, frame_number);
    if (selected_rows(scene) != (selected ? devices : 0)) {
        state.SkipWithError("the selection is not what the case wants");
        return;
    }
    int drawn = 0;
    for (auto _ : state) {
        if (scene.program_step(frame_number++, moving)) ++drawn;
    }
    state.counters["selected_rows"] = selected_rows(scene);
    state.counters["frames_drawn"] = drawn;
}
BENCHMARK(panel_selection_pass)
    ->ArgNames({"selected", "moving"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void panel_select_all(benchmark::State& state) {
    panel_scene scene(devices);
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    int frame_number = 4;
    double select_ms = 0.0;
    double whole_ms = 0.0;
    double key_ms = 0.0;
    double events_ms = 0.0;
    int passes = 0;
    for (auto _ : state) {
        clear_selection(scene);
        settle(scene, frame_number);
        // One whole frame of the panel as it stands.
        auto start = clock_type::now();
        scene.ui->request_redraw();
        scene.program_step(frame_number++, false);
        const double whole = ms_since(start);
        settle(scene, frame_number);
        // Ctrl+A until the frame that shows it is drawn and a pass finds
        // nothing more to draw.
        start = clock_type::now();
        if (!select_all(scene, &key_ms, &events_ms)) {
            state.SkipWithError("Ctrl+A selected nothing");
            return;
        }
        passes += settle(scene, frame_number);
        scene.program_step(frame_number++, false);
        const double took = ms_since(start);
        state.SetIterationTime(took / 1000.0);
        select_ms += took;
        whole_ms += whole;
        if (selected_rows(scene) != devices) {
            state.SkipWithError("Ctrl+A did not select every row");
            return;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["select_all_ms"] = select_ms / n;
    state.counters["whole_frame_ms"] = whole_ms / n;
    state.counters["key_ms"] = key_ms / n;
    state.counters["events_ms"] = events_ms / n;
    state.counters["ratio_to_whole_frame"] = whole_ms > 0.0 ? select_ms / whole_ms : 0.0;
    state.counters["frames_drawn"] = passes / n;
}
BENCHMARK(panel_select_all)->Iterations(6)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
