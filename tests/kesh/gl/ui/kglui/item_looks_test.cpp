// Every item class of the toolkit asks for a frame when what it draws
// changes: frames are drawn on demand, and an item whose drawn state is not
// in its look (item::add_look) keeps its old picture on the screen. One row
// per class (and a few per class where it draws several things of its own):
// a change through its public interface, then a frame must be needed. The
// toolkit's headers are read for the item classes they declare, so that a
// class added without a row here fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/color_picker.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/combo_popup_list.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/menu_toggle.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/slider_ltc.h"
#include "kesh/gl/ui/kglui/sub_menu_toggle.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"
#include "kesh/gl/ui/kglui/time_bar_widget.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/gl/ui/kglui/widget_gl.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

// A value event for the item with id 1.
event value_event_for_1() {
    // The rows that use this build their item with id 1, so the event names that item. Each caller
    // then fills in the fields its class gets: d_value for slider and slider_ltc, a_data and
    // b_data for pan_zoom_slider and slider_2d.
    event e;
    e.id = 1;
    e.event_type = event_kind::value_changed;
    return e;
}

// The make and change of a row belong together: change casts the item back to the class that make
// built. Both are functions rather than ready items, so filling the table creates no item, and the
// test that only reads class names can use it without an interface.
struct look_row {
    // Must be spelled exactly as the header declares the class, without namespace, because it is
    // compared with the names read from the header text.
    const char* class_name;
    const char* change_name;
    // Returns a new item that the caller owns until it is added to a container; the frame test
    // then has the container delete it. State that change relies on has to be set here, so that it
    // is settled before the change.
    std::function<item*()> make;
    // Has to leave the item in a state that draws differently from what make set up; a change to
    // the same value would fail the row for the wrong reason.
    std::function<void(item&)> change;
};

// The cast is unchecked, so T has to be the class that the same row's make built, or a base of it.
template <typename T>
T& as(item& it) {
    return static_cast<T&>(it);
}

const std::vector<look_row>& look_rows() {
    // Built on the first call and shared by both tests. The lambdas capture nothing, so one table
    // serves every fixture instance.
    static const std::vector<look_row> rows = {
        {"button", "lit by the pointer", [] { return new button("b", 1); },
         [](item& i) { as<button>(i).on_mouse_over(vector2i{2, 2}); }},
        {"color_picker", "a colour from hue, saturation and value", [] { return new color_picker("p", 1); },
         [](item& i) { as<color_picker>(i).hsv_to_rgb(0.5, 1.0, 1.0); }},
        {"combo", "another entry selected",
         [] {
             // Entry 0 is selected here, before the settle, so that the change to index 1 is a
             // move from one existing entry to another.
             auto* c = new combo("c", 1);
             c->add_entry({"one", 1});
             c->add_entry({"two", 2});
             c->set_selected_index(0);
             return c;
         },
         [](item& i) { as<combo>(i).set_selected_index(1); }},
        {"combo_popup_list", "an entry added",
         [] { return new combo_popup_list(); },
         [](item& i) { as<combo_popup_list>(i).insert_entry(new list_item("one", 1), 0, 0); }},
        {"contextual_menu", "an entry added", [] { return new contextual_menu("m", 1); },
         [](item& i) { as<contextual_menu>(i).add_menu_button(menu_button("entry", 2)); }},
        {"icon", "flipped", [] { return new icon("i", 1); }, [](item& i) { as<icon>(i).flipped_ = true; }},
        {"label", "a new text", [] { return new label("l", 1); }, [](item& i) { as<label>(i).set_text("other"); }},
        {"line", "thicker", [] { return new line("", 1); }, [](item& i) { as<line>(i).line_width_ = 3.0f; }},
        {"line", "turned", [] { return new line("", 1); }, [](item& i) { as<line>(i).vertical_ = true; }},
        {"sub_list_button", "collapsed",
         [] {
             // Visibility is set while the item is made, so collapsed_ is the only thing that
             // differs between the two frame checks.
             auto* b = new sub_list_button();
             b->visible_ = true;
             return b;
         },
         [](item& i) { as<sub_list_button>(i).collapsed_ = true; }},
        {"list", "an entry selected",
         [] {
             // Both entries go in before the settle, so the frame asked for afterwards comes from
             // the selection and not from the insertion.
             auto* l = new list("l", 1, true, false, false);
             l->insert_entry(new list_item("one", 1), 0, 0);
             l->insert_entry(new list_item("two", 2), 1, 0);
             return l;
         },
         [](item& i) { as<list>(i).select_only(1); }},
        {"list_item", "switched on", [] { return new list_item("e", 1); },
         [](item& i) { as<list_item>(i).set_value(true); }},
        {"menu", "a drop-down added", [] { return new menu("bar", 1); },
         [](item& i) { as<menu>(i).add_sub_menu(new contextual_menu("File", 2)); }},
        {"menu_button", "a shortcut shown", [] { return new menu_button("Save", 1); },
         [](item& i) { as<menu_button>(i).shortcut_text_ = "Ctrl+S"; }},
        {"menu_toggle", "checked", [] { return new menu_toggle("Grid", 1, false); },
         [](item& i) { as<menu_toggle>(i).checked_ = true; }},
        {"sub_menu_toggle", "opened", [] { return new sub_menu_toggle("File"); },
         [](item& i) { as<sub_menu_toggle>(i).checked_ = true; }},
        {"message_box", "a button chosen",
         [] {
             return new message_box("Title", "Text", 1, vector2i{10, 10}, false, message_box_button("OK", 1),
                                    message_box_button("Cancel", 2));
         },
         [](item& i) { as<message_box>(i).on_button_1(event()); }},
        {"pan_zoom_slider", "a new window through a value event",
         [] { return new pan_zoom_slider(1, 0.2, 0.4, 0.0, 1.0); },
         [](item& i) {
             // The event carries 0.5 and 0.7 where the slider was made with 0.2 and 0.4. Both
             // numbers differ from the old ones and stay between 0.0 and 1.0.
             event e = value_event_for_1();
             e.a_data = 0.5;
             e.b_data = 0.7;
             i.apply_event(e);
         }},
        {"popup_widget", "a child added", [] { return new popup_widget(nullptr); },
         [](item& i) { as<popup_widget>(i).add_item(new label("l", 2)); }},
        {"slider", "a value event", [] { return new slider("s", 1, 0.25, 0.0, 1.0); },
         [](item& i) {
             // Moves the value from 0.25 to 0.75 through apply_event, called on the base class
             // reference, instead of writing a field of the slider.
             event e = value_event_for_1();
             e.d_value = 0.75;
             i.apply_event(e);
         }},
        {"slider", "the value hidden", [] { return new slider("s", 1, 0.25, 0.0, 1.0); },
         [](item& i) { as<slider>(i).show_value_ = false; }},
        {"slider_2d", "a value event",
         [] { return new slider_2d("s", 1, vector2d{0.25, 0.25}, vector2d{0.0, 0.0}, vector2d{1.0, 1.0}); },
         [](item& i) {
             // Both axes change, by different amounts: 0.25 to 0.75 on one and 0.25 to 0.5 on the
             // other.
             event e = value_event_for_1();
             e.a_data = 0.75;
             e.b_data = 0.5;
             i.apply_event(e);
         }},
        {"slider_2d", "a wider range",
         [] { return new slider_2d("s", 1, vector2d{0.25, 0.25}, vector2d{0.0, 0.0}, vector2d{1.0, 1.0}); },
         [](item& i) { as<slider_2d>(i).max_value_ = vector2d{2.0, 1.0}; }},
        {"slider_ltc", "a value event", [] { return new slider_ltc("s", 1, 10.0, 0.0, 100.0); },
         [](item& i) {
             event e = value_event_for_1();
             e.d_value = 50.0;
             i.apply_event(e);
         }},
        {"slider_ltc", "a wider range", [] { return new slider_ltc("s", 1, 10.0, 0.0, 100.0); },
         [](item& i) { as<slider_ltc>(i).max_value_ = 200.0; }},
        {"tab_widget", "a page added", [] { return new tab_widget("t", 1, true, false, false); },
         [](item& i) { as<tab_widget>(i).add_page(new widget("page", 2, true, false, false)); }},
        {"table", "rows and columns", [] { return new table("t", 1); },
         [](item& i) { as<table>(i).set_table_size(2, 2); }},
        {"table_header_cell", "the icon coloured", [] { return new table_header_cell(1); },
         [](item& i) { as<table_header_cell>(i).set_icon_colours(colour4d{1.0, 0.0, 0.0, 1.0}); }},
        {"table_header_button", "sorted",
         [] {
             auto* b = new table_header_button(1);
             b->sort_enabled_ = true;
             return b;
         },
         [](item& i) {
             // The state and the arrow update count as one change: no frame check comes between
             // them. Sorting was enabled in make, so that is not part of what is measured.
             auto& b = as<table_header_button>(i);
             b.sort_state_ = 1;
             b.update_sort_arrow();
         }},
        {"header_cell_body", "a child added", [] { return new header_cell_body(); },
         [](item& i) { as<header_cell_body>(i).add_item(new label("l", 2)); }},
        {"header_cell_button", "lit by the pointer", [] { return new header_cell_button("b", 1); },
         [](item& i) { as<header_cell_button>(i).on_mouse_over(vector2i{2, 2}); }},
        {"highlight_widget", "selected", [] { return new highlight_widget(0); },
         [](item& i) { as<highlight_widget>(i).selected_ = true; }},
        {"table_row_area", "a row added", [] { return new table_row_area(); },
         [](item& i) { as<table_row_area>(i).add_row_widget(new highlight_widget(0)); }},
        {"time_bar_widget", "the current frame",
         [] {
             // The span is set first, so that frame 500 in the change falls inside the 1000
             // frames.
             auto* t = new time_bar_widget(1);
             t->set_max_frame(1000);
             return t;
         },
         [](item& i) { as<time_bar_widget>(i).set_current_frame(500); }},
        {"time_bar_widget", "a longer span",
         [] {
             // Starts from a span of 1000, so that the change to 2000 lengthens it while the
             // current frame is left alone.
             auto* t = new time_bar_widget(1);
             t->set_max_frame(1000);
             return t;
         },
         [](item& i) { as<time_bar_widget>(i).set_max_frame(2000); }},
        {"time_bar_widget", "the reference marker shown", [] { return new time_bar_widget(1); },
         [](item& i) { as<time_bar_widget>(i).show_reference_time_ = true; }},
        {"toggle", "switched on", [] { return new toggle("t", 1, false); },
         [](item& i) { as<toggle>(i).set_value(true); }},
        {"widget", "a child added", [] { return new widget("w", 1, true, false, false); },
         [](item& i) { as<widget>(i).add_item(new label("l", 2)); }},
        {"widget_gl", "the global brightness taken",
         [] { return new widget_gl("g", 1, true, false, false); },
         [](item& i) { as<widget_gl>(i).ignore_global_brightness_ = false; }},
    };
    return rows;
}

// Classes that no screen holds as they are: each is drawn as one of the
// classes derived from it, which have rows.
const std::set<std::string> drawn_through_derived = {"container", "value_slider_base", "value_slider",
                                                     "table_header_cell_base"};

class item_looks_test : public widget_test {
protected:
    void SetUp() override {
        widget_test::SetUp();
        // The id 100 keeps the container apart from the items under test, which use small ids such
        // as 1 and 2.
        top_ = new probe_container("top", 100);
        top_->set_position(0, 0);
        top_->set_size(600, 500);
        ui()->add_top_container(top_);
    }
    // A frame pass as the application runs it (without GL), after the
    // events the items sent were delivered.
    void settle() {
        (void)take_events();
        (void)ui()->frame_needed(now_);
        // The frame is run whatever frame_needed answered, so after settle a further request can
        // only come from something that happened since.
        ui()->begin_frame();
        ui()->end_frame();
    }

    probe_container* top_ = nullptr;
};

// Each row goes through the same cycle on the shared container: add, settle, check that nothing is
// pending, change, check that a frame is needed, then remove. A missing request is an EXPECT, so
// the remaining rows still run, while an item that never settles ends the test.
TEST_F(item_looks_test, a_change_of_what_each_class_draws_asks_for_a_frame) {
    for (const look_row& r : look_rows()) {
        // The change is part of the trace because the class alone does not tell rows apart:
        // slider, for one, has a row for a value event and one for the hidden value.
        SCOPED_TRACE(std::string(r.class_name) + ": " + r.change_name);
        item* it = r.make();
        // Placement and position are written before add_item, so the container gets the item with
        // them already in place, and moving it is not mistaken for the change under test.
        it->placement_ = placement_free;
        it->position_ = vector2i{20, 20};
        top_->add_item(it);
        // Uses up the frame that adding the item asks for; otherwise the check after the change
        // would pass whatever the change did.
        settle();
        // Guards the check below: an item that asks for frames all the time would satisfy it
        // without having noticed its change.
        ASSERT_FALSE(ui()->frame_needed(now_)) << "settled before the change";
        r.change(*it);
        EXPECT_TRUE(ui()->frame_needed(now_));
        settle();
        // The true makes the container delete the item, so neither it nor anything it owns may be
        // used after this line.
        top_->remove_item(it, true);
        // Removing a child is a change of the container too; it is drawn here so that the next row
        // starts with nothing pending.
        settle();
    }
}

// A drag of the two-axis slider moves its crosshair: every step of it.
TEST_F(item_looks_test, each_step_of_a_slider_2d_drag_asks_for_a_frame) {
    // The hook ignores the position it is given, so the drag depends only on the coordinates fed
    // in below and not on a real pointer.
    ui()->cursor_position_hook_ = [](const vector2i&) {};
    // Answers that there is no screen rectangle, so the test does not depend on the display it
    // runs on.
    ui()->screen_in_window_hook_ = []() -> std::optional<window_rect> { return std::nullopt; };
    // Starts in the middle of both ranges, which leaves room to move either way on each axis.
    auto* s = new slider_2d("s", 1, vector2d{0.5, 0.5}, vector2d{0.0, 0.0}, vector2d{1.0, 1.0});
    s->placement_ = placement_free;
    s->position_ = vector2i{20, 20};
    top_->add_item(s);
    settle();
    // Read after the settle, when the slider is in its place in the container; the same origin
    // goes with every mouse record of the drag.
    const vector2i origin = s->get_absolute_position();
    ASSERT_TRUE(s->on_mouse(mouse_at(mouse_pressed, {60, 20}, {60, 20}, origin)));
    // Draws whatever the press itself changed, so that the first step has to ask for its own
    // frame.
    settle();
    // The first step moves only x (60 to 66), the second only y (20 to 14), the third both. The
    // third also returns to the press point: its offset from the press is zero, yet the picture
    // differs from the step before, so a frame is still due.
    for (const vector2i& to : {vector2i{66, 20}, vector2i{66, 14}, vector2i{60, 20}}) {
        SCOPED_TRACE(testing::Message() << "to " << to.x() << ", " << to.y());
        ASSERT_TRUE(s->on_mouse(mouse_at(mouse_dragged, to, {60, 20}, origin)));
        EXPECT_TRUE(ui()->frame_needed(now_));
        // Without this, the request of one step would still stand and hide a later step that asks
        // for nothing.
        settle();
    }
    // Ends the drag, so that the slider is not left in the middle of one when the fixture is torn
    // down.
    ASSERT_TRUE(s->on_mouse(mouse_at(mouse_released, {60, 20}, {60, 20}, origin)));
}

// The item classes the toolkit's headers declare: every class derived,
// directly or through others, from item.
std::set<std::string> declared_item_classes() {
    namespace fs = std::filesystem;
    // The test data lie in tests/data of the source tree.
    const fs::path dir = fs::path(KESH_TEST_DATA_DIR).parent_path().parent_path() / "kesh" / "gl" / "ui" / "kglui";
    // Group 1 is the class, group 2 its base without namespaces: "class a final : public x::b"
    // gives a and b. Only the first base is read and it has to be public, so an item class must
    // name its item ancestor first to be found. A line break around the colon is accepted.
    const std::regex declaration(R"(\bclass\s+(\w+)(?:\s+final)?\s*:\s*public\s+(?:\w+::)*(\w+))");
    // Maps each class to its direct base, by unqualified name; a second declaration of the same
    // name replaces the first.
    std::map<std::string, std::string> base_of;
    // Looks at the directory itself and not at its subdirectories. A directory that cannot be
    // opened throws, which fails the test.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        // Kept in a variable because the regex iterators and their matches point into this string
        // while the loop runs.
        const std::string s = text.str();
        for (auto m = std::sregex_iterator(s.begin(), s.end(), declaration); m != std::sregex_iterator(); ++m)
            base_of[(*m)[1]] = (*m)[2];
    }
    std::set<std::string> classes;
    for (const auto& [name, base] : base_of) {
        // Climbs from base to base until item is reached. With b derived from a and a from item,
        // the walk for b goes a, then item, and b is inserted. The class item itself does not get
        // in, since only names with a recorded base are tried.
        for (std::string b = base; !b.empty();) {
            if (b == "item") {
                classes.insert(name);
                break;
            }
            // A base that none of the headers declares with a base of its own, such as a standard
            // library class, gives an empty string; that ends the walk and leaves the class out.
            const auto up = base_of.find(b);
            b = up == base_of.end() ? std::string() : up->second;
        }
    }
    return classes;
}

// Compares the two sets in both directions. It needs no fixture, since it reads only the names in
// the table and never calls make.
TEST(item_looks_table, every_item_class_of_the_toolkit_has_a_row) {
    const std::set<std::string> declared = declared_item_classes();
    // With an empty set the first loop below would pass without checking anything, and the second
    // would report every row; stopping here names the real cause.
    ASSERT_GE(declared.size(), 30u) << "the headers were not read";
    // A set, so a class with several rows, such as line or time_bar_widget, appears once.
    std::set<std::string> with_rows;
    for (const look_row& r : look_rows()) with_rows.insert(r.class_name);
    for (const std::string& name : declared) {
        // These are declared and derived from item, so the headers report them, but their rows are
        // those of the derived classes.
        if (drawn_through_derived.count(name) != 0) continue;
        EXPECT_EQ(with_rows.count(name), 1u) << name << " has no row in the look table";
    }
    // The other direction finds a class_name that is misspelt or was left behind by a rename,
    // which the compiler cannot notice in a string.
    for (const std::string& name : with_rows) EXPECT_EQ(declared.count(name), 1u) << name << " is not declared";
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
