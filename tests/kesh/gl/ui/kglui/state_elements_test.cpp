// The state elements of the widget classes: each class written and read
// back into a new object gives the same text and the same values; the
// classes' own reader rules (the button's bare item element, combo entries,
// label lines, list entries and selections).

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/color_picker.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/slider_ltc.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/time_bar_widget.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/gl/ui/kglui/widget_gl.h"
#include "state_test_support.h"
#include "support/log_capture.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using state_elements_test = widget_test;

// The size test has to come first. The sizes are unsigned, so for a shorter text the subtraction
// would wrap to a huge position and compare would throw std::out_of_range. With "abc" and "bc" it
// compares the 2 characters from position 1. An empty end matches any text.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Writes, reads into `fresh` and writes again: both texts must agree.
template <typename T>
std::string round_trip(const T& original, T& fresh) {
    // Comparing the two texts catches a field that is written but not read back, provided `fresh`
    // starts with another value for it. A field missing from the writer would still pass, so the
    // tests also check fields directly. The text returned is the one from the original, which lets
    // a caller test the exact format.
    const std::string text = state_text(original);
    read_text(fresh, text);
    // EXPECT rather than ASSERT, so after a mismatch the caller still gets the text and its own
    // field checks still run.
    EXPECT_EQ(state_text(fresh), text);
    return text;
}

// Goes with expect_common_fields: a value changed here must be changed there too. The string id
// holds a space and a line break, so a reader that took one word or one line would lose part of
// it. The colour parts are exact binary fractions, so they pass through decimal text unchanged.
void set_common_fields(item& i) {
    i.set_id(42);
    i.set_string_id("sid one\ntwo");
    i.tooltip_ = "tip";
    i.enabled_flag_ = false;
    i.accepts_drop_ = true;
    i.confirm_ = true;
    i.confirm_text_ = "Sure?";
    i.colour_ = colour4d{0.5, 0.25, 1.0, 0.75};
    i.auto_colours_ = false;
    i.placement_ = placement_bottom_right;
    i.position_ = vector2i{3, 4};
}

// Exact comparisons are fine here, even for the colour, because the values set have short, exact
// decimal forms. The id expected is 42, which replaces the one given to the constructor, so an
// object that was never read into fails at the first check.
void expect_common_fields(const item& i) {
    EXPECT_EQ(i.get_id(), 42);
    EXPECT_EQ(i.get_string_id(), "sid one\ntwo");
    EXPECT_EQ(i.tooltip_, "tip");
    EXPECT_FALSE(i.enabled_flag_);
    EXPECT_TRUE(i.accepts_drop_);
    EXPECT_TRUE(i.confirm_);
    EXPECT_EQ(i.confirm_text_, "Sure?");
    EXPECT_EQ(i.colour_, (colour4d{0.5, 0.25, 1.0, 0.75}));
    EXPECT_FALSE(i.auto_colours_);
    EXPECT_EQ(i.placement_, placement_bottom_right);
    EXPECT_EQ(i.position_, (vector2i{3, 4}));
}

// Each class gets its own block with an original and a `back` object built from other arguments,
// so what the checks find in `back` has to come from the text.
TEST_F(state_elements_test, plain_items_round_trip) {
    {
        button b("Press", 1);
        set_common_fields(b);
        b.action_on_mouse_down_ = true;
        b.send_event_on_button_hold_ = true;
        // The label differs from "Press" and no check below names it, so a lost label shows up
        // through the text comparison in round_trip.
        button back("default button", invalid_id);
        round_trip(b, back);
        expect_common_fields(back);
        EXPECT_TRUE(back.action_on_mouse_down_);
        EXPECT_TRUE(back.send_event_on_button_hold_);
    }
    {
        toggle t("Flag", 1, true);
        set_common_fields(t);
        t.action_on_mouse_down_ = true;
        t.editable_ = true;
        // Built with the value false, so the true expected below can only come from the value tag.
        toggle back("", invalid_id, false);
        const std::string text = round_trip(t, back);
        expect_common_fields(back);
        EXPECT_TRUE(back.get_value());
        EXPECT_TRUE(back.action_on_mouse_down_);
        EXPECT_TRUE(back.editable_);
        // Fixes the order of the toggle's own tags and the exact white space: a line break after
        // the inner item, single spaces between the tags. A field added to the end of the toggle
        // element has to be added here as well.
        EXPECT_TRUE(ends_with(text, "</item>\n </toggle_item> <value> 1 </value> <action_on_mouse_down> 1 "
                                    "</action_on_mouse_down> <editable> 1 </editable> </toggle>\n"));
    }
    {
        // The 17 is the custom id, which is separate from the item id: set_common_fields changes
        // the latter to 42 and must leave 17 alone.
        list_item e("Entry", 17);
        set_common_fields(e);
        e.value_ = true;
        list_item back("", -1);
        const std::string text = round_trip(e, back);
        expect_common_fields(back);
        EXPECT_EQ(back.get_custom_id(), 17);
        EXPECT_TRUE(back.get_value());
        // The 39 characters are 12 for the list_item tag and its line break, 19 for
        // list_item_toggle and its line break, and 8 for the toggle tag. An entry therefore holds
        // a whole toggle element, and its value travels inside that.
        EXPECT_EQ(text.substr(0, 39), "<list_item>\n<list_item_toggle>\n<toggle>");
        // The custom id stands on a line of its own, unlike the toggle's values, which share a
        // line with their tags.
        EXPECT_TRUE(ends_with(text, "</toggle>\n\n</list_item_toggle>\n<custom_id>\n17\n</custom_id>\n</list_item>\n"));
    }
    {
        line l("", 1);
        set_common_fields(l);
        l.vertical_ = true;
        // 2.5 is exact in a float, so it is written as 2.5 without stray digits and the text below
        // can be matched literally.
        l.line_width_ = 2.5f;
        l.manipulable_ = true;
        line back("", invalid_id);
        const std::string text = round_trip(l, back);
        expect_common_fields(back);
        EXPECT_TRUE(back.vertical_);
        EXPECT_FLOAT_EQ(back.line_width_, 2.5f);
        EXPECT_TRUE(back.manipulable_);
        EXPECT_NE(text.find(" </line_item> <vertical> 1 </vertical> <line_width> 2.5 </line_width> "
                            "<manipulable> 1 </manipulable> </line>\n"),
                  std::string::npos);
    }
    {
        icon i("pic", 1);
        set_common_fields(i);
        icon back("", invalid_id);
        const std::string text = round_trip(i, back);
        expect_common_fields(back);
        // 7 characters for the icon tag with its line break and 11 for icon_item. The next check
        // shows the icon element closing straight after icon_item, so an icon writes no fields
        // beyond the common ones.
        EXPECT_EQ(text.substr(0, 18), "<icon>\n<icon_item>");
        EXPECT_TRUE(ends_with(text, "</item>\n </icon_item> </icon>\n"));
    }
}

TEST_F(state_elements_test, slider_round_trips_and_rebuilds_its_value_text) {
    // 12.5 lies both in this range and in the 0 to 100 that `back` starts with. The time code and
    // two axis sliders below cover a value outside the old range.
    slider s("Gain", 1, 12.5, -10.0, 40.0);
    set_common_fields(s);
    s.slider_precision_ = 3;
    s.slider_edit_precision_ = 4;
    s.vertical_ = true;
    s.show_value_ = false;
    s.editable_ = false;
    slider back("", invalid_id, 0.0, 0.0, 100.0);
    const std::string text = round_trip(s, back);
    expect_common_fields(back);
    EXPECT_DOUBLE_EQ(back.get_value(), 12.5);
    EXPECT_DOUBLE_EQ(back.get_min_value(), -10.0);
    EXPECT_DOUBLE_EQ(back.get_max_value(), 40.0);
    EXPECT_EQ(back.slider_precision_, 3);
    EXPECT_EQ(back.slider_edit_precision_, 4);
    EXPECT_TRUE(back.vertical_);
    EXPECT_FALSE(back.show_value_);
    EXPECT_FALSE(back.editable_);
    // The element has no tag for the value text, so the reader must build it from the value and
    // the precision just read: 12.5 with 3 decimals gives 12.500. It does so even though
    // show_value is 0.
    EXPECT_NE(back.get_value_text().find("12.500"), std::string::npos);
    // Covers the slider's whole run of own tags in order, from the end of the inner item to the
    // closing tag, so a new, renamed or moved tag fails here.
    EXPECT_NE(text.find(" </slider_item> <value> 12.5 </value> <min_value> -10 </min_value> <max_value> 40 "
                        "</max_value> <slider_precision> 3 </slider_precision> <slider_edit_precision> 4 "
                        "</slider_edit_precision> <vertical> 1 </vertical> <show_value> 0 </show_value> "
                        "<editable> 0 </editable> </slider>\n"),
              std::string::npos);
}

TEST_F(state_elements_test, combo_entries_and_selection) {
    combo c("tip", 1);
    set_common_fields(c);
    c.add_entry({"first entry", 10});
    // An empty name must still count as an entry. If the reader dropped it, "third" would move to
    // index 1 and the selected index 2 would point past the end.
    c.add_entry({"", 11});
    c.add_entry({"third", 12});
    c.set_selected_index(2);
    // Differs from the selected index 2, so a reader that mixed up the two tags would be noticed.
    c.highlighted_ = 1;
    combo back("", invalid_id);
    // Reading must replace the entries, not add to them: with "stale" kept there would be 4
    // instead of 3, and each index would be off by one.
    back.add_entry({"stale", 1});
    const std::string text = round_trip(c, back);
    expect_common_fields(back);
    ASSERT_EQ(back.entry_count(), 3);
    EXPECT_EQ(back.get_entry(0)->name, "first entry");
    EXPECT_EQ(back.get_entry(1)->name, "");
    EXPECT_EQ(back.get_entry(2)->id, 12);
    EXPECT_EQ(back.get_selected_index(), 2);
    EXPECT_EQ(back.highlighted_, 1);
    // The name stands between line breaks, which lets "first entry" keep its space and an empty
    // name stay readable. The id follows in the same ci element, and the next entry begins right
    // after it.
    EXPECT_NE(text.find(" </combo_item> <ci> <name>\nfirst entry\n</name>\n<id> 10 </id> </ci> <ci> "),
              std::string::npos);
    EXPECT_NE(text.find("</ci> <selected> 2 </selected> <highlighted> 1 </highlighted> </combo>\n"), std::string::npos);

    // No entries: none after reading, and the selection stays as read.
    combo empty("", invalid_id);
    // Gives the reader something to remove: an element without any ci must still clear the list.
    empty.add_entry({"old", 1});
    read_text(empty, "<combo> <selected> 4 </selected> </combo>");
    EXPECT_EQ(empty.entry_count(), 0);
    EXPECT_EQ(empty.get_selected_index(), 4);
    // Index 4 with no entries must give an empty name, not a read past the end of the entries.
    EXPECT_EQ(empty.selected_entry_name(), "");
}

TEST_F(state_elements_test, label_lines) {
    label l("one", 1);
    set_common_fields(l);
    l.editable_ = true;
    l.text_mode_ = 2;
    // set_text splits at the line break, which gives the two lines that the ASSERT below requires
    // before they are indexed.
    l.set_text("first\nsecond");
    ASSERT_EQ(l.get_lines().size(), 2u);
    label back("", invalid_id);
    const std::string text = round_trip(l, back);
    EXPECT_EQ(back.get_id(), 42);
    EXPECT_TRUE(back.editable_);
    EXPECT_EQ(back.text_mode_, 2);
    ASSERT_EQ(back.get_lines().size(), 2u);
    EXPECT_EQ(back.get_lines()[0].label_string_, "first");
    EXPECT_EQ(back.get_lines()[1].label_string_, "second");
    // The width is compared with the one measured for the original line, since no fixed number is
    // known to the test. The expected text below takes its width from the label for the same
    // reason.
    EXPECT_EQ(back.get_lines()[1].width, l.get_lines()[1].width);
    std::ostringstream group;
    group << "<label_info_item>\n\n<label_name>\nfirst\n</label_name>\n\n<label_width>\n"
          << l.get_lines()[0].width << " </label_width> </label_info_item>\n";
    EXPECT_NE(text.find(" </label_item> <editable> 1 </editable> " + group.str()), std::string::npos);
    // The text mode comes after the last line group, while the editable flag comes before the
    // first one.
    EXPECT_TRUE(ends_with(text, "</label_info_item>\n<text_mode> 2 </text_mode> </label>\n"));

    // A label element without lines leaves one empty line.
    label none("x", 2);
    // The label starts with "x", so the single empty line expected shows that the old text was
    // dropped.
    read_text(none, "<label> <editable> 0 </editable> </label>");
    ASSERT_EQ(none.get_lines().size(), 1u);
    EXPECT_EQ(none.get_lines()[0].label_string_, "");
}

TEST_F(state_elements_test, button_reads_a_bare_item_element_and_keeps_its_flags) {
    button b("b", 1);
    // Both flags are set to true while the text says 0 for this one, so a reader that went on past
    // the item element would turn it off.
    b.action_on_mouse_down_ = true;
    b.send_event_on_button_hold_ = true;
    std::istringstream in("<item> <id> 9 </id> <la>\nnew\n</la>\n</item> <action_on_mouse_down> 0 </action_on_mouse_down>");
    b.read_state(in);
    EXPECT_EQ(b.get_id(), 9);
    EXPECT_EQ(b.get_label(), "new");
    EXPECT_TRUE(b.action_on_mouse_down_);
    EXPECT_TRUE(b.send_event_on_button_hold_);
    // Extraction skips white space and takes one word, so getting the opening tag whole shows that
    // read_state stopped right behind the closing item tag. An enclosing reader depends on that to
    // go on with its own tags.
    std::string next;
    in >> next;
    EXPECT_EQ(next, "<action_on_mouse_down>");
}

TEST_F(state_elements_test, widget_classes_write_the_widget_element) {
    widget w("w", 1, true, true, false);
    w.add_item(new button("b", 2));
    // Built with false where `w` has true for its fourth argument, so the visible bar expected
    // below comes from the text.
    widget back("", invalid_id, true, false, false);
    const std::string text = round_trip(w, back);
    EXPECT_EQ(back.items_.size(), 1u);
    EXPECT_TRUE(back.bar_visible_);

    // A bare container element is read into the widget.
    widget bare("", invalid_id, true, false, false);
    // The cut removes what stands before the container tag but leaves the outer closing tags at
    // the end of the stream. The reader must take the id and the child from the container element
    // in spite of them.
    std::istringstream in(text.substr(text.find("<container>")));
    bare.read_state(in);
    EXPECT_EQ(bare.get_id(), 1);
    EXPECT_EQ(bare.items_.size(), 1u);

    // Pop-ups and message boxes have no element of their own.
    popup_widget popup(nullptr);
    // The 9 characters include the closing bracket and the line break, so a longer tag such as
    // widget_gl would not match.
    EXPECT_EQ(state_text(popup).substr(0, 9), "<widget>\n");
    message_box box("Title", "Text", 5, vector2i{0, 0}, true, message_box_button("OK", 1));
    EXPECT_EQ(state_text(box).substr(0, 9), "<widget>\n");

    widget_gl gl("g", 3, true, false, false);
    gl.add_item(new label("l", 4));
    widget_gl gl_back("", invalid_id, true, false, false);
    const std::string gl_text = round_trip(gl, gl_back);
    // 12 characters for the widget_gl tag with its line break and 18 for container_widget: the
    // class wraps the container data in its own element instead of using the plain widget one.
    EXPECT_EQ(gl_text.substr(0, 30), "<widget_gl>\n<container_widget>");
    EXPECT_TRUE(ends_with(gl_text, "</container>\n </container_widget> </widget_gl>\n"));
    EXPECT_EQ(gl_back.items_.size(), 1u);

    // As a child, each comes back as its class.
    widget holder("h", 1, true, false, false);
    holder.add_item(new widget_gl("g", 5, true, false, false));
    widget holder_back("", invalid_id, true, false, false);
    round_trip(holder, holder_back);
    ASSERT_EQ(holder_back.items_.size(), 1u);
    // The type number tells a GL widget from a plain widget, which would also hold the id and the
    // children, so counting the items alone would not show a wrong class.
    EXPECT_EQ(holder_back.items_[0]->get_type(), item_type_widget_gl);
}

// A GL widget's client area is its size less the margins and the title bar.
// A widget smaller than that has an empty client area, never a negative one:
// a negative extent would draw the texture mirrored outside the widget, and
// the content size written would read back as 0, so the text written from
// the read widget would differ.
TEST_F(state_elements_test, gl_widget_smaller_than_its_margins_has_an_empty_client_area) {
    struct case_t {
        int margin;
        bool title_bar;
        vector2i size;
    };
    // Before the bar is taken off, the first case leaves 39 - 4 = 35 by 2 - 4 = -2, so its height
    // must become 0. The second leaves 6 - 10 = -4 by 30 - 10 = 20, so its width must. The last
    // leaves 35 by 16 and shows that the limit does not touch sizes that fit.
    const case_t cases[] = {
        {2, false, {39, 2}},   // taller margins than the widget
        {5, false, {6, 30}},   // wider margins than the widget
        {0, true, {200, 3}},   // a title bar taller than the widget
        {2, false, {39, 20}},  // fits: the client area as computed
    };
    for (const case_t& c : cases) {
        // The checks fail at the same lines for each case, so the trace adds the case's numbers to
        // the message.
        SCOPED_TRACE(testing::Message() << "margin " << c.margin << ", title bar " << c.title_bar << ", size "
                                        << c.size.x() << " " << c.size.y());
        widget_gl gl("g", 3, true, c.title_bar, false);
        gl.set_margin(c.margin);
        gl.size_ = c.size;  // as the item element sets it, below the minimum size
        // Assigning size_ does no layout by itself, so the client area has to be worked out again
        // here before it is read.
        gl.update_size();
        const vector2i client = gl.get_content_size();
        // The bar height is asked of the widget, so the expectation holds with and without a title
        // bar and does not depend on a fixed height.
        const int bar = gl.get_bar_size().y();
        EXPECT_EQ(client.x(), std::max(0, c.size.x() - 2 * c.margin));
        EXPECT_EQ(client.y(), std::max(0, c.size.y() - 2 * c.margin - bar));

        widget_gl back("", invalid_id, true, false, false);
        round_trip(gl, back);
        EXPECT_EQ(back.get_content_size(), client);
    }

    // The same from a text: laid out at 39 x 2 when its child is in, then a
    // second container element takes the child away without a new layout.
    widget_gl read("", invalid_id, true, false, false);
    read_text(read,
              "<widget_gl> <container_widget> <container> <ci> <item> <si> 39 2 </si> </item> </ci> "
              "<eo> 2 </eo> <ii> <button> </button> </ii> </container> </container_widget> "
              "<container_widget> <container> </container> </container_widget> </widget_gl>");
    // The width is 39 - 2 * 2 = 35; the height would be 2 - 2 * 2 = -2 and is held at 0. The
    // second container element leaves this result in place, so the text written next carries it.
    EXPECT_EQ(read.get_content_size(), (vector2i{35, 0}));
    widget_gl back("", invalid_id, true, false, false);
    round_trip(read, back);
}

// Nothing here keeps the new object, so the caller must hand it on; the calls below pass it
// straight to insert_entry. The number is the custom id, not the item id.
list_item* entry(const std::string& name, int custom_id) { return new list_item(name, custom_id); }

TEST_F(state_elements_test, list_entries_and_selection_come_back) {
    list l("list", 1, true, false, false);
    l.insert_entry(entry("alpha", 100), 0, 0);
    l.insert_entry(entry("beta", 101), 1, 0);
    l.insert_entry(entry("gamma", 102), 2, 0);
    // The mode is set before the selecting, because two rows are to be selected at once.
    // select_only(1) makes row 1 the current one, and select_index(2) adds row 2 without moving
    // the current index, as the checks on `back` show.
    l.set_selection_mode(list_selection_multiple);
    l.select_only(1);
    l.select_index(2);
    l.set_editable(true);
    l.items_draggable_ = true;
    l.allow_internal_drops_ = true;
    list back("", invalid_id, true, false, false);
    const std::string text = round_trip(l, back);
    ASSERT_EQ(back.entry_count(), 3);
    EXPECT_EQ(back.get_list_item(0)->get_label(), "alpha");
    EXPECT_EQ(back.get_list_item(2)->get_custom_id(), 102);
    EXPECT_EQ(back.get_current_index(), 1);
    EXPECT_TRUE(back.is_selected(1));
    EXPECT_TRUE(back.is_selected(2));
    EXPECT_FALSE(back.is_selected(0));
    // set_editable was called on the list, but the check is on an entry: the flag must be passed
    // down and must come back in the entry's own element.
    EXPECT_TRUE(back.get_list_item(0)->editable_);
    EXPECT_TRUE(back.items_draggable_);
    EXPECT_TRUE(back.allow_internal_drops_);
    // Rows are widgets holding the list button and the entry.
    EXPECT_NE(text.find("<ii> <widget>\n"), std::string::npos);
    EXPECT_NE(text.find("<ii> <button>\n"), std::string::npos);
    EXPECT_NE(text.find("<ii> <list_item>\n"), std::string::npos);
    // Mode 2 is how list_selection_multiple is written. The selected tag holds just the current
    // index 1; the full selection follows in the msi tags.
    EXPECT_NE(text.find(" </list_container> <selected> 1 </selected> <selection_mode> 2 </selection_mode> "),
              std::string::npos);
    // One msi tag per selected row, in row order and last in the element. The number runs straight
    // into its closing tag, without the space that the other tags have, so a reader splitting at
    // white space would not get a plain number.
    EXPECT_NE(text.find("<msi> 1</msi> <msi> 2</msi> </list>\n"), std::string::npos);

    // Entries keep working: a click on one goes through the list.
    EXPECT_EQ(back.get_list_item(1)->get_parent(), back.get_row(1));
}

TEST_F(state_elements_test, a_list_that_takes_no_focus_hands_that_to_every_row_and_keeps_it_when_read) {
    // A list's flag reaches its entries, their rows and arrows, as new
    // entries get it; read back, the rows follow the list, so the text
    // written again is the same.
    list l("list", 1, true, false, false);
    l.insert_entry(entry("alpha", 100), 0, 0);
    l.insert_entry(entry("beta", 101), 1, 0);
    // Called after the entries went in, so the list has to pass the flag to rows that already
    // exist.
    l.set_af(false);
    // ASSERT_NE needs a function returning void, which this lambda is. On a null row it leaves the
    // lambda but not the test, so the later calls still run.
    const auto parts_follow = [](list& which, bool af) {
        for (int i = 0; i < which.entry_count(); ++i) {
            container* row = which.get_row(i);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->af_, af) << "row " << i;
            for (item* part : row->items_) EXPECT_EQ(part->af_, af) << "row " << i;
        }
    };
    parts_follow(l, false);
    // Built like `l` but without the set_af call, so the flag seen on its rows comes from reading.
    list back("", invalid_id, true, false, false);
    const std::string text = round_trip(l, back);
    parts_follow(back, false);
    list again("", invalid_id, true, false, false);
    // A second generation: the text of the list that was read must equal the first text, so
    // repeated saving and loading does not drift.
    EXPECT_EQ(round_trip(back, again), text);
}

TEST_F(state_elements_test, list_reader_rules) {
    // The list element is left open on purpose, so each block can add its own tags and the closing
    // one. Both entries stand directly in the container, without a row widget around them, and the
    // reader must still count them as rows 0 and 1, with custom ids 5 and 6.
    const std::string entries =
        "<list> <list_container> <container> "
        "<ii> <list_item> <list_item_toggle> <toggle> <toggle_item> <item> <la>\nzero\n</la>\n</item> </toggle_item> "
        "</toggle> </list_item_toggle> <custom_id> 5 </custom_id> </list_item> </ii> "
        "<ii> <list_item> <list_item_toggle> <toggle> <toggle_item> <item> <la>\none\n</la>\n</item> </toggle_item> "
        "</toggle> </list_item_toggle> <custom_id> 6 </custom_id> </list_item> </ii> "
        "</container> </list_container> ";
    {
        list l("", invalid_id, true, false, false);
        // Without a selection_mode tag the selected tag takes effect. The next block adds mode 0
        // to the same text and the current index becomes -1.
        read_text(l, entries + "<selected> 1 </selected> </list>");
        ASSERT_EQ(l.entry_count(), 2);
        EXPECT_EQ(l.get_list_item(0)->get_label(), "zero");
        EXPECT_EQ(l.get_list_item(1)->get_custom_id(), 6);
        EXPECT_EQ(l.get_current_index(), 1);
    }
    {
        // Mode 0 without msi: nothing selected, whatever selected held.
        list l("", invalid_id, true, false, false);
        read_text(l, entries + "<selected> 1 </selected> <selection_mode> 0 </selection_mode> </list>");
        EXPECT_TRUE(l.get_selected_items().empty());
        EXPECT_EQ(l.get_current_index(), -1);
    }
    {
        // msi after the mode still selects, and twice selects once.
        list l("", invalid_id, true, false, false);
        // Row 7 does not exist among two entries and must be passed over. The one item left is row
        // 1, the entry with custom id 6.
        read_text(l, entries + "<selection_mode> 0 </selection_mode> <msi> 1</msi> <msi> 1</msi> <msi> 7</msi> </list>");
        ASSERT_EQ(l.get_selected_items().size(), 1u);
        EXPECT_EQ(l.get_selected_items()[0]->get_custom_id(), 6);
    }
    {
        // An entry's own value follows the list's selection, in any order of tags.
        list l("", invalid_id, true, false, false);
        std::string selected_entry = entries;
        const std::string value_tag = "</toggle_item> <value> 1 </value> </toggle>";
        // 24 is the length of the text searched for: 14 for the first tag, one space and 9 for the
        // second. find stops at the first match, so only the entry "zero" gets the value 1.
        selected_entry.replace(selected_entry.find("</toggle_item> </toggle>"), 24, value_tag);
        // substr(7) drops the opening list tag and its space, so the msi tag can stand before the
        // rows it refers to. Neither that tag nor the value 1 inside the first entry may leave
        // anything selected.
        read_text(l, "<list> <msi> 1</msi> " + selected_entry.substr(7) + "</list>");
        ASSERT_EQ(l.entry_count(), 2);
        EXPECT_FALSE(l.get_list_item(0)->get_value());
        EXPECT_FALSE(l.get_list_item(1)->get_value());
        EXPECT_TRUE(l.get_selected_items().empty());
    }
    {
        // The values act before one layout at the end: an empty list keeps
        // the size it was given, whatever the order of its tags.
        const std::string container_element =
            "<list_container> <container> <ci> <item> <si> 18 20 </si> </item> </ci> <cs> 18 20 </cs> "
            "</container> </list_container> ";
        list before("", invalid_id, true, false, false);
        read_text(before, "<list> <auto_size_mode> 0 </auto_size_mode> " + container_element + "</list>");
        list after("", invalid_id, true, false, false);
        // The mode comes last here. A layout run as soon as the container was read would still use
        // the mode the list was built with, so the size could differ from that of `before`.
        read_text(after, "<list> " + container_element + "<auto_size_mode> 0 </auto_size_mode> </list>");
        EXPECT_EQ(before.size_, (vector2i{18, 20}));
        EXPECT_EQ(after.size_, (vector2i{18, 20}));
        EXPECT_EQ(after.content_size_, (vector2i{18, 20}));
    }
    {
        // A list holds entry rows only: a bare container element is a row,
        // anything else is dropped.
        list l("", invalid_id, true, false, false);
        std::string text = entries;
        // Replacing 0 characters inserts the three extra children before the container's end,
        // behind the two entries. The bare container becomes the third row; the button and the GL
        // widget are dropped.
        text.replace(text.find("</container> </list_container>"), 0,
                     "<ii> <container> <ii> <list_item> </list_item> </ii> </container> </ii> "
                     "<ii> <button> </button> </ii> <ii> <widget_gl> </widget_gl> </ii> ");
        read_text(l, text + "</list>");
        EXPECT_EQ(l.entry_count(), 3);
        // Counting the children as well shows that the dropped items do not remain in the list
        // beside its rows.
        EXPECT_EQ(l.items_.size(), 3u);
        // The row that came from a bare container must also be a widget, like the rows the list
        // makes for itself.
        for (item* row : l.items_) EXPECT_EQ(row->get_type(), item_type_widget);
    }
    {
        // An out-of-range selection selects none; an unknown mode is single.
        list l("", invalid_id, true, false, false);
        read_text(l, entries + "<selected> 9 </selected> <selection_mode> 7 </selection_mode> </list>");
        // Row 9 does not exist, so the index becomes -1. The combo behaves differently: it keeps a
        // selected index beyond its entries.
        EXPECT_EQ(l.get_current_index(), -1);
        EXPECT_EQ(l.selection_mode_, list_selection_single);
    }
}

TEST_F(state_elements_test, pan_zoom_slider_round_trips) {
    pan_zoom_slider p(1, 0.25, 0.75, -1.0, 2.0);
    set_common_fields(p);
    p.knob_size_ = 9;
    // Both values start at 0 and the range is 0 to 1, so the four numbers checked below all differ
    // from those `back` was built with.
    pan_zoom_slider back(invalid_id, 0.0, 0.0, 0.0, 1.0);
    const std::string text = round_trip(p, back);
    expect_common_fields(back);
    EXPECT_DOUBLE_EQ(back.get_low_value(), 0.25);
    EXPECT_DOUBLE_EQ(back.get_high_value(), 0.75);
    EXPECT_DOUBLE_EQ(back.min_value_, -1.0);
    EXPECT_DOUBLE_EQ(back.max_value_, 2.0);
    EXPECT_EQ(back.knob_size_, 9);
    EXPECT_TRUE(ends_with(text, " </pan_zoom_slider_item> <low_value> 0.25 </low_value> <high_value> 0.75 "
                                "</high_value> <min_value> -1 </min_value> <max_value> 2 </max_value> <knob_size> 9 "
                                "</knob_size> </pan_zoom_slider>\n"));
    // 18 characters for the outer tag with its line break, 22 for the inner one and the space
    // after it.
    EXPECT_EQ(text.substr(0, 41), "<pan_zoom_slider>\n<pan_zoom_slider_item> ");
}

TEST_F(state_elements_test, time_bar_round_trips_its_times) {
    time_bar_widget t(1);
    set_common_fields(t);
    // The times are in microseconds: this one is 2.5 seconds, and the 3.6e9 below is one hour. The
    // hour is more than a signed 32-bit integer can hold, so reading it through an int would fail.
    t.current_time_.set_usec(2500000.0);
    t.reference_time_.set_usec(125.0);
    t.max_time_frame_.set_usec(3.6e9);
    t.division_interval_ = 150;
    t.min_division_interval_ = 70;
    t.show_reference_time_ = true;
    t.reference_time_alpha_ = 0.5f;
    time_bar_widget back(invalid_id);
    const std::string text = round_trip(t, back);
    expect_common_fields(back);
    EXPECT_DOUBLE_EQ(back.current_time_.get_usec(), 2500000.0);
    EXPECT_DOUBLE_EQ(back.reference_time_.get_usec(), 125.0);
    EXPECT_DOUBLE_EQ(back.max_time_frame_.get_usec(), 3.6e9);
    EXPECT_EQ(back.division_interval_, 150);
    EXPECT_EQ(back.min_division_interval_, 70);
    EXPECT_TRUE(back.show_reference_time_);
    EXPECT_FLOAT_EQ(back.reference_time_alpha_, 0.5f);
    // The text searched for stops after the digits, so this check leaves open whether anything
    // follows them. The value itself is compared as a double above.
    EXPECT_NE(text.find(" </time_bar_item> <current_time> <time>\n<usec> 2500000"), std::string::npos);
    EXPECT_NE(text.find(" </usec>\n</time>\n </current_time> <reference_time> <time>\n"), std::string::npos);
    EXPECT_TRUE(ends_with(text, " </max_time_frame> <division_interval> 150 </division_interval> "
                                "<min_division_interval> 70 </min_division_interval> <show_reference_time> 1 "
                                "</show_reference_time> <reference_time_alpha> 0.5 </reference_time_alpha> "
                                "</time_bar_widget>\n"));
}

TEST_F(state_elements_test, colour_picker_keeps_its_string_ids_and_extended_flag) {
    color_picker c("pick", 1);
    set_common_fields(c);
    c.c_id_ = 300;
    c.c_sid_ = "colour id\nwith two lines";
    c.lb_id_ = 301;
    // The spaces at both ends belong to the value. A reader that trimmed the line or skipped white
    // space would lose them.
    c.lb_sid_ = " linked button ";
    c.is_extended_ = false;
    color_picker back("", invalid_id);
    const std::string text = round_trip(c, back);
    expect_common_fields(back);
    EXPECT_EQ(back.c_id_, 300);
    EXPECT_EQ(back.c_sid_, "colour id\nwith two lines");
    EXPECT_EQ(back.lb_id_, 301);
    EXPECT_EQ(back.lb_sid_, " linked button ");
    EXPECT_FALSE(back.is_extended_);
    // Both string ids stand between line breaks, so their own spaces and inner line break can be
    // told from the layout. The one with two lines shows that the value ends at its closing tag,
    // not at the first line end.
    EXPECT_TRUE(ends_with(text, " </color_picker_item> <c_id> 300 </c_id> <c_sid>\ncolour id\nwith two lines\n"
                                "</c_sid>\n<lb_id> 301 </lb_id> <lb_sid>\n linked button \n</lb_sid>\n"
                                "<is_extended> 0 </is_extended> </color_picker>\n"));
}

TEST_F(state_elements_test, two_axis_slider_round_trips_and_writes_non_finite_values_as_0) {
    slider_2d s("Pos", 1, vector2d{1.5, -2.0}, vector2d{-5.0, -6.0}, vector2d{5.0, 6.0});
    set_common_fields(s);
    s.mouse_precision_ = 0.5;
    s.slider_size_ = 90;
    s.slider_precision_ = 1;
    s.slider_edit_precision_ = 3;
    s.show_value_ = false;
    s.editable_ = false;
    // The fields above are assigned directly, which does not rebuild the value text. Without this
    // call the text compared with that of `back` below could still be the one made for the old
    // precision.
    s.update_value_text();
    // The range 0 to 100 does not contain -2, and the value tag comes before the range tags. A
    // reader that limited the value to the old range at once would turn -2 into 0.
    slider_2d back("", invalid_id, vector2d{0.0, 0.0}, vector2d{0.0, 0.0}, vector2d{100.0, 100.0});
    const std::string text = round_trip(s, back);
    expect_common_fields(back);
    EXPECT_EQ(back.get_value(), (vector2d{1.5, -2.0}));
    EXPECT_EQ(back.min_value_, (vector2d{-5.0, -6.0}));
    EXPECT_EQ(back.max_value_, (vector2d{5.0, 6.0}));
    EXPECT_DOUBLE_EQ(back.mouse_precision_, 0.5);
    EXPECT_EQ(back.slider_size_, 90);
    EXPECT_EQ(back.slider_precision_, 1);
    EXPECT_EQ(back.slider_edit_precision_, 3);
    EXPECT_FALSE(back.show_value_);
    EXPECT_FALSE(back.editable_);
    EXPECT_EQ(back.get_value_text(), s.get_value_text());
    EXPECT_TRUE(ends_with(text, " </slider_2d_item> <value> 1.5 -2 </value> <min_value> -5 -6 </min_value> "
                                "<max_value> 5 6 </max_value> <mouse_precision> 0.5 </mouse_precision> <slider_size> 90 "
                                "</slider_size> <slider_precision> 1 </slider_precision> <slider_edit_precision> 3 "
                                "</slider_edit_precision> <show_value> 0 </show_value> <editable> 0 </editable> "
                                "</slider_2d>\n"));

    // Stream output would write these as inf and nan, which standard number extraction does not
    // read back, so the writer puts 0 for both. The fields are set directly, after the round trip
    // is done.
    s.value_ = vector2d{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    EXPECT_NE(state_text(s).find("<value> 0 0 </value>"), std::string::npos);
}

TEST_F(state_elements_test, time_code_slider_round_trips) {
    slider_ltc s("TC", 1, 250.0, 10.0, 5000.0);
    set_common_fields(s);
    s.show_value_ = false;
    // 250 lies above this range of 0 to 100 and is read before the new maximum, so it must not be
    // cut to 100 on the way.
    slider_ltc back("", invalid_id, 0.0, 0.0, 100.0);
    const std::string text = round_trip(s, back);
    expect_common_fields(back);
    EXPECT_DOUBLE_EQ(back.get_value(), 250.0);
    EXPECT_DOUBLE_EQ(back.min_value_, 10.0);
    EXPECT_DOUBLE_EQ(back.max_value_, 5000.0);
    EXPECT_FALSE(back.show_value_);
    EXPECT_EQ(back.get_value_text(), s.get_value_text());
    EXPECT_TRUE(ends_with(text, " </slider_ltc_item> <value> 250 </value> <min_value> 10 </min_value> <max_value> "
                                "5000 </max_value> <show_value> 0 </show_value> <editable> 1 </editable> </slider_ltc>\n"));
}

TEST_F(state_elements_test, tab_widget_writes_and_reads_its_pages) {
    tab_widget tabs("tabs", 1, true, false, false);
    tabs.add_page(new widget("First", 10, true, false, false));
    auto* second = new widget("Second", 11, true, false, false);
    second->add_item(new label("on page two", 12));
    tabs.add_page(second);
    tabs.add_page(new widget("Third", 13, true, false, false));
    // Not the first page, since a tab widget makes the first page added the current one and a lost
    // current_tab_id tag would go unnoticed.
    tabs.set_current_tab(1);
    tab_widget back("", invalid_id, true, false, false);
    // Reading must remove the pages already there; the search for id 99 below checks that this one
    // is gone.
    back.add_page(new widget("stale", 99, true, false, false));
    const std::string text = round_trip(tabs, back);
    ASSERT_EQ(back.page_count(), 3);
    EXPECT_EQ(back.get_page(0)->get_id(), 10);
    EXPECT_EQ(back.get_page(1)->get_label(), "Second");
    EXPECT_EQ(back.get_current_tab(), 1);
    EXPECT_EQ(back.get_current_page(), back.get_page(1));
    EXPECT_NE(back.find_item(12, item_type_label), nullptr);
    EXPECT_EQ(back.find_item(99, 0), nullptr);
    // The number written is the position of the page, 1, and not its item id, which is 11.
    EXPECT_TRUE(ends_with(text, "</container>\n </container_widget> <current_tab_id> 1 </current_tab_id> </tab_widget>\n"));
    // Only the pages are written, not the tab bar.
    EXPECT_EQ(text.find("<list>"), std::string::npos);

    // A floating page is still one of the pages.
    tabs.set_page_floating(2, true);
    ASSERT_TRUE(tabs.is_page_floating(2));
    EXPECT_NE(state_text(tabs).find("<la>\nThird\n</la>"), std::string::npos);
}

TEST_F(state_elements_test, tab_widget_takes_only_widgets_and_keeps_a_valid_current_page) {
    widget source("", invalid_id, true, false, false);
    source.add_item(new widget("A", 20, true, false, false));
    source.add_item(new button("not a page", 21));
    source.add_item(new widget("B", 22, true, false, false));
    // Takes the container element out of a widget's text, to get a button among the pages, and
    // puts it into a tab widget element below. The 13 is the 12 characters of the closing tag and
    // its line break.
    std::string container_text = state_text(source);
    container_text = container_text.substr(container_text.find("<container>"));
    container_text = container_text.substr(0, container_text.rfind("</container>") + 13);
    tab_widget tabs("", invalid_id, true, false, false);
    read_text(tabs, "<tab_widget>\n<container_widget> " + container_text +
                        " </container_widget> <current_tab_id> 5 </current_tab_id> </tab_widget>\n");
    ASSERT_EQ(tabs.page_count(), 2);
    // B was the third child in the text but is page 1, because the refused button takes up no
    // position.
    EXPECT_EQ(tabs.get_page(1)->get_id(), 22);
    EXPECT_EQ(tabs.find_item(21, 0), nullptr);  // refused and destroyed
    EXPECT_EQ(tabs.get_current_tab(), 0);        // the first page added; 5 changes nothing
}

// The tab widget's minimum width follows its tab row, which is empty when
// every page is disabled: it must not depend on whether the row once held
// tabs, or the text written reads back to a different minimum.
TEST_F(state_elements_test, tab_widget_without_tabs_reads_back_its_minimum_width) {
    // Returns a new page for each call, disabled before it is added, so the tab row gets no entry
    // for it.
    auto disabled_page = [] {
        auto* page = new widget("off", 30, true, false, false);
        page->enabled_flag_ = false;
        return page;
    };
    tab_widget fresh("", invalid_id, true, false, false);
    fresh.add_page(disabled_page());

    // The same page after the row held a tab.
    tab_widget used("", invalid_id, true, false, false);
    used.add_page(new widget("on", 31, true, false, false));
    // Makes sure the row really held a tab; otherwise `used` would have the same history as
    // `fresh` and the comparison below would show nothing.
    ASSERT_EQ(used.get_tab_list()->entry_count(), 1);
    used.remove_all_tabs();
    used.add_page(disabled_page());
    ASSERT_EQ(used.get_tab_list()->entry_count(), 0);
    EXPECT_EQ(used.get_min_size(), fresh.get_min_size());
    EXPECT_EQ(used.get_size(), fresh.get_size());

    // A reader replacing the pages the same way.
    tab_widget read("", invalid_id, true, false, false);
    read_text(read, state_text(used));
    // Puts a tab into the row between two reads of the same text, so the second read starts from a
    // row in use and has to remove it.
    read.add_page(new widget("on", 32, true, false, false));
    read_text(read, state_text(used));
    EXPECT_EQ(state_text(read), state_text(used));

    // Three histories with the same result: a row that was never filled, one emptied by hand and
    // one emptied by the reader. The minimum size is compared directly as well as through the
    // text.
    for (const tab_widget* original : {&fresh, &used, &read}) {
        tab_widget back("", invalid_id, true, false, false);
        round_trip(*original, back);
        EXPECT_EQ(back.get_min_size(), original->get_min_size());
    }
}

TEST_F(state_elements_test, children_of_every_class_come_back_as_their_class) {
    widget w("w", 1, true, false, false);
    // The ids run from 2 in the order of adding, so the child at index i has id i + 2. The types
    // listed below follow the same order; a class added in between shifts both.
    w.add_item(new pan_zoom_slider(2, 0.1, 0.2, 0.0, 1.0));
    w.add_item(new time_bar_widget(3));
    w.add_item(new color_picker("c", 4));
    w.add_item(new icon("i", 5));
    w.add_item(new line("", 6));
    w.add_item(new combo("", 7));
    w.add_item(new list("", 8, true, false, false));
    w.add_item(new slider_2d("", 9, vector2d{1.0, 2.0}, vector2d{0.0, 0.0}, vector2d{5.0, 5.0}));
    w.add_item(new slider_ltc("", 10, 3.0, 0.0, 50.0));
    w.add_item(new tab_widget("", 11, true, false, false));
    widget back("", invalid_id, true, false, false);
    round_trip(w, back);
    // ASSERT, because the lines below index up to 9. A tag the reader did not know would leave
    // fewer children.
    ASSERT_EQ(back.items_.size(), 10u);
    EXPECT_EQ(back.items_[9]->get_type(), item_type_tab_widget);
    const int types[] = {item_type_pan_zoom_slider, item_type_time_bar, item_type_color_picker,
                         item_type_icon,            item_type_line,     item_type_combo,
                         item_type_list,            item_type_slider_2d, item_type_slider_ltc};
    // Covers the first nine children; the type of the tenth, the tab widget, is checked above.
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(back.items_[i]->get_type(), types[i]) << i;
        EXPECT_EQ(back.items_[i]->get_id(), static_cast<int>(i) + 2);
    }
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
