// The container's own pointer handling: the wheel over a scrolled content,
// the title-bar buttons, moving by the bar with snapping, resizing by the
// grip, the resize cursors and the input passed on to the application.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/system/system_tools.h"
#include "mouse_test_support.h"

namespace kesh::kglui::mouse_test {
namespace {

// Feeds hand-built mouse records straight into a container's on_mouse, on_mouse_over or drag_move,
// so no real pointer takes part. A test places a container with add_top, sends press, drag and
// release in the order a pointer would, then reads the container's fields. Input the container
// passes on lands in `records`; its own events wait in a queue and reach `events` through
// process_event_queues.
class ContainerMouseTest : public mouse_test {
protected:
    // A record for a container at `origin`: positions local to it.
    static item_mouse_event record(int state, const vector2i& origin, const vector2i& local,
                                   const vector2i& press_local, int button = mouse_button_left, bool alt = false,
                                   bool shift = false) {
        // One origin serves both the pointer and the press, so the movement is local minus
        // press_local. A drag record must use the origin that held at the press; otherwise two
        // records of one gesture disagree about where the press was.
        item_mouse_event r;
        r.state = state;
        r.button = button;
        r.local_position = local;
        r.position = origin + local;
        r.press_local_position = press_local;
        r.press_position = origin + press_local;
        r.alt = alt;
        r.shift = shift;
        return r;
    }
    // Press point and pointer are the same here, so the record carries no movement. The origin is
    // read from the container at the moment of the call.
    static item_mouse_event at(int state, const container* c, const vector2i& local, bool alt = false) {
        return record(state, c->position_, local, local, mouse_button_left, alt);
    }
};

// ---- Wheel -----------------------------------------------------------------------------

struct wheel_case {
    // `value` is the scroll bar's value before the wheel and `expected` the one after it;
    // `handled` is what on_mouse must return.
    const char* name;
    int content_height;
    int height;
    double value;
    bool forward;
    bool handled;
    double expected;
};

class ContainerWheelTest : public ContainerMouseTest, public ::testing::WithParamInterface<wheel_case> {};

// The step is 0.3 * height / content height. With 100 visible of 200 that is 0.3 * 0.5 = 0.15, so
// 0.0 goes to 0.15 backward and 0.5 to 0.35 forward. The result is clamped to 0..1.
TEST_P(ContainerWheelTest, StepsByThreeTenthsOfTheVisibleFraction) {
    const wheel_case& c = GetParam();
    auto* box = add_top(5, {0, 0}, {100, 100});
    // The always policy gives the container a vertical bar that is also shown. The two assertions
    // after it stop the test early, because the code below dereferences the bar.
    box->set_scroll_policies(scroll_policy_never, scroll_policy_always);
    ASSERT_NE(box->get_vertical_scroll_bar(), nullptr);
    ASSERT_TRUE(box->v_bar_shown_);
    // The sizes are written straight into the fields, so the visible fraction is exactly the one
    // in the table and does not depend on any child or layout.
    box->content_size_ = vector2i{100, c.content_height};
    box->size_.y() = c.height;
    box->get_vertical_scroll_bar()->value_ = c.value;

    const bool handled =
        box->on_mouse(record(c.forward ? mouse_wheel_forward : mouse_wheel_backward, box->position_, {50, 50},
                             {50, 50}, mouse_button_middle));
    EXPECT_EQ(handled, c.handled);
    const double v = box->get_vertical_scroll_bar()->value_;
    // A height of zero over a content of zero would be 0 / 0 if divided naively, and a NaN value
    // would stay in the bar for good. This check names that failure apart from a merely wrong
    // step.
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(v, c.expected, 1e-9);
    // A wheel the container does not take goes to the application with its id.
    if (!c.handled) {
        // Exactly one record is expected, so a wheel that is refused must not be reported twice.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].item_id, 5);
        EXPECT_EQ(records[0].kind, c.forward ? mouse_wheel_forward : mouse_wheel_backward);
    } else {
        EXPECT_TRUE(records.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerWheelTest,
    ::testing::Values(wheel_case{"forward_at_start", 200, 100, 0.0, true, false, 0.0},
                      wheel_case{"backward_half_visible", 200, 100, 0.0, false, true, 0.15},
                      wheel_case{"forward_half_visible", 200, 100, 0.5, true, true, 0.35},
                      wheel_case{"backward_clamped_at_end", 200, 100, 0.95, false, true, 1.0},
                      wheel_case{"forward_clamped_at_start", 400, 100, 0.05, true, true, 0.0},
                      wheel_case{"backward_at_end", 200, 100, 1.0, false, false, 1.0},
                      // An empty content counts as fully visible.
                      wheel_case{"empty_content", 0, 100, 0.0, false, true, 0.3},
                      wheel_case{"empty_content_no_height", 0, 0, 0.5, true, true, 0.2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainerMouseTest, WheelWithoutVerticalBarIsNotTaken) {
    // No scroll policy is set here, in contrast to the wheel cases above, so there is no bar value
    // to step and on_mouse has to return false.
    auto* box = add_top(5, {0, 0}, {100, 100});
    EXPECT_FALSE(box->on_mouse(record(mouse_wheel_backward, box->position_, {5, 5}, {5, 5}, mouse_button_middle)));
}

// ---- Dragging by the bar -------------------------------------------------------------------

TEST_F(ContainerMouseTest, BarPressStartsADragOnlyOnAMovableContainer) {
    // The last two flags of add_top ask for a title bar and for a fixed container. Both containers
    // have the bar, so the fixed flag alone decides the different answers to the same press.
    auto* fixed = add_top(1, {0, 100}, {200, 100}, true, true);
    auto* movable = add_top(2, {300, 100}, {200, 100}, true, false);
    EXPECT_FALSE(fixed->on_mouse(at(mouse_pressed, fixed, {50, 8})));
    EXPECT_FALSE(fixed->dragging_);
    EXPECT_TRUE(movable->on_mouse(at(mouse_pressed, movable, {50, 8})));
    EXPECT_TRUE(movable->dragging_);
    // The press stores the container's position. A later drag adds the pointer movement to this
    // stored value and not to the current position, so several drag records of one gesture do not
    // add up.
    ASSERT_TRUE(movable->old_pos_.has_value());
    EXPECT_EQ(*movable->old_pos_, (vector2i{300, 100}));

    // Alt starts a drag from anywhere, fixed or not.
    EXPECT_TRUE(fixed->on_mouse(at(mouse_pressed, fixed, {50, 60}, true)));
    // The point {50, 60} lies below the bar of a fixed container, so neither the bar nor the fixed
    // flag can have allowed this drag.
    EXPECT_TRUE(fixed->dragging_);

    // The release ends both.
    EXPECT_TRUE(movable->on_mouse(at(mouse_released, movable, {50, 8})));
    EXPECT_FALSE(movable->dragging_);
}

TEST_F(ContainerMouseTest, DragMovesByThePointerMovementSinceThePress) {
    // With snapping on, an edge near the window or another container could shift the result; zero
    // keeps the movement exact.
    ui->set_snap_distance(0);
    auto* box = add_top(2, {300, 100}, {200, 100}, true);
    box->maximized_ = true;
    ASSERT_TRUE(box->on_mouse(record(mouse_pressed, box->position_, {50, 8}, {50, 8})));
    EXPECT_TRUE(box->on_mouse(record(mouse_dragged, vector2i{300, 100}, {50 + 33, 8 - 21}, {50, 8})));
    // The movement is {83, -13} - {50, 8} = {33, -21}, added to the stored {300, 100}. Dragging
    // also clears the maximized state, since the container no longer sits where maximizing put it.
    EXPECT_EQ(box->position_, (vector2i{333, 79}));
    EXPECT_FALSE(box->maximized_);
    // Without a bar nothing moves.
    box->bar_visible_ = false;
    // The drag flag is set by hand so that the hidden bar is the one reason for standing still.
    // The record is still taken: on_mouse returns true although the position does not change.
    box->dragging_ = true;
    EXPECT_TRUE(box->on_mouse(record(mouse_dragged, vector2i{300, 100}, {90, 90}, {50, 8})));
    EXPECT_EQ(box->position_, (vector2i{333, 79}));
}

struct snap_case {
    const char* name;
    int snap;
    vector2i start;      // the dragged container's position before the movement
    vector2i expected;   // after the movement (no movement at all)
};

class ContainerSnapTest : public ContainerMouseTest, public ::testing::WithParamInterface<snap_case> {};

// A zero movement leaves the container at `start`, so any difference in the result comes from
// snapping alone.
TEST_P(ContainerSnapTest, SnapsWithinTheDistance) {
    const snap_case& c = GetParam();
    ui->set_snap_distance(c.snap);
    add_top(1, {100, 100}, {100, 100});  // right edge 200, bottom 200
    auto* moved = add_top(2, {0, 0}, {80, 60});
    // The start goes into old_pos_, which a press would normally fill, because drag_move works
    // from that value and not from position_. Calling drag_move directly also skips the hit tests
    // of on_mouse.
    moved->old_pos_ = c.start;
    moved->drag_move(record(mouse_dragged, {0, 0}, {0, 0}, {0, 0}));
    EXPECT_EQ(moved->position_, c.expected);
}

// The distance must be less than the limit: a left edge at 207 is 7 from 200 and snaps, one at 210
// is 10 away and stays. Right edges count too: 15 + 80 = 95 is 5 short of 100, so x becomes 20.
// Two vertical edges attract each other only if the containers overlap in height; at y 300 the
// target, which ends at 200, is ignored. For the window's lower edge, 535 + 60 = 595 is pulled to
// 600, so y becomes 540.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerSnapTest,
    ::testing::Values(snap_case{"left_edge_7_right_of_right_edge", 10, {207, 120}, {200, 120}},
                      snap_case{"left_edge_10_right_of_right_edge", 10, {210, 120}, {210, 120}},
                      snap_case{"left_edge_7_inside_right_edge", 10, {193, 120}, {200, 120}},
                      snap_case{"right_edge_to_left_edge", 10, {15, 120}, {20, 120}},
                      snap_case{"left_edges", 10, {104, 300}, {104, 300}},  // no vertical overlap
                      snap_case{"left_edges_overlapping", 10, {104, 150}, {100, 150}},
                      snap_case{"top_to_bottom", 10, {120, 205}, {120, 200}},
                      snap_case{"window_left", 10, {6, 400}, {0, 400}},
                      snap_case{"window_bottom", 10, {400, 535}, {400, 540}},
                      snap_case{"snapping_off", 0, {207, 120}, {207, 120}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainerMouseTest, OnlyTopContainersSnapAndHiddenOnesAreNoTarget) {
    auto* other = add_top(1, {100, 100}, {100, 100});
    auto* parent = add_top(3, {0, 0}, {600, 500});
    auto* child = new mouse_box("child", 4, true);
    child->set_size(50, 50);
    parent->add_item(child);
    // At x 203 the child is 3 from the right edge of `other`, well inside the distance that makes
    // a top container snap in the cases above.
    child->old_pos_ = vector2i{203, 120};
    child->drag_move(record(mouse_dragged, {0, 0}, {0, 0}, {0, 0}));
    EXPECT_EQ(child->position_, (vector2i{203, 120}));

    auto* moved = add_top(2, {0, 0}, {80, 60});
    other->hide();
    // This start snaps to 200 in the table above while the target is visible, so the unchanged
    // result shows that hiding removed the target. The big parent's edges are too far away to
    // interfere.
    moved->old_pos_ = vector2i{207, 120};
    moved->drag_move(record(mouse_dragged, {0, 0}, {0, 0}, {0, 0}));
    EXPECT_EQ(moved->position_, (vector2i{207, 120}));
    // Nothing happens unless the record is a drag.
    moved->drag_move(record(mouse_pressed, {0, 0}, {50, 50}, {0, 0}));
    EXPECT_EQ(moved->position_, (vector2i{207, 120}));
}

// ---- Resizing by the grip ---------------------------------------------------------------------

struct resize_case {
    // `expected` is the size after the drag; the position has no field because it must stay the
    // same in all cases.
    const char* name;
    int anchor;
    vector2i grip;       // a local point on the grip
    vector2i movement;   // pointer movement after the press
    bool shift;
    vector2i expected;
};

class ContainerResizeTest : public ContainerMouseTest, public ::testing::WithParamInterface<resize_case> {};

// The sign of the movement depends on the anchor. A right-hand grip adds x and a left-hand one
// subtracts it; a bottom grip adds y and a top one subtracts it. For top_left, {10, 5} turns 200 x
// 100 into 190 x 95.
TEST_P(ContainerResizeTest, ResizesFromTheAnchorWithoutMoving) {
    const resize_case& c = GetParam();
    auto* box = add_top(7, {100, 100}, {200, 100});
    box->set_resizable(true);
    // The anchor moves the grip to another corner, so it must be set before the press, which
    // decides by the grip's place whether a resize starts.
    box->grip_anchor_ = c.anchor;
    box->maximized_ = true;
    ASSERT_TRUE(box->on_mouse(record(mouse_pressed, box->position_, c.grip, c.grip)));
    ASSERT_TRUE(box->resizing_);
    EXPECT_TRUE(box->on_mouse(record(mouse_dragged, box->position_, c.grip + c.movement, c.grip,
                                     mouse_button_left, false, c.shift)));
    EXPECT_EQ(box->size_, c.expected);
    // Even with a top or left anchor the upper left corner stays put; only the size changes.
    EXPECT_EQ(box->position_, (vector2i{100, 100}));
    EXPECT_FALSE(box->maximized_);
    ui->process_event_queues();
    // The event is queued during the drag, so the queue has to be processed before it can be
    // counted. One drag record gives one event.
    ASSERT_EQ(events_of_kind(event_kind::resized).size(), 1u);
    EXPECT_EQ(events_of_kind(event_kind::resized)[0].id, 7);
    // The resize ends with the release, which the container takes.
    EXPECT_TRUE(box->on_mouse(record(mouse_released, box->position_, c.grip + c.movement, c.grip)));
    EXPECT_FALSE(box->resizing_);
    // Press, drag and release were all taken by the container, so none may reach the application
    // as well.
    EXPECT_TRUE(records.empty());
}

// With shift the 2:1 proportion of 200 x 100 is kept and one side leads. For {20, 5} the width
// leads: 220 wide gives 110 high. For {5, 20} the height leads: 120 high gives 240 wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerResizeTest,
    ::testing::Values(resize_case{"bottom_right", grip_bottom_right, {195, 95}, {10, 5}, false, {210, 105}},
                      resize_case{"bottom_left", grip_bottom_left, {5, 95}, {10, 5}, false, {190, 105}},
                      resize_case{"top_left", grip_top_left, {5, 5}, {10, 5}, false, {190, 95}},
                      resize_case{"top_right", grip_top_right, {195, 5}, {10, 5}, false, {210, 95}},
                      resize_case{"shift_wider", grip_bottom_right, {195, 95}, {20, 5}, true, {220, 110}},
                      resize_case{"shift_taller", grip_bottom_right, {195, 95}, {5, 20}, true, {240, 120}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainerMouseTest, ShiftResizeOfAContainerWithoutWidthKeepsNoProportion) {
    auto* box = add_top(7, {100, 100}, {0, 100});
    // The case means something only if the width really is zero, since a proportion of width to
    // height could then not be used to derive the other side.
    ASSERT_EQ(box->size_.x(), 0);
    box->set_resizable(true);
    ASSERT_TRUE(box->on_mouse(record(mouse_pressed, box->position_, {0, 95}, {0, 95})));
    EXPECT_TRUE(box->on_mouse(record(mouse_dragged, box->position_, {10, 100}, {0, 95}, mouse_button_left, false, true)));
    // Each side just takes its own movement, as without shift: 0 + 10 and 100 + 5.
    EXPECT_EQ(box->size_, (vector2i{10, 105}));
}

TEST_F(ContainerMouseTest, MinimizedOrNotResizableContainersDoNotResize) {
    auto* box = add_top(7, {100, 100}, {200, 100}, true);
    EXPECT_FALSE(box->on_mouse(at(mouse_pressed, box, {195, 95})));
    EXPECT_FALSE(box->resizing_);
    box->set_resizable(true);
    // The flag is written directly, so the same press point is used again and the minimized state
    // is what blocks the resize. Whether the press is taken is left open here.
    box->minimized_ = true;
    box->on_mouse(at(mouse_pressed, box, {195, 95}));
    EXPECT_FALSE(box->resizing_);
}

// ---- Title-bar buttons ----------------------------------------------------------------------------

struct bar_click_case {
    // `x` is local to the container; `events` lists the expected kinds in order and is empty when
    // the click must send none.
    const char* name;
    int x;
    std::vector<int> events;  // event kinds sent by the click (event_kind)
    bool visible_after;
    bool minimized_after;
};

class ContainerBarButtonTest : public ContainerMouseTest, public ::testing::WithParamInterface<bar_click_case> {};

// Buttons are 16 wide and are counted from the right end of the bar: close spans 184..200 and
// minimize 168..184 here. The shared border at 184 belongs to neither, which is why 185 closes and
// 184 does nothing.
TEST_P(ContainerBarButtonTest, ClickOnTheBar) {
    const bar_click_case& c = GetParam();
    ui->set_snap_distance(0);
    auto* box = add_top(8, {100, 100}, {200, 100}, true);
    // The table's x values hold only with both buttons present and a bar as wide as the container,
    // so these are checked before clicking.
    ASSERT_TRUE(box->closable_);
    ASSERT_TRUE(box->minimizable_);
    ASSERT_EQ(box->bar_size_.x(), 200);
    box->on_mouse(at(mouse_pressed, box, {c.x, 8}));
    box->on_mouse(at(mouse_released, box, {c.x, 8}));
    ui->process_event_queues();
    std::vector<int> kinds;
    // The whole list is compared, so a surplus event fails the test just as a missing one does.
    for (const event& e : events) kinds.push_back(e.event_type);
    EXPECT_EQ(kinds, c.events);
    EXPECT_EQ(box->visible_, c.visible_after);
    EXPECT_EQ(box->minimized_, c.minimized_after);
    // A press on the bar can also start a drag; a click without movement must not shift the
    // container.
    EXPECT_EQ(box->position_, (vector2i{100, 100}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ContainerBarButtonTest,
                         ::testing::Values(bar_click_case{"close", 190, {event_kind::closed}, false, false},
                                           bar_click_case{"close_left_end", 185, {event_kind::closed}, false, false},
                                           bar_click_case{"between_buttons", 184, {}, true, false},
                                           bar_click_case{"minimize", 176, {event_kind::minimized}, true, true},
                                           bar_click_case{"bar", 60, {}, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContainerMouseTest, MinimizeButtonTogglesAndPressedButtonsMakeTheReleaseTaken) {
    auto* box = add_top(8, {100, 100}, {200, 100}, true);
    EXPECT_TRUE(box->on_mouse(at(mouse_pressed, box, {176, 8})));
    // The press marks the button and the release clears the mark. Because the release finds a
    // marked button, on_mouse returns true for it.
    EXPECT_TRUE(box->button_pressed_[bar_button_minimize]);
    EXPECT_TRUE(box->on_mouse(at(mouse_released, box, {176, 8})));
    EXPECT_TRUE(box->minimized_);
    EXPECT_FALSE(box->button_pressed_[bar_button_minimize]);
    // The button keeps its place on a minimized container, so the same point restores it.
    box->on_mouse(at(mouse_pressed, box, {176, 8}));
    box->on_mouse(at(mouse_released, box, {176, 8}));
    EXPECT_FALSE(box->minimized_);
    ui->process_event_queues();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event_type, event_kind::minimized);
    EXPECT_EQ(events[1].event_type, event_kind::restored);
}

TEST_F(ContainerMouseTest, MaximizeAndThirdButtons) {
    auto* box = add_top(8, {100, 100}, {200, 100}, true);
    box->set_label("Panel");
    box->maximize_button_ = true;
    box->third_button_ = true;
    // From the right: close 184..200, maximize 168..184, minimize 152..168, third 136..152.
    box->on_mouse(at(mouse_pressed, box, {176, 4}));
    EXPECT_FALSE(box->on_mouse(at(mouse_released, box, {176, 4})));  // maximize does not count as pressed
    // The maximize click sends a request; the test sets the state itself, and the next click on
    // the same button then asks for the opposite.
    box->maximized_ = true;
    box->on_mouse(at(mouse_pressed, box, {170, 6}));
    box->on_mouse(at(mouse_released, box, {170, 6}));
    box->on_mouse(at(mouse_pressed, box, {140, 6}));
    EXPECT_TRUE(box->on_mouse(at(mouse_released, box, {140, 6})));
    ui->process_event_queues();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].event_type, event_kind::maximize_requested);
    EXPECT_EQ(events[0].id, 8);
    EXPECT_EQ(events[0].s_value, "Panel");
    // The two numbers give the click in window coordinates: 100 + 176 and 100 + 4. They are whole
    // numbers stored as doubles, so exact comparison is fine.
    EXPECT_EQ(events[0].a_data, 276.0);
    EXPECT_EQ(events[0].b_data, 104.0);
    EXPECT_EQ(events[1].event_type, event_kind::unmaximize_requested);
    EXPECT_EQ(events[2].event_type, event_kind::third_button_clicked);
}

// A double press on the bar does the same as the minimize button, with the same two events, though
// {60, 8} is on no button.
TEST_F(ContainerMouseTest, DoublePressOnTheBarMinimizesAndRestores) {
    auto* box = add_top(8, {100, 100}, {200, 100}, true);
    EXPECT_TRUE(box->on_mouse(at(mouse_double_clicked, box, {60, 8})));
    EXPECT_TRUE(box->minimized_);
    EXPECT_TRUE(box->on_mouse(at(mouse_double_clicked, box, {60, 8})));
    EXPECT_FALSE(box->minimized_);
    // Below the bar a double press is not taken.
    EXPECT_FALSE(box->on_mouse(at(mouse_double_clicked, box, {60, 50})));
    ui->process_event_queues();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event_type, event_kind::minimized);
    EXPECT_EQ(events[1].event_type, event_kind::restored);

    // A container that cannot be minimized takes the double press and does nothing.
    auto* fixed = add_top(9, {400, 100}, {200, 100}, true, true);
    // The earlier events are dropped first, so the final check covers the fixed container alone.
    events.clear();
    EXPECT_TRUE(fixed->on_mouse(at(mouse_double_clicked, fixed, {60, 8})));
    EXPECT_FALSE(fixed->minimized_);
    ui->process_event_queues();
    EXPECT_TRUE(events.empty());
}

// ---- Input passed on, hidden containers, cursors ----------------------------------------------------

TEST_F(ContainerMouseTest, UntakenInputGoesToTheApplicationWithTheContainersId) {
    auto* box = add_top(12, {100, 100}, {200, 100});
    box->set_string_id("panel");
    EXPECT_FALSE(box->on_mouse(record(mouse_pressed, box->position_, {30, 40}, {30, 40}, mouse_button_right)));
    ASSERT_EQ(records.size(), 1u);
    // This refers to an element of `records`, so it must not be used after the clear further down.
    const mouse_data& m = records[0];
    EXPECT_EQ(m.item_id, 12);
    EXPECT_EQ(m.name, "panel");
    // The coordinates are local to the container, {30, 40} and not {130, 140}, and the window size
    // fields carry the container's own size.
    EXPECT_EQ(m.x, 30);
    EXPECT_EQ(m.y, 40);
    EXPECT_EQ(m.window_width, 200);
    EXPECT_EQ(m.window_height, 100);
    EXPECT_EQ(m.button, mouse_button_right);
    EXPECT_EQ(m.kind, mouse_pressed);

    // A container without an id passes nothing on.
    auto* anonymous = add_top(invalid_id, {400, 100}, {100, 100});
    // Without this the record of the first container would still be there and the check for an
    // empty list would fail.
    records.clear();
    EXPECT_FALSE(anonymous->on_mouse(at(mouse_pressed, anonymous, {30, 40})));
    EXPECT_TRUE(records.empty());
}

TEST_F(ContainerMouseTest, InputOverAContainerHiddenByAnAncestorIsIgnored) {
    auto* top = add_top(1, {0, 0}, {300, 300});
    auto* inner = new mouse_box("inner", 2, true);
    inner->set_size(100, 100);
    top->add_item(inner);
    top->hide();
    // The inner container is not hidden itself and the point is on its bar, where a double press
    // would otherwise minimize it. The press is dropped completely: it is neither taken nor passed
    // on.
    EXPECT_FALSE(inner->on_mouse(at(mouse_double_clicked, inner, {10, 8})));
    EXPECT_FALSE(inner->minimized_);
    EXPECT_TRUE(records.empty());
}

struct cursor_case {
    int anchor;
    vector2i grip;
    int cursor;
};

class ContainerCursorTest : public ContainerMouseTest, public ::testing::WithParamInterface<cursor_case> {};

// The cursor follows the diagonal on which the corner lies: top left and bottom right share one,
// top right and bottom left the other. Points are local to the container.
TEST_P(ContainerCursorTest, GripShowsTheDiagonalCursor) {
    const cursor_case& c = GetParam();
    auto* box = add_top(7, {100, 100}, {200, 100});
    box->set_resizable(true);
    box->grip_anchor_ = c.anchor;
    box->on_mouse_over(c.grip);
    EXPECT_EQ(box->cursor_, c.cursor);
    EXPECT_TRUE(box->grip_hovered_);
    EXPECT_TRUE(box->hovered_);
    // Moving off the grip but staying inside must reset the cursor, not just leaving the
    // container.
    box->on_mouse_over({100, 50});
    EXPECT_EQ(box->cursor_, cursor_arrow);
    EXPECT_FALSE(box->grip_hovered_);
    // The pointer goes back to the grip first, so on_mouse_out has a resize cursor and a hover
    // mark to clear.
    box->on_mouse_over(c.grip);
    box->on_mouse_out();
    EXPECT_EQ(box->cursor_, cursor_arrow);
    EXPECT_FALSE(box->grip_hovered_);
    EXPECT_FALSE(box->hovered_);
    // A minimized container shows no resize cursor.
    box->minimized_ = true;
    // The cursor is already the arrow after on_mouse_out, so this call must leave it alone over
    // the very point that changed it before.
    box->on_mouse_over(c.grip);
    EXPECT_EQ(box->cursor_, cursor_arrow);
}

// No name function is given, so the four cases are numbered 0 to 3 in the test names.
INSTANTIATE_TEST_SUITE_P(Anchors, ContainerCursorTest,
                         ::testing::Values(cursor_case{grip_bottom_right, {195, 95}, cursor_size_nwse},
                                           cursor_case{grip_top_left, {5, 5}, cursor_size_nwse},
                                           cursor_case{grip_top_right, {195, 5}, cursor_size_nesw},
                                           cursor_case{grip_bottom_left, {5, 95}, cursor_size_nesw}));

}  // namespace
}  // namespace kesh::kglui::mouse_test
