// zamo_fieldlink: the monitoring program with its window.
//
// Start-up: one copy per user (a second copy says so in a box and ends); the crash handler; the program's folder as
// the working directory, logs in "./logs/"; the log records of other
// stations; the skins folder; the application object and its window; then
// the frame loop until a quit (the Quit action, closing the window, SIGINT,
// SIGTERM or SIGHUP). Shutdown saves the configuration, stops monitoring and
// flushes the log. Without a display or an OpenGL context the program logs
// and prints why and exits with 1.

#include <cstdio>
#include <memory>

#include "app/application.h"
#include "app/crash_report.h"
#include "app/frame_loop.h"
#include "app/single_instance.h"
#include "app/string_settings_singleton.h"
#include "kesh/config_singleton.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/log.h"
#include "kesh/log_manager.h"
#include "kesh/network/log_network.h"
#include "kesh/system/system_tools.h"

namespace {

// The shutdown steps after the application object is gone.
void shut_down(std::unique_ptr<kesh::main_window> window) {
    kesh::config_singleton::destroy();
    kesh::kglui::kglui_interface::destroy_instance();
    window.reset();
    kesh::log_manager::instance()->stop_and_wait();
}

}  // namespace

int main() {
    if (!kesh::ensure_single_instance(kesh::single_instance_lock_name(), kesh::show_refusal_box)) return 0;
    kesh::install_crash_handler();
    (void)kesh::change_directory(kesh::get_module_directory());
    // Before the first record, which creates the log manager.
    kesh::install_log_network();
    (void)kesh::make_directories("./logs/", false);
    kesh::set_log_directory("./logs/");
    kesh::store_skins_folder_setting();
    kesh::install_quit_signals();
    kesh::install_table_dump_signal();

    auto app = std::make_unique<kesh::monitoring_app>();
    if (!app->init()) {
        std::fprintf(stderr,
                     "zamo_fieldlink: no window could be opened: no X display or no OpenGL context "
                     "(is DISPLAY set? see the log in ./logs/)\n");
        // The program never ran: its configuration stays as it was.
        app->set_save_on_exit(false);
        auto window = app->release_window();
        app.reset();
        shut_down(std::move(window));
        return 1;
    }

    kesh::frame_loop_hooks hooks = kesh::window_frame_loop_hooks(
        [&app] { return app->update(); }, [&app] { app->on_window_event(); }, [&app] { return app->next_wake_ms(); });
    if (kesh::frame_log* log = app->measured_frames()) {
        // The passes that handle a window event go to the frame log too.
        hooks.pump_one = [log, pump = hooks.pump_one] {
            const std::int64_t start = kesh::frame_log::now_us();
            const kesh::gl::pump_result r = pump();
            if (r == kesh::gl::pump_result::handled) log->event_pass(start, kesh::frame_log::now_us());
            return r;
        };
    }
    kesh::run_frame_loop(hooks);

    auto window = app->release_window();
    app.reset();
    shut_down(std::move(window));
    return 0;
}
