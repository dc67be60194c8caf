// One station on the group floods a receiver (the headless monitor tool, run
// as its own process so that its memory can be read from /proc): first with
// datagrams of the largest size that each carry one device with a new id and
// a label as long as the datagram allows, then with a mix of malformed
// datagrams and datagrams full of tiny records with new ids. Another station
// keeps five good devices going throughout. The receiver must stay within its
// table bounds and a modest amount of memory, keep listing the good devices,
// and give the memory back once the junk has expired. Runs inside a network
// namespace of its own (only loopback); without one it is skipped.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_station.h"
#include "kesh/config_singleton.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "monitor_tool.h"
#include "support/netns.h"
#include "support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESH_MEMORY_OF_SANITIZED_BUILD 1
#endif

namespace kesh::trk {
namespace {

using namespace std::chrono_literals;
using test::fake_station;
namespace fs = std::filesystem;

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when unreadable.
long status_kb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

// One report of the tool: the status line and the devices it listed.
struct tool_report {
    std::size_t held = 0;        // devices in the table
    std::size_t text_bytes = 0;  // bytes of their texts
    std::size_t listed = 0;      // devices passing the current group
    unsigned long long received = 0;  // datagrams received so far
    unsigned long long taken = 0;     // and taken
    std::vector<std::pair<int, std::string>> rows;  // id and label of the rows shown
};

// The complete reports in the tool's output so far.
std::vector<tool_report> read_reports(const fs::path& output) {
    std::vector<tool_report> out;
    std::istringstream in(kesh::test::read_file(output));
    std::string line;
    tool_report* current = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("send cycles/s:", 0) == 0) {
            const auto at = line.find("held: ");
            if (at == std::string::npos) continue;
            tool_report r;
            std::sscanf(line.c_str() + at, "held: %zu devices, %zu text bytes", &r.held, &r.text_bytes);
            if (const auto rec = line.find("received: "); rec != std::string::npos)
                r.received = std::strtoull(line.c_str() + rec + 10, nullptr, 10);
            if (const auto tk = line.find("taken: "); tk != std::string::npos)
                r.taken = std::strtoull(line.c_str() + tk + 7, nullptr, 10);
            out.push_back(r);
            current = &out.back();
        } else if (current != nullptr && line.rfind("devices: ", 0) == 0) {
            current->listed = std::strtoul(line.c_str() + 9, nullptr, 10);
        } else if (current != nullptr && !line.empty() && line[0] == ' ') {
            std::istringstream row(line);
            int id = 0;
            std::string word, number;
            if (row >> id >> word >> number && word == "good") current->rows.emplace_back(id, number);
        }
    }
    // The last one may still be being written.
    if (!out.empty()) out.pop_back();
    return out;
}

// The good station's datagram: devices 1 to 5, labelled "good <n>".
std::string good_datagram(long n) {
    std::string s;
    for (int id = 1; id <= 5; ++id) s += test::hand_written_element(id, "good " + std::to_string(n));
    return s;
}

// A datagram of the largest size with one device of the id whose label fills it.
std::string one_label_datagram(int id) {
    const std::string head = "<mmi_cmd>\n<cmd>\n<cmd_ci>\n" + std::to_string(id) + "\n</cmd_ci>\n<cmd_ud>\n";
    const std::string tail = "\n</cmd_ud>\n</cmd>\n\n</mmi_cmd>\n";
    return head + std::string(max_datagram_payload - head.size() - tail.size(), 'j') + tail;
}

// Malformed and junk datagrams of several kinds, new ids each time.
std::string junk_datagram(int kind, int& next_id) {
    std::string s;
    switch (kind % 6) {
        case 0:  // the largest datagram of tiny well-formed records
            while (s.size() < max_datagram_payload - 80) s += test::hand_written_element(next_id++);
            break;
        case 1:  // records whose closing tags are missing
            while (s.size() < max_datagram_payload - 80)
                s += "<mmi_cmd>\n<cmd>\n<cmd_ci>\n" + std::to_string(next_id++) + "\n<cmd_nr>\n3\n";
            break;
        case 2:  // values that do not parse, numbers out of range
            while (s.size() < max_datagram_payload - 200)
                s += "<mmi_cmd>\n<cmd>\n<cmd_ci>\nabc\n</cmd_ci>\n<cmd_ci>\n99999999999\n</cmd_ci>\n<cmd_ci>\n" +
                     std::to_string(next_id++) + "\n</cmd_ci>\n<cmd_mr>\nnan\n</cmd_mr>\n</cmd>\n\n</mmi_cmd>\n";
            break;
        case 3:  // a label that never closes, as long as the datagram allows
            s = "<mmi_cmd>\n<cmd>\n<cmd_ci>\n" + std::to_string(next_id++) + "\n</cmd_ci>\n<cmd_fgn>\n";
            s += std::string(max_datagram_payload - s.size(), 'g');
            break;
        case 4:  // bytes that are no text at all
            for (std::size_t i = 0; i < 30000; ++i) s += static_cast<char>((i * 131 + next_id) % 256);
            ++next_id;
            break;
        default:  // tags of the stored state and records nested in records
            while (s.size() < max_datagram_payload - 120)
                s += "<mmi>\n<mmi_cmd>\n<cmd>\n<cmd>\n<cmd_ci>\n" + std::to_string(next_id++) +
                     "\n</cmd_ci>\n<mmi_fd>\n</cmd>\n</mmi_cmd>\n";
            break;
    }
    return s.substr(0, max_datagram_payload);
}

TEST(receiver_flood, a_hostile_station_can_neither_fill_the_receivers_memory_nor_crowd_out_good_devices) {
    KESH_REQUIRE_NETNS();
    const fs::path tool = test::monitor_tool();
    if (tool.empty()) GTEST_SKIP() << "trk_monitor is not built beside the tests";
    kesh::test::temp_dir work;

    // A receiver without a filter group: each second it copies and counts the
    // whole table, as a panel does, and shows the first five rows, which are
    // the good devices (the junk has larger ids).
    const fs::path output = work / "output.txt";
    kesh::test::child_process receiver = test::start_monitor_tool(
        tool, work.path(), {"--mode", "receiver", "--rows", "5", "--seconds", "300"}, output, work / "errors.txt");
    ASSERT_TRUE(receiver);
    const pid_t pid = receiver.pid();

    std::atomic<bool> sending{true};
    std::thread good([&] {
        fake_station station;
        for (long n = 1; sending.load(); ++n) {
            station.send(good_datagram(n), test::data_port);
            std::this_thread::sleep_for(20ms);
        }
    });
    auto finish = [&] {
        sending = false;
        good.join();
        receiver.signal(SIGTERM);
        return test::wait_for_tool(receiver, 60s);
    };
    auto all_good_listed = [](const tool_report& r) {
        if (r.listed < 5 || r.rows.size() != 5) return false;
        for (int i = 0; i < 5; ++i)
            if (r.rows[static_cast<std::size_t>(i)].first != i + 1) return false;
        return true;
    };
    const bool started = test::wait_for(
        [&] {
            const auto reports = read_reports(output);
            return !reports.empty() && all_good_listed(reports.back());
        },
        30000ms);
    if (!started) {
        finish();
        FAIL() << "the receiver did not list the good devices: " << kesh::test::read_file(work / "errors.txt");
    }
    const std::size_t reports_before_flood = read_reports(output).size();
    const long baseline_kb = status_kb(pid, "VmRSS");

    // The flood, from a station of its own.
    long flood_datagrams = 0;
    const auto flood_start = std::chrono::steady_clock::now();
    {
        fake_station hostile;
        int next_id = 1000;
        // Sends for the span and then, when asked, on until the condition
        // holds (at most 30 s more).
        auto flood_for = [&](std::chrono::milliseconds span, auto make, auto until) {
            const auto end = std::chrono::steady_clock::now() + span;
            const auto limit = end + 30s;
            for (int i = 0;; ++i) {
                if (hostile.send(make(i), test::data_port)) ++flood_datagrams;
                if (i % 20 == 19) {
                    std::this_thread::sleep_for(10ms);  // about 2,000 datagrams a second
                    const auto now = std::chrono::steady_clock::now();
                    if (now >= end && (now >= limit || (i % 200 == 199 && until()))) break;
                }
            }
        };
        flood_for(5000ms, [&](int) { return one_label_datagram(next_id++); }, [] { return true; });
        // Longer than the expiry of the long labels, so that the devices of
        // tiny records take their room, until the table holds many of them
        // (a slow receiver takes longer to get there).
        flood_for(9000ms, [&](int i) { return junk_datagram(i, next_id); }, [&] {
            const auto reports = read_reports(output);
            return !reports.empty() &&
                   reports.back().held > static_cast<std::size_t>(default_monitoring_max_devices) / 2;
        });
    }
    const auto flood_end = std::chrono::steady_clock::now();
    EXPECT_GT(flood_datagrams, 1000);

    // The junk expires and the memory goes back to the system (a sanitizer
    // keeps freed memory aside for its checks, so there only the table is
    // looked at).
    [[maybe_unused]] const long settled_limit_kb = baseline_kb + 24 * 1024;
    const bool settled = test::wait_for(
        [&] {
            const auto reports = read_reports(output);
            if (reports.empty() || reports.back().held != 5) return false;
#ifndef KESH_MEMORY_OF_SANITIZED_BUILD
            if (status_kb(pid, "VmRSS") > settled_limit_kb) return false;
#endif
            return true;
        },
        // (A receiver slowed down by a sanitizer may still be working through
        // the datagrams queued for it when the flood stops.)
        120000ms);
    const auto settled_at = std::chrono::steady_clock::now();
    const long peak_kb = status_kb(pid, "VmHWM");
    const long settled_kb = status_kb(pid, "VmRSS");
    const auto settle_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - flood_end).count();
    EXPECT_EQ(finish(), 0);

    const std::vector<tool_report> reports = read_reports(output);
    ASSERT_GT(reports.size(), reports_before_flood);
    std::size_t most_held = 0, most_text_bytes = 0;
    std::string held_each_second;
    for (std::size_t i = reports_before_flood; i < reports.size(); ++i) {
        const tool_report& r = reports[i];
        held_each_second += " " + std::to_string(r.held) + "/" + std::to_string(r.text_bytes) + "/" +
                            std::to_string(r.received) + "/" + std::to_string(r.taken);
        EXPECT_TRUE(all_good_listed(r)) << "report " << i << " lists " << r.listed << " devices, " << r.rows.size()
                                        << " good rows";
        most_held = std::max(most_held, r.held);
        most_text_bytes = std::max(most_text_bytes, r.text_bytes);
    }
    EXPECT_LE(most_held, static_cast<std::size_t>(default_monitoring_max_devices));
    EXPECT_LE(most_text_bytes, static_cast<std::size_t>(default_monitoring_max_text_bytes));
    // The flood came near both bounds (the table is sampled once a second).
    EXPECT_GT(most_held, static_cast<std::size_t>(default_monitoring_max_devices) / 2) << held_each_second;
    EXPECT_GT(most_text_bytes, static_cast<std::size_t>(default_monitoring_max_text_bytes) * 9 / 10)
        << held_each_second;
    // The good devices kept updating: their labels moved on during the flood.
    const tool_report& first = reports[reports_before_flood];
    const tool_report& last = reports.back();
    ASSERT_FALSE(first.rows.empty());
    ASSERT_FALSE(last.rows.empty());
    EXPECT_GT(std::atol(last.rows[0].second.c_str()), std::atol(first.rows[0].second.c_str()));

    EXPECT_TRUE(settled) << "held " << last.held << " devices, " << settled_kb << " kB resident (before the flood "
                         << baseline_kb << " kB) " << settle_ms << " ms after the flood";
#ifndef KESH_MEMORY_OF_SANITIZED_BUILD
    // (A sanitizer's own bookkeeping makes the resident size meaningless.)
    EXPECT_LT(peak_kb, 200 * 1024) << "peak resident size";
#endif
    std::printf("flood: %ld datagrams in %lld ms; receiver: %ld kB before, peak %ld kB, %ld kB %lld ms after; "
                "most held %zu devices, %zu text bytes\n",
                flood_datagrams,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(flood_end - flood_start).count()),
                baseline_kb, peak_kb, settled_kb, static_cast<long long>(settle_ms), most_held, most_text_bytes);

    // The refusals were reported, throttled.
    const std::string log = test::log_text_in(work / "logs");
    int full_reports = 0;
    for (std::size_t p = log.find("the device table is full"); p != std::string::npos;
         p = log.find("the device table is full", p + 1))
        ++full_reports;
    EXPECT_GE(full_reports, 1);
    // (At most one a window while the receiver refused, which lasts as long as
    // it works through what was queued for it.)
    EXPECT_LE(full_reports, (settled_at - flood_start) / std::chrono::milliseconds(table_full_window_ms) + 2);
}

}  // namespace
}  // namespace kesh::trk
