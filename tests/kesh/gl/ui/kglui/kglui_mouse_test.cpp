// The interface's mouse input: gestures, the hovered item, the wheel, drag
// and drop, the Alt view control, contextual menus and the menu mode, the
// records for the application, and the coordinates between the window and
// the toolkit.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "mouse_test_support.h"

namespace kesh::kglui::mouse_test {
namespace {

// A top container with a probe item: the container at (100, 100), 300 x 200,
// the probe at (20, 40) inside it, 50 x 20 (window pixels 120..170, 140..160
// at zoom 1).
class InterfaceMouseTest : public mouse_test {
protected:
    // The base set-up runs first, then the container and its probe are added, so each test starts
    // with one container, one probe, no focus and zoom 1.
    void SetUp() override {
        mouse_test::SetUp();
        top = add_top(1, {100, 100}, {300, 200});
        probe = add_probe(top, 10, {20, 40}, {50, 20});
    }
    // Adds a probe to a parent and returns the raw pointer, which the tests do not delete. The
    // position is given relative to the parent and set again after add_item, so the final place is
    // the requested one whatever add_item did to it.
    static mouse_probe* add_probe(container* parent, int id, const vector2i& position, const vector2i& size) {
        auto* p = new mouse_probe("probe " + std::to_string(id), id);
        p->set_size(size);
        p->set_position(position);
        parent->add_item(p);
        p->set_position(position);
        return p;
    }

    mouse_box* top = nullptr;
    mouse_probe* probe = nullptr;
};

// ---- Gestures --------------------------------------------------------------------------------

TEST_F(InterfaceMouseTest, AnotherButtonIsIgnoredWhileOneIsHeld) {
    // A probe that takes its input makes press, drag and release return true, so a false result
    // below can only come from the interface dropping the second button.
    probe->takes = true;
    // The second pass relies on the first one having ended its gesture: a left button still held
    // would make the next press fail its assertion.
    for (bool dragged : {false, true}) {
        SCOPED_TRACE(dragged ? "after a drag" : "after the press");
        probe->received.clear();
        ASSERT_TRUE(press(130, 150));
        if (dragged) {
            ASSERT_TRUE(drag(132, 151));
        }
        // The count is taken just before the right button is used, so the comparison afterwards
        // shows that neither its press nor its release reached the probe.
        const std::size_t before = probe->received.size();
        EXPECT_FALSE(press(130, 150, mouse_button_right));
        EXPECT_FALSE(release(130, 150, mouse_button_right));
        EXPECT_EQ(probe->received.size(), before);
        EXPECT_EQ(ui->mouse_button_, mouse_button_left);
        // Releasing the left button ends the gesture normally.
        EXPECT_TRUE(release(132, 151));
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // received.
        ASSERT_FALSE(probe->received.empty());
        EXPECT_EQ(probe->received.back().state, mouse_released);
        EXPECT_EQ(probe->received.back().button, mouse_button_left);
    }
    // After the release the right button is taken again.
    EXPECT_TRUE(press(130, 150, mouse_button_right));
    EXPECT_EQ(probe->received.back().button, mouse_button_right);
}

TEST_F(InterfaceMouseTest, PressFocusesTheItemAndTheGestureStaysWithIt) {
    probe->takes = true;
    ASSERT_TRUE(press(130, 150));
    EXPECT_EQ(ui->get_focused_item(), probe);
    // The drag and the release go to the focused item wherever the pointer is.
    EXPECT_TRUE(drag(600, 500));
    // The release is far outside the probe and is still taken by it, because the press fixed the
    // receiver for the whole gesture.
    EXPECT_TRUE(release(600, 500));
    ASSERT_EQ(probe->received.size(), 3u);
    const item_mouse_event& moved = probe->received[1];
    EXPECT_EQ(moved.state, mouse_dragged);
    EXPECT_EQ(moved.press_position, (vector2i{130, 150}));
    // Local positions are window positions minus the item's window corner at (120, 140): the press
    // gives 130 - 120 = 10 and 150 - 140 = 10. The drag below gives 600 - 120 = 480 and 500 - 140
    // = 360, so they are not limited to the item's size.
    EXPECT_EQ(moved.press_local_position, (vector2i{10, 10}));
    EXPECT_EQ(moved.position, (vector2i{600, 500}));
    EXPECT_EQ(moved.local_position, (vector2i{480, 360}));
    EXPECT_EQ(probe->received[2].state, mouse_released);
}

TEST_F(InterfaceMouseTest, PressesClimbOnlyWhileItemsForward) {
    auto* inner = new mouse_box("inner", 2);
    inner->set_size(200, 100);
    top->add_item(inner);
    inner->set_position(150, 20);
    auto* p = add_probe(inner, 11, {10, 10}, {40, 20});  // window 260..300, 130..150
    // Both items take the press, so whether the outer one hears of it depends only on the inner
    // one's forward_mouse_.
    p->takes = true;
    inner->takes = true;
    press(270, 140);
    EXPECT_EQ(p->received.size(), 1u);
    EXPECT_TRUE(inner->received.empty());
    release(270, 140);
    p->forward_mouse_ = true;
    press(270, 140);
    // The three inputs are the first press, its release and the second press. The release came
    // before forwarding was turned on, so the outer box still has one input only.
    EXPECT_EQ(p->received.size(), 3u);
    ASSERT_EQ(inner->received.size(), 1u);
    // Each level gets the position in its own space: the box's corner is at window (250, 120), so
    // (270, 140) becomes (20, 20) here, while for the probe it is (10, 10).
    EXPECT_EQ(inner->received[0].local_position, (vector2i{20, 20}));
    // The box took the press without forwarding it, so the climb ends before the top container.
    EXPECT_TRUE(top->received.empty());
    // A disabled item stops the climb.
    release(270, 140);
    inner->received.clear();
    // The probe still takes and forwards and the box still takes, so being disabled is the only
    // thing that keeps the press from both.
    p->set_enabled(false);
    EXPECT_FALSE(press(270, 140));
    EXPECT_TRUE(inner->received.empty());
}

TEST_F(InterfaceMouseTest, PressBringsTheTopContainerToTheFront) {
    // This container covers 250..550, 150..350 and overlaps the first one, but leaves the probe
    // uncovered. Being added last, it starts in front.
    auto* front = add_top(2, {250, 150}, {300, 200});
    ASSERT_EQ(ui->get_foreground_container(), front);
    press(130, 150);  // only the back container is under the pointer
    EXPECT_EQ(ui->get_foreground_container(), top);
    EXPECT_EQ(ui->get_focused_item(), probe);
    release(130, 150);
    // With Alt (and no Ctrl) only containers are picked: the press reaches
    // the container, which starts a drag from anywhere.
    set_keys(false, true, false);
    // The same point focused the probe a moment ago; with Alt held the probe is skipped and the
    // container itself gets the focus.
    press(130, 150);
    EXPECT_EQ(ui->get_focused_item(), top);
    EXPECT_TRUE(top->dragging_);
}

// ---- Tooltip delay, hover ------------------------------------------------------------------------

struct tooltip_case {
    // The offset of the second move from the resting point, in window pixels, followed by whether
    // that move starts the tooltip delay again.
    int dx;
    int dy;
    bool restarts;
};

class TooltipDelayTest : public InterfaceMouseTest, public ::testing::WithParamInterface<tooltip_case> {};

TEST_P(TooltipDelayTest, OnlyAMoveOfMoreThanOnePixelRestartsTheDelay) {
    const tooltip_case& c = GetParam();
    move(500, 400);
    const double rested_since = ui->last_move_time_;
    // The flag is set by hand so that a restart, which clears it, can be told from a move that
    // leaves it alone.
    ui->tooltip_updated_ = true;
    // The clock moves on between the two moves. Without this the old and the new time would be
    // equal and the check could not tell a restart from none.
    now_ += 1000;
    move(500 + c.dx, 400 + c.dy);
    EXPECT_EQ(ui->last_move_time_, c.restarts ? static_cast<double>(now_) : rested_since);
    EXPECT_EQ(ui->tooltip_updated_, !c.restarts);
}

// The case {1, -1} moves two pixels when both axes are added up, yet does not restart the delay,
// so the two axes are not summed. The sign of the movement does not matter.
INSTANTIATE_TEST_SUITE_P(Moves, TooltipDelayTest,
                         ::testing::Values(tooltip_case{1, 0, false}, tooltip_case{1, -1, false},
                                           tooltip_case{2, 0, true}, tooltip_case{0, -2, true}));

TEST_F(InterfaceMouseTest, MovesUpdateTheHoveredItem) {
    auto* other = add_probe(top, 12, {100, 40}, {50, 20});  // window 200..250, 140..160
    move(130, 150);
    EXPECT_EQ(ui->get_hovered_item(), probe);
    ASSERT_EQ(probe->overs.size(), 1u);
    EXPECT_EQ(probe->overs[0], (vector2i{10, 10}));
    move(131, 152);
    // Each move over the same item is reported to it again, and no leave is reported in between.
    EXPECT_EQ(probe->overs.size(), 2u);
    EXPECT_EQ(probe->outs, 0);
    move(210, 150);
    // Crossing straight to another enabled item tells the old one that the pointer left before the
    // new one becomes the hovered item.
    EXPECT_EQ(probe->outs, 1);
    EXPECT_EQ(ui->get_hovered_item(), other);
    // A disabled item is not hovered; the hovered item is cleared without
    // hearing that the pointer left.
    other->set_enabled(false);
    move(211, 150);
    EXPECT_EQ(ui->get_hovered_item(), nullptr);
    move(700, 550);
    // The item was already forgotten when it was found disabled, so moving right off it later does
    // not produce the missing leave either.
    EXPECT_EQ(other->outs, 0);
    EXPECT_EQ(ui->mouse_state_, mouse_moved);
}

// ---- Wheel ------------------------------------------------------------------------------------------

struct zoom_case {
    const char* name;
    float start;
    // Turning the wheel forward lowers the zoom and turning it backward raises it.
    bool forward;
    float expected;
    // The value expected in view_drag_ after the wheel. It is false only where the step lands on
    // exactly 1, and true even where a limit keeps the zoom unchanged.
    bool view_drag;
};

class AltWheelZoomTest : public InterfaceMouseTest, public ::testing::WithParamInterface<zoom_case> {};

// Each case makes one wheel step with Alt held. The toolkit point under the pointer is read before
// and after it, and must be the same unless the zoom came back to 1.
TEST_P(AltWheelZoomTest, ZoomsKeepingThePointUnderThePointer) {
    const zoom_case& c = GetParam();
    ui->set_zoom(c.start);
    // A start value that set_zoom did not accept would make the case test something else, so it is
    // checked before the wheel is turned.
    ASSERT_FLOAT_EQ(ui->get_zoom(), c.start);
    set_keys(false, true, false);
    // The pointer is well away from the window's centre at (400, 300). A zoom about the centre
    // would therefore shift the point under it and fail the comparison below.
    const vector2i pointer{620, 170};
    const vector2i before = ui->window_to_ui(pointer);
    EXPECT_TRUE(wheel(pointer.x(), pointer.y(), c.forward));
    EXPECT_NEAR(ui->get_zoom(), c.expected, 1e-5);
    EXPECT_EQ(ui->view_drag_, c.view_drag);
    // When the zoom snaps back to 1 the point under the pointer may move, so it is compared only
    // in the other cases.
    if (c.view_drag) {
        EXPECT_EQ(ui->window_to_ui(pointer), before);
    }
    EXPECT_TRUE(probe->received.empty());
}

// From 1.05 a forward step gives 1.0 and not 0.95, and from 3.9 a backward step gives exactly 4.
// At 0.5 and at 4 a further step outwards is still taken by the interface but changes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, AltWheelZoomTest,
                         ::testing::Values(zoom_case{"out_from_1", 1.0f, false, 1.1f, true},
                                           zoom_case{"in_from_1", 1.0f, true, 0.9f, true},
                                           zoom_case{"in_from_1_2", 1.2f, true, 1.1f, true},
                                           zoom_case{"snaps_from_1_05", 1.05f, true, 1.0f, false},
                                           zoom_case{"snaps_from_0_9", 0.9f, false, 1.0f, false},
                                           zoom_case{"lower_limit", 0.5f, true, 0.5f, true},
                                           zoom_case{"upper_limit", 4.0f, false, 4.0f, true},
                                           zoom_case{"to_upper_limit", 3.9f, false, 4.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The values are compared exactly, not nearly. Adding 0.1f again and again would gather rounding
// errors and miss some of them, so each step has to yield the float nearest to a whole number of
// tenths.
TEST_F(InterfaceMouseTest, AltWheelZoomWalksInWholeTenthsToExactlyTheLimits) {
    set_keys(false, true, false);
    // In from 1: 0.9, 0.8, ... 0.5, and no further.
    for (int tenths = 9; tenths >= 5; --tenths) {
        EXPECT_TRUE(wheel(400, 300, true));
        EXPECT_EQ(ui->get_zoom(), static_cast<float>(tenths / 10.0)) << tenths;
    }
    // At the limit the wheel is still consumed, so it does not fall through to an item or to the
    // application.
    EXPECT_TRUE(wheel(400, 300, true));
    EXPECT_EQ(ui->get_zoom(), 0.5f);
    // Out to 4, and no further; 1 on the way is exact.
    for (int tenths = 6; tenths <= 40; ++tenths) {
        EXPECT_TRUE(wheel(400, 300, false));
        EXPECT_EQ(ui->get_zoom(), static_cast<float>(tenths / 10.0)) << tenths;
    }
    EXPECT_TRUE(wheel(400, 300, false));
    EXPECT_EQ(ui->get_zoom(), 4.0f);
    // A zoom between two tenths (after a middle-button drag) steps to the
    // next tenth on the wheel's side.
    ui->set_zoom(1.234f);
    // Adding a tenth to 1.234 would give 1.334; the expected 1.3 shows that the step ends on a
    // tenth.
    EXPECT_TRUE(wheel(400, 300, false));
    EXPECT_EQ(ui->get_zoom(), 1.3f);
    ui->set_zoom(1.234f);
    EXPECT_TRUE(wheel(400, 300, true));
    EXPECT_EQ(ui->get_zoom(), 1.2f);
}

TEST_F(InterfaceMouseTest, WheelZoomCanBeTurnedOff) {
    ui->set_alt_wheel_zoom(false);
    set_keys(false, true, false);
    wheel(130, 150, false);
    EXPECT_FLOAT_EQ(ui->get_zoom(), 1.0f);
    // The probe records an input it is offered even when it does not take it, so one entry proves
    // that the Alt wheel now reaches the item like any other.
    ASSERT_EQ(probe->received.size(), 1u);
    EXPECT_EQ(probe->received[0].state, mouse_wheel_backward);
}

TEST_F(InterfaceMouseTest, WheelClimbsUntilAnItemTakesItWithoutForwarding) {
    auto* inner = new mouse_box("inner", 2);
    inner->set_size(200, 100);
    top->add_item(inner);
    inner->set_position(150, 20);
    auto* p = add_probe(inner, 11, {10, 10}, {40, 20});  // window 260..300, 130..150
    p->takes = true;
    p->forward_mouse_ = true;
    inner->takes = true;
    inner->forward_mouse_ = true;
    top->takes = true;
    // All three items take the wheel and the two inner ones forward it, so a single turn is
    // received once at each level.
    wheel(270, 140, true);
    EXPECT_EQ(p->received.size(), 1u);
    EXPECT_EQ(inner->received.size(), 1u);
    EXPECT_EQ(top->received.size(), 1u);
    // The wheel carries the last press's button.
    EXPECT_EQ(p->received[0].button, mouse_button_none);

    // An item that does not take the wheel passes it on; one that takes it
    // without forwarding stops it.
    p->takes = false;
    p->forward_mouse_ = false;
    inner->forward_mouse_ = false;
    // The probe is offered the wheel, refuses it and so reaches 2. The box takes it without
    // forwarding and also reaches 2, while the container stays at 1.
    wheel(270, 140, false);
    EXPECT_EQ(p->received.size(), 2u);
    EXPECT_EQ(inner->received.size(), 2u);
    EXPECT_EQ(top->received.size(), 1u);
    // Both turns were taken by an item, and a wheel that is taken leaves no record for the
    // application.
    EXPECT_TRUE(records.empty());
}

TEST_F(InterfaceMouseTest, WheelOutsideTheOpenPopupOrOverNothingGoesToTheApplication) {
    probe->takes = true;
    auto popup = std::make_unique<popup_widget>(nullptr);
    popup->set_size(50, 50);
    popup->set_position(500, 400);
    ui->set_popup(popup.get());
    // The probe lies under the pointer and would take the wheel, but the open pop-up at 500..550,
    // 400..450 keeps it from items outside itself.
    wheel(130, 150, true);
    EXPECT_TRUE(probe->received.empty());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].item_id, no_item_id);
    EXPECT_EQ(records[0].kind, mouse_wheel_forward);
    // The pop-up belongs to this test, and the interface holds only a plain pointer to it. It is
    // taken out before the unique_ptr destroys it, which also lets the next turn be tested without
    // a pop-up.
    ui->set_popup(nullptr);

    wheel(700, 550, false);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, mouse_wheel_backward);
    EXPECT_EQ(records[1].x, 700);
}

// ---- Records for the application ---------------------------------------------------------------------

TEST_F(InterfaceMouseTest, RecordForTheApplication) {
    // A zoom other than 1 makes the two reports of one press differ: the record uses toolkit
    // coordinates and the signal window pixels.
    ui->set_zoom(2.0f);
    std::vector<mouse_data> signalled;
    auto connection = ui->mouse_signal_.connect([&](const mouse_data& m) { signalled.push_back(m); });
    set_keys(true, true, true);
    EXPECT_FALSE(press(700, 100));  // nothing there at zoom 2
    ASSERT_EQ(records.size(), 1u);
    const mouse_data& m = records[0];
    EXPECT_EQ(m.name, "");
    EXPECT_EQ(m.reserved_1, 0u);
    // The distance from the window's centre is divided by the zoom: (700 - 400) / 2 + 400 = 550,
    // and for y (100 - 300) / 2 + 300 = 200. The point is right of the container, which ends at x
    // 400.
    EXPECT_EQ(m.x, (700 - 400) / 2 + 400);
    EXPECT_EQ(m.y, (100 - 300) / 2 + 300);
    EXPECT_EQ(m.window_width, 800);
    EXPECT_EQ(m.window_height, 600);
    EXPECT_EQ(m.button, mouse_button_left);
    EXPECT_EQ(m.kind, mouse_pressed);
    EXPECT_EQ(m.item_id, no_item_id);
    EXPECT_EQ(m.flag, 0);
    EXPECT_EQ(m.ctrl, 1);
    // Alt is held, but the record for the application reports it as 0. The signal for the same
    // press, checked below, carries 1.
    EXPECT_EQ(m.alt, 0);
    EXPECT_EQ(m.shift, 1);

    // The signal carries the input as received, in window pixels.
    ASSERT_EQ(signalled.size(), 1u);
    EXPECT_EQ(signalled[0].x, 700);
    EXPECT_EQ(signalled[0].y, 100);
    EXPECT_EQ(signalled[0].item_id, 0);
    EXPECT_EQ(signalled[0].alt, 1);
    move(10, 10);
    ASSERT_EQ(signalled.size(), 2u);
    EXPECT_EQ(signalled[1].kind, mouse_moved);
    // The left button was pressed above and not released, yet a plain move is signalled with no
    // button.
    EXPECT_EQ(signalled[1].button, mouse_button_none);
}

TEST_F(InterfaceMouseTest, RecordsPostedFromTheCallbackAreDeliveredByTheInnerCall) {
    std::vector<int> order;
    // The callback posts a second record while the first is being delivered. Only the record with
    // x 1 does so, which ends the recursion after one level.
    ui->set_mouse_callback([&](const mouse_data& m) {
        order.push_back(m.x);
        if (m.x == 1) {
            mouse_data inner;
            inner.x = 2;
            ui->post_mouse_event(inner);
            order.push_back(3);
        }
    });
    mouse_data first;
    first.x = 1;
    ui->post_mouse_event(first);
    // The inner call delivers its record before it returns, so 2 comes before 3. Had the inner
    // record waited for the outer delivery to finish, the order would be 1, 3, 2.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(ui->mouse_queue_.empty());
}

// ---- Drag and drop --------------------------------------------------------------------------------------

TEST_F(InterfaceMouseTest, DragAndDropBetweenItems) {
    auto* target = add_probe(top, 12, {100, 40}, {50, 20});  // window 200..250, 140..160
    // Only the target accepts a drop. The probe is left refusing, so moving back over it later
    // shows what happens when there is no valid target.
    target->accepts = true;
    probe->takes = true;
    ASSERT_TRUE(press(130, 150));
    drag_record payload;
    payload.source_id = 10;
    payload.source = probe;
    payload.indices = {1, 2};
    ASSERT_TRUE(ui->start_drag(payload));
    // Only one drag can run at a time, so a second start is refused and the first goes on.
    EXPECT_FALSE(ui->start_drag(payload));
    EXPECT_TRUE(ui->dragging_);

    // During drag and drop the movement goes to the item under the pointer as a drag-over and not
    // to the focused probe, and drag itself returns false.
    EXPECT_FALSE(drag(210, 150));
    EXPECT_EQ(ui->get_drop_target(), target);
    EXPECT_TRUE(ui->drop_accepted_);
    ASSERT_EQ(target->drag_overs.size(), 1u);
    EXPECT_EQ(target->drag_overs[0], (vector2i{10, 10}));

    EXPECT_FALSE(drag(135, 150));  // back over the source, which refuses
    EXPECT_EQ(ui->get_drop_target(), nullptr);
    EXPECT_FALSE(ui->drop_accepted_);
    // Leaving an accepting target is reported to it once, and it is forgotten as the drop target,
    // so a release here would have no target.
    EXPECT_EQ(target->drag_leaves, 1);

    drag(220, 155);
    ASSERT_EQ(target->drag_overs.size(), 2u);
    // A modifier key during the drag lets the target look at the drop again.
    int key_action = 1;
    EXPECT_FALSE(ui->on_key_event(17, &key_action));
    // The pointer did not move, so the third drag-over comes from the key alone and repeats the
    // last position: 220 - 200 = 20 and 155 - 140 = 15.
    ASSERT_EQ(target->drag_overs.size(), 3u);
    EXPECT_EQ(target->drag_overs[2], (vector2i{20, 15}));
    EXPECT_FALSE(release(220, 155));
    ASSERT_EQ(target->drops.size(), 1u);
    EXPECT_EQ(target->drops[0], (vector2i{20, 15}));
    EXPECT_EQ(target->dropped.indices, (std::vector<int>{1, 2}));
    EXPECT_FALSE(ui->dragging_);
    EXPECT_EQ(ui->get_drop_target(), nullptr);
    // The drag took the input away from the focused item after the press.
    EXPECT_EQ(probe->received.size(), 1u);
    // The drop cleared the drag state, so a new drag can start at once.
    EXPECT_TRUE(ui->start_drag(payload));
}

// ---- View control ---------------------------------------------------------------------------------------

TEST_F(InterfaceMouseTest, AltDragPansAndZoomsTheView) {
    set_keys(false, true, false);
    // With Alt held the right button pans the view. The offset follows the pointer: 340 - 300 = 40
    // and 290 - 300 = -10.
    EXPECT_TRUE(press(300, 300, mouse_button_right));
    EXPECT_TRUE(ui->view_drag_);
    EXPECT_TRUE(drag(340, 290));
    EXPECT_EQ(ui->view_offset_, (vector2i{40, -10}));
    EXPECT_TRUE(release(340, 290, mouse_button_right));
    EXPECT_FALSE(ui->view_drag_);

    EXPECT_TRUE(press(300, 300, mouse_button_middle));
    // The middle button zooms by 0.5 for each 100 pixels of vertical movement, and downwards
    // enlarges.
    EXPECT_TRUE(drag(300, 400));  // 100 pixels down: +0.5
    EXPECT_NEAR(ui->get_zoom(), 1.5, 1e-5);
    // A result outside the range is dropped, not limited: the zoom stays at 1.5 and does not go to
    // 0.5, the lowest value allowed.
    EXPECT_TRUE(drag(300, 150));  // 150 up: 0.25, out of range
    EXPECT_NEAR(ui->get_zoom(), 1.5, 1e-5);
    // Letting go of Alt in the middle of the drag ends the view control. The next movement would
    // be large enough to change the zoom, but is ignored, and the release is not taken either.
    set_keys(false, false, false);
    EXPECT_FALSE(drag(300, 500));
    EXPECT_NEAR(ui->get_zoom(), 1.5, 1e-5);
    EXPECT_FALSE(release(300, 500, mouse_button_middle));
    EXPECT_FALSE(ui->view_drag_);
    // None of the view control's presses, drags or releases was passed on to an item.
    EXPECT_TRUE(probe->received.empty());

    // Without the Alt view control the press is an ordinary one.
    ui->set_focus_on_modifier_click(false);
    set_keys(false, true, false);
    press(130, 150, mouse_button_right);
    EXPECT_FALSE(ui->view_drag_);
}

// ---- Contextual menus and the menu mode --------------------------------------------------------------------

struct right_click_case {
    // How far the pointer moves between the right press and its release, and whether the
    // contextual menu is expected to open.
    int dx;
    int dy;
    bool opens;
};

class RightClickTest : public InterfaceMouseTest, public ::testing::WithParamInterface<right_click_case> {};

// The menu opens on the release, not on the press, and only if the pointer stayed within three
// pixels of the press on both axes.
TEST_P(RightClickTest, OpensTheFocusedItemsMenuOnlyWithoutMovement) {
    const right_click_case& c = GetParam();
    auto menu = std::make_shared<contextual_menu>("menu", 50);
    probe->set_string_id("cell");
    probe->set_contextual_menu(menu);
    press(130, 150, mouse_button_right);
    drag(130 + c.dx, 150 + c.dy);
    release(130 + c.dx, 150 + c.dy, mouse_button_right);
    EXPECT_EQ(ui->get_popup() == menu.get(), c.opens);
    EXPECT_EQ(ui->menu_mode(), c.opens);
    std::vector<event> opened = events_of_kind(event_kind::menu_opened);
    if (c.opens) {
        // The menu is placed where the button was released, which can be up to three pixels away
        // from the press.
        EXPECT_EQ(menu->position_, (vector2i{130 + c.dx, 150 + c.dy}));
        ASSERT_EQ(opened.size(), 1u);
        // The event carries the menu's own id, 50, while i_value and caller_id both name the item
        // it was opened for, 10, and both strings hold that item's string id.
        EXPECT_EQ(opened[0].id, 50);
        EXPECT_EQ(opened[0].type, item_type_contextual_menu);
        EXPECT_EQ(opened[0].i_value, 10);
        EXPECT_EQ(opened[0].caller_id, 10);
        EXPECT_EQ(opened[0].s_value, "cell");
        EXPECT_EQ(opened[0].caller_string_id, "cell");
    } else {
        EXPECT_TRUE(opened.empty());
    }
    ui->set_popup(nullptr);
}

// The movement {3, 3} is about 4.2 pixels in a straight line, longer than {4, 0}, but still opens
// the menu. Each axis is therefore compared with the limit by itself.
INSTANTIATE_TEST_SUITE_P(Movements, RightClickTest,
                         ::testing::Values(right_click_case{0, 0, true}, right_click_case{3, 0, true},
                                           right_click_case{0, -3, true}, right_click_case{3, 3, true},
                                           right_click_case{4, 0, false}, right_click_case{0, 4, false},
                                           right_click_case{-4, 2, false}));

// The pointer's position in the window and the corner expected for a menu of 120 x 80 opened
// there.
struct menu_place_case {
    vector2i pointer;
    vector2i expected;
};

class MenuPlacementTest : public InterfaceMouseTest, public ::testing::WithParamInterface<menu_place_case> {};

TEST_P(MenuPlacementTest, StaysInsideTheWindow) {
    const menu_place_case& c = GetParam();
    auto menu = std::make_shared<contextual_menu>("menu", 50);
    menu->set_size(120, 80);
    // open_contextual_menu is given no position and uses the pointer's last one, so the move has
    // to come first.
    move(c.pointer.x(), c.pointer.y());
    ui->open_contextual_menu(menu);
    EXPECT_EQ(menu->position_, c.expected);
    EXPECT_EQ(menu->placement_, placement_free);
    ui->set_popup(nullptr);
}

// In the 800 x 600 window the largest corner that keeps the menu inside is 800 - 120 = 680 and 600
// - 80 = 520. A menu exactly there stays put. Each axis is corrected alone, so {790, 100} changes
// only its x.
INSTANTIATE_TEST_SUITE_P(Pointers, MenuPlacementTest,
                         ::testing::Values(menu_place_case{{100, 100}, {100, 100}},
                                           menu_place_case{{680, 520}, {680, 520}},
                                           menu_place_case{{790, 590}, {680, 520}},
                                           menu_place_case{{790, 100}, {680, 100}},
                                           menu_place_case{{100, 590}, {100, 520}}));

TEST_F(InterfaceMouseTest, ContextualMenuWithNothingFocusedActsForNoItem) {
    auto menu = std::make_shared<contextual_menu>("menu", 50);
    // A caller left from an earlier opening is set on purpose: it must be replaced, or the menu
    // would act for an item that no longer has the focus.
    menu->set_caller(3, "old");
    ASSERT_EQ(ui->get_focused_item(), nullptr);
    ui->open_contextual_menu(menu);
    EXPECT_EQ(menu->caller_id_, invalid_id);
    EXPECT_EQ(menu->caller_text_, "");
    EXPECT_EQ(ui->get_popup(), menu.get());
    EXPECT_TRUE(ui->menu_mode());
    // The menu mode can be on without an open menu: a contextual menu is held as the pop-up, and
    // get_open_menu stays null.
    EXPECT_EQ(ui->get_open_menu(), nullptr);
    // The opening event waits in a queue, so the queues are processed before the test looks for
    // it.
    ui->process_event_queues();
    ASSERT_EQ(events_of_kind(event_kind::menu_opened).size(), 1u);
    EXPECT_EQ(events_of_kind(event_kind::menu_opened)[0].i_value, invalid_id);
    ui->set_popup(nullptr);
}

// A container that counts how often it was told to show itself.
class menu_bar_probe : public mouse_box {
public:
    using mouse_box::mouse_box;
    // Leaving the menu mode is seen by the bar as a call to show, so this count tells the tests
    // whether the mode ended and that it ended once only.
    void show() override {
        ++shows;
        mouse_box::show();
    }
    int shows = 0;
};

struct menu_mode_case {
    const char* name;
    int state;            // mouse_pressed or mouse_released
    vector2i point;
    bool entry_takes;
    bool mode_after;
    bool popup_after;
    int entry_offers;     // inputs the menu entry received
};

class MenuModeTest : public InterfaceMouseTest, public ::testing::WithParamInterface<menu_mode_case> {};

// Opens a pop-up with one entry, enters the menu mode for a bar and sends a single input. A mode
// that ends has to close the pop-up, show the bar once and forget the open menu, all together.
TEST_P(MenuModeTest, RoutesInputToTheOpenMenu) {
    const menu_mode_case& c = GetParam();
    auto* bar = add_top<menu_bar_probe>(20, {0, 0}, {800, 16});
    auto popup = std::make_unique<popup_widget>(nullptr);
    popup->set_size(100, 60);
    auto* entry = add_probe(popup.get(), 30, {0, 0}, {100, 20});
    popup->set_position(500, 100);  // the entry covers 500..600, 100..120
    entry->takes = c.entry_takes;
    ui->set_popup(popup.get());
    ui->start_menu_mode(bar);
    ASSERT_TRUE(ui->menu_mode());

    // The input goes straight to on_mouse, so that a release can arrive without a press before it,
    // as when the menu was opened by an earlier gesture.
    ui->on_mouse(c.point.x(), c.point.y(), mouse_button_left, c.state);
    EXPECT_EQ(ui->menu_mode(), c.mode_after);
    EXPECT_EQ(ui->get_popup() != nullptr, c.popup_after);
    EXPECT_EQ(bar->shows, c.mode_after ? 0 : 1);
    // An input outside the pop-up is not offered to the entry at all, even when the entry would
    // have taken it.
    EXPECT_EQ(static_cast<int>(entry->received.size()), c.entry_offers);
    if (!c.mode_after) {
        EXPECT_EQ(ui->get_open_menu(), nullptr);
    }
    // In the cases that keep the menu open the interface still points to the local pop-up, so it
    // is taken out before it is destroyed.
    ui->set_popup(nullptr);
}

// A release chooses an entry and closes the menu only if the entry takes it; a refused one leaves
// the menu open. A press on the entry also leaves it open, while any input outside closes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuModeTest,
    ::testing::Values(menu_mode_case{"release_taken_by_entry", mouse_released, {550, 110}, true, false, false, 1},
                      menu_mode_case{"release_not_taken_keeps_menu", mouse_released, {550, 110}, false, true, true, 1},
                      menu_mode_case{"release_outside", mouse_released, {300, 400}, true, false, false, 0},
                      menu_mode_case{"press_on_entry", mouse_pressed, {550, 110}, false, true, true, 1},
                      menu_mode_case{"press_outside", mouse_pressed, {130, 150}, true, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterfaceMouseTest, PressOutsideTheMenuReachesTheItemUnderThePointer) {
    probe->takes = true;
    auto popup = std::make_unique<popup_widget>(nullptr);
    popup->set_size(100, 60);
    popup->set_position(500, 100);
    ui->set_popup(popup.get());
    // The menu mode also works without a bar, and ending it then has no bar to show.
    ui->start_menu_mode(nullptr);
    // One press does two things: it closes the menu and then goes on as an ordinary press, so the
    // user need not click twice.
    EXPECT_TRUE(press(130, 150));
    EXPECT_FALSE(ui->menu_mode());
    EXPECT_EQ(ui->get_popup(), nullptr);
    EXPECT_EQ(ui->get_focused_item(), probe);
    EXPECT_EQ(probe->received.size(), 1u);
}

TEST_F(InterfaceMouseTest, MenuBarDropDownsCountAsInsideAndCloseWhenTheBarIsShown) {
    auto* bar = new menu("", 60);
    ui->add_top_container(bar);
    EXPECT_EQ(bar->get_type(), item_type_menu);
    auto* drop_down = new contextual_menu("File", 61);
    // The entry sits in the drop-down's items widget, two levels below the bar's own child, so
    // contains has to search the whole tree under the bar.
    auto* entry = add_probe(drop_down->get_items_widget(), 62, {0, 0}, {100, 20});
    bar->add_drop_down(drop_down);
    EXPECT_FALSE(drop_down->visible_);
    // The drop-down counts as part of the bar even while it is hidden. It is also placed away from
    // the bar, so this follows parentage and not position.
    EXPECT_TRUE(bar->contains(entry));
    EXPECT_FALSE(top->contains(entry));

    drop_down->set_position(500, 100);
    ui->set_popup(drop_down);
    ui->start_menu_mode(bar);
    // Making the drop-down the pop-up is what shows it; closing the menu mode hides it again and
    // clears the pop-up.
    EXPECT_TRUE(drop_down->visible_);
    EXPECT_FALSE(press(700, 550));  // outside everything
    EXPECT_FALSE(ui->menu_mode());
    EXPECT_FALSE(drop_down->visible_);
    EXPECT_EQ(ui->get_popup(), nullptr);
    release(700, 550);

    // A bar deleted while it is open ends the menu mode.
    ui->start_menu_mode(bar);
    // The bar is removed and deleted while the interface still has it as the open menu. That
    // pointer must be cleared here, or the next input in menu mode would use a deleted object.
    ui->remove_top_container(bar, true);
    EXPECT_FALSE(ui->menu_mode());
    EXPECT_EQ(ui->get_open_menu(), nullptr);
}

TEST_F(InterfaceMouseTest, ViewControlPressEndsTheMenuMode) {
    auto* bar = add_top<menu_bar_probe>(20, {0, 0}, {800, 16});
    ui->start_menu_mode(bar);
    set_keys(false, true, false);
    // The press belongs to the view control and reaches no item, but it still closes the menu and
    // shows the bar once.
    press(300, 300, mouse_button_middle);
    EXPECT_FALSE(ui->menu_mode());
    EXPECT_EQ(bar->shows, 1);
}

// ---- Zoom and scale for items outside the zoomed space ----------------------------------------------------

TEST_F(InterfaceMouseTest, ItemsOutsideTheZoomedSpaceGetUnzoomedPositions) {
    ui->set_zoom(2.0f);
    // The container now keeps its place in window pixels, so the probe stays at 120..170, 140..160
    // and this press still hits it at zoom 2.
    top->set_use_ui_scale(false);
    probe->takes = true;
    press(130, 150);
    ASSERT_EQ(probe->received.size(), 1u);
    // Converted with the zoom, the point would be (130 - 400) / 2 + 400 = 265 and (150 - 300) / 2
    // + 300 = 225. The item gets the window position instead, for the press position as well.
    EXPECT_EQ(probe->received[0].position, (vector2i{130, 150}));
    EXPECT_EQ(probe->received[0].local_position, (vector2i{10, 10}));
    EXPECT_EQ(probe->received[0].press_position, (vector2i{130, 150}));
    // The interface's own pointer position remains in toolkit coordinates whatever the item under
    // the pointer uses.
    EXPECT_EQ(ui->pointer_position_, ui->window_to_ui({130, 150}, true));
}

// ---- Hit test with a window stack ---------------------------------------------------------------------------

// A modal box dims everything behind it: a press on the dimmed space closes
// a pop-up open over the box, and an edit in the pop-up ends with its text
// sent, as a press outside the pop-up does without the box. A press there
// without a pop-up leaves an edit in the box open.
TEST_F(InterfaceMouseTest, APressOnTheDimmedSpaceEndsAnEditInAPopUpWithItsText) {
    auto* window = new mouse_box("box", 40, true, true);
    window->set_size(200, 100);
    window->set_position(500, 300);
    // The box is put on the stack and the dimming set directly, which gives the state of an open
    // modal box without going through the calls that open one.
    ui->window_stack_.push_back(window);
    ui->dim_ = true;

    auto popup = std::make_unique<popup_widget>(nullptr);
    popup->set_size(120, 40);
    // The pop-up covers 520..640, 320..360 and so lies wholly over the box. The press that follows
    // is outside both.
    popup->set_position(520, 320);
    auto* editor = new label("Old", 45);
    editor->set_editable(true);
    editor->set_size(100, 16);
    popup->add_item(editor);
    ui->set_popup(popup.get());
    // The editor gets the focus before editing starts, and the text is typed only after that. No
    // key confirms it, so the press alone has to end the edit and send it.
    ui->move_focus(editor);
    editor->set_editing(true);
    editor->insert_text("Typed");

    press(130, 150);  // the dimmed space, over the probe behind the box
    EXPECT_EQ(ui->get_popup(), nullptr);
    EXPECT_FALSE(editor->is_editing());
    const std::vector<event> edits = events_of_kind(event_kind::text_edited);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].id, 45);
    // The typed text replaces the old one: the event carries "Typed" and not both words joined.
    EXPECT_EQ(edits[0].s_value, "Typed");
    // The press closes the pop-up but is not passed through the dimmed space to the probe lying
    // under it.
    EXPECT_TRUE(probe->received.empty());
    release(130, 150);

    // An editor of the box itself keeps its edit.
    auto* own = new label("Mine", 46);
    own->set_editable(true);
    own->set_size(100, 16);
    window->add_item(own);
    ui->move_focus(own);
    own->set_editing(true);
    own->insert_text("Kept");
    // The event of the first edit is cleared, so that an empty result below speaks for the second
    // edit alone.
    events.clear();
    press(130, 150);
    // The press and the box are the same as before; only the pop-up is missing, and without it the
    // edit goes on and nothing is sent.
    EXPECT_TRUE(own->is_editing());
    EXPECT_TRUE(events_of_kind(event_kind::text_edited).empty());
    ui->dim_ = false;
}

TEST_F(InterfaceMouseTest, ModalWindowHidesTheTopContainers) {
    auto* window = new mouse_box("box", 40, true, true);
    window->set_size(200, 100);
    window->set_position(500, 300);
    ui->window_stack_.push_back(window);
    // get_item_at takes no position and looks under the pointer's last one, so each check below is
    // preceded by a move where the point has to change.
    move(130, 150);
    EXPECT_EQ(ui->get_item_at(hit_test_flags{}, false), probe);
    ui->dim_ = true;
    // The box is elsewhere, at 500..700, 300..400. The probe is hidden by the dimming alone, not
    // by being covered.
    EXPECT_EQ(ui->get_item_at(hit_test_flags{}, false), nullptr);
    move(550, 350);
    // The box itself can still be hit while everything behind it is dimmed.
    EXPECT_EQ(ui->get_item_at(hit_test_flags{}, false), window);
    // A window that yields nothing but covers the pointer hides what lies
    // behind it.
    ui->dim_ = false;
    // The box now covers 100..300, 100..200 and with it the probe, so a search that went on past
    // the box would find the probe.
    window->set_position(100, 100);
    window->af_ = false;
    move(130, 150);
    // With these flags the box is not returned, and the result is null and not the probe: the
    // search ends at the first window covering the point.
    EXPECT_EQ(ui->get_item_at(hit_test_flags{false, true, true}, false), nullptr);
    EXPECT_EQ(ui->get_item_at(hit_test_flags{false, true, false}, false), window);

    // Without dimming, a hit on a window behind the active one brings it
    // forward when asked.
    auto* second = new mouse_box("second", 41, true, true);
    second->set_size(100, 100);
    second->set_position(600, 450);
    // The last window on the stack is the active one. This one lies at 600..700, 450..550, away
    // from the pointer, so the hit goes to the window behind it.
    ui->window_stack_.push_back(second);
    move(130, 150);
    // A plain query must not change the stack, so the order is checked after it. Only the call
    // with true as its second argument moves the window that was hit to the end.
    EXPECT_EQ(ui->get_item_at(hit_test_flags{}, false), window);
    EXPECT_EQ(ui->window_stack_.back(), second);
    EXPECT_EQ(ui->get_item_at(hit_test_flags{}, true), window);
    EXPECT_EQ(ui->window_stack_.back(), window);
}

// ---- Coordinates ----------------------------------------------------------------------------------------------

struct coordinate_case {
    float zoom;
    vector2i view_offset;
    vector2i point;
    // The result expected from ui_to_window. At a zoom other than 1 it is one pixel more on each
    // axis than the scaled value.
    vector2i window;
};

class CoordinateTest : public mouse_test, public ::testing::WithParamInterface<coordinate_case> {};

// The view offset is added before scaling about the window's centre. For zoom 2, offset {10, 20}
// and point {500, 350}, x is (510 - 400) * 2 + 400 = 620 and y is (370 - 300) * 2 + 300 = 440; the
// extra pixel makes them 621 and 441.
TEST_P(CoordinateTest, ToolkitPointToWindowAndBack) {
    const coordinate_case& c = GetParam();
    ui->set_zoom(c.zoom);
    ui->set_view_offset(c.view_offset.x(), c.view_offset.y());
    EXPECT_EQ(ui->ui_to_window(c.point), c.window);
    // The way back has no extra pixel.
    const vector2i back = c.zoom == 1.0f ? c.window : c.window - vector2i{1, 1};
    EXPECT_EQ(ui->window_to_ui(back), c.point);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoordinateTest,
                         ::testing::Values(coordinate_case{1.0f, {0, 0}, {123, 45}, {123, 45}},
                                           coordinate_case{1.0f, {10, -5}, {123, 45}, {133, 40}},
                                           coordinate_case{2.0f, {0, 0}, {500, 350}, {601, 401}},
                                           coordinate_case{2.0f, {0, 0}, {300, 200}, {201, 101}},
                                           coordinate_case{2.0f, {10, 20}, {500, 350}, {621, 441}}));

TEST_F(mouse_test, UiScaleCentresTheToolkitSpace) {
    ui->set_ui_scale(2.0f);
    EXPECT_FLOAT_EQ(ui->get_ui_scale(), 2.0f);
    // At scale 2 the toolkit space is 400 x 300 in a window of 800 x 600, and half of the
    // difference on each axis gives the offset: (800 - 400) / 2 = 200 and (600 - 300) / 2 = 150.
    EXPECT_EQ(ui->centring_offset_, (vector2i{200, 150}));
    // The space's corner falls on the window's corner, (0 + 200 - 400) * 2 + 400 = 0, plus the
    // extra pixel used when scaling.
    EXPECT_EQ(ui->ui_to_window({0, 0}), (vector2i{1, 1}));
    EXPECT_EQ(ui->window_to_ui({400, 300}, false), (vector2i{200, 150}));
    ui->on_resize(1000, 600);
    // A new window size changes the offset at once, without setting the scale again: (1000 - 500)
    // / 2 = 250.
    EXPECT_EQ(ui->centring_offset_, (vector2i{250, 150}));
    ui->set_ui_scale(0.5f);
    // A scale below 1 is raised to 1, where the toolkit space fills the window and the offset is
    // zero.
    EXPECT_FLOAT_EQ(ui->get_ui_scale(), 1.0f);
    EXPECT_EQ(ui->centring_offset_, (vector2i{0, 0}));

    // Values outside 0.5 to 4 leave the zoom at 1 here; they are not moved to the nearest limit.
    // The limits themselves are accepted, as the checks after the loop show.
    for (float z : {0.4f, 4.1f, 0.0f}) {
        ui->set_zoom(z);
        EXPECT_FLOAT_EQ(ui->get_zoom(), 1.0f) << z;
    }
    ui->set_zoom(0.5f);
    EXPECT_FLOAT_EQ(ui->get_zoom(), 0.5f);
    ui->set_zoom(4.0f);
    EXPECT_FLOAT_EQ(ui->get_zoom(), 4.0f);
}

// A window size and the corner expected for the container, which is (width - 200) / 2 and (height
// - 100) / 2.
struct centre_case {
    int width;
    int height;
    vector2i expected;  // position of a 200 x 100 container
};

class CentreTest : public mouse_test, public ::testing::WithParamInterface<centre_case> {};

TEST_P(CentreTest, CentresOnTheWindowWhateverItsShape) {
    const centre_case& c = GetParam();
    // The window gets its size before the container is added, so the result depends on
    // centre_container alone and not on a later resize.
    ui->on_resize(c.width, c.height);
    auto* box = add_top(3, {0, 0}, {200, 100});
    ui->centre_container(box);
    EXPECT_EQ(box->position_, c.expected);
    EXPECT_EQ(box->placement_, placement_free);
}

// For 1432 x 434 the corner is (1432 - 200) / 2 = 616 and (434 - 100) / 2 = 167. A window smaller
// than the container gives negative corners, which are kept: a height of 0 gives -50.
INSTANTIATE_TEST_SUITE_P(Windows, CentreTest,
                         ::testing::Values(centre_case{3840, 1080, {1820, 490}},  // 32:9
                                           centre_case{1920, 1080, {860, 490}},
                                           centre_case{2560, 1080, {1180, 490}},  // 2.37
                                           centre_case{3200, 1000, {1500, 450}},  // 16:5
                                           centre_case{2880, 1080, {1340, 490}},  // 8:3
                                           centre_case{1432, 434, {616, 167}},    // 3.3: a window, not two screens
                                           centre_case{1132, 434, {466, 167}},    // 2.6
                                           centre_case{800, 0, {300, -50}},       // before the first resize
                                           centre_case{0, 0, {-100, -50}}));

// A box opened centred before the window had its size (a notice at start-up)
// and one opened in a window that then changes size: both follow the
// window's middle; a box the user moved stays where it was put.
TEST_F(mouse_test, BoxesOpenedCentredFollowTheWindowUntilMoved) {
    ui->on_resize(1, 1);
    auto* notice = add_top(3, {0, 0}, {200, 100});
    // The second argument asks for centring, and it also makes the box follow the window's middle
    // on later resizes.
    ui->set_focus(notice, true);
    EXPECT_LT(notice->position_.x(), 0);  // centred on a window of one pixel
    auto* moved = add_top(4, {0, 0}, {100, 50});
    ui->set_focus(moved, true);
    // Setting a position by hand is enough to end the following, which is why this box stays at
    // (10, 10) through both resizes.
    moved->set_position(10, 10);  // dragged away by the user
    ui->on_resize(1352, 534);
    // The box is centred afresh for each size, (1352 - 200) / 2 = 576 and (534 - 100) / 2 = 217,
    // so its off-screen start leaves no trace.
    EXPECT_EQ(notice->position_, (vector2i{576, 217}));
    EXPECT_EQ(moved->position_, (vector2i{10, 10}));
    ui->on_resize(1432, 434);
    EXPECT_EQ(notice->position_, (vector2i{616, 167}));
    EXPECT_EQ(moved->position_, (vector2i{10, 10}));
    // Opened again without centring, it keeps its place from then on.
    ui->set_focus(notice, false);
    ui->on_resize(1000, 500);
    // Centring in this window would give (400, 200); the unchanged corner shows that the box no
    // longer follows.
    EXPECT_EQ(notice->position_, (vector2i{616, 167}));
}

// A container's corner and size, and the corner expected after fitting it into the 800 x 600
// window.
struct fit_case {
    vector2i position;
    vector2i size;
    vector2i expected;
};

class FitTest : public mouse_test, public ::testing::WithParamInterface<fit_case> {};

TEST_P(FitTest, MovesTopContainersBackInside) {
    const fit_case& c = GetParam();
    auto* box = add_top(3, c.position, c.size);
    // The placement is first set to another value, so that the change to free can be seen. It
    // happens even to a container that already fits and does not move.
    box->placement_ = placement_arranged;
    ui->fit_top_containers_to_window();
    EXPECT_EQ(box->position_, c.expected);
    EXPECT_EQ(box->placement_, placement_free);
}

// A corner left of or above the window goes to 0. One too far right or down goes to the window's
// size less the container's: 800 - 200 = 600 and 600 - 100 = 500. A container touching an edge
// exactly stays where it is.
INSTANTIATE_TEST_SUITE_P(Positions, FitTest,
                         ::testing::Values(fit_case{{-20, 50}, {200, 100}, {0, 50}},
                                           fit_case{{700, 550}, {200, 100}, {600, 500}},
                                           fit_case{{100, 0}, {200, 100}, {100, 0}},
                                           fit_case{{100, -5}, {200, 100}, {100, 0}},
                                           fit_case{{600, 500}, {200, 100}, {600, 500}}));

}  // namespace
}  // namespace kesh::kglui::mouse_test
