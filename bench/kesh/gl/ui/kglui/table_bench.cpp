// Frame time of a toolkit table the size of the monitoring panel's: 1,000
// rows of 11 cells in a full-HD window, drawn by the interface on the GL
// driver at hand (llvmpipe under Xvfb). One case rewrites every cell's text
// each frame through the cell handles (the panel's refresh with changing
// values), the other writes the same texts again (nothing to lay out); the
// two frame times side by side show what the texts' re-layout costs.
//
//   DISPLAY=:N kesh_bench --benchmark_filter=table_
//
// The second argument chooses the case: 1 changing texts, 0 unchanged.

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "tests/kesh/gl/cg/gl_test_context.h"

namespace {

using kesh::kglui::kglui_interface;
using kesh::kglui::table;
using kesh::kglui::table_header_cell;

constexpr int screen_width = 1920;
constexpr int screen_height = 1080;
constexpr int columns = 11;

// Two full sets of cell texts, alternated frame by frame.
std::vector<std::string> make_texts(int rows, int frame) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(rows) * columns);
    char buffer[48];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            switch (c) {
                case 0: std::snprintf(buffer, sizeof buffer, "%d", 100000 + r); break;
                case 1: std::snprintf(buffer, sizeof buffer, "Strell %04d", r); break;
                case 10: std::snprintf(buffer, sizeof buffer, "12:%02d:%02d.%03d", r % 60, frame % 60, r % 1000); break;
                default: std::snprintf(buffer, sizeof buffer, "%.3f", r * 0.173 + c * 1.31 + frame * 0.011); break;
            }
            texts.emplace_back(buffer);
        }
    }
    return texts;
}

struct table_scene {
    explicit table_scene(int rows) : context(screen_width, screen_height) {
        if (!context.ok()) return;
        char pattern[] = "/tmp/kesh_table_bench_XXXXXX";
        if (mkdtemp(pattern) != nullptr) skins = pattern;
        ui = kglui_interface::instance();
        ui->on_resize(screen_width, screen_height);
        ui->set_skin(skins);
        auto* top = new kesh::kglui::widget("panel", 1000, true, false, true);
        ui->add_top_container(top);
        top->set_scroll_policies(1, 1);
        top->set_size(screen_width, screen_height);
        top->set_position(0, 0);
        grid = new table("devices", 1001);
        top->add_item(grid);
        grid->set_position(10, 10);
        grid->set_table_size(rows, columns);
        grid->set_row_height(32);
        for (int c = 0; c < columns; ++c) {
            auto h = grid->get_column_header(c);
            h->set_label("Column " + std::to_string(c));
            h->set_width(160);
        }
        grid->get_selection()->set_mode(kesh::kglui::table_select_mode::rows);
        grid->set_size(screen_width - 20, screen_height - 20);
        texts[0] = make_texts(rows, 0);
        texts[1] = make_texts(rows, 1);
        write(0);
        // Warm up past the containers' fade-in.
        for (int i = 0; i < 3; ++i) frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        frame();
    }
    ~table_scene() {
        if (ui != nullptr) kglui_interface::destroy_instance();
        if (!skins.empty()) rmdir(skins.c_str());
    }

    void write(int which) {
        const std::vector<std::string>& t = texts[which];
        const int rows = grid->row_count();
        std::size_t i = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c, ++i) {
                auto cell = grid->get_cell(r, c);
                cell->set_label(t[i]);
            }
        }
    }
    void frame() {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ui->draw();
        glFinish();
    }

    kesh::testing::gl_test_context context;
    std::string skins;
    kglui_interface* ui = nullptr;
    table* grid = nullptr;
    std::vector<std::string> texts[2];
};

void table_frame(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool changing = state.range(1) != 0;
    table_scene scene(rows);
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    int which = 0;
    int laid_out = 0;
    for (auto _ : state) {
        if (changing) which ^= 1;
        scene.write(which);
        if (scene.grid->is_dirty()) ++laid_out;
        scene.frame();
    }
    if (changing && laid_out != static_cast<int>(state.iterations())) {
        state.SkipWithError("changed texts did not reach the layout");
        return;
    }
    if (!changing && laid_out != 0) {
        state.SkipWithError("unchanged texts caused a layout");
        return;
    }
    state.counters["cells"] = static_cast<double>(rows) * columns;
    state.counters["frames_per_second"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(table_frame)
    ->ArgNames({"rows", "changing"})
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
