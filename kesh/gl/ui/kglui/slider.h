#pragma once

// The toolkit's one-value slider (type 4): a double value between a minimum
// and a maximum, shown as a bar with an optional value text. Containers use
// sliders of skin type 6 as their scroll bars.
//
// The width member always holds the slider's length and the height member
// its thickness; a vertical slider reports them swapped through get_size and
// is drawn rotated by 90 degrees.
//
// Mouse: a press hides the pointer; every drag step changes the value by the
// pointer's movement along the slider since its last report, and a pointer
// that came far from the press point is put back there, so that a mouse drags
// on past the screen's edge while an absolute pointer moves the value in
// proportion (drag_pointer); the release shows it again at the position of
// the value. Shift makes the steps ten times finer,
// Shift+Ctrl a thousand times; Ctrl lets a drag leave the range (not on a
// scroll bar); Ctrl+Alt on the press restores the value the slider was built
// with. The wheel (when the item's wheel flag is set) steps by 5 % of the
// range, 1 % with Shift. F2 and a double press open the value editor.

#include <memory>
#include <string>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/drag_pointer.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/value_editor.h"

namespace kesh::kglui {

// Scroll-bar zones (skin type 6) answered by slider::zone_at.
inline constexpr int scroll_zone_none = 0;
inline constexpr int scroll_zone_start_box = 1;
inline constexpr int scroll_zone_knob = 2;
inline constexpr int scroll_zone_end_box = 3;
inline constexpr int scroll_zone_track_before = 4;
inline constexpr int scroll_zone_track_after = 5;

class slider : public item {
public:
    slider(const std::string& name, int id, double value, double min_value, double max_value);
    // Copies the value members; an open value editor is not copied. The copy
    // gets its own geometry.
    slider(const slider& other);
    ~slider() override;

    int get_type() const override { return item_type_slider; }
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;
    void read_state(std::istream& in) override;                     // slider_state_impl.cpp
    void write_state(std::ostream& out) const override;             // slider_state_impl.cpp
    // A changed label is set through the item and the value text rebuilt.
    void set_label(const std::string& text) override;
    // (thickness, length) when vertical: the width member always holds the length.
    vector2i get_size() const override;
    // Label, value, minimum and maximum; empty for a scroll bar.
    std::string get_tooltip() const override;
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    // F2 without modifiers opens the value editor; answers false except when
    // the item's own shortcuts took the key.
    bool on_key(int key, int* key_action) override;
    bool on_mouse(const item_mouse_event& record) override;
    void on_mouse_over(const vector2i& local_point) override;
    void on_mouse_out() override;
    // Event type 12 with the slider's id sets the value when it differs.
    void apply_event(const event& e) override;

    // Opens the value editor (F2, double press): a pop-up over the slider
    // with the value in an editable label. An editor already open is kept
    // (and the attempt reported).
    virtual void open_value_editor();
    // Closes the editor; the slider takes the keyboard focus back when no
    // item has it. Harmless when no editor is open.
    void close_value_editor();
    // The editor's callback: event type 7 takes the typed value (unclamped;
    // a text that cannot be read keeps the value), sends the value event and
    // closes; event type 23 only closes.
    void on_value_editor_event(const event& e);

    // The slider's skin-type setter: for type 4 the height becomes the larger
    // of the picture's height and 14; for other types the picture's height
    // (kept when there is none). The width never changes.
    void apply_skin_type(int skin_type);
    // Any value; the printed decimals are capped (max_printed_decimals).
    void set_slider_precision(int precision);
    // Rebuilds the value text from the value (fixed notation with
    // slider_precision_ decimals, after the display label and ": ").
    void update_value_text();
    const std::string& get_value_text() const { return value_text_; }
    // Sets the width member (the length) when positive.
    void set_length(int length);
    // Sends event type 12 with the value; `final` ends a gesture, `first`
    // starts one.
    void send_value_event(bool final, bool first);

    // Pixels of an inner length n that the value fills (0..n).
    int fill_pixels(int n) const;
    // Scroll bars: the part of the track the knob covers, from the parent's
    // view and content (0.2 without a parent).
    double knob_fraction() const;
    // Scroll bars: knob start and end along the slider, local pixels. The
    // knob is never shorter than scroll_knob_min_length (or the whole track
    // when that is shorter), so a long content still leaves a knob to grab.
    int knob_start() const;
    int knob_end() const;
    static constexpr int scroll_knob_min_length = 16;
    // Scroll bars: after a wheel, box or track step from `before`, lets the
    // parent put its vertical scroll on a row boundary.
    void snap_scroll_step(double before);
    // Scroll bars: the zone under a local point (scroll_zone_*); 0 for other
    // skin types.
    int zone_at(const vector2i& local_point) const;

    double get_value() const { return value_; }
    double get_min_value() const { return min_value_; }
    double get_max_value() const { return max_value_; }

    // The printed decimals never exceed this, whatever the precision.
    static constexpr int max_printed_decimals = 20;

    // The press anchor and dragged flag all sliders share: only one slider is
    // dragged at a time.
    static vector2i press_anchor_;
    static bool dragged_;
    // The hidden pointer of the drag, shared alike.
    static drag_pointer pointer_;

    double value_;
    double reset_value_;
    double press_value_ = 0.0;
    double min_value_;
    double max_value_;
    int slider_precision_ = 2;
    int slider_edit_precision_ = -1;
    bool vertical_ = false;
    bool show_value_ = true;
    bool editable_ = true;
    bool edit_enable_ = false;
    std::unique_ptr<item> value_editor_w_;  // the open value editor
    std::string editor_text_;               // the text the open editor started with
    std::string value_text_;
    int pressed_zone_ = 0;
    int hover_zone_ = 0;
    gl::gl_vertex_array<gl::vertex_t2f_v2f> geometry_;

private:
    // The along coordinate of a point (x, or y when vertical).
    int along(const vector2i& point) const { return vertical_ ? point.y() : point.x(); }
    int across(const vector2i& point) const { return vertical_ ? point.x() : point.y(); }
    // The parent's hidden fraction on the slider's axis (0 when the bar is
    // not shown or there is no content).
    double hidden_fraction() const;
    // Clamps the value to [min, max] with the non-asserting clamp.
    void clamp_value();
    void draw_value_text(const vector2i& position, int dx, float opacity);
};

}  // namespace kesh::kglui
