/*
 * Checks how the single interface object is created and destroyed, and how it keeps its list of
 * top containers, the focus and the report of unexpected item types. The list runs from back to
 * front, so its last entry is the foreground container. Listed containers belong to the interface,
 * which deletes them when it is destroyed, unless a test takes one out first. Several tests write
 * fields directly to set up a state without triggering the calls they are about to count. Where
 * time matters, they set now_ by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "kesh/gl/ui/kglui/slider.h"
#include "support/log_capture.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

using interface_test = toolkit_test;

TEST_F(interface_test, one_instance_until_it_is_destroyed) {
    kglui_interface* first = kglui_interface::instance();
    EXPECT_EQ(kglui_interface::instance(), first);
    EXPECT_EQ(kglui_interface::instance_if_exists(), first);
    EXPECT_EQ(first->listener_name(), "UI");
    kglui_interface::destroy_instance();
    EXPECT_EQ(kglui_interface::instance_if_exists(), nullptr);
    kglui_interface::destroy_instance();  // nothing to destroy
    kglui_interface* second = kglui_interface::instance();
    // The new pointer is not compared with the first one, because the allocator may hand out the
    // same address again.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(kglui_interface::instance_if_exists(), second);
}

TEST_F(interface_test, threads_racing_for_the_first_instance_get_one_object) {
    // The threads must find no instance, or they would only read an existing one and never race to
    // create it. Each thread writes its own slot of seen, so the vector needs no lock.
    kglui_interface::destroy_instance();
    std::vector<kglui_interface*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = kglui_interface::instance(); });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (kglui_interface* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(kglui_interface::instance_if_exists(), seen[0]);
}

TEST_F(interface_test, deleting_the_interface_directly_clears_the_instance) {
    kglui_interface* u = ui();
    u->add_top_container(new probe_container("a", 1));
    delete u;
    // The destructor itself has to clear the stored pointer. If only destroy_instance did so, a
    // direct delete would leave a dangling pointer behind.
    EXPECT_EQ(kglui_interface::instance_if_exists(), nullptr);
}

TEST_F(interface_test, defaults) {
    kglui_interface* u = ui();
    EXPECT_TRUE(u->is_visible());
    EXPECT_EQ(u->width(), 0);
    EXPECT_EQ(u->get_window_height(), 0);
    EXPECT_EQ(u->snap_distance_, 10);
    EXPECT_EQ(u->get_zoom(), 1.0f);
    EXPECT_EQ(u->get_ui_scale(), 1.0f);
    EXPECT_EQ(u->get_default_font(), font_manager::instance().get_default_font());
    EXPECT_EQ(u->mouse_state_, mouse_released);
    // There is a factory from the start, so callers need no null check on it. The default one
    // answers a tag it does not know with a null item.
    ASSERT_NE(u->get_custom_item_factory(), nullptr);
    EXPECT_EQ(u->get_custom_item_factory()->create_item("anything"), nullptr);
    // Opacity is clamped to the range 0 to 1: 2.0 becomes 1.0 and -1.0 becomes 0.0.
    u->set_background_opacity(2.0f);
    EXPECT_EQ(u->background_opacity_, 1.0f);
    u->set_background_opacity(-1.0f);
    EXPECT_EQ(u->background_opacity_, 0.0f);
}

TEST_F(interface_test, the_custom_factory_can_be_replaced_and_reset) {
    struct factory : custom_item_factory {
        item* create_item(const std::string& tag) override {
            return tag == "probe" ? new probe_item("made", 3) : nullptr;
        }
    };
    ui()->set_custom_item_factory(std::make_unique<factory>());
    // The caller owns the created item, hence the unique_ptr.
    std::unique_ptr<item> made(ui()->get_custom_item_factory()->create_item("probe"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_label(), "made");
    // Null restores the default factory instead of leaving none, so the next lookup is still valid
    // but no longer knows "probe".
    ui()->set_custom_item_factory(nullptr);
    EXPECT_EQ(ui()->get_custom_item_factory()->create_item("probe"), nullptr);
}

TEST_F(interface_test, adding_top_containers) {
    kglui_interface* u = ui();
    auto* a = new probe_container("a", 1);
    a->position_ = {30, 70};
    a->placement_ = placement_arranged;
    u->add_top_container(a);
    // The first add adjusts the container: x stays 30, y goes from 70 to 16, and the arranged
    // placement becomes free. The second add below leaves y at 50, so the adjustment belongs to
    // listing and not to showing.
    EXPECT_EQ(a->position_, (vector2i{30, 16}));
    EXPECT_EQ(a->placement_, placement_free);
    auto* b = new probe_container("b", 2);
    u->add_top_container(b);
    a->visible_ = false;
    a->position_ = {30, 50};
    u->add_top_container(a);  // already listed: only shown, keeps its place
    EXPECT_EQ(u->get_top_containers(), (std::vector<container*>{a, b}) );
    EXPECT_TRUE(a->visible_);
    EXPECT_EQ(a->position_, (vector2i{30, 50}));
    u->add_top_container(nullptr);
    EXPECT_EQ(u->get_top_containers().size(), 2u);
}

TEST_F(interface_test, a_container_with_a_parent_is_not_a_top_container) {
    kesh::test::log_capture capture;
    probe_container holder("holder", 1);
    auto* child = new probe_container("child", 2);
    holder.add_item(child);
    // The holder keeps the child. Listing it as well would give it two owners that both delete it,
    // so the call is refused and logged.
    ui()->add_top_container(child);
    EXPECT_TRUE(ui()->get_top_containers().empty());
    EXPECT_EQ(child->get_parent(), &holder);
    EXPECT_EQ(capture.count("kglui_interface::add_top_container : the container already has a parent"), 1);
}

// Checks at the start of its destructor whether the interface still lists it.
class listed_probe : public probe_container {
public:
    using probe_container::probe_container;
    ~listed_probe() override {
        // The lookup must not create anything, since this destructor can also run when no
        // interface exists. Calling instance() here would bring a new one to life.
        if (kglui_interface* u = kglui_interface::instance_if_exists()) {
            const auto& tops = u->get_top_containers();
            listed_while_dying = std::find(tops.begin(), tops.end(), this) != tops.end();
        }
    }
    // Static because the object is gone when the test reads the result. It starts as true so that
    // a destructor that never ran fails the check.
    static inline bool listed_while_dying = true;
};

TEST_F(interface_test, removing_a_top_container_unlists_it_before_deleting_it) {
    kglui_interface* u = ui();
    auto* a = new probe_container("a", 1);
    auto* b = new listed_probe("b", 2);
    auto* c = new probe_container("c", 3);
    u->add_top_container(a);
    u->add_top_container(b);
    u->add_top_container(c);
    listed_probe::listed_while_dying = true;
    u->remove_top_container(b, true);
    EXPECT_FALSE(listed_probe::listed_while_dying);
    EXPECT_EQ(u->get_top_containers(), (std::vector<container*>{a, c}));
    // With false the container leaves the list but stays alive, and the test now owns it. That is
    // why it can be read and deleted at the end.
    u->remove_top_container(a, false);
    EXPECT_EQ(u->get_top_containers(), (std::vector<container*>{c}));
    u->remove_top_container(a, true);  // not listed: ignored, not deleted
    EXPECT_EQ(a->get_label(), "a");
    delete a;
}

TEST_F(interface_test, bringing_a_container_forward) {
    kglui_interface* u = ui();
    auto* a = new probe_container("a", 1);
    auto* b = new probe_container("b", 2);
    auto* c = new probe_container("c", 3);
    for (auto* top : {a, b, c}) u->add_top_container(top);
    auto* focused = new probe_item("focused", 9);
    c->add_item(focused);
    // Set directly instead of through move_focus, so the focus counters still stand at zero when
    // the container is brought forward.
    u->focused_item_ = focused;
    a->visible_ = false;

    now_ = 7000;
    u->set_foreground_container(a);
    // Only the chosen container moves, to the end; the others keep their order. The list {a, b, c}
    // becomes {b, c, a}, and id 2 later turns that into {c, a, b}.
    EXPECT_EQ(u->get_top_containers(), (std::vector<container*>{b, c, a}));
    EXPECT_TRUE(a->visible_);
    EXPECT_EQ(a->visibility_time_, 7000);
    EXPECT_EQ(u->get_focused_item(), a);
    EXPECT_TRUE(a->focused_);
    EXPECT_EQ(focused->focus_lost_, 1);
    EXPECT_EQ(focused->last_new_focus_, a);
    EXPECT_EQ(a->focus_gained_, 1);

    // Already in front: nothing, not even focus calls.
    u->set_foreground_container(a);
    EXPECT_EQ(a->focus_gained_, 1);
    // Not listed: nothing.
    probe_container stranger("stranger", 4);
    u->set_foreground_container(&stranger);
    EXPECT_EQ(u->get_top_containers(), (std::vector<container*>{b, c, a}));
    EXPECT_EQ(u->get_focused_item(), a);

    u->set_foreground_container_by_id(2);
    EXPECT_EQ(u->get_top_containers(), (std::vector<container*>{c, a, b}));
    EXPECT_EQ(u->get_focused_item(), b);
    u->set_foreground_container_by_id(99);
    EXPECT_EQ(u->get_foreground_container(), b);
}

TEST_F(interface_test, bringing_forward_by_id_takes_the_last_with_that_id) {
    kglui_interface* u = ui();
    auto* a = new probe_container("a", 5);
    auto* b = new probe_container("b", 5);
    auto* c = new probe_container("c", 6);
    for (auto* top : {a, b, c}) u->add_top_container(top);
    // Both a and b have id 5. Taking the last match moves b and gives {a, c, b}; taking the first
    // would have given {b, c, a}.
    u->set_foreground_container_by_id(5);
    EXPECT_EQ(u->get_top_containers(), (std::vector<container*>{a, c, b}));
}

TEST_F(interface_test, a_null_foreground_container_is_reported) {
    kesh::test::log_capture capture;
    ui()->set_foreground_container(nullptr);
    EXPECT_EQ(capture.count("kglui_interface::set_foreground_container : invalid top container"), 1);
}

TEST_F(interface_test, a_minimized_container_brought_forward_stays_minimized) {
    kglui_interface* u = ui();
    auto* a = new probe_container("a", 1);
    auto* b = new probe_container("b", 2);
    u->add_top_container(a);
    u->add_top_container(b);
    a->minimize();
    u->set_foreground_container(a);
    // Bringing a container forward shows a hidden one, but being minimized is a separate state
    // that survives the move.
    EXPECT_TRUE(a->minimized_);
}

TEST_F(interface_test, move_focus) {
    kglui_interface* u = ui();
    // These items live on the stack and have no parent. The interface only points at them, so the
    // test ends with the focus moved to null.
    probe_item a("a", 1);
    probe_item b("b", 2);
    u->move_focus(&a);
    EXPECT_EQ(u->get_focused_item(), &a);
    EXPECT_EQ(a.focus_gained_, 1);
    // Focusing the item that already has the focus makes no callbacks, so the counter stays at 1.
    u->move_focus(&a);
    EXPECT_EQ(a.focus_gained_, 1);
    u->move_focus(&b);
    EXPECT_EQ(a.focus_lost_, 1);
    EXPECT_EQ(a.last_new_focus_, &b);
    EXPECT_EQ(b.focus_gained_, 1);
    u->dim_ = true;
    u->move_focus(nullptr);  // refused while a box dims the window
    EXPECT_EQ(u->get_focused_item(), &b);
    u->dim_ = false;
    u->move_focus(nullptr);
    EXPECT_EQ(u->get_focused_item(), nullptr);
    EXPECT_EQ(b.focus_lost_, 1);
}

TEST_F(interface_test, the_unexpected_type_report_is_gated_and_throttled) {
    kesh::test::log_capture capture;
    kglui_interface* u = ui();
    slider s("s", 12, 0.0, 0.0, 1.0);
    const std::string text = "Unexpected UI item type for item '12'. Expected type '3'. Actual type '4'";

    // A matching type returns true. A mismatch returns false whether or not it is logged, so the
    // switch affects the report and not the answer.
    EXPECT_TRUE(u->report_unexpected_type(&s, item_type_slider));
    EXPECT_FALSE(u->report_unexpected_type(&s, item_type_toggle));  // switch 44 is off
    EXPECT_EQ(capture.count("Unexpected UI item type"), 0);

    set_toolkit_config_reader([](int id) { return id == 44; });
    struct step {
        std::int64_t at;
        int reports;
    };
    // One report is let through per 5000 units of time. After the report at 10000, the calls at
    // 10001 and 14999 are silent; 15000 is exactly 5000 later and reports again, which silences
    // 15001.
    for (const step& st : {step{10000, 1}, step{10001, 1}, step{14999, 1}, step{15000, 2}, step{15001, 2}}) {
        now_ = st.at;
        EXPECT_FALSE(u->report_unexpected_type(&s, item_type_toggle));
        EXPECT_EQ(capture.count(text), st.reports) << st.at;
    }
    EXPECT_FALSE(u->report_unexpected_type(nullptr, item_type_toggle));
    // Far enough past the last report that throttling cannot explain the silence; the null item
    // itself is the reason.
    now_ = 40000;
    EXPECT_FALSE(u->report_unexpected_type(nullptr, item_type_toggle));  // a null item is not reported
    EXPECT_EQ(capture.count("Unexpected UI item type"), 2);
    const auto found = capture.find(text, log_level_warning);
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found.front().message.find("(Note: This issue may have been triggered several times.)"),
              std::string::npos);
}

TEST_F(interface_test, the_interface_deletes_its_containers_and_forgets_dying_ones) {
    kglui_interface* u = ui();
    auto* a = new probe_container("a", 1);
    auto* b = new probe_container("b", 2);
    a->add_item(new probe_item("child", 3));
    u->add_top_container(a);
    u->add_top_container(b);
    u->window_stack_.push_back(new probe_container("window", 4));
    // The dying container takes itself off the list. Were it still listed, destroying the
    // interface below would delete it a second time.
    delete b;  // a top container deleted by someone else leaves the list
    EXPECT_EQ(u->get_top_containers(), (std::vector<container*>{a}));
    kglui_interface::destroy_instance();  // deletes a, its child and the window
    EXPECT_EQ(kglui_interface::instance_if_exists(), nullptr);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
