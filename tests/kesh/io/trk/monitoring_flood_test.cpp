// A station on the group floods the receiver with malformed device datagrams
// while another one keeps sending good ones. Runs inside a network namespace
// of its own (only loopback); without one it is skipped.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "fake_station.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "kesh/log_manager.h"
#include "kesh/throttle.h"
#include "support/netns.h"
#include "support/temp_dir.h"

namespace kesh::trk {
namespace {

using namespace std::chrono_literals;
using test::fake_station;
using test::wait_for;

bool loopback_lookup(unsigned, kesh::Socket::Adapter& out) {
    out = kesh::socket::make_loopback_adapter();
    return true;
}

// The number at the end of the label of device 7 ("good <n>"); -1 without one.
long good_label_number(merrow_monitoring_interface& m) {
    return m.read([&](const auto& s) -> long {
        auto it = s.devices_.find(7);
        if (it == s.devices_.end()) return -1;
        const std::string& label = it->second.user_data.value;
        if (!label.starts_with("good ")) return -1;
        return std::atol(label.c_str() + 5);
    });
}

TEST(monitoring_flood, malformed_datagrams_neither_flood_the_log_nor_crowd_out_good_ones) {
    KESH_REQUIRE_NETNS();
    kesh::reset_throttled_reports();
    // The log as the program has it: a writer thread appending to a file.
    kesh::test::temp_dir folder;
    kesh::log_manager_options o;
    o.use_directory = true;
    o.directory = folder.str();
    o.period_ms = 100;
    o.echo_to_stdout = false;
    o.computer_name = "receiver";
    o.network_factory = [](kesh::log_manager&) { return std::unique_ptr<kesh::log_network>(); };
    auto log = std::make_unique<kesh::log_manager>(std::move(o));
    kesh::log_manager* previous = kesh::log_manager::replace_instance(log.get());

    merrow_monitoring_interface m(false, {}, loopback_lookup);
    m.set_display_live(true);
    ASSERT_TRUE(m.start());

    // 140 elements without their closing tags: 140 failed checks a datagram.
    std::string hostile;
    while (hostile.size() + 10 <= max_datagram_size) hostile += "<mmi_cmd> ";
    std::atomic<bool> flooding{true};
    std::atomic<long> hostile_sent{0};
    // About 5,000 datagrams a second (700,000 failed checks): far more than
    // a receiver that logs each check can take, well within what one that
    // does not can, even in a sanitizer build. (Faster than the receiver can
    // read, the system drops datagrams of either station alike.)
    std::thread flood([&] {
        fake_station station;
        while (flooding.load()) {
            for (int i = 0; i < 50; ++i)
                if (station.send(hostile, test::data_port)) ++hostile_sent;
            std::this_thread::sleep_for(10ms);
        }
    });
    std::atomic<bool> sending{true};
    std::atomic<long> good_sent{0};
    std::thread good([&] {
        fake_station station;
        for (long n = 1; sending.load(); ++n) {
            if (station.send(test::hand_written_element(7, "good " + std::to_string(n)), test::data_port))
                good_sent = n;
            std::this_thread::sleep_for(2ms);
        }
    });

    std::size_t most_pending = 0;
    auto watch = [&](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            most_pending = std::max(most_pending, log->get_pending_count());
            std::this_thread::sleep_for(5ms);
        }
    };
    const auto flood_start = std::chrono::steady_clock::now();
    watch(1500ms);
    // Well into the flood, the good station's later datagrams still get in.
    const long mark = good_sent.load();
    EXPECT_TRUE(wait_for([&] { return good_label_number(m) >= mark; }, 10000ms))
        << "the receiver stopped taking the good station's datagrams (sent " << mark << ", last taken "
        << good_label_number(m) << ")";
    watch(500ms);
    flooding = false;
    flood.join();
    const auto flood_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - flood_start).count();
    sending = false;
    good.join();
    m.stop();

    const std::uint64_t received = m.datagrams_received();
    EXPECT_GT(hostile_sent.load(), 1000);
    EXPECT_GT(received, 1000u);
    log->stop_and_wait();
    kesh::log_manager::replace_instance(previous);

    // At most one record per 5 s window for all those datagrams.
    int reports = 0;
    for (const auto& r : log->get_messages())
        if (r.message.find("Msg: device datagram with 140 failed checks") != std::string::npos) ++reports;
    EXPECT_GE(reports, 1);
    EXPECT_LE(reports, flood_ms / malformed_datagram_window_ms + 1) << flood_ms << " ms of flood";
    EXPECT_LE(most_pending, 16u) << "records piled up for the writer";
    struct stat st {};
    ASSERT_EQ(::stat(log->get_log_file_path().c_str(), &st), 0);
    EXPECT_LT(st.st_size, 16 * 1024) << received << " datagrams taken";
}

}  // namespace
}  // namespace kesh::trk
