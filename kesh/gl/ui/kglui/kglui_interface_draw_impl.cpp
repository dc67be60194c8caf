// The interface's skin, frame drawing, text and screenshots.

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/gl_text.h"
#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/state_keeper.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/skin.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/log.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

constexpr const char* source_name = "kesh/gl/ui/kglui/kglui_interface_draw_impl";

// The tooltip's place below the pointer.
constexpr int tooltip_offset_y = 20;

constexpr float dim_step = 0.1f;
constexpr float dim_maximum = 0.7f;

// Puts the program mode back the way it found it.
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

// The picture of the tooltip: its item picture stretched over its size.
class tooltip_picture : public item {
public:
    tooltip_picture(const std::string& name, int id) : item(name, id) { auto_resize_ = false; }
    int get_type() const override { return item_type_icon; }
    void update_size() override {
        if (parent_ != nullptr) parent_->update_size();
    }
    void on_draw(const vector2i& position, float opacity) override {
        if (!picture_ || !picture_->is_valid()) return;
        kglui_interface* ui = kglui_interface::instance();
        const program_mode_scope mode(*ui);
        ui->select_program(picture_.get());
        ui->set_draw_colour(draw_mode::texture, opacity, 1.0f, false);
        picture_->draw(static_cast<float>(position.x()), static_cast<float>(position.y()),
                       static_cast<float>(size_.x()), static_cast<float>(size_.y()));
    }
};

// A coordinate's floor and ceiling as whole numbers, exactly as
// std::floor and std::ceil give them for coordinates in the int range
// (without a call into the maths library).
int floor_to_int(float v) {
    const int i = static_cast<int>(v);
    return static_cast<float>(i) > v ? i - 1 : i;
}
int ceil_to_int(float v) {
    const int i = static_cast<int>(v);
    return static_cast<float>(i) < v ? i + 1 : i;
}

// The hit test of the tooltip: the topmost item under the pointer that takes
// hits, entering child containers.
constexpr hit_test_flags tooltip_pick{false, true, true};

}  // namespace

// ---- Skin -------------------------------------------------------------------------------

std::shared_ptr<skin> kglui_interface::make_skin() {
    return std::make_shared<skin>(skin_default_picture_scale);
}

void kglui_interface::set_skin(const std::string& folder) {
    if (!skin_) skin_ = make_skin();
    register_skin_pictures(*skin_, folder);

    const font_key manager_default = font_manager::instance().get_default_font();
    default_font_ = font_key{manager_default.name, manager_default.size, 1.0f, false};
    (void)font_manager::instance().get_font(default_font_);

    load_programs();
    // Distance-field text switches to the program's text mode and back.
    draw_state_.install_text_hooks();
}

bool kglui_interface::get_skin_texture(gl::texture*& out, int skin_type, int state, int variant) {
    out = nullptr;
    if (!skin_) return false;
    return skin_->get_texture(out, skin_type, state, variant);
}

// ---- Projection and text -------------------------------------------------------------------

void kglui_interface::set_projection(int width, int height, bool zoomed) {
    const auto half_w = static_cast<float>(width / 2);
    const auto half_h = static_cast<float>(height / 2);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, static_cast<double>(width), static_cast<double>(height), 0.0, -1.0, 1.0);
    glTranslatef(half_w, half_h, 0.0f);
    if (zoomed) glScalef(zoom_, zoom_, 1.0f);
    glScalef(ui_scale_, ui_scale_, 1.0f);
    glTranslatef(-half_w, -half_h, 0.0f);
    glTranslatef(static_cast<float>(centring_offset_.x()), static_cast<float>(centring_offset_.y()), 0.0f);
    if (zoomed) glTranslatef(static_cast<float>(view_offset_.x()), static_cast<float>(view_offset_.y()), 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void kglui_interface::draw_text(cached_text& cache, int x, int y, const std::string& text, float alpha,
                                const font_key& font, bool /*flag*/) {
    if (cache.text != text || !cache.vertices) {
        // A new text is prepared here and then drawn the way it is drawn
        // again later (collected or at once), so that the frame showing it
        // first has the pixels of every frame after: the two ways may differ
        // at a glyph's edge by rounding.
        kesh::font* f = font_manager::instance().get_font(font);
        if (f == nullptr) {
            set_colour(text_colour_, draw_mode::colour_texture_alpha, alpha, 1.0f, false);
            cache = cached_text{};
            return;
        }
        gl::prepare_text_geometry(*f, text, cache);
        if (!cache.vertices) {
            set_colour(text_colour_, draw_mode::colour_texture_alpha, alpha, 1.0f, false);
            draw_batch_.prepare_immediate();
            gl::draw_text_geometry(cache, static_cast<float>(x), static_cast<float>(y));
            return;
        }
    }
    // Only where zoomed and unzoomed items map the same way, by whole pixels
    // (the label's clip and the box below are worked out for zoomed ones).
    const bool batched = draw_batch_.is_open() && zoom_ == 1.0f && ui_scale_ == 1.0f &&
                         view_offset_ == vector2i{0, 0} && draw_batch_.takes(draw_state_, cache);
    // A collected text leaves the 2D program in its distance-field mode, as
    // drawing it at once does: the colour goes in with that mode at once
    // rather than with the text mode first (a program parameter less to
    // send per text).
    const bool distance_field_mode = batched && draw_state_.current_program() == &draw_state_.program_2d();
    set_colour(text_colour_, distance_field_mode ? draw_mode::distance_field : draw_mode::colour_texture_alpha, alpha,
               1.0f, false);
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    if (batched) {
        // The pixels the quads may touch, a pixel wider on every side.
        const vector2i top_left = ui_to_window(vector2i{floor_to_int(fx + cache.left), floor_to_int(fy + cache.top)});
        const vector2i bottom_right =
            ui_to_window(vector2i{ceil_to_int(fx + cache.right), ceil_to_int(fy + cache.bottom)});
        const std::array<int, 4> box{top_left.x() - 1, window_height_ - bottom_right.y() - 1, bottom_right.x() + 1,
                                     window_height_ - top_left.y() + 1};
        // The colour set_colour gave GL.
        const std::array<float, 4> colour{static_cast<float>(1.0f * text_colour_[0]),
                                          static_cast<float>(1.0f * text_colour_[1]),
                                          static_cast<float>(1.0f * text_colour_[2]),
                                          static_cast<float>(alpha * text_colour_[3])};
        draw_batch_.add(draw_state_, cache, fx, fy, colour, box);
        return;
    }
    draw_batch_.prepare_immediate();
    gl::draw_text_geometry(cache, fx, fy);
}

bool kglui_interface::batch_quad(const gl::texture* picture, const std::array<gl::vertex_c4f_t2f_v2f, 4>& corners) {
    if (!draw_batch_.is_open() || zoom_ != 1.0f || ui_scale_ != 1.0f || view_offset_ != vector2i{0, 0}) return false;
    float x0 = corners[0].x;
    float y0 = corners[0].y;
    float x1 = x0;
    float y1 = y0;
    for (const gl::vertex_c4f_t2f_v2f& v : corners) {
        x0 = std::min(x0, v.x);
        y0 = std::min(y0, v.y);
        x1 = std::max(x1, v.x);
        y1 = std::max(y1, v.y);
    }
    // The pixels the quad may touch: those whose centres it may cover (toolkit
    // points map to window pixels by a whole-pixel shift here).
    const vector2i top_left = ui_to_window(vector2i{floor_to_int(x0), floor_to_int(y0)});
    const vector2i bottom_right = ui_to_window(vector2i{ceil_to_int(x1), ceil_to_int(y1)});
    const std::array<int, 4> box{top_left.x(), window_height_ - bottom_right.y(), bottom_right.x(),
                                 window_height_ - top_left.y()};
    const vector2i origin = ui_to_window(vector2i{0, 0});
    return draw_batch_.add_quad(draw_state_, picture, corners, box, {origin.x(), origin.y(), window_height_});
}

bool kglui_interface::batch_picture(const gl::texture& picture, float x, float y, float width, float height) {
    if (!draw_batch_.is_open()) return false;
    std::array<gl::vertex_t2f_v2f, 4> strip;
    if (!picture.strip_corners(x, y, width, height, false, strip)) return false;
    const std::array<float, 4>& c = draw_state_.applied_colour();
    std::array<gl::vertex_c4f_t2f_v2f, 4> corners;
    for (std::size_t i = 0; i < 4; ++i) corners[i] = {c[0], c[1], c[2], c[3], strip[i].s, strip[i].t, strip[i].x, strip[i].y};
    return batch_quad(&picture, corners);
}

bool kglui_interface::batch_colour_quad(float x0, float y0, float x1, float y1) {
    if (!draw_batch_.is_open()) return false;
    const std::array<float, 4>& c = draw_state_.applied_colour();
    // Anything but numbers takes the general route.
    const auto number = [](float v) { return v == v; };
    if (!number(x0) || !number(y0) || !number(x1) || !number(y1) || !number(c[0]) || !number(c[1]) ||
        !number(c[2]) || !number(c[3])) {
        const auto corner = [&c](float x, float y) {
            return gl::vertex_c4f_t2f_v2f{c[0], c[1], c[2], c[3], 0.0f, 0.0f, x, y};
        };
        return batch_quad(nullptr, {corner(x0, y0), corner(x0, y1), corner(x1, y0), corner(x1, y1)});
    }
    if (zoom_ != 1.0f || ui_scale_ != 1.0f || view_offset_ != vector2i{0, 0}) return false;
    // The pixels batch_quad finds for the four corners.
    const vector2i top_left = ui_to_window(vector2i{floor_to_int(std::min(x0, x1)), floor_to_int(std::min(y0, y1))});
    const vector2i bottom_right =
        ui_to_window(vector2i{ceil_to_int(std::max(x0, x1)), ceil_to_int(std::max(y0, y1))});
    const std::array<int, 4> box{top_left.x(), window_height_ - bottom_right.y(), bottom_right.x(),
                                 window_height_ - top_left.y()};
    const vector2i origin = ui_to_window(vector2i{0, 0});
    return draw_batch_.add_colour_rectangle(draw_state_, {x0, y0, x1, y1}, box,
                                            {origin.x(), origin.y(), window_height_});
}

// ---- The frame --------------------------------------------------------------------------------

void kglui_interface::draw() {
    const gl::state_keeper keep_colour(gl::gs_current_color);
    ++frame_counter_;

    assert_handler(internal_events_.empty(), "internal_events_.empty()", source_name, __LINE__);
    internal_events_.clear();
    process_event_queues();

    glDisable(GL_LIGHTING);
    if (!first_frame_drawn_) {
        glDisable(GL_MULTISAMPLE);
        first_frame_drawn_ = true;
    }

    const gl::state_keeper keep_depth(gl::gs_depth_test);
    const gl::state_keeper keep_blend(gl::gs_blend);
    const gl::state_keeper keep_blend_src(gl::gs_blend_src);
    const gl::state_keeper keep_blend_dst(gl::gs_blend_dst);
    gl::engine& engine = gl::engine::instance();
    engine.enable_depth_test(false);
    engine.enable_blend(true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (program_mode() != program_mode::texture_2d) unbind_program();
    if (draw_state_.program_2d().is_loaded()) set_program_mode(program_mode::texture_2d);

    set_draw_colour(draw_mode::texture_times_colour, 1.0f, 1.0f, false);

    // Dimming behind the active window of the stack.
    if (dim_) {
        if (dim_level_ < dim_maximum) dim_level_ += dim_step;
    } else if (dim_level_ > 0.0f) {
        dim_level_ -= dim_step;
        if (dim_level_ < 0.0f) dim_level_ = 0.0f;
    }
    // The dimming moves by a step on every frame until it arrives.
    if ((dim_ && dim_level_ < dim_maximum) || (!dim_ && dim_level_ > 0.0f)) request_next_frame();
    const float saved_opacity = draw_state_.global_opacity;
    draw_state_.set_global_opacity((1.0f - dim_level_) * saved_opacity);

    gl::gl_vbo::delete_pending();

    set_projection(window_width_, window_height_, true);

    // Top containers, layer by layer. Drawing may change the list: walk a copy.
    const std::vector<container*> tops = top_containers_;
    for (int layer = 0; layer <= 2; ++layer) {
        for (container* top : tops) {
            if (top == nullptr || top->draw_layer_ != layer) continue;
            if (std::find(top_containers_.begin(), top_containers_.end(), top) == top_containers_.end()) continue;
            top->draw(top->position_, 1.0f);
        }
    }

    // The window stack; the active window comes last while it dims the rest.
    for (std::size_t i = 0; i < window_stack_.size();) {
        if (dim_ && i + 1 == window_stack_.size()) break;
        container* window = window_stack_[i];
        if (window != nullptr && !window->is_window_open() && window->opacity_ <= 0.0f) {
            window_stack_.erase(window_stack_.begin() + static_cast<std::ptrdiff_t>(i));
            delete window;
            continue;
        }
        if (window != nullptr) window->draw(window->position_, 1.0f);
        ++i;
    }

    draw_state_.set_global_opacity(saved_opacity);

    // A closed window is removed by the frame that finds it faded out, and
    // the dimming then follows the next one.
    for (const container* window : window_stack_) {
        if (window != nullptr && !window->is_window_open()) request_next_frame();
    }

    if (dim_ && !window_stack_.empty()) {
        container* active = window_stack_.back();
        if (active != nullptr && !active->is_window_open() && active->opacity_ <= 0.0f) {
            window_stack_.pop_back();
            delete active;
            container* next = window_stack_.empty() ? nullptr : window_stack_.back();
            dim_ = next != nullptr && next->dims_background();
            if (next != nullptr) move_focus(next);
        } else if (active != nullptr) {
            active->draw(active->position_, 1.0f);
        }
    } else if (dim_) {
        dim_ = false;
    }

    if (popup_ != nullptr && popup_->zoomable_) popup_->draw(popup_->position_, 1.0f);

    // Tooltip.
    const double now = static_cast<double>(toolkit_time_ms());
    if (!tooltip_) {
        auto tip = std::make_unique<widget>(" ", invalid_id, false, false, true);
        tip->set_margin(0);
        tip->set_spacing(0);
        auto* text = new label("tooltip label", invalid_id);
        text->apply_skin_type(skin_type_clip_label);
        text->set_text_mode(2);  // a tooltip's line feeds start new lines
        text->set_auto_resize(true);
        auto* picture = new tooltip_picture("tooltip icon", invalid_id);
        picture->item::set_picture(nullptr, false);
        tip->add_item(text);
        tip->add_item(picture);
        tooltip_label_ = text;
        tooltip_icon_ = picture;
        tooltip_ = std::move(tip);
        last_move_time_ = now;
    }
    const bool rested = alt_ || now - last_move_time_ > tooltip_delay_ms;
    if (rested && !tooltip_updated_) {
        item* hit = get_item_at(tooltip_pick, false);
        const std::string text = hit != nullptr ? hit->get_tooltip() : std::string();
        gl::texture* picture = hit != nullptr ? hit->tooltip_picture_ : nullptr;
        if (tooltip_label_ != nullptr) {
            tooltip_label_->set_label(text);
            tooltip_label_->set_visible(!text.empty());
        }
        const bool has_picture = picture != nullptr && picture->is_valid();
        if (tooltip_icon_ != nullptr) {
            if (has_picture) {
                tooltip_icon_->item::set_picture(picture, true);
                tooltip_icon_->set_visible(true);
            } else {
                tooltip_icon_->set_picture(nullptr);
                tooltip_icon_->set_visible(false);
            }
        }
        if (!text.empty() || has_picture) {
            const vector2i size = tooltip_->get_size();
            vector2i at = pointer_position_ + vector2i{0, tooltip_offset_y};
            if (at.x() + size.x() > window_width_) at.x() = window_width_ - size.x();
            if (at.y() + size.y() > window_height_) at.y() = window_height_ - size.y();
            tooltip_->position_ = at;
            tooltip_->placement_ = placement_free;
            tooltip_->show();
        }
        tooltip_updated_ = true;
    }
    // The tooltip is looked up once the pointer has rested long enough.
    tooltip_due_ms_ = !rested && !tooltip_updated_ ? tooltip_due_after(last_move_time_) : no_frame_due;
    if (mouse_state_ != mouse_moved || !rested) {
        if (tooltip_->visible_) tooltip_->hide();
    }
    tooltip_->draw(tooltip_->position_, 1.0f);

    // The picture of a drag under way, left of the pointer.
    if (dragging_) {
        gl::texture* picture = nullptr;
        get_skin_texture(picture, drag_payload_.kind, drop_accepted_ ? skin_state_selected : skin_state_free, 0);
        if (picture != nullptr && picture->is_valid()) {
            const program_mode_scope mode(*this);
            select_program(picture);
            set_draw_colour(draw_mode::texture, 1.0f, 1.0f, false);
            const int w = picture->width();
            const int h = picture->height();
            picture->draw(static_cast<float>(pointer_position_.x() - (w + 4)), static_cast<float>(pointer_position_.y()),
                          static_cast<float>(w), static_cast<float>(h));
        }
    }

    if (popup_ != nullptr) {
        engine.pop_matrices();
        set_projection(window_width_, window_height_, false);
        if (!popup_->zoomable_) popup_->draw(popup_->position_, 1.0f);
    }

    unbind_program();
    engine.pop_matrices();
}

// ---- Screenshots ------------------------------------------------------------------------------

void kglui_interface::save_screenshots(bool all) {
    glDisable(GL_LIGHTING);
    const gl::state_keeper keep_depth(gl::gs_depth_test);
    const gl::state_keeper keep_blend(gl::gs_blend);
    const gl::state_keeper keep_blend_src(gl::gs_blend_src);
    const gl::state_keeper keep_blend_dst(gl::gs_blend_dst);
    gl::engine& engine = gl::engine::instance();
    engine.enable_depth_test(true);
    engine.enable_blend(true);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    gl::scissor_state& scissor = gl::scissor_state::instance();
    gl::scissor_state::rect saved_rect;
    bool scissor_enabled = false;
    scissor.get(saved_rect, scissor_enabled);
    scissor.set_suspended(true);
    scissor.enable(scissor_enabled);

    set_program_mode(program_mode::texture_2d);
    set_draw_colour(draw_mode::texture_times_colour, 1.0f, 1.0f, false);
    draw_state_.set_global_opacity(1.0f);

    gl::gl_vbo::delete_pending();

    (void)make_directories(screenshot_folder, false);
    const std::string prefix = std::string(screenshot_folder) + "/";

    const std::vector<container*> tops = top_containers_;
    std::vector<container*> targets;
    if (all)
        targets = tops;
    else if (!tops.empty())
        targets.push_back(tops.back());
    for (container* box : targets) {
        if (box == nullptr || box->label_.empty()) continue;
        const vector2i size = box->get_size();
        if (size.x() < 1 || size.y() < 1) continue;
        const vector2i saved_position = box->position_;
        box->position_ = vector2i{0, 0};
        box->placement_ = placement_free;
        const bool saved_visible = box->visible_;
        box->set_visible(true);
        box->opacity_ = 1.0f;
        box->save_screenshot(prefix);
        box->set_visible(saved_visible);
        box->position_ = saved_position;
        box->placement_ = placement_free;
    }

    set_program_mode(program_mode::none);
    scissor.set_suspended(false);
    scissor.enable(scissor_enabled);
    glDepthFunc(GL_LESS);
}

}  // namespace kesh::kglui
