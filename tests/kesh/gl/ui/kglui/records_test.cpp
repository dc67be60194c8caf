// Defaults of the mouse, drag and message-box button records that callers
// rely on.
#include <gtest/gtest.h>

#include "kesh/gl/ui/kglui/message_box_button.h"
#include "kesh/gl/ui/kglui/mouse_data.h"

namespace kesh::kglui {
namespace {

TEST(toolkit_records, mouse_and_drag_defaults) {
    const mouse_data m;
    EXPECT_EQ(no_item_id, -999999998);
    EXPECT_EQ(m.item_id, no_item_id);
    EXPECT_EQ(m.button, -1);
    EXPECT_EQ(m.kind, 1);
    EXPECT_TRUE(m.name.empty());

    const item_mouse_event me;
    EXPECT_EQ(me.state, 1);
    EXPECT_FALSE(me.ctrl || me.alt || me.shift);

    drag_data d;  // the older name of the same record
    EXPECT_EQ(d.kind, 46);
    EXPECT_EQ(d.source_id, invalid_id);
    EXPECT_EQ(d.entry_id, invalid_id);
    EXPECT_EQ(d.source, nullptr);
    d.indices = {1, 2};
    const drag_record copy = d;
    EXPECT_EQ(copy, d);
}

TEST(toolkit_records, message_box_button_slots) {
    const message_box_button empty;
    EXPECT_FALSE(empty.is_set());
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.key, -1);
    EXPECT_FALSE(empty.has_action_event());

    event action(0, 5, 0);  // sender type 0, event type -1: still unset
    EXPECT_FALSE(message_box_button("Cancel", 0, action, 27).has_action_event());
    action.event_type = event_kind::clicked;
    const message_box_button ok("OK", 1, action, 13);
    EXPECT_TRUE(ok.is_set());
    EXPECT_TRUE(ok.has_action_event());
    EXPECT_EQ(ok.action_event.id, 5);
    EXPECT_TRUE(message_box_button("X", 2, event(2, 1, 0)).has_action_event());
}

}  // namespace
}  // namespace kesh::kglui
