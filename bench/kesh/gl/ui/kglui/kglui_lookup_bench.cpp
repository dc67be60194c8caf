// The interface's hot paths without GL: finding an item by id (through the
// top-container cache and the long way over every top container) and
// delivering queued events to the application.
#include <benchmark/benchmark.h>

#include <string>

#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace {

using namespace kesh::kglui;

class bench_item : public item {
public:
    bench_item(const std::string& name, int id) : item(name, id) {}
    int get_type() const override { return item_type_label; }
};

class bench_container : public container {
public:
    bench_container(const std::string& name, int id) : container(name, id, true, false, false) {}
    int get_type() const override { return item_type_widget; }
};

constexpr int items_per_container = 200;

// `tops` top containers of 200 items each; the wanted item lies in the
// backmost one, so the long way asks every container in front of it first.
// Returns the id of the wanted item.
int build_toolkit(kglui_interface* ui, int tops) {
    int id = 1;
    int wanted = 0;
    for (int t = 0; t < tops; ++t) {
        auto* top = new bench_container("top", 1000000 + t);
        top->lock_size_update();
        for (int i = 0; i < items_per_container; ++i) {
            if (t == 0 && i == items_per_container / 2) wanted = id;
            top->add_item(new bench_item("item", id++));
        }
        top->unlock_size_update(false);
        ui->add_top_container(top);
    }
    return wanted;
}

void BM_FindItemCached(benchmark::State& state) {
    kglui_interface::destroy_instance();
    kglui_interface* ui = kglui_interface::instance();
    const int wanted = build_toolkit(ui, static_cast<int>(state.range(0)));
    ui->find_item(wanted);  // fills the cache
    for (auto _ : state) benchmark::DoNotOptimize(ui->find_item(wanted));
    if (ui->find_item(wanted) == nullptr) state.SkipWithError("item not found");
    kglui_interface::destroy_instance();
}
BENCHMARK(BM_FindItemCached)->Arg(1)->Arg(8)->Arg(64);

void BM_FindItemLongWay(benchmark::State& state) {
    kglui_interface::destroy_instance();
    kglui_interface* ui = kglui_interface::instance();
    const int wanted = build_toolkit(ui, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ui->top_container_cache_.clear();
        benchmark::DoNotOptimize(ui->find_item(wanted));
    }
    if (ui->find_item(wanted) == nullptr) state.SkipWithError("item not found");
    kglui_interface::destroy_instance();
}
BENCHMARK(BM_FindItemLongWay)->Arg(1)->Arg(8)->Arg(64);

// Posting and delivering a frame's worth of value events.
void BM_ProcessEventQueues(benchmark::State& state) {
    kglui_interface::destroy_instance();
    kglui_interface* ui = kglui_interface::instance();
    std::int64_t received = 0;
    ui->set_event_callback([&](const event&) { ++received; });
    const int count = static_cast<int>(state.range(0));
    event e(item_type_slider, 7, 0.5);
    e.event_type = event_kind::value_changed;
    e.event_name = "Volume";
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) ui->post_event(e);
        ui->process_event_queues();
    }
    if (received != static_cast<std::int64_t>(state.iterations()) * count) state.SkipWithError("events lost");
    state.SetItemsProcessed(received);
    kglui_interface::destroy_instance();
}
BENCHMARK(BM_ProcessEventQueues)->Arg(16)->Arg(256);

}  // namespace
