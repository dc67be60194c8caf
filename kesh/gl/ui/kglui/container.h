#pragma once

// The item that holds other items.
//
// A container owns an ordered list of children and keeps an index of all its
// descendants by id, so that any item below it is found with one ordered
// look-up. It also carries a window's furniture: a title bar with its
// buttons, an optional header item above the children, two scroll bars (made
// on first need), a resize grip, margins, spacing and an arrangement mode.
// Every window, panel, list, table, menu, tab page and pop-up of the toolkit
// is a container.
//
// Descendant index: every container lists, under one key per item, every
// item below it whose id is not invalid_id or whose string id is not empty.
// The key is (id, insertion order): items sharing an id are found in the
// order they entered the tree. An item keeps the key it was first indexed
// under while any index lists it, so that changing its id in the tree cannot
// leave a stale entry behind: leaving erases exactly that key everywhere.
// The header item, the scroll bars and the title editor are not indexed.
//
// Layout (container_layout_impl.cpp): every change that may move or resize
// content ends in update_size, which arranges the children, places the
// scroll bars, applies the scroll offsets, fits the title and climbs to the
// parent.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/item.h"

namespace kesh::gl {
class texture;
class texture_rectangle;
}  // namespace kesh::gl

namespace kesh::kglui {

class slider;
class button;
class combo;
class label;
class toggle;

// Arrangements of the children placed by the container (`arrangement_`).
inline constexpr int arrangement_vertical = 0;
inline constexpr int arrangement_horizontal = 1;
inline constexpr int arrangement_grid = 2;

// Scroll-bar policies.
inline constexpr int scroll_policy_automatic = 0;
inline constexpr int scroll_policy_never = 1;
inline constexpr int scroll_policy_always = 2;

// Resize-grip corners (`grip_anchor_`).
inline constexpr int grip_top_left = 2;
inline constexpr int grip_top_right = 4;
inline constexpr int grip_bottom_left = 8;
inline constexpr int grip_bottom_right = 10;

// Title-bar buttons, in the order of `button_pressed_`.
inline constexpr int bar_button_minimize = 0;
inline constexpr int bar_button_maximize = 1;
inline constexpr int bar_button_third = 2;
inline constexpr int bar_button_close = 3;
inline constexpr int bar_button_none = -1;

// Options of a hit test (container::get_item_at).
struct hit_test_flags {
    // Plain items, the header and the scroll bars are not hit; child
    // containers are still entered when `recurse` is set.
    bool containers_only = false;
    // Child containers are searched inside, not only hit as a whole.
    bool recurse = true;
    // Items whose af_ is false are passed over.
    bool af_only = false;
};

class container : public item {
public:
    // Item construction with name and id; closable and minimizable unless
    // fixed; colours white with auto colours off; then set_visible(visible);
    // the background is the interface's draw colour with alpha 0.25.
    container(const std::string& name, int id, bool visible, bool bar_visible, bool fixed,
              const vector2i& position = vector2i{0, 0});
    container(const container&) = delete;
    container& operator=(const container&) = delete;

    // Deletes the children, unlinks the scroll bars, the header and the title
    // editor, and makes the interface forget the scroll bars.
    ~container() override;

    // ---- Versions of item operations ---------------------------------------

    int get_kind() const override;  // item_kind_container
    // A bare container reports "Call to unimplemented function" and answers 0.
    int get_type() const override;
    // The bar size while minimized.
    vector2i get_size() const override;
    void update_size() override;
    // The title fitted between the bar buttons.
    void update_display_label() override;
    // Also: a shown top container comes to the front, focused and restored;
    // a hidden one has its opacity set to 0.
    void set_visible(bool visible) override;
    void save_screenshot(const std::string& path_prefix) override;  // container_draw_impl.cpp
    // Reading destroys the children and builds them again from the text
    // (unless they are parts, see children_are_parts_).
    void read_state(std::istream& in) override;                     // container_state_impl.cpp
    void write_state(std::ostream& out) const override;             // container_state_impl.cpp
    void init_draw() override;
    void on_draw(const vector2i& position, float opacity) override;  // container_draw_impl.cpp
    void update_geometry(const vector2i& position, float opacity) override;
    bool on_key(int key, int* key_action) override;                  // container_events_impl.cpp
    bool on_mouse(const item_mouse_event& record) override;          // container_mouse_impl.cpp
    void on_mouse_over(const vector2i& local_point) override;        // container_mouse_impl.cpp
    void on_mouse_out() override;                                    // container_mouse_impl.cpp
    void on_focus_lost(item* new_focus) override;
    void apply_event(const event& e) override;                       // container_events_impl.cpp

    // ---- Container operations, in the order the container classes share ----

    // Unless `force` is clear and a string id is already set: takes the text;
    // with `recursive`, child containers get the call and plain children the
    // text (when `force` or their string id is empty).
    virtual void set_str_id_recursive(const std::string& string_id, bool recursive, bool force);
    // zoomable_ for the container and its whole subtree. The second argument
    // is passed on unchanged.
    virtual void set_use_ui_scale(bool zoomable, bool option = false);
    virtual void show();
    virtual void hide();
    virtual void minimize();
    virtual void restore();
    // bar_size_ when the bar is shown, else (0, 0).
    virtual vector2i get_bar_size() const;
    virtual void set_bar_height(int height);
    virtual void set_icon_size(int size);
    // The container itself when its id matches (whatever its type), then
    // every index entry with the id whose type matches (0: any).
    virtual std::vector<item*> find_items(int id, int type);
    // The container when of the type (or 0), then depth first in child order.
    virtual std::vector<item*> find_items_of_type(int type);
    virtual std::vector<item*> get_items() const;
    // The container itself when id and string id match, else the first index
    // entry with both and a matching type. Finds items with invalid_id and a
    // string id.
    virtual item* find_item(int id, const std::string& string_id, int type);
    // The container itself when its id matches, else the first index entry
    // with the id and a matching type; null for invalid_id.
    virtual item* find_item(int id, int type);
    // The item under a point local to the container (container_layout_impl.cpp).
    virtual item* get_item_at(const vector2i& local_point, const hit_test_flags& flags);
    virtual item* get_item(int index) const;
    // The child when its type is `type` (0: any); a child of another type is
    // reported by the interface and not returned.
    virtual item* get_item(int index, int type) const;
    virtual item* find_item_of_type(int type);
    // The container, a scroll bar, inside the header, a child or inside one.
    virtual bool contains(const item* candidate) const;
    virtual void set_items_enabled(bool enabled);
    virtual void set_items_visible(bool visible);

    // Typed value access by id (see container_impl.cpp for the rules).
    virtual double get_slider_value(int id);
    virtual vector2d get_slider_2d_value(int id);
    virtual bool get_toggle_value(int id);
    virtual int get_combo_selection(int id);
    virtual bool set_slider_value(int id, double value, bool direct);
    virtual bool set_slider_ltc_value(int id, double value, bool direct);
    virtual bool set_slider_2d_value(int id, const vector2d& value, bool direct);
    virtual bool set_toggle_value(int id, bool value, bool direct);
    virtual bool set_type_40_value(int id, bool value, bool direct);
    virtual bool set_combo_selection(int id, int index, bool direct);
    virtual bool set_combo_selection_by_entry_id(int id, int entry_id, bool direct);
    virtual bool set_item_label(int id, const std::string& text, bool direct);

    virtual void set_margin(int margin);
    virtual void set_spacing(int spacing);
    // Content size, scroll bars, header, then align_items.
    virtual void arrange_items();
    // Positions of the children by their placement.
    virtual void align_items();
    virtual void container_draw(const vector2i& position, float opacity);  // container_draw_impl.cpp
    virtual void draw_items(const vector2i& position, float opacity);      // container_draw_impl.cpp
    // Deletes every child; update_size only when `update`.
    virtual void remove_all_items(bool update);
    // Appended when the index is negative or not below the child count.
    virtual void insert_item(int index, item* child);
    virtual void add_item(item* child);
    virtual void add_items(const std::vector<item*>& children);
    virtual void remove_item(item* child, bool destroy);
    virtual void remove_items_at(const std::vector<int>& indices, bool destroy);
    virtual void remove_items(const std::vector<item*>& children, bool destroy);
    virtual void remove_item_at(int index, bool destroy);
    // Deletes `count` children from `first` (cut to those available);
    // nothing for a negative first or count.
    virtual void remove_items_range(int first, int count);
    virtual void set_header_item(std::shared_ptr<container> header);
    // The children's state elements, one "<ii>" group each, in child order
    // (container_state_impl.cpp).
    virtual void write_children_state(std::ostream& out) const;

    // Windows of the interface's window stack: whether the window is still
    // open and whether it dims what lies behind it. A message box answers
    // its own flags; any other container is open and does not dim.
    virtual bool is_window_open() const { return true; }
    virtual bool dims_background() const { return false; }

    // ---- Non-virtual operations ---------------------------------------------

    // The descendant index.
    void register_in_index(item* candidate);
    void register_in_ancestors(item* candidate);
    void unregister_from_index(item* candidate);
    void unregister_from_ancestors(item* candidate);
    // Entries listed, in index order (for tests and debugging).
    std::vector<item*> indexed_items() const;
    std::size_t index_size() const { return index_.size(); }

    std::shared_ptr<container> get_menu() const { return header_item_; }
    std::shared_ptr<container> get_header_item() const { return header_item_; }

    // Appends a copy made with the class's copy constructor.
    void add_copy(const button& source);
    void add_copy(const combo& source);
    void add_copy(const label& source);
    void add_copy(const slider& source);
    void add_copy(const toggle& source);

    void set_bar_visible(bool visible);
    void set_closable(bool closable, int skin_type = skin_type_close);
    void set_fixed(bool fixed) { fixed_ = fixed; }
    // Clearing it also restores the container.
    void set_minimizable(bool minimizable);
    void set_columns(int alignment, int option);
    void set_arrangement(int mode);
    void set_resizable(bool resizable) { resizable_ = resizable; }
    void set_scroll_policies(int horizontal, int vertical);

    // Layout pieces (container_layout_impl.cpp).
    void update_bar_size();
    void apply_scroll_offsets();
    void create_horizontal_scroll_bar();
    void create_vertical_scroll_bar();
    // Moves the vertical scroll bar (only while it is shown).
    void set_vertical_scroll(double value);
    // With a row pitch set (vertical_scroll_pitch_ > 0), puts the vertical
    // scroll on a row boundary near its value, so that the top row shows
    // whole; `from` is the value before the step, and a step that would
    // round back onto its start moves one row on instead. The end of the
    // range stays where it is (the last row shows whole there).
    void snap_vertical_scroll(double from);
    bool is_on_resize_grip(const vector2i& local_point) const;
    // Adds to the frame digest what the pointer changes in the container's
    // own drawing: the title-bar button under it, the resize grip. Hovering
    // elsewhere changes nothing it draws (container_draw_impl.cpp).
    void add_hover_look(look_hasher& h) const;
    // The title-bar button under a local point (bar_button_*), or
    // bar_button_none; the bar must be shown.
    int bar_button_at(const vector2i& local_point) const;
    bool is_on_bar(const vector2i& local_point) const;

    slider* get_horizontal_scroll_bar() const { return h_scroll_bar_.get(); }
    slider* get_vertical_scroll_bar() const { return v_scroll_bar_.get(); }
    bool is_minimized() const { return minimized_; }
    const vector2i& get_content_size() const { return content_size_; }
    int get_margin() const { return margin_; }
    int get_spacing() const { return spacing_; }

    // Reads one child element at the stream's position, creates the child
    // for its tag and hands it to add_item; answers whether the child was
    // taken (container_state_impl.cpp).
    bool read_child_state(std::istream& in);

    // Moves the container by the pointer movement since the press, snapping
    // a top container to the others (container_mouse_impl.cpp).
    void drag_move(const item_mouse_event& record);
    // Opens the in-place title editor (container_events_impl.cpp).
    void open_label_editor();
    // Ends the in-place title editing (container_events_impl.cpp).
    void on_label_editor_event(const event& e);
    // Draws the container and copies the drawn region into content_texture_
    // (container_draw_impl.cpp).
    void draw_and_cache(const vector2i& position, float opacity);

    // ---- Opaque covers (container_cover_impl.cpp) ------------------------------
    //
    // A background drawn over with opaque colours later in the same frame
    // does not show: a container leaves out of its own background the
    // largest rectangle its children promise to cover, so that such pixels
    // are filled once.

    // Left, top, right, bottom in toolkit points.
    using cover_rect = std::array<int, 4>;
    // A rectangle that drawing the container at `position` with `opacity`
    // paints with opaque colours whatever was drawn there before. False
    // when there is none it can promise: the default; containers that know
    // how they draw answer.
    virtual bool opaque_cover(const vector2i& position, float opacity, cover_rect& out) const;
    // Whether the container's own background, drawn at `position` with
    // `opacity`, will be opaque over its whole rectangle (out): a frame
    // without a title bar, skin or fade, at full opacity, shown and drawn
    // in this frame.
    bool background_covers(const vector2i& position, float opacity, cover_rect& out) const;
    // The largest rectangle the children, drawn inside the container at
    // `position` with `opacity`, promise to cover (children stacked edge to
    // edge with the same sides join), cut to `clip`; false when none.
    bool children_cover(const vector2i& position, float opacity, const cover_rect& clip, cover_rect& out) const;
    // The part of the background, drawn at `position` (top edge `top_edge`),
    // that the children drawn with `opacity` cover (container_draw_impl.cpp).
    bool background_hole(const vector2i& position, float opacity, float top_edge, cover_rect& out) const;
    // Where the children show when drawn at `position`: the rectangle less
    // the frame's edge, the title bar and the scroll bars.
    cover_rect client_rect(const vector2i& position) const;
    // One title-bar button at the running offset (container_draw_impl.cpp).
    void draw_frame_picture(int skin_type, int state, bool pressed, int offset, const vector2i& position,
                            float opacity);
    // Whether the pointer is over the title-bar button drawn `offset` pixels
    // left of the bar's end, or over the resize grip's picture: either is
    // drawn in another brightness then (container_draw_impl.cpp).
    bool pointer_on_bar_button(int offset) const;
    bool pointer_on_grip_picture() const;

    // ---- Members --------------------------------------------------------------

    // Owned children, in order. Whatever changes the list calls
    // keep_children_walked first: children may be added or removed while
    // they draw, and the drawing walks the list as it was.
    std::vector<item*> items_;
    // The walks of items_ under way (innermost first): draw_items walks the
    // list itself until it is about to change, then a copy of it.
    struct children_walk {
        const std::vector<item*>* walked = nullptr;
        std::vector<item*> kept;
        children_walk* outer = nullptr;
    };
    children_walk* children_walks_ = nullptr;
    void keep_children_walked() {
        for (children_walk* w = children_walks_; w != nullptr; w = w->outer) {
            if (w->walked != &items_) continue;
            w->kept = items_;
            w->walked = &w->kept;
        }
    }
    std::shared_ptr<container> header_item_;       // drawn above the children; not indexed
    float opacity_ = 1.0f;                         // fade of the container's drawing
    int margin_ = 2;
    vector2i bar_size_{0, default_item_height};
    // Then what drawing a child, the look comparison and a row's drawing of
    // its plain cells read of the container, the flags packed together.
    bool bar_visible_;
    bool fixed_;
    bool closable_;
    bool minimizable_;
    bool minimized_ = false;
    bool maximized_ = false;
    bool draw_frame_ = false;
    bool h_bar_shown_ = false;
    bool v_bar_shown_ = false;
    bool resizable_ = false;
    bool unclipped_hits_ = false;
    bool title_editing_ = false;
    bool grip_hovered_ = false;
    bool content_texture_valid_ = false;
    // What the children draw (as a table's cells: backgrounds, icons, texts)
    // is collected while they draw and drawn together after them (see
    // draw_batch).
    bool batch_children_drawing_ = false;
    // The children draw only inside their own rectangles (an icon, a label):
    // while every visible child lies inside the client area and toolkit
    // points are whole window pixels, the client clip would cut nothing and
    // the scissor in effect stays as it is (unless the interface's
    // draw_batch is off).
    //
    // draw_items then clips only a child that does not lie inside the client
    // area: from the first such child on, the client clip (client_clip_) is
    // the scissor rectangle, and container_draw puts the previous one back.
    bool children_stay_inside_ = false;
    // The children are a table row's cells: those that are plain draw
    // straight from their parts (table_header_cell::draw_plain) instead of
    // through the walk of the cell and its body (a table's row widget).
    bool draws_plain_cells_ = false;
    // While on_draw runs: the container and every ancestor were visible and
    // the interface shown as it began (is_visible_on_screen stops here).
    bool drawing_on_screen_ = false;
    // The frame's look comparison visits only the listed children (items_)
    // marked or moved since it last ran (see item::look_marked_).
    bool tracks_child_looks_ = false;
    std::array<bool, 4> button_pressed_{false, false, false, false};  // minimize, maximize, third, close
    bool client_clip_applied_ = false;  // whether draw_items made client_clip_ the scissor rectangle
    std::unique_ptr<slider> h_scroll_bar_;
    std::unique_ptr<slider> v_scroll_bar_;
    std::unique_ptr<container> label_editor_w_;    // the title editor
    vector2i content_size_{0, 0};
    vector2i icon_size_{16, 16};
    int spacing_ = 2;
    // The client clip for draw_items while children that stay inside are
    // drawn under the scissor rectangle in effect (window pixels; unset
    // otherwise).
    std::optional<std::array<int, 4>> client_clip_;
    std::shared_ptr<gl::texture> bar_icon_;
    colour4d background_colour_{1.0, 1.0, 1.0, 0.25};
    // The content is at least this large, whatever the children span: a
    // container that holds widgets only for the part of its content in view
    // (a table's windowed rows) sizes its scroll bars by the whole of it.
    vector2i content_extent_{0, 0};
    // Pixels from one row's top to the next for wheel and track scrolls (a
    // table's cell rows); 0 leaves the scroll where the step puts it.
    int vertical_scroll_pitch_ = 0;
    skin_type close_skin_type_ = skin_type_close;
    bool maximize_button_ = false;
    bool third_button_ = false;
    bool ms_option_ = false;
    bool resizing_ = false;
    bool dragging_ = false;
    std::optional<vector2i> old_pos_;
    std::optional<vector2i> old_size_;
    std::optional<vector2i> old_container_size_;
    int h_scroll_policy_ = scroll_policy_automatic;
    int v_scroll_policy_ = scroll_policy_automatic;
    // The children are parts of a composite widget that points at them (a
    // table's frames and cells, a tab bar, a menu's entries): a state read
    // takes the container's own values and leaves the children in place.
    bool children_are_parts_ = false;
    int arrangement_ = arrangement_vertical;
    int stack_alignment_ = 0;                      // 0 centre, 1 left, 2 right
    int stack_option_ = 1;
    int grip_anchor_ = grip_bottom_right;
    std::unique_ptr<gl::texture_rectangle> content_texture_;
    bool title_editable_ = false;
    gl::gl_vertex_array<gl::vertex_c4f_v2f> frame_vertices_;
    std::map<item::index_key, item*> index_;       // the descendant index

    // Whether `candidate` is this container or holds it: one of its
    // ancestors, or the tab widget of a floating page on the way up (whose
    // state holds the page though the page has no parent), or one of that
    // tab widget's holders in turn. Such a candidate is refused as a child.
    bool is_self_or_ancestor(const item* candidate) const;

private:
    // Takes a child out of the tree: unregisters it everywhere, clears its
    // parent, deletes it when asked. Does not touch items_.
    void detach_child(item* child, bool destroy);
};

}  // namespace kesh::kglui
