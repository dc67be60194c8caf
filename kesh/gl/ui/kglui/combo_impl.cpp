/*
 * Holds named entries with one selected index and runs the drop-down that changes it. Opening
 * takes a snapshot of the entries and makes one list row for each; typing in the search field
 * rebuilds the rows from that snapshot, and shown_rows_ leads from a row to its snapshot index and
 * from there to the entry's present index. Input handlers change the selection with
 * set_selected_index, which remembers the index before it, and then call send_value_event, which
 * compares the two and reports. Closing discards the snapshot, so a row must be resolved to an
 * entry before close_popup runs.
 */
#include "kesh/gl/ui/kglui/combo.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/combo_popup_list.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {

namespace {

constexpr int vk_return = 13;
constexpr int vk_escape = 27;
constexpr int vk_up = 38;
constexpr int vk_down = 40;
constexpr int idc_ibeam = 32513;

// Folds byte by byte; the cast keeps negative char values away from tolower, which is undefined
// for them.
std::string lower_case(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// An index carried in an event's double: NaN gives -1, a huge value the int limit.
int to_int_index(double value) { return std::isnan(value) ? -1 : to_int_truncated(value); }

}  // namespace

// The height comes from the arrow texture; without a texture it starts at 0 until something else
// sets a size.
combo::combo(const std::string& text, int id) : item("", id) {
    tooltip_ = text;
    skin_type_ = skin_type_combo;
    text_alignment_ = {1, 0};
    gl::texture* arrow = nullptr;
    kglui_interface::instance()->get_skin_texture(arrow, arrow_skin_type_, skin_state_free);
    size_.y() = arrow != nullptr ? arrow->height() : 0;
}

// The pop-up pointers stay null and the snapshot stays empty, so the copy starts closed and does
// not share the pop-up that the original deletes. The frame buffer is not copied either: the copy
// needs its own init_draw before it draws a frame.
combo::combo(const combo& other)
    : item(other),
      entries_(other.entries_),
      selected_(other.selected_),
      highlighted_(other.highlighted_),
      previous_selected_(other.previous_selected_),
      popup_max_height_(other.popup_max_height_),
      arrow_skin_type_(other.arrow_skin_type_),
      selected_at_open_(other.selected_at_open_) {}

combo::~combo() {
    close_popup();
}

// Takes the index from a_data, not the entry id in i_value, and does not call send_value_event, so
// applying an event does not raise another.
void combo::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != event_kind::selection_changed) return;
    set_selected_index(to_int_index(e.a_data));
}

void combo::add_entry(const combo_entry& entry) {
    // Tested before the push: with no entries and selected_ at 0, the index counts as past the
    // end, but after push_back it would look valid and the new entry's name would not be shown.
    const bool nothing_selected = selected_ < 0 || selected_ >= entry_count();
    entries_.push_back(entry);
    if (nothing_selected) set_selected_index(0);
}

// With selected_ at -1 the next add_entry selects entry 0, which also renews the label.
void combo::clear_entries() {
    entries_.clear();
    selected_ = -1;
}

// The pointer leads into entries_, so a later add_entry or clear_entries can leave it dangling.
combo_entry* combo::get_entry(int index) {
    if (index < 0 || index >= entry_count()) return nullptr;
    return &entries_[static_cast<std::size_t>(index)];
}

std::string combo::selected_entry_name() const {
    if (selected_ < 0 || selected_ >= entry_count()) return {};
    return entries_[static_cast<std::size_t>(selected_)].name;
}

void combo::set_selected_index(int index) {
    // Going from 2 to 5 leaves previous_selected_ at 2 and selected_ at 5, the pair
    // send_value_event compares.
    if (index != selected_) {
        previous_selected_ = selected_;
        selected_ = index;
    }
    // Done even when the index is unchanged, so selecting the same index again picks up a renamed
    // entry.
    set_label(selected_entry_name());
}

bool combo::select_entry_by_id(int entry_id) {
    for (int i = 0; i < entry_count(); ++i) {
        if (entries_[static_cast<std::size_t>(i)].id == entry_id) {
            set_selected_index(i);
            return true;
        }
    }
    set_selected_index(-1);
    return false;
}

// Compares the exact name, case included, unlike the search; among equal names the lowest index
// wins.
bool combo::select_entry_by_name(const std::string& name) {
    for (int i = 0; i < entry_count(); ++i) {
        if (entries_[static_cast<std::size_t>(i)].name == name) {
            set_selected_index(i);
            return true;
        }
    }
    set_selected_index(-1);
    return false;
}

// ---- Value event ---------------------------------------------------------------

event combo::make_value_event(int index) const {
    // i_value carries the entry's id and a_data its index. An index outside the entries keeps
    // i_value at -1 and sets no name, but still travels in a_data unchanged.
    event e;
    e.type = item_type_combo;
    e.id = id_;
    e.string_id = string_id_;
    e.event_type = event_kind::selection_changed;
    e.i_value = -1;
    if (index >= 0 && index < entry_count()) {
        e.i_value = entries_[static_cast<std::size_t>(index)].id;
        e.s_value = entries_[static_cast<std::size_t>(index)].name;
    }
    e.a_data = index;
    return e;
}

void combo::send_value_event() {
    if (selected_ == previous_selected_) return;
    if (!confirm_) {
        send_event(make_value_event(selected_));
        return;
    }
    // The selection has already changed when the box appears. Each button carries a complete
    // event: after a change from 2 to 5, OK holds index 5 and Cancel holds index 2, which
    // apply_event can use to select the old entry again.
    event now = make_value_event(selected_);
    event before = make_value_event(previous_selected_);
    for (event* e : {&now, &before}) {
        if (e->event_name.empty()) e->event_name = label_;
    }
    kglui_interface* ui = kglui_interface::instance();
    auto* box = new message_box("Confirmation Box", confirm_text_, invalid_id, ui->pointer_position_, true,
                                message_box_button("OK", 1, now, vk_return),
                                message_box_button("Cancel", 0, before, vk_escape));
    ui->set_focus(box, false);
}

// ---- The drop-down ------------------------------------------------------------------

void combo::add_popup_entry(const combo_entry& entry) {
    // The row gets no entry id; its position alone identifies it. Each call therefore has to be
    // paired with one push to shown_rows_, in the same order.
    auto* row = new list_item(entry.name, -1);
    row->apply_skin_type(skin_type_plain);
    row->set_text_alignment(text_alignment_[0], text_alignment_[1]);
    row->set_min_size(std::max(get_width(), default_item_width), row->get_min_size().y());
    popup_list_->insert_entry(row, popup_list_->entry_count(), 0);
}

// The rows go in before the direction is chosen, because whether the list fits below depends on
// its height, and the pop-up is handed to the interface only once its parts are placed.
void combo::open_popup() {
    if (popup_list_ != nullptr) return;
    kglui_interface* ui = kglui_interface::instance();
    popup_ = new popup_widget(this);
    popup_->margin_ = 0;
    popup_->spacing_ = 0;
    popup_->af_ = false;
    popup_->children_are_parts_ = true;  // the combo points at the field and the list
    popup_->event_callback_ = guarded(&combo::on_popup_event);

    popup_list_ = new combo_popup_list();
    popup_list_->margin_ = 0;
    popup_list_->spacing_ = 0;

    search_label_ = new label("", invalid_id);
    search_label_->set_editable(true);
    search_label_->cursor_ = idc_ibeam;
    search_label_->apply_skin_type(skin_type_search_field);
    search_label_->set_text_mode(1);
    search_label_->placeholder_ = selected_ >= 0 && selected_ < entry_count() ? selected_entry_name() : "Search item";
    search_label_->set_size(size_);
    search_label_->set_label(search_text_);

    // Kept so that on_popup_event can return to this entry when the drop-down is dismissed, even
    // after row moves have changed the selection.
    selected_at_open_ = selected_;

    popup_->add_item(search_label_);
    popup_->add_item(popup_list_);
    popup_list_->set_max_size(popup_list_->get_max_size().x(), popup_max_height_);
    popup_list_->draw_frame_ = true;
    popup_list_->event_callback_ = guarded(&combo::on_popup_event);
    // Attached after the initial set_label, so filling the field cannot reach on_search_event.
    search_label_->event_callback_ = guarded(&combo::on_search_event);

    // What the rows show stays known: the entries may change while the
    // drop-down is open, and a choice must select what the user saw.
    entries_at_open_ = entries_;
    shown_rows_.clear();
    popup_list_->lock_size_update();
    for (int i = 0; i < entry_count(); ++i) {
        add_popup_entry(entries_[static_cast<std::size_t>(i)]);
        shown_rows_.push_back(i);
    }
    popup_list_->unlock_size_update(true);

    // The corner is the lower right end of a list placed below the combo. In a window 720 high, a
    // corner at y 719 fits at a combined scale and zoom of 1, while 720 opens upward; at any other
    // scale one extra pixel is demanded, so 719 opens upward too.
    const vector2i corner = get_absolute_position() + size_ + popup_list_->get_size();
    const vector2i window_corner = ui->ui_to_window(corner);
    const int extra = ui->get_ui_scale() * ui->get_zoom() != 1.0f ? 1 : 0;
    opens_upward_ = !(window_corner.y() + extra < ui->get_window_height());
    if (!opens_upward_) {
        popup_list_->set_position(0, get_height());
        search_label_->set_position(0, 0);
    } else {
        // The list comes first and the field sits below it; place_popup then raises the whole
        // pop-up by the list's height, which puts the field back over the combo.
        popup_list_->set_position(0, 0);
        search_label_->set_position(0, popup_list_->get_height());
    }
    popup_->update_size();

    ui->set_popup(popup_);
    place_popup();
    // Nothing is filtered yet, so row numbers equal entry indices and selected_ can serve as a
    // row.
    popup_list_->select_only(selected_);
    if (popup_list_->entry_count() > 1) {
        // The scroll position is a fraction from first to last row: row 3 of 7 gives 3 / 6 = 0.5.
        // The count test above keeps the divisor from being 0.
        popup_list_->set_vertical_scroll(static_cast<double>(popup_list_->get_current_index()) /
                                         static_cast<double>(popup_list_->entry_count() - 1));
    }
    ui->move_focus(popup_list_);
}

// For a combo at y 500 with a list 200 high opening upward, the pop-up goes to 300 and its field,
// 200 further down, lands on 500. on_draw calls this again on each draw, so the pop-up follows a
// combo that moves.
void combo::place_popup() {
    if (popup_ == nullptr || popup_list_ == nullptr) return;
    vector2i at = get_absolute_position();
    if (opens_upward_) at.y() -= popup_list_->get_height();
    popup_->set_position(at);
}

void combo::close_popup() {
    if (popup_list_ == nullptr) return;
    // No callback of the drop-down may reach the combo from here on: the
    // search field reports its text while it is torn down.
    popup_->event_callback_ = nullptr;
    popup_list_->event_callback_ = nullptr;
    if (search_label_ != nullptr) search_label_->event_callback_ = nullptr;
    // The members are nulled before the delete, so code reached during the teardown sees a closed
    // drop-down and a nested close_popup returns at its first test.
    popup_widget* gone = popup_;
    popup_ = nullptr;
    popup_list_ = nullptr;
    search_label_ = nullptr;
    // The interface's pop-up handle reads null with it.
    delete gone;
    reset_search();
}

// Emptying search_text_ makes the next opening start unfiltered; emptying the snapshot makes later
// row lookups answer -1.
void combo::reset_search() {
    search_text_.clear();
    entries_at_open_.clear();
    shown_rows_.clear();
    search_label_ = nullptr;
}

// Rebuilds the rows with the entries whose name contains the text, ignoring case; an empty text
// matches every entry. With Red, Green and Blue, "RE" keeps Red and Green and leaves shown_rows_
// as {0, 1}, while "bl" leaves {2}, so row 0 then means Blue.
void combo::apply_search(const std::string& text) {
    if (popup_list_ == nullptr) return;
    shown_rows_.clear();
    popup_list_->clear();
    const std::string wanted = lower_case(text);
    // Finds the snapshot index that stands for the present selection, since selected_ counts in
    // entries_, which may have changed since opening. An entry added later is not in the snapshot
    // and gives -1, so no row is selected.
    const int selected_at_open = [&] {
        for (int i = 0; i < static_cast<int>(entries_at_open_.size()); ++i)
            if (entry_index_now(i) == selected_ && selected_ >= 0) return i;
        return -1;
    }();
    popup_list_->lock_size_update();
    for (int i = 0; i < static_cast<int>(entries_at_open_.size()); ++i) {
        const combo_entry& entry = entries_at_open_[static_cast<std::size_t>(i)];
        if (lower_case(entry.name).find(wanted) == std::string::npos) continue;
        add_popup_entry(entry);
        shown_rows_.push_back(i);
        if (i == selected_at_open) popup_list_->select_only(popup_list_->entry_count() - 1);
    }
    popup_list_->unlock_size_update(true);
    // Filtering changes the list's height, and an upward list must keep its lower edge on the
    // field. Opening downward needs no move, as the list hangs from a fixed top.
    if (opens_upward_) {
        place_popup();
        if (search_label_ != nullptr) search_label_->set_position(0, popup_list_->get_height());
    }
}

int combo::entry_index_of_shown(int row) const {
    if (row < 0 || row >= static_cast<int>(shown_rows_.size())) return -1;
    return entry_index_now(shown_rows_[static_cast<std::size_t>(row)]);
}

// An entry is recognised by name and id together. If A, B, C were shown and A has since been
// removed, B's old index 1 now holds C, so the scan finds B at 0. Trying the old place first keeps
// identical entries apart while they have not moved.
int combo::entry_index_now(int index_at_open) const {
    if (index_at_open < 0 || index_at_open >= static_cast<int>(entries_at_open_.size())) return -1;
    const combo_entry& shown = entries_at_open_[static_cast<std::size_t>(index_at_open)];
    auto same = [&](int i) {
        const combo_entry& entry = entries_[static_cast<std::size_t>(i)];
        return entry.name == shown.name && entry.id == shown.id;
    };
    // Where it was, else where it went; gone when neither.
    if (index_at_open < entry_count() && same(index_at_open)) return index_at_open;
    for (int i = 0; i < entry_count(); ++i)
        if (same(i)) return i;
    return -1;
}

// Stops at the ends instead of wrapping; from -1 either direction lands on 0. An empty combo is
// handled apart because its range would run from 0 to -1. The caller sends the event.
void combo::step_selection(bool down) {
    const int count = entry_count();
    const int wanted = selected_ + (down ? 1 : -1);
    set_selected_index(count == 0 ? -1 : clamp_to_range(wanted, 0, count - 1));
}

void combo::on_search_event(const event& e) {
    // Events of a drop-down that has closed meanwhile are stale.
    if (popup_list_ == nullptr || e.event_type != event_kind::text_edited) return;
    const std::string text = e.s_value;
    // A report of unchanged text, such as one made when editing ends, does not rebuild the rows.
    if (text != search_text_) {
        apply_search(text);
        search_text_ = text;
    }
    // The focus stays in the field while it holds text and is being edited. Once the text is empty
    // or the edit has ended, the list takes the focus, and it sends further typing back to the
    // field.
    if (!text.empty() && (search_label_ == nullptr || search_label_->is_editing())) return;
    kglui_interface* ui = kglui_interface::instance();
    // A drop-down being dismissed (a press elsewhere ended the search's edit
    // first) leaves the focus where the press put it.
    if (ui->get_popup() != popup_) return;
    ui->move_focus(popup_list_);
}

void combo::on_popup_event(const event& e) {
    if (popup_list_ == nullptr) return;
    kglui_interface* ui = kglui_interface::instance();
    switch (e.event_type) {
        case event_kind::selection_changed:
            // The row is resolved first because close_popup empties shown_rows_. A value of -1
            // means no row was chosen: the drop-down closes and the selection stays.
            if (e.i_value != -1) set_selected_index(entry_index_of_shown(e.i_value));
            close_popup();
            if (ui->get_focused_item() == nullptr) ui->move_focus(this);
            send_value_event();
            break;
        case event_kind::popup_closed:
            // Undoes row moves already reported: opened on 2 and moved to 4, this selects 2 again
            // with 4 as the previous index, so the return to 2 is reported as well.
            set_selected_index(entry_index_now(selected_at_open_));
            close_popup();
            send_value_event();
            break;
        case event_kind::popup_list_key_typed: {
            if (search_label_ == nullptr) break;
            // The field must have the focus and be in editing before the key is replayed as a
            // press, or the key would go back to the list.
            ui->move_focus(search_label_);
            search_label_->set_editing(true);
            int action = 1;
            ui->on_key_event(e.i_value, &action);
            break;
        }
        case event_kind::popup_list_char_typed:
            if (search_label_ == nullptr) break;
            ui->move_focus(search_label_);
            search_label_->set_editing(true);
            search_label_->on_char(static_cast<unsigned char>(e.i_value));
            break;
        case event_kind::popup_list_row_moved:
            if (e.i_value < 0 && search_label_ != nullptr) {
                ui->move_focus(search_label_);
                search_label_->set_editing(true);
            }
            // With confirmation on, moving through the rows leaves the selection alone, so the box
            // does not appear for every row passed; only the final choice asks.
            if (!confirm_) {
                set_selected_index(entry_index_of_shown(e.i_value));
                send_value_event();
            }
            break;
        default: break;
    }
}

// ---- Input ---------------------------------------------------------------------------------

bool combo::on_mouse(const item_mouse_event& m) {
    if (m.state == mouse_wheel_forward || m.state == mouse_wheel_backward) {
        if (!wheel_enabled_) return false;
        const int count = entry_count();
        // Wheel forward goes towards entry 0, wheel backward towards the last.
        const int wanted = selected_ + (m.state == mouse_wheel_forward ? -1 : 1);
        // No entries: nothing to select.
        set_selected_index(count == 0 ? -1 : clamp_to_range(wanted, 0, count - 1));
        send_value_event();
        return true;
    }
    if (m.button != mouse_button_left) return false;
    switch (m.state) {
        case mouse_pressed:
            if (popup_list_ != nullptr) close_popup();
            else open_popup();
            // Makes both indices equal, so that closing without a choice has no change to report.
            highlighted_ = previous_selected_ = selected_;
            return true;
        case mouse_released:
        case mouse_dragged: return true;
        default: return false;
    }
}

bool combo::on_key(int key, int* key_action) {
    const int action = key_action != nullptr ? *key_action : 0;
    if (action != 1 || (key != vk_up && key != vk_down) || skin_type_ != skin_type_combo)
        return item::on_key(key, key_action);
    const bool down = key == vk_down;
    if (popup_list_ != nullptr && search_label_ != nullptr && search_label_->is_editing()) {
        // Ending the edit can report text and run callbacks that close the drop-down, hence the
        // second test of popup_list_.
        search_label_->set_editing(false);
        if (popup_list_ == nullptr) return true;
        const int count = popup_list_->entry_count();
        const int wanted = popup_list_->get_current_index() + (down ? 1 : -1);
        // Steps through the filtered rows, not the entries; -1 when the filter left no rows.
        // entry_index_of_shown turns the row into an entry index below.
        const int row = count == 0 ? -1 : clamp_to_range(wanted, 0, count - 1);
        popup_list_->select_only(row);
        if (!confirm_) {
            set_selected_index(entry_index_of_shown(row));
            send_value_event();
        }
        kglui_interface::instance()->move_focus(popup_list_);
        return true;
    }
    step_selection(down);
    send_value_event();
    return true;
}

// ---- Drawing --------------------------------------------------------------------------------

void combo::init_draw() { frame_geometry_.resize(8, GL_STREAM_DRAW); }

void combo::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    // The buffer has no vertices until init_draw has run.
    if (frame_geometry_.count() < 8) return;
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    const float w = static_cast<float>(size_.x());
    const float h = static_cast<float>(size_.y());
    gl::vertex_v2f* v = frame_geometry_.map_buffer();
    if (v == nullptr) return;
    // Two quads in the zigzag order a triangle strip needs: the full rectangle, then one a pixel
    // smaller on each side. At (10, 5) with size 100 by 20 they span (10, 5) to (110, 25) and (11,
    // 6) to (109, 24).
    v[0] = {x, y};
    v[1] = {x, y + h};
    v[2] = {x + w, y};
    v[3] = {x + w, y + h};
    v[4] = {x + 1, y + 1};
    v[5] = {x + 1, y + h - 1};
    v[6] = {x + w - 1, y + 1};
    v[7] = {x + w - 1, y + h - 1};
    frame_geometry_.unmap_buffer();
}

// hovered_ brightens the frame and arrow in on_draw; state that changes the picture has to enter
// the digest to be noticed there.
void combo::add_look(look_hasher& h) const {
    h.add(hovered_);
    h.add(selected_);
    h.add(highlighted_);
    h.add(static_cast<int>(entries_.size()));
}

void combo::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("combo::on_draw()");
    kglui_interface* ui = kglui_interface::instance();
    const program_mode::mode saved_mode = ui->program_mode();
    ui->set_program_mode(program_mode::texture_2d);
    place_popup();
    const float frame_brightness = hovered_ ? 2.0f : 0.7f;
    if (frame_geometry_.count() >= 8) {
        ui->set_draw_colour(draw_mode::colour, opacity, frame_brightness, false);
        // The outer quad is painted first and the inner one over it, which leaves a border one
        // pixel wide.
        frame_geometry_.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
        if (auto_colours_) ui->set_draw_colour(draw_mode::colour, opacity, 0.35f, false);
        else ui->set_colour(colour_, draw_mode::pure_colour, opacity, 1.0f, false);
        frame_geometry_.draw_arrays(GL_TRIANGLE_STRIP, 4, 4);
    }
    const int w = size_.x();
    const int h = size_.y();
    gl::texture* arrow = nullptr;
    ui->get_skin_texture(arrow, arrow_skin_type_, skin_state_free);
    if (arrow != nullptr && arrow->is_valid()) {
        // The standard arrow keeps its size and sits at the right edge, centred in height. Any
        // other arrow skin is stretched over the whole combo, and the label is then skipped below.
        const bool own = arrow_skin_type_ == skin_type_down_arrow;
        ui->select_program(arrow);
        if (own) ui->set_draw_colour(draw_mode::colour_texture_alpha, opacity, frame_brightness, false);
        else ui->set_draw_colour(draw_mode::tint_keeping_white, 1.0f, 1.0f, false);
        if (own) {
            arrow->draw(static_cast<float>(position.x() + w - arrow->width()),
                        static_cast<float>(position.y() + h / 2 - arrow->height() / 2),
                        static_cast<float>(arrow->width()), static_cast<float>(arrow->height()));
        } else {
            arrow->draw(static_cast<float>(position.x()), static_cast<float>(position.y()), static_cast<float>(w),
                        static_cast<float>(h));
        }
    }
    // Restored before the early return, so each path leaves the interface in the mode it had.
    ui->set_program_mode(saved_mode);
    if (skin_type_ != skin_type_combo || display_label_.empty() || arrow_skin_type_ != skin_type_down_arrow) return;
    const int tw = label_size_.x();
    const int th = label_size_.y();
    // Horizontally 0 centres, 2 aligns right and other values align left. A label 40 wide in a
    // combo 100 wide starts at 30, 56 or 4.
    int dx = 4;
    if (text_alignment_[0] == 0) dx = w / 2 - tw / 2;
    else if (text_alignment_[0] == 2) dx = w - tw - 4;
    int dy = 4;
    if (text_alignment_[1] == 0) dy = font_manager::instance().line_height(font_) / 2 + h / 2;
    else if (text_alignment_[1] == 1) dy = h - th - 4;
    // The interface's text colour is shared state, so it is put back after this label.
    const colour4d saved = ui->text_colour_;
    if (!default_text_colour_) ui->text_colour_ = text_colour_;
    ui->draw_text(text_cache_, position.x() + dx, position.y() + dy, display_label_, opacity, font_, false);
    ui->text_colour_ = saved;
}

}  // namespace kesh::kglui
