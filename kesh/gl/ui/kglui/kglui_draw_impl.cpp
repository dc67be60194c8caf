#include "kesh/gl/ui/kglui/kglui_draw.h"

#include <GL/glew.h>

#include "kesh/config_singleton.h"
#include "kesh/gl/state_keeper.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

// ---- text_batch ---------------------------------------------------------------------------

void text_batch::open() {
    if (depth_++ > 0) return;
    gl::scissor_state::instance().get(scissor_, scissor_enabled_);
}

void text_batch::close(kglui_draw_state& state) {
    if (depth_ == 0) return;
    if (--depth_ > 0) return;
    flush(state);
}

void text_batch::begin_clip(int x0, int y0, int x1, int y1) {
    clip_ = {x0, y0, x1, y1};
    clip_pending_ = true;
    clip_applied_ = false;
}

bool text_batch::end_clip() {
    const bool applied = clip_applied_;
    clip_pending_ = false;
    clip_applied_ = false;
    return applied;
}

void text_batch::apply_clip() {
    if (!clip_pending_ || clip_applied_) return;
    clip_applied_ = true;
    if (clip_[2] > clip_[0] && clip_[3] > clip_[1]) {
        gl::scissor_state& scissor = gl::scissor_state::instance();
        scissor.set_rect(clip_[0], clip_[1], clip_[2] - clip_[0], clip_[3] - clip_[1]);
        scissor.enable(true);
    }
}

void text_batch::prepare_immediate() {
    // What was collected can wait: it lies inside other labels.
    apply_clip();
}

bool text_batch::add(kglui_draw_state& state, const cached_text& text, float x, float y,
                     const std::array<float, 4>& colour, const std::array<int, 4>& box) {
    if (!is_open() || !clip_pending_ || clip_applied_) {
        prepare_immediate();
        return false;
    }
    const auto inside = [&box](int x0, int y0, int x1, int y1) {
        return x0 <= box[0] && y0 <= box[1] && box[2] <= x1 && box[3] <= y1;
    };
    const bool fits = clip_[2] > clip_[0] && clip_[3] > clip_[1] && inside(clip_[0], clip_[1], clip_[2], clip_[3]) &&
                      (!scissor_enabled_ || inside(scissor_.x, scissor_.y, scissor_.x + scissor_.width,
                                                   scissor_.y + scissor_.height));
    const int count = static_cast<int>(text.text.size()) * 6;
    fragment_program& program = state.program_2d();
    const gl::vertex_t2f_v2f* source = text.vertices ? text.vertices->client_vertices() : nullptr;
    if (!fits || !text.distance_field || text.atlas_texture_name == 0 || source == nullptr ||
        text.vertices->count() < count || !program.is_loaded() || state.set_gl_colour ||
        config_singleton::instance()->get_context_settings().no_text) {
        prepare_immediate();
        return false;
    }

    // What drawing it at once leaves behind: the 2D program set up for
    // distance-field text, no 2D texture (the program bound stays the same).
    program.set_parameter(kglui_param_colorize, 6.0f);
    program.set_parameter(kglui_param_sdf_filter_size, state.sdf_filter_size);
    program.set_parameter(kglui_param_sdf_premultiplied, state.sdf_premultiplied ? 1.0f : 0.0f);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);

    const std::vector<std::array<float, 3>>& parameters = program.parameter_values();
    group* target = nullptr;
    for (std::size_t i = 0; i < used_ && target == nullptr; ++i)
        if (groups_[i].atlas == text.atlas_texture_name && groups_[i].parameters == parameters) target = &groups_[i];
    if (target == nullptr) {
        if (used_ == groups_.size()) groups_.emplace_back();
        target = &groups_[used_++];
        target->atlas = text.atlas_texture_name;
        target->parameters = parameters;
        target->vertices.clear();
    }
    for (int i = 0; i < count; ++i) {
        const gl::vertex_t2f_v2f& v = source[i];
        target->vertices.push_back({colour[0], colour[1], colour[2], colour[3], v.s, v.t, v.x + x, v.y + y});
    }
    return true;
}

void text_batch::flush(kglui_draw_state& state) {
    if (used_ == 0) return;
    fragment_program& program = state.program_2d();
    const std::vector<std::array<float, 3>> saved_parameters = program.parameter_values();
    const int saved_mode = state.program_mode();
    gl::scissor_state& scissor = gl::scissor_state::instance();
    gl::scissor_state::rect saved;
    bool saved_enabled = false;
    scissor.get(saved, saved_enabled);
    scissor.set_rect(scissor_.x, scissor_.y, scissor_.width, scissor_.height);
    scissor.enable(scissor_enabled_);
    {
        const gl::state_keeper keep_colour(gl::gs_current_color);
        state.set_program_mode(program_mode_distance_field);
        glEnable(GL_TEXTURE_2D);
        for (std::size_t i = 0; i < used_; ++i) {
            group& g = groups_[i];
            program.restore_parameter_values(g.parameters);
            glBindTexture(GL_TEXTURE_2D, g.atlas);
            gl::draw_coloured_textured_triangles(g.vertices);
            g.vertices.clear();
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        state.set_program_mode(saved_mode);
        program.restore_parameter_values(saved_parameters);
    }
    used_ = 0;
    scissor.set_rect(saved.x, saved.y, saved.width, saved.height);
    scissor.enable(saved_enabled);
}

void draw_item_vertex_ranges(const item& owner, const gl::gl_vertex_array<gl::vertex_v2f>& array, int part) {
    gl::draw_vertex_ranges(array, owner.get_draw_ranges(part));
}

void draw_item_vertex_ranges_t2f(const item& owner, const gl::gl_vertex_array<gl::vertex_t2f_v2f>& array,
                                 int part) {
    gl::draw_vertex_ranges(array, owner.get_draw_ranges(part));
}

void draw_item_vertex_ranges_c4f(const item& owner, const gl::gl_vertex_array<gl::vertex_c4f_v2f>& array,
                                 int part) {
    gl::draw_vertex_ranges(array, owner.get_draw_ranges(part));
}

std::string screenshot_file_name(const std::string& path_prefix, const std::string& label) {
    std::string name = label;
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    return path_prefix + "_" + name + ".png";
}

}  // namespace kesh::kglui
