// Toggle and list item: the mouse rules, the side button, F2 and the in-place
// label editor with its closing events, the events with undo flags, the
// shortened label; the container's title editor follows the same contract.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input_test_items.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/toggle.h"

namespace kesh::kglui::input_test {
namespace {

// Feeds widgets with hand-made mouse, key and closing events, or goes through the interface's own
// entries, then compares their state and the events they sent with what a case expects. Widgets
// only queue their events; these reach the delivered list when the interface processes its queues,
// so a test drains the queues before it looks. The list lasts for the whole test, so loops that
// count events clear it between cases. Editor tests also watch the interface's single pop-up and
// its focus, which an open label editor takes over and has to give back.
constexpr int vk_return = 13, vk_f2 = 113;

class toggles : public interface_test {
protected:
    // Adds the item to a new top container and then lays it at the origin with a size of 100 by
    // 20; the coordinates in the cases are to be read against that rectangle. Position and size
    // come after add_item, so they replace whatever adding the item chose. The concrete type is
    // returned so that tests reach toggle or list_item members without a cast. A test never
    // deletes the item itself.
    template <typename T>
    T* place(T* t) {
        add_top("top", 100)->add_item(t);
        t->set_position(0, 0);
        t->set_size(100, 20);
        return t;
    }
    // Sets only state, button and local position; the other fields keep their defaults. The
    // default point is the middle of the placed item, which is also clear of the side button at
    // its right end. Wheel events built this way still name the left button.
    static item_mouse_event mouse(int state, int x = 50, int y = 10, int button = mouse_button_left) {
        item_mouse_event r;
        r.state = state;
        r.button = button;
        r.local_position = vector2i{x, y};
        return r;
    }
    // Drains the queues before searching, since an event that is still queued would be missed. It
    // does not clear the delivered list, so events of an earlier case are found again unless the
    // caller cleared it.
    std::vector<event> events_of_kind(event_kind::kind kind) {
        ui->process_event_queues();
        std::vector<event> found = delivered_of_kind(kind);
        return found;
    }
    // Builds what an editor's pop-up reports when it ends: text_edited with the final text for a
    // confirmation, popup_closed for the closing. Id and undo events stay at their defaults, so
    // the handler under test has only the kind and the text to go by.
    static event closing(event_kind::kind kind, const std::string& text = "") {
        event e;
        e.event_type = kind;
        e.s_value = text;
        return e;
    }
};

// Each case gets its own toggle that starts at false. Value and event count are checked together
// because two flips would end at false again, just like no flip; only the count of 2 against 0
// would tell them apart.
TEST_F(toggles, clicks_flip_the_value) {
    struct step {
        int state, x, y;
    };
    const struct {
        const char* name;
        bool on_press;
        std::vector<step> steps;
        bool value;
        int value_events;
    } cases[] = {
        {"press and release", false, {{mouse_pressed, 50, 10}, {mouse_released, 50, 10}}, true, 1},
        {"moved off before the release", false,
         {{mouse_pressed, 50, 10}, {mouse_dragged, 101, 10}, {mouse_released, 101, 10}}, false, 0},
        {"moved off and back", false,
         {{mouse_pressed, 50, 10}, {mouse_dragged, 50, 21}, {mouse_dragged, 50, 10}, {mouse_released, 50, 10}},
         true, 1},
        {"the right and bottom edges count as inside", false,
         {{mouse_pressed, 50, 10}, {mouse_dragged, 100, 20}, {mouse_released, 100, 20}}, true, 1},
        {"left of the edge is outside", false,
         {{mouse_pressed, 50, 10}, {mouse_dragged, -1, 10}, {mouse_released, -1, 10}}, false, 0},
        {"action on press flips on the press only", true, {{mouse_pressed, 50, 10}, {mouse_released, 50, 10}}, true, 1},
        {"double click on a plain toggle flips once", false,
         {{mouse_pressed, 50, 10}, {mouse_released, 50, 10}, {mouse_double_clicked, 50, 10}, {mouse_released, 50, 10}},
         true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* t = place(new toggle("t", 7, false));
        t->action_on_mouse_down_ = c.on_press;
        // Steps outside the item must be taken as well: a drag to x 101 on an item 100 wide still
        // belongs to the press that began inside, and the toggle has to see it to know that the
        // release no longer counts.
        for (const step& s : c.steps) EXPECT_TRUE(t->on_mouse(mouse(s.state, s.x, s.y)));
        EXPECT_EQ(t->get_value(), c.value);
        const auto events = events_of_kind(event_kind::value_changed);
        ASSERT_EQ(static_cast<int>(events.size()), c.value_events);
        if (!events.empty()) {
            EXPECT_EQ(events[0].id, 7);
            EXPECT_EQ(events[0].type, item_type_toggle);
            EXPECT_EQ(events[0].b_value, c.value);
            // The undo flags were left at their default, so the event carries no undo and redo
            // pair.
            EXPECT_FALSE(events[0].has_undo_redo());
        }
        // set_editable was not called, so even the double-click case must not open an editor.
        EXPECT_EQ(t->get_label_editor(), nullptr);
        // Without this the next case would count the events of this toggle too.
        delivered.clear();
    }
}

// A false result tells the caller that the event was not used. The wheel events carry the left
// button here, so it is their state that must keep them from acting as a click.
TEST_F(toggles, other_buttons_and_the_wheel_are_not_taken) {
    auto* t = place(new toggle("t", 7, false));
    EXPECT_FALSE(t->on_mouse(mouse(mouse_pressed, 50, 10, mouse_button_right)));
    EXPECT_FALSE(t->on_mouse(mouse(mouse_released, 50, 10, mouse_button_middle)));
    EXPECT_FALSE(t->on_mouse(mouse(mouse_wheel_forward)));
    EXPECT_FALSE(t->on_mouse(mouse(mouse_wheel_backward)));
    EXPECT_FALSE(t->get_value());
}

// The place of the press decides whom the click belongs to. Pressed at x 50 and released at 90, it
// flips the toggle and sends no clicked event; pressed at 90 and released at 50, it does neither.
TEST_F(toggles, side_button_clicks_are_reported_apart_from_the_value) {
    const struct {
        const char* name;
        bool on_press;
        std::vector<std::pair<int, int>> steps;  // state, x
        bool value;
        int side_events;
        int value_events;
    } cases[] = {
        {"press and release on it", false, {{mouse_pressed, 90}, {mouse_released, 90}}, false, 1, 0},
        {"also with action on press", true, {{mouse_pressed, 90}, {mouse_released, 90}}, false, 1, 0},
        {"moved off cancels", false, {{mouse_pressed, 90}, {mouse_dragged, 50}, {mouse_released, 50}}, false, 0, 0},
        {"moved back restores", false,
         {{mouse_pressed, 90}, {mouse_dragged, 50}, {mouse_dragged, 90}, {mouse_released, 90}}, false, 1, 0},
        {"pressed beside it, released on it", false, {{mouse_pressed, 50}, {mouse_released, 90}}, true, 0, 1},
        {"double click on it", false,
         {{mouse_pressed, 90}, {mouse_released, 90}, {mouse_double_clicked, 90}, {mouse_released, 90}}, false, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* t = place(new toggle("t", 8, false));
        // Editable, so that the double-click case also shows that a double click on the side
        // button reports two clicks and opens no editor.
        t->set_editable(true);
        t->action_on_mouse_down_ = c.on_press;
        t->set_side_button(true, 999);
        t->side_button_size_ = vector2i{10, 10};  // W - bw - 4 < x < W - 4: 86 < x < 96
        // The bounds are exclusive: x 86 is the left bound itself and misses. In height, a button
        // of 10 centred in 20 begins at y 5, and that row misses too.
        EXPECT_TRUE(t->hits_side_button({90, 10}));
        EXPECT_FALSE(t->hits_side_button({86, 10}));
        EXPECT_FALSE(t->hits_side_button({90, 5}));
        for (const auto& [state, x] : c.steps) t->on_mouse(mouse(state, x, 10));
        EXPECT_EQ(t->get_value(), c.value);
        // This call drains the queues for both kinds; the next one finds its events already
        // delivered.
        EXPECT_EQ(static_cast<int>(events_of_kind(event_kind::clicked).size()), c.side_events);
        EXPECT_EQ(static_cast<int>(events_of_kind(event_kind::value_changed).size()), c.value_events);
        EXPECT_EQ(t->get_label_editor(), nullptr);
        delivered.clear();
    }
}

// The side button has a hover flag of its own beside the item's. Moving from x 90 to x 20 clears
// that flag while the pointer is still on the item, and on_mouse_out ends the hover of the item.
TEST_F(toggles, hover_follows_the_side_button) {
    auto* t = place(new toggle("t", 8, false));
    t->set_side_button(true, 999);
    t->side_button_size_ = vector2i{10, 10};
    t->on_mouse_over({90, 10});
    EXPECT_TRUE(t->is_hovered());
    EXPECT_TRUE(t->side_button_hovered_);
    t->on_mouse_over({20, 10});
    EXPECT_FALSE(t->side_button_hovered_);
    t->on_mouse_out();
    EXPECT_FALSE(t->is_hovered());
}

// With undo flags set, an event carries two more events of the same kind: the undo event holds the
// state before the change and the redo event the state after it. For a flip from false to true
// these are false and true.
TEST_F(toggles, undo_flags_add_undo_and_redo_events) {
    auto* t = place(new toggle("t", 9, false));
    t->undo_flags_ = 3;
    t->on_mouse(mouse(mouse_pressed));
    t->on_mouse(mouse(mouse_released));
    auto values = events_of_kind(event_kind::value_changed);
    ASSERT_EQ(values.size(), 1u);
    ASSERT_TRUE(values[0].has_undo_redo());
    EXPECT_FALSE(values[0].undo_event->b_value);
    EXPECT_TRUE(values[0].redo_event->b_value);
    EXPECT_EQ(values[0].undo_event->event_type, event_kind::value_changed);

    // No editor runs here, so the previous text is set by hand. send_label_event takes the new
    // text from the label and the old one from saved_text_, which becomes s_data of the event and
    // s_value of its undo event; the label must therefore be changed before the call.
    t->saved_text_ = "old";
    t->set_label("new");
    t->send_label_event();
    auto labels = events_of_kind(event_kind::text_edited);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].s_value, "new");
    EXPECT_EQ(labels[0].s_data, "old");
    ASSERT_TRUE(labels[0].has_undo_redo());
    EXPECT_EQ(labels[0].undo_event->s_value, "old");
    EXPECT_EQ(labels[0].redo_event->s_value, "new");
    // The redo event names the replaced text as well, just as the main event does.
    EXPECT_EQ(labels[0].redo_event->s_data, "old");
}

TEST_F(toggles, f2_opens_the_editor_only_plain_and_only_when_editable) {
    const struct {
        bool editable, ctrl, alt, shift;
        bool opens;
    } cases[] = {
        {true, false, false, false, true},  {true, true, false, false, false}, {true, false, true, false, false},
        {true, false, false, true, false},  {false, false, false, false, false},
    };
    for (const auto& c : cases) {
        auto* t = place(new toggle("Name", 10, false));
        t->set_editable(c.editable);
        // The toggle has the focus before the key; once the editor is open, the focus must have
        // moved on to the label inside the pop-up.
        ui->move_focus(t);
        // on_key is given only the key and its kind, so the modifiers have to be in place before
        // the call. They are cleared right after it, so that they do not reach the next case.
        set_modifiers(c.ctrl, c.alt, c.shift);
        int kind = key_action_pressed;
        // The key counts as not taken even when it opens the editor; whether it worked shows only
        // in the editor state.
        EXPECT_FALSE(t->on_key(vk_f2, &kind));
        set_modifiers(false, false, false);
        EXPECT_EQ(t->get_label_editor() != nullptr, c.opens);
        EXPECT_EQ(t->label_editing_, c.opens);
        if (c.opens) {
            EXPECT_EQ(ui->get_popup(), t->get_label_editor());
            EXPECT_EQ(ui->get_focused_item()->get_type(), item_type_label);
            EXPECT_EQ(ui->get_focused_item()->get_label(), "Name");
        }
        // The pop-up goes before the container that holds its opener, and the drain then uses up
        // closing events still waiting, so that the next case starts with no pop-up and no
        // leftovers.
        ui->set_popup(nullptr);
        ui->remove_top_container(ui->get_foreground_container(), true);
        ui->process_event_queues();
        delivered.clear();
    }
}

// The first click flips the value to true. The double click opens the editor, and the release
// after it must not flip the value back, so exactly one value event is left.
TEST_F(toggles, double_click_on_an_editable_toggle_flips_once_and_opens_the_editor) {
    auto* t = place(new toggle("Name", 11, false));
    t->set_editable(true);
    t->on_mouse(mouse(mouse_pressed));
    t->on_mouse(mouse(mouse_released));
    t->on_mouse(mouse(mouse_double_clicked));
    t->on_mouse(mouse(mouse_released));
    EXPECT_TRUE(t->get_value());
    EXPECT_EQ(events_of_kind(event_kind::value_changed).size(), 1u);
    EXPECT_NE(t->get_label_editor(), nullptr);
}

// A confirmation arrives as two events whose order is not fixed. The first one, whichever it is,
// has to end the editor; the second must not close anything more. When the closing comes first,
// the text arrives with the editor already gone and still has to be set and reported.
TEST_F(toggles, confirmed_editor_sets_the_label_once_whatever_the_order_of_the_closing_events) {
    for (bool edited_first : {true, false}) {
        SCOPED_TRACE(edited_first ? "edited then closed" : "closed then edited");
        auto* t = place(new toggle("Name", 12, false));
        t->set_editable(true);
        t->open_label_editor();
        ASSERT_NE(t->get_label_editor(), nullptr);
        const event edited = closing(event_kind::text_edited, "Name");
        const event closed = closing(event_kind::popup_closed);
        const event first = edited_first ? edited : closed;
        const event second = edited_first ? closed : edited;
        // The handler is called directly instead of through the queues, which fixes the order of
        // the two events.
        t->on_label_editor_event(first);
        EXPECT_EQ(t->get_label_editor(), nullptr);
        // The interface must have let go of the pop-up after the first event already, or the check
        // with a foreign pop-up below would mean nothing.
        EXPECT_EQ(ui->get_popup(), nullptr);
        // A pop-up opened meanwhile by someone else stays open.
        auto* other = new popup_widget(nullptr);
        ui->set_popup(other);
        t->on_label_editor_event(second);
        EXPECT_EQ(ui->get_popup(), other);
        EXPECT_FALSE(t->label_editing_);
        EXPECT_EQ(t->get_label(), "Name");
        // Confirming an unchanged text still reports it, once.
        const auto labels = events_of_kind(event_kind::text_edited);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].s_value, "Name");
        EXPECT_EQ(labels[0].s_data, "Name");
        // The test owns this pop-up, so it is taken from the interface before it is deleted;
        // otherwise the interface would keep a pointer to a dead widget.
        ui->set_popup(nullptr);
        delete other;
        ui->remove_top_container(ui->get_foreground_container(), true);
        ui->process_event_queues();
        delivered.clear();
    }
}

// Here nothing is called on the toggle after opening: the return key makes the editor produce its
// own closing events, and they come back to the toggle through the queues.
TEST_F(toggles, editor_typed_and_confirmed_through_the_interface) {
    auto* t = place(new toggle("Old", 13, false));
    t->set_editable(true);
    t->open_label_editor();
    // The cast relies on the focus being on the editor's label, which the type check confirms
    // before the pointer is used as one.
    auto* editor = static_cast<label*>(ui->get_focused_item());
    ASSERT_EQ(editor->get_type(), item_type_label);
    // A key press adds no text; characters come through on_char alone. The first of them replaces
    // the old label instead of adding to it, so the result is "New" and not "OldNew".
    press('N');
    editor->on_char('N');
    editor->on_char('e');
    editor->on_char('w');
    press(vk_return);
    // The editor's events reach the toggle's callback in this drain, so the checks have to follow
    // it.
    ui->process_event_queues();
    EXPECT_EQ(t->get_label(), "New");
    EXPECT_EQ(t->get_label_editor(), nullptr);
    EXPECT_EQ(ui->get_popup(), nullptr);
    // The focus must go back to the item that opened the editor.
    EXPECT_EQ(ui->get_focused_item(), t);
    const auto labels = delivered_of_kind(event_kind::text_edited);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].id, 13);
    EXPECT_EQ(labels[0].s_value, "New");
    EXPECT_EQ(labels[0].s_data, "Old");
}

TEST_F(toggles, a_press_elsewhere_commits_the_typed_text_once_and_closes) {
    // Through the interface's mouse entry, for the label editors of a toggle,
    // a list item and a container's title: the press outside the pop-up
    // takes the focus from the editor, which commits, then the editor closes.
    auto* top = add_top("top", 100);
    top->set_size(400, 300);
    top->set_scroll_policies(scroll_policy_never, scroll_policy_never);
    auto* elsewhere = new probe_item("elsewhere", 15);
    // Free placement lets the target stay at (300, 250), away from the openers, so that a press on
    // it falls outside their pop-ups.
    elsewhere->set_placement(placement_free);
    top->add_item(elsewhere);
    elsewhere->set_position(300, 250);
    elsewhere->set_size(50, 20);
    struct row {
        const char* name;
        std::function<item*()> open;  // opens the editor, gives the opener
        std::function<bool(item*)> closed;
        int event_id;
    };
    // The openers share no common call for the editor state, so each row brings its own: toggle
    // and list item are asked for their editor pointer, the container for title_editing_. The
    // lambdas cast back to the type that the same row created.
    const std::vector<row> rows = {
        {"toggle",
         [top] {
             auto* t = new toggle("Old", 14, false);
             top->add_item(t);
             t->set_editable(true);
             t->open_label_editor();
             return t;
         },
         [](item* t) { return static_cast<toggle*>(t)->get_label_editor() == nullptr; }, 14},
        {"list item",
         [top] {
             auto* t = new list_item("Old", 3);
             top->add_item(t);
             t->set_editable(true);
             t->open_label_editor();
             return t;
         },
         [](item* t) { return static_cast<list_item*>(t)->get_label_editor() == nullptr; },
         -1},  // a list item reports its index, none outside a list
        {"container title",
         [this] {
             auto* c = add_top("Old", 16);
             c->set_size(100, 40);
             // Without this flag open_label_editor does nothing on a container, and the check for
             // a pop-up would stop the test.
             c->title_editable_ = true;
             c->open_label_editor();
             return c;
         },
         [](item* c) { return !static_cast<container*>(c)->title_editing_; }, 16},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Openers of earlier rows stay in the interface; only the delivered events are cleared, so
        // that the count below belongs to this row.
        delivered.clear();
        item* opener = r.open();
        ASSERT_NE(ui->get_popup(), nullptr);
        press('X');  // the first key of an edit only ends its start
        ui->on_char('X');
        // The interface takes window coordinates, so the point is counted from the target's
        // absolute position: 10 pixels in from its corner, inside its 50 by 20.
        const vector2i at = elsewhere->get_absolute_position() + vector2i{10, 10};
        ui->on_mouse(at.x(), at.y(), mouse_button_left, mouse_pressed);
        ui->on_mouse(at.x(), at.y(), mouse_button_left, mouse_released);
        EXPECT_EQ(opener->get_label(), "X");
        EXPECT_TRUE(r.closed(opener));
        EXPECT_EQ(ui->get_popup(), nullptr);
        EXPECT_EQ(ui->get_focused_item(), elsewhere);
        const std::vector<event> labels = events_of_kind(event_kind::text_edited);
        // Losing the focus and closing the pop-up both follow from the same press, and each could
        // report the text; only one report is allowed.
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0].id, r.event_id);
        EXPECT_EQ(labels[0].s_value, "X");
    }
}

// A closing event with no text event means that the edit was cancelled. The editor is dropped and
// the label is not reported, unlike the case where a confirmed text follows the closing.
TEST_F(toggles, closing_without_confirming_sends_no_label_event) {
    auto* t = place(new toggle("Name", 16, false));
    t->set_editable(true);
    t->open_label_editor();
    t->on_label_editor_event(closing(event_kind::popup_closed));
    EXPECT_EQ(t->get_label_editor(), nullptr);
    EXPECT_TRUE(events_of_kind(event_kind::text_edited).empty());
}

TEST_F(toggles, an_opener_destroyed_with_its_editor_open_gets_no_callback) {
    // The toggle.
    {
        auto* t = place(new toggle("Name", 17, false));
        t->set_editable(true);
        t->open_label_editor();
        auto* editor = static_cast<label*>(ui->get_focused_item());
        press('Z');
        // Leaves a typed but uncommitted text in the editor, so the removal meets an edit in
        // progress.
        editor->on_char('Z');
        // Something queued for the editor's callback before the toggle goes.
        ui->get_popup()->notify(event_kind::popup_closed);
        // The removal has to come before the drain: the queued closing event then meets an opener
        // that no longer exists. The interface must also have dropped the pop-up by itself, as
        // nothing here calls set_popup.
        ui->remove_top_container(ui->get_foreground_container(), true);
        ui->process_event_queues();  // under ASan: no use of the dead toggle
        EXPECT_EQ(ui->get_popup(), nullptr);
    }
    // The container's title editor.
    {
        auto* box = add_top("Title", 101);
        box->title_editable_ = true;
        box->open_label_editor();
        ASSERT_NE(box->label_editor_w_, nullptr);
        // Queues a closing event for the title editor too, so that the container is destroyed
        // while its callback still has something to receive.
        ui->get_popup()->notify(event_kind::popup_closed);
        ui->remove_top_container(box, true);
        ui->process_event_queues();
        EXPECT_EQ(ui->get_popup(), nullptr);
    }
}

TEST_F(toggles, container_title_editor_follows_the_contract) {
    auto* box = add_top("Title", 102);
    box->open_label_editor();  // not editable: nothing
    EXPECT_EQ(box->label_editor_w_, nullptr);
    box->title_editable_ = true;
    box->open_label_editor();
    ASSERT_NE(box->label_editor_w_, nullptr);
    EXPECT_TRUE(box->title_editing_);
    // The old title is kept from the moment of opening.
    EXPECT_EQ(box->saved_text_, "Title");
    box->open_label_editor();  // already running: nothing
    auto* editor = static_cast<label*>(ui->get_focused_item());
    ASSERT_EQ(editor->get_type(), item_type_label);
    EXPECT_EQ(editor->get_label(), "Title");
    EXPECT_TRUE(editor->is_editing());
    // The editor lies over the title, at the container's own absolute position.
    EXPECT_EQ(box->label_editor_w_->get_position(), box->get_absolute_position());

    box->on_label_editor_event(closing(event_kind::text_edited, "Renamed"));
    auto* other = new popup_widget(nullptr);
    // Puts a foreign pop-up between the two closing events; the late popup_closed must end nothing
    // but the container's own, already finished editor.
    ui->set_popup(other);
    box->on_label_editor_event(closing(event_kind::popup_closed));
    EXPECT_EQ(ui->get_popup(), other);
    EXPECT_EQ(box->get_label(), "Renamed");
    EXPECT_FALSE(box->title_editing_);
    EXPECT_EQ(box->label_editor_w_, nullptr);
    const auto renamed = events_of_kind(event_kind::text_edited);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].id, 102);
    EXPECT_EQ(renamed[0].s_value, "Renamed");
    ui->set_popup(nullptr);
    delete other;
}

// apply_event picks the field by the event kind, b_value for the value and s_value for the label,
// and acts only when the id matches. Sending from here would turn every applied event into a new
// one.
TEST_F(toggles, apply_event_sets_value_and_label_without_sending) {
    auto* t = place(new toggle("t", 18, false));
    event value;
    value.id = 18;
    value.event_type = event_kind::value_changed;
    value.b_value = true;
    t->apply_event(value);
    event text;
    text.id = 18;
    text.event_type = event_kind::text_edited;
    text.s_value = "Applied";
    t->apply_event(text);
    // A copy that differs only in id and value: were the id ignored, the toggle would end at
    // false.
    event other = value;
    other.id = 19;
    other.b_value = false;
    t->apply_event(other);
    EXPECT_TRUE(t->get_value());
    EXPECT_EQ(t->get_label(), "Applied");
    // Drained first, because an empty list proves nothing while events may still be queued.
    ui->process_event_queues();
    EXPECT_TRUE(delivered.empty());
}

TEST_F(toggles, skin_types_choose_label_and_size) {
    auto* t = place(new toggle("t", 20, false));
    EXPECT_EQ(t->get_skin_type(), skin_type_clip_label);
    EXPECT_FALSE(t->get_auto_resize());
    // The types run one after another on the same toggle, so a size changed by one of them would
    // also show in those that follow; the streamed number names the type that failed.
    for (int type : {7, 15, 16, 18, 46, 57, 78, 108, 122, 123, 171, 181, 182}) {
        t->apply_skin_type(type);
        EXPECT_TRUE(t->show_label_) << type;
        EXPECT_EQ(t->get_size(), (vector2i{100, 20})) << type;
    }
    t->apply_skin_type(1000);  // no picture: the size stays
    EXPECT_FALSE(t->show_label_);
    EXPECT_EQ(t->get_skin_type(), 1000);
    EXPECT_EQ(t->get_size(), (vector2i{100, 20}));
}

// ---- List item ---------------------------------------------------------------------------------

TEST_F(toggles, list_item_defaults_and_mouse_rules) {
    // The number given here is a custom id and not the item's id: get_id stays invalid_id, while
    // 555 comes back as caller_id in the events.
    auto* entry = place(new list_item("Entry", 555));
    EXPECT_EQ(entry->get_type(), item_type_list_item);
    EXPECT_EQ(entry->get_id(), invalid_id);
    EXPECT_EQ(entry->get_skin_type(), skin_type_list_entry);
    EXPECT_TRUE(entry->action_on_mouse_down_);
    EXPECT_TRUE(entry->forward_mouse_);
    EXPECT_EQ(entry->text_alignment_[0], 1);

    // A press goes on to the list; a click never flips the entry itself.
    EXPECT_FALSE(entry->on_mouse(mouse(mouse_pressed)));
    EXPECT_TRUE(entry->on_mouse(mouse(mouse_dragged)));
    EXPECT_TRUE(entry->on_mouse(mouse(mouse_released)));
    EXPECT_FALSE(entry->on_mouse(mouse(mouse_pressed, 50, 10, mouse_button_right)));
    EXPECT_FALSE(entry->get_value());
    // Even a direct call gives false and queues no value event, as the next check shows.
    EXPECT_FALSE(entry->switch_value());
    EXPECT_TRUE(events_of_kind(event_kind::value_changed).empty());

    // Events carry the list position (−1 outside a list) and the custom id.
    entry->send_value_event();
    const auto values = events_of_kind(event_kind::value_changed);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].id, -1);
    EXPECT_EQ(values[0].caller_id, 555);
    EXPECT_EQ(values[0].type, item_type_list_item);
}

TEST_F(toggles, list_item_side_button_and_double_press) {
    auto* entry = place(new list_item("Entry", 556));
    // No list sets the position here, so it is set by hand; events report it as their id, with the
    // custom id and the string id beside it.
    entry->index_ = 3;
    entry->set_string_id("sid");
    entry->set_side_button(true, 999);
    entry->side_button_size_ = vector2i{10, 10};
    // The press is handed on, as for the rest of the entry, but it arms the side button on the
    // way. The release is then taken, disarms the button and sends the click.
    EXPECT_FALSE(entry->on_mouse(mouse(mouse_pressed, 90)));
    EXPECT_TRUE(entry->side_button_armed_);
    EXPECT_TRUE(entry->on_mouse(mouse(mouse_released, 90)));
    EXPECT_FALSE(entry->side_button_armed_);
    const auto side = events_of_kind(event_kind::clicked);
    ASSERT_EQ(side.size(), 1u);
    EXPECT_EQ(side[0].id, 3);
    EXPECT_EQ(side[0].caller_id, 556);
    EXPECT_EQ(side[0].caller_string_id, "sid");
    EXPECT_FALSE(side[0].b_value);

    entry->set_editable(true);
    // x 20 is well left of the side button, so the double click goes to the label and opens the
    // editor.
    EXPECT_TRUE(entry->on_mouse(mouse(mouse_double_clicked, 20)));
    EXPECT_NE(entry->get_label_editor(), nullptr);
    entry->on_label_editor_event(closing(event_kind::text_edited, "Renamed"));
    const auto labels = events_of_kind(event_kind::text_edited);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].id, 3);
    EXPECT_EQ(labels[0].caller_id, 556);
    EXPECT_EQ(labels[0].s_value, "Renamed");
    EXPECT_EQ(labels[0].s_data, "Entry");
}

TEST_F(toggles, list_item_tooltip_follows_the_label) {
    list_item entry("a", 1);
    // Set before set_label, since the tooltip is carried along by that call.
    entry.label_as_tooltip_ = true;
    entry.set_label("b");
    EXPECT_EQ(entry.get_tooltip(), "b");
}

}  // namespace
}  // namespace kesh::kglui::input_test
