#pragma once

// The toolkit's text item (type 21).
//
// A label shows a text of one or more lines laid out to its own width and
// drawn with the item's font, alignment and colours: on no background (skin
// type 46, the default), on a framed coloured panel (15 black, 16 red with an
// error picture, 18 amber with a warning picture), on a stretched skin
// picture (any other type; the text is then not drawn) or as a search field
// (185) with a search icon and a clear button. The text is clipped to the
// label within the current scissor rectangle.
//
// Text modes (`text_mode_`): 0 one line, line feeds shown as spaces; 1 as 0,
// with the placeholder drawn while the text is empty and not edited; 2 one
// line per line-feed-separated part; 8 as 2 with each part wrapped to the
// label's width; 3 to 7 lay out as 0 and differ only in what editing accepts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/timing/time.h"

namespace kesh::kglui {

// Parts of a search field (label::search_part_at).
inline constexpr int search_part_none = 0;
inline constexpr int search_part_clear = 1;
inline constexpr int search_part_icon = 2;
inline constexpr int search_part_text = 3;

// One laid-out line of a label.
struct label_text_line {
    cached_text text_cache_;     // the line's rendered form
    std::string label_string_;   // the line's characters
    int width = 0;               // pixel width in the label's font (0 without a font)
};

class label : public item {
public:
    label(const std::string& name, int id);
    // Copies every member, the laid-out lines included; the copy gets its own
    // geometry of the same description.
    label(const label& other);
    ~label() override;

    int get_type() const override { return item_type_label; }
    // What its drawing shows of its own state, for the frame digest.
    void add_look(look_hasher& h) const override;
    void read_state(std::istream& in) override;                     // label_state_impl.cpp
    void write_state(std::ostream& out) const override;             // label_state_impl.cpp
    // Lays the text out (line feeds kept); ignored while the label is being
    // edited; with label-as-tooltip the tooltip follows.
    void set_label(const std::string& text) override;
    // set_label for a text held anywhere (a table cell's value written into a buffer).
    void set_label_text(std::string_view text);
    // set_label_text for a text the caller found to differ from the label's
    // while the label is not being edited: written without comparing it again.
    void write_label_text(std::string_view text);
    // While editable and being edited, grown to the text (+8 wide); else the
    // item's size.
    vector2i get_size() const override;
    // With auto-resize: (text width + 8, text height) from label_size_,
    // clamped to the limits; then the parent's update_size.
    void update_size() override;
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;
    void update_geometry(const vector2i& position, float opacity) override;
    void on_mouse_over(const vector2i& local_point) override;
    void on_mouse_out() override;
    // Ends editing when the label had the focus.
    void on_focus_lost(item* new_focus) override;
    // text_edited with the label's id sets the label from s_value.
    void apply_event(const event& e) override;

    // Lays the text out into label_text_lines_ and updates the size. A
    // label that shows one line writes its line over, keeping its storage.
    void set_text(std::string_view text);
    // Skin types 15, 16, 18, 46, 95 and 185 show the text and keep the size
    // (185 also aligns the text left, centred vertically); any other hides
    // the text and takes the size of its picture.
    void apply_skin_type(int skin_type);
    // Stores the font when it differs; the lines are measured again by the
    // next set_text.
    void set_font(const font_key& font);
    // The display lines of one line of text (no line feed): the line itself,
    // or its wrapped pieces in text mode 8.
    std::vector<label_text_line> split_line_to_width(const std::string& text);
    // Wraps one line to the available width (text mode 8); every piece holds
    // at least one character.
    std::vector<label_text_line> wrap_lines(const std::string& text, int available_width);
    // The search-field part under a point relative to the label's top-left
    // corner (search_part_*); every point is text while the pictures are
    // missing.
    int search_part_at(const vector2i& local_point) const;
    // Vertical offset of the first line from the label's top, and the left
    // offset of a line of that width (line placement).
    int text_top_offset(int line_count, int line_height) const;
    int line_left_offset(int line_width) const;

    // Switches in-place text editing on or off.
    void set_editing(bool editing);
    bool is_editing() const { return editing_; }
    // Ends editing as set_editing(false) does, but hands the text-edited
    // event back instead of sending it (for an owner that must deliver it
    // at once, the label being about to go); none when it was not editing.
    std::optional<event> finish_editing();
    // The hover cursor becomes the text beam while editable, else the arrow.
    void set_editable(bool editable);
    void set_text_mode(int mode) { text_mode_ = mode; }
    const std::vector<label_text_line>& get_lines() const { return label_text_lines_; }

    // What drawing and the look comparison read come first, together.
    bool editable_ = false;
    bool editing_ = false;
    bool mouse_selecting_ = false;
    // Editing began inside the dispatch of a key press (editing_opener_key_,
    // F2 say) and no key has reached the label since: that key's own
    // character, which follows it, is not typed into the text.
    bool editing_just_started_ = false;
    int text_mode_ = 0;
    int horizontal_margin_ = 4;
    int vertical_margin_ = 2;
    std::vector<label_text_line> label_text_lines_;
    int search_part_ = search_part_none;
    int selection_anchor_ = 0;
    int caret_ = 0;
    int editing_opener_key_ = 0;
    gl::gl_vertex_array<gl::vertex_v2f> geometry_;
    int blink_counter_ = 0;          // frames of 16 ms since the caret last moved (0: it just moved)
    std::int64_t blink_drawn_ms_ = 0;  // toolkit clock at the last drawing of the edit marks
    std::string validation_pattern_;
    std::size_t max_text_bytes_ = 0;
    std::string placeholder_ = "Search";

    // ---- In-place text editing (label_edit_impl.cpp) ------------------------

    // Keys, characters and the mouse while the label is being edited.
    bool on_key(int key, int* key_action) override;
    bool on_char(unsigned char character) override;
    bool on_mouse(const item_mouse_event& record) override;
    // A press on a search field (skin type 185): the clear button empties
    // the text, sends one text-edited event and ends editing; the text area
    // starts editing; both are taken. The search icon is not taken.
    bool on_search_click(const item_mouse_event& record);
    // Replaces the selection by the text (or inserts it at the caret) when
    // the text mode accepts the result.
    void insert_text(const std::string& text);
    // The text-edited event: type 21, text_edited, s_value the text, s_data
    // the text before editing.
    void send_text_edited();
    event text_edited_event() const;
    void set_validation_pattern(const std::string& pattern) { validation_pattern_ = pattern; }
    // Most bytes editing may make the text (0: no bound). Input that would
    // pass it is refused as far as it goes past: a character typed at the
    // bound is not taken, a paste is taken up to the bound. A text set from
    // outside is shown as it is.
    void set_max_text_bytes(std::size_t bytes) { max_text_bytes_ = bytes; }
    std::size_t max_text_bytes() const { return max_text_bytes_; }
    // Editing positions as (line, column) of label_text_lines_ and back.
    vector2i locate_marker(int index) const;
    int marker_from_line_position(int line, int column) const;
    // The column of a point x (relative to the label's left edge) in a line.
    int column_at(int line, int x) const;
    // The line of a point y relative to the label's top (the vertical text
    // offset taken off), kept in the lines.
    int line_at(int y) const;
    // The caret or the selection over the text (from on_draw while editing).
    void draw_edit_marks(const vector2i& position, float opacity);
    // Keeps the anchor and the caret inside the text.
    void clamp_edit_markers();

private:
    void fill_quad_vertices(const vector2i& position);
    void draw_lines(const vector2i& position, float opacity);
    void draw_search_field(const vector2i& position, float opacity);
};

// Input checks of the text modes (label_edit_impl.cpp).
bool is_numeric_string(const std::string& text);
bool is_number_text(const std::string& text);
int count_char(const std::string& text, char character);
// Reads a time code ("hh:mm:ss:ff", or digit pairs from the right; a leading
// "+" or "-" adds to or subtracts from `value`); false for an empty text.
bool parse_time_code(const std::string& text, kesh::time& value);

}  // namespace kesh::kglui
