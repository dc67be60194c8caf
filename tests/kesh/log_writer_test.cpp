// The log writer reuses records once they are written and dropped from the
// in-memory lists: every line must still reach the file exactly once, in
// order, and the lists must hold the latest records with their own texts.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kesh/log_manager.h"
#include "log_test_support.h"
#include "support/temp_dir.h"

namespace kesh {
namespace {

TEST(log_writer, reused_records_keep_their_own_texts_in_the_file_and_the_lists) {
    test::temp_dir dir;
    test::fake_clock clock;
    std::ostringstream echo;
    log_manager_options o = test::make_test_options(dir.str(), &clock, &echo);
    o.max_num_messages_per_log_level = 7;
    log_manager m(o);
    ASSERT_TRUE(m.write_pending());  // the opening records

    // Texts of changing lengths (short ones land in reused longer buffers and
    // the other way round), several levels and modules, writer passes at odd
    // intervals so that records are dropped before and after being written.
    std::string expected_file, expected_echo;
    std::vector<log_message> expected_kept[log_level_all];
    log_line_formatter reference;
    for (int i = 0; i < 3000; ++i) {
        const log_level level = i % 5 == 0 ? log_level_error : (i % 3 == 0 ? log_level_warning : log_level_info);
        const std::string text = "record " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 7 % 300), 'x') +
                                 (i % 11 == 0 ? "\nsecond line" : "");
        const std::string module = i % 4 == 0 ? "io.monitoring" : "net";
        const std::string server = i % 6 == 0 ? "station-" + std::to_string(i) : "";
        clock.time.second = static_cast<std::uint16_t>(i / 100 % 60);
        m.add_message(text, level, module, clock.time, server);

        log_message r;
        r.time = clock.time;
        r.level = level;
        r.module = "global." + module;
        r.message = text;
        r.server_name = server.empty() ? "station-a" : server;
        reference.append_file_line(expected_file, r);
        reference.append_line(expected_echo, r);
        auto& kept = expected_kept[level];
        kept.push_back(r);
        if (kept.size() > 7) kept.erase(kept.begin());
        if (i % 37 == 0 || i % 101 == 0) {
            ASSERT_TRUE(m.write_pending());
        }
    }
    ASSERT_TRUE(m.write_pending());

    const std::string content = test::read_file(m.get_log_file_path());
    const std::string opening_end = std::string(log_manager::beginning_text) + "\r\n";
    const std::size_t body = content.find(opening_end);
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(content.substr(body + opening_end.size()), expected_file);
    EXPECT_NE(echo.str().find(expected_echo), std::string::npos);

    std::vector<log_message> got = m.get_messages();
    std::size_t at[log_level_all] = {};
    std::int64_t last_id = -1;
    for (const auto& r : got) {
        EXPECT_GT(r.id, last_id);  // in the order they were added
        last_id = r.id;
        if (r.level == log_level_info && r.module == "global") continue;  // the opening records
        ASSERT_LT(at[r.level], expected_kept[r.level].size());
        const log_message& e = expected_kept[r.level][at[r.level]++];
        EXPECT_EQ(r.message, e.message);
        EXPECT_EQ(r.module, e.module);
        EXPECT_EQ(r.server_name, e.server_name);
        EXPECT_EQ(r.time.second, e.time.second);
    }
    for (int l = 0; l < log_level_all; ++l) EXPECT_EQ(at[l], expected_kept[l].size()) << "level " << l;
}

}  // namespace
}  // namespace kesh
