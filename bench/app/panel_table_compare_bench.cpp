// The monitoring panel's device table beside Dear ImGui's table (Debian's
// libimgui-dev, with its GLFW and OpenGL3 back ends): the same 11 columns of
// N devices (texts, a coloured square beside the camera count and the
// residual, the signal gauge picture beside its percentage, the last-seen
// time on a warning background once a device is no longer valid), the same
// 1,620 × 1,040 table at the top left of a 1,920 × 1,080 RGBA8 frame buffer
// object with depth and stencil, a header row 32 pixels high and rows 16
// pixels high (the panel's table sizes), ImGui's window as wide as the panel's
// (the table and the panel's margins), and glFinish at the end of each frame.
// Two workloads ("live" argument): 0 moves only every device's age ("Last
// Seen") on before each frame; 1 moves every value column of every device,
// as a live system does (trk_monitor --animate-period 50).
//
// Ours goes through the real panel (refresh and toolkit draw, see
// panel_scene.h), two ways: "ours" draws a whole frame every time,
// "ours_program" makes the program's frame pass, which draws only around the
// cells a refresh changed; ImGui reads the same monitoring records under the same
// lock (the ages merged in the receiver's slices on both sides) and submits
// only the rows on screen through ImGuiListClipper. Each
// side checks that it drew the rows it shows. scripts/bench.sh runs both
// sides in alternating repetitions and prints ours / ImGui for the time per
// frame and for the process CPU time per frame (all threads: llvmpipe
// rasterises on threads of its own).
//
//   DISPLAY=:N kesh_bench --benchmark_filter='^compare_frame/'

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/panel_scene.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/timing/time.h"

namespace {

using kesh::bench::gl_driver_draws_nothing;
using kesh::bench::panel_scene;
using kesh::bench::screen_height;
using kesh::bench::screen_width;
using kesh::bench::thread_cpu_seconds;

// What the panel's window adds to its table's width (its frame and margins);
// the ours side checks it against the panel it draws.
constexpr int panel_margin_width = 4;

constexpr int column_count = 11;
constexpr float header_height = 32.0f;
constexpr float row_height = 16.0f;

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The rows a table of the panel's size shows below its header row.
int rows_on_screen(int devices, int table_height) {
    return std::min(devices, static_cast<int>((static_cast<float>(table_height) - header_height) / row_height));
}

ImU32 rgb(double r, double g, double b) {
    return IM_COL32(static_cast<int>(r * 255.0), static_cast<int>(g * 255.0), static_cast<int>(b * 255.0), 255);
}

// The width of the panel's window around its table (the table's width and
// the panel's margins): ImGui's window is drawn as wide.
constexpr int panel_window_width = screen_width - 300 + panel_margin_width;

class imgui_scene {
public:
    explicit imgui_scene(int devices, kesh::bench::bench_workload workload) {
        ages_.workload = workload;
        if (glfwInit() == GLFW_FALSE) {
            reason_ = "GLFW cannot start (no X display?)";
            return;
        }
        glfw_started_ = true;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window_ = glfwCreateWindow(screen_width, screen_height, "imgui table", nullptr, nullptr);
        if (window_ == nullptr) {
            reason_ = "GLFW cannot make a GL 3.2 window";
            return;
        }
        glfwMakeContextCurrent(window_);
        glfwSwapInterval(0);
        glewExperimental = GL_TRUE;
        (void)glewInit();
        glGetError();
        if (glGenFramebuffers == nullptr) {
            reason_ = "no frame buffer objects";
            return;
        }
        // The same kind of target as the panel's: an RGBA8 colour buffer with
        // depth and stencil of the screen's size.
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(2, renderbuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, screen_width, screen_height);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, screen_width, screen_height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            reason_ = "incomplete frame buffer";
            return;
        }

        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        ImGui::StyleColorsDark();
        // Rows of the panel's 16 pixels: the 13-pixel font with a pixel of
        // padding above and below (the default padding makes 17).
        ImGui::GetStyle().CellPadding.y = 1.0f;
        if (!ImGui_ImplGlfw_InitForOpenGL(window_, false) || !ImGui_ImplOpenGL3_Init("#version 150")) {
            reason_ = "the ImGui back ends did not start";
            return;
        }
        backends_started_ = true;

        // The signal gauges: the panel's 8 × 8 pictures, one per level.
        for (int level = 0; level <= 8; ++level) {
            const std::vector<std::uint8_t> pixels = kesh::signal_strength_pixels(level / 8.0);
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            gauges_[static_cast<std::size_t>(level)] = name;
        }
        glBindTexture(GL_TEXTURE_2D, 0);

        monitoring_ = std::make_unique<kesh::trk::merrow_monitoring_interface>(false, [this] { return now_; });
        kesh::bench::add_bench_devices(*monitoring_, devices);
        ages_.build(devices);
        // Shown as running, with no sync thread.
        kesh::trk::merrow_monitoring_interface_access::running(*monitoring_) = true;
        // The panel's table size.
        table_width_ = screen_width - 300;
        table_height_ = screen_height - 40;
        ok_ = true;
        // Warm up: the font atlas, the table's settings, the buffers.
        for (int i = 0; i < 4; ++i) step(i);
    }

    ~imgui_scene() {
        if (window_ != nullptr) glfwMakeContextCurrent(window_);
        for (GLuint name : gauges_)
            if (name != 0) glDeleteTextures(1, &name);
        if (backends_started_) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplGlfw_Shutdown();
        }
        if (context_ != nullptr) ImGui::DestroyContext(context_);
        if (framebuffer_ != 0) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteRenderbuffers(2, renderbuffers_);
        }
        if (window_ != nullptr) glfwDestroyWindow(window_);
        if (glfw_started_) glfwTerminate();
    }

    imgui_scene(const imgui_scene&) = delete;
    imgui_scene& operator=(const imgui_scene&) = delete;

    bool ok() const { return ok_; }
    const std::string& reason() const { return reason_; }
    int rows_drawn() const { return rows_drawn_; }
    int table_height() const { return table_height_; }
    // The commands of the last frame's draw lists.
    int draw_commands() const { return draw_commands_; }

    void step(int frame_number) {
        move_on(frame_number);
        begin_back_ends();
        build_frame();
        render();
    }

    // What the receiver's merges do between frames: the devices move on.
    void move_on(int frame_number) {
        ages_.merge(*monitoring_, frame_number, now_);
        now_ += 100;
    }

    // The back ends' part of a frame: the window's size, the time, the input.
    static void begin_back_ends() {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
    }

    // ImGui's own frame work, from NewFrame through Render: the table read
    // and submitted, the draw lists built.
    void build_frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(panel_window_width), static_cast<float>(screen_height)));
        ImGui::Begin("Monitoring", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        rows_drawn_ = 0;
        const bool running = monitoring_->running();
        monitoring_->read([&](const kesh::trk::monitoring_shared_state& s) { draw_table(s, running); });
        ImGui::End();
        ImGui::Render();
    }

    // The draw lists drawn through the OpenGL 3 back end, waited for.
    void render() {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, screen_width, screen_height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ImDrawData* data = ImGui::GetDrawData();
        draw_commands_ = 0;
        for (int i = 0; i < data->CmdListsCount; ++i) draw_commands_ += data->CmdLists[i]->CmdBuffer.Size;
        ImGui_ImplOpenGL3_RenderDrawData(data);
        glFinish();
    }

private:
    void draw_table(const kesh::trk::monitoring_shared_state& m, bool running) {
        const int devices = static_cast<int>(m.devices_.size());
        const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                      ImGuiTableFlags_Resizable | ImGuiTableFlags_SizingFixedFit;
        const ImVec2 size(static_cast<float>(table_width_), static_cast<float>(table_height_));
        if (!ImGui::BeginTable("devices", column_count, flags, size)) return;
        ImGui::TableSetupScrollFreeze(0, 1);
        for (const auto& [id, column] : columns_)
            ImGui::TableSetupColumn(column.name.c_str(), ImGuiTableColumnFlags_WidthFixed,
                                    static_cast<float>(column.width));
        // The header row at the panel's 32 pixels.
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers, header_height);
        for (int k = 0; k < column_count; ++k) {
            if (!ImGui::TableSetColumnIndex(k)) continue;
            ImGui::TableHeader(ImGui::TableGetColumnName(k));
        }

        const bool stale_all = !running;
        const double camera_min = m.camera_min_count_;
        const double max_residual = m.max_residual_;
        const float square = ImGui::GetTextLineHeight();
        char text[64];
        ImGuiListClipper clipper;
        clipper.Begin(devices, row_height);
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const auto& [id, d] = *(m.devices_.begin() + row);
                ImGui::TableNextRow(ImGuiTableRowFlags_None, row_height);
                ++rows_drawn_;
                const std::int64_t age = d.last_seen.value;
                const bool valid = static_cast<double>(age) <= d.longevity.value;
                const bool stale = stale_all || !valid;

                ImGui::TableNextColumn();
                std::snprintf(text, sizeof text, "%d", id);
                ImGui::TextUnformatted(text);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(d.user_data.value.c_str());
                ImGui::TableNextColumn();
                std::snprintf(text, sizeof text, "%d", d.moving_light_count.value);
                ImGui::TextUnformatted(text);
                if (stale) {
                    for (int i = 3; i < 10; ++i) {
                        ImGui::TableNextColumn();
                        ImGui::TextUnformatted("-");
                    }
                } else {
                    ImGui::TableNextColumn();
                    const int c = d.camera_count.value;
                    const double mm = camera_min - 2.0;
                    const double v = mm > 0 ? 1.0 - (c - 2) / mm : 1.0 - (c >= 2 ? 1.0 : 0.0);
                    coloured_square(kesh::validity_color(v, 0.0, 0.5, 1.0), square);
                    std::snprintf(text, sizeof text, "%d", c);
                    ImGui::TextUnformatted(text);

                    ImGui::TableNextColumn();
                    const double residual = d.residual.value;
                    coloured_square(
                        kesh::validity_color(max_residual != 0.0 ? residual / max_residual : 0.0, 0.0, 0.5, 1.0),
                        square);
                    std::snprintf(text, sizeof text, "%.0f", residual * 1000.0);
                    ImGui::TextUnformatted(text);

                    ImGui::TableNextColumn();
                    const double signal = kesh::clamp_signal(d.signal_strength.value);
                    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(
                                     gauges_[static_cast<std::size_t>(kesh::signal_strength_level(signal))])),
                                 ImVec2(square, square));
                    ImGui::SameLine();
                    std::snprintf(text, sizeof text, "%.0f", signal * 100.0);
                    ImGui::TextUnformatted(text);

                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(d.filter_group_name.value.c_str());
                    for (double value : {d.smoothness.value, d.extrapolation.value, d.longevity.value}) {
                        ImGui::TableNextColumn();
                        std::snprintf(text, sizeof text, "%.2f", value);
                        ImGui::TextUnformatted(text);
                    }
                }
                ImGui::TableNextColumn();
                if (age < kesh::not_seen_age_ms) {
                    if (!valid) ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, rgb(0.89, 0.65, 0.0));
                    kesh::time t;
                    t.set_msec(age);
                    ImGui::TextUnformatted(t.to_string().c_str());
                } else {
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, rgb(0.89, 0.65, 0.0));
                    ImGui::TextUnformatted("N/A");
                }
            }
        }
        ImGui::EndTable();
    }

    static void coloured_square(const kesh::validity_color_result& c, float side) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + side, at.y + side), rgb(c.r, c.g, c.b));
        ImGui::Dummy(ImVec2(side, side));
        ImGui::SameLine();
    }

    bool ok_ = false;
    std::string reason_;
    bool glfw_started_ = false;
    bool backends_started_ = false;
    GLFWwindow* window_ = nullptr;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
    ImGuiContext* context_ = nullptr;
    std::array<GLuint, 9> gauges_{};
    std::unique_ptr<kesh::trk::merrow_monitoring_interface> monitoring_;
    kesh::bench::bench_ages ages_;
    std::int64_t now_ = 1000000;
    // The panel's columns as the bench's panel has them (the default layout).
    const std::map<int, kesh::trk::table_column_info> columns_ = kesh::trk::default_columns();
    int table_width_ = 0;
    int table_height_ = 0;
    int rows_drawn_ = 0;
    int draw_commands_ = 0;
};

// Time per frame is the benchmark's real time; the process CPU time per
// frame, the rows drawn per frame and our GL draw calls and scissor changes
// per timed frame (none for ImGui, which counts its draw commands) go in
// counters.
template <typename Scene>
void run_frames(benchmark::State& state, Scene& scene, int devices, int expected) {
    int frame_number = 4;
    const kesh::gl::draw_counters gl_before = kesh::gl::gl_draw_counters();
    const double cpu_before = process_cpu_seconds();
    for (auto _ : state) scene.step(frame_number++);
    const double cpu = process_cpu_seconds() - cpu_before;
    const kesh::gl::draw_counters gl_after = kesh::gl::gl_draw_counters();
    const double frames_run = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    if (gl_after.draw_calls != gl_before.draw_calls) {
        state.counters["draw_calls"] = static_cast<double>(gl_after.draw_calls - gl_before.draw_calls) / frames_run;
        state.counters["scissor_changes"] =
            static_cast<double>(gl_after.scissor_changes - gl_before.scissor_changes) / frames_run;
    }
    const int drawn = scene.rows_drawn();
    if (drawn < expected || drawn > devices) {
        const std::string why = drawn < 0 ? std::string("the frames drawn built another picture than a whole frame")
                                          : "drew " + std::to_string(drawn) + " rows of the " +
                                                std::to_string(expected) + " on screen";
        state.SkipWithError(why.c_str());
        return;
    }
    state.counters["devices"] = devices;
    state.counters["rows_drawn"] = drawn;
    state.counters["process_cpu_ms_per_frame"] = 1000.0 * cpu / static_cast<double>(state.iterations());
}

// Ours drawn as a whole frame every time, or (program_pass) through the
// program's frame pass (see panel_scene::program_step): a refresh that
// changed only some cells draws the rectangles around them, as the program
// does on screen. After the timed frames of the program pass, the picture
// they built up must be the one a whole frame draws, and that whole frame
// must show the rows on screen.
kesh::bench::bench_workload workload_of(const benchmark::State& state) {
    return state.range(1) != 0 ? kesh::bench::bench_workload::live : kesh::bench::bench_workload::ages;
}

void compare_frame_ours_as(benchmark::State& state, bool program_pass) {
    const int devices = static_cast<int>(state.range(0));
    panel_scene scene(devices, workload_of(state));
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    // ImGui's window is drawn as wide as the panel's.
    if (const auto* group = scene.panel->find_group(); group == nullptr || group->get_width() != panel_window_width) {
        const std::string why = "the panel's window is " + std::to_string(group ? group->get_width() : 0) +
                                " pixels wide, ImGui's " + std::to_string(panel_window_width);
        state.SkipWithError(why.c_str());
        return;
    }
    struct stepper {
        panel_scene& scene;
        bool program_pass;
        int frames_drawn = 0;
        void step(int frame_number) {
            if (!program_pass) {
                scene.step(frame_number);
                ++frames_drawn;
            } else if (scene.program_step(frame_number)) {
                ++frames_drawn;
            }
        }
        int rows_drawn() {
            if (program_pass) {
                const std::vector<std::uint8_t> built = panel_scene::read_pixels();
                scene.ui->request_redraw();
                scene.draw();
                if (panel_scene::read_pixels() != built) return -1;
            }
            return scene.rows_drawn(200);
        }
    } frames{scene, program_pass};
    run_frames(state, frames, devices, std::min(devices, scene.rows_in_view()));
    if (program_pass) state.counters["frames_drawn"] = frames.frames_drawn;
}

void compare_frame_ours(benchmark::State& state) { compare_frame_ours_as(state, false); }
void compare_frame_ours_program(benchmark::State& state) { compare_frame_ours_as(state, true); }

void compare_frame_imgui(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    imgui_scene scene(devices, workload_of(state));
    if (!scene.ok()) {
        state.SkipWithError(scene.reason().c_str());
        return;
    }
    run_frames(state, scene, devices, rows_on_screen(devices, scene.table_height()));
    state.counters["draw_commands"] = scene.draw_commands();
}

// ---- The toolkits' own frame work ------------------------------------------------------------
//
// The CPU time of the main thread for each toolkit's own work of a frame,
// without the GL driver's: ours from the refresh through the frame pass that
// builds the vertex ranges of what changed and hands them to GL, run with
// GALLIUM_NOOP=1 (Mesa's driver then takes the calls and draws nothing, so
// what is left of GL is its thin front end); ImGui's from NewFrame through
// Render (its draw lists, never drawn here). What the receiver's merges do
// between frames and the back ends' per-frame calls (ImGui's GLFW input and
// window size) are outside the timed part on both sides. The counter
// "own_cpu_ms_per_frame" is the mean of the frames of a run; scripts/bench.sh
// runs the sides in alternating processes and compares their medians.

void report_own_work(benchmark::State& state, double seconds, int devices, int drawn, int expected) {
    if (drawn < expected || drawn > devices) {
        const std::string why = drawn < 0 ? std::string("the frame passes drew nothing")
                                          : "drew " + std::to_string(drawn) + " rows of the " +
                                                std::to_string(expected) + " on screen";
        state.SkipWithError(why.c_str());
        return;
    }
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["devices"] = devices;
    state.counters["rows_drawn"] = drawn;
    state.counters["own_cpu_ms_per_frame"] = 1000.0 * seconds / frames;
}

// Ours: the program's frame pass (program_pass: a refresh, then the parts
// of the window that changed, or the whole window) or, with whole_frame, the
// same pass drawing the whole window every time (its look comparisons
// included, as in the program).
void compare_own_ours_as(benchmark::State& state, bool whole_frame) {
    if (!gl_driver_draws_nothing()) {
        state.SkipWithError("run with GALLIUM_NOOP=1 in the environment (the GL driver draws nothing)");
        return;
    }
    const int devices = static_cast<int>(state.range(0));
    panel_scene scene(devices, workload_of(state));
    if (!scene.context.ok()) {
        state.SkipWithError(scene.context.reason().c_str());
        return;
    }
    int frame_number = 4;
    int passes_drawn = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        scene.move_on(frame_number++);
        const double t0 = thread_cpu_seconds();
        if (scene.program_pass(whole_frame)) ++passes_drawn;
        seconds += thread_cpu_seconds() - t0;
        panel_scene::finish();
    }
    // The rows on screen, counted in a whole frame (a partial pass leaves
    // the cells it did not reach as they were).
    scene.ui->request_redraw();
    scene.draw();
    const int drawn = passes_drawn > 0 ? scene.rows_drawn(200) : -1;
    report_own_work(state, seconds, devices, drawn, std::min(devices, scene.rows_in_view()));
    state.counters["frames_drawn"] = passes_drawn;
    scene.context.keep_until_exit();
}

void compare_own_ours(benchmark::State& state) { compare_own_ours_as(state, true); }
void compare_own_ours_program(benchmark::State& state) { compare_own_ours_as(state, false); }

void compare_own_imgui(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    imgui_scene scene(devices, workload_of(state));
    if (!scene.ok()) {
        state.SkipWithError(scene.reason().c_str());
        return;
    }
    int frame_number = 4;
    double seconds = 0.0;
    for (auto _ : state) {
        scene.move_on(frame_number++);
        imgui_scene::begin_back_ends();
        const double t0 = thread_cpu_seconds();
        scene.build_frame();
        seconds += thread_cpu_seconds() - t0;
    }
    report_own_work(state, seconds, devices, scene.rows_drawn(), rows_on_screen(devices, scene.table_height()));
}

// A fixed number of frames per size, the same for every repetition of both
// sides (alternating repetitions must agree on their iterations). Two
// workloads: live 0 changes only every device's age between frames, live 1
// every value column of every device, as a live system does.
struct side {
    const char* name;
    void (*run)(benchmark::State&);
};
struct size {
    int devices;
    int frames;
};

// Every side at every size, both workloads, the size's frames each.
void register_sides(std::initializer_list<side> sides, std::initializer_list<size> sizes) {
    for (const size& s : sizes) {
        for (const side& d : sides) {
            benchmark::RegisterBenchmark(d.name, d.run)
                ->ArgNames({"devices", "live"})
                ->Args({s.devices, 0})
                ->Args({s.devices, 1})
                ->Iterations(s.frames)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

void register_frame_comparisons() {
    register_sides({{"compare_frame/panel_table/ours", &compare_frame_ours},
                    {"compare_frame/panel_table/ours_program", &compare_frame_ours_program},
                    {"compare_frame/panel_table/peer_imgui", &compare_frame_imgui}},
                   {{100, 30}, {1000, 30}, {10000, 10}, {100000, 4}});
}

void register_own_work_comparisons() {
    register_sides({{"compare_own/panel_table/ours", &compare_own_ours},
                    {"compare_own/panel_table/ours_program", &compare_own_ours_program},
                    {"compare_own/panel_table/peer_imgui", &compare_own_imgui}},
                   {{100, 200}, {1000, 200}, {10000, 100}, {100000, 50}});
}

const bool frame_comparisons_registered = (register_frame_comparisons(), register_own_work_comparisons(), true);

}  // namespace
