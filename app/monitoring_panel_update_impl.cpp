// The monitoring panel's per-frame refresh (update_panel), the validity
// colours, the signal gauge and the adapter combo.

#include <GL/glew.h>
#include <GL/glx.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "app/monitoring_panel.h"
#include "kesh/gl/gl_context.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/log.h"
#include "kesh/network/network_adapter_manager.h"
#include "kesh/string_utils.h"
#include "kesh/timing/time.h"

namespace kesh {

using kglui::colour4d;
using kglui::invalid_id;

// ---- Validity colours and the signal gauge ------------------------------------------------

double camera_count_value(int cameras, double camera_min) {
    const double m = camera_min - 2.0;
    return m > 0 ? 1.0 - (cameras - 2) / m : 1.0 - (cameras >= 2 ? 1.0 : 0.0);
}

validity_color_result validity_color(double value, double limit0, double limit1, double limit2) {
    validity_color_result c{0.0, 0.0, 0.0, 1.0};
    if (!(value >= limit0)) return {0.0, 1.0, 0.0, 1.0};
    if (value > limit2) return {1.0, 0.0, 0.0, 1.0};
    if (value >= limit1) {
        if (assert_handler(limit2 > limit1, "limit2 > limit1", trk::monitoring_source_file, __LINE__, nullptr)) {
            c = {1.0, 1.0 - (value - limit1) / (limit2 - limit1), 0.0, 1.0};
        }
        return c;
    }
    if (assert_handler(limit1 > limit0, "limit1 > limit0", trk::monitoring_source_file, __LINE__, nullptr)) {
        c = {(value - limit0) / (limit1 - limit0), 1.0, 0.0, 1.0};
    }
    return c;
}

double clamp_signal(double signal) {
    if (std::isnan(signal)) return 0.0;
    return std::clamp(signal, 0.0, 1.0);
}

int signal_strength_level(double signal) {
    return static_cast<int>(clamp_signal(signal) * 8.0);
}

std::vector<std::uint8_t> signal_strength_pixels(double signal) {
    const double x = clamp_signal(signal);
    const int level = signal_strength_level(x);
    const auto byte = [](double v) { return static_cast<std::uint8_t>(static_cast<int>(v * 255.0)); };
    std::vector<std::uint8_t> pixels(8 * 8 * 4);
    std::size_t p = 0;
    for (int j = 0; j < 8; ++j) {
        for (int k = 0; k < 8; ++k) {
            double r = 0.0, g = 0.0, b = 0.0;
            const bool frame = j == 2 || j == 5 || ((j == 3 || j == 4) && (k == 0 || k == 7));
            if (frame) {
                b = 1.0;
            } else if ((j == 3 || j == 4) && k < level) {
                r = 1.0 - x;
                g = x;
                b = 1.0;
            }
            pixels[p++] = byte(r);
            pixels[p++] = byte(g);
            pixels[p++] = byte(b);
            pixels[p++] = 255;
        }
    }
    return pixels;
}

namespace {

// Gauge textures by GL context and level, kept for the life of the process
// (the program has one context; a texture never travels to another).
using gauge_key = std::pair<std::uint64_t, int>;
std::map<gauge_key, std::unique_ptr<gl::texture>>& gauge_cache() {
    static auto* cache = new std::map<gauge_key, std::unique_ptr<gl::texture>>();
    return *cache;
}

// The current GL context as a key: its serial number, so that a context made
// at the address of a destroyed one does not find the destroyed one's
// textures. A context made current outside kesh::gl is known by its address.
std::uint64_t current_context() {
    if (const gl::gl_context* context = gl::gl_context::get_current_context()) return context->serial();
    const auto address = reinterpret_cast<std::uintptr_t>(glXGetCurrentContext());
    return address == 0 ? 0 : (std::uint64_t{1} << 63) | static_cast<std::uint64_t>(address);
}

// The cached gauge of the signal's level in the current context, built on
// first use.
const gl::texture& cached_signal_strength_icon(double signal) {
    const gauge_key key{current_context(), signal_strength_level(signal)};
    auto& cache = gauge_cache();
    auto it = cache.find(key);
    if (it != cache.end()) return *it->second;
    const std::vector<std::uint8_t> pixels = signal_strength_pixels(signal);
    auto texture = std::make_unique<gl::texture_rectangle>(true);
    texture->upload(8, 8, pixels.data(), GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
    return *cache.emplace(key, std::move(texture)).first->second;
}

}  // namespace

std::unique_ptr<gl::texture> signal_strength_icon(double signal) {
    return cached_signal_strength_icon(signal).clone();
}

std::size_t signal_strength_cache_size() {
    const std::uint64_t context = current_context();
    std::size_t n = 0;
    for (const auto& [key, texture] : gauge_cache()) n += key.first == context ? 1 : 0;
    return n;
}

// ---- The adapter combo --------------------------------------------------------------------

kglui::combo* fill_adapter_combo(int id, bool force) {
    kglui::kglui_interface* ui = kglui::kglui_interface::instance_if_exists();
    if (ui == nullptr) return nullptr;
    auto* box = dynamic_cast<kglui::combo*>(ui->find_item(id, kglui::item_type_combo));
    if (box != nullptr) fill_adapter_combo(*box, force);
    return box;
}

void fill_adapter_combo(kglui::combo& box, bool force) { fill_adapter_combo(box, force, 0); }

std::string missing_adapter_entry_name(unsigned network) {
    return socket::uint_to_ipv4(network) + " - " + missing_adapter_text;
}

void fill_adapter_combo(kglui::combo& box, bool force, unsigned chosen_network) {
    // The open drop-down shows the entries the user chooses from: they are
    // refilled once it has closed.
    if (box.is_open()) return;
    // Whether the entries stand as they should is decided on the list as it
    // is (every refresh asks); it is copied only to refill them.
    std::vector<socket::adapter> list;
    bool missing = false;
    const bool refill = socket::network_adapter_manager::instance().read([&](const std::vector<socket::adapter>& now) {
        // The chosen adapter has an entry of its own while it is not present.
        missing = chosen_network != 0 && std::none_of(now.begin(), now.end(), [&](const socket::adapter& a) {
                      return a.network == chosen_network;
                  });
        const std::size_t count = now.size() + (missing ? 1 : 0);
        const kglui::combo_entry* last = box.entry_count() > 0 ? box.get_entry(box.entry_count() - 1) : nullptr;
        const std::string_view suffix = missing_adapter_text;
        const bool holds_missing_entry = last != nullptr && last->name.ends_with(suffix) &&
                                         std::string_view(last->name).substr(0, last->name.size() - suffix.size()).ends_with(" - ");
        if (static_cast<std::size_t>(box.entry_count()) == count && !force && holds_missing_entry == missing &&
            (!missing || last->id == static_cast<int>(chosen_network)))
            return false;
        list = now;
        return true;
    });
    if (!refill) return;
    const std::string previous = box.selected_entry_name();
    box.clear_entries();
    for (const socket::adapter& a : list) {
        box.add_entry({a.ip + " - " + a.name, static_cast<int>(a.network)});
    }
    if (missing) box.add_entry({missing_adapter_entry_name(chosen_network), static_cast<int>(chosen_network)});
    if (!previous.empty()) box.select_entry_by_name(previous);
}

std::int64_t monitoring_panel::next_refresh_ms() const {
    auto& m = monitoring_;
    // The timer's refresh runs once more than a send period has passed.
    const double period = std::max(m.read([](const trk::monitoring_shared_state& s) { return s.send_period_; }), 0.0);
    std::int64_t due = last_refresh_ + static_cast<std::int64_t>(period) + 1;
    if (m.new_data_taken()) due = std::min(due, data_refreshed_at_ + data_refresh_interval_ms);
    return due;
}

// ---- The refresh --------------------------------------------------------------------------

bool monitoring_panel::update_panel() {
    visible_change_ = false;
    refresh(false);
    return visible_change_;
}

void monitoring_panel::refresh(bool force) {
    auto& m = monitoring_;
    // Whether the panel is on screen is decided first and stored once: the
    // receiver drops datagrams while the flag is false, so it must not be
    // cleared for a moment on every frame.
    kglui::kglui_interface* ui = kglui::kglui_interface::instance_if_exists();
    kglui::widget* group = find_group();
    const bool on_screen = ui != nullptr && ui->is_visible() && group != nullptr && group->is_visible_on_screen() &&
                           !window_minimized_;
    m.set_display_live(on_screen);
    if (!on_screen) return;

    const bool new_data = m.new_data_taken();
    int add_mode = 0;
    std::int64_t last_pass = 0;
    double camera_min = 0.0;
    double max_residual = 0.0;
    const std::int64_t now = m.now();
    // What the receiver took is shown at once (once a frame at most);
    // anything else once a send period has passed. A timer alone beats
    // against the sender's: now and then two of its cycles would come
    // between refreshes and one of them would never be shown.
    const bool data_due = new_data && now - data_refreshed_at_ >= data_refresh_interval_ms;
    const double period = m.read([&](const trk::monitoring_shared_state& s) {
        add_mode = s.add_mode_;
        last_pass = s.last_receive_cycle_;
        camera_min = s.camera_min_count_;
        max_residual = s.max_residual_;
        return s.send_period_;
    });
    if (!force && !data_due && !(static_cast<double>(now - last_refresh_) > period)) return;
    last_refresh_ = now;
    if (new_data) data_refreshed_at_ = now;
    ++refresh_count_;
    // Before the devices are read: a datagram merged meanwhile wakes the
    // loop again and counts as first shown by the next refresh. The receive
    // cycles this refresh shows are those counted by then (read earlier, a
    // cycle the receiver ended while the panel waited for the mutex would be
    // shown here but counted as the next refresh's).
    m.arm_data_listener();
    shown_cycles_ = m.receive_cycles();
    refreshed_data_since_us_ = m.take_unshown_since_us();

    // Control values, without events.
    const int base = base_id_;
    group->set_toggle_value(base + panel_id_active, m.running(), false);
    // The combo offers the receiver; a stored transmitter mode is shown by an
    // entry of its own, so the combo never stands blank over a mode in use.
    // The entries' ids are the modes' numbers.
    const trk::monitoring_mode mode = m.mode();
    constexpr int transmitter_id = static_cast<int>(trk::monitoring_mode::transmitter);
    if (auto* modes = dynamic_cast<kglui::combo*>(group->find_item(base + panel_id_mode_combo, kglui::item_type_combo));
        modes != nullptr && mode == trk::monitoring_mode::transmitter) {
        bool listed = false;
        for (int i = 0; i < modes->entry_count(); ++i) listed |= modes->get_entry(i)->id == transmitter_id;
        if (!listed) modes->add_entry({transmitter_mode_entry, transmitter_id});
    }
    group->set_combo_selection_by_entry_id(base + panel_id_mode_combo, static_cast<int>(mode), false);
    group->set_combo_selection_by_entry_id(base + panel_id_add_mode_combo, add_mode, false);
    group->set_slider_value(base + panel_id_camera_slider, camera_min, false);
    group->set_slider_value(base + panel_id_residual_slider, max_residual * 1000.0, false);

    kglui::table* grid = dynamic_cast<kglui::table*>(group->find_item(base + panel_id_table, kglui::item_type_table));
    if (grid == nullptr) grid = create_table(group);
    update_cells(*grid, now, last_pass, camera_min, max_residual);
    update_filter_section(*group);
    update_rates(*group);
}

kglui::table* monitoring_panel::create_table(kglui::widget* group) {
    auto* grid = new kglui::table("", base_id_ + panel_id_table);
    // Cell widgets for the rows in view only, written from the panel's rows.
    grid->set_windowed(true);
    grid->set_cell_filler([this](int row, int column, kglui::table_cell_view& cell) { fill_cell(row, column, cell); });
    // A fit of the Id or Label column measures the rows again only when those texts may have changed.
    grid->set_column_texts_version([this](int column) -> std::optional<std::uint64_t> {
        if (column != 0 && column != 1) return std::nullopt;
        return id_label_texts_version();
    });
    // Every cell opens the panel's one menu.
    if (!cell_menu_) cell_menu_ = make_cell_menu();
    grid->set_cell_factory([this, grid](int, int) -> kglui::item* {
        kglui::table_header_cell* cell = grid->make_default_cell();
        cell->set_contextual_menu(cell_menu_);
        return cell;
    });
    grid->get_selection()->set_mode(kglui::table_select_mode::rows);
    grid->set_resizable(true);
    grid->set_resize_enabled(true);
    grid->set_min_column_width(min_panel_column_width);
    grid->set_row_height(32);
    const std::map<int, trk::table_column_info>& columns = layout_.columns;
    grid->set_column_count(static_cast<int>(columns.size()));
    int i = 0;
    header_widths_.clear();
    for (const auto& [id, column] : columns) {
        auto header = grid->get_column_header(i++);
        header->set_width(column.width);
        header->set_label(column.name);
        header_widths_.push_back(column.width);
    }
    group->add_item(grid);
    return grid;
}

namespace {

// The digits printf's "%.*f" gives, written into `buffer` (of
// fixed_text_room bytes) for a cell to take without a string of its own.
std::string_view fixed_text(char* buffer, double v, int decimals) {
    const char* end = write_fixed(buffer, buffer + fixed_text_room, v, decimals);
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    // A small negative value rounds to zero: shown as "0", never "-0".
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string_view::npos)
        text.remove_prefix(1);
    return text;
}

// A whole number written into `buffer` (of at least 12 bytes).
std::string_view whole_text(char* buffer, int v) {
    return {buffer, static_cast<std::size_t>(std::to_chars(buffer, buffer + 12, v).ptr - buffer)};
}

kglui::colour4d colour_of(const validity_color_result& c) {
    return {c.r, c.g, c.b, c.a};
}

// A rate as the labels show it: truncated to a whole number.
std::string rate_text(double rate) {
    if (!std::isfinite(rate) || rate < 0.0) rate = 0.0;
    return std::to_string(static_cast<long long>(std::min(rate, 1e15)));
}

// The table's selection by row, moved from the rows of `old_ids` to those
// of `new_ids` that hold the same devices.
void carry_selection(kglui::table& grid, const std::vector<int>& old_ids, const std::vector<int>& new_ids) {
    const kglui::table_selection& now = grid.selection();
    if (now.empty() && now.current_ == kglui::vector2i{0, 0}) return;
    // Both lists ascend by id: a device's new row is found by a search.
    const auto row_of = [&new_ids](int id) -> int {
        const auto it = std::lower_bound(new_ids.begin(), new_ids.end(), id);
        return it != new_ids.end() && *it == id ? static_cast<int>(it - new_ids.begin()) : -1;
    };
    const auto id_of = [&old_ids](int row) -> std::optional<int> {
        if (row < 0 || row >= static_cast<int>(old_ids.size())) return std::nullopt;
        return old_ids[static_cast<std::size_t>(row)];
    };
    // The current row follows its device; when it went, the row that now
    // stands where it stood (inside the rows).
    kglui::vector2i current = now.current_;
    if (const std::optional<int> id = id_of(current.x()); id && row_of(*id) >= 0) {
        current = kglui::vector2i{row_of(*id), current.y()};
    } else {
        current = kglui::vector2i{std::clamp(current.x(), 0, std::max(static_cast<int>(new_ids.size()) - 1, 0)), current.y()};
    }
    auto selection = grid.get_selection();
    // A row counts as selected even with no column stored: it moves as it is.
    selection->move_rows([&](int row) {
        const std::optional<int> id = id_of(row);
        return id ? row_of(*id) : -1;
    });
    selection->current_ = current;
    selection->changed_ = true;
}

}  // namespace

void monitoring_panel::update_row_ids(kglui::table& grid) {
    auto& m = monitoring_;
    // The rows change only with the ids, the labels or the group: what they
    // were read from is compared in place. A group they are read anew for is
    // copied (the scan lets go of the mutex between slices).
    std::optional<trk::search_filter_data> group;
    const bool same = m.read([&](const trk::monitoring_shared_state& s) {
        const std::uint64_t version = s.devices_.id_version();
        const trk::search_filter_data* g = s.current_filter();
        const bool same_filter = g != nullptr ? row_ids_filter_ && row_ids_filter_->first == g->intervals &&
                                                    row_ids_filter_->second == g->labels
                                              : !row_ids_filter_;
        if (row_ids_version_ && *row_ids_version_ == version && same_filter) return true;
        row_ids_version_ = version;
        if (g != nullptr) group = *g;
        return false;
    });
    if (same) return;
    row_ids_filter_.reset();
    if (group) row_ids_filter_.emplace(group->intervals, group->labels);
    // Only the ids are copied, in slices of ascending ids, each under a short
    // hold of the mutex; the records of the rows in view are read apart.
    std::vector<int> ids;
    ids.reserve(row_ids_.size());
    m.read_in_slices(row_id_slice, [&](const trk::monitoring_shared_state& s, std::size_t first, std::size_t end) {
        if (!group) {
            // Every device is a row: its id is read without its record.
            for (std::size_t i = first; i < end; ++i) ids.push_back(s.devices_.id_at_position(i));
            return;
        }
        for (std::size_t i = first; i < end; ++i) {
            const auto& e = s.devices_.at_position(i);
            if (group->passes(e.second)) ids.push_back(e.first);
        }
    });
    if (ids != row_ids_) {
        carry_selection(grid, row_ids_, ids);
        row_ids_ = std::move(ids);
        ++id_label_texts_version_;
        visible_change_ = true;
    }
}

void monitoring_panel::read_shown_records(const kglui::table& grid) {
    const int first = grid.first_held_row();
    const int count = std::min(grid.held_row_count(), static_cast<int>(row_ids_.size()) - first);
    shown_first_row_ = first;
    shown_records_.resize(static_cast<std::size_t>(std::max(count, 0)));
    monitoring_.read([&](const trk::monitoring_shared_state& s) {
        // The rows ascend by id as the device map's order does: each row's
        // device is most often the next one there, found without a look-up.
        const trk::device_table& devices = s.devices_;
        std::size_t position = count > 0 ? devices.lower_bound_position(row_ids_[static_cast<std::size_t>(first)]) : 0;
        for (int k = 0; k < count; ++k) {
            const int id = row_ids_[static_cast<std::size_t>(first + k)];
            auto& [shown_id, record] = shown_records_[static_cast<std::size_t>(k)];
            shown_id = id;
            if (position >= devices.size() || devices.id_at_position(position) != id)
                position = devices.lower_bound_position(id);
            if (position < devices.size() && devices.id_at_position(position) == id) {
                record = devices.at_position(position).second;
                ++position;
            } else {
                // Gone since the ids were read: shown as unheard until the next refresh.
                record = trk::strell_monitoring_data{};
                record.id.assign(id);
            }
        }
    });
}

const trk::strell_monitoring_data& monitoring_panel::record_of_row(int row) {
    const int id = row_ids_[static_cast<std::size_t>(row)];
    const int k = row - shown_first_row_;
    if (k >= 0 && k < static_cast<int>(shown_records_.size()) && shown_records_[static_cast<std::size_t>(k)].first == id) {
        return shown_records_[static_cast<std::size_t>(k)].second;
    }
    const int b = row - looked_up_first_row_;
    if (looked_up_refresh_ == refresh_count_ && b >= 0 && b < static_cast<int>(looked_up_.size()) &&
        looked_up_[static_cast<std::size_t>(b)].first == id) {
        return looked_up_[static_cast<std::size_t>(b)].second;
    }
    // A row out of the last refresh's view: the rows from it on are read
    // together, walking the device map in id order as the rows go.
    const int end = std::min(static_cast<int>(row_ids_.size()), row + looked_up_block);
    looked_up_.resize(static_cast<std::size_t>(end - row));
    monitoring_.read([&](const trk::monitoring_shared_state& s) {
        const trk::device_table& devices = s.devices_;
        std::size_t position = devices.lower_bound_position(id);
        for (int r = row; r < end; ++r) {
            const int row_id = row_ids_[static_cast<std::size_t>(r)];
            if (position >= devices.size() || devices.at_position(position).first != row_id)
                position = devices.lower_bound_position(row_id);
            auto& [read_id, record] = looked_up_[static_cast<std::size_t>(r - row)];
            read_id = row_id;
            if (position < devices.size() && devices.at_position(position).first == row_id) {
                record = devices.at_position(position).second;
                ++position;
            } else {
                // Gone since the ids were read: shown as unheard until the next refresh.
                record = trk::strell_monitoring_data{};
                record.id.assign(row_id);
            }
        }
    });
    looked_up_first_row_ = row;
    looked_up_refresh_ = refresh_count_;
    return looked_up_.front().second;
}

std::uint64_t monitoring_panel::id_label_texts_version() {
    const std::uint64_t ids = monitoring_.read([](const trk::monitoring_shared_state& s) { return s.devices_.id_version(); });
    if (texts_id_version_ != ids) {
        texts_id_version_ = ids;
        ++id_label_texts_version_;
    }
    return id_label_texts_version_;
}

const gl::texture& monitoring_panel::gauge(double signal) {
    const int level = signal_strength_level(signal);
    const gl::texture*& cached = gauges_[static_cast<std::size_t>(level)];
    if (cached == nullptr) cached = &cached_signal_strength_icon(signal);
    return *cached;
}

namespace {

std::uint64_t bits_of(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// A key of a text of up to 16 bytes: its bytes, its length in bits 16 to
// 23 of the kind (a longer text has none, and is compared as it is written).
kglui::table_cell_key text_key(std::uint64_t kind, const std::string& text) {
    if (text.size() > 16) return {};
    kglui::table_cell_key key{kind | (static_cast<std::uint64_t>(text.size()) << 16), 0, 0};
    char packed[16] = {};
    text.copy(packed, text.size());
    std::memcpy(&key.a, packed, 8);
    std::memcpy(&key.b, packed + 8, 8);
    return key;
}

}  // namespace

// What a cell is written from: the record's values and the panel's
// settings its text, skin and icon follow, with the column and whether the
// row shows stale in bits 0 to 8 of the kind (never 0).
kglui::table_cell_key monitoring_panel::cell_key(int column, const trk::strell_monitoring_data& d, int id,
                                                 bool stale) const {
    const std::uint64_t kind = static_cast<std::uint64_t>(column + 1) | (stale ? 0x100u : 0u);
    const auto whole = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)); };
    if (column >= 3 && column != 10 && stale) return {kind, reinterpret_cast<std::uintptr_t>(empty_icon_.get()), 0};
    switch (column) {
        case 0: return {kind, whole(id), 0};
        case 1: {
            // The label and its string id, made of the device's id and the column's.
            const int column_id = column < static_cast<int>(fill_.column_ids.size())
                                      ? fill_.column_ids[static_cast<std::size_t>(column)]
                                      : column;
            if (column_id < 0 || column_id > 255) return {};
            return text_key(kind | whole(column_id) << 24 | whole(id) << 32, d.user_data.value);
        }
        case 2: return {kind, whole(d.moving_light_count.value), 0};
        case 3: return {kind, whole(d.camera_count.value), bits_of(fill_.camera_min)};
        case 4: return {kind, bits_of(d.residual.value), bits_of(fill_.max_residual)};
        case 5: return {kind, bits_of(d.signal_strength.value), gauge_context_};
        case 6: return text_key(kind, d.filter_group_name.value);
        case 7: return {kind, bits_of(d.smoothness.value), 0};
        case 8: return {kind, bits_of(d.extrapolation.value), 0};
        case 9: return {kind, bits_of(d.longevity.value), 0};
        case 10: return {kind, static_cast<std::uint64_t>(d.last_seen.value), bits_of(d.longevity.value)};
        default: return {};
    }
}

void monitoring_panel::fill_cell(int row, int column, kglui::table_cell_view& cell) {
    if (row < 0 || row >= static_cast<int>(row_ids_.size())) return;
    const fill_values& f = fill_;
    const trk::strell_monitoring_data& d = record_of_row(row);
    const int id = row_ids_[static_cast<std::size_t>(row)];
    const std::int64_t age = d.last_seen.value;
    const bool valid = static_cast<double>(age) <= d.longevity.value;
    const bool stale = !f.running || f.pass_overdue || !valid;
    // A cell written from the same values as last time shows them already.
    const kglui::table_cell_key key = cell_key(column, d, id, stale);
    if (key.kind != 0 && cell.key() == key) return;
    bool changed = false;
    const int i = column;
    // What a value's text is written into before its cell takes it.
    char buffer[std::max(fixed_text_room, kesh::time::format_room)];
    if (i >= 3 && i != 10 && stale) {
        changed |= cell.set_text("-");
        changed |= cell.set_text_skin(kglui::skin_type_plain);
        if (empty_icon_) changed |= cell.set_picture(*empty_icon_);
    } else {
        switch (i) {
            case 0: changed |= cell.set_text(whole_text(buffer, id)); break;
            case 1: {
                // A label is typed within what a stored state and a device
                // record hold, so that what is saved is what was shown.
                cell.set_editable(true, trk::max_text_length);
                // An edit stays bound to the device it was started on: rows
                // that shift meanwhile must not hand it to another device.
                if (cell.is_editing()) break;
                const int column_id =
                    i < static_cast<int>(f.column_ids.size()) ? f.column_ids[static_cast<std::size_t>(i)] : i;
                cell.set_string_id(std::to_string(id) + " " + std::to_string(column_id));
                changed |= cell.set_text(d.user_data.value);
                break;
            }
            case 2: changed |= cell.set_text(whole_text(buffer, d.moving_light_count.value)); break;
            case 3: {
                const int c = d.camera_count.value;
                changed |= cell.set_text(whole_text(buffer, c));
                changed |= cell.set_icon_colour(colour_of(validity_color(camera_count_value(c, f.camera_min), 0.0, 0.5, 1.0)));
                break;
            }
            case 4: {
                const double residual = d.residual.value;
                const double v = f.max_residual != 0.0 ? residual / f.max_residual : 0.0;
                changed |= cell.set_text(fixed_text(buffer, residual * 1000.0, 0));
                changed |= cell.set_icon_colour(colour_of(validity_color(v, 0.0, 0.5, 1.0)));
                break;
            }
            case 5: {
                // The gauge shows 0 to 100 %; the text shows the value as it was sent.
                const double signal = d.signal_strength.value;
                changed |= cell.set_text(fixed_text(buffer, signal * 100.0, 0));
                changed |= cell.set_picture(gauge(clamp_signal(signal)));
                break;
            }
            case 6: changed |= cell.set_text(d.filter_group_name.value); break;
            case 7: changed |= cell.set_text(fixed_text(buffer, d.smoothness.value, 2)); break;
            case 8: changed |= cell.set_text(fixed_text(buffer, d.extrapolation.value, 2)); break;
            case 9: changed |= cell.set_text(fixed_text(buffer, d.longevity.value, 2)); break;
            case 10:
                if (age < not_seen_age_ms) {
                    kesh::time t;
                    t.set_msec(age);
                    changed |= cell.set_text({buffer, static_cast<std::size_t>(t.format_into(buffer) - buffer)});
                    changed |= cell.set_text_skin(valid ? kglui::skin_type_plain : kglui::skin_type_label_warning);
                } else {
                    changed |= cell.set_text("N/A");
                    changed |= cell.set_text_skin(kglui::skin_type_label_warning);
                }
                break;
            default: break;
        }
    }
    cell.keep_key(key);
    if (changed) visible_change_ = true;
}

void monitoring_panel::update_cells(kglui::table& grid, std::int64_t now, std::int64_t last_pass, double camera_min,
                                    double max_residual) {
    auto& m = monitoring_;
    const kesh::math::vector<2, int> table_size = shown_table_size();

    // What every cell written until the next refresh is measured against.
    fill_.running = m.running();
    fill_.pass_overdue = m.mode() != trk::monitoring_mode::transmitter && now - last_pass > stale_receive_ms;
    fill_.camera_min = camera_min;
    fill_.max_residual = max_residual;
    // The columns' ids and stored widths by position.
    fill_.column_ids.clear();
    fill_.column_widths.clear();
    for (const auto& [id, column] : layout_.columns) {
        fill_.column_ids.push_back(id);
        fill_.column_widths.push_back(column.width);
    }
    const std::vector<int>& column_widths = fill_.column_widths;
    if (!empty_icon_) empty_icon_ = std::make_unique<gl::texture_rectangle>(true);
    // The gauges are looked up in the GL context current now, not per row.
    const std::uint64_t context = current_context();
    if (context != gauge_context_) {
        gauge_context_ = context;
        gauges_.fill(nullptr);
    }
    // The records read for rows that came into view belong to the last refresh.
    shown_records_.clear();

    update_row_ids(grid);
    const int rows = static_cast<int>(row_ids_.size());
    if (rows < grid.row_count()) {
        // Rows are about to go: a cell menu open for this table closes first.
        kglui::kglui_interface* ui = kglui::kglui_interface::instance_if_exists();
        if (ui != nullptr && cell_menu_ && ui->get_popup() == cell_menu_.get()) {
            ui->set_popup(nullptr);
            ui->end_menu_mode();
        }
    }
    grid.set_row_count(rows);
    const int column_count = static_cast<int>(column_widths.size());
    if (grid.column_count() != column_count) grid.set_column_count(column_count);
    grid.set_size(table_size[0], table_size[1]);

    // A header keeps at least the width of its title, so it may differ from
    // the stored width: it is set again only when the stored width changed,
    // not on every refresh (which would lay every cell out again).
    header_widths_.resize(static_cast<std::size_t>(column_count), -1);
    for (int i = 0; i < column_count; ++i) {
        // A stored width past what the window shows is shown cut to it.
        int width = std::max(column_widths[static_cast<std::size_t>(i)], min_panel_column_width);
        if (table_limit_[0] > 0) width = std::min(width, std::max(table_limit_[0], min_panel_column_width));
        if (header_widths_[static_cast<std::size_t>(i)] == width) continue;
        header_widths_[static_cast<std::size_t>(i)] = width;
        // A width the header has already (a drag's or a fit's, stored since) lays nothing out again.
        auto header = grid.get_column_header(i);
        if (header->get_width() == width) continue;
        header->set_width(width);
        visible_change_ = true;
    }

    // The rows in view: their records in one hold of the mutex, then their cells.
    grid.update_window();
    read_shown_records(grid);
    grid.refill_rows();
    // Laid out now rather than while drawing: the frame pass then finds the
    // cells where they are drawn, and draws them once.
    grid.lay_out_for_draw();
}

void monitoring_panel::update_filter_section(kglui::widget& group) {
    auto& m = monitoring_;
    const int base = base_id_;
    auto* section = dynamic_cast<kglui::container*>(group.find_item(base + panel_id_filter_section, kglui::item_type_widget));
    if (section == nullptr) return;
    // The groups' names and the current group's texts, copied into the
    // storage of the last refresh's (the same texts allocate nothing).
    filter_view& v = filter_view_;
    int selected = -1;
    bool has_current = false;
    m.read([&](const trk::monitoring_shared_state& s) {
        v.names.resize(s.filter_groups_.size());
        for (std::size_t k = 0; k < v.names.size(); ++k) v.names[k] = s.filter_groups_[k].name;
        if (const trk::search_filter_data* g = s.current_filter()) {
            selected = s.current_filter_;
            has_current = true;
            v.name = g->name;
            v.filter = g->filter;
        }
    });
    if (!has_current) {
        v.name.clear();
        v.filter.clear();
    }
    const std::vector<std::string>& names = v.names;
    auto* box = dynamic_cast<kglui::combo*>(section->find_item(base + panel_id_filter_combo, kglui::item_type_combo));
    // While its drop-down is open the user is choosing: the entries stay.
    if (box != nullptr && !box->is_open()) {
        if (box->entry_count() == static_cast<int>(names.size()) + 1) {
            for (std::size_t k = 0; k < names.size(); ++k) {
                if (kglui::combo_entry* entry = box->get_entry(static_cast<int>(k) + 1)) entry->name = names[k];
            }
        } else {
            box->clear_entries();
            box->add_entry({"No Filter", -1});
            for (std::size_t k = 0; k < names.size(); ++k) box->add_entry({names[k], static_cast<int>(k)});
        }
        // An index that names no group (-1, or any other on a first start)
        // is "No Filter", as the filter itself treats it.
        box->select_entry_by_id(selected);
    }
    const auto show = [&](int offset, const std::string& text) {
        auto* editor = dynamic_cast<kglui::label*>(section->find_item(base + offset, kglui::item_type_label));
        if (editor == nullptr || editor->is_editing()) return;  // the user's typing stays
        editor->set_label(text);
        editor->set_enabled(has_current);
    };
    show(panel_id_name_editor, v.name);
    show(panel_id_filter_editor, v.filter);
}

void monitoring_panel::update_rates(kglui::widget& group) {
    auto& m = monitoring_;
    const int base = base_id_;
    unsigned chosen = 0;
    double send_rate = 0.0;
    double receive_rate = 0.0;
    double period = 0.0;
    m.update([&](trk::monitoring_shared_state& s) {
        chosen = s.network_id_;
        send_rate = s.send_rate_.update();
        receive_rate = s.receive_rate_.update();
        period = s.send_period_;
    });
    auto* adapters = dynamic_cast<kglui::combo*>(group.find_item(base + panel_id_adapter_combo, kglui::item_type_combo));
    // The adapter the user chose (also while it is not present), or the
    // default adapter in use.
    const unsigned shown = chosen != 0 ? chosen : m.adapter_in_use().network;
    if (adapters != nullptr) fill_adapter_combo(*adapters, false, chosen);
    const auto set_text = [&](int offset, const std::string& text) {
        auto* l = dynamic_cast<kglui::label*>(group.find_item(base + offset, kglui::item_type_label));
        if (l == nullptr || l->is_editing() || l->get_label() == text) return;
        l->set_label(text);
        visible_change_ = true;
    };
    set_text(panel_id_send_rate, "Send : " + rate_text(send_rate) + "Hz");
    if (adapters != nullptr && !adapters->is_open()) adapters->select_entry_by_id(static_cast<int>(shown));
    if (!(period > 0)) period = trk::default_send_period;
    set_text(panel_id_rate_editor, rate_text(1000.0 / period + 0.5));
    set_text(panel_id_receive_rate, "Receive : " + rate_text(receive_rate) + "Hz");
}

std::shared_ptr<kglui::contextual_menu> monitoring_panel::make_cell_menu() {
    // One menu for every cell of the table (it acts on the selection, not on
    // the cell it was opened for).
    auto menu = std::make_shared<kglui::contextual_menu>("", invalid_id);
    menu->add_menu_button(kglui::menu_button("Remove Selection", base_id_ + panel_id_remove_selection));
    menu->add_separator();
    menu->add_menu_button(kglui::menu_button("Reset Column Width", base_id_ + panel_id_reset_widths));
    return menu;
}

}  // namespace kesh
