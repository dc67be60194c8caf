#include "kesh/gl/ui/kglui/table_header_cell.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/skin.h"
#include "kesh/gl/ui/kglui/look_digest.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

// The size of the skin's picture of a type in state 1, when it has one of a
// positive size.
bool skin_picture_size(int skin_type, vector2i& size) {
    kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr) return false;
    gl::texture* picture = nullptr;
    if (!ui->get_skin_texture(picture, skin_type, skin_state_free) || picture == nullptr) return false;
    if (picture->width() <= 0 || picture->height() <= 0) return false;
    size = vector2i{picture->width(), picture->height()};
    return true;
}

colour4d brightened(const colour4d& c, double amount) {
    return colour4d{c[0] + amount, c[1] + amount, c[2] + amount, c[3]};
}

}  // namespace

// ---- table_header_cell_base --------------------------------------------------

table_header_cell_base::table_header_cell_base() : widget("", invalid_id, true, false, true) {
    margin_ = 0;
    spacing_ = 0;
    forward_mouse_ = true;
    h_scroll_policy_ = scroll_policy_never;
    v_scroll_policy_ = scroll_policy_never;
    stack_alignment_ = 0;
    set_min_size(0, 0);
    // A cell keeps the toolkit's default item size until the table lays it
    // out: a new column is 120 pixels wide, a new row 16 high.
    auto_resize_ = false;
    size_ = default_item_size();
}

table_header_cell_base::~table_header_cell_base() = default;

void table_header_cell_base::send_cell_event(event_kind::kind kind, int button) {
    event e(get_type(), id_, button);
    e.event_type = kind;
    send_event(std::move(e));
}

bool table_header_cell_base::on_mouse(const item_mouse_event& record) {
    switch (record.state) {
        case mouse_pressed:
            send_cell_event(event_kind::pressed, record.button);
            return true;
        case mouse_double_clicked:
            send_cell_event(event_kind::double_pressed, record.button);
            return true;
        case mouse_released:
            send_cell_event(event_kind::released, record.button);
            return true;
        case mouse_dragged: {
            send_cell_event(event_kind::pointer_moved, record.button);
            if (draggable_) {
                const vector2i moved = record.position - record.press_position;
                if (std::abs(moved.x()) > 2 || std::abs(moved.y()) > 2) {
                    send_cell_event(event_kind::drag_started, record.button);
                }
            }
            return true;
        }
        default:
            return false;
    }
}

void table_header_cell_base::on_mouse_over(const vector2i& local_point) {
    container::on_mouse_over(local_point);
    if (parent_ != nullptr) parent_->on_mouse_over(local_point);
    update_cell_colors();
    send_cell_event(event_kind::pointer_entered, mouse_button_none);
}

void table_header_cell_base::on_mouse_out() {
    container::on_mouse_out();
    if (parent_ != nullptr) parent_->on_mouse_out();
    update_cell_colors();
    send_cell_event(event_kind::pointer_left, mouse_button_none);
}

void table_header_cell_base::set_cell_colours(const colour4d& c) {
    if (colour_ == c && second_colour_ == c && !auto_colours_) return;
    set_colours(c, c);
    own_look_changed();
}

void table_header_cell_base::update_cell_colors() {
    colour4d c = base_colour_;
    if (highlight_) {
        if (pressed_) c = brightened(c, 2.0);
        if (hovered_) c = brightened(c, 1.0);
    }
    set_cell_colours(c);
}

// ---- table_header_cell -------------------------------------------------------

table_header_cell::table_header_cell(int id) {
    // A cell made where another was (at its address) is not the one a table's fill keys stand for.
    ++table_cell_writes();
    children_are_parts_ = true;
    arrangement_ = arrangement_horizontal;
    text_alignment_ = {0, 0};
    changed_ = true;

    body_ = new header_cell_body();

    icon_ = new icon("", id);
    icon_->set_af(false);
    icon_->set_size(0, 0);
    icon_->set_keep_aspect_ratio(true);
    icon_->flipped_ = true;
    add_item(icon_);
    // An icon and a label, each drawing inside itself.
    children_stay_inside_ = true;
    body_->children_stay_inside_ = true;

    label_ = new label("", id);
    label_->set_af(false);
    label_->set_text_alignment(0, 0);
    body_->add_item(label_);
    add_item(body_);

    update_cell_colors();
}

table_header_cell::~table_header_cell() {
    // A table's kept key or its cell's kind may name the address no longer.
    ++table_cell_writes();
}

const std::string& table_header_cell::text() const {
    return label_->get_label();
}

// The setters mark the looks of the parts they write (item::look_changed);
// what the next layout moves or sizes is found by its place.

void table_header_cell::set_label(const std::string& text) {
    set_label_text(text);
}

void table_header_cell::set_label_text(std::string_view text) {
    if (label_->get_label() == text) return;
    if (label_->editable_ && label_->editing_) {
        // The label keeps what is being typed; the write still counts.
        ++table_cell_writes();
        label_->text_look_changed();
        return;
    }
    write_label_text(text);
}

void table_header_cell::write_label_text(std::string_view text) {
    ++table_cell_writes();
    // A text that leaves the label's size as it was (digits of a changing
    // value) and still shows the body leaves the layout as it was too.
    const vector2i size = label_->get_size();
    const bool was_empty = label_->get_label().empty();
    label_->write_label_text(text);
    label_->text_look_changed();
    if (label_->get_size() != size || label_->get_label().empty() != was_empty) changed_ = true;
}

void table_header_cell::set_text_alignment(int horizontal, int vertical) {
    ++table_cell_writes();
    text_alignment_ = {horizontal, vertical};
    own_look_changed();
    changed_ = true;
}

void table_header_cell::set_label_editable(bool editable) {
    ++table_cell_writes();
    label_->set_editable(editable);
    label_->cursor_ = editable ? cursor_ibeam : cursor_arrow;
    label_->look_changed();
    changed_ = true;
}

// Another picture or colour of a shown icon is the icon's own look: the
// cell's look (which tells a coloured icon from a picture) and its layout
// (which gives a shown icon its square) change only when the icon starts or
// stops showing, or turns from a picture to a colour or back.
void table_header_cell::set_icon_texture(const gl::texture* picture) {
    ++table_cell_writes();
    const bool shown = icon_shown();
    icon_->set_picture(picture, false);
    icon_->look_changed();
    if (icon_coloured_) {
        icon_coloured_ = false;
        own_look_changed();
    }
    if (icon_shown() != shown) changed_ = true;
}

void table_header_cell::set_icon_colours(const colour4d& colour) {
    ++table_cell_writes();
    const bool shown = icon_shown();
    icon_->set_colours(colour, colour);
    icon_->look_changed();
    if (!icon_coloured_) {
        icon_coloured_ = true;
        own_look_changed();
    }
    if (icon_shown() != shown) changed_ = true;
}

bool table_header_cell::icon_shown() const {
    // A coloured icon shows without its picture being looked at.
    return icon_coloured_ || icon_->has_valid_picture();
}

void table_header_cell::set_label_skin_type(int skin_type) {
    ++table_cell_writes();
    label_->set_skin_type(skin_type);
    label_->look_changed();
    changed_ = true;
}

namespace {

// What a container's arrangement writes into its own look (its size and
// place aside, which the look comparison finds by themselves).
struct arranged_look {
    vector2i content;
    vector2i bar;
    bool h_bar = false;
    bool v_bar = false;
    explicit arranged_look(const container& c)
        : content(c.content_size_), bar(c.bar_size_), h_bar(c.h_bar_shown_), v_bar(c.v_bar_shown_) {}
    bool operator==(const arranged_look&) const = default;
};

// Where a part of a cell stands, how large and whether it shows. Both the
// size it keeps and the one it reports count: a label being edited reports
// its text's width while the layout sets the one it keeps.
struct part_place {
    item* part = nullptr;
    vector2i position;
    vector2i size;
    vector2i kept_size;
    bool visible = false;
    part_place() = default;
    explicit part_place(item* p)
        : part(p), position(p->position_), size(p->get_size()), kept_size(p->size_), visible(p->visible_) {}
    bool moved() const {
        return part->position_ != position || part->get_size() != size || part->size_ != kept_size ||
               part->visible_ != visible;
    }
};

}  // namespace

void table_header_cell::layout_cell(int width, int height) {
    const arranged_look cell_before(*this);
    const arranged_look body_before(*body_);
    // The icon, the body and what the body holds (the label, a header's
    // sort arrow, whatever else a cell puts there): the first four in place,
    // any beyond them in a list.
    std::array<part_place, 4> places;
    std::vector<part_place> more_places;
    std::size_t parts = 0;
    const auto record = [&](item* part) {
        if (parts < places.size()) {
            places[parts++] = part_place(part);
        } else {
            more_places.emplace_back(part);
        }
    };
    record(icon_);
    record(body_);
    for (item* i : body_->items_) {
        if (i != nullptr) record(i);
    }
    lay_out_parts(width, height);
    if (arranged_look(*this) != cell_before) own_look_changed();
    if (arranged_look(*body_) != body_before) body_->own_look_changed();
    // A part that moved, was sized or shown or hidden is compared, though
    // the cell itself may keep its place: the comparison goes down to it.
    const auto mark_moved = [](const part_place& place) {
        if (place.moved()) place.part->own_look_changed();
    };
    std::for_each(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(parts), mark_moved);
    std::for_each(more_places.begin(), more_places.end(), mark_moved);
}

void table_header_cell::lay_out_parts(int width, int height) {
    const int W = width;
    const int H = height;
    int x0 = icon_inset_;

    // Icon: a square of the smaller side, placed by the alignment.
    const int side = std::min(W, H);
    icon_->set_size(side, side);
    const int e = icon_->get_height();
    int icon_x = icon_inset_;
    if (e >= 1) {
        if (text_alignment_[0] == 0) {
            icon_x = icon_inset_ + (W - e) / 2;
        } else if (text_alignment_[0] == 2) {
            icon_x = W - e + icon_inset_;
        }
    }
    icon_->set_position(icon_x, 0);
    const bool shown = icon_shown();
    icon_->visible_ = shown;
    if (shown) x0 += H;

    body_->visible_ = !label_->get_label().empty() || label_->editable_;

    const int room = std::max(0, W - x0);
    label_->set_max_size(room, label_->get_max_size().y());
    // An editable label takes the whole room, whatever its text: an empty
    // or short one is still pressed anywhere in its cell to edit it.
    label_->set_min_size(label_->editable_ ? room : 0, label_->get_min_size().y());
    if (label_->get_skin_type() != skin_type_plain && body_->items_.size() == 1) {
        label_->set_size(room, H);
        if (label_->text_alignment_ != text_alignment_) {
            label_->set_text_alignment(text_alignment_[0], text_alignment_[1]);
            label_->look_changed();
        }
    }

    label_->set_af(label_->editable_);
    if (label_->is_editing()) {
        if (kglui_interface* ui = kglui_interface::instance_if_exists()) {
            if (ui->get_focused_item() != label_) ui->move_focus(label_);
        }
    }

    if (body_->contextual_menu_ != contextual_menu_) {
        body_->reset_contextual_menu();
        if (contextual_menu_) body_->set_contextual_menu(contextual_menu_);
    }
    if (body_->tooltip_ != tooltip_) body_->set_tooltip(tooltip_);
    // The body's arrangement runs once here; outside the layout pass its size
    // updates stay locked, so a text change does not climb the table.
    const bool flat = flat_layout_applies() && arrange_body_flat();
    flat_parts_ = flat;
    body_->flat_parts_ = flat;
    if (!flat) {
        body_->unlock_size_update(true);
        body_->lock_size_update();
    }
    const vector2i body_size = body_->get_size();
    int body_x = x0;
    if (text_alignment_[0] == 0) {
        body_x = x0 + (W - body_size.x()) / 2;
    } else if (text_alignment_[0] == 2) {
        body_x = W + x0 - body_size.x();
    }
    const int body_y = text_alignment_[1] == 0 ? (H - body_size.y()) / 2 : 0;
    body_->set_position(body_x, body_y);

    if (flat) {
        // As set_size takes it (where the limits cross, the maximum wins).
        if (size_ != vector2i{W, H}) {
            size_ = vector2i{std::min(std::max(W, min_size_.x()), max_size_.x()),
                             std::min(std::max(H, min_size_.y()), max_size_.y())};
        }
        arrange_cell_flat();
        if (parent_ != nullptr) parent_->update_size();
    } else {
        set_size(W, H);
    }
    update_cell_colors();
}

namespace {

// A container without a title bar, header, margin or minimised state, its
// children side by side: what its arrangement finds of children it does not
// place is their extent alone.
bool bare_row_container(const container& c) {
    return !c.bar_visible_ && !c.minimized_ && !c.header_item_ && c.margin_ == 0 &&
           c.arrangement_ == arrangement_horizontal;
}

}  // namespace

bool table_header_cell::flat_layout_applies() const {
    if (items_.size() != 2 || items_[0] != icon_ || items_[1] != body_) return false;
    for (const container* c : {static_cast<const container*>(this), static_cast<const container*>(body_)}) {
        if (c->h_scroll_bar_ || c->v_scroll_bar_ || c->label_editor_w_ || c->resizable_ || c->grip_hovered_) {
            return false;
        }
    }
    if (body_->items_.size() != 1 || body_->items_[0] != label_) return false;
    if (!bare_row_container(*this) || !bare_row_container(*body_)) return false;
    if (auto_resize_ || h_scroll_policy_ != scroll_policy_never || v_scroll_policy_ != scroll_policy_never) return false;
    // The cell places its icon and body itself (lay_out_parts); the body
    // arranges its label and takes its size.
    if (!body_->auto_resize_ || label_->placement_ != placement_arranged || !label_->visible_) return false;
    // A label being edited reports a size of its own (label::get_size).
    return !(label_->editable_ && label_->editing_);
}

bool table_header_cell::arrange_body_flat() {
    container& b = *body_;
    const vector2i text = label_->size_;
    const int cw = std::max(text.x(), b.content_extent_.x());
    const int ch = std::max(text.y(), b.content_extent_.y());
    const vector2i size{std::min(std::max(cw, b.min_size_.x()), b.max_size_.x()),
                        std::min(std::max(ch, b.min_size_.y()), b.max_size_.y())};
    // A body held below its label's size would show scroll bars: the
    // containers' arrangement does that.
    if (cw > size.x() || ch > size.y()) return false;
    b.size_ = size;
    b.h_bar_shown_ = false;
    b.v_bar_shown_ = false;
    b.bar_size_.x() = size.x();
    b.content_size_ = vector2i{cw, ch};
    label_->position_ = vector2i{0, 0};
    label_->display_offset_ = vector2i{0, 0};
    b.display_label_.clear();
    b.label_size_ = vector2i{0, 0};
    return true;
}

void table_header_cell::arrange_cell_flat() {
    int cw = 0;
    int ch = 0;
    for (const item* part : {static_cast<const item*>(icon_), static_cast<const item*>(body_)}) {
        if (!part->visible_) continue;
        cw = std::max(cw, part->position_.x() + part->size_.x());
        ch = std::max(ch, part->position_.y() + part->size_.y());
    }
    cw = std::max({cw, content_extent_.x(), size_.x()});
    ch = std::max({ch, content_extent_.y(), size_.y()});
    h_bar_shown_ = false;
    v_bar_shown_ = false;
    bar_size_.x() = size_.x();
    content_size_ = vector2i{cw, ch};
    icon_->display_offset_ = vector2i{0, 0};
    body_->display_offset_ = vector2i{0, 0};
    display_label_.clear();
    label_size_ = vector2i{0, 0};
}

// ---- table_header_button -----------------------------------------------------

table_header_button::table_header_button(int id) : table_header_cell(id) {
    arrangement_ = arrangement_vertical;
    button_ = new header_cell_button("default button", invalid_id);
    button_->visible_ = false;
    keep_children_inside();
    button_->set_skin_type(skin_type_up_arrow);
    vector2i size;
    if (skin_picture_size(skin_type_up_arrow, size)) button_->set_size(size);
    button_->set_size(14, 14);
    button_->forward_mouse_ = true;

    body_->unlock_size_update(false);
    body_->remove_item(label_, false);
    body_->add_item(button_);
    body_->add_item(label_);
    body_->lock_size_update();
}

table_header_button::~table_header_button() = default;

void table_header_button::set_width(int width) {
    // A column is as wide as it is asked to be, whether by a drag, a fit, a
    // reset or a stored width; a title wider than that is cut at the edge.
    // (A floor of the title's width here made narrowing widen a column and
    // left the screen and the stored width apart.)
    set_size(std::max(width, 0), get_height());
    changed_ = true;
}

bool table_header_button::on_mouse(const item_mouse_event& record) {
    if (record.state == mouse_pressed && record.button == mouse_button_left && sort_enabled_) {
        if (click_callback_) click_callback_(record);
        return true;
    }
    return table_header_cell_base::on_mouse(record);
}

void table_header_button::update_cell_colors() {
    colour4d c = base_colour_;
    if ((sort_enabled_ || highlight_) && hovered_) c = brightened(c, 1.0);
    set_cell_colours(c);
}

void table_header_button::keep_children_inside() {
    // The sort arrow is a button, which may draw beyond itself (its label);
    // without it, the icon and the label draw inside themselves.
    const bool inside = !button_->visible_;
    children_stay_inside_ = inside;
    body_->children_stay_inside_ = inside;
}

void table_header_button::update_sort_arrow() {
    if (sort_state_ == 0) {
        button_->set_visible(false);
        keep_children_inside();
        return;
    }
    const int skin_type = sort_state_ == 1 ? skin_type_up_arrow : skin_type_down_arrow;
    button_->set_skin_type(skin_type);
    vector2i size;
    if (skin_picture_size(skin_type, size)) button_->set_size(size);
    button_->set_visible(sort_enabled_);
    keep_children_inside();
}

// ---- header_cell_body ----------------------------------------------------------

header_cell_body::header_cell_body() : widget("", invalid_id, true, false, true) {
    children_are_parts_ = true;
    arrangement_ = arrangement_horizontal;
    spacing_ = 0;
    margin_ = 0;
    forward_mouse_ = true;
    // Laid out by its cell's layout_cell only.
    lock_size_update();
}

void header_cell_body::on_mouse_over(const vector2i& local_point) {
    if (parent_ != nullptr) parent_->on_mouse_over(local_point);
}

void header_cell_body::on_mouse_out() {
    if (parent_ != nullptr) parent_->on_mouse_out();
}

// ---- header_cell_button --------------------------------------------------------

header_cell_button::header_cell_button(const std::string& name, int id) : button(name, id) {}

void header_cell_button::on_mouse_over(const vector2i& local_point) {
    item::on_mouse_over(local_point);
    if (parent_ != nullptr) parent_->on_mouse_over(local_point);
}

void header_cell_button::on_mouse_out() {
    item::on_mouse_out();
    if (parent_ != nullptr) parent_->on_mouse_out();
}

// ---- highlight_widget ----------------------------------------------------------

highlight_widget::highlight_widget(int parity_index)
    : widget("", invalid_id, true, false, true), parity_index_(parity_index) {
    children_are_parts_ = true;
    // The table marks the cells it writes to (and input marks the rows it
    // reaches): a frame compares only those of the row's cells.
    tracks_child_looks_ = true;
    margin_ = 0;
    spacing_ = 0;
    arrangement_ = arrangement_horizontal;
    draw_frame_ = true;
    // Cells side by side, each clipping what it draws; the plain ones drawn
    // straight from their parts. The row draws its background and them
    // inside itself.
    children_stay_inside_ = true;
    draws_plain_cells_ = true;
    draws_inside_ = true;
    set_min_size(0, 0);
    h_scroll_policy_ = scroll_policy_never;
    v_scroll_policy_ = scroll_policy_never;
    update_colours();
}

highlight_widget::~highlight_widget() = default;

void highlight_widget::update_colours() {
    const colour4d& c = selected_                 ? table_selected_row_colour
                        : (parity_index_ & 1) == 0 ? kglui_background_colour_1
                                                   : kglui_background_colour_2;
    base_colour_ = colour4d{10.0 * c[0], 10.0 * c[1], 10.0 * c[2], 1.0};
    set_colours(base_colour_, base_colour_);
    look_changed();
}

bool highlight_widget::opaque_cover(const vector2i& position, float opacity, cover_rect& out) const {
    return background_covers(position, opacity, out);
}

void highlight_widget::show_colour(const colour4d& c) {
    if (colour_ == c && second_colour_ == c && !auto_colours_) return;
    set_colours(c, c);
    own_look_changed();
}

void highlight_widget::on_mouse_over(const vector2i& local_point) {
    if (hover_highlight_) show_colour(colour4d{base_colour_[0] + 2.0, base_colour_[1] + 2.0, base_colour_[2] + 2.0, 1.0});
    container::on_mouse_over(local_point);
}

void highlight_widget::on_mouse_out() {
    container::on_mouse_out();
    show_colour(base_colour_);
}

// ---- Frame digest ------------------------------------------------------------------

void table_header_cell::add_look(look_hasher& h) const {
    h.add(icon_coloured_);
    h.add(highlight_);
    h.add(base_colour_);
}

void table_header_button::add_look(look_hasher& h) const {
    table_header_cell::add_look(h);
    h.add(sort_state_);
}

void highlight_widget::add_look(look_hasher& h) const {
    h.add(parity_index_);
    h.add(base_colour_);
    h.add(hover_highlight_);
    h.add(selected_);
}

}  // namespace kesh::kglui
