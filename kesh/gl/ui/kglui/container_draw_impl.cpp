// Drawing a container: its fade, background, children clipped to the client
// area, header, scroll bars, the outline of the window in front, the title
// bar with its picture or gradient, title and buttons, the resize grip; the
// rounded background; and the container's screenshot.

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "kesh/font/font_manager.h"
#include "kesh/gl/framebuffer.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/state_keeper.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/skin.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"
#include "kesh/picture.h"
#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {

namespace {

// Opacity gained or lost per millisecond of a fade (300 ms in all).
constexpr float fade_per_ms = 0.0033333334f;

constexpr colour4d resizing_grip_colour{0.5372, 0.2313, 0.2313, 1.0};

// Every textured step puts the program mode back the way it found it.
class program_mode_scope {
public:
    explicit program_mode_scope(kglui_interface& ui) : ui_(ui), saved_(ui.program_mode()) {}
    ~program_mode_scope() { ui_.set_program_mode(saved_); }
    program_mode_scope(const program_mode_scope&) = delete;
    program_mode_scope& operator=(const program_mode_scope&) = delete;

private:
    kglui_interface& ui_;
    program_mode::mode saved_;
};

// Closes the debug group opened for the container's drawing.
class debug_group_guard {
public:
    explicit debug_group_guard(const char* text) { gl::push_debug_group(text, 0); }
    ~debug_group_guard() { gl::pop_debug_group(); }
    debug_group_guard(const debug_group_guard&) = delete;
    debug_group_guard& operator=(const debug_group_guard&) = delete;
};

int to_int(double v) {
    if (!(v > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (!(v < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// Toolkit point to window pixels in the unzoomed space: the UI scale and the
// centring offset apply, the zoom and the view offset do not.
vector2i ui_to_window_unzoomed(const kglui_interface& ui, const vector2i& p) {
    const double scale = std::max(ui.ui_scale_, 1.0f);
    const int cx = ui.window_width_ / 2;
    const int cy = ui.window_height_ / 2;
    vector2i w{to_int((static_cast<double>(p.x()) + ui.centring_offset_.x() - cx) * scale + cx),
               to_int((static_cast<double>(p.y()) + ui.centring_offset_.y() - cy) * scale + cy)};
    if (scale != 1.0) w += vector2i{1, 1};
    return w;
}

// Whether toolkit points map to window pixels by a whole-pixel shift only
// (no zoom, no UI scale): then what lies inside a rectangle in toolkit
// points is drawn inside the rectangle's window pixels.
bool whole_pixel_mapping(const kglui_interface& ui, bool zoomed) {
    const double factor = zoomed ? static_cast<double>(ui.get_zoom()) * ui.ui_scale_
                                 : std::max(static_cast<double>(ui.ui_scale_), 1.0);
    return factor == 1.0;
}

// The background: colour only (pure colour at full intensity), which with the
// global brightness at 1 is the vertex colour itself, as fixed-function GL
// gives it; the toolkit's program would sample a texture for nothing at
// every pixel. Drawn that way unless a texture target is on, or the text
// batch (and with it the cheaper paths) is off.
void draw_plain_colour_quad(kglui_interface& ui, const gl::gl_vertex_array<gl::vertex_c4f_v2f>& quad,
                            GLenum mode_gl = GL_TRIANGLE_STRIP, int count = 4) {
    kglui_draw_state& state = ui.draw_state();
    const program_mode::mode mode = state.program_mode();
    const bool plain = ui.draw_batch().enabled() && mode != program_mode::none && state.global_opacity <= 1.0f &&
                       glIsEnabled(GL_TEXTURE_2D) == GL_FALSE && glIsEnabled(GL_TEXTURE_RECTANGLE) == GL_FALSE;
    fragment_program& program = mode == program_mode::rectangle ? state.rectangle_program() : state.program_2d();
    if (plain) program.disable();
    quad.draw_arrays(mode_gl, 0, count);
    if (plain) program.bind();
}

vector2i to_window(const kglui_interface& ui, const vector2i& p, bool zoomed) {
    return zoomed ? ui.ui_to_window(p) : ui_to_window_unzoomed(ui, p);
}

// Whether the container is the window in front: the last top container while
// the window stack is empty, or the last window of the stack.
bool is_in_front(const kglui_interface& ui, const container* box) {
    if (!ui.window_stack_.empty()) return ui.window_stack_.back() == box;
    return !ui.top_containers_.empty() && ui.top_containers_.back() == box;
}

// The pointer relative to the item's absolute position, in the item's space.
vector2i pointer_relative_to(const kglui_interface& ui, const item& target) {
    const vector2i pointer = target.zoomable_ ? ui.pointer_position_ : ui.pointer_position_unzoomed_;
    return pointer - target.get_absolute_position();
}

gl::texture* skin_picture(kglui_interface& ui, int type, int state) {
    gl::texture* tex = nullptr;
    ui.get_skin_texture(tex, type, state, 0);
    return tex != nullptr && tex->is_valid() ? tex : nullptr;
}

// Marks a container as drawing on screen for the time it draws (and puts
// back what an outer drawing of the same container had marked).
class drawing_scope {
public:
    drawing_scope(container& box, bool on_screen) : box_(box), saved_(box.drawing_on_screen_) {
        box.drawing_on_screen_ = on_screen;
    }
    ~drawing_scope() { box_.drawing_on_screen_ = saved_; }
    drawing_scope(const drawing_scope&) = delete;
    drawing_scope& operator=(const drawing_scope&) = delete;

private:
    container& box_;
    bool saved_;
};

// A walk of a container's children while they draw: the list itself,
// or the copy keep_children_walked makes before it changes.
class children_walk_scope {
public:
    explicit children_walk_scope(container& box) : box_(box) {
        walk_.walked = &box.items_;
        walk_.outer = box.children_walks_;
        box.children_walks_ = &walk_;
    }
    ~children_walk_scope() { box_.children_walks_ = walk_.outer; }
    children_walk_scope(const children_walk_scope&) = delete;
    children_walk_scope& operator=(const children_walk_scope&) = delete;
    std::size_t size() const { return walk_.walked->size(); }
    item* operator[](std::size_t i) const { return (*walk_.walked)[i]; }

private:
    container& box_;
    container::children_walk walk_;
};

}  // namespace

vector2i item_point_to_window(const kglui_interface& ui, const vector2i& point, bool zoomed) {
    return to_window(ui, point, zoomed);
}

void container::on_draw(const vector2i& position, float opacity) {
    const debug_group_guard group(label_.empty() ? "container::on_draw()" : label_.c_str());

    const bool on_screen = is_visible_on_screen();
    if (!on_screen && opacity_ <= 0.0f) return;
    // Its children (and their children) need not walk up past it while it
    // draws.
    const drawing_scope drawing(*this, on_screen);

    const auto elapsed = [this] { return static_cast<float>(toolkit_time_ms() - visibility_time_); };
    if ((!on_screen || minimized_) && opacity_ > 0.0f) {
        opacity_ = std::max(0.0f, 1.0f - elapsed() * fade_per_ms);
    } else if (on_screen && !minimized_ && opacity_ < 1.0f) {
        opacity_ = std::min(1.0f, elapsed() * fade_per_ms);
    }
    // A fade moves on every frame until it arrives.
    const bool fading = (!on_screen || minimized_) ? opacity_ > 0.0f : opacity_ < 1.0f;
    if (fading) {
        if (kglui_interface* ui = kglui_interface::instance_if_exists()) ui->request_next_frame();
    }

    bar_size_.x() = std::max(bar_size_.x(), size_.x());

    if (!static_geometry_ || opacity_ < 0.99f) {
        container_draw(position, opacity);
        return;
    }

    kglui_interface* ui = kglui_interface::instance();
    if (content_texture_valid_ && content_texture_ && content_texture_->is_valid()) {
        const double f = std::max(static_cast<double>(ui->get_zoom()) * ui->get_ui_scale(), 0.1);
        const float w = static_cast<float>(content_texture_->pixel_width() / f);
        const float h = static_cast<float>(content_texture_->pixel_height() / f);
        vector2i window_point = ui->ui_to_window(position);
        window_point = vector2i{std::max(window_point.x(), 0), std::max(window_point.y(), 0)};
        const vector2i at = ui->window_to_ui(window_point, true);

        const program_mode_scope mode(*ui);
        ui->select_program(content_texture_.get());
        gl::engine::instance().set_color(1.0f, 0.0f, 0.0f, opacity);
        content_texture_->upside_down = true;
        const float saved_opacity = ui->draw_state().global_opacity;
        ui->draw_state().set_global_opacity(1.0f);
        content_texture_->draw(static_cast<float>(at.x()), static_cast<float>(at.y()), w, h);
        ui->draw_state().set_global_opacity(saved_opacity);
    } else {
        draw_and_cache(position, opacity);
    }
}

void container::container_draw(const vector2i& position, float opacity) {
    const int W = size_.x();
    const int H = size_.y();
    if (W < 1 || H < 1) return;

    kglui_interface* ui = kglui_interface::instance();
    gl::engine& engine = gl::engine::instance();
    const int x = position.x();
    const int y = position.y();
    const float a = std::min(opacity, opacity_);
    const float a2 = is_visible_on_screen() ? opacity : a;
    const int bw = bar_size_.x();
    const int bh = get_bar_size().y();
    const int iw = icon_size_.x();
    const int ih = icon_size_.y();
    const bool top = parent_ == nullptr;
    const bool in_front = is_in_front(*ui, this);

    // Background.
    if (!minimized_ && (bar_visible_ || draw_frame_)) {
        ui->set_draw_colour(draw_mode::pure_colour, 1.0f, 1.0f, false);
        colour4d colour{0.1, 0.1, 0.1, 1.0};
        if (!auto_colours_) {
            colour = colour4d{0.1 * colour_[0], 0.1 * colour_[1], 0.1 * colour_[2], 1.0};
        } else if (in_front) {
            const colour4d& d = ui->draw_state().draw_colour;
            colour = colour4d{0.1 * d[0], 0.1 * d[1], 0.1 * d[2], 1.0};
        }
        colour[3] = static_cast<double>(a) * ui->background_opacity_;
        const float top_edge = bar_visible_ ? static_cast<float>(y) + 0.5f * static_cast<float>(bh)
                                            : static_cast<float>(y);
        const float bottom_edge = static_cast<float>(y + H);
        const auto fx = static_cast<float>(x);
        const auto fr = static_cast<float>(x + W);
        const auto c = [&colour](float px, float py) {
            return gl::vertex_c4f_t2f_v2f{static_cast<float>(colour[0]), static_cast<float>(colour[1]),
                                          static_cast<float>(colour[2]), static_cast<float>(colour[3]), 0.0f, 0.0f,
                                          px, py};
        };
        if (skin_type_ == skin_type_rounded_corners) {
            draw_clip_stencil(*this, position, colour);
        } else if (ui->batch_quad(nullptr, {c(fx, top_edge), c(fx, bottom_edge), c(fr, top_edge), c(fr, bottom_edge)})) {
            // Collected with the cells it lies under.
        } else {
            const float left = static_cast<float>(x);
            const float right = static_cast<float>(x + W);
            const auto vertex = [&colour](float px, float py) {
                return gl::vertex_c4f_v2f{static_cast<float>(colour[0]), static_cast<float>(colour[1]),
                                          static_cast<float>(colour[2]), static_cast<float>(colour[3]), px, py};
            };
            cover_rect hole{};
            if (background_hole(position, a, top_edge, hole)) {
                // The bands around the hole, two triangles each.
                const float h[4] = {static_cast<float>(hole[0]), static_cast<float>(hole[1]),
                                    static_cast<float>(hole[2]), static_cast<float>(hole[3])};
                const float bands[4][4] = {{left, top_edge, right, h[1]},
                                           {left, h[3], right, bottom_edge},
                                           {left, h[1], h[0], h[3]},
                                           {h[2], h[1], right, h[3]}};
                if (frame_vertices_.count() < 24) frame_vertices_.resize(24, GL_STREAM_DRAW);
                int n = 0;
                if (gl::vertex_c4f_v2f* v = frame_vertices_.map_buffer()) {
                    for (const auto& b : bands) {
                        if (!(b[2] > b[0] && b[3] > b[1])) continue;
                        for (const auto& [px, py] : {std::pair{b[0], b[1]}, std::pair{b[0], b[3]}, std::pair{b[2], b[1]},
                                                     std::pair{b[2], b[1]}, std::pair{b[0], b[3]}, std::pair{b[2], b[3]}})
                            v[n++] = vertex(px, py);
                    }
                }
                frame_vertices_.unmap_buffer();
                draw_plain_colour_quad(*ui, frame_vertices_, GL_TRIANGLES, n);
            } else {
                if (frame_vertices_.count() < 4) frame_vertices_.resize(5, GL_STREAM_DRAW);
                if (gl::vertex_c4f_v2f* v = frame_vertices_.map_buffer()) {
                    v[0] = vertex(left, top_edge);
                    v[1] = vertex(left, bottom_edge);
                    v[2] = vertex(right, top_edge);
                    v[3] = vertex(right, bottom_edge);
                }
                frame_vertices_.unmap_buffer();
                draw_plain_colour_quad(*ui, frame_vertices_);
            }
        }
    }

    // Children, header and scroll bars.
    if (!minimized_) {
        gl::scissor_state& scissor = gl::scissor_state::instance();
        gl::scissor_state::rect saved;
        bool saved_enabled = false;
        scissor.get(saved, saved_enabled);
        gl::scissor_state::rect outer{0, 0, ui->window_width_, ui->window_height_};
        if (saved_enabled && !unclipped_hits_) outer = saved;

        const int d = std::min(margin_, 1);
        int left = x + d;
        const int top_y = y + bh + d;
        int right = x + W - d;
        int bottom = y + H - d;
        if (h_bar_shown_ && h_scroll_bar_) bottom -= h_scroll_bar_->get_size().y() + 2;
        if (v_bar_shown_ && v_scroll_bar_) right -= v_scroll_bar_->get_size().x() + 2;

        const vector2i top_left = to_window(*ui, vector2i{left, top_y}, zoomable_);
        const vector2i bottom_right = to_window(*ui, vector2i{right, bottom}, zoomable_);
        const int wh = ui->window_height_;
        const int l = std::max(outer.x, top_left.x());
        const int b = std::max(outer.y, wh - bottom_right.y());
        const int r = std::min(outer.x + outer.width, bottom_right.x());
        const int t = std::min(outer.y + outer.height, wh - top_left.y());
        if (r > l && t > b && children_stay_inside_ && ui->draw_batch().enabled() &&
            whole_pixel_mapping(*ui, zoomable_)) {
            // Toolkit points are window pixels shifted: a child inside the
            // client area is drawn inside the client clip, so the clip cuts
            // nothing of it; only a child that is not inside gets it.
            client_clip_ = std::array<int, 4>{l, b, r, t};
            client_clip_applied_ = false;
            draw_items(position, a);
            client_clip_.reset();
            if (client_clip_applied_) {
                client_clip_applied_ = false;
                scissor.set_rect(saved.x, saved.y, saved.width, saved.height);
                scissor.enable(saved_enabled);
            }
        } else {
            if (r > l && t > b) {
                scissor.set_rect(l, b, r - l, t - b);
                scissor.enable(true);
                draw_items(position, a);
            }
            scissor.set_rect(saved.x, saved.y, saved.width, saved.height);
            scissor.enable(saved_enabled);
        }

        if (header_item_) header_item_->draw(position + header_item_->position_, a);
        if (h_bar_shown_ && h_scroll_bar_ &&
            (h_scroll_policy_ == scroll_policy_automatic || h_scroll_policy_ == scroll_policy_always))
            h_scroll_bar_->draw(position + h_scroll_bar_->position_, a * 0.2f);
        if (v_bar_shown_ && v_scroll_bar_ &&
            (v_scroll_policy_ == scroll_policy_automatic || v_scroll_policy_ == scroll_policy_always))
            v_scroll_bar_->draw(position + v_scroll_bar_->position_, a * 0.2f);
        if (!v_bar_shown_) set_vertical_scroll(0.0);
    }

    // Outline of the window in front.
    if (top && in_front) {
        ui->set_draw_colour(draw_mode::colour, opacity, 1.0f, false);
        const colour4d& h = ui->highlight_colour_;
        engine.set_color(static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2]),
                         0.5f * opacity_);
        const auto fx = static_cast<float>(x);
        const auto fy = static_cast<float>(y);
        const auto fw = static_cast<float>(W);
        const auto fh = static_cast<float>(H);
        engine.draw_filled_rect(fx, fy, 1.0f, fh);
        engine.draw_filled_rect(fx + 1.0f, fy + fh - 1.0f, fw - 2.0f, 1.0f);
        engine.draw_filled_rect(fx + fw - 1.0f, fy, 1.0f, fh);
        engine.draw_filled_rect(fx + 1.0f, fy, fw - 2.0f, 1.0f);
        ui->set_draw_colour(draw_mode::tint_keeping_white, opacity, 1.0f, false);
    }

    // Title bar.
    if (bar_visible_) {
        gl::texture* bar_picture = skin_picture(*ui, 7, (dragging_ || in_front) ? skin_state_selected : skin_state_free);
        if (top && in_front) {
            ui->set_draw_colour(draw_mode::colour, a, 1.0f, false);
            const colour4d& d = ui->draw_state().draw_colour;
            engine.set_color(static_cast<float>(0.4 * d[0]), static_cast<float>(0.4 * d[1]),
                             static_cast<float>(0.4 * d[2]), a2);
            engine.draw_filled_rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(bw),
                                    static_cast<float>(bh));
            static gl::gl_vertex_array<gl::vertex_c4f_v2f> gradient;
            if (gradient.count() != 4) gradient.resize(4, GL_STREAM_DRAW);
            const colour4d& h1 = ui->highlight_colour_;
            const colour4d& h2 = ui->second_highlight_colour_;
            if (gl::vertex_c4f_v2f* v = gradient.map_buffer()) {
                const auto c = [](const colour4d& col, float alpha, float px, float py) {
                    return gl::vertex_c4f_v2f{static_cast<float>(0.8 * col[0]), static_cast<float>(0.8 * col[1]),
                                              static_cast<float>(0.8 * col[2]), alpha, px, py};
                };
                v[0] = c(h1, static_cast<float>(h1[3]) * opacity, static_cast<float>(x), static_cast<float>(y));
                v[1] = c(h1, opacity, static_cast<float>(x), static_cast<float>(y + bh));
                v[2] = c(h2, static_cast<float>(h2[3]) * opacity, static_cast<float>(x + W), static_cast<float>(y));
                v[3] = c(h2, opacity, static_cast<float>(x + W), static_cast<float>(y + bh));
            }
            gradient.unmap_buffer();
            gradient.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
        } else if (bar_picture != nullptr) {
            const program_mode_scope mode(*ui);
            ui->select_program(bar_picture);
            ui->set_draw_colour(draw_mode::texture_times_colour, a2, top ? 0.485f : 0.55f, false);
            bar_picture->draw(static_cast<float>(x), static_cast<float>(y), static_cast<float>(bw),
                              static_cast<float>(bh));
        }

        int title_x = x + 5;
        if (bar_icon_ && bar_icon_->is_valid()) {
            const int s = label_size_.y();
            const program_mode_scope mode(*ui);
            ui->select_program(bar_icon_.get());
            ui->set_draw_colour(draw_mode::texture, a2, 1.0f, false);
            bar_icon_->draw(static_cast<float>(x + 5), static_cast<float>(y + (bh - s) / 2), static_cast<float>(s),
                            static_cast<float>(s));
            title_x = x + s + 10;
        }

        const int lh = font_manager::instance().line_height(font_);
        ui->draw_text(text_cache_, title_x, y + bh / 2 + lh / 2, display_label_, a2, font_, zoomable_);

        int offset = iw;
        if (closable_) {
            draw_frame_picture(close_skin_type_, skin_state_free, button_pressed_[bar_button_close], offset, position,
                               a2);
            offset += iw;
        }
        if (maximize_button_) {
            draw_frame_picture(skin_type_maximize, maximized_ ? skin_state_selected : skin_state_free,
                               button_pressed_[bar_button_maximize], offset, position, a2);
            offset += iw;
        }
        if (minimizable_) {
            draw_frame_picture(skin_type_minimize, minimized_ ? skin_state_selected : skin_state_free,
                               button_pressed_[bar_button_minimize], offset, position, a2);
            offset += iw;
        }
        if (third_button_) {
            draw_frame_picture(skin_type_help, skin_state_free, button_pressed_[bar_button_third], offset, position,
                               a2);
            offset += iw;
        }
    }

    // Resize grip.
    if (visible_ && !minimized_ && resizable_) {
        gl::texture* grip = skin_picture(*ui, 41, hovered_ ? skin_state_hover : skin_state_free);
        if (grip != nullptr) {
            int gx = 0;
            int gy = 0;
            bool transposed = false;
            bool flipped = false;
            switch (grip_anchor_) {
                case grip_bottom_right: gx = x + W - iw + 2; gy = y + H - ih + 2; break;
                case grip_bottom_left: gx = x; gy = y + H - ih + 2; transposed = true; break;
                case grip_top_left: gx = x; gy = y; transposed = true; flipped = true; break;
                case grip_top_right: gx = x + W - iw + 2; gy = y; flipped = true; break;
                default: break;
            }
            float brightness = resizing_ ? 0.8f : 0.6f;
            if (pointer_on_grip_picture()) brightness += 0.2f;
            const program_mode_scope mode(*ui);
            ui->select_program(grip);
            if (resizing_)
                ui->set_colour(resizing_grip_colour, draw_mode::texture_times_colour, a, brightness, false);
            else
                ui->set_draw_colour(draw_mode::texture, a, brightness, false);
            const bool saved_upside_down = grip->upside_down;
            if (flipped) grip->upside_down = !saved_upside_down;
            grip->draw(static_cast<float>(gx), static_cast<float>(gy), static_cast<float>(iw - 4),
                       static_cast<float>(ih - 4), false, false, transposed);
            grip->upside_down = saved_upside_down;
        }
    }
}

bool container::background_hole(const vector2i& position, float opacity, float top_edge, cover_rect& out) const {
    // Only where toolkit points are whole window pixels, so that the hole
    // and what covers it meet at pixel edges; not while drawing off screen
    // (the scissor then says nothing of what the children get), and not
    // while the cheaper paths are off (frames drawn the direct way are
    // the reference the others are compared with).
    kglui_interface* ui = kglui_interface::instance();
    gl::scissor_state& scissor = gl::scissor_state::instance();
    if (!ui->draw_batch().enabled() || scissor.suspended() || !whole_pixel_mapping(*ui, zoomable_)) return false;
    // The children show inside the client area, cut by the scissor in force.
    cover_rect clip = client_rect(position);
    clip[1] = std::max(clip[1], static_cast<int>(std::ceil(top_edge)));
    gl::scissor_state::rect outer;
    bool clipped = false;
    scissor.get(outer, clipped);
    if (clipped) {
        const int wh = ui->window_height_;
        const vector2i top_left = ui->window_to_ui(vector2i{outer.x, wh - (outer.y + outer.height)}, zoomable_);
        const vector2i bottom_right = ui->window_to_ui(vector2i{outer.x + outer.width, wh - outer.y}, zoomable_);
        clip = {std::max(clip[0], top_left.x()), std::max(clip[1], top_left.y()), std::min(clip[2], bottom_right.x()),
                std::min(clip[3], bottom_right.y())};
    }
    if (clip[2] <= clip[0] || clip[3] <= clip[1]) return false;
    return children_cover(position, opacity, clip, out);
}

void container::draw_frame_picture(int skin_type, int state, bool pressed, int offset, const vector2i& position,
                                   float opacity) {
    kglui_interface* ui = kglui_interface::instance();
    gl::texture* picture = skin_picture(*ui, skin_type, state);
    if (picture == nullptr) return;
    const int bw = bar_size_.x();
    const int iw = icon_size_.x();
    const int ih = icon_size_.y();
    float brightness = pressed ? 0.8f : 1.0f;
    if (pointer_on_bar_button(offset)) brightness -= 0.2f;
    const program_mode_scope mode(*ui);
    ui->select_program(picture);
    ui->set_draw_colour(draw_mode::texture, opacity, brightness, false);
    picture->draw(static_cast<float>(position.x() + bw - offset), static_cast<float>(position.y()),
                  static_cast<float>(iw), static_cast<float>(ih));
}

bool container::pointer_on_bar_button(int offset) const {
    if (!hovered_) return false;
    const vector2i p = pointer_relative_to(*kglui_interface::instance(), *this);
    const int bw = bar_size_.x();
    return p.x() >= bw - offset && p.x() <= bw - offset + icon_size_.x() && p.y() >= 0 && p.y() <= icon_size_.y();
}

bool container::pointer_on_grip_picture() const {
    if (!hovered_) return false;
    const vector2i p = pointer_relative_to(*kglui_interface::instance(), *this);
    const int W = size_.x();
    const int H = size_.y();
    return p.x() >= W - icon_size_.x() + 2 && p.x() <= W - 2 && p.y() >= H - icon_size_.y() + 2 && p.y() <= H - 2;
}

void container::add_hover_look(look_hasher& h) const {
    if (bar_visible_) {
        // The buttons from the bar's right end, as on_draw places them.
        const int buttons = (closable_ ? 1 : 0) + (maximize_button_ ? 1 : 0) + (minimizable_ ? 1 : 0) +
                            (third_button_ ? 1 : 0);
        for (int k = 1; k <= buttons; ++k) h.add(pointer_on_bar_button(k * icon_size_.x()));
    }
    if (resizable_ && !minimized_) {
        // The grip's picture has a hover state of its own.
        h.add(hovered_);
        h.add(pointer_on_grip_picture());
    }
}

void container::draw_items(const vector2i& position, float opacity) {
    if (items_.empty()) return;
    kglui_interface* ui = kglui_interface::instance();

    // A window rectangle (GL's: origin at the bottom left) in the
    // container's own coordinates: left, top, right, bottom.
    const int wh = ui->window_height_;
    const auto own = [&](int x0, int y0, int x1, int y1) {
        const vector2i top_left = ui->window_to_ui(vector2i{x0, wh - y1}, zoomable_);
        const vector2i bottom_right = ui->window_to_ui(vector2i{x1, wh - y0}, zoomable_);
        return std::array<int, 4>{top_left.x() - position.x(), top_left.y() - position.y(),
                                  bottom_right.x() - position.x(), bottom_right.y() - position.y()};
    };
    // The visible rectangle in the container's own coordinates.
    std::array<int, 4> visible{0, 0, size_.x(), size_.y()};
    gl::scissor_state& scissor = gl::scissor_state::instance();
    gl::scissor_state::rect clip;
    bool clipped = false;
    scissor.get(clip, clipped);
    // While suspended (off-screen drawing) the stored rectangle is in the
    // window's coordinates and says nothing about what is visible.
    if (clipped && !scissor.suspended()) visible = own(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
    // Children that stay inside the client area: what is visible of one
    // that does not is what the client clip leaves (container_draw).
    std::array<int, 4> visible_clipped = visible;
    const std::optional<std::array<int, 4>> client_clip = client_clip_;
    std::array<int, 4> client{};
    if (client_clip) {
        const std::array<int, 4>& c = *client_clip;
        visible_clipped = own(c[0], c[1], c[2], c[3]);
        // The client area itself, as container_draw works it out.
        const int d = std::min(margin_, 1);
        const int bh = get_bar_size().y();
        int right = size_.x() - d;
        int bottom = size_.y() - d;
        if (h_bar_shown_ && h_scroll_bar_) bottom -= h_scroll_bar_->get_size().y() + 2;
        if (v_bar_shown_ && v_scroll_bar_) right -= v_scroll_bar_->get_size().x() + 2;
        client = {d, bh + d, right, bottom};
    }

    // A row's plain cells draw straight from their parts where toolkit
    // points are window pixels shifted and the batch is on (the ways the
    // cell's own walk would clip them are the ones worked out here), as long
    // as the scissor is the one this walk began with.
    const bool plain_cells = draws_plain_cells_ && ui->draw_batch().enabled() && !scissor.suspended() &&
                             whole_pixel_mapping(*ui, zoomable_);
    // What the scissor, or the window without one, leaves: the outer bound
    // of a cell's client clip.
    std::array<int, 4> outer{};
    if (plain_cells) outer = clipped ? visible : own(0, 0, ui->window_width_, wh);

    if (batch_children_drawing_) ui->draw_batch().open();
    // Children may be added or removed while they draw: the walk goes on
    // over the list as it was.
    const children_walk_scope children(*this);
    for (std::size_t i = 0; i < children.size(); ++i) {
        item* child = children[i];
        if (i + 1 < children.size()) prefetch_walked(children[i + 1]);
        if (child == nullptr || !child->visible_) continue;
        const vector2i shown = child->position_ + child->display_offset_;
        const vector2i size = child->get_size();
        const bool inside = !client_clip || (shown.x() >= client[0] && shown.y() >= client[1] &&
                                             shown.x() + size.x() <= client[2] && shown.y() + size.y() <= client[3]);
        const std::array<int, 4>& v = inside ? visible : visible_clipped;
        if (shown.x() + size.x() <= v[0] || shown.x() >= v[2] || shown.y() + size.y() <= v[1] || shown.y() >= v[3])
            continue;
        if (!inside && !client_clip_applied_) {
            const std::array<int, 4>& c = *client_clip;
            scissor.set_rect(c[0], c[1], c[2] - c[0], c[3] - c[1]);
            scissor.enable(true);
            client_clip_applied_ = true;
        }
        const float child_opacity = child->enabled_flag_ ? opacity : opacity * 0.5f;
        if (plain_cells && inside && !client_clip_applied_ && child->zoomable_ == zoomable_) {
            const int dx = shown.x();
            const int dy = shown.y();
            const plain_cell_clip cell_clip{{v[0] - dx, v[1] - dy, v[2] - dx, v[3] - dy},
                                            {outer[0] - dx, outer[1] - dy, outer[2] - dx, outer[3] - dy},
                                            clipped};
            if (table_header_cell::draw_plain(*child, position + shown, child_opacity, cell_clip)) continue;
        }
        child->draw(position + shown, child_opacity);
    }
    if (batch_children_drawing_) ui->draw_batch().close(ui->draw_state());
}

void container::draw_and_cache(const vector2i& position, float opacity) {
    container_draw(position, opacity);
    kglui_interface* ui = kglui_interface::instance();
    const double f = std::max(static_cast<double>(ui->get_zoom()) * ui->get_ui_scale(), 0.1);
    vector2i corner = ui->ui_to_window(position);
    corner = vector2i{std::max(corner.x(), 0), std::max(corner.y(), 0)};
    const int w = std::min(to_int(size_.x() * f), ui->window_width_ - corner.x());
    const int h = std::min(to_int(size_.y() * f), ui->window_height_ - corner.y());
    if (w < 1 || h < 1) return;
    if (!content_texture_) content_texture_ = std::make_unique<gl::texture_rectangle>(false);
    content_texture_->copy_from_framebuffer(corner.x(), ui->window_height_ - (corner.y() + h), w, h, GL_RGBA8,
                                            GL_RGBA, GL_UNSIGNED_BYTE);
    content_texture_valid_ = content_texture_->is_valid();
}

void draw_clip_stencil(const container& box, const vector2i& position, const colour4d& colour) {
    // What was collected goes first: the stencil test below is for this only.
    gl::run_before_draw_hook();
    gl::engine& engine = gl::engine::instance();
    const auto x = static_cast<float>(position.x());
    const auto y = static_cast<float>(position.y());
    const auto w = static_cast<float>(box.size_.x());
    const auto h = static_cast<float>(box.size_.y());
    const int r = static_cast<int>(static_cast<float>(box.size_.x()) * 0.15f);
    const auto fr = static_cast<float>(r);

    glEnable(GL_STENCIL_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_NEVER, 1, 0xFF);
    glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
    glStencilMask(0xFF);
    glClear(GL_STENCIL_BUFFER_BIT);
    engine.draw_filled_rect(x + fr, y, w - 2.0f * fr, h);
    engine.draw_filled_rect(x, y + fr, w, h - 2.0f * fr);

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0);
    glStencilFunc(GL_EQUAL, 1, 0xFF);

    // The corners are drawn in the same colour; the caller's colour comes back
    // at the end.
    const gl::state_keeper keep_colour(gl::gs_current_color);
    engine.set_color(static_cast<float>(colour[0]), static_cast<float>(colour[1]), static_cast<float>(colour[2]),
                     static_cast<float>(colour[3]));
    engine.draw_filled_rect(x, y, w, h);
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);

    const int px = position.x();
    const int py = position.y();
    const int W = box.size_.x();
    const int H = box.size_.y();
    engine.draw_arc(px + W - r, py + r, r, 10, 0.0f, 90.0f);
    engine.draw_arc(px + r, py + r, r, 10, 90.0f, 180.0f);
    engine.draw_arc(px + r, py + H - r, r, 10, 180.0f, 270.0f);
    engine.draw_arc(px + W - r, py + H - r, r, 10, 270.0f, 360.0f);
}

void container::save_screenshot(const std::string& path_prefix) {
    const std::string file_name = screenshot_file_name(path_prefix, label_);
    const vector2i size = get_size();
    const int W = size.x();
    const int H = size.y();
    if (W < 1 || H < 1) return;

    // A side beyond what GL can render would only fail later, after the
    // read-back buffer of W × H × 3 bytes was allocated: no picture then.
    GLint max_rectangle = 0;
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &max_rectangle);
    GLint max_viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_viewport);
    if (W > max_rectangle || H > max_rectangle || W > max_viewport[0] || H > max_viewport[1]) return;

    gl::texture_rectangle target(false);
    target.upload(W, H, nullptr, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    if (!target.is_valid()) return;

    gl::framebuffer fb(0, false);
    fb.bind();
    if (!fb.current_context_data()) return;
    fb.attach_texture(target, 0, 0);
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        fb.unbind();
        return;
    }
    fb.push_viewport(0, 0, W, H);
    gl::engine& engine = gl::engine::instance();
    engine.push_ortho(0.0f, static_cast<float>(W), static_cast<float>(H), 0.0f, -1.0f, 1.0f);

    update_size();
    engine.clear();
    draw(vector2i{0, 0}, 1.0f);

    {
        picture_rgb pixels;
        if (gl::gl_read_pixels(0, 0, W, H, pixels, GL_RGB)) (void)save_png(file_name, pixels);
    }

    engine.pop_projection();
    engine.pop_modelview();
    fb.pop_viewport();
    fb.unbind();
}

}  // namespace kesh::kglui
