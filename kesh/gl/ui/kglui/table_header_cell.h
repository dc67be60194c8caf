#pragma once

// The items a table is made of: the default cell (an icon and a text label
// in a small container), the header item with its sort-arrow button, the
// inner body and button of those cells, and the row widget that holds a
// row's cells side by side and paints the row's background.
//
// Cells turn mouse input into item events (pressed, released,
// pointer_moved, double_pressed, drag_started, pointer_entered, pointer_left,
// each with the button as integer value); the table installs the callback that receives them.
// Setters that change what a cell shows raise its changed flag, so that the
// table's next layout pass lays it out again.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/table_cell_view.h"  // table_cell_writes
#include "kesh/gl/ui/kglui/widget.h"

namespace kesh::gl {
class texture;
}

namespace kesh::kglui {

class icon;
class label;
class header_cell_body;
class header_cell_button;

// The colour of a selected table row; even and odd rows take the toolkit's
// two background greys. A row stores ten times the colour (its background
// is drawn at a tenth of the item colour).
inline constexpr colour4d table_selected_row_colour{0.5372, 0.2313, 0.2313, 1.0};

// What every table cell and header shares: the id reported in selection
// events, highlighting, dragging and the colour the look starts from.
class table_header_cell_base : public widget {
public:
    table_header_cell_base();
    ~table_header_cell_base() override;

    int get_type() const override = 0;
    // Press, double press and release send pressed, double_pressed and
    // released and are handled; a move sends pointer_moved and, when
    // draggable_ and more than 2 pixels from the press on either axis,
    // drag_started. Other kinds are left to the parent.
    bool on_mouse(const item_mouse_event& record) override;
    // The container's hover, then the parent's (the row brightens), the
    // colours, then pointer_entered or pointer_left.
    void on_mouse_over(const vector2i& local_point) override;
    void on_mouse_out() override;

    // Lays the cell out to exactly that size.
    virtual void layout_cell(int width, int height) = 0;
    // base_colour_, plus 2 when pressed and 1 when hovered while highlight_
    // is set, into both item colours.
    virtual void update_cell_colors();
    // Both item colours, marking the cell's own look when they change.
    void set_cell_colours(const colour4d& c);

    // Sends one cell event with the button as integer value.
    void send_cell_event(event_kind::kind kind, int button);

    int cell_id_ = invalid_id;
    bool highlight_ = false;
    bool draggable_ = false;
    colour4d base_colour_{0.0, 0.0, 0.0, 1.0};
};

// Where a row's walk over its cells draws one (container::draw_items), in
// the cell's own coordinates: the part of it the scissor in effect leaves
// (the cell's whole rectangle when no scissor is on), and what the scissor,
// or the window without one, leaves of anything drawn there.
struct plain_cell_clip {
    std::array<int, 4> visible{};  // left, top, right, bottom
    std::array<int, 4> outer{};
    bool scissored = false;
};

// The table's default cell (type 49): an icon on the left and a label. Its
// making and each of its setters that writes count in table_cell_writes.
class table_header_cell : public table_header_cell_base {
public:
    // Draws a cell of a table's row at `position` as item::draw would, when
    // it is plain: the default cell itself (no class of its own built on
    // it), its label plain text not being edited, its parts the icon and
    // the body that holds the label alone, each inside the one that holds
    // it, and neither the cell nor the body drawing anything of its own (no
    // frame, bar, scroll bar, grip, fade or picture of itself). The icon and
    // the label then draw themselves where the walk through the cell and its
    // body would have drawn them, with the same clips, opacities and marks,
    // and without that walk. False, having drawn nothing, for any other item
    // (which draws itself). table_cell_draw_impl.cpp.
    static bool draw_plain(item& child, const vector2i& position, float opacity, const plain_cell_clip& clip);
    // How many cells draw_plain drew on this thread.
    static std::uint64_t& plain_draws() {
        static thread_local std::uint64_t draws = 0;
        return draws;
    }

    explicit table_header_cell(int id);
    ~table_header_cell() override;

    int get_type() const override { return item_type_table_header_cell; }
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;
    // Forwards the text to the label; nothing (the changed flag stays down)
    // when the label already shows it.
    void set_label(const std::string& text) override;
    // The same for a text held anywhere (a value written into a buffer).
    void set_label_text(std::string_view text);
    // set_label_text for a text the caller found to differ from the
    // label's while the label is not being edited (a table's fill): written
    // through without comparing it again.
    void write_label_text(std::string_view text);
    void set_text_alignment(int horizontal, int vertical) override;
    // Marks the looks of the cell and its body when their arrangement
    // changed (a text of another width).
    void layout_cell(int width, int height) override;

    void set_label_editable(bool editable);
    // The icon shows a clone of the texture (an empty picture for none).
    void set_icon_texture(const gl::texture* picture);
    // The icon is drawn in this colour, shown even without a picture.
    void set_icon_colours(const colour4d& colour);
    // A picture with data or a colour: the icon shows, beside the label.
    bool icon_shown() const;
    void set_label_skin_type(int skin_type);

    // The label's text (the cell's own label_ member is not used).
    const std::string& text() const;
    icon* get_icon() const { return icon_; }
    label* get_text_label() const { return label_; }
    header_cell_body* get_body() const { return body_; }

    // The parts placed and sized for the cell's size.
    void lay_out_parts(int width, int height);
    // Whether the cell is the usual icon beside a body that holds the label
    // alone, none of them with a container's furniture (bars, header,
    // margins), the label not being edited: its layout is then worked out
    // from the label's and the icon's sizes, as the containers' arrangement
    // finds it, without running that arrangement.
    bool flat_layout_applies() const;

private:
    // The body's arrangement around its label (false, leaving it as it was,
    // when the label does not fit the body's limits) and the cell's around
    // its placed parts.
    bool arrange_body_flat();
    void arrange_cell_flat();

public:
    icon* icon_ = nullptr;             // child of the cell
    label* label_ = nullptr;           // child of body_
    header_cell_body* body_ = nullptr;  // child of the cell
    int icon_inset_ = 0;
    bool icon_coloured_ = false;
};

// A table's column or row header: a cell with a sort-arrow button before the
// label.
class table_header_button : public table_header_cell {
public:
    explicit table_header_button(int id);
    ~table_header_button() override;
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;

    // At least the arrow's width (14) + the label's width in "arial" 16 + 8;
    // the height stays; raises the changed flag.
    void set_width(int width) override;
    // A left press while sorting is enabled goes to click_callback_ and is
    // consumed; everything else is the cell's.
    bool on_mouse(const item_mouse_event& record) override;
    // Hover brightens by 1 while sorting or highlighting is on.
    void update_cell_colors() override;

    // Sort state 0 hides the arrow; 1 and 2 show the up or down arrow while
    // sort_enabled_ is set.
    void update_sort_arrow();
    // Children stay inside while the arrow is hidden.
    void keep_children_inside();

    header_cell_button* button_ = nullptr;  // child of body_, before the label
    std::function<void(const item_mouse_event&)> click_callback_;
    bool sort_enabled_ = false;
    int sort_state_ = 0;
};

// The inner container of a cell; passes the pointer's arrival and departure
// to the cell.
class header_cell_body : public widget {
public:
    header_cell_body();
    int get_type() const override { return item_type_widget; }
    void on_mouse_over(const vector2i& local_point) override;
    void on_mouse_out() override;
};

// The sort-arrow button of a header.
class header_cell_button : public button {
public:
    header_cell_button(const std::string& name, int id);
    int get_type() const override { return item_type_button; }
    void on_mouse_over(const vector2i& local_point) override;
    void on_mouse_out() override;
};

// One table row: its cells side by side over the row's background.
class highlight_widget : public widget {
public:
    explicit highlight_widget(int parity_index);
    ~highlight_widget() override;

    int get_type() const override { return item_type_widget; }
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;
    // With hover_highlight_: both colours become base_colour_ + 2.
    void on_mouse_over(const vector2i& local_point) override;
    // Back to base_colour_ in any case.
    void on_mouse_out() override;
    // Both item colours, marking the row's own look when they change.
    void show_colour(const colour4d& c);

    // 10 × (selected colour, or the even or odd grey by parity); marks the
    // row's look (item::look_changed).
    void update_colours();
    // The row's background covers the row.
    bool opaque_cover(const vector2i& position, float opacity, cover_rect& out) const override;

    int parity_index_ = 0;
    colour4d base_colour_{1.0, 1.0, 1.0, 1.0};
    bool hover_highlight_ = false;
    bool selected_ = false;
};

// A table's cell area: its children are the row widgets, one per row (per
// row in view of a windowed table), which only the table adds, through
// add_row_widget; they are read back as what they are.
class table_row_area : public widget {
public:
    table_row_area();
    int get_type() const override { return item_type_widget; }

    int row_widget_count() const { return static_cast<int>(items_.size()); }
    // The row widget at an index, or null outside them.
    highlight_widget* row_widget(int index) const;
    void add_row_widget(highlight_widget* row);
};

}  // namespace kesh::kglui
