#pragma once

// The entries of the toolkit's menus: `menu_button` (type 28) is an action,
// `menu_toggle` (type 30) an action with a check state. Both show the text of
// the keyboard shortcut registered for their action at their right end and
// paint the alternating background of menu rows. Their af flag is clear: the
// menu bar or contextual menu that holds them finds the entry under the
// pointer itself and sets its highlight.

#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

// The background of a menu entry: the darker toolkit grey for an even
// position among the parent's visible children that are not lines, the
// lighter one for an odd position (separators do not break the alternation);
// the darker one without a parent.
colour4d alternate_row_colour(const item& entry);

// The alpha of the white overlay of the entry under the pointer: 0.5 while
// the last mouse action is a press, a double press or a move, else 0.25.
float menu_hover_overlay_alpha();

// The text of the first shortcut registered for an action and its size in a
// font (text width, line height); empty and (0, 0) when there is none.
struct menu_shortcut_text {
    std::string text;
    vector2i size{0, 0};
};
menu_shortcut_text find_menu_shortcut_text(int action, const font_key& font);

class menu_button : public item {
public:
    // Looks up the shortcut text of the id once, here.
    menu_button(const std::string& name, int id);
    // Every setting of the source, with its own, not yet built geometry and
    // no parent.
    menu_button(const menu_button& other);
    ~menu_button() override;

    int get_type() const override { return item_type_menu_button; }
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;
    // With auto-resize: label width + 8, or + shortcut width + 40 with a
    // shortcut, at least 120, within the limits; then the label is cut with
    // "..." to the width.
    void update_size() override;
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;

    // The entry was chosen in a menu opened for the caller: clicked, with
    // the entry's id and the caller's id and text.
    virtual void send_menu_event(int caller_id, const std::string& caller_text);

    bool highlighted_ = false;  // under the pointer; set by the holding menu
    std::string shortcut_text_;
    vector2i shortcut_size_{0, 0};
    gl::gl_vertex_array<gl::vertex_v2f> geometry_;
    cached_text shortcut_cache_;
};

// Shared by menu_button and menu_toggle: the entry's size from its label and
// shortcut (`floor` is the smallest automatic width), then the display label.
void update_menu_entry_size(item& entry, const vector2i& shortcut_size, bool has_shortcut, int floor);

// Draws the display label at the left and the shortcut text at the right end
// of an entry.
void draw_menu_entry_texts(item& entry, const vector2i& position, float opacity, const std::string& shortcut_text,
                           const vector2i& shortcut_size, cached_text& shortcut_cache);

// For the copy constructors of the entries: the copy leaves the source's
// drawing to the source (no parent, its text cache and draw ranges not yet
// built).
void forget_copied_drawing(item& copy);

// The event of an entry chosen in a menu opened for a caller: `type` and
// `kind`, the entry's id and string id, the caller's id as int and
// double value and caller id, the caller's text as string value and caller
// string id.
event menu_caller_event(const item& entry, int type, event_kind::kind kind, int caller_id,
                        const std::string& caller_text);

}  // namespace kesh::kglui
