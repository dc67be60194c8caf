// Lists and combos in a real GL window: X input through the window and the
// toolkit's input sink (type-ahead, dismissal, drag start), the drop-down's
// placement, and the insertion line and tree arrows read back as pixels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "draw_test_support.h"
#include "kesh/gl/gl_input_sink.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/combo_popup_list.h"
#include "kesh/gl/ui/kglui/kglui_input_sink.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/platform/x11/x_display.h"
#include "support/log_capture.h"

// Xlib last: its macros clash with GoogleTest.
#include "x_input_test_support.h"
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kesh::kglui::draw_tests {
namespace {

// Feeds made-up X events to a real window and checks what they leave behind in combos and lists,
// in part by reading pixels back after a frame. SetUp makes sink_ the global input sink, so an
// event handled by x11_ travels through it to the toolkit and on to the item concerned. The items
// sit in one box that starts at the window's corner without a margin, so their positions are also
// window pixels. The event helpers share the clock time_, which must keep rising for the events to
// arrive in a believable order.
class list_window_test : public gl_toolkit_test {
protected:
    void SetUp() override {
        gl_toolkit_test::SetUp();
        // A skip inside the base SetUp returns from that function alone, so this check is needed
        // before window_ is used.
        if (IsSkipped()) return;
        x11_ = dynamic_cast<gl::gl_window_x11*>(window_->window());
        ASSERT_NE(x11_, nullptr);
        gl::set_input_sink(&sink_);
        // The modifier state is global, so it is cleared here and again in TearDown; a modifier
        // left down would turn a typed letter into something else.
        kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
        box_ = add_box(0, 0, window_size, window_size);
        box_->margin_ = 0;
    }
    void TearDown() override {
        // sink_ dies with the fixture, so the global pointer to it must go first.
        gl::set_input_sink(nullptr);
        kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
        gl_toolkit_test::TearDown();
    }

    // X reports the button state from before the event: a press carries no button mask yet, and
    // its release still carries Button1Mask.
    void button(bool press, int x, int y) {
        test::send_x_button(*x11_, press, x, y, time_ += 50, press ? 0 : Button1Mask);
    }
    void motion(int x, int y) { test::send_x_motion(*x11_, x, y, time_ += 50, Button1Mask); }
    void click(int x, int y) {
        button(true, x, y);
        button(false, x, y);
        // Together with the 50 of the next event this puts the next press 1050 ms after this
        // release, too late to pair up as a double click.
        time_ += 1000;
    }
    // Sends a press and a release 40 ms apart straight to the window's handler. The keysym must
    // exist in the current keyboard mapping, since XKeysymToKeycode returns 0 for one that does
    // not.
    void type_key(KeySym sym) {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent ev{};
            ev.xkey.type = type;
            ev.xkey.display = kesh::x11::display();
            ev.xkey.window = x11_->get_handle();
            ev.xkey.keycode = XKeysymToKeycode(kesh::x11::display(), sym);
            ev.xkey.time = time_ += 40;
            ev.xkey.same_screen = True;
            x11_->handle_x_event(ev);
        }
    }
    // Entries get the ids 10, 11, 12 and so on in the order of names. The height of 20 matters to
    // the placement test, which expects a downward list at the combo's y + 20.
    combo* add_combo(int x, int y, const std::vector<std::string>& names) {
        auto* c = new combo("tip", 50);
        c->set_size(120, 20);
        c->set_position(x, y);
        int id = 10;
        for (const std::string& n : names) c->add_entry({n, id++});
        box_->add_item(c);
        return c;
    }
    // With no margin or spacing and rows 16 high, row n starts at y + 16 * n; for y = 20 row 2
    // starts at 52. The drag and pixel tests rely on these numbers.
    list* add_list(int x, int y) {
        auto* l = new list("list", 300, true, false, true);
        l->margin_ = 0;
        l->spacing_ = 0;
        l->set_items_size(100, 16);
        l->set_position(x, y);
        box_->add_item(l);
        return l;
    }
    static bool is_white(const rgb& c) { return c[0] > 240 && c[1] > 240 && c[2] > 240; }

    kesh::test::log_capture quiet_log_;
    gl::gl_window_x11* x11_ = nullptr;
    kglui_input_sink sink_;
    probe_container* box_ = nullptr;
    unsigned long time_ = 10000;
};

TEST_F(list_window_test, typing_in_the_open_drop_down_filters_and_keeps_the_first_letter) {
    combo* c = add_combo(10, 10, {"alpha", "Beta", "gamma", "bob"});
    click(20, 15);
    ASSERT_TRUE(c->is_open());
    // Keys go to the focused item, so the first letter reaches the list and has to be carried over
    // into the search field that it opens.
    ASSERT_EQ(ui()->get_focused_item(), c->get_popup_list());
    type_key(XK_b);
    ASSERT_TRUE(c->is_open());
    ASSERT_NE(c->get_search_label(), nullptr);
    EXPECT_EQ(c->get_search_label()->get_label(), "b");
    EXPECT_TRUE(c->get_search_label()->is_editing());
    EXPECT_EQ(c->search_text_, "b");
    std::vector<std::string> shown;
    for (list_item* e : c->get_popup_list()->get_list_items()) shown.push_back(e->get_label());
    // The match ignores case and keeps the order of the entries: "b" lets "Beta" and "bob"
    // through.
    EXPECT_EQ(shown, (std::vector<std::string>{"Beta", "bob"}));
    type_key(XK_o);
    // The second key lands in the field being edited and is appended; replacing the text would
    // leave just "o".
    EXPECT_EQ(c->search_text_, "bo");
    frame();  // draws the filtered drop-down
}

TEST_F(list_window_test, a_press_outside_restores_the_selection_and_leaves_no_pop_up) {
    combo* c = add_combo(10, 10, {"one", "two", "three"});
    click(20, 15);
    ASSERT_TRUE(c->is_open());
    type_key(XK_Down);
    // The arrow key changes the selection at once, while the list is still open, so closing from
    // outside has something to undo.
    EXPECT_EQ(c->get_selected_index(), 1);
    frame();
    // The combo spans x from 10 to 130, so a press at x = 200 is well to the right of it.
    click(200, 200);
    EXPECT_FALSE(c->is_open());
    EXPECT_EQ(ui()->get_popup(), nullptr);
    EXPECT_EQ(c->get_selected_index(), 0);
    EXPECT_EQ(c->get_label(), "one");
    frame();
}

TEST_F(list_window_test, the_drop_down_opens_upward_near_the_bottom) {
    // The combo is 20 high and starts 30 above the window's bottom, which leaves 10 pixels below
    // it, too few for four entries.
    combo* low = add_combo(10, window_size - 30, {"one", "two", "three", "four"});
    click(20, window_size - 25);
    ASSERT_TRUE(low->is_open());
    EXPECT_TRUE(low->opens_upward_);
    const int list_height = low->get_popup_list()->get_height();
    ASSERT_GT(list_height, 0);
    EXPECT_EQ(low->get_search_label()->get_absolute_position(), low->get_absolute_position());
    // Opened upward, the list ends where the combo begins, so its top is the combo's y less the
    // list's own height.
    EXPECT_EQ(low->get_popup_list()->get_absolute_position().y(), low->get_absolute_position().y() - list_height);
    low->close_popup();  // the search field now covers the combo

    combo* high = add_combo(130, 10, {"one", "two"});
    click(140, 15);
    ASSERT_TRUE(high->is_open());
    EXPECT_FALSE(high->opens_upward_);
    EXPECT_EQ(high->get_popup_list()->get_absolute_position().y(), high->get_absolute_position().y() + 20);
    frame();
}

TEST_F(list_window_test, a_drag_starts_after_a_move_of_3_pixels_and_not_2) {
    list* l = add_list(20, 20);
    for (const char* n : {"a", "b", "c"}) l->insert_entry(new list_item(n, 1), l->entry_count(), 0);
    l->items_draggable_ = true;
    // Row 0 covers y from 20 to 36.
    button(true, 40, 28);  // row 0
    EXPECT_EQ(l->current_index_, 0);
    // This is 2 pixels on both axes, 4 when added up and about 2.8 in a straight line, so a
    // threshold on the sum would wrongly start the drag here.
    motion(42, 30);
    EXPECT_FALSE(ui()->dragging_);
    motion(43, 28);
    EXPECT_TRUE(ui()->dragging_);
    EXPECT_EQ(ui()->drag_payload_.source, l);
    button(false, 43, 28);
    EXPECT_FALSE(ui()->dragging_);
}

TEST_F(list_window_test, the_insertion_line_lies_in_the_gap_above_the_row) {
    list* l = add_list(20, 20);
    for (const char* n : {"a", "b", "c", "d"}) l->insert_entry(new list_item(n, 1), l->entry_count(), 0);
    frame();
    const int x = 20 + 50;
    // Reads the gap before any drag, so that white found there later must come from the line.
    EXPECT_FALSE(is_white(pixel(x, 20 + 31)));
    // Sets the state of a drag of the list's own rows by hand, without mouse events; the position
    // counts from the list's corner.
    l->drag_over_ = true;
    l->internal_drag_over_ = true;
    l->drag_position_ = vector2i{50, 30};  // between rows 1 and 2: before row 2
    frame();
    // Row 2 starts at 32, and the line takes the pixels 30 and 31 just above it. Pixel 36 lies
    // inside row 2 and must stay clear of it.
    EXPECT_TRUE(is_white(pixel(x, 20 + 30)));
    EXPECT_TRUE(is_white(pixel(x, 20 + 31)));
    EXPECT_FALSE(is_white(pixel(x, 20 + 36)));
    // Row 3 covers 48 to 64, so 60 is in its lower half and no row follows to draw the line above.
    l->drag_position_ = vector2i{50, 60};  // after the last row: along its lower edge
    frame();
    EXPECT_TRUE(is_white(pixel(x, 20 + 62)));
    EXPECT_FALSE(is_white(pixel(x, 20 + 31)));
    // The drag state stays on, so the marker flag alone has to suppress the line.
    l->show_drop_marker_ = false;
    frame();
    EXPECT_FALSE(is_white(pixel(x, 20 + 62)));
}

TEST_F(list_window_test, the_arrow_points_down_right_when_expanded_and_right_when_collapsed) {
    list* l = add_list(20, 20);
    auto* a = new list_item("a", 1);
    a->collapsed_ = false;
    l->insert_entry(a, 0, 0);
    // The last argument is the depth: at 1, "b" becomes a child of "a", which gives row 0 an arrow
    // to show.
    l->insert_entry(new list_item("b", 2), 1, 1);
    frame();
    sub_list_button* arrow = l->get_sub_list_button(0);
    ASSERT_TRUE(arrow->visible_);
    vector2i centre = arrow->get_absolute_position() + vector2i{8, 8};
    EXPECT_EQ(arrow->get_absolute_position(), (vector2i{20, 20}));  // rows start at the left edge
    // Adds up the three channels at an offset from the arrow's centre, so a limit of 3 * 120 means
    // an average of 120 per channel.
    auto brightness = [&](int dx, int dy) {
        const rgb c = pixel(centre.x() + dx, centre.y() + dy);
        return c[0] + c[1] + c[2];
    };
    // The point (-1, 2) is filled only while the arrow points down-right, whereas (2, 0) is filled
    // in both directions.
    const int lower_left = brightness(-1, 2);
    const int right = brightness(2, 0);
    EXPECT_GT(lower_left, 3 * 120);  // the fill of the down-right triangle
    EXPECT_GT(right, 3 * 120);
    l->collapse_item(0, false);
    frame();
    // The readings before and after can be compared only if the arrow has stayed in place.
    ASSERT_EQ(arrow->get_absolute_position() + vector2i(8, 8), centre);
    EXPECT_LT(brightness(-1, 2), lower_left - 3 * 40);  // turned away
    EXPECT_GT(brightness(2, 0), 3 * 120);
    EXPECT_FALSE(l->get_row(1)->visible_);
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
