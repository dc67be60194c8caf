// The monitoring panel's widgets and actions: build_panel, show_panel and
// on_action. The per-frame refresh is in monitoring_panel_update_impl.cpp.

#include "app/monitoring_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/monitoring_config.h"
#include "kesh/font/font_manager.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/event.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/log.h"

namespace kesh {

using kglui::invalid_id;

namespace {

constexpr int row_width = 200;
constexpr int row_height = 16;

// A visible widget without title bar, fixed, at (0, 0).
kglui::widget* plain_widget(const std::string& name, int id) {
    return new kglui::widget(name, id, true, false, true);
}

// An editable label on the clip-label skin. Texts are kept to what a stored
// state holds (trk::max_text_length) as they are typed, so that what is
// saved is what was shown.
kglui::label make_editor(int id, int width, int height) {
    kglui::label editor("", id);
    editor.set_editable(true);
    editor.set_max_text_bytes(trk::max_text_length);
    editor.apply_skin_type(kglui::skin_type_clip_label);
    editor.set_size(width, height);
    return editor;
}

// A combo without a width of its own grows to show its longest entry beside
// the arrow at its right end (the text starts 4 pixels in), so the arrow
// never covers a name.
void fit_to_entries(kglui::combo& box) {
    kglui::kglui_interface* ui = kglui::kglui_interface::instance_if_exists();
    gl::texture* arrow = nullptr;
    if (ui == nullptr || !ui->get_skin_texture(arrow, box.arrow_skin_type_, kglui::skin_state_free) || arrow == nullptr)
        return;
    int widest = 0;
    for (const kglui::combo_entry& e : box.entries_)
        widest = std::max(widest, font_manager::instance().text_width(e.name, box.get_font()));
    const int needed = 4 + widest + 4 + arrow->width();
    if (widest > 0 && box.get_width() < needed) box.set_width(needed);
}

}  // namespace

double read_rate_text(const std::string& text) {
    // The leading decimal number: optional blanks and sign, digits with an
    // optional fraction and exponent. Words such as "inf" or "nan" and hex
    // forms are not numbers here.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digits_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    bool any = i > digits_start;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t f = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        any = any || i > f;
    }
    if (!any) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t e = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        if (j > e) i = j;
    }
    const std::string number = text.substr(start, i - start);
    return std::strtod(number.c_str(), nullptr);
}

monitoring_panel::monitoring_panel(trk::merrow_monitoring_interface& monitoring, trk::table_layout layout)
    : monitoring_(monitoring), layout_(std::move(layout)), last_refresh_(monitoring.now()) {}

monitoring_panel::~monitoring_panel() = default;

kglui::widget* monitoring_panel::find_group() const {
    kglui::kglui_interface* ui = kglui::kglui_interface::instance_if_exists();
    if (ui == nullptr) return nullptr;
    return dynamic_cast<kglui::widget*>(ui->find_item(base_id_ + panel_id_group, kglui::item_type_widget));
}

kglui::table* monitoring_panel::find_table() const {
    kglui::widget* group = find_group();
    if (group == nullptr) return nullptr;
    return dynamic_cast<kglui::table*>(group->find_item(base_id_ + panel_id_table, kglui::item_type_table));
}

void monitoring_panel::build_panel(int base_id, kglui::container* parent) {
    const int base = base_id;
    base_id_ = base;

    auto* group = new kglui::widget("Merrow Monitoring", base + panel_id_group, true, false, false);
    if (parent == nullptr) group->set_bar_visible(true);
    group->set_columns(1, 0);

    auto* column = plain_widget("", invalid_id);
    column->set_columns(1, 0);
    column->set_arrangement(kglui::arrangement_horizontal);

    // First row: Active, mode, add mode.
    auto* first_row = plain_widget("", invalid_id);
    first_row->add_copy(kglui::toggle("Active", base + panel_id_active, false));
    {
        kglui::combo mode("Transmission Mode", base + panel_id_mode_combo);
        mode.add_entry({"Receiver Mode", static_cast<int>(trk::monitoring_mode::receiver)});
        fit_to_entries(mode);
        first_row->add_copy(mode);
        kglui::combo add_mode("Add Strell Mode", base + panel_id_add_mode_combo);
        add_mode.add_entry({"Auto Add Strell", 0});
        add_mode.add_entry({"Lock Strell List", 1});
        fit_to_entries(add_mode);
        first_row->add_copy(add_mode);
    }
    column->add_item(first_row);

    // "Multicast Info": adapter, sync rate, send and receive rates.
    auto* multicast = plain_widget("Multicast Info", invalid_id);
    multicast->set_bar_visible(true);
    multicast->set_arrangement(kglui::arrangement_horizontal);
    {
        auto* adapter_box = plain_widget("", invalid_id);
        kglui::combo adapter("Network Adapter", base + panel_id_adapter_combo);
        adapter.set_size(row_width, row_height);
        adapter_box->add_copy(adapter);
        auto* rate_row = plain_widget("", invalid_id);
        rate_row->set_arrangement(kglui::arrangement_horizontal);
        kglui::label sync("Sync FPS", invalid_id);
        sync.set_width(140);
        sync.set_text_alignment(1, 0);
        rate_row->add_copy(sync);
        rate_row->add_copy(make_editor(base + panel_id_rate_editor, 60, row_height));
        adapter_box->add_item(rate_row);
        multicast->add_item(adapter_box);

        auto* rates_box = plain_widget("", invalid_id);
        for (const auto& [text, offset] : {std::pair<const char*, int>{"Send : 0 Hz", panel_id_send_rate},
                                           std::pair<const char*, int>{"Receive : 0 Hz", panel_id_receive_rate}}) {
            kglui::label rate(text, base + offset);
            rate.set_text_alignment(2, 0);
            rate.set_width(100);
            rates_box->add_copy(rate);
        }
        multicast->add_item(rates_box);
    }
    column->add_item(multicast);

    // "Search Filter": the group combo with its buttons, the name and filter editors.
    auto* filter = plain_widget("Search Filter", base + panel_id_filter_section);
    filter->set_margin(0);
    filter->set_bar_visible(true);
    {
        auto* choice_row = plain_widget("", invalid_id);
        choice_row->set_arrangement(kglui::arrangement_horizontal);
        choice_row->set_columns(0, 0);
        choice_row->set_margin(0);
        kglui::combo groups("Filter Groups", base + panel_id_filter_combo);
        groups.set_size(row_width - (2 * row_height + 4), row_height);
        choice_row->add_copy(groups);
        for (const auto& [offset, skin] : {std::pair<int, int>{panel_id_add_filter, kglui::skin_type_new},
                                           std::pair<int, int>{panel_id_remove_filter, kglui::skin_type_minus}}) {
            kglui::button b("", base + offset);
            b.apply_skin_type(skin);
            b.set_size(18, 18);
            choice_row->add_copy(b);
        }
        filter->add_item(choice_row);

        const int caption_width = static_cast<int>(0.35 * row_width);
        auto* editors = plain_widget("", invalid_id);
        // A row of a right-aligned caption and its editor.
        const auto add_editor_row = [&](int row_offset, const char* caption_text, const kglui::label& editor) {
            auto* row = plain_widget("", base + row_offset);
            row->set_arrangement(kglui::arrangement_horizontal);
            row->set_margin(0);
            kglui::label caption(caption_text, invalid_id);
            caption.set_size(caption_width, row_height);
            caption.set_text_alignment(1, 0);
            row->add_copy(caption);
            row->add_copy(editor);
            editors->add_item(row);
        };
        const int editor_width = row_width - caption_width;
        add_editor_row(panel_id_name_row, "Name:", make_editor(base + panel_id_name_editor, editor_width, row_height));
        kglui::label filter_editor = make_editor(base + panel_id_filter_editor, editor_width, row_height);
        filter_editor.set_tooltip(filter_editor_tooltip);
        add_editor_row(panel_id_filter_row, "Filter : ", filter_editor);
        filter->add_item(editors);
    }
    column->add_item(filter);

    // "Validity Thresholds": the two sliders.
    auto* thresholds = plain_widget("Validity Thresholds", base + panel_id_threshold_section);
    thresholds->set_margin(0);
    thresholds->set_bar_visible(true);
    {
        kglui::slider cameras("Camera Min Count", base + panel_id_camera_slider, 0.0, 0.0, 30.0);
        cameras.set_width(row_width);
        cameras.set_slider_precision(0);
        cameras.slider_edit_precision_ = 0;  // the editor shows whole counts too
        thresholds->add_copy(cameras);
        kglui::slider residual("Max Residual", base + panel_id_residual_slider, 0.0, 0.0, 1000.0);
        residual.set_width(row_width);
        residual.slider_edit_precision_ = residual.slider_precision_;
        thresholds->add_copy(residual);
    }
    column->add_item(thresholds);

    group->add_item(column);
    if (parent != nullptr) {
        parent->add_item(group);
    } else {
        kglui::kglui_interface::instance()->add_top_container(group);
        group->set_position(100, 100);
        group->set_visible(false);
    }
    refresh(true);
}

void monitoring_panel::show_panel(bool visible) {
    kglui::widget* group = find_group();
    if (group == nullptr) return;
    group->set_visible(visible);
    refresh(true);
}

// ---- Actions ------------------------------------------------------------------------------

namespace {

// A size the user gives the table or a column, within what the window can
// show (a limit of 0 or less: none).
int within_limit(int extent, int least, int limit) {
    return limit > 0 ? std::clamp(extent, least, std::max(least, limit)) : extent;
}

}  // namespace

bool monitoring_panel::on_action(const kglui::event& e) {
    const int offset = e.id - base_id_;
    auto& m = monitoring_;
    switch (offset) {
        case panel_id_table:
            on_table_event(e);
            return true;
        case panel_id_remove_selection:
            on_remove_selection(e);
            return true;
        case panel_id_reset_widths:
            for (auto& [id, column] : layout_.columns) column.width = trk::default_column_width;
            layout_.size[0] = static_cast<int>(layout_.columns.size()) * trk::default_column_width;
            window_table_size_.reset();
            apply_shown_table_size();
            return true;
        case panel_id_active:
            m.set_active(e.b_value);
            return true;
        case panel_id_mode_combo: {
            // The entry's id is the mode's number; another station may send
            // only the receiver.
            const auto mode =
                e.network_event ? trk::monitoring_mode::receiver : static_cast<trk::monitoring_mode>(e.i_value);
            if (mode == m.mode()) return true;
            const bool was_running = m.running();
            m.stop();
            m.set_mode(mode);
            if (was_running) m.start();
            return true;
        }
        case panel_id_add_mode_combo:
            m.update([&e](trk::monitoring_shared_state& s) { s.add_mode_ = e.i_value; });
            return true;
        case panel_id_rate_editor:
            on_rate_edited(e);
            return true;
        case panel_id_filter_combo:
            m.update([&e](trk::monitoring_shared_state& s) { s.current_filter_ = e.i_value; });
            return true;
        case panel_id_add_filter:
            m.update([](trk::monitoring_shared_state& s) {
                s.filter_groups_.emplace_back("Name", "0-999");
                s.current_filter_ = static_cast<int>(s.filter_groups_.size()) - 1;
            });
            return true;
        case panel_id_remove_filter:
            m.update([](trk::monitoring_shared_state& s) {
                const int index = s.current_filter_;
                if (index >= 0 && index < static_cast<int>(s.filter_groups_.size())) {
                    s.filter_groups_.erase(s.filter_groups_.begin() + index);
                    s.current_filter_ = index - 1;
                }
            });
            return true;
        case panel_id_name_editor: {
            if (e.event_type != kglui::event_kind::text_edited) return true;
            const std::string name = trk::bounded_text(e.s_value);
            m.update([&name](trk::monitoring_shared_state& s) {
                if (trk::search_filter_data* g = s.current_filter()) g->name = name;
            });
            return true;
        }
        case panel_id_filter_editor: {
            if (e.event_type != kglui::event_kind::text_edited) return true;
            const std::string filter = trk::bounded_text(e.s_value);
            m.update([&filter](trk::monitoring_shared_state& s) {
                if (trk::search_filter_data* g = s.current_filter()) g->set_filter(filter);
            });
            return true;
        }
        case panel_id_camera_slider: {
            // A value from another station may be anything; a NaN is ignored.
            if (std::isnan(e.d_value)) return true;
            m.update([&e](trk::monitoring_shared_state& s) {
                s.camera_min_count_ = camera_min_count_rule(e.d_value, s.camera_min_count_);
            });
            return true;
        }
        case panel_id_residual_slider: {
            if (!std::isfinite(e.d_value)) return true;
            m.update([&e](trk::monitoring_shared_state& s) { s.max_residual_ = e.d_value * 0.001; });
            return true;
        }
        case panel_id_adapter_combo: {
            // No entry selected (an arrow key past the list's end in the open
            // drop-down): the choice stays as it is.
            if (e.i_value == -1) return true;
            const unsigned network = static_cast<unsigned>(e.i_value);
            if (m.read([](const trk::monitoring_shared_state& s) { return s.network_id_; }) == network) return true;
            const bool was_running = m.running();
            m.stop();
            m.update([network](trk::monitoring_shared_state& s) { s.network_id_ = network; });
            m.open_sockets();
            if (was_running) m.start();
            return true;
        }
        default:
            return false;
    }
}

void monitoring_panel::on_table_event(const kglui::event& e) {
    auto& m = monitoring_;
    if (e.event_type == kglui::event_kind::resized) {
        if (e.a_data > 0 && e.b_data > 0) {
            // The table was resized with its grip.
            const auto extent = [](double v) {
                return static_cast<int>(std::clamp(v, static_cast<double>(min_panel_table_extent),
                                                   static_cast<double>(max_panel_table_extent)));
            };
            layout_.size = {within_limit(extent(e.a_data), min_panel_table_extent, table_limit_[0]),
                            within_limit(extent(e.b_data), min_panel_table_extent, table_limit_[1])};
            // The user set the size: what a window manager gave goes.
            window_table_size_.reset();
            maximised_table_size_.reset();
            return;
        }
        // A separator was dragged: only a column's width is stored.
        if (!e.b_value || std::isnan(e.d_value)) return;
        const int position = e.i_value;
        if (position < 0 || position >= static_cast<int>(layout_.columns.size())) return;
        auto it = std::next(layout_.columns.begin(), position);
        const int width = static_cast<int>(std::clamp(e.d_value, static_cast<double>(min_panel_column_width),
                                                      static_cast<double>(max_panel_column_width)));
        it->second.width = within_limit(width, min_panel_column_width, table_limit_[0]);
        // The header takes the stored width at the next refresh, also when the
        // drag asked for a width the store does not keep, so that the screen
        // and the file agree.
        if (static_cast<std::size_t>(position) < header_widths_.size())
            header_widths_[static_cast<std::size_t>(position)] = -1;
        return;
    }
    if (e.event_type == kglui::event_kind::text_edited) {
        // A cell's label was edited; its string id names the device and the column.
        std::istringstream in(e.string_id);
        int device_id = 0;
        int column_id = 0;
        if (!(in >> device_id >> column_id)) return;
        if (column_id != 1) return;
        const std::string label = trk::bounded_text(e.s_value);
        // Typed here: it stays until the network gives the device another label.
        m.update([&](trk::monitoring_shared_state& s) { s.devices_.set_local_label(device_id, label); });
    }
}

void monitoring_panel::on_remove_selection(const kglui::event& e) {
    auto& m = monitoring_;
    std::vector<int> ids = e.l_value;
    kglui::table* grid = find_table();
    if (!e.network_event && grid != nullptr) {
        // Rows map to the devices the last refresh showed in them; a row the
        // refresh did not write is skipped.
        const std::vector<int> rows = grid->selection().selected_rows();
        ids.reserve(ids.size() + rows.size());
        for (int row : rows) {
            if (row >= 0 && row < static_cast<int>(row_ids_.size())) ids.push_back(row_ids_[static_cast<std::size_t>(row)]);
        }
    }
    // One pass over the map whatever the number of ids (erasing one by one
    // would rebuild its index for each, holding the mutex for long). The ids
    // are marked in a bitmap over their range, made before the mutex is
    // taken, when the range is not much wider than their count (a selection
    // of many rows is mostly neighbours): each device is then looked up at
    // once instead of by a search of the ids.
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<bool> marked;
    const std::int64_t low = ids.empty() ? 0 : ids.front();
    const std::int64_t span = ids.empty() ? 0 : std::int64_t{ids.back()} - low + 1;
    if (ids.size() > 1 && span <= 64 * static_cast<std::int64_t>(ids.size()) + 4096) {
        marked.assign(static_cast<std::size_t>(span), false);
        for (int id : ids) marked[static_cast<std::size_t>(id - low)] = true;
    }
    const auto listed = [&](int id) {
        if (marked.empty()) return std::binary_search(ids.begin(), ids.end(), id);
        const std::int64_t at = std::int64_t{id} - low;
        return at >= 0 && at < span && marked[static_cast<std::size_t>(at)];
    };
    trk::device_table::released_storage released;
    const bool removed = m.update([&](trk::monitoring_shared_state& s) {
        if (ids.size() == 1) return s.devices_.erase(ids.front()) > 0;
        if (ids.empty()) return false;
        return s.devices_.erase_ids_if(listed, &released) > 0;
    });
    if (!released.empty()) {
        if (releasing_.valid()) releasing_.wait();
        try {
            releasing_ = std::async(std::launch::async, [gone = std::move(released)]() mutable { gone.clear(); });
        } catch (const std::system_error&) {
            // No thread to be had: it was freed here.
        }
    }
    // Devices heard again must come back whole, not with default fields.
    if (removed && m.mode() != trk::monitoring_mode::transmitter) m.request_full_resend();
    if (grid != nullptr) {
        auto selection = grid->get_selection();
        selection->clear();
        selection->changed_ = true;
    }
}

void monitoring_panel::on_rate_edited(const kglui::event& e) {
    if (e.event_type != kglui::event_kind::text_edited) return;
    const double rate = read_rate_text(e.s_value);
    // One report for a bad rate; the next refresh writes the old rate back.
    if (!assert_handler(rate > 0, "rate > 0", trk::monitoring_source_file, __LINE__, nullptr)) return;
    if (!assert_handler(std::isfinite(rate), "std::isfinite(rate)", trk::monitoring_source_file, __LINE__, nullptr)) {
        return;
    }
    const double period = sync_rate_period(rate);
    monitoring_.update([period](trk::monitoring_shared_state& s) { s.send_period_ = period; });
}

std::string monitoring_panel::table_text() {
    kglui::table* grid = find_table();
    if (grid == nullptr) return {};
    const auto field = [](std::string text) {
        for (char& c : text)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        return "\t" + text;
    };
    const int columns = grid->column_count();
    std::string names = "columns", widths = "widths", rows;
    for (int k = 0; k < columns; ++k) {
        auto header = grid->get_column_header(k);
        const auto* cell = header.as<kglui::table_header_cell>();
        names += field(cell != nullptr ? cell->text() : std::string());
        widths += "\t" + std::to_string(header->get_width());
    }
    for (int r = 0; r < grid->row_count(); ++r) {
        rows += "row";
        // A row out of view has no cells: it shows its device's id only. Its
        // cells are not asked for (the table would make a stand-in for each,
        // which costs seconds for a hundred thousand rows and holds up the
        // frames meanwhile).
        const bool held = grid->is_row_held(r);
        for (int k = 0; k < columns; ++k) {
            const kglui::table_header_cell* cell = nullptr;
            kglui::table::cell_handle handle;
            if (held) {
                handle = grid->get_cell(r, k);
                if (!handle.is_default()) cell = handle.as<kglui::table_header_cell>();
            }
            std::string text = cell != nullptr ? cell->text() : std::string();
            if (cell == nullptr && k == 0 && r < static_cast<int>(row_ids_.size()))
                text = std::to_string(row_ids_[static_cast<std::size_t>(r)]);
            rows += field(text);
        }
        rows += "\n";
    }
    const std::string size = "size\t" + std::to_string(grid->get_width()) + "\t" + std::to_string(grid->get_height());
    return names + "\n" + widths + "\n" + size + "\n" + rows;
}

void monitoring_panel::set_table_size_limit(kesh::math::vector<2, int> limit) {
    table_limit_ = limit;
    // A table past the limit is cut at once, not at the next refresh (up to a
    // second later): the window, which follows the table, never stays larger
    // than the screen. (The first limit, taken before the table existed, left
    // out what the window holds around it.)
    kglui::table* grid = find_table();
    if (grid == nullptr) return;
    const bool too_wide = limit[0] > 0 && grid->get_width() > limit[0];
    const bool too_high = limit[1] > 0 && grid->get_height() > limit[1];
    if (too_wide || too_high) apply_shown_table_size();
}

kesh::math::vector<2, int> monitoring_panel::shown_table_size() const {
    // A window manager's size, like a stored one, may be more than the
    // screen holds (a tool asked for it): shown cut, kept as it came.
    const kesh::math::vector<2, int> size =
        maximised_table_size_ ? *maximised_table_size_
        : window_table_size_  ? *window_table_size_
                              : layout_.size;
    return {within_limit(size[0], min_panel_table_extent, table_limit_[0]),
            within_limit(size[1], min_panel_table_extent, table_limit_[1])};
}

void monitoring_panel::set_window_table_size(kesh::math::vector<2, int> size, bool maximised) {
    for (int axis = 0; axis < 2; ++axis)
        size[axis] = std::clamp(size[axis], min_panel_table_extent, max_panel_table_extent);
    if (maximised) {
        maximised_table_size_ = size;
    } else {
        maximised_table_size_.reset();
        window_table_size_.reset();
        if (size != shown_table_size()) window_table_size_ = size;
    }
    apply_shown_table_size();
}

void monitoring_panel::end_maximised_table() {
    if (!maximised_table_size_) return;
    maximised_table_size_.reset();
    apply_shown_table_size();
}

void monitoring_panel::keep_window_table_size() {
    if (!window_table_size_) return;
    layout_.size = *window_table_size_;
    window_table_size_.reset();
}

void monitoring_panel::apply_shown_table_size() {
    kglui::table* grid = find_table();
    if (grid == nullptr) return;
    const kesh::math::vector<2, int> size = shown_table_size();
    if (grid->get_width() == size[0] && grid->get_height() == size[1]) return;
    grid->set_size(size[0], size[1]);
    visible_change_ = true;
}

}  // namespace kesh
