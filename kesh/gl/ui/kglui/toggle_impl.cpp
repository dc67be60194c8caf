/*
 * Turns mouse input into a flipped boolean plus an event, and draws the widget in two steps.
 * update_geometry fills a vertex array with coloured shapes filed under part numbers 0 to 2;
 * on_draw later draws those parts by number, so both must branch on the skin type and the hover
 * state in the same way. Size comes before either: update_size settles the width, then
 * update_display_label cuts the label to fit it. Renaming runs through a pop-up owned by the
 * toggle, whose events return to on_label_editor_event, which closes the pop-up before it applies
 * the text.
 */
#include "kesh/gl/ui/kglui/toggle.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/look_digest.h"
#include "kesh/log.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

constexpr int vk_f2 = 113;
constexpr int cursor_ibeam = 32513;
// Enough for the largest look, the rounded one with its overlay: three half discs of 32 vertices
// and three quads of 4 make 108. A look with more shapes needs a larger number, because
// geometry_writer drops what does not fit.
constexpr int geometry_vertex_count = 120;

// A missing font measures as 0, so layout goes on and treats the text as taking no room.
int text_width_of(const std::string& text, const font_key& key) {
    const font* f = font_manager::instance().get_font(key);
    return f != nullptr ? f->text_width(text) : 0;
}

int line_height_of(const font_key& key) {
    const font* f = font_manager::instance().get_font(key);
    return f != nullptr ? f->line_height() : 0;
}

// Scales the three colour channels and keeps the alpha, which with_alpha handles separately.
colour4d scaled(const colour4d& c, double factor) { return {c[0] * factor, c[1] * factor, c[2] * factor, c[3]}; }
colour4d grey(double level) { return {level, level, level, 1.0}; }
// Works on its own copy and multiplies, so a colour with alpha 0.5 drawn at opacity 0.5 ends at
// 0.25. Applying it twice to one colour would fade it twice.
colour4d with_alpha(colour4d c, double alpha) {
    c[3] *= alpha;
    return c;
}

// Writes coloured quads and fans into the toggle's vertex array and records
// them as draw ranges.
class geometry_writer {
public:
    // mirror_axis2 is twice the x of the mirror axis, which avoids halves. A toggle at x 10 with
    // width 100 passes 120, so its left edge 10 lands on 110 and its right edge 110 on 10.
    geometry_writer(item& owner, gl::vertex_c4f_v2f* vertices, int capacity, bool mirrored, int mirror_axis2)
        : owner_(owner), vertices_(vertices), capacity_(capacity), mirrored_(mirrored), axis2_(mirror_axis2) {}

    void quad(int part, double x1, double y1, double x2, double y2, const colour4d& c) {
        // A shape that does not fit is left out whole, with neither vertices nor a draw range, so
        // nothing is written past the end of the buffer.
        if (next_ + 4 > capacity_) return;
        const int first = next_;
        // Left pair first, then right pair: a triangle strip needs this zigzag to cover the
        // rectangle with two triangles. Going round the corners in a circle would leave a gap.
        put(x1, y1, c);
        put(x1, y2, c);
        put(x2, y1, c);
        put(x2, y2, c);
        owner_.set_draw_ranges(part, draw_range{first, 4, GL_TRIANGLE_STRIP});
    }
    // Horizontal gradient: left colour on the left edge, right on the right.
    void gradient_quad(int part, double x1, double y1, double x2, double y2, const colour4d& left,
                       const colour4d& right) {
        if (next_ + 4 > capacity_) return;
        const int first = next_;
        put(x1, y1, left);
        put(x1, y2, left);
        put(x2, y1, right);
        put(x2, y2, right);
        owner_.set_draw_ranges(part, draw_range{first, 4, GL_TRIANGLE_STRIP});
    }
    // The left half disc around (cx, cy) from the top through the left to the
    // bottom, as a fan of its centre and 31 points.
    void half_disc(int part, double cx, double cy, double r, const colour4d& c) {
        if (next_ + 32 > capacity_) return;
        const int first = next_;
        put(cx, cy, c);
        for (int step = 0; step <= 30; ++step) {
            // Steps of 6 degrees from 90 to 270. Step 0 gives (cx, cy - r), step 15 gives (cx - r,
            // cy) and step 30 gives (cx, cy + r); the sine is subtracted because y grows downwards
            // here.
            const double angle = M_PI / 2.0 + step * M_PI / 30.0;  // top, left, bottom
            put(cx + r * std::cos(angle), cy - r * std::sin(angle), c);
        }
        owner_.set_draw_ranges(part, draw_range{first, 32, GL_TRIANGLE_FAN});
    }

private:
    void put(double x, double y, const colour4d& c) {
        // Mirroring happens at the one place where vertices are stored, so quads and discs can be
        // described for the left-hand form alone.
        if (mirrored_) x = axis2_ - x;
        vertices_[next_++] = gl::vertex_c4f_v2f{static_cast<float>(c[0]), static_cast<float>(c[1]),
                                                static_cast<float>(c[2]), static_cast<float>(c[3]),
                                                static_cast<float>(x), static_cast<float>(y)};
    }

    item& owner_;
    // Points into the mapped buffer and is not owned; it must not be used after update_geometry
    // has unmapped that buffer.
    gl::vertex_c4f_v2f* vertices_;
    int capacity_;
    // Starts at 0 for each writer, so every geometry update overwrites the buffer from its
    // beginning.
    int next_ = 0;
    bool mirrored_;
    int axis2_;
};

// The flat labels that show a coloured frame and, at their right end, the
// skin's picture of their type.
bool is_coloured_panel_look(int t) {
    return t == skin_type_label_error || t == skin_type_label_warning || t == skin_type_label_sound_only ||
           t == skin_type_lock_tab;
}
// Includes the coloured panels, so they share the frame and fill code with the clip label;
// is_coloured_panel_look alone decides about the extra picture at the right end.
bool is_flat_look(int t) {
    return t == skin_type_clip_label || is_coloured_panel_look(t) || t == skin_type_list_entry;
}
bool is_rounded_look(int t) { return t == skin_type_rounded_left || t == skin_type_rounded_right; }
bool is_entry_look(int t) { return t == skin_type_plain || t == skin_type_transparent; }

}  // namespace

// Being listed does not mean having shapes of its own: the title bar and the invalid title bar
// match none of the look tests above, so on_draw gives them the skin's picture, stretched to the
// toggle's size, with the label on top.
bool is_toggle_label_skin_type(int t) {
    switch (t) {
        case skin_type_title_bar:
        case skin_type_clip_label:
        case skin_type_label_error:
        case skin_type_label_warning:
        case skin_type_plain:
        case skin_type_transparent:
        case skin_type_tab:
        case skin_type_label_sound_only:
        case skin_type_invalid_title_bar:
        case skin_type_list_entry:
        case skin_type_lock_tab:
        case skin_type_rounded_left:
        case skin_type_rounded_right:
            return true;
        default:
            return false;
    }
}

toggle::toggle(const std::string& name, int id, bool value) : item(name, id), value_(value) {
    skin_type_ = skin_type_clip_label;
    // With this off, update_size leaves the width as it was set and just cuts the label to it.
    auto_resize_ = false;
}

// Members left out of the list start from their in-class defaults: the copy is not editing, its
// side button is neither hovered nor pressed, and it has a vertex array of its own that
// update_geometry sizes when needed.
toggle::toggle(const toggle& other)
    : item(other),
      value_(other.value_),
      action_on_mouse_down_(other.action_on_mouse_down_),
      editable_(other.editable_),
      picture_scale_(other.picture_scale_),
      side_button_shown_(other.side_button_shown_),
      side_button_skin_type_(other.side_button_skin_type_),
      side_button_size_(other.side_button_size_),
      undo_flags_(other.undo_flags_) {}

toggle::~toggle() { close_label_editor(); }

void toggle::close_label_editor() {
    if (!label_editor_w_) return;
    // Whatever the editor still sends (a label being edited reports its text
    // when it is destroyed) must not reach this toggle any more.
    label_editor_w_->event_callback_ = nullptr;
    // open_label_editor gives the callback to the label inside the pop-up as well as to the
    // pop-up, so both have to be unhooked.
    for (item* child : label_editor_w_->get_items()) child->event_callback_ = nullptr;
    if (kglui_interface* ui = kglui_interface::instance_if_exists()) {
        // The interface holds a plain pointer to the pop-up, which must be withdrawn before the
        // reset below destroys it. The comparison leaves a pop-up opened by someone else alone.
        if (ui->get_popup() == label_editor_w_.get()) ui->set_popup(nullptr);
    }
    label_editor_w_.reset();
}

bool toggle::picture_loaded() const { return picture_ && picture_->is_valid(); }

// ---- Size and display label -------------------------------------------------------

void toggle::update_size() {
    // The parent's update at the end may come back to this child; the flag makes such a nested
    // call return at once instead of recursing.
    if (updating_size_) return;
    updating_size_ = true;
    if (auto_resize_) {
        // With a text 60 wide, a height of 20, a picture and a side button 16 wide, the width
        // becomes 60 + 8 = 68, then 92, then 112. update_display_label takes the same amounts off
        // again and arrives at 60, so the label just fits. The two calculations must stay in step.
        int width = text_width_of(label_, font_) + 8;
        if (picture_loaded() && size_.y() < width - 8) width += size_.y() + 4;
        if (side_button_shown_) width += side_button_size_.x() + 4;
        // The maximum is applied last and wins if the two limits contradict each other. The height
        // is not touched.
        size_.x() = std::min(std::max(width, min_size_.x()), max_size_.x());
    }
    update_display_label();
    // Comes after the width and label are settled, so the parent lays out with the new size.
    if (parent_ != nullptr) parent_->update_size();
    updating_size_ = false;
}

void toggle::update_display_label() {
    const int width = size_.x();
    int room = width - 8;
    if (picture_loaded() && size_.y() < width - 8) room -= size_.y() + 4;
    if (side_button_shown_) room -= side_button_size_.x() + 4;
    // This test comes first: when not even the ellipsis fits, nothing is shown. Room 5 and an
    // ellipsis of 9 give an empty display label, whatever the length of the label.
    const int ellipsis = text_width_of(ellipsis_text, font_);
    if (ellipsis > room) {
        display_label_.clear();
    } else if (text_width_of(label_, font_) > room) {
        // The longest start of the label that fits before the ellipsis.
        const std::size_t kept = font_manager::instance().fitting_prefix(label_, room - ellipsis, font_);
        const std::string cut = label_.substr(0, kept);
        display_label_ = cut + ellipsis_text;
    } else {
        display_label_ = label_;
    }
    // Measures the text as displayed, after any cut, and not the full label.
    label_size_ = vector2i{text_width_of(display_label_, font_), line_height_of(font_)};
    changed_ = true;
}

void toggle::apply_skin_type(int skin_type) {
    if (is_toggle_label_skin_type(skin_type)) {
        show_label_ = true;
    } else {
        show_label_ = false;
        gl::texture* picture = nullptr;
        if (kglui_interface* ui = kglui_interface::instance_if_exists()) {
            ui->get_skin_texture(picture, skin_type, skin_state_free);
        }
        if (picture != nullptr && picture->width() > 0 && picture->height() > 0) {
            // Reached just for a picture with a real extent; without an interface or a picture the
            // toggle keeps its old size.
            set_size(picture->width(), picture->height());
        }
    }
    // Assigned last, so whatever set_size sets off still sees the previous skin type.
    skin_type_ = skin_type;
}

void toggle::set_icon(const gl::texture* picture, double scale) {
    item::set_picture(picture);
    const double clamped = std::clamp(scale, 0.0, 1.0);
    // The new scale is compared after clamping, so asking for 1.4 when the scale is already 1.0
    // causes no update here.
    if (clamped != picture_scale_) {
        picture_scale_ = clamped;
        update_size();
    }
}

void toggle::set_side_button(bool shown, int skin_type) {
    side_button_shown_ = shown;
    side_button_skin_type_ = skin_type;
    // Reset first, so a skin type without a picture leaves a size of 0 by 0, which
    // hits_side_button can never hit. The size is not passed on from here: width and label take it
    // in at the next update_size.
    side_button_size_ = vector2i{0, 0};
    gl::texture* picture = nullptr;
    if (kglui_interface* ui = kglui_interface::instance_if_exists())
        ui->get_skin_texture(picture, skin_type, skin_state_free);
    if (picture != nullptr) side_button_size_ = vector2i{picture->width(), picture->height()};
}

bool toggle::hits_side_button(const vector2i& p) const {
    if (!side_button_shown_) return false;
    const int w = size_.x();
    const int h = size_.y();
    // In a toggle of 100 by 24 with a button of 16 by 16, hits lie strictly between x 80 and 96
    // and between y 4 and 20. The limits shrink an oversized button, and in a toggle narrower than
    // 8 the range turns out empty.
    const int bw = std::min(side_button_size_.x(), w - 8);
    const int bh = std::min(side_button_size_.y(), h - 4);
    return w - bw - 4 < p.x() && p.x() < w - 4 && h / 2 - bh / 2 < p.y() && p.y() < h / 2 + bh / 2;
}

// ---- Events ---------------------------------------------------------------------------

bool toggle::switch_value() {
    // Changes the value silently. on_mouse follows up with send_value_event, and it does so
    // without looking at the answer, also where a derived class declines to switch.
    value_ = !value_;
    return value_;
}

void toggle::send_value_event() {
    event e;
    e.type = get_type();
    e.id = id_;
    e.string_id = string_id_;
    e.event_type = event_kind::value_changed;
    e.b_value = value_;
    if ((undo_flags_ & 1u) != 0) {
        event undo = e;
        // The value has to be switched before this method runs, since the previous one is derived
        // by negation: after a change from false to true the event carries true and its undo event
        // false.
        undo.b_value = !value_;
        e.set_undo_redo(undo, e);
    }
    send_event(std::move(e));
}

void toggle::send_label_event() {
    event e;
    e.type = get_type();
    e.id = id_;
    e.string_id = string_id_;
    e.event_type = event_kind::text_edited;
    e.s_value = label_;
    // The event carries both texts: the new one in s_value and, in s_data, the one
    // open_label_editor saved before editing began.
    e.s_data = saved_text_;
    if ((undo_flags_ & 2u) != 0) {
        event undo = e;
        undo.s_value = saved_text_;
        undo.s_data.clear();
        // Copied before e receives its undo and redo events, so the redo event does not contain a
        // pair of its own.
        event redo = e;
        e.set_undo_redo(undo, redo);
    }
    send_event(std::move(e));
}

void toggle::send_side_button_event() {
    event e;
    e.type = get_type();
    e.id = id_;
    e.string_id = string_id_;
    // The different event kind lets a receiver tell this from a switched value; b_value is the
    // current value, which a click on the side button leaves alone.
    e.event_type = event_kind::clicked;
    e.b_value = value_;
    send_event(std::move(e));
}

void toggle::apply_event(const event& e) {
    // Events for other ids are ignored. The undo events built above keep this id and their kind,
    // so applying one here brings back the old value or label.
    if (e.id != id_) return;
    if (e.event_type == event_kind::value_changed) {
        value_ = e.b_value;
    } else if (e.event_type == event_kind::text_edited) {
        set_label(e.s_value);
    }
}

// ---- Label editor ------------------------------------------------------------------------

void toggle::open_label_editor() {
    // A second request while editing is ignored, which protects the saved text and the open editor
    // from being replaced.
    if (label_editing_ || !editable_) return;
    if (!KESH_ASSERT(label_editor_w_ == 0)) close_label_editor();
    label_editing_ = true;
    // Must be taken before the edit can change label_, because send_label_event reports it as the
    // old text.
    saved_text_ = label_;

    const event_callback on_editor_event = guarded(&toggle::on_label_editor_event);
    auto* editor = new label(label_, invalid_id);
    editor->set_font(font_);
    editor->set_editable(true);
    editor->cursor_ = cursor_ibeam;
    editor->set_editing(true);
    editor->set_auto_resize(true);
    editor->set_auto_resize(false);
    editor->event_callback_ = on_editor_event;

    auto popup = std::make_unique<popup_widget>(this);
    // The same callback serves label and pop-up: the finished text and the closing of the pop-up
    // both arrive at on_label_editor_event.
    popup->event_callback_ = on_editor_event;
    popup->set_margin(0);
    const vector2i absolute = get_absolute_position();
    const vector2i editor_size = editor->get_size();
    // Centres the editor over the toggle: widths 100 and 60 give an offset of 20. An editor wider
    // than the toggle starts at its left edge instead of sticking out to the left.
    popup->set_position(absolute.x() + std::max(0, size_.x() / 2 - editor_size.x() / 2),
                        absolute.y() + size_.y() / 2 - editor_size.y() / 2);
    popup->add_item(editor);
    label_editor_w_ = std::move(popup);

    kglui_interface* ui = kglui_interface::instance();
    // The interface gets a plain pointer while the toggle keeps ownership, so close_label_editor
    // has to take it back before the pop-up goes.
    ui->set_popup(label_editor_w_.get());
    ui->move_focus(editor);
}

void toggle::on_label_editor_event(const event& e) {
    if (e.event_type != event_kind::text_edited && e.event_type != event_kind::popup_closed) return;
    kglui_interface* ui = kglui_interface::instance();
    // The second of the two closing events finds the editor gone: it must
    // not close whatever pop-up is open by then.
    close_label_editor();
    // Focus returns to the toggle just when nobody has it; if the edit ended because another item
    // took the focus, it stays there.
    if (ui->get_focused_item() == nullptr) ui->move_focus(this);
    // Cleared before the event goes out, so a receiver finds the edit finished, the label visible
    // again and a new edit possible.
    label_editing_ = false;
    // A popup_closed event ends the edit without a new text: the label stays and nothing is sent.
    if (e.event_type == event_kind::text_edited) {
        set_label(e.s_value);
        send_label_event();
    }
}

// ---- Keys and mouse --------------------------------------------------------------------------

bool toggle::on_key(int key, int* key_action) {
    // The base class has the first say; a key it takes never reaches the F2 test.
    const bool taken = item::on_key(key, key_action);
    if (taken) return true;
    // Without a key_action the kind of key event is unknown, so F2 is then ignored; the check also
    // guards the dereference after it.
    if (key == vk_f2 && key_action != nullptr && *key_action == key_action_pressed) {
        const key_modifiers_state held = get_key_modifiers_state();
        if (!held.ctrl && !held.alt && !held.shift && editable_) open_label_editor();
    }
    return false;
}

bool toggle::on_mouse(const item_mouse_event& record) {
    if (record.button != mouse_button_left) return false;
    const vector2i& p = record.local_position;
    switch (record.state) {
        case mouse_pressed:
            // Clearing everything first means a press starts from a known state even if the
            // previous release never arrived.
            pressed_ = side_button_pressed_ = side_button_armed_ = false;
            if (hits_side_button(p)) {
                // The two flags differ: armed says the press began on the side button and holds
                // until release, while pressed says the pointer is on it at the moment and changes
                // during a drag.
                side_button_pressed_ = side_button_armed_ = true;
                return true;
            }
            pressed_ = true;
            if (action_on_mouse_down_) {
                // In this mode the value flips on the press, and the release branch tests the same
                // flag so that it does not flip a second time.
                switch_value();
                send_value_event();
            }
            return true;
        case mouse_double_clicked:
            // With pressed_ cleared, a release directly after the double click does not flip the
            // value. On the side button the flags are set again, so the second click is reported
            // as well.
            pressed_ = side_button_pressed_ = side_button_armed_ = false;
            if (hits_side_button(p)) {
                side_button_pressed_ = side_button_armed_ = true;
            } else if (editable_) {
                open_label_editor();
            }
            return true;
        case mouse_released:
            // The release belongs to wherever the press began. Pressing the side button, dragging
            // off it and letting go does nothing at all: no click is sent and the value stays.
            if (side_button_armed_) {
                if (side_button_pressed_) send_side_button_event();
            } else if (!action_on_mouse_down_ && pressed_) {
                switch_value();
                send_value_event();
            }
            pressed_ = side_button_pressed_ = side_button_armed_ = false;
            return true;
        case mouse_dragged:
            if (side_button_armed_) {
                side_button_pressed_ = hits_side_button(p);
            } else {
                // Leaving the toggle cancels the click and coming back restores it, because the
                // release looks at the latest state. The edges count as inside: at width 100, x
                // 100 still does.
                pressed_ = p.x() >= 0 && p.x() <= size_.x() && p.y() >= 0 && p.y() <= size_.y();
            }
            return true;
        default:
            return false;
    }
}

void toggle::on_mouse_over(const vector2i& local_point) {
    hovered_ = true;
    if (side_button_shown_) side_button_hovered_ = hits_side_button(local_point);
}

void toggle::on_mouse_out() {
    hovered_ = false;
    side_button_hovered_ = false;
}

// ---- Geometry and drawing ------------------------------------------------------------------------

void toggle::init_draw() { geometry_.resize(geometry_vertex_count, GL_STREAM_DRAW); }

bool toggle::draw_decoration(const vector2i&, float) { return false; }
bool toggle::draw_content(const vector2i&, float) { return false; }

void toggle::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    // Makes up for an array that init_draw has not sized yet, as in a toggle that was just copied.
    if (geometry_.count() < geometry_vertex_count) geometry_.resize(geometry_vertex_count, GL_STREAM_DRAW);
    // Both early exits come before the buffer is mapped; between map_buffer and unmap_buffer there
    // must be no return.
    if (draw_decoration(position, opacity)) return;
    const int t = skin_type_;
    if (!is_flat_look(t) && t != skin_type_tab && !(is_entry_look(t)) && !is_rounded_look(t)) return;

    kglui_interface* ui = kglui_interface::instance();
    const colour4d draw_colour = ui->draw_state().draw_colour;
    const double a = opacity;
    const double X = position.x(), Y = position.y(), W = size_.x(), H = size_.y();
    // Opacity is already multiplied in, which is why the fills below call with_alpha for automatic
    // colours and use value_colour as it is.
    const colour4d value_colour = with_alpha(value_ ? second_colour_ : colour_, a);
    const bool overlay = hovered_ || (pressed_ && focused_);
    // Hovering and being pressed with focus add 0.25 each, so both together give 0.5, and at
    // opacity 0.5 that becomes 0.25.
    const double overlay_alpha = ((hovered_ ? 0.25 : 0.0) + (pressed_ && focused_ ? 0.25 : 0.0)) * a;

    gl::vertex_c4f_v2f* vertices = geometry_.map_buffer();
    // The right-hand rounded form is the left-hand one mirrored about the toggle's middle; the
    // last argument is twice that middle's x.
    geometry_writer out(*this, vertices, geometry_.count(), t == skin_type_rounded_right,
                        2 * position.x() + size_.x());
    if (is_flat_look(t)) {
        colour4d frame;
        bool gradient = false;
        // The order is a ranking: the three fixed frame colours beat the drop highlight, which
        // beats the list entry's grey and the gradient. The lock tab has no fixed colour and
        // follows the later cases, like the clip label.
        if (t == skin_type_label_error) frame = {0.9, 0, 0, 1};
        else if (t == skin_type_label_warning) frame = {0.89, 0.65, 0, 1};
        else if (t == skin_type_label_sound_only) frame = {0.32, 0.68, 0.45, 1};
        else if (drop_highlight_) frame = draw_colour;
        else if (t == skin_type_list_entry) frame = grey(0.55);
        else if (value_) gradient = true;
        else frame = grey(0.1);
        if (gradient) {
            out.gradient_quad(0, X, Y, X + W, Y + H, with_alpha(ui->highlight_colour_, a),
                              with_alpha(ui->second_highlight_colour_, a));
        } else if (t == skin_type_list_entry) {
            // A list entry gets a line one pixel high at its bottom instead of a full frame.
            out.quad(0, X + 1, Y + H - 1, X + W - 1, Y + H, with_alpha(frame, a));
        } else {
            out.quad(0, X, Y, X + W, Y + H, with_alpha(frame, a));
        }
        const colour4d fill = auto_colours_ ? (value_ ? scaled(draw_colour, 0.4) : grey(0.16)) : value_colour;
        // One pixel smaller on each side than part 0, so the frame shows as a thin border around
        // the fill.
        out.quad(1, X + 1, Y + 1, X + W - 1, Y + H - 1, auto_colours_ ? with_alpha(fill, a) : fill);
        if (overlay) out.quad(2, X + 1, Y + 1, X + W - 1, Y + H - 1, {1, 1, 1, overlay_alpha});
    } else if (t == skin_type_tab) {
        out.quad(0, X, Y, X + W, Y + H, drop_highlight_ ? with_alpha(scaled(draw_colour, 0.55), a) : colour4d{0, 0, 0, a});
        const colour4d fill = auto_colours_ ? (value_ ? with_alpha(draw_colour, a) : colour4d{1, 1, 1, a}) : value_colour;
        out.quad(1, X + 1, Y + 1, X + W - 1, Y + H - 1, fill);
        if (overlay) out.quad(2, X + 1, Y + 1, X + W - 1, Y + H - 1, {1, 1, 1, overlay_alpha});
    } else if (is_entry_look(t)) {
        const colour4d body = auto_colours_ ? with_alpha(value_ ? scaled(draw_colour, 0.4) : grey(0.2), a) : value_colour;
        out.quad(0, X, Y, X + W, Y + H, body);
        if (overlay || drop_highlight_) {
            // These looks have no frame, so the overlay is part 1 here and not part 2; on_draw
            // relies on that. A drop highlight replaces the hover strength with 0.6.
            out.quad(1, X, Y, X + W, Y + H, {1, 1, 1, drop_highlight_ ? 0.6 * a : overlay_alpha});
        }
    } else {
        // Whole-number division: height 24 gives radius 12. The disc then covers the first 12
        // pixels and the quad the rest, both filed under one part number so that they pass for one
        // shape.
        const double r = static_cast<int>(H) / 2;
        const colour4d frame = value_ ? with_alpha(ui->highlight_colour_, a) : with_alpha(grey(0.1), a);
        out.half_disc(0, X + r, Y + r, r, frame);
        out.quad(0, X + r, Y, X + W, Y + H, frame);
        const colour4d fill = auto_colours_ ? (value_ ? scaled(draw_colour, 0.4) : grey(0.16)) : value_colour;
        const colour4d fill_a = auto_colours_ ? colour4d{fill[0], fill[1], fill[2], 1.0} : fill;
        out.half_disc(1, X + r, Y + r, r - 1, fill_a);
        out.quad(1, X + r, Y + 1, X + W - 1, Y + H - 1, fill_a);
        if (overlay) {
            out.half_disc(2, X + r, Y + r, r - 1, {1, 1, 1, overlay_alpha});
            out.quad(2, X + r, Y + 1, X + W - 1, Y + H - 1, {1, 1, 1, overlay_alpha});
        }
    }
    // OpenGL does not allow drawing from a buffer that is still mapped in the ordinary way, so
    // this has to precede on_draw.
    geometry_.unmap_buffer();
}

void toggle::add_look(look_hasher& h) const {
    h.add(hovered_);
    h.add(value_);
    // Belongs to the look because the label is not drawn while it is being edited.
    h.add(label_editing_);
    h.add(side_button_shown_);
    h.add(side_button_hovered_);
    h.add(side_button_pressed_);
}

void toggle::on_draw(const vector2i& position, float opacity) {
    kglui_interface* ui = kglui_interface::instance();
    const int t = skin_type_;
    // Must be the same test as in update_geometry, which writes the overlay part on this
    // condition.
    const bool overlay = hovered_ || (pressed_ && focused_);
    // Sets mode and colour before it draws the ranges stored under the given part number, so no
    // part inherits the colour settings of the one before.
    auto part = [&](int index, draw_mode::mode mode, float intensity) {
        ui->set_program_mode(program_mode::none);
        ui->set_draw_colour(mode, opacity, intensity, false);
        draw_item_vertex_ranges_c4f(*this, geometry_, index);
    };
    if (!draw_content(position, opacity)) {
        if (is_flat_look(t)) {
            if (t == skin_type_label_error || t == skin_type_label_warning || t == skin_type_label_sound_only)
                part(0, draw_mode::pure_colour, 1.0f);
            else if (t == skin_type_list_entry) part(0, draw_mode::colour, drop_highlight_ ? 1.0f : 0.6f);
            else part(0, drop_highlight_ ? draw_mode::colour : draw_mode::pure_colour, 1.0f);
            // An unselected list entry with automatic colours gets no fill: what lies behind it
            // stays visible above its bottom line.
            if (!(t == skin_type_list_entry && auto_colours_ && !value_))
                part(1, auto_colours_ ? (value_ ? draw_mode::colour : draw_mode::pure_colour) : draw_mode::colour,
                     1.0f);
            if (overlay) part(2, draw_mode::pure_colour, 1.0f);
        } else if (t == skin_type_tab) {
            part(0, drop_highlight_ ? draw_mode::colour : draw_mode::pure_colour, 1.0f);
            if (auto_colours_) part(1, value_ ? draw_mode::colour : draw_mode::pure_colour, value_ ? 0.4f : 0.2f);
            else part(1, draw_mode::colour, 1.0f);
            if (overlay) part(2, draw_mode::pure_colour, 1.0f);
        } else if (t == skin_type_plain) {
            if (auto_colours_) part(0, value_ ? draw_mode::colour : draw_mode::pure_colour, value_ ? 0.2f : 0.05f);
            else part(0, draw_mode::colour, 1.0f);
            if (overlay) part(1, draw_mode::pure_colour, 1.0f);
        } else if (t == skin_type_transparent) {
            // While the value is false no body is drawn, so the entry shows its label and, when
            // hovered or a drop target, the light overlay.
            if (value_) part(0, draw_mode::colour, auto_colours_ ? 0.4f : 1.0f);
            if (overlay || drop_highlight_) part(1, draw_mode::pure_colour, 1.0f);
        } else if (is_rounded_look(t)) {
            part(0, draw_mode::pure_colour, 1.0f);
            part(1, auto_colours_ ? (value_ ? draw_mode::colour : draw_mode::pure_colour) : draw_mode::colour, 1.0f);
            if (overlay) part(2, draw_mode::pure_colour, 1.0f);
        } else {
            // The picture look: the skin's picture of the toggle's type.
            gl::texture* picture = nullptr;
            // A true value outranks hovering when the picture is chosen. Hovering then still shows
            // through the intensity, which is 1.2, or 1.4 when the toggle is also pressed with
            // focus.
            const int state = value_ ? 3 : (hovered_ ? 2 : 1);
            if (ui->get_skin_texture(picture, t, state) && picture != nullptr && picture->is_valid()) {
                float intensity = hovered_ ? 1.2f : 1.0f;
                if (pressed_ && focused_) intensity += 0.2f;
                ui->select_program(picture);
                if (auto_colours_) {
                    if (value_) ui->set_colour(ui->highlight_colour_, draw_mode::tint_keeping_white, opacity,
                                               intensity, false);
                    else ui->set_draw_colour(draw_mode::texture, opacity, intensity, false);
                } else {
                    ui->set_colour(value_ ? second_colour_ : colour_, draw_mode::tint_keeping_white, opacity,
                                   intensity, false);
                }
                picture->draw(static_cast<float>(position.x()), static_cast<float>(position.y()),
                              static_cast<float>(size_.x()), static_cast<float>(size_.y()));
                ui->set_program_mode(program_mode::none);
            }
        }
    }
    // Runs also after draw_content has handled the look, so a derived class that draws its own
    // content still gets label, picture and side button on top.
    draw_label_and_extras(position, opacity);
}

void toggle::draw_label_and_extras(const vector2i& position, float opacity) {
    kglui_interface* ui = kglui_interface::instance();
    const int W = size_.x(), H = size_.y();
    const int X = position.x(), Y = position.y();
    const bool picture = picture_loaded();
    if (show_label_ && !label_editing_) {
        int room = W, x0 = 4, room_h = H, y0 = 0;
        if (picture && H < W) {
            // The picture takes a square at the left: 100 by 20 leaves room 76 starting at x 28,
            // and left-aligned text begins at 32.
            room = W - H - 4;
            x0 = H + 8;
        }
        if (side_button_shown_) room -= side_button_size_.x() + 4;
        if (picture && W < H) {
            // In a toggle taller than wide the picture takes a square at the top, and the label is
            // placed in what remains below it.
            room_h = H - W;
            y0 = W;
        }
        const int text_w = text_width_of(display_label_, font_);
        const int line_h = line_height_of(font_);
        int x;
        if (text_alignment_[0] == 1) {
            x = x0 + 4;
        } else if (text_alignment_[0] == 2) {
            x = x0 + room - text_w - 4;
        } else {
            // Centred on the whole width, not on the remaining room, but never starting left of
            // x0. With width 100, text 70 and a side button of 16, x is 15; that runs 5 over, so
            // the text moves back to 10.
            x = std::max(x0, W / 2 - text_w / 2);
            if (side_button_shown_) {
                const int over = x + text_w + side_button_size_.x() + 4 - W;
                if (over > 0) x -= over;
            }
        }
        int y;
        // For height 24 and line height 14 without a picture above, y is 16 at the top, 22 at the
        // bottom and 19 in the middle.
        if (text_alignment_[1] == 1) y = y0 + line_h + 2;
        else if (text_alignment_[1] == 2) y = y0 + room_h - 2;
        else y = y0 + room_h / 2 + line_h / 2;
        const colour4d saved = ui->text_colour_;
        // The interface's text colour is shared, so it is exchanged for this one call and put
        // back; otherwise later text would take on this toggle's colour.
        if (!default_text_colour_) ui->text_colour_ = text_colour_;
        ui->draw_text(text_cache_, X + x, Y + y, display_label_, opacity, font_, false);
        ui->text_colour_ = saved;
    }
    // The indicator of the coloured panel types: the skin picture drawn as a
    // button of that skin type draws itself, at the right end.
    if (is_coloured_panel_look(skin_type_)) {
        button indicator("", invalid_id);
        indicator.show_label_ = false;
        indicator.skin_type_ = skin_type_;
        gl::texture* indicator_picture = nullptr;
        // Stands in when the skin has no usable picture, so the indicator keeps a size and a
        // place.
        vector2i picture_size = default_item_size();
        if (ui->get_skin_texture(indicator_picture, skin_type_, skin_state_free) && indicator_picture != nullptr &&
            indicator_picture->width() > 0 && indicator_picture->height() > 0) {
            picture_size = vector2i{indicator_picture->width(), indicator_picture->height()};
        }
        indicator.size_ = picture_size;
        // Width 100 and a picture 16 wide give x 79; a side button of 16 pushes it left to 58, so
        // the two do not overlap.
        int x = X + W - picture_size.x() - 5;
        if (side_button_shown_) x -= side_button_size_.x() + 5;
        indicator.draw(vector2i{x, Y + H / 2 - picture_size.y() / 2}, opacity);
    }
    if (picture) {
        const double pw0 = picture_->width(), ph0 = picture_->height();
        ui->select_program(picture_.get());
        ui->set_draw_colour(draw_mode::texture, opacity, 1.0f, true);
        if (H < W - 8 && ph0 > 0) {
            // The height sets the scale and the picture keeps its proportions. At height 22 and
            // scale 0.5, a picture of 40 by 20 is drawn 20 by 10, with a margin of 6 above and
            // below.
            const double ph = (H - 2) * picture_scale_;
            const double m = (H - ph) / 2;
            const double pw = ph * pw0 / ph0;
            picture_->draw(static_cast<float>(X + m + 4), static_cast<float>(Y + m), static_cast<float>(pw),
                           static_cast<float>(ph));
        } else if (pw0 > 0) {
            // In a narrow toggle the width sets the scale instead, again keeping the proportions.
            // The tests on ph0 and pw0 keep the divisions away from zero.
            const double pw = (W - 2) * picture_scale_;
            const double m = (W - pw) / 2;
            const double ph = pw * ph0 / pw0;
            picture_->draw(static_cast<float>(X + m), static_cast<float>(Y + m), static_cast<float>(pw),
                           static_cast<float>(ph));
        }
        ui->set_program_mode(program_mode::none);
    }
    // The side button stays out of sight until the toggle is on or the pointer is over it,
    // although its room is reserved all the time.
    if (side_button_shown_ && (value_ || hovered_)) {
        gl::texture* button_picture = nullptr;
        const skin_state state = side_button_hovered_ ? skin_state_selected : skin_state_free;
        if (ui->get_skin_texture(button_picture, side_button_skin_type_, state) &&
            button_picture != nullptr && button_picture->is_valid()) {
            const int bw = std::min(side_button_size_.x(), W - 4);
            const int bh = std::min(side_button_size_.y(), H - 4);
            ui->select_program(button_picture);
            // Hovering selects a different skin picture, while a held press changes the way that
            // picture is coloured.
            ui->set_draw_colour(side_button_pressed_ ? draw_mode::tint_keeping_white : draw_mode::texture, opacity,
                                1.0f, false);
            button_picture->draw(static_cast<float>(X + W - bw - 4), static_cast<float>(Y + H / 2 - bh / 2),
                                 static_cast<float>(bw), static_cast<float>(bh));
            ui->set_program_mode(program_mode::none);
        }
    }
}

}  // namespace kesh::kglui
