/*
 * Sizes, colours and draws the rows of a menu and builds the event sent when one is chosen. The
 * free functions work on a plain item, so more than one entry class can share them, and
 * menu_button adds the shortcut text, the quad and the highlight. The shortcut is looked up at
 * construction, update_size() turns label and shortcut into a width and a display label, and
 * on_draw() paints background, overlay and texts from those results. The geometry must have its
 * four vertices from init_draw() before update_geometry() fills them.
 */
#include "kesh/gl/ui/kglui/menu_button.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {

namespace {

constexpr colour4d white{1.0, 1.0, 1.0, 1.0};

}  // namespace

// ---- Shared by the entries ------------------------------------------------------------

colour4d alternate_row_colour(const item& entry) {
    // Counts the visible siblings before the entry that are not lines. With a button, a line, a
    // hidden button and then this entry, the count is 1, so it gets the second colour. An entry
    // that is itself hidden or missing from the parent's list falls through to the first colour.
    const container* parent = entry.parent_;
    if (parent == nullptr) return g_kglui_background_colour_1;
    int position = 0;
    for (const item* sibling : parent->items_) {
        if (sibling == nullptr || sibling->get_type() == item_type_line || !sibling->visible_) continue;
        if (sibling == &entry) return position % 2 == 1 ? g_kglui_background_colour_2 : g_kglui_background_colour_1;
        ++position;
    }
    return g_kglui_background_colour_1;
}

float menu_hover_overlay_alpha() {
    const kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr) return 0.25f;
    switch (ui->mouse_state_) {
        case mouse_pressed:
        case mouse_double_clicked:
        case mouse_moved:
        case mouse_dragged: return 0.5f;
        default: return 0.25f;
    }
}

menu_shortcut_text find_menu_shortcut_text(int action, const font_key& font) {
    menu_shortcut_text found;
    const std::vector<shortcut> shortcuts = kglui_interface::instance()->find_shortcuts(action);
    // Without a shortcut the size stays (0, 0), and callers tell the case by the empty text.
    if (shortcuts.empty()) return found;
    found.text = shortcuts.front().get_text();
    font_manager& fonts = font_manager::instance();
    found.size = vector2i{fonts.text_width(found.text, font), fonts.line_height(font)};
    return found;
}

void update_menu_entry_size(item& entry, const vector2i& shortcut_size, bool has_shortcut, int floor) {
    // The parent's update at the end may lay out its children and so come back here; the lock
    // makes that inner call return at once instead of recursing.
    if (entry.size_update_locked_) return;
    entry.size_update_locked_ = true;
    font_manager& fonts = font_manager::instance();
    // Starts again from the full label, so that an entry that has grown wider gets back text that
    // was cut before.
    entry.display_label_ = entry.label_;
    int text_width = fonts.text_width(entry.display_label_, entry.font_);
    if (entry.auto_resize_) {
        // The 40 pixels are 4 at each end and a gap of 32 between the texts. A label of 60 and a
        // shortcut of 30 give 130; the same label alone gives 68, which the floor then raises.
        int width = has_shortcut ? text_width + shortcut_size.x() + 40 : text_width + 8;
        width = std::max(width, floor);
        // The maximum is applied last, so it wins over both the floor and the minimum.
        entry.size_.x() = std::min(std::max(width, entry.min_size_.x()), entry.max_size_.x());
    }
    // The label is cut at its end to leave 4 pixels of room, and ends in "...".
    const int width = entry.size_.x();
    const int ellipsis = fonts.text_width(ellipsis_text, entry.font_);
    // Not even the ellipsis would fit, so nothing is shown rather than a clipped "...".
    if (width - 4 <= ellipsis) {
        entry.display_label_.clear();
        text_width = 0;
    } else if (text_width >= width - 4) {
        // The longest start of the label narrower than the room before the
        // ellipsis.
        const std::size_t kept = fonts.fitting_prefix(entry.display_label_, width - 5 - ellipsis, entry.font_);
        const std::string cut = entry.display_label_.substr(0, kept);
        text_width = fonts.text_width(cut, entry.font_) + ellipsis;
        entry.display_label_ = cut + ellipsis_text;
    }
    entry.label_size_ = vector2i{text_width, fonts.line_height(entry.font_)};
    if (entry.parent_ != nullptr) entry.parent_->update_size();
    entry.size_update_locked_ = false;
}

void draw_menu_entry_texts(item& entry, const vector2i& position, float opacity, const std::string& shortcut_text,
                           const vector2i& shortcut_size, cached_text& shortcut_cache) {
    kglui_interface* ui = kglui_interface::instance();
    const int line_height = entry.label_size_.y();
    // Half the height plus half a line puts the text's lower edge below the middle: an entry 20
    // high at y 100 with a line height of 12 gives 116.
    const int y = position.y() + entry.size_.y() / 2 + line_height / 2;
    ui->draw_text(entry.text_cache_, position.x() + 4, y, entry.display_label_, opacity, entry.font_, false);
    if (!shortcut_text.empty()) {
        // Right-aligned with 4 pixels left over: in a width of 130 a shortcut of 30 starts at 96
        // and ends at 126.
        ui->draw_text(shortcut_cache, position.x() + entry.size_.x() - shortcut_size.x() - 4, y, shortcut_text,
                      opacity, entry.font_, false);
    }
}

void forget_copied_drawing(item& copy) {
    copy.parent_ = nullptr;
    copy.initialised_ = false;
    copy.text_cache_ = cached_text{};
    copy.draw_ranges_.clear();
}

event menu_caller_event(const item& entry, int type, event_kind::kind kind, int caller_id,
                        const std::string& caller_text) {
    event e;
    e.type = type;
    e.event_type = kind;
    e.id = entry.id_;
    e.string_id = entry.string_id_;
    e.value_type = event_value_int;
    e.i_value = caller_id;
    e.d_value = caller_id;
    e.caller_id = caller_id;
    e.s_value = caller_text;
    e.caller_string_id = caller_text;
    return e;
}

// ---- menu_button ----------------------------------------------------------------------------

menu_button::menu_button(const std::string& name, int id) : item(name, id) {
    af_ = false;
    // The lookup has to come before update_size(), which takes the shortcut's width into account.
    const menu_shortcut_text found = find_menu_shortcut_text(id_, font_);
    shortcut_text_ = found.text;
    shortcut_size_ = found.size;
    update_size();
}

menu_button::menu_button(const menu_button& other)
    : item(other),
      highlighted_(other.highlighted_),
      shortcut_text_(other.shortcut_text_),
      shortcut_size_(other.shortcut_size_) {
    // The geometry and the shortcut's cache are not in the initialiser list, so they start empty;
    // this resets what the item part copied.
    forget_copied_drawing(*this);
}

menu_button::~menu_button() = default;

void menu_button::update_size() {
    update_menu_entry_size(*this, shortcut_size_, !shortcut_text_.empty(), default_item_width);
}

void menu_button::init_draw() {
    geometry_.resize(4, GL_STREAM_DRAW);
}

void menu_button::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    if (geometry_.count() < 4) return;
    const float x = static_cast<float>(position.x());
    const float y = static_cast<float>(position.y());
    const float w = static_cast<float>(size_.x());
    const float h = static_cast<float>(size_.y());
    if (gl::vertex_v2f* v = geometry_.map_buffer()) {
        // Left edge first, then right, each from y to y + h, which is the order a four-vertex
        // strip needs to cover the rectangle. The positions are absolute, so a moved entry needs
        // its vertices written again.
        v[0] = {x, y};
        v[1] = {x, y + h};
        v[2] = {x + w, y};
        v[3] = {x + w, y + h};
    }
    geometry_.unmap_buffer();
    set_draw_ranges(0, draw_range{0, 4, GL_TRIANGLE_STRIP});
}

void menu_button::add_look(look_hasher& h) const {
    // Any state added to this class that on_draw() shows belongs here too, or a change of it alone
    // leaves the digest as it was.
    h.add(highlighted_);
    h.add(shortcut_text_);
}

void menu_button::on_draw(const vector2i& position, float opacity) {
    gl::debug_group_scope group("menu_button::on_draw()");
    kglui_interface* ui = kglui_interface::instance();
    ui->set_program_mode(program_mode::texture_2d);
    ui->set_colour(auto_colours_ ? alternate_row_colour(*this) : colour_, draw_mode::pure_colour, opacity, 1.0f, false);
    draw_item_vertex_ranges(*this, geometry_, 0);
    // The overlay reuses the background's quad and comes before the texts, so that it lightens the
    // row without covering them.
    if (highlighted_) {
        ui->set_colour(white, draw_mode::colour, menu_hover_overlay_alpha(), 1.0f, false);
        draw_item_vertex_ranges(*this, geometry_, 0);
    }
    draw_menu_entry_texts(*this, position, opacity, shortcut_text_, shortcut_size_, shortcut_cache_);
}

void menu_button::send_menu_event(int caller_id, const std::string& caller_text) {
    send_event(menu_caller_event(*this, item_type_menu_button, event_kind::clicked, caller_id, caller_text));
}

}  // namespace kesh::kglui
