#pragma once

// The toolkit's list and tree (type 13).
//
// Every row is a `widget` that the list makes when an entry is inserted; it
// holds the row's expand/collapse arrow (`sub_list_button`) and the entry (a
// `list_item`). Entries may be indented into a tree: the sub-entries of an
// entry are the entries after it that lie deeper, up to the first one that
// does not. The list keeps a current entry and a selection (none, single or
// multiple), answers Up, Down, Ctrl+A and clicks with Ctrl and Shift, re-sends
// its entries' events as its own and reports every selection change as one
// event listing all selected entries. Selected entries can be dragged and
// dropped back into the list (list_drag_impl.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/list_item.h"

namespace kesh::kglui {

class contextual_menu;
class widget;

// The expand/collapse arrow at the start of each row (type 2).
class sub_list_button : public button {
public:
    // "default button", invalid_id, hidden.
    sub_list_button();
    ~sub_list_button() override;

    void init_draw() override {}
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    // The arrow turns when the row is collapsed.
    void add_look(look_hasher& h) const override;
    // Sends type 2, clicked, id = row_index_, b_value = collapsed_.
    void on_click() override;

    int row_index_ = -1;
    bool collapsed_ = false;
};

// Selection modes.
inline constexpr int list_selection_none = 0;
inline constexpr int list_selection_single = 1;
inline constexpr int list_selection_multiple = 2;

class list : public container {
public:
    list(const std::string& name, int id, bool visible, bool bar_visible, bool fixed,
         const vector2i& position = vector2i{0, 0});
    ~list() override;

    int get_type() const override { return item_type_list; }
    void read_state(std::istream& in) override;                     // list_state_impl.cpp
    void write_state(std::ostream& out) const override;             // list_state_impl.cpp
    bool accepts_drop(const drag_record& payload, const vector2i& local_point) override;
    void set_af(bool af) override;
    bool on_key(int key, int* key_action) override;
    bool on_mouse(const item_mouse_event& record) override;
    void on_drag_over(const drag_record& payload, const vector2i& local_point) override;
    void on_drag_leave() override;
    void on_drop(const drag_record& payload, const vector2i& local_point) override;
    void apply_event(const event& e) override;
    void arrange_items() override;
    void draw_items(const vector2i& position, float opacity) override;

    // The container's forms stay reachable beside the entry forms below.
    using container::remove_item;
    using container::remove_items;

    // ---- Contents -----------------------------------------------------------

    // Takes the entry and inserts it as row `index` (appended at or past the
    // row count) at tree level `depth` (a negative depth is 0). A null entry
    // does nothing; an entry with a negative index is deleted.
    void insert_entry(list_item* entry, int index, int depth);
    // Removes the entry with its sub-entries and deletes them.
    void remove_item(list_item* entry);
    // Several entries with one re-layout.
    void remove_items(const std::vector<list_item*>& entries);
    void clear();
    void renumber_items();
    void update_max_depth();

    // ---- Queries --------------------------------------------------------------

    std::vector<list_item*> get_list_items() const;
    int entry_count() const { return static_cast<int>(items_.size()); }
    // Null out of range or when the row holds no entry.
    list_item* get_list_item(int index) const;
    list_item* current_item() const;
    // The first entry (in display order) whose custom id is the given one;
    // null when none has it.
    list_item* find_list_item(int custom_id) const;
    std::vector<list_item*> get_selected_items() const;
    bool is_selected(int index) const;
    std::vector<list_item*> get_sub_items(const list_item* entry) const;
    std::vector<list_item*> get_child_items(const list_item* entry) const;
    bool has_sub_items(const list_item* entry) const;
    // The entry's row index, or -1.
    int index_of_entry(const item* entry) const;
    // The row widget of row `index`, or null.
    container* get_row(int index) const;
    sub_list_button* get_sub_list_button(int index) const;

    // ---- Selection ------------------------------------------------------------

    void select_only(int index);
    void select_index(int index);
    void deselect_index(int index);
    void select_indices(const std::vector<int>& indices, int current);
    void select_subtree(list_item* entry, bool include_self);
    void set_selection_mode(int mode);
    int get_current_index() const { return current_index_; }

    // ---- Tree and settings ------------------------------------------------------

    void expand_item(int index, bool recursive);
    void collapse_item(int index, bool recursive);
    void set_editable(bool editable);
    void set_items_size(int width, int height);
    void set_entry_contextual_menu(std::shared_ptr<contextual_menu> menu);

    // ---- Events -----------------------------------------------------------------

    // The selection event of this kind: current entry, selected indices, ids and texts.
    event make_selection_event(event_kind::kind kind) const;
    void send_selection_event(event_kind::kind kind);
    // The callback of every entry and arrow.
    void on_entry_event(const event& e);

    // ---- Scrolling ----------------------------------------------------------------

    // Moves the container's view by one row step so that row `row` comes into
    // view; nothing for a null container or one whose content fits.
    static void scroll_to_row(container* scroller, int row, int row_height, int spacing);
    // The list when its vertical scroll bar is shown, else the nearest
    // ancestor whose bar is shown; null when none.
    container* find_scrolling_container();

    // ---- Drag and drop (list_drag_impl.cpp) ------------------------------------

    // Where an internal drop at a point (list coordinates) would go.
    std::pair<int, bool> index_at_position(const vector2i& point);
    // The row of the entry under a point, or -1.
    int index_of_item(const vector2i& point);
    bool can_drop_on_item(int index) const;
    bool can_drop_inside_item(int index) const;
    bool is_descendant_of(const list_item* entry, const list_item* other) const;
    void move_dragged_items(int target, bool after, bool inside);
    void send_drop_event(int target, bool after, bool inside);
    vector2i drop_marker_position();
    void auto_scroll_while_dragging();
    // Starts a drag of the selected entries from a move with the button held
    // more than 2 px from the press; true when one started.
    bool try_start_drag(const item_mouse_event& record);

    // ---- Members -----------------------------------------------------------------

    int current_index_ = -1;
    int anchor_index_ = -1;
    std::vector<int> multi_selection_;
    int selection_mode_ = list_selection_single;
    bool editable_ = false;
    bool items_draggable_ = false;
    bool allow_internal_drops_ = false;
    bool drop_inside_enabled_ = false;
    bool internal_drag_over_ = false;
    std::shared_ptr<contextual_menu> entry_contextual_menu_;
    bool auto_size_mode_ = true;
    vector2i items_size_{default_item_width, default_item_height};
    int widest_item_width_ = 0;
    int max_depth_ = 0;
    int indent_ = 20;
    bool keyboard_navigation_ = true;
    bool show_drop_marker_ = true;

    // Drag bookkeeping (list_drag_impl.cpp).
    bool drag_over_ = false;
    vector2i drag_position_{0, 0};
    std::int64_t drag_rest_time_ = 0;

    // One press at a time is in progress, so every list shares these.
    static bool press_on_entry_;
    static bool drag_started_;
    static bool selection_pending_;

protected:
    // The entry the focused item is, when it is one of this list's entries.
    list_item* focused_entry() const;
    // Mode-2 choice without the middle-button rules (press and deferred release).
    void settle_choice(int index, bool ctrl, bool shift);
};

}  // namespace kesh::kglui
