#pragma once

// The toolkit's two-state widget (type 3): a labelled button that keeps a
// boolean value, flips it when clicked and reports every change. Its look
// follows its skin type (flat panels, a tab, a list entry, rounded switch
// ends or the skin's pictures); its label can be edited in place (F2 or a
// double click while editable), and it may carry a side button at its right
// end that reports clicks of its own.

#include <cstdint>
#include <memory>
#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

class popup_widget;

// Skin types whose toggles show their label and keep their size.
bool is_toggle_label_skin_type(int skin_type);

class toggle : public item {
public:
    // Skin type 15, no automatic sizing.
    toggle(const std::string& name, int id, bool value);
    // Copies the state; an open label editor is not copied.
    toggle(const toggle& other);
    // Closes an open label editor without letting it call back.
    ~toggle() override;

    int get_type() const override { return item_type_toggle; }
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;
    void read_state(std::istream& in) override;                     // toggle_state_impl.cpp
    void write_state(std::ostream& out) const override;             // toggle_state_impl.cpp
    void update_size() override;
    void update_display_label() override;
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    // F2 (no modifier) opens the label editor of an editable toggle; a key
    // counts as taken only when the item's own handling took it.
    bool on_key(int key, int* key_action) override;
    bool on_mouse(const item_mouse_event& record) override;
    void on_mouse_over(const vector2i& local_point) override;
    void on_mouse_out() override;
    // value_changed with the toggle's id sets the value from b_value,
    // text_edited the label from s_value. Nothing is sent.
    void apply_event(const event& e) override;

    // Inverts the value and answers the new one (a list item does nothing).
    virtual bool switch_value();
    virtual void send_value_event();
    virtual void send_label_event();
    // Closes the label editor on text_edited or popup_closed; text_edited
    // applies the text.
    virtual void on_label_editor_event(const event& e);
    // The list item's own looks; a toggle answers not handled.
    virtual bool draw_decoration(const vector2i& position, float opacity);
    virtual bool draw_content(const vector2i& position, float opacity);

    void open_label_editor();
    // Label-showing types keep the size; others take the skin picture's.
    void apply_skin_type(int skin_type);
    // picture_ = a clone of the picture; the scale is kept within 0..1.
    void set_icon(const gl::texture* picture, double scale);
    void set_side_button(bool shown, int skin_type);
    // Whether a point local to the toggle lies on the shown side button.
    bool hits_side_button(const vector2i& local_point) const;
    virtual void send_side_button_event();

    bool get_value() const { return value_; }
    // Stores the value only (no event, no redraw request).
    void set_value(bool value) { value_ = value; }
    void set_editable(bool editable) { editable_ = editable; }
    popup_widget* get_label_editor() const { return label_editor_w_.get(); }

    bool value_;
    bool action_on_mouse_down_ = false;
    bool editable_ = false;
    bool label_editing_ = false;
    std::unique_ptr<popup_widget> label_editor_w_;
    double picture_scale_ = 1.0;
    bool side_button_shown_ = false;
    int side_button_skin_type_ = 0;
    vector2i side_button_size_{0, 0};
    bool side_button_hovered_ = false;
    bool side_button_pressed_ = false;
    bool side_button_armed_ = false;
    gl::gl_vertex_array<gl::vertex_c4f_v2f> geometry_;
    std::uint32_t undo_flags_ = 0;  // bit 0: value events carry undo/redo; bit 1: label events do

protected:
    // Deletes the editor after unhooking every callback it holds.
    void close_label_editor();
    bool picture_loaded() const;
    void draw_label_and_extras(const vector2i& position, float opacity);
    bool updating_size_ = false;
};

}  // namespace kesh::kglui
