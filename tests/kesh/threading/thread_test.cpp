/*
 * Runs small bodies on a thread_posix subclass and checks what start, join, wait and destruction
 * promise, and where an escaping exception is reported. The fixture installs its own log_manager
 * and catches message boxes and event log entries in vectors, so a failing body can be followed
 * through all three channels. Tests join the thread before they look at these results, because the
 * reports are made while the thread is ending.
 */
#include "kesh/threading/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kesh/log_manager.h"
#include "../log_test_support.h"

namespace kesh {
namespace {

// A thread whose body is a function.
class function_thread : public thread_posix {
public:
    explicit function_thread(std::string name, std::function<void(void*)> body = {})
        : thread_posix(std::move(name)), body_(std::move(body)) {}
    // The join has to be here and not be left to the base class: body_ and on_start_calls are
    // destroyed before the base destructor runs, and a body still running would use them.
    ~function_thread() override { join(); }

    // Public so that a test can set it after construction. It is not guarded, so set it before
    // start.
    std::function<void(void*)> body_;
    std::atomic<int> on_start_calls{0};

protected:
    void on_start() override { ++on_start_calls; }
    void run(void* argument) override {
        // Calling an empty std::function throws std::bad_function_call, which would be reported as
        // a failed thread. Without a body the thread just ends.
        if (body_) body_(argument);
    }
};

class thread_test : public ::testing::Test {
protected:
    thread_test() : manager_(test::make_test_options(dir_.str(), nullptr, nullptr)), scope_(&manager_) {
        set_message_box_hook([this](const std::string& text, const std::string& caption) {
            std::lock_guard<std::mutex> l(mutex_);
            boxes_.push_back(caption + "|" + text);
        });
        set_thread_event_log_writer([this](const std::string& source, const std::string& message, int type) {
            std::lock_guard<std::mutex> l(mutex_);
            events_.push_back(source + "|" + message + "|" + std::to_string(type));
            return true;
        });
    }
    ~thread_test() override {
        // Both hooks capture this, so they are cleared before the mutex and vectors they write to
        // are destroyed.
        set_message_box_hook({});
        set_thread_event_log_writer({});
    }
    // Keeps the thread module's records, so that messages from other modules do not upset the
    // counts.
    std::vector<log_message> thread_records() const {
        std::vector<log_message> out;
        for (const auto& m : manager_.get_messages()) {
            if (m.module == "global.thread") out.push_back(m);
        }
        return out;
    }

    // Order matters: manager_ is built from the path of dir_, and scope_ from the address of
    // manager_. Destruction runs backwards, so the scope ends before its manager, and the manager
    // before its directory.
    test::temp_dir dir_;
    log_manager manager_;
    test::scoped_instance scope_;
    std::mutex mutex_;
    std::vector<std::string> boxes_;
    std::vector<std::string> events_;
};

TEST_F(thread_test, join_without_start_returns_false) {
    function_thread t("idle");
    EXPECT_FALSE(t.join());
    t.wait();  // returns at once
    EXPECT_FALSE(t.is_running());
    EXPECT_EQ(t.get_thread_id(), 0u);
}

TEST_F(thread_test, runs_on_start_then_body_with_the_argument) {
    std::atomic<int> seen{0};
    int value = 7;
    // Declared after seen and value, so the thread is joined and destroyed before the variables
    // its body uses.
    function_thread t("worker", [&](void* arg) { seen = *static_cast<int*>(arg); });
    ASSERT_TRUE(t.start(&value));
    EXPECT_TRUE(t.join());
    EXPECT_EQ(seen.load(), 7);
    EXPECT_EQ(t.on_start_calls.load(), 1);
    EXPECT_NE(t.get_thread_id(), 0u);
    EXPECT_FALSE(t.is_running());
    EXPECT_FALSE(t.join());  // already joined
    EXPECT_TRUE(thread_records().empty());  // "started."/"finished." are DEBUG
}

// The first body sleeps 30 ms before it sets first_done, so a second body that overlapped it would
// read false. The plain int run also relies on the two bodies not overlapping.
TEST_F(thread_test, starting_again_runs_the_second_body_after_the_first) {
    std::atomic<bool> first_done{false};
    std::atomic<bool> second_saw_first_done{false};
    int run = 0;
    function_thread t("twice");
    t.body_ = [&](void*) {
        if (run++ == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            first_done = true;
        } else {
            second_saw_first_done = first_done.load();
        }
    };
    ASSERT_TRUE(t.start());
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.join());
    EXPECT_TRUE(second_saw_first_done.load());
}

// The what() text and the thread name are put into the message, which goes to the log as an error
// and to a message box, but not to the event log. join still returns true, since the thread was
// started and has ended.
TEST_F(thread_test, standard_exception_is_logged_and_shown_and_join_returns) {
    function_thread t("sync", [](void*) { throw std::runtime_error("disk full"); });
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.join());
    const std::string text =
        "Zamo Software just generated a disk full exception in thread \"sync\"\nThis thread is now stopped";
    EXPECT_EQ(thread_std_exception_text("disk full", "sync"), text);
    const auto records = thread_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, text);
    EXPECT_EQ(records[0].level, log_level_error);
    std::lock_guard<std::mutex> l(mutex_);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Zamo software|" + text});
    EXPECT_TRUE(events_.empty());
}

// A thrown int has no what(), so the text is a fixed one with the thread name. This case adds an
// event log entry of type -1 to the log record and the box.
TEST_F(thread_test, other_exception_also_goes_to_the_event_log) {
    function_thread t("net", [](void*) { throw 42; });
    ASSERT_TRUE(t.start());
    EXPECT_TRUE(t.join());
    const std::string text =
        "Zamo software just generated an uncatched exception in thread \"net\"\nThis thread is now stopped";
    const auto records = thread_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, text);
    std::lock_guard<std::mutex> l(mutex_);
    EXPECT_EQ(events_, std::vector<std::string>{"Zamo software|" + text + "|-1"});
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(thread_test, destructor_waits_for_a_running_body) {
    std::atomic<bool> finished{false};
    {
        // Starts the thread through a base pointer, which must still reach the body of the derived
        // class.
        thread_posix* raw = nullptr;
        function_thread t("slow", [&](void*) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            finished = true;
        });
        raw = &t;
        ASSERT_TRUE(raw->start());
    }
    EXPECT_TRUE(finished.load());
}

// Waiting does not use up the join: the first join after it still returns true, unlike a second
// join.
TEST_F(thread_test, wait_returns_after_the_thread_ended_and_join_still_works) {
    std::atomic<bool> finished{false};
    function_thread t("w", [&](void*) { finished = true; });
    ASSERT_TRUE(t.start());
    t.wait();
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(t.join());
}

}  // namespace
}  // namespace kesh
