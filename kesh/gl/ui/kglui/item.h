#pragma once

// The base class of every widget of the toolkit.
//
// An item carries an id and a string id, a label and the shortened label it
// displays, a position, a size with its limits, a skin type, a placement mode,
// flags (enabled, visible, hovered, focused, drop highlight, ...), colours, a
// font, a tooltip, an optional picture and contextual menu, its own keyboard
// shortcuts, the function object that receives its events and the per-part
// vertex ranges it draws with.
//
// Items are made with new and handed to a container, which owns them from
// then on (container.h); others refer to an item through an item_handle,
// which reads null once the item's destruction has begun (item_handle.h).
// Everything runs on the UI thread.
//
// The data members are public: the container lays its children out through
// them, the interface reads and writes them while it dispatches input and
// draws, and the widget classes build on them.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kesh/font/font_manager.h"  // font_key, cached_text
#include "kesh/gl/gl_vertex.h"       // draw_range
#include "kesh/gl/ui/kglui/event.h"
#include "kesh/gl/ui/kglui/item_handle.h"
#include "kesh/gl/ui/kglui/kglui_program.h"  // colour4d
#include "kesh/gl/ui/kglui/mouse_data.h"
#include "kesh/gl/ui/kglui/shortcut.h"
#include "kesh/gl/ui/kglui/skin_types.h"
#include "kesh/math/vector.h"

namespace kesh::gl {
class texture;
}

namespace kesh::kglui {

class container;
class contextual_menu;
class look_hasher;

using vector2i = math::vector2i;
using vector2d = math::vector2d;
using gl::draw_range;

// get_kind answers.
inline constexpr int item_kind_item = 1;
inline constexpr int item_kind_container = 2;

// get_type answers of the toolkit's classes (0 means "any type" in look-ups).
inline constexpr int item_type_any = 0;
inline constexpr int item_type_button = 2;
inline constexpr int item_type_toggle = 3;
inline constexpr int item_type_slider = 4;
inline constexpr int item_type_slider_ltc = 5;
inline constexpr int item_type_pan_zoom_slider = 7;
inline constexpr int item_type_widget = 9;
inline constexpr int item_type_tab_widget = 10;
inline constexpr int item_type_combo = 12;
inline constexpr int item_type_list = 13;
inline constexpr int item_type_list_item = 14;
inline constexpr int item_type_slider_2d = 15;
inline constexpr int item_type_widget_gl = 17;
inline constexpr int item_type_color_picker = 18;
inline constexpr int item_type_message_box = 20;
inline constexpr int item_type_label = 21;
inline constexpr int item_type_line = 22;
inline constexpr int item_type_menu = 24;
inline constexpr int item_type_sub_menu_toggle = 25;
inline constexpr int item_type_contextual_menu = 26;
inline constexpr int item_type_menu_button = 28;
inline constexpr int item_type_icon = 29;
inline constexpr int item_type_menu_toggle = 30;
inline constexpr int item_type_time_bar = 34;
inline constexpr int item_type_37 = 37;  // tested by some look-ups; no class reports it
inline constexpr int item_type_popup_widget = 39;
inline constexpr int item_type_40 = 40;  // tested by set_type_40_value; no class reports it
inline constexpr int item_type_table = 41;
inline constexpr int item_type_table_header_cell = 49;

// The toolkit's default item size.
inline constexpr int default_item_width = 120;
inline constexpr int default_item_height = 16;

// Placement modes of an item in its parent (`placement_`).
inline constexpr int placement_free = 0;      // own position
inline constexpr int placement_arranged = 1;  // placed by the parent's arrangement
inline constexpr int placement_top_left = 2;
inline constexpr int placement_top_centre = 3;
inline constexpr int placement_top_right = 4;
inline constexpr int placement_middle_left = 5;
inline constexpr int placement_centre = 6;
inline constexpr int placement_middle_right = 7;
inline constexpr int placement_bottom_left = 8;
inline constexpr int placement_bottom_centre = 9;
inline constexpr int placement_bottom_right = 10;

// The text the label shortening appends.
inline constexpr const char* ellipsis_text = "...";

class item;

// The callback `item::guarded` makes: it runs the handler only while its
// owner exists. A queued event whose callback is one of these is delivered
// as long as the owner exists, even when the item that posted it went
// meanwhile (an editor closed by the event before it, whose last edit still
// belongs to its owner). The event queue recognises it by its type.
struct owned_callback {
    item_handle owner;
    event_callback handler;
    void operator()(const event& e) const {
        if (owner && handler) handler(e);
    }
};

class item {
public:
    // `name` becomes the label and the display label. An id of -1 is
    // reported ("id_ != -1") and kept.
    item(const std::string& name, int id);
    // Copies every member but the parent link (the copy starts without a
    // parent) and the handles' life token (handles on the source do not
    // see the copy); the initialised flag is copied; the copy shares the
    // picture and the contextual menu. The copy is in no container's index
    // until it is added to one.
    item(const item& other) = default;
    item& operator=(const item&) = delete;

    // ---- Virtual operations, in the order every widget shares ------------

    // Ends the item's life if delete has not done so already, then passes
    // the focus on, leaves the interface's lists and the parent (see
    // item_impl.cpp).
    virtual ~item();
    // `delete` on an item: ends its life before any destructor runs (see
    // item_handle.h), then destroys it and frees its memory.
    static void operator delete(item* doomed, std::destroying_delete_t);
    // The global allocation, and the release of an item whose constructor
    // threw (never constructed, so never destroyed), paired with the
    // destroying delete above.
    static void* operator new(std::size_t size);
    static void operator delete(void* storage);
    virtual int get_kind() const;  // item_kind_item
    virtual int get_type() const = 0;
    // Newlines become blanks; a changed label resizes the item (auto-resize)
    // or refits the display label; with label_as_tooltip_ the tooltip follows.
    virtual void set_label(const std::string& text);
    virtual void set_text_alignment(int horizontal, int vertical);
    virtual vector2i get_size() const;
    virtual int get_width() const;
    virtual int get_height() const;
    virtual vector2i get_min_size() const;
    virtual vector2i get_max_size() const;
    // Clamped to the limits (the maximum wins over the minimum); ends
    // automatic sizing; then update_size.
    virtual void set_size(int width, int height);
    virtual void set_size(const vector2i& size);
    virtual void set_width(int width);
    virtual void set_height(int height);
    virtual void set_min_size(int width, int height);
    virtual void set_min_size(const vector2i& size);
    virtual void set_min_width(int width);
    virtual void set_min_height(int height);
    virtual void set_max_size(int width, int height);
    virtual void set_max_size(const vector2i& size);
    virtual void set_max_width(int width);
    virtual void set_max_height(int height);
    virtual bool get_auto_resize() const;
    virtual void set_auto_resize(bool on);
    // Text-sized items: width = label width + 8, height = line height × 1.25;
    // then the display label and the parent's update_size.
    virtual void update_size();
    virtual void lock_size_update();
    virtual void unlock_size_update(bool update);
    // The label fitted into width − 8 with "...".
    virtual void update_display_label();
    virtual void set_enabled(bool enabled);
    // Stamps the time and asks the parent to lay out again, on a change only.
    virtual void set_visible(bool visible);
    // Plain items take no screenshot.
    virtual void save_screenshot(const std::string& path_prefix);
    virtual bool accepts_drop(const drag_record& payload, const vector2i& local_point);
    virtual void set_tooltip(const std::string& text);
    virtual std::string get_tooltip() const;
    // picture_ becomes a clone of the texture (sharing the GL texture); null
    // releases it.
    virtual void set_picture(const gl::texture* picture);
    virtual gl::texture* get_picture() const;
    virtual void set_contextual_menu(std::shared_ptr<contextual_menu> menu);
    virtual void reset_contextual_menu();
    virtual void set_af(bool af);
    // 0 <= x < width and 0 <= y < height.
    virtual bool contains_point(const vector2i& local_point) const;
    // init_draw once, update_geometry, on_draw, then the frame stamp.
    virtual void draw(const vector2i& position, float opacity);
    // The class's state element (tag text). A reader that meets another
    // first token leaves the stream where it was and changes nothing.
    virtual void read_state(std::istream& in);
    virtual void write_state(std::ostream& out) const;
    virtual void init_draw();
    virtual void on_draw(const vector2i& position, float opacity);
    // Empties the draw ranges; every override calls it first.
    virtual void update_geometry(const vector2i& position, float opacity);
    // Adds to the frame digest the state of the class that its drawing shows
    // beyond the item's own fields (kglui_interface::frame_needed): what
    // changes it must change the digest. Nothing by default.
    virtual void add_look(look_hasher& h) const;
    // Leaves the old parent (without being deleted), then records the new one.
    virtual void set_parent(container* parent);
    virtual void set_skin_type(int skin_type);
    // Own shortcuts, then Copy/Paste when copy_paste_enabled_. `key_action`
    // points at the process-wide current key action (1, 2 or 3).
    virtual bool on_key(int key, int* key_action);
    virtual bool on_char(unsigned char character);
    virtual bool on_mouse(const item_mouse_event& record);
    virtual void on_mouse_over(const vector2i& local_point);
    virtual void on_mouse_out();
    // focused_ = (focused == this); passed to the parent, whose answer is
    // returned; a parentless item answers whether it is the focused item.
    virtual bool on_focus_gained(item* focused);
    virtual void on_focus_lost(item* new_focus);
    virtual void on_drag_over(const drag_record& payload, const vector2i& local_point);
    virtual void on_drag_leave();
    virtual void on_drop(const drag_record& payload, const vector2i& local_point);
    // Takes the value of a replayed event addressed to the item; nothing here.
    virtual void apply_event(const event& e);

    // ---- Non-virtual operations -------------------------------------------

    const std::string& get_label() const { return label_; }
    const std::string& get_display_label() const { return display_label_; }
    int get_id() const { return id_; }
    // Changes the id; an item already in a container's index stays listed
    // under the key it was indexed with until it leaves the tree.
    void set_id(int id) { id_ = id; }
    const std::string& get_string_id() const { return string_id_; }
    void set_string_id(const std::string& string_id) { string_id_ = string_id; }
    container* get_parent() const { return parent_; }
    bool is_enabled() const { return enabled_flag_; }
    bool is_visible() const { return visible_; }
    bool is_focused() const { return focused_; }
    bool is_hovered() const { return hovered_; }
    int get_skin_type() const { return skin_type_; }
    int get_placement() const { return placement_; }
    void set_placement(int placement) { placement_ = placement; }
    const vector2i& get_position() const { return position_; }
    const font_key& get_font() const { return font_; }
    void set_font(const font_key& font) { font_ = font; }

    // position_ = (x, y), placement free; nothing is laid out.
    void set_position(int x, int y);
    void set_position(const vector2i& position) { set_position(position.x(), position.y()); }
    // colour_ and second_colour_; clears auto_colours_.
    void set_colours(const colour4d& first, const colour4d& second);
    // Skin types 1, 15 and 46 show the label and keep the size; any other
    // hides the label and takes the size of its skin picture (state 1).
    void apply_skin_type(int skin_type);
    // The top of the parent chain when it is a container, else null.
    container* get_root_container() const;
    // Top-left corner in toolkit coordinates: position_ + display_offset_ of
    // the item and of every ancestor.
    vector2i get_absolute_position() const;
    std::shared_ptr<contextual_menu> get_contextual_menu() const { return contextual_menu_; }
    // Appends a range to geometry part `part` (grown as needed); a negative
    // part changes nothing.
    void set_draw_ranges(int part, const draw_range& range);
    // A copy of part `part`; empty when out of range.
    std::vector<draw_range> get_draw_ranges(int part) const;
    // The item and every ancestor visible, and the interface visible.
    bool is_visible_on_screen() const;
    // picture_ becomes a clone of the texture, or a new empty 2D texture when
    // there is none; with `resize` the item takes the picture's size
    // (width and height divided by the scale of a scaled 2D texture).
    void set_picture(const gl::texture* picture, bool resize);

    // Completes an event of this item (name, string id, key modifiers) and
    // queues it with the interface, with the item's own callback when set.
    // The queue drops the callback when the item is gone by the time the
    // event is delivered.
    void send_event(event e);

    // A handle on this item (see item_handle.h).
    item_handle handle() const { return item_handle(this); }

    // Callbacks that act on this item. A callback that captures this item
    // (this, or a pointer to it), whoever holds it (the item, one of its
    // parts, a pop-up, a page let go), is made with one of these: it does
    // nothing once this item is gone, and nobody has to clear it. The two
    // differ only in what becomes of a queued event whose poster went
    // before the queue ran:
    //  - connected: it is dropped with its poster, as any item's callback
    //    is. For parts whose events name the part or its place (a table's
    //    cells, headers and separators, a scroll bar). For callbacks of any
    //    signature.
    //  - guarded: it is delivered while this item exists; the callback
    //    belongs to this item, whoever posted the event (an editor closed by
    //    the event before it still hands its last edit to its owner).
    template <typename Handler>
    auto connected(Handler handler) const {
        return [owner = handle(), handler = std::move(handler)](const auto&... arguments) {
            if (owner) handler(arguments...);
        };
    }
    event_callback guarded(event_callback handler) const { return owned_callback{handle(), std::move(handler)}; }
    // guarded for a handler of the item's own class: (this->*handler)(e).
    template <typename Self>
    event_callback guarded(void (Self::*handler)(const event&)) {
        Self* self = static_cast<Self*>(this);
        return guarded([self, handler](const event& e) { (self->*handler)(e); });
    }
    // Sends the item's standard event of a kind: type, id, string id, label
    // as s_value, width and height as a_data and b_data.
    void notify(event_kind::kind kind);

    // The key this item is listed under in the containers' id indexes while
    // it is indexed anywhere (see container.h).
    struct index_key {
        int id = invalid_id;
        std::uint64_t order = 0;  // insertion order among items with equal ids
        bool operator<(const index_key& o) const { return id != o.id ? id < o.id : order < o.order; }
        bool operator==(const index_key& o) const = default;
    };

    // ---- Members --------------------------------------------------------------

    // The parent link: a plain pointer, except that a copy of the item does
    // not take it over (the copy starts without a parent).
    class parent_link {
    public:
        parent_link() = default;
        parent_link(container* parent) : parent_(parent) {}
        parent_link(const parent_link&) {}
        parent_link& operator=(const parent_link& other) = default;
        parent_link& operator=(container* parent) {
            parent_ = parent;
            return *this;
        }
        operator container*() const { return parent_; }
        container* operator->() const { return parent_; }

    private:
        container* parent_ = nullptr;
    };

    // What drawing and the look comparison read of every child they walk
    // over comes first, together: a walk touches few cache lines per item.
    bool initialised_ = false;        // set by draw before the first init_draw
    bool enabled_flag_ = true;
    bool visible_ = true;
    bool static_geometry_ = false;
    bool geometry_dirty_ = true;
    bool changed_ = false;            // raised by setters that change the look; a table clears it
    // A table's default cell or its body as the cell's layout left them
    // (table_header_cell::flat_layout_applies): the size it reports is
    // size_, the pointer lights nothing of it beyond what was last compared
    // (no bar, no grip), and its only children are listed ones (no scroll
    // bar, header or title editor). The look comparison reads no more of it.
    bool flat_parts_ = false;
    // What the item draws, its children's drawing with it, lies inside its
    // rectangle wherever toolkit points are whole window pixels (a table's
    // row: its background and the cells it clips): the rectangle recorded
    // for it and drawn again when it changes takes no margin, so a change
    // of it draws none of its neighbours.
    bool draws_inside_ = false;
    parent_link parent_;              // not owned
    vector2i position_{0, 0};
    vector2i display_offset_{0, 0};   // scroll offset set by the parent
    vector2i size_{default_item_width, default_item_height};
    std::uint64_t frame_stamp_ = 0;   // the interface's frame number of the last draw
    // Frames on demand: the digest of the item's own look and its rectangle
    // in window pixels (left, top, right, bottom) when the interface last
    // compared them (kglui_interface::frame_needed).
    std::uint64_t look_digest_ = 0;
    std::array<int, 4> look_rect_{0, 0, 0, 0};
    // The digest of what the pointer lights of a container itself (its bar's
    // buttons, its grip), compared apart from its own look: a change of it
    // alone draws only those parts again.
    std::uint64_t hover_digest_ = 0;
    // The digest of the item's look but its texts at that comparison (0
    // while it draws nothing).
    std::uint64_t look_rest_digest_ = 0;
    bool look_visible_ = false;  // visible_ at that comparison
    // Below a container that tracks its children's looks
    // (container::tracks_child_looks_), the comparison visits only the
    // children that were marked since it last ran, or that moved, resized,
    // showed or hid: the item marked (look_changed) is compared with
    // everything below it, and the items on the way down to it are compared
    // too, except those that do not track their children's looks themselves
    // and lie below one that does (a table's cell on the way to its marked
    // text): marked or not, they are taken as they are recorded. Whatever
    // writes to such an item other than through its position, size and
    // visibility marks it.
    bool look_marked_ = false;
    bool look_marked_own_ = false;    // own_look_changed
    bool look_text_marked_ = false;   // text_look_changed
    bool look_marked_below_ = false;  // something below it is marked
    bool zoomable_ = true;            // lives in the zoomed toolkit space
    bool show_label_ = true;
    bool auto_colours_ = true;
    bool default_text_colour_ = true;
    bool focused_ = false;
    bool pressed_ = false;            // held down by the pointer (widgets)
    bool drop_highlight_ = false;
    int skin_type_ = skin_type_button;
    vector2i label_size_{0, 0};       // display label width, line height
    std::array<int, 2> text_alignment_{0, 0};  // horizontal 0 centre 1 left 2 right; vertical 0 centre 1 bottom 2 top
    // Then what a table's layout pass reads of every cell in view (beside
    // changed_), and what drawing and the look comparison read of an item
    // they draw or compare.
    event_callback event_callback_;
    colour4d text_colour_{0.0, 0.0, 0.0, 1.0};
    font_key font_;
    std::shared_ptr<gl::texture> picture_;
    std::string label_;
    std::string display_label_;
    colour4d colour_{1.0, 1.0, 1.0, 1.0};
    colour4d second_colour_{1.0, 1.0, 1.0, 1.0};
    int draw_layer_ = 1;              // top containers: 0 drawn first, then 1, then 2
    int id_;
    std::int64_t visibility_time_ = 0;  // toolkit clock at the last change of visible_
    std::string string_id_;
    cached_text text_cache_;
    int placement_ = placement_arranged;
    bool auto_resize_ = true;
    bool size_update_locked_ = false;  // also the re-entry guard of update_size
    vector2i min_size_{0, 0};
    vector2i max_size_{2147483647, 2147483647};
    bool accepts_drop_ = false;
    std::vector<int> accepted_drop_ids_;
    std::vector<std::string> accepted_drop_names_;
    vector2i drop_position_{0, 0};
    bool confirm_ = false;
    std::string confirm_text_;
    std::string tooltip_;
    gl::texture* tooltip_picture_ = nullptr;  // not owned
    std::shared_ptr<contextual_menu> contextual_menu_;
    bool wheel_enabled_ = false;
    bool forward_mouse_ = false;
    bool label_as_tooltip_ = false;
    bool copy_paste_enabled_ = false;
    bool af_ = true;
    bool hovered_ = false;
    std::string saved_text_;          // the label when an in-place editor opened
    std::vector<shortcut> shortcuts_;
    bool font_fixed_size_ = false;
    int cursor_ = 32512;              // IDC_ARROW
    std::vector<std::vector<draw_range>> draw_ranges_;
    // Marks the item (its look may have changed, and what is below it).
    void look_changed() {
        look_marked_ = true;
        mark_looks_above();
    }
    // Marks the item's own look only: it is compared, and what is below it
    // as marked.
    void own_look_changed() {
        look_marked_own_ = true;
        mark_looks_above();
    }
    // Marks the item's texts only (its label, display label and their
    // measured size; what they move or size is found by its place): only
    // they are compared, with the rest of its look as recorded.
    void text_look_changed() {
        look_text_marked_ = true;
        mark_looks_above();
    }
    // Marks the part of the tree whose looks work on the item may have
    // changed beyond the item itself: the item at or above it whose parent
    // tracks its children's looks (a table's cell), with everything below
    // it; the item alone when none does. For the items input reaches.
    void look_changed_around();

    // Index bookkeeping (container.h): the key the item is listed under and
    // how many indexes list it. A copy of an item starts unlisted.
    struct index_slot {
        index_key key;
        int count = 0;
        index_slot() = default;
        index_slot(const index_slot&) {}
        index_slot& operator=(const index_slot&) { return *this; }
    };
    index_slot index_slot_;

    // What item handles watch: the token is owned by the item alone and
    // released when its life ends; `watch` names it for good (refers_to).
    // A copy gets a token of its own.
    struct life_token {
        std::shared_ptr<const int> token = std::make_shared<const int>(0);
        std::weak_ptr<const int> watch = token;
        life_token() = default;
        life_token(const life_token&) {}
        life_token& operator=(const life_token&) { return *this; }
    };
    life_token life_;

private:
    // The way down to the item: every container above it is compared.
    void mark_looks_above();
    // Handles on this item read null from now on; nothing else changes.
    void end_life() { life_.token.reset(); }
};

// Asks for the fields a walk over children reads first (the block at the
// start of an item) while the walk still works on the child before it.
inline void prefetch_walked(const item* it) {
    if (it == nullptr) return;
    __builtin_prefetch(it);
    __builtin_prefetch(reinterpret_cast<const char*>(it) + 64);
}

template <typename T>
basic_item_handle<T>::basic_item_handle(const T* target)
    : target_(const_cast<T*>(target)),
      life_(target != nullptr ? static_cast<const item*>(target)->life_.watch : std::weak_ptr<const int>()) {}

template <typename T>
bool basic_item_handle<T>::refers_to(const item* candidate) const {
    if (candidate == nullptr) return false;
    const std::weak_ptr<const int>& watch = candidate->life_.watch;
    return !life_.owner_before(watch) && !watch.owner_before(life_);
}

// Default size of new items: (default_item_width, default_item_height).
vector2i default_item_size();

}  // namespace kesh::kglui
