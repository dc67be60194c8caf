// The widget state text: the item and container elements written byte for
// byte, the value forms, the reader's rules (any order, repeats, unknown
// tokens, closing-tag reports, line and block strings, the placement flag,
// visibility), child creation and skipping, and the reader's edge cases.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/state_format.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/timing/time.h"
#include "state_test_support.h"
#include "support/log_capture.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// A widget that counts its layouts.
class layout_counter : public widget {
public:
    // While the widget base is being constructed, a virtual call to arrange_items reaches the
    // widget version, not the override below. Layouts run by the constructor are therefore not
    // counted, and layouts_ starts at 0 for the read under test.
    layout_counter() : widget("", invalid_id, true, false, false) {}
    // Counts first and then does the real layout, so positions and content sizes can still be
    // compared with those of an ordinary widget.
    void arrange_items() override {
        ++layouts_;
        widget::arrange_items();
    }
    int layouts_ = 0;
};

// Shared helpers for the expected text. Font name, font size and line height are asked from the
// running ui instead of being spelled out, because the written text depends on whichever default
// font is loaded.
class state_format_test : public widget_test {
protected:
    std::string font_name() { return ui()->get_default_font().name; }
    int font_size() { return ui()->get_default_font().size; }
    int width(const std::string& text) { return font_manager::instance().text_width(text, ui()->get_default_font()); }
    int line_height() { return font_manager::instance().line_height(ui()->get_default_font()); }

    // The item element's lines of a new item (the Part's example), with the
    // values that vary filled in.
    std::string item_text(int id, const std::string& label, const vector2i& size, const vector2i& label_size,
                          int skin_type = 1, int aco = 1) {
        // Builds the expectation by hand, not through the state writer, so a slip in the writer
        // cannot hide in both sides of a comparison. skin_type and aco default to the values of a
        // new button; the widget test passes 0 for aco.
        std::ostringstream t;
        // The separators matter as much as the values. An inline tag is followed by one blank, a
        // block tag by a line feed, and the blank left after the closing acb tag stays in front of
        // the line feed. An empty string still takes a line of its own between its tags, as
        // str_id, acm and tm show.
        t << "<item>\n"
          << "<id> " << id << " </id> <st> " << skin_type << " </st> <str_id>\n"
          << "\n"
          << "</str_id>\n"
          << "<la>\n"
          << label << "\n"
          << "</la>\n"
          << "<dl>\n"
          << label << "\n"
          << "</dl>\n"
          << "<sl> 1 </sl> <en> 1 </en> <vis> 1 </vis> <po> 0 0 </po> <do> 0 0 </do> <pp> 1 </pp> <si> "
          << size.x() << ' ' << size.y() << " </si> <ls> " << label_size.x() << ' ' << label_size.y()
          << " </ls> <ad> 0 </ad> <acb> 0 </acb> \n"
          << "<acm>\n"
          << "\n"
          << "</acm>\n"
          << "<tm>\n"
          << "\n"
          << "</tm>\n"
          << "<ase> 0 </ase> <fmep> 0 </fmep> <aco> " << aco
          << " </aco> <fc> 1 1 1 1 </fc> <sc> 1 1 1 1 </sc> <af> 1 </af> <cpe> 0 </cpe> <fn> " << font_name()
          << " </fn> <fs> " << font_size() << " </fs> <ulat> 0 </ulat> </item>\n";
        return t.str();
    }
};

// ---- Written forms ----------------------------------------------------------------

TEST_F(state_format_test, a_new_ok_button_writes_the_item_element_of_the_example) {
    ASSERT_GT(line_height(), 0) << "the default font must load for these tests";
    button ok("OK", 7);
    std::ostringstream out;
    // The qualified call switches off virtual dispatch and writes the item element alone. Through
    // the virtual function the button's wrapper and flags would come along, which is what the last
    // check of this test covers.
    ok.item::write_state(out);
    const vector2i size = ok.size_;
    // The size is pinned with literal numbers here, because the text comparison below takes it
    // from the button itself and would accept any size.
    EXPECT_EQ(size, (vector2i{120, 16}));
    EXPECT_EQ(out.str(), item_text(7, "OK", size, ok.label_size_));

    // The whole button: the item element inside its wrapper, then its flags.
    EXPECT_EQ(state_text(ok), "<button>\n<button_item> " + item_text(7, "OK", size, ok.label_size_) +
                                  " </button_item> <action_on_mouse_down> 0 </action_on_mouse_down> "
                                  "<send_event_on_button_hold> 0 </send_event_on_button_hold> </button>\n");
}

TEST_F(state_format_test, an_empty_fixed_widget_without_title_bar_writes_the_example) {
    widget w("", 3, true, false, true);
    const std::string text = state_text(w);
    std::ostringstream expected;
    // mxs holds the largest int in both directions, which is how a container without an upper
    // limit is written. Sizes that depend on the font or the layout are taken from the widget, and
    // the rest are literals that pin the defaults.
    expected << "<widget>\n"
             << "<container_widget> <container>\n"
             << "<ci> " << item_text(3, "", w.size_, w.label_size_, 1, 0) << "</ci> <cs> " << w.content_size_.x()
             << ' ' << w.content_size_.y() << " </cs> <mns> " << w.min_size_.x() << ' ' << w.min_size_.y()
             << " </mns> <mxs> 2147483647 2147483647 </mxs> <bs> " << w.bar_size_.x() << ' ' << w.bar_size_.y()
             << " </bs> <av> 1 </av> <eo> 2 </eo> <io> 2 </io> "
                "<vi> 1 </vi> <bv> 0 </bv> <fi> 1 </fi> <clo> 0 </clo> <mz> 0 </mz> <mza> 0 </mza> <ia> 0 </ia> "
                "<edi> 0 </edi> <ms> 0 </ms> <ar> 1 </ar> <re> 0 </re> <is> 16 16 </is> <uhsb> 0 </uhsb> "
                "<uvsb> 0 </uvsb> <fdb> 0 </fdb> <ve> 0 </ve> </container>\n"
             << " </container_widget> </widget>\n";
    EXPECT_EQ(text, expected.str());
    // The widget's constructor sets the minimum height to the title-bar
    // button height, and its layout gives the bar the widget's width.
    EXPECT_EQ(w.min_size_, (vector2i{0, 16}));
    EXPECT_EQ(w.bar_size_.y(), 16);
    // Lines 1, 2, 3, 21 and 22 of the example stand as they are.
    const auto lines = split_lines(text);
    // Two opening lines, 18 lines of the item element (the first of them shared with the ci tag),
    // the line of container values and the closing line make 22. The line feed at the very end
    // does not count as another line.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "<widget>");
    EXPECT_EQ(lines[1], "<container_widget> <container>");
    EXPECT_EQ(lines[2], "<ci> <item>");
    EXPECT_EQ(lines[21], " </container_widget> </widget>");
}

TEST_F(state_format_test, values_are_written_in_their_forms) {
    std::ostringstream out;
    // A number that is not finite is written as 0. The reader fails the stream on a word such as
    // nan, so writing it out would make the whole text unreadable from that point on.
    state::write_inline(out, "a", std::numeric_limits<double>::infinity());
    // Each component is treated by itself: the NaN becomes 0 while its neighbour is kept.
    // 0.1234567 comes out as 0.123457 because a fresh stream prints six significant digits.
    state::write_inline(out, "b", vector2d{std::nan(""), 0.1234567});
    state::write_inline(out, "c", colour4d{1.0, 1.0, 1.0, 1.0});
    state::write_inline(out, "d", true);
    state::write_inline(out, "e", 1.0);
    state::write_block(out, "f", "x\n\ny");
    EXPECT_EQ(out.str(), "<a> 0 </a> <b> 0 0.123457 </b> <c> 1 1 1 1 </c> <d> 1 </d> <e> 1 </e> <f>\nx\n\ny\n</f>\n");

    // The caller's format holds, and the time element restores the precision.
    std::ostringstream fixed;
    // With fixed notation the precision counts decimals, so 2.5 must appear as 2.500. The time
    // element needs far more decimals than that and sets its own precision, which must not leak
    // into whatever the caller writes next.
    fixed.precision(3);
    fixed << std::fixed;
    state::write_inline(fixed, "v", 2.5);
    state::write_time_tag(fixed, "t", kesh::time(1500000.0));
    EXPECT_EQ(fixed.str(), "<v> 2.500 </v> <t> <time>\n<usec> 1500000.00000000000000000000000000000000 </usec>\n</time>\n </t> ");
    EXPECT_EQ(fixed.precision(), 3);
}

TEST_F(state_format_test, a_container_writes_scroll_bars_and_maximized_values_only_when_present) {
    widget w("w", 1, true, false, false);
    std::string text = state_text(w);
    EXPECT_EQ(text.find("<hsb>"), std::string::npos);
    EXPECT_EQ(text.find("<is_mx>"), std::string::npos);
    EXPECT_EQ(text.find("<old_pos>"), std::string::npos);

    // The bar and the two remembered values are set after the first check, so the same widget
    // shows both forms. Only old_pos_ is given a value, which proves that old_pos and old_size are
    // written independently of each other.
    w.create_vertical_scroll_bar();
    w.maximized_ = true;
    w.old_pos_ = vector2i{5, 6};
    text = state_text(w);
    // Position is part of the check: the bar follows its policy tag directly, and the maximized
    // values stand between the bar and fdb. The slider element brings its own line feed, hence the
    // break before the closing vsb tag.
    EXPECT_NE(text.find("<uvsb> 0 </uvsb> <vsb> <slider>\n<slider_item> <item>"), std::string::npos);
    EXPECT_NE(text.find(" </slider>\n </vsb> <is_mx> 1 </is_mx> <old_pos> 5 6 </old_pos> <fdb>"), std::string::npos);
    EXPECT_EQ(text.find("<old_size>"), std::string::npos);

    // The receiving widget starts with no bars and no remembered values, so what is found in it
    // afterwards comes from the text.
    widget back("", invalid_id, true, false, false);
    read_text(back, text);
    ASSERT_NE(back.get_vertical_scroll_bar(), nullptr);
    EXPECT_EQ(back.get_horizontal_scroll_bar(), nullptr);
    EXPECT_TRUE(back.maximized_);
    EXPECT_EQ(back.old_pos_, (std::optional<vector2i>{vector2i{5, 6}}));
    EXPECT_FALSE(back.old_size_.has_value());
}

TEST_F(state_format_test, scroll_bars_read_turned_across_keep_their_direction) {
    // A small widget whose button needs both bars, with bars the text turns
    // across their axes. A turned bar measured its length as its thickness,
    // so the content size written after the read's layout was not the one
    // the next layout gave: reading the written text wrote another size.
    const std::string turned_h = "<hsb> <slider> <vertical> 1 </vertical> </slider> </hsb> ";
    const std::string turned_v = "<vsb> <slider> <vertical> 0 </vertical> </slider> </vsb> ";
    for (const std::string& bars : {turned_h, turned_v, turned_h + turned_v}) {
        SCOPED_TRACE(bars);
        const std::string text =
            "<widget> <container_widget> <container> <ci> <item> <si> 39 2 </si> </item> </ci> <ar> 0 </ar> " + bars +
            "<ii> <button> </button> </ii> </container> </container_widget> </widget>";
        widget first("", invalid_id, true, false, false);
        read_text(first, text);
        // In the first two passes the text describes only one of the bars. The other has to appear
        // during the read itself, because the content does not fit in 39 by 2.
        ASSERT_NE(first.get_horizontal_scroll_bar(), nullptr);
        ASSERT_NE(first.get_vertical_scroll_bar(), nullptr);
        EXPECT_FALSE(first.get_horizontal_scroll_bar()->vertical_);
        EXPECT_TRUE(first.get_vertical_scroll_bar()->vertical_);
        // Written after one read and compared after a second: the text must be a fixed point.
        // Comparing with the source text would not work, since that text is shortened and holds
        // the turned directions.
        const std::string written = state_text(first);

        widget second("", invalid_id, true, false, false);
        read_text(second, written);
        EXPECT_EQ(state_text(second), written);
        // The written content size is the settled one: laying out again keeps it.
        const vector2i settled = first.content_size_;
        first.update_size();
        EXPECT_EQ(first.content_size_, settled);
    }
}

TEST_F(state_format_test, scroll_bars_read_with_values_past_their_range_scroll_within_the_content) {
    // A bar's value is the share of the content scrolled past. A text that
    // gives it another range and a huge value used to
    // move the children by more than an int holds.
    for (const std::string& value : {std::string("1e19"), std::string("-1e19"), std::string("0.5")}) {
        SCOPED_TRACE(value);
        // The range in the text is wide enough to make 1e19 a legal value. Limiting the value to
        // the range as read would change nothing, so the range has to go back to 0 to 1 first and
        // the value be limited to that.
        const std::string bar = "<slider> <value> " + value + " </value> <min_value> -1e300 </min_value> "
                                "<max_value> 1e300 </max_value> </slider>";
        const std::string text =
            "<widget> <container_widget> <container> <ci> <item> <si> 39 20 </si> </item> </ci> <ar> 0 </ar> "
            "<hsb> " + bar + " </hsb> <vsb> " + bar + " </vsb> "
            "<ii> <button> <item> <si> 300 300 </si> </item> </button> </ii> </container> </container_widget> </widget>";
        widget w("", invalid_id, true, false, false);
        read_text(w, text);
        for (slider* s : {w.get_horizontal_scroll_bar(), w.get_vertical_scroll_bar()}) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->min_value_, 0.0);
            EXPECT_EQ(s->max_value_, 1.0);
            EXPECT_GE(s->value_, 0.0);
            EXPECT_LE(s->value_, 1.0);
        }
        w.update_size();
        ASSERT_FALSE(w.items_.empty());
        // Children move left and up as the bars advance, so offsets are zero or negative. A share
        // of 0 leaves them in place and a share of 1 can move them by no more than the content
        // size, which gives the two bounds checked below.
        const vector2i offset = w.items_[0]->display_offset_;
        EXPECT_LE(offset.x(), 0);
        EXPECT_LE(offset.y(), 0);
        EXPECT_GE(offset.x(), -w.content_size_.x());
        EXPECT_GE(offset.y(), -w.content_size_.y());
    }
}

// ---- Reader skeleton -----------------------------------------------------------------

TEST_F(state_format_test, another_element_leaves_the_object_and_the_stream_as_they_were) {
    kesh::test::log_capture capture;
    button b("B", 4);
    // A flag that differs from a new button's is set first, so that a reader which reset the
    // object before looking at the tag would be noticed.
    b.action_on_mouse_down_ = true;
    const std::string before = state_text(b);
    std::istringstream in("<slider>\n<slider_item> <item> <id> 9 </id> </item> </slider_item> </slider>\n");
    b.read_state(in);
    EXPECT_EQ(state_text(b), before);
    EXPECT_TRUE(in.good());
    // The first token has to be read to recognise the element, so the reader must put the position
    // back when it does not match. A caller can then offer the same stream to another class.
    EXPECT_EQ(in.tellg(), 0);
    EXPECT_EQ(capture.asserts(), 0);

    // A container has not destroyed its children either.
    widget w("w", 1, true, false, false);
    // The test does not delete the child: it belongs to the container once it has been added.
    w.add_item(new button("child", 2));
    std::istringstream other("<list> </list>");
    w.read_state(other);
    EXPECT_EQ(w.items_.size(), 1u);

    // At the end of the stream nothing changes.
    std::istringstream empty("   ");
    b.read_state(empty);
    EXPECT_EQ(state_text(b), before);
}

TEST_F(state_format_test, tags_come_in_any_order_repeat_and_unknown_tokens_are_passed_over) {
    kesh::test::log_capture capture;
    toggle t("t", 1, false);
    // id stands twice and the later value, 4, wins. The word stray and the three tokens of extra
    // belong to no known tag and are passed over without a report.
    std::istringstream text("<item> <vis> 1 </vis> stray <extra> 5 </extra> <id> 3 </id> <id> 4 </id> "
                            "<po> 7 8 </po> </item>");
    t.item::read_state(text);
    EXPECT_EQ(t.get_id(), 4);
    EXPECT_EQ(t.position_, (vector2i{7, 8}));
    EXPECT_EQ(t.get_label(), "t");  // absent tags leave the field
    EXPECT_EQ(capture.asserts(), 0);

    // The item reader takes an element of the item class only.
    item* plain = &t;
    std::istringstream in("<item> <en> 0 </en> </item>");
    plain->item::read_state(in);
    EXPECT_FALSE(t.enabled_flag_);
}

TEST_F(state_format_test, a_wrong_closing_token_is_reported_and_reading_goes_on) {
    kesh::test::log_capture capture;
    button b("B", 4);
    // The value is taken before the closing token is checked. The token found in its place is used
    // up, so reading resumes at en and not in the middle of vis.
    std::istringstream in("<item> <vis> 1 </vs> <en> 0 </en> </item>");
    b.item::read_state(in);
    EXPECT_EQ(capture.count("Assertion: token == \"</vis>\""), 1);
    EXPECT_FALSE(b.enabled_flag_);

    // A class reader reports its own missing closing tag.
    std::istringstream cut("<toggle>\n<toggle_item> <item> </item> </toggle_item> <value> 1 </value> ");
    toggle t("t", 1, false);
    t.read_state(cut);
    EXPECT_TRUE(t.get_value());
    EXPECT_EQ(capture.count("Assertion: token == \"</toggle>\""), 1);
}

TEST_F(state_format_test, placement_flag_and_visibility) {
    struct row {
        std::string text;
        int placement;
    };
    // Both tags write the same field, so the one that comes last decides. With pp 6 followed by ap
    // 1 the item ends up arranged; with ap 0 followed by pp 6 it ends up centred.
    for (const row& r : {row{"<item> <ap> 1 </ap> </item>", placement_arranged},
                         row{"<item> <ap> 0 </ap> </item>", placement_free},
                         row{"<item> <pp> 6 </pp> <ap> 1 </ap> </item>", placement_arranged},
                         row{"<item> <ap> 0 </ap> <pp> 6 </pp> </item>", placement_centre}}) {
        button b("b", 1);
        // Starts from a value other than the 1 a new item writes for pp, so the result has to come
        // from the text.
        b.placement_ = 4;
        std::istringstream in(r.text);
        b.item::read_state(in);
        EXPECT_EQ(b.placement_, r.placement) << r.text;
    }

    // vis goes through the visibility operation (the parent lays out again);
    // vi stores the flag directly.
    probe_container parent;
    auto* child = new button("c", 2);
    parent.add_item(child);
    // Taken after the child was added, since adding may lay the parent out as well. Any rise from
    // here on is due to hiding the child.
    const int updates = parent.updates_;
    std::istringstream hide("<item> <vis> 0 </vis> </item>");
    child->item::read_state(hide);
    EXPECT_FALSE(child->is_visible());
    EXPECT_GT(parent.updates_, updates);

    widget w("w", 1, true, false, false);
    w.opacity_ = 0.5f;
    std::istringstream vi("<container> <vi> 0 </vi> </container>");
    w.container::read_state(vi);
    EXPECT_FALSE(w.is_visible());
    EXPECT_FLOAT_EQ(w.opacity_, 0.5f);  // set_visible(false) would have made it 0
}

TEST_F(state_format_test, block_and_line_strings) {
    kesh::test::log_capture capture;
    button b("b", 1);
    // The line feed after the opening tag and the one before the closing line do not belong to the
    // value. The three lines of tm, the middle one empty, are therefore joined by two line feeds
    // with none at either end.
    std::istringstream strings("<item> <tm>\nfirst\n\nthird\n</tm>\n<str_id>\n\n</str_id>\n<la>\nx </la>\n</la>\n</item>");
    b.item::read_state(strings);
    EXPECT_EQ(b.tooltip_, "first\n\nthird");
    EXPECT_EQ(b.get_string_id(), "");
    EXPECT_EQ(b.get_label(), "x </la>");  // the closing tag must stand alone
    EXPECT_EQ(capture.asserts(), 0);

    // acm holds one line: the second line's words are passed over after a report.
    std::istringstream two_lines("<item>\n<acm>\nsure?\nreally\n</acm>\n<en> 0 </en> </item>");
    b.item::read_state(two_lines);
    EXPECT_EQ(b.confirm_text_, "sure?");
    EXPECT_EQ(capture.count("Assertion: token == \"</acm>\""), 1);
    EXPECT_FALSE(b.enabled_flag_);

    // An empty line string reads no further token.
    std::istringstream empty_line("<item>\n<acm>\n\n</acm>\n<en> 1 </en> </item>");
    b.item::read_state(empty_line);
    EXPECT_EQ(b.confirm_text_, "");
    EXPECT_TRUE(b.enabled_flag_);
    EXPECT_EQ(capture.count("Assertion: token == \"</acm>\""), 1);

    // A font name with a blank reads back as its first word.
    std::istringstream font("<item> <fn> my font </fn> <fs> 12 </fs> </item>");
    b.item::read_state(font);
    EXPECT_EQ(b.get_font().name, "my");
    EXPECT_EQ(b.get_font().size, 12);
    EXPECT_EQ(capture.count("Assertion: token == \"</fn>\""), 1);
}

TEST_F(state_format_test, strings_with_blanks_and_line_feeds_survive_a_round_trip) {
    button b("two words", 1);
    // The empty line, the leading blanks and the trailing blanks would all be lost if these
    // strings were read as blank-separated tokens. The label and the confirmation text below test
    // the same rule for other fields.
    b.tooltip_ = "line one\n\n  line three  ";
    b.set_string_id("");
    b.confirm_text_ = " ask me ";
    button back("", invalid_id);
    read_text(back, state_text(b));
    EXPECT_EQ(back.tooltip_, b.tooltip_);
    EXPECT_EQ(back.get_label(), "two words");
    EXPECT_EQ(back.confirm_text_, " ask me ");
    EXPECT_EQ(state_text(back), state_text(b));
}

TEST_F(state_format_test, a_value_line_like_the_closing_tag_cannot_end_the_value) {
    // A label may hold lines (read from a block); the display label and the
    // rows of a list are made from it.
    std::ostringstream out;
    // A line equal to the closing tag gets a blank at its end, so it no longer stands alone and
    // cannot stop the reader. A line that differs only by a final carriage return is treated
    // alike, because the reader drops that character in text with CR LF line ends. Other lines,
    // such as the id one, stay as they are.
    state::write_block(out, "dl", "a\n</dl>\n<id> 5 </id>\n</dl>\r");
    EXPECT_EQ(out.str(), "<dl>\na\n</dl> \n<id> 5 </id>\n</dl>\r \n</dl>\n");

    button b("b", 1);
    b.display_label_ = "x\n</dl>\n<id> 5 </id>";
    b.tooltip_ = "</tm>";
    button back("", invalid_id);
    read_text(back, state_text(b));
    EXPECT_EQ(back.get_id(), 1);
    EXPECT_EQ(back.get_display_label(), "x\n</dl> \n<id> 5 </id>");
    EXPECT_EQ(back.tooltip_, "</tm> ");
    // Once read, the value writes back unchanged.
    EXPECT_EQ(state_text(back).find("</dl> \n<id> 5 </id>\n</dl>\n"), state_text(b).find("</dl> \n<id> 5 </id>\n</dl>\n"));
}

TEST_F(state_format_test, bad_values_fail_the_stream_and_keep_what_was_read) {
    struct row {
        std::string text;
    };
    // In each text a good id comes first, then a value that cannot be read, then a vis that would
    // hide the button. A bool accepts only 0 or 1, x is not a number, and nan is refused. Once the
    // stream has failed nothing further is extracted, so the id stays at 5 and the button stays
    // visible.
    for (const std::string text : {"<item> <id> 5 </id> <en> 2 </en> <vis> 0 </vis> </item>",
                                   "<item> <id> 5 </id> <po> 1 x </po> <vis> 0 </vis> </item>",
                                   "<item> <id> 5 </id> <fc> 1 nan 1 1 </fc> <vis> 0 </vis> </item>"}) {
        kesh::test::log_capture capture;
        button b("b", 1);
        std::istringstream in(text);
        b.item::read_state(in);
        EXPECT_TRUE(in.fail()) << text;
        EXPECT_EQ(b.get_id(), 5) << text;
        EXPECT_TRUE(b.is_visible()) << text;
    }
}

TEST_F(state_format_test, text_cut_off_keeps_the_values_before_the_cut) {
    widget w("w", 1, true, false, false);
    auto* b = new button("one", 11);
    w.add_item(b);
    w.add_item(new button("two", 12));
    const std::string text = state_text(w);
    // The first match is the label line of the second child, so the cut falls after the whole
    // first child and after the second child's id.
    const std::size_t cut = text.find("two");
    ASSERT_NE(cut, std::string::npos);
    kesh::test::log_capture capture;
    widget back("", invalid_id, true, false, false);
    std::istringstream in(text.substr(0, cut));
    back.read_state(in);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(back.get_id(), 1);
    // At least one, not exactly one: the second child was already under way at the cut and may or
    // may not be kept.
    ASSERT_GE(back.items_.size(), 1u);
    EXPECT_EQ(back.items_[0]->get_id(), 11);
    EXPECT_GE(capture.count("Assertion: token == \"</widget>\""), 1);
}

// ---- Container element and children ---------------------------------------------

TEST_F(state_format_test, children_come_back_in_order_with_their_ids_and_values) {
    widget w("panel", 1, true, true, false);
    auto* b = new button("go", 10);
    b->action_on_mouse_down_ = true;
    w.add_item(b);
    auto* t = new toggle("on", 11, true);
    w.add_item(t);
    auto* inner = new widget("inner", 12, true, false, true);
    inner->add_item(new label("deep", 13));
    w.add_item(inner);
    auto* s = new slider("s", 14, 30.0, 10.0, 50.0);
    // A child given a position takes no part in the arrangement. It comes back with free
    // placement, so the layout that follows the read leaves it at 40, 50 instead of putting it in
    // line with its siblings.
    s->set_position(40, 50);
    w.add_item(s);
    const std::string text = state_text(w);

    widget back("", invalid_id, true, false, false);
    read_text(back, text);
    ASSERT_EQ(back.items_.size(), 4u);
    EXPECT_EQ(back.items_[0]->get_type(), item_type_button);
    EXPECT_EQ(back.items_[1]->get_type(), item_type_toggle);
    EXPECT_EQ(back.items_[2]->get_type(), item_type_widget);
    EXPECT_EQ(back.items_[3]->get_type(), item_type_slider);
    EXPECT_TRUE(static_cast<button*>(back.items_[0])->action_on_mouse_down_);
    EXPECT_TRUE(static_cast<toggle*>(back.items_[1])->get_value());
    EXPECT_EQ(back.items_[3]->position_, (vector2i{40, 50}));
    EXPECT_EQ(back.items_[3]->placement_, placement_free);
    // The children entered the id index as they were added.
    EXPECT_EQ(back.find_item(13, item_type_label)->get_label(), "deep");
    // A type of 0 matches an item of any type, while the call above asks for a label. That label
    // sits inside the inner widget, so the index of the outer one covers deeper levels too.
    EXPECT_EQ(back.find_item(14, 0), back.items_[3]);
    EXPECT_EQ(state_text(back), text);
}

TEST_F(state_format_test, reading_replaces_the_children) {
    widget w("w", 1, true, false, false);
    w.add_item(new button("old", 5));
    widget source("src", 1, true, false, false);
    source.add_item(new label("new", 6));
    read_text(w, state_text(source));
    ASSERT_EQ(w.items_.size(), 1u);
    EXPECT_EQ(w.items_[0]->get_id(), 6);
    // Replacing the children has to clear the index as well. An entry left for id 5 would point to
    // an item that is gone.
    EXPECT_EQ(w.find_item(5, 0), nullptr);
}

TEST_F(state_format_test, unknown_children_are_skipped_whole_and_list_items_need_a_list) {
    kesh::test::log_capture capture;
    widget w("w", 1, true, false, false);
    // The nested gadget shows why skipping counts depth: stopping at the first closing gadget tag
    // would leave the inner button to be read as a child. The toggle inside the list item must not
    // turn into a child either, and an ii that holds another ii, or nothing, adds none. Only the
    // label remains.
    read_text(w,
              "<widget> <container_widget> <container> "
              "<ii> <gadget> <gadget> <id> 1 </id> </gadget> <ii> <button> </button> </ii> </gadget> </ii>\n"
              "<ii> <list_item>\n<list_item_toggle>\n<toggle> </toggle>\n</list_item_toggle>\n</list_item> </ii>\n"
              "<ii> <ii> </ii> </ii>\n"
              "<ii> </ii>\n"
              "<ii> <label> <label_item> <item> <id> 8 </id> </item> </label_item> </label> </ii>\n"
              "</container> </container_widget> </widget>",
              false);
    ASSERT_EQ(w.items_.size(), 1u);
    EXPECT_EQ(w.items_[0]->get_type(), item_type_label);
    EXPECT_EQ(w.items_[0]->get_id(), 8);
    EXPECT_EQ(capture.asserts(), 0);
}

TEST_F(state_format_test, a_bare_item_or_container_element_makes_a_button_or_a_widget) {
    widget w("w", 1, true, false, false);
    // The text begins with container and has no widget wrapper around it, so this also shows that
    // a widget reads the bare element of its base.
    read_text(w,
              "<container> <ii> <item> <id> 3 </id> </item> </ii> "
              "<ii> <container> <ci> <item> <id> 4 </id> </item> </ci> </container> </ii> </container>");
    ASSERT_EQ(w.items_.size(), 2u);
    EXPECT_EQ(w.items_[0]->get_type(), item_type_button);
    // The element holds only an id. Absent tags leave a field alone, so the label is the one the
    // new button was created with.
    EXPECT_EQ(w.items_[0]->get_label(), "default button");
    EXPECT_EQ(w.items_[1]->get_type(), item_type_widget);
    EXPECT_EQ(w.items_[1]->get_id(), 4);
}

TEST_F(state_format_test, an_id_read_into_an_item_in_a_tree_is_indexed_again) {
    widget top("top", 1, true, false, false);
    auto* box = new widget("box", 2, true, false, false);
    top.add_item(box);
    auto* b = new button("b", 3);
    box->add_item(b);
    // The button sits two levels below top. A new id has to replace the old one in the index of
    // each container above it, not just in that of its direct parent.
    std::istringstream in("<item> <id> 30 </id> </item>");
    b->item::read_state(in);
    EXPECT_EQ(top.find_item(30, 0), b);
    EXPECT_EQ(box->find_item(30, 0), b);
    EXPECT_EQ(top.find_item(3, 0), nullptr);
    // Leaving the tree leaves no entry behind.
    box->remove_item(b, true);
    EXPECT_EQ(top.find_item(30, 0), nullptr);
    // The one entry left is box. The top widget does not list itself in its own index.
    EXPECT_EQ(top.index_size(), 1u);
}

TEST_F(state_format_test, children_are_laid_out_once_after_reading) {
    widget source("src", 1, true, false, false);
    for (int i = 0; i < 5; ++i) source.add_item(new button("b" + std::to_string(i), 10 + i));
    const std::string text = state_text(source);
    layout_counter box;
    // With five children, one layout per child added would push the count well past the two
    // expected below.
    read_text(box, text);
    EXPECT_EQ(box.items_.size(), 5u);
    // One for the removal of the old children, one once all are in.
    EXPECT_EQ(box.layouts_, 2);
    EXPECT_EQ(box.items_[4]->position_, source.items_[4]->position_);
    EXPECT_EQ(box.content_size_, source.content_size_);
}

TEST_F(state_format_test, a_self_sizing_grid_is_laid_out_in_one_row) {
    // The room of a container that sizes itself is its maximum width, here the
    // largest int: the columns are counted from the children.
    widget w("", invalid_id, true, false, false);
    read_text(w,
              "<widget> <container_widget> <container> <ar> 1 </ar> <ve> 2 </ve> "
              "<ii> <icon> </icon> </ii> <ii> <icon> </icon> </ii> <ii> <icon> </icon> </ii> "
              "</container> </container_widget> </widget>");
    ASSERT_EQ(w.items_.size(), 3u);
    // Three children in one row means equal heights at both ends and a rising x from each to the
    // next. Working the columns out of a room of 2147483647 would give a meaningless number.
    EXPECT_EQ(w.items_[0]->position_.y(), w.items_[2]->position_.y());
    EXPECT_GT(w.items_[2]->position_.x(), w.items_[1]->position_.x());
    EXPECT_GT(w.items_[1]->position_.x(), w.items_[0]->position_.x());
}

// ---- Hardening -----------------------------------------------------------------------

TEST_F(state_format_test, cr_lf_text_reads_like_lf_text) {
    widget w("w", 1, true, false, false);
    auto* b = new button("go", 2);
    b->tooltip_ = "a\n\nb";
    b->confirm_text_ = "ok?";
    w.add_item(b);
    auto* l = new label("text", 3);
    w.add_item(l);
    const std::string text = state_text(w);
    std::string crlf;
    // A carriage return goes before every line feed, including those inside the tooltip. The empty
    // line of "a\n\nb" then consists of a lone carriage return, which the reader must drop for the
    // text to come out the same when written again.
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    kesh::test::log_capture capture;
    widget back("", invalid_id, true, false, false);
    read_text(back, crlf);
    EXPECT_EQ(state_text(back), text);
    EXPECT_EQ(capture.asserts(), 0);
}

TEST_F(state_format_test, end_of_stream_inside_strings_ends_every_loop) {
    // Each text ends at a different point: inside a block, after empty lines, on a line without
    // its closing tag, right after an opening tag, and inside nested unknown elements. A loop that
    // waits for a closing line or tag without checking the stream would not return.
    for (const std::string text : {"<item> <tm>\nno end", "<item> <acm>\n\n\n", "<item> <acm>\nvalue",
                                   "<item> <str_id>", "<label> <label_info_item> <label_name>\n",
                                   "<combo> <ci> <name>\nx", "<widget> <container_widget> <container> <ii> <gadget> "
                                                             "<gadget>"}) {
        kesh::test::log_capture capture;
        widget w("w", 1, true, false, false);
        // The temporary stream lives until the end of the full expression, so it outlasts the
        // read. Each text is offered to three classes; one whose element does not match leaves the
        // stream alone.
        w.read_state(*std::make_unique<std::istringstream>(text));
        label l("l", 2);
        std::istringstream in(text);
        l.read_state(in);
        button b("b", 3);
        std::istringstream in2(text);
        b.item::read_state(in2);
        EXPECT_LE(capture.asserts(), state::max_state_reports + 1) << text;
    }
    button b("b", 3);
    std::istringstream in("<item> <tm>\nrest\nof the stream");
    b.item::read_state(in);
    // A block without its closing tag takes everything up to the end of the stream, and no line
    // feed is added after the last line.
    EXPECT_EQ(b.tooltip_, "rest\nof the stream");
}

TEST_F(state_format_test, sizes_and_font_sizes_are_clamped) {
    widget w("w", 1, true, false, false);
    // Values out of range are limited, not refused, so the tags after them still count. Two
    // children of 2147483647 would overflow an int as soon as the layout added them up. 4294967295
    // does not fit an int at all, and plain int extraction would fail the stream there. Lower
    // limits apply too: a spacing of -3 becomes 0, and mns -1 99999999 becomes 0 and the largest
    // extent.
    read_text(w,
              "<widget> <container_widget> <container> <ci> <item> <si> -5 -7 </si> <po> 2147483647 -2147483647 </po> "
              "</item> </ci> <eo> 2147483647 </eo> <io> -3 </io> <mns> -1 99999999 </mns> <mxs> -1 5 </mxs> "
              "<av> 7 </av> <ve> 9 </ve> <uhsb> -1 </uhsb> "
              "<ii> <button> <button_item> <item> <si> 2147483647 2147483647 </si> <fs> 4294967295 </fs> </item> "
              "</button_item> </button> </ii> "
              "<ii> <button> <button_item> <item> <si> 2147483647 2147483647 </si> </item> </button_item> </button> </ii> "
              "</container> </container_widget> </widget>",
              false);
    ASSERT_EQ(w.items_.size(), 2u);
    EXPECT_EQ(w.items_[0]->size_, (vector2i{state::max_state_extent, state::max_state_extent}));
    EXPECT_EQ(w.items_[0]->get_font().size, state::max_state_font_size);
    EXPECT_EQ(w.position_, (vector2i{state::max_state_extent, -state::max_state_extent}));
    EXPECT_EQ(w.margin_, state::max_state_spacing);
    EXPECT_EQ(w.spacing_, 0);
    EXPECT_EQ(w.min_size_, (vector2i{0, state::max_state_extent}));
    EXPECT_EQ(w.max_size_, (vector2i{0, 5}));
    EXPECT_FLOAT_EQ(w.opacity_, 1.0f);
    EXPECT_EQ(w.arrangement_, arrangement_vertical);
    EXPECT_EQ(w.h_scroll_policy_, scroll_policy_automatic);

    label l("l", 1);
    read_text(l, "<label> <label_item> <item> <si> -1 -1 </si> </item> </label_item> </label>");
    EXPECT_EQ(l.size_, (vector2i{0, 0}));
}

TEST_F(state_format_test, reports_of_one_read_are_capped) {
    kesh::test::log_capture capture;
    std::string text = "<widget> <container_widget> <container> ";
    // Each pair closes eo with the wrong tag and so causes one report. 500 of them is more than
    // the cap lets through.
    for (int i = 0; i < 500; ++i) text += "<eo> 1 </io> ";
    text += "</container> </container_widget> </widget>";
    widget w("w", 1, true, false, false);
    read_text(w, text, false);
    EXPECT_EQ(capture.count("Assertion: token == \"</eo>\""), state::max_state_reports + 1);
    EXPECT_EQ(capture.count("further reports of this read are dropped"), 1);

    // The next read starts afresh.
    widget again("w", 1, true, false, false);
    read_text(again, text, false);
    EXPECT_EQ(capture.count("further reports of this read are dropped"), 2);
}

TEST_F(state_format_test, deep_nesting_is_cut_with_one_report) {
    // Enough levels to exhaust the stack if the reader went one call deeper for each of them.
    const int depth = 100000;
    std::string text;
    text.reserve(static_cast<std::size_t>(depth) * 80);
    for (int i = 0; i < depth; ++i) text += "<widget> <container_widget> <container> <ii> ";
    text += "<label> </label> ";
    for (int i = 0; i < depth; ++i) text += "</ii> </container> </container_widget> </widget>\n";
    text += "<label> </label>";

    kesh::test::log_capture capture;
    widget w("w", 1, true, false, false);
    std::istringstream in(text);
    w.read_state(in);
    // The element at the limit is skipped as a whole. Going on level by level below it would
    // report each remaining level.
    EXPECT_EQ(capture.count("Assertion: depth < "), 1);
    // The whole text was read: the element after it is next.
    std::string next;
    in >> next;
    EXPECT_EQ(next, "<label>");
    // The tree holds the levels up to the cap.
    int levels = 0;
    // Follows the first child down and counts the containers that hold something; the cast gives
    // null at an item that is not a container. If the cap were 3, w would hold a widget that holds
    // an empty widget: three nested widgets, of which two have a child, so the count is the cap
    // minus one.
    for (container* c = &w; c != nullptr && !c->items_.empty(); ++levels)
        c = dynamic_cast<container*>(c->items_[0]);
    EXPECT_EQ(levels, state::max_state_nesting - 1);
}

TEST_F(state_format_test, a_hundred_thousand_siblings_read_with_one_layout) {
    // Laying out again after each child would place about 5,000,000,000 items in total (100000
    // times 100000, halved), so a layout per child would show as a test that hardly ends.
    const int count = 100000;
    std::string text = "<widget> <container_widget> <container> ";
    text.reserve(static_cast<std::size_t>(count) * 120);
    for (int i = 0; i < count; ++i)
        text += "<ii> <icon> <icon_item> <item> <id> " + std::to_string(i) + " </id> </item> </icon_item> </icon> </ii>\n";
    text += "</container> </container_widget> </widget>";
    widget w("w", 1, true, false, false);
    read_text(w, text);
    ASSERT_EQ(w.items_.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(w.find_item(count - 1, 0), w.items_.back());
    // The children are stacked, so the content is at least one default item height for each of
    // them, with the spacing between them on top.
    EXPECT_GT(w.content_size_.y(), count * default_item_height);
}

TEST_F(state_format_test, every_prefix_of_a_full_tree_reads_without_harm) {
    // The tree mixes what the format treats differently: a label with two lines, a nested
    // container with children of its own, and a scroll bar. Cuts therefore fall inside block
    // strings, child elements and the bar as well as in plain values.
    widget w("w", 1, true, true, false);
    auto* l = new label("two\nlines", 2);
    w.add_item(l);
    auto* inner = new widget("inner", 3, true, false, false);
    inner->add_item(new toggle("t", 4, true));
    inner->add_item(new slider("s", 5, 1.0, 0.0, 2.0));
    w.add_item(inner);
    w.create_horizontal_scroll_bar();
    const std::string text = state_text(w);
    kesh::test::log_capture capture;
    // Many prefixes read as the same tree (one that ends inside a token or
    // between tokens reads as the one before): each tree is written and read
    // back once, which keeps the test short under the sanitizers.
    std::set<std::string> checked;
    // Runs from the empty text up to and including the full one. A cut inside a number gives a
    // shorter number, 120 read as 12 for example, so a tree may hold values the source never had.
    // That is why each result is compared with its own second reading and not with the full text.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        widget back("", invalid_id, true, false, false);
        std::istringstream in(text.substr(0, n));
        back.read_state(in);
        // Whatever was read writes and reads back the same.
        const std::string first = state_text(back);
        if (!checked.insert(first).second) continue;
        widget again("", invalid_id, true, false, false);
        read_text(again, first);
        // Stops at the first failing prefix, and the message gives its length, which is enough to
        // rebuild the text that caused it.
        ASSERT_EQ(state_text(again), first) << "prefix " << n;
    }
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
