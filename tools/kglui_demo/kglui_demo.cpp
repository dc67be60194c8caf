// kglui_demo: opens a GL window and shows the widget toolkit by itself: a few
// windows drawn with the generated skin (title bars with their buttons, the
// outline of the window in front, resize grips, a rounded panel, a minimised
// window, nested panels and a few drawing items), and the mouse and keys of
// the toolkit (drag a title bar, resize with the grip, Ctrl+Alt+F4 saves
// screenshots into ./screenshots).
//
//   kglui_demo [--skin DIR] [--frames N] [--seconds S] [--screenshot FILE]
//
// With --screenshot the window's picture is saved as PNG after N frames
// (default 60) and the program ends.

#include <GL/glew.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/gl/tex_manager.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/kglui_input_sink.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/picture.h"

namespace {

using kesh::kglui::colour4d;
using kesh::kglui::item;
using kesh::kglui::kglui_interface;
using kesh::kglui::vector2i;
using kesh::kglui::widget;

// The layout in build_demo is made for this size: its rightmost window ends at x = 660 + 240 = 900
// and its lowest at y = 230 + 200 = 430. The loop in main still asks the window for its real size
// each frame.
constexpr int window_width = 960;
constexpr int window_height = 600;

// main parses the options on its own, so a new option or a changed default, such as the 60 frames,
// has to be changed in both places.
const char* const help_text =
    "usage: kglui_demo [options]\n"
    "\n"
    "Opens a window that shows the widget toolkit by itself, drawn with the\n"
    "skin pictures of the skin folder.\n"
    "\n"
    "options:\n"
    "  --skin DIR         skin folder (default: the folder \"skin\" beside the program)\n"
    "  --frames N         with --screenshot: frames drawn before the picture (default 60)\n"
    "  --seconds S        end after S seconds (default: when the window closes)\n"
    "  --screenshot FILE  save the window's picture as PNG after the frames and end\n"
    "  --help             this text\n"
    "\n"
    "In the window: drag a title bar to move a window, drag a grip to resize,\n"
    "click a title bar's buttons, Ctrl+Alt+F4 saves the window in front (with\n"
    "Shift every window) into the folder \"screenshots\".\n";

// A line of text in the item's font and the interface's text colour.
class text_line : public item {
public:
    explicit text_line(const std::string& text) : item(text, kesh::kglui::invalid_id) {
        set_placement(kesh::kglui::placement_arranged);
        set_size(220, 18);
    }
    int get_type() const override { return 21; }
    void on_draw(const vector2i& position, float opacity) override {
        kglui_interface* ui = kglui_interface::instance();
        const int lh = kesh::font_manager::instance().line_height(font_);
        // The y handed over lies half a line height below the middle of the row: with a line
        // height of 12 in the 18 pixel row it is 9 + 6 = 15 pixels below the top.
        ui->draw_text(text_cache_, position.x() + 4, position.y() + size_.y() / 2 + lh / 2, label_, opacity, font_,
                      zoomable_);
    }
};

// A flat bar in a colour, as a level meter would show it.
class level_bar : public item {
public:
    // The level is a share from 0 to 1; on_draw multiplies the width by it as it is, so a value
    // above 1 would paint past the bar's background.
    level_bar(const colour4d& colour, double level) : item("", kesh::kglui::invalid_id), colour_(colour), level_(level) {
        set_size(220, 12);
    }
    int get_type() const override { return 78; }
    void on_draw(const vector2i& position, float opacity) override {
        kglui_interface* ui = kglui_interface::instance();
        ui->set_program_mode(kesh::kglui::program_mode::texture_2d);
        auto& engine = kesh::gl::engine::instance();
        // A colour applies to what is drawn after it, so each rectangle is preceded by its own
        // call. The dark background has to come first, or it would cover the level.
        ui->set_colour(colour4d{0.25, 0.25, 0.25, 1.0}, kesh::kglui::draw_mode::pure_colour, opacity, 1.0f, false);
        engine.draw_filled_rect(static_cast<float>(position.x()), static_cast<float>(position.y()),
                                static_cast<float>(size_.x()), static_cast<float>(size_.y()));
        ui->set_colour(colour_, kesh::kglui::draw_mode::pure_colour, opacity, 1.0f, false);
        // Inset by one pixel, which leaves the background as a border: at 220 pixels and a level
        // of 0.45 the bar is (220 - 2) * 0.45 = 98.1 pixels wide.
        engine.draw_filled_rect(static_cast<float>(position.x() + 1), static_cast<float>(position.y() + 1),
                                static_cast<float>((size_.x() - 2) * level_), static_cast<float>(size_.y() - 2));
    }
    colour4d colour_;
    double level_;
};

// Makes a resizable window and hands it to the interface as a top container. The returned pointer
// is for further set-up: this program never deletes a widget itself, it ends with destroy_instance
// in main. build_demo gives each window an id of its own.
widget* make_window(const std::string& title, int id, int x, int y, int w, int h) {
    auto* box = new widget(title, id, true, true, false);
    kglui_interface::instance()->add_top_container(box);
    box->set_resizable(true);
    box->set_size(w, h);
    box->set_position(x, y);
    return box;
}

// main calls this once, after the interface has been given its size and its skin. Windows are
// filled after they are added, and the window in front is chosen last, when all of them exist.
void build_demo() {
    kglui_interface* ui = kglui_interface::instance();

    widget* devices = make_window("Tracked devices", 1, 30, 30, 300, 260);
    devices->set_scroll_policies(kesh::kglui::scroll_policy_automatic, kesh::kglui::scroll_policy_automatic);
    const char* rows[] = {"Strell 1    residual 0.4 mm", "Strell 2    residual 0.7 mm", "Strell 3    residual 1.9 mm",
                          "Strell 4    residual 0.2 mm", "Strell 5    lost",            "Strell 6    residual 0.9 mm",
                          "Strell 7    residual 3.1 mm", "Strell 8    residual 0.5 mm", "Strell 9    residual 0.6 mm",
                          "Strell 10   residual 1.2 mm", "Strell 11   residual 0.3 mm", "Strell 12   residual 0.8 mm",
                          "Strell 13   residual 2.2 mm", "Strell 14   residual 0.1 mm"};
    for (const char* r : rows) devices->add_item(new text_line(r));

    widget* levels = make_window("Signal", 2, 360, 30, 260, 170);
    levels->maximize_button_ = true;
    levels->third_button_ = true;
    const colour4d green{0.3, 0.85, 0.35, 1.0};
    const colour4d amber{1.0, 0.65, 0.2, 1.0};
    const colour4d red{0.93, 0.15, 0.16, 1.0};
    levels->add_item(new text_line("Signal strength"));
    levels->add_item(new level_bar(green, 0.92));
    levels->add_item(new level_bar(green, 0.78));
    levels->add_item(new level_bar(amber, 0.45));
    levels->add_item(new level_bar(red, 0.18));
    auto* disabled = new text_line("Send rate (off)");
    levels->add_item(disabled);
    disabled->set_enabled(false);

    // A panel inside a window, and a rounded panel.
    widget* settings = make_window("Settings", 3, 360, 230, 260, 200);
    // A widget can itself be an item: this one is added to the Settings window and not to the
    // interface, which makes it a nested panel. Its 230 pixels hold the 220 pixel rows.
    auto* inner = new widget("inner", 30, true, false, true);
    inner->draw_frame_ = true;
    inner->set_colours(colour4d{3.0, 3.0, 3.5, 1.0}, colour4d{3.0, 3.0, 3.5, 1.0});
    inner->set_size(230, 70);
    inner->add_item(new text_line("Group: all devices"));
    inner->add_item(new text_line("Minimum cameras: 3"));
    settings->add_item(new text_line("Validity thresholds"));
    settings->add_item(inner);

    auto* rounded = new widget("Rounded", 4, true, false, true);
    ui->add_top_container(rounded);
    rounded->set_scroll_policies(kesh::kglui::scroll_policy_never, kesh::kglui::scroll_policy_never);
    rounded->skin_type_ = kesh::kglui::skin_type_rounded_corners;
    rounded->draw_frame_ = true;
    rounded->set_colours(colour4d{2.5, 4.0, 6.5, 1.0}, colour4d{2.5, 4.0, 6.5, 1.0});
    rounded->set_size(200, 110);
    rounded->set_position(660, 60);
    rounded->add_item(new text_line("A rounded panel"));

    widget* log = make_window("Log (minimised)", 5, 660, 230, 240, 150);
    log->add_item(new text_line("nothing to see"));
    log->minimize();

    // The window in front.
    ui->set_foreground_container(devices);
}

// Reads the back buffer, so it has to run with the context current and before swap_buffers, after
// which the content of the back buffer is undefined. Returns false when the pixels cannot be read
// or the PNG cannot be saved.
bool save_window_picture(const std::string& path, int width, int height) {
    kesh::picture_rgb pixels;
    glReadBuffer(GL_BACK);
    if (!kesh::gl::gl_read_pixels(0, 0, width, height, pixels, GL_RGB)) return false;
    return kesh::save_png(path, pixels);
}

std::string default_skin_folder(const char* argv0) {
    std::error_code ec;
    // The link /proc/self/exe names the running program wherever it was started from: for
    // /opt/demo/kglui_demo the result is /opt/demo/skin. Only when the link cannot be read is
    // argv[0] used, taken relative to the working folder.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    return (exe.parent_path() / "skin").string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string skin_folder;
    std::string screenshot;
    int frames = 60;
    // Negative means no time limit; --seconds 0 ends after the first frame, because the loop
    // compares with >= after drawing.
    double seconds = -1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last fails every test below and ends in the error
        // branch, hence "unknown or incomplete".
        const bool has_value = i + 1 < argc;
        if (a == "--help") {
            std::fputs(help_text, stdout);
            return 0;
        } else if (a == "--skin" && has_value) {
            skin_folder = argv[++i];
        } else if (a == "--frames" && has_value) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--seconds" && has_value) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--screenshot" && has_value) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "kglui_demo: unknown or incomplete option %s\n\n%s", a.c_str(), help_text);
            return 2;
        }
    }
    if (skin_folder.empty()) skin_folder = default_skin_folder(argv[0]);
    if (!std::filesystem::is_directory(skin_folder))
        std::fprintf(stderr, "kglui_demo: no skin folder at %s; the pictures will be missing\n", skin_folder.c_str());

    kesh::gl::gl_window_x11 window("kglui demo", 40, 40, window_width, window_height, kesh::gl::ws_overlappedwindow,
                                   true);
    if (!window.is_created() || !window.init(true, kesh::gl::context_type_default, true)) {
        std::fprintf(stderr, "kglui_demo: no GL window (is DISPLAY set?)\n");
        return 1;
    }

    kesh::kglui::kglui_input_sink sink;
    // The sink is a local object and only its address is handed over, so it is taken back with
    // nullptr before main returns.
    kesh::gl::set_input_sink(&sink);
    kglui_interface* ui = kglui_interface::instance();
    ui->set_snap_distance(10);
    ui->set_focus_on_modifier_click(false);
    ui->set_alt_wheel_zoom(false);
    ui->set_highlight_colour(colour4d{0.9333, 0.1529, 0.1568, 1.0});
    ui->set_second_highlight_colour(colour4d{1.0, 0.4156, 0.2235, 1.0});
    ui->on_resize(window.width(), window.height());
    ui->set_skin(skin_folder);
    build_demo();

    const auto start = std::chrono::steady_clock::now();
    int exit_code = 0;
    // Frames count from 1, so with the default of 60 the picture shows the 60th frame, after 59
    // have been swapped to the window.
    for (int frame = 1;; ++frame) {
        const auto frame_start = std::chrono::steady_clock::now();
        if (!kesh::gl::pump_window_messages()) break;
        if (!window.get_context()->make_current()) break;
        const int w = window.width();
        const int h = window.height();
        if (w != ui->width() || h != ui->get_window_height()) ui->on_resize(w, h);
        glViewport(0, 0, w, h);
        glClearColor(0.07f, 0.07f, 0.08f, 1.0f);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        ui->draw();
        if (!screenshot.empty() && frame >= frames) {
            // Waits for the drawing to complete before the pixels are read; the break below then
            // leaves out the swap for this frame.
            glFinish();
            if (save_window_picture(screenshot, w, h)) {
                std::printf("kglui_demo: screenshot saved to %s\n", screenshot.c_str());
            } else {
                std::fprintf(stderr, "kglui_demo: could not save %s\n", screenshot.c_str());
                exit_code = 1;
            }
            break;
        }
        window.get_context()->swap_buffers();
        kesh::gl::tex_manager::instance().flush_deleted();
        const auto now = std::chrono::steady_clock::now();
        if (seconds >= 0.0 && std::chrono::duration<double>(now - start).count() >= seconds) break;
        const auto spent = now - frame_start;
        // Caps the loop at about 62 frames a second. Time spent in the swap counts: a frame that
        // took 5 ms sleeps 11, one that took 16 or more does not sleep.
        if (spent < std::chrono::milliseconds(16)) std::this_thread::sleep_for(std::chrono::milliseconds(16) - spent);
    }

    // The order matters: input is detached first, then the interface goes while the window and its
    // GL context still exist, and the window goes last.
    kesh::gl::set_input_sink(nullptr);
    kglui_interface::destroy_instance();
    window.destroy();
    return exit_code;
}
