#pragma once

// The toolkit's grid container (type 41): rows and columns of cells, a row
// of column headers above them and a column of row headers to their left
// (hidden while its width is 0), separator lines between the headers, a
// background per row that shows parity, hover and selection, and a
// selection record.
//
// The table never draws a cell itself: it owns a fixed tree of child widgets
// and places them in its layout pass, which runs before a draw only when
// something changed. Callers reach cells, headers and the selection through
// table_handle objects; letting go of a handle whose object reports a change
// marks the table for layout.
//
// Child tree: row_header_frame_ (row_headers_, row_separators_),
// column_header_frame_ (column_headers_, column_separators_), cells_ (one
// highlight_widget per row holding that row's cells in column order).
// Positions are (row, column); -1 for the other index addresses a header.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/table_cell_view.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"

namespace kesh::kglui {

class widget;
class line;

// Selection modes: one or several rows, columns or cells.
enum class table_select_mode : int { none = 0, row = 1, rows = 2, column = 3, columns = 4, cell = 5, cells = 6 };

constexpr bool selects_rows(table_select_mode m) {
    return m == table_select_mode::row || m == table_select_mode::rows;
}
constexpr bool selects_columns(table_select_mode m) {
    return m == table_select_mode::column || m == table_select_mode::columns;
}
constexpr bool selects_cells(table_select_mode m) {
    return m == table_select_mode::cell || m == table_select_mode::cells;
}
// Whether a selection holds one row, column or cell at most.
constexpr bool selects_one(table_select_mode m) {
    return m == table_select_mode::row || m == table_select_mode::column || m == table_select_mode::cell;
}

// Which cells a cell event stands for.
enum class event_origin : int { cell = 0, row = 1, column = 2 };

// The table's selection: the same cells seen by row and by column. A row
// (or column) can be listed with no cell left in it (a deselect in another
// mode); in the row modes a listed row counts as selected.
//
// Both sides are flat and sorted: the rows as one entry per listed row
// (columns 0 to 63 as bits, others in a small list), each column as a sorted
// list of its rows. Selecting in ascending order appends, so selecting every
// row of a large table costs one pass, and a block of rows or cells is merged
// in one pass too. Every change counts up generation(), which is what the
// frame digest takes of the selection (the rows in view show theirs).
class table_selection {
public:
    // Modes 1, 3 and 5 empty the record first.
    void select(const vector2i& cell);
    void select_range(const std::vector<vector2i>& cells);
    // Every cell of rows `first_row` to `last_row` and columns `first_column`
    // to `last_column` (inclusive, ascending), without the single rule and
    // leaving the current cell.
    void add_block(int first_row, int last_row, int first_column, int last_column);
    // Empties both maps; current_ = (0, 0).
    void clear();
    // Only this cell, whatever the mode.
    void select_only(const vector2i& cell);
    void replace(const std::vector<vector2i>& cells);
    // Modes 1/2 drop the whole row, 3/4 the whole column, others the cell.
    void deselect(const vector2i& cell);
    void set_mode(table_select_mode mode);
    table_select_mode mode() const { return mode_; }

    bool is_selected(const vector2i& cell) const;
    bool is_cell_selected(const vector2i& cell) const;
    // Whether no row is listed.
    bool empty() const { return rows_.empty(); }
    // Whether the row (column) is listed, and the columns (rows) listed with it.
    bool has_row(int row) const;
    bool has_column(int column) const;
    std::set<int> columns_of_row(int row) const;
    std::set<int> rows_of_column(int column) const;
    // Ascending lists: selected rows, selected columns, (row, column) pairs.
    std::vector<int> int_set_to_vector() const;
    std::vector<int> selected_rows() const { return int_set_to_vector(); }
    std::vector<int> selected_columns() const;
    std::vector<vector2i> selected_cells() const;

    // Drops rows at or past `rows` and columns at or past `columns`, and
    // brings the current cell inside the grid (a table that shrank).
    void clip(int rows, int columns);
    // Empties both maps, keeping the current cell.
    void empty_maps();
    // Every listed row moves to to(row) with its columns (a negative result
    // drops it): the rows of a table whose records moved. The columns are
    // listed again from the rows kept. The current cell is the caller's.
    void move_rows(const std::function<int(int)>& to);

    // Counts every change of the record.
    std::uint64_t generation() const { return generation_; }

    table_select_mode mode_ = table_select_mode::none;
    vector2i current_{0, 0};
    bool changed_ = true;

private:
    struct row_entry {
        int row = 0;
        std::uint64_t bits = 0;   // columns 0 to 63
        std::vector<int> others;  // other columns, ascending
        bool has(int column) const;
        // Whether it was not there.
        bool add(int column);
        void remove(int column);
        bool no_column() const { return bits == 0 && others.empty(); }
        // The columns in ascending order.
        template <typename F>
        void for_each_column(F&& f) const;
    };
    // A change: raises changed_ and counts up the generation.
    void touch() {
        changed_ = true;
        ++generation_;
    }
    std::vector<row_entry>::iterator find_row(int row);
    std::vector<row_entry>::const_iterator find_row(int row) const;
    // The entry of a row, made when missing.
    row_entry& row_of(int row);
    // Adds a row to a column's sorted list.
    static void add_row_to(std::vector<int>& rows, int row);
    void add_cell(const vector2i& cell);

    std::vector<row_entry> rows_;              // ascending by row
    std::map<int, std::vector<int>> columns_;  // column -> its rows, ascending
    std::uint64_t generation_ = 0;
};

// A move-only handle over an object of the table; its release function runs
// when it lets go of the object (the object itself is never freed by the
// handle unless the handle owns it).
template <typename T>
class table_handle {
public:
    using release_function = std::function<void(T*)>;

    table_handle() = default;
    table_handle(T* object, release_function release) : object_(object), release_(std::move(release)) {}
    // A handle that owns a fresh object of its own (positions outside the
    // table): writes go there and the object is deleted with the handle.
    explicit table_handle(std::unique_ptr<T> owned) : object_(owned.get()), owned_(std::move(owned)) {}
    table_handle(table_handle&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)),
          release_(std::move(other.release_)),
          owned_(std::move(other.owned_)) {}
    table_handle& operator=(table_handle&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
            release_ = std::move(other.release_);
            owned_ = std::move(other.owned_);
        }
        return *this;
    }
    table_handle(const table_handle&) = delete;
    table_handle& operator=(const table_handle&) = delete;
    ~table_handle() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    // The object as a class of its own, or null.
    template <typename U>
    U* as() const {
        return dynamic_cast<U*>(object_);
    }
    // Whether the object is a stand-in for a position the table lacks.
    bool is_default() const { return owned_ != nullptr; }

    // Lets go of the object now.
    void reset() {
        if (object_ != nullptr && release_) release_(object_);
        object_ = nullptr;
        release_ = nullptr;
        owned_.reset();
    }

private:
    T* object_ = nullptr;
    release_function release_;
    std::unique_ptr<T> owned_;
};

class table : public container {
public:
    using cell_factory = std::function<item*(int row, int column)>;
    using cell_handle = table_handle<item>;
    using header_handle = table_handle<item>;
    using selection_handle = table_handle<table_selection>;

    table(const std::string& name, int id);
    ~table() override;

    int get_type() const override { return item_type_table; }
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;
    void on_draw(const vector2i& position, float opacity) override;
    // Up/Down (mode 2) and Ctrl+A (modes 2, 4, 6) after the container's keys.
    bool on_key(int key, int* key_action) override;
    // The cell area fills the table right of the row headers and below the
    // column headers.
    void arrange_items() override;
    // The container's, then, while rows of this table are dragged over it,
    // one auto-scroll step and the drop marker.
    void draw_items(const vector2i& position, float opacity) override;

    // The cell area's background, where the table shows it.
    bool opaque_cover(const vector2i& position, float opacity, cover_rect& out) const override;

    // Row drops inside the table (rows_draggable_, modes 1 and 2, a drag
    // started by this table); anything else is the container's.
    bool accepts_drop(const drag_record& payload, const vector2i& local_point) override;
    void on_drag_over(const drag_record& payload, const vector2i& local_point) override;
    void on_drag_leave() override;
    void on_drop(const drag_record& payload, const vector2i& local_point) override;

    // ---- Grid ---------------------------------------------------------------

    // Both counts (negative counts are taken as 0); nothing when both are
    // the current ones. Named apart from the pixel set_size.
    void set_table_size(int rows, int columns);
    void set_row_count(int rows);
    void set_column_count(int columns);
    int row_count() const;
    int column_count() const;
    // The column-header row's height (0 hides the column headers).
    void set_row_height(int height);
    void set_resize_enabled(bool enabled);
    // The least width a column's separator drags it to (0 at first: down to
    // nothing).
    void set_min_column_width(int width) { min_column_width_ = std::max(width, 0); }
    // Makes the cells of new rows and columns; empty (or a null answer):
    // the default cells.
    void set_cell_factory(cell_factory factory) {
        cell_factory_ = std::move(factory);
        spare_row_widgets_.clear();
    }
    // A new default cell, for a factory that adds to it.
    table_header_cell* make_default_cell() const;

    // ---- Windowed rows ----------------------------------------------------------
    //
    // A windowed table holds cell widgets only for the rows in view (one row
    // widget per row of which some part can be seen: inside the cell area, the
    // containers around it and the window), places them where those rows lie
    // and reuses them while the cell area scrolls: a row widget whose row
    // leaves the view takes one that comes into it. The rows themselves are the
    // caller's records; the cell filler writes what a row shows into the cells
    // of the row widget that comes to show it, and again for every row in view
    // when the caller asks (refill_rows). Everything else behaves as in an
    // ordinary table: the row count, the scroll bar (sized by all rows),
    // selection by row index (also of rows out of view), the column headers and
    // their sizing and sort events, cell events and label edits; a label edit
    // in a row widget that moves to another row or goes ends first (its text is
    // sent as at Enter). A cell widget's events up to its release name the row
    // it was pressed on; a row widget that shows another row drops the
    // pointer's hover, and one that goes hands a focus inside it to the table;
    // cells of rows out of view are read through a fresh stand-in each time.
    // Rows share one height (default_item_height unless set) and have no row
    // headers; rows are not dragged.
    //
    // The filler only fills: it writes what a cell shows into the view it is
    // handed. Calls of the table made while it (or the cell factory) runs
    // are refused: each reports an assertion and changes nothing (a call
    // that hands out a cell or the selection hands out a stand-in).

    // (row, column, what the cell that shows it shows).
    using cell_filler = std::function<void(int row, int column, table_cell_view& cell)>;
    // A value that moves whenever what the filler writes into a column's
    // cells may have changed (nothing: not known).
    using column_texts_version = std::function<std::optional<std::uint64_t>(int column)>;
    // Switches the mode; a table that has rows keeps its row count.
    void set_windowed(bool windowed);
    bool is_windowed() const { return windowed_; }
    void set_cell_filler(cell_filler filler);
    // A column's fit measures the texts of the rows out of view from what the
    // filler writes into a record, without a cell widget; with this, it keeps
    // what it measured while the column's value stays (the next fit of the
    // column reads no row out of view again).
    void set_column_texts_version(column_texts_version version);
    void set_windowed_row_height(int height);
    int windowed_row_height() const { return windowed_row_height_; }
    // The first row in view and the number of rows that have widgets.
    int first_held_row() const { return first_held_row_; }
    int held_row_count() const;
    bool is_row_held(int row) const;
    // Brings the row widgets in line with the view (placing and filling those
    // that come to show another row), then fills every row in view again.
    void refill_rows();
    // Brings the row widgets in line with the view.
    void update_window();
    // What a draw does first: the row widgets in line with the view (with
    // `on_screen`, the part of it the containers around and the window let
    // show), then the layout pass when something changed.
    void lay_out_for_draw(bool on_screen = true);

    // ---- Access -------------------------------------------------------------

    // (-1, c) the header of column c, (r, -1) the header of row r, else the
    // cell; a position the table lacks gives a fresh stand-in owned by the
    // handle.
    cell_handle get_cell(int row, int column);
    header_handle get_column_header(int column);
    header_handle get_row_header(int row);
    selection_handle get_selection();
    cell_handle make_cell_handle(item* cell);
    header_handle make_header_handle(item* header);
    selection_handle make_selection_handle(table_selection* selection);
    // The selection as it stands, for reading.
    const table_selection& selection() const { return selection_; }

    // Scrolls the cell area by one row step so that the row comes into view.
    void scroll_to_row(int row);
    // Re-sends a cell label's edit (text_edited) as the table's own.
    virtual void on_cell_editor_event(const event& e);
    // Ends the in-place edit of any cell label of a row widget (its text is
    // sent as at Enter, with the string id the label has) before the row
    // widget goes or shows another row. The table's event is delivered at
    // once, not queued behind the label (the label may be deleted next, and
    // this may run while a frame is drawn); while the table places rows, once
    // that work is over, so that the callback never runs in the middle of it.
    // Only the cells from `first_column` on: those about to go.
    void end_cell_edits(container* row_widget, int first_column = 0);

    // ---- Cell events and selection ---------------------------------------------

    int dispatch_cell_event(const vector2i& position, event_origin origin, const event& e);
    void select_on_event(const vector2i& position, event_origin origin, const event& e);
    void add_to_selection_on_event(const vector2i& position, event_origin origin, const event& e);
    void remove_from_selection_on_event(const vector2i& position, event_origin origin, const event& e);
    void select_rectangle_on_event(const vector2i& position, event_origin origin, const event& e, bool add);
    event make_selection_event(event_kind::kind kind);
    void send_selection_event(event_kind::kind kind);
    void on_column_header_event(int column, const event& e);
    void on_row_header_event(int row, const event& e);

    // The layout pass (runs from on_draw while dirty_).
    void update_layout();
    bool is_dirty() const { return dirty_; }
    // Something beyond cells' values changed: the next layout pass lays out
    // every row (a pass after cells alone were written lays out their rows).
    void mark_dirty() {
        dirty_ = true;
        whole_layout_ = true;
    }

    // ---- Header interaction and row dragging --------------------------------

    // A separator's drag step (line_dragged) resizes its column (vertical
    // line) or row and sends resized; its double press (double_pressed) fits
    // the column or row.
    virtual void on_separator_event(int index, bool vertical, const event& e);
    // The sort button's click callback of a header.
    virtual void on_sort_click(int index, bool column, const item_mouse_event& record);
    // Toggles the header's sort state (1, then 2, then 1 ...), resets all
    // others and sends sort_changed; an index outside the headers does nothing.
    void on_sort_button_click(int index, bool column);
    // Every header's sort state back to 0.
    void reset_sort_states();
    // Widens (never narrows) a column or heightens a row so that every text
    // cell's label fits, sends resized when the size changed, then lays out.
    void fit_header_to_content(int index, bool column);
    // Hands the selection to the interface as a drag (kind 65 for at most one
    // cell, else 66); called for a cell's drag-start event.
    virtual void start_drag(const vector2i& position, const event& e);
    void start_drag();
    // Moves the selected rows, in their order, to stand before row `target`
    // (the row count: at the end), selects them and sends reordered and
    // selection_changed.
    void move_selected_rows(int target);
    // One scroll step of the cell area while the pointer is in the band of
    // header_height_ pixels at its top or bottom edge.
    void auto_scroll_while_dragging();
    // The row before which rows dropped at a point local to the table go:
    // the first visible row whose middle lies at or below it, else the count.
    int row_at_drop_point(const vector2i& local_point) const;
    // Whether rows of this table are dragged over it with a place to go (the
    // auto-scroll and the drop marker run then).
    bool row_drop_active() const;

    // The row-header column's width (0 hides the row headers, the default).
    void set_row_header_width(int width);
    // Switches of the header interaction (off by default).
    void set_sortable(bool sortable);
    void set_rows_draggable(bool draggable) { rows_draggable_ = draggable; }
    void set_cells_draggable(bool draggable);

    // The binding key of the mouse binding table.
    struct cell_event_key {
        int event_type = event_kind::none;
        int modifiers = 0;     // 0 none, 1 Ctrl, 2 Shift, 3 both
        int on_selected = 0;
        int selection_empty = 0;
        int button = 0;
        auto operator<=>(const cell_event_key&) const = default;
    };
    using bound_handler = std::function<void(table&, const vector2i&, event_origin, const event&)>;

    // ---- Members ----------------------------------------------------------------

    int row_header_width_ = 0;
    int header_height_ = 0;
    table_selection selection_;
    cell_factory cell_factory_;
    widget* column_header_frame_ = nullptr;
    widget* column_headers_ = nullptr;
    widget* column_separators_ = nullptr;
    widget* row_header_frame_ = nullptr;
    widget* row_headers_ = nullptr;
    widget* row_separators_ = nullptr;
    table_row_area* cells_ = nullptr;
    bool dirty_ = true;
    bool whole_layout_ = true;
    bool cells_draggable_ = false;
    bool resize_enabled_ = false;
    int min_column_width_ = 0;
    bool sortable_ = false;
    bool rows_draggable_ = false;
    bool press_selection_empty_ = false;
    bool press_was_selected_ = false;
    int drop_row_ = -1;
    std::map<cell_event_key, bound_handler> bindings_;
    // The cells' event callbacks must be set again at the next layout pass
    // (structure changed, or rows moved); a change of mode does the same.
    bool callbacks_stale_ = true;
    std::optional<table_select_mode> laid_out_mode_;
    // Windowed rows (see set_windowed).
    bool windowed_ = false;
    int windowed_rows_ = 0;
    int windowed_row_height_ = default_item_height;
    bool windowed_height_changed_ = true;
    int first_held_row_ = 0;
    cell_filler cell_filler_;
    // The row each row widget shows (-1: none yet).
    std::vector<int> slot_rows_;
    // The keys the filler wrote the held cells from, by row widget and column,
    // and table_cell_writes after the last fill: when anything else wrote a
    // cell since, none is kept.
    std::vector<table_kept_key> kept_keys_;
    std::uint64_t kept_writes_ = 0;
    // The cell filled for reading a row out of view (selection texts, drags).
    std::unique_ptr<item> scratch_cell_;
    // Row widgets of rows that went, with their cells, for rows that come
    // (as many columns as the table has).
    std::vector<std::unique_ptr<highlight_widget>> spare_row_widgets_;
    // The filler or the cell factory runs now.
    bool filling_ = false;
    // Row widgets are being placed; the edits ended meanwhile (see place_rows).
    int placing_depth_ = 0;
    std::vector<event> ended_edits_;
    // Windowed, by column: what a fit measured of every row's text (see
    // fit_header_to_content).
    struct measured_key {
        int text_skin = 0;
        bool editable = false;
        bool icon_shown = false;
        int width = 0;        // of the text
        int shown_width = 0;  // of the text as one line (line feeds as spaces)
        bool operator==(const measured_key&) const = default;
    };
    struct measured_texts {
        std::optional<std::uint64_t> version;  // nothing: not kept
        int rows = 0;
        font_key font;
        int fresh_skin = 0;
        bool fresh_editable = false;
        // The distinct keys, each with a text of its rows and their count.
        std::vector<measured_key> keys;
        std::vector<std::string> texts;
        std::vector<int> key_rows;
        // Each row's key.
        std::vector<std::uint32_t> key_of_row;
    };
    std::vector<measured_texts> measured_texts_;
    column_texts_version texts_version_;
    // Windowed: the cell widget last pressed and the row it showed then; its
    // events up to the release name that row, whatever the widget shows
    // meanwhile (a wheel turn with the button held).
    item_handle pressed_cell_;
    int pressed_row_ = -1;
    // Rows of this table are being dragged over it; the pointer's last point
    // (local to the table) during that drag.
    bool drop_hover_ = false;
    vector2i drag_point_{0, 0};
    // Row widgets laid out so far, one count for each layout_row.
    std::uint64_t row_layouts_ = 0;

private:
    // Whether the filler or the cell factory runs now; then it reports the
    // call as an assertion (the caller refuses it).
    bool refused_while_filling(const char* call) const;
    // Runs the filler for a cell (with the place of its kept key, if it has
    // one); whether it wrote anything.
    bool fill_cell(int row, int column, item& cell, table_kept_key* kept = nullptr);
    // Runs the filler for a record of a cell (its texts measured).
    void fill_record(int row, int column, table_cell_record& record);
    // Measures the texts of every row of a windowed column into
    // measured_texts_ (kept while the column's version stays).
    measured_texts& measure_column_texts(int column, const font_key& text_font, int fresh_skin, bool fresh_editable);
    // Runs work that places or drops row widgets; the in-place edits it ends
    // reach the table's callback (or the queue) once the outermost such work
    // is over, so that no callback runs while rows are placed. Answers
    // whether it delivered any.
    template <typename F>
    bool place_rows(F&& work) {
        ++placing_depth_;
        work();
        return --placing_depth_ == 0 && deliver_ended_edits();
    }
    bool deliver_ended_edits();
    // The grid's counts (set_table_size inside place_rows).
    void resize_grid(int rows, int columns);
    // Calls the filler for the cells of a row widget (by its slot) from `from` on.
    void fill_row_widget(int slot, int row, int from);
    item* create_cell(int row, int column);
    // The cell at a position for reading: the cell widget of a row that has
    // one, else (windowed) a stand-in filled for it, valid until the next
    // call; null for a position outside the grid.
    item* cell_for_reading(int row, int column);
    // The row widget at an index of the cell area, or null.
    highlight_widget* row_widget(int index) const { return cells_ != nullptr ? cells_->row_widget(index) : nullptr; }
    // Windowed: the row widget showing a row now, or null.
    highlight_widget* slot_of_row(int row) const;
    // Windowed: the part of the cell area's height that can be seen, as
    // (top, bottom) from its top edge; with `on_screen`, also cut by the
    // containers around it and the window. (0, 0) when nothing shows.
    std::pair<int, int> visible_rows_band(bool on_screen) const;
    // Row widgets as many as the rows in view, each placed and filled for
    // its row.
    void update_window_for(bool on_screen);
    // Windowed: gives a row widget a row to show.
    void bind_slot(int slot, int row);
    // The layout of one row widget's cells (both modes); the cells' events
    // name `row`, or, for a windowed row widget (slot >= 0), the row it shows
    // when the event comes. `every_row`: the pass lays out every row (more
    // than cells changed).
    void layout_row(highlight_widget* u, int row, int slot, int height, bool height_changed, table_select_mode mode,
                    bool callbacks_stale, bool every_row);
    item* create_header(int index, bool row);
    item* create_separator(int index, bool vertical);
    void resize_column_frames(int from, int to);
    // The event and sort callbacks of the header at an index.
    void install_header_callbacks(item* header, int index, bool row);
    // Closes a contextual menu shown for the cells of rows from `first_row`
    // and columns from `first_column` on, up to row widget `last_row` (-1:
    // the last), which are about to go; with `let_go` (cells about to be
    // deleted) the cells let go of their menus as well.
    void close_cell_menus(int first_row, int first_column, int last_row = -1, bool let_go = true);
    bool row_drag_allowed(const drag_record& payload) const;
    // resized for a resized column or row.
    void send_size_event(int index, bool column, double size);
    void sync_row_cells();
    // The row widgets show the selection as it stands (what the layout pass
    // does for them): after a click or a key changed it, the frame pass that
    // looks for changes finds the rows whose selection changed, and the
    // drawing changes no more of them (no second drawing of those rows).
    void show_selection_in_rows();
    void fill_bindings();
    // The cell or header at a position, or null.
    item* item_at(int row, int column) const;
    std::vector<vector2i> entry_list(const vector2i& position, event_origin origin) const;
    void release_changed(item* object);
    event make_cell_edit_event(const event& e) const;
    // A row widget about to go or to show another row: the pointer's hover
    // leaves it, and, when it goes, a focus inside it passes to the table
    // (whose keys stay reachable).
    void let_go_of_row_widget(container* row_widget, bool going);
};

}  // namespace kesh::kglui
