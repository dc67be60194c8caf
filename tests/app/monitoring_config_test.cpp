#include "app/monitoring_config.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "kesh/io/trk/merrow_monitoring_data.h"
#include "support/log_capture.h"
#include "support/netns.h"
#include "support/temp_dir.h"

// Nothing here starts monitoring except the tests marked as running in a
// network namespace of their own.

namespace kesh {
namespace {

namespace fs = std::filesystem;
using trk::merrow_monitoring_interface;
using trk::monitoring_state;
using trk::search_filter_data;
using trk::strell_monitoring_data;

bool loopback_lookup(unsigned, kesh::Socket::Adapter& out) {
    out = kesh::socket::make_loopback_adapter();
    return true;
}

std::unique_ptr<merrow_monitoring_interface> make_monitor(int mode) {
    auto m = std::make_unique<merrow_monitoring_interface>(false, merrow_monitoring_interface::clock_fn{},
                                                           loopback_lookup);
    m->mode_ = mode;
    return m;
}

strell_monitoring_data device(int id, const std::string& label, int cameras) {
    strell_monitoring_data d;
    d.id = {id};
    d.user_data = {label};
    d.camera_count = {cameras};
    d.residual = {0.002 * id};
    d.signal_strength = {0.75};
    return d;
}

// Three devices, two filter groups and thresholds that differ from the defaults.
void fill(merrow_monitoring_interface& m) {
    std::lock_guard<std::recursive_mutex> lock(m.mutex_);
    for (int id : {3, 17, 250}) m.devices_[id] = device(id, "Unit " + std::to_string(id), id % 7);
    m.filter_groups_ = {search_filter_data("Stage", "1-20"), search_filter_data("Crew", "100-300, Unit")};
    m.current_filter_ = 1;
    m.camera_min_count_ = 5;
    m.max_residual_ = 0.02;
    m.send_period_ = 40;
}

std::size_t device_count(merrow_monitoring_interface& m) {
    std::lock_guard<std::recursive_mutex> lock(m.mutex_);
    return m.devices_.size();
}

monitoring_state read_file_state(const fs::path& path) {
    std::istringstream in(test::read_file(path));
    monitoring_state st;
    EXPECT_EQ(trk::read_state(in, st), trk::state_read_result::complete) << path;
    return st;
}

class monitoring_config_test : public ::testing::Test {
protected:
    test::temp_dir dir_;
    std::string path_ = (dir_ / monitoring_config_file_name).string();
};

TEST_F(monitoring_config_test, receiver_mode_stores_no_devices_and_empties_the_table) {
    test::log_capture log;
    auto m = make_monitor(1);
    fill(*m);
    ASSERT_TRUE(save_config(*m, path_));
    EXPECT_EQ(device_count(*m), 0u);

    const monitoring_state stored = read_file_state(path_);
    EXPECT_TRUE(stored.devices.empty());
    EXPECT_EQ(stored.mode, 1);
    EXPECT_EQ(stored.filter_groups.size(), 2u);
    EXPECT_EQ(stored.current_filter, 1);
    EXPECT_EQ(stored.camera_min_count, 5);
    EXPECT_EQ(stored.send_period, 40);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    EXPECT_EQ(log.count("", log_level_error), 0);
}

TEST_F(monitoring_config_test, transmission_mode_keeps_its_devices_in_memory_and_on_disk) {
    auto m = make_monitor(0);
    fill(*m);
    const std::string before = trk::state_text(m->get_state());
    ASSERT_TRUE(save_config(*m, path_));
    EXPECT_EQ(device_count(*m), 3u);
    EXPECT_EQ(test::read_file(path_), before);

    // A restart reads them back, and a second save keeps them still.
    auto restarted = make_monitor(1);
    ASSERT_TRUE(load_config(*restarted, path_));
    EXPECT_EQ(restarted->mode_.load(), 0);
    EXPECT_EQ(trk::state_text(restarted->get_state()), before);
    ASSERT_TRUE(save_config(*restarted, path_));
    EXPECT_EQ(device_count(*restarted), 3u);
    EXPECT_EQ(read_file_state(path_).devices.size(), 3u);
}

TEST_F(monitoring_config_test, a_save_replaces_the_whole_file) {
    auto m = make_monitor(1);
    fill(*m);
    ASSERT_TRUE(save_config(*m, path_));
    {
        std::lock_guard<std::recursive_mutex> lock(m->mutex_);
        m->filter_groups_.resize(1);
        m->current_filter_ = 0;
    }
    ASSERT_TRUE(save_config(*m, path_));
    EXPECT_EQ(test::read_file(path_), trk::state_text(m->get_state()));
    EXPECT_EQ(read_file_state(path_).filter_groups.size(), 1u);
}

TEST_F(monitoring_config_test, a_missing_file_leaves_the_defaults) {
    test::log_capture log;
    auto m = make_monitor(1);
    const std::string defaults = trk::state_text(m->get_state());
    EXPECT_FALSE(load_config(*m, (dir_ / "absent.config").string()));
    EXPECT_EQ(trk::state_text(m->get_state()), defaults);
    EXPECT_FALSE(m->running_.load());
    EXPECT_EQ(log.count("", log_level_warning) + log.count("", log_level_error), 0);
}

TEST_F(monitoring_config_test, a_file_without_a_stored_state_changes_nothing) {
    auto m = make_monitor(1);
    const std::string defaults = trk::state_text(m->get_state());
    ASSERT_TRUE(test::write_file(path_, "not a state\n"));
    EXPECT_FALSE(load_config(*m, path_));
    EXPECT_EQ(trk::state_text(m->get_state()), defaults);
}

TEST_F(monitoring_config_test, windows_line_ends_read_like_plain_ones) {
    auto m = make_monitor(0);
    fill(*m);
    const std::string text = trk::state_text(m->get_state());
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    ASSERT_TRUE(test::write_file(path_, crlf));
    auto loaded = make_monitor(1);
    ASSERT_TRUE(load_config(*loaded, path_));
    EXPECT_EQ(trk::state_text(loaded->get_state()), text);
}

// ---------------------------------------------------------------------------
// Failed saves keep the old file

// Runs the check in a child process (a private mount namespace cannot be
// entered by a process that may have threads). The child reports what went
// wrong through its exit code: 0 for a pass, 77 for "cannot be set up here".
enum class blocked_folder { read_only, full };

int save_into_blocked_folder(const std::string& folder, blocked_folder how) {
    const std::string path = folder + "/" + monitoring_config_file_name;
    const std::string old_text = "<mmi>\n<mmi_active>\n0\n</mmi_active>\n</mmi>\n";
    if (::getuid() == 0) {
        // A small file system of our own over the folder, in a mount namespace
        // only this child sees.
        if (::unshare(CLONE_NEWNS) != 0) return 77;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") != 0) return 77;
        if (!test::write_file(path, old_text)) return 10;
        if (how == blocked_folder::read_only &&
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return 77;
    } else {
        if (how == blocked_folder::full) return 77;
        if (!test::write_file(path, old_text)) return 10;
        if (::chmod(folder.c_str(), 0555) != 0) return 77;
    }

    test::log_capture log;
    auto m = make_monitor(1);
    {
        // Far more than the small file system holds.
        std::lock_guard<std::recursive_mutex> lock(m->mutex_);
        for (int i = 0; i < 2000; ++i) m->filter_groups_.push_back(search_filter_data("Group " + std::to_string(i), "1-9"));
        m->devices_[7] = device(7, "Unit 7", 4);
    }
    if (save_config(*m, path)) return 11;
    if (test::read_file(path) != old_text) return 12;
    if (fs::exists(path + ".tmp")) return 13;
    if (device_count(*m) != 1) return 16;  // a failed save changes nothing in memory
    const auto errors = log.find(path, log_level_error);
    if (errors.size() != 1) return 14;
    const char* reason = how == blocked_folder::full ? "No space left on device"
                         : ::getuid() == 0        ? "Read-only file system"
                                                  : "Permission denied";
    if (errors[0].message.find(reason) == std::string::npos) return 15;
    return 0;
}

TEST_F(monitoring_config_test, an_unwritable_folder_keeps_the_old_file_and_logs_the_path_and_reason) {
    const std::string folder = dir_.str();
    const test::child_result r = test::run_child([&] { return save_into_blocked_folder(folder, blocked_folder::read_only); });
    ASSERT_TRUE(r.exited);
    if (r.exit_code == 77) GTEST_SKIP() << "no way to make a folder unwritable here";
    EXPECT_EQ(r.exit_code, 0);
}

TEST_F(monitoring_config_test, a_full_disk_keeps_the_old_file_instead_of_a_truncated_one) {
    const std::string folder = dir_.str();
    const test::child_result r = test::run_child([&] { return save_into_blocked_folder(folder, blocked_folder::full); });
    ASSERT_TRUE(r.exited);
    if (r.exit_code == 77) GTEST_SKIP() << "needs a private mount namespace";
    EXPECT_EQ(r.exit_code, 0);
}

// ---------------------------------------------------------------------------
// With monitoring running (network namespace)

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(monitoring_config_test, a_transmitter_goes_on_sending_its_devices_after_a_save) {
    KESH_REQUIRE_NETNS();
    test::log_capture log;
    auto receiver = make_monitor(1);
    receiver->display_live_ = true;
    ASSERT_TRUE(receiver->start());
    auto transmitter = make_monitor(0);
    fill(*transmitter);
    ASSERT_TRUE(transmitter->start());
    ASSERT_TRUE(wait_for([&] { return device_count(*receiver) == 3; }));

    ASSERT_TRUE(save_config(*transmitter, path_));
    EXPECT_EQ(device_count(*transmitter), 3u);
    EXPECT_TRUE(read_file_state(path_).active);
    // The receiver forgets them; they come back from the transmitter.
    receiver->clear_devices();
    const std::uint64_t sent = transmitter->datagrams_sent();
    EXPECT_TRUE(wait_for([&] { return transmitter->datagrams_sent() > sent + 2; }));
    EXPECT_TRUE(wait_for([&] { return device_count(*receiver) == 3; }));
    transmitter->stop();
    receiver->stop();
}

TEST_F(monitoring_config_test, a_stored_active_flag_starts_monitoring_when_read) {
    KESH_REQUIRE_NETNS();
    test::log_capture log;
    auto writer = make_monitor(1);
    ASSERT_TRUE(writer->start());
    ASSERT_TRUE(save_config(*writer, path_));
    writer->stop();

    auto m = make_monitor(1);
    ASSERT_TRUE(load_config(*m, path_));
    EXPECT_TRUE(m->running_.load());
    m->stop();
}

// Stored and typed rates follow one rule: a whole number of frames per
// second from 1 to 1000, so that the rate field shows the rate in force.
TEST_F(monitoring_config_test, a_stored_send_period_follows_the_rate_rule) {
    struct row {
        const char* stored;
        double period;
    };
    for (const row& r : {row{"50", 50.0}, row{"40", 40.0}, row{"1e-300", 1.0}, row{"0.2", 1.0},
                         row{"1e300", 1000.0}, row{"5000", 1000.0}, row{"33.3333", 1000.0 / 30},
                         row{"400", 1000.0 / 3}, row{"-1", 50.0}, row{"nan", 50.0}}) {
        auto m = make_monitor(1);
        ASSERT_TRUE(test::write_file(path_, std::string("<mmi>\n<mmi_sf>\n") + r.stored + "\n</mmi_sf>\n</mmi>\n"));
        load_config(*m, path_);
        EXPECT_DOUBLE_EQ(m->send_period_, r.period) << r.stored;
    }
    struct typed {
        double rate;
        double period;
    };
    for (const typed& t : {typed{20, 50}, typed{0.001, 1000}, typed{0.5, 1000}, typed{1.5, 500}, typed{2.4, 500},
                           typed{1e300, 1}, typed{999.6, 1}})
        EXPECT_DOUBLE_EQ(sync_rate_period(t.rate), t.period) << t.rate;
    for (double refused : {0.0, -3.0, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_EQ(sync_rate_period(refused), 0.0) << refused;
}

// A stored camera minimum follows the slider's rule: a whole count of at
// least 2, and never a number too long for the slider to show.
TEST_F(monitoring_config_test, a_stored_camera_minimum_follows_the_slider_rule) {
    struct row {
        const char* stored;
        double minimum;
    };
    for (const row& r : {row{"5", 5}, row{"7.9", 7}, row{"0", 2}, row{"-40", 2}, row{"1e20", 1000000},
                         row{"1e999", 3}}) {
        auto m = make_monitor(1);
        ASSERT_TRUE(test::write_file(path_, std::string("<mmi>\n<mmi_cmc>\n") + r.stored + "\n</mmi_cmc>\n</mmi>\n"));
        load_config(*m, path_);
        EXPECT_EQ(m->camera_min_count_, r.minimum) << r.stored;
    }
}

// A file with more filter groups than the reader keeps: the rest would be
// lost by the next save, so a copy of the file as it was is kept beside it.
TEST_F(monitoring_config_test, groups_beyond_the_bound_are_reported_and_the_file_kept_in_a_copy) {
    std::string text = "<mmi>\n";
    const std::size_t stored_groups = trk::max_state_filter_groups + 7;
    for (std::size_t i = 0; i < stored_groups; ++i)
        text += trk::write_tag(trk::TAG_MMI_FILTERS, search_filter_data("G" + std::to_string(i), "1-5"));
    text += "</mmi>\n";
    ASSERT_TRUE(test::write_file(path_, text));
    auto m = make_monitor(1);
    config_overflow overflow;
    ASSERT_TRUE(load_config(*m, path_, overflow));
    EXPECT_EQ(overflow.groups_ignored, 7u);
    EXPECT_TRUE(overflow.any());

    const std::string copy = keep_config_copy(path_);
    EXPECT_EQ(copy, path_ + ".kept");
    EXPECT_EQ(test::read_file(copy), text);
    // Kept once: asking again gives the same copy.
    EXPECT_EQ(keep_config_copy(path_), copy);
    const std::string message = config_overflow_text(path_, overflow, copy);
    EXPECT_NE(message.find("7 filter groups"), std::string::npos) << message;
    EXPECT_NE(message.find(copy), std::string::npos) << message;

    ASSERT_TRUE(save_config(*m, path_));
    EXPECT_EQ(read_file_state(path_).filter_groups.size(), trk::max_state_filter_groups);
    EXPECT_EQ(test::read_file(copy), text);
    // Another file of other content does not overwrite the first copy.
    EXPECT_EQ(keep_config_copy(path_), path_ + ".kept.2");
    EXPECT_EQ(test::read_file(copy), text);

    // A file within the bounds reports nothing.
    auto again = make_monitor(1);
    ASSERT_TRUE(load_config(*again, path_, overflow));
    EXPECT_FALSE(overflow.any());
}

}  // namespace
}  // namespace kesh
