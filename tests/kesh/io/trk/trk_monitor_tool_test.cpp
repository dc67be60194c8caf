// Runs the headless monitor tool (built beside the test binaries) inside this
// test's own network namespace and checks where it leaves its files.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_station.h"
#include "monitor_tool.h"
#include "support/netns.h"
#include "support/temp_dir.h"

namespace kesh::trk {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> log_files_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.starts_with("log_") && name.ends_with(".txt")) names.push_back(name);
    }
    return names;
}

TEST(trk_monitor_tool, logs_into_a_logs_folder_under_the_working_folder) {
    KESH_REQUIRE_NETNS();  // the tool joins the group: only inside this namespace
    const fs::path tool = test::monitor_tool();
    if (tool.empty()) GTEST_SKIP() << "trk_monitor is not built beside the tests";
    kesh::test::temp_dir work;

    ASSERT_EQ(test::run_monitor_tool(tool, work.path(), {"--mode", "receiver", "--seconds", "1", "--rows", "0", "--save",
                                           "saved.config"}),
              0);
    EXPECT_TRUE(fs::is_directory(work / "logs"));
    EXPECT_FALSE(log_files_in(work / "logs").empty());
    EXPECT_TRUE(log_files_in(work.path()).empty());
    EXPECT_EQ(kesh::test::read_file(work / "saved.config").rfind("<mmi>\n", 0), 0u);

    // A second run finds the folder already there.
    ASSERT_EQ(test::run_monitor_tool(tool, work.path(), {"--mode", "transmitter", "--devices", "3", "--seconds", "1", "--rows",
                                           "0"}),
              0);
    EXPECT_TRUE(log_files_in(work.path()).empty());

    // A file standing where the folder should be is refused, not written into.
    kesh::test::temp_dir blocked;
    ASSERT_TRUE(kesh::test::write_file(blocked / "logs", "not a folder"));
    EXPECT_EQ(test::run_monitor_tool(tool, blocked.path(), {"--seconds", "1"}), 1);
    EXPECT_TRUE(log_files_in(blocked.path()).empty());
}

// Labels come from any host of the network: in the table file (--dump) and in
// the printed table a tab or an escape sequence in one shows escaped (a record
// carries no line break in a label), so the file keeps one field per column.
// Windows-1252 characters stay as they are (0x80 is the euro sign).
TEST(trk_monitor_tool, writes_labels_from_the_network_escaped_in_its_table_file_and_output) {
    KESH_REQUIRE_NETNS();
    const fs::path tool = test::monitor_tool();
    if (tool.empty()) GTEST_SKIP() << "trk_monitor is not built beside the tests";
    kesh::test::temp_dir work;
    kesh::test::child_process running =
        test::start_monitor_tool(tool, work.path(),
                                 {"--mode", "receiver", "--rows", "5", "--dump", "table.txt", "--dump-ms", "20",
                                  "--seconds", "60"},
                                 work / "output.txt");
    ASSERT_TRUE(running);
    test::fake_station station;
    const std::string element = test::hand_written_element(7, "Tab\there 2 \x1b[2J\x1b]0;x\x07 \x80 5 C:\\d");
    std::string table;
    const bool listed = test::wait_for(
        [&] {
            station.send(element, test::data_port);
            table = kesh::test::read_file(work / "table.txt");
            return table.find("\n7\t") != std::string::npos;
        },
        std::chrono::milliseconds(20000));
    // The tool prints its table once a second: one print after the device came.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    running.signal(SIGTERM);
    EXPECT_EQ(test::wait_for_tool(running), 0);
    ASSERT_TRUE(listed) << table;
    EXPECT_EQ(table, "devices 1\n7\tTab\\x09here 2 \\x1b[2J\\x1b]0;x\\x07 \x80 5 C:\\\\d\t0\t0\t\t0\n");
    const std::string output = kesh::test::read_file(work / "output.txt");
    EXPECT_NE(output.find("Tab\\x09here 2 \\x1b[2"), std::string::npos) << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
    EXPECT_EQ(output.find('\t'), std::string::npos);
}

TEST(trk_monitor_tool, says_on_stderr_when_a_state_file_cannot_be_read) {
    KESH_REQUIRE_NETNS();  // a partly readable state starts the receiver
    const fs::path tool = test::monitor_tool();
    if (tool.empty()) GTEST_SKIP() << "trk_monitor is not built beside the tests";
    kesh::test::temp_dir work;
    struct state_case {
        const char* what;
        const char* content;  // null: no such file
        int status;
        std::string message;
    };
    const std::vector<state_case> cases = {
        {"no such file", nullptr, 1, "trk_monitor: cannot read STATE: No such file or directory\n"},
        {"empty", "", 1, "trk_monitor: STATE is not a state file (it does not begin with <mmi>)\n"},
        {"other text", "hello\n<mmi>\n</mmi>\n", 1,
         "trk_monitor: STATE is not a state file (it does not begin with <mmi>)\n"},
        {"nothing readable", "<mmi>\n<mmi_sf>\nfast\n</mmi_sf>\n", 1,
         "trk_monitor: nothing could be read from the state file STATE (2 values could not be read)\n"},
        {"partly readable", "<mmi>\n<mmi_sf>\nfast\n</mmi_sf>\n<mmi_tm>\n1\n</mmi_tm>\n</mmi>\n", 0,
         "trk_monitor: STATE: 1 value could not be read, the rest is used (see the log)\n"},
        {"valid and empty", "<mmi>\n</mmi>\n", 0, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path state = work / ("state_" + std::to_string(n++) + ".config");
        if (c.content != nullptr) {
            ASSERT_TRUE(kesh::test::write_file(state, c.content));
        }
        const fs::path errors = work / "errors.txt";
        EXPECT_EQ(test::run_monitor_tool(tool, work.path(), {"--state", state.string(), "--seconds", "0.2", "--rows", "0"}, errors),
                  c.status)
            << c.what;
        std::string expected = c.message;
        if (const auto at = expected.find("STATE"); at != std::string::npos) expected.replace(at, 5, state.string());
        EXPECT_EQ(kesh::test::read_file(errors), expected) << c.what;
    }
}

}  // namespace
}  // namespace kesh::trk
