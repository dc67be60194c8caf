#pragma once

// What a windowed table's cell filler writes into a cell: the text, the
// text's skin, the icon's colour or picture, whether the text is edited in
// place, and the string id. The filler is handed this view, never the cell
// widget or the table: a fill changes what one cell shows and nothing else.
//
// Every setter writes only what differs, so that a cell that shows the same
// as before is not laid out again, and answers whether it wrote. A view of
// a cell the table's cell factory made of another kind writes nothing.
//
// A view can also write into a record instead of a cell widget: what the
// table reads of rows out of view when it measures their texts (a column's
// fit), without making or laying out a cell for each.

#include <cstddef>
#include <string>

#include "kesh/gl/ui/kglui/kglui_program.h"  // colour4d

namespace kesh::gl {
class texture;
}

namespace kesh::kglui {

class item;
class table_header_cell;

// What a filler wrote into a cell that is not a widget, from a fresh cell's
// state (an empty text and string id, no icon, the skin and editing the
// table sets before the fill).
struct table_cell_record {
    std::string text;
    std::string string_id;
    int text_skin = 0;
    bool editable = false;
    // The icon shows: a colour, or a picture with data.
    bool icon_shown = false;
    bool icon_coloured = false;
    colour4d icon_colour{0.0, 0.0, 0.0, 0.0};
};

class table_cell_view {
public:
    explicit table_cell_view(item& cell);
    explicit table_cell_view(table_cell_record& record);

    // The text shown (empty for a cell of another kind).
    const std::string& text() const;
    // Whether the user is typing into the text now.
    bool is_editing() const;
    const std::string& string_id() const;

    bool set_text(const std::string& text);
    bool set_text_skin(int skin_type);
    // The icon drawn in one colour, without a picture.
    bool set_icon_colour(const colour4d& colour);
    // The icon shows the picture (the same picture data is not set again).
    bool set_picture(const gl::texture& picture);
    // With `max_text_bytes` (0: no limit) for what is typed.
    bool set_editable(bool editable, std::size_t max_text_bytes = 0);
    // The cell's and its text's string id.
    bool set_string_id(const std::string& string_id);

    // Whether any setter wrote.
    bool changed() const { return changed_; }

private:
    table_header_cell* cell_ = nullptr;
    table_cell_record* record_ = nullptr;
    bool changed_ = false;
};

}  // namespace kesh::kglui
