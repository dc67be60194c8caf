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
//
// A filler can give the view a key of what it writes a cell from: the table
// keeps it for the cell, and a later fill from the same key finds it and
// writes nothing, without reading the cell at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// What a filler wrote a cell from, in its own terms (the values it
// formatted, the flags it went by; kind 0 stands for none). A fill that
// would write a cell from the same key finds it kept and writes nothing.
struct table_cell_key {
    std::uint64_t kind = 0;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    bool operator==(const table_cell_key&) const = default;
};

// The key a table keeps for one of its held cells: it stands for what the
// cell shows as long as the cell is the one it names.
struct table_kept_key {
    const item* cell = nullptr;
    table_cell_key key;
    // The cell as a table's default cell (null: one of another kind), as
    // long as `cell` names it.
    table_header_cell* header_cell = nullptr;
};

// How many times, on this thread, a table's default cell was made or
// destroyed or one of its setters wrote it, a label's in-place edit began or ended, or an
// applied event set a label's text. A table keeps its cells' keys only while
// this count moves by its own fills alone: a cell written by anything else,
// or made where another was, shows what no kept key stands for.
inline std::uint64_t& table_cell_writes() {
    static thread_local std::uint64_t writes = 0;
    return writes;
}

class table_cell_view {
public:
    // With `kept`, the table's place for the key of the cell (none: the cell keeps no key).
    explicit table_cell_view(item& cell, table_kept_key* kept = nullptr);
    explicit table_cell_view(table_cell_record& record);

    // The text shown (empty for a cell of another kind).
    const std::string& text() const;
    // Whether the user is typing into the text now.
    bool is_editing() const;
    const std::string& string_id() const;

    bool set_text(std::string_view text);
    bool set_text_skin(int skin_type);
    // The icon drawn in one colour, without a picture.
    bool set_icon_colour(const colour4d& colour);
    // The icon shows the picture (the same picture data is not set again).
    bool set_picture(const gl::texture& picture);
    // With `max_text_bytes` (0: no limit) for what is typed.
    bool set_editable(bool editable, std::size_t max_text_bytes = 0);
    // The cell's and its text's string id.
    bool set_string_id(const std::string& string_id);

    // The key the cell was last filled from (none once anything else wrote it).
    const table_cell_key& key() const;
    // Kept after a fill's setters: the cell shows what `key` stands for (kind
    // 0 keeps none). A setter that writes forgets the key kept before.
    void keep_key(const table_cell_key& key);

    // Whether any setter wrote.
    bool changed() const { return changed_; }

    // Asks for what a fill reads and writes of the held cells of `count`
    // kept keys, so that cells wait on memory together rather than one after
    // another, in steps that each read only what the step before asked for:
    // `ahead` 2 asks for the cells, 1 for their labels (texts, sizes, font),
    // 0 for the labels' lines and bodies. Only for keys the table still
    // holds valid: every cell they name exists.
    static void prefetch(const table_kept_key* kept, std::size_t count, int ahead);

private:
    // The cell as the table's default cell, found on first use (as the
    // table kept it while a key names the cell): a fill that finds its key
    // kept reads nothing of the cell itself.
    table_header_cell* cell() const;
    // A setter wrote: what was kept stands for the cell no longer.
    bool wrote();

    item* item_ = nullptr;
    mutable table_header_cell* cell_ = nullptr;
    mutable bool resolved_ = false;
    table_kept_key* kept_ = nullptr;
    table_cell_record* record_ = nullptr;
    bool changed_ = false;
};

}  // namespace kesh::kglui
