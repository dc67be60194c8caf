#pragma once

// A menu entry with a check state (type 30): an action whose event carries
// the new state. Drawn as a framed row, filled with the highlight colours
// while checked.

#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

// Writes a quad for a triangle strip to v[0..3] from (x1, y1) to (x2, y2) in
// the colour c, its alpha multiplied by `alpha`.
void put_menu_quad(gl::vertex_c4f_v2f* v, float x1, float y1, float x2, float y2, const colour4d& c, float alpha);

class menu_toggle : public item {
public:
    // Looks up the shortcut text of a valid id once, here.
    menu_toggle(const std::string& name, int id, bool checked);
    // Every setting of the source, with its own, not yet built geometry and
    // no parent.
    menu_toggle(const menu_toggle& other);
    ~menu_toggle() override;

    int get_type() const override { return item_type_menu_toggle; }
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;
    // As menu_button's, without the 120 pixel floor.
    void update_size() override;
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;

    // The entry was chosen (its state already inverted): value_changed with
    // the state as boolean value and the caller's id and text.
    virtual void send_menu_event(int caller_id, const std::string& caller_text);

    bool checked_ = false;
    bool highlighted_ = false;  // under the pointer; set by the holding menu or bar
    std::string shortcut_text_;
    vector2i shortcut_size_{0, 0};
    gl::gl_vertex_array<gl::vertex_c4f_v2f> geometry_;
    cached_text shortcut_cache_;
};

}  // namespace kesh::kglui
