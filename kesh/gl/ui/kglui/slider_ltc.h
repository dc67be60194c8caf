#pragma once

// The time-code slider (type 5): a frame count between a minimum and a
// maximum, shown as a filled bar with the value as a time code.
//
// Mouse (left button only; no wheel): as the slider's, along the bar. A
// press hides the pointer; every drag step changes the value by the
// pointer's movement since its last report (a tenth with Shift), always
// inside the range; a pointer that came far from the press point is put back
// there (drag_pointer); the release shows it again at the position of the
// value. F2 and a double press open the value editor (a
// time code).

#include <memory>
#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/drag_pointer.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/value_editor.h"
#include "kesh/timing/time.h"

namespace kesh::kglui {

class slider_ltc : public item {
public:
    // A minimum that is not >= 0 becomes 0, a maximum that is not >= the
    // minimum the minimum. 120 by 20, skin type 15.
    slider_ltc(const std::string& name, int id, double value, double min_value, double max_value);
    // Copies the value members; an open value editor is not copied. The copy
    // gets its own geometry.
    slider_ltc(const slider_ltc& other);
    ~slider_ltc() override;

    int get_type() const override { return item_type_slider_ltc; }
    void read_state(std::istream& in) override;                     // slider_ltc_state_impl.cpp
    void write_state(std::ostream& out) const override;             // slider_ltc_state_impl.cpp
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    // F2 without modifiers opens the value editor; answers false except when
    // the item's own shortcuts took the key.
    bool on_key(int key, int* key_action) override;
    bool on_mouse(const item_mouse_event& record) override;
    // Event type 12 with the slider's id sets the value when it differs.
    void apply_event(const event& e) override;

    // Opens the value editor; an editor already open is kept (and the attempt
    // reported).
    virtual void open_value_editor();
    // The editor's callback: event type 7 closes the editor, takes the typed
    // time code (unclamped; a text that cannot be read keeps the value) and
    // sends the value event; event type 23 only closes.
    void on_value_editor_event(const event& e);

    // Rebuilds the value text (the value as a time code).
    void update_value_text();
    const std::string& get_value_text() const { return value_text_; }
    double get_value() const { return value_; }
    // Sends event type 12 with the value; `final` ends a gesture, `first`
    // starts one.
    void send_value_event(bool final, bool first);
    // Pixels of an inner length n that the value fills (0..n); all of them
    // when the range has no width.
    int fill_pixels(int n) const;
    // The value as a whole frame count: truncated, NaN as 0, and kept inside
    // the 64-bit range.
    std::int64_t frame_count() const;

    // The press anchor, dragged flag and hidden pointer of the time-code
    // sliders' gestures.
    static vector2i press_anchor_;
    static bool dragged_;
    static drag_pointer pointer_;

    double value_;
    double press_value_ = 0.0;
    double min_value_;
    double max_value_;
    bool show_value_ = true;
    bool editable_ = true;
    bool edit_enable_ = false;
    std::unique_ptr<item> value_editor_w_;
    std::string editor_text_;  // the text the open editor started with
    kesh::time time_;  // frame rate 0: the global default
    std::string value_text_;
    gl::gl_vertex_array<gl::vertex_v2f> geometry_;

private:
    void close_value_editor();
};

}  // namespace kesh::kglui
