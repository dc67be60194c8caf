/*
 * Keeps the tree of items a container owns, with lookup and value access by id, visibility and
 * minimizing. Each insertion sets the child's parent, stores the pointer in items_ and enters the
 * child and its descendants in the index of this container and of its ancestors; removal undoes
 * the index entries before the child is released. Id lookups read that index instead of walking
 * the tree, and the typed getters and setters are built on them. Changes to children, margins or
 * policies end in update_size, which lays the container out again. An added child belongs to the
 * container, which deletes it unless it is removed with destroy false.
 */
#include "kesh/gl/ui/kglui/container.h"

#include <algorithm>

#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/slider_ltc.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/log.h"

namespace kesh::kglui {

namespace {

constexpr const char* source_name = "kesh/gl/ui/kglui/container_impl";

// Insertion order of items entering an index (UI thread only).
std::uint64_t next_index_order = 0;

// An item with neither an id nor a string id cannot be looked up, so it takes no index entry.
bool is_indexable(const item* candidate) {
    return candidate->id_ != invalid_id || !candidate->string_id_.empty();
}

// Type 0 matches anything and is tested first, so get_type is not called for it.
bool type_matches(const item* candidate, int type) {
    return type == 0 || candidate->get_type() == type;
}

// The item as a T when it is a plain item of `type` (containers are never of
// the value types, and a bare container must not be asked its type).
template <typename T>
T* as_value_item(item* candidate, int type) {
    if (candidate == nullptr || candidate->get_kind() != item_kind_item) return nullptr;
    if (candidate->get_type() != type) return nullptr;
    // The cast still yields null when the item reports the type but is of another class, so
    // callers must test the result.
    return dynamic_cast<T*>(candidate);
}

}  // namespace

// A fixed container starts without its close and minimize buttons; the setters can grant them
// later. No parent is set yet, so constructing a visible container takes the root path of
// set_visible and brings it to the foreground when an interface exists.
container::container(const std::string& name, int id, bool visible, bool bar_visible, bool fixed,
                     const vector2i& position)
    : item(name, id), bar_visible_(bar_visible), fixed_(fixed), closable_(!fixed), minimizable_(!fixed) {
    colour_ = colour4d{1.0, 1.0, 1.0, 1.0};
    second_colour_ = colour4d{1.0, 1.0, 1.0, 1.0};
    auto_colours_ = false;
    position_ = position;
    icon_size_ = vector2i{16, 16};
    bar_size_.y() = default_item_height;
    set_visible(visible);
    // The interface may not exist yet. In that case the background colour keeps its default,
    // otherwise it is the current draw colour at a quarter opacity.
    if (kglui_interface* ui = kglui_interface::instance_if_exists()) {
        background_colour_ = ui->draw_state().draw_colour;
        background_colour_[3] = 0.25;
    }
}

container::~container() {
    // Children go first, while the index they must leave is still intact. No layout pass is asked
    // for, since it would measure a container that is being torn down.
    remove_all_items(false);
    if (h_scroll_bar_) h_scroll_bar_->parent_ = nullptr;
    if (v_scroll_bar_) v_scroll_bar_->parent_ = nullptr;
    // The header is shared and may outlive this container, so its parent pointer is cleared before
    // the reference is dropped.
    if (header_item_) {
        header_item_->parent_ = nullptr;
        header_item_.reset();
    }
    if (label_editor_w_) {
        label_editor_w_->parent_ = nullptr;
        label_editor_w_.reset();
    }
    // The bars' own destructors make the interface forget them.
    h_scroll_bar_.reset();
    v_scroll_bar_.reset();
    index_.clear();
}

int container::get_kind() const {
    return item_kind_container;
}

// A bare container has no value type, so asking for one is reported through the assert handler.
// Code that walks mixed children checks get_kind first.
int container::get_type() const {
    assert_handler(false, "0", source_name, __LINE__, "Call to unimplemented function");
    return 0;
}

// A minimized container measures as its title bar alone, so the parent's layout closes up around
// it. size_ keeps the full size for the restore.
vector2i container::get_size() const {
    return minimized_ ? bar_size_ : size_;
}

// A change of visibility makes the parent lay itself out again, because hidden children take no
// room there. The second step is outside that test on purpose: showing a root container that is
// already visible still raises it to the foreground and restores it if it was minimized.
void container::set_visible(bool visible) {
    if (visible != visible_) {
        visibility_time_ = toolkit_time_ms();
        visible_ = visible;
        if (parent_ != nullptr) parent_->update_size();
    }
    if (visible_ && parent_ == nullptr) {
        if (kglui_interface* ui = kglui_interface::instance_if_exists()) ui->set_foreground_container(this);
        restore();
    }
    // Opacity restarts from zero, so the next showing does not begin with the value left from the
    // last one.
    if (!visible_) opacity_ = 0.0f;
}

void container::init_draw() {
    frame_vertices_.resize(5, GL_STREAM_DRAW);
}

void container::update_geometry(const vector2i& position, float opacity) {
    item::update_geometry(position, opacity);
    // Cached content is dropped when the geometry is updated; the flag is cleared with it so that
    // the texture is not taken for current.
    if (static_geometry_ && content_texture_valid_ && content_texture_) {
        content_texture_->reset();
        content_texture_valid_ = false;
    }
}

// The loss is passed up the parent chain, so each container above clears its own focus flag too.
void container::on_focus_lost(item* new_focus) {
    focused_ = false;
    if (parent_ != nullptr) parent_->on_focus_lost(new_focus);
}

// ---- Container operations ---------------------------------------------------------

void container::set_str_id_recursive(const std::string& string_id, bool recursive, bool force) {
    if (!force && !string_id_.empty()) return;
    string_id_ = string_id;
    if (!recursive) return;
    for (item* child : items_) {
        if (child == nullptr) continue;
        if (child->get_kind() == item_kind_container) {
            static_cast<container*>(child)->set_str_id_recursive(string_id, recursive, force);
        } else if (force || child->string_id_.empty()) {
            child->string_id_ = string_id;
        }
    }
}

// The flag goes to the whole subtree, with containers passing it on to their own children.
void container::set_use_ui_scale(bool zoomable, bool option) {
    zoomable_ = zoomable;
    for (item* child : items_) {
        if (child == nullptr) continue;
        if (child->get_kind() == item_kind_container) {
            static_cast<container*>(child)->set_use_ui_scale(zoomable, option);
        } else {
            child->zoomable_ = zoomable;
        }
    }
}

void container::show() {
    set_visible(true);
}

void container::hide() {
    set_visible(false);
}

// The early return spares the parent a layout pass when nothing changes. The container's own
// layout is untouched, because only what get_size reports is different.
void container::minimize() {
    if (minimized_) return;
    minimized_ = true;
    if (parent_ != nullptr) parent_->update_size();
}

void container::restore() {
    if (!minimized_) return;
    minimized_ = false;
    if (parent_ != nullptr) parent_->update_size();
}

vector2i container::get_bar_size() const {
    return bar_visible_ ? bar_size_ : vector2i{0, 0};
}

void container::set_bar_height(int height) {
    bar_size_.y() = height;
}

void container::set_icon_size(int size) {
    icon_size_ = vector2i{size, size};
}

// The index holds descendants at any depth, so no recursion is needed. Keys sort by id and then by
// insertion order, and orders start at 1, so the lower bound of {id, 0} is the first entry with
// that id. Results therefore come in the order the items were first indexed, after the container
// itself, which is matched on its id alone without looking at the type. An invalid id finds
// nothing.
std::vector<item*> container::find_items(int id, int type) {
    std::vector<item*> found;
    if (id == invalid_id) return found;
    if (id_ == id) found.push_back(this);
    for (auto it = index_.lower_bound(index_key{id, 0}); it != index_.end() && it->first.id == id; ++it) {
        if (it->second != nullptr && type_matches(it->second, type)) found.push_back(it->second);
    }
    return found;
}

// This search walks the tree, not the index, because items without any id are missing from the
// index but still have a type. The result is in depth-first child order.
std::vector<item*> container::find_items_of_type(int type) {
    std::vector<item*> found;
    if (type_matches(this, type)) found.push_back(this);
    for (item* child : items_) {
        if (child == nullptr) continue;
        if (child->get_kind() == item_kind_container) {
            auto below = static_cast<container*>(child)->find_items_of_type(type);
            found.insert(found.end(), below.begin(), below.end());
        } else if (type_matches(child, type)) {
            found.push_back(child);
        }
    }
    return found;
}

// The list is returned by value, so a caller may add or remove children while looping over it. The
// pointers in it are still owned by the container.
std::vector<item*> container::get_items() const {
    return items_;
}

// Both parts must match exactly. An item with id 5 and string id "a" is found by (5, "a") but not
// by (invalid_id, "a"); items that have only a string id are indexed under invalid_id, which is
// why that id is accepted here when the string is not empty.
item* container::find_item(int id, const std::string& string_id, int type) {
    if (id == invalid_id && string_id.empty()) return nullptr;
    if (id_ == id && string_id_ == string_id) return this;
    for (auto it = index_.lower_bound(index_key{id, 0}); it != index_.end() && it->first.id == id; ++it) {
        item* candidate = it->second;
        if (candidate != nullptr && candidate->string_id_ == string_id && type_matches(candidate, type))
            return candidate;
    }
    return nullptr;
}

// Returns the container itself, or else the match that was indexed first.
item* container::find_item(int id, int type) {
    if (id == invalid_id) return nullptr;
    if (id_ == id) return this;
    for (auto it = index_.lower_bound(index_key{id, 0}); it != index_.end() && it->first.id == id; ++it) {
        if (it->second != nullptr && type_matches(it->second, type)) return it->second;
    }
    return nullptr;
}

// An index outside the list gives null, and a null entry in the list gives null as well, so
// callers need one test for both.
item* container::get_item(int index) const {
    if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
    return items_[static_cast<std::size_t>(index)];
}

// Type 0 skips the check. Otherwise the interface compares the child with the wanted type, and a
// refusal turns the result into null.
item* container::get_item(int index, int type) const {
    item* child = get_item(index);
    if (child == nullptr || type == 0) return child;
    kglui_interface* ui = kglui_interface::instance();
    return ui->report_unexpected_type(child, type) ? child : nullptr;
}

item* container::find_item_of_type(int type) {
    auto found = find_items_of_type(type);
    return found.empty() ? nullptr : found.front();
}

// The search follows the real structure, because the index leaves out items without ids and knows
// nothing of the scroll bars or the header. The header answers for itself and its own subtree.
bool container::contains(const item* candidate) const {
    if (candidate == nullptr) return false;
    if (candidate == this || candidate == h_scroll_bar_.get() || candidate == v_scroll_bar_.get()) return true;
    if (header_item_ && header_item_->contains(candidate)) return true;
    for (const item* child : items_) {
        if (child == candidate) return true;
        if (child != nullptr && child->get_kind() == item_kind_container &&
            static_cast<const container*>(child)->contains(candidate))
            return true;
    }
    return false;
}

void container::set_items_enabled(bool enabled) {
    for (item* child : items_)
        if (child != nullptr) child->set_enabled(enabled);
}

void container::set_items_visible(bool visible) {
    for (item* child : items_)
        if (child != nullptr) child->set_visible(visible);
}

// ---- Typed value access by id -------------------------------------------------------

double container::get_slider_value(int id) {
    for (item* candidate : find_items(id, 0)) {
        if (auto* s = as_value_item<slider>(candidate, item_type_slider)) return s->value_;
        if (auto* s = as_value_item<slider_ltc>(candidate, item_type_slider_ltc)) return s->value_;
    }
    return -1.0;
}

vector2d container::get_slider_2d_value(int id) {
    for (item* candidate : find_items(id, item_type_slider_2d))
        if (auto* s = as_value_item<slider_2d>(candidate, item_type_slider_2d)) return s->value_;
    return vector2d{-1.0, -1.0};
}

// False is returned both for a toggle that is off and for an id that no toggle has.
bool container::get_toggle_value(int id) {
    for (item* candidate : find_items(id, item_type_toggle))
        if (auto* t = as_value_item<toggle>(candidate, item_type_toggle)) return t->value_;
    return false;
}

// Three outcomes are possible: the index of the selected entry, -1 when the combo was found but
// its selection is outside its entries, and 0 when no combo has the id.
int container::get_combo_selection(int id) {
    for (item* candidate : find_items(id, item_type_combo)) {
        if (auto* c = as_value_item<combo>(candidate, item_type_combo)) {
            const int index = c->selected_;
            return (index >= 0 && index < c->entry_count()) ? index : -1;
        }
    }
    return 0;
}

namespace {

// The first child with the id, or null.
item* first_child_with_id(const std::vector<item*>& children, int id) {
    for (item* child : children)
        if (child != nullptr && child->id_ == id) return child;
    return nullptr;
}

// An unchanged value returns early, so the value text is not rebuilt for nothing. The value is
// stored as given, without a range check here.
void change_slider(slider* s, double value) {
    if (s->value_ == value) return;
    s->value_ = value;
    s->update_value_text();
}

void change_slider_ltc(slider_ltc* s, double value) {
    if (s->value_ == value) return;
    s->value_ = value;
    s->update_value_text();
}

void change_slider_2d(slider_2d* s, const vector2d& value) {
    s->value_ = value;
    s->update_value_text();
}

}  // namespace

// Direct mode touches just the first immediate child with the id and returns whether such a child
// exists, even if it turns out not to be a slider. The other mode sets each matching slider at any
// depth and returns true whether or not it found one, unlike the setters below.
bool container::set_slider_value(int id, double value, bool direct) {
    if (direct) {
        item* child = first_child_with_id(items_, id);
        if (child == nullptr) return false;
        if (auto* s = as_value_item<slider>(child, item_type_slider)) change_slider(s, value);
        return true;
    }
    if (id == invalid_id) return true;
    for (item* candidate : find_items(id, item_type_slider))
        if (auto* s = as_value_item<slider>(candidate, item_type_slider)) change_slider(s, value);
    return true;
}

// In direct mode the result tells whether a child has the id; otherwise it tells whether a
// descendant of this type was found. The setters that follow share this contract.
bool container::set_slider_ltc_value(int id, double value, bool direct) {
    if (direct) {
        item* child = first_child_with_id(items_, id);
        if (child == nullptr) return false;
        if (auto* s = as_value_item<slider_ltc>(child, item_type_slider_ltc)) change_slider_ltc(s, value);
        return true;
    }
    auto found = find_items(id, item_type_slider_ltc);
    for (item* candidate : found)
        if (auto* s = as_value_item<slider_ltc>(candidate, item_type_slider_ltc)) change_slider_ltc(s, value);
    return !found.empty();
}

bool container::set_slider_2d_value(int id, const vector2d& value, bool direct) {
    if (direct) {
        item* child = first_child_with_id(items_, id);
        if (child == nullptr) return false;
        if (auto* s = as_value_item<slider_2d>(child, item_type_slider_2d)) change_slider_2d(s, value);
        return true;
    }
    auto found = find_items(id, item_type_slider_2d);
    for (item* candidate : found)
        if (auto* s = as_value_item<slider_2d>(candidate, item_type_slider_2d)) change_slider_2d(s, value);
    return !found.empty();
}

bool container::set_toggle_value(int id, bool value, bool direct) {
    if (direct) {
        item* child = first_child_with_id(items_, id);
        if (child == nullptr) return false;
        if (auto* t = as_value_item<toggle>(child, item_type_toggle)) t->value_ = value;
        return true;
    }
    auto found = find_items(id, item_type_toggle);
    for (item* candidate : found)
        if (auto* t = as_value_item<toggle>(candidate, item_type_toggle)) t->value_ = value;
    return !found.empty();
}

bool container::set_type_40_value(int id, bool value, bool direct) {
    // No class of the toolkit reports type 40; a toggle-like item of that
    // type would take the value.
    if (direct) {
        item* child = first_child_with_id(items_, id);
        if (child == nullptr) return false;
        if (auto* t = as_value_item<toggle>(child, item_type_40)) t->value_ = value;
        return true;
    }
    auto found = find_items(id, item_type_40);
    for (item* candidate : found)
        if (auto* t = as_value_item<toggle>(candidate, item_type_40)) t->value_ = value;
    return !found.empty();
}

// The index is handed to the combo as it is, so the treatment of an index outside the entries is
// up to the combo.
bool container::set_combo_selection(int id, int index, bool direct) {
    if (direct) {
        item* child = first_child_with_id(items_, id);
        if (child == nullptr) return false;
        if (auto* c = as_value_item<combo>(child, item_type_combo)) c->set_selected_index(index);
        return true;
    }
    auto found = find_items(id, item_type_combo);
    for (item* candidate : found)
        if (auto* c = as_value_item<combo>(candidate, item_type_combo)) c->set_selected_index(index);
    return !found.empty();
}

bool container::set_combo_selection_by_entry_id(int id, int entry_id, bool direct) {
    if (direct) {
        item* child = first_child_with_id(items_, id);
        if (child == nullptr) return false;
        if (auto* c = as_value_item<combo>(child, item_type_combo)) c->select_entry_by_id(entry_id);
        return true;
    }
    auto found = find_items(id, item_type_combo);
    for (item* candidate : found)
        if (auto* c = as_value_item<combo>(candidate, item_type_combo)) c->select_entry_by_id(entry_id);
    return !found.empty();
}

// Type 0 lets the search return items of each kind, including this container when its own id
// matches, so the call can also change the container's title.
bool container::set_item_label(int id, const std::string& text, bool direct) {
    if (direct) {
        item* child = first_child_with_id(items_, id);
        if (child == nullptr) return false;
        child->set_label(text);
        return true;
    }
    auto found = find_items(id, 0);
    for (item* candidate : found) candidate->set_label(text);
    return !found.empty();
}

void container::set_margin(int margin) {
    margin_ = margin;
    update_size();
}

void container::set_spacing(int spacing) {
    spacing_ = spacing;
    update_size();
}

// ---- Children ---------------------------------------------------------------------------

namespace {

// The tab widget that holds `candidate` as a floating page (a page of its
// list that is not its child), or null.
const container* floating_page_holder(const item* candidate) {
    const auto* page = dynamic_cast<const widget*>(candidate);
    if (page == nullptr) return nullptr;
    const auto* tabs = dynamic_cast<const tab_widget*>(page->owner_.get());
    if (tabs == nullptr || page->get_parent() == tabs) return nullptr;
    const std::vector<widget*>& pages = tabs->get_pages();
    return std::find(pages.begin(), pages.end(), page) != pages.end() ? tabs : nullptr;
}

// Whether `candidate` is `from` or holds it, through parents and through the
// tab widgets of floating pages on the way.
bool is_self_or_holder(const item* from, const item* candidate) {
    for (const item* c = from; c != nullptr; c = c->get_parent()) {
        if (c == candidate) return true;
        if (const container* tabs = floating_page_holder(c); tabs != nullptr && is_self_or_holder(tabs, candidate))
            return true;
    }
    return false;
}

}  // namespace

bool container::is_self_or_ancestor(const item* candidate) const {
    return is_self_or_holder(this, candidate);
}

// The index entries must go first, because that step reads the child and its subtree. Clearing
// parent_ before the delete keeps the child's own teardown inside its own index instead of
// climbing back into this container.
void container::detach_child(item* child, bool destroy) {
    unregister_from_ancestors(child);
    child->parent_ = nullptr;
    if (destroy) delete child;
}

void container::remove_all_items(bool update) {
    look_changed();
    keep_children_walked();
    std::vector<item*> children;
    // The list is emptied before a child is deleted, so code run by the destructors finds items_
    // already empty rather than holding dead pointers.
    children.swap(items_);
    for (item* child : children)
        if (child != nullptr) detach_child(child, true);
    if (update) update_size();
}

// Takes ownership of the child and places it before the given position; a negative index or one at
// or past the end appends. With three children, index 1 makes it the second, while 9 and -1 both
// make it the last. Null and cyclic children are refused before anything is changed.
void container::insert_item(int index, item* child) {
    look_changed();
    if (!assert_handler(child != nullptr, "item != 0", source_name, __LINE__)) return;
    if (!assert_handler(!is_self_or_ancestor(child), "item != this && !item->contains(this)", source_name, __LINE__,
                        "container::insert_item : an item cannot hold itself or its own ancestor"))
        return;
    child->set_parent(this);
    keep_children_walked();
    // The size is read only now, after set_parent has run, so the range test applies to the list
    // as it stands at the insertion.
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        items_.push_back(child);
    } else {
        items_.insert(items_.begin() + index, child);
    }
    register_in_ancestors(child);
    update_size();
}

void container::add_item(item* child) {
    look_changed();
    if (!assert_handler(child != nullptr, "item != 0", source_name, __LINE__)) return;
    if (!assert_handler(!is_self_or_ancestor(child), "item != this && !item->contains(this)", source_name, __LINE__,
                        "container::add_item : an item cannot hold itself or its own ancestor"))
        return;
    child->set_parent(this);
    keep_children_walked();
    items_.push_back(child);
    register_in_ancestors(child);
    update_size();
}

// Null entries are skipped silently and cyclic ones are reported and skipped, while the rest are
// still added. One layout pass after the loop serves the whole batch.
void container::add_items(const std::vector<item*>& children) {
    look_changed();
    for (item* child : children) {
        if (child == nullptr) continue;
        if (!assert_handler(!is_self_or_ancestor(child), "item != this && !item->contains(this)", source_name,
                            __LINE__, "container::add_items : an item cannot hold itself or its own ancestor"))
            continue;
        child->set_parent(this);
        keep_children_walked();
        items_.push_back(child);
        register_in_ancestors(child);
    }
    update_size();
}

// The pointer is only compared until it is found in the list, so passing an item that is not a
// child removes nothing. With destroy false the caller becomes the owner.
void container::remove_item(item* child, bool destroy) {
    look_changed();
    auto it = std::find(items_.begin(), items_.end(), child);
    if (it != items_.end() && child != nullptr) {
        keep_children_walked();
        items_.erase(it);
        detach_child(child, destroy);
    }
    update_size();
}

// Positions are turned into pointers before anything is removed, since each removal shifts the
// later ones: taking 0 and then 1 out of a, b, c one at a time would remove a and c instead of a
// and b. Bad and repeated indices are dropped.
void container::remove_items_at(const std::vector<int>& indices, bool destroy) {
    std::vector<item*> chosen;
    for (int index : indices) {
        item* child = get_item(index);
        if (child != nullptr && std::find(chosen.begin(), chosen.end(), child) == chosen.end())
            chosen.push_back(child);
    }
    remove_items(chosen, destroy);
}

void container::remove_items(const std::vector<item*>& children, bool destroy) {
    look_changed();
    // Repeats are dropped up front, because after a destroying removal the second copy of a
    // pointer would refer to a deleted item.
    std::vector<item*> unique;
    for (item* child : children)
        if (child != nullptr && std::find(unique.begin(), unique.end(), child) == unique.end())
            unique.push_back(child);
    // The lock turns update_size into a no-op during the loop, so the layout runs once at the end
    // and not on a half-finished list.
    size_update_locked_ = true;
    for (item* child : unique) {
        // Each child is searched for again, since an earlier removal has shifted positions and may
        // have changed the list.
        auto it = std::find(items_.begin(), items_.end(), child);
        if (it == items_.end()) continue;
        keep_children_walked();
        items_.erase(it);
        detach_child(child, destroy);
    }
    size_update_locked_ = false;
    update_size();
}

void container::remove_item_at(int index, bool destroy) {
    item* child = get_item(index);
    if (child == nullptr) return;
    remove_item(child, destroy);
}

void container::remove_items_range(int first, int count) {
    look_changed();
    // A negative (or reversed) count removes nothing, like a negative first.
    if (first < 0 || count <= 0 || first >= static_cast<int>(items_.size())) return;
    // Comparing with what is left avoids adding first and count, which could overflow. With five
    // children, first 3 and count 10, available is 2 and two children are removed.
    const int available = static_cast<int>(items_.size()) - first;
    const int n = std::min(count, available);
    // The run is copied so that the children can be deleted after they have left items_. This call
    // destroys them in each case; there is no way to keep them.
    std::vector<item*> run(items_.begin() + first, items_.begin() + first + n);
    keep_children_walked();
    items_.erase(items_.begin() + first, items_.begin() + first + n);
    for (item* child : run)
        if (child != nullptr) detach_child(child, true);
    update_size();
}

// The header is held by shared ownership and is not put into items_ or the index here, so lookups
// by id do not pass through it. A null header takes the present one away.
void container::set_header_item(std::shared_ptr<container> header) {
    if (header == header_item_) return;
    look_changed();
    // The old header may live on elsewhere: it must not point at this
    // container any more.
    if (header_item_ && header_item_->parent_ == this) header_item_->parent_ = nullptr;
    header_item_ = std::move(header);
    if (header_item_) header_item_->set_parent(this);
    update_size();
}

// ---- The descendant index -------------------------------------------------------------

void container::register_in_index(item* candidate) {
    if (candidate == nullptr) return;
    item::index_slot& slot = candidate->index_slot_;
    if (slot.count > 0 || is_indexable(candidate)) {
        // The key is fixed when the item enters its first index and kept until it has left the
        // last one. An id changed in between does not move the entry, so ids belong on items
        // before they are added.
        if (slot.count == 0) slot.key = index_key{candidate->id_, ++next_index_order};
        // An entry that is already present makes emplace fail, and the count then stays equal to
        // the number of indices holding the item.
        if (index_.emplace(slot.key, candidate).second) ++slot.count;
    }
    if (candidate->get_kind() == item_kind_container) {
        for (item* child : static_cast<container*>(candidate)->items_) register_in_index(child);
    }
}

void container::register_in_ancestors(item* candidate) {
    for (container* c = this; c != nullptr; c = c->parent_) c->register_in_index(candidate);
}

// Removes the subtree from this one index, descendants before the item itself. The indices inside
// the subtree are not touched, so a detached container can still be searched and be added
// elsewhere. It must run while the subtree is intact.
void container::unregister_from_index(item* candidate) {
    if (candidate == nullptr) return;
    if (candidate->get_kind() == item_kind_container) {
        const auto& children = static_cast<container*>(candidate)->items_;
        for (auto it = children.rbegin(); it != children.rend(); ++it) unregister_from_index(*it);
    }
    item::index_slot& slot = candidate->index_slot_;
    if (slot.count == 0) return;
    // The stored key is used, not the current id, so the entry is found even if id_ has changed
    // since.
    auto it = index_.find(slot.key);
    if (it != index_.end() && it->second == candidate) {
        index_.erase(it);
        --slot.count;
    }
}

// The chain is collected first and then worked from the topmost ancestor down to this container.
void container::unregister_from_ancestors(item* candidate) {
    std::vector<container*> chain;
    for (container* c = this; c != nullptr; c = c->parent_) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->unregister_from_index(candidate);
}

std::vector<item*> container::indexed_items() const {
    std::vector<item*> listed;
    listed.reserve(index_.size());
    for (const auto& entry : index_) listed.push_back(entry.second);
    return listed;
}

// ---- Copies and options --------------------------------------------------------------

void container::add_copy(const button& source) {
    add_item(new button(source));
}

void container::add_copy(const combo& source) {
    add_item(new combo(source));
}

void container::add_copy(const label& source) {
    add_item(new label(source));
}

void container::add_copy(const slider& source) {
    add_item(new slider(source));
}

void container::add_copy(const toggle& source) {
    add_item(new toggle(source));
}

void container::set_bar_visible(bool visible) {
    bar_visible_ = visible;
    update_size();
}

void container::set_closable(bool closable, int skin_type) {
    closable_ = closable;
    close_skin_type_ = skin_type;
}

void container::set_minimizable(bool minimizable) {
    minimizable_ = minimizable;
    // Without this, a container that was minimized at the time would stay collapsed to its bar
    // after losing the button.
    if (!minimizable) restore();
}

// The alignment is read by align_items for vertical stacks: 0 centres, 2 aligns right, and other
// values align left.
void container::set_columns(int alignment, int option) {
    stack_alignment_ = alignment;
    stack_option_ = option;
    update_size();
}

void container::set_arrangement(int mode) {
    arrangement_ = mode;
    update_size();
}

void container::set_scroll_policies(int horizontal, int vertical) {
    h_scroll_policy_ = horizontal;
    v_scroll_policy_ = vertical;
    update_size();
}

}  // namespace kesh::kglui
