#pragma once

// A container whose client area shows a texture the application renders
// into (type 17), with a 4-sample framebuffer for that rendering. A left
// press sends a pressed event, a left double press a double_pressed one.

#include <memory>
#include <string>

#include "kesh/gl/ui/kglui/container.h"

namespace kesh::gl {
class framebuffer;
class texture_rectangle;
}  // namespace kesh::gl

namespace kesh::kglui {

class widget_gl : public container {
public:
    // The container's arguments; margin 0, bar and minimum size as a
    // widget's, then 320 x 240.
    widget_gl(const std::string& name, int id, bool visible, bool bar_visible, bool fixed,
              const vector2i& position = vector2i{0, 0});
    // Releases the framebuffer, then the texture, then the container part.
    ~widget_gl() override;

    int get_type() const override { return item_type_widget_gl; }
    void read_state(std::istream& in) override;                     // widget_gl_state_impl.cpp
    void write_state(std::ostream& out) const override;             // widget_gl_state_impl.cpp
    bool on_mouse(const item_mouse_event& record) override;
    void on_mouse_out() override;
    // Client size = the size less the margins and the title bar; the
    // children are not laid out.
    void arrange_items() override;
    // The texture over the client area; the children are not drawn.
    void draw_items(const vector2i& position, float opacity) override;
    // The texture (by its pixels' identity and size) and the brightness it
    // is drawn with; what the application renders into it asks for its own
    // frames.
    void add_look(look_hasher& h) const override;

    gl::texture_rectangle& get_texture() { return *texture_; }
    gl::framebuffer& get_framebuffer() { return *framebuffer_; }

    bool ignore_global_brightness_ = true;
    std::unique_ptr<gl::texture_rectangle> texture_;
    std::unique_ptr<gl::framebuffer> framebuffer_;
};

}  // namespace kesh::kglui
