// The interface's event queues, the undo hook and action replay, the
// look-ups by id, the window stack, the pop-up and typed characters.

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "input_test_items.h"
#include "kesh/config_singleton.h"
#include "support/log_capture.h"

namespace kesh::kglui::input_test {
namespace {

using events = interface_test;

// Gives the stored form of an event. The undo hook's texts are compared with it, and the replay
// tests feed it back as an action's state.
std::string text_of(const event& e) {
    std::ostringstream out;
    write_event(out, e);
    return out.str();
}

// The string id, values, undo parts and modifiers keep their defaults, so a test sets just those
// that matter to it.
event make_event(int id, event_kind::kind kind, const std::string& name = {}) {
    event e;
    e.id = id;
    e.event_type = kind;
    e.event_name = name;
    return e;
}

// ---- Sending ----------------------------------------------------------------------

TEST_F(events, send_event_fills_only_empty_name_and_string_id) {
    // The two fields are filled independently of each other: a name already given survives while a
    // missing string id is still taken from the sender, and the other way round.
    const struct {
        const char* name;
        const char* string_id;
        const char* expected_name;
        const char* expected_string_id;
    } cases[] = {
        {"", "", "A", "x"},
        {"given", "", "given", "x"},
        {"", "other", "A", "other"},
        {"given", "other", "given", "other"},
    };
    auto* top = add_top("top", 100);
    auto* sender = new probe_item("A", 5);
    sender->set_string_id("x");
    top->add_item(sender);
    // The modifier state is not part of the event built below; sending adds it. Ctrl and Shift are
    // down and Alt is up, so a mix-up with Alt would show.
    set_modifiers(true, false, true);
    for (const auto& c : cases) {
        delivered.clear();
        event e = make_event(5, event_kind::value_changed, c.name);
        e.string_id = c.string_id;
        sender->send_event(e);
        ui->process_event_queues();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(delivered[0].event_name, c.expected_name);
        EXPECT_EQ(delivered[0].string_id, c.expected_string_id);
        EXPECT_TRUE(delivered[0].key_modifiers_state.ctrl);
        EXPECT_FALSE(delivered[0].key_modifiers_state.alt);
        EXPECT_TRUE(delivered[0].key_modifiers_state.shift);
    }
}

TEST_F(events, notify_sends_the_standard_event_and_an_own_callback_takes_it) {
    auto* top = add_top("top", 100);
    auto* sender = new probe_item("Label text", 5, item_type_toggle);
    sender->set_string_id("s");
    sender->set_size(40, 12);
    top->add_item(sender);
    // The state is set directly so that the event has a value to carry which did not come from
    // real mouse input.
    ui->mouse_state_ = mouse_dragged;
    sender->notify(event_kind::minimized);
    ui->process_event_queues();
    ASSERT_EQ(delivered.size(), 1u);
    const event& e = delivered[0];
    EXPECT_EQ(e.id, 5);
    EXPECT_EQ(e.type, item_type_toggle);
    EXPECT_EQ(e.event_type, event_kind::minimized);
    EXPECT_EQ(e.string_id, "s");
    EXPECT_EQ(e.s_value, "Label text");
    // The expected size is read back from the item because set_size may clamp the 40 by 12 that
    // was asked for.
    EXPECT_EQ(e.a_data, sender->get_width());
    EXPECT_EQ(e.b_data, sender->get_height());
    EXPECT_EQ(e.mouse_state, mouse_dragged);

    // With its own callback the item's events go there only.
    std::vector<event> own;
    // The callback replaces the application as receiver and does not merely hear the event first,
    // so delivered must stay empty. The event still passes through the queue and arrives during
    // process_event_queues.
    sender->event_callback_ = [&](const event& got) { own.push_back(got); };
    delivered.clear();
    sender->notify(event_kind::value_changed);
    ui->process_event_queues();
    EXPECT_TRUE(delivered.empty());
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].mouse_state, mouse_dragged);
}

TEST_F(events, invalid_id_reaches_neither_the_application_nor_the_undo_manager) {
    event e = make_event(invalid_id, event_kind::value_changed, "x");
    // Both undo parts are present, so the event is complete for the undo hook and the invalid id
    // alone keeps it from being recorded.
    e.set_undo_redo(make_event(invalid_id, event_kind::value_changed),
                    make_event(invalid_id, event_kind::value_changed));
    ui->post_event(e);
    ui->process_event_queues();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(undo_manager::instance().undo_count(), 0u);
    EXPECT_TRUE(ui->pending_events_.empty());
}

// ---- Queues ---------------------------------------------------------------------------

TEST_F(events, events_posted_while_processing_are_handled_in_the_same_pass_in_order) {
    std::vector<std::string> order;
    // An internal event whose callback posts another internal event: the
    // new one runs after the current entry, in the same pass.
    event_callback second = [&](const event&) { order.push_back("internal 2"); };
    // The callbacks use local variables by reference, so the queues have to be emptied before this
    // test returns.
    event_callback first = [&](const event&) {
        order.push_back("internal 1");
        ui->post_event_with_callback(make_event(2, event_kind::clicked), second);
        ui->post_event(make_event(3, event_kind::clicked, "pending from internal"));
    };
    ui->set_event_callback([&](const event& e) {
        order.push_back(e.event_name);
        if (e.event_name == "pending 1") ui->post_event(make_event(4, event_kind::clicked, "pending from pending"));
    });
    ui->post_event(make_event(1, event_kind::clicked, "pending 1"));
    ui->post_event_with_callback(make_event(1, event_kind::clicked), first);
    ui->post_event_with_callback(make_event(1, event_kind::clicked),
                                 [&](const event&) { order.push_back("internal 1b"); });
    ui->process_event_queues();
    // Internal events come first although "pending 1" was posted before them. "internal 1" queues
    // "internal 2" behind the waiting "internal 1b", and all three finish before the first pending
    // event. The event posted to the pending queue from "internal 1" comes next after "pending 1",
    // and the one posted by the application's callback is last, still within the same call.
    EXPECT_EQ(order, (std::vector<std::string>{"internal 1", "internal 1b", "internal 2", "pending 1",
                                               "pending from internal", "pending from pending"}));
    EXPECT_TRUE(ui->internal_events_.empty());
    EXPECT_TRUE(ui->pending_events_.empty());
}

TEST_F(events, an_item_callback_posted_from_the_application_callback_is_not_left_behind) {
    // The application's callback closes a pop-up; the pop-up's close event
    // goes to its own callback. It must be delivered now, not stay queued
    // until the next frame finds it.
    popup_widget popup(nullptr);
    popup.set_id(31);
    std::vector<int> popup_events;
    popup.event_callback_ = [&](const event& e) { popup_events.push_back(e.event_type); };
    ui->set_popup(&popup);
    // Empties the queues after opening, so that the pass below starts with the application's event
    // alone.
    ui->process_event_queues();
    ui->set_event_callback([&](const event& e) {
        // Closing puts an event on the internal queue at a time when that queue has already been
        // worked off for this pass. It has to be looked at again after pending events, or the
        // close event would wait.
        if (e.id == 600) ui->set_popup(nullptr);
    });
    ui->post_event(make_event(600, event_kind::clicked, "Quit"));
    ui->process_event_queues();
    EXPECT_EQ(popup_events, std::vector<int>{event_kind::popup_closed});
    EXPECT_TRUE(ui->internal_events_.empty());
}

TEST_F(events, queues_may_be_processed_again_from_inside_a_callback) {
    std::vector<int> seen;
    ui->set_event_callback([&](const event& e) {
        seen.push_back(e.id);
        if (e.id == 1) {
            ui->post_event(make_event(10, event_kind::clicked));
            // Event 2 is still waiting in the outer pass at this point. The nested call handles 10
            // and leaves 2 to the outer pass, which gives 1, 10, 2. Each event must arrive once:
            // the nested call may neither repeat 1 nor disturb the outer pass.
            ui->process_event_queues();  // as the combo's type-ahead does through the key handler
        }
    });
    ui->post_event(make_event(1, event_kind::clicked));
    ui->post_event(make_event(2, event_kind::clicked));
    ui->process_event_queues();
    EXPECT_EQ(seen, (std::vector<int>{1, 10, 2}));
    EXPECT_TRUE(ui->pending_events_.empty());
}

// ---- Undo hook -------------------------------------------------------------------------------

TEST_F(events, undo_hook_records_only_complete_live_events) {
    // The first row has everything that recording needs, and each later row takes away or adds one
    // thing that must prevent it.
    const struct {
        const char* name;
        bool undo, redo, cue, recording, enabled;
        bool recorded;
    } cases[] = {
        {"both sub-events", true, true, false, true, true, true},
        {"no undo event", false, true, false, true, true, false},
        {"no redo event", true, false, false, true, true, false},
        {"a replay", true, true, true, true, true, false},
        {"interface not recording", true, true, false, false, true, false},
        {"manager disabled", true, true, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The undo manager is shared by all rows and tests, so the count is brought back to zero
        // before each case.
        undo_manager::instance().clear();
        undo_manager::instance().is_enable_ = c.enabled;
        ui->set_recording(c.recording);
        event e = make_event(8, event_kind::value_changed, "Volume");
        event undo = make_event(8, event_kind::value_changed);
        // Different values for undo and redo make a swap of the two visible in the text comparison
        // below.
        undo.d_value = 1.5;
        event redo = make_event(8, event_kind::value_changed);
        redo.d_value = 2.5;
        // The parts are set one by one because set_undo_redo takes both, and two rows need an
        // event with one of them missing.
        if (c.undo) e.undo_event = std::make_unique<event>(undo);
        if (c.redo) e.redo_event = std::make_unique<event>(redo);
        // The cue mark says that the event comes from a replay. Recording it would put a new
        // action on the list each time one is undone.
        e.cue_trigger = c.cue;
        ui->post_event(e);
        ui->process_event_queues();
        EXPECT_EQ(delivered.size(), 1u);  // the application sees it in every case
        delivered.clear();
        // Stops the test if the count is wrong, since the lines below read the action at index 0.
        ASSERT_EQ(undo_manager::instance().undo_count(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            const undo_action* a = undo_manager::instance().get_undo_action(0);
            EXPECT_EQ(a->owner, ui);
            EXPECT_EQ(a->action_type, "kglui_action");
            EXPECT_EQ(a->action_description, "Volume");
            EXPECT_EQ(a->undo_action_state, text_of(undo));
            EXPECT_EQ(a->redo_action_state, text_of(redo));
        }
    }
    // The last row leaves the manager disabled and an earlier one turns recording off; both are
    // put back because the manager outlives this test.
    undo_manager::instance().is_enable_ = true;
    ui->set_recording(true);
}

TEST_F(events, listener_name_and_reverse_action) {
    EXPECT_EQ(ui->listener_name(), "UI");
    undo_action original(ui, "kglui_action", "Move");
    original.set_undo_action_state("U");
    original.set_redo_action_state("R");
    // The caller owns the returned action. The reverse keeps owner, type and description and swaps
    // the two states, so undoing it performs the redo: "U" and "R" come back as "R" and "U".
    std::unique_ptr<undo_action> reverse(ui->create_action(original));
    EXPECT_EQ(reverse->owner, ui);
    EXPECT_EQ(reverse->action_type, "kglui_action");
    EXPECT_EQ(reverse->action_description, "Move");
    EXPECT_EQ(reverse->undo_action_state, "R");
    EXPECT_EQ(reverse->redo_action_state, "U");
}

// ---- Replay ----------------------------------------------------------------------------------

TEST_F(events, dispatch_applies_to_items_whose_string_id_matches) {
    auto* top = add_top("top", 100);
    auto* matching = new probe_item("a", 20);
    matching->set_string_id("left");
    auto* other = new probe_item("b", 20);
    other->set_string_id("right");
    top->add_item(matching);
    top->add_item(other);
    // Both items have id 20, so the id alone would reach both of them; the string id "left"
    // narrows it to one.
    event e = make_event(20, event_kind::value_changed);
    e.string_id = "left";
    e.set_undo_redo(make_event(20, event_kind::value_changed), make_event(20, event_kind::value_changed));
    ui->dispatch_action(e);
    EXPECT_EQ(matching->applied.size(), 1u);
    EXPECT_TRUE(other->applied.empty());
    // The undo hook runs for the dispatched event; the application is not called.
    EXPECT_EQ(undo_manager::instance().undo_count(), 1u);
    EXPECT_TRUE(delivered.empty());

    kesh::test::log_capture capture;
    // Dispatching to the invalid id is a caller's mistake and is reported with an assertion,
    // unlike posting such an event, which is dropped quietly.
    ui->dispatch_action(make_event(invalid_id, event_kind::value_changed));
    EXPECT_EQ(capture.count("Assertion: e.id != ::kesh::kglui::invalid_id"), 1);
}

TEST_F(events, apply_action_replays_the_undo_state_and_brings_its_window_forward) {
    auto* back = add_top("back", 100);
    auto* front = add_top("front", 200);
    auto* target = new probe_item("target", 21);
    back->add_item(target);
    ASSERT_EQ(ui->get_foreground_container(), front);

    event undo = make_event(21, event_kind::value_changed);
    undo.d_value = 0.25;
    // The redo text is deliberately not a valid event: replay has to read the undo state in both
    // directions. That agrees with create_action, which swaps the states when it builds the
    // reverse action.
    undo_action action(ui, "kglui_action", "Volume");
    action.set_undo_action_state(text_of(undo));
    action.set_redo_action_state("ignored");
    ui->apply_redo_action(action);  // the same as apply_action
    EXPECT_EQ(ui->get_foreground_container(), back);
    ASSERT_EQ(target->applied.size(), 1u);
    // 0.25 has an exact binary form, so the value can be compared for equality after its trip
    // through text.
    EXPECT_EQ(target->applied[0].d_value, 0.25);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].id, 21);

    // An item that is gone: dispatched to nobody, still processed.
    delivered.clear();
    // The action now names an id that no item has. The application still receives the event, and
    // the window order stays as the first replay left it because there is no window to bring
    // forward.
    undo.id = 9999;
    action.set_undo_action_state(text_of(undo));
    ui->apply_action(action);
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_EQ(ui->get_foreground_container(), back);
}

TEST_F(events, container_replay_kinds) {
    auto* top = add_top("Panel", 100);
    auto* inner = new probe_container("Inner", 101);
    top->add_item(inner);
    top->maximized_ = true;
    // Gives the oversized request further down a known limit to stop at.
    inner->set_max_size(500, 400);

    event rename = make_event(101, event_kind::text_edited);
    rename.s_value = "Renamed";
    inner->apply_event(rename);
    EXPECT_EQ(inner->get_label(), "Renamed");

    event resize = make_event(101, event_kind::resized);
    // The event carries sizes as doubles, and the fraction is cut off, not rounded: 120.9 becomes
    // 120 and 80.2 becomes 80.
    resize.a_data = 120.9;
    resize.b_data = 80.2;
    inner->apply_event(resize);
    EXPECT_EQ(inner->size_, vector2i(120, 80));
    // Resizing the inner container also ends the maximized state of the top container that holds
    // it.
    EXPECT_FALSE(top->maximized_);

    // A size read back from stored text may be anything.
    resize.a_data = 1e12;
    // Converting a double outside the int range, or one that is not a number, is undefined in C++,
    // so both must be dealt with before the conversion. The width 1e12 ends at the maximum 500 and
    // the NaN height at the minimum.
    resize.b_data = std::numeric_limits<double>::quiet_NaN();
    inner->apply_event(resize);
    EXPECT_EQ(inner->size_.x(), 500);
    EXPECT_EQ(inner->size_.y(), inner->get_min_size().y());

    inner->apply_event(make_event(101, event_kind::minimized));
    EXPECT_TRUE(inner->is_minimized());
    inner->apply_event(make_event(101, event_kind::restored));
    EXPECT_FALSE(inner->is_minimized());
    // Replaying a close hides the container and keeps the object, so it can still be used below.
    inner->apply_event(make_event(101, event_kind::closed));
    EXPECT_FALSE(inner->is_visible());

    // Another id changes nothing.
    rename.id = 102;
    rename.s_value = "Other";
    inner->apply_event(rename);
    EXPECT_EQ(inner->get_label(), "Renamed");
    EXPECT_TRUE(delivered.empty());
}

// ---- Look-ups ----------------------------------------------------------------------------------

TEST_F(events, find_item_fills_uses_and_refills_its_cache) {
    auto* a = add_top("a", 100);
    auto* b = add_top("b", 200);
    auto* c = add_top("c", 300);
    auto* target = new probe_item("target", 42);
    a->add_item(target);

    EXPECT_EQ(ui->find_item(42), target);
    ASSERT_EQ(ui->top_container_cache_.count(42), 1u);
    // The cache goes from an item's id to the id of its top container and holds no pointer, so an
    // entry that has become outdated cannot dangle.
    EXPECT_EQ(ui->top_container_cache_[42], 100);

    // The first look-up searched without the cache and has already counted, so the counters start
    // again from zero. After that a single call on container a shows that b and c were skipped.
    a->find_calls = b->find_calls = c->find_calls = 0;
    EXPECT_EQ(ui->find_item(42), target);
    EXPECT_EQ(a->find_calls, 1);
    EXPECT_EQ(b->find_calls, 0);
    EXPECT_EQ(c->find_calls, 0);

    // Moved to another top container: the cached search misses, the long
    // way finds it and the cache follows.
    b->add_item(target);
    // The entry still says 100, where the item no longer is. A miss through the cache must not be
    // taken as the final answer; the full search finds the item under 200 and overwrites the
    // entry.
    EXPECT_EQ(ui->find_item(42), target);
    EXPECT_EQ(ui->top_container_cache_[42], 200);

    EXPECT_EQ(ui->find_item(invalid_id), nullptr);
    EXPECT_EQ(ui->find_item(4242), nullptr);
    // A top container itself is found by its own id.
    EXPECT_EQ(ui->find_item(300), c);
}

TEST_F(events, find_item_order_window_stack_then_popup_then_top_containers) {
    auto* top = add_top("top", 100);
    auto* in_top = new probe_item("in top", 7);
    top->add_item(in_top);
    EXPECT_EQ(ui->find_item(7), in_top);

    popup_widget popup(nullptr);
    auto* in_popup = new probe_item("in popup", 7);
    popup.add_item(in_popup);
    ui->set_popup(&popup);
    // The look-up above stored the top container for id 7. Without clearing, that entry could
    // answer before the pop-up is searched.
    ui->top_container_cache_.clear();
    EXPECT_EQ(ui->find_item(7), in_popup);

    auto* window = new probe_window("box", 500, false);
    auto* in_window = new probe_item("in window", 7);
    window->add_item(in_window);
    ui->set_focus(window, false);  // closes the pop-up
    EXPECT_EQ(ui->get_popup(), nullptr);
    // Focusing the window closed the pop-up, so it is opened again to have all three places hold
    // an item with id 7.
    ui->set_popup(&popup);
    EXPECT_EQ(ui->find_item(7), in_window);
    // find_items collects every match in the order in which find_item searches, so its first entry
    // is the item that find_item returns.
    EXPECT_EQ(ui->find_items(7, 0), (std::vector<item*>{in_window, in_popup, in_top}));
    EXPECT_TRUE(ui->find_items(invalid_id, 0).empty());
    // The pop-up is a local object and must be given up by the interface before it goes out of
    // scope.
    ui->set_popup(nullptr);
}

TEST_F(events, find_item_by_name_matches_the_string_id) {
    auto* top = add_top("top", 100);
    top->set_string_id("panel");
    auto* left = new probe_item("l", 9);
    left->set_string_id("left");
    auto* right = new probe_item("r", 9);
    right->set_string_id("right");
    auto* unnamed = new probe_item("u", invalid_id);
    unnamed->set_string_id("no id");
    top->add_item(left);
    top->add_item(right);
    top->add_item(unnamed);
    EXPECT_EQ(ui->find_item_by_name(9, "right"), right);
    EXPECT_EQ(ui->find_item_by_name(9, "left"), left);
    EXPECT_EQ(ui->find_item_by_name(9, "none"), nullptr);
    // Here invalid_id is an ordinary value to compare, unlike in find_item, which returns null for
    // it. An item without an id can thus be reached by its string id.
    EXPECT_EQ(ui->find_item_by_name(invalid_id, "no id"), unnamed);
    EXPECT_EQ(ui->find_item_by_name(100, "panel"), top);
    EXPECT_EQ(ui->find_item_by_name(100, "other"), nullptr);
    // The optional type is a third condition: the same id and string id give null when the type
    // differs.
    EXPECT_EQ(ui->find_item_by_name(9, "right", item_type_label), right);
    EXPECT_EQ(ui->find_item_by_name(9, "right", item_type_toggle), nullptr);
}

TEST_F(events, slow_lookup_and_unexpected_type_are_reported_once_per_window) {
    std::int64_t now = 50000;
    // The clock reads the local variable by reference, so adding to now moves time for the toolkit
    // without waiting.
    set_toolkit_clock([&] { return now; });
    // Turns on the one setting that these reports depend on and answers no for every other id.
    set_toolkit_config_reader([](int id) { return id == cs_log_slow_item_lookup; });
    kesh::test::log_capture capture;
    auto* back = add_top("back", 100);
    add_top("front", 200);
    auto* target = new probe_item("Target", 42);
    back->add_item(target);

    // The first look-up goes the long way; later ones use the cache.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ui->find_item(42), target);
    EXPECT_EQ(capture.count("KGLUI - looking for an item the long way, ID : 42 | type : 0 | name : Target",
                            log_level_warning),
              1);
    // Unknown ids go the long way every time, reported once a second.
    for (int i = 0; i < 5; ++i) ui->find_item(77);
    // The limit of one report a second is shared by all ids: the report on 42 at time 50000 has
    // used it up, so 77 stays unreported until the clock reaches 51000.
    EXPECT_EQ(capture.count("KGLUI - looking for an item the long way, ID : 77 | type : 0\n"), 0);
    now += 1000;
    ui->find_item(77);
    // For an item that was not found the text has no name and goes on with a note instead.
    EXPECT_EQ(capture.count("ID : 77 | type : 0\n(Note"), 1);

    // A top container asked for with another type: null, reported once in 5 s.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ui->find_item(200, item_type_slider), nullptr);
    EXPECT_EQ(capture.count("Unexpected UI item type for item '200'. Expected type '4'. Actual type '9'"), 1);
    // The clock goes from 51000 to 56000, exactly the five seconds, and that is enough for the
    // next report. The count of 2 includes the first one.
    now += 5000;
    EXPECT_EQ(ui->find_item(200, item_type_slider), nullptr);
    EXPECT_EQ(capture.count("Unexpected UI item type for item '200'"), 2);
}

// The same two situations, an unknown id and an unexpected type, must leave no trace in the log
// when no configuration reader turns the setting on.
TEST_F(events, slow_lookup_is_silent_without_the_switch) {
    kesh::test::log_capture capture;
    add_top("top", 100);
    ui->find_item(77);
    ui->find_item(100, item_type_slider);
    EXPECT_EQ(capture.count("KGLUI"), 0);
    EXPECT_EQ(capture.count("Unexpected UI item type"), 0);
}

// ---- Window stack, pop-up, focus --------------------------------------------------------------

TEST_F(events, set_focus_stacks_the_window_focuses_it_and_takes_its_dim_flag) {
    auto* top = add_top("top", 100);
    // Puts the focus somewhere else first, so that finding it on the window afterwards proves that
    // it moved.
    ui->move_focus(top);
    popup_widget popup(nullptr);
    ui->set_popup(&popup);

    auto* box = new probe_window("box", 500, true);
    ui->set_focus(box, false);
    EXPECT_EQ(ui->get_focused_item(), box);
    EXPECT_EQ(ui->get_popup(), nullptr);
    // The flag comes from the last constructor argument of the window. The one opened latest
    // decides, so the second window switches dimming off again although the first is still in the
    // stack.
    EXPECT_TRUE(ui->dim_);
    EXPECT_EQ(ui->get_window_stack(), std::vector<container*>{box});

    auto* second = new probe_window("second", 501, false);
    ui->set_focus(second, false);
    EXPECT_FALSE(ui->dim_);
    // A null window is ignored: focus and stack stay as they were, and no null entry is added.
    ui->set_focus(nullptr, false);
    EXPECT_EQ(ui->get_focused_item(), second);
    EXPECT_EQ(ui->get_window_stack(), (std::vector<container*>{box, second}));
}

TEST_F(events, opening_a_stacked_window_again_moves_it_to_the_end) {
    auto* box = new probe_window("box", 500, true);
    auto* other = new probe_window("other", 501, false);
    ui->set_focus(box, false);
    ui->set_focus(other, false);
    ui->set_focus(box, false);
    // The stack goes from box, other to other, box. The window is moved and not added twice, and
    // its dim flag is taken over again.
    EXPECT_EQ(ui->get_window_stack(), (std::vector<container*>{other, box}));
    EXPECT_TRUE(ui->dim_);
}

TEST_F(events, set_popup_closes_the_old_one_and_focuses_the_new_one) {
    auto* top = add_top("top", 100);
    ui->move_focus(top);
    popup_widget first(nullptr);
    first.set_id(61);
    popup_widget second(nullptr);
    second.set_id(62);
    // Hidden beforehand, so that being visible afterwards must be the work of set_popup.
    first.hide();
    ui->set_popup(&first);
    EXPECT_TRUE(first.is_visible());
    EXPECT_EQ(ui->get_focused_item(), &first);

    ui->set_popup(&second);
    EXPECT_FALSE(first.is_visible());
    EXPECT_EQ(ui->get_focused_item(), &second);
    ui->process_event_queues();
    // One event arrives although two pop-ups were opened: closing the first is announced, opening
    // is not. It reaches the application because the first pop-up has no callback of its own.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].event_type, event_kind::popup_closed);
    EXPECT_EQ(delivered[0].id, 61);

    // Null closes the current pop-up without opening another, and it also releases the local
    // object before the test ends.
    ui->set_popup(nullptr);
    EXPECT_FALSE(second.is_visible());
    EXPECT_EQ(ui->get_popup(), nullptr);
}

// ---- Characters ----------------------------------------------------------------------------------

TEST_F(events, characters_climb_the_parents_of_the_focus) {
    offer_log log;
    auto* top = add_top("top", 100, item_type_widget, &log);
    auto* middle = new probe_container("middle", 101, item_type_widget, &log);
    auto* focus = new probe_item("focus", 102, item_type_label, &log);
    top->add_item(middle);
    middle->add_item(focus);
    // The middle container takes 'm', whose code is 109, and refuses the rest. The climb ends with
    // the first taker, so top is not asked for 'm', while 'z', code 122, is offered to all three
    // and the result is false.
    middle->take_char = [](unsigned char c) { return c == 'm'; };
    ui->move_focus(focus);
    EXPECT_TRUE(ui->on_char('m'));
    EXPECT_EQ(log, (offer_log{"focus char 109", "middle char 109"}));
    log.clear();
    EXPECT_FALSE(ui->on_char('z'));
    EXPECT_EQ(log, (offer_log{"focus char 122", "middle char 122", "top char 122"}));

    // During a drag nobody gets the character, but the queues still run.
    log.clear();
    ui->dragging_ = true;
    ui->post_event(make_event(5, event_kind::clicked));
    EXPECT_FALSE(ui->on_char('m'));
    EXPECT_TRUE(log.empty());
    // No call to process_event_queues comes before this check: on_char itself delivered the event,
    // even though it refused the character.
    EXPECT_EQ(delivered.size(), 1u);
    ui->dragging_ = false;
}

}  // namespace
}  // namespace kesh::kglui::input_test
