#pragma once

// The monitoring panel: the user's view of the monitoring interface. It
// builds the panel's widgets (the "Active" switch, the mode and add-mode
// choices, the adapter, the send period and the rates, the filter groups
// with their editors, the two validity thresholds and the device table),
// turns their events into changes of the monitoring state and refreshes the
// widgets from that state once per send period while the panel is on screen.
//
// Every widget id is the panel's base id plus a fixed offset (panel_id_*);
// the application uses base id 1000. The panel keeps no state of its own
// beyond what the refresh needs: every value lives in the monitoring
// interface, whose mutex guards it.
//
// Main thread only. start, stop and set_active of the monitoring interface
// are never called while holding its mutex.

#include <array>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kesh/io/trk/device_table.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "kesh/gl/ui/kglui/table_cell_view.h"  // table_cell_key
#include "kesh/math/vector.h"

namespace kesh::gl {
class texture;
class texture_rectangle;
}  // namespace kesh::gl

namespace kesh::kglui {
class combo;
class container;
class contextual_menu;
class event;
class item;
class table;
class widget;
}  // namespace kesh::kglui

namespace kesh {

// Offsets of the panel's widgets from the base id.
inline constexpr int panel_id_group = 1;              // widget "Merrow Monitoring"
inline constexpr int panel_id_table = 2;              // the device table
inline constexpr int panel_id_remove_selection = 3;   // cell menu entry "Remove Selection"
inline constexpr int panel_id_reset_widths = 5;       // cell menu entry "Reset Column Width"
inline constexpr int panel_id_active = 8;             // toggle "Active"
inline constexpr int panel_id_filter_section = 9;     // widget "Search Filter"
inline constexpr int panel_id_filter_combo = 10;      // combo of the filter groups
inline constexpr int panel_id_add_filter = 11;        // button, adds a group
inline constexpr int panel_id_remove_filter = 12;     // button, removes the current group
inline constexpr int panel_id_name_row = 13;
inline constexpr int panel_id_name_editor = 14;       // name of the current group
inline constexpr int panel_id_filter_row = 15;
inline constexpr int panel_id_filter_editor = 16;     // filter text of the current group
inline constexpr int panel_id_send_rate = 17;         // label "Send : 0 Hz"
inline constexpr int panel_id_receive_rate = 18;      // label "Receive : 0 Hz"
inline constexpr int panel_id_mode_combo = 19;        // "Transmission Mode"
inline constexpr int panel_id_rate_editor = 20;       // sync rate in frames per second
inline constexpr int panel_id_adapter_combo = 21;     // "Network Adapter"
inline constexpr int panel_id_threshold_section = 22; // widget "Validity Thresholds"
inline constexpr int panel_id_camera_slider = 23;     // "Camera Min Count"
inline constexpr int panel_id_residual_slider = 24;   // "Max Residual"
inline constexpr int panel_id_add_mode_combo = 25;    // "Add Strell Mode"

// Limits of the values the panel takes from events (the sync rate's are
// those of sync_rate_period).
inline constexpr int min_panel_column_width = trk::min_column_width;
inline constexpr int max_panel_column_width = 10000;
inline constexpr int min_panel_table_extent = 1;
inline constexpr int max_panel_table_extent = 100000;

// In receiver mode, rows show "-" in their value columns when no complete
// receive pass came for longer than this.
inline constexpr std::int64_t stale_receive_ms = 2000;
// The panel refreshes as soon as the receiver took new datagrams, but not
// sooner than this after the last refresh that did so: one frame period, so that what arrives is shown within a frame and
// a stream of datagrams does not make the panel refresh more often than the
// window draws.
inline constexpr std::int64_t data_refresh_interval_ms = 16;
// A device whose age reaches this shows "N/A" as last seen.
inline constexpr std::int64_t not_seen_age_ms = 20000;

// The mode combo's entry for a stored transmitter mode.
inline constexpr const char* transmitter_mode_entry = "Transmitter Mode";

// The text of the filter editor's tooltip.
inline constexpr const char* filter_editor_tooltip =
    "Individual IDs, intervals or Label, e.g., '2,4-6' to filter ids 2, 4, 5, and 6.\n"
    "Maple, 3-8 to filter label Maple and ids 3 to 8.";

struct validity_color_result {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;
    bool operator==(const validity_color_result&) const = default;
};

// Green below limit0 (and for NaN), green to yellow up to limit1, yellow to
// red up to limit2, red above. A pair of limits that leaves no room is
// reported ("limit2 > limit1", "limit1 > limit0") and gives (0, 0, 0, 1).
validity_color_result validity_color(double value, double limit0, double limit1, double limit2);

// The value the camera cell's colour is taken from (validity_color with the
// limits 0, 0.5, 1): with a minimum above 2, 0 (green) from the minimum up,
// 1 (red) at 2 cameras and below, shading between; with a minimum of 2 or
// less, 0 from 2 cameras up and 1 below.
double camera_count_value(int cameras, double camera_min);

// The signal value as the panel uses it: within [0, 1] (NaN counts as 0).
double clamp_signal(double signal);
// The gauge level of a signal value (0..8).
int signal_strength_level(double signal);
// The 8 x 8 RGBA pixels of the signal gauge (rows top first), 256 bytes:
// a blue frame, the bar of level columns coloured by the signal, black.
std::vector<std::uint8_t> signal_strength_pixels(double signal);
// The gauge as a rectangle texture sharing the cached GL texture of its
// level (at most nine exist; a level keeps the colour of the first signal
// seen at it). A GL context must be current.
std::unique_ptr<gl::texture> signal_strength_icon(double signal);
// Number of gauge levels built so far in the current GL context (tests).
std::size_t signal_strength_cache_size();

// Fills the combo of that id (type 12, found through the interface) with
// the network adapters, "<ip> - <name>" with the network number as id, when
// its entry count differs from the adapter count or `force` is set; the
// previous choice is kept by name. Nothing while its drop-down is open.
// Null when there is no such combo.
kglui::combo* fill_adapter_combo(int id, bool force);
// The same for a combo at hand.
void fill_adapter_combo(kglui::combo& box, bool force);
// The same, and when the chosen network number (0: none chosen) has no
// adapter in the list, an entry of its own at the end, named by
// missing_adapter_entry_name, so that the panel shows the choice and that it
// is missing.
void fill_adapter_combo(kglui::combo& box, bool force, unsigned chosen_network);
inline constexpr const char* missing_adapter_text = "not present";
// "<network> - not present".
std::string missing_adapter_entry_name(unsigned network);

// The leading decimal number of a text as the rate editor reads it (0 when
// none).
double read_rate_text(const std::string& text);

class monitoring_panel {
public:
    // `layout` is the table's as stored (the configuration's).
    explicit monitoring_panel(trk::merrow_monitoring_interface& monitoring, trk::table_layout layout = {});
    ~monitoring_panel();
    monitoring_panel(const monitoring_panel&) = delete;
    monitoring_panel& operator=(const monitoring_panel&) = delete;

    // Builds the widget tree into the parent (a hidden top container with a
    // title bar at (100, 100) when there is none), then refreshes once.
    void build_panel(int base_id, kglui::container* parent);
    // Shows or hides the panel group and refreshes.
    void show_panel(bool visible);
    // Applies an event of the panel's widgets to the monitoring state; true
    // when its id is one of the panel's.
    bool on_action(const kglui::event& e);
    // The per-frame refresh, at most once per send period while the panel is
    // on screen (see monitoring_panel_update_impl.cpp). Answers whether it
    // changed what the panel shows: a cell's text, colour, icon or skin, the
    // rows, a column width or a rate text.
    bool update_panel();

    // The largest table the window can show (0 in an extent: no limit). A
    // stored table size or column width past it is shown cut to it, so that
    // a stored size never makes a window the screen or the GL context cannot
    // take; the store keeps it as the user left it (a start on a small
    // screen does not cut the layout made on a big one). A size the user
    // sets (the grip, a separator) is taken within it.
    void set_table_size_limit(kesh::math::vector<2, int> limit);

    // The table's size in a window the window manager sized (the window less
    // what surrounds the table). Maximised, the table fills the window until
    // end_maximised_table; otherwise it takes the size as from its grip,
    // shown at once and stored by keep_window_table_size (a save, a quit).
    // A size that gives the table what it shows from the store anyway (a
    // restore giving back the window's old size) is no change.
    void set_window_table_size(kesh::math::vector<2, int> size, bool maximised);
    // No longer maximised: the table has its size from before again.
    void end_maximised_table();
    // A size a window manager gave the table (not a maximise) becomes the
    // stored size.
    void keep_window_table_size();
    // The size the table is shown at: while maximised the window's, else
    // the size the window manager gave, else the stored size within the
    // limit.
    kesh::math::vector<2, int> shown_table_size() const;

    // The main window's minimised state: a minimised window puts the panel
    // off screen (no refresh, and the monitoring thread drops datagrams).
    void set_window_minimized(bool minimized) { window_minimized_ = minimized; }
    bool window_minimized() const { return window_minimized_; }

    int base_id() const { return base_id_; }
    // The table's columns and size, stored with the configuration. The
    // panel's own (main thread): a change made here shows at the next
    // refresh.
    trk::table_layout& layout() { return layout_; }
    const trk::table_layout& layout() const { return layout_; }
    // When the last refresh that got past the throttle ran (the monitoring
    // clock), and a way to have the next frame pass refresh (tests).
    std::int64_t last_refresh() const { return last_refresh_; }
    void make_refresh_due() { last_refresh_ = 0; }
    trk::merrow_monitoring_interface& monitoring() { return monitoring_; }
    // The panel group and the table, found through the interface (null when
    // missing).
    kglui::widget* find_group() const;
    kglui::table* find_table() const;
    // What the table shows, as text: a line "columns" with the header names,
    // a line "widths" with their widths, a line "size" with the table's width
    // and height, then a line "row" per row with the
    // cells' texts (a row out of view, which has no cells, with its device's
    // id only), the items of a line separated by tabs (tabs and line breaks
    // inside a text become blanks). Empty without a table.
    std::string table_text();

    // Device ids of the table's rows as the last refresh wrote them.
    const std::vector<int>& row_ids() const { return row_ids_; }
    // The menu every cell of the table shares.
    const std::shared_ptr<kglui::contextual_menu>& cell_menu() const { return cell_menu_; }
    // Number of refreshes that got past the throttle (tests, benchmarks).
    std::uint64_t refresh_count() const { return refresh_count_; }
    // When the next refresh is due (the monitoring clock): one frame period
    // after the last refresh that followed new datagrams when the receiver
    // took more since, else once a send period has passed since the last
    // refresh.
    std::int64_t next_refresh_ms() const;
    // The receive cycles counted when the last refresh read the devices, and
    // when the receiver took the oldest datagram that refresh was the first
    // to show (microseconds of qpc_microseconds; 0: none).
    std::uint64_t refreshed_cycles() const { return shown_cycles_; }
    std::int64_t refreshed_data_since_us() const { return refreshed_data_since_us_; }

private:
    // The refresh; `force` passes the send-period throttle (the refresh that
    // follows building or showing the panel).
    void refresh(bool force);
    kglui::table* create_table(kglui::widget* group);
    void update_cells(kglui::table& grid, std::int64_t now, std::int64_t last_pass, double camera_min,
                      double max_residual);
    // The ids of the devices that pass the current group, in id order.
    // The row ids as the current filter passes them; a selection of the
    // table follows its devices to their new rows (those gone leave it).
    void update_row_ids(kglui::table& grid);
    // The records of the rows the table has widgets for.
    void read_shown_records(const kglui::table& grid);
    const trk::strell_monitoring_data& record_of_row(int row);
    // Writes what a row shows in a column into a cell (the table's filler).
    void fill_cell(int row, int column, kglui::table_cell_view& cell);
    // What a cell of the column is written from (kind 0: no key, written every time).
    kglui::table_cell_key cell_key(int column, const trk::strell_monitoring_data& d, int id, bool stale) const;
    const gl::texture& gauge(double signal);
    void update_filter_section(kglui::widget& group);
    void update_rates(kglui::widget& group);
    std::shared_ptr<kglui::contextual_menu> make_cell_menu();

    void on_table_event(const kglui::event& e);
    void on_remove_selection(const kglui::event& e);
    void on_rate_edited(const kglui::event& e);

    trk::merrow_monitoring_interface& monitoring_;
    int base_id_ = 1000;
    trk::table_layout layout_;
    std::int64_t last_refresh_ = 0;
    bool window_minimized_ = false;
    kesh::math::vector<2, int> table_limit_{0, 0};
    // The table's sizes from the window manager (set_window_table_size).
    std::optional<kesh::math::vector<2, int>> maximised_table_size_;
    std::optional<kesh::math::vector<2, int>> window_table_size_;
    // Gives the table its shown size now rather than at the next refresh.
    void apply_shown_table_size();
    std::uint64_t refresh_count_ = 0;
    // Receive cycles the last refresh read, when the last refresh that
    // followed new datagrams ran, and the oldest datagram first shown by the
    // last refresh.
    std::uint64_t shown_cycles_ = 0;
    std::int64_t data_refreshed_at_ = std::numeric_limits<std::int64_t>::min() / 2;
    std::int64_t refreshed_data_since_us_ = 0;
    // Ids scanned per slice of the device map.
    static constexpr std::size_t row_id_slice = 4096;
    // The device id of each row (the devices passing the current group, in id
    // order), as the last refresh found them.
    std::vector<int> row_ids_;
    // What the ids were read from: the device map's id version and the group's
    // intervals and labels (none: no group).
    using row_filter = std::optional<std::pair<std::vector<std::pair<int, int>>, std::vector<std::string>>>;
    std::optional<std::uint64_t> row_ids_version_;
    row_filter row_ids_filter_;
    // The records of the rows in view at the last refresh, from shown_first_row_.
    int shown_first_row_ = 0;
    std::vector<std::pair<int, trk::strell_monitoring_data>> shown_records_;
    // The records read for rows out of the last refresh's view (a row that
    // came into view between refreshes, a column's fit reading every row): a
    // block of rows from looked_up_first_row_, read in one hold of the mutex,
    // valid for the refresh that read them.
    std::vector<std::pair<int, trk::strell_monitoring_data>> looked_up_;
    int looked_up_first_row_ = 0;
    std::uint64_t looked_up_refresh_ = 0;
    static constexpr int looked_up_block = 256;
    // Moves whenever a text of the Id or Label column may have changed: the
    // rows, or the device map's id version (ids and labels).
    std::uint64_t id_label_texts_version();
    std::uint64_t id_label_texts_version_ = 0;
    std::optional<std::uint64_t> texts_id_version_;
    // The values the last refresh measures the cells against.
    struct fill_values {
        bool running = false;
        bool pass_overdue = false;
        double camera_min = 0.0;
        double max_residual = 0.0;
        std::vector<int> column_ids;     // by position
        std::vector<int> column_widths;  // stored, by position
    } fill_;
    // What the filter section last showed: the groups' names, the current
    // group's name and filter (empty without one).
    struct filter_view {
        std::vector<std::string> names;
        std::string name;
        std::string filter;
    } filter_view_;
    // The gauge textures by level, in gauge_context_.
    std::array<const gl::texture*, 9> gauges_{};
    std::uint64_t gauge_context_ = 0;
    // Whether the refresh going on changed what the panel shows.
    bool visible_change_ = false;
    // Column widths last written into the table's headers, by position.
    std::vector<int> header_widths_;
    std::shared_ptr<kglui::contextual_menu> cell_menu_;
    std::unique_ptr<gl::texture_rectangle> empty_icon_;
    // The storage of the devices Remove Selection took out of the map, freed
    // on a thread of its own (for 100,000 devices, milliseconds that would
    // hold up the frame that shows the removal); the next removal and the
    // panel's end wait for it.
    std::future<void> releasing_;
};

}  // namespace kesh
