// Tables and menus keep their header, cells and entries in their children:
// read from text they keep those children and take their own values, and go
// on working (clean under AddressSanitizer).

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/table.h"
#include "state_test_support.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using state_self_read_test = widget_test;

// Reads the object's own text with a changed position back into it.
template <typename T>
void read_own_text(T& object) {
    const std::size_t children = object.items_.size();
    std::string text = state_text(object);
    const std::string position = "<po> " + std::to_string(object.position_.x()) + ' ' +
                                 std::to_string(object.position_.y()) + " </po>";
    ASSERT_NE(text.find(position), std::string::npos);
    text.replace(text.find(position), position.size(), "<po> 7 9 </po>");
    std::istringstream in(text);
    object.read_state(in);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(object.position_, (vector2i{7, 9}));
    EXPECT_EQ(object.items_.size(), children);
    object.update_size();
    EXPECT_EQ(state_text(object).find("<po> 7 9 </po>"), text.find("<po> 7 9 </po>"));
}

TEST_F(state_self_read_test, table_keeps_its_cells) {
    auto t = std::make_unique<table>("t", 1);
    t->set_row_count(3);
    t->set_column_count(2);
    read_own_text(*t);
    t->set_row_count(4);
    t->update_size();
}

TEST_F(state_self_read_test, menu_bar_and_drop_down_keep_their_entries) {
    auto drop = new contextual_menu("File", 2);
    drop->add_menu_button(menu_button("Save", 3));
    auto bar = std::make_unique<menu>("bar", 1);
    bar->add_sub_menu(drop);
    read_own_text(*bar);
    read_own_text(*drop);
}

TEST_F(state_self_read_test, message_box_is_read_as_a_widget) {
    auto box = std::make_unique<message_box>("T", "text", 5, vector2i{0, 0}, true, message_box_button("OK", 1));
    std::istringstream in(state_text(*box));
    box->read_state(in);
    EXPECT_FALSE(in.fail());
    box->update_size();
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
