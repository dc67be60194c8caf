/*
 * Lays out and draws a piece of text over a plain, coloured, picture or search field background,
 * and switches to a larger white editor while the text is being edited. Storing a text measures it
 * and splits it into lines; their total gives the label size, which is passed on to the label's
 * own size and then to its parent. Drawing reads those stored lines, so anything that changes them
 * has to happen first. The vertex buffer must be sized by init_draw and filled by update_geometry
 * for the current position before on_draw can draw quads from it. The editing flag affects size,
 * geometry and drawing together, so these three have to agree about it.
 */
#include "kesh/gl/ui/kglui/label.h"

#include <GL/glew.h>

#include <algorithm>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/look_digest.h"
#include "kesh/gl/ui/kglui/table_cell_view.h"  // table_cell_writes
#include "kesh/log.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

constexpr const char* source_name = "kesh/gl/ui/kglui/label_impl";

constexpr colour4d black{0.0, 0.0, 0.0, 1.0};
constexpr colour4d white{1.0, 1.0, 1.0, 1.0};
constexpr colour4d panel_red{0.9, 0.0, 0.0, 1.0};
constexpr colour4d panel_amber{0.89, 0.65, 0.0, 1.0};
constexpr colour4d search_border_hover{0.55, 0.55, 0.55, 1.0};
constexpr colour4d search_border{0.4, 0.4, 0.4, 1.0};
// Both strips live in one buffer of eight vertices: 0 to 3 span the whole label, 4 to 7 the same
// rectangle one pixel further in. Drawn in that order, the first remains visible as a one-pixel
// border around the second.
constexpr draw_range strip_0{0, 4, GL_TRIANGLE_STRIP};
constexpr draw_range strip_1{4, 4, GL_TRIANGLE_STRIP};

// Types not listed here are shown as a picture with the text hidden, and apply_skin_type gives
// them the picture's size.
bool shows_text(int skin_type) {
    switch (skin_type) {
        case skin_type_clip_label:
        case skin_type_label_error:
        case skin_type_label_warning:
        case skin_type_plain:
        case skin_type_label_95:
        case skin_type_search_field:
            return true;
        default:
            return false;
    }
}

bool is_panel(int skin_type) {
    return skin_type == skin_type_clip_label || skin_type == skin_type_label_error ||
           skin_type == skin_type_label_warning;
}

// The result stays null when there is no interface yet or when the lookup leaves it unset, so
// callers have to test it before use.
gl::texture* skin_picture(int skin_type, int state) {
    gl::texture* picture = nullptr;
    if (kglui_interface* ui = kglui_interface::instance_if_exists()) ui->get_skin_texture(picture, skin_type, state);
    return picture;
}

int picture_width(const gl::texture* picture) {
    return picture != nullptr ? picture->width() : 0;
}

int picture_height(const gl::texture* picture) {
    return picture != nullptr ? picture->height() : 0;
}

// The program is selected before the batch is asked, and the picture is drawn directly only when
// the batch declines it. A null or invalid picture draws nothing, which lets callers pass a failed
// lookup straight in.
void draw_picture(kglui_interface* ui, gl::texture* picture, int x, int y, int w, int h) {
    if (picture == nullptr || !picture->is_valid()) return;
    ui->select_program(picture);
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    const auto fw = static_cast<float>(w);
    const auto fh = static_cast<float>(h);
    if (!ui->batch_picture(*picture, fx, fy, fw, fh)) picture->draw(fx, fy, fw, fh);
}

// Restores the interface's text colour when it goes.
class text_colour_scope {
public:
    // draw_text takes no colour argument, so a label passes its colour by changing the interface's
    // text_colour_. Without the saved copy that colour would carry over to whatever text is drawn
    // next.
    explicit text_colour_scope(kglui_interface* ui) : ui_(ui), saved_(ui->text_colour_) {}
    ~text_colour_scope() { ui_->text_colour_ = saved_; }
    text_colour_scope(const text_colour_scope&) = delete;
    text_colour_scope& operator=(const text_colour_scope&) = delete;

private:
    kglui_interface* ui_;
    colour4d saved_;
};

// Restores the scissor rectangle and test when it goes (or at restore()).
class scissor_scope {
public:
    // The state is read here once, so the scope has to be opened before the first change to the
    // scissor.
    scissor_scope() { gl::scissor_state::instance().get(rect_, enabled_); }
    ~scissor_scope() { restore(); }
    // Works once: after an explicit restore() or a keep(), the destructor's call does nothing.
    void restore() {
        if (restored_) return;
        restored_ = true;
        gl::scissor_state& s = gl::scissor_state::instance();
        s.set_rect(rect_.x, rect_.y, rect_.width, rect_.height);
        s.enable(enabled_);
    }
    // Leaves the scissor as it is when the scope goes.
    void keep() { restored_ = true; }
    scissor_scope(const scissor_scope&) = delete;
    scissor_scope& operator=(const scissor_scope&) = delete;
    const gl::scissor_state::rect& rect() const { return rect_; }
    bool enabled() const { return enabled_; }

private:
    gl::scissor_state::rect rect_;
    bool enabled_ = false;
    bool restored_ = false;
};

}  // namespace

// The name doubles as the first text. The text mode is set before set_text, which reads it to
// decide how to split lines. Calling set_text directly also avoids the equality check of
// set_label_text, so lines and size are built even for an empty name.
label::label(const std::string& name, int id) : item(name, id) {
    apply_skin_type(skin_type_plain);
    text_mode_ = 0;
    set_text(name);
    if (label_as_tooltip_) set_tooltip(label_);
}

label::label(const label& other) = default;

label::~label() {
    // An edit in progress is handed on before the label goes (not while the
    // interface itself is being torn down).
    if (editable_ && editing_ && kglui_interface::instance_if_exists() != nullptr) send_text_edited();
}

void label::set_label(const std::string& text) {
    set_label_text(text);
}

// A text set from outside is dropped during an edit, so it cannot overwrite what is being typed.
// An equal text returns early too, which spares the measuring and the parent's size update.
void label::set_label_text(std::string_view text) {
    if (editable_ && editing_) return;
    if (text == label_) return;
    write_label_text(text);
}

// Skips both checks of set_label_text, so it also writes during an edit. The tooltip is taken from
// label_ because the passed view may point into the storage that set_text has just overwritten.
void label::write_label_text(std::string_view text) {
    set_text(text);
    if (label_as_tooltip_) set_tooltip(label_);
}

// While editing, the label grows to hold its text but size_ stays as it was, so the old size is
// back once the edit ends. With size_ 60 by 20 and a text of 90 by 18, the editor is 98 by 20.
vector2i label::get_size() const {
    if (editable_ && editing_)
        return vector2i{std::max(size_.x(), label_size_.x() + 8), std::max(size_.y(), label_size_.y())};
    return size_;
}

// The lock makes a call that comes back here through the parent return at once instead of
// recursing. The parent is told even when auto_resize_ is off, since the text may have changed all
// the same.
void label::update_size() {
    if (size_update_locked_) return;
    size_update_locked_ = true;
    if (auto_resize_) {
        size_.x() = clamp_to_range(label_size_.x() + 8, min_size_.x(), max_size_.x());
        size_.y() = clamp_to_range(label_size_.y(), min_size_.y(), max_size_.y());
    }
    if (parent_ != nullptr) parent_->update_size();
    size_update_locked_ = false;
}

// The edit is ended before the base class handles the loss, while focused_ still tells whether
// this label had the focus.
void label::on_focus_lost(item* new_focus) {
    if (focused_) set_editing(false);
    item::on_focus_lost(new_focus);
}

void label::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != event_kind::text_edited) return;
    // Written by no table fill (a cell's label among others).
    ++table_cell_writes();
    // This passes through the checks of set_label_text, so an event that arrives during an edit
    // leaves the typed text alone, although the counter has already risen.
    set_label(e.s_value);
}

void label::set_editable(bool editable) {
    editable_ = editable;
    cursor_ = editable ? cursor_ibeam : cursor_arrow;
}

// ---- Layout -------------------------------------------------------------------------

void label::set_text(std::string_view text) {
    // The text is read from label_ once stored there (it may have been passed from it).
    label_.assign(text);
    display_label_ = label_;
    font* f = font_manager::instance().get_font(font_);
    // A label of one line shows the whole text on it, line feeds as spaces.
    const auto write_line = [&](label_text_line& line) {
        // The width is measured after the line feeds are replaced, because the replaced string is
        // the one that gets drawn. Without a font the width is 0 but the line still exists.
        line.label_string_ = label_;
        std::replace(line.label_string_.begin(), line.label_string_.end(), '\n', ' ');
        line.width = f != nullptr ? f->text_width(line.label_string_) : 0;
    };
    // Modes 2 and 8 break the text at line feeds, and 8 also wraps each part to the label's width.
    // Every other mode keeps a single line.
    const bool one_line = text_mode_ != 2 && text_mode_ != 8;
    if (one_line && label_text_lines_.size() == 1) {
        // The line is written over: its characters and its quads keep their
        // storage (a value that changes every frame allocates nothing). The
        // quads are built again when it is drawn: what they were built for
        // is forgotten (drawing builds them for any other text, and fills
        // every other part of the cache when it does).
        label_text_line& line = label_text_lines_.front();
        write_line(line);
        if (line.label_string_.empty()) {
            // An empty text would match the cleared cache text, and the old quads would pass for
            // its own. The whole cache is therefore reset, vertices included.
            line.text_cache_ = cached_text{};
        } else {
            line.text_cache_.text.clear();
        }
    } else {
        // The first line's quads keep their storage for the new text.
        cached_text reused;
        // Only the vertex storage is carried over. The text in the reused cache stays empty, so
        // the old quads are not mistaken for those of the new text.
        if (!label_text_lines_.empty()) {
            reused.vertices = std::move(label_text_lines_.front().text_cache_.vertices);
        }
        label_text_lines_.clear();
        if (!one_line) {
            // Each line feed ends a part, and the rest after the last one is a part too, even when
            // empty. So "a\n" gives the lines "a" and "", and "a\n\nb" keeps its blank line in the
            // middle.
            std::size_t start = 0;
            while (true) {
                const std::size_t end = label_.find('\n', start);
                const std::string part = label_.substr(start, end == std::string::npos ? std::string::npos : end - start);
                for (label_text_line& line : split_line_to_width(part)) label_text_lines_.push_back(std::move(line));
                if (end == std::string::npos) break;
                start = end + 1;
            }
        } else {
            label_text_line line;
            write_line(line);
            if (!line.label_string_.empty()) line.text_cache_ = std::move(reused);
            label_text_lines_.push_back(std::move(line));
        }
    }
    int text_width = 0;
    for (const label_text_line& line : label_text_lines_) text_width = std::max(text_width, line.width);
    const int line_height = f != nullptr ? f->line_height() : 0;
    // The widest line gives the width, the line count the height: three lines of 16 with a
    // vertical margin of 2 give 52. This must be stored before update_size, which reads it.
    label_size_ = vector2i{text_width, line_height * static_cast<int>(label_text_lines_.size()) + 2 * vertical_margin_};
    update_size();
}

// Takes one part without line feeds and returns at least one line, also for an empty part, so
// blank lines keep their height. Without a font the part is left unwrapped with a width of 0.
std::vector<label_text_line> label::split_line_to_width(const std::string& text) {
    assert_handler(text.find('\n') == std::string::npos, "line.find('\\n') == std::string::npos", source_name,
                   __LINE__, "label::split_line_to_width : the line holds a line feed");
    font* f = font_manager::instance().get_font(font_);
    // The wrap uses the width the label has at the time of this call, less one horizontal margin.
    if (text_mode_ == 8 && f != nullptr) return wrap_lines(text, get_width() - horizontal_margin_);
    std::vector<label_text_line> lines(1);
    lines[0].label_string_ = text;
    lines[0].width = f != nullptr ? f->text_width(text) : 0;
    return lines;
}

// Fills each line with as many whole words as fit, then starts the next. With a width of 100 and
// every character 10 wide, the line limit is 80: "one two three" becomes "one ", "two " and
// "three", because "one two " is exactly 80 and the test is strict. Joining the returned lines
// gives the text back unchanged.
std::vector<label_text_line> label::wrap_lines(const std::string& text, int available_width) {
    std::vector<label_text_line> lines;
    font* f = font_manager::instance().get_font(font_);
    auto width_of = [f](const std::string& s) { return f != nullptr ? f->text_width(s) : 0; };
    auto emit = [&](std::string s) {
        label_text_line line;
        line.width = width_of(s);
        line.label_string_ = std::move(s);
        lines.push_back(std::move(line));
    };
    // The room kept free is measured in widths of "O", so it scales with the font: two for a line
    // of words, four for a piece of a cut word.
    const int o = width_of("O");
    const int line_limit = available_width - 2 * o;
    const int piece_limit = available_width - 4 * o;
    if (text.empty() || width_of(text) < line_limit) {
        emit(text);
        return lines;
    }
    const std::size_t length = text.size();
    std::size_t segment = 0;   // start of the line being built
    std::size_t accepted = 0;  // end of the words it holds so far
    while (segment < length) {
        // A word is taken together with the space after it, so spaces end up at the end of a line,
        // not at the start of the next, and count towards its width.
        const std::size_t space = text.find(' ', accepted);
        const std::size_t candidate_end = space == std::string::npos ? length : space + 1;
        if (width_of(text.substr(segment, candidate_end - segment)) < line_limit) {
            accepted = candidate_end;
            if (accepted == length) {
                emit(text.substr(segment));
                break;
            }
            continue;
        }
        // The word that did not fit is not consumed: it starts the next line, where the loop tests
        // it again on its own. Only if it fails there as well does it reach the cutting below.
        if (accepted > segment) {
            emit(text.substr(segment, accepted - segment));
            segment = accepted;
            continue;
        }
        // A word too wide for a line of its own is cut by characters; every
        // piece takes at least one character, so a width that leaves no room
        // still ends.
        std::size_t piece = segment;
        while (piece < candidate_end) {
            // The piece grows until its width first reaches piece_limit. With a limit of 60 and
            // characters 10 wide, a word of 12 characters goes out as two pieces of 6.
            std::size_t end = piece + 1;
            while (end < candidate_end && width_of(text.substr(piece, end - piece)) < piece_limit) ++end;
            emit(text.substr(piece, end - piece));
            piece = end;
        }
        // The last piece of a cut word keeps its line to itself: the next word starts a new line
        // even if both would fit on one.
        segment = candidate_end;
        accepted = candidate_end;
    }
    return lines;
}

// Picture types take the size of their free-state picture, unless it is missing or has no area, in
// which case the size stays. The search field sets its text to the left margin, centred
// vertically, and that alignment remains if the type is changed later.
void label::apply_skin_type(int skin_type) {
    if (shows_text(skin_type)) {
        show_label_ = true;
        if (skin_type == skin_type_search_field) set_text_alignment(1, 0);
    } else {
        show_label_ = false;
        gl::texture* picture = skin_picture(skin_type, skin_state_free);
        if (picture != nullptr && picture->width() > 0 && picture->height() > 0)
            set_size(picture->width(), picture->height());
    }
    skin_type_ = skin_type;
}

void label::set_font(const font_key& font) {
    if (font == font_) return;
    text_cache_.text.clear();
    font_ = font;
    if (auto_resize_) {
        update_size();
    } else {
        update_display_label();
    }
}

// ---- Search field -------------------------------------------------------------------

int label::search_part_at(const vector2i& p) const {
    gl::texture* clear = skin_picture(skin_type_search_clear, skin_state_free);
    gl::texture* icon = skin_picture(skin_type_search_icon, skin_state_free);
    // Without both pictures the zones cannot be measured, so the whole field counts as text.
    if (clear == nullptr || icon == nullptr) return search_part_text;
    const int c = clear->width();
    const int s = icon->width();
    const vector2i size = get_size();
    const int w = size.x();
    const int h = size.y();
    const bool in_height = 0 < p.y() && p.y() < h;
    // The zones follow the places where draw_search_field puts the pictures. In a field 200 wide
    // with an icon of 16 and a clear picture of 12, clear covers x from 165 to 183 and the icon
    // from 182 to 199. The order of the tests gives the shared points to clear.
    if (in_height && w - 8 - s - c < p.x() && p.x() < w - s) return search_part_clear;
    if (in_height && w - 3 - s < p.x() && p.x() < w) return search_part_icon;
    return search_part_text;
}

void label::on_mouse_over(const vector2i& local_point) {
    item::on_mouse_over(local_point);
    if (skin_type_ != skin_type_search_field) return;
    // The part is kept for drawing, which picks the border colour and the picture states from it.
    search_part_ = search_part_at(local_point);
    system_tools::instance().set_cursor(search_part_ == search_part_text ? cursor_ibeam : cursor_arrow);
}

void label::on_mouse_out() {
    item::on_mouse_out();
    if (skin_type_ != skin_type_search_field) return;
    // This differs from search_part_text, so the border returns to its normal colour once the
    // mouse has left.
    search_part_ = search_part_none;
    system_tools::instance().set_cursor(cursor_arrow);
}

// ---- Geometry and drawing -------------------------------------------------------------

void label::init_draw() {
    // Room for the two quads of four vertices. update_geometry and on_draw check this count, so a
    // label that was never initialised skips its quads instead of touching an empty buffer.
    geometry_.resize(8, GL_STREAM_DRAW);
}

// Writes the outer and inner quads in strip order: top left, bottom left, top right, bottom right.
// The buffer has to be unmapped again before anything is drawn from it.
void label::fill_quad_vertices(const vector2i& position) {
    const vector2i size = get_size();
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    const float w = static_cast<float>(size.x());
    const float h = static_cast<float>(size.y());
    gl::vertex_v2f* v = geometry_.map_buffer();
    v[0] = {x, y};
    v[1] = {x, y + h};
    v[2] = {x + w, y};
    v[3] = {x + w, y + h};
    // At position 10, 20 with a size of 100 by 30, the outer quad runs from 10, 20 to 110, 50 and
    // this one from 11, 21 to 109, 49.
    v[4] = {x + 1, y + 1};
    v[5] = {x + 1, y + h - 1};
    v[6] = {x + w - 1, y + 1};
    v[7] = {x + w - 1, y + h - 1};
    geometry_.unmap_buffer();
    set_draw_ranges(0, strip_0);
    set_draw_ranges(1, strip_1);
}

void label::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    if (geometry_.count() < 8) return;
    // Tested before the edit case because a search field needs both of its quads while it is being
    // edited as well. Plain and picture types write no vertices here.
    if (skin_type_ == skin_type_search_field) {
        fill_quad_vertices(position);
    } else if (editable_ && editing_) {
        const vector2i size = get_size();
        const float x = static_cast<float>(position.x());
        const float y = static_cast<float>(position.y());
        const float w = static_cast<float>(size.x());
        const float h = static_cast<float>(size.y());
        gl::vertex_v2f* v = geometry_.map_buffer();
        v[0] = {x, y};
        v[1] = {x, y + h};
        v[2] = {x + w, y};
        v[3] = {x + w, y + h};
        geometry_.unmap_buffer();
        // The editor background is a single white quad, so only the first range is set.
        set_draw_ranges(0, strip_0);
    } else if (is_panel(skin_type_)) {
        fill_quad_vertices(position);
    }
}

// Alignment 1 puts the text at the top, 2 at the bottom, anything else in the middle. For a height
// of 40, two lines of 12 and a margin of 4, the middle gives 8 and the bottom 14. In the last two
// cases, text taller than the label starts at 0, so its beginning stays in view.
int label::text_top_offset(int line_count, int line_height) const {
    const int h = get_size().y();
    const int text_height = line_count * line_height;
    switch (text_alignment_[1]) {
        case 1: return vertical_margin_;
        case 2: return std::max(0, h - vertical_margin_ / 2 - text_height);
        default: return std::max(0, h - text_height) / 2;
    }
}

// Works like the vertical offset, but for each line by itself. In a width of 100 a line of 40
// starts at 30 when centred and at 60 when set right. A line that is too wide starts at the
// margin, so its end is cut and not its start.
int label::line_left_offset(int line_width) const {
    const int w = get_size().x();
    switch (text_alignment_[0]) {
        case 1: return horizontal_margin_;
        case 2: return std::max(horizontal_margin_, w - line_width);
        default: return std::max(horizontal_margin_, w / 2 - line_width / 2);
    }
}

// Colour and clipping are the caller's business: both must be set before this is called.
void label::draw_lines(const vector2i& position, float opacity) {
    kglui_interface* ui = kglui_interface::instance();
    font_manager& fonts = font_manager::instance();
    font* f = fonts.get_font(font_);
    if (f == nullptr) return;
    const int line_height = f->line_height();
    // The placeholder stands in only in mode 1, for an empty label that is not being edited. It
    // has a cache apart from those of the lines, so switching between the two does not mix their
    // quads.
    if (text_mode_ == 1 && label_.empty() && !editing_) {
        const int top = text_top_offset(1, line_height);
        const int left = line_left_offset(f->text_width(placeholder_));
        ui->draw_text(text_cache_, position.x() + left, position.y() + top + line_height, placeholder_, opacity,
                      font_, false);
        return;
    }
    const int top = text_top_offset(static_cast<int>(label_text_lines_.size()), line_height);
    // draw_text is given a y one line height below the top of each line. For a position of 100, an
    // offset of 8 and lines of 12, the two lines go to 120 and 132.
    int bottom = position.y() + top;
    for (label_text_line& line : label_text_lines_) {
        bottom += line_height;
        ui->draw_text(line.text_cache_, position.x() + line_left_offset(line.width), bottom, line.label_string_,
                      opacity, font_, false);
    }
}

void label::draw_search_field(const vector2i& position, float opacity) {
    kglui_interface* ui = kglui_interface::instance();
    const vector2i size = get_size();
    const colour4d& border = search_part_ == search_part_text ? search_border_hover : search_border;
    ui->set_program_mode(program_mode::texture_2d);
    ui->set_colour(border, draw_mode::pure_colour, opacity, 1.0f, false);
    // The text takes the border's colour: on_draw hands text_colour_ to the interface after this
    // call. During an edit it uses black instead.
    text_colour_ = border;
    default_text_colour_ = false;
    gl::draw_vertex_ranges(geometry_, get_draw_ranges(0));
    const bool filled = editing_ || !label_.empty();
    ui->set_colour(filled ? white : g_kglui_background_colour_1, draw_mode::pure_colour, opacity, 1.0f, false);
    gl::draw_vertex_ranges(geometry_, get_draw_ranges(1));

    // An edit or a stored text takes precedence over the hover state when the icon's picture is
    // chosen.
    const int icon_state = filled ? 3 : (search_part_ == search_part_text ? 2 : 1);
    gl::texture* icon = skin_picture(skin_type_search_icon, icon_state);
    const int iw = picture_width(icon);
    const int ih = picture_height(icon);
    ui->set_draw_colour(draw_mode::texture, opacity, 1.0f, false);
    draw_picture(ui, icon, position.x() + size.x() - 3 - iw, position.y() + (size.y() - ih) / 2, iw, ih);
    if (!label_.empty()) {
        const skin_state clear_state = search_part_ == search_part_clear ? skin_state_hover : skin_state_free;
        gl::texture* clear = skin_picture(skin_type_search_clear, clear_state);
        const int bw = picture_width(clear);
        const int bh = picture_height(clear);
        ui->set_draw_colour(draw_mode::texture, opacity, 1.0f, false);
        // Placed from the right edge inwards: 3 pixels, the icon, 5 pixels, then this picture.
        // With widths of 200, 16 and 12 it starts at 164. A change to these gaps has to be made in
        // search_part_at too, or clicks and pictures drift apart.
        draw_picture(ui, clear, position.x() + size.x() - 3 - iw - 5 - bw, position.y() + (size.y() - bh) / 2, bw,
                     bh);
    }
    // Drawing a picture selects a program for it, so the mode is set again for what follows.
    ui->set_program_mode(program_mode::texture_2d);
}

// Adds state that changes how the label is drawn. A new field that affects drawing but reaches no
// hash would make two different looks give the same digest.
void label::add_look(look_hasher& h) const {
    h.add(editable_);
    h.add(editing_);
    h.add(caret_);
    h.add(selection_anchor_);
    h.add(text_mode_);
    h.add(placeholder_);
    h.add(search_part_);
}

void label::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("label::on_draw()");
    kglui_interface* ui = kglui_interface::instance();
    const bool have_geometry = geometry_.count() >= 8;
    const vector2i size = get_size();

    if (editable_ && editing_) {
        // The editor may cover its neighbours: what they drew goes first.
        ui->draw_batch().flush(ui->draw_state());
        // The editor can be larger than size_, so clipping is turned off for it. The scope puts
        // the scissor back at the return.
        scissor_scope saved_scissor;
        gl::scissor_state::instance().enable(false);
        if (have_geometry) {
            if (skin_type_ == skin_type_search_field) {
                draw_search_field(position, opacity);
            } else {
                ui->set_program_mode(program_mode::texture_2d);
                ui->set_colour(white, draw_mode::pure_colour, opacity, 1.0f, false);
                gl::draw_vertex_ranges(geometry_, get_draw_ranges(0));
            }
        }
        // The marks are drawn before the text so that the letters lie on top of them.
        draw_edit_marks(position, opacity);
        text_colour_scope saved_colour(ui);
        ui->text_colour_ = black;
        if (show_label_) draw_lines(position, opacity);
        return;
    }

    // Background.
    if (is_panel(skin_type_)) {
        if (have_geometry) {
            ui->set_program_mode(program_mode::texture_2d);
            const colour4d& panel = skin_type_ == skin_type_label_error     ? panel_red
                                    : skin_type_ == skin_type_label_warning ? panel_amber
                                                                            : black;
            ui->set_colour(panel, draw_mode::pure_colour, opacity, 1.0f, false);
            // The quads fill_quad_vertices wrote: the label, then its inside.
            const auto x = static_cast<float>(position.x());
            const auto y = static_cast<float>(position.y());
            const auto w = static_cast<float>(size.x());
            const auto h = static_cast<float>(size.y());
            // The batch gets the corners computed here, while the fallback draws the vertices in
            // the buffer. The inset therefore has to equal the one pixel used by
            // fill_quad_vertices, or the two ways would give different borders.
            const auto quad = [&](int part, float inset) {
                if (!ui->batch_colour_quad(x + inset, y + inset, x + w - inset, y + h - inset))
                    gl::draw_vertex_ranges(geometry_, get_draw_ranges(part));
            };
            quad(0, 0.0f);
            const float brightness = text_mode_ == 1 ? 1.0f : 0.6f;
            if (auto_colours_) {
                const double m = text_mode_ == 1 ? 1.0 : 0.55;
                const colour4d& d = ui->draw_state().draw_colour;
                // The inside is a darker shade of the colour in the draw state: outside mode 1 a
                // component of 0.9 becomes 0.495, and alpha is kept. The new colour is complete
                // before set_colour runs, so that call may change the state d refers to.
                ui->set_colour(colour4d{d[0] * m, d[1] * m, d[2] * m, d[3]}, draw_mode::pure_colour, opacity,
                               brightness, false);
            } else {
                ui->set_colour(colour_, draw_mode::colour, opacity, brightness, false);
            }
            quad(1, 1.0f);
        }
    } else if (skin_type_ == skin_type_search_field) {
        if (have_geometry) draw_search_field(position, opacity);
    } else if (skin_type_ != skin_type_plain) {
        gl::texture* picture = skin_picture(skin_type_, skin_state_free);
        if (picture != nullptr && picture->is_valid()) {
            if (auto_colours_) ui->set_draw_colour(draw_mode::texture, opacity, 1.0f, false);
            else ui->set_colour(colour_, draw_mode::tint_keeping_white, opacity, 1.0f, false);
            // The picture is stretched to the label's size, which need not be its own.
            draw_picture(ui, picture, position.x(), position.y(), size.x(), size.y());
            ui->set_program_mode(program_mode::texture_2d);
        }
    }

    // The error or warning picture, drawn by a button of the label's type.
    if (skin_type_ == skin_type_label_error || skin_type_ == skin_type_label_warning) {
        gl::texture* picture = skin_picture(skin_type_, skin_state_free);
        if (picture != nullptr && picture->is_valid()) {
            // The button lives for this one draw only, so it goes through init_draw,
            // update_geometry and on_draw right here, in that order.
            button sign("", invalid_id);
            sign.item::apply_skin_type(skin_type_);
            const vector2i sign_size = sign.get_size();
            // The sign sits 5 pixels from the right edge, centred vertically. For a label of 200
            // by 30 at 10, 20 and a sign of 16 by 16 that is 189, 27.
            const vector2i at{position.x() + size.x() - sign_size.x() - 5, position.y() + size.y() / 2 - sign_size.y() / 2};
            sign.position_ = at;
            sign.init_draw();
            sign.update_geometry(at, opacity);
            sign.on_draw(at, opacity);
        }
    }

    if (!show_label_) return;

    // The text is clipped to the label within the current scissor rectangle.
    scissor_scope saved_scissor;
    const vector2i top_left = ui->ui_to_window(position);
    const vector2i bottom_right = ui->ui_to_window(position + size);
    const int window_height = ui->get_window_height();
    int x0 = top_left.x();
    int x1 = bottom_right.x();
    // The vertical edges swap places because GL counts from the bottom: in a window 600 high, a
    // label from 20 to 50 gives y0 550 and y1 580.
    int y0 = window_height - bottom_right.y();  // GL window coordinates, origin bottom left
    int y1 = window_height - top_left.y();
    if (saved_scissor.enabled()) {
        const gl::scissor_state::rect& r = saved_scissor.rect();
        // The clip is the overlap with the scissor already in force, so a label cannot draw
        // outside an area set around it. With no scissor the window takes that role.
        x0 = std::max(x0, r.x);
        y0 = std::max(y0, r.y);
        x1 = std::min(x1, r.x + r.width);
        y1 = std::min(y1, r.y + r.height);
    } else {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, ui->width());
        y1 = std::min(y1, window_height);
    }
    text_colour_scope saved_colour(ui);
    if (!default_text_colour_) ui->text_colour_ = text_colour_;
    draw_batch& batch = ui->draw_batch();
    if (batch.is_open()) {
        // The batch keeps the text inside the clip, or sets it for a text it
        // draws at once.
        batch.begin_clip(x0, y0, x1, y1);
        draw_lines(position, opacity);
        // The result of end_clip decides whether the scissor is written back. Without keep() the
        // scope would write it back at the return in either case.
        if (batch.end_clip())
            saved_scissor.restore();
        else
            saved_scissor.keep();
        return;
    }
    if (x1 > x0 && y1 > y0) {
        gl::scissor_state::instance().set_rect(x0, y0, x1 - x0, y1 - y0);
        gl::scissor_state::instance().enable(true);
    }
    draw_lines(position, opacity);
    saved_scissor.restore();
}

}  // namespace kesh::kglui
