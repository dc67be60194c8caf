/*
 * Loads a folder of PNG pictures into OpenGL textures and finds them again by type, state and
 * variant. A fixed table drives loading: each row is recorded in a registry and then, when its
 * file can be read, uploaded and stored under one integer key made from type and state. Lookups
 * try the exact key first, then the free state for hover and selected, and turn to the registry
 * only to word a warning. The registry outlives reloads and may be shared by several skins, so its
 * report flags are shared too. Loading issues GL calls directly and so needs a current context.
 */
#include "kesh/gl/ui/kglui/skin.h"

#include <GL/glew.h>

#include <filesystem>
#include <system_error>

#include "kesh/gl/texture.h"
#include "kesh/log.h"
#include "kesh/picture.h"
#include "kesh/string_utils.h"
#include "kesh/timing/clocks.h"

namespace kesh::kglui {

namespace {

// file name, type, state; registered in this order.
constexpr skin_picture_row picture_table[] = {
    {"button_free.png", 1, 1},
    {"button_hover.png", 1, 2},
    {"button_selected.png", 1, 3},
    {"combo_free.png", 3, 1},
    {"widget_scroll.png", 6, 1},
    {"widget_scroll_selected.png", 6, 3},
    {"widget_bar_rectangle_free.png", 7, 1},
    {"widget_bar_rectangle_selected.png", 7, 3},
    {"widget_bar_round_free.png", 8, 1},
    {"widget_bar_round_selected.png", 8, 3},
    {"widget_minimize_free.png", 10, 1},
    {"widget_minimize_selected.png", 10, 3},
    {"widget_maximize_free.png", 11, 1},
    {"widget_maximize_selected.png", 11, 3},
    {"widget_close_free.png", 12, 1},
    {"widget_close_selected.png", 12, 3},
    {"widget_pin_free.png", 13, 1},
    {"widget_pin_selected.png", 13, 3},
    {"button_clip_free.png", 15, 1},
    {"button_clip_selected.png", 15, 3},
    {"error.png", 16, 1},
    {"error.png", 17, 1},
    {"warning.png", 18, 1},
    {"warning.png", 18, 3},
    {"cancelbig_free.png", 21, 1},
    {"cancelbig_selected.png", 21, 3},
    {"cancelsmall_free.png", 22, 1},
    {"cancelsmall_selected.png", 22, 3},
    {"delete_emboss.png", 23, 1},
    {"delete_emboss_selected.png", 23, 3},
    {"play_free.png", 25, 1},
    {"play_selected.png", 25, 3},
    {"play_big_transparent.png", 26, 1},
    {"pause_free.png", 28, 1},
    {"pause_selected.png", 28, 3},
    {"pause_big_transparent.png", 29, 1},
    {"previous_free.png", 30, 1},
    {"previous_selected.png", 30, 3},
    {"next_free.png", 31, 1},
    {"next_selected.png", 31, 3},
    {"refresh_free.png", 32, 1},
    {"refresh_selected.png", 32, 3},
    {"go_free.png", 33, 1},
    {"go_selected.png", 33, 3},
    {"up_free.png", 34, 1},
    {"up_selected.png", 34, 3},
    {"down_free.png", 35, 1},
    {"down_selected.png", 35, 3},
    {"left_free.png", 36, 1},
    {"left_selected.png", 36, 3},
    {"right_free.png", 37, 1},
    {"right_selected.png", 37, 3},
    {"lock_free.png", 39, 1},
    {"lock_selected.png", 39, 3},
    {"eye_selected.png", 40, 1},
    {"eye_free.png", 40, 3},
    {"resize_free.png", 41, 1},
    {"resize_hover.png", 41, 2},
    {"button_keyframe.png", 50, 1},
    {"button_keyframe_selected.png", 50, 3},
    {"skin_play_once.png", 51, 1},
    {"skin_play_once_selected.png", 51, 3},
    {"skin_play_loop.png", 52, 1},
    {"skin_play_loop_selected.png", 52, 3},
    {"skin_play_pingpong.png", 53, 1},
    {"skin_play_pingpong_selected.png", 53, 3},
    {"transparent.png", 57, 1},
    {"transparent.png", 57, 3},
    {"new_free.png", 60, 1},
    {"new_selected.png", 60, 3},
    {"export_free.png", 62, 1},
    {"export_selected.png", 62, 3},
    {"import_free.png", 63, 1},
    {"import_selected.png", 63, 3},
    {"delete_free.png", 64, 1},
    {"delete_selected.png", 64, 3},
    {"single_file.png", 65, 1},
    {"single_file_selected.png", 65, 3},
    {"multiple_file.png", 66, 1},
    {"multiple_file_selected.png", 66, 3},
    {"synch_free.png", 67, 1},
    {"synch_selected.png", 67, 3},
    {"valid.png", 69, 1},
    {"not_valid.png", 70, 1},
    {"right_arrow.png", 71, 1},
    {"left_arrow.png", 72, 1},
    {"up_arrow.png", 73, 1},
    {"down_arrow.png", 74, 1},
    {"scroll_left_free.png", 75, 1},
    {"scroll_left_selected.png", 75, 3},
    {"scroll_right_free.png", 76, 1},
    {"scroll_right_selected.png", 76, 3},
    {"new_tab_free.png", 77, 1},
    {"new_tab_selected.png", 77, 3},
    {"link.png", 79, 1},
    {"unlink.png", 79, 3},
    {"skin_translate.png", 80, 1},
    {"skin_scale.png", 81, 1},
    {"skin_rotate.png", 82, 1},
    {"skin_camera.png", 83, 1},
    {"browse_off.png", 85, 1},
    {"browse_on.png", 85, 3},
    {"record_big_off.png", 86, 1},
    {"record_big_on.png", 86, 2},
    {"stop_record_or_render_on.png", 86, 3},
    {"stop_record_or_render_off.png", 87, 1},
    {"stop_record_or_render_on.png", 87, 3},
    {"save_free.png", 88, 1},
    {"save_selected.png", 88, 3},
    {"convert_free.png", 91, 1},
    {"convert_selected.png", 91, 3},
    {"stopcancel.png", 92, 1},
    {"stopcancel_16.png", 93, 1},
    {"triangle_closed.png", 98, 1},
    {"triangle_closed.png", 98, 3},
    {"triangle_opened.png", 99, 1},
    {"triangle_opened.png", 99, 3},
    {"skin_measurement.png", 100, 1},
    {"close_pin.png", 101, 1},
    {"close_pin_selected.png", 101, 3},
    {"free_pin.png", 102, 1},
    {"free_pin_selected.png", 102, 3},
    {"minus_free.png", 103, 1},
    {"minus_selected.png", 103, 3},
    {"grid_color.png", 105, 1},
    {"warning_14.png", 107, 1},
    {"warning_14.png", 107, 3},
    {"warning_soundonly.png", 108, 1},
    {"warning_soundonly.png", 108, 3},
    {"home_hover.png", 109, 1},
    {"home_off.png", 109, 3},
    {"back_hover.png", 110, 1},
    {"back_off.png", 110, 3},
    {"menu_bars.png", 111, 1},
    {"menu_bars.png", 111, 3},
    {"skin_pop_up.png", 112, 1},
    {"skin_pop_up_selected.png", 112, 3},
    {"skin_check.png", 113, 1},
    {"skin_check_selected.png", 113, 3},
    {"up_square_free.png", 114, 1},
    {"up_square_selected.png", 114, 3},
    {"down_square_free.png", 115, 1},
    {"down_square_selected.png", 115, 3},
    {"mediaicon.png", 116, 1},
    {"mediaicon.png", 116, 3},
    {"audio_icon_16.png", 117, 1},
    {"audio_icon_16.png", 117, 3},
    {"audio_mute_icon_16.png", 118, 1},
    {"audio_mute_icon_16.png", 118, 3},
    {"file.png", 119, 1},
    {"folder.png", 120, 1},
    {"folder_selected.png", 120, 3},
    {"snapshot_off.png", 121, 1},
    {"snapshot_on.png", 121, 3},
    {"widget_invalid_bar_rectangle_free.png", 122, 1},
    {"widget_invalid_bar_rectangle_selected.png", 122, 3},
    {"auto_free.png", 124, 1},
    {"auto_selected.png", 124, 3},
    {"offline_free.png", 125, 1},
    {"offline_selected.png", 125, 3},
    {"configure_free.png", 126, 1},
    {"configure_selected.png", 126, 3},
    {"blending_free.png", 127, 1},
    {"blending_selected.png", 127, 3},
    {"trav_free.png", 128, 1},
    {"trav_selected.png", 128, 3},
    {"skin_calibration.png", 129, 1},
    {"skin_calibration_selected.png", 129, 3},
    {"skin_lock_square.png", 130, 1},
    {"skin_lock_square_selected.png", 130, 3},
    {"power_free.png", 131, 1},
    {"power_selected.png", 131, 3},
    {"auto_run_boot.png", 132, 1},
    {"auto_run.png", 133, 1},
    {"download.png", 134, 1},
    {"new_folder.png", 135, 1},
    {"new_folder_selected.png", 135, 3},
    {"star.png", 136, 1},
    {"star_selected.png", 136, 3},
    {"thumbnail_view_free.png", 138, 1},
    {"thumbnail_view_selected.png", 138, 3},
    {"skin_task.png", 139, 1},
    {"skin_task_selected.png", 139, 3},
    {"matrix_selected_glint.png", 140, 1},
    {"matrix_hover_glint.png", 140, 3},
    {"break_ring_free.png", 141, 1},
    {"break_ring_selected.png", 141, 3},
    {"create_ring_free.png", 142, 1},
    {"create_ring_selected.png", 142, 3},
    {"new_node.png", 143, 1},
    {"new_node_selected.png", 143, 3},
    {"unfold_on.png", 144, 1},
    {"unfold_off.png", 145, 1},
    {"previous_frame_free.png", 146, 1},
    {"previous_frame_selected.png", 146, 3},
    {"next_frame_free.png", 147, 1},
    {"next_frame_selected.png", 147, 3},
    {"previous_strobe_free.png", 148, 1},
    {"previous_strobe_selected.png", 148, 3},
    {"next_strobe_free.png", 149, 1},
    {"next_strobe_selected.png", 149, 3},
    {"loopmode.png", 150, 1},
    {"playonce.png", 151, 1},
    {"pingpong.png", 152, 1},
    {"alpha.png", 153, 1},
    {"blending.png", 154, 1},
    {"colorcorrection.png", 155, 1},
    {"crop.png", 156, 1},
    {"geometry.png", 157, 1},
    {"rotation.png", 158, 1},
    {"volumeoff.png", 159, 1},
    {"volumeon.png", 160, 1},
    {"nosound.png", 161, 1},
    {"freerun.png", 162, 1},
    {"preferred_clip.png", 163, 1},
    {"single_image_icon.png", 164, 1},
    {"video_icon.png", 165, 1},
    {"snowflake.png", 166, 1},
    {"stopwatch.png", 167, 1},
    {"preferred_filemanager.png", 168, 1},
    {"frameblending_icon.png", 169, 1},
    {"dmx_icon.png", 170, 1},
    {"lock_widget_tab.png", 171, 1},
    {"previous_region_free.png", 172, 1},
    {"previous_region_selected.png", 172, 3},
    {"next_region_free.png", 173, 1},
    {"next_region_selected.png", 173, 3},
    {"align_left_free.png", 174, 1},
    {"align_left_selected.png", 174, 3},
    {"align_center_horizontal_free.png", 175, 1},
    {"align_center_horizontal_selected.png", 175, 3},
    {"align_right_free.png", 176, 1},
    {"align_right_selected.png", 176, 3},
    {"align_top_free.png", 177, 1},
    {"align_top_selected.png", 177, 3},
    {"align_center_vertical_free.png", 178, 1},
    {"align_center_vertical_selected.png", 178, 3},
    {"align_bottom_free.png", 179, 1},
    {"align_bottom_selected.png", 179, 3},
    {"go_to_top_free.png", 180, 1},
    {"go_to_top_selected.png", 180, 3},
    {"cancel_search_free.png", 183, 1},
    {"cancel_search_mouse_over.png", 183, 2},
    {"search_free.png", 184, 1},
    {"search_mouse_over.png", 184, 2},
    {"search_selected.png", 184, 3},
    {"skin_link_ratio.png", 186, 1},
    {"skin_link_ratio_mouse_over.png", 186, 2},
    {"skin_link_ratio_selected.png", 186, 3},
    {"skin_advanced_search.png", 187, 1},
    {"skin_advanced_search_selected.png", 187, 3},
    {"skin_flip_free.png", 188, 1},
    {"skin_flip_selected.png", 188, 3},
    {"skin_flop_free.png", 189, 1},
    {"skin_flop_selected.png", 189, 3},
    {"skin_fit_screen_free.png", 190, 1},
    {"skin_fit_screen_selected.png", 190, 3},
    {"skin_fit_width_free.png", 191, 1},
    {"skin_fit_width_selected.png", 191, 3},
    {"skin_fit_height_free.png", 192, 1},
    {"skin_fit_height_selected.png", 192, 3},
    {"skin_display_ident.png", 193, 1},
    {"skin_display_ident_selected.png", 193, 3},
    {"skin_display_info.png", 194, 1},
    {"skin_display_info_selected.png", 194, 3},
    {"skin_freeze.png", 195, 1},
    {"skin_freeze_selected.png", 195, 3},
    {"skin_preview.png", 196, 1},
    {"skin_preview_selected.png", 196, 3},
    {"skin_settings.png", 197, 1},
    {"skin_settings_selected.png", 197, 3},
    {"skin_minus_8.png", 198, 1},
    {"skin_plus_8.png", 199, 1},
    {"skin_display_cross.png", 200, 1},
    {"skin_display_cross_selected.png", 200, 3},
    {"skin_display_grid.png", 201, 1},
    {"skin_display_grid_selected.png", 201, 3},
    {"skin_display_lines.png", 202, 1},
    {"skin_display_lines_selected.png", 202, 3},
    {"skin_silent_calibration.png", 203, 1},
    {"skin_silent_calibration_selected.png", 203, 3},
    {"skin_push_agglu.png", 204, 1},
    {"skin_push_agglu_selected.png", 204, 3},
    {"skin_audio_wave.png", 205, 1},
    {"skin_audio_wave_selected.png", 205, 3},
    {"skin_keyframe.png", 206, 1},
    {"skin_keyframe_selected.png", 206, 3},
    {"skin_graph_assets.png", 208, 1},
    {"skin_graph_assets_selected.png", 208, 3},
    {"skin_graph_enablepreview_off.png", 209, 1},
    {"skin_graph_enablepreview_on.png", 209, 3},
    {"connection_order.png", 211, 1},
    {"usb_order.png", 212, 1},
    {"radio_order.png", 213, 1},
    {"skin_graph_profiling.png", 214, 1},
    {"skin_graph_profiling_selected.png", 214, 3},
    {"skin_sort_alphabetical.png", 215, 1},
    {"skin_sort_chronological.png", 216, 1},
    {"skin_xray_wireframe_off.png", 217, 1},
    {"skin_xray_wireframe_on.png", 217, 3},
    {"play_rounded_free.png", 218, 1},
    {"play_rounded_selected.png", 218, 3},
    {"moveclip_region_off.png", 219, 1},
    {"moveclip_region_on.png", 219, 3},
    {"show_region.png", 220, 1},
    {"hide_region.png", 220, 3},
    {"unlock_region.png", 221, 1},
    {"lock_region.png", 221, 3},
    {"region_timer_off.png", 222, 1},
    {"region_timer_on.png", 222, 3},
    {"region_loop_off.png", 223, 1},
    {"region_loop_on.png", 223, 3},
    {"loop_sign.png", 224, 1},
    {"last_loop_triangle_right.png", 225, 1},
    {"last_loop_triangle_left.png", 226, 1},
    {"loop_triangle_right.png", 227, 1},
    {"loop_triangle_left.png", 228, 1},
    {"help_icon.png", 229, 1},
    {"skin_grid_off.png", 230, 1},
    {"skin_grid_on.png", 230, 3},
    {"snap_off.png", 231, 1},
    {"snap_on.png", 231, 3},
    {"tools_off.png", 232, 1},
    {"tools_on.png", 232, 3},
    {"duplicate.png", 233, 1},
    {"cut_horizontal.png", 234, 1},
    {"cut_vertical.png", 235, 1},
    {"delete.png", 236, 1},
    {"flip.png", 237, 1},
    {"flop.png", 238, 1},
    {"unlocked.png", 239, 1},
    {"locked.png", 239, 3},
    {"distance_off.png", 240, 1},
    {"distance_on.png", 240, 3},
    {"col_major_off.png", 241, 1},
    {"col_major_on.png", 241, 3},
    {"col_major_snake_off.png", 242, 1},
    {"col_major_snake_on.png", 242, 3},
    {"col_major_flip_off.png", 243, 1},
    {"col_major_flip_on.png", 243, 3},
    {"col_major_flip_snake_off.png", 244, 1},
    {"col_major_flip_snake_on.png", 244, 3},
    {"col_major_flop_off.png", 245, 1},
    {"col_major_flop_on.png", 245, 3},
    {"col_major_flop_snake_off.png", 246, 1},
    {"col_major_flop_snake_on.png", 246, 3},
    {"col_major_flip_flop_off.png", 247, 1},
    {"col_major_flip_flop_on.png", 247, 3},
    {"col_major_flip_flop_snake_off.png", 248, 1},
    {"col_major_flip_flop_snake_on.png", 248, 3},
    {"row_major_off.png", 249, 1},
    {"row_major_on.png", 249, 3},
    {"row_major_snake_off.png", 250, 1},
    {"row_major_snake_on.png", 250, 3},
    {"row_major_flip_off.png", 251, 1},
    {"row_major_flip_on.png", 251, 3},
    {"row_major_flip_snake_off.png", 252, 1},
    {"row_major_flip_snake_on.png", 252, 3},
    {"row_major_flop_off.png", 253, 1},
    {"row_major_flop_on.png", 253, 3},
    {"row_major_flop_snake_off.png", 254, 1},
    {"row_major_flop_snake_on.png", 254, 3},
    {"row_major_flip_flop_off.png", 255, 1},
    {"row_major_flip_flop_on.png", 255, 3},
    {"row_major_flip_flop_snake_off.png", 256, 1},
    {"row_major_flip_flop_snake_on.png", 256, 3},
    {"skin_edit.png", 257, 1},
    {"render_big_off.png", 258, 1},
    {"render_big_on.png", 258, 3},
    {"graph_input.png", 259, 1},
    {"graph_output.png", 260, 1},
    {"dataflow_off.png", 261, 1},
    {"dataflow_on.png", 261, 3},
    {"clip_creator_off.png", 262, 1},
    {"clip_creator_on.png", 262, 3},
};

// The error_code overload keeps a bad path or a denied directory from throwing; such failures
// simply read as false. A directory with the right name also gives false, since only regular files
// count.
bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Mipmapped, trilinear minification and linear magnification; the binding of
// the 2D target is put back afterwards.
void set_mipmap_filters(gl::texture& texture) {
    // The query answers for the active texture unit. Nothing here switches units, so the final
    // bind restores the same slot that was read. Without that, loading a picture in the middle of
    // drawing would leave the caller's next 2D draw using this texture.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture.get_id());
    // This filter samples from mipmap levels, so the texture needs its full chain. Without it
    // OpenGL treats the texture as incomplete and sampling does not return the picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // glGetIntegerv delivers signed values while texture names are unsigned, hence the cast. A
    // previous value of 0 is restored like any other and leaves no named texture bound.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole run and
// needs no copy. File names are not unique in it: error.png serves types 16 and 17, and each row
// loads its own texture.
std::span<const skin_picture_row> skin_picture_table() { return picture_table; }

// Lists the types for which a missing picture is expected, so that get_texture can answer them
// without a warning. None of them has a row in the table. A type that gains a picture has to leave
// this list, or lookups will keep returning null for it.
bool skin_type_without_picture(skin_type type) {
    switch (type) {
    case 4:
    case 5:
    case 46:
    case 54:
    case 68:
    case 137:
        return true;
    // Being absent from the table is not enough to be accepted here. Type 9, for example, has no
    // row either but gives false, so a lookup for it goes on to the normal search and its reports.
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// skin_registry

skin_registry& skin_registry::instance() {
    // Built on first use and shared by each skin that is constructed without a registry of its
    // own. The language makes the construction itself thread-safe, but the methods below take no
    // lock.
    static skin_registry registry;
    return registry;
}

// An empty clock is allowed; now() then uses the system time source.
skin_registry::skin_registry(clock_function clock) : clock_(std::move(clock)) {}

// Records which file a key expects, whether or not the file can be loaded, so that a later failed
// lookup can name it.
void skin_registry::add(std::int64_t key, const std::string& file_name) {
    // The first registration wins. If a key is added again under another name, the old name stays,
    // and a report flag already cleared stays cleared. Reloading a skin therefore does not repeat
    // warnings that were already logged.
    entries_.try_emplace(key, entry{true, file_name});
}

// Gives a pointer into the registry's own storage, or null for an unregistered key. This overload
// is the one that lets get_texture clear the report flag in place.
skin_registry::entry* skin_registry::find(std::int64_t key) {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

const skin_registry::entry* skin_registry::find(std::int64_t key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

// Replaces the time source for later reports. Passing an empty function brings back
// time_get_time().
void skin_registry::set_clock(clock_function clock) { clock_ = std::move(clock); }

// The clock is tested at each call, because calling an empty std::function would throw.
std::int64_t skin_registry::now() const { return clock_ ? clock_() : time_get_time(); }

// Handles types with no registry entry, and so with no file name or report flag of their own. The
// time comes from now(), so an injected clock also governs the timing of these reports.
bool skin_registry::report_unknown_type(skin_type type) {
    return type_report_.add_at(now(),
                               "Skin type " + std::to_string(type) +
                                   " could not be found in the list of available skins!",
                               log_level_warning, "", skin_unknown_type_report_ms);
}

// ---------------------------------------------------------------------------
// skin

skin::skin(int picture_scale, skin_registry* registry)
    : picture_scale_(picture_scale), registry_(registry ? registry : &skin_registry::instance()) {}

// Destroys the textures but leaves the registry alone, which the skin only points to. A registry
// passed to the constructor must therefore outlive the skin.
skin::~skin() { clear(); }

// Drops the owned textures, so raw pointers obtained earlier from get_texture become invalid.
// Registry entries and the current folder are kept.
void skin::clear() { textures_.clear(); }

// Replaces the whole set with the pictures found in the folder and returns how many table rows
// loaded. The old textures go first, so a folder with none of the files leaves the skin empty and
// returns 0 rather than keeping the previous pictures.
int skin::load(const std::string& folder) {
    const std::string from = folder;  // the argument may be folder_ itself
    clear();
    // Must be set before the loop, because add_picture builds each path from folder_.
    folder_ = from;
    int loaded = 0;
    // A row that fails is skipped and the rest still load. The count is per row, not per distinct
    // file: warning.png used for both states of type 18 adds 2 when it loads.
    for (const auto& row : picture_table)
        if (add_picture(row.file_name, row.type, row.state, picture_scale_)) ++loaded;
    return loaded;
}

// Reads the same folder again, for instance after its files have changed. Pointers to the earlier
// textures do not survive this.
int skin::reload() { return load(folder_); }

// Resolves the name against the current folder, so it depends on an earlier load() having set one.
bool skin::add_picture(const std::string& file_name, skin_type type, skin_state state, int scale) {
    return register_picture(join_path(folder_, file_name), type, state, scale);
}

// Takes a complete path and does not consult folder_. It returns true only when a valid texture
// was created; each failure leaves the stored textures as they were.
bool skin::register_picture(const std::string& path, skin_type type, skin_state state, int scale) {
    // Registration comes before the file check on purpose. With the order reversed, a missing file
    // would have no entry, and lookups would report an unknown type instead of naming the file.
    registry_->add(skin_key(type, state), file_name_of_path(path, true));
    if (!file_exists(path)) return false;  // reported by the first lookup

    auto texture = std::make_unique<gl::texture_2d_scaled>();
    texture->set_scale(scale);
    picture pic;
    // Covers both a failed decode and a decode that yields no pixels, so the upload never receives
    // an empty picture.
    if (!load_png(path, pic, false) || pic.empty()) return false;
    // The pixels are described as 8-bit RGBA, four bytes each, so a 16 by 16 picture must supply
    // 1024 bytes.
    texture->upload(pic.width(), pic.height(), pic.data(), GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, false);
    if (!texture->is_valid()) return false;
    // Mipmaps are built from the level just uploaded, so this has to follow the upload.
    texture->generate_mipmaps();
    set_mipmap_filters(*texture);
    // Pictures from files always take variant 0. Other variants can only come from direct calls to
    // set_texture.
    set_texture(std::move(texture), type, state, 0);
    return true;
}

// Takes ownership in every case. A null or invalid texture is dropped without a message, and
// because the test comes before the map access, no empty entry is left behind for its key.
void skin::set_texture(std::unique_ptr<gl::texture> texture, skin_type type, skin_state state, int variant) {
    if (!texture || !texture->is_valid()) return;
    // Creates the variant map when the key is new. From then on the key counts as present, which
    // stops lookups from falling back to the free picture.
    auto& variants = textures_[skin_key(type, state)];
    auto it = variants.find(variant);
    if (it != variants.end()) {
        // A slot is expected to be filled once between clears. When the handler returns, the
        // newcomer still takes the slot.
        assert_handler(false, "0", __FILE__, __LINE__, "skin::set_texture : texture already exists");
        it->second = std::move(texture);  // the replaced texture is deleted here
        return;
    }
    variants.emplace(variant, std::move(texture));
}

// Returns true with a null result for types that have no picture by design, so callers have to
// check the pointer as well as the return value. The pointer stays owned by the skin.
bool skin::get_texture(gl::texture*& out, skin_type type, skin_state state, int variant) {
    out = nullptr;
    if (skin_type_without_picture(type)) return true;

    // Separates two kinds of miss: the key is unknown, or the key exists without the requested
    // variant. Only the first lets the search continue.
    auto lookup = [&](std::int64_t key, bool& present) {
        auto it = textures_.find(key);
        present = it != textures_.end();
        if (!present) return false;
        auto v = it->second.find(variant);
        if (v == it->second.end()) return false;
        out = v->second.get();
        return true;
    };

    const std::int64_t key = skin_key(type, state);
    bool present = false;
    // The order matters, since lookup sets present before it is tested. Asking for variant 2 of a
    // picture stored only as variant 0 gives present = true and a null result, so the call returns
    // false with no fallback and no warning.
    if (lookup(key, present) || present) return out != nullptr;
    // Only an absent hover or selected key falls back to the free picture.
    if (state == skin_state_hover || state == skin_state_selected) {
        // The same variant number is used for the free picture, and again a present key ends the
        // search even when that variant is missing.
        if (lookup(skin_key(type, skin_state_free), present) || present) return out != nullptr;
    }

    // Asks about the state that was requested, not the free one tried just above.
    if (auto* e = registry_->find(key)) {
        // Logs once per key. Clearing the flag keeps a widget drawn each frame from flooding the
        // log, and other skins on the same registry stay quiet about that key too.
        if (e->report && !e->file_name.empty()) {
            e->report = false;
            log_warning << "Could not find texture for skin : " << type << " (" << e->file_name << ")";
        }
    } else {
        registry_->report_unknown_type(type);
    }
    return false;
}

// Shorter form for callers who only need the pointer. Null covers both a type without a picture
// and a failed lookup; use the other overload to tell them apart.
gl::texture* skin::get_texture(skin_type type, skin_state state, int variant) {
    gl::texture* out = nullptr;
    get_texture(out, type, state, variant);
    return out;
}

// Tests the exact type, state and variant, with no fallback and no logging. It can be false for a
// hover state even though get_texture would return the free picture.
bool skin::has_picture(skin_type type, skin_state state, int variant) const {
    auto it = textures_.find(skin_key(type, state));
    return it != textures_.end() && it->second.count(variant) != 0;
}

// Counts stored textures rather than keys, so a key holding variants 0 and 1 adds 2.
std::size_t skin::texture_count() const {
    std::size_t n = 0;
    for (const auto& [key, variants] : textures_) n += variants.size();
    return n;
}

}  // namespace kesh::kglui
