/*
 * Shows a set of widgets as pages, one current at a time, with a row of tabs above them that can
 * scroll, wrap or be backed by a drop-down. pages_ lists the pages in tab order, whether they are
 * docked as children here or floating as top containers of the interface, and a page's index there
 * is what tabs, drop-down entries and events carry. Layout builds the tab bar once, then brings
 * tabs and drop-down in line with pages_ and sizes everything. Clicks come back through the event
 * handlers, which change the current or floating state first and then send an event on to the
 * application. Code that changes pages_ must keep current_tab_id_ and current_page_ in step with
 * it.
 */
#include "kesh/gl/ui/kglui/tab_widget.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/log.h"

namespace kesh::kglui {

namespace {

constexpr const char* source_name = "kesh/gl/ui/kglui/tab_widget_impl";

// The label as it appears in a screenshot file name.
std::string file_name_part(const std::string& label) {
    // Works on a copy and replaces slashes and spaces only, so "Log/Part 1" becomes "Log_Part_1".
    // Without the slash replacement a label could point into another directory.
    std::string name = label;
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    return name;
}

// A page index written as a string id: decimal digits only, nothing else.
bool parse_page_index(const std::string& text, int& index) {
    // The digit check comes first because from_chars would also accept a leading minus sign. A
    // number too large for int is reported by from_chars as an error. On failure `index` keeps its
    // old value; "12" gives 12, while "", "-1" and "1a" are refused.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    index = value;
    return true;
}

// A widget of the tab bar: no margin, no spacing, children side by side,
// never a scroll bar.
widget* make_bar_widget() {
    auto* w = new widget("", invalid_id, true, false, true, vector2i{0, 0});
    w->children_are_parts_ = true;
    w->margin_ = 0;
    w->spacing_ = 0;
    w->arrangement_ = arrangement_horizontal;
    w->h_scroll_policy_ = scroll_policy_never;
    w->v_scroll_policy_ = scroll_policy_never;
    return w;
}

// Pins the item's width: minimum and maximum both `width` (never negative).
void fix_width(item* target, int width) {
    width = std::max(width, 0);
    // Layout calls this on each pass, so nothing is set when both limits already match. The height
    // limits are passed back unchanged.
    if (target->get_min_size().x() == width && target->get_max_size().x() == width) return;
    target->set_min_size(width, target->get_min_size().y());
    target->set_max_size(width, target->get_max_size().y());
}

// Accepts null, and calls set_visible only on a real change, so repeated layout passes do not
// toggle anything.
void set_shown(item* target, bool shown) {
    if (target != nullptr && target->is_visible() != shown) target->set_visible(shown);
}

// Gives an event the integer value `value` (value type int, both value
// fields).
void set_int_value(event& e, int value) {
    e.value_type = event_value_int;
    e.i_value = value;
    e.d_value = value;
}

}  // namespace

// ---- Construction -------------------------------------------------------------------

tab_widget::tab_widget(const std::string& name, int id, bool visible, bool bar_visible, bool fixed,
                       const vector2i& position, bool tabs_reorderable)
    : container(name, id, visible, bar_visible, fixed, position), tabs_reorderable_(tabs_reorderable) {
    margin_ = 0;
    spacing_ = 0;
    update_size();
}

// The order of tests matters: is_child and floating_page_listed only compare addresses, so a page
// is dereferenced only once the interface is known to list it.
tab_widget::~tab_widget() {
    // Floating pages belong to the interface and outlive the tab widget: their
    // owner link reads null with it (item_handle.h), and their events go to
    // the application again. A page no longer listed there is gone (the
    // interface deletes its top containers itself, and without an interface
    // none are left), so it is not touched.
    // Docked pages are told apart by the child list, without reading the
    // page itself.
    kglui_interface* ui = kglui_interface::instance_if_exists();
    for (widget* page : pages_) {
        if (page == nullptr || ui == nullptr || is_child(page)) continue;
        if (!floating_page_listed(page)) continue;
        // The callback was bound to this tab widget when the page was set floating, so it must not
        // stay behind on a page that lives on.
        page->event_callback_ = nullptr;
    }
    pages_.clear();
    current_page_ = nullptr;
    tab_contextual_menu_.reset();
    // The container part deletes the tab bar and the docked pages.
}

// Compares addresses only and never reads the candidate, which is why it can be asked about a page
// that may already be gone.
bool tab_widget::is_child(const item* candidate) const {
    return std::find(items_.begin(), items_.end(), candidate) != items_.end();
}

// Like is_child, this looks for the address alone. Without an interface the answer is false.
bool tab_widget::floating_page_listed(const widget* page) const {
    kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr || page == nullptr) return false;
    const auto& tops = ui->get_top_containers();
    return std::find(tops.begin(), tops.end(), page) != tops.end();
}

// For events that name no page, such as the click on the new-tab button. The overload below takes
// the page index as its value, which is how a listener tells a click on a page's tab from a click
// on that button.
event tab_widget::make_event(event_kind::kind kind) const {
    event e;
    e.type = item_type_tab_widget;
    e.id = id_;
    e.string_id = string_id_;
    e.event_type = kind;
    return e;
}

event tab_widget::make_event(event_kind::kind kind, int value) const {
    event e(item_type_tab_widget, id_, value);
    e.string_id = string_id_;
    e.event_type = kind;
    return e;
}

// ---- Pages -------------------------------------------------------------------------------

widget* tab_widget::get_page(int index) const {
    // Other methods rely on null for an index out of range, including the -1 that stands for no
    // current tab.
    if (index < 0 || index >= page_count()) return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

bool tab_widget::is_page_docked(int index) const {
    const widget* page = get_page(index);
    // Docked means that the page's parent is this tab widget; with any other parent it counts as
    // floating. For an invalid index both this and is_page_floating return false, so one is not
    // simply the opposite of the other.
    return page != nullptr && page->parent_ == this;
}

bool tab_widget::is_page_floating(int index) const {
    const widget* page = get_page(index);
    return page != nullptr && page->parent_ != this;
}

void tab_widget::add_item(item* child) {
    (void)take_item(child);
}

void tab_widget::add_items(const std::vector<item*>& children) {
    // Iterates over a copy, so the loop holds even if the passed vector is a child list that
    // changes while its items are being added here.
    const std::vector<item*> copy = children;
    for (item* child : copy) (void)take_item(child);
}

bool tab_widget::take_item(item* child) {
    // Both the type tag and the cast must agree that the item is a widget. A refused item is
    // neither added nor deleted, so it stays with the caller.
    if (child == nullptr || child->get_type() != item_type_widget) return false;
    auto* page = dynamic_cast<widget*>(child);
    if (page == nullptr) return false;
    return add_page(page);
}

// Takes a page in as docked and hidden; set_current_tab is what shows it. Null, a page already in
// the list and a page that contains this tab widget are refused with false, before anything on the
// page is changed.
bool tab_widget::add_page(widget* page) {
    if (page == nullptr) return false;
    if (std::find(pages_.begin(), pages_.end(), page) != pages_.end()) return false;
    if (!assert_handler(!is_self_or_ancestor(page), "page != this && !page->contains(this)", source_name, __LINE__,
                        "tab_widget::add_page : a page cannot hold its own tab widget"))
        return false;
    // While docked, a page has its own bar off and is fixed; set_page_floating reverses both when
    // the page leaves.
    page->set_bar_visible(false);
    page->set_fixed(true);
    page->update_size();
    page->set_visible(false);
    page->owner_ = this;
    pages_.push_back(page);
    // Must call the container's version, since add_item of this class leads back here. It also has
    // to come before set_current_tab, which looks at the page's parent to see whether it is
    // docked.
    container::add_item(page);
    // Applies to the first page, but also after the current page was removed: then page 0 becomes
    // current, not necessarily the page just added.
    if (current_page_ == nullptr) set_current_tab(0);
    update_size();
    return true;
}

// Drops a page from pages_ and repairs all that depends on indexes, without deleting the page or
// reading it. A child that is no page, such as null, changes nothing.
void tab_widget::forget_page(const item* child) {
    auto it = std::find(pages_.begin(), pages_.end(), child);
    if (it == pages_.end() || child == nullptr) return;
    const int index = static_cast<int>(it - pages_.begin());
    pages_.erase(it);
    // Removing the current page leaves no current page; none is chosen in its place. Removing one
    // before it shifts the index down: with page 2 current, removing page 0 makes the current
    // index 1, still the same page.
    if (current_page_ == child) {
        current_page_ = nullptr;
        current_tab_id_ = -1;
    } else if (current_tab_id_ > index) {
        --current_tab_id_;
    }
    // A floating page carries its index as its string id, and on_floating_page_event reads it
    // back. Pages behind the removed one moved down by one, so their ids must be rewritten or a
    // close event would name the wrong page.
    for (int i = index; i < page_count(); ++i) {
        widget* page = pages_[static_cast<std::size_t>(i)];
        if (page != nullptr && page->parent_ != this) page->set_string_id(std::to_string(i));
    }
}

void tab_widget::remove_item(item* child, bool destroy) {
    // The tab bar is a child too, but is not for callers to remove: the layout code keeps using
    // the pointers to it and its parts.
    if (child != nullptr && child == tab_bar_) return;
    // Comes before the container's removal, which may delete the child, so that pages_ never holds
    // a deleted page.
    forget_page(child);
    container::remove_item(child, destroy);
}

void tab_widget::remove_items(const std::vector<item*>& children, bool destroy) {
    std::vector<item*> taken;
    for (item* child : children) {
        if (child == nullptr || child == tab_bar_) continue;
        forget_page(child);
        taken.push_back(child);
    }
    container::remove_items(taken, destroy);
}

// The range counts child items, not pages, so the tab bar may fall inside it; remove_items then
// skips it. Items in the range are destroyed.
void tab_widget::remove_items_range(int first, int count) {
    if (first < 0 || count <= 0 || first >= static_cast<int>(items_.size())) return;
    // Subtracting from the size avoids the overflow that first + count could cause. With 5 items,
    // first 3 and count 10, n is 2.
    const int n = std::min(count, static_cast<int>(items_.size()) - first);
    // Copied out first, because the removal changes items_ while it runs.
    const std::vector<item*> run(items_.begin() + first, items_.begin() + first + n);
    remove_items(run, true);
}

// The flag is ignored: pages are destroyed whatever is passed, and the tab bar stays.
void tab_widget::remove_all_items(bool) {
    remove_all_tabs();
}

void tab_widget::remove_all_tabs() {
    current_tab_id_ = -1;
    current_page_ = nullptr;
    std::vector<widget*> pages;
    // The list is emptied before any page is deleted, so code reached during the removals finds no
    // pages here instead of half-deleted ones.
    pages.swap(pages_);
    kglui_interface* ui = kglui_interface::instance_if_exists();
    // The lock is held for the whole loop and then put back to its earlier value, not simply
    // cleared, since a caller may hold it too. One size update follows at the end.
    const bool was_locked = size_update_locked_;
    size_update_locked_ = true;
    for (widget* page : pages) {
        if (page == nullptr) continue;
        // Docked pages go through the container and floating ones through the interface. A page
        // found in neither place is left untouched, as it may no longer exist.
        if (is_child(page)) {
            container::remove_item(page, true);
        } else if (ui != nullptr && floating_page_listed(page)) {
            ui->remove_top_container(page, true);
        }
    }
    size_update_locked_ = was_locked;
    update_size();
}

void tab_widget::place_page_under_tab(widget* page, int index) {
    const int entry_width = tab_list_ != nullptr ? tab_list_->items_size_.x() : tab_size_.x();
    int x = 0;
    // Centres the page below its tab. With tabs 100 wide and a page 160 wide, index 2 gives 2.5 *
    // 100 - 80 = 170. The first page stays at the left edge. Only x is set here; y comes from
    // arrange_items, which keeps this x while pages sit under their tabs.
    if (index > 0) x = static_cast<int>((index + 0.5) * entry_width - page->get_width() / 2.0);
    page->position_ = vector2i{x, page->position_.y()};
    page->placement_ = placement_free;
}

void tab_widget::select_tab_of(int index) {
    if (tab_list_ == nullptr) return;
    list_item* tab = find_tab(index);
    // A page without a tab, which happens when it is disabled, passes -1 as the row. The drop-down
    // is left alone while open, in line with refresh_tabs.
    tab_list_->select_only(tab != nullptr ? tab->index_ : -1);
    if (tab_combo_ != nullptr && !tab_combo_->is_open()) tab_combo_->select_entry_by_id(index);
}

// What happens depends on whether the page is already current. A different page is switched to; a
// floating page that is already current is shown and brought to the front; a docked one folds or
// unfolds when pages sit under their tabs, and otherwise nothing changes. An invalid index is
// ignored.
void tab_widget::set_current_tab(int index) {
    widget* page = get_page(index);
    if (page == nullptr) return;
    kglui_interface* ui = kglui_interface::instance_if_exists();
    const bool docked = page->parent_ == this;

    // Index and page are both compared, and set_page_floating relies on this: it resets the index
    // to -1 to force a full switch to a page that may already be current.
    if (index != current_tab_id_ || page != current_page_) {
        for (widget* other : pages_) {
            // Only docked pages share the space below the tabs, so only they are hidden. Floating
            // pages stay as they are.
            if (other == nullptr || other->parent_ != this) continue;
            other->set_visible(false);
            other->opacity_ = 0.0f;
        }
        // Set before the tab selection and the size update below, because layout reads both fields
        // to mark the tab and measure the page.
        current_tab_id_ = index;
        current_page_ = page;
        page->set_visible(true);
        page->opacity_ = 1.0f;
        if (!docked && ui != nullptr && floating_page_listed(page)) ui->set_foreground_container(page);
        if (tab_bar_ != nullptr) select_tab_of(index);
        update_size();
        if (pages_under_tabs_ && docked) {
            // Runs after update_size, since layout gives the page its y. A page at y 32 with
            // height 200 asks for a height of 232, held within the size limits.
            size_.y() = clamp_to_range(page->position_.y() + page->get_height(), min_size_.y(), max_size_.y());
            place_page_under_tab(page, index);
        }
        return;
    }

    if (!docked) {
        page->set_visible(true);
        page->opacity_ = 1.0f;
        if (ui != nullptr && floating_page_listed(page)) ui->set_foreground_container(page);
        return;
    }
    if (!pages_under_tabs_) return;
    if (page->is_visible()) {
        // A second click on the current tab folds its page away.
        page->set_visible(false);
        page->opacity_ = 0.0f;
        update_size();
        size_.y() = clamp_to_range(content_size_.y(), min_size_.y(), max_size_.y());
    } else {
        page->set_visible(true);
        page->opacity_ = 1.0f;
        update_size();
        const int height = std::max(content_size_.y(), page->position_.y() + page->get_height());
        size_.y() = clamp_to_range(height, min_size_.y(), max_size_.y());
        place_page_under_tab(page, index);
    }
}

// Moves a page between this tab widget and the interface while it keeps its place in pages_, so
// its tab and index stay valid. Asking for the state the page already has does nothing.
void tab_widget::set_page_floating(int index, bool floating) {
    widget* page = get_page(index);
    if (page == nullptr) return;
    kglui_interface* ui = kglui_interface::instance();
    const bool docked = page->parent_ == this;
    if (floating) {
        if (!docked) return;
        // The container's version is called on purpose: remove_item of this class would also
        // forget the page. With destroy false the page survives and can be handed to the interface
        // below.
        container::remove_item(page, false);
        page->set_bar_visible(true);
        page->set_fixed(false);
        page->set_closable(true, skin_type_pin);
        page->minimizable_ = true;
        page->set_visible(true);
        page->opacity_ = 1.0f;
        // The index travels as the string id so that a later close event can be traced back to
        // this page; forget_page keeps it up to date.
        page->set_string_id(std::to_string(index));
        page->event_callback_ = guarded(&tab_widget::on_floating_page_event);
        if (list_item* tab = find_tab(index)) tab->set_side_button(true, skin_type_pin_floating);
        ui->add_top_container(page);
        update_size();
        return;
    }
    if (docked) return;
    // The page is released without being destroyed, then stripped of what floating gave it and
    // hidden, before it becomes a child again.
    ui->remove_top_container(page, false);
    page->set_fixed(true);
    page->set_bar_visible(false);
    page->set_closable(false, skin_type_close);
    page->set_minimizable(false);
    page->restore();
    page->set_visible(false);
    page->opacity_ = 0.0f;
    if (list_item* tab = find_tab(index)) tab->set_side_button(true, skin_type_pin_docked);
    page->owner_ = this;
    container::add_item(page);
    // If this page was current while floating, set_current_tab would take the call for a second
    // click and might leave the page hidden. Resetting the index makes it a normal switch, which
    // shows the page.
    current_tab_id_ = -1;
    set_current_tab(index);
    show();
    if (container* root = get_root_container()) ui->set_foreground_container(root);
}

// ---- Tab bar -----------------------------------------------------------------------------------

list_item* tab_widget::find_tab(int page_index) const {
    // Searches by the page index stored in custom_id_, as rows and pages can differ: with page 1
    // of three disabled, rows 0 and 1 stand for pages 0 and 2. Returns null if the page has no tab
    // or the list is not built yet.
    if (tab_list_ == nullptr) return nullptr;
    for (list_item* tab : tab_list_->get_list_items()) {
        if (tab != nullptr && tab->custom_id_ == page_index) return tab;
    }
    return nullptr;
}

// Runs once; later calls return at the first line. It needs the interface for the skin textures,
// and applies settings made before the list existed, such as editable tabs and the contextual
// menu.
void tab_widget::build_tab_bar() {
    if (tab_bar_ != nullptr) return;
    kglui_interface* ui = kglui_interface::instance();

    tab_bar_ = make_bar_widget();
    tab_bar_->set_position(0, get_bar_size().y() + 2);
    tab_bar_->draw_frame_ = true;

    auto make_button = [&](int skin_type, void (tab_widget::*handler)(const event&)) {
        auto* b = new button("default button", invalid_id);
        b->skin_type_ = skin_type;
        b->show_label_ = false;
        gl::texture* picture = nullptr;
        ui->get_skin_texture(picture, skin_type, skin_state_free);
        // The button takes the size of its picture. If there is none, or it is empty, the button
        // keeps its constructed size.
        if (picture != nullptr && picture->width() > 0 && picture->height() > 0) {
            b->set_size(picture->width(), picture->height());
        }
        // Buttons start hidden; refresh_tabs and layout_tab_bar decide which of them to show.
        b->visible_ = false;
        b->event_callback_ = guarded(handler);
        return b;
    };
    scroll_left_button_ = make_button(skin_type_scroll_left, &tab_widget::on_scroll_left_button);
    scroll_right_button_ = make_button(skin_type_scroll_right, &tab_widget::on_scroll_right_button);
    new_tab_button_ = make_button(skin_type_new_tab, &tab_widget::on_new_tab_button);

    tab_viewport_ = make_bar_widget();

    tab_list_ = new list("", invalid_id, true, false, true, vector2i{0, 0});
    tab_list_->margin_ = 0;
    tab_list_->spacing_ = 0;
    tab_list_->arrangement_ = arrangement_horizontal;
    tab_list_->event_callback_ = guarded(&tab_widget::on_tab_list_event);
    // Free placement leaves the list's position to this class. Scrolling works by moving the list
    // to a negative x inside the viewport.
    tab_list_->placement_ = placement_free;
    tab_list_->set_editable(tabs_editable_);
    if (tabs_reorderable_) {
        tab_list_->items_draggable_ = true;
        tab_list_->allow_internal_drops_ = true;
        tab_list_->drop_inside_enabled_ = true;
    }
    tab_list_->set_entry_contextual_menu(tab_contextual_menu_);
    tab_viewport_->add_item(tab_list_);
    // The minimum width follows the list's width: lay the empty row out now,
    // or a list that never held a tab would still measure its constructed
    // size while one whose tabs were all removed measures nothing.
    tab_list_->update_size();

    tab_combo_ = new combo("", invalid_id);
    tab_combo_->skin_type_ = skin_type_down_arrow;
    {
        gl::texture* arrow = nullptr;
        ui->get_skin_texture(arrow, tab_combo_->arrow_skin_type_, skin_state_free);
        if (arrow != nullptr) tab_combo_->set_size(arrow->width(), arrow->height());
        else tab_combo_->set_size(0, 0);
    }
    tab_combo_->event_callback_ = guarded(&tab_widget::on_combo_event);
    tab_combo_->placement_ = placement_free;

    // The bar arranges its children in this order from left to right. The drop-down is placed
    // freely, and layout_tab_bar puts it at the right edge.
    tab_bar_->add_item(scroll_left_button_);
    tab_bar_->add_item(tab_viewport_);
    tab_bar_->add_item(scroll_right_button_);
    tab_bar_->add_item(new_tab_button_);
    tab_bar_->add_item(tab_combo_);
    // Has to be the container's add_item: the one of this class would take the bar for a page,
    // since it is a widget as well.
    container::add_item(tab_bar_);
}

// Brings the tabs in line with pages_, reusing rows instead of rebuilding them, then sets the
// minimum width for the current mode. Here i counts pages and h counts tabs; they drift apart as
// soon as a disabled page is skipped.
void tab_widget::refresh_tabs() {
    if (tab_list_ == nullptr) return;
    std::vector<combo_entry> wanted;
    int h = 0;
    for (int i = 0; i < page_count(); ++i) {
        widget* page = pages_[static_cast<std::size_t>(i)];
        if (page == nullptr || !page->enabled_flag_) continue;
        list_item* tab = tab_list_->get_list_item(h);
        const bool created = tab == nullptr;
        if (created) {
            tab = new list_item(page->get_label(), i);
            tab->apply_skin_type(skin_type_tab);
            tab->set_min_size(tab_size_.x(), tab_size_.y());
            tab->set_string_id(std::to_string(i));
            tab_list_->insert_entry(tab, tab_list_->entry_count(), 0);
        }
        if (tab->get_tooltip() != page->get_tooltip()) tab->set_tooltip(page->get_tooltip());
        if (page->bar_icon_ != nullptr || tab->get_picture() != nullptr) tab->set_icon(page->bar_icon_.get(), 0.9);
        if (static_cast<int>(given_labels_.size()) <= h) given_labels_.resize(static_cast<std::size_t>(h) + 1);
        // Holds the page label last given to this row. Comparing with it, and not with the tab's
        // own text, leaves a text changed in the tab alone until the page's label changes or the
        // row comes to stand for another page.
        std::string& given = given_labels_[static_cast<std::size_t>(h)];
        if (created || given != page->get_label() || tab->custom_id_ != i) {
            tab->set_label(page->get_label());
            given = page->get_label();
        }
        tab->custom_id_ = i;
        tab->set_string_id(std::to_string(i));
        const int pin = page->parent_ == this ? skin_type_pin_docked : skin_type_pin_floating;
        if (!tab->side_button_shown_ || tab->side_button_skin_type_ != pin) tab->set_side_button(true, pin);
        wanted.push_back(combo_entry{page->get_label(), i});
        ++h;
    }
    if (tab_list_->entry_count() > h) {
        // Surplus rows are collected first and removed together, because removing them one by one
        // would shift the rows still to be visited.
        std::vector<list_item*> extra;
        for (int k = h; k < tab_list_->entry_count(); ++k) {
            if (list_item* tab = tab_list_->get_list_item(k)) extra.push_back(tab);
        }
        tab_list_->remove_items(extra);
    }
    given_labels_.resize(static_cast<std::size_t>(h));
    if (current_tab_id_ >= 0) {
        list_item* tab = find_tab(current_tab_id_);
        const int row = tab != nullptr ? tab->index_ : -1;
        if (tab_list_->get_current_index() != row) tab_list_->select_only(row);
    }

    if (tab_bar_mode_ == tab_bar_wrapped) {
        if (tab_list_->arrangement_ != arrangement_grid) tab_list_->set_arrangement(arrangement_grid);
        int m = tab_size_.x();
        if (tabs_per_row_ > 0) {
            // Computed in 64 bits and cut back to the int range, as a large tabs_per_row_ could
            // overflow. Four tabs of width 100 give 4 * 100 + 20 = 420; the result is never below
            // one tab's width.
            const long long row_width = static_cast<long long>(tabs_per_row_) * tab_list_->items_size_.x() + 20;
            m = static_cast<int>(std::min<long long>(std::max<long long>(tab_size_.x(), row_width), 2147483647LL));
            fix_width(tab_viewport_, m);
            fix_width(tab_list_, m);
        }
        set_min_size(m, min_size_.y());
        // The wrapped mode has no use for drop-down, scroll buttons or new-tab button. An open
        // popup is closed before its entries are cleared.
        if (tab_combo_->is_open()) tab_combo_->close_popup();
        if (tab_combo_->entry_count() > 0) tab_combo_->clear_entries();
        set_shown(tab_combo_, false);
        set_shown(scroll_left_button_, false);
        set_shown(scroll_right_button_, false);
        set_shown(new_tab_button_, false);
        return;
    }

    if (tab_list_->arrangement_ != arrangement_horizontal) tab_list_->set_arrangement(arrangement_horizontal);
    // The drop-down shows the entries as they were when it opened: it is
    // refilled only when the pages changed, and never while open.
    if (!tab_combo_->is_open()) {
        bool same = static_cast<int>(wanted.size()) == tab_combo_->entry_count();
        for (std::size_t k = 0; same && k < wanted.size(); ++k) {
            const combo_entry* have = tab_combo_->get_entry(static_cast<int>(k));
            same = have->name == wanted[k].name && have->id == wanted[k].id;
        }
        if (!same) {
            tab_combo_->clear_entries();
            for (const combo_entry& entry : wanted) tab_combo_->add_entry(entry);
        }
        if (tab_combo_->get_selected_index() < 0 && tab_combo_->entry_count() > 0) tab_combo_->set_selected_index(0);
        // Follows the current page by id. If that page has no entry, because it is disabled or
        // none is current, the selection stays as it is.
        for (int k = 0; k < tab_combo_->entry_count(); ++k) {
            if (tab_combo_->get_entry(k)->id == current_tab_id_) {
                if (tab_combo_->get_selected_index() != k) tab_combo_->set_selected_index(k);
                break;
            }
        }
    }
    set_shown(tab_combo_, combo_shown_);
    set_shown(new_tab_button_, new_tab_button_shown_);
    const int combo_width = combo_shown_ ? tab_combo_->get_width() : 0;
    const int new_tab_width = new_tab_button_shown_ ? new_tab_button_->get_width() : 0;
    int width;
    // Fitting to the tabs makes the minimum wide enough for the whole list, so it never needs to
    // scroll. Otherwise room for one tab is enough: a tab of 100, drop-down and new-tab button of
    // 20 each and two visible scroll buttons of 15 give 170.
    if (fit_to_tabs_) {
        width = tab_list_->get_width() + combo_width + new_tab_width;
    } else {
        width = tab_size_.x() + combo_width + new_tab_width;
        // The scroll buttons' visibility is still that of the previous pass, as layout_tab_bar
        // runs after this method.
        if (scroll_left_button_->is_visible()) width += scroll_left_button_->get_width();
        if (scroll_right_button_->is_visible()) width += scroll_right_button_->get_width();
    }
    set_min_size(width, min_size_.y());
}

// Distributes the final width over the parts of the bar, so it must run after refresh_tabs and
// after size_.x() is settled.
void tab_widget::layout_tab_bar() {
    if (tab_bar_ == nullptr) return;
    const int width = size_.x();
    tab_bar_->set_position(0, get_bar_size().y() + 2);
    fix_width(tab_bar_, width);
    if (tab_bar_mode_ == tab_bar_wrapped) {
        tab_list_->set_position(0, 0);
        // With a fixed number of tabs per row, refresh_tabs has already set these widths;
        // otherwise the tabs wrap at the full width.
        if (tabs_per_row_ <= 0) {
            fix_width(tab_viewport_, width);
            fix_width(tab_list_, width);
        }
        return;
    }
    const int combo_width = combo_shown_ ? tab_combo_->get_width() : 0;
    const int new_tab_width = new_tab_button_shown_ ? new_tab_button_->get_width() : 0;
    tab_combo_->set_position(width - tab_combo_->get_width(), 0);
    const int list_width = tab_list_->get_width();
    const int needed = list_width + combo_width + new_tab_width;
    // With width 300, a list of 500, drop-down and new-tab button of 20 each, 540 is needed, so
    // scrolling starts. Two scroll buttons of 15 leave a viewport of 300 - 30 - 40 = 230.
    if (width < needed) {
        set_shown(scroll_left_button_, true);
        set_shown(scroll_right_button_, true);
        const int viewport_width = std::max(0, width - scroll_left_button_->get_width() -
                                                    scroll_right_button_->get_width() - combo_width - new_tab_width);
        fix_width(tab_viewport_, viewport_width);
        // Prevents a gap behind the last tab, for example after tabs were removed or the widget
        // grew. With a list of 500 and a viewport of 230, an offset of 350 would show only 150 and
        // is pulled back to 270.
        if (list_width - scroll_offset_ < viewport_width) scroll_offset_ = std::max(0, list_width - viewport_width);
        tab_list_->set_position(-scroll_offset_, 0);
    } else {
        set_shown(scroll_left_button_, false);
        set_shown(scroll_right_button_, false);
        // The viewport is just as wide as the list, so the new-tab button follows directly after
        // the last tab.
        fix_width(tab_viewport_, list_width);
        scroll_offset_ = 0;
        tab_list_->set_position(0, 0);
    }
    tab_viewport_->update_size();
}

void tab_widget::scroll_tabs_left() {
    if (tab_bar_ == nullptr) return;
    // One step is the configured tab width, whatever the actual width of the tab scrolled past.
    // The offset stops at 0, the start of the list.
    scroll_offset_ = std::max(0, scroll_offset_ - tab_size_.x());
    tab_list_->set_position(-scroll_offset_, 0);
    tab_viewport_->update_size();
}

void tab_widget::scroll_tabs_right() {
    if (tab_bar_ == nullptr) return;
    scroll_offset_ += tab_size_.x();
    const int list_width = tab_list_->get_width();
    const int viewport_width = tab_viewport_->get_width();
    // The same limit as in layout_tab_bar: from offset 200, a step of 100 in a list of 500 with a
    // viewport of 230 ends at 270, not 300.
    if (list_width - scroll_offset_ < viewport_width) scroll_offset_ = std::max(0, list_width - viewport_width);
    tab_list_->set_position(-scroll_offset_, 0);
    tab_viewport_->update_size();
}

// ---- Layout --------------------------------------------------------------------------------------

void tab_widget::arrange_items() {
    update_bar_size();
    build_tab_bar();
    refresh_tabs();

    const bool current_docked = current_page_ != nullptr && current_page_->parent_ == this;
    // A floating page takes no space here, even when it is the current one.
    const int content_width = current_docked ? current_page_->get_width() : 0;
    if (auto_resize_) size_.x() = clamp_to_range(content_width, min_size_.x(), max_size_.x());
    bar_size_.x() = size_.x();

    layout_tab_bar();

    // Read after layout_tab_bar, since wrapping into more rows makes the bar taller and moves the
    // pages down.
    const int y0 = get_bar_size().y() + 2 + tab_bar_->get_height();
    int content_height = y0 + 10;
    for (widget* page : pages_) {
        if (page == nullptr || page->parent_ != this) continue;
        // Hidden pages are placed too, so a page has its y before it is shown. Their x is kept
        // only under the tabs, where place_page_under_tab has set it.
        page->position_ = vector2i{pages_under_tabs_ ? page->position_.x() : 0, y0};
        page->placement_ = placement_free;
    }
    // A folded page does not count, which lets the content shrink to the bar plus the small strip
    // below it.
    if (current_docked && current_page_->is_visible()) {
        content_height = std::max(content_height, current_page_->position_.y() + current_page_->get_height());
    }
    if (auto_resize_) size_.y() = clamp_to_range(content_height, min_size_.y(), max_size_.y());
    // The content is never reported smaller than the widget itself. Scroll bars stay off in both
    // directions.
    content_size_ = vector2i{std::max(content_width, size_.x()), std::max(content_height, size_.y())};
    h_bar_shown_ = false;
    v_bar_shown_ = false;
}

// ---- Settings ---------------------------------------------------------------------------------------

void tab_widget::set_tab_bar_mode(int mode, int tabs_per_row) {
    // Any value other than the wrapped mode is taken as one row. A tabs_per_row of zero or less
    // means wrapping at the widget's width.
    tab_bar_mode_ = mode == tab_bar_wrapped ? tab_bar_wrapped : tab_bar_one_row;
    tabs_per_row_ = tabs_per_row;
    if (tab_list_ != nullptr && tab_bar_mode_ == tab_bar_one_row) {
        // The wrapped row's width limits go with the mode.
        tab_list_->set_max_size(2147483647, tab_list_->get_max_size().y());
        tab_list_->set_min_size(0, tab_list_->get_min_size().y());
    }
    update_size();
}

void tab_widget::set_tab_size(int width, int height) {
    tab_size_ = vector2i{std::max(width, 0), std::max(height, 0)};
    if (tab_list_ != nullptr) {
        // Updates the tabs that exist; later ones get this minimum size when refresh_tabs creates
        // them.
        for (list_item* tab : tab_list_->get_list_items()) tab->set_min_size(tab_size_.x(), tab_size_.y());
    }
    update_size();
}

void tab_widget::set_new_tab_button_shown(bool shown) {
    new_tab_button_shown_ = shown;
    update_size();
}

void tab_widget::set_combo_shown(bool shown) {
    combo_shown_ = shown;
    update_size();
}

void tab_widget::set_fit_to_tabs(bool fit) {
    fit_to_tabs_ = fit;
    update_size();
}

void tab_widget::set_tabs_editable(bool editable) {
    // Stored as well as passed on, because the list may not be built yet; build_tab_bar then picks
    // the value up.
    tabs_editable_ = editable;
    if (tab_list_ != nullptr) tab_list_->set_editable(editable);
}

void tab_widget::set_pages_under_tabs(bool on) {
    pages_under_tabs_ = on;
    update_size();
}

void tab_widget::set_tab_contextual_menu(std::shared_ptr<contextual_menu> menu) {
    tab_contextual_menu_ = std::move(menu);
    if (tab_list_ != nullptr) tab_list_->set_entry_contextual_menu(tab_contextual_menu_);
}

// ---- Events ------------------------------------------------------------------------------------------

void tab_widget::on_scroll_left_button(const event& e) {
    if (e.event_type == event_kind::clicked) scroll_tabs_left();
}

void tab_widget::on_scroll_right_button(const event& e) {
    if (e.event_type == event_kind::clicked) scroll_tabs_right();
}

void tab_widget::on_new_tab_button(const event& e) {
    if (e.event_type != event_kind::clicked) return;
    send_event(make_event(event_kind::clicked));
}

// Translates events of the inner list into events of the tab widget. The caller id is read as the
// page index and must name an existing page, except for a reorder, which is passed on without that
// check.
void tab_widget::on_tab_list_event(const event& e) {
    const int d = e.caller_id;
    const bool valid = d >= 0 && d < page_count() && pages_[static_cast<std::size_t>(d)] != nullptr;
    switch (e.event_type) {
        case event_kind::selection_changed: {
            if (!valid) return;
            kglui_interface* ui = kglui_interface::instance();
            if (ui->mouse_button_ == mouse_button_right) {
                // A right click (for the tab's menu) does not switch pages.
                select_tab_of(current_tab_id_);
            } else {
                set_current_tab(d);
            }
            event out = e;
            out.type = item_type_tab_widget;
            out.id = id_;
            out.string_id = string_id_;
            // The value is the page now current, while the caller string id names the tab that was
            // clicked. After a right click on tab 3 with page 1 current, they are 1 and "3".
            set_int_value(out, current_tab_id_);
            out.caller_id = current_page_ != nullptr ? current_page_->get_id() : invalid_id;
            out.caller_string_id = std::to_string(d);
            send_event(std::move(out));
            return;
        }
        case event_kind::text_edited: {
            if (!valid) return;
            widget* page = pages_[static_cast<std::size_t>(d)];
            // The page's label is the source for the tab and the drop-down entry, so the edit is
            // stored there; the next refresh carries it to both.
            page->set_label(e.s_value);
            event out = make_event(event_kind::text_edited, d);
            out.caller_id = page->get_id();
            out.s_value = e.s_value;
            out.s_data = e.s_data;
            send_event(std::move(out));
            select_tab_of(current_tab_id_);
            return;
        }
        case event_kind::reordered: {
            // A new event: the sender type stays 0.
            event out;
            out.id = id_;
            out.string_id = string_id_;
            out.event_type = event_kind::reordered;
            // The move is only reported: pages_ is not reordered here. Of the lists, the last
            // l_value and the first id are passed on, with -1 when there is no id.
            out.a_data = e.a_data;
            out.c_data = e.c_data;
            if (!e.l_value.empty()) out.l_value.push_back(e.l_value.back());
            out.l_value_ids.push_back(e.l_value_ids.empty() ? -1 : e.l_value_ids.front());
            send_event(std::move(out));
            return;
        }
        case event_kind::clicked: {
            if (!valid) return;
            // Toggles the state: a docked page is set floating and a floating one docked. The page
            // stays in pages_ either way, so its id can still be read for the event.
            set_page_floating(d, is_page_docked(d));
            event out = make_event(event_kind::clicked, d);
            out.caller_id = pages_[static_cast<std::size_t>(d)]->get_id();
            send_event(std::move(out));
            return;
        }
        default:
            return;
    }
}

void tab_widget::on_combo_event(const event& e) {
    if (e.event_type != event_kind::selection_changed) return;
    const int index = e.i_value;
    if (get_page(index) == nullptr) return;
    // Same path as a click on a tab, so choosing the page already current can fold or unfold it.
    // The event goes out afterwards, with the resulting index.
    set_current_tab(index);
    event out = make_event(event_kind::selection_changed, current_tab_id_);
    send_event(std::move(out));
}

void tab_widget::on_floating_page_event(const event& e) {
    // Everything but closing is forwarded unchanged, still with the page as sender.
    if (e.event_type != event_kind::closed) {
        send_event(e);
        return;
    }
    int index = -1;
    // The string id should hold the index written by set_page_floating or forget_page. If it does
    // not parse or names no page, the event is reported to the assert handler and dropped.
    if (!parse_page_index(e.string_id, index) || get_page(index) == nullptr) {
        assert_handler(false, "index >= 0 && index < pages_.size()", source_name, __LINE__,
                       "tab_widget::on_floating_page_event : the closed page names no page of the tab widget");
        return;
    }
    widget* page = pages_[static_cast<std::size_t>(index)];
    // Closing a floating page docks it again instead of destroying it, which is why the pointer
    // can still be used for the event below.
    set_page_floating(index, false);
    event out = make_event(event_kind::closed, index);
    out.caller_string_id = page->get_string_id();
    out.caller_id = page->get_id();
    send_event(std::move(out));
}

void tab_widget::apply_event(const event& e) {
    // Events addressed to another id are ignored.
    if (e.id != id_) return;
    // The tab widget's own page events (an integer value naming a page) are
    // not the container's title or close events of the same types.
    const bool names_page = e.value_type == event_value_int && get_page(e.i_value) != nullptr;
    if (!(names_page && (e.event_type == event_kind::text_edited || e.event_type == event_kind::closed))) {
        container::apply_event(e);
    }
    if (!names_page) return;
    if (e.event_type == event_kind::selection_changed) {
        set_current_tab(e.i_value);
    } else if (e.event_type == event_kind::text_edited) {
        pages_[static_cast<std::size_t>(e.i_value)]->set_label(e.s_value);
    }
}

// ---- Screenshots ------------------------------------------------------------------------------------------

void tab_widget::save_screenshot(const std::string& path_prefix) {
    // The given prefix is kept as it is, path included; only labels are cleaned. "out/a" with the
    // label "Main view" and a page "Log 1" gives "out/a_Main_view_Log_1".
    const std::string prefix = path_prefix + "_" + file_name_part(label_);
    const int saved = current_tab_id_;
    // A copy is walked, because switching pages runs layout and other code between the captures.
    const std::vector<widget*> pages = pages_;
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        if (pages[static_cast<std::size_t>(i)] == nullptr) continue;
        // A page already current is left as it is (a second call would fold
        // it when pages sit under their tabs).
        if (i != current_tab_id_) set_current_tab(i);
        container::save_screenshot(prefix + "_" + file_name_part(pages[static_cast<std::size_t>(i)]->get_label()));
    }
    // Returns to the page shown before. If none was current, the saved -1 names no page and the
    // last one captured stays current.
    if (saved != current_tab_id_) set_current_tab(saved);
    update_size();
}

}  // namespace kesh::kglui
