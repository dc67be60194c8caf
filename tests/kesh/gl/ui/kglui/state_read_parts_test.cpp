// Reading a state element into a part of a composite widget (a table's
// header cells and buttons, its header frames and rows, a tab widget's tab
// bar and what it holds): the widget stays whole and goes on laying out,
// drawing, taking input and setters (clean under AddressSanitizer).

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "draw_test_support.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "support/log_capture.h"

namespace kesh::kglui::draw_tests {
namespace {

// Both tests follow one pattern: build a composite, list its parts as lambdas, then for each part
// read text into it, lay out, draw, click and call setters. The same composite serves all rounds,
// so damage left by one read can still show in a later one.
class state_read_parts_test : public gl_toolkit_test {
protected:
    // Reads the part's own text and, for containers, an element with a
    // child of another class, then a bare element of its kind.
    static void read_into(item& part) {
        // All texts are gathered before the first read, so the part's own text records it as it
        // was before foreign elements went in.
        std::vector<std::string> texts;
        {
            std::ostringstream own;
            part.write_state(own);
            texts.push_back(own.str());
        }
        texts.push_back("<widget> <container> <ii> <label> </label> </ii> <ii> <button> </button> </ii> "
                        "</container> </widget>");
        texts.push_back("<container> <ii> <icon> </icon> </ii> </container>");
        // The reads run back to back on one object, with no layout or frame between them. The
        // stream state is not checked: a text the part cannot use may fail to parse, and only the
        // composite's later behaviour counts.
        for (const std::string& text : texts) {
            std::istringstream in(text);
            part.read_state(in);
        }
    }

    // Input at the middle of an item, in window pixels.
    void click(const item& target) {
        // The offset is half the size in whole pixels, so a 240 by 200 item is hit at (120, 100)
        // from its corner. Events go through the ui by position, so whatever lies at that point
        // receives them.
        const vector2i size = target.get_size();
        const vector2i at = target.get_absolute_position() + vector2i{size.x() / 2, size.y() / 2};
        ui()->on_mouse(at.x(), at.y(), mouse_button_left, mouse_pressed);
        // The release pairs with the press, so no button stays held into the next round.
        ui()->on_mouse(at.x(), at.y(), mouse_button_left, mouse_released);
        ui()->on_mouse(at.x(), at.y(), mouse_button_middle, mouse_wheel_backward);
    }

    kesh::test::log_capture quiet_log_;
};

TEST_F(state_read_parts_test, table_parts_read_from_text_leave_the_table_whole) {
    probe_container* box = add_box(0, 0, 250, 250);
    auto* grid = new table("grid", 8);
    grid->set_size(240, 200);
    box->add_item(grid);
    grid->set_table_size(3, 2);
    grid->set_row_header_width(30);
    grid->set_sortable(true);
    grid->set_resize_enabled(true);
    frame();

    // Each part, as the table finds it again after the previous read.
    const std::vector<std::function<item*()>> parts = {
        [&]() -> item* { return grid->get_column_header(0).get(); },
        [&]() -> item* { return grid->get_row_header(1).get(); },
        [&]() -> item* { return grid->get_cell(1, 1).get(); },
        [&]() -> item* { return grid->get_column_header(1).as<table_header_cell>()->body_; },
        [&]() -> item* { return grid->get_cell(0, 0).as<table_header_cell>()->body_; },
        [&]() -> item* { return grid->get_column_header(1).as<table_header_cell>()->label_; },
        [&]() -> item* { return grid->get_column_header(0).as<table_header_button>()->button_; },
        [&]() -> item* { return grid->column_headers_; },
        [&]() -> item* { return grid->column_separators_; },
        [&]() -> item* { return grid->column_header_frame_; },
        [&]() -> item* { return grid->row_headers_; },
        [&]() -> item* { return grid->row_separators_; },
        [&]() -> item* { return grid->row_header_frame_; },
        [&]() -> item* { return grid->cells_; },
        [&]() -> item* { return grid->cells_->items_.empty() ? nullptr : grid->cells_->items_[0]; },
    };
    for (std::size_t n = 0; n < parts.size(); ++n) {
        SCOPED_TRACE("part " + std::to_string(n));
        // The part is looked up anew in each round, because reads and the resizing below may
        // replace items and leave an older pointer dangling.
        item* part = parts[n]();
        // A fatal check, since the pointer is dereferenced next; the last lambda yields null when
        // the table holds no cell items.
        ASSERT_NE(part, nullptr);
        read_into(*part);
        grid->update_layout();
        frame();
        frame();
        click(*grid);
        // Reading into a part must not change the table's own dimensions.
        EXPECT_EQ(grid->row_count(), 3);
        EXPECT_EQ(grid->column_count(), 2);
        grid->get_column_header(0)->set_label("first");
        grid->get_cell(2, 1)->set_label("cell");
        // Growing adds a row and a column around the part just read. Shrinking back to 3 by 2
        // restores the size that the next round's count checks expect.
        grid->set_table_size(4, 3);
        frame();
        grid->set_table_size(3, 2);
        frame();
    }
}

TEST_F(state_read_parts_test, tab_bar_parts_read_from_text_leave_the_tab_widget_whole) {
    probe_container* box = add_box(0, 0, 250, 250);
    auto* tabs = new tab_widget("tabs", 9, true, false, false);
    tabs->set_size(240, 200);
    box->add_item(tabs);
    for (int i = 0; i < 3; ++i) tabs->add_page(new widget("page " + std::to_string(i), 20 + i, true, false, false));
    frame();
    ASSERT_NE(tabs->get_tab_bar(), nullptr);

    const std::vector<std::function<item*()>> parts = {
        [&]() -> item* { return tabs->get_tab_bar(); },
        [&]() -> item* { return tabs->get_tab_viewport(); },
        [&]() -> item* { return tabs->get_tab_list(); },
        [&]() -> item* { return tabs->get_tab_list()->get_row(1); },
        [&]() -> item* { return tabs->get_tab_combo(); },
        [&]() -> item* { return tabs->get_scroll_left_button(); },
        [&]() -> item* { return tabs->get_scroll_right_button(); },
        [&]() -> item* { return tabs->get_new_tab_button(); },
    };
    for (std::size_t n = 0; n < parts.size(); ++n) {
        SCOPED_TRACE("part " + std::to_string(n));
        item* part = parts[n]();
        // Skipping also leaves out the page and the mode change below, so the bar keeps the mode
        // of the last full round.
        if (part == nullptr) continue;  // this bar mode has none
        read_into(*part);
        tabs->update_size();
        frame();
        frame();
        click(*tabs->get_tab_bar());
        // Pages pile up over the rounds. Their ids run from 30 to 37 at most, clear of the first
        // pages' 20 to 22.
        tabs->add_page(new widget("more", 30 + static_cast<int>(n), true, false, false));
        // Selected after the click, which may itself have switched tabs. The check at the end of
        // the round then shows that the selection survives the mode change and a frame.
        tabs->set_current_tab(1);
        // Even rounds switch to the wrapped bar and odd ones to the single row, so the next part
        // is looked up under the mode set here.
        tabs->set_tab_bar_mode(n % 2 == 0 ? tab_bar_wrapped : tab_bar_one_row);
        frame();
        EXPECT_EQ(tabs->get_current_page(), tabs->get_page(1));
    }
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
