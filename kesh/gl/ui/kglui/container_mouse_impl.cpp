// The container's pointer handling: the wheel over a scrolled content, the
// title-bar buttons, moving by the bar (with snapping to the other top
// containers), resizing by the grip, the resize cursors, and the input no
// part of the container took, which goes to the application.

#include <algorithm>
#include <cstdlib>

#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

// The part of the content a wheel notch scrolls: 0.3 times the visible
// fraction. An empty content (height 0) counts as fully visible.
double wheel_step(int content_height, int height) {
    // This guard also keeps the division below from dividing by zero. The formula reduces to 0.3 *
    // height / content_height: a content of 1000 in a height of 250 gives 0.3 * (1 - 0.75) = 0.075
    // per notch.
    if (content_height <= 0) return 0.3;
    return 0.3 * (1.0 - static_cast<double>(content_height - height) / content_height);
}

// The correction of smallest magnitude among the candidates, 0 when there is
// none or when it is larger than the snap distance.
struct snap_candidates {
    int distance;
    int best = 0;
    // Tells "no candidate yet" apart from a best of 0, which means an edge is already aligned.
    // Once 0 is found, nothing can replace it.
    bool found = false;
    void consider(int correction) {
        // The limit is exclusive: with a distance of 10, a correction of 9 is taken and one of 10
        // is not.
        if (std::abs(correction) >= distance) return;
        // The strict comparison lets the first of two equally large corrections win, so the order
        // of the consider() calls decides between +4 and -4.
        if (!found || std::abs(correction) < std::abs(best)) {
            best = correction;
            found = true;
        }
    }
    int result() const { return found && std::abs(best) <= distance ? best : 0; }
};

}  // namespace

// A gesture spans several calls: the press sets dragging_, resizing_ or a button_pressed_ entry
// and stores the starting position or size, the drags read them, and the release clears them. The
// result tells whether the container took the event. Events it did not take are posted to the
// interface at the end, unless a resize is under way or the container has no valid id.
bool container::on_mouse(const item_mouse_event& record) {
    if (!is_visible_on_screen()) return false;
    const vector2i& local = record.local_position;
    const bool left = record.button == mouse_button_left;
    bool handled = false;

    switch (record.state) {
        case mouse_wheel_forward:
        case mouse_wheel_backward: {
            // Leaving here keeps handled false, so without a shown vertical bar the wheel event
            // goes on to the application.
            if (!v_bar_shown_ || !v_scroll_bar_) break;
            slider* bar = v_scroll_bar_.get();
            const double v = bar->value_;
            const double step = wheel_step(content_size_.y(), size_.y());
            double next = v;
            if (record.state == mouse_wheel_forward) {
                // At the top already, the event stays unhandled and is passed on. Written as a
                // negation, the test also stops on a NaN value, which the clamp below would not
                // correct.
                if (!(v > 0.0)) break;
                next = v - step;
            } else {
                if (!(v < 1.0)) break;
                next = v + step;
            }
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp requires.
            next = std::clamp(next, bar->min_value_, std::max(bar->min_value_, bar->max_value_));
            if (next != v) {
                bar->value_ = next;
                bar->update_value_text();
                // Called with the previous value once the new one is stored in the bar, so both
                // ends of the step are known. This order must stay.
                snap_vertical_scroll(v);
            }
            apply_scroll_offsets();
            handled = true;
            break;
        }
        case mouse_pressed: {
            if (!left) break;
            // Stays true after an Alt press or a press on a bar button, so the grip is still
            // tested below. Only a press that starts a move by the bar rules out a resize.
            bool start_grip = true;
            // With Alt held, a press anywhere in the container starts a move. fixed_ is not looked
            // at here but when the drag arrives, so a fixed container takes the press and stays
            // where it is.
            if (record.alt) {
                dragging_ = true;
                // drag_move() adds the pointer's whole offset since the press to this position, so
                // it must be stored before the first drag.
                old_pos_ = position_;
                handled = true;
            } else if (int b = bar_button_at(local); b != bar_button_none) {
                button_pressed_[static_cast<std::size_t>(b)] = true;
                handled = true;
            } else if (is_on_bar(local) && !fixed_) {
                dragging_ = true;
                old_pos_ = position_;
                handled = true;
                start_grip = false;
            }
            if (start_grip && !minimized_ && resizable_ && is_on_resize_grip(local)) {
                resizing_ = true;
                old_size_ = size_;
                handled = true;
            }
            break;
        }
        case mouse_double_clicked: {
            if (!left) break;
            if (record.alt) {
                dragging_ = true;
                old_pos_ = position_;
                handled = true;
            } else if (is_on_bar(local)) {
                // Editing the title has precedence over minimizing: an editable title never
                // toggles the minimized state by double click. The bar takes the event even when
                // neither applies.
                if (title_editable_) {
                    open_label_editor();
                } else if (minimizable_) {
                    if (minimized_) {
                        restore();
                        notify(event_kind::restored);
                    } else {
                        minimize();
                        notify(event_kind::minimized);
                    }
                }
                handled = true;
            }
            break;
        }
        case mouse_released: {
            if (!left) break;
            const bool close_pressed = button_pressed_[bar_button_close];
            const bool minimize_pressed = button_pressed_[bar_button_minimize];
            const bool third_pressed = button_pressed_[bar_button_third];
            // Has to be worked out before the flags are cleared below: the release that ends a
            // gesture belongs to the container even when the pointer is no longer over a button.
            handled = dragging_ || resizing_ || close_pressed || minimize_pressed || third_pressed;
            switch (bar_button_at(local)) {
                case bar_button_close:
                    hide();
                    notify(event_kind::closed);
                    break;
                // Nothing is resized here and maximized_ is left as it is: the event only asks for
                // the change, in the direction opposite to the current state, and carries the
                // label and the press position.
                case bar_button_maximize: {
                    event e;
                    e.type = get_type();
                    e.id = id_;
                    e.string_id = string_id_;
                    e.event_type = maximized_ ? event_kind::unmaximize_requested : event_kind::maximize_requested;
                    e.s_value = label_;
                    e.a_data = record.press_position.x();
                    e.b_data = record.press_position.y();
                    send_event(std::move(e));
                    break;
                }
                case bar_button_minimize:
                    if (minimized_) {
                        restore();
                        notify(event_kind::restored);
                    } else {
                        minimize();
                        notify(event_kind::minimized);
                    }
                    break;
                case bar_button_third: notify(event_kind::third_button_clicked); break;
                default: break;
            }
            button_pressed_.fill(false);
            dragging_ = false;
            resizing_ = false;
            break;
        }
        case mouse_dragged: {
            if (!left) break;
            // Tested before the resize, so when an Alt press on the grip has set both flags, a
            // movable container with a visible bar moves rather than resizes.
            if (!fixed_ && bar_visible_ && dragging_) {
                drag_move(record);
                handled = true;
            } else if (!minimized_ && resizable_ && resizing_) {
                const vector2i d = record.position - record.press_position;
                // Offset and base both date from the press, so each drag recomputes the size from
                // scratch and rounding does not add up. With a base of 200 x 100, the bottom left
                // grip and an offset of (-30, 20), the result is 230 x 120.
                const vector2i base = old_size_.value_or(size_);
                vector2i next = base;
                switch (grip_anchor_) {
                    case grip_bottom_right: next = {base.x() + d.x(), base.y() + d.y()}; break;
                    case grip_bottom_left: next = {base.x() - d.x(), base.y() + d.y()}; break;
                    case grip_top_left: next = {base.x() - d.x(), base.y() - d.y()}; break;
                    case grip_top_right: next = {base.x() + d.x(), base.y() - d.y()}; break;
                    default: break;
                }
                // Shift keeps the proportions of the current size; a size
                // without width or height has none to keep.
                if (record.shift && size_.x() != 0 && size_.y() != 0) {
                    // The axis with the larger offset leads and the other follows. From a size of
                    // 200 x 100, q is 0.5: at the bottom right grip, an offset of (40, 10) gives
                    // 240 x 110, corrected to 240 x 120.
                    const double q = static_cast<double>(size_.y()) / size_.x();
                    if (d.x() > d.y()) {
                        next.y() = static_cast<int>(next.x() * q);
                    } else {
                        next.x() = static_cast<int>(next.y() / q);
                    }
                }
                set_size(next);
                // A size set by hand ends the maximized state, which is cleared on the root
                // container.
                if (container* root = get_root_container()) root->maximized_ = false;
                notify(event_kind::resized);
                handled = true;
            } else {
                // While a gesture or a held button is active, drags that change nothing are still
                // taken, so the application does not see them.
                handled = dragging_ || resizing_ ||
                          std::any_of(button_pressed_.begin(), button_pressed_.end(), [](bool b) { return b; });
            }
            break;
        }
        default: break;
    }

    if (!handled && !resizing_ && id_ != invalid_id) {
        if (kglui_interface* ui = kglui_interface::instance_if_exists()) {
            mouse_data data;
            data.name = string_id_;
            data.x = local.x();
            data.y = local.y();
            data.window_width = get_width();
            data.window_height = get_height();
            data.button = record.button;
            data.kind = record.state;
            data.item_id = id_;
            // The application's callback may close the window: a container
            // it deleted took the input, and the classes built on this one
            // see that and touch nothing more.
            const item_handle self = handle();
            ui->post_mouse_event(data);
            if (!self) return true;
        }
    }
    return handled;
}

void container::on_mouse_over(const vector2i& local_point) {
    if (!minimized_ && resizable_ && is_on_resize_grip(local_point)) {
        // Opposite corners share a diagonal, so two cursors serve the four grip positions.
        cursor_ = (grip_anchor_ == grip_top_left || grip_anchor_ == grip_bottom_right) ? cursor_size_nwse
                                                                                        : cursor_size_nesw;
        // Remembers that the resize cursor is in place, so the arrow is restored once on leaving
        // the grip and other cursors are left alone on later moves.
        grip_hovered_ = true;
    } else if (grip_hovered_) {
        cursor_ = cursor_arrow;
        system_tools::instance().set_cursor(cursor_arrow);
        grip_hovered_ = false;
    }
    item::on_mouse_over(local_point);
}

void container::on_mouse_out() {
    item::on_mouse_out();
    if (grip_hovered_) {
        cursor_ = cursor_arrow;
        grip_hovered_ = false;
    }
}

void container::drag_move(const item_mouse_event& record) {
    if (record.state != mouse_dragged) return;
    // Starts from the unsnapped position on every drag, so a snap never feeds into the next one
    // and the container comes loose once the pointer has moved far enough.
    vector2i next = old_pos_.value_or(position_) + (record.position - record.press_position);
    if (container* root = get_root_container()) root->maximized_ = false;

    kglui_interface* ui = kglui_interface::instance_if_exists();
    const int g = ui != nullptr ? ui->snap_distance_ : 0;
    // Only a container without a parent that is listed in top_containers_ snaps; others follow the
    // pointer exactly.
    const bool top = parent_ == nullptr && ui != nullptr &&
                     std::find(ui->top_containers_.begin(), ui->top_containers_.end(), this) !=
                         ui->top_containers_.end();
    if (top && g >= 1) {
        const vector2i size = get_size();
        const int left = next.x();
        const int right = next.x() + size.x();
        const int top_edge = next.y();
        const int bottom = next.y() + size.y();
        snap_candidates horizontal{g};
        snap_candidates vertical{g};
        for (container* other : ui->top_containers_) {
            if (other == nullptr || other == this || !other->is_visible_on_screen()) continue;
            const vector2i o_size = other->get_size();
            const int o_left = other->position_.x();
            const int o_right = o_left + o_size.x();
            const int o_top = other->position_.y();
            const int o_bottom = o_top + o_size.y();
            // Left and right edges are compared only when the two containers overlap vertically,
            // or nearly so. With g = 10 and another container from 100 to 200, the bottom must be
            // below 90 and the top above 210 on screen, that is bottom > 90 and top_edge < 210.
            if (o_top - g < bottom && top_edge < o_bottom + g) {
                // The first two candidates align like edges, the next two put the containers side
                // by side. With left at 103 and o_left at 100, the correction is -3.
                horizontal.consider(o_left - left);
                horizontal.consider(o_right - right);
                horizontal.consider(o_left - right);
                horizontal.consider(o_right - left);
            }
            if (o_left - g < right && left < o_right + g) {
                vertical.consider(o_top - top_edge);
                vertical.consider(o_bottom - bottom);
                vertical.consider(o_top - bottom);
                vertical.consider(o_bottom - top_edge);
            }
        }
        // The window's own edges compete on equal terms with the other containers, without any
        // overlap condition.
        horizontal.consider(0 - left);
        horizontal.consider(ui->width() - right);
        vertical.consider(0 - top_edge);
        vertical.consider(ui->get_window_height() - bottom);
        // Each axis is corrected on its own, so a container can snap in one direction and still
        // move freely in the other.
        next.x() += horizontal.result();
        next.y() += vertical.result();
    }
    set_position(next);
}

}  // namespace kesh::kglui
