/*
 * Exercises the streaming log functions, the assert handler and macro, and the throttled report
 * against a log manager that the fixture installs as the process-wide one. A test logs through the
 * free functions or a throttled_report and then reads the manager's in-memory records back; no
 * writer thread is started, so nothing has to be waited for. Clock and station name come from the
 * test options, so times and server names can be compared literally. The last suite goes without
 * the fixture since it calls only should_report, with explicit times.
 */
#include "kesh/log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kesh/log_manager.h"
#include "kesh/throttle.h"
#include "log_test_support.h"

namespace kesh {
namespace {

class log_front_test : public ::testing::Test {
protected:
    log_front_test()
        : manager_(test::make_test_options(dir_.str(), &clock_, &echo_)), scope_(&manager_) {}

    // Records added by the test (the two opening records of the file excluded).
    std::vector<log_message> records() const {
        std::vector<log_message> all = manager_.get_messages();
        // Forming begin() + 2 needs at least two records in the list, so it relies on the opening
        // records still being held.
        return std::vector<log_message>(all.begin() + 2, all.end());
    }

    // Members are built in this order and destroyed in reverse: manager_ uses the folder, clock
    // and echo above it, and scope_ goes first, so the previous instance is back before manager_
    // is destroyed.
    test::temp_dir dir_;
    test::fake_clock clock_;
    std::ostringstream echo_;
    log_manager manager_;
    test::scoped_instance scope_;
};

TEST_F(log_front_test, one_statement_gives_one_record_at_its_level_and_module) {
    log_error << "code " << 42 << ' ' << 1.5;
    log_warning("network.socket") << "retry";
    log_info << std::string("plain");
    const auto r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].message, "code 42 1.5");
    EXPECT_EQ(r[0].level, log_level_error);
    EXPECT_EQ(r[0].module, "global");
    EXPECT_EQ(r[0].server_name, "station-a");
    EXPECT_EQ(r[1].message, "retry");
    EXPECT_EQ(r[1].level, log_level_warning);
    // A module name given to the call is put under "global.", while a call without one records
    // plain "global".
    EXPECT_EQ(r[1].module, "global.network.socket");
    EXPECT_EQ(r[2].level, log_level_info);
    EXPECT_EQ(r[2].time.hour, 9);  // stamped with the manager's clock
}

TEST_F(log_front_test, streams_without_text_or_at_dropped_levels_add_nothing) {
    { auto s = log_error("gl"); }
    // Text is streamed here, so the level alone keeps these two out, whereas the error stream
    // above has the level but no text.
    log_debug("gl") << "never";
    log_verbose << std::string("never");
    EXPECT_TRUE(records().empty());
}

TEST_F(log_front_test, explicit_commit_sends_even_empty_text_and_restarts) {
    auto s = log_error("m");
    // Nothing has been streamed yet: the commit itself makes the empty record, which destruction
    // alone would not.
    s.commit();
    s << "second";
    s.commit();
    // Nothing left for the destructor.
    EXPECT_FALSE(s.has_text());
    const auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].message, "");
    EXPECT_EQ(r[1].message, "second");
}

TEST_F(log_front_test, moved_from_stream_holds_no_text) {
    {
        auto a = log_error("m");
        a << "text";
        auto b = std::move(a);
        // Had the source kept its text, both destructors would commit and the count below would be
        // 2.
        EXPECT_FALSE(a.has_text());
        EXPECT_EQ(b.text(), "text");
    }
    ASSERT_EQ(records().size(), 1u);
}

TEST_F(log_front_test, assert_handler_reports) {
    EXPECT_TRUE(assert_handler(true, "x", "f.cpp", 1, "m"));
    EXPECT_TRUE(records().empty());

    struct report_case {
        const char* message;
        std::string expected;
    };
    // A null message leaves the Msg line out, while an empty one still prints it with nothing
    // behind.
    const report_case cases[] = {
        {nullptr, "KESH_ASSERT\nFile: \"kesh\\\\a.cpp\"\nLine: 12\nAssertion: !tag.empty()\n"},
        {"", "KESH_ASSERT\nFile: \"kesh\\\\a.cpp\"\nLine: 12\nAssertion: !tag.empty()\nMsg: \n"},
        {"bad tag", "KESH_ASSERT\nFile: \"kesh\\\\a.cpp\"\nLine: 12\nAssertion: !tag.empty()\nMsg: bad tag\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(assert_handler(false, "!tag.empty()", "\"kesh\\\\a.cpp\"", 12, c.message));
    }
    const auto r = records();
    ASSERT_EQ(r.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].message, cases[i].expected);
        EXPECT_EQ(r[i].level, log_level_error);
        EXPECT_EQ(r[i].module, "global");
    }
}

TEST_F(log_front_test, assert_macro_passes_condition_text_file_and_line) {
    const int n = 3;
    // Must stay directly above the macro call, because __LINE__ + 1 has to name that line.
    const int line = __LINE__ + 1;
    const bool ok = KESH_ASSERT_MSG(n == 4, "n must be four");
    EXPECT_FALSE(ok);
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(r[0].message.find("Assertion: n == 4\n"), std::string::npos);
    EXPECT_NE(r[0].message.find("Line: " + std::to_string(line) + "\n"), std::string::npos);
    EXPECT_NE(r[0].message.find("log_test.cpp"), std::string::npos);
    EXPECT_NE(r[0].message.find("Msg: n must be four\n"), std::string::npos);
    EXPECT_TRUE(KESH_ASSERT(n == 3));
}

TEST_F(log_front_test, throttled_report_once_per_window_and_first_report_not_swallowed) {
    throttled_report place;
    // Every 100 ms for 12 s with a 5000 ms window, starting at clock 0: the
    // very first call reports although the clock is below the window.
    std::vector<std::int64_t> reported_at;
    // The last step is 11900, so after 10000 the next report, due at 15000, is out of reach.
    for (std::int64_t t = 0; t < 12000; t += 100) {
        if (place.add_at(t, "socket error", log_level_warning, "network", 5000)) reported_at.push_back(t);
    }
    EXPECT_EQ(reported_at, (std::vector<std::int64_t>{0, 5000, 10000}));
    const auto r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].message, "socket error\n(Note: This issue may have been triggered several times.)");
    EXPECT_EQ(r[0].module, "global.network");
    EXPECT_EQ(r[0].level, log_level_warning);
}

TEST(throttled_report_test, windows_are_inclusive_and_places_independent) {
    throttled_report a;
    throttled_report b;
    EXPECT_TRUE(a.should_report(50, 1000));
    // 1049 - 50 = 999, one short of the window.
    EXPECT_FALSE(a.should_report(1049, 1000));
    EXPECT_TRUE(a.should_report(1050, 1000));  // exactly one window later
    EXPECT_TRUE(b.should_report(1051, 1000));  // b has its own last-report time
    EXPECT_FALSE(b.should_report(1100, 1000));
}

}  // namespace
}  // namespace kesh
