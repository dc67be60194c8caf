/*
 * Draws an icon's picture into its rectangle or, when there is no valid picture, a box of two
 * nested squares with the label in the middle. init_draw makes room for the vertices of the box
 * and has to run before a box can appear. update_geometry or on_draw notes where the box lies. The
 * vertices are written late, by write_frame, when the interface does not take a square into its
 * own batch.
 */
#include "kesh/gl/ui/kglui/icon.h"

#include <GL/glew.h>

#include <algorithm>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {

namespace {

constexpr colour4d black{0.0, 0.0, 0.0, 1.0};
constexpr colour4d white{1.0, 1.0, 1.0, 1.0};

}  // namespace

// A wide picture is tried at full width and a tall one at full height; if that does not fit, the
// other direction decides. 200 by 100 in 100 by 100 gives height 50 and y 25. In 300 by 100 the
// height would be 150, so the width becomes 200 and x 50.
icon_target fit_keeping_aspect(int pw, int ph, int w, int h) {
    icon_target t{0.0, 0.0, static_cast<double>(w), static_cast<double>(h)};
    // A picture without a size has no aspect ratio: drawn stretched.
    if (pw <= 0 || ph <= 0) return t;
    const double pwd = pw;
    const double phd = ph;
    if (pw >= ph) {
        if (w * phd / pwd > h) {
            t.width = pwd / phd * h;
            t.x = (w - t.width) / 2.0;
        } else {
            // This order of division can round differently from the test above, so min keeps the
            // height from passing h.
            t.height = std::min(static_cast<double>(h), phd / pwd * w);
            t.y = (h - t.height) / 2.0;
        }
    } else if (pwd / phd * h > w) {
        t.height = phd / pwd * w;
        t.y = (h - t.height) / 2.0;
    } else {
        t.width = pwd / phd * h;
        t.x = (w - t.width) / 2.0;
    }
    return t;
}

icon::icon(const std::string& name, int id) : item(name, id) {
    picture_ = std::make_shared<gl::texture_2d>();
}

icon::~icon() = default;

bool icon::has_valid_picture() const {
    return picture_ && picture_->is_valid();
}

void icon::add_look(look_hasher& h) const {
    h.add(flipped_);
    h.add(keep_aspect_ratio_);
}

void icon::init_draw() {
    geometry_.resize(8, GL_STREAM_DRAW);
    // The resized buffer holds no frame yet. Clearing both records keeps write_frame from taking
    // old content for current.
    frame_.set = false;
    written_.set = false;
}

void icon::ask_frame(const vector2i& position) {
    frame_ = {position, get_size(), true};
}

void icon::write_frame() {
    if (!frame_.set || geometry_.count() < 8 || static_cast<const frame_place&>(written_) == frame_) return;
    const float x = static_cast<float>(frame_.at.x());
    const float y = static_cast<float>(frame_.at.y());
    const float w = static_cast<float>(frame_.size.x());
    const float h = static_cast<float>(frame_.size.y());
    gl::vertex_v2f* v = geometry_.map_buffer();
    // Two strips of four: the whole rectangle, then one a pixel inside. At x 10 with width 30 they
    // span 10 to 40 and 11 to 39.
    v[0] = {x, y + h};
    v[1] = {x, y};
    v[2] = {x + w, y + h};
    v[3] = {x + w, y};
    v[4] = {x + 1, y + h - 1};
    v[5] = {x + 1, y + 1};
    v[6] = {x + w - 1, y + h - 1};
    v[7] = {x + w - 1, y + 1};
    geometry_.unmap_buffer();
    static_cast<frame_place&>(written_) = frame_;
}

void icon::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    if (!has_valid_picture()) ask_frame(position);
}

void icon::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("icon::on_draw()");
    kglui_interface* ui = kglui_interface::instance();
    if (picture_provider_) {
        const gl::texture* provided = picture_provider_();
        // The replaced picture is released here; only the shared GL texture
        // record lives on with the provider's texture.
        if (provided != nullptr) picture_ = std::shared_ptr<gl::texture>(provided->clone());
        else picture_ = std::make_shared<gl::texture_2d>();
        // The new picture may be invalid where the old one was valid, in which case
        // update_geometry asked for no frame.
        if (!has_valid_picture()) ask_frame(position);
    }
    const vector2i size = get_size();
    if (has_valid_picture()) {
        gl::texture& picture = *picture_;
        ui->select_program(&picture);
        ui->set_draw_colour(draw_mode::texture, opacity, 1.0f, false);
        // The flag belongs to the picture, which may have other owners, so it is put back after
        // drawing.
        const bool was_flipped = picture.upside_down;
        picture.upside_down = flipped_;
        const bool scaled = picture.is_kind(gl::texture_kind_2d_scaled);
        const int pw = scaled ? picture.width() : picture.pixel_width();
        const int ph = scaled ? picture.height() : picture.pixel_height();
        icon_target t{0.0, 0.0, static_cast<double>(size.x()), static_cast<double>(size.y())};
        if (keep_aspect_ratio_) t = fit_keeping_aspect(pw, ph, size.x(), size.y());
        const auto x = static_cast<float>(position.x() + t.x);
        const auto y = static_cast<float>(position.y() + t.y);
        const auto w = static_cast<float>(t.width);
        const auto h = static_cast<float>(t.height);
        if (!ui->batch_picture(picture, x, y, w, h)) picture.draw(x, y, w, h);
        picture.upside_down = was_flipped;
        ui->set_program_mode(program_mode::texture_2d);
        return;
    }
    if (geometry_.count() < 8) return;
    ui->set_program_mode(program_mode::texture_2d);
    // The frame asked for last: the whole square, then its inside.
    const auto x = static_cast<float>(position.x());
    const auto y = static_cast<float>(position.y());
    const auto w = static_cast<float>(size.x());
    const auto h = static_cast<float>(size.y());
    const auto square = [&](int first, float inset) {
        // A square taken by the batch needs no buffer. Otherwise the vertices must be current
        // before the draw, and inset has to match the offset in write_frame.
        if (ui->batch_colour_quad(x + inset, y + h - inset, x + w - inset, y + inset)) return;
        write_frame();
        geometry_.draw_arrays(GL_TRIANGLE_STRIP, first, 4);
    };
    if (auto_colours_) {
        ui->set_colour(black, draw_mode::pure_colour, opacity, 1.0f, false);
        // The outer square goes first; the inner one painted over it leaves a one-pixel edge.
        square(0, 0.0f);
        ui->set_colour(white, draw_mode::pure_colour, opacity, 0.6f, false);
        square(4, 1.0f);
    } else {
        ui->set_colour(colour_, draw_mode::pure_colour, 0.8f * opacity, 1.0f, false);
        square(0, 0.0f);
        ui->set_colour(second_colour_, draw_mode::pure_colour, opacity, 1.0f, false);
        square(4, 1.0f);
    }
    if (show_label_ && !label_.empty()) {
        font_manager& fonts = font_manager::instance();
        const int tw = fonts.text_width(label_, font_);
        const int lh = fonts.line_height(font_);
        // In a box of 102 by 22, text 40 wide with line height 10 is placed at 30, 15 from the
        // box's position.
        ui->draw_text(text_cache_, position.x() + (size.x() - 2) / 2 - tw / 2, position.y() + (size.y() - 2) / 2 + lh / 2,
                      label_, opacity, font_, false);
    }
}

}  // namespace kesh::kglui
