#include "app/main_window.h"

#include <GL/glew.h>

#include <algorithm>

#include "app/string_settings_singleton.h"
#include "kesh/gl/gl_context.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/glx/gl_context_glx.h"
#include "kesh/gl/ui/kglui/kglui_input_sink.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/log.h"

namespace kesh {

void clamp_window_size(int& width, int& height, int max_width, int max_height) {
    if (max_width > 0) width = std::min(width, max_width);
    if (max_height > 0) height = std::min(height, max_height);
    width = std::max(width, 1);
    height = std::max(height, 1);
}

main_window::main_window(const std::string& title, int x, int y, int width, int height, unsigned style)
    : gl_window_x11(title, x, y, width, height, style, true), server_width_(width), server_height_(height) {
    init();
}

main_window::~main_window() {
    if (sink_ && gl::get_input_sink() == sink_.get()) gl::set_input_sink(nullptr);
}

bool main_window::init() {
    if (!is_created()) return false;
    (void)set_icon_from_file(window_icon_file_name, window_icon_size);
    if (!gl_window_x11::init(true, gl::context_type_default, true) || !get_context()->make_current()) {
        log_error << "main window: no OpenGL context could be made";
        return false;
    }
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    max_width_ = viewport[0];
    max_height_ = viewport[1];
    if (renderbuffer > 0) {
        max_width_ = max_width_ > 0 ? std::min<int>(max_width_, renderbuffer) : renderbuffer;
        max_height_ = max_height_ > 0 ? std::min<int>(max_height_, renderbuffer) : renderbuffer;
    }
    if (!sink_) sink_ = std::make_unique<kglui::kglui_input_sink>();
    gl::set_input_sink(sink_.get());
    kglui::kglui_interface* ui = kglui::kglui_interface::instance();
    ui->on_resize(width(), height());
    ui->set_skin(get_skins_folder_setting());
    get_context()->swap_buffers();
    ready_ = true;
    return true;
}

void main_window::draw_frame(const std::optional<region>& part) {
    // Minimised, nothing is drawn: the frame loop waits for the next event.
    if (is_iconic()) return;
    if (!ready_ || !get_context()->make_current()) return;
    const int w = width();
    const int h = height();
    // A size set by the program itself comes back from the server as no
    // change: the toolkit learns it here.
    kglui::kglui_interface* ui = kglui::kglui_interface::instance();
    if (ui->width() != w || ui->get_window_height() != h) ui->on_resize(w, h);
    if (!part && shown_width_ > 0 && (w != shown_width_ || h != shown_height_)) {
        // The GL layer may learn a window's new size only at the next swap
        // (Mesa's software path does): a frame drawn before it would land in
        // buffers of the old size, and what it lacks would stay black until
        // the next whole frame. Showing once more what the buffers hold lets
        // it take the new size first.
        get_context()->swap_buffers();
    }
    gl::scissor_state& scissor = gl::scissor_state::instance();
    if (part) {
        const region& r = *part;
        // GL counts rows from the bottom.
        scissor.set_bound(gl::scissor_state::rect{r[0], h - r[3], r[2] - r[0], r[3] - r[1]});
        ui->set_draw_region(part);
    }
    // A region that the drawing paints opaque all over (a table's rows) is
    // not cleared first: on a software rasteriser, clearing it costs as much
    // as painting it. (The toolkit draws without the depth buffer.)
    if (!part || !ui->paints_opaque(*part)) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ui->draw();
    if (part) {
        scissor.clear_bound();
        ui->set_draw_region(std::nullopt);
    }
}

void main_window::present(const std::optional<region>& part) {
    if (is_iconic() || !ready_) return;
    if (part) {
        auto* glx = dynamic_cast<gl::gl_context_glx*>(get_context());
        const region& r = *part;
        if (glx != nullptr && r[2] > r[0] && r[3] > r[1])
            (void)glx->copy_sub_buffer(r[0], height() - r[3], r[2] - r[0], r[3] - r[1]);
        return;
    }
    get_context()->swap_buffers();
    shown_width_ = width();
    shown_height_ = height();
}

bool main_window::take_redraw_request() {
    const bool requested = redraw_requested_;
    redraw_requested_ = false;
    return requested;
}

void main_window::request_size(int width, int height) {
    int x = 0, y = 0, w = 0, h = 0;
    get_position(x, y, w, h);
    request_size(x, y, width, height);
}

void main_window::request_size(int x, int y, int width, int height) {
    // A handful is plenty: a request the server never answers must not pile up.
    if (requested_sizes_.size() >= 8) requested_sizes_.pop_front();
    requested_sizes_.push_back(size_request{width, height, std::chrono::steady_clock::now()});
    set_position(x, y, width, height);
    // New buffers hold nothing: the whole window is drawn.
    redraw_requested_ = true;
}

bool main_window::take_outside_resize() {
    const bool resized = outside_resize_;
    outside_resize_ = false;
    return resized;
}

void main_window::on_configure(int width, int height, bool synthetic) {
    // A window manager's own notice may tell an old size while a request is
    // on its way; only the server's reports of real changes count.
    if (synthetic) return;
    // The server resized the window, whoever asked: what it showed is gone
    // (the stored size may have taken the size already, when the program
    // asked for it).
    if (width != server_width_ || height != server_height_) redraw_requested_ = true;
    // A request answered in no other way within a second was refused or
    // answered unseen (a window manager may apply it before it reparents the
    // window): a later size equal to it is not its answer.
    const auto now = std::chrono::steady_clock::now();
    while (!requested_sizes_.empty() && now - requested_sizes_.front().when > std::chrono::seconds(1))
        requested_sizes_.pop_front();
    // The server's answer to a size asked for is no resize from outside;
    // answers to older requests that it passed over go with it.
    for (auto it = requested_sizes_.begin(); it != requested_sizes_.end(); ++it) {
        if (it->width == width && it->height == height) {
            requested_sizes_.erase(requested_sizes_.begin(), it + 1);
            server_width_ = width;
            server_height_ = height;
            return;
        }
    }
    const bool changed = width != server_width_ || height != server_height_;
    server_width_ = width;
    server_height_ = height;
    if (!changed) return;  // a move, or nothing new
    // A size nobody here asked for: the window manager's (a maximise, a
    // restore, its frame dragged). Requests not answered by now were passed over.
    requested_sizes_.clear();
    outside_resize_ = true;
}

bool main_window::can_draw_part() {
    auto* glx = dynamic_cast<gl::gl_context_glx*>(get_context());
    return ready_ && glx != nullptr && glx->keeps_back_buffer() && glx->can_copy_sub_buffer() &&
           width() == shown_width_ && height() == shown_height_;
}

void main_window::draw() {
    draw_frame();
    present();
}

bool main_window::window_event_callback(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
    (message == gl::wm_mousemove ? motion_since_looks_ : other_since_looks_) = true;
    if (gl_window_x11::window_event_callback(message, wparam, lparam)) return true;
    if (message == gl::wm_size) {
        if (ready_ && get_context()->make_current()) glViewport(0, 0, std::max(width(), 1), std::max(height(), 1));
        if (auto* ui = kglui::kglui_interface::instance_if_exists()) ui->on_resize(width(), height());
        redraw_requested_ = true;
        return true;
    }
    if (message == gl::wm_paint) {
        redraw_requested_ = true;
        return true;
    }
    return false;
}

}  // namespace kesh
