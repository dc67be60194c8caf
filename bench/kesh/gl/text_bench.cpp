// Text drawing throughput: one screen of table cells (1920×1080, cells of
// 120×20 pixels, 16 columns × 54 rows) with distance-field text through the
// toolkit's program. Reports characters per second.
//
//   DISPLAY=:N kesh_bench --benchmark_filter=text_

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_text.h"
#include "kesh/gl/ui/kglui/kglui_program.h"
#include "tests/kesh/gl/cg/gl_test_context.h"

namespace {

// Fills a fixed grid with generated strings and times three stages of handling them: the full draw
// path, redrawing geometry prepared beforehand, and measuring widths alone. The two drawing
// benchmarks each build a text_scene and skip with the context's reason when it has no usable GL
// context; the measuring one needs only a font manager. All three work on the same strings and
// fetch the font before their timed loop, so their character rates can be compared.
constexpr int screen_width = 1920;
constexpr int screen_height = 1080;
constexpr int cell_width = 120;
constexpr int cell_height = 20;
constexpr int columns = screen_width / cell_width;
constexpr int rows = screen_height / cell_height;

std::vector<std::string> cell_texts() {
    std::vector<std::string> texts;
    char buffer[32];
    for (int i = 0; i < columns * rows; ++i) {
        if (i % 3 == 0)
            std::snprintf(buffer, sizeof buffer, "%.2f", 1234.5 + i * 0.37);
        else if (i % 3 == 1)
            std::snprintf(buffer, sizeof buffer, "Device %d", 1000 + i);
        else
            std::snprintf(buffer, sizeof buffer, "10.0.%d.%d", i / 250, i % 250);
        texts.emplace_back(buffer);
    }
    return texts;
}

// GL state and texts for one drawing benchmark. When the context fails, the constructor returns
// early, leaving draw_state null and texts empty, so callers must check context.ok() before
// drawing.
struct text_scene {
    text_scene() : context(screen_width, screen_height) {
        if (!context.ok()) return;
        draw_state = std::make_unique<kesh::kglui::kglui_draw_state>();
        draw_state->load_programs();
        draw_state->install_text_hooks();
        draw_state->set_draw_colour(kesh::kglui::draw_mode::distance_field, 1.0f, 1.0f, true);
        // Blends by source alpha: a fragment with alpha 0.25 adds a quarter of its colour and
        // keeps three quarters of what lies behind it.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        texts = cell_texts();
        for (const std::string& t : texts) characters += static_cast<std::int64_t>(t.size());
    }
    // Declared first so that it is built before the other members and destroyed after them; the GL
    // calls in the constructor body need it to exist.
    kesh::testing::gl_test_context context;
    std::unique_ptr<kesh::kglui::kglui_draw_state> draw_state;
    kesh::font_manager fonts;
    kesh::font_key key{"default_font", 11, 1.0f, false};
    std::vector<std::string> texts;
    std::int64_t characters = 0;
};

// Measuring, building and drawing every cell each frame.
void text_draw_table_screen(benchmark::State& state) {
    text_scene scene;
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    // One object serves all cells, and each call hands it a different string from the call before.
    kesh::cached_text drawn;
    scene.fonts.get_font(scene.key);  // load outside the timing
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < columns * rows; ++i)
            scene.fonts.draw_text(drawn, scene.texts[static_cast<size_t>(i)], (i % columns) * cell_width + 4,
                                  (i / columns) * cell_height, scene.key, 0);
        // Waits until the GL has completed the frame; otherwise an iteration could end with
        // drawing still queued.
        glFinish();
    }
    // The count covers one frame; the flag multiplies it by the iterations before dividing by the
    // elapsed time.
    state.counters["chars_per_second"] =
        benchmark::Counter(static_cast<double>(scene.characters), benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time is used because CPU time could miss time spent waiting in glFinish.
BENCHMARK(text_draw_table_screen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drawing prepared texts again (the cached_text path widgets use).
void text_redraw_cached_table_screen(benchmark::State& state) {
    text_scene scene;
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    kesh::font* f = scene.fonts.get_font(scene.key);
    std::vector<kesh::cached_text> prepared;
    // Geometry is built once per text, in cell order, so index i picks both the text and its grid
    // place: cell 17 lands in column 1, row 1, at x = 124.
    for (const std::string& t : scene.texts) prepared.push_back(kesh::gl::prepare_text_geometry(*f, t));
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < columns * rows; ++i)
            kesh::gl::draw_text_geometry(prepared[static_cast<size_t>(i)],
                                         static_cast<float>((i % columns) * cell_width + 4),
                                         static_cast<float>((i / columns) * cell_height + f->line_height()));
        glFinish();
    }
    state.counters["chars_per_second"] =
        benchmark::Counter(static_cast<double>(scene.characters), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(text_redraw_cached_table_screen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Measuring only (text_width over the screen's texts), no GL.
void text_measure_table_screen(benchmark::State& state) {
    kesh::font_manager fonts;
    const kesh::font_key key{"default_font", 11, 1.0f, false};
    const std::vector<std::string> texts = cell_texts();
    std::int64_t characters = 0;
    for (const std::string& t : texts) characters += static_cast<std::int64_t>(t.size());
    fonts.get_font(key);
    for (auto _ : state) {
        int sum = 0;
        for (const std::string& t : texts) sum += fonts.text_width(t, key);
        // Keeps the sum observable, so the compiler cannot discard the measuring as unused work.
        benchmark::DoNotOptimize(sum);
    }
    state.counters["chars_per_second"] =
        benchmark::Counter(static_cast<double>(characters), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(text_measure_table_screen);

}  // namespace
