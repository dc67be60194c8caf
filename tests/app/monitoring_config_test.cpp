#include "app/monitoring_config.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/fifo_watch.h"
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

std::unique_ptr<merrow_monitoring_interface> make_monitor(trk::monitoring_mode mode) {
    auto m = std::make_unique<merrow_monitoring_interface>(false, merrow_monitoring_interface::clock_fn{},
                                                           loopback_lookup);
    m->set_mode(mode);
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
    m.update([&](auto& s) {
        for (int id : {3, 17, 250}) s.devices_[id] = device(id, "Unit " + std::to_string(id), id % 7);
        s.filter_groups_ = {search_filter_data("Stage", "1-20"), search_filter_data("Crew", "100-300, Unit")};
        s.current_filter_ = 1;
        s.camera_min_count_ = 5;
        s.max_residual_ = 0.02;
        s.send_period_ = 40;
    });
}

std::size_t device_count(merrow_monitoring_interface& m) {
    return m.read([&](const auto& s) { return s.devices_.size(); });
}

monitoring_state read_file_state(const fs::path& path) {
    std::istringstream in(test::read_file(path));
    monitoring_state st;
    EXPECT_EQ(trk::read_state(in, st), trk::state_read_result::complete) << path;
    return st;
}

class monitoring_config_test : public ::testing::Test {
protected:
    std::error_code ec_;
    test::temp_dir dir_;
    std::string path_ = (dir_ / monitoring_config_file_name).string();
    // The table's layout stored and read with the state (the panel's).
    trk::table_layout layout_;
};

TEST_F(monitoring_config_test, receiver_mode_stores_no_devices_and_empties_the_table) {
    test::log_capture log;
    auto m = make_monitor(trk::monitoring_mode::receiver);
    fill(*m);
    ASSERT_TRUE(save_config(*m, layout_, path_));
    EXPECT_EQ(device_count(*m), 0u);

    const monitoring_state stored = read_file_state(path_);
    EXPECT_TRUE(stored.devices.empty());
    EXPECT_EQ(stored.mode, trk::monitoring_mode::receiver);
    EXPECT_EQ(stored.filter_groups.size(), 2u);
    EXPECT_EQ(stored.current_filter, 1);
    EXPECT_EQ(stored.camera_min_count, 5);
    EXPECT_EQ(stored.send_period, 40);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    EXPECT_EQ(log.count("", log_level_error), 0);
}

TEST_F(monitoring_config_test, transmission_mode_keeps_its_devices_in_memory_and_on_disk) {
    auto m = make_monitor(trk::monitoring_mode::transmitter);
    fill(*m);
    layout_.columns[2].width = 77;
    layout_.size = {900, 300};
    const std::string before = trk::state_text(m->get_state(layout_));
    ASSERT_TRUE(save_config(*m, layout_, path_));
    EXPECT_EQ(device_count(*m), 3u);
    EXPECT_EQ(test::read_file(path_), before);

    // A restart reads them back (the table's layout too), and a second save
    // keeps them still.
    auto restarted = make_monitor(trk::monitoring_mode::receiver);
    trk::table_layout restarted_layout;
    ASSERT_TRUE(load_config(*restarted, restarted_layout, path_));
    EXPECT_EQ(restarted->mode(), trk::monitoring_mode::transmitter);
    EXPECT_EQ(trk::state_text(restarted->get_state(restarted_layout)), before);
    ASSERT_TRUE(save_config(*restarted, restarted_layout, path_));
    EXPECT_EQ(test::read_file(path_), before);
    EXPECT_EQ(device_count(*restarted), 3u);
    EXPECT_EQ(read_file_state(path_).devices.size(), 3u);
}

TEST_F(monitoring_config_test, a_save_replaces_the_whole_file) {
    auto m = make_monitor(trk::monitoring_mode::receiver);
    fill(*m);
    ASSERT_TRUE(save_config(*m, layout_, path_));
    m->update([&](auto& s) {
        s.filter_groups_.resize(1);
        s.current_filter_ = 0;
    });
    ASSERT_TRUE(save_config(*m, layout_, path_));
    EXPECT_EQ(test::read_file(path_), trk::state_text(m->get_state()));
    EXPECT_EQ(read_file_state(path_).filter_groups.size(), 1u);
}

TEST_F(monitoring_config_test, a_missing_file_leaves_the_defaults) {
    test::log_capture log;
    auto m = make_monitor(trk::monitoring_mode::receiver);
    const std::string defaults = trk::state_text(m->get_state());
    EXPECT_FALSE(load_config(*m, layout_, (dir_ / "absent.config").string()));
    EXPECT_EQ(trk::state_text(m->get_state()), defaults);
    EXPECT_FALSE(m->running());
    EXPECT_EQ(log.count("", log_level_warning) + log.count("", log_level_error), 0);
}

TEST_F(monitoring_config_test, a_file_without_a_stored_state_changes_nothing) {
    auto m = make_monitor(trk::monitoring_mode::receiver);
    const std::string defaults = trk::state_text(m->get_state());
    ASSERT_TRUE(test::write_file(path_, "not a state\n"));
    EXPECT_FALSE(load_config(*m, layout_, path_));
    EXPECT_EQ(trk::state_text(m->get_state()), defaults);
}

TEST_F(monitoring_config_test, windows_line_ends_read_like_plain_ones) {
    auto m = make_monitor(trk::monitoring_mode::transmitter);
    fill(*m);
    const std::string text = trk::state_text(m->get_state());
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    ASSERT_TRUE(test::write_file(path_, crlf));
    auto loaded = make_monitor(trk::monitoring_mode::receiver);
    ASSERT_TRUE(load_config(*loaded, layout_, path_));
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
    auto m = make_monitor(trk::monitoring_mode::receiver);
    {
        // Far more than the small file system holds.
        m->update([&](auto& s) {
            for (int i = 0; i < 2000; ++i) s.filter_groups_.push_back(search_filter_data("Group " + std::to_string(i), "1-9"));
            s.devices_[7] = device(7, "Unit 7", 4);
        });
    }
    trk::table_layout layout;
    std::string failure;
    if (save_config(*m, layout, path, failure)) return 11;
    if (test::read_file(path) != old_text) return 12;
    if (fs::exists(path + ".tmp")) return 13;
    if (device_count(*m) != 1) return 16;  // a failed save changes nothing in memory
    const auto errors = log.find(path, log_level_error);
    if (errors.size() != 1) return 14;
    const char* reason = how == blocked_folder::full ? "No space left on device"
                         : ::getuid() == 0        ? "Read-only file system"
                                                  : "Permission denied";
    if (errors[0].message.find(reason) == std::string::npos) return 15;
    // What the user is told is what the log says.
    if (failure.empty() || errors[0].message != "Merrow Monitoring : " + failure) return 17;
    if (failure.rfind("\"" + path + "\" could not be written (", 0) != 0) return 18;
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
// Files that are not regular ones, and links

// A default state, as the program writes it.
std::string default_state_text() {
    auto m = make_monitor(trk::monitoring_mode::receiver);
    return trk::state_text(m->get_state());
}

TEST_F(monitoring_config_test, a_configuration_that_is_not_a_regular_file_is_refused_before_it_is_opened) {
    // A FIFO would hold the start in its open for as long as no writer
    // comes; a device would be read without end. Each is refused, told as a
    // directory is, and never copied.
    struct kind {
        const char* what;
        std::function<bool(const std::string&)> make;  // puts it in the file's place; false: cannot here
        const char* told;
    };
    const std::vector<kind> kinds = {
        {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, "a directory"},
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "a FIFO"},
        {"a link to a FIFO",
         [](const std::string& p) {
             return ::mkfifo((p + ".pipe").c_str(), 0644) == 0 && ::symlink((p + ".pipe").c_str(), p.c_str()) == 0;
         },
         "a FIFO"},
        {"a link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, "a device"},
        {"a device node", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0; },
         "a device"},
    };
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.what);
        test::temp_dir dir;
        const std::string path = (dir / monitoring_config_file_name).string();
        if (!k.make(path)) {
            std::printf("skipped: %s cannot be made here\n", k.what);
            continue;
        }
        test::fifo_watch watch({path, path + ".pipe"});
        test::log_capture log;
        auto m = make_monitor(trk::monitoring_mode::receiver);
        const std::string defaults = trk::state_text(m->get_state());
        config_reading reading;
        EXPECT_FALSE(load_config(*m, layout_, path, reading));
        EXPECT_EQ(trk::state_text(m->get_state()), defaults);
        EXPECT_TRUE(reading.file_found);
        EXPECT_EQ(reading.not_regular, k.told);
        EXPECT_TRUE(reading.loses_data());
        EXPECT_EQ(log.count("\"" + path + "\" could not be read: it is " + k.told + ", not a regular file",
                            log_level_warning),
                  1);
        const std::string text = config_reading_text(path, reading, "");
        EXPECT_NE(text.find("it is " + std::string(k.told) + ", not a regular file"), std::string::npos) << text;
        EXPECT_NE(text.find("it is not saved over"), std::string::npos) << text;
        // No copy is made of it, and nothing is made beside it.
        EXPECT_EQ(keep_config_copy(path), "");
        EXPECT_EQ(log.count("\"" + path + "\" is " + k.told + ", not a regular file: no copy", log_level_error), 1);
        EXPECT_FALSE(fs::exists(path + ".kept", ec_));
        EXPECT_FALSE(fs::exists(path + ".kept.tmp", ec_));
        EXPECT_EQ(watch.readers(), 0) << "a FIFO was opened for reading";
    }
}

TEST_F(monitoring_config_test, the_copy_and_the_save_never_write_into_a_fifo_or_a_device) {
    // Names the copy or a temporary file would take, held by things that are
    // not regular files: the copy takes the next free name, and a temporary
    // file's name is freed first, so nothing is ever written into them.
    const std::string junk = "not a stored state\n";
    struct held_name {
        const char* what;
        std::string name;  // beside the configuration
        std::function<bool(const std::string&)> make;
        std::string copy;  // where the copy goes
    };
    const auto fifo = [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; };
    const std::vector<held_name> names = {
        {"a FIFO as the copy", ".kept", fifo, ".kept.2"},
        {"a link to /dev/null as the copy", ".kept", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; },
         ".kept.2"},
        {"a directory as the copy", ".kept", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, ".kept.2"},
        {"a FIFO as the copy's temporary file", ".kept.tmp", fifo, ".kept"},
    };
    for (const held_name& h : names) {
        SCOPED_TRACE(h.what);
        test::temp_dir dir;
        const std::string path = (dir / monitoring_config_file_name).string();
        ASSERT_TRUE(test::write_file(path, junk));
        ASSERT_TRUE(h.make(path + h.name));
        test::fifo_watch watch({path + h.name});
        EXPECT_EQ(keep_config_copy(path), path + h.copy);
        EXPECT_EQ(test::read_file(path + h.copy), junk);
        EXPECT_EQ(watch.readers(), 0) << "a FIFO was opened for reading";
        struct stat st {};
        if (h.copy != h.name && ::lstat((path + h.name).c_str(), &st) == 0) {
            EXPECT_FALSE(S_ISREG(st.st_mode)) << "the name is left as it was";
        }
    }
    // The configuration's own temporary file.
    const std::string temporary = path_ + ".tmp";
    ASSERT_EQ(::mkfifo(temporary.c_str(), 0644), 0);
    {
        test::fifo_watch watch({temporary});
        auto m = make_monitor(trk::monitoring_mode::receiver);
        ASSERT_TRUE(save_config(*m, layout_, path_));
        EXPECT_EQ(watch.readers(), 0);
    }
    EXPECT_EQ(test::read_file(path_), default_state_text());
    EXPECT_FALSE(fs::exists(temporary, ec_));
}

TEST_F(monitoring_config_test, a_configuration_that_is_a_link_is_saved_through_it) {
    // The file the link names gets the new state (its permissions kept), the
    // link stays a link, and no temporary file is left in either folder.
    test::temp_dir elsewhere;
    fs::create_directory(dir_ / "sub");
    struct link_case {
        const char* what;
        std::string target_text;  // what the link holds
        fs::path file;            // the file it names in the end
        bool exists;              // that file exists before the save
    };
    const std::vector<link_case> cases = {
        {"an absolute link", (elsewhere / "kept.config").string(), elsewhere / "kept.config", true},
        {"a relative link", "sub/kept.config", dir_ / "sub" / "kept.config", true},
        {"a link to a link", (dir_ / "second.link").string(), elsewhere / "kept.config", true},
        {"a link to a file not made yet", (elsewhere / "new.config").string(), elsewhere / "new.config", false},
    };
    ASSERT_EQ(::symlink((elsewhere / "kept.config").c_str(), (dir_ / "second.link").c_str()), 0);
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path_, ec_);
        ASSERT_EQ(::symlink(c.target_text.c_str(), path_.c_str()), 0);
        if (c.exists) {
            ASSERT_TRUE(test::write_file(c.file, "<mmi>\n<mmi_cmc>\n7\n</mmi_cmc>\n</mmi>\n"));
            fs::permissions(c.file, fs::perms::owner_read | fs::perms::owner_write);
        }
        auto m = make_monitor(trk::monitoring_mode::receiver);
        EXPECT_EQ(load_config(*m, layout_, path_), c.exists);
        if (c.exists) {
            EXPECT_EQ(m->read([](const auto& s) { return s.camera_min_count_; }), 7.0);
        }
        ASSERT_TRUE(save_config(*m, layout_, path_));
        EXPECT_TRUE(fs::is_symlink(path_));
        EXPECT_EQ(fs::read_symlink(path_).string(), c.target_text);
        EXPECT_EQ(test::read_file(c.file), trk::state_text(m->get_state(layout_)));
        if (c.exists) {
            EXPECT_EQ(fs::status(c.file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        }
        for (const fs::path& folder : {dir_.path(), dir_.path() / "sub", elsewhere.path()})
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_NE(e.path().extension(), ".tmp") << e.path();
        fs::remove(c.file, ec_);
    }
    // A loop of links is not saved through, and says so.
    fs::remove(path_, ec_);
    ASSERT_EQ(::symlink((dir_ / "loop.b").c_str(), (dir_ / "loop.a").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ / "loop.a").c_str(), (dir_ / "loop.b").c_str()), 0);
    test::log_capture log;
    auto m = make_monitor(trk::monitoring_mode::receiver);
    std::string failure;
    EXPECT_FALSE(save_config(*m, layout_, (dir_ / "loop.a").string(), failure));
    EXPECT_NE(failure.find("following the link failed"), std::string::npos) << failure;
    EXPECT_TRUE(fs::is_symlink(dir_ / "loop.a"));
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
    auto receiver = make_monitor(trk::monitoring_mode::receiver);
    receiver->set_display_live(true);
    ASSERT_TRUE(receiver->start());
    auto transmitter = make_monitor(trk::monitoring_mode::transmitter);
    fill(*transmitter);
    ASSERT_TRUE(transmitter->start());
    ASSERT_TRUE(wait_for([&] { return device_count(*receiver) == 3; }));

    ASSERT_TRUE(save_config(*transmitter, layout_, path_));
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
    auto writer = make_monitor(trk::monitoring_mode::receiver);
    ASSERT_TRUE(writer->start());
    ASSERT_TRUE(save_config(*writer, layout_, path_));
    writer->stop();

    auto m = make_monitor(trk::monitoring_mode::receiver);
    ASSERT_TRUE(load_config(*m, layout_, path_));
    EXPECT_TRUE(m->running());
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
        auto m = make_monitor(trk::monitoring_mode::receiver);
        ASSERT_TRUE(test::write_file(path_, std::string("<mmi>\n<mmi_sf>\n") + r.stored + "\n</mmi_sf>\n</mmi>\n"));
        load_config(*m, layout_, path_);
        EXPECT_DOUBLE_EQ(m->read([](const auto& s) { return s.send_period_; }), r.period) << r.stored;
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
        auto m = make_monitor(trk::monitoring_mode::receiver);
        ASSERT_TRUE(test::write_file(path_, std::string("<mmi>\n<mmi_cmc>\n") + r.stored + "\n</mmi_cmc>\n</mmi>\n"));
        load_config(*m, layout_, path_);
        EXPECT_EQ(m->read([](const auto& s) { return s.camera_min_count_; }), r.minimum) << r.stored;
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
    auto m = make_monitor(trk::monitoring_mode::receiver);
    config_reading reading;
    ASSERT_TRUE(load_config(*m, layout_, path_, reading));
    EXPECT_EQ(reading.groups_ignored, 7u);
    EXPECT_TRUE(reading.loses_data());

    const std::string copy = keep_config_copy(path_);
    EXPECT_EQ(copy, path_ + ".kept");
    EXPECT_EQ(test::read_file(copy), text);
    // Kept once: asking again gives the same copy.
    EXPECT_EQ(keep_config_copy(path_), copy);
    const std::string message = config_reading_text(path_, reading, copy);
    EXPECT_NE(message.find("7 filter groups"), std::string::npos) << message;
    EXPECT_NE(message.find(copy), std::string::npos) << message;

    ASSERT_TRUE(save_config(*m, layout_, path_));
    EXPECT_EQ(read_file_state(path_).filter_groups.size(), trk::max_state_filter_groups);
    EXPECT_EQ(test::read_file(copy), text);
    // Another file of other content does not overwrite the first copy.
    EXPECT_EQ(keep_config_copy(path_), path_ + ".kept.2");
    EXPECT_EQ(test::read_file(copy), text);
    EXPECT_EQ(test::read_file(path_ + ".kept.2"), test::read_file(path_));

    // A file within the bounds reports nothing.
    auto again = make_monitor(trk::monitoring_mode::receiver);
    ASSERT_TRUE(load_config(*again, layout_, path_, reading));
    EXPECT_FALSE(reading.loses_data());
}

// ---------------------------------------------------------------------------
// Files not read whole

// The station's state as a user had it: a transmitter with 8 devices and 2
// filter groups.
std::string users_state() {
    auto m = make_monitor(trk::monitoring_mode::transmitter);
    m->update([&](auto& s) {
        for (int id = 1; id <= 8; ++id) s.devices_[id] = device(id, "Unit " + std::to_string(id), 5);
        s.filter_groups_ = {search_filter_data("Stage", "1-4"), search_filter_data("Crew", "5-8")};
        s.current_filter_ = 0;
    });
    return trk::state_text(m->get_state());
}

std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string as_utf16le(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

// Every kind of file the program may find: what is read (devices and
// groups), and whether the file counts as not read whole, so that a copy is
// kept before the first save and the user is told.
TEST_F(monitoring_config_test, every_kind_of_file_is_read_as_far_as_it_goes_and_told_when_not_whole) {
    const std::string state = users_state();
    std::string repeated = state;
    repeated.insert(repeated.find("<mmi_cmd>"), repeated.substr(repeated.find("<mmi_cmd>"),
                                                                 repeated.find("</mmi_cmd>") + 11 - repeated.find("<mmi_cmd>")));
    std::string bad_id = state;
    bad_id.replace(bad_id.find("<cmd_ci>\n1\n"), 11, "<cmd_ci>\nx1\n");
    std::string long_label = state;
    long_label.replace(long_label.find("Unit 3"), 6, std::string(trk::max_text_length + 1, 'L'));
    // Cut inside the fifth device's element, before its record starts.
    std::size_t fifth = 0;
    for (int n = 0; n < 5; ++n) fifth = state.find("<mmi_cmd>", n == 0 ? 0 : fifth + 1);
    const std::string cut_short = state.substr(0, fifth + 10);
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) & 0xff);

    struct kind {
        const char* name;
        std::string text;
        std::size_t devices, groups;  // what is read
        bool whole;                   // read whole: nothing kept, nothing told
    };
    const std::vector<kind> kinds = {
        {"as the program writes it", state, 8, 2, true},
        {"with Windows line ends", with_crlf(state), 8, 2, true},
        {"with a UTF-8 byte-order mark", "\xEF\xBB\xBF" + state, 8, 2, true},
        {"with a byte-order mark and Windows line ends", "\xEF\xBB\xBF" + with_crlf(state), 8, 2, true},
        {"with blank lines around", "\n\n  " + state + "\n\n", 8, 2, true},
        {"empty", "", 0, 0, true},
        {"blanks only", " \r\n\n", 0, 0, true},
        {"with a comment before the state", "<!-- saved by hand -->\n" + state, 8, 2, false},
        {"with a byte-order mark and comments", "\xEF\xBB\xBF<!-- one -->\n<!--two-->" + state, 8, 2, false},
        {"with a line of text before the state", "my settings\n" + state, 0, 0, false},
        {"saved as UTF-16", as_utf16le(state), 0, 0, false},
        {"cut short", cut_short, 4, 0, false},
        {"binary junk", binary, 0, 0, false},
        {"only a comment", "<!-- nothing yet -->\n", 0, 0, false},
        {"with text after the state", state + "trailing words\n", 8, 2, false},
        {"with an unknown element", "<mmi>\n<mmi_new>\n1\n</mmi_new>\n" + state.substr(6), 8, 2, false},
        {"with a device whose id does not parse", bad_id, 7, 2, false},
        {"with a device twice", repeated, 8, 2, false},
        {"with a label past the bound", long_label, 8, 2, false},
    };
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(test::write_file(path_, k.text));
        test::log_capture log;
        auto m = make_monitor(trk::monitoring_mode::receiver);
        config_reading reading;
        const bool read = load_config(*m, layout_, path_, reading);
        const monitoring_state st = m->get_state();
        EXPECT_EQ(st.devices.size(), k.devices);
        EXPECT_EQ(st.filter_groups.size(), k.groups);
        EXPECT_EQ(read, k.devices + k.groups > 0);
        EXPECT_EQ(reading.loses_data(), !k.whole);
        if (k.devices == 8 && k.groups == 2) {
            EXPECT_EQ(st.mode, trk::monitoring_mode::transmitter);
            EXPECT_EQ(st.filter_groups[1].name, "Crew");
        }
        if (!k.whole) {
            // The user is told in words that name the file and the copy.
            const std::string text = config_reading_text(path_, reading, path_ + ".kept");
            EXPECT_NE(text.find(path_), std::string::npos) << text;
            EXPECT_NE(text.find("kept in \"" + path_ + ".kept\""), std::string::npos) << text;
            EXPECT_EQ(text.find("\n\n"), std::string::npos) << "every line says something:\n" << text;
        }
    }
}

// A copy is kept piece by piece and used again while it holds the same bytes.
TEST_F(monitoring_config_test, the_copy_holds_every_byte_of_the_file) {
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 131 + i / 977) & 0xff);
    ASSERT_TRUE(test::write_file(path_, bytes));
    EXPECT_EQ(keep_config_copy(path_), path_ + ".kept");
    EXPECT_EQ(test::read_file(path_ + ".kept"), bytes);
    EXPECT_FALSE(fs::exists(path_ + ".kept.tmp"));
    EXPECT_EQ(keep_config_copy(path_), path_ + ".kept");
    // A copy that differs only in its last byte, or only by its length, is another file.
    ASSERT_TRUE(test::write_file(path_, bytes.substr(0, bytes.size() - 1) + "!"));
    EXPECT_EQ(keep_config_copy(path_), path_ + ".kept.2");
    ASSERT_TRUE(test::write_file(path_, bytes + "x"));
    EXPECT_EQ(keep_config_copy(path_), path_ + ".kept.3");
    ASSERT_TRUE(test::write_file(path_, bytes.substr(0, 70000)));
    EXPECT_EQ(keep_config_copy(path_), path_ + ".kept.4");
    EXPECT_EQ(test::read_file(path_ + ".kept"), bytes);
}

// The resident memory a child grows by while it reads a file with one huge
// line: the whole line would cost its size twice (the text and a stream of
// it); read within the reader's bounds it costs next to nothing. -1: cannot
// be measured here.
long peak_growth_kib(const std::string& path, monitoring_state& st, config_reading& reading) {
    const auto status_kib = [](const char* key) {
        std::istringstream in(test::read_file("/proc/self/status"));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
        return -1L;
    };
    auto m = make_monitor(trk::monitoring_mode::receiver);
    {
        // The peak starts again from what the process holds now.
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.close();
        if (!clear) return -1;
    }
    const long before = status_kib("VmRSS:");
    trk::table_layout layout;
    load_config(*m, layout, path, reading);
    const long peak = status_kib("VmHWM:");
    if (before < 0 || peak < 0) return -1;
    st = m->get_state();
    return peak - before;
}

TEST_F(monitoring_config_test, a_huge_line_is_read_within_the_bound) {
    constexpr std::size_t line_size = 48u << 20;
    // The line as a group's name (a text, cut to the bound) and as a run of
    // other bytes between two elements (read past).
    for (const bool as_text : {true, false}) {
        SCOPED_TRACE(as_text ? "a name" : "a run of bytes");
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out << (as_text ? "<mmi>\n<mmi_fd>\n<sfd>\n<sfdn>\n" : "<mmi>\n<mmi_cfd>\n0\n</mmi_cfd>\n");
            const std::string chunk(1 << 20, 'n');
            for (std::size_t i = 0; i < line_size / chunk.size(); ++i) out << chunk;
            out << (as_text ? "\n</sfdn>\n" : "\n<mmi_fd>\n<sfd>\n<sfdn>\nAfter\n</sfdn>\n");
            out << "<sfdf>\n1-9\n</sfdf>\n</sfd>\n\n</mmi_fd>\n</mmi>\n";
            ASSERT_TRUE(out.good());
        }
        const std::string path = path_;
        const test::child_result r = test::run_child([path, as_text] {
            monitoring_state st;
            config_reading reading;
            const long growth = peak_growth_kib(path, st, reading);
            if (growth < 0) return 77;
            if (st.filter_groups.size() != 1) return 10;
            if (as_text ? st.filter_groups[0].name != std::string(trk::max_text_length, 'n')
                        : st.filter_groups[0].name != "After")
                return 11;
            if (!reading.loses_data() || (as_text ? reading.texts_cut : reading.items_skipped) != 1) return 12;
            // Far below the line's size (what the text alone would cost).
            return growth < static_cast<long>(line_size / 1024 / 4) ? 0 : 13;
        });
        ASSERT_TRUE(r.exited);
        if (r.exit_code == 77) GTEST_SKIP() << "the peak memory of a process cannot be measured here";
        EXPECT_EQ(r.exit_code, 0);
    }
}

}  // namespace
}  // namespace kesh
