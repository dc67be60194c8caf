// Cutting a long label to the room an item gives it ("..." at the end): the
// title of a narrow container and the label of a narrow toggle, each
// recomputed on a size update. The cost should grow with the label's length, not
// with its square (labels come from texts read back, of any length).
//
//   kesh_bench --benchmark_filter=LabelFit
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"

namespace {

using namespace kesh::kglui;

std::string long_label(std::int64_t length) {
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    for (std::int64_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

void BM_LabelFitContainerTitle(benchmark::State& state) {
    kglui_interface::instance();
    widget box("", 1, true, true, false);
    box.set_label(long_label(state.range(0)));
    box.set_size(200, 50);
    for (auto _ : state) {
        box.update_size();
        benchmark::DoNotOptimize(box.get_display_label().size());
    }
    state.SetComplexityN(state.range(0));
    kglui_interface::destroy_instance();
}
BENCHMARK(BM_LabelFitContainerTitle)->RangeMultiplier(4)->Range(256, 16384)->Complexity();

void BM_LabelFitToggle(benchmark::State& state) {
    kglui_interface::instance();
    toggle t("", 1, false);
    t.set_max_size(100, 16);
    t.set_label(long_label(state.range(0)));
    for (auto _ : state) {
        t.update_size();
        benchmark::DoNotOptimize(t.get_display_label().size());
    }
    state.SetComplexityN(state.range(0));
    kglui_interface::destroy_instance();
}
BENCHMARK(BM_LabelFitToggle)->RangeMultiplier(4)->Range(256, 16384)->Complexity();

}  // namespace
