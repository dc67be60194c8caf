// Frames on demand: redraw requests, the due times of the time-driven looks
// and the look signature that tells whether application code changed what
// the window shows since the last frame.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <typeinfo>

#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/look_digest.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/log.h"

namespace kesh::kglui {

void look_hasher::add(const gl::texture* t) {
    add(t != nullptr);
    if (t == nullptr) return;
    add(static_cast<const void*>(t->data().get()));
    add(t->is_valid());
    add(t->pixel_width());
    add(t->pixel_height());
}

namespace {

// The digest of an item's texts: its label, the label it displays and
// their measured size.
std::uint64_t text_look(const item& it) {
    look_hasher h;
    h.add(it.label_);
    h.add(it.display_label_);
    h.add(it.label_size_);
    return h.value();
}

// The digest of the item's look from the digest of the rest of it and that
// of its texts: both are mixed digests already, and with the rest the same
// another text digest always gives another look (a one-to-one map of it).
std::uint64_t with_text(std::uint64_t rest, std::uint64_t text) {
    return rest ^ (text * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull);
}

// Flags as the bits of one word, the first the lowest.
template <typename... Flags>
std::uint64_t flag_bits(Flags... flags) {
    std::uint64_t bits = 0;
    int at = 0;
    ((bits |= static_cast<std::uint64_t>(static_cast<bool>(flags)) << at++), ...);
    return bits;
}

// The digest of what the item itself draws (its children apart), and in
// `rest` the digest of all of it but its texts (text_look), or 0 for an item
// that draws nothing.
std::uint64_t own_look(const item& it, std::uint64_t& rest) {
    look_hasher h;
    h.add(it.visible_);
    const bool is_container = it.get_kind() == item_kind_container;
    const auto* c = is_container ? static_cast<const container*>(&it) : nullptr;
    // A hidden item draws nothing, unless it is a container still fading out.
    if (!it.visible_ && (c == nullptr || c->opacity_ <= 0.0f)) {
        rest = 0;
        return h.value();
    }
    // Numbers two to a word and flags a bit each: fewer words to fold in.
    h.add(it.get_type(), it.skin_type_);
    h.add(it.draw_layer_, it.font_.size);
    h.add(it.text_alignment_[0], it.text_alignment_[1]);
    h.add(flag_bits(it.show_label_, it.enabled_flag_, it.auto_colours_, it.default_text_colour_, it.focused_,
                    it.pressed_, it.drop_highlight_, it.zoomable_));
    h.add(it.position_);
    h.add(it.display_offset_);
    h.add(it.size_);
    h.add(it.colour_);
    h.add(it.second_colour_);
    h.add(it.text_colour_);
    h.add(it.picture_.get());
    h.add(it.font_.name);
    it.add_look(h);
    if (c != nullptr) {
        h.add(c->opacity_);
        static_assert(std::tuple_size_v<decltype(c->button_pressed_)> == 4, "every bar button's state counts");
        h.add(flag_bits(c->minimized_, c->maximized_, c->bar_visible_, c->h_bar_shown_, c->v_bar_shown_,
                        c->button_pressed_[0], c->button_pressed_[1], c->button_pressed_[2], c->button_pressed_[3],
                        c->draw_frame_, c->title_editing_));
        h.add(c->content_size_);
        h.add(c->bar_size_);
        h.add(c->background_colour_);
        h.add(c->margin_, c->spacing_);
        h.add(c->bar_icon_.get());
        // The children themselves, by identity: one that comes or goes
        // changes the container.
        h.add(static_cast<const void*>(c->h_scroll_bar_.get()));
        h.add(static_cast<const void*>(c->v_scroll_bar_.get()));
        h.add(static_cast<const void*>(c->header_item_.get()));
        h.add(static_cast<const void*>(c->label_editor_w_.get()));
        h.add(static_cast<int>(c->items_.size()));
        for (const item* child : c->items_) h.add(static_cast<const void*>(child));
    }
    rest = h.value();
    return with_text(rest, text_look(it));
}

std::uint64_t own_look(const item& it) {
    std::uint64_t rest = 0;
    return own_look(it, rest);
}

// The digest of what the pointer lights of a container itself (its bar's
// buttons and its resize grip, container::add_hover_look, and the pointer
// on the grip): apart from its own look, as it changes only those small
// parts. 0 for what draws none.
std::uint64_t hover_look(const item& it) {
    if (it.get_kind() != item_kind_container) return 0;
    const auto& c = static_cast<const container&>(it);
    if (!c.visible_ && c.opacity_ <= 0.0f) return 0;
    look_hasher h;
    h.add(c.grip_hovered_);
    c.add_hover_look(h);
    return h.value();
}

}  // namespace

void add_damage_rect(std::vector<window_rect>& damage, const window_rect& rect) {
    const auto area = [](const window_rect& r) {
        return static_cast<std::int64_t>(r[2] - r[0]) * static_cast<std::int64_t>(r[3] - r[1]);
    };
    const auto join = [](const window_rect& a, const window_rect& b) {
        return window_rect{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
    };
    const auto touch = [](const window_rect& a, const window_rect& b) {
        return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
    };
    if (rect[0] >= rect[2] || rect[1] >= rect[3]) return;
    // Inside one already there (the cells of a row drawn again): nothing to
    // join, as the rectangles there touch none of the others. The one added
    // last, which the row's cells before it joined into, is asked first.
    const auto inside = [&rect](const window_rect& d) {
        return d[0] <= rect[0] && d[1] <= rect[1] && rect[2] <= d[2] && rect[3] <= d[3];
    };
    if (!damage.empty() && inside(damage.back())) return;
    if (std::any_of(damage.begin(), damage.end(), inside)) return;
    window_rect r = rect;
    // Joining may make the rectangle touch others: join until it touches none.
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < damage.size(); ++i) {
            if (!touch(damage[i], r)) continue;
            r = join(damage[i], r);
            damage.erase(damage.begin() + static_cast<std::ptrdiff_t>(i));
            joined = true;
            break;
        }
    }
    damage.push_back(r);
    while (damage.size() > max_damage_rects) {
        std::size_t best_i = 0, best_j = 1;
        std::int64_t best_waste = INT64_MAX;
        for (std::size_t i = 0; i < damage.size(); ++i) {
            for (std::size_t j = i + 1; j < damage.size(); ++j) {
                const std::int64_t waste = area(join(damage[i], damage[j])) - area(damage[i]) - area(damage[j]);
                if (waste < best_waste) {
                    best_waste = waste;
                    best_i = i;
                    best_j = j;
                }
            }
        }
        const window_rect joined = join(damage[best_i], damage[best_j]);
        damage.erase(damage.begin() + static_cast<std::ptrdiff_t>(best_j));
        damage.erase(damage.begin() + static_cast<std::ptrdiff_t>(best_i));
        add_damage_rect(damage, joined);
    }
}

std::optional<std::vector<window_rect>> damage_to_draw(const std::vector<window_rect>& damage, int width,
                                                       int height) {
    if (damage.empty()) return damage;
    const auto area = [](const window_rect& r) {
        return static_cast<std::int64_t>(std::max(r[2] - r[0], 0)) * static_cast<std::int64_t>(std::max(r[3] - r[1], 0));
    };
    std::int64_t covered = 0;
    window_rect bounds = damage.front();
    for (const window_rect& r : damage) {
        covered += area(r);
        bounds = {std::min(bounds[0], r[0]), std::min(bounds[1], r[1]), std::max(bounds[2], r[2]),
                  std::max(bounds[3], r[3])};
    }
    const std::int64_t window = static_cast<std::int64_t>(std::max(width, 0)) * std::max(height, 0);
    if (2 * covered >= window) return std::nullopt;
    if (damage.size() > 1 && area(bounds) <= 3 * covered) return std::vector<window_rect>{bounds};
    return damage;
}

// Compares the items on screen with what was recorded at the last
// comparison, records the new state, and collects the window rectangles
// (left, top, right, bottom) of what changed. Below a container that tracks
// its children's looks, a child that is not marked (item::look_marked_) and
// kept its place, size and visibility is taken as unchanged, with everything
// below it; a container that moved or is marked has everything below it
// compared. (A container whose own look changed is drawn again with all
// that lies inside it; its children's own looks are theirs.)
class look_comparison {
public:
    // `whole`: every item is compared, tracked or not.
    look_comparison(const kglui_interface& ui, bool whole) : ui_(ui), whole_(whole) {}

    void visit(item& it, bool zoomed) { visit(it, zoomed, it.get_absolute_position(), false, whole_); }

    bool changed() const { return changed_; }
    const std::vector<window_rect>& damage() const { return damage_; }

    // Whether the look and place recorded for every item on screen are
    // what it shows now (what a comparison of everything would find
    // unchanged); the first item that differs goes to `stale`.
    bool records_hold(const item& it, bool zoomed, const item*& stale) const {
        return records_hold(it, zoomed, it.get_absolute_position(), stale);
    }

private:
    // `at`: the item's absolute position (get_absolute_position), passed down
    // so that each child adds only its own offsets.
    static vector2i child_position(const container& c, const item& child, const vector2i& at) {
        if (child.parent_ != &c) return child.get_absolute_position();
        return vector2i{at.x() + child.position_.x() + child.display_offset_.x(),
                        at.y() + child.position_.y() + child.display_offset_.y()};
    }
    static bool same_rect(const window_rect& a, const window_rect& b) {
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
    }
    // f(child, listed): the container's own parts (scroll bars, header,
    // title editor; `listed` false), then its listed children.
    template <typename F>
    static void for_each_child(const container& c, F&& f) {
        // A cell's parts have none of their own (item::flat_parts_).
        if (!c.flat_parts_) {
            for (item* i : std::initializer_list<item*>{c.h_scroll_bar_.get(), c.v_scroll_bar_.get(),
                                                         c.header_item_.get(), c.label_editor_w_.get()}) {
                if (i != nullptr) f(*i, false);
            }
        }
        const std::size_t n = c.items_.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (k + 1 < n) prefetch_walked(c.items_[k + 1]);
            if (item* i = c.items_[k]) f(*i, true);
        }
    }
    // `tracked`: the item's parent tracks its children's looks, or lies
    // below one that does; `full`: the item and everything below it are
    // compared.
    void visit(item& it, bool zoomed, const vector2i& at, bool tracked, bool full) {
        const window_rect rect = rect_of(it, zoomed, at);
        const bool moved = !same_rect(rect, it.look_rect_);
        // What the pointer lights of a container (none of anything else);
        // that of a cell's part stays as recorded (item::flat_parts_), once
        // it was and while the part shows.
        const bool is_container = it.get_kind() == item_kind_container;
        std::uint64_t hover = 0;
        if (is_container) {
            hover = it.flat_parts_ && it.visible_ && it.hover_digest_ != 0 ? it.hover_digest_ : hover_look(it);
        }
        // Below a container that tracks its children's looks, an item that
        // was not marked itself and kept its place is on the way to what is
        // marked below it: its own look is as recorded. (A table's row is
        // one as well: what changes its colours, its layout and the pointer
        // over its cells, marks it.)
        const bool on_the_way = tracked && !full && !moved && !it.look_marked_ && !it.look_marked_own_ &&
                                !it.look_text_marked_ && it.look_digest_ != 0 && it.visible_ == it.look_visible_;
        // An item whose texts alone were marked (item::text_look_changed)
        // and that kept its place has the rest of its look as recorded.
        const bool texts_only = !on_the_way && it.look_text_marked_ && !full && !moved && !it.look_marked_ &&
                                !it.look_marked_own_ && it.look_rest_digest_ != 0 && it.visible_ &&
                                it.look_visible_ && !is_container;
        bool drawn_whole = false;
        if (!on_the_way) {
            const std::uint64_t look = texts_only ? with_text(it.look_rest_digest_, text_look(it))
                                                  : own_look(it, it.look_rest_digest_);
            if (look != it.look_digest_ || moved) {
                changed_ = true;
                drawn_whole = true;
                // In its place, what it covered is what it covers.
                if (it.look_digest_ != 0 && moved) add(it.look_rect_);
                add(rect);
                it.look_digest_ = look;
                it.look_rect_ = rect;
            }
        }
        if (!drawn_whole && hover != it.hover_digest_) {
            // Only what the pointer lights of it: the rest is drawn as it was.
            changed_ = true;
            add_hover_parts(static_cast<const container&>(it), zoomed, at);
        }
        it.hover_digest_ = hover;
        it.look_visible_ = it.visible_;
        const bool below_full = full || moved || it.look_marked_;
        it.look_marked_ = false;
        it.look_marked_own_ = false;
        it.look_text_marked_ = false;
        it.look_marked_below_ = false;
        if (!is_container) return;
        auto& c = static_cast<container&>(it);
        if (!c.visible_ && c.opacity_ <= 0.0f) return;
        visit_children(c, zoomed, at, tracked || c.tracks_child_looks_, below_full);
    }
    // The children of a container visited (`at`: its absolute position).
    void visit_children(container& c, bool zoomed, const vector2i& at, bool children_tracked, bool below_full) {
        // Only listed children are tracked: the container's own parts (a
        // scroll bar's knob) change with it. (A cell's parts have none of
        // their own, item::flat_parts_.)
        if (!c.flat_parts_) {
            for (item* part : std::initializer_list<item*>{c.h_scroll_bar_.get(), c.v_scroll_bar_.get(),
                                                            c.header_item_.get(), c.label_editor_w_.get()}) {
                if (part != nullptr) visit(*part, zoomed, child_position(c, *part, at), children_tracked, below_full);
            }
        }
        const bool skip_unmarked = children_tracked && !below_full;
        // Passing over an unmarked child in its place is the common case:
        // it is decided here, in the walk itself.
        const std::size_t n = c.items_.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (k + 1 < n) prefetch_walked(c.items_[k + 1]);
            item* const listed = c.items_[k];
            if (listed == nullptr) continue;
            item& child = *listed;
            const vector2i child_at = child_position(c, child, at);
            if (skip_unmarked && !child.look_marked_ && !child.look_marked_own_ && !child.look_text_marked_ &&
                child.visible_ == child.look_visible_ && child.look_digest_ != 0) {
                // Unmarked, it stays as recorded while it keeps its place.
                const bool kept_place = same_rect(rect_of(child, zoomed, child_at), child.look_rect_);
                if (kept_place && !child.look_marked_below_) continue;
                // A cell or its body on the way to what is marked below it,
                // in its place: all that visit would do of it but go down is
                // to clear its mark (what the pointer lights of it stays as
                // recorded, item::flat_parts_).
                if (kept_place && child.flat_parts_ && child.visible_ && child.hover_digest_ != 0 &&
                    child.get_kind() == item_kind_container) {
                    child.look_marked_below_ = false;
                    visit_children(static_cast<container&>(child), zoomed, child_at, true, false);
                    continue;
                }
            }
            visit(child, zoomed, child_at, children_tracked, below_full);
        }
    }

    bool records_hold(const item& it, bool zoomed, const vector2i& at, const item*& stale) const {
        if (own_look(it) != it.look_digest_ || hover_look(it) != it.hover_digest_ ||
            !same_rect(rect_of(it, zoomed, at, true), it.look_rect_)) {
            stale = &it;
            return false;
        }
        if (it.get_kind() != item_kind_container) return true;
        const auto& c = static_cast<const container&>(it);
        if (!c.visible_ && c.opacity_ <= 0.0f) return true;
        bool hold = true;
        for_each_child(c, [&](item& child, bool) {
            if (hold) hold = records_hold(child, zoomed, child_position(c, child, at), stale);
        });
        return hold;
    }

    // What the item covers in window pixels, with a margin for outlines and
    // rounding unless it draws inside its rectangle (item::draws_inside_).
    // Partial frames are only drawn at zoom 1, where a toolkit point is the
    // window pixel plus the view offset (zoomed space). The size it reports
    // may differ from the one it keeps (a vertical slider keeps its length
    // as its width and is drawn turned): both are covered.
    // `asked`: the size the item reports is asked of it, a cell's part's too
    // (item::flat_parts_).
    window_rect rect_of(const item& it, bool zoomed, const vector2i& at, bool asked = false) const {
        const int margin = it.draws_inside_ ? 0 : 3;
        int x = at.x();
        int y = at.y();
        if (zoomed) {
            x += ui_.view_offset_.x();
            y += ui_.view_offset_.y();
        }
        int w = it.size_.x();
        int h = it.size_.y();
        if (!it.flat_parts_ || asked) {
            const vector2i shown = it.get_size();
            w = std::max(w, shown.x());
            h = std::max(h, shown.y());
        }
        return {x - margin, y - margin, x + w + margin, y + h + margin};
    }
    // The parts of a container that add_hover_look covers, as its drawing
    // places them: the buttons at the right end of its bar and the resize
    // grip in its corner (as window rectangles, with rect_of's margin).
    void add_hover_parts(const container& c, bool zoomed, vector2i at) {
        constexpr int margin = 3;
        if (zoomed) at = at + ui_.view_offset_;
        const int x = at.x();
        const int y = at.y();
        const int w = c.size_.x();
        const int h = c.size_.y();
        const int iw = c.icon_size_.x();
        const int ih = c.icon_size_.y();
        const auto part = [&](int left, int top, int right, int bottom) {
            add(window_rect{left - margin, top - margin, right + margin, bottom + margin});
        };
        if (c.bar_visible_) {
            const int bw = c.bar_size_.x();
            const int buttons = (c.closable_ ? 1 : 0) + (c.maximize_button_ ? 1 : 0) + (c.minimizable_ ? 1 : 0) +
                                (c.third_button_ ? 1 : 0);
            if (buttons > 0) part(x + bw - buttons * iw, y, x + bw, y + ih);
        }
        if (c.resizable_ && !c.minimized_) {
            const bool right = c.grip_anchor_ == grip_bottom_right || c.grip_anchor_ == grip_top_right;
            const bool bottom = c.grip_anchor_ == grip_bottom_right || c.grip_anchor_ == grip_bottom_left;
            const int left = right ? x + w - iw : x;
            const int top = bottom ? y + h - ih : y;
            part(left, top, left + iw, top + ih);
        }
    }
    void add(const window_rect& r) {
        add_damage_rect(damage_, window_rect{std::max(r[0], 0), std::max(r[1], 0), std::min(r[2], ui_.window_width_),
                                             std::min(r[3], ui_.window_height_)});
    }

    const kglui_interface& ui_;
    const bool whole_;
    bool changed_ = false;
    std::vector<window_rect> damage_;
};

namespace {

// What is not an item's own: the window, the view, the lists of windows,
// the dimming, a drag's picture, the shared colours.
std::uint64_t interface_look(const kglui_interface& ui) {
    look_hasher h;
    h.add(ui.window_width_);
    h.add(ui.window_height_);
    h.add(ui.zoom_);
    h.add(ui.ui_scale_);
    h.add(ui.view_offset_);
    h.add(ui.centring_offset_);
    h.add(ui.dim_);
    h.add(ui.dim_level_);
    h.add(ui.dragging_);
    h.add(ui.drop_accepted_);
    if (ui.dragging_) h.add(ui.pointer_position_);
    h.add(ui.highlight_colour_);
    h.add(ui.second_highlight_colour_);
    h.add(ui.text_colour_);
    h.add(ui.background_opacity_);
    for (const container* top : ui.top_containers_) {
        h.add(static_cast<const void*>(top));
        if (top != nullptr) h.add(top->draw_layer_);
    }
    h.add(static_cast<int>(ui.top_containers_.size()));
    for (const container* window : ui.window_stack_) h.add(static_cast<const void*>(window));
    h.add(static_cast<int>(ui.window_stack_.size()));
    h.add(static_cast<const void*>(ui.popup_));
    h.add(static_cast<const void*>(ui.tooltip_.get()));
    return h.value();
}

}  // namespace

namespace {

bool rect_inside(const container::cover_rect& inner, const container::cover_rect& outer) {
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
}

container::cover_rect rect_cut(const container::cover_rect& a, const container::cover_rect& b) {
    return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
}

// Whether `c`, drawn at `position` with `opacity` inside `clip` (toolkit
// points), or something inside it paints all of `want` opaque: its own
// cover, its children's joined covers, or, within its client area, one
// child that does.
bool covers_opaque(const container& c, const vector2i& position, float opacity, const container::cover_rect& clip,
                   const container::cover_rect& want) {
    // A hidden, folded, fading or cached container promises nothing, and
    // neither does what lies inside it.
    if (!c.visible_ || c.minimized_ || c.static_geometry_ || c.opacity_ < 1.0f) return false;
    container::cover_rect out{};
    if (c.opaque_cover(position, opacity, out) && rect_inside(want, rect_cut(out, clip))) return true;
    // The children show inside the client area only.
    const container::cover_rect inner = rect_cut(clip, c.client_rect(position));
    if (!rect_inside(want, inner)) return false;
    if (c.children_cover(position, opacity, inner, out) && rect_inside(want, out)) return true;
    for (const item* child : c.items_) {
        if (child == nullptr || !child->visible_ || child->get_kind() != item_kind_container) continue;
        const vector2i at = position + child->position_ + child->display_offset_;
        const container::cover_rect shown{at.x(), at.y(), at.x() + child->size_.x(), at.y() + child->size_.y()};
        if (!rect_inside(want, shown)) continue;
        const float child_opacity = child->enabled_flag_ ? opacity : opacity * 0.5f;
        if (covers_opaque(static_cast<const container&>(*child), at, child_opacity, inner, want)) return true;
    }
    return false;
}

}  // namespace

bool kglui_interface::paints_opaque(const window_rect& region) const {
    // Dimmed or see-through backgrounds, or a zoom, promise nothing.
    if (zoom_ * ui_scale_ != 1.0f || dim_level_ > 0.0f || draw_state_.global_opacity < 1.0f ||
        background_opacity_ < 1.0f || region[0] >= region[2] || region[1] >= region[3])
        return false;
    // Top containers and windows are drawn in the zoomed space: at zoom 1 a
    // toolkit point is the window pixel less the view offset.
    const container::cover_rect want{region[0] - view_offset_.x(), region[1] - view_offset_.y(),
                                     region[2] - view_offset_.x(), region[3] - view_offset_.y()};
    const container::cover_rect window{-view_offset_.x(), -view_offset_.y(), window_width_ - view_offset_.x(),
                                       window_height_ - view_offset_.y()};
    const auto covers = [&](const container* root) {
        return root != nullptr && covers_opaque(*root, root->position_, 1.0f, window, want);
    };
    return std::any_of(top_containers_.begin(), top_containers_.end(), covers) ||
           std::any_of(window_stack_.begin(), window_stack_.end(), covers);
}

void kglui_interface::request_frame_at(std::int64_t at_ms) {
    frame_due_ms_ = std::min(frame_due_ms_, at_ms);
}

bool kglui_interface::frame_needed(std::int64_t now_ms) {
    if (now_ms >= tooltip_due_ms_) {
        // The tooltip's delay ran out as the last frame saw it. A pointer
        // that has moved on since puts the look-up off; one that rested gets
        // its tooltip drawn.
        const std::int64_t due = tooltip_due_after(last_move_time_);
        if (!tooltip_updated_ && now_ms < due) {
            tooltip_due_ms_ = due;
        } else {
            tooltip_due_ms_ = no_frame_due;
            if (!tooltip_updated_) request_next_frame();
        }
    }
    const bool requested = redraw_requested_ || now_ms >= frame_due_ms_;
    const std::uint64_t global = interface_look(*this);
    const bool global_changed = global != last_look_;
    last_look_ = global;
    // A change of the window, the view or the shared colours may reach every
    // item's fields: everything is compared.
    look_comparison looks(*this, global_changed);
    compare_looks(looks);
    if (!requested && !global_changed && !looks.changed()) {
        ++frames_skipped_;
        partial_frame_ = false;
        return false;
    }
    // Only items changed: the frame may draw just around them (at zoom 1,
    // where item rectangles are window pixels plus the view offset).
    partial_frame_ = !requested && !global_changed && zoom_ * ui_scale_ == 1.0f;
    damage_ = looks.damage();
    return true;
}

std::optional<std::vector<window_rect>> kglui_interface::frame_damage() const {
    if (!partial_frame_) return std::nullopt;
    return damage_to_draw(damage_, window_width_, window_height_);
}

void kglui_interface::begin_frame() {
    redraw_requested_ = false;
    frame_due_ms_ = no_frame_due;
}

bool kglui_interface::end_frame() {
    last_look_ = interface_look(*this);
    look_comparison looks(*this, false);
    compare_looks(looks);
    // Events queued while drawing (a held button's repeat, a pop-up's close)
    // are handled by the next frame's drawing.
    if (!pending_events_.empty() || !internal_events_.empty() || !mouse_queue_.empty()) request_next_frame();
    if (!partial_frame_ || !looks.changed()) {
        partial_frame_ = false;
        return false;
    }
    // The drawing moved items (a layout): what they cover now and covered
    // before is drawn as well.
    damage_ = looks.damage();
    return true;
}

namespace {

bool look_check_from_environment() {
#ifndef NDEBUG
    return true;
#else
    const char* on = std::getenv("KESH_CHECK_LOOKS");
    return on != nullptr && std::string_view(on) == "1";
#endif
}

bool& look_check() {
    static bool on = look_check_from_environment();
    return on;
}

}  // namespace

void kglui_interface::set_look_tracking_check(bool on) {
    look_check() = on;
}

bool kglui_interface::look_tracking_check() {
    return look_check();
}

void kglui_interface::compare_looks(look_comparison& looks) {
    const auto each_root = [&](auto&& f) {
        for (container* top : top_containers_) {
            if (top != nullptr) f(*top, true);
        }
        for (container* window : window_stack_) {
            if (window != nullptr) f(*window, true);
        }
        if (popup_ != nullptr) f(*popup_, popup_->zoomable_);
        if (tooltip_) f(*tooltip_, true);
    };
    each_root([&](item& root, bool zoomed) { looks.visit(root, zoomed); });
    if (!look_check()) return;
    each_root([&](const item& root, bool zoomed) {
        const item* stale = nullptr;
        if (looks.records_hold(root, zoomed, stale)) return;
        const std::string what = std::string("an item changed without marking its look: ") + typeid(*stale).name() +
                                 " \"" + stale->label_ + "\" (type " + std::to_string(stale->get_type()) + ")";
        KESH_ASSERT_MSG(stale == nullptr, what.c_str());
        std::fprintf(stderr, "%s\n", what.c_str());
        std::abort();
    });
}

}  // namespace kesh::kglui
