// The container's layout: arrangement of the children, content size, scroll
// bars and scroll offsets, the fitted title, the title-bar geometry and the
// hit test.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kesh/font/font_manager.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/slider.h"

namespace kesh::kglui {

namespace {

// The upper limit wins when the two conflict: 50 with low 200 and high 100 gives 100. std::clamp
// is undefined for such limits, so it must not replace this.
int raise_then_lower(int value, int low, int high) {
    return std::min(std::max(value, low), high);
}

bool bar_icon_valid(const std::shared_ptr<gl::texture>& icon) {
    return icon && icon->is_valid();
}

}  // namespace

// Runs the layout in the order its parts depend on each other: arranging fixes the size, the
// content size and the scroll bars, the offsets need all three, and the title is cut to the final
// width. The parent comes last because it measures this container. The lock is held throughout, so
// a call that comes back here from a child or the parent ends at once instead of recursing.
void container::update_size() {
    if (size_update_locked_) return;
    size_update_locked_ = true;
    arrange_items();
    apply_scroll_offsets();
    update_display_label();
    if (parent_ != nullptr) parent_->update_size();
    size_update_locked_ = false;
}

// Works out the width the title would like: text 100 wide gives 140, and a valid icon with a line
// height of 16 adds 21 for 161. A missing font leaves 40. arrange_items later replaces this width
// with that of the container.
void container::update_bar_size() {
    if (!bar_visible_) return;
    int text_width = 0;
    int line_height = 0;
    if (font* f = font_manager::instance().get_font(font_)) {
        text_width = f->text_width(label_);
        line_height = f->line_height();
    }
    bar_size_.x() = std::max(0, text_width + 40);
    if (bar_icon_valid(bar_icon_)) bar_size_.x() += line_height + 5;
}

// Measures first and places afterwards. cw and ch grow to the extent of the content, the
// container's size and its scroll bars follow from them, and align_items then positions what the
// grid has not already placed.
void container::arrange_items() {
    update_bar_size();
    const int m = margin_;
    const int s = spacing_;
    const int bar_height = get_bar_size().y();
    int cw = m;
    int ch = m;
    int h0 = 0;
    if (header_item_) {
        // The header must take its natural size before it is measured. Its height plus a gap of 4
        // is reserved above the content.
        header_item_->set_auto_resize(true);
        const vector2i hs = header_item_->get_size();
        cw = std::max(m, hs.x());
        h0 = hs.y() + 4;
    }
    // Top of the content area: with a bar of 20, a header of 30 and a margin of 5, y0 is 20 + 34 +
    // 5 = 59.
    const int y0 = bar_height + h0 + m;

    // Children with a placement of their own; the arranged ones are visited
    // in their order by for_each_arranged.
    const auto is_arranged = [](const item* child) {
        return child != nullptr && child->visible_ && child->placement_ == placement_arranged;
    };
    const auto for_each_arranged = [&](auto&& f) {
        for (item* child : items_) {
            if (is_arranged(child)) f(child);
        }
    };
    int n = 0;
    for (item* child : items_) {
        if (child == nullptr || !child->visible_) continue;
        const int placement = child->placement_;
        if (placement == placement_arranged) {
            ++n;
            continue;
        }
        const vector2i size = child->get_size();
        // A free child counts up to its far edge, without a margin. An anchored one only needs
        // room for itself beside the margin and below y0, since anchored children do not stack.
        // Negative placements are neither measured nor placed.
        if (placement == placement_free) {
            cw = std::max(cw, child->position_.x() + size.x());
            ch = std::max(ch, child->position_.y() + size.y());
        } else if (placement >= placement_top_left) {
            cw = std::max(cw, m + size.x());
            ch = std::max(ch, y0 + size.y());
        }
    }

    switch (arrangement_) {
        // With margin 5, spacing 3, y0 25 and children of 100x20 and 80x30, cw is 100 + 5 + 5 =
        // 110 and ch is 25 + 50 + 3 + 5 = 83. Spacing goes between children only, hence n - 1
        // gaps.
        case arrangement_vertical: {
            int end = y0;
            for_each_arranged([&](const item* child) {
                const vector2i size = child->get_size();
                cw = std::max(cw, size.x() + m);
                end += size.y();
            });
            if (n > 0) end += (n - 1) * s;
            cw += m;
            ch = std::max(end, ch) + m;
            break;
        }
        // The same two children in a row give a width of 5 + 180 + 3 + 5 = 193, and the height
        // follows the tallest child.
        case arrangement_horizontal: {
            int end = m;
            for_each_arranged([&](const item* child) {
                const vector2i size = child->get_size();
                end += size.x();
                ch = std::max(ch, y0 + size.y());
            });
            if (n > 0) end += (n - 1) * s;
            cw = std::max(end, cw) + m;
            ch += m;
            break;
        }
        case arrangement_grid: {
            if (n == 0) break;
            // Cells start at 1, so children of zero size cannot cause a division by zero below.
            int cell_w = 1;
            int cell_h = 1;
            for_each_arranged([&](const item* child) {
                const vector2i size = child->get_size();
                cell_w = std::max(cell_w, size.x());
                cell_h = std::max(cell_h, size.y());
            });
            std::int64_t room = auto_resize_ ? max_size_.x() : size_.x();
            room -= 2 * m;
            // v_bar_shown_ still holds the result of the previous layout here, because it is reset
            // only after the arrangement is measured.
            if (v_bar_shown_ && v_scroll_bar_) room -= v_scroll_bar_->get_width() + 2;
            // No more columns than children: an automatic container's room is
            // its maximum width, which may be the largest int.
            std::int64_t columns = std::min<std::int64_t>(room / cell_w, n);
            // Never fewer than one column, whatever the spacing.
            while (columns > 1 && columns * cell_w + (columns - 1) * s > room) --columns;
            columns = std::max<std::int64_t>(columns, 1);
            // With room 190, cells 60 wide, spacing 10 and 5 children, the division gives 3
            // columns, but they need 200, so the loop goes down to 2. Five children then take 5 /
            // 2 + 1 = 3 rows.
            const int c = static_cast<int>(columns);
            const int r = n / c + (n % c != 0 ? 1 : 0);
            cw = std::max(c * cell_w + (c - 1) * s + m, cw) + m;
            ch = std::max(r * cell_h + (r - 1) * s + h0 + bar_height + 2 * m, ch) + m;
            int x = m;
            int y = h0 + bar_height + m;
            int k = 0;
            // The grid sets positions here, where the column count is known; align_items leaves
            // them alone. The row wraps after each c-th child.
            for_each_arranged([&](item* child) {
                child->position_ = vector2i{x, y};
                x += cell_w + s;
                if (++k % c == 0) {
                    x = m;
                    y += cell_h + s;
                }
            });
            break;
        }
        // In any other mode the arranged children add nothing to the extent and keep the positions
        // they have.
        default:
            break;
    }

    // content_extent_ is a lower bound for the content, whatever the children need.
    cw = std::max(cw, content_extent_.x());
    ch = std::max(ch, content_extent_.y());

    // An automatic container takes the size of its content within its limits. What exceeds the
    // maximum remains in cw and ch and can call for scroll bars below.
    if (auto_resize_) {
        size_.x() = raise_then_lower(cw, min_size_.x(), max_size_.x());
        size_.y() = raise_then_lower(ch, min_size_.y(), max_size_.y());
    }

    // Scroll bars.
    h_bar_shown_ = false;
    v_bar_shown_ = false;
    auto needs_horizontal = [&] {
        return h_scroll_policy_ == scroll_policy_always ||
               (h_scroll_policy_ == scroll_policy_automatic && cw > size_.x());
    };
    // The bar takes its thickness plus 2 from the height, which is added to the content. An
    // automatic container grows by the same amount up to its maximum.
    auto show_horizontal = [&] {
        create_horizontal_scroll_bar();
        h_bar_shown_ = true;
        const int thickness = h_scroll_bar_->get_height();
        ch += thickness + 2;
        if (auto_resize_) size_.y() = std::min(size_.y() + thickness + 2, max_size_.y());
    };
    bool horizontal = needs_horizontal();
    if (horizontal) show_horizontal();
    if (v_scroll_policy_ == scroll_policy_always || (v_scroll_policy_ == scroll_policy_automatic && ch > size_.y())) {
        create_vertical_scroll_bar();
        v_bar_shown_ = true;
        const int thickness = v_scroll_bar_->get_width();
        cw += thickness + 2;
        if (auto_resize_) size_.x() = std::min(size_.x() + thickness + 2, max_size_.x());
    }
    // The vertical bar may have made the content too wide after the first test. In a fixed 100x100
    // container with content of 100x120, a vertical bar 10 wide raises cw to 112, so the
    // horizontal bar is needed as well.
    if (!horizontal && needs_horizontal()) show_horizontal();

    const int W = size_.x();
    const int H = size_.y();
    if (h_bar_shown_) {
        // The corner is left free for the resize grip or for the place where the two bars would
        // cross.
        const int corner = (resizable_ || v_bar_shown_) ? icon_size_.x() : 0;
        const int length = W - 4 - corner;
        // A container too small for the bar leaves the previous length in place rather than
        // passing on zero or a negative one.
        if (length > 0) h_scroll_bar_->set_length(length);
        h_scroll_bar_->position_ = vector2i{2, H - h_scroll_bar_->get_height()};
        h_scroll_bar_->placement_ = placement_free;
    }
    if (v_bar_shown_) {
        const int corner = (resizable_ || h_bar_shown_) ? icon_size_.y() : 0;
        // With height 150, a bar of 20, no header and a corner of 16, the length is 110. It starts
        // at 22 and ends at 132, just short of the corner at 134.
        const int length = H - h0 - corner - bar_height - 4;
        if (length > 0) v_scroll_bar_->set_length(length);
        v_scroll_bar_->position_ = vector2i{W - v_scroll_bar_->get_width(), h0 + 2 + bar_height};
        v_scroll_bar_->placement_ = placement_free;
    }

    // In a container of fixed size the content is at least as large as the window, so the scroll
    // range cannot become negative.
    if (!auto_resize_) {
        cw = std::max(cw, W);
        ch = std::max(ch, H);
    }

    bar_size_.x() = W;
    if (header_item_) {
        header_item_->set_size(W, header_item_->get_size().y());
        header_item_->position_ = vector2i{0, bar_height};
        header_item_->placement_ = placement_free;
    }
    // content_size_ must be set before align_items, which anchors children to it.
    content_size_ = vector2i{cw, ch};
    align_items();
}

// Places the anchored children and the vertical or horizontal stack, using the sizes and bar flags
// that arrange_items has just settled.
void container::align_items() {
    const int m = margin_;
    const int s = spacing_;
    const int W = size_.x();
    const int H = size_.y();
    // Anchors refer to the larger of content and window, so a child at the bottom right sits at
    // the end of the scrolled content and not in the visible corner.
    const int L = std::max(content_size_.x(), W);
    const int K = std::max(content_size_.y(), H);
    const int x0 = m;
    int y0 = get_bar_size().y() + m;
    if (header_item_) y0 += header_item_->get_size().y() + 4;
    const int vs = (v_bar_shown_ && v_scroll_bar_) ? v_scroll_bar_->get_width() + 2 : 0;
    const int hs = (h_bar_shown_ && h_scroll_bar_) ? h_scroll_bar_->get_height() + 2 : 0;

    // Half of the space between the margins. With L 200, margin 5 and no bar it is 95, so a child
    // 40 wide starts at 95 - 20 + 5 = 80 and is centred in the 200.
    const int centre_x_room = (L - x0 - m - vs) / 2;
    const int centre_y_room = (K - y0 - m - hs) / 2;
    for (item* child : items_) {
        if (child == nullptr || !child->visible_) continue;
        const int placement = child->placement_;
        // Free children keep the position given to them, and arranged ones are handled by the
        // stacks below or were placed by the grid.
        if (placement == placement_free || placement == placement_arranged || placement < 0) continue;
        const vector2i size = child->get_size();
        const int w = size.x();
        const int h = size.y();
        const int left = x0;
        const int centre = centre_x_room - w / 2 + x0;
        const int right = L - m - vs - w;
        const int top = y0;
        const int middle = centre_y_room - h / 2 + y0;
        const int bottom = K - m - hs - h;
        vector2i p{left, top};
        switch (placement) {
            case placement_top_centre: p = {centre, top}; break;
            case placement_top_right: p = {right, top}; break;
            case placement_middle_left: p = {left, middle}; break;
            case placement_centre: p = {centre, middle}; break;
            case placement_middle_right: p = {right, middle}; break;
            case placement_bottom_left: p = {left, bottom}; break;
            case placement_bottom_centre: p = {centre, bottom}; break;
            case placement_bottom_right: p = {right, bottom}; break;
            default: break;  // 2 and anything above 10: top left
        }
        child->position_ = p;
    }

    if (arrangement_ == arrangement_vertical) {
        int y = y0;
        for (item* child : items_) {
            if (child == nullptr || !child->visible_ || child->placement_ != placement_arranged) continue;
            const vector2i size = child->get_size();
            // Stacks align within the visible width, not the content width. With W 200, a child 60
            // wide and vs 12, centring gives 70 - 6 = 64 and right alignment with margin 5 gives
            // 123. The maximum keeps a child that is too wide at the left margin instead of at a
            // negative position.
            int x = m;
            if (stack_alignment_ == 0) {
                x = std::max(m, (W - size.x()) / 2 - vs / 2);
            } else if (stack_alignment_ == 2) {
                x = std::max(m, W - size.x() - m - vs);
            }
            child->position_ = vector2i{x, y};
            y += size.y() + s;
        }
    } else if (arrangement_ == arrangement_horizontal) {
        // The children of a row share the same top edge and are not aligned vertically.
        int x = m;
        for (item* child : items_) {
            if (child == nullptr || !child->visible_ || child->placement_ != placement_arranged) continue;
            child->position_ = vector2i{x, y0};
            x += child->get_size().x() + s;
        }
    }
}

// Scrolling moves display_offset_ and leaves position_ to the layout, so it needs no new
// arrangement. Content 300 wide in a window of 200 with the bar at 0.5 gives an offset of -50. An
// axis without a shown bar gets 0, which undoes earlier scrolling.
void container::apply_scroll_offsets() {
    int horizontal = 0;
    int vertical = 0;
    if (h_bar_shown_ && h_scroll_bar_)
        horizontal = static_cast<int>(-(content_size_.x() - size_.x()) * h_scroll_bar_->value_);
    if (v_bar_shown_ && v_scroll_bar_)
        vertical = static_cast<int>(-(content_size_.y() - size_.y()) * v_scroll_bar_->value_);
    for (item* child : items_)
        if (child != nullptr) child->display_offset_ = vector2i{horizontal, vertical};
}

namespace {

// Builds a slider over 0 to 1 whose value is the scrolled fraction of the range. The owner becomes
// its parent, but the bar is not one of the owner's items_. Moving it only reapplies the offsets
// and does not start a layout.
std::unique_ptr<slider> make_scroll_bar(container* owner, bool vertical) {
    auto bar = std::make_unique<slider>("", invalid_id, 0.0, 0.0, 1.0);
    bar->wheel_enabled_ = true;
    bar->apply_skin_type(skin_type_scroll_bar);
    bar->show_value_ = false;
    bar->editable_ = false;
    bar->vertical_ = vertical;
    bar->set_size(bar->size_.x(), 10);
    bar->set_parent(owner);
    bar->event_callback_ = owner->connected([owner](const event&) { owner->apply_scroll_offsets(); });
    return bar;
}

}  // namespace

// The bar is created on first need and kept afterwards; h_bar_shown_ alone decides whether it
// takes part. It therefore still has its value when it comes back.
void container::create_horizontal_scroll_bar() {
    if (h_scroll_bar_) return;
    h_scroll_bar_ = make_scroll_bar(this, false);
    look_changed();
}

void container::create_vertical_scroll_bar() {
    if (v_scroll_bar_) return;
    v_scroll_bar_ = make_scroll_bar(this, true);
    look_changed();
}

void container::set_vertical_scroll(double value) {
    if (!v_bar_shown_ || !v_scroll_bar_) return;
    slider& bar = *v_scroll_bar_;
    if (value != bar.value_) {
        // The limits are sorted first, because std::clamp requires the lower one to come first and
        // a slider may have them reversed.
        bar.value_ = std::clamp(value, std::min(bar.min_value_, bar.max_value_), std::max(bar.min_value_, bar.max_value_));
        bar.update_value_text();
    }
    apply_scroll_offsets();
}

// Moves the scroll position to a whole row, where from is the value before the move. Only the
// value and its text change here, so the children follow at the next apply_scroll_offsets.
// Positions at either end are left as they are.
void container::snap_vertical_scroll(double from) {
    if (vertical_scroll_pitch_ <= 0 || !v_bar_shown_ || !v_scroll_bar_) return;
    slider& bar = *v_scroll_bar_;
    const int range = content_size_.y() - size_.y();
    const double value = bar.value_;
    if (range <= 0 || !(value > 0.0) || !(value < 1.0)) return;
    const int pitch = vertical_scroll_pitch_;
    const double offset = range * value;
    long long row = std::llround(offset / pitch);
    const long long from_row = std::isfinite(from) ? std::llround(range * from / pitch) : row;
    // A small step could round back to the row it came from and never get away. With range 300 and
    // pitch 20, going from 0.33 to 0.35 gives row 5 both times, so the row becomes 6, which is
    // offset 120. A from that is not finite disables this and plain rounding applies.
    if (row == from_row && value != from) row += value > from ? 1 : -1;
    const long long snapped = std::clamp<long long>(row * pitch, 0, range);
    // A quarter pixel past the boundary, so that the truncating offsets
    // land on it.
    bar.value_ = snapped >= range ? 1.0 : (static_cast<double>(snapped) + 0.25) / range;
    // The top must be exactly 0, without the quarter pixel, so that it counts as an end position.
    if (snapped == 0) bar.value_ = 0.0;
    bar.update_value_text();
}

// Fits the title into the bar and leaves the text to draw in display_label_, with its size in
// label_size_; label_ itself is not changed. Without a bar both are cleared.
void container::update_display_label() {
    if (!bar_visible_) {
        display_label_.clear();
        label_size_ = vector2i{0, 0};
        return;
    }
    font_manager& fonts = font_manager::instance();
    font* f = fonts.get_font(font_);
    const int line_height = f != nullptr ? f->line_height() : 0;
    auto width_of = [&](const std::string& text) { return f != nullptr ? f->text_width(text) : 0; };
    display_label_ = label_;
    label_size_ = vector2i{width_of(label_), line_height};
    const int buttons = (closable_ ? 1 : 0) + (minimizable_ ? 1 : 0) + (third_button_ ? 1 : 0);
    // With a width of 200, a close and a minimize button of 16 each and no icon, the room is 200 -
    // 32 - 10 = 158.
    const int room = size_.x() - buttons * icon_size_.x() - (bar_icon_valid(bar_icon_) ? line_height + 5 : 0) - 10;
    if (label_size_.x() <= room) return;
    // Without a font all widths are 0, so either the test above or the one below returns, and f is
    // not null where the label is cut.
    const int suffix_width = width_of(ellipsis_text);
    if (suffix_width > room) {
        display_label_.clear();
        label_size_.x() = 0;
        return;
    }
    // The longest start of the label that fits before the ellipsis.
    const std::string cut = label_.substr(0, f->fitting_prefix(label_, room - suffix_width));
    display_label_ = cut + ellipsis_text;
    label_size_.x() = width_of(cut) + suffix_width;
}

// The grip is a square of icon size in the anchored corner, edges included. In a 200x150 container
// with icons of 16, the bottom right grip covers x 184 to 200 and y 134 to 150.
bool container::is_on_resize_grip(const vector2i& p) const {
    if (!resizable_) return false;
    const int W = size_.x();
    const int H = size_.y();
    const int iw = icon_size_.x();
    const int ih = icon_size_.y();
    switch (grip_anchor_) {
        case grip_bottom_right: return W - iw <= p.x() && p.x() <= W && H - ih <= p.y() && p.y() <= H;
        case grip_bottom_left: return 0 <= p.x() && p.x() <= iw && H - ih <= p.y() && p.y() <= H;
        case grip_top_right: return W - iw <= p.x() && p.x() <= W && 0 <= p.y() && p.y() <= ih;
        case grip_top_left: return 0 <= p.x() && p.x() <= iw && 0 <= p.y() && p.y() <= ih;
        default: return false;
    }
}

int container::bar_button_at(const vector2i& p) const {
    if (!bar_visible_) return bar_button_none;
    const int bw = bar_size_.x();
    const int bh = bar_size_.y();
    const int iw = icon_size_.x();
    if (p.y() < 0 || p.y() > bh) return bar_button_none;
    // From the right: close, maximize, minimize, third.
    const std::pair<bool, int> order[] = {{closable_, bar_button_close},
                                          {maximize_button_, bar_button_maximize},
                                          {minimizable_, bar_button_minimize},
                                          {third_button_, bar_button_third}};
    // i counts only the buttons present, so a missing one leaves no gap. On a bar 200 wide with
    // icons of 16, close covers 184 to 200, and minimize covers 168 to 184 when there is no
    // maximize button. The edges are exclusive, so a point on a border belongs to neither.
    int i = 0;
    for (const auto& [present, which] : order) {
        if (!present) continue;
        ++i;
        if (bw - i * iw < p.x() && p.x() < bw - (i - 1) * iw) return which;
    }
    return bar_button_none;
}

bool container::is_on_bar(const vector2i& p) const {
    if (!bar_visible_) return false;
    return 0 <= p.x() && p.x() <= bar_size_.x() && 0 <= p.y() && p.y() <= bar_size_.y();
}

// Finds the item under a point given in this container's coordinates. The order decides who wins:
// title bar, resize grip, header, scroll bars, children and finally the container itself. Null
// means that the point hits nothing here, and the caller may go on to what lies behind.
item* container::get_item_at(const vector2i& point, const hit_test_flags& flags) {
    if (!visible_ || !enabled_flag_) return nullptr;
    const vector2i area = minimized_ ? bar_size_ : size_;
    if (!unclipped_hits_ && (point.x() < 0 || point.x() > area.x() || point.y() < 0 || point.y() > area.y()))
        return nullptr;
    // With af_only set, the container's own parts respond only if it has af_ itself; its children
    // are still searched.
    const bool furniture = !flags.af_only || af_;
    if (bar_visible_ && furniture && point.y() <= get_bar_size().y()) return this;
    if (resizable_ && furniture && is_on_resize_grip(point)) return this;
    if (header_item_ && !flags.containers_only && furniture) {
        // Each level works in local coordinates, so the header's position is subtracted before it
        // is asked.
        if (item* hit = header_item_->get_item_at(point - header_item_->position_, flags)) return hit;
    }
    if (!flags.containers_only && furniture) {
        for (slider* bar : {h_bar_shown_ ? h_scroll_bar_.get() : nullptr, v_bar_shown_ ? v_scroll_bar_.get() : nullptr}) {
            if (bar == nullptr) continue;
            const vector2i from = bar->position_;
            const vector2i to = bar->position_ + bar->get_size();
            if (from.x() <= point.x() && point.x() <= to.x() && from.y() <= point.y() && point.y() <= to.y())
                return bar;
        }
    }
    // Undoes the scrolling, so that the point can be compared with the unscrolled positions. The
    // truncation mirrors apply_scroll_offsets, which keeps hits and displayed positions on the
    // same pixel.
    vector2i content = point;
    if (h_bar_shown_ && h_scroll_bar_)
        content.x() += static_cast<int>((content_size_.x() - size_.x()) * h_scroll_bar_->value_);
    if (v_bar_shown_ && v_scroll_bar_)
        content.y() += static_cast<int>((content_size_.y() - size_.y()) * v_scroll_bar_->value_);
    // Children are tried from last to first, so the later one wins where two overlap.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        item* child = *it;
        if (child == nullptr || !child->visible_) continue;
        // A nested container that reports no hit lets the search continue with the siblings before
        // it. Without recurse it is tested like a plain item, or skipped when only containers are
        // wanted.
        if (child->get_kind() == item_kind_container && flags.recurse) {
            if (item* hit = static_cast<container*>(child)->get_item_at(content - child->position_, flags)) return hit;
            continue;
        }
        if (flags.containers_only) continue;
        if (flags.af_only && !child->af_) continue;
        const vector2i local = content - child->position_;
        const vector2i size = child->get_size();
        // The bounding box is checked first, edges included, and then the item's own shape has the
        // final say.
        if (local.x() >= 0 && local.x() <= size.x() && local.y() >= 0 && local.y() <= size.y() &&
            child->contains_point(local))
            return child;
    }
    // Nothing above claimed the point, so it falls to the container's own background, provided
    // that its shape covers the point.
    if (contains_point(point) && !(flags.af_only && !af_)) return this;
    return nullptr;
}

}  // namespace kesh::kglui
