// The key dispatch of the interface: key actions, built-in keys, the focus
// chain, global shortcuts, Copy/Paste and Ctrl+F4.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "input_test_items.h"
#include "kesh/gl/ui/kglui/label.h"

namespace kesh::kglui::input_test {
namespace {

// Letters use the codes of their capitals whatever Shift does, so 65 is the A key.
constexpr int vk_shift = 16, vk_ctrl = 17, vk_alt = 18, vk_escape = 27;
constexpr int vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40;
constexpr int vk_a = 65, vk_b = 66, vk_c = 67, vk_s = 83, vk_v = 86, vk_x = 88;
constexpr int vk_f3 = 114, vk_f4 = 115, vk_f9 = 120;

using keyboard = interface_test;

// ---- Key actions --------------------------------------------------------------

TEST_F(keyboard, key_actions_follow_press_repeat_and_release) {
    // The raw value is what the window side sends, 1 for a press and 3 for a release. The expected
    // value is the action derived from it, where 2 means a repeat.
    struct step {
        int key;
        int raw;
        int expected;
    };
    // A raw press counts as a repeat only if the same key came last and the current action is not
    // a release. So A, A gives 1, 2, while A, B, A gives 1, 1, 1. An unknown raw value changes
    // nothing, and the next press of A is still a repeat.
    const struct {
        const char* name;
        std::vector<step> steps;
    } cases[] = {
        {"held key repeats, a press after the release starts over",
         {{vk_a, 1, 1}, {vk_a, 1, 2}, {vk_a, 1, 2}, {vk_a, 3, 3}, {vk_a, 1, 1}}},
        {"another key in between gives presses", {{vk_a, 1, 1}, {vk_b, 1, 1}, {vk_a, 1, 1}}},
        {"the release of another key ends the repeat", {{vk_a, 1, 1}, {vk_b, 3, 3}, {vk_a, 1, 1}}},
        {"an unknown raw action keeps the action", {{vk_a, 1, 1}, {vk_a, 0, 1}, {vk_a, 1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These two are globals that outlive the interface. The first case ends with A held down,
        // so without the reset the first press of A in a following case could count as a repeat.
        g_current_key_action = key_action_released;
        g_last_key_code = 0;
        auto* focus = new probe_item("focus", 1);
        add_top("top", 100)->add_item(focus);
        ui->move_focus(focus);
        std::vector<std::pair<int, int>> signalled;
        auto connection = ui->key_signal_.connect([&](int k, int raw) { signalled.emplace_back(k, raw); });
        for (const step& s : c.steps) {
            key(s.key, s.raw);
            EXPECT_EQ(focus->last_key_action, s.expected) << "key " << s.key << " raw " << s.raw;
            EXPECT_EQ(g_current_key_action, s.expected);
        }
        // The signal carries the raw action, never the derived one.
        ASSERT_EQ(signalled.size(), c.steps.size());
        for (std::size_t i = 0; i < signalled.size(); ++i) {
            EXPECT_EQ(signalled[i], std::make_pair(c.steps[i].key, c.steps[i].raw));
        }
        // The connection is dropped before the interface that owns the signal is destroyed. A
        // fresh interface then starts the next case without the old containers and focus.
        connection.reset();
        kglui_interface::destroy_instance();
        ui = kglui_interface::instance();
    }
}

TEST_F(keyboard, modifier_keys_set_the_interface_flags) {
    // Start from known flags, because from here on the key events themselves change them.
    // Releasing Ctrl clears its own flag and leaves Alt set.
    set_modifiers(false, false, false);
    press(vk_ctrl);
    press(vk_shift);
    EXPECT_TRUE(ui->ctrl_);
    EXPECT_TRUE(ui->shift_);
    EXPECT_FALSE(ui->alt_);
    press(vk_alt);
    release(vk_ctrl);
    EXPECT_FALSE(ui->ctrl_);
    EXPECT_TRUE(ui->alt_);
}

// ---- Global shortcuts ------------------------------------------------------------

TEST_F(keyboard, shortcut_kind_decides_press_repeat_or_release) {
    // Kinds are bits that can be combined. Four presses in a row make one press and three repeats,
    // so press alone fires once, repeat alone three times, and both together 1 + 3 = 4 times.
    const struct {
        int kind;
        int expected_events;
    } cases[] = {
        {shortcut_on_press, 1},
        {shortcut_on_repeat, 3},
        {shortcut_on_release, 1},
        {shortcut_on_press | shortcut_on_repeat, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        delivered.clear();
        g_current_key_action = key_action_released;
        // Entries with disjoint kinds live side by side, so an entry left from the previous case
        // would fire too and spoil the count.
        ui->global_shortcuts_.clear();
        ui->add_shortcut(shortcut(vk_s, true, false, false, 7, c.kind, {}, "Save"));
        set_modifiers(true, false, false);
        // Held down: one press and three auto-repeats, then the release.
        for (int i = 0; i < 4; ++i) press(vk_s);
        release(vk_s);
        EXPECT_EQ(static_cast<int>(delivered_of_kind(event_kind::shortcut_fired).size()), c.expected_events);
    }
}

TEST_F(keyboard, modifiers_compare_exactly) {
    ui->add_shortcut(shortcut(vk_s, true, false, false, 7, shortcut_on_press, {}, "Save"));
    const struct {
        bool ctrl, alt, shift;
        bool fires;
    } cases[] = {
        {true, false, false, true},
        {true, false, true, false},  // Shift+Ctrl+S is not Ctrl+S
        {true, true, false, false},
        {false, false, false, false},
    };
    for (const auto& c : cases) {
        delivered.clear();
        g_current_key_action = key_action_released;
        set_modifiers(c.ctrl, c.alt, c.shift);
        // The return value tells whether the key was used, so it has to agree with the number of
        // events. An extra modifier blocks the shortcut just as a missing one does.
        EXPECT_EQ(press(vk_s), c.fires);
        EXPECT_EQ(delivered.size(), c.fires ? 1u : 0u) << c.ctrl << c.alt << c.shift;
        release(vk_s);
    }
}

TEST_F(keyboard, shortcut_event_fields) {
    ui->add_shortcut(shortcut(vk_s, true, false, true, 4242, shortcut_on_press, {}, "Save"));
    set_modifiers(true, false, true);
    std::vector<event> seen_during_key;
    // Replaces the fixture's callback. No queue is processed between the press and the checks, so
    // an event that was merely queued would be missed here.
    ui->set_event_callback([&](const event& e) { seen_during_key.push_back(e); });
    EXPECT_TRUE(press(vk_s));
    // Delivered before the key handler returned.
    ASSERT_EQ(seen_during_key.size(), 1u);
    const event& e = seen_during_key[0];
    EXPECT_EQ(e.event_type, event_kind::shortcut_fired);
    EXPECT_EQ(e.id, 4242);
    EXPECT_EQ(e.i_value, vk_s);
    // The three numbers carry Ctrl, Alt and Shift as 1.0 or 0.0, so Ctrl+Shift+S gives 1, 0, 1.
    EXPECT_EQ(e.a_data, 1.0);
    EXPECT_EQ(e.b_data, 0.0);
    EXPECT_EQ(e.c_data, 1.0);
    // A global shortcut belongs to no item, so the fields that would describe one stay empty or 0.
    EXPECT_TRUE(e.string_id.empty());
    EXPECT_TRUE(e.event_name.empty());
    EXPECT_EQ(e.type, 0);
}

TEST_F(keyboard, add_shortcut_replaces_overlapping_kinds_and_keeps_disjoint_ones) {
    using entry = std::pair<int, int>;  // action, kind
    // A new entry replaces an old one when key and modifiers match and the kinds share a bit. For
    // example, an old kind 2 | 8 = 10 and a new kind 8 have 10 & 8 = 8 in common, so the old one
    // goes. New entries are appended, and at most one old entry is removed per call, which is why
    // the last case keeps the release entry.
    const struct {
        const char* name;
        std::vector<shortcut> added;
        std::vector<entry> expected;
    } cases[] = {
        {"re-adding replaces and moves to the end",
         {shortcut(vk_s, true, false, false, 1, 2, {}, "Save"), shortcut(vk_a, false, false, false, 2, 2, {}, "A"),
          shortcut(vk_s, true, false, false, 3, 2, {}, "Other")},
         {{2, 2}, {3, 2}}},
        {"press and release coexist",
         {shortcut(vk_s, true, false, false, 1, 2, {}, "Save"), shortcut(vk_s, true, false, false, 3, 8, {}, "Up")},
         {{1, 2}, {3, 8}}},
        {"a shared bit is enough to replace",
         {shortcut(vk_s, true, false, false, 1, 2 | 8, {}, "Both"), shortcut(vk_s, true, false, false, 3, 8, {}, "Up")},
         {{3, 8}}},
        {"other modifiers coexist",
         {shortcut(vk_s, true, false, false, 1, 2, {}, "Save"), shortcut(vk_s, true, false, true, 3, 2, {}, "Save as")},
         {{1, 2}, {3, 2}}},
        {"only the first overlapping entry goes",
         {shortcut(vk_s, true, false, false, 1, 2, {}, "P"), shortcut(vk_s, true, false, false, 2, 8, {}, "R"),
          shortcut(vk_s, true, false, false, 3, 2 | 8, {}, "Both")},
         {{2, 8}, {3, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui->global_shortcuts_.clear();
        for (const shortcut& s : c.added) ui->add_shortcut(s);
        std::vector<entry> table;
        for (const shortcut& s : ui->global_shortcuts_) table.emplace_back(s.action, s.kind);
        EXPECT_EQ(table, c.expected);
    }
}

TEST_F(keyboard, find_shortcuts_lists_the_global_entries_of_an_action) {
    ui->add_shortcut(shortcut(vk_s, true, false, false, 5, 2, {}, "Save"));
    ui->add_shortcut(shortcut(vk_a, false, false, false, 6, 2, {}, "A"));
    ui->add_shortcut(shortcut(vk_b, false, true, false, 5, 2, {}, "Save too"));
    auto found = ui->find_shortcuts(5);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Save");
    EXPECT_EQ(found[1].name, "Save too");
    // Both lookups give the same entries in the order they were added. An unknown action gives an
    // empty list.
    EXPECT_EQ(ui->get_shortcuts_for_action(5), found);
    EXPECT_TRUE(ui->find_shortcuts(99).empty());
}

TEST_F(keyboard, dim_flag_lets_only_marked_shortcuts_fire_but_keys_reach_the_focus) {
    auto* focus = new probe_item("focus", 1);
    add_top("top", 100)->add_item(focus);
    ui->move_focus(focus);
    shortcut marked(vk_a, false, false, false, 11, 2, {}, "Marked");
    // This mark lets a shortcut fire while a box dims the window. Plain entries have to wait until
    // the dimming ends.
    marked.value = true;
    ui->add_shortcut(marked);
    ui->add_shortcut(shortcut(vk_b, false, false, false, 12, 2, {}, "Plain"));
    ui->dim_ = true;
    EXPECT_TRUE(press(vk_a));
    EXPECT_FALSE(press(vk_b));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].id, 11);
    // Dimming filters the shortcuts, not the items: the focused item was offered both keys.
    EXPECT_EQ(focus->key_offers, 2);
    ui->dim_ = false;
    // B was pressed above and never released. Without this reset the next press would count as a
    // repeat, and a shortcut of kind 2 would not fire.
    g_current_key_action = key_action_released;
    EXPECT_TRUE(press(vk_b));
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(keyboard, an_item_that_takes_the_key_stops_the_global_shortcut) {
    ui->add_shortcut(shortcut(vk_f4, false, true, false, 4, 2, {}, "Quit"));
    auto* focus = new probe_item("focus", 1);
    add_top("top", 100)->add_item(focus);
    ui->move_focus(focus);
    // Items are asked before the global table, so returning true here ends the search. The press
    // is still reported as used, but no shortcut event is sent.
    focus->take_key = [](int k, int) { return k == vk_f4; };
    set_modifiers(false, true, false);
    EXPECT_TRUE(press(vk_f4));
    EXPECT_TRUE(delivered_of_kind(event_kind::shortcut_fired).empty());
    focus->take_key = nullptr;
    // F4 is still held as far as the globals know, so the press must be made to look new again.
    g_current_key_action = key_action_released;
    EXPECT_TRUE(press(vk_f4));
    EXPECT_EQ(delivered_of_kind(event_kind::shortcut_fired).size(), 1u);
}

// ---- Built-in keys ------------------------------------------------------------------

TEST_F(keyboard, built_in_keys_take_the_press_before_the_focus) {
    struct combo {
        bool ctrl, alt, shift;
    };
    // F3 works with any modifiers, F9 and the Left, Up and Right arrows need all three, and F4
    // needs Ctrl and Alt with Shift either way. Only presses count: the release of F3 goes to the
    // focused item like an ordinary key.
    const struct {
        const char* name;
        int key;
        combo mods;
        int raw;
        bool built_in;
    } cases[] = {
        {"F3 alone", vk_f3, {false, false, false}, 1, true},
        {"F3 with every modifier", vk_f3, {true, true, true}, 1, true},
        {"F3 with Shift", vk_f3, {false, false, true}, 1, true},
        {"F3 released", vk_f3, {false, false, false}, 3, false},
        {"F9 with all three", vk_f9, {true, true, true}, 1, true},
        {"F9 with Ctrl and Alt", vk_f9, {true, true, false}, 1, false},
        {"F9 alone", vk_f9, {false, false, false}, 1, false},
        {"Left with all three", vk_left, {true, true, true}, 1, true},
        {"Up with all three", vk_up, {true, true, true}, 1, true},
        {"Right with all three", vk_right, {true, true, true}, 1, true},
        {"Down with all three", vk_down, {true, true, true}, 1, false},
        {"Left with Ctrl", vk_left, {true, false, false}, 1, false},
        {"Ctrl+Alt+F4", vk_f4, {true, true, false}, 1, true},
        {"Ctrl+Alt+Shift+F4", vk_f4, {true, true, true}, 1, true},
        {"Ctrl+F4", vk_f4, {true, false, false}, 1, false},
        {"Alt+F4", vk_f4, {false, true, false}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* focus = new probe_item("focus", 1);
        auto* top = add_top("top", 100);
        top->add_item(focus);
        ui->move_focus(focus);
        const int top_offers = top->key_offers;
        set_modifiers(c.mods.ctrl, c.mods.alt, c.mods.shift);
        g_current_key_action = key_action_released;
        const bool taken = key(c.key, c.raw);
        // A built-in key is used up before the focus chain starts, so neither the focused item nor
        // its container sees it. The others must reach the focused item exactly once.
        if (c.built_in) {
            EXPECT_TRUE(taken);
            EXPECT_EQ(focus->key_offers, 0);
            EXPECT_EQ(top->key_offers, top_offers);
        } else {
            EXPECT_EQ(focus->key_offers, 1);
        }
        kglui_interface::destroy_instance();
        ui = kglui_interface::instance();
    }
}

TEST_F(keyboard, f3_moves_the_top_containers_back_inside_the_window) {
    ui->on_resize(400, 300);
    auto* top = add_top("top", 100);
    top->set_size(100, 50);
    // The left edge lies 30 outside the window and the bottom edge at 290 + 50 = 340, beyond the
    // height of 300. After F3, x must be at least 0 and y at most 250.
    top->set_position(-30, 290);
    set_modifiers(true, false, true);
    EXPECT_TRUE(press(vk_f3));
    EXPECT_GE(top->get_position().x(), 0);
    EXPECT_LE(top->get_position().y() + 50, 300);
}

TEST_F(keyboard, screenshot_key_repeats_while_held) {
    set_modifiers(true, true, false);
    auto* focus = new probe_item("focus", 1);
    add_top("top", 100)->add_item(focus);
    ui->move_focus(focus);
    // The first round is a press and the next two are repeats. All three are used up, so holding
    // the key never leaks repeats to the focused item.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(press(vk_f4)) << i;
    EXPECT_EQ(g_current_key_action, key_action_repeated);
    EXPECT_EQ(focus->key_offers, 0);
}

// ---- Focus chain ----------------------------------------------------------------------

TEST_F(keyboard, focus_chain_climbs_parents_then_the_foreground_container_again) {
    offer_log log;
    auto* top = add_top("top", 100, item_type_widget, &log);
    auto* middle = new probe_container("middle", 101, item_type_widget, &log);
    auto* focus = new probe_item("focus", 102, item_type_label, &log);
    top->add_item(middle);
    middle->add_item(focus);
    ui->move_focus(focus);
    EXPECT_FALSE(press(vk_x));
    // The top container appears twice: first as the last parent of the focused item, then again as
    // the foreground container, which is asked after the chain has ended.
    EXPECT_EQ(log, (offer_log{"focus key 88 1", "middle key 88 1", "top key 88 1", "top key 88 1"}));
}

TEST_F(keyboard, hidden_or_disabled_foreground_container_is_not_offered_the_key) {
    auto* top = add_top("top", 100);
    // The test focuses nothing, so the top container can be reached only as the foreground
    // container. That makes a single offer at the end the expected count.
    top->set_enabled(false);
    press(vk_x);
    EXPECT_EQ(top->key_offers, 0);
    top->set_enabled(true);
    top->visible_ = false;
    release(vk_x);
    EXPECT_EQ(top->key_offers, 0);
    top->visible_ = true;
    press(vk_x);
    EXPECT_EQ(top->key_offers, 1);
}

TEST_F(keyboard, parentless_popup_continues_at_its_opener_and_widget_at_its_owner) {
    offer_log log;
    auto* top = add_top("top", 100, item_type_widget, &log);
    auto* opener = new probe_item("opener", 101, item_type_label, &log);
    top->add_item(opener);

    popup_widget popup(opener);
    auto* inside = new probe_item("inside", 102, item_type_label, &log);
    popup.add_item(inside);
    ui->set_popup(&popup);
    ui->move_focus(inside);
    press(vk_x);
    // The pop-up has no parent, so the chain jumps from it to its opener and climbs on from there.
    // The second entry for top is the separate offer to the foreground container.
    EXPECT_EQ(log, (offer_log{"inside key 88 1", "opener key 88 1", "top key 88 1", "top key 88 1"}));

    log.clear();
    ui->set_popup(nullptr);
    widget floating("floating", 103, true, true, false);
    // A widget without a parent continues at its owner, so the page item's key reaches top even
    // though top does not contain it.
    floating.owner_ = top;
    auto* page_item = new probe_item("page item", 104, item_type_label, &log);
    floating.add_item(page_item);
    ui->move_focus(page_item);
    release(vk_x);
    EXPECT_EQ(log, (offer_log{"page item key 88 3", "top key 88 3", "top key 88 3"}));
    // The page item dies with the floating widget at the end of the test, so the focus must not
    // keep pointing at it.
    ui->move_focus(nullptr);
}

// A pop-up that counts the keys it is offered and, after a few rounds,
// takes one so that a chain going round ends the test instead of hanging it.
class counting_popup : public popup_widget {
public:
    explicit counting_popup(item* opener) : popup_widget(opener) {}
    bool on_key(int key, int* key_action) override {
        ++offers;
        // The count goes up first, so offers 1 to 3 pass through and the fourth is taken. A chain
        // that goes round would thus return true and fail the test.
        return offers > 3 || popup_widget::on_key(key, key_action);
    }
    int offers = 0;
};

TEST_F(keyboard, a_cycle_of_openers_ends_the_chain) {
    // Two parentless pop-ups that name each other as opener.
    counting_popup first(nullptr);
    counting_popup second(&first);
    first.set_opener(&second);
    auto* focus = new probe_item("focus", 1);
    first.add_item(focus);
    ui->move_focus(focus);
    EXPECT_FALSE(press(vk_x));
    // The chain runs from the focused item to the first pop-up and then to the second. It must
    // stop there, because the second one's opener has already been asked.
    EXPECT_EQ(focus->key_offers, 1);
    EXPECT_EQ(first.offers, 1);
    EXPECT_EQ(second.offers, 1);
}

TEST_F(keyboard, keys_during_a_drag_only_refresh_the_drop_target) {
    // This would fire on the press of Ctrl outside a drag, so the empty event list below shows
    // that a drag skips the shortcuts.
    ui->add_shortcut(shortcut(vk_ctrl, true, false, false, 9, 2, {}, "Ctrl"));
    auto* top = add_top("top", 100);
    top->set_position(10, 20);
    auto* target = new probe_item("target", 101);
    top->add_item(target);
    target->set_position(5, 5);
    ui->move_focus(target);
    ui->dragging_ = true;
    ui->drop_target_ = target;
    ui->pointer_position_ = vector2i{40, 60};
    set_modifiers(true, false, false);
    EXPECT_FALSE(press(vk_ctrl));
    ASSERT_EQ(target->drag_over_points.size(), 1u);
    // The target gets the pointer position relative to its own corner, not the window's.
    // Refreshing it on a key lets it react to a changed modifier while the pointer stands still.
    EXPECT_EQ(target->drag_over_points[0], vector2i(40, 60) - target->get_absolute_position());
    EXPECT_EQ(target->key_offers, 0);
    EXPECT_TRUE(delivered.empty());
    // The modifier flags are still updated during a drag, although the key goes nowhere else.
    EXPECT_TRUE(ui->ctrl_);

    // A disabled target is no longer refreshed, so the number of recorded points stays at 1.
    target->set_enabled(false);
    release(vk_ctrl);
    EXPECT_EQ(target->drag_over_points.size(), 1u);
    ui->dragging_ = false;
    ui->drop_target_ = nullptr;
}

// ---- Escape and the pop-up ---------------------------------------------------------------

TEST_F(keyboard, escape_press_closes_the_popup_release_does_not) {
    popup_widget popup(nullptr);
    popup.set_id(77);
    std::vector<int> popup_events;
    popup.event_callback_ = [&](const event& e) { popup_events.push_back(e.event_type); };
    ui->set_popup(&popup);

    EXPECT_FALSE(release(vk_escape));
    EXPECT_EQ(ui->get_popup(), &popup);

    // Closing hides the pop-up, unlists it and tells its own callback once. It is not deleted,
    // which is why the same object can be opened again below.
    EXPECT_TRUE(press(vk_escape));
    EXPECT_EQ(ui->get_popup(), nullptr);
    EXPECT_FALSE(popup.is_visible());
    EXPECT_EQ(popup_events, std::vector<int>{event_kind::popup_closed});

    // An item that takes Escape keeps the pop-up open.
    ui->set_popup(&popup);
    auto* focus = new probe_item("focus", 1);
    popup.add_item(focus);
    ui->move_focus(focus);
    // The focused item is asked before Escape closes anything. The press counts as used in both
    // halves of the test, so the pop-up still being there is what tells them apart.
    focus->take_key = [](int k, int) { return k == vk_escape; };
    g_current_key_action = key_action_released;
    EXPECT_TRUE(press(vk_escape));
    EXPECT_EQ(ui->get_popup(), &popup);
    // The pop-up lives on the stack and must be taken out of the interface before it goes out of
    // scope.
    ui->set_popup(nullptr);
}

// ---- item::on_key and container::on_key -----------------------------------------------------

TEST_F(keyboard, copy_and_paste_events_of_items_that_allow_them) {
    const struct {
        const char* name;
        bool enabled;
        int key;
        bool ctrl, alt, shift;
        bool repeat;
        event_kind::kind expected_kind;  // none: nothing sent
    } cases[] = {
        {"Ctrl+C", true, vk_c, true, false, false, false, event_kind::copy_requested},
        {"Ctrl+V", true, vk_v, true, false, false, false, event_kind::paste_requested},
        {"Ctrl+Shift+C", true, vk_c, true, false, true, false, event_kind::none},
        {"Ctrl+Alt+V", true, vk_v, true, true, false, false, event_kind::none},
        {"C alone", true, vk_c, false, false, false, false, event_kind::none},
        {"Ctrl+C held", true, vk_c, true, false, false, true, event_kind::none},
        {"Ctrl+C without the flag", false, vk_c, true, false, false, false, event_kind::none},
        {"Ctrl+X", true, vk_x, true, false, false, false, event_kind::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        auto* top = add_top("top", 100);
        auto* field = new probe_item("field", 55, item_type_label);
        field->set_string_id("the field");
        field->copy_paste_enabled_ = c.enabled;
        top->add_item(field);
        ui->move_focus(field);
        set_modifiers(c.ctrl, c.alt, c.shift);
        // The repeat is staged: with the last key equal to this one, a current action of pressed
        // turns the next press into a repeat, while released leaves it a new press.
        g_current_key_action = c.repeat ? key_action_pressed : key_action_released;
        g_last_key_code = c.key;
        const bool taken = press(c.key);
        if (c.expected_kind == event_kind::none) {
            EXPECT_FALSE(taken);
            EXPECT_TRUE(delivered.empty());
        } else {
            EXPECT_TRUE(taken);
            ASSERT_EQ(delivered.size(), 1u);
            EXPECT_EQ(delivered[0].event_type, c.expected_kind);
            // The event describes the item that had the focus: its id, type, string id and, as
            // event name, its label.
            EXPECT_EQ(delivered[0].id, 55);
            EXPECT_EQ(delivered[0].type, item_type_label);
            EXPECT_EQ(delivered[0].string_id, "the field");
            EXPECT_EQ(delivered[0].event_name, "field");
        }
        kglui_interface::destroy_instance();
        ui = kglui_interface::instance();
        // The callback went with the destroyed interface. Without setting it again, later cases
        // would record nothing, and those that expect silence would pass for the wrong reason.
        ui->set_event_callback([this](const event& e) { delivered.push_back(e); });
    }
}

TEST_F(keyboard, own_shortcuts_of_an_item) {
    auto* top = add_top("top", 100);
    auto* field = new probe_item("field", 55, item_type_toggle);
    field->set_string_id("sid");
    // An entry without an action of its own reports the item's id and type, here 55 and the toggle
    // type. The next one has action 900, so its event carries 900 with type 0. Both keep the
    // item's string id.
    field->shortcuts_.push_back(shortcut(vk_a, false, false, false, invalid_id, 2, {}, "own"));
    field->shortcuts_.push_back(shortcut(vk_b, true, false, false, 900, 2 | 4, {}, "action"));
    field->copy_paste_enabled_ = true;
    field->shortcuts_.push_back(shortcut(vk_c, true, false, false, 901, 2, {}, "before copy"));
    top->add_item(field);
    ui->move_focus(field);

    EXPECT_TRUE(press(vk_a));
    release(vk_a);
    set_modifiers(true, false, false);
    EXPECT_FALSE(press(vk_a));  // Ctrl held: the entry wants no Ctrl
    EXPECT_TRUE(press(vk_b));
    EXPECT_TRUE(press(vk_b));   // repeat, kind 4 set
    // The kind 2 | 4 covers press and repeat but not release.
    EXPECT_FALSE(release(vk_b));
    EXPECT_TRUE(press(vk_c));   // own entries come before the built-in Copy

    // The four events are A, B pressed, B repeated and C. The A press with Ctrl and the release of
    // B add none.
    ASSERT_EQ(delivered.size(), 4u);
    EXPECT_EQ(delivered[0].event_type, event_kind::shortcut_fired);
    EXPECT_EQ(delivered[0].id, 55);
    EXPECT_EQ(delivered[0].type, item_type_toggle);
    EXPECT_EQ(delivered[0].i_value, vk_a);
    EXPECT_EQ(delivered[0].string_id, "sid");
    EXPECT_EQ(delivered[0].a_data, 0.0);
    EXPECT_EQ(delivered[1].id, 900);
    EXPECT_EQ(delivered[1].type, 0);
    EXPECT_EQ(delivered[1].a_data, 1.0);
    EXPECT_EQ(delivered[1].b_data, 0.0);
    EXPECT_EQ(delivered[1].c_data, 0.0);
    EXPECT_EQ(delivered[1].string_id, "sid");
    EXPECT_EQ(delivered[3].id, 901);
    EXPECT_EQ(delivered[3].event_type, event_kind::shortcut_fired);
}

TEST_F(keyboard, ctrl_f4_closes_a_closable_container_ctrl_alt_f4_never_reaches_it) {
    // Closing needs Ctrl alone and a closable container. Adding Alt turns the key into the
    // built-in one, which is used up before any container is asked.
    const struct {
        const char* name;
        bool closable;
        bool ctrl, alt, shift;
        bool closes;
    } cases[] = {
        {"Ctrl+F4", true, true, false, false, true},
        {"Ctrl+F4 on a fixed container", false, true, false, false, false},
        {"Ctrl+Shift+F4", true, true, false, true, false},
        {"Ctrl+Alt+F4 takes a screenshot instead", true, true, true, false, false},
        {"F4 alone", true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        auto* top = add_top("panel", 100);
        top->closable_ = c.closable;
        ui->move_focus(top);
        set_modifiers(c.ctrl, c.alt, c.shift);
        g_current_key_action = key_action_released;
        press(vk_f4);
        // The result of the press is not checked, since the built-in key is used as well. What
        // counts is whether the container is hidden and has sent its closing event.
        EXPECT_EQ(!top->is_visible(), c.closes);
        const auto closed = delivered_of_kind(event_kind::closed);
        ASSERT_EQ(closed.size(), c.closes ? 1u : 0u);
        if (c.closes) {
            EXPECT_EQ(closed[0].id, 100);
            EXPECT_EQ(closed[0].s_value, "panel");
            EXPECT_EQ(closed[0].type, item_type_widget);
        }
        kglui_interface::destroy_instance();
        ui = kglui_interface::instance();
        ui->set_event_callback([this](const event& e) { delivered.push_back(e); });
    }
}

// ---- Title editor ------------------------------------------------------------------------------

TEST_F(keyboard, title_editor_ends_with_the_edited_text_or_on_close) {
    // Two of these end the editing; value_changed stands for an intermediate event and must leave
    // the editor open.
    for (const event_kind::kind ending :
         {event_kind::text_edited, event_kind::popup_closed, event_kind::value_changed}) {
        SCOPED_TRACE(ending);
        delivered.clear();
        auto* top = add_top("Old title", 100);
        top->title_editable_ = true;
        top->open_label_editor();
        ASSERT_NE(top->label_editor_w_, nullptr);
        EXPECT_TRUE(top->title_editing_);
        EXPECT_EQ(ui->get_popup(), top->label_editor_w_.get());
        // Opening the editor shows it as a pop-up and focuses a label filled with the current
        // title, so the focused item is the one that has to send the events.
        auto* editor = dynamic_cast<label*>(ui->get_focused_item());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->get_label(), "Old title");

        if (ending == event_kind::text_edited) {
            event edited;
            edited.event_type = event_kind::text_edited;
            edited.s_value = "New title";
            editor->send_event(edited);
        } else if (ending == event_kind::popup_closed) {
            ui->set_popup(nullptr);
        } else {
            editor->notify(event_kind::value_changed);
        }
        // Checking after the queues have run makes the result independent of whether an event
        // acted at once or had to wait.
        ui->process_event_queues();

        if (ending == event_kind::value_changed) {
            EXPECT_TRUE(top->title_editing_);
            EXPECT_NE(top->label_editor_w_, nullptr);
            // The editor is still open in this case, so it is closed as a pop-up. From here on the
            // same checks hold as for popup_closed, with the old title kept.
            ui->set_popup(nullptr);
            ui->process_event_queues();
        }
        EXPECT_EQ(top->label_editor_w_, nullptr);
        EXPECT_FALSE(top->title_editing_);
        EXPECT_EQ(ui->get_popup(), nullptr);
        // The focus returns to the container whose title was edited, not to null or to the removed
        // editor.
        EXPECT_EQ(ui->get_focused_item(), top);
        EXPECT_EQ(top->get_label(), ending == event_kind::text_edited ? "New title" : "Old title");
        const auto renamed = delivered_of_kind(event_kind::text_edited);
        // The application hears of a rename only when text was confirmed. The event carries the
        // container's id 100, so it needs to know nothing about the editor.
        ASSERT_EQ(renamed.size(), ending == event_kind::text_edited ? 1u : 0u);
        if (ending == event_kind::text_edited) {
            EXPECT_EQ(renamed[0].id, 100);
            EXPECT_EQ(renamed[0].s_value, "New title");
        }
        kglui_interface::destroy_instance();
        ui = kglui_interface::instance();
        ui->set_event_callback([this](const event& e) { delivered.push_back(e); });
    }
}

}  // namespace
}  // namespace kesh::kglui::input_test
