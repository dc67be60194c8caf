#pragma once

// The root of the widget toolkit: one object per process, reached through
// kglui_interface::instance.
//
// It owns the top containers (the toolkit's windows, drawn back to front, the
// last one in front), a stack of windows shown in front of all of them
// (message boxes), the single open pop-up, the tooltip, the focused item, the
// skin and the draw state (programs and colours), the window size and the
// zoom and view transform between window pixels and toolkit coordinates. It
// finds items by id, draws the toolkit once per frame, queues the widgets'
// events for the application, and turns window input into item calls.
//
// Everything runs on the UI thread; only instance() is thread-safe.
//
// The sources are split by the work they do:
//   kglui_interface_impl.cpp           instance, top containers, focus, setters,
//                                      the unexpected-type report, item cleanup
//   kglui_interface_events_impl.cpp    event queues, replay and undo hook,
//                                      find_item and friends, pop-up, window stack
//   kglui_interface_keyboard_impl.cpp  key dispatch and shortcuts
//   kglui_interface_mouse_impl.cpp     mouse input, dragging, coordinates, hit test
//   kglui_interface_draw_impl.cpp      skin, frame drawing, text, screenshots
//   kglui_interface_frames_impl.cpp    frames on demand: redraw requests, the due
//                                      times of time-driven looks, the look signature

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/event.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/gl/ui/kglui/kglui_program.h"
#include "kesh/gl/ui/kglui/mouse_data.h"
#include "kesh/gl/ui/kglui/shortcut.h"
#include "kesh/signal.h"
#include "kesh/throttle.h"
#include "kesh/undo_manager.h"

namespace kesh::gl {
class texture;
}

namespace kesh::kglui {

class skin;
class contextual_menu;
class look_comparison;

// A rectangle of the window in pixels: left, top, right, bottom.
using window_rect = std::array<int, 4>;
// The most rectangles a frame's damage is kept in.
inline constexpr std::size_t max_damage_rects = 4;
// Adds a rectangle to a damage list: joined with one it overlaps or touches,
// otherwise kept apart; past max_damage_rects the two whose joining wastes
// the least area are joined. Empty rectangles are ignored.
void add_damage_rect(std::vector<window_rect>& damage, const window_rect& rect);
// What a frame draws of its damage in a window of that size, so that it never
// costs more than a whole frame (each rectangle is one more walk over the
// items): the whole window (none) once the rectangles cover half of it; their
// bounding rectangle alone when it is at most three times what they cover;
// else the rectangles as they are.
std::optional<std::vector<window_rect>> damage_to_draw(const std::vector<window_rect>& damage, int width,
                                                       int height);
class label;
class icon;

// Makes items for element tags the container state readers do not know.
class custom_item_factory {
public:
    virtual ~custom_item_factory() = default;
    // A new item for the tag, or null. The default factory always answers null.
    virtual item* create_item(const std::string& element_tag);
};

// The process-wide key state of the keyboard dispatch: the current key action
// (1 pressed, 2 repeated, 3 released; 3 at start) and the last key code.
extern int g_current_key_action;
extern int g_last_key_code;

// An event together with the callback that must receive it: an entry of the
// interface's internal-event list. The callback of an event an item posted
// runs only while that item still exists, or, for a callback that belongs
// to another item (owned_callback), while that one does.
struct internal_event {
    event evt;
    event_callback callback;
    item_handle poster;
    bool from_item = false;
};

class kglui_interface : public undo_listener {
public:
    // The interface, created on the first call under a mutex.
    static kglui_interface* instance();
    // The interface when it exists; never creates one (destructors use it).
    static kglui_interface* instance_if_exists();
    // Deletes the interface and clears the pointer and the created flag, so
    // that the next instance() builds a new one. The application does this
    // at exit; tests between cases.
    static void destroy_instance();

    kglui_interface();
    // Deletes the top containers, the stacked windows, the tooltip and the
    // factory. The pop-up is not owned.
    ~kglui_interface() override;
    kglui_interface(const kglui_interface&) = delete;
    kglui_interface& operator=(const kglui_interface&) = delete;

    // ---- Undo listener and key listener ------------------------------------

    std::string listener_name() const override { return "UI"; }
    undo_action* create_action(const undo_action& action) override;  // events file
    void apply_action(const undo_action& action) override;            // events file
    void apply_redo_action(const undo_action& action) override;       // events file
    // The whole key dispatch; true when something took the key
    // (keyboard file). `key_action` points at the raw action (1 or 3).
    virtual bool on_key_event(int key, int* key_action);
    // The key whose press (or repeat) is being dispatched right now, 0 when
    // none: an editor opened by a key knows which key opened it.
    int key_press_in_dispatch() const { return key_press_in_dispatch_; }

    // ---- Top containers, window stack, focus, pop-up ------------------------

    // Appends a new top container at (its x, 16), placement free, or only
    // shows one already listed. A container that has a parent, or null, is
    // refused.
    void add_top_container(container* top);
    // Erases the first entry equal to the container, then deletes it when
    // asked; a container not listed is ignored.
    void remove_top_container(container* top, bool destroy);
    // Moves a listed top container to the end, shows it and focuses it.
    void set_foreground_container(container* top);
    void set_foreground_container_by_id(int id);
    // Puts a window on the window stack and gives it the focus (events file).
    void set_focus(container* window, bool centre);
    // Moves the focus only: on_focus_lost on the old holder, on_focus_gained
    // on the new one. Nothing when the item already has it, or for null while
    // the dim flag is set.
    void move_focus(item* target);
    // Marks the looks of what input reaches as possibly changed (the cells of
    // a table around the hovered, focused and drop-target items, see
    // item::look_changed_around): each input handler does it before and
    // after its work.
    void mark_input_looks();
    // Closes the open pop-up (hide, popup_closed) and opens the given one
    // (events file).
    void set_popup(container* popup);

    item* get_focused_item() const { return focused_item_; }
    item* get_hovered_item() const { return hovered_item_; }
    item* get_drop_target() const { return drop_target_; }
    container* get_popup() const { return popup_; }
    const std::vector<container*>& get_top_containers() const { return top_containers_; }
    const std::vector<container*>& get_window_stack() const { return window_stack_; }
    // The last top container, or null.
    container* get_foreground_container() const;

    // ---- Look-ups (events file, except report_unexpected_type) --------------

    item* find_item(int id, int type = 0);
    item* find_item_by_name(int id, const std::string& string_id, int type = 0);
    item* find_in_top_container(int top_container_id, int id, int type);
    item* find_in_top_container_by_name(int top_container_id, int id, const std::string& string_id, int type);
    // Window stack, pop-up, then top containers; elements of another type
    // (when type is not 0) are dropped.
    std::vector<item*> find_items(int id, int type);
    // True when the item is of the expected type. Otherwise, with feature
    // switch 44 on, a report at most once per 5 s (a null item is not
    // reported); false.
    bool report_unexpected_type(const item* candidate, int expected_type);

    // ---- Events (events file) -----------------------------------------------

    // Queues the event (taken over: a selection event of many rows carries
    // lists as long as the selection).
    void post_event(event e);
    // Queues the event for the callback; with a poster, the callback is
    // dropped when the poster is gone by the time the queue runs.
    void post_event_with_callback(event e, const event_callback& callback,
                                  const item_handle& poster = item_handle());
    void process_event_queues();
    // Runs the callbacks of the queued internal events now (and of those
    // they post), leaving the pending events for the next pass over the
    // queues.
    void deliver_internal_events();
    // Runs the callbacks of the internal events queued after the first
    // `count` now; those before them, and those the callbacks post, stay
    // queued. For an item that reports something outside input handling (a
    // hovered cell whose row widget is taken for another row): its events
    // are delivered while what they name still holds, and not left for a
    // frame that would drop them, without running anyone else's callback
    // in the middle of the work that let it go.
    std::size_t internal_event_count() const { return internal_events_.size(); }
    void deliver_internal_events_after(std::size_t count);
    void process_event(event e);
    void dispatch_action(const event& e);
    void set_event_callback(event_callback callback) { event_callback_ = std::move(callback); }
    void set_mouse_callback(mouse_callback callback) { mouse_callback_ = std::move(callback); }

    // ---- Keyboard (keyboard file) ----------------------------------------------

    // Adds a copy; an entry with the same key and modifiers whose kind shares
    // a bit is replaced (the new one goes to the end).
    void add_shortcut(const shortcut& s);
    // Every global shortcut whose action equals the id, in table order.
    std::vector<shortcut> find_shortcuts(int action) const;
    std::vector<shortcut> get_shortcuts_for_action(int action) const { return find_shortcuts(action); }
    bool on_char(unsigned char character);  // events file

    // ---- Mouse (mouse file) ----------------------------------------------------

    bool on_mouse(int x, int y, int button, int kind);
    void on_mouse_move(int x, int y);
    void post_mouse_event(const mouse_data& record);
    void open_contextual_menu(const std::shared_ptr<contextual_menu>& menu);
    // Copies the payload and starts a drag; false while one is in progress.
    bool start_drag(const drag_record& payload);
    bool begin_drag(const drag_record& payload) { return start_drag(payload); }
    // The item under the pointer in the whole toolkit.
    item* get_item_at(const hit_test_flags& flags, bool bring_to_front);
    // Leaves the menu mode: the open menu shows itself again and is forgotten.
    void end_menu_mode();
    // Enters the menu mode with the menu bar that opened (null: a contextual
    // menu, which is the pop-up).
    void start_menu_mode(container* open_menu);
    bool menu_mode() const { return draw_state_.menu_mode(); }
    container* get_open_menu() const { return open_menu_; }

    // Coordinates. Without a zoom or a UI scale both are shifts by whole
    // pixels (kept within int, as the scaled mapping keeps them).
    vector2i ui_to_window(const vector2i& point) const {
        if (zoom_ != 1.0f || ui_scale_ != 1.0f) return ui_to_window_scaled(point);
        return {shifted(point.x(), centring_offset_.x() + static_cast<long long>(view_offset_.x())),
                shifted(point.y(), centring_offset_.y() + static_cast<long long>(view_offset_.y()))};
    }
    // Window pixels to toolkit coordinates (zoomed space, or the unzoomed one).
    vector2i window_to_ui(const vector2i& point, bool zoomed = true) const {
        if (zoom_ != 1.0f || ui_scale_ != 1.0f) return window_to_ui_scaled(point, zoomed);
        const long long vx = zoomed ? view_offset_.x() : 0;
        const long long vy = zoomed ? view_offset_.y() : 0;
        return {shifted(point.x(), -(centring_offset_.x() + vx)), shifted(point.y(), -(centring_offset_.y() + vy))};
    }
    // Puts the pointer on a point of the window (client pixels).
    void set_cursor_position(const vector2i& window_point);
    // The screen the pointer travels on, in window pixels; empty when it is
    // not known (no display or window).
    std::optional<window_rect> screen_in_window() const;
    // Tests put a pointer of their own in place of the system's: where a
    // warp puts it and the screen it travels on. Unset: the system's.
    std::function<void(const vector2i& window_point)> cursor_position_hook_;
    std::function<std::optional<window_rect>()> screen_in_window_hook_;
    void fit_top_containers_to_window();
    void centre_container(container* target);
    void on_resize(int width, int height);
    void set_ui_scale(float scale);
    void set_zoom(float zoom);
    void set_view_offset(int x, int y);
    void set_alt_wheel_zoom(bool on) { alt_wheel_zoom_ = on; }

    // ---- Skin and drawing (draw file) --------------------------------------------

    void set_skin(const std::string& folder);
    skin* get_skin() const { return skin_.get(); }
    // The skin's texture of a type and state (variant 0); false with a null
    // texture when the skin has none. Types without a picture answer true.
    bool get_skin_texture(gl::texture*& out, int skin_type, int state, int variant = 0);
    void set_projection(int width, int height, bool zoomed);
    void draw();
    void draw_text(cached_text& cache, int x, int y, const std::string& text, float alpha, const font_key& font,
                   bool flag);
    void save_screenshots(bool all);

    // ---- Frames on demand (frames file) ------------------------------------------
    //
    // The window is drawn only when what it shows changes. A frame is needed
    // when (1) something asked for one with request_redraw (the window layer
    // does when the window's contents were lost: a resize, an expose), (2) a
    // time-driven look is due: while it draws, a widget whose look changes
    // with time (a fade, the caret's blink, the tooltip's delay, the dimming,
    // a held button's repeat) asks for the frame at which it next changes
    // with request_frame_at or request_next_frame, or (3) the look of an item
    // differs from the one recorded at the last comparison: every item on
    // screen has a digest of what it draws (its texts, skin type, flags,
    // place, size, colours and picture, the state of its class: a slider's
    // value, a toggle's value, a combo's selection, an editor's caret, a
    // table's selection, a cell's icon, a menu entry's highlight; a
    // container's fade, bars and children) and its rectangle on screen. This
    // catches what input did (a hover, a press: pointer motion that changes
    // no look draws nothing) and what application code wrote between frames
    // (a refresh that changed a text, a colour, a picture or the rows). When
    // only item looks changed, the frame may redraw just the rectangles around
    // them (frame_damage).

    // The next frame pass draws the whole window.
    void request_redraw() { redraw_requested_ = true; }
    bool redraw_requested() const { return redraw_requested_; }
    // Whether events wait for the next frame's drawing to handle them.
    bool has_queued_events() const {
        return !pending_events_.empty() || !internal_events_.empty() || !mouse_queue_.empty();
    }
    // A look changes at `at_ms` (toolkit clock): the first frame pass at or
    // after that time draws. Kept until a frame is drawn.
    void request_frame_at(std::int64_t at_ms);
    // A look that moves on every frame: the next frame pass draws.
    void request_next_frame() { request_frame_at(std::int64_t{0}); }
    // The earliest time asked for by request_frame_at (0: at once), or by
    // the tooltip's delay, or no_frame_due.
    std::int64_t next_frame_due() const { return std::min(frame_due_ms_, tooltip_due_ms_); }
    static constexpr std::int64_t no_frame_due = INT64_MAX;
    // Whether a frame pass at `now_ms` has to draw (the three reasons above).
    // Records the looks it compared.
    bool frame_needed(std::int64_t now_ms);
    // The rectangles of the window that changed, when the frame asked for by
    // frame_needed (or the redraw asked for by end_frame) may redraw only
    // them (an empty list: nothing visible changed); none when the whole
    // window must be drawn.
    std::optional<std::vector<window_rect>> frame_damage() const;
    // A frame is about to be drawn: the requests it answers are dropped (the
    // drawing asks again for what keeps moving).
    void begin_frame();
    // A frame was drawn: records the looks, and asks for the next frame when
    // the drawing left work behind (queued events). After a frame that drew
    // only its damage, true when the drawing itself moved items (a layout)
    // outside it: frame_damage then names what must be drawn as well.
    bool end_frame();
    // While a frame draws only a region of the window (window pixels: left,
    // top, right, bottom), items whose last compared rectangle lies outside
    // it are not drawn (item::draw asks outside_draw_region).
    void set_draw_region(const std::optional<window_rect>& region) { draw_region_ = region; }
    bool outside_draw_region(const item& it) const {
        if (!draw_region_ || it.look_digest_ == 0) return false;
        const window_rect& r = *draw_region_;
        const window_rect& a = it.look_rect_;
        return a[2] <= r[0] || a[0] >= r[2] || a[3] <= r[1] || a[1] >= r[3];
    }
    // Whether drawing the window paints every pixel of `region` (window
    // pixels, at zoom 1) with an opaque colour, whatever was there before:
    // some container shown there promises an opaque cover over it (its
    // background, or its children's edge to edge, as a table's rows), cut
    // by the clips of the containers around it. A frame that draws only
    // that region need not clear it first.
    bool paints_opaque(const window_rect& region) const;
    // Frame passes that found nothing to draw.
    std::uint64_t frames_skipped() const { return frames_skipped_; }
    // Every comparison of looks also checks that the items it left out
    // (below containers that track their children's looks, see
    // item::look_marked_) still show what was recorded for them, and ends
    // the process with a report when one does not: a change that did not
    // mark its item. On in debug builds and with KESH_CHECK_LOOKS=1 in the
    // environment; tests turn it on.
    static void set_look_tracking_check(bool on);
    static bool look_tracking_check();

    // What a table's cells draw, collected while they draw (see draw_batch).
    class draw_batch& draw_batch() { return draw_batch_; }
    // Hands a quad (corners in triangle-strip order, with colours and texture
    // coordinates, in toolkit points) drawn with the picture bound (null:
    // colour only) to the draw batch when one is open and toolkit points are
    // whole window pixels; false when the caller has to draw it. batch_picture
    // does so with the corners the picture's draw() uses, in the GL colour set
    // last; batch_colour_quad with the rectangle from (x0, y0) to (x1, y1) in
    // that colour (corners (x0, y0), (x0, y1), (x1, y0), (x1, y1)).
    bool batch_quad(const gl::texture* picture, const std::array<gl::vertex_c4f_t2f_v2f, 4>& corners);
    bool batch_picture(const gl::texture& picture, float x, float y, float width, float height);
    bool batch_colour_quad(float x0, float y0, float x1, float y1);

    // Programs and colours (the draw state).
    kglui_draw_state& draw_state() { return draw_state_; }
    void load_programs() { draw_state_.load_programs(); }
    void set_program_mode(program_mode::mode mode) { draw_state_.set_program_mode(mode); }
    program_mode::mode program_mode() const { return draw_state_.program_mode(); }
    void select_program(const gl::texture* tex) { draw_state_.select_program(tex); }
    void unbind_program() { draw_state_.unbind_program(); }
    void set_draw_colour(draw_mode::mode colorize, float alpha, float brightness, bool ignore_global_brightness) {
        draw_state_.set_draw_colour(colorize, alpha, brightness, ignore_global_brightness);
    }
    void set_colour(const colour4d& colour, draw_mode::mode colorize, float alpha, float brightness,
                    bool ignore_global_brightness) {
        draw_state_.set_colour(colour, colorize, alpha, brightness, ignore_global_brightness);
    }

    // ---- Settings and accessors ----------------------------------------------------

    void set_snap_distance(int distance) { snap_distance_ = distance; }
    void set_focus_on_modifier_click(bool on) { alt_drag_view_ = on; }
    void set_background_opacity(float opacity);
    void set_highlight_colour(const colour4d& colour) { highlight_colour_ = colour; }
    void set_second_highlight_colour(const colour4d& colour) { second_highlight_colour_ = colour; }
    bool is_visible() const { return visible_; }
    int width() const { return window_width_; }
    int get_window_height() const { return window_height_; }
    const font_key& get_default_font() const { return default_font_; }
    float get_zoom() const { return zoom_; }
    float get_ui_scale() const { return ui_scale_; }
    std::uint64_t frame_number() const { return frame_counter_; }

    // The factory the container state readers ask for unknown elements.
    custom_item_factory* get_custom_item_factory() const { return custom_item_factory_.get(); }
    // Replaces the factory; null puts the default one back.
    void set_custom_item_factory(std::unique_ptr<custom_item_factory> factory);

    // Called by the item destructor, once the item's life has ended: what
    // the interface still has to do when an item goes. The focus it held
    // moves to its parent (told with on_focus_gained), the top-container
    // and window-stack entries go, a tooltip being deleted by another is let
    // go. Nothing else: what the interface points at without owning it, it
    // holds by handles (item_handle.h). The dying item's virtual operations
    // are not called.
    void forget_item(item* dying);

    // ---- Members ---------------------------------------------------------------

    signal<const mouse_data&> mouse_signal_;   // every mouse input, before it is processed
    signal<int, int> key_signal_;              // every key event: key code, raw key action
    kglui_draw_state draw_state_;              // programs, program mode, draw colour, global opacity
    class draw_batch draw_batch_;
    item_handle focused_item_;
    item_handle hovered_item_;
    item_handle drop_target_;
    std::shared_ptr<skin> skin_;
    std::vector<container*> top_containers_;   // owned; drawing order, the last in front
    std::vector<container*> window_stack_;     // owned; the last is the active window
    std::unique_ptr<container> tooltip_;       // built by the first frame
    item_handle tooltip_label_;                // the tooltip's label, inside tooltip_
    item_handle tooltip_icon_;                 // the tooltip's icon, inside tooltip_
    container_handle popup_;                   // not owned; at most one
    std::map<int, int> top_container_cache_;   // item id -> id of the top container it was found in
    bool visible_ = true;
    bool dim_ = false;
    float dim_level_ = 0.0f;
    std::uint64_t frame_counter_ = 0;
    // Frames on demand (frames file).
    bool redraw_requested_ = true;
    std::int64_t frame_due_ms_ = INT64_MAX;
    // When the pointer will have rested long enough for a tooltip, as the
    // last frame saw it; a pointer that moved on since puts it off without
    // drawing (frame_needed).
    std::int64_t tooltip_due_ms_ = INT64_MAX;
    // The pointer must rest this long before the tooltip shows (Alt shows it
    // at once); the first frame pass at the time returned looks it up.
    static constexpr double tooltip_delay_ms = 500.0;
    static std::int64_t tooltip_due_after(double move_time_ms) {
        return static_cast<std::int64_t>(move_time_ms + tooltip_delay_ms) + 1;
    }
    std::uint64_t last_look_ = 0;             // what is not an item's: window, zoom, lists, dimming
    std::uint64_t frames_skipped_ = 0;
    bool partial_frame_ = false;              // the frame may draw only damage_
    std::vector<window_rect> damage_;
    std::optional<window_rect> draw_region_;  // the region a partial frame draws
    bool first_frame_drawn_ = false;
    colour4d highlight_colour_{1.0, 1.0, 1.0, 1.0};
    colour4d second_highlight_colour_{0.0, 0.0, 0.0, 1.0};
    colour4d text_colour_{1.0, 1.0, 1.0, 1.0};
    float background_opacity_ = 1.0f;
    int snap_distance_ = 10;
    int window_width_ = 0;
    int window_height_ = 0;

    // Mouse state (mouse file).
    vector2i pointer_position_{0, 0};           // zoomed toolkit coordinates
    vector2i pointer_position_unzoomed_{0, 0};
    vector2i press_position_{0, 0};             // zoomed
    vector2i press_position_unzoomed_{0, 0};
    vector2i press_point_window_{0, 0};         // client pixels
    int mouse_state_ = mouse_released;
    int mouse_button_ = mouse_button_none;
    item_mouse_event mouse_event_;
    item_mouse_event previous_mouse_event_;
    bool ctrl_ = false;                          // modifier flags (keys and mouse input)
    bool alt_ = false;
    bool shift_ = false;
    int key_press_in_dispatch_ = 0;              // key_press_in_dispatch
    bool dragging_ = false;                      // a drag and drop is in progress
    bool drop_accepted_ = false;
    drag_record drag_payload_;
    double last_move_time_ = 0.0;                // tooltip delay
    bool tooltip_updated_ = false;
    float zoom_ = 1.0f;                          // kept in 0.5..4
    float ui_scale_ = 1.0f;                      // at least 1
    vector2i centring_offset_{0, 0};
    // Windows opened centred, with the place centring gave them: while they
    // stay there, they are centred again when the window changes size.
    std::vector<std::pair<container_handle, vector2i>> centred_windows_;
    vector2i view_offset_{0, 0};
    bool alt_drag_view_ = true;                  // Alt-drag view control
    bool alt_wheel_zoom_ = true;                 // Alt-wheel zoom
    bool view_drag_ = false;
    vector2i saved_view_offset_{0, 0};
    float saved_zoom_ = 1.0f;
    container_handle open_menu_;                 // the menu bar in menu mode; not owned
    std::vector<mouse_data> mouse_queue_;

    // Events (events file).
    std::vector<internal_event> internal_events_;
    std::vector<event> pending_events_;
    event_callback event_callback_;
    mouse_callback mouse_callback_;

    // Keyboard (keyboard file).
    std::vector<shortcut> global_shortcuts_;

    std::unique_ptr<custom_item_factory> custom_item_factory_;
    font_key default_font_;

    // Throttles of the look-up reports.
    throttled_report find_item_report_;
    throttled_report find_item_by_name_report_;
    throttled_report unexpected_type_report_;

private:
    vector2i ui_to_window_scaled(const vector2i& point) const;
    vector2i window_to_ui_scaled(const vector2i& point, bool zoomed) const;
    static int shifted(int value, long long by) {
        return static_cast<int>(std::clamp<long long>(value + by, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
    }

    // Compares the looks of every item on screen (frames file).
    void compare_looks(look_comparison& looks);
    // The skin the interface starts with (draw file).
    static std::shared_ptr<skin> make_skin();
};

}  // namespace kesh::kglui
