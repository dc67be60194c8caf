/*
 * Connecting a slot to a signal returns a handle that owns the connection, and these tests check
 * what emit calls as such handles come and go. Slots mostly log to a local vector or add to a
 * total, which is then compared with the expected calls. The cases go from plain ordering to
 * handles dropped during an emit, nested emits, and emits from several threads.
 */
#include "kesh/signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kesh {
namespace {

TEST(signal_test, emits_to_every_slot_in_connection_order) {
    signal<int> s;
    s.emit(1);  // no slots: nothing happens
    std::vector<std::string> calls;
    auto a = s.connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
    auto b = s.connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
    s.emit(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"a5", "b5"}));
}

TEST(signal_test, destroying_a_connection_removes_exactly_its_slot) {
    signal<const std::string&> s;
    std::vector<std::string> calls;
    auto a = s.connect([&](const std::string& v) { calls.push_back("a" + v); });
    auto b = s.connect([&](const std::string& v) { calls.push_back("b" + v); });
    auto c = s.connect([&](const std::string& v) { calls.push_back("c" + v); });
    b.reset();
    EXPECT_EQ(s.slot_count(), 2u);
    s.emit("x");
    EXPECT_EQ(calls, (std::vector<std::string>{"ax", "cx"}));
}

TEST(signal_test, connection_outliving_its_signal_is_harmless) {
    std::unique_ptr<connection_base> c;
    {
        signal<int> s;
        c = s.connect([](int) {});
    }
    // The handle is held as connection_base, so it is cast back to ask for its state. static_cast
    // does not check the type: int must match the signal's argument.
    EXPECT_FALSE(static_cast<connection<int>&>(*c).connected());
    c.reset();  // must not touch the destroyed signal (ASan checks)
}

TEST(signal_test, slots_may_disconnect_themselves_or_others_during_emit) {
    signal<int> s;
    std::vector<std::string> calls;
    // Declared before the slots are connected, because the slots capture these handles by
    // reference and reset them while running.
    std::unique_ptr<connection_base> a, b, c, d;
    a = s.connect([&](int) {
        calls.push_back("a");
        a.reset();  // itself
    });
    b = s.connect([&](int) {
        calls.push_back("b");
        c.reset();  // a slot not reached yet: not called
    });
    c = s.connect([&](int) { calls.push_back("c"); });
    d = s.connect([&](int) { calls.push_back("d"); });
    s.emit(0);
    // In the first emit a removes itself and still finishes, b removes c before its turn, and d is
    // reached all the same. The second emit finds b and d; b then resets a handle that is already
    // empty, which does nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "d"}));
    calls.clear();
    s.emit(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "d"}));
}

TEST(signal_test, empty_slot_is_skipped_and_slots_may_emit_again) {
    signal<int> s;
    int total = 0;
    // Calling an empty std::function throws std::bad_function_call, so emit has to pass over this
    // slot and still reach the next.
    auto empty = s.connect(std::function<void(int)>());
    auto counter = s.connect([&](int v) {
        total += v;
        // The emits nest as 3, 2, 1 and stop there, because 1 does not emit again.
        if (v > 1) s.emit(v - 1);  // same thread: recursive mutex
    });
    s.emit(3);
    EXPECT_EQ(total, 3 + 2 + 1);
}

TEST(signal_test, emits_from_several_threads_while_connecting) {
    signal<int> s;
    std::atomic<int> total{0};
    auto base = s.connect([&](int v) { total += v; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // The handle dies at the end of each round, so slots are added and removed while
                // other threads emit. These slots add nothing: 4 threads times 200 emits of 1 give
                // 800, and only the base slot is left.
                auto extra = s.connect([](int) {});
                s.emit(1);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(total.load(), 800);
    EXPECT_EQ(s.slot_count(), 1u);
}

}  // namespace
}  // namespace kesh
