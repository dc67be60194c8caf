// Items that go while the toolkit still holds them somewhere: the mouse
// dispatch after an application callback rebuilt the window, events queued
// by items deleted before the queues ran, input after an item the interface
// refers to went, callbacks that outlive the item they act on, what a dying
// item's own destructors see, a window listed twice by the interface at
// exit, and copies of items that live in a container.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"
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

// ---- Input after an item the interface refers to went ---------------------------------------

// Two windows: the first (id 1, at (100, 100), 300 x 200) holds the victim
// (id 3, window pixels 120..170, 140..160), the second (id 2, at (450, 100))
// holds a survivor that takes the input (id 4, window pixels 470..520,
// 140..160).
class ReferredItemLifetimeTest : public mouse_test {
protected:
    void SetUp() override {
        mouse_test::SetUp();
        window = add_top(1, {100, 100}, {300, 200});
        victim = add_probe(window, 3);
        other = add_top(2, {450, 100}, {300, 200});
        survivor = add_probe(other, 4);
        survivor->takes = true;
    }
    void TearDown() override {
        kept_popup.reset();
        mouse_test::TearDown();
    }
    static mouse_probe* add_probe(container* parent, int id) {
        auto* p = new mouse_probe("probe " + std::to_string(id), id);
        p->set_size(vector2i{50, 20});
        parent->add_item(p);
        p->set_position(20, 40);
        return p;
    }
    // A pop-up of the test's own, at (100, 300), holding one probe.
    popup_widget* make_popup(item* opener) {
        auto* popup = new popup_widget(opener);
        popup->set_size(100, 60);
        popup->set_position(100, 300);
        popup_child = new mouse_probe("in pop-up", 5);
        popup_child->set_size(vector2i{40, 20});
        popup->add_item(popup_child);
        return popup;
    }
    void key(int code) {
        for (int action : {key_action_pressed, 3}) ui->on_key_event(code, &action);
    }
    void press_and_release(int x, int y, int button = mouse_button_left) {
        press(x, y, button);
        release(x, y, button);
    }

    mouse_box* window = nullptr;
    mouse_probe* victim = nullptr;
    mouse_box* other = nullptr;
    mouse_probe* survivor = nullptr;
    mouse_probe* popup_child = nullptr;
    std::unique_ptr<popup_widget> kept_popup;
};

// Puts the victim, or what holds it, in one of the places the interface
// refers to, and answers what the case deletes.
struct referred_case {
    const char* name;
    std::function<item*()> arrange;
};

TEST_F(ReferredItemLifetimeTest, InputAfterAReferredItemWentReachesOnlyWhatExists) {
    const std::vector<referred_case> cases = {
        {"focused item",
         [this]() -> item* {
             victim->takes = true;
             press_and_release(130, 150);
             EXPECT_EQ(ui->get_focused_item(), victim);
             return victim;
         }},
        {"window of the focused item",
         [this]() -> item* {
             victim->takes = true;
             press_and_release(130, 150);
             EXPECT_EQ(ui->get_focused_item(), victim);
             return window;
         }},
        {"hovered item",
         [this]() -> item* {
             move(130, 150);
             EXPECT_EQ(ui->get_hovered_item(), victim);
             return victim;
         }},
        {"drop target",
         [this]() -> item* {
             victim->accepts = true;
             press(480, 150);
             drag_record payload;
             payload.source = survivor;
             EXPECT_TRUE(ui->start_drag(payload));
             drag(130, 150);
             EXPECT_EQ(ui->get_drop_target(), victim);
             return victim;
         }},
        {"drag source",
         [this]() -> item* {
             victim->takes = true;
             press(130, 150);
             drag_record payload;
             payload.source = victim;
             EXPECT_TRUE(ui->start_drag(payload));
             drag(480, 150);
             return victim;
         }},
        {"open pop-up",
         [this]() -> item* {
             popup_widget* popup = make_popup(survivor);
             ui->set_popup(popup);
             ui->move_focus(popup_child);
             return popup;
         }},
        {"opener of the open pop-up",
         [this]() -> item* {
             kept_popup.reset(make_popup(victim));
             ui->set_popup(kept_popup.get());
             ui->move_focus(popup_child);
             return victim;
         }},
        {"opener of a pop-up that is not open",
         [this]() -> item* {
             // The pop-up takes the focus later, as a contextual menu the
             // application keeps does when it opens again.
             kept_popup.reset(make_popup(victim));
             return victim;
         }},
        {"open menu bar",
         [this]() -> item* {
             ui->start_menu_mode(window);
             move(130, 150);
             return window;
         }},
        {"centred window",
         [this]() -> item* {
             auto* box = new mouse_box("box", 6);
             box->set_size(vector2i{200, 100});
             ui->set_focus(box, true);
             return box;
         }},
    };
    for (const referred_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        item* doomed = c.arrange();
        ASSERT_NE(doomed, nullptr);
        const item_handle gone = doomed->handle();
        // A window goes without being taken off the interface's lists first.
        delete doomed;
        ASSERT_FALSE(gone);

        // Every kind of input, over where the item was and elsewhere, with
        // the pop-up's probe taking the focus when there is one.
        if (kept_popup) ui->move_focus(popup_child);
        move(130, 150);
        key(65);
        EXPECT_FALSE(ui->on_char('a'));
        press(130, 150);
        drag(135, 150);
        release(135, 150);
        press_and_release(130, 150, mouse_button_right);
        if (kept_popup) ui->move_focus(popup_child);
        press_and_release(700, 550);
        wheel(130, 150, true);
        move(300, 300);
        key(27);
        ui->on_resize(900, 700);
        ui->process_event_queues();

        // The interface goes on with what exists.
        EXPECT_FALSE(ui->dragging_);
        EXPECT_FALSE(ui->menu_mode());
        for (container* top : ui->get_top_containers()) EXPECT_NE(static_cast<item*>(top), doomed);
        for (container* stacked : ui->get_window_stack()) EXPECT_NE(static_cast<item*>(stacked), doomed);
        const std::size_t before = survivor->received.size();
        press_and_release(480, 150);
        EXPECT_EQ(ui->get_focused_item(), survivor);
        EXPECT_EQ(survivor->received.size(), before + 2);
        move(490, 150);
        EXPECT_EQ(ui->get_hovered_item(), survivor);
    }
}

// ---- Callbacks that outlive what they act on --------------------------------------------------

// A probe that posts an event of its own while it is being destroyed, as a
// label being edited reports its text.
class farewell_probe : public mouse_probe {
public:
    using mouse_probe::mouse_probe;
    ~farewell_probe() override {
        if (farewell) notify(event_kind::resized);
    }
    bool farewell = false;
};

enum class callback_wrap { plain, connected, guarded };
enum class what_goes { nothing, poster_after_posting, poster_posting_as_it_goes, owner };

struct outliving_case {
    const char* name;
    callback_wrap wrap;
    what_goes goes;
    bool runs;
};

TEST_F(QueuedEventLifetimeTest, AQueuedEventReachesACallbackOnlyWhileWhatItActsOnExists) {
    const std::vector<outliving_case> cases = {
        {"plain, nothing goes", callback_wrap::plain, what_goes::nothing, true},
        {"plain, the poster posts as it goes", callback_wrap::plain, what_goes::poster_posting_as_it_goes, false},
        {"connected, nothing goes", callback_wrap::connected, what_goes::nothing, true},
        {"connected, the poster goes", callback_wrap::connected, what_goes::poster_after_posting, false},
        {"connected, the poster posts as it goes", callback_wrap::connected, what_goes::poster_posting_as_it_goes,
         false},
        {"connected, the owner goes", callback_wrap::connected, what_goes::owner, false},
        {"guarded, nothing goes", callback_wrap::guarded, what_goes::nothing, true},
        {"guarded, the poster goes", callback_wrap::guarded, what_goes::poster_after_posting, true},
        {"guarded, the poster posts as it goes", callback_wrap::guarded, what_goes::poster_posting_as_it_goes, true},
        {"guarded, the owner goes", callback_wrap::guarded, what_goes::owner, false},
    };
    for (const outliving_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner and the poster stand apart: either may go alone.
        auto* owner = new mouse_box("owner", 20);
        auto* poster = new farewell_probe("poster", 21);
        int runs = 0;
        // The callback reads the owner, as a widget's handler does.
        auto handler = [owner, &runs](const event&) { runs += owner->get_label() == "owner" ? 1 : 0; };
        switch (c.wrap) {
            case callback_wrap::plain: poster->event_callback_ = handler; break;
            case callback_wrap::connected: poster->event_callback_ = owner->connected(handler); break;
            case callback_wrap::guarded: poster->event_callback_ = owner->guarded(handler); break;
        }
        switch (c.goes) {
            case what_goes::nothing: poster->notify(event_kind::resized); break;
            case what_goes::poster_after_posting:
                poster->notify(event_kind::resized);
                delete poster;
                poster = nullptr;
                break;
            case what_goes::poster_posting_as_it_goes:
                poster->farewell = true;
                delete poster;
                poster = nullptr;
                break;
            case what_goes::owner:
                poster->notify(event_kind::resized);
                delete owner;
                owner = nullptr;
                break;
        }
        ui->process_event_queues();
        EXPECT_EQ(runs, c.runs ? 1 : 0);
        delete poster;
        delete owner;
    }
}

TEST_F(QueuedEventLifetimeTest, TheCallbacksATableGaveItsPartsDoNothingOnceTheTableWent) {
    auto* grid = new table("grid", 8);
    grid->set_table_size(2, 2);
    grid->set_resize_enabled(true);
    grid->update_layout();
    // Copies of every callback the table gave its headers, separators and
    // cells, as a part that outlives the table would still hold them.
    std::vector<event_callback> on_events;
    std::vector<std::function<void(const item_mouse_event&)>> on_clicks;
    for (widget* part : {grid->column_headers_, grid->row_headers_, grid->column_separators_, grid->row_separators_})
        for (item* child : part->items_) {
            on_events.push_back(child->event_callback_);
            if (auto* header = dynamic_cast<table_header_button*>(child)) on_clicks.push_back(header->click_callback_);
        }
    for (item* row : grid->cells_->items_)
        if (auto* cells = dynamic_cast<container*>(row))
            for (item* cell : cells->items_) {
                on_events.push_back(cell->event_callback_);
                if (auto* c = dynamic_cast<table_header_cell*>(cell); c != nullptr && c->label_ != nullptr)
                    on_events.push_back(c->label_->event_callback_);
            }
    ASSERT_GE(on_events.size(), 8u);
    ASSERT_FALSE(on_clicks.empty());
    delete grid;
    for (const event_callback& callback : on_events) {
        ASSERT_TRUE(callback);
        for (int kind : {1, 2, 5, 7, 8}) {
            event e;
            e.id = 8;
            e.event_type = kind;
            e.s_value = "typed";
            callback(e);
        }
    }
    item_mouse_event click;
    click.state = mouse_pressed;
    click.button = mouse_button_left;
    for (const auto& callback : on_clicks) callback(click);
    ui->process_event_queues();
    EXPECT_TRUE(events.empty());
}

// ---- What a dying item's own destructors see ------------------------------------------------------

// What the destructor of a self_watching_box saw; kept outside the box.
struct dying_view {
    bool handle_alive = false;
    bool callback_ran = false;
    item* focused = nullptr;
};

// A box that, from its own destructor, asks a handle on itself, runs a
// callback it guarded earlier and reads the interface's focus.
class self_watching_box : public mouse_box {
public:
    explicit self_watching_box(dying_view& view) : mouse_box("box", 30), view_(view) {}
    ~self_watching_box() override {
        view_.handle_alive = self_.alive();
        callback_(event());
        view_.focused = kglui_interface::instance()->get_focused_item();
    }
    // Called once the box is in its window and focused.
    void watch() {
        self_ = handle();
        callback_ = guarded([this](const event&) { view_.callback_ran = true; });
    }

private:
    dying_view& view_;
    item_handle self_;
    event_callback callback_;
};

struct dying_case {
    const char* name;
    // Builds a box, lets `arrange` place it, and destroys it.
    std::function<void(dying_view&, const std::function<void(self_watching_box&)>&)> live_and_die;
    bool alive_in_own_destructor;
};

TEST_F(QueuedEventLifetimeTest, ADeletedItemIsGoneForItsHandlesBeforeItsOwnDestructorRuns) {
    using arrange_fn = std::function<void(self_watching_box&)>;
    const std::vector<dying_case> cases = {
        {"delete",
         [](dying_view& view, const arrange_fn& arrange) {
             auto* box = new self_watching_box(view);
             arrange(*box);
             delete box;
         },
         false},
        {"delete through the base class",
         [](dying_view& view, const arrange_fn& arrange) {
             auto* box = new self_watching_box(view);
             arrange(*box);
             delete static_cast<item*>(box);
         },
         false},
        {"a unique_ptr to a container",
         [](dying_view& view, const arrange_fn& arrange) {
             std::unique_ptr<container> box(new self_watching_box(view));
             arrange(static_cast<self_watching_box&>(*box));
             box.reset();
         },
         false},
        // Not made with new: its life ends only when ~item starts.
        {"on the stack",
         [](dying_view& view, const arrange_fn& arrange) {
             self_watching_box box(view);
             arrange(box);
         },
         true},
    };
    for (const dying_case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* window = add_top(1, {0, 0}, {300, 200});
        dying_view view;
        const item* made = nullptr;
        c.live_and_die(view, [&](self_watching_box& box) {
            window->add_item(&box);
            ui->move_focus(&box);
            box.watch();
            made = &box;
        });
        EXPECT_EQ(view.handle_alive, c.alive_in_own_destructor);
        EXPECT_EQ(view.callback_ran, c.alive_in_own_destructor);
        EXPECT_EQ(view.focused, c.alive_in_own_destructor ? made : nullptr);
        // Then ~item gave the focus to the parent and left it.
        EXPECT_EQ(ui->get_focused_item(), window);
        EXPECT_TRUE(window->items_.empty());
        ui->remove_top_container(window, true);
    }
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
