#pragma once

// The toolkit's drop-down choice (type 12): a list of named entries, one of
// them selected. A press opens a pop-up with a search field over the combo
// and the entries in a `combo_popup_list` below it (above it when it does
// not fit below); typing filters the entries, a choice closes it and reports
// the new selection.

#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

class popup_widget;
class combo_popup_list;
class label;

struct combo_entry {
    std::string name;
    int id = invalid_id;
};

class combo : public item {
public:
    // An item with an empty name and the given id; the text becomes its tooltip.
    combo(const std::string& text, int id);
    // Copies the entries and the selection; an open drop-down is not copied.
    combo(const combo& other);
    // Closes an open drop-down without letting it call back.
    ~combo() override;

    int get_type() const override { return item_type_combo; }
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;
    void read_state(std::istream& in) override;                     // combo_state_impl.cpp
    void write_state(std::ostream& out) const override;             // combo_state_impl.cpp
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    bool on_key(int key, int* key_action) override;
    bool on_mouse(const item_mouse_event& record) override;
    // selection_changed with the combo's id selects the entry at a_data.
    void apply_event(const event& e) override;

    // The drop-down's list; null while closed.
    combo_popup_list* get_popup_list() const { return popup_list_; }
    popup_widget* get_popup() const { return popup_; }
    label* get_search_label() const { return search_label_; }
    // Reports a selection change (selection_changed), through the confirmation
    // box when acb is set; nothing when the selection did not change.
    void send_value_event();

    // ---- The drop-down ----------------------------------------------------------
    void open_popup();
    void close_popup();
    bool is_open() const { return popup_list_ != nullptr; }
    void apply_search(const std::string& text);
    void reset_search();
    void place_popup();
    void step_selection(bool down);
    // The index the entry shown in a drop-down row has now: the entries may
    // have changed since the drop-down opened; -1 when that entry is gone or
    // there is no such row.
    int entry_index_of_shown(int row) const;
    // The index an entry listed when the drop-down opened has now, or -1.
    int entry_index_now(int index_at_open) const;
    void add_popup_entry(const combo_entry& entry);
    void on_search_event(const event& e);
    void on_popup_event(const event& e);
    // The value event of an entry index.
    event make_value_event(int index) const;

    // Appends; when nothing is selected (no index, or one past the
    // entries), selects entry 0.
    void add_entry(const combo_entry& entry);
    void clear_entries();
    int entry_count() const { return static_cast<int>(entries_.size()); }
    // The stored entry (the caller may rename it); null out of range.
    combo_entry* get_entry(int index);
    std::string selected_entry_name() const;
    // Selects the entry at the index (remembering the previous selection)
    // and shows its name; an invalid index shows an empty label. Sends nothing.
    void set_selected_index(int index);
    int get_selected_index() const { return selected_; }
    // Selects the first entry with the id; without one selects -1 and
    // answers false.
    bool select_entry_by_id(int entry_id);
    bool select_entry_by_name(const std::string& name);

    std::vector<combo_entry> entries_;
    int selected_ = -1;
    int highlighted_ = -1;
    int previous_selected_ = -1;
    int popup_max_height_ = 320;
    skin_type arrow_skin_type_ = skin_type_down_arrow;
    int selected_at_open_ = -1;                // an index into entries_at_open_
    std::vector<combo_entry> entries_at_open_;  // the entries as the drop-down showed them
    std::vector<int> shown_rows_;               // per drop-down row, its index in entries_at_open_
    popup_widget* popup_ = nullptr;            // owned
    combo_popup_list* popup_list_ = nullptr;   // a child of popup_
    label* search_label_ = nullptr;            // a child of popup_
    std::string search_text_;
    bool opens_upward_ = false;
    gl::gl_vertex_array<gl::vertex_v2f> frame_geometry_;
};

}  // namespace kesh::kglui
