#pragma once

// The toolkit's tab widget (type 10): a container that shows one of several
// pages under a tab bar.
//
// Every page is a `widget`. The tab bar is made of other toolkit widgets: a
// `list` whose entries are the tabs (inside a clipping viewport), buttons
// that scroll the tab row left and right, a new-tab button and a `combo`
// that lists the pages. A page can be taken out of the tab widget into a
// floating top container of the interface, and docked back, by clicking the
// pin on its tab or by closing the floating window. The tab widget re-sends
// the events of its tabs, its combo and its floating pages as its own.
//
// Ownership: docked pages are children and die with the tab widget; a
// floating page is a top container of the interface, which owns it. When the
// tab widget goes while pages float, those pages stay open but are cut loose:
// their event callback and owner no longer lead to it.

#include <memory>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/container.h"

namespace kesh::kglui {

class button;
class combo;
class contextual_menu;
class list;
class list_item;
class widget;

// Tab bar modes (`tab_bar_mode_`).
inline constexpr int tab_bar_one_row = 0;
inline constexpr int tab_bar_wrapped = 1;

class tab_widget : public container {
public:
    // The container's arguments; margin and spacing 0; the first layout
    // builds the tab bar.
    tab_widget(const std::string& name, int id, bool visible, bool bar_visible, bool fixed,
               const vector2i& position = vector2i{0, 0}, bool tabs_reorderable = false);
    // Cuts floating pages loose (callback and owner), then the container
    // part deletes the docked pages and the tab bar.
    ~tab_widget() override;

    int get_type() const override { return item_type_tab_widget; }
    void read_state(std::istream& in) override;                     // tab_widget_state_impl.cpp
    void write_state(std::ostream& out) const override;             // tab_widget_state_impl.cpp
    // The pages in page order, floating ones included (tab_widget_state_impl.cpp).
    void write_children_state(std::ostream& out) const override;
    // One picture per page, each page made current in turn.
    void save_screenshot(const std::string& path_prefix) override;
    // The container's handling, then selection_changed (current page) and
    // text_edited (page label) with an integer value naming a page.
    void apply_event(const event& e) override;
    void arrange_items() override;
    // remove_all_tabs; the tab bar stays.
    void remove_all_items(bool update) override;
    // Only widgets become pages; any other item is refused and stays the
    // caller's (see take_item).
    void add_item(item* child) override;
    void add_items(const std::vector<item*>& children) override;
    // A page taken out (or deleted) leaves the page list too; the tab bar
    // cannot be removed.
    void remove_item(item* child, bool destroy) override;
    void remove_items(const std::vector<item*>& children, bool destroy) override;
    void remove_items_range(int first, int count) override;

    // ---- Pages ------------------------------------------------------------------

    // add_item that tells whether the item was taken: true when it became a
    // page (the tab widget owns it now), false when it was refused (null or
    // not a widget) and still belongs to the caller.
    bool take_item(item* child);
    // Appends a page: no title bar, fixed, hidden, owned by the tab widget.
    // The first page becomes current. False for null, a page already listed
    // here, or the tab widget itself or one of its ancestors.
    bool add_page(widget* page);
    // Shows the page at the index and hides the others; nothing out of range.
    void set_current_tab(int index);
    // Floats a docked page into a top container of the interface, or docks a
    // floating one back; nothing out of range.
    void set_page_floating(int index, bool floating);
    // Deletes every page, docked or floating; no current page afterwards.
    void remove_all_tabs();

    // Drops a page from the page list: the later pages move down one index
    // (floating ones get their new index as string id) and a removed current
    // page leaves no current page. A page that is deleted calls it.
    void forget_page(const item* child);

    int get_current_tab() const { return current_tab_id_; }
    widget* get_current_page() const { return current_page_; }
    const std::vector<widget*>& get_pages() const { return pages_; }
    int page_count() const { return static_cast<int>(pages_.size()); }
    // The page at the index, or null.
    widget* get_page(int index) const;
    // Whether the page at the index lies inside the tab widget (false out of
    // range).
    bool is_page_docked(int index) const;
    bool is_page_floating(int index) const;

    // ---- Tab bar ------------------------------------------------------------------

    void build_tab_bar();
    void refresh_tabs();
    void layout_tab_bar();
    void scroll_tabs_left();
    void scroll_tabs_right();
    // The tab (list entry) whose custom id is the page index, or null.
    list_item* find_tab(int page_index) const;

    widget* get_tab_bar() const { return tab_bar_; }
    list* get_tab_list() const { return tab_list_; }
    combo* get_tab_combo() const { return tab_combo_; }
    widget* get_tab_viewport() const { return tab_viewport_; }
    button* get_scroll_left_button() const { return scroll_left_button_; }
    button* get_scroll_right_button() const { return scroll_right_button_; }
    button* get_new_tab_button() const { return new_tab_button_; }
    int get_scroll_offset() const { return scroll_offset_; }

    // Settings; each lays the widget out again.
    void set_tab_bar_mode(int mode, int tabs_per_row = -1);
    void set_tab_size(int width, int height);
    void set_new_tab_button_shown(bool shown);
    void set_combo_shown(bool shown);
    void set_fit_to_tabs(bool fit);
    void set_tabs_editable(bool editable);
    void set_pages_under_tabs(bool on);
    void set_tab_contextual_menu(std::shared_ptr<contextual_menu> menu);

    // ---- Event handlers -----------------------------------------------------------

    void on_tab_list_event(const event& e);
    void on_combo_event(const event& e);
    void on_scroll_left_button(const event& e);
    void on_scroll_right_button(const event& e);
    void on_new_tab_button(const event& e);
    void on_floating_page_event(const event& e);

    // ---- Members ----------------------------------------------------------------------

    int current_tab_id_ = -1;
    widget* current_page_ = nullptr;
    std::vector<widget*> pages_;           // tab order; docked pages are children
    widget* tab_bar_ = nullptr;            // a child, built by the first layout
    button* scroll_left_button_ = nullptr;
    button* scroll_right_button_ = nullptr;
    button* new_tab_button_ = nullptr;
    widget* tab_viewport_ = nullptr;       // clips the tab list
    list* tab_list_ = nullptr;
    combo* tab_combo_ = nullptr;
    int tab_bar_mode_ = tab_bar_one_row;
    int tabs_per_row_ = -1;
    vector2i tab_size_{default_item_width, default_item_height};
    bool new_tab_button_shown_ = false;
    bool combo_shown_ = true;
    int scroll_offset_ = 0;
    bool fit_to_tabs_ = true;
    bool tabs_editable_ = false;
    bool pages_under_tabs_ = false;
    bool tabs_reorderable_;
    std::shared_ptr<contextual_menu> tab_contextual_menu_;
    // The page labels last given to the tabs, by tab row: a tab takes its
    // page's label again only when that label changed, so that a label
    // being edited in place is not overwritten before its event arrives.
    std::vector<std::string> given_labels_;

private:
    bool is_child(const item* candidate) const;
    // Whether the floating page is still a top container of the interface.
    bool floating_page_listed(const widget* page) const;
    // The page's event with the tab widget as sender; the second form carries
    // an integer value (a page index).
    event make_event(event_kind::kind kind) const;
    event make_event(event_kind::kind kind, int value) const;
    void place_page_under_tab(widget* page, int index);
    void select_tab_of(int index);
};

}  // namespace kesh::kglui
