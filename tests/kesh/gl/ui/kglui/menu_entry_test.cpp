// Menu entries: widths from the label and the shortcut, the label cut with
// "...", the shortcut text looked up once, the alternating backgrounds of a
// drop-down, the events of the entries and the copies a menu makes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/menu_toggle.h"
#include "kesh/gl/ui/kglui/sub_menu_toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// Builds menu entries directly, without mouse input, and checks their sizes, shown texts, colours,
// events and copies. Expected widths are measured with the interface's default font and not
// written as fixed numbers, so the tests hold for any font that loads. An entry finds its shortcut
// by its id while it is constructed, so a test must register the shortcut first if the entry is to
// show it. Sent events pile up until take_events() collects them.
constexpr int vk_s = 0x53;
// Used without Ctrl it gives the text "F1 ", whose trailing space counts in the width of an entry.
constexpr int vk_f1 = 0x70;

class menu_entry_test : public widget_test {
protected:
    int text_width(const std::string& text) {
        return font_manager::instance().text_width(text, ui()->get_default_font());
    }
    int line_height() { return font_manager::instance().line_height(ui()->get_default_font()); }
    // An entry shows the shortcut whose action equals its id, so action is the id of the entry
    // meant.
    void add_global_shortcut(int key, bool ctrl, int action) {
        ui()->add_shortcut(shortcut(key, ctrl, false, false, action, shortcut_on_press));
    }
};

TEST_F(menu_entry_test, widths_follow_the_label_and_the_shortcut) {
    // Without a font the texts would measure 0 and the width checks would prove nothing.
    ASSERT_GT(line_height(), 0) << "no font";
    add_global_shortcut(vk_s, true, 3);
    add_global_shortcut(vk_f1, false, 10);
    const std::string long_label = "Export every device of the current filter group";
    // Makes sure that the long label really exceeds the 120 floor; otherwise its row would test
    // the same case as "Quit".
    ASSERT_GT(text_width(long_label) + 8, 120);

    struct expectation {
        std::string label;
        int id;
        int width;
        std::string shortcut_text;
    };
    // Ids 3 and 10 have a shortcut and 4 has none. A label 200 wide gives 208 alone, and 280 with
    // a shortcut 40 wide, as 200 + 40 + 40.
    const std::vector<expectation> buttons = {
        {"Quit", 4, 120, ""},                                      // no shortcut: the 120 floor
        {long_label, 4, text_width(long_label) + 8, ""},          // label + 8 above the floor
        {long_label, 3, text_width(long_label) + text_width("Ctrl+S") + 40, "Ctrl+S"},
        {"About", 10, std::max(120, text_width("About") + text_width("F1 ") + 40), "F1 "},
    };
    for (const expectation& e : buttons) {
        menu_button entry(e.label, e.id);
        EXPECT_EQ(entry.get_width(), e.width) << e.label << " " << e.id;
        EXPECT_EQ(entry.shortcut_text_, e.shortcut_text);
        EXPECT_EQ(entry.shortcut_size_.x(), e.shortcut_text.empty() ? 0 : text_width(e.shortcut_text));
        EXPECT_EQ(entry.get_display_label(), e.label);
        // Holds the size of the text itself, without the padding or the floor that go into the
        // entry's width.
        EXPECT_EQ(entry.label_size_, (vector2i{text_width(e.label), line_height()}));
        EXPECT_FALSE(entry.af_);
    }

    // A toggle has no floor.
    menu_toggle plain("Log", 4, false);
    // A short label shows the difference from a button, which would be 120 wide here.
    EXPECT_EQ(plain.get_width(), text_width("Log") + 8);
    menu_toggle with_shortcut("Save", 3, true);
    EXPECT_EQ(with_shortcut.get_width(), text_width("Save") + text_width("Ctrl+S") + 40);
    EXPECT_EQ(with_shortcut.shortcut_text_, "Ctrl+S");
    EXPECT_TRUE(with_shortcut.checked_);
    EXPECT_FALSE(with_shortcut.af_);
}

TEST_F(menu_entry_test, the_shortcut_text_is_looked_up_once_when_the_entry_is_built) {
    // Both are built before the shortcut exists and must stay without it, text and width alike,
    // after it is added.
    menu_button early("Save", 3);
    menu_toggle early_toggle("Save", 3, false);
    add_global_shortcut(vk_s, true, 3);
    menu_button late("Save", 3);
    EXPECT_EQ(early.shortcut_text_, "");
    EXPECT_EQ(early.get_width(), 120);
    EXPECT_EQ(early_toggle.shortcut_text_, "");
    EXPECT_EQ(late.shortcut_text_, "Ctrl+S");

    // A later shortcut of the same action does not replace the first.
    add_global_shortcut(vk_f1, false, 3);
    // Two shortcuts now lead to action 3, and the one registered first wins.
    menu_button later("Save", 3);
    EXPECT_EQ(later.shortcut_text_, "Ctrl+S");

    // The bar's entries have no id and never show a shortcut, even one whose
    // action is invalid_id.
    add_global_shortcut(vk_f1, true, invalid_id);
    // An id of invalid_id would match the shortcut just added, so the lookup has to be left out
    // for these entries.
    sub_menu_toggle bar_entry("File");
    EXPECT_EQ(bar_entry.shortcut_text_, "");
    EXPECT_EQ(bar_entry.get_width(), text_width("File") + 8);
    EXPECT_FALSE(bar_entry.checked_);
    // Stays at -1 until a menu bar takes the entry in and numbers it.
    EXPECT_EQ(bar_entry.sub_menu_index_, -1);
}

TEST_F(menu_entry_test, a_label_wider_than_the_entry_is_cut_and_ends_in_dots) {
    ASSERT_GT(line_height(), 0) << "no font";
    const std::string label = "Remove every selected device";
    const int dots = text_width("...");
    for (int width : {40, 60, 90}) {
        menu_button entry(label, 4);
        // Resizing cuts the label anew and may go below the 120 floor, which applies only when the
        // button is built.
        entry.set_size(width, 16);
        const std::string& shown = entry.get_display_label();
        ASSERT_GE(shown.size(), 3u) << width;
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        const std::string kept = shown.substr(0, shown.size() - 3);
        // What is left must be the start of the label, cut at the end and nowhere else.
        EXPECT_EQ(label.compare(0, kept.size(), kept), 0) << shown;
        // As many characters as leave 4 pixels of room, and not one more.
        EXPECT_LT(text_width(kept) + dots, width - 4) << width;
        EXPECT_GE(text_width(label.substr(0, kept.size() + 1)) + dots, width - 4) << width;
        EXPECT_EQ(entry.label_size_.x(), text_width(kept) + dots);
        EXPECT_EQ(entry.get_width(), width);
    }

    // Too narrow for the dots themselves: no label at all.
    menu_toggle narrow(label, 4, false);
    // The room is then exactly as wide as the dots, and the comparison is strict, so even the dots
    // without any letter do not fit.
    narrow.set_size(dots + 4, 16);
    EXPECT_EQ(narrow.get_display_label(), "");
    EXPECT_EQ(narrow.label_size_.x(), 0);

    // A label that fits is shown whole.
    menu_button fits("Quit", 4);
    fits.set_size(60, 16);
    EXPECT_EQ(fits.get_display_label(), "Quit");
}

TEST_F(menu_entry_test, backgrounds_alternate_among_visible_entries_across_separators) {
    contextual_menu drop_down("File", 2);
    drop_down.add_menu_button(menu_button("Open", 20));
    drop_down.add_separator();
    drop_down.add_menu_button(menu_button("Save", 21));
    drop_down.add_separator();
    drop_down.add_separator();
    drop_down.add_menu_button(menu_toggle("Autosave", 22, true));
    drop_down.add_menu_button(menu_button("Hidden", 23));
    drop_down.add_menu_button(menu_button("Quit", 24));
    // Leaves out the separators, so the indices below are 0 Open, 1 Save, 2 Autosave, 3 Hidden and
    // 4 Quit.
    std::vector<item*> entries;
    for (item* child : drop_down.items_w_->items_)
        if (child->get_type() != item_type_line) entries.push_back(child);
    ASSERT_EQ(entries.size(), 5u);
    // Hidden must not use up a colour: Quit becomes the fourth visible entry and is light, whereas
    // counting Hidden would make it dark.
    entries[3]->set_visible(false);

    const colour4d dark = kglui_background_colour_1;
    const colour4d light = kglui_background_colour_2;
    EXPECT_EQ(alternate_row_colour(*entries[0]), dark);
    // Counting the separator before Save would put it at place 2 and make it dark like Open.
    EXPECT_EQ(alternate_row_colour(*entries[1]), light);
    EXPECT_EQ(alternate_row_colour(*entries[2]), dark);
    EXPECT_EQ(alternate_row_colour(*entries[4]), light);

    // Without a parent, or not among the parent's children: the dark grey.
    menu_button alone("Alone", 30);
    EXPECT_EQ(alternate_row_colour(alone), dark);
}

TEST_F(menu_entry_test, entries_send_their_events_with_the_caller) {
    menu_button save("Save", 3);
    save.set_string_id("file.save");
    // The arguments name the caller, the item for which the menu was opened, and not the entry.
    save.send_menu_event(42, "cell 7");
    menu_toggle log("Log", 8, false);
    log.checked_ = true;
    // Having no caller is a valid case: the event is sent all the same, with invalid_id as the
    // caller.
    log.send_menu_event(invalid_id, "");
    sub_menu_toggle bar_entry("View");
    bar_entry.sub_menu_index_ = 1;
    bar_entry.checked_ = true;
    bar_entry.send_value_event();
    bar_entry.send_menu_event(5, "x");

    const std::vector<event> sent = take_events();
    // The bar entry's own events carry invalid_id or its index; only the
    // index one reaches the application.
    ASSERT_EQ(sent.size(), 3u);
    // A button reports the caller twice, as the event's value and in the caller fields, so a
    // receiver may read either.
    EXPECT_EQ(sent[0].type, item_type_menu_button);
    EXPECT_EQ(sent[0].event_type, event_kind::clicked);
    EXPECT_EQ(sent[0].id, 3);
    EXPECT_EQ(sent[0].string_id, "file.save");
    EXPECT_EQ(sent[0].i_value, 42);
    EXPECT_EQ(sent[0].caller_id, 42);
    EXPECT_EQ(sent[0].s_value, "cell 7");
    EXPECT_EQ(sent[0].caller_string_id, "cell 7");

    EXPECT_EQ(sent[1].type, item_type_menu_toggle);
    EXPECT_EQ(sent[1].event_type, event_kind::value_changed);
    EXPECT_EQ(sent[1].id, 8);
    // For a toggle the value is its checked state, set by hand above.
    EXPECT_TRUE(sent[1].b_value);
    EXPECT_EQ(sent[1].caller_id, invalid_id);

    EXPECT_EQ(sent[2].type, item_type_sub_menu_toggle);
    EXPECT_EQ(sent[2].event_type, event_kind::value_changed);
    // The bar's entry has no id, so its event carries sub_menu_index_ instead, here 1.
    EXPECT_EQ(sent[2].id, 1);
    EXPECT_TRUE(sent[2].b_value);
}

TEST_F(menu_entry_test, a_copy_keeps_the_settings_and_starts_without_parent_or_drawing) {
    add_global_shortcut(vk_s, true, 3);
    widget holder("", invalid_id, true, false, true);
    auto* original = new menu_button("Save", 3);
    original->set_string_id("s");
    original->highlighted_ = true;
    original->set_enabled(false);
    // Pretends that the original has been drawn already, so that a copy which took over the
    // drawing state would be noticed.
    original->initialised_ = true;
    original->set_draw_ranges(0, draw_range{0, 4, 5});
    holder.add_item(original);

    // The menus take entries in this way: the caller passes a temporary and the menu keeps a copy,
    // so settings made before adding must survive.
    menu_button copy(*original);
    EXPECT_EQ(copy.get_label(), "Save");
    EXPECT_EQ(copy.get_id(), 3);
    EXPECT_EQ(copy.get_string_id(), "s");
    EXPECT_EQ(copy.shortcut_text_, "Ctrl+S");
    EXPECT_EQ(copy.shortcut_size_, original->shortcut_size_);
    EXPECT_TRUE(copy.highlighted_);
    EXPECT_FALSE(copy.is_enabled());
    EXPECT_EQ(copy.get_size(), original->get_size());
    // The copy belongs to nobody until it is added somewhere; with the parent copied it would
    // point to a widget that does not list it.
    EXPECT_EQ(copy.get_parent(), nullptr);
    // The draw ranges describe the original's geometry, so the copy must start without them and be
    // set up afresh.
    EXPECT_FALSE(copy.initialised_);
    EXPECT_TRUE(copy.get_draw_ranges(0).empty());
    EXPECT_EQ(copy.geometry_.count(), 0);
    // Copying must not add the new entry to the original's parent either.
    EXPECT_EQ(holder.items_.size(), 1u);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
