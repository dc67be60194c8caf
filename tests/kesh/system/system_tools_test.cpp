/*
 * Exercises the system helpers against the real operating system: folders and listings, file
 * times, environment and paths, the single-instance lock, the event log and the default
 * application. Most tests build a small tree in a temp_dir, call a helper, and compare its result
 * with what the file system or /proc reports. Process-wide state such as environment variables and
 * the working directory is changed through guard objects that put it back. Anything that needs a
 * second process or a private namespace runs in a forked child, which answers through its exit
 * code or a pipe.
 */
#include "kesh/system/system_tools.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kesh/assert_recorder.h"
#include "kesh/timing/date_time.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace kesh {
namespace {

// Runs `body` in a forked child and returns its exit code (-1 when it did not
// exit normally).
int run_in_child(const std::function<int()>& body) {
    // The body works on a forked copy of the process, so a namespace it enters or a variable it
    // changes does not affect the test process. Its exit code is the way back for a result.
    const test::child_result result = test::run_child(body);
    return result.exited ? result.exit_code : -1;
}

// Sets an environment variable for the life of the object.
class scoped_env {
public:
    // A null value removes the variable for the lifetime of the object, while an empty string sets
    // it to empty. tzset follows each change so that a new TZ takes effect in local time
    // conversions at once.
    scoped_env(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid afterwards.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
        ::tzset();
    }
    ~scoped_env() {
        // had_ tells a variable that was set to an empty string from one that was not set, which
        // old_ alone cannot do.
        if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
        else ::unsetenv(name_.c_str());
        ::tzset();
    }

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// Restores the working directory when it ends.
class scoped_cwd {
public:
    // Where a test also has a temp_dir, this guard is declared after it and so destroyed first:
    // the process has left the folder before the destructor of temp_dir runs.
    scoped_cwd() : old_(fs::current_path()) {}
    ~scoped_cwd() { fs::current_path(old_); }

private:
    fs::path old_;
};

// The temporary stream closes at the end of the statement, so the content is on file when the
// function returns. An existing file is truncated.
void touch(const fs::path& path, const std::string& content = "") { std::ofstream(path) << content; }

// ---------------------------------------------------------------------------
// Folders

TEST(make_directory, result_codes_and_messages) {
    // The codes are 0 for a folder that was made, 1 for a folder that was already there and 2 for
    // a failure. A caller that just needs the folder to exist can accept both 0 and 1.
    test::temp_dir tmp;
    const std::string there = (tmp / "there").string();
    fs::create_directory(there);
    const std::string file = (tmp / "file").string();
    touch(file);
    const std::string fresh = (tmp / "fresh").string();
    // The parent "missing" is never made, so this path needs two levels, and make_directory makes
    // one at most.
    const std::string orphan = (tmp / "missing" / "child").string();

    const struct {
        std::string path;
        int code;
        std::string message;
    } cases[] = {
        {fresh, 0, ""},
        {there, 1, "make directory for path " + there + " failed path already exists"},
        {orphan, 2, "make directory for path " + orphan + " failed path not found"},
        {"", 2, "make_directory : empty path"},
        // A file holding the name is no folder: that is a failure.
        {file, 2, "make directory for path " + file + " failed path exists and is not a folder"},
    };
    for (const auto& c : cases) {
        const crypto_result r = make_directory(c.path);
        EXPECT_EQ(r.code, c.code) << c.path;
        EXPECT_EQ(r.message, c.message) << c.path;
    }
    // The codes are backed by a look at the disk: the fresh folder is there, and the failed call
    // left nothing behind.
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_FALSE(fs::exists(orphan));
}

TEST(make_directory, other_errors_carry_the_system_text) {
    test::temp_dir tmp;
    touch(tmp / "file");
    // A regular file stands where a parent folder is needed, so mkdir fails with ENOTDIR. On Linux
    // that is 20, or 0x14, and the message carries both forms and the system's text.
    const std::string path = (tmp / "file" / "x").string();
    const crypto_result r = make_directory(path);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.message, "make directory for path " + path + " failed with error (err=20 (0x14) Not a directory)");
}

TEST(make_directories, builds_missing_levels) {
    test::temp_dir tmp;
    // The path is walked level by level, and levels that already exist do not count as errors.
    // When the whole path exists the result is 0, where make_directory would return 1 for the same
    // folder.
    const std::string logs = (tmp / "logs").string();
    fs::create_directory(logs);

    // logs exists, 2024 does not.
    crypto_result r = make_directories(logs + "/2024", true);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(fs::is_directory(tmp / "logs" / "2024"));

    // Every level already there: code 0, empty message.
    r = make_directories(logs + "/2024", true);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.message, "");

    // Several missing levels, trailing separator, doubled separators.
    r = make_directories(tmp.str() + "/a//b/c/", true);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(fs::is_directory(tmp / "a" / "b" / "c"));

    // Relative paths work from the working directory.
    scoped_cwd cwd;
    // The relative path has no leading separator, so its first level "rel" must be made below this
    // folder and not below the root.
    fs::current_path(tmp.path());
    r = make_directories("rel/one", true);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(fs::is_directory(tmp / "rel" / "one"));
}

TEST(make_directories, stops_at_the_level_that_fails) {
    test::temp_dir tmp;
    touch(tmp / "blocker");
    // The message names the level that failed, with its separator, and not the whole path that was
    // asked for. The levels behind it are not tried.
    const crypto_result r = make_directories(tmp.str() + "/blocker/inner/deeper", true);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.message, "make directory for path " + tmp.str() + "/blocker/ failed path exists and is not a folder");
    EXPECT_FALSE(fs::exists(tmp / "blocker" / "inner"));
}

TEST(make_directories, without_recursion_makes_one_level) {
    test::temp_dir tmp;
    // With recursion off the codes are those of make_directory: 2 for the missing parent "x", 0
    // once "x" itself is asked for, and 1 when it is asked for again.
    EXPECT_EQ(make_directories((tmp / "x" / "y").string(), false).code, 2);
    EXPECT_FALSE(fs::exists(tmp / "x"));
    EXPECT_EQ(make_directories((tmp / "x").string(), false).code, 0);
    EXPECT_EQ(make_directories((tmp / "x").string(), false).code, 1);
    EXPECT_EQ(make_directories("", true).message, "make_directory : empty path");
}

// ---------------------------------------------------------------------------
// Folder listings

class list_files_test : public ::testing::Test {
protected:
    // root/
    //   a.txt (3 bytes), b.LOG, .hidden, noext, pipe (fifo), loop -> root
    //   sub/ c.dat, .h2, deeper/ d.txt
    //   .hdir/ e.txt
    void SetUp() override {
        // The tree holds one example of each kind that the listing treats differently: upper-case
        // extension, no extension, leading dot, pipe, link to a folder, and nested folders. Adding
        // an entry changes the expected lists of several tests.
        root_ = tmp_.str();
        touch(tmp_ / "a.txt", "abc");
        touch(tmp_ / "b.LOG");
        touch(tmp_ / ".hidden");
        touch(tmp_ / "noext");
        ASSERT_EQ(::mkfifo((tmp_ / "pipe").c_str(), 0600), 0);
        // The link points back to the root, so a listing that followed it would meet the same tree
        // again and again.
        fs::create_directory_symlink(tmp_.path(), tmp_ / "loop");
        fs::create_directories(tmp_ / "sub" / "deeper");
        touch(tmp_ / "sub" / "c.dat");
        touch(tmp_ / "sub" / ".h2");
        touch(tmp_ / "sub" / "deeper" / "d.txt");
        fs::create_directory(tmp_ / ".hdir");
        touch(tmp_ / ".hdir" / "e.txt");
    }

    // Keeps the order of the list, so a comparison with the result checks the sorting as well as
    // the selection.
    static std::vector<std::string> names(const file_entry_list& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e->name);
        return out;
    }

    // Looks at the given level and not into children. The pointer is borrowed from the list and is
    // valid as long as the list keeps the entry; a name that is absent gives null, so callers
    // assert before they use it.
    static const file_entry* find(const file_entry_list& list, const std::string& name) {
        for (const auto& e : list)
            if (e->name == name) return e.get();
        return nullptr;
    }

    // The hidden class is left out of this mask. Hidden entries still appear with it once the last
    // argument of list_files allows them.
    static constexpr std::uint32_t log_mask = file_class_archive | file_class_directory | file_class_normal;

    test::temp_dir tmp_;
    std::string root_;
};

TEST_F(list_files_test, one_level_as_the_log_manager_lists) {
    file_entry_list list;
    // After the mask come two switches: the first flattens the tree into one list, the second
    // allows hidden entries. The number before the mask is the depth.
    list_files(&list, root_, 1, log_mask, false, false);
    // Sorted by name; no hidden entries, no fifo; the linked folder is listed.
    EXPECT_EQ(names(list), (std::vector<std::string>{"a.txt", "b.LOG", "loop", "noext", "sub"}));

    const file_entry* a = find(list, "a.txt");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->is_directory);
    // For a file, path is the folder that holds it, and get_full_path adds the name. For a folder,
    // path already includes its own name, so both give the same text, as the checks on "sub" show.
    EXPECT_EQ(a->path, root_);
    EXPECT_EQ(a->get_full_path(), root_ + "/a.txt");
    EXPECT_EQ(a->size, 3u);
    // The type text is the extension in upper case followed by "File". A name without an extension
    // gives plain "File", and a folder gives "File folder".
    EXPECT_EQ(a->type, "TXT File");
    EXPECT_EQ(find(list, "b.LOG")->type, "LOG File");
    EXPECT_EQ(find(list, "noext")->type, "File");

    const file_entry* sub = find(list, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->is_directory);
    EXPECT_EQ(sub->path, root_ + "/sub");
    EXPECT_EQ(sub->get_full_path(), root_ + "/sub");
    EXPECT_EQ(sub->size, 0u);
    EXPECT_EQ(sub->type, "File folder");
    EXPECT_TRUE(sub->children.empty()) << "depth 1 does not enter sub-folders";
}

TEST_F(list_files_test, deeper_levels_nest_or_flatten) {
    file_entry_list nested;
    // Depth 2 covers the root and its direct sub-folders. "deeper" is therefore listed as a child
    // of "sub", but its own children stay empty.
    list_files(&nested, root_, 2, log_mask, false, false);
    const file_entry* sub = find(nested, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(names(sub->children), (std::vector<std::string>{"c.dat", "deeper"}));
    EXPECT_TRUE(find(sub->children, "deeper")->children.empty());
    EXPECT_EQ(find(sub->children, "c.dat")->path, root_ + "/sub");
    // A linked folder is never entered, so a link loop cannot run away.
    EXPECT_TRUE(find(nested, "loop")->children.empty());

    file_entry_list flat;
    // Flattening puts entries of all levels into the one target list. Within "sub" that gives
    // c.dat, then d.txt out of "deeper", then "deeper", and last "sub" itself.
    list_files(&flat, root_, -1, log_mask, true, false);
    // A folder's entries come before the folder itself.
    EXPECT_EQ(names(flat), (std::vector<std::string>{"a.txt", "b.LOG", "loop", "noext", "c.dat", "d.txt", "deeper",
                                                      "sub"}));
    EXPECT_EQ(find(flat, "d.txt")->get_full_path(), root_ + "/sub/deeper/d.txt");

    // Any negative depth is unlimited, the most negative one included.
    file_entry_list flat_min;
    // Counting down from the smallest int would overflow, so the equal result shows that this
    // depth is handled like -1.
    list_files(&flat_min, root_, std::numeric_limits<int>::min(), log_mask, true, false);
    EXPECT_EQ(names(flat_min), names(flat));
}

TEST_F(list_files_test, classes_and_hidden_entries) {
    file_entry_list folders;
    // The link to a folder counts as a folder here, so "loop" is selected together with "sub" and
    // is missing from the list of normal files below.
    list_files(&folders, root_, 1, file_class_directory, false, false);
    EXPECT_EQ(names(folders), (std::vector<std::string>{"loop", "sub"}));

    file_entry_list files;
    list_files(&files, root_, 1, file_class_normal, false, false);
    EXPECT_EQ(names(files), (std::vector<std::string>{"a.txt", "b.LOG", "noext"}));

    file_entry_list with_hidden;
    // Depth 2 with hidden entries allowed shows the two levels side by side: .hdir and .hidden
    // appear in the root, while .h2 in "sub" does not.
    list_files(&with_hidden, root_, 2, log_mask, false, true);
    EXPECT_EQ(names(with_hidden),
              (std::vector<std::string>{".hdir", ".hidden", "a.txt", "b.LOG", "loop", "noext", "sub"}));
    // Sub-folders never list hidden entries.
    EXPECT_EQ(names(find(with_hidden, "sub")->children), (std::vector<std::string>{"c.dat", "deeper"}));

    // The hidden class alone selects only hidden entries, and only when they are allowed.
    file_entry_list hidden_only;
    list_files(&hidden_only, root_, 1, file_class_hidden, false, true);
    EXPECT_EQ(names(hidden_only), (std::vector<std::string>{".hdir", ".hidden"}));
    hidden_only.clear();
    list_files(&hidden_only, root_, 1, file_class_hidden, false, false);
    EXPECT_TRUE(hidden_only.empty());

    // Devices, sockets and pipes are system entries: never listed.
    file_entry_list everything;
    // Setting all class bits still does not select the pipe, so its exclusion does not depend on
    // the mask.
    list_files(&everything, root_, 1, 0xffffffffu, false, true);
    EXPECT_EQ(find(everything, "pipe"), nullptr);
}

TEST_F(list_files_test, nothing_without_target_or_depth) {
    // A null target must be accepted and ignored. The call has no result to check; it passes by
    // returning.
    list_files(nullptr, root_, 1, log_mask, false, false);
    file_entry_list list;
    ::testing::internal::CaptureStdout();
    // Depth 0 ends before any folder is read, so the "No files found" line, which belongs to a
    // listing that came out empty, is not printed either.
    list_files(&list, root_, 0, log_mask, false, false);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(list_files_test, ids_grow_by_one_per_entry) {
    file_entry_list list;
    list_files(&list, root_, 1, file_class_normal, false, false);
    ASSERT_EQ(list.size(), 3u);
    // In sorted order "loop" lies between b.LOG and noext, yet their ids are neighbours. Entries
    // that the mask rejects therefore use up no id.
    EXPECT_EQ(list[1]->id, list[0]->id + 1);
    EXPECT_EQ(list[2]->id, list[1]->id + 1);
    // A file_entry made directly takes the next number, so ids come from one counter shared by all
    // entries and not from a position in the list.
    EXPECT_EQ(file_entry().id, list[2]->id + 1);
}

TEST_F(list_files_test, unreadable_folder_prints_no_files_found_once) {
    file_entry_list list;
    ::testing::internal::CaptureStdout();
    // Depth 3 makes sure that the message is tied to the call as a whole and is not repeated for
    // each level.
    list_files(&list, root_ + "/does-not-exist", 3, log_mask, false, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "No files found\n");
    EXPECT_TRUE(list.empty());

    // A target that already holds entries gets no such line.
    list.push_back(std::make_shared<file_entry>());
    ::testing::internal::CaptureStdout();
    list_files(&list, root_ + "/does-not-exist", 1, log_mask, false, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    // A server path: there are no shares here.
    file_entry_list shares;
    ::testing::internal::CaptureStdout();
    // The escaped literal is a server name with two leading backslashes. It ends like an
    // unreadable folder: one line of output and an empty list.
    list_files(&shares, "\\\\server", 1, log_mask, false, false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "No files found\n");
    EXPECT_TRUE(shares.empty());
}

TEST_F(list_files_test, entry_times_are_file_times) {
    // 2001-09-09 01:46:40.25 UTC = Unix time 1000000000.25.
    const struct timespec times[2] = {{1000000000, 250000000}, {1000000000, 250000000}};
    // Sets the access and modification times. The creation time cannot be set this way and stays
    // at the moment SetUp made the file, which is why it must be later than the 2001 value.
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp_ / "a.txt").c_str(), times, 0), 0);
    file_entry_list list;
    list_files(&list, root_, 1, file_class_normal, false, false);
    const file_entry* a = find(list, "a.txt");
    ASSERT_NE(a, nullptr);
    // File time counts 100 ns steps from 1601, and 11644473600 seconds lie between 1601 and 1970.
    // The quarter second adds 2500000 steps, which gives 126444736002500000.
    const file_time expected = (1000000000LL + 11644473600LL) * 10000000LL + 2500000LL;
    EXPECT_EQ(a->last_write_time, expected);
    EXPECT_EQ(a->last_access_time, expected);
    EXPECT_GT(a->creation_time, expected);

    // get_write_time converts to local time, so the zone is fixed to make the expected strings
    // hold on any machine.
    scoped_env tz("TZ", "UTC");
    const date_time t = a->get_write_time();
    EXPECT_EQ(t.date_to_string(), "2001/09/09");
    EXPECT_EQ(t.time_to_string(), "01:46:40");
    EXPECT_EQ(t.milliseconds, 250);
    EXPECT_EQ(t.day_of_week, 0);  // a Sunday
}

TEST(file_time_to_date_time, local_time_with_day_of_week) {
    // Days of the week count from Sunday as 0. In POSIX zone strings the sign is reversed: "EST5"
    // is five hours behind UTC, so midnight UTC on 1 March 2024 becomes 19:00 on 29 February, a
    // Thursday.
    const struct {
        const char* tz;
        std::int64_t unix_seconds;
        std::int64_t nanoseconds;
        const char* date;
        const char* time;
        int ms;
        int day_of_week;
    } cases[] = {
        {"UTC", 946729496, 789000000, "2000/01/01", "12:24:56", 789, 6},
        {"UTC", -1, 500000000, "1969/12/31", "23:59:59", 500, 3},
        {"UTC", 0, 0, "1970/01/01", "00:00:00", 0, 4},
        // Local time: Central European summer time is UTC+2.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1719835200, 0, "2024/07/01", "14:00:00", 0, 1},
        {"EST5", 1709251200, 0, "2024/02/29", "19:00:00", 0, 4},
    };
    for (const auto& c : cases) {
        scoped_env tz("TZ", c.tz);
        // The row with -1 seconds and 500000000 ns is half a second before 1970. It must come out
        // as 23:59:59 with 500 ms, so seconds round down and the fraction stays positive.
        const date_time t = file_time_to_date_time(unix_time_to_file_time(c.unix_seconds, c.nanoseconds));
        EXPECT_EQ(t.date_to_string(), c.date) << c.tz << " " << c.unix_seconds;
        EXPECT_EQ(t.time_to_string(), c.time) << c.tz << " " << c.unix_seconds;
        EXPECT_EQ(t.milliseconds, c.ms);
        EXPECT_EQ(t.day_of_week, c.day_of_week);
    }
    // The file-time epoch itself: 1601-01-01 00:00 UTC.
    scoped_env tz("TZ", "UTC");
    EXPECT_EQ(file_time_to_date_time(0).date_to_string(), "1601/01/01");

    // The largest file time is late in the year 30828; a negative one is no time.
    EXPECT_EQ(file_time_to_date_time(std::numeric_limits<file_time>::max()).date_to_string(), "30828/09/14");
    // A negative file time gives the same text as a default date_time, so callers get a defined
    // value and not a date before 1601.
    for (file_time bad : {file_time{-1}, std::numeric_limits<file_time>::min()}) {
        const date_time t = file_time_to_date_time(bad);
        EXPECT_EQ(t.date_to_string(), date_time().date_to_string()) << bad;
        EXPECT_EQ(t.time_to_string(), date_time().time_to_string()) << bad;
    }
}

TEST(unix_time_to_file_time, converts_and_holds_out_of_range_times_at_the_ends) {
    constexpr file_time max = std::numeric_limits<file_time>::max();
    constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();
    // Nanoseconds are cut to 100 ns steps: 999999999 ns gives 9999999 steps and the last 99 ns are
    // dropped. They may also be negative or exceed a second, so 1 s with -500000000 ns counts as
    // half a second after 1970.
    const struct {
        std::int64_t seconds;
        std::int64_t nanoseconds;
        file_time expected;
    } cases[] = {
        {0, 0, 116444736000000000LL},
        {0, 999999999, 116444736009999999LL},
        {-1, 500000000, 116444735995000000LL},
        {1, -500000000, 116444736005000000LL},  // negative part of a second carried
        {0, 3000000000LL, 116444736030000000LL},  // whole seconds in the nanoseconds carried
        {-11644473600LL, 0, 0},                   // 1601-01-01 itself
        {-11644473601LL, 999999999, 0},           // just before it
        {-11644473601LL, 0, 0},
        {i64_min, 0, 0},
        {i64_min, -1, 0},
        {910692730085LL, 477580700, max},  // the last moment a file time can hold
        {910692730085LL, 477580800, max},
        {910692730086LL, 0, max},
        {i64_max, 0, max},
        {i64_max, 999999999, max},
    };
    // At the upper end, 910692730085 s plus 11644473600 s gives 922337203685 s, or
    // 9223372036850000000 steps. Adding 4775807 steps for 477580700 ns reaches the largest 64-bit
    // value exactly. One step more must stay there and not wrap to a negative time, and the
    // extreme inputs must not overflow on the way.
    for (const auto& c : cases)
        EXPECT_EQ(unix_time_to_file_time(c.seconds, c.nanoseconds), c.expected) << c.seconds << " " << c.nanoseconds;
}

// ---------------------------------------------------------------------------
// Files

TEST(file_exists, files_only) {
    test::temp_dir tmp;
    touch(tmp / "f");
    EXPECT_TRUE(file_exists((tmp / "f").string()));
    // A folder exists but is not a file, so the answer is false. A true result therefore also
    // tells the caller that the path is no folder.
    EXPECT_FALSE(file_exists(tmp.str()));
    EXPECT_FALSE(file_exists((tmp / "missing").string()));
    EXPECT_FALSE(file_exists(""));
}

TEST(open_file, opens_close_on_exec_streams) {
    test::temp_dir tmp;
    EXPECT_EQ(open_file((tmp / "missing").string(), "r"), nullptr);
    std::FILE* f = open_file((tmp / "new").string(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fputs("hello", f), 1);
    // The flag makes the descriptor close when the process executes another program, so a started
    // program does not inherit the file.
    EXPECT_NE(::fcntl(::fileno(f), F_GETFD) & FD_CLOEXEC, 0);
    // Closing flushes the buffered text. Without it the read below could find an empty file.
    std::fclose(f);
    f = open_file((tmp / "new").string(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {0};
    // Eight bytes are asked for and five are there, so fread stops at the end of the file with a
    // short count.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
    std::fclose(f);
}

// ---------------------------------------------------------------------------
// Environment

TEST(environment, variables) {
    {
        // Each block ends the life of its guard, so the variable is back in its earlier state
        // before the next case sets it.
        scoped_env set("KESH_SYSTEM_TEST_VAR", "value with blanks");
        EXPECT_EQ(get_environment_variable("KESH_SYSTEM_TEST_VAR"), "value with blanks");
    }
    {
        scoped_env empty("KESH_SYSTEM_TEST_VAR", "");
        EXPECT_EQ(get_environment_variable("KESH_SYSTEM_TEST_VAR"), "");
    }
    scoped_env unset("KESH_SYSTEM_TEST_VAR", nullptr);
    // An unset variable and an empty one both give an empty string, so a caller cannot tell them
    // apart through this function.
    EXPECT_EQ(get_environment_variable("KESH_SYSTEM_TEST_VAR"), "");
    EXPECT_EQ(get_environment_variable(""), "");
}

TEST(environment, module_directory_is_the_executables_folder) {
    const std::string dir = get_module_directory();
    // The kernel's link to the running executable serves as an independent source for the expected
    // folder.
    EXPECT_EQ(dir, fs::read_symlink("/proc/self/exe").parent_path().string());
    EXPECT_NE(dir.back(), '/');
    // Kept: a change of working directory does not move it.
    scoped_cwd cwd;
    fs::current_path("/");
    EXPECT_EQ(get_module_directory(), dir);
}

TEST(environment, working_directory_and_drive) {
    test::temp_dir tmp;
    scoped_cwd cwd;
    // A folder whose name ends in a colon plays the part of a drive. The current drive is the path
    // up to and including that folder, and it is empty when the working directory has no such
    // part.
    const fs::path drive_like = tmp / "D:" / "work";
    fs::create_directories(drive_like);

    ASSERT_TRUE(change_directory(drive_like.string()));
    // The system reports the working directory with links resolved, so the expected path is made
    // canonical too; the temporary folder may itself be reached through a link.
    EXPECT_EQ(get_current_directory(), fs::canonical(drive_like).string());
    EXPECT_EQ(get_current_drive(), fs::canonical(tmp.path()).string() + "/D:");

    ASSERT_TRUE(change_directory(tmp.str()));
    EXPECT_EQ(get_current_drive(), "");
    // A failed change must leave the working directory as it was, which the next check confirms.
    EXPECT_FALSE(change_directory((tmp / "missing").string()));
    EXPECT_EQ(get_current_directory(), fs::canonical(tmp.path()).string());
}

TEST(environment, computer_name_is_the_host_name_up_to_its_first_dot) {
    // A private UTS namespace lets the test set the host name.
    const int rc = run_in_child([] {
        // Entering the namespace comes first, because sethostname would otherwise rename the real
        // host. It usually needs privileges, so 77 tells the parent to skip the test and not to
        // fail it.
        if (::unshare(CLONE_NEWUTS) != 0) return 77;
        const struct {
            const char* host;
            const char* expected;
        } cases[] = {{"station7.example.org", "station7"}, {"Plain", "Plain"}, {".leading", "localhost"}};
        for (const auto& c : cases) {
            // The length is passed without a terminating zero, as sethostname takes a counted
            // name. For ".leading" nothing stands before the first dot, so the expected name falls
            // back to "localhost".
            if (::sethostname(c.host, std::strlen(c.host)) != 0) return 77;
            if (get_computer_name() != c.expected) return 1;
        }
        return 0;
    });
    if (rc == 77) GTEST_SKIP() << "cannot make a UTS namespace here";
    EXPECT_EQ(rc, 0);
}

// ---------------------------------------------------------------------------
// Single-instance lock

// Points XDG_RUNTIME_DIR at a private folder of the test's own for its
// lifetime, so that the lock files stay apart from a running program's.
class runtime_folder_guard {
public:
    // The mode is set to 0700 because a runtime folder that others can write to is passed over,
    // and the locks would then land in the fallback folder.
    runtime_folder_guard() {
        ::chmod(dir_.str().c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv("XDG_RUNTIME_DIR", dir_.str().c_str(), 1);
    }
    ~runtime_folder_guard() {
        if (had_) ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    const test::temp_dir& dir() const { return dir_; }

private:
    // Members are destroyed after the destructor body has run, so the variable is put back before
    // this folder object goes away.
    test::temp_dir dir_;
    bool had_ = false;
    std::string old_;
};

class single_instance_mutex : public ::testing::Test {
protected:
    // A fixture is built anew for each test, so each one starts with an empty lock folder of its
    // own.
    runtime_folder_guard runtime_;
};

// The tests have no call that releases a lock, so names must not repeat. The tag separates tests
// within a process, and the process id and time separate runs.
std::string unique_lock_name(const char* tag) {
    return std::string("kesh-test-") + tag + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(::time(nullptr));
}

TEST_F(single_instance_mutex, second_take_fails_in_the_same_process) {
    const std::string name = unique_lock_name("same");
    // The lock is taken for the rest of the process, not for a scope: the second call with the
    // same name fails although the first result was not stored anywhere.
    EXPECT_TRUE(create_single_instance_mutex(name.c_str()));
    EXPECT_FALSE(create_single_instance_mutex(name.c_str()));
    EXPECT_TRUE(create_single_instance_mutex((name + "-other").c_str()));

    // A null name is refused, unlike an empty one, which succeeds as often as it is asked for.
    EXPECT_FALSE(create_single_instance_mutex(nullptr));
    // An empty name is an unnamed lock: it never collides, not even with itself.
    EXPECT_TRUE(create_single_instance_mutex(""));
    EXPECT_TRUE(create_single_instance_mutex(""));
}

TEST_F(single_instance_mutex, long_names_lock_too) {
    // Names longer than a socket address still lock, each on its own: two
    // names that differ only in their last character do not collide, and
    // neither collides with its own first 107 characters.
    const std::string stem = unique_lock_name("long") + std::string(150, 'x');
    const std::string names[] = {stem + "1", stem + "2", (stem + "1").substr(0, 107), std::string(107, 'y'),
                                 std::string(108, 'y')};
    for (const auto& name : names) {
        // Locks from earlier rounds stay held, so the first take in each round also proves that
        // the name does not collide with the ones before it.
        EXPECT_TRUE(create_single_instance_mutex(name.c_str())) << name.size();
        EXPECT_FALSE(create_single_instance_mutex(name.c_str())) << name.size();
    }
}

TEST_F(single_instance_mutex, held_by_another_process_until_it_ends) {
    const std::string name = unique_lock_name("child");
    // One pipe carries the child's answer to the parent. The other carries no data: closing its
    // write end is the signal for the child to finish.
    int to_parent[2];
    int to_child[2];
    ASSERT_EQ(::pipe(to_parent), 0);
    ASSERT_EQ(::pipe(to_child), 0);
    const pid_t pid = test::fork_child();
    ASSERT_GE(pid, 0);
    // The child closes the ends it does not use. If it kept its own copy of the write end of
    // to_child, its read would never see the end of the pipe and it would wait forever.
    if (pid == 0) {
        ::close(to_parent[0]);
        ::close(to_child[1]);
        const char taken = create_single_instance_mutex(name.c_str()) ? '1' : '0';
        // _exit ends the child without running exit handlers or flushing output buffers that were
        // copied from the parent.
        if (::write(to_parent[1], &taken, 1) != 1) ::_exit(2);
        char go = 0;
        (void)::read(to_child[0], &go, 1);  // wait for the parent's word
        ::_exit(0);
    }
    test::child_process child(pid);
    ::close(to_parent[1]);
    ::close(to_child[0]);
    char taken = 0;
    // Blocks until the child has tried to take the lock, so the parent's own attempt below cannot
    // come first. If the child dies early, the read returns 0 and the test stops here.
    ASSERT_EQ(::read(to_parent[0], &taken, 1), 1);
    EXPECT_EQ(taken, '1');

    EXPECT_FALSE(create_single_instance_mutex(name.c_str())) << "held by the child";

    ::close(to_child[1]);  // lets the child end
    // Waiting for the end of the child is what makes the next attempt valid, since its lock is
    // freed by its exit.
    ASSERT_TRUE(child.wait().exited);
    ::close(to_parent[0]);
    EXPECT_TRUE(create_single_instance_mutex(name.c_str())) << "freed when the holder ended";
}

TEST_F(single_instance_mutex, the_lock_is_a_file_in_the_runtime_folder_and_holds_across_network_namespaces) {
    // The slashes must not turn into sub-folders. The check on parent_path shows that the lock
    // file lies directly in the runtime folder.
    const std::string name = unique_lock_name("netns") + "/with/slashes";
    const std::string path = single_instance_lock_path(name.c_str());
    EXPECT_EQ(fs::path(path).parent_path(), runtime_.dir().path());
    ASSERT_TRUE(create_single_instance_mutex(name.c_str()));
    EXPECT_TRUE(fs::exists(path));
    // A copy started in a network namespace of its own is refused as well.
    const int code = run_in_child([&] {
        // An abstract Unix socket belongs to a network namespace, so a lock built on one would be
        // free again in here. A lock on a file is seen from both sides.
        if (::unshare(CLONE_NEWNET) != 0) return 77;
        return create_single_instance_mutex(name.c_str()) ? 1 : 0;
    });
    if (code == 77) GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(code, 0) << "a copy in another network namespace took the lock";
}

TEST(user_runtime_directory, a_runtime_folder_anyone_else_could_change_is_not_used) {
    runtime_folder_guard runtime;
    const std::string own = runtime.dir().str();
    EXPECT_EQ(get_user_runtime_directory(), own);
    // The fallback is named after the effective user id, so different users do not share one
    // folder.
    const std::string fallback = "/tmp/kesh-runtime-" + std::to_string(::geteuid());
    const std::string shared = (runtime.dir() / "shared").string();
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // The mode given to mkdir is reduced by the umask, so chmod is needed to make the folder
    // writable for everyone.
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string link = (runtime.dir() / "link").string();
    // The link leads to the private folder that was accepted above. It is refused for being a
    // link, not for what it points to.
    ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
    for (const std::string& bad : {shared, link, std::string("relative/folder"), std::string()}) {
        ::setenv("XDG_RUNTIME_DIR", bad.c_str(), 1);
        const std::string chosen = get_user_runtime_directory();
        EXPECT_EQ(chosen, fallback) << "XDG_RUNTIME_DIR=" << bad;
        struct stat info {};
        // lstat does not follow a link, so the check below shows that the fallback is a real
        // folder. The mask 077 covers all permissions of group and others, and none of them may be
        // set.
        ASSERT_EQ(::lstat(chosen.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 077, 0u);
    }
}

TEST_F(single_instance_mutex, one_of_several_racing_processes_wins) {
    const std::string name = unique_lock_name("race");
    // All racers are started before any answer is read, so their attempts can overlap. The lock
    // must be decided in one step for exactly one of them to get it.
    constexpr int racers = 6;
    int results[2];
    int release[2];
    ASSERT_EQ(::pipe(results), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::vector<test::child_process> children;
    for (int i = 0; i < racers; ++i) {
        const pid_t pid = test::fork_child();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(results[0]);
            ::close(release[1]);
            // A winner keeps running after its answer. If it ended at once its lock would be
            // freed, and a slower racer could take it too and be counted as a second winner.
            const char taken = create_single_instance_mutex(name.c_str()) ? '1' : '0';
            // The racer leaves through _exit, so the child_process objects copied into it from the
            // parent's vector are not destroyed there.
            if (::write(results[1], &taken, 1) != 1) ::_exit(2);
            char go = 0;
            (void)::read(release[0], &go, 1);  // hold until every racer has answered
            ::_exit(0);
        }
        children.emplace_back(pid);
    }
    ::close(results[1]);
    ::close(release[0]);
    int winners = 0;
    for (int i = 0; i < racers; ++i) {
        char taken = 0;
        // Each racer writes a single byte, so one read per racer collects all answers, in whatever
        // order they come. A racer that died early leads to an end of pipe instead of a hang, as
        // the parent has closed its write end.
        ASSERT_EQ(::read(results[0], &taken, 1), 1);
        winners += taken == '1';
    }
    ::close(release[1]);
    // The racers wait on the release pipe, whose last write end was closed just above. That wakes
    // all of them, and the waits here can finish.
    for (test::child_process& child : children) EXPECT_TRUE(child.wait().exited);
    ::close(results[0]);
    EXPECT_EQ(winners, 1);
}

TEST_F(single_instance_mutex, not_inherited_by_started_programs) {
    // A holder that starts another program and ends must not leave the lock
    // to that program.
    const std::string name = unique_lock_name("exec");
    // The process id must travel through a pipe, since a variable changed in the forked child does
    // not change in the test process.
    int sleeper_pid_pipe[2];
    ASSERT_EQ(::pipe(sleeper_pid_pipe), 0);
    const int rc = run_in_child([&] {
        ::close(sleeper_pid_pipe[0]);
        if (!create_single_instance_mutex(name.c_str())) return 1;
        // The fork copies the descriptor that holds the lock into the second process, which
        // outlives the first. What is tested is that the descriptor closes when that process
        // executes sleep.
        const pid_t sleeper = ::fork();
        if (sleeper == 0) {
            // Not on the test's output: the runner waits for whoever holds it.
            const int null_fd = ::open("/dev/null", O_WRONLY);
            if (null_fd >= 0) {
                ::dup2(null_fd, 1);
                ::dup2(null_fd, 2);
            }
            ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (::write(sleeper_pid_pipe[1], &sleeper, sizeof sleeper) != sizeof sleeper) return 2;
        return 0;
    });
    ::close(sleeper_pid_pipe[1]);
    pid_t sleeper = 0;
    // False when the child ended before it wrote the id, for instance because it could not take
    // the lock. The result is kept and asserted later, once the guard below exists.
    const bool got_pid = ::read(sleeper_pid_pipe[0], &sleeper, sizeof sleeper) == sizeof sleeper;
    ::close(sleeper_pid_pipe[0]);
    // The started program is no child of this process (its parent has ended):
    // it is killed on every way out of the test.
    struct kill_at_end {
        pid_t pid;
        ~kill_at_end() {
            // Just a positive id names a single process. With 0, kill would signal the whole
            // process group of the test, and with -1, which a failed fork returns, all processes
            // it may signal.
            if (pid > 0) ::kill(pid, SIGKILL);
        }
    } const sleeper_end{got_pid ? sleeper : 0};
    // The guard above is already in place, so a failed assertion that returns from here still ends
    // the started program.
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(got_pid);
    // Wait (bounded) until the started program runs, i.e. its exec is done.
    const std::string comm = "/proc/" + std::to_string(sleeper) + "/comm";
    // Up to 500 waits of 10 ms, about 5 seconds. Until the exec, the entry carries the name of the
    // test program, so "sleep" marks the switch.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(comm);
        std::string name;
        std::getline(in, name);
        if (name == "sleep") break;
        ::usleep(10000);
    }
    // The exec names the process before it has closed the inherited
    // descriptors, so the lock may still be held for a moment: retry for a
    // while, well short of the 30 s that an inherited lock would last.
    bool taken = false;
    // Another 5 seconds at most. An inherited lock would outlast both loops, as the started
    // program sleeps for 30 seconds, so success here means that the descriptor was closed.
    for (int i = 0; i < 500 && !taken; ++i) {
        taken = create_single_instance_mutex(name.c_str());
        if (!taken) ::usleep(10000);
    }
    EXPECT_TRUE(taken);
}

// ---------------------------------------------------------------------------
// Event log and the default application

TEST(event_log, writes_texts_as_data) {
    // Format directives in the message must be written as text, not interpreted.
    EXPECT_TRUE(win32::write_to_event_log("kesh-test", "100% done %s %n %x"));
    EXPECT_TRUE(win32::write_to_event_log("kesh-test", "failure", win32::event_log_error_type));
}

TEST(open_with_default_application, passes_the_path_as_one_argument_without_a_shell) {
    test::temp_dir tmp;
    const fs::path bin = tmp / "bin";
    fs::create_directory(bin);
    const fs::path record = tmp / "args";
    {
        // The script stands in front as xdg-open. It writes one argument per line to a temporary
        // name and then renames it, so once the record file exists it is complete. mv has a full
        // path because PATH will hold just this folder.
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << ".tmp'; done\n"
               << "/bin/mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
    }
    // The stream was closed at the end of the block above; Linux refuses to execute a file that is
    // still open for writing.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);

    const struct {
        // The texts hold characters that a shell would act on, and they must arrive unchanged. The
        // one exception is "-n", which gets "./" in front so that the program takes it as a file
        // and not as an option.
        std::string path;
        std::string received;
    } cases[] = {
        {"/tmp/log file.txt; touch " + (tmp / "pwned").string(), "/tmp/log file.txt; touch " + (tmp / "pwned").string()},
        {"$(touch " + (tmp / "pwned").string() + ")", "$(touch " + (tmp / "pwned").string() + ")"},
        {"-n", "./-n"},
    };
    scoped_env path_env("PATH", bin.c_str());
    for (const auto& c : cases) {
        // Removes the record of the previous case; otherwise the wait below would end at once and
        // read old arguments.
        fs::remove(record);
        // True means that the program was started, not that it has finished, which is why the
        // record has to be waited for.
        ASSERT_TRUE(open_with_default_application(c.path)) << c.path;
        // The fake program records its arguments; wait (bounded) for it.
        for (int i = 0; i < 500 && !fs::exists(record); ++i) ::usleep(10000);
        std::ifstream in(record);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // One argument gives exactly one line. A path split at its blanks would give several lines
        // and fail here.
        EXPECT_EQ(all, c.received + "\n") << c.path;
    }
    // Both texts contain a touch command for this file, so its absence shows that no shell ran
    // them.
    EXPECT_FALSE(fs::exists(tmp / "pwned"));
    EXPECT_FALSE(open_with_default_application(""));
}

TEST(open_with_default_application, missing_program_is_reported) {
    test::assert_recorder quiet;  // keeps the report out of the log files
    test::temp_dir tmp;
    // The folder is empty, so no xdg-open can be found. The failure has to reach the caller as
    // false and not get lost in the process that was to run the program.
    scoped_env path_env("PATH", tmp.str().c_str());
    EXPECT_FALSE(open_with_default_application("/tmp/x.txt"));
}

}  // namespace
}  // namespace kesh
