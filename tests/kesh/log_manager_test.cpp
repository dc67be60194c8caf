/*
 * Records are put into a log manager and followed to the places they can end up: the in-memory
 * lists, the dated file, the echo stream and a network transport. In the fixture tests the manager
 * mostly runs without its writer thread, so a test adds records, calls write_pending() or update()
 * itself and then compares exact bytes. Time comes from a clock the tests set by hand, which fixes
 * file names, line prefixes and clean-up moments. A few tests start the real writer and must call
 * stop_and_wait() before they read the file. Two transport doubles show what is offered to the
 * network and that a transport may log while the manager is still starting.
 */
#include "kesh/log_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kesh/log.h"
#include "log_test_support.h"

namespace kesh {
namespace {

namespace fs = std::filesystem;

// The options hold pointers to the clock and the echo of the fixture. Managers are therefore
// locals of the test bodies, which end before these members do; one that outlived its test would
// be left with dangling pointers.
class log_manager_test : public ::testing::Test {
protected:
    // With start_thread false nothing is written until the test calls write_pending(), so pending
    // counts and echo contents can be compared without waiting. The options come back by value,
    // and a test changes single limits before it builds the manager.
    log_manager_options options(bool start_thread = false) {
        return test::make_test_options(dir_.str(), &clock_, &echo_, start_thread);
    }
    // A directory iterator gives names in no fixed order, hence the sort. It is a plain text sort,
    // so a name ending in _10.txt comes before one ending in _2.txt; a test that needs the order
    // of creation has to sort again.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The opening records (version, "Beginning of log file.") excluded.
    static std::vector<log_message> added(const log_manager& m) {
        // The cut is by position, not by content: it fits as long as the two opening records are
        // still the oldest ones held. The min keeps the iterator within the list when a manager
        // has fewer than two records. Where a small limit per level pushes opening records out,
        // use get_messages() directly.
        auto all = m.get_messages();
        return std::vector<log_message>(all.begin() + std::min<std::size_t>(2, all.size()), all.end());
    }

    test::temp_dir dir_;
    test::fake_clock clock_;
    std::ostringstream echo_;
};

// The valid levels run from 0 to 5. The values next to each end, 6 and -1, must give an empty
// text, not a read outside a table.
TEST(log_level_test, texts) {
    const std::pair<log_level, const char*> cases[] = {
        {0, "INFO"}, {1, "WARNING"}, {2, "ERROR"}, {3, "DEBUG"}, {4, "ANDROID"}, {5, "VERBOSE"}, {6, ""}, {-1, ""},
    };
    for (const auto& [level, text] : cases) EXPECT_EQ(log_level_to_string(level), text) << level;
}

TEST(log_message_test, line_format_with_and_without_server) {
    log_message m;
    // The fourth argument, 2, is not the hour: the hour is the 9 after it. Neither the 2 nor the
    // 42 milliseconds appear in the line, which shows 09:05:07.
    m.time = date_time(2024, 3, 5, 2, 9, 5, 7, 42);
    m.module = "global.gl";
    m.level = log_level_warning;
    m.message = "two\nlines";
    EXPECT_EQ(format_log_line(m), "2024/03/05 - 09:05:07 - [global.gl] - WARNING : two\nlines");
    // Setting the server name adds one more field between the time and the module. With an empty
    // name the field goes together with its separator, so no doubled " - " is left.
    m.server_name = "st1";
    EXPECT_EQ(format_log_line(m), "2024/03/05 - 09:05:07 - st1 - [global.gl] - WARNING : two\nlines");
}

TEST(log_message_test, tag_form_escapes_and_reads_back) {
    log_message m;
    m.id = 17;
    m.time = date_time(2024, 3, 5, 2, 9, 5, 7, 42);
    m.module = "global.a<b";
    m.level = log_level_error;
    m.message = "x & y\nz";
    m.server_name = "st";
    const std::string xml = m.to_xml();
    // The time is stored as year, month, the constructor's fourth argument, day and then the time
    // of day, so the 2 stands before the 5 here although the constructor takes them the other way
    // round. The line break inside the message becomes &#xA;, which keeps the value on one line
    // between its tags.
    EXPECT_EQ(xml,
              "<id>\n17\n</id>\n<time>\n2024 3 2 5 9 5 7 42\n</time>\n<module>\nglobal.a&lt;b\n</module>\n"
              "<level>\n2\n</level>\n<message>\nx &amp; y&#xA;z\n</message>\n<server_name>\nst\n</server_name>\n");

    const log_message back = log_message::from_xml(xml);
    EXPECT_EQ(back.id, 17);
    EXPECT_EQ(back.time.year, 2024);
    EXPECT_EQ(back.time.day, 5);
    EXPECT_EQ(back.time.milliseconds, 42);
    EXPECT_EQ(back.level, log_level_error);
    // The string handler keeps the line breaks written around each value.
    EXPECT_EQ(back.module, "\nglobal.a<b\n");
    EXPECT_EQ(back.message, "\nx & y\nz\n");
    EXPECT_EQ(back.server_name, "\nst\n");
}

// Reading does not fail on bad input: an element that is absent or cannot be parsed leaves the
// value of a new record, such as id -1, level 0 and year 1. One bad element does not spoil the
// others: "abc" as a level leaves 0 while the message is still read.
TEST(log_message_test, reading_keeps_fresh_values_for_missing_or_unreadable_elements) {
    const log_message empty = log_message::from_xml("garbage without tags");
    EXPECT_EQ(empty.id, -1);
    EXPECT_EQ(empty.level, 0);
    EXPECT_EQ(empty.time.year, 1);
    EXPECT_TRUE(empty.message.empty());

    const log_message partial = log_message::from_xml("<level>\nabc\n</level>\n<message>\nhi\n</message>\n");
    EXPECT_EQ(partial.level, 0);
    EXPECT_EQ(partial.message, "\nhi\n");
}

TEST_F(log_manager_test, filters_levels) {
    log_manager m(options());
    const std::pair<log_level, bool> cases[] = {
        {log_level_info, true},    {log_level_warning, true}, {log_level_error, true}, {log_level_debug, false},
        {log_level_android, true}, {log_level_verbose, false}, {6, false},             {-1, false},
    };
    // Each step compares with the count just before it, so a wrongly kept or dropped level fails
    // at its own case and does not shift the later ones.
    for (const auto& [level, kept] : cases) {
        const auto before = added(m).size();
        m.add_message("text", level, "gl", clock_.time, "");
        EXPECT_EQ(added(m).size(), before + (kept ? 1 : 0)) << level;
    }
    // A record refused for its level is not counted either. This differs from one that finds the
    // writer's queue full, which still adds to its level's count.
    EXPECT_EQ(m.get_level_count(log_level_debug), 0u);
    EXPECT_EQ(m.get_level_count(log_level_android), 1u);
}

TEST_F(log_manager_test, files_modules_under_global_and_lists_their_prefixes) {
    log_manager m(options());
    // A name that already begins with "global" stays as it is, even without a dot after it, as
    // "globalx" shows. Anything else gets "global." in front, so "glob" becomes "global.glob", and
    // an empty name becomes plain "global".
    const std::pair<const char*, const char*> cases[] = {
        {"", "global"},         {"gl", "global.gl"},     {"gl.context", "global.gl.context"},
        {"global", "global"},   {"global.x", "global.x"}, {"globalx", "globalx"},
        {"glob", "global.glob"},
    };
    for (const auto& [given, filed] : cases) {
        m.add_message("t", log_level_info, given, clock_.time, "");
        EXPECT_EQ(added(m).back().module, filed) << given;
    }
    const auto names = m.get_module_names();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    const std::set<std::string> expected = {"global",   "global.gl", "global.gl.context",
                                            "global.x", "globalx",   "global.glob"};
    // Seven records give six names, since "" and "global" are filed under the same one. Comparing
    // sets alone would hide a name listed twice, so the size is checked as well.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), expected.size());
}

// An empty server name is filled with the station's own, here "station-a", while a given one is
// kept. Ids are compared with each other, not with fixed numbers, because the opening records have
// already used some.
TEST_F(log_manager_test, server_name_and_running_ids) {
    log_manager m(options());
    m.add_message("a", log_level_info, "", clock_.time, "");
    m.add_message("b", log_level_info, "", clock_.time, "other");
    const auto r = added(m);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].server_name, "station-a");
    EXPECT_EQ(r[1].server_name, "other");
    EXPECT_EQ(r[1].id, r[0].id + 1);
}

TEST_F(log_manager_test, keeps_the_latest_records_per_level) {
    auto o = options();
    // The limit holds for each level by itself, so five errors do not push out any INFO record. Of
    // the errors e0 to e4 the last three stay. The INFO records are the version, the beginning
    // text, i and i2; the version is the oldest of the four and goes.
    o.max_num_messages_per_log_level = 3;
    log_manager m(o);  // two INFO opening records already
    for (int i = 0; i < 5; ++i) m.add_message("e" + std::to_string(i), log_level_error, "", clock_.time, "");
    m.add_message("i", log_level_info, "", clock_.time, "");
    m.add_message("i2", log_level_info, "", clock_.time, "");

    std::vector<std::string> errors, infos;
    for (const auto& r : m.get_messages()) (r.level == log_level_error ? errors : infos).push_back(r.message);
    EXPECT_EQ(errors, (std::vector<std::string>{"e2", "e3", "e4"}));
    EXPECT_EQ(infos, (std::vector<std::string>{std::string(log_manager::beginning_text), "i", "i2"}));
    EXPECT_EQ(m.get_level_count(log_level_error), 5u);  // counts never decrease
    EXPECT_EQ(m.get_level_count(log_level_info), 4u);
}


TEST_F(log_manager_test, writes_dated_file_with_crlf_lines_and_echoes_them) {
    log_manager m(options());
    const std::string path = m.get_log_file_path();
    EXPECT_EQ(path, (dir_ / "log_2024-03-05_09h05m07s.txt").string());
    // Building the manager echoes only the name of the file. The two opening records are queued
    // like others and reach the echo and the file with the first write, which is why three records
    // are pending after one more is added.
    EXPECT_EQ(echo_.str(), "Initializing Log File : " + path + "\n");
    EXPECT_TRUE(fs::exists(path));

    m.add_message("first\nsecond", log_level_warning, "io", clock_.time, "");
    EXPECT_EQ(m.get_pending_count(), 3u);
    EXPECT_TRUE(m.write_pending());
    EXPECT_EQ(m.get_pending_count(), 0u);

    const std::string prefix = "2024/03/05 - 09:05:07 - station-a - [global] - INFO : ";
    EXPECT_EQ(test::read_file(path),
              prefix + "11.5.13437\r\n" + prefix + "Beginning of log file.\r\n" +
                  "2024/03/05 - 09:05:07 - station-a - [global.io] - WARNING : first\r\nsecond\r\n");
    // The same record has a bare line feed on the echo, while the file gets a carriage return
    // before each one, also for the break inside the message.
    EXPECT_NE(echo_.str().find("[global.io] - WARNING : first\nsecond\n"), std::string::npos);

    // A second pass appends.
    m.add_message("third", log_level_info, "", clock_.time, "");
    m.write_pending();
    EXPECT_NE(test::read_file(path).find("INFO : third\r\n"), std::string::npos);
}

TEST_F(log_manager_test, restart_within_the_same_second_keeps_the_earlier_file) {
    std::string first_path;
    {
        // The clock stands still, so both managers arrive at the same dated name. The second must
        // find that name taken and add "_1"; opening the first file again would mix or lose the
        // earlier run's lines. The block ends the first manager before the second begins, as a
        // restart would.
        log_manager first(options());
        first.add_message("from the first run", log_level_info, "", clock_.time, "");
        first.write_pending();
        first_path = first.get_log_file_path();
    }
    log_manager second(options());
    second.write_pending();
    EXPECT_NE(second.get_log_file_path(), first_path);
    EXPECT_EQ(second.get_log_file_path(), (dir_ / "log_2024-03-05_09h05m07s_1.txt").string());
    EXPECT_NE(test::read_file(first_path).find("from the first run"), std::string::npos);
}

TEST_F(log_manager_test, failed_write_is_reported_and_the_batch_kept) {
    const fs::path sub = dir_ / "logs";
    // The folder has to exist while the manager is built, because no opening records are made when
    // the file cannot be created. It is removed only afterwards, so the write fails with three
    // records already waiting.
    fs::create_directory(sub);
    auto o = options();
    o.directory = sub.string();
    log_manager m(o);
    fs::remove_all(sub);
    echo_.str("");
    m.add_message("must survive", log_level_error, "", clock_.time, "");
    EXPECT_FALSE(m.write_pending());
    // The lines are echoed, then the failure in exactly the usual two lines.
    const std::string lines = "2024/03/05 - 09:05:07 - station-a - [global] - INFO : 11.5.13437\n"
                              "2024/03/05 - 09:05:07 - station-a - [global] - INFO : Beginning of log file.\n"
                              "2024/03/05 - 09:05:07 - station-a - [global] - ERROR : must survive\n";
    EXPECT_EQ(echo_.str(), lines + "Error: \nunable to open log file : " + m.get_log_file_path() + "\n");

    // Once the folder is back, the next pass must write the kept batch under the same path. Both
    // an opening record and the added one are looked for, since keeping only part of the batch
    // would also lose log lines.
    fs::create_directory(sub);
    EXPECT_TRUE(m.write_pending());
    const std::string content = test::read_file(m.get_log_file_path());
    EXPECT_NE(content.find("Beginning of log file."), std::string::npos);
    EXPECT_NE(content.find("ERROR : must survive\r\n"), std::string::npos);
}

TEST_F(log_manager_test, write_failure_is_reported_in_two_lines_and_the_batch_kept) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to make writes fail";
    log_manager m(options());
    const std::string path = m.get_log_file_path();
    // The manager has already created a regular file under this name, and a symlink cannot be made
    // over an existing entry.
    fs::remove(path);
    fs::create_symlink("/dev/full", path);  // opens, but every write fails
    echo_.str("");
    EXPECT_FALSE(m.write_pending());
    const std::string error = "Error: \nunable to write log file : " + path + "\n";
    // The echo holds the batch's lines before the error, so only its end is compared. Without this
    // check a shorter echo would make the unsigned subtraction below wrap round, and substr would
    // throw.
    ASSERT_GE(echo_.str().size(), error.size());
    EXPECT_EQ(echo_.str().substr(echo_.str().size() - error.size()), error);

    // This removes the link and not the device behind it. The next pass then creates a regular
    // file, and the batch kept from the failed write must appear in it.
    fs::remove(path);
    EXPECT_TRUE(m.write_pending());
    EXPECT_NE(test::read_file(path).find("INFO : Beginning of log file.\r\n"), std::string::npos);
}

TEST_F(log_manager_test, opening_failure_is_reported_in_two_lines_on_the_echo) {
    auto o = options();
    // The parent folder is there but this one is not, and the manager does not create it. The path
    // it would have used is still reported, so the message names the file that could not be
    // opened.
    o.directory = (dir_ / "missing").string();
    log_manager m(o);
    const std::string path = (dir_ / "missing" / "log_2024-03-05_09h05m07s.txt").string();
    EXPECT_EQ(m.get_log_file_path(), path);
    EXPECT_EQ(echo_.str(),
              "Initializing Log File : " + path + "\nError: \nunable to open log file : " + path + "\n");
    EXPECT_TRUE(m.get_messages().empty());  // no opening records for a file that was not made
}

TEST_F(log_manager_test, a_record_that_would_pass_the_size_limit_begins_a_new_file) {
    log_manager m(options());
    const std::string first = m.get_log_file_path();
    // The opening lines are written first, so the passes below carry one line each and the size
    // arithmetic holds. The file is then grown from outside the manager, which works only because
    // the size is taken from the file and not from a count of bytes written.
    m.write_pending();
    const std::int64_t limit = log_manager::rotation_size_bytes;
    // Sparse; room for one line of 57 bytes, not for two.
    fs::resize_file(first, static_cast<std::uintmax_t>(limit - 100));
    // A line that fits is written to the file.
    m.add_message("a", log_level_info, "", clock_.time, "");
    m.write_pending();
    ASSERT_EQ(m.get_log_file_path(), first);
    const auto after_a = static_cast<std::int64_t>(fs::file_size(first));
    EXPECT_LE(after_a, limit);
    // One that would take it past the limit goes to a new file, which begins
    // with its opening records; the first file ends with the whole line before.
    m.add_message("b", log_level_info, "", clock_.time, "");
    m.write_pending();
    const std::string second = m.get_log_file_path();
    ASSERT_NE(second, first);
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(first)), after_a);
    // The first line takes the file from limit - 100 to limit - 43. A second line of 57 bytes
    // would end at limit + 14, which is past the limit, so it has to open the next file.
    EXPECT_EQ(after_a, limit - 43);
    EXPECT_EQ(test::read_file(first).substr(static_cast<std::size_t>(after_a) - 57),
              "2024/03/05 - 09:05:07 - station-a - [global] - INFO : a\r\n");
    EXPECT_EQ(second, (dir_ / "log_2024-03-05_09h05m07s_1.txt").string());
    EXPECT_EQ(test::read_file(second),
              "2024/03/05 - 09:05:07 - station-a - [global] - INFO : 11.5.13437\r\n"
              "2024/03/05 - 09:05:07 - station-a - [global] - INFO : Beginning of log file.\r\n"
              "2024/03/05 - 09:05:07 - station-a - [global] - INFO : b\r\n");
    // The opening records are records like any other, made when the file was.
    const auto all = m.get_messages();
    // The record "b" was added before the pass that made the second file, so in memory it stands
    // ahead of that file's opening records. In the file the order is the other way round. The size
    // check keeps the index all.size() - 3 from wrapping.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[all.size() - 3].message, "b");
    EXPECT_EQ(all[all.size() - 2].message, log_manager::version_text);
    EXPECT_EQ(all.back().message, log_manager::beginning_text);
}

// The lines of a log file, each with its line end; a cut last line is kept as it is.
std::vector<std::string> file_lines(const fs::path& p) {
    const std::string text = test::read_file(p);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        // Without another line end the rest of the text becomes the last entry. Otherwise the two
        // bytes of the line end are included, so each round moves forward and the loop ends. A
        // lone line feed does not split a line.
        const std::size_t next = end == std::string::npos ? text.size() : end + 2;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

TEST_F(log_manager_test, a_batch_larger_than_the_limit_is_spread_over_files_of_whole_records) {
    // Small limits stand for the real ones. One pass writes many files'
    // worth: each file stays within the limit and holds whole records; a
    // record longer than the limit goes alone into a file of its own.
    log_manager_options o = options();
    o.rotation_bytes = 4096;
    // One MiB is far more than this test writes, so no file is deleted for space and all records
    // can be read back.
    o.max_directory_bytes = 1 << 20;
    log_manager m(std::move(o));
    // The opening records are written on their own first, so the large pass that follows holds
    // just the 300 records.
    m.write_pending();
    std::vector<std::string> sent;
    for (int i = 0; i < 300; ++i) {
        // Lengths that do not divide the limit; now and then one past it.
        const std::size_t length = i == 150 ? 5000 : static_cast<std::size_t>(40 + (i * 37) % 230);
        // The number at the front makes each record different. The final comparison can then tell
        // a lost, doubled or swapped record from a right one, which lines of plain x could not.
        sent.push_back("r" + std::to_string(i) + " " + std::string(length, 'x'));
        m.add_message(sent.back(), log_level_info, "", clock_.time, "");
    }
    ASSERT_TRUE(m.write_pending());
    std::vector<std::string> read;
    int files_read = 0;
    // In the order they were made: "log_<time>.txt", then "_1", "_2", ... "_10".
    std::vector<std::string> names = files();
    // The clock does not move, so the names differ only in their number. Ordering by length first
    // puts _2 before _10, where plain text order would not, and the records are read back in the
    // order they were written.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& name : names) {
        const fs::path p = dir_ / name;
        ++files_read;
        const std::vector<std::string> lines = file_lines(p);
        ASSERT_GE(lines.size(), 3u) << name;
        // A record longer than the limit cannot fit in any file, so its file may be larger, but
        // only if it holds nothing besides the two opening lines and that record.
        const bool alone = lines.size() == 3 && lines[2].size() > 4096;
        if (!alone) {
            EXPECT_LE(fs::file_size(p), 4096u) << name;
        }
        EXPECT_NE(lines[0].find("INFO : 11.5.13437\r\n"), std::string::npos) << name;
        EXPECT_NE(lines[1].find("INFO : Beginning of log file.\r\n"), std::string::npos) << name;
        for (std::size_t k = 2; k < lines.size(); ++k) {
            ASSERT_EQ(lines[k].substr(lines[k].size() - 2), "\r\n") << name << " line " << k;
            const std::size_t at = lines[k].find("INFO : ");
            ASSERT_NE(at, std::string::npos) << name << " line " << k;
            // The label "INFO : " is 7 characters and the line end is 2, so the text starts at at
            // + 7 and is 9 shorter than what remains from the label on. What is left is exactly
            // the string that was sent.
            read.push_back(lines[k].substr(at + 7, lines[k].size() - at - 9));
        }
    }
    // The ordinary lines alone come to more than 15 x 4096 = 61440 bytes, so fewer files would
    // mean that some went past the limit or that lines were lost.
    EXPECT_GT(files_read, 15);
    EXPECT_EQ(read, sent) << "every record once, whole and in order";
}

TEST_F(log_manager_test, a_flood_keeps_the_folder_under_its_bound) {
    // Small limits stand for the real ones: a stream of lines, written pass
    // after pass, rolls over file after file and the oldest files go.
    log_manager_options o = options();
    o.rotation_bytes = 4096;
    o.max_directory_bytes = 5 * 4096;
    log_manager m(std::move(o));
    // At 30000 bytes this file is larger than the whole bound of 20480. It must neither be removed
    // to make room nor be counted as log data, and the sum below leaves it out too.
    test::write_file(dir_ / "config.xml", std::string(30000, 'c'));  // not the log's: never deleted
    const std::string line(200, 'x');
    std::set<std::string> paths;
    std::string last;
    for (int pass = 0; pass < 200; ++pass) {
        // Each pass gets its own second, so file names differ by time as well as by number: pass
        // 125 is minute 2, second 5. The 200 passes stay within the same hour.
        clock_.time.second = static_cast<std::uint16_t>(pass % 60);
        clock_.time.minute = static_cast<std::uint16_t>(pass / 60);
        // Now and then a pass of many files' worth.
        const int lines = pass % 50 == 49 ? 200 : 10;
        // A line is 256 bytes in the file: 54 of prefix, 200 of text and the line end. A pass of
        // 200 lines is thus 51200 bytes, more than twice the folder's bound, so old files have to
        // go during a pass and not just between passes.
        for (int i = 0; i < lines; ++i) m.add_message(line, log_level_info, "", clock_.time, "");
        ASSERT_TRUE(m.write_pending());
        last = m.get_log_file_path();
        paths.insert(last);
        std::uintmax_t total = 0;
        for (const auto& e : fs::directory_iterator(dir_.path())) {
            if (e.path().filename() == "config.xml") continue;
            total += e.file_size();
            ASSERT_LE(e.file_size(), 4096u) << e.path() << " pass " << pass;
        }
        ASSERT_LE(total, 5u * 4096u) << pass;
    }
    // Beside 144 bytes of opening lines a file has room for 15 lines of 256 bytes. With 10 lines a
    // pass, about two passes in three end in a new file, which gives some 130 names, since only
    // the last file of each pass is recorded.
    EXPECT_GT(paths.size(), 100u) << "rolled over many times";
    EXPECT_TRUE(fs::exists(dir_ / "config.xml"));
    EXPECT_TRUE(fs::exists(m.get_log_file_path()));
    // What is left are the newest files.
    const auto names = files();
    // Five log files near the limit fill the bound of 5 x 4096 bytes, and config.xml is the sixth
    // name.
    EXPECT_LE(names.size(), 6u);
    EXPECT_NE(std::find(names.begin(), names.end(), fs::path(last).filename().string()), names.end());
}

// Sets a file's modification time `days` days into the past.
void age_file(const fs::path& p, int days) {
    std::error_code ec;
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * days), ec);
    // A failed ASSERT in a helper leaves only the helper. The calling test goes on with a file
    // that kept its real age, but it is still marked as failed.
    ASSERT_FALSE(ec) << p;
}

TEST_F(log_manager_test, cleanup_deletes_only_own_dated_files_past_retention) {
    // Wall-clock "now" for the retention cut-off, since file times are real.
    clock_.time = date_time::now();
    const char* old_own[] = {"log_2020-01-01_00h00m00s.txt", "log_2020-01-01_00h00m00s_3.txt"};
    const char* kept[] = {"log_2020-02-01_00h00m00s.txt",  // young enough
                          "config.xml", "log.txt", "other_2020-01-01_00h00m00s.txt", "log_2020-01-01.txt"};
    for (const char* n : old_own) {
        test::write_file(dir_ / n, "x");
        age_file(dir_ / n, 31);
    }
    for (const char* n : kept) {
        test::write_file(dir_ / n, "x");
        // Age is judged by the modification time and not by the date in the name: the file named
        // for February 2020 is 29 days old and stays. The other names here are past the retention
        // time, so what saves them is that they do not have the full form of a log file name.
        age_file(dir_ / n, std::string(n) == "log_2020-02-01_00h00m00s.txt" ? 29 : 31);
    }
    fs::create_directory(dir_ / "log_2020-01-01_00h00m00s.txt.d");

    log_manager m(options());
    // The clean-up time starts at 0 of the millisecond clock: nothing is
    // cleaned up before the clock has reached 12 hours.
    clock_.ms = log_manager::cleanup_interval_ms - 1;
    m.update();
    for (const char* n : old_own) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
    clock_.ms = log_manager::cleanup_interval_ms;
    m.update();
    for (const char* n : old_own) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
    for (const char* n : kept) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
    EXPECT_TRUE(fs::exists(m.get_log_file_path()));

    // The next clean-up waits 12 hours of the millisecond clock.
    test::write_file(dir_ / old_own[0], "x");
    // The clean-up at 12 hours is the new starting point. The file made here is old enough at
    // once, yet it stays at 24 hours less one millisecond and goes when the clock reaches 24
    // hours.
    age_file(dir_ / old_own[0], 40);
    clock_.ms += log_manager::cleanup_interval_ms - 1;
    m.update();
    EXPECT_TRUE(fs::exists(dir_ / old_own[0]));
    clock_.ms += 1;
    m.update();
    EXPECT_FALSE(fs::exists(dir_ / old_own[0]));
}

TEST_F(log_manager_test, no_cleanup_without_a_log_folder) {
    // Without a folder the files lie in the working directory, which holds
    // the configuration: nothing there is ever deleted.
    const fs::path previous = fs::current_path();
    fs::current_path(dir_.path());
    test::write_file(dir_ / "log_2020-01-01_00h00m00s.txt", "x");
    age_file(dir_ / "log_2020-01-01_00h00m00s.txt", 400);
    {
        clock_.time = date_time::now();
        auto o = options();
        o.directory.clear();
        log_manager m(o);
        // With no folder the name is relative, so the file is created in the current directory,
        // which the test has moved to its temporary folder for that reason.
        EXPECT_EQ(m.get_log_file_path(), "log" + log_manager::make_file_suffix(clock_.time) + ".txt");
        clock_.ms = log_manager::cleanup_interval_ms * 3;
        m.update();
        m.write_pending();
    }
    EXPECT_TRUE(fs::exists(dir_ / "log_2020-01-01_00h00m00s.txt"));
    // The working directory belongs to the whole process. It is restored before the fixture
    // removes the folder, since later tests would otherwise run in a directory that no longer
    // exists.
    fs::current_path(previous);
}

TEST_F(log_manager_test, writer_thread_writes_everything_added_before_stop_and_nothing_after) {
    auto o = test::make_test_options(dir_.str(), nullptr, &echo_, true);
    o.period_ms = 5;
    log_manager m(o);
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t) {
        loggers.emplace_back([&m, t] {
            for (int i = 0; i < 200; ++i) m.add_message("t" + std::to_string(t) + " n" + std::to_string(i) + " end",
                                                        log_level_info, "load", date_time::now(), "");
        });
    }
    // All loggers must be done before the stop, because a record added after it is dropped and the
    // search below would miss it.
    for (auto& th : loggers) th.join();
    m.stop_and_wait();
    EXPECT_TRUE(m.is_stopping());
    m.add_message("after stop", log_level_error, "", date_time::now(), "");
    EXPECT_EQ(m.get_pending_count(), 0u);

    const std::string content = test::read_file(m.get_log_file_path());
    for (int t = 0; t < 4; ++t) {
        std::size_t last = 0;
        for (int i = 0; i < 200; ++i) {
            // The word "end" and the line break after the number keep "n1" from matching inside
            // "n10". Positions must grow within one thread only; lines of different threads may be
            // mixed in any order.
            const auto pos = content.find("t" + std::to_string(t) + " n" + std::to_string(i) + " end\r\n");
            ASSERT_NE(pos, std::string::npos) << t << " " << i;
            EXPECT_GT(pos, last);  // each thread's records in order
            last = pos;
        }
    }
    EXPECT_EQ(content.find("after stop"), std::string::npos);
    EXPECT_FALSE(m.has_handle());  // the writer was joined
}

TEST_F(log_manager_test, stop_right_after_start_ends_the_writer) {
    for (int i = 0; i < 20; ++i) {
        auto o = test::make_test_options(dir_.str(), nullptr, nullptr, true);
        // If a stop did wait for the period, the 20 rounds would take 20 minutes. Repeating them
        // gives the stop a chance to arrive at different moments of the writer's start, and the
        // opening records must be in the file each time.
        o.period_ms = 60000;  // a stop must not wait for the period
        log_manager m(o);
        m.stop_and_wait();
        EXPECT_FALSE(m.has_handle());
        EXPECT_NE(test::read_file(m.get_log_file_path()).find("Beginning of log file."), std::string::npos);
    }
}

TEST_F(log_manager_test, manager_without_files_keeps_its_records_in_memory) {
    auto o = options();
    o.write_files = false;
    {
        log_manager m(o);
        m.add_message("kept", log_level_warning, "io", clock_.time, "");
        // The opening records are made without a file as well: added() cuts off the first two, so
        // a size of 1 means that three records are held.
        ASSERT_EQ(added(m).size(), 1u);
        EXPECT_EQ(added(m)[0].module, "global.io");
        EXPECT_TRUE(m.write_pending());
        clock_.ms = log_manager::cleanup_interval_ms * 3;
        m.update();
        // The echo still shows every line.
        EXPECT_NE(echo_.str().find("[global.io] - WARNING : kept\n"), std::string::npos);
    }
    EXPECT_TRUE(files().empty());

    // Without files and without an echo there is nowhere to write: nothing
    // is queued, the in-memory lists still fill.
    log_manager quiet(test::quiet_options());
    quiet.add_message("in memory", log_level_error, "", clock_.time, "");
    EXPECT_EQ(quiet.get_pending_count(), 0u);
    EXPECT_EQ(added(quiet).back().message, "in memory");
}

TEST(quiet_log_environment_test, logging_without_a_manager_of_its_own_leaves_no_file) {
    test::temp_dir dir;
    // A manager without a folder writes into the working directory. Moving to an empty one makes a
    // stray file visible in the last check, after the old directory has been restored.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    log_error << "logged through the front " << 1;
    EXPECT_FALSE(assert_handler(false, "x == 1", "a.cpp", 3, nullptr));
    const auto records = log_manager::instance()->get_messages();
    fs::current_path(previous);
    const auto has = [&records](const std::string& prefix) {
        // Other code in this process may have logged to the same manager, so the records are
        // searched by the start of their text and not by position.
        return std::any_of(records.begin(), records.end(),
                           [&prefix](const log_message& r) { return r.message.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("logged through the front 1"));
    EXPECT_TRUE(has("KESH_ASSERT\nFile: a.cpp\n"));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Transport double recording what the manager does with it.
struct fake_network : log_network {
    // The manager owns its transport and destroys it with itself. What the tests look at is
    // therefore kept in a shared state that outlives it, with a mutex because start() and stop()
    // run on the writer thread when there is one.
    struct state {
        std::mutex mutex;
        int starts = 0;
        int stops = 0;
        bool destinations = true;
        std::vector<std::string> sent;
    };
    explicit fake_network(std::shared_ptr<state> s) : s_(std::move(s)) {}
    void start() override {
        std::lock_guard<std::mutex> l(s_->mutex);
        ++s_->starts;
    }
    void stop() override {
        std::lock_guard<std::mutex> l(s_->mutex);
        ++s_->stops;
    }
    bool has_destinations() const override { return s_->destinations; }
    std::string node_name() const override { return "node-7"; }
    void send(const std::string& datagram) override {
        std::lock_guard<std::mutex> l(s_->mutex);
        s_->sent.push_back(datagram);
    }
    std::shared_ptr<state> s_;
};

TEST_F(log_manager_test, offers_only_own_records_to_the_network) {
    auto st = std::make_shared<fake_network::state>();
    auto o = options();
    o.network_factory = [st](log_manager&) { return std::make_unique<fake_network>(st); };
    log_manager m(o);
    // The opening records are offered while the manager is being built, before the test adds
    // anything, so later counts are taken relative to this number.
    const auto opening = st->sent.size();  // the two opening records are own records
    EXPECT_EQ(opening, 2u);

    m.add_message("mine", log_level_warning, "net", clock_.time, "");
    m.add_message("given server", log_level_warning, "net", clock_.time, "elsewhere");
    log_message remote;
    remote.message = "theirs";
    const std::string xml = remote.to_xml();
    // A record that came in from the network must not go out again, or two stations would send it
    // to each other without end. Of the three records added here only "mine", which names no
    // server, is sent.
    m.on_network_message(xml.data(), xml.size());

    ASSERT_EQ(st->sent.size(), opening + 1);
    const log_message sent = log_message::from_xml(st->sent.back());
    EXPECT_EQ(sent.message, "\nmine\n");
    // What goes out carries the transport's node name, not the "station-a" that the file shows for
    // the same kind of record.
    EXPECT_EQ(sent.server_name, "\nnode-7\n");
    EXPECT_EQ(sent.module, "\nglobal.net\n");

    st->destinations = false;
    m.add_message("nobody listens", log_level_info, "", clock_.time, "");
    EXPECT_EQ(st->sent.size(), opening + 1);
}

TEST_F(log_manager_test, writer_starts_and_stops_the_network) {
    auto st = std::make_shared<fake_network::state>();
    st->destinations = false;
    auto o = test::make_test_options(dir_.str(), nullptr, nullptr, true);
    o.network_factory = [st](log_manager&) { return std::make_unique<fake_network>(st); };
    {
        log_manager m(o);
        m.stop_and_wait();
        // The lock is declared after the manager and so is released before the manager's
        // destructor runs, which would otherwise block if it called the transport. The check after
        // the block shows that destruction does not stop the transport a second time.
        std::lock_guard<std::mutex> l(st->mutex);
        EXPECT_EQ(st->starts, 1);
        EXPECT_EQ(st->stops, 1);
    }
    EXPECT_EQ(st->stops, 1);
}

TEST_F(log_manager_test, remote_records_are_added_cleaned_and_bounded) {
    log_manager m(options());
    log_message r;
    r.id = 99;
    r.module = "gl.context";
    r.level = log_level_error;
    r.message = "line1\nline2 <&>";
    r.server_name = "Station-B";
    std::string xml = r.to_xml();
    m.on_network_message(xml.data(), xml.size());
    auto got = added(m).back();
    EXPECT_EQ(got.message, "line1\\x0aline2 <&>");  // one line (see below)
    EXPECT_EQ(got.module, "global.gl.context");
    EXPECT_EQ(got.server_name, "Station-B");
    EXPECT_EQ(got.level, log_level_error);
    EXPECT_NE(got.id, 99);  // numbered by this manager
    // The sender left its time at the default, whose hour is 0. The 9 found here comes from this
    // station's clock, so a peer cannot date its own records.
    EXPECT_EQ(got.time.hour, clock_.time.hour);

    // A datagram without any of the tags: an empty INFO record of this station.
    m.on_network_message("junk", 4);
    got = added(m).back();
    EXPECT_EQ(got.message, "");
    EXPECT_EQ(got.level, log_level_info);
    EXPECT_EQ(got.module, "global");
    EXPECT_EQ(got.server_name, "station-a");
    // The length says 10 but there is no data, so the pointer must not be read. The count for the
    // next check is taken after this call.
    m.on_network_message(nullptr, 10);

    // Dropped levels stay dropped.
    r.level = log_level_debug;
    xml = r.to_xml();
    const auto before = added(m).size();
    m.on_network_message(xml.data(), xml.size());
    EXPECT_EQ(added(m).size(), before);

    // Sizes are bounded: message, names with control characters, module count.
    r.level = log_level_info;
    r.message = std::string(100000, 'm');
    r.module = "evil\r\n2024/01/01 - forged";
    r.server_name = std::string(5000, 's');
    xml = r.to_xml();
    m.on_network_message(xml.data(), xml.size());
    got = added(m).back();
    // The extra 32 bytes leave room for the mark " [truncated]" that is put after a shortened
    // text.
    EXPECT_LE(got.message.size(), log_manager::remote_message_max_bytes + 32);
    EXPECT_EQ(got.module.find_first_of("\r\n"), std::string::npos);
    EXPECT_LE(got.server_name.size(), log_manager::remote_name_max_bytes);

    r.message = "x";
    r.server_name = "b";
    for (int i = 0; i < 3000; ++i) {
        r.module = "flood" + std::to_string(i);
        xml = r.to_xml();
        m.on_network_message(xml.data(), xml.size());
    }
    EXPECT_LE(m.get_module_names().size(), log_manager::max_module_names);
    // Local modules are always listed.
    m.add_message("local", log_level_info, "local.module", clock_.time, "");
    const auto names = m.get_module_names();
    // A binary search needs a sorted list, which get_module_names() returns. The peers' names have
    // been added by now, so the local name is listed even after such a flood.
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "global.local.module"));
}

// A peer's record is one line in the file and on the echo: its line breaks
// cannot make lines that look as if another station wrote them, and its
// escape sequences do not reach the terminal. Own records keep their text.
TEST_F(log_manager_test, a_remote_record_is_written_and_echoed_with_its_control_characters_escaped) {
    log_manager m(options());
    // Writing the opening records first lets the two sizes below mark exactly where the bytes of
    // the next pass begin, in the file and on the echo.
    ASSERT_TRUE(m.write_pending());
    const std::string path = m.get_log_file_path();
    const std::size_t file_before = test::read_file(path).size();
    const std::size_t echo_before = echo_.str().size();
    log_message r;
    r.level = log_level_warning;
    r.server_name = "Station-B";
    r.message = "drift\n2024/03/05 - 09:05:07 - station-a - [global] - ERROR : forged\x1b]0;owned\x07\x1b[2J \x80 5\\";
    const std::string xml = r.to_xml();
    m.on_network_message(xml.data(), xml.size());
    m.add_message("own\nrecord", log_level_info, "", clock_.time, "");
    ASSERT_TRUE(m.write_pending());
    // Control characters become a backslash, an x and two hex digits. The sender's own backslash
    // is doubled, so a typed \x0a cannot be taken for an escaped line break. The byte 0x80 is
    // passed on unchanged.
    const std::string want =
        "2024/03/05 - 09:05:07 - Station-B - [global] - WARNING : drift\\x0a2024/03/05 - 09:05:07 - station-a - "
        "[global] - ERROR : forged\\x1b]0;owned\\x07\\x1b[2J \x80 5\\\\";
    EXPECT_EQ(test::read_file(path).substr(file_before),
              want + "\r\n2024/03/05 - 09:05:07 - station-a - [global] - INFO : own\r\nrecord\r\n");
    EXPECT_EQ(echo_.str().substr(echo_before),
              want + "\n2024/03/05 - 09:05:07 - station-a - [global] - INFO : own\nrecord\n");

    // The bound holds for the escaped text, and no escape is cut in two.
    r.message = std::string(log_manager::remote_message_max_bytes, '\x1b');
    // Each escape character grows to four characters, so the escaped text is four times the bound.
    // A cut that counted plain bytes would let it through, or could end in the middle of a group.
    const std::string flood = r.to_xml();
    m.on_network_message(flood.data(), flood.size());
    const std::string got = added(m).back().message;
    EXPECT_LE(got.size(), log_manager::remote_message_max_bytes + 32);
    ASSERT_TRUE(got.ends_with("\\x1b [truncated]")) << got.substr(got.size() - 40);
}

TEST(log_manager_instance_test, process_wide_manager_uses_the_log_directory_and_drains_on_stop) {
    test::without_instance_override real;
    test::temp_dir dir;
    // The folder has to be set before the first call of instance(), which creates the manager and
    // fixes its path. If another test has already caused that, the path does not match and the
    // test is skipped.
    set_log_directory(dir.str() + "/");
    EXPECT_EQ(get_log_directory(), dir.str() + "/");
    log_manager* m = log_manager::instance();
    ASSERT_EQ(m, log_manager::instance());
    if (m->get_log_file_path().rfind(dir.str() + "/log_", 0) != 0) {
        GTEST_SKIP() << "the process-wide manager was created earlier in this process";
    }
    EXPECT_EQ(m->get_name(), "log_file: log.txt");
    log_warning("app") << "through the front " << 7;
    m->stop_and_wait();
    log_error << "after the stop";
    const std::string content = test::read_file(m->get_log_file_path());
    EXPECT_NE(content.find("[global.app] - WARNING : through the front 7\r\n"), std::string::npos);
    EXPECT_EQ(content.find("after the stop"), std::string::npos);
}

TEST_F(log_manager_test, remote_flood_is_bounded_until_the_writer_catches_up) {
    log_manager m(options());
    log_message r;
    r.message = std::string(log_manager::remote_message_max_bytes, 'f');
    r.server_name = "b";
    const std::string xml = r.to_xml();
    // The number of full-size messages that the bytes allowed for remote records can hold. The
    // test goes 100 beyond it without a write, so the last ones have to be refused.
    const std::size_t fits = log_manager::max_pending_bytes_for_remote / log_manager::remote_message_max_bytes;
    for (std::size_t i = 0; i < fits + 100; ++i) m.on_network_message(xml.data(), xml.size());
    const std::size_t queued = m.get_pending_count();
    EXPECT_LE(queued, fits + 3);  // the two opening records and the one that crossed the line
    EXPECT_GE(queued, fits);
    // Own records are never refused.
    m.add_message("own", log_level_error, "", clock_.time, "");
    EXPECT_EQ(m.get_pending_count(), queued + 1);

    // The refusal depends on what is waiting, not on how much a peer has sent so far: once the
    // queue is written, the next remote record is taken again.
    ASSERT_TRUE(m.write_pending());
    m.on_network_message(xml.data(), xml.size());
    EXPECT_EQ(m.get_pending_count(), 1u);
}

TEST_F(log_manager_test, records_waiting_for_the_writer_are_bounded_and_the_drop_is_reported) {
    struct bound_case {
        const char* what;
        std::size_t max_records;
        std::size_t max_bytes;
        std::size_t text_size;
        std::size_t queued;  // the two opening records included
    };
    // Each record counts its text, its module ("global") and its server name
    // ("station-a"): 15 bytes besides the text.
    const std::vector<bound_case> cases = {
        {"by count", 40, 1u << 30, 10, 40},
        {"by bytes", 100000, 2000, 85, 22},  // 62 bytes of opening records, then 100 a record
    };
    for (const auto& c : cases) {
        test::temp_dir dir;
        log_manager_options o = test::make_test_options(dir.str(), &clock_, &echo_);
        o.max_pending_records = c.max_records;
        o.max_pending_bytes = c.max_bytes;
        log_manager m(o);
        const std::string text(c.text_size, 'r');
        for (int i = 0; i < 500; ++i) m.add_message(text, log_level_error, "", clock_.time, "");
        // A record is taken while the queue is still below its limit, so the last one may pass it.
        // By bytes: 62 and 19 records make 1962, which is below 2000, so a 20th is taken and the
        // sum is 2062. With the two opening records that is 22. By count, 38 records and the two
        // opening ones make 40.
        EXPECT_EQ(m.get_pending_count(), c.queued) << c.what;
        EXPECT_EQ(m.get_level_count(log_level_error), 500u) << "every record is still counted: " << c.what;

        ASSERT_TRUE(m.write_pending()) << c.what;
        // In all 502 records were offered, the opening ones included. The note must say 462 for
        // the first case and 480 for the second.
        const std::string dropped = std::to_string(502 - c.queued);
        const std::string note = "WARNING : Log : " + dropped +
                                 " records were dropped before they could be written: more were logged than the "
                                 "writer could take.\r\n";
        std::string content = test::read_file(m.get_log_file_path());
        EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), static_cast<long>(c.queued + 1)) << c.what;
        EXPECT_TRUE(content.ends_with(note)) << c.what;

        // The queue takes records again; the note came once.
        m.add_message("after", log_level_info, "", clock_.time, "");
        ASSERT_TRUE(m.write_pending());
        content = test::read_file(m.get_log_file_path());
        EXPECT_TRUE(content.ends_with("INFO : after\r\n")) << c.what;
        EXPECT_EQ(content.find(note), content.rfind(note)) << c.what;
    }
}

// Its start() logs through the ordinary front, so the writer thread enters the process-wide
// manager while the transport is being started. It has no destinations, so the manager has no one
// to send that record to.
struct quiet_network : log_network {
    void start() override { log_info << "transport started"; }
    void stop() override {}
    bool has_destinations() const override { return false; }
    std::string node_name() const override { return "n"; }
    void send(const std::string&) override {}
};

// Runs in a fresh process (the process-wide manager does not exist yet there).
[[noreturn]] void create_instance_with_a_transport_that_logs(const std::string& folder) {
    // Clearing the replacement makes the next instance() create the real manager. The folder and
    // the factory must be set before that call, since both are used while the manager is built.
    log_manager::replace_instance(nullptr);
    set_log_directory(folder);
    log_manager::set_network_factory([](log_manager&) -> std::unique_ptr<log_network> {
        log_warning("net") << "transport made";  // logs while the manager starts
        return std::make_unique<quiet_network>();
    });
    log_manager* m = log_manager::instance();
    // The writer starts the transport on its own thread; wait for it (bounded)
    // before stopping, since records after the stop are dropped.
    for (int i = 0; i < 5000; ++i) {
        const auto messages = m->get_messages();
        // The loop ends as soon as the record is in memory and gives up after 5000 waits of 2 ms,
        // about 10 seconds. In that case the text is missing from the file and the exit code is 1.
        if (std::any_of(messages.begin(), messages.end(),
                        [](const log_message& r) { return r.message == "transport started"; })) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m->stop_and_wait();
    const std::string content = test::read_file(m->get_log_file_path());
    const bool ok = content.find("WARNING : transport made\r\n") != std::string::npos &&
                    content.find("INFO : transport started\r\n") != std::string::npos;
    // The child ends here without running destructors: remove its folder.
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::_Exit(ok ? 0 : 1);
}

TEST(log_manager_instance_test, transport_may_log_while_the_process_wide_manager_starts) {
    // In this style the child runs the test program again up to the statement below, so it has no
    // manager or threads left by earlier tests. It also makes its own temporary folder on the way,
    // which is why the child has to delete one itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::temp_dir dir;
    EXPECT_EXIT(create_instance_with_a_transport_that_logs(dir.str()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kesh
