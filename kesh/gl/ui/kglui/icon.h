#pragma once

// A picture scaled to its rectangle (type 29), optionally keeping the
// picture's aspect ratio and optionally upside down. The picture can come
// from a provider asked on every draw. Without a valid picture the icon
// draws a framed box with its label centred in it.

#include <functional>
#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

// Where a picture of (picture_width, picture_height) is drawn inside a
// target of (width, height) at the origin: fitted with its own aspect ratio
// and centred across the shrunk direction, or the whole target when the
// picture has no size.
struct icon_target {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};
icon_target fit_keeping_aspect(int picture_width, int picture_height, int width, int height);

class icon : public item {
public:
    // The picture starts as a new empty 2D texture.
    icon(const std::string& name, int id);
    icon(const icon& other) = default;
    ~icon() override;

    int get_type() const override { return item_type_icon; }
    void read_state(std::istream& in) override;                     // icon_state_impl.cpp
    void write_state(std::ostream& out) const override;             // icon_state_impl.cpp
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    // Upside down or not, and fitted or stretched (the picture is the
    // item's).
    void add_look(look_hasher& h) const override;

    void set_keep_aspect_ratio(bool keep) { keep_aspect_ratio_ = keep; }
    // Whether the picture exists and is valid.
    bool has_valid_picture() const;

    // Asked for the picture on every draw; the picture becomes a clone of
    // the answer (an empty texture for none) and the one it replaces goes.
    std::function<const gl::texture*()> picture_provider_;
    bool flipped_ = false;
    bool keep_aspect_ratio_ = false;
    gl::gl_vertex_array<gl::vertex_v2f> geometry_;

private:
    // The frame the geometry holds for the drawing (its position and size
    // when it was asked for): asked for where the geometry is brought up to
    // date, written only when a square of it is drawn from the geometry and
    // what it holds differs.
    struct frame_place {
        vector2i at{0, 0};
        vector2i size{0, 0};
        bool set = false;
        bool operator==(const frame_place&) const = default;
    };
    // What a geometry holds: nothing in a new one (a copy's is new).
    struct written_frame : frame_place {
        written_frame() = default;
        written_frame(const written_frame&) : frame_place() {}
        written_frame& operator=(const written_frame&) = delete;
    };
    void ask_frame(const vector2i& position);
    void write_frame();

    frame_place frame_;
    written_frame written_;
};

}  // namespace kesh::kglui
