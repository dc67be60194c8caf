// A receiver's table converges to what its transmitters hold after lost or
// reordered datagrams, a gap and lost requests: the transmitter sends the
// whole record of every device once per round, a slice per cycle, and the
// receiver asks again after a silence and while it holds devices of which it
// heard only some fields.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_station.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "support/netns.h"

namespace kesh::trk {
namespace {

using namespace std::chrono_literals;
using test::fake_station;
using test::hand_written_element;
using test::whole_element;
using test::wait_for;

bool loopback_lookup(unsigned, kesh::Socket::Adapter& out) {
    out = kesh::socket::make_loopback_adapter();
    return true;
}

// The elements of a datagram: id and whether it carries the label (which
// every whole record does and an unchanged device's record does not).
std::vector<std::pair<int, bool>> elements_of(const std::string& datagram) {
    std::vector<std::pair<int, bool>> out;
    const std::string open = "<mmi_cmd>";
    for (std::size_t p = datagram.find(open); p != std::string::npos;) {
        const std::size_t next = datagram.find(open, p + open.size());
        const std::string element = datagram.substr(p, next == std::string::npos ? std::string::npos : next - p);
        const std::size_t id_at = element.find("<cmd_ci>\n");
        if (id_at != std::string::npos) {
            out.emplace_back(std::stoi(element.substr(id_at + 9)), element.find("<cmd_ud>") != std::string::npos);
        }
        p = next;
    }
    return out;
}

TEST(transmitter_refresh, every_device_goes_whole_once_per_round_a_slice_per_cycle) {
    KESH_REQUIRE_NETNS();
    fake_station listener;
    ASSERT_TRUE(listener.listen(test::data_port));
    // A clock that stands still: the sync thread never finds a cycle due, the
    // test runs each cycle itself.
    merrow_monitoring_interface m(false, [] { return std::int64_t{0}; }, loopback_lookup);
    constexpr int devices = 40;
    m.set_mode(monitoring_mode::transmitter);
    m.update([&](auto& s) {
        s.send_period_ = 50;  // 20 cycles a round: 2 whole records a cycle
        for (int id = 1; id <= devices; ++id) {
            strell_monitoring_data d;
            d.id = {id};
            d.user_data = {"Unit " + std::to_string(id)};
            d.set_all_changed(false);
            s.devices_[id] = d;
        }
    });
    ASSERT_TRUE(m.start());

    // Each cycle: every id, and the whole records of the next two devices.
    std::map<int, int> whole_count;
    for (int cycle = 0; cycle < 21; ++cycle) {
        m.send_cycle();
        int ids = 0;
        std::vector<int> whole;
        while (ids < devices) {
            auto datagram = listener.receive(2000ms);
            ASSERT_TRUE(datagram.has_value()) << "cycle " << cycle;
            for (auto [id, carries_label] : elements_of(*datagram)) {
                ++ids;
                if (carries_label) whole.push_back(id);
            }
        }
        EXPECT_EQ(ids, devices);
        const int first = 1 + (2 * cycle) % devices;
        EXPECT_EQ(whole, (std::vector<int>{first, first + 1})) << "cycle " << cycle;
        for (int id : whole) ++whole_count[id];
    }
    // The round is over after 20 cycles; the 21st begins the next one.
    for (int id = 1; id <= devices; ++id) EXPECT_EQ(whole_count[id], id <= 2 ? 2 : 1) << "device " << id;
    m.stop();
}

class receiver_requests : public ::testing::Test {
protected:
    void SetUp() override {
        KESH_REQUIRE_NETNS();
        // The stations' sockets are made once the process is in its namespace.
        requests_ = std::make_unique<fake_station>();
        transmitter_ = std::make_unique<fake_station>();
        ASSERT_TRUE(requests_->listen(test::request_port));
        monitor_ = std::make_unique<merrow_monitoring_interface>(false, [this] { return clock_.load(); },
                                                                 loopback_lookup);
        monitor_->set_request_clock([this] { return clock_.load(); });
        monitor_->set_display_live(true);
        ASSERT_TRUE(monitor_->start());
    }
    void TearDown() override {
        if (monitor_) monitor_->stop();
    }

    // Sends the datagram at the clock's time and waits until it is taken;
    // returns whether a request came for it.
    bool send_at(std::int64_t t, const std::string& datagram) {
        clock_ = t;
        const auto taken = monitor_->datagrams_taken();
        EXPECT_TRUE(transmitter_->send(datagram, test::data_port));
        EXPECT_TRUE(wait_for([&] { return monitor_->datagrams_taken() > taken; }));
        bool asked = false;
        while (auto r = requests_->receive(asked ? 0ms : 100ms)) {
            EXPECT_EQ(*r, "request_all_data");
            asked = true;
        }
        return asked;
    }

    std::string label_of(int id) {
        return monitor_->read([&](const auto& s) {
            auto it = s.devices_.find(id);
            return it == s.devices_.end() ? "(none)" : it->second.user_data.value;
        });
    }

    std::atomic<std::int64_t> clock_{100};
    std::unique_ptr<fake_station> requests_;
    std::unique_ptr<fake_station> transmitter_;
    std::unique_ptr<merrow_monitoring_interface> monitor_;
};

TEST_F(receiver_requests, ask_again_while_a_device_is_held_without_its_whole_record) {
    // The first datagram is asked for (the receiver's start); its request is
    // taken as lost: the device stays held with default values.
    EXPECT_TRUE(send_at(100, hand_written_element(7)));
    EXPECT_EQ(label_of(7), "Label");
    // Within the interval nothing more is asked; past it the request goes
    // again, and again a second later while the whole record is missing.
    EXPECT_FALSE(send_at(700, hand_written_element(7)));
    EXPECT_TRUE(send_at(1300, hand_written_element(7)));
    EXPECT_FALSE(send_at(1900, hand_written_element(7)));
    EXPECT_TRUE(send_at(2400, hand_written_element(7)));
    // The whole record ends it.
    EXPECT_FALSE(send_at(3000, whole_element(7, "Maple")));
    EXPECT_EQ(label_of(7), "Maple");
    EXPECT_FALSE(send_at(3600, hand_written_element(7)));
    EXPECT_FALSE(send_at(4200, hand_written_element(7)));
    // A held device's partial record asks for nothing.
    EXPECT_FALSE(send_at(4800, hand_written_element(7, "Birch")));
    EXPECT_EQ(label_of(7), "Birch");
}

TEST_F(receiver_requests, a_device_that_went_away_is_no_longer_waited_for) {
    EXPECT_TRUE(send_at(100, hand_written_element(7) + hand_written_element(8)));
    EXPECT_FALSE(send_at(700, whole_element(7, "Maple") + hand_written_element(8)));
    // Device 8 is not heard any more; after it expired (5 s unheard), the
    // whole device 7 needs no request.
    EXPECT_TRUE(send_at(1300, whole_element(7, "Maple")));  // 8 is still held without its record
    EXPECT_FALSE(send_at(1900, whole_element(7, "Maple")));
    for (std::int64_t t = 2500; t <= 6700; t += 600) send_at(t, whole_element(7, "Maple"));
    EXPECT_EQ(label_of(8), "(none)");
    EXPECT_FALSE(send_at(7300, whole_element(7, "Maple")));
    EXPECT_FALSE(send_at(7900, hand_written_element(7)));
}

TEST_F(receiver_requests, a_silence_is_followed_by_a_request) {
    EXPECT_TRUE(send_at(100, whole_element(7, "Maple")));
    EXPECT_FALSE(send_at(1100, hand_written_element(7)));  // a second: no silence yet
    // Longer than the silence: the devices may have changed unheard.
    EXPECT_TRUE(send_at(2102, hand_written_element(7)));
    EXPECT_FALSE(send_at(2600, hand_written_element(7)));
}

}  // namespace
}  // namespace kesh::trk
