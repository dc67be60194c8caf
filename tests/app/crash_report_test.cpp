/*
 * Checks how crash reports are named, what a report written on request holds, and what a dying
 * process leaves behind. A crash would take the test runner with it, so each crash_test case forks
 * a child that executes this same binary again, filtered down to crash_child.crashes_as_asked. The
 * kind of crash and the folder travel in two environment variables. The new process enters the
 * folder, installs the handler and only then crashes, since notes and reports are looked for in
 * that folder. The parent waits for the death, then compares the signal, the report's name and its
 * text with the crash_case.
 */
#include "app/crash_report.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "kesh/system/signal_stack.h"
#include "kesh/timing/date_time.h"
#include "support/temp_dir.h"

namespace kesh {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Names

// The handler's name for a moment, built from the C library's calendar.
std::string name_from_gmtime(std::time_t t) {
    // The error text cannot equal a report name, so a failed conversion shows up as a mismatch in
    // the comparing test.
    std::tm fields{};
    if (::gmtime_r(&t, &fields) == nullptr) return "gmtime_r failed";
    char text[96];
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted: time 0 has 70 and 0, which
    // print as 1970 and 1. Plain %d leaves single digits unpadded. Six ints of at most 11
    // characters plus the fixed text need at most 88 bytes, so 96 holds any result.
    std::snprintf(text, sizeof(text), "zamo_report_%d_%d_%d_%d_%d_%d.dmp", fields.tm_year + 1900, fields.tm_mon + 1,
                  fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

// Takes the month as 1 to 12 and reads the fields as UTC. timegm ignores the machine's time zone,
// where mktime would shift the result by it and the fixed names expected below would depend on
// where the test runs. Dates before 1970 give negative values.
std::time_t utc_seconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return ::timegm(&fields);
}

TEST(crash_report_name, follows_gmtime_across_leap_days_and_century_years) {
    // Two days either side of the end of February, in leap years (2024, the
    // 400-year 2000) and in years without 29 February (2023, 2100, 1900, the
    // last before the epoch).
    for (int year : {2024, 2000, 2023, 2100, 1900, 1972, 1970}) {
        const std::time_t from = utc_seconds(year, 2, 27, 0, 0, 0);
        const std::time_t to = utc_seconds(year, 3, 2, 0, 0, 0);
        // 599 is ten minutes less one second, so the seconds move too: 00:00:00, 00:09:59,
        // 00:19:58. A leap year spans four days here and takes 577 steps, other years three days
        // and 433 steps.
        for (std::time_t t = from; t <= to; t += 599) {  // a step that walks through every minute value
            ASSERT_EQ(crash_report_name(t), name_from_gmtime(t)) << "at " << static_cast<long long>(t);
        }
        // The coarse steps can jump over midnight, so the seconds around it are tried one by one.
        // From 28 February 23:59:59 one second more is 29 February in a leap year and 1 March
        // otherwise; from 1 March 00:00:00 one second less checks the way back.
        for (std::time_t t : {utc_seconds(year, 2, 28, 23, 59, 59), utc_seconds(year, 3, 1, 0, 0, 0)}) {
            for (std::time_t d = -1; d <= 1; ++d) ASSERT_EQ(crash_report_name(t + d), name_from_gmtime(t + d));
        }
    }
}

TEST(crash_report_name, plain_numbers_without_leading_zeros) {
    EXPECT_EQ(crash_report_name(utc_seconds(2025, 3, 7, 9, 5, 3)), "zamo_report_2025_3_7_9_5_3.dmp");
    EXPECT_EQ(crash_report_name(utc_seconds(2025, 12, 31, 23, 59, 59)), "zamo_report_2025_12_31_23_59_59.dmp");
    EXPECT_EQ(crash_report_name(utc_seconds(2024, 2, 29, 0, 0, 0)), "zamo_report_2024_2_29_0_0_0.dmp");
    EXPECT_EQ(crash_report_name(0), "zamo_report_1970_1_1_0_0_0.dmp");
    // Negative times must round down to the day before. Plain integer division gives -1 / 86400 =
    // 0, which would keep the day at 1 January 1970.
    EXPECT_EQ(crash_report_name(-1), "zamo_report_1969_12_31_23_59_59.dmp");

    // A buffer too small for the whole name gets nothing rather than a part.
    char small[16] = "unchanged";
    EXPECT_EQ(format_crash_report_name(small, sizeof(small), 0), 0u);
    EXPECT_STREQ(small, "");
    // The name for time 0 has 30 characters, so with its terminator it takes 31 of these 32 bytes.
    // The returned length leaves the terminator out.
    char exact[32];
    EXPECT_EQ(format_crash_report_name(exact, sizeof(exact), 0), std::string("zamo_report_1970_1_1_0_0_0.dmp").size());
}

TEST(crash_report_name, default_name_of_the_dump_writer_pads_to_two_digits) {
    // The fourth and last arguments (5 and 0 here, 2 and 999 below) leave no trace in the name.
    // Unlike crash_report_name, this form pads: month 3 becomes 03.
    EXPECT_EQ(default_minidump_name(date_time(2025, 3, 7, 5, 10, 5, 3, 0)), "zamo_report_2025-03-07_10h05m03s.dmp");
    EXPECT_EQ(default_minidump_name(date_time(2024, 12, 31, 2, 23, 59, 59, 999)),
              "zamo_report_2024-12-31_23h59m59s.dmp");
}

// ---------------------------------------------------------------------------
// Reports written on request

std::vector<std::string> reports_in(const fs::path& folder) {
    // A folder that cannot be opened yields an empty list through ec instead of an exception. The
    // order of the names is unspecified, so callers check that there is exactly one before using
    // names[0]. Other files, such as crashing_threads, are filtered out.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("zamo_report_") && name.ends_with(".dmp")) names.push_back(name);
    }
    return names;
}

// Needles that begin and end with a newline match whole lines only. The first line of a report has
// no newline before it, which is why the tests check it with rfind(..., 0), a match at position 0
// or nowhere.
bool contains(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

TEST(write_minidump, writes_the_calling_thread_without_a_fault) {
    test::temp_dir dir;
    const std::string path = (dir / "dump.dmp").string();
    ASSERT_EQ(write_minidump(path, false, minidump_normal, nullptr), 0);
    const std::string text = test::read_file(path);
    EXPECT_EQ(text.rfind("Zamo crash report\n", 0), 0u);
    EXPECT_TRUE(contains(text, "\nsignal: none\n"));
    EXPECT_TRUE(contains(text, "\nthread id: " + std::to_string(::syscall(SYS_gettid)) + "\n"));
    EXPECT_TRUE(contains(text, "\nbacktrace:\n  #0 "));
    EXPECT_TRUE(contains(text, "\nmemory map:\n"));
    EXPECT_TRUE(contains(text, "[stack]"));

    // Writing again replaces the file.
    ASSERT_TRUE(test::write_file(path, std::string(1 << 20, 'x')));
    ASSERT_EQ(write_minidump(path, false, minidump_normal, nullptr), 0);
    // A report shorter than the 1 MiB of filler would leave a tail of x behind if the file were
    // not truncated. The search is for 21 in a row because a single x also occurs in ordinary
    // report text, as in 0x.
    EXPECT_EQ(test::read_file(path).find('x' + std::string(20, 'x')), std::string::npos);
}

TEST(write_minidump, reports_a_file_that_cannot_be_created_as_a_system_error_code) {
    test::temp_dir dir;
    const std::string path = (dir / "missing" / "dump.dmp").string();
    // ENOENT is 2, so the expected value is 0x80070002, which is negative as an int.
    EXPECT_EQ(write_minidump(path, false, minidump_normal, nullptr), static_cast<int>(0x80070000u | ENOENT));
    EXPECT_FALSE(fs::exists(path));
}

TEST(write_minidump, transform_adds_the_byte_to_every_byte) {
    test::temp_dir dir;
    const std::string path = (dir / "dump.dmp").string();
    ASSERT_EQ(write_minidump(path, true, minidump_normal, nullptr), 0);
    std::string text = test::read_file(path);
    ASSERT_FALSE(text.empty());
    // The subtraction undoes the transform modulo 256, so bytes that wrapped past 255 come back as
    // well.
    for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) - minidump_transform_byte);
    EXPECT_EQ(text.rfind("Zamo crash report\n", 0), 0u);
    EXPECT_TRUE(contains(text, "\nmemory map:\n"));
}

TEST(write_minidump, an_empty_name_uses_the_local_time_in_the_working_directory) {
    test::temp_dir dir;
    const fs::path previous = fs::current_path();
    // The working directory belongs to the whole process. It is put back before the first ASSERT,
    // because a failed ASSERT returns at once and would leave later tests in the temporary folder.
    fs::current_path(dir.path());
    const date_time before = date_time::now();
    const int result = write_minidump("", false, minidump_normal, nullptr);
    const date_time after = date_time::now();
    fs::current_path(previous);
    ASSERT_EQ(result, 0);
    const auto names = reports_in(dir.path());
    ASSERT_EQ(names.size(), 1u);
    // The name has a resolution of one second and the clock may tick during the call, so the time
    // before and the time after are both accepted.
    EXPECT_TRUE(names[0] == default_minidump_name(before) || names[0] == default_minidump_name(after)) << names[0];
}

// ---------------------------------------------------------------------------
// Crashes, each in a child process of its own

// Pointers the compiler cannot see through, so the faults really happen.
int* volatile null_target = nullptr;
// The depth starts at 0 and grows, so it does not meet -1 before the stack runs out. Being
// volatile, the value cannot be assumed by the compiler, which must keep a possible end to the
// recursion.
volatile int recursion_end = -1;

// Without no_sanitize, the sanitizers' own checks could report the null write before the plain
// fault happens. noinline keeps the access inside the function that carries the attribute.
__attribute__((noinline, no_sanitize("address", "undefined"))) void write_through_null() { *null_target = 42; }

__attribute__((noinline, no_sanitize("address", "undefined"))) int recurse(int depth) {
    // Large frames use up the stack quickly: 8 MiB is gone after about 4,000 calls. At 2048 bytes
    // a frame is still smaller than a 4096-byte page, so it does not step over a guard page.
    volatile char frame[2048];
    frame[0] = static_cast<char>(depth);
    if (depth == recursion_end) return 0;
    // Adding frame[0] after the call keeps this from being a tail call, which could reuse one
    // frame and never overflow.
    return recurse(depth + 1) + frame[0];
}

// Notes the system id of the thread about to crash beside the report.
void note_crashing_thread() {
    const std::string id = std::to_string(::syscall(SYS_gettid)) + "\n";
    // The relative path puts the file into the current folder, so the caller must have changed
    // directory first. O_APPEND keeps the lines of several threads from overwriting each other.
    const int fd = ::open("crashing_threads", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, id.data(), id.size()) < 0) {
    }
    ::close(fd);
}

// The value crosses to the new process as a decimal number. Both sides run the same binary, so the
// numbering agrees.
enum class crash_kind { null_write, abort_call, uncaught_exception, worker_stack_overflow, four_threads_at_once };

struct crash_case {
    const char* name;
    crash_kind kind;
    int signal_number;
    std::vector<std::string> expected_lines;  // whole lines the report must hold
};

// Returning from here means that nothing crashed; the caller then exits with 92.
void crash(crash_kind kind) {
    switch (kind) {
        case crash_kind::null_write:
            note_crashing_thread();
            write_through_null();
            break;
        case crash_kind::abort_call:
            note_crashing_thread();
            std::abort();
        case crash_kind::uncaught_exception: {
            // An exception that leaves a thread's function calls std::terminate, which by default
            // aborts, so this case ends in SIGABRT.
            std::thread worker([] {
                install_thread_signal_stack();
                note_crashing_thread();
                throw std::runtime_error("the sync thread lost its socket");
            });
            worker.join();
            break;
        }
        case crash_kind::worker_stack_overflow: {
            std::thread worker([] {
                // An alternate signal stack belongs to one thread and is not inherited by new
                // ones. Once the recursion has used up the normal stack, a handler can only run on
                // this one.
                install_thread_signal_stack();
                note_crashing_thread();
                recurse(0);
            });
            worker.join();
            break;
        }
        case crash_kind::four_threads_at_once: {
            std::atomic<int> ready{0};
            std::vector<std::thread> workers;
            for (int i = 0; i < 4; ++i) {
                workers.emplace_back([&ready] {
                    install_thread_signal_stack();
                    note_crashing_thread();
                    ready.fetch_add(1);
                    // Holds the threads until all four have noted their ids, so that they fault
                    // nearly together and the list is complete before the first fault.
                    while (ready.load() < 4) {
                    }
                    write_through_null();
                });
            }
            for (auto& w : workers) w.join();
            break;
        }
    }
}

// Each crash happens in a process of its own: a fresh run of this test binary
// that runs only crash_child.crashes_as_asked, told what to do by these
// variables. (A forked copy of the test process would carry what earlier tests
// left behind; under ThreadSanitizer, a thread started in a child forked from
// a process that had run threads fails with "dup thread with used id".)
constexpr const char* crash_kind_variable = "KESH_CRASH_TEST_KIND";
constexpr const char* crash_folder_variable = "KESH_CRASH_TEST_FOLDER";

TEST(crash_child, crashes_as_asked) {
    const char* kind = std::getenv(crash_kind_variable);
    const char* folder = std::getenv(crash_folder_variable);
    // An ordinary run of the whole binary reaches this test too, without the variables, and must
    // not crash.
    if (kind == nullptr || folder == nullptr) GTEST_SKIP() << "the crashing process of crash_test";
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);  // no core file
    // The codes 90 to 93 tell which step failed, and the parent prints the code when the child did
    // not die by a signal. _Exit ends the process without running exit handlers.
    if (::chdir(folder) != 0) std::_Exit(90);
    if (!install_crash_handler()) std::_Exit(91);
    crash(static_cast<crash_kind>(std::atoi(kind)));
    std::_Exit(92);  // still alive
}

class crash_test : public ::testing::TestWithParam<crash_case> {};

TEST_P(crash_test, leaves_exactly_one_report_and_dies_by_the_signal) {
    const crash_case& c = GetParam();
    test::temp_dir dir;
    const std::string folder = dir.str();
    std::error_code ec;
    // Resolved before the fork, since the path serves twice: to start the new run and to find the
    // program in the report's memory map.
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec) << ec.message();
    const std::time_t started = std::time(nullptr);
    const test::child_result result = test::run_child([&] {
        ::setenv(crash_kind_variable, std::to_string(static_cast<int>(c.kind)).c_str(), 1);
        ::setenv(crash_folder_variable, folder.c_str(), 1);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
        ::execl(self.c_str(), self.c_str(), "--gtest_filter=crash_child.crashes_as_asked", static_cast<char*>(nullptr));
        // Reached only when execl fails; it becomes the child's exit code.
        return 93;
    });
    const std::time_t ended = std::time(nullptr);

    ASSERT_TRUE(result.finished);
    ASSERT_TRUE(result.signalled) << "exit code " << result.exit_code;
    EXPECT_EQ(result.signal_number, c.signal_number);

    const auto names = reports_in(dir.path());
    // One report is required even when four threads crash at once.
    ASSERT_EQ(names.size(), 1u);
    // The report is named after the time of the crash. A virtual machine's clock can be stepped
    // while the child runs, so the window around it has a margin of two minutes each way.
    constexpr std::time_t clock_step_margin = 120;
    bool name_in_window = false;
    // Tries each second of the window. A run of one second gives 242 candidate names.
    for (std::time_t t = started - clock_step_margin; t <= ended + clock_step_margin; ++t)
        name_in_window = name_in_window || names[0] == crash_report_name(t);
    EXPECT_TRUE(name_in_window) << names[0];

    const std::string text = test::read_file(dir / names[0]);
    EXPECT_EQ(text.rfind("Zamo crash report\n", 0), 0u);
    for (const std::string& line : c.expected_lines) EXPECT_TRUE(contains(text, "\n" + line + "\n")) << line;

    // The thread that crashed (one of them, when several did).
    std::vector<std::string> threads;
    {
        std::string ids = test::read_file(dir / "crashing_threads");
        std::size_t start = 0;
        // Takes only pieces that end in a newline: "12\n34\n" gives 12 and 34, and an unfinished
        // last line is dropped.
        for (std::size_t end; (end = ids.find('\n', start)) != std::string::npos; start = end + 1)
            threads.push_back(ids.substr(start, end - start));
    }
    ASSERT_FALSE(threads.empty());
    bool thread_named = false;
    for (const auto& id : threads) thread_named = thread_named || contains(text, "\nthread id: " + id + "\n");
    EXPECT_TRUE(thread_named);

#if defined(__x86_64__)
    EXPECT_TRUE(contains(text, "\nregisters:\n  rax     0x"));
    EXPECT_TRUE(contains(text, "  rip     0x"));
#elif defined(__aarch64__)
    EXPECT_TRUE(contains(text, "\nregisters:\n  x0      0x"));
    EXPECT_TRUE(contains(text, "  pc      0x"));
#endif
    EXPECT_TRUE(contains(text, "\nbacktrace:\n  #0   0x"));
    EXPECT_TRUE(contains(text, "\n  #3   0x"));  // the handler's frames and then the program's
    EXPECT_TRUE(contains(text, "\nmemory map:\n"));
    EXPECT_TRUE(contains(text, "[stack]"));
    EXPECT_TRUE(contains(text, self)) << "the program's own mapping";
}

// abort sends the signal to its own thread, hence the code SI_TKILL. The stack overflow case
// expects no address, because that depends on where the worker's stack lies. The names become part
// of the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    crashes, crash_test,
    ::testing::Values(
        crash_case{"null_write", crash_kind::null_write, SIGSEGV,
                   {"signal: 11 (SIGSEGV)", "code: 1 (SEGV_MAPERR)", "address: 0x0000000000000000"}},
        crash_case{"abort", crash_kind::abort_call, SIGABRT, {"signal: 6 (SIGABRT)", "code: -6 (SI_TKILL)"}},
        crash_case{"uncaught_exception", crash_kind::uncaught_exception, SIGABRT,
                   {"signal: 6 (SIGABRT)",
                    "reason: uncaught exception of type std::runtime_error: the sync thread lost its socket"}},
        crash_case{"worker_stack_overflow", crash_kind::worker_stack_overflow, SIGSEGV, {"signal: 11 (SIGSEGV)"}},
        crash_case{"four_threads_at_once", crash_kind::four_threads_at_once, SIGSEGV,
                   {"signal: 11 (SIGSEGV)", "address: 0x0000000000000000"}}),
    [](const ::testing::TestParamInfo<crash_case>& info) { return std::string(info.param.name); });

TEST(crash_handler, an_abort_names_the_sending_process_instead_of_an_address) {
    test::temp_dir dir;
    const std::string folder = dir.str();
    test::child_process child = test::start_child([&] {
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        if (::chdir(folder.c_str()) != 0) return 90;
        install_crash_handler();
        std::abort();
    });
    ASSERT_TRUE(child);
    const pid_t child_pid = child.pid();
    const test::child_result result = child.wait();
    ASSERT_TRUE(result.signalled);
    EXPECT_EQ(result.signal_number, SIGABRT);
    const auto names = reports_in(dir.path());
    ASSERT_EQ(names.size(), 1u);
    const std::string text = test::read_file(dir / names[0]);
    // The child aborts itself, so the sender named here is the child's own process id, the same
    // number as in the process id line.
    EXPECT_TRUE(contains(text, "\naddress: none (sent by process " + std::to_string(child_pid) + ")\n"));
    EXPECT_TRUE(contains(text, "\nprocess id: " + std::to_string(child_pid) + "\n"));
}

}  // namespace
}  // namespace kesh
