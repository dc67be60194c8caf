#pragma once

// The monitoring panel in a full-HD pbuffer on the GL driver at hand, with N
// devices whose ages change every frame, for the benchmarks that time its
// frames. The monitoring interface is never started: its running flag and
// receive-pass time are set so that every row shows its values.

#include <GL/glew.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/monitoring_panel.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/tex_manager.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "tests/kesh/gl/cg/gl_test_context.h"
#include "tests/support/monitoring_access.h"

namespace kesh::bench {

using kesh::kglui::kglui_interface;

constexpr int screen_width = 1920;
constexpr int screen_height = 1080;

// The main thread's CPU time so far, in seconds.
inline double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The wall-clock milliseconds since `start`.
inline double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Whether Mesa's no-op driver takes the GL calls (GALLIUM_NOOP=1): what is
// left of GL is its thin front end, so a run times the toolkit's own work.
inline bool gl_driver_draws_nothing() {
    const char* noop = std::getenv("GALLIUM_NOOP");
    return noop != nullptr && std::string(noop) == "1";
}

// The devices of the scenes, ids from 100,000 on, all valid at first.
inline void add_bench_devices(kesh::trk::merrow_monitoring_interface& monitoring, int devices) {
    monitoring.update([devices](kesh::trk::monitoring_shared_state& s) {
        for (int i = 0; i < devices; ++i) {
            auto& d = s.devices_[100000 + i];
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
    });
}

// What changes between frames: only each device's age ("Last Seen"), or,
// as in a live system (trk_monitor --animate-period 50), every value column
// of every device.
enum class bench_workload { ages, live };

// Records carrying what changed of each device, in the slices the receiver
// merges.
struct bench_ages {
    bench_workload workload = bench_workload::ages;
    void build(int devices) {
        for (int i = 0; i < devices; i += 4096) {
            auto& slice = slices.emplace_back();
            for (int k = i; k < std::min(devices, i + 4096); ++k) {
                kesh::trk::strell_monitoring_data r;
                r.set_all_changed(false);
                r.id.value = 100000 + k;
                slice.push_back(r);
            }
        }
    }
    // The ages move on and are merged slice by slice, each under the
    // monitoring mutex, as the receiver merges its datagrams; the receive
    // pass happened `now`.
    void merge(kesh::trk::merrow_monitoring_interface& monitoring, int frame_number, std::int64_t now) {
        for (auto& slice : slices) {
            for (auto& r : slice) {
                r.last_seen.assign((r.id.value + frame_number * 16) % 3000);
                if (workload == bench_workload::live) live_values(r, frame_number);
            }
            monitoring.update([&slice, now](kesh::trk::monitoring_shared_state& s) {
                s.devices_.merge(slice);
                s.last_receive_cycle_ = now;
            });
        }
    }
    // Every value column moves on (the label stays, as a live system keeps
    // it), within the ranges that show each colour: all the device stay valid.
    static void live_values(kesh::trk::strell_monitoring_data& r, int frame_number) {
        const int k = r.id.value + frame_number;
        r.moving_light_count.assign(k % 7);
        r.camera_count.assign(k % 9);
        r.residual.assign(0.0001 * (k % 200));
        r.signal_strength.assign((k % 101) / 100.0);
        r.filter_group_name.assign(k % 2 == 0 ? "Stage" : "Floor");
        r.smoothness.assign(0.01 * (k % 100));
        r.extrapolation.assign(0.001 * (k % 100));
        r.longevity.assign(5000.0 + k % 100);
    }
    std::vector<std::vector<kesh::trk::strell_monitoring_data>> slices;
};

struct panel_scene {
    explicit panel_scene(int devices, bench_workload workload = bench_workload::ages)
        : context(screen_width, screen_height) {
        ages.workload = workload;
        if (!context.ok()) return;
        char pattern[] = "/tmp/kesh_panel_bench_XXXXXX";
        if (mkdtemp(pattern) != nullptr) skins = pattern;
        kesh::kglui::set_toolkit_clock([this] { return ui_now; });
        ui = kglui_interface::instance();
        ui->on_resize(screen_width, screen_height);
        ui->set_skin(skins);
        monitoring = std::make_unique<kesh::trk::merrow_monitoring_interface>(false, [this] { return now.load(); });
        add_bench_devices(*monitoring, devices);
        // Shown as running, with no sync thread.
        kesh::trk::merrow_monitoring_interface_access::running(*monitoring) = true;
        ages.build(devices);
        const auto started = std::chrono::steady_clock::now();
        kesh::trk::table_layout layout;
        layout.size = {screen_width - 300, screen_height - 40};
        panel = std::make_unique<kesh::monitoring_panel>(*monitoring, layout);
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
        if (monitoring) kesh::trk::merrow_monitoring_interface_access::running(*monitoring) = false;
        panel.reset();
        if (ui != nullptr) kglui_interface::destroy_instance();
        monitoring.reset();
        kesh::kglui::set_toolkit_clock({});
        if (!skins.empty()) rmdir(skins.c_str());
    }

    // The ages move on (what a receiver's merges do between refreshes), then
    // one refresh and one frame.
    void step(int frame_number) {
        move_on(frame_number);
        whole_pass();
        finish();
    }
    void draw() {
        draw_part(std::nullopt);
        finish();
    }
    // GL's work waited for, and the textures let go of deleted.
    static void finish() {
        glFinish();
        kesh::gl::tex_manager::instance().flush_deleted();
    }

    // The same refresh, then a frame pass as the program's frame loop makes
    // it: nothing is drawn when no look changed; when only items' looks did,
    // only the rectangles around them are drawn (and the drawing's own moves
    // after them); else the whole surface. Answers whether it drew. With
    // `ages_move` off the devices stand still (the refresh finds nothing new).
    bool program_step(int frame_number, bool ages_move = true) {
        if (ages_move) move_on(frame_number);
        if (!program_pass()) return false;
        finish();
        return true;
    }
    // What the receiver's merges do between refreshes: the devices move on.
    void move_on(int frame_number) {
        ages.merge(*monitoring, frame_number, now.load());
        now += 100;
    }
    // The refresh and the frame pass of program_step, without waiting for
    // GL to finish: the toolkit's own work of a frame (and the GL calls it
    // makes). With `whole`, the pass draws the whole window, as the program
    // does when asked to. Answers whether it drew.
    bool program_pass(bool whole = false) {
        ui_now += 16;
        panel->update_panel();
        if (whole) ui->request_redraw();
        return frame_pass();
    }
    // The frame pass of program_pass alone (no refresh, no time passing).
    bool frame_pass() {
        if (!ui->frame_needed(ui_now)) return false;
        ui->begin_frame();
        std::optional<std::vector<kesh::kglui::window_rect>> parts = ui->frame_damage();
        if (parts) {
            for (const auto& part : *parts) draw_part(part);
        } else {
            draw_part(std::nullopt);
        }
        bool moved = ui->end_frame();
        for (int again = 0; moved && parts; ++again) {
            const std::optional<std::vector<kesh::kglui::window_rect>> more = ui->frame_damage();
            if (!more || again == 2) {
                draw_part(std::nullopt);
                ui->end_frame();
                break;
            }
            for (const auto& part : *more) draw_part(part);
            moved = ui->end_frame();
        }
        return true;
    }
    // The refresh and a whole frame of step, without waiting for GL.
    void whole_pass() {
        ui_now += 16;
        panel->update_panel();
        draw_part(std::nullopt);
    }

    // The whole surface, or one rectangle of it (window pixels: left, top,
    // right, bottom), the surroundings kept.
    void draw_part(const std::optional<kesh::kglui::window_rect>& part) {
        kesh::gl::scissor_state& scissor = kesh::gl::scissor_state::instance();
        if (part) {
            const auto& r = *part;
            scissor.set_bound(kesh::gl::scissor_state::rect{r[0], screen_height - r[3], r[2] - r[0], r[3] - r[1]});
            ui->set_draw_region(part);
        }
        // As the program's window: a region the drawing paints opaque all
        // over is not cleared first.
        if (!part || !ui->paints_opaque(*part)) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
        ui->draw();
        if (part) {
            scissor.clear_bound();
            ui->set_draw_region(std::nullopt);
        }
    }

    // The surface's pixels (RGBA, bottom row first).
    static std::vector<std::uint8_t> read_pixels() {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(screen_width) * screen_height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, screen_width, screen_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The rows whose whole height can be seen in the table's cell area
    // (inside its scroll bars and the surface).
    int rows_in_view() {
        kesh::kglui::table* grid = panel->find_table();
        if (grid == nullptr || grid->cells_ == nullptr) return 0;
        const kesh::kglui::widget& cells = *grid->cells_;
        int height = cells.get_size().y();
        if (cells.h_bar_shown_ && cells.get_horizontal_scroll_bar() != nullptr)
            height -= cells.get_horizontal_scroll_bar()->get_size().y() + 2;
        height = std::min(height, screen_height - cells.get_absolute_position().y());
        return std::max(height, 0) / std::max(grid->windowed_row_height(), 1);
    }

    // How many of the table's first `limit` rows had their first cell drawn
    // in the last frame.
    int rows_drawn(int limit) {
        kesh::kglui::table* grid = panel->find_table();
        if (grid == nullptr) return 0;
        int drawn = 0;
        for (int r = 0; r < std::min(limit, grid->row_count()); ++r) {
            auto handle = grid->get_cell(r, 0);
            const auto* cell = handle.as<kesh::kglui::table_header_cell>();
            if (cell != nullptr && cell->frame_stamp_ == ui->frame_number()) ++drawn;
        }
        return drawn;
    }

    kesh::testing::gl_test_context context;
    std::string skins;
    std::atomic<std::int64_t> now{1000000};
    std::int64_t ui_now = 100000;
    kglui_interface* ui = nullptr;
    std::unique_ptr<kesh::trk::merrow_monitoring_interface> monitoring;
    std::unique_ptr<kesh::monitoring_panel> panel;
    bench_ages ages;
    // From building the panel over the devices to its first drawn frame.
    double first_frame_ms = 0.0;
};

}  // namespace kesh::bench
