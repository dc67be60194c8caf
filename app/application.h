#pragma once

// The application object: it owns the monitoring interface and the main
// window's toolkit content (the top container with its menu bar and the
// monitoring panel), reads the configuration file when it is built and
// writes it on File -> Save, at a quit from the program (before it ends) and
// otherwise when it is destroyed, runs one frame when the
// loop asks, and handles the application's actions (Save, Quit with its
// confirmation, View Log, About, the title-bar buttons of the borderless
// window, dragging the window by its title bar).
//
// Main thread only.

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_log.h"
#include "app/frame_loop.h"
#include "app/main_window.h"
#include "app/monitoring_config.h"
#include "app/object_registry.h"
#include "kesh/gl/texture.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "kesh/math/vector.h"
#include "kesh/picture.h"
#include "kesh/platform/x11/x_display.h"

namespace kesh::kglui {
class event;
class kglui_interface;
class widget;
struct mouse_data;
}  // namespace kesh::kglui

namespace kesh {

class monitoring_panel;

inline constexpr const char* application_registry_name = "MERROW_MONITORING_INTERFACE";
inline constexpr const char* application_title = "Zamo Merrow Monitoring";
inline constexpr const char* quit_box_title = "Confirmation Box";
inline constexpr const char* quit_box_text = "Quit Zamo Merrow Monitoring ?";
// The About box's title, as the program has always shown it.
inline constexpr const char* about_box_title = "About Zamo Merrow Montitoring";
// Titles of the boxes that tell the user about the configuration and the log.
inline constexpr const char* configuration_box_title = "Configuration";
// Follows why the configuration could not be saved when the user quits.
inline constexpr const char* quit_unsaved_text = "\nQuit without saving?";
inline constexpr const char* view_log_box_title = "View Log";
// The View Log box's text when no viewer could be started; the log's path follows.
inline constexpr const char* no_log_viewer_text = "No program to show the log could be started. The log is in:\n";
inline constexpr const char* logo_file_name = "zamo_logo_white_100x44.png";
inline constexpr int application_version_major = 1;
inline constexpr int application_version_minor = 0;
inline constexpr int application_version_build = 23;
// "1.0.23".
std::string application_version_text();

// Ids of the shell's toolkit items and actions.
inline constexpr int app_id_menu_bar = 1;
inline constexpr int app_id_file_menu = 2;
inline constexpr int app_action_save = 3;
inline constexpr int app_action_quit = 4;            // asks first
inline constexpr int app_action_quit_confirmed = 5;  // quits when its int value is not 0
inline constexpr int app_id_view_menu = 6;
inline constexpr int app_action_view_log = 7;
inline constexpr int app_id_help_menu = 9;
inline constexpr int app_action_about = 10;
inline constexpr int app_id_top_container = 11;
// From the box of a save that failed at the quit: quits without saving when
// its int value is not 0.
inline constexpr int app_action_quit_unsaved = 12;
inline constexpr int app_id_content = 1000;  // also the panel's base id
// Height of the title bar, by which the window is dragged.
inline constexpr int application_bar_height = 20;

// The file SIGUSR1 asks for: what the device table shows (see
// monitoring_panel::table_text), in the working directory.
inline constexpr const char* table_dump_file_name = "zamo_table.txt";

// SIGUSR1 asks for the table's text in table_dump_file_name, written by the
// next frame (async-signal safe). Returns false when the handler could not be
// set.
bool install_table_dump_signal();

// SIGINT, SIGTERM and SIGHUP post a quit to the message loop (async-signal
// safe), so the program leaves through its normal path and saves. Returns
// false when a handler could not be set.
bool install_quit_signals();

class monitoring_app : public registered_object {
public:
    // Registers, builds the monitoring interface (not started), reads the
    // configuration file (which starts monitoring when its stored active
    // flag is set) and loads the logo from the skins folder.
    // `config_path` is the configuration file (tests pass their own).
    explicit monitoring_app(std::string config_path = "zamo_merrow_monitoring.config");
    // Writes the configuration file (unless the quit did, or the user chose
    // to quit without saving), then stops monitoring.
    ~monitoring_app() override;

    // The hook of registered objects: save_config.
    void save() override;
    bool load_config();
    // Writes the configuration file; when it cannot, the reason (as the log
    // gives it) is in save_failure().
    bool save_config();
    const std::string& save_failure() const { return save_failure_; }
    // The user quits (the quit box's "Yes", the quit shortcut): the
    // configuration is saved first, and the program ends once it is. A save
    // that fails says why in a box that asks whether to quit without saving.
    // (A quit from a signal or from the window manager ends the program and
    // saves at its end, a failure told in the log only: nobody may be there
    // to answer.)
    void quit();

    // Creates the main window and its GL context, sets the icon, the
    // toolkit's callbacks, the window's content and the interface settings,
    // and adds the quit shortcut. False, after logging why, when there is no
    // window or no GL context.
    bool init();
    // One frame pass: the panel's refresh, the window following the top
    // container's size (within the GL limits), the drawing when what the
    // window shows changed (kglui_interface::frame_needed), the deferred
    // texture deletions. True when a frame was drawn and shown.
    bool update();
    // The measured-frame log (see frame_log.h): made by init when
    // KESH_FRAME_LOG asks for it, else null. update writes its frame passes;
    // the loop writes the passes that handled a window event.
    frame_log* measured_frames() { return frame_log_.get(); }
    // When the next frame pass is due (toolkit clock): the next time-driven
    // look, or the panel's next refresh while it is on screen;
    // kglui_interface::no_frame_due when neither (window events wake the loop on their own).
    std::int64_t next_wake_ms() const;
    // The loop handled a window event: the next frame pass draws.
    void on_window_event();

    // Frame check (tests, and KESH_FRAME_CHECK=1 in the environment): every
    // frame pass draws, and a pass judged unchanged compares what it drew
    // with the last frame shown; a difference is logged and counted.
    void set_frame_check(bool on) { frame_check_ = on; }
    bool frame_check() const { return frame_check_; }
    int frame_check_mismatches() const { return frame_check_mismatches_; }
    int frame_check_comparisons() const { return frame_check_comparisons_; }
    // Frames that drew and showed only the region that changed.
    int partial_frames() const { return partial_frames_; }
    // Frames that drew and showed the whole window.
    int whole_frames() const { return whole_frames_; }
    // The toolkit's event callback.
    void on_action(const kglui::event& e);
    // The toolkit's mouse callback: dragging the window by the title bar.
    void on_mouse(const kglui::mouse_data& record);

    // The largest table the window can show: the work area (see
    // x11::work_area) and the GL limits, less what the window holds around
    // the table (0 x 0 when unknown).
    kesh::math::vector<2, int> table_size_limit() const;
    // What the window holds beside and above the table, and below it, in
    // pixels; the table's size in a window of the given size.
    kesh::math::vector<2, int> around_table() const;
    kesh::math::vector<2, int> table_size_for_window(int width, int height) const;
    // A window rectangle moved (and, past its size, cut) to lie inside the
    // work area; unchanged when no work area is known.
    void fit_window_to_work_area(int& x, int& y, int& width, int& height) const;

    void build_main_window();
    void show_quit_box();
    // The box that tells why the quit could not save, with "Quit" and "Cancel".
    void show_quit_unsaved_box();
    // A box with one "OK" button that tells the user something (centred,
    // modal).
    void show_notice(const std::string& title, const std::string& text);
    // View Log: the log file with the desktop's viewer, or a box with the
    // log's path when none can be started.
    void view_log();
    // Writes the table's text to table_dump_file_name (replacing the file
    // whole), then one line per box open over it ("box", its title and its
    // text, tab-separated); false when there is no table or the file could
    // not be written.
    bool write_table_dump();

    // Shows the box about the log once a View Log found no viewer.
    void show_log_viewer_failure();
    void show_about();
    kglui::widget* build_about_content();

    main_window* window() { return window_.get(); }
    // Hands the window to the caller, which destroys it after the toolkit.
    std::unique_ptr<main_window> release_window() { return std::move(window_); }
    trk::merrow_monitoring_interface& monitoring() { return *monitoring_; }
    monitoring_panel* panel() { return panel_.get(); }
    const picture_rgba& logo() const { return logo_; }
    const std::string& title() const { return title_; }
    const std::string& config_path() const { return config_path_; }
    bool dragging() const { return dragging_; }
    // What reading the configuration met at start (until a save puts a new
    // file in place), and the copy of the file kept before a save could drop
    // what was not read (empty: none).
    const config_reading& config_reading_at_start() const { return reading_; }
    const std::string& kept_config_copy() const { return kept_copy_; }
    // The text of the box init shows about it, also logged at start (empty
    // when the file was read whole).
    const std::string& config_notice() const { return config_notice_; }
    // Number of configuration saves that put a new file in place.
    int saves() const { return saves_; }
    // Whether the destructor writes the configuration (main clears it when
    // the program could not open its window and so never ran).
    void set_save_on_exit(bool save) { save_on_exit_ = save; }

private:
    bool dragging_ = false;
    std::string title_;
    std::unique_ptr<main_window> window_;
    std::unique_ptr<trk::merrow_monitoring_interface> monitoring_;
    std::unique_ptr<monitoring_panel> panel_;
    // The table's layout read with the configuration, until the panel is
    // made with it; from then on the panel's is read and stored.
    trk::table_layout loaded_layout_;
    trk::table_layout& stored_layout();
    picture_rgba logo_;
    gl::texture_rectangle logo_texture_;
    std::string config_path_;
    int saves_ = 0;
    config_reading reading_;
    std::string kept_copy_;
    std::string config_notice_;
    std::string save_failure_;
    // Set (by the thread that waits for the viewer) when View Log failed.
    std::shared_ptr<std::atomic<bool>> log_viewer_failed_ = std::make_shared<std::atomic<bool>>(false);
    bool save_on_exit_ = true;
    std::unique_ptr<frame_log> frame_log_;
    // When the last frame drawn was on the screen (with the frame log only).
    std::int64_t shown_us_ = 0;
    // One frame pass (update writes it to the frame log).
    bool frame_pass();
    bool frame_check_ = false;
    int frame_check_mismatches_ = 0;
    int frame_check_comparisons_ = 0;
    int partial_frames_ = 0;
    int whole_frames_ = 0;
    // When the looks were last compared (toolkit clock), and whether input
    // came since that waits for the next comparison.
    std::int64_t looks_compared_at_ = INT64_MAX;
    bool looks_pending_ = false;
    // The item under the pointer at that comparison (compared, never used).
    const void* hovered_at_looks_ = nullptr;
    // How long input waits for the next look comparison. Pointer motion over
    // the item it was over at the last comparison changes at most where the
    // pointer is inside it (a title-bar button, a slider's part): looked at
    // every third frame period; motion onto another item (a highlight coming
    // or going) every frame period.
    std::int64_t looks_wait_ms(const void* hovered) const {
        return (hovered == hovered_at_looks_ ? 3 : 1) * std::int64_t{frame_period_ms};
    }
    // The window manager holds the window maximised (or full screen).
    bool held_by_window_manager_ = false;
    // The work area, read again at most once a second.
    const x11::screen_rect& work_area() const;
    mutable x11::screen_rect work_area_;
    mutable std::chrono::steady_clock::time_point work_area_time_;
    mutable bool work_area_read_ = false;
    std::vector<std::uint8_t> frame_check_shown_;  // pixels of the last frame shown
    // Draws and shows a frame that frame_needed asked for: only the damaged
    // region when the toolkit names one.
    void draw_needed_frame(kglui::kglui_interface& ui);
    // Reads the back buffer (frame check).
    std::vector<std::uint8_t> read_back_buffer() const;
    // The drag: the pointer and the window's rectangle when it started.
    int drag_cursor_x_ = 0;
    int drag_cursor_y_ = 0;
    int drag_x_ = 0;
    int drag_y_ = 0;
    int drag_width_ = 0;
    int drag_height_ = 0;
};

}  // namespace kesh
