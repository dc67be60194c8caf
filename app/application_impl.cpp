#include "app/application.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <utility>

#include "app/frame_loop.h"
#include "app/monitoring_config.h"
#include "app/string_settings_singleton.h"
#include "kesh/gl/tex_manager.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/mouse_data.h"
#include "kesh/gl/ui/kglui/shortcut.h"
#include "kesh/gl/ui/kglui/skin_art.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/log.h"
#include "kesh/log_manager.h"
#include "kesh/platform/x11/x_display.h"
#include "kesh/string_utils.h"
#include "kesh/system/system_tools.h"

// Xlib last: its macros clash with the toolkit's names.
#include <X11/Xlib.h>

#if __has_include("app/monitoring_panel.h")
#include "app/monitoring_panel.h"
#define KESH_APP_HAS_PANEL 1
#else
namespace kesh {
// Without the panel the window's content stays empty.
class monitoring_panel {};
}  // namespace kesh
#endif

namespace kesh {

namespace {

using kglui::kglui_interface;

constexpr int vk_f1 = 0x70;
constexpr int vk_f4 = 0x73;
constexpr int vk_return = 13;
constexpr int vk_escape = 27;

extern "C" void post_quit_on_signal(int) { gl::post_quit_message(0); }

std::atomic<bool> g_table_dump_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free);
extern "C" void ask_table_dump_on_signal(int) { g_table_dump_asked.store(true); }

kglui::widget* find_top_container() {
    kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr) return nullptr;
    return static_cast<kglui::widget*>(ui->find_item(app_id_top_container, kglui::item_type_widget));
}

// The menu bar: File (Save, Quit), View (View Log), Help (About).
std::shared_ptr<kglui::menu> build_menu_bar() {
    auto bar = std::make_shared<kglui::menu>("", app_id_menu_bar);
    auto* file = new kglui::contextual_menu("File", app_id_file_menu);
    file->add_menu_button(kglui::menu_button("Save", app_action_save));
    file->add_separator();
    file->add_menu_button(kglui::menu_button("Quit", app_action_quit));
    bar->add_sub_menu(file);
    auto* view = new kglui::contextual_menu("View", app_id_view_menu);
    view->add_menu_button(kglui::menu_button("View Log", app_action_view_log));
    bar->add_sub_menu(view);
    auto* help = new kglui::contextual_menu("Help", app_id_help_menu);
    help->add_menu_button(kglui::menu_button("About", app_action_about));
    bar->add_sub_menu(help);
    return bar;
}

kglui::event action_event(int id, int value, bool flag) {
    kglui::event e(0, id, value);
    e.event_type = kglui::event_kind::clicked;
    e.b_value = flag;
    return e;
}

}  // namespace

std::string application_version_text() {
    return std::to_string(application_version_major) + "." + std::to_string(application_version_minor) + "." +
           std::to_string(application_version_build);
}

bool install_quit_signals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = post_quit_on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ok = ::sigaction(s, &action, nullptr) == 0 && ok;
    return ok;
}

bool install_table_dump_signal() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = ask_table_dump_on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGUSR1, &action, nullptr) == 0;
}

monitoring_app::monitoring_app(std::string config_path)
    : registered_object(application_registry_name),
      monitoring_(std::make_unique<trk::merrow_monitoring_interface>(false)),
      logo_texture_(true),
      config_path_(std::move(config_path)) {
    load_config();
    const std::string logo_path = join_path(get_skins_folder_setting(), logo_file_name, "");
    if (!load_png(logo_path, logo_, false)) logo_ = picture_rgba();
}

monitoring_app::~monitoring_app() {
    if (save_on_exit_) save_config();
    // The toolkit outlives this object for a moment: it must not call back.
    if (kglui_interface* ui = kglui_interface::instance_if_exists()) {
        ui->set_event_callback(nullptr);
        ui->set_mouse_callback(nullptr);
    }
#ifdef KESH_APP_HAS_PANEL
    panel_.reset();
#endif
    logo_ = picture_rgba();
    monitoring_->set_data_listener(nullptr);
    monitoring_.reset();  // stops the sync thread and closes its sockets
}

void monitoring_app::save() { save_config(); }

trk::table_layout& monitoring_app::stored_layout() {
#ifdef KESH_APP_HAS_PANEL
    if (panel_) return panel_->layout();
#endif
    return loaded_layout_;
}

bool monitoring_app::load_config() {
    const bool read = kesh::load_config(*monitoring_, stored_layout(), config_path_, reading_);
    if (reading_.loses_data()) {
        // Keep the file as it is before any save can drop what was not read.
        kept_copy_ = keep_config_copy(config_path_);
        config_notice_ = config_reading_text(config_path_, reading_, kept_copy_);
        log_warning << "Merrow Monitoring : " << config_notice_;
    }
    return read;
}

bool monitoring_app::save_config() {
    save_failure_.clear();
#ifdef KESH_APP_HAS_PANEL
    // A size the window manager gave the table is the user's too.
    if (panel_) panel_->keep_window_table_size();
#endif
    if (reading_.loses_data() && kept_copy_.empty()) {
        kept_copy_ = keep_config_copy(config_path_);
        if (kept_copy_.empty()) {
            save_failure_ = "The configuration \"" + config_path_ +
                            "\" is not saved: it was not read whole and no copy of it could be made.";
            log_error << "Merrow Monitoring : " << save_failure_;
            return false;
        }
        log_warning << "Merrow Monitoring : the configuration \"" << config_path_ << "\" as it was is kept in \""
                    << kept_copy_ << "\".";
    }
    const bool saved = kesh::save_config(*monitoring_, stored_layout(), config_path_, save_failure_);
    if (saved) {
        ++saves_;
        reading_ = {};  // the file now holds what is in memory; the copy holds the rest
    }
    return saved;
}

bool monitoring_app::init() {
    title_ = application_title;
    if (!x11::display_available()) {
        log_error << "no X display could be opened (is DISPLAY set?)";
        return false;
    }
    gl::set_window_class(window_instance_name, window_class_name);
    window_ = std::make_unique<main_window>(title_, 120, 120, 1, 1, gl::ws_popup);
    if (!window_->is_created()) {
        log_error << "the main window could not be created";
        return false;
    }
    if (!window_->ready()) {
        log_error << "the main window has no OpenGL context";
        return false;
    }
    // The program's own icon (the icon file's picture replaced by the one
    // built into the program).
    {
        const picture_rgba pic = kglui::draw_skin_icon(window_icon_size);
        std::vector<std::uint32_t> argb(static_cast<std::size_t>(pic.width()) * pic.height());
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x) {
                const std::uint8_t* p = pic.pixel(x, y);
                argb[static_cast<std::size_t>(y) * pic.width() + x] =
                    (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            }
        if (!argb.empty()) window_->set_icon(pic.width(), pic.height(), argb.data());
    }

    kglui_interface* ui = kglui_interface::instance();
    ui->set_event_callback([this](const kglui::event& e) { on_action(e); });
    ui->set_mouse_callback([this](const kglui::mouse_data& m) { on_mouse(m); });

    build_main_window();

    ui->set_view_offset(0, 0);
    ui->set_zoom(1.0f);
    ui->set_snap_distance(0);
    ui->set_focus_on_modifier_click(false);
    ui->set_background_opacity(1.0f);
    ui->set_highlight_colour(kglui::colour4d{0.9333, 0.1529, 0.1568, 1.0});
    ui->set_second_highlight_colour(kglui::colour4d{1.0, 0.4156, 0.2235, 1.0});

    if (const char* check = std::getenv("KESH_FRAME_CHECK"); check != nullptr && std::string(check) == "1") {
        frame_check_ = true;
        // The frame check looks for stale pictures: the looks left out of
        // a comparison are checked too.
        ui->set_look_tracking_check(true);
    }
    frame_log_ = frame_log_from_environment();
    // Datagrams the receiver took wake the frame loop, so that the panel
    // shows them without waiting for its timer.
    monitoring_->set_data_listener(&gl::wake_window_loop);

    ui->add_shortcut(kglui::shortcut('Q', true, true, true, app_action_quit_confirmed, kglui::shortcut_on_press, "",
                                     "Quit (no prompt)", "Global"));
    if (!config_notice_.empty()) show_notice(configuration_box_title, config_notice_);
    return true;
}

void monitoring_app::build_main_window() {
    kglui_interface* ui = kglui_interface::instance();
    kglui::widget* top = find_top_container();
    if (top == nullptr) {
        top = new kglui::widget(title_, app_id_top_container, true, true, true, kglui::vector2i{0, 0});
        ui->add_top_container(top);
        ui->set_foreground_container(top);
        ui->set_focus_on_modifier_click(false);
        ui->set_alt_wheel_zoom(false);
        top->set_minimizable(true);
        top->set_closable(true, kglui::skin_type_close);
        top->set_position(0, 0);
        top->set_columns(1, 1);
    }
    if (!top->get_menu()) {
        using kglui::shortcut;
        ui->add_shortcut(shortcut('S', true, false, false, app_action_save, kglui::shortcut_on_press, "", "Save"));
        ui->add_shortcut(shortcut('Q', true, false, false, app_action_quit, kglui::shortcut_on_press, "", "Quit"));
        ui->add_shortcut(shortcut(vk_f4, false, true, false, app_action_quit, kglui::shortcut_on_press, "", "Quit"));
        ui->add_shortcut(
            shortcut('L', false, true, false, app_action_view_log, kglui::shortcut_on_press, "", "View Logs"));
        ui->add_shortcut(shortcut(vk_f1, false, false, false, app_action_about, kglui::shortcut_on_press, "", "About"));
        top->set_header_item(build_menu_bar());
    }
    top->set_bar_height(application_bar_height);
    top->set_icon_size(application_bar_height);

    auto* content = new kglui::widget("", app_id_content, true, false, true, kglui::vector2i{0, 0});
    top->add_item(content);
#ifdef KESH_APP_HAS_PANEL
    if (!panel_) panel_ = std::make_unique<monitoring_panel>(*monitoring_, loaded_layout_);
    // A stored size the window could not take is cut before the table exists.
    panel_->set_table_size_limit(table_size_limit());
    panel_->build_panel(app_id_content, content);
    panel_->show_panel(true);
#endif
}

bool monitoring_app::update() {
    if (!frame_log_) return frame_pass();
    frame_pass_record record;
    record.start_us = frame_log::now_us();
#ifdef KESH_APP_HAS_PANEL
    const std::uint64_t refreshes = panel_ ? panel_->refresh_count() : 0;
#else
    const std::uint64_t refreshes = 0;
#endif
    const int whole = whole_frames_;
    const int partial = partial_frames_;
    const bool shown = frame_pass();
    record.end_us = frame_log::now_us();
#ifdef KESH_APP_HAS_PANEL
    if (panel_) {
        record.refreshes = panel_->refresh_count();
        record.cycles = panel_->refreshed_cycles();
        if (record.refreshes != refreshes) record.data_since_us = panel_->refreshed_data_since_us();
    }
#endif
    if (!shown && record.refreshes == refreshes) return shown;
    if (shown) {
        record.shown_us = shown_us_;
        record.drawn = whole_frames_ != whole ? 'W' : partial_frames_ != partial ? 'P' : '-';
    }
    frame_log_->frame_pass(record);
    return shown;
}

bool monitoring_app::frame_pass() {
    bool panel_changed = false;
#ifdef KESH_APP_HAS_PANEL
    if (panel_) {
        panel_->set_window_minimized(window_ && window_->is_iconic());
        panel_changed = panel_->update_panel();
    }
#endif
    kglui::widget* top = find_top_container();
    if (top != nullptr && window_) {
        int x = 0, y = 0, w = 0, h = 0;
        window_->get_position(x, y, w, h);
        // A window manager resized the window (maximise, restore, its frame,
        // a tool): the table takes the size as from its grip, filling the
        // window less what surrounds it.
        const bool outside = window_->take_outside_resize();
        const bool maximised = window_->is_maximized();
        if (maximised) {
            // The container holds the window's size for as long as that lasts.
            held_by_window_manager_ = true;
            if (outside) top->set_size(w, h);
        } else if (held_by_window_manager_ || outside) {
            // Restored from maximised (the table gets its size from before) or
            // resized: the container goes back to the size of its content, and
            // the window follows it again (a table resized by its grip resizes
            // the window).
#ifdef KESH_APP_HAS_PANEL
            if (panel_ && held_by_window_manager_) panel_->end_maximised_table();
#endif
            held_by_window_manager_ = false;
            top->set_auto_resize(true);
        }
#ifdef KESH_APP_HAS_PANEL
        if (panel_ && outside) panel_->set_window_table_size(table_size_for_window(w, h), maximised);
#endif
#ifdef KESH_APP_HAS_PANEL
        if (panel_) panel_->set_table_size_limit(table_size_limit());
#endif
        // The window follows the container (any other size it is given goes
        // back to the container's), but never grows past what the GL context
        // can draw; while the window manager does not hold it, it is moved
        // to stay inside the work area.
        int want_w = top->get_width();
        int want_h = top->get_height();
        clamp_window_size(want_w, want_h, window_->max_width(), window_->max_height());
        int want_x = x, want_y = y;
        if (!held_by_window_manager_ && !dragging_) fit_window_to_work_area(want_x, want_y, want_w, want_h);
        if (want_w != w || want_h != h) window_->request_size(want_x, want_y, want_w, want_h);
    }
    if (g_table_dump_asked.exchange(false)) (void)write_table_dump();
    show_log_viewer_failure();
    bool shown = false;
    kglui_interface* ui = kglui_interface::instance_if_exists();
    // A size change or lost contents (an expose): the whole window is drawn.
    if (window_ && ui != nullptr && window_->take_redraw_request()) ui->request_redraw();
    if (window_ && ui != nullptr && window_->can_draw()) {
        const std::int64_t now = kglui::toolkit_time_ms();
        // Input that changes nothing asked for (pointer motion: a mouse
        // reports up to a thousand times a second) is looked at once a frame
        // period, or every third while the pointer stays over one item:
        // comparing every look on screen after each event would cost more
        // than drawing what changed.
        const void* hovered = ui->get_hovered_item();
        if (!frame_check_ && window_->only_motion_since_looks() && !panel_changed && !ui->redraw_requested() &&
            !ui->has_queued_events() && ui->next_frame_due() > now &&
            looks_compared_at_ != kglui_interface::no_frame_due && now >= looks_compared_at_ &&
            now - looks_compared_at_ < looks_wait_ms(hovered)) {
            looks_pending_ = true;
            gl::tex_manager::instance().flush_deleted();
            return false;
        }
        looks_compared_at_ = now;
        looks_pending_ = false;
        hovered_at_looks_ = hovered;
        window_->looks_compared();
        bool needed = ui->frame_needed(now);
        if (!needed && panel_changed) {
            // The panel says it changed what it shows although no item's look
            // did: the whole window is drawn rather than anything missed.
            ui->request_redraw();
            needed = ui->frame_needed(kglui::toolkit_time_ms());
        }
        if (needed) {
            draw_needed_frame(*ui);
            shown = true;
        } else if (frame_check_) {
            // What this pass would have shown must be what is on screen.
            window_->draw_frame();
            const std::vector<std::uint8_t> drawn = read_back_buffer();
            ++frame_check_comparisons_;
            if (!frame_check_shown_.empty() && drawn != frame_check_shown_) {
                ++frame_check_mismatches_;
                log_error << "frame check: frame " << ui->frame_number()
                          << " was judged unchanged but draws other pixels than the frame shown";
            }
        }
    }
    gl::tex_manager::instance().flush_deleted();
    return shown;
}

void monitoring_app::draw_needed_frame(kglui_interface& ui) {
    ui.begin_frame();
    // Only items changed: only the rectangles around them are drawn and shown.
    std::optional<std::vector<main_window::region>> parts;
    if (window_->can_draw_part()) parts = ui.frame_damage();
    if (parts) {
        for (const main_window::region& part : *parts) window_->draw_frame(part);
    } else {
        window_->draw_frame();
    }
    bool moved = ui.end_frame();
    for (int again = 0; moved && parts; ++again) {
        // The drawing moved items (a layout) outside the rectangles: they
        // are drawn too; a layout that does not settle draws everything.
        const std::optional<std::vector<main_window::region>> more = ui.frame_damage();
        if (!more || again == 2) {
            parts.reset();
            window_->draw_frame();
            ui.end_frame();
            break;
        }
        for (const main_window::region& part : *more) {
            window_->draw_frame(part);
            parts->push_back(part);
        }
        moved = ui.end_frame();
    }
    if (frame_check_) frame_check_shown_ = read_back_buffer();
    if (parts) {
        ++partial_frames_;
        for (const main_window::region& part : *parts) window_->present(part);
    } else {
        ++whole_frames_;
        window_->present();
    }
    if (frame_log_) {
        // On the screen: the GL driver and the X server are done with it.
        glFinish();
        if (Display* dpy = x11::display()) XSync(dpy, False);
        shown_us_ = frame_log::now_us();
    }
}

std::int64_t monitoring_app::next_wake_ms() const {
    std::int64_t due = kglui_interface::no_frame_due;
    const kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui != nullptr && window_ && window_->can_draw()) due = std::min(due, ui->next_frame_due());
    // Input left for the next look comparison.
    if (looks_pending_ && ui != nullptr) due = std::min(due, looks_compared_at_ + looks_wait_ms(ui->get_hovered_item()));
#ifdef KESH_APP_HAS_PANEL
    // The panel's next refresh: datagrams the receiver took (they wake the
    // loop) or the send period's timer.
    if (panel_ && monitoring_ && monitoring_->display_live()) due = std::min(due, panel_->next_refresh_ms());
#endif
    return due;
}

void monitoring_app::on_window_event() {
    // Input changed the toolkit's state at once; the next frame pass draws
    // what that changed (a hover, a pressed button), found by comparing looks.
    // Only a size change or an expose, which lose the window's contents,
    // draws it whole.
    kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui != nullptr && window_ && window_->take_redraw_request()) ui->request_redraw();
}

std::vector<std::uint8_t> monitoring_app::read_back_buffer() const {
    if (!window_) return {};
    const int w = window_->width();
    const int h = window_->height();
    if (w <= 0 || h <= 0) return {};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

const x11::screen_rect& monitoring_app::work_area() const {
    // Read again at most once a second: panels come and go rarely, and a
    // frame pass asks for it every time.
    const auto now = std::chrono::steady_clock::now();
    if (!work_area_read_ || now - work_area_time_ > std::chrono::seconds(1)) {
        work_area_ = x11::work_area();
        work_area_time_ = now;
        work_area_read_ = true;
    }
    return work_area_;
}

void monitoring_app::fit_window_to_work_area(int& x, int& y, int& width, int& height) const {
    const x11::screen_rect& area = work_area();
    if (area.width <= 0 || area.height <= 0) return;
    width = std::min(width, area.width);
    height = std::min(height, area.height);
    x = std::clamp(x, area.x, area.x + area.width - width);
    y = std::clamp(y, area.y, area.y + area.height - height);
}

kesh::math::vector<2, int> monitoring_app::table_size_limit() const {
    // The work area: the window, placed inside it, shows the whole table.
    const x11::screen_rect& area = work_area();
    int width = area.width;
    int height = area.height;
    if (window_) {
        if (window_->max_width() > 0) width = width > 0 ? std::min(width, window_->max_width()) : window_->max_width();
        if (window_->max_height() > 0)
            height = height > 0 ? std::min(height, window_->max_height()) : window_->max_height();
    }
    // What the window holds around the table (title bar, menu bar, the
    // controls above it, margins) takes its share too.
    const kesh::math::vector<2, int> around = around_table();
    width -= around[0];
    height -= around[1];
    return {std::max(width, 0), std::max(height, 0)};
}

kesh::math::vector<2, int> monitoring_app::around_table() const {
#ifdef KESH_APP_HAS_PANEL
    // The table lies at the bottom of the window, below the controls, with
    // the same margin on its left, its right and below it.
    kglui::widget* top = find_top_container();
    kglui::table* grid = panel_ ? panel_->find_table() : nullptr;
    if (top != nullptr && grid != nullptr) {
        const kglui::vector2i offset = grid->get_absolute_position() - top->get_absolute_position();
        const int margin = std::max(0, offset.x());
        return {2 * margin, std::max(0, offset.y()) + margin};
    }
#endif
    return {0, 0};
}

kesh::math::vector<2, int> monitoring_app::table_size_for_window(int width, int height) const {
    const kesh::math::vector<2, int> around = around_table();
    return {width - around[0], height - around[1]};
}

void monitoring_app::show_quit_box() {
    kglui_interface* ui = kglui_interface::instance();
    auto* box = new kglui::message_box(
        quit_box_title, quit_box_text, kglui::invalid_id, kglui::vector2i{0, 0}, true,
        kglui::message_box_button("Yes", 1, action_event(app_action_quit_confirmed, 1, true), vk_return),
        kglui::message_box_button("Cancel", 0, action_event(app_action_quit_confirmed, 0, false), vk_escape));
    box->set_fixed(false);
    ui->set_focus(box, true);
}

void monitoring_app::quit() {
    if (save_on_exit_) {
        if (!save_config()) {
            show_quit_unsaved_box();
            return;
        }
        save_on_exit_ = false;  // saved: the end does not save again
    }
    gl::post_quit_message(0);
}

void monitoring_app::show_quit_unsaved_box() {
    kglui_interface* ui = kglui_interface::instance();
    auto* box = new kglui::message_box(
        configuration_box_title, save_failure_ + quit_unsaved_text, kglui::invalid_id, kglui::vector2i{0, 0}, true,
        kglui::message_box_button("Quit", 1, action_event(app_action_quit_unsaved, 1, true), vk_return),
        kglui::message_box_button("Cancel", 0, action_event(app_action_quit_unsaved, 0, false), vk_escape));
    box->set_fixed(false);
    ui->set_focus(box, true);
}

bool monitoring_app::write_table_dump() {
#ifdef KESH_APP_HAS_PANEL
    if (!panel_) return false;
    std::string text = panel_->table_text();
    if (text.empty()) return false;
    // The boxes open over the table, one line each: "box", the title and the
    // text, with line breaks and tabs as blanks.
    if (kglui_interface* ui = kglui_interface::instance_if_exists()) {
        const auto field = [](std::string s) {
            for (char& c : s)
                if (c == '\t' || c == '\n' || c == '\r') c = ' ';
            return "\t" + s;
        };
        for (kglui::container* c : ui->get_window_stack())
            if (auto* box = dynamic_cast<kglui::message_box*>(c); box != nullptr && box->is_active())
                text += "box" + field(box->title_) + field(box->text_) + "\n";
    }
    if (!write_file_replacing(table_dump_file_name, text)) return false;
    return true;
#else
    return false;
#endif
}

void monitoring_app::show_notice(const std::string& title, const std::string& text) {
    kglui_interface* ui = kglui_interface::instance();
    auto* box = new kglui::message_box(title, text, kglui::invalid_id, kglui::vector2i{0, 0}, true,
                                       kglui::message_box_button("OK", 1, action_event(kglui::invalid_id, 0, true), vk_return));
    box->set_fixed(false);
    ui->set_focus(box, true);
}

namespace {

// The log file's full path (the log may name it from the working folder), or
// an empty string without a log file.
std::string full_log_path() {
    log_manager* logs = log_manager::instance();
    const std::string path = logs != nullptr ? logs->get_log_file_path() : std::string();
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

}  // namespace

void monitoring_app::view_log() {
    const std::string path = full_log_path();
    // The opener ends with an error when the desktop has no viewer for the
    // file; the next frame then shows the box.
    std::shared_ptr<std::atomic<bool>> failed = log_viewer_failed_;
    if (!path.empty() &&
        open_with_default_application(path, [failed](int exit_code) { if (exit_code != 0) failed->store(true); }))
        return;
    failed->store(true);
}

void monitoring_app::show_log_viewer_failure() {
    if (!log_viewer_failed_->exchange(false)) return;
    const std::string path = full_log_path();
    show_notice(view_log_box_title, no_log_viewer_text + (path.empty() ? std::string("(no log file)") : path));
}

void monitoring_app::on_action(const kglui::event& e) {
    switch (e.id) {
        case app_id_top_container:
            if (e.event_type == kglui::event_kind::closed) {
                show_quit_box();
                if (kglui::widget* top = find_top_container()) top->show();
            } else if (e.event_type == kglui::event_kind::minimized) {
                if (window_) window_->show(gl::sw_minimize);
                if (kglui::widget* top = find_top_container()) top->restore();
            }
            return;
        case app_action_quit: show_quit_box(); return;
        case app_action_quit_confirmed:
            if (e.i_value != 0) quit();
            return;
        case app_action_quit_unsaved:
            if (e.i_value != 0) {
                save_on_exit_ = false;
                gl::post_quit_message(0);
            }
            return;
        case app_action_save:
            if (!save_config()) show_notice(configuration_box_title, save_failure_);
            return;
        case app_action_view_log: view_log(); return;
        case app_action_about: show_about(); return;
        default: break;
    }
#ifdef KESH_APP_HAS_PANEL
    if (panel_) panel_->on_action(e);
#endif
}

void monitoring_app::on_mouse(const kglui::mouse_data& record) {
    if (record.item_id != app_id_top_container || find_top_container() == nullptr || !window_) return;
    kglui::widget* top = find_top_container();
    switch (record.kind) {
        case kglui::mouse_pressed:
            dragging_ = false;
            if (record.button == kglui::mouse_button_left && record.y < top->get_bar_size().y()) {
                if (gl::get_cursor_position(drag_cursor_x_, drag_cursor_y_)) {
                    dragging_ = true;
                    window_->get_position(drag_x_, drag_y_, drag_width_, drag_height_);
                }
            }
            break;
        case kglui::mouse_released: dragging_ = false; break;
        case kglui::mouse_dragged:
            if (dragging_) {
                int cx = 0, cy = 0;
                if (gl::get_cursor_position(cx, cy))
                    window_->set_position(drag_x_ + cx - drag_cursor_x_, drag_y_ + cy - drag_cursor_y_, drag_width_,
                                          drag_height_);
            }
            break;
        default: break;
    }
}

void monitoring_app::show_about() {
    kglui_interface* ui = kglui_interface::instance();
    const kglui::event ok_event = action_event(kglui::invalid_id, 0, true);
    const int w = ui->width();
    const int h = ui->get_window_height();
    auto* box = new kglui::message_box(about_box_title, "", kglui::invalid_id, kglui::vector2i{w / 2, h / 2}, true,
                                       kglui::message_box_button("OK", 1, ok_event, vk_return),
                                       build_about_content());
    box->set_position(w / 2 - box->get_width() / 2, h / 2 - box->get_height() / 2);
    box->set_fixed(true);
    ui->set_focus(box, false);
}

kglui::widget* monitoring_app::build_about_content() {
    auto* content = new kglui::widget("", kglui::invalid_id, true, false, true, kglui::vector2i{0, 0});
    auto* logo = new kglui::icon("", kglui::invalid_id);
    if (!logo_.empty() && !logo_texture_.is_valid())
        logo_texture_.upload(logo_.width(), logo_.height(), logo_.data(), GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    logo->set_picture(&logo_texture_, true);
    logo->set_keep_aspect_ratio(true);
    logo->set_size(100, 44);
    content->add_item(logo);
    content->add_item(new kglui::label(application_title, kglui::invalid_id));
    content->add_item(new kglui::label("Version " + application_version_text(), kglui::invalid_id));
    content->add_item(new kglui::line("", kglui::invalid_id));
    return content;
}

}  // namespace kesh
