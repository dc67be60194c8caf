// The measured-frame log: its line format (the benchmarks read it), and the
// program writing it only when KESH_FRAME_LOG asks for it.

#include "app/frame_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "kesh/gl/gl_window.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

namespace kesh {
namespace {

// Checks the frame log at three levels: the text of its lines, the environment variable that
// switches it on, and a running application that writes it. The format test fills a log by hand
// and reads the file back while the log is still open. The program tests share the toolkit
// instance, the quit request and the environment with the rest of the process, so they reset these
// around each run. They also take the window out of the application, so that it outlives both the
// application and the toolkit instance.
std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sets an environment variable for the scope.
struct scoped_env {
    scoped_env(const char* name, const std::string& value) : name_(name) {
        // Copied into a string before setenv runs, since changing the variable may invalidate the
        // pointer getenv returned.
        if (const char* old = ::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~scoped_env() {
        // An empty old_ stands for a variable that was unset or empty before; either way it ends
        // up unset.
        if (old_.empty())
            ::unsetenv(name_);
        else
            ::setenv(name_, old_.c_str(), 1);
    }
    // Only the pointer is kept, so the name must outlive the scope.
    const char* name_;
    std::string old_;
};

TEST(frame_log, writes_event_and_frame_passes_as_lines_readable_at_once) {
    test::temp_dir dir;
    const std::string path = (dir / "frames.log").string();
    frame_log log(path);
    ASSERT_TRUE(log.is_open());
    // A line holds the start and the duration, not the end: 1250 - 1000 is written as 250.
    log.event_pass(1000, 1250);
    frame_pass_record r;
    r.start_us = 2000;
    r.end_us = 2600;
    // Written as an absolute time, unlike the end: 2600 becomes the duration 600, while 2700 stays
    // 2700.
    r.shown_us = 2700;
    r.refreshes = 7;
    r.cycles = 3;
    r.data_since_us = 1500;
    r.drawn = 'P';
    log.frame_pass(r);
    // Flushed line by line: a reader follows it while the program runs.
    EXPECT_EQ(lines_of(path), (std::vector<std::string>{"E 1000 250", "F 2000 600 2700 7 3 1500 P"}));
    EXPECT_FALSE(frame_log(dir.path().string() + "/no/such/folder/frames.log").is_open());
}

TEST(frame_log, is_off_unless_the_environment_names_a_file) {
    test::temp_dir dir;
    {
        scoped_env unset(frame_log_variable, "");
        EXPECT_EQ(frame_log_from_environment(), nullptr);
    }
    scoped_env set(frame_log_variable, (dir / "f.log").string());
    EXPECT_NE(frame_log_from_environment(), nullptr);
}

TEST(frame_log, the_program_logs_its_frames_when_asked) {
    KESH_REQUIRE_X_DISPLAY();
    test::log_capture quiet;
    test::temp_dir dir;
    const std::string path = (dir / "frames.log").string();
    gl::reset_quit_request();
    kglui::kglui_interface::destroy_instance();
    std::int64_t now = 100000;
    // The clock reads the local now by reference, so it has to be replaced before this test
    // returns.
    kglui::set_toolkit_clock([&now] { return now; });
    std::unique_ptr<main_window> window;
    {
        // Set before the application is built, so the variable is in place for both its
        // constructor and init().
        scoped_env set(frame_log_variable, path);
        monitoring_app app((dir / "monitoring.config").string());
        ASSERT_TRUE(app.init());
        ASSERT_NE(app.measured_frames(), nullptr);
        int shown = 0;
        for (int i = 0; i < 5; ++i) {
            now += 16;
            if (app.update()) ++shown;
        }
        EXPECT_GE(shown, 1);
        window = app.release_window();
    }
    // The toolkit instance goes while the window still exists; the window follows.
    kglui::kglui_interface::destroy_instance();
    window.reset();
    kglui::set_toolkit_clock({});
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_FALSE(lines.empty());
    // The first frame draws the whole window, after the panel's first refresh.
    std::istringstream first(lines.front());
    std::string kind, drawn;
    long long start = 0, busy = 0, shown_us = 0, since = 0;
    unsigned long long refreshes = 0, cycles = 0;
    first >> kind >> start >> busy >> shown_us >> refreshes >> cycles >> since >> drawn;
    EXPECT_EQ(kind, "F");
    EXPECT_EQ(drawn, "W");
    EXPECT_GE(busy, 0);
    EXPECT_GE(shown_us, start);
    // start + busy is the end of the pass, as the line stores a duration.
    EXPECT_LE(shown_us, start + busy) << "on the screen within the pass that drew it";
    EXPECT_GE(refreshes, 1u);
    gl::reset_quit_request();
}

TEST(frame_log, the_program_writes_none_by_default) {
    KESH_REQUIRE_X_DISPLAY();
    test::log_capture quiet;
    test::temp_dir dir;
    scoped_env unset(frame_log_variable, "");
    gl::reset_quit_request();
    kglui::kglui_interface::destroy_instance();
    std::unique_ptr<main_window> window;
    {
        monitoring_app app((dir / "monitoring.config").string());
        ASSERT_TRUE(app.init());
        EXPECT_EQ(app.measured_frames(), nullptr);
        window = app.release_window();
    }
    kglui::kglui_interface::destroy_instance();
    window.reset();
}

}  // namespace
}  // namespace kesh
