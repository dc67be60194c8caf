/*
 * Gives widgets their shared base behaviour: size and label, tooltip and picture, hover and focus
 * flags, drag and drop, and the link to the parent container. A change of size or limits, or of
 * the label while auto-resize is on, goes through update_size, which refits the shown text to the
 * width and then has the parent update its own size. Walks along parent_ yield the absolute
 * position, the root container and on-screen visibility. An accepted drop becomes an event passed
 * to send_event. Teardown ends the item's life first, then detaches it from the interface and from
 * its parent.
 */
#include "kesh/gl/ui/kglui/item.h"

#include <algorithm>

#include "kesh/font/font_manager.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/log.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

constexpr const char* source_name = "kesh/gl/ui/kglui/item_impl";

// Clamps to [low, high]; where low exceeds high, high wins.
int clamp_to_limits(int value, int low, int high) {
    // The order of the two calls decides which limit wins: for value 40, low 50 and high 30, max
    // gives 50 and min then brings it down to 30.
    return std::min(std::max(value, low), high);
}

bool contains_id(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool contains_name(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

vector2i default_item_size() {
    return vector2i{default_item_width, default_item_height};
}

item::item(const std::string& name, int id) : label_(name), display_label_(name), id_(id) {
    // -1 is not a valid id for an item.
    assert_handler(id_ != -1, "id_ != -1", source_name, __LINE__);
    font_ = kglui_interface::instance()->get_default_font();
    // Without a font the label cannot be measured, so both sizes keep the values they had before
    // the constructor's body.
    if (font* f = font_manager::instance().get_font(font_)) {
        label_size_ = vector2i{f->text_width(label_), f->line_height()};
        // The label gets 8 pixels of room but never less than the default width; the height is not
        // touched here.
        size_.x() = std::max(default_item_width, label_size_.x() + 8);
    }
}

item::~item() {
    // An item not destroyed by delete (see operator delete) ends its life
    // here: what the teardown below sets off (the parent's layout, focus
    // moves) finds it gone.
    end_life();
    // The interface may already be gone (it deletes its containers while it
    // is destroyed); a destructor never builds a new one.
    if (kglui_interface* ui = kglui_interface::instance_if_exists()) ui->forget_item(this);
    if (parent_ != nullptr) {
        container* parent = parent_;
        parent->remove_item(this, false);
        parent_ = nullptr;
    }
}

void* item::operator new(std::size_t size) {
    return ::operator new(size);
}

void item::operator delete(void* storage) {
    ::operator delete(storage);
}

void item::operator delete(item* doomed, std::destroying_delete_t) {
    // Handles on the item read null before the derived class's destructor
    // runs, so that nothing its teardown sets off (children that go, a
    // pop-up that closes, an editor that reports its text) reaches a half
    // destroyed item through one of them.
    doomed->end_life();
    // Deletion may come through a base pointer, so the start of the complete object is looked up
    // for the release of its storage. This has to happen before the destructor runs, because
    // dynamic_cast needs a living object.
    void* storage = dynamic_cast<void*>(doomed);
    // A destroying delete replaces the destructor call of the delete expression, so it has to be
    // made here by hand.
    doomed->~item();
    ::operator delete(storage);
}

int item::get_kind() const {
    return item_kind_item;
}

void item::set_label(const std::string& text) {
    if (text == label_) return;
    std::string one_line = text;
    // A label is a single line: "a\nb" is stored as "a b". The tooltip set further down still gets
    // the text with its line breaks.
    std::replace(one_line.begin(), one_line.end(), '\n', ' ');
    label_ = one_line;
    display_label_ = one_line;
    if (auto_resize_) {
        update_size();
    } else {
        // With a fixed size only the shown text is refitted; the parent is not told, since the
        // item takes up the same room.
        update_display_label();
    }
    if (label_as_tooltip_) set_tooltip(text);
}

void item::set_text_alignment(int horizontal, int vertical) {
    text_alignment_ = {horizontal, vertical};
}

vector2i item::get_size() const {
    return size_;
}

int item::get_width() const {
    return get_size().x();
}

int item::get_height() const {
    return get_size().y();
}

vector2i item::get_min_size() const {
    return min_size_;
}

vector2i item::get_max_size() const {
    return max_size_;
}

void item::set_size(int width, int height) {
    // An unchanged size is ignored only when auto-resize is already off; otherwise the call still
    // has to switch it off.
    if (width == size_.x() && height == size_.y() && !auto_resize_) return;
    size_.x() = clamp_to_limits(width, min_size_.x(), max_size_.x());
    size_.y() = clamp_to_limits(height, min_size_.y(), max_size_.y());
    // Cleared before update_size, which would otherwise replace the size just set with one
    // measured from the label.
    auto_resize_ = false;
    update_size();
}

void item::set_size(const vector2i& size) {
    set_size(size.x(), size.y());
}

void item::set_width(int width) {
    set_size(width, size_.y());
}

void item::set_height(int height) {
    set_size(size_.x(), height);
}

void item::set_min_size(int width, int height) {
    if (width == min_size_.x() && height == min_size_.y()) return;
    min_size_ = vector2i{width, height};
    // The limit set last wins over the other one and over the size. With a maximum of 100 and a
    // size of 80, a minimum of 120 raises both to 120. set_max_size does the same downwards.
    for (std::size_t i = 0; i < 2; ++i) {
        if (max_size_[i] < min_size_[i]) max_size_[i] = min_size_[i];
        if (size_[i] < min_size_[i]) size_[i] = min_size_[i];
    }
    update_size();
}

void item::set_min_size(const vector2i& size) {
    set_min_size(size.x(), size.y());
}

void item::set_min_width(int width) {
    set_min_size(width, get_min_size().y());
}

void item::set_min_height(int height) {
    set_min_size(get_min_size().x(), height);
}

void item::set_max_size(int width, int height) {
    if (width == max_size_.x() && height == max_size_.y()) return;
    max_size_ = vector2i{width, height};
    for (std::size_t i = 0; i < 2; ++i) {
        if (min_size_[i] > max_size_[i]) min_size_[i] = max_size_[i];
        if (size_[i] > max_size_[i]) size_[i] = max_size_[i];
    }
    update_size();
}

void item::set_max_size(const vector2i& size) {
    set_max_size(size.x(), size.y());
}

void item::set_max_width(int width) {
    set_max_size(width, get_max_size().y());
}

void item::set_max_height(int height) {
    set_max_size(get_max_size().x(), height);
}

bool item::get_auto_resize() const {
    return auto_resize_;
}

void item::set_auto_resize(bool on) {
    auto_resize_ = on;
    // Switching it off keeps the current size; switching it on measures the label at once.
    if (on) update_size();
}

// Recomputes the size if auto-resize is on, refits the shown label, then passes the change up to
// the parent. Setters call it after they have stored their values.
void item::update_size() {
    // The flag serves two purposes: a caller holds it through lock_size_update to make several
    // changes in one go, and this method holds it itself so that a parent's layout calling back
    // into the item does not recurse.
    if (size_update_locked_) return;
    size_update_locked_ = true;
    if (auto_resize_) {
        int width = 8;
        int height = 0;
        if (font* f = font_manager::instance().get_font(font_)) {
            // The 8 matches the margin update_display_label takes off again, so an unclamped label
            // fits whole: a text 52 wide gives a width of 60 and 52 for the text. With a maximum
            // of 50, only 42 remain and the text is shortened. Change the margin in both places
            // and in the constructor.
            width = f->text_width(label_) + 8;
            // The fraction is cut off: a line height of 15 gives 18.75 and so 18.
            height = static_cast<int>(f->line_height() * 1.25);
        }
        size_.x() = clamp_to_limits(width, min_size_.x(), max_size_.x());
        size_.y() = height;
    }
    update_display_label();
    if (parent_ != nullptr) parent_->update_size();
    size_update_locked_ = false;
}

void item::lock_size_update() {
    size_update_locked_ = true;
}

// Updates skipped during the lock are not remembered; pass true to make up for them with a single
// pass.
void item::unlock_size_update(bool update) {
    size_update_locked_ = false;
    if (update) update_size();
}

// Derives display_label_ and label_size_ from label_ and the current width; label_ itself stays
// whole, so a wider item can show more of it later. Without a font the measured size becomes zero
// and the shown text is left as it was.
void item::update_display_label() {
    font_manager& fonts = font_manager::instance();
    font* f = fonts.get_font(font_);
    if (f == nullptr) {
        label_size_ = vector2i{0, 0};
        return;
    }
    std::string fitted;
    int fitted_width = 0;
    fonts.fit_text(label_, size_.x() - 8, font_, fitted, fitted_width, ellipsis_text);
    display_label_ = fitted;
    label_size_ = vector2i{fitted_width, f->line_height()};
}

void item::set_enabled(bool enabled) {
    enabled_flag_ = enabled;
}

void item::set_visible(bool visible) {
    if (visible == visible_) return;
    // Stamped only on a real change, so showing an item that is already visible does not restart
    // whatever is timed from it.
    visibility_time_ = toolkit_time_ms();
    visible_ = visible;
    if (parent_ != nullptr) parent_->update_size();
}

void item::save_screenshot(const std::string&) {}

bool item::accepts_drop(const drag_record& payload, const vector2i&) {
    // The switch overrides the lists; with it on, a match in either list is enough.
    if (!accepts_drop_) return false;
    return contains_id(accepted_drop_ids_, payload.source_id) ||
           contains_name(accepted_drop_names_, payload.source_string_id);
}

void item::set_tooltip(const std::string& text) {
    tooltip_ = text;
}

std::string item::get_tooltip() const {
    return tooltip_;
}

void item::set_picture(const gl::texture* picture) {
    if (picture == nullptr) {
        picture_.reset();
        return;
    }
    // The item owns a copy, so the caller keeps its picture and may change or delete it
    // afterwards.
    picture_ = std::shared_ptr<gl::texture>(picture->clone());
}

gl::texture* item::get_picture() const {
    return picture_.get();
}

void item::set_picture(const gl::texture* picture, bool resize) {
    if (picture != nullptr) {
        picture_ = std::shared_ptr<gl::texture>(picture->clone());
    } else {
        // Unlike the overload without resize, null gives an empty texture here, so that picture_
        // can be read for its dimensions below.
        picture_ = std::make_shared<gl::texture_2d>();
    }
    // Goes through set_size, so the limits apply and auto-resize is switched off.
    if (resize) set_size(picture_->width(), picture_->height());
}

void item::set_contextual_menu(std::shared_ptr<contextual_menu> menu) {
    // Setting the same menu again is let through before the parent check below.
    if (menu == contextual_menu_) return;
    assert_handler(menu.get() == nullptr || menu->get_parent() == nullptr,
                   "c_menu.get() == 0 || c_menu->get_parent() == 0", source_name, __LINE__,
                   "item::set_contextual_menu : contextual menu already have a parent");
    contextual_menu_ = std::move(menu);
}

void item::reset_contextual_menu() {
    contextual_menu_.reset();
}

void item::set_af(bool af) {
    af_ = af;
}

bool item::contains_point(const vector2i& local_point) const {
    const vector2i size = get_size();
    // The far edges are outside: for a width of 100, x may be 0 to 99, so neighbouring items do
    // not both claim a point.
    return local_point.x() >= 0 && local_point.x() < size.x() && local_point.y() >= 0 && local_point.y() < size.y();
}

void item::init_draw() {}

void item::on_draw(const vector2i&, float) {}

void item::add_look(look_hasher&) const {}

void item::update_geometry(const vector2i&, float) {
    // set_draw_ranges appends, so the ranges of the previous geometry have to go before new ones
    // are added.
    draw_ranges_.clear();
}

void item::mark_looks_above() {
    // Stops at the first container already marked. This relies on the rule that a marked container
    // has marked ancestors, so whoever clears a mark must not leave one set below it.
    for (container* p = parent_; p != nullptr && !p->look_marked_below_; p = p->parent_) p->look_marked_below_ = true;
}

void item::look_changed_around() {
    // Looks for the nearest item on the way up, this one included, whose parent tracks the looks
    // of its children, and reports the change there. If there is none, the change is reported on
    // this item.
    for (item* at = this; at != nullptr; at = at->parent_) {
        const container* above = at->parent_;
        if (above != nullptr && above->tracks_child_looks_) {
            at->look_changed();
            return;
        }
    }
    look_changed();
}

void item::set_parent(container* parent) {
    if (parent_ != nullptr) {
        // An item has one parent at a time: the old container lets go of it before the new link is
        // stored.
        container* old = parent_;
        old->remove_item(this, false);
    }
    parent_ = parent;
}

void item::set_skin_type(int skin_type) {
    skin_type_ = skin_type;
}

bool item::on_char(unsigned char) {
    return false;
}

bool item::on_mouse(const item_mouse_event&) {
    return false;
}

void item::on_mouse_over(const vector2i&) {
    hovered_ = true;
    if (cursor_ != cursor_arrow) system_tools::instance().set_cursor(cursor_);
}

void item::on_mouse_out() {
    hovered_ = false;
    if (cursor_ != cursor_arrow) system_tools::instance().set_cursor(cursor_arrow);
}

bool item::on_focus_gained(item* focused) {
    // The call travels up through the parents with the same argument, so an ancestor running this
    // version compares unequal and clears its own flag.
    focused_ = (focused == this);
    if (parent_ != nullptr) return parent_->on_focus_gained(focused);
    kglui_interface* ui = kglui_interface::instance_if_exists();
    return ui != nullptr && ui->get_focused_item() == this;
}

void item::on_focus_lost(item* new_focus) {
    focused_ = false;
    if (parent_ != nullptr) parent_->on_focus_lost(new_focus);
}

void item::on_drag_over(const drag_record& payload, const vector2i& local_point) {
    // Cleared first, so a payload that matches neither list also removes the highlight of an
    // earlier one.
    drop_highlight_ = false;
    if (contains_id(accepted_drop_ids_, payload.source_id) ||
        contains_name(accepted_drop_names_, payload.source_string_id)) {
        drop_position_ = local_point;
        drop_highlight_ = true;
    }
}

void item::on_drag_leave() {
    drop_highlight_ = false;
}

void item::on_drop(const drag_record& payload, const vector2i& local_point) {
    const bool by_id = contains_id(accepted_drop_ids_, payload.source_id);
    // The name is consulted only when the id did not match; the event's type is filled in only for
    // a match by name.
    const bool by_name = !by_id && contains_name(accepted_drop_names_, payload.source_string_id);
    if (by_id || by_name) {
        drop_position_ = local_point;
        event e;
        e.event_type = event_kind::dropped;
        e.id = id_;
        e.string_id = string_id_;
        e.caller_id = payload.entry_id;
        e.caller_string_id = payload.text;
        e.i_value = payload.source_id;
        e.s_value = payload.source_string_id;
        e.a_data = local_point.x();
        e.b_data = local_point.y();
        e.l_value = payload.indices;
        e.l_value_ids = payload.ids;
        if (by_name) e.type = get_type();
        send_event(std::move(e));
    }
    drop_highlight_ = false;
}

void item::apply_event(const event&) {}

void item::set_position(int x, int y) {
    position_ = vector2i{x, y};
    // A position set by hand takes the item out of arranged placement.
    placement_ = placement_free;
}

void item::set_colours(const colour4d& first, const colour4d& second) {
    colour_ = first;
    second_colour_ = second;
    auto_colours_ = false;
}

void item::apply_skin_type(int skin_type) {
    if (skin_type == skin_type_button || skin_type == skin_type_clip_label || skin_type == skin_type_plain) {
        show_label_ = true;
    } else {
        show_label_ = false;
        // Starts as null, so that a lookup which finds no texture leaves the size alone.
        gl::texture* picture = nullptr;
        kglui_interface::instance()->get_skin_texture(picture, skin_type, skin_state_free);
        if (picture != nullptr && picture->width() > 0 && picture->height() > 0)
            set_size(picture->width(), picture->height());
    }
    skin_type_ = skin_type;
}

container* item::get_root_container() const {
    const item* top = this;
    while (top->parent_ != nullptr) top = top->parent_;
    // The topmost item may be a plain widget without a parent; the cast below is valid only for a
    // container. A root container returns itself.
    if (top->get_kind() != item_kind_container) return nullptr;
    return static_cast<container*>(const_cast<item*>(top));
}

vector2i item::get_absolute_position() const {
    vector2i result{0, 0};
    // Adds up the item and its ancestors, display offsets included: an item at (10, 5) in a root
    // container at (100, 40) with offset (0, -8) lies at (110, 37).
    for (const item* i = this; i != nullptr; i = i->parent_) result += i->position_ + i->display_offset_;
    return result;
}

void item::set_draw_ranges(int part, const draw_range& range) {
    if (part < 0) return;
    // Parts may come in any order: part 2 on an empty list makes three entries, of which 0 and 1
    // stay empty.
    if (draw_ranges_.size() < static_cast<std::size_t>(part) + 1) draw_ranges_.resize(static_cast<std::size_t>(part) + 1);
    draw_ranges_[static_cast<std::size_t>(part)].push_back(range);
}

std::vector<draw_range> item::get_draw_ranges(int part) const {
    if (part < 0 || static_cast<std::size_t>(part) >= draw_ranges_.size()) return {};
    return draw_ranges_[static_cast<std::size_t>(part)];
}

bool item::is_visible_on_screen() const {
    for (const item* i = this; i != nullptr; i = i->parent_) {
        if (!i->visible_) return false;
        // A container drawing on screen found itself and every ancestor
        // visible as it began: the walk ends there.
        if (i->parent_ != nullptr && i->parent_->drawing_on_screen_) break;
    }
    // With the whole chain visible, the interface has the last word; without one nothing counts as
    // on screen.
    kglui_interface* ui = kglui_interface::instance_if_exists();
    return ui != nullptr && ui->is_visible();
}

}  // namespace kesh::kglui
