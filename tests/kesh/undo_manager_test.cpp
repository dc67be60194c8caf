/*
 * Checks how undo_manager keeps pushed actions within a byte limit, and how undo_listener objects
 * join and leave the process-wide manager. Tests on a local manager use a limit of 1000 bytes,
 * push actions of known size from action_of_size, and compare what is left. Listener tests go
 * through undo_manager::instance(), since that is where a listener registers. The instance
 * outlives each test, so the tests that push into it clear it before and after.
 */
#include "kesh/undo_manager.h"

#include <gtest/gtest.h>

#include "kesh/assert_recorder.h"

#include <algorithm>
#include <memory>
#include <string>

namespace kesh {
namespace {

class recording_listener : public undo_listener {
public:
    std::string listener_name() const override { return "test"; }
    // Swaps the two states, so the counterpart of a counterpart carries the original texts again.
    // The result comes from new and is handed out as a raw pointer.
    undo_action* create_action(const undo_action& action) override {
        auto* reversed = new undo_action(this, action.action_type, action.action_description);
        reversed->set_undo_action_state(action.redo_action_state);
        reversed->set_redo_action_state(action.undo_action_state);
        return reversed;
    }
    void apply_action(const undo_action& action) override { applied.push_back(action.undo_action_state); }

    std::vector<std::string> applied;
};

// Compares with exactly 1, so a listener entered twice fails the check just like a missing one.
bool is_registered(const undo_listener* listener) {
    const auto& all = undo_manager::instance().get_listeners();
    return std::count(all.begin(), all.end(), listener) == 1;
}

// An action whose estimated size is exactly `size` bytes (136 + texts).
undo_action* action_of_size(const std::string& description, std::uint64_t size) {
    // The undo text fills what the fixed 136 bytes, the one-letter type and the description leave
    // over: for size 400 and description "a" that is 400 - 136 - 1 - 1 = 262 letters. The size
    // must be at least 137 plus the description's length, as the unsigned subtraction would
    // otherwise wrap to a huge length.
    auto* action = new undo_action(nullptr, "t", description);
    action->set_undo_action_state(std::string(size - 136 - 1 - description.size(), 'u'));
    return action;
}

// Lists the kept actions by rising undo index, which the tests below expect to run from oldest to
// newest.
std::vector<std::string> descriptions(const undo_manager& manager) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < manager.undo_count(); ++i) out.push_back(manager.get_undo_action(i)->action_description);
    return out;
}

TEST(undo_action, estimated_size_counts_all_four_texts) {
    undo_action action(nullptr, "kglui_action", "move");
    EXPECT_EQ(action.estimated_size(), 136u + 12u + 4u);
    EXPECT_TRUE(action.undo_action_state.empty());
    EXPECT_TRUE(action.redo_action_state.empty());
    action.set_undo_action_state("12345");
    action.set_redo_action_state("1234567");
    // Both states now count too: 136 + 12 + 4 + 5 + 7 = 164.
    EXPECT_EQ(action.estimated_size(), 136u + 12u + 4u + 5u + 7u);
}

TEST(undo_manager, drops_oldest_actions_past_the_byte_limit) {
    undo_manager manager(1000);
    manager.push_action(action_of_size("a", 400));
    manager.push_action(action_of_size("b", 400));
    EXPECT_EQ(manager.get_byte_count(), 800u);
    EXPECT_EQ(descriptions(manager), (std::vector<std::string>{"a", "b"}));

    // 1200 > 1000: the oldest goes.
    manager.push_action(action_of_size("c", 400));
    EXPECT_EQ(descriptions(manager), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(manager.get_byte_count(), 800u);

    // Exactly at the limit is still within it.
    manager.push_action(action_of_size("d", 200));
    EXPECT_EQ(descriptions(manager), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(manager.get_byte_count(), 1000u);

    // One big action pushes out everything older, several at once.
    manager.push_action(action_of_size("e", 900));
    // The total was 1000 + 900 = 1900. Dropping b leaves 1500, dropping c 1100, and only without d
    // does it fall to 900.
    EXPECT_EQ(descriptions(manager), (std::vector<std::string>{"e"}));
    EXPECT_EQ(manager.get_byte_count(), 900u);
}

TEST(undo_manager, keeps_a_single_action_larger_than_the_limit_until_the_next_push) {
    undo_manager manager(1000);
    manager.push_action(action_of_size("huge", 5000));
    EXPECT_EQ(descriptions(manager), (std::vector<std::string>{"huge"}));
    EXPECT_EQ(manager.get_byte_count(), 5000u);

    // The total of 5200 is over the limit, so the older action goes and 200 bytes remain. A push
    // never drops the action it has just added, which is why the huge one could stay alone.
    manager.push_action(action_of_size("small", 200));
    EXPECT_EQ(descriptions(manager), (std::vector<std::string>{"small"}));
    EXPECT_EQ(manager.get_byte_count(), 200u);
}

TEST(undo_manager, process_manager_uses_the_50_mb_limit) {
    // An action of 50 MB + 1 byte alone is kept; the next push drops it.
    undo_manager& manager = undo_manager::instance();
    manager.clear();
    // 50 * 1024 * 1024 = 52428800.
    EXPECT_EQ(manager.get_byte_limit(), 52428800u);
    EXPECT_TRUE(manager.is_enabled());
    manager.push_action(action_of_size("big", 52428801));
    manager.push_action(action_of_size("next", 200));
    EXPECT_EQ(descriptions(manager), (std::vector<std::string>{"next"}));
    manager.clear();
}

TEST(undo_manager, null_action_and_clear) {
    undo_manager manager(1000);
    manager.push_action(nullptr);
    EXPECT_EQ(manager.undo_count(), 0u);
    EXPECT_EQ(manager.get_byte_count(), 0u);

    manager.push_action(action_of_size("a", 300));
    manager.push_action(action_of_size("b", 300));
    // Clearing has to reset the byte count along with the list; a leftover 600 would make later
    // pushes drop actions too early.
    manager.clear();
    EXPECT_EQ(manager.undo_count(), 0u);
    EXPECT_EQ(manager.redo_count(), 0u);
    EXPECT_EQ(manager.get_byte_count(), 0u);

    // The byte count starts over from zero after a clear.
    manager.push_action(action_of_size("c", 300));
    EXPECT_EQ(manager.get_byte_count(), 300u);
}

TEST(undo_manager, pushing_while_disabled_is_reported) {
    test::assert_recorder asserts;
    undo_manager manager(1000);
    // With the manager disabled, the asserted condition holds only for a null action, so the first
    // push stays silent and the second one reports.
    manager.is_enable_ = false;
    manager.push_action(nullptr);
    EXPECT_EQ(asserts.count(), 0) << "a null action is allowed while disabled";

    manager.push_action(action_of_size("a", 200));
    EXPECT_EQ(asserts.count("Assertion: action == 0 || is_enable_\n"
                            "Msg: No action should be pushed when undo_manager is disabled.\n"),
              1);
    // The report does not stop the push.
    EXPECT_EQ(manager.undo_count(), 1u);
}

TEST(undo_listener, registers_once_and_unregisters_when_destroyed) {
    // No register call follows: constructing the listener is enough to enter it in the manager's
    // list.
    auto listener = std::make_unique<recording_listener>();
    EXPECT_EQ(listener->get_id(), 1);
    EXPECT_TRUE(listener->is_recording());
    EXPECT_TRUE(is_registered(listener.get()));

    undo_manager::instance().register_listener(listener.get());
    EXPECT_TRUE(is_registered(listener.get())) << "registering twice must leave one entry";

    // The address is kept only to be compared with the list entries; it is not dereferenced after
    // the reset.
    const undo_listener* gone = listener.get();
    listener.reset();
    const auto& all = undo_manager::instance().get_listeners();
    EXPECT_EQ(std::count(all.begin(), all.end(), gone), 0);
}

TEST(undo_listener, destroyed_owner_is_forgotten_by_kept_actions) {
    undo_manager& manager = undo_manager::instance();
    manager.clear();
    auto first = std::make_unique<recording_listener>();
    // Lives until the end of the test, past the final clear, so its action never loses its owner
    // while the checks run.
    recording_listener second;
    manager.push_action(new undo_action(first.get(), "kglui_action", "by first"));
    manager.push_action(new undo_action(&second, "kglui_action", "by second"));

    // Destroying the owner keeps its action in the history and only sets the action's owner to
    // null, so no dangling pointer stays behind.
    first.reset();
    ASSERT_EQ(manager.undo_count(), 2u);
    EXPECT_EQ(manager.get_undo_action(0)->owner, nullptr);
    EXPECT_EQ(manager.get_undo_action(1)->owner, &second);
    manager.clear();
}

}  // namespace
}  // namespace kesh
