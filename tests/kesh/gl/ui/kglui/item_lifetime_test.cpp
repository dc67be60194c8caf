// Items that go while the toolkit still holds them somewhere: the mouse
// dispatch after an application callback rebuilt the window, events queued
// by items deleted before the queues ran, a window listed twice by the
// interface at exit, and copies of items that live in a container.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/gl/ui/kglui/widget_gl.h"
#include "mouse_test_support.h"

namespace kesh::kglui::mouse_test {
namespace {

// A window (id 1) at (100, 100), 300 x 200, holding a panel (id 2) that
// holds a probe (id 3) at (20, 40), 50 x 20: window pixels 120..170,
// 140..160. The probe and the panel forward mouse input to their parents;
// neither takes it, so the panel reports it to the application.
class MouseDispatchLifetimeTest : public mouse_test {
protected:
    void SetUp() override {
        mouse_test::SetUp();
        window = add_top(1, {100, 100}, {300, 200});
        panel = new mouse_box("panel", 2);
        panel->set_size(vector2i{200, 150});
        window->add_item(panel);
        panel->set_position(0, 0);
        panel->forward_mouse_ = true;
        probe = new mouse_probe("probe", 3);
        probe->set_size(vector2i{50, 20});
        panel->add_item(probe);
        probe->set_position(20, 40);
        probe->forward_mouse_ = true;
    }

    mouse_box* window = nullptr;
    mouse_box* panel = nullptr;
    mouse_probe* probe = nullptr;
};

TEST_F(MouseDispatchLifetimeTest, ApplicationRebuildingTheWindowStopsTheWalkUpTheParents) {
    // What the application does with an input nothing took: it closes the
    // window and opens a new one in its place.
    for (bool wheel_turn : {true, false}) {
        SCOPED_TRACE(wheel_turn ? "wheel" : "press");
        TearDown();
        SetUp();
        auto send = [&] {
            if (wheel_turn) return wheel(130, 150, true);
            const bool taken = press(130, 150);
            release(130, 150);
            return taken;
        };
        int rebuilt = 0;
        ui->set_mouse_callback([this, &rebuilt](const mouse_data& record) {
            records.push_back(record);
            if (rebuilt++ > 0) return;
            ui->remove_top_container(window, true);
            window = add_top(1, {100, 100}, {300, 200});
        });
        // The panel the application deleted counts as having taken it.
        EXPECT_TRUE(send());
        EXPECT_GE(rebuilt, 1);
        ASSERT_EQ(ui->get_top_containers().size(), 1u);
        EXPECT_EQ(ui->get_top_containers()[0], window);
        // The new window takes input as usual.
        window->takes = true;
        EXPECT_TRUE(send());
    }
}

TEST_F(MouseDispatchLifetimeTest, AWidgetTheApplicationDeletesFromItsMouseCallbackIsNotTouchedAgain) {
    // Containers built on the plain one report a press they do not take to
    // the application first, then go on with their own handling.
    const std::vector<std::function<container*()>> classes = {
        [] { return new widget_gl("gl", 4, true, false, false); },
        [] { return new list("list", 4, true, false, false); },
    };
    for (std::size_t n = 0; n < classes.size(); ++n) {
        SCOPED_TRACE(n);
        TearDown();
        SetUp();
        container* inner = classes[n]();
        inner->set_size(vector2i{100, 80});
        window->add_item(inner);
        inner->set_position(150, 10);
        ui->set_mouse_callback([this](const mouse_data& record) {
            records.push_back(record);
            if (window != nullptr) ui->remove_top_container(window, true);
            window = nullptr;
        });
        press(320, 150);
        release(320, 150);
        EXPECT_EQ(window, nullptr);
        EXPECT_TRUE(ui->get_top_containers().empty());
    }
}

TEST_F(MouseDispatchLifetimeTest, APressOnAnEditorThatTheQueuedEventsCloseFocusesWhatIsThereThen) {
    window->title_editable_ = true;
    window->open_label_editor();
    auto* editor = dynamic_cast<label*>(ui->get_focused_item());
    ASSERT_NE(editor, nullptr);
    const vector2i at = editor->get_absolute_position() + vector2i{2, 2};
    // The editor's commit, still queued when the press comes: it closes the
    // editor before the press focuses anything.
    event commit;
    commit.event_type = event_kind::text_edited;
    commit.s_value = "renamed";
    editor->send_event(commit);
    press(at.x(), at.y());
    release(at.x(), at.y());
    EXPECT_EQ(window->get_label(), "renamed");
    EXPECT_EQ(ui->get_popup(), nullptr);
    item* focused = ui->get_focused_item();
    EXPECT_TRUE(focused == nullptr || window->contains(focused));
}

// ---- Queued events of items that went ------------------------------------------------------

class QueuedEventLifetimeTest : public mouse_test {};

TEST_F(QueuedEventLifetimeTest, ScrollBarEventOfADeletedContainerDoesNothing) {
    auto* box = new widget("box", 5, true, false, false);
    box->create_vertical_scroll_bar();
    box->create_horizontal_scroll_bar();
    box->get_vertical_scroll_bar()->notify(event_kind::pressed);
    box->get_horizontal_scroll_bar()->notify(event_kind::pressed);
    delete box;
    ui->process_event_queues();
}

TEST_F(QueuedEventLifetimeTest, LabelCommitClosingTheWindowDropsTheScrollBarEventAfterIt) {
    auto* window = add_top(1, {0, 0}, {200, 100});
    auto* field = new label("field", 7);
    window->add_item(field);
    window->create_vertical_scroll_bar();
    field->event_callback_ = [this, window](const event&) { ui->remove_top_container(window, true); };
    field->notify(event_kind::text_edited);
    window->get_vertical_scroll_bar()->notify(event_kind::pressed);
    ui->process_event_queues();
    EXPECT_TRUE(ui->get_top_containers().empty());
}

TEST_F(QueuedEventLifetimeTest, TableHeaderSeparatorAndCellEventsOfADeletedTableDoNothing) {
    auto* grid = new table("grid", 8);
    grid->set_table_size(2, 2);
    grid->set_resize_enabled(true);
    grid->update_layout();
    std::vector<item*> posters;
    for (widget* part : {grid->column_headers_, grid->row_headers_, grid->column_separators_, grid->row_separators_})
        for (item* child : part->items_) posters.push_back(child);
    for (item* row : grid->cells_->items_)
        if (auto* cells = dynamic_cast<container*>(row))
            for (item* cell : cells->items_) posters.push_back(cell);
    ASSERT_GE(posters.size(), 6u);
    for (item* poster : posters) {
        for (event_kind::kind kind :
             {event_kind::pressed, event_kind::double_pressed, event_kind::line_dragged}) {
            event e;
            e.id = poster->id_;
            e.event_type = kind;
            poster->send_event(std::move(e));
        }
    }
    delete grid;
    ui->process_event_queues();
}

TEST_F(QueuedEventLifetimeTest, AFloatingPageClosedForGoodLeavesItsTabWidget) {
    auto* window = add_top(1, {0, 0}, {400, 300});
    auto* tabs = new tab_widget("tabs", 5, true, false, false);
    tabs->set_size(vector2i{300, 200});
    window->add_item(tabs);
    std::vector<widget*> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(new widget("page " + std::to_string(i), 20 + i, true, false, false));
        tabs->add_page(pages.back());
    }
    tabs->update_size();
    tabs->set_current_tab(1);
    tabs->set_page_floating(1, true);
    ASSERT_EQ(pages[1]->get_parent(), nullptr);
    ui->remove_top_container(pages[1], true);
    tabs->update_size();
    ASSERT_EQ(tabs->get_pages().size(), 2u);
    EXPECT_EQ(tabs->get_page(1), pages[2]);
    tabs->set_current_tab(1);
    EXPECT_EQ(tabs->get_current_page(), pages[2]);
    // A page taken out of a tab widget that is gone leads nowhere.
    tabs->remove_item(pages[2], false);
    ui->remove_top_container(window, true);
    EXPECT_EQ(static_cast<container*>(pages[2]->owner_), nullptr);
    delete pages[2];
}

// ---- Exit and copies ---------------------------------------------------------------------

TEST_F(QueuedEventLifetimeTest, AWindowThatIsAlsoATopContainerIsDeletedOnceAtExit) {
    auto* box = new mouse_box("box", 9);
    ui->add_top_container(box);
    ui->set_focus(box, false);
    kglui_interface::destroy_instance();
    ui = kglui_interface::instance();
}

TEST_F(QueuedEventLifetimeTest, ACopyOfAnItemStartsWithoutAParent) {
    auto* box = new mouse_box("box", 9);
    auto* field = new label("field", 10);
    box->add_item(field);
    auto copy = std::make_unique<label>(*field);
    EXPECT_EQ(copy->get_parent(), nullptr);
    EXPECT_EQ(field->get_parent(), box);
    delete box;
    copy.reset();
}

}  // namespace
}  // namespace kesh::kglui::mouse_test
