#pragma once

// What the value sliders (slider, slider_2d, slider_ltc) share: the value
// and its range, the value editor, the F2 key and the gesture of the left
// button.
//
// A press hides the pointer (Ctrl+Alt first restores the value the slider
// was built with, where the slider allows it); each drag report hands the
// pointer's motion since the last report to the slider, sends the value
// (first on the first step) and puts a pointer that came far back home
// (drag_pointer); the release shows the pointer again, where the slider says
// after a drag, and sends the value as final. A double press opens the value
// editor; its commit takes the typed value, sends it (final, first when it
// changed since the editor opened) and then closes the editor.
//
// value_slider_base holds what does not depend on the kind of value;
// value_slider<Slider, Value> adds the value, the range and the gesture
// state each kind of slider keeps for itself (one slider of a kind is
// dragged at a time).

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kesh/gl/ui/kglui/drag_pointer.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/look_digest.h"
#include "kesh/gl/ui/kglui/state_format.h"
#include "kesh/gl/ui/kglui/value_editor.h"

namespace kesh::kglui {

// A member that a copy of its widget does not take over: the copy starts
// with a value-initialised one (an open editor belongs to the original).
template <typename T>
class not_copied {
public:
    not_copied() = default;
    not_copied(T value) : value_(std::move(value)) {}
    not_copied(const not_copied&) {}
    not_copied& operator=(const not_copied&) = delete;
    not_copied& operator=(T value) {
        value_ = std::move(value);
        return *this;
    }
    operator const T&() const { return value_; }

private:
    T value_{};
};

// The open value editor: owned like a unique_ptr, left behind by a copy.
class value_editor_ptr : public std::unique_ptr<item> {
public:
    value_editor_ptr() = default;
    value_editor_ptr(const value_editor_ptr&) : std::unique_ptr<item>() {}
    value_editor_ptr& operator=(const value_editor_ptr&) = delete;
};

class value_slider_base : public item {
public:
    // Deletes an open value editor.
    ~value_slider_base() override;

    // F2 without modifiers opens the value editor; answers false except when
    // the item's own shortcuts took the key.
    bool on_key(int key, int* key_action) override;
    // The left button's press, double press, drag and release.
    bool on_mouse(const item_mouse_event& record) override;
    // Lit while the pointer is over it; the value text is hidden while the
    // value editor is open (value_slider adds the value and the range).
    void add_look(look_hasher& h) const override;
    // The state element: the item element, the value and range, the kind's
    // own fields, show_value and editable (value_slider_state_impl.cpp).
    void write_state(std::ostream& out) const override;
    void read_state(std::istream& in) override;

    // Opens the value editor (F2, double press): a pop-up over the slider
    // with the value in an editable label. An editor already open is kept
    // (and the attempt reported).
    virtual void open_value_editor();
    // Closes the editor; the slider takes the keyboard focus back when no
    // item has it. Harmless when no editor is open.
    void close_value_editor();
    // The editor's callback: text_edited takes the typed value (unclamped;
    // a text that cannot be read keeps the value), sends the value event and
    // closes; popup_closed only closes. The text as it was shown (Escape,
    // or Enter on an untouched text) keeps the value, which the shown text
    // may have rounded.
    void on_value_editor_event(const event& e);

    // Rebuilds the slider's texts from its value.
    virtual void update_value_text() = 0;
    // Sends value_changed with the value; `final` ends a gesture, `first`
    // starts one.
    virtual void send_value_event(bool final, bool first) = 0;

    bool show_value_ = true;
    bool editable_ = true;
    not_copied<bool> edit_enable_;   // the value editor is open
    value_editor_ptr value_editor_w_;  // the open value editor
    std::string editor_text_;          // the text the open editor started with

protected:
    value_slider_base(const std::string& name, int id) : item(name, id) {}
    value_slider_base(const value_slider_base&) = default;

    // The value event without its value: value_changed from this slider
    // (sender type get_type()), b value `first`, nru `final`.
    event value_event(bool final, bool first) const;

    // The state element's name ("slider", "slider_2d", "slider_ltc").
    virtual const char* state_element() const = 0;
    virtual void write_range_state(std::ostream& out) const = 0;
    virtual bool read_range_state(state::element_reader& r, const std::string& token) = 0;
    // The kind's own fields, between the range and the flags; true when the
    // token was one of them (and was read).
    virtual void write_own_state(std::ostream&) const {}
    virtual bool read_own_state(state::element_reader&, const std::string&) { return false; }

    // The gesture state of the kind of slider.
    virtual bool& gesture_dragged() = 0;
    virtual drag_pointer& gesture_pointer() = 0;
    // The value against the one at the press or the editor's opening.
    virtual void restore_reset_value() = 0;
    virtual void remember_press_value() = 0;
    virtual bool changed_since_press() const = 0;

    // Whether Ctrl+Alt on a press restores the value the slider was built
    // with.
    virtual bool resets_on_ctrl_alt() const { return true; }
    // The press's own work, after the press value was taken.
    virtual void on_gesture_press(const item_mouse_event&) {}
    // A drag report moved the pointer by `moved` (toolkit pixels): changes
    // the value. False when the motion is none along the slider's axes (the
    // report is then taken without a word).
    virtual bool on_gesture_step(const vector2i& moved, const item_mouse_event& m) = 0;
    // Where the pointer shows again after a drag (toolkit coordinates); none
    // leaves it where it is.
    virtual std::optional<vector2i> pointer_after_drag() const { return std::nullopt; }
    // The `first` of the release's value event.
    virtual bool release_is_first(bool /*dragged*/) const { return false; }
    // The release's own work, at the end of the gesture.
    virtual void on_gesture_release() {}

    // The editor's label (its text included) and where it goes; by default
    // at the slider's left edge, centred on it.
    virtual value_editor_options editor_options() const = 0;
    virtual vector2i editor_position(const vector2i& field_size) const;
    // Takes a typed text that differs from the one shown, rebuilding the
    // texts when the value changes.
    virtual void take_typed_text(const std::string& text) = 0;
};

template <typename Slider, typename Value>
class value_slider : public value_slider_base {
public:
    // The gesture state of this kind of slider, shared by all of them: only
    // one is dragged at a time.
    static inline vector2i press_anchor_{0, 0};
    static inline bool dragged_ = false;
    static inline drag_pointer pointer_;

    Value value_;
    Value reset_value_;     // the value the slider was built with
    Value press_value_{};   // the value at the press or the editor's opening
    Value min_value_;
    Value max_value_;

    // The value and the range, which every kind draws, after the base's.
    void add_look(look_hasher& h) const override {
        value_slider_base::add_look(h);
        h.add(value_);
        h.add(min_value_);
        h.add(max_value_);
    }

protected:
    value_slider(const std::string& name, int id, const Value& value, const Value& min_value,
                 const Value& max_value)
        : value_slider_base(name, id),
          value_(value),
          reset_value_(value),
          min_value_(min_value),
          max_value_(max_value) {}
    value_slider(const value_slider&) = default;

    bool& gesture_dragged() final { return dragged_; }
    drag_pointer& gesture_pointer() final { return pointer_; }
    void restore_reset_value() final { value_ = reset_value_; }
    void remember_press_value() final { press_value_ = value_; }
    bool changed_since_press() const final { return value_ != press_value_; }
    void write_range_state(std::ostream& out) const final {
        state::write_range(out, value_, min_value_, max_value_);
    }
    bool read_range_state(state::element_reader& r, const std::string& token) final {
        return state::read_range(r, token, value_, min_value_, max_value_);
    }
};

}  // namespace kesh::kglui
