// The interface's mouse input: the pointer in toolkit coordinates, the item
// under it, presses delivered to the focused item and its parents, drag and
// drop between items, contextual menus and the menu mode, the Alt view
// control (zoom and pan of the whole toolkit), the records for the
// application's mouse callback, and the coordinate conversions between the
// window and the toolkit.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/platform/x11/x_display.h"
#include "kesh/system/system_tools.h"

namespace kesh::kglui {

namespace {

constexpr float min_zoom = 0.5f;
constexpr float max_zoom = 4.0f;

bool zoom_in_range(double zoom) {
    return zoom >= min_zoom && zoom <= max_zoom;
}

// A coordinate computed in doubles, truncated toward zero and kept inside the
// range of int.
int to_int(double value) {
    if (!(value == value)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, lo, hi));
}

// Whether an item lies in a container (the container itself included).
bool lies_in(const container* area, const item* candidate) {
    return area != nullptr && candidate != nullptr && area->contains(candidate);
}

// The hit test used by every pick that states nothing else: recursion and
// af only.
constexpr hit_test_flags default_pick{false, true, true};

// The wheel's zoom step: to the next whole tenth in (forward) or out, counted
// in tenths so that repeated steps land exactly on the limits 0.5 and 4. A
// zoom between two tenths (from a drag) goes to the nearer one on that side.
float next_zoom_tenth(float zoom, bool zoom_in) {
    constexpr double slack = 1e-3;  // float noise around a whole tenth
    const double tenths = static_cast<double>(zoom) * 10.0;
    const double next = zoom_in ? std::ceil(tenths - slack) - 1.0 : std::floor(tenths + slack) + 1.0;
    return static_cast<float>(next / 10.0);
}

// The wheel's zoom snaps to 1 inside this distance; the margin keeps steps of
// 0.1 that land on 0.9 or 1.1 (with float rounding) where they are.
constexpr double zoom_snap_distance = 0.1 - 1e-4;

}  // namespace

// ---- Coordinates --------------------------------------------------------------------

vector2i kglui_interface::ui_to_window_scaled(const vector2i& point) const {
    const double f = static_cast<double>(zoom_) * ui_scale_;
    const double factor = std::max(f, 0.1);
    const int cx = window_width_ / 2;
    const int cy = window_height_ / 2;
    const double px = static_cast<double>(point.x()) + centring_offset_.x() + view_offset_.x();
    const double py = static_cast<double>(point.y()) + centring_offset_.y() + view_offset_.y();
    vector2i result{to_int((px - cx) * factor + cx), to_int((py - cy) * factor + cy)};
    if (f != 1.0) result += vector2i{1, 1};
    return result;
}

vector2i kglui_interface::window_to_ui_scaled(const vector2i& point, bool zoomed) const {
    const double factor = zoomed ? std::max(static_cast<double>(zoom_) * ui_scale_, 0.1)
                                 : std::max(static_cast<double>(ui_scale_), 0.1);
    const int cx = window_width_ / 2;
    const int cy = window_height_ / 2;
    double ox = centring_offset_.x();
    double oy = centring_offset_.y();
    if (zoomed) {
        ox += view_offset_.x();
        oy += view_offset_.y();
    }
    return vector2i{to_int(static_cast<double>(to_int((point.x() - cx) / factor + cx)) - ox),
                    to_int(static_cast<double>(to_int((point.y() - cy) / factor + cy)) - oy)};
}

void kglui_interface::set_cursor_position(const vector2i& window_point) {
    if (cursor_position_hook_) {
        cursor_position_hook_(window_point);
        return;
    }
    system_tools::instance().set_cursor_position(window_point.x(), window_point.y(), x11::active_window());
}

std::optional<window_rect> kglui_interface::screen_in_window() const {
    if (screen_in_window_hook_) return screen_in_window_hook_();
    int left = 0, top = 0, width = 0, height = 0;
    if (!system_tools::instance().get_screen_in_window(x11::active_window(), left, top, width, height)) return {};
    if (width <= 0 || height <= 0) return {};
    return window_rect{left, top, left + width, top + height};
}

void kglui_interface::fit_top_containers_to_window() {
    const vector2i corner = window_to_ui(vector2i{window_width_, window_height_});
    for (container* top : top_containers_) {
        if (top == nullptr) continue;
        const vector2i size = top->get_size();
        vector2i& p = top->position_;
        if (p.x() < 0) {
            p.x() = 0;
        } else if (p.x() + size.x() > corner.x()) {
            p.x() = corner.x() - size.x();
        }
        if (p.y() <= 0) {
            p.y() = 0;
        } else if (p.y() + size.y() > corner.y()) {
            p.y() = corner.y() - size.y();
        }
        top->placement_ = placement_free;
    }
}

void kglui_interface::centre_container(container* target) {
    if (target == nullptr) return;
    // The middle of the window as it is now, whatever its shape: a window's
    // width-to-height ratio tells nothing about the screens it lies on (a
    // window 1432 x 434 is as wide as two 16:9 screens side by side are).
    const vector2i window_target{window_width_ / 2, window_height_ / 2};
    const vector2i centre = window_to_ui(window_target);
    const vector2i size = target->get_size();
    target->set_position(centre.x() - size.x() / 2, centre.y() - size.y() / 2);
}

void kglui_interface::on_resize(int width, int height) {
    const bool changed = width != window_width_ || height != window_height_;
    window_width_ = width;
    window_height_ = height;
    set_ui_scale(ui_scale_);
    // Boxes opened centred follow the window's middle, unless the user moved
    // them since (a box opened before the window had its size, for one).
    std::erase_if(centred_windows_, [this](const auto& entry) {
        return std::find(window_stack_.begin(), window_stack_.end(), entry.first) == window_stack_.end();
    });
    if (!changed) return;
    for (auto& [window, at] : centred_windows_) {
        if (window->position_ != at) continue;
        centre_container(window);
        at = window->position_;
    }
}

void kglui_interface::set_ui_scale(float scale) {
    ui_scale_ = scale >= 1.0f ? scale : 1.0f;
    const int cx = window_width_ / 2;
    const int cy = window_height_ / 2;
    centring_offset_ = vector2i{to_int(cx - cx / static_cast<double>(ui_scale_)),
                                to_int(cy - cy / static_cast<double>(ui_scale_))};
}

void kglui_interface::set_zoom(float zoom) {
    if (zoom_in_range(zoom)) zoom_ = zoom;
}

void kglui_interface::set_view_offset(int x, int y) {
    view_offset_ = vector2i{x, y};
}

// ---- Hit test --------------------------------------------------------------------------

item* kglui_interface::get_item_at(const hit_test_flags& flags, bool bring_to_front) {
    auto pointer_for = [this](const item* target) {
        return target->zoomable_ ? pointer_position_ : pointer_position_unzoomed_;
    };

    if (popup_ != nullptr) {
        if (item* hit = popup_->get_item_at(pointer_for(popup_) - popup_->position_, flags)) return hit;
    }

    for (std::size_t n = window_stack_.size(); n > 0; --n) {
        container* window = window_stack_[n - 1];
        if (window != nullptr) {
            const vector2i local = pointer_for(window) - window->position_;
            if (item* hit = window->get_item_at(local, flags)) {
                if (bring_to_front && n != window_stack_.size()) {
                    window_stack_.erase(window_stack_.begin() + static_cast<std::ptrdiff_t>(n - 1));
                    window_stack_.push_back(window);
                }
                return hit;
            }
            // Windows hide what lies behind them.
            if (window->visible_ && window->contains_point(local)) return nullptr;
        }
        if (dim_) break;  // only the active window can be reached
    }
    if (dim_) return nullptr;

    for (int layer = 2; layer >= 0; --layer) {
        for (std::size_t n = top_containers_.size(); n > 0; --n) {
            container* top = top_containers_[n - 1];
            if (top == nullptr || top->draw_layer_ != layer) continue;
            const vector2i local = pointer_for(top) - top->position_;
            if (item* hit = top->get_item_at(local, flags)) {
                if (bring_to_front) set_foreground_container(top);
                return hit;
            }
            if (top->visible_ && top->contains_point(local)) return nullptr;
        }
    }
    return nullptr;
}

// ---- Menu mode and dragging --------------------------------------------------------------

void kglui_interface::start_menu_mode(container* open_menu) {
    open_menu_ = open_menu;
    draw_state_.start_menu_mode(nullptr);
}

void kglui_interface::end_menu_mode() {
    container* open = open_menu_;
    open_menu_ = nullptr;
    draw_state_.end_menu_mode();
    if (open != nullptr) open->show();
}

bool kglui_interface::start_drag(const drag_record& payload) {
    if (dragging_) return false;
    drag_payload_ = payload;
    dragging_ = true;
    drop_accepted_ = false;
    return true;
}

void kglui_interface::open_contextual_menu(const std::shared_ptr<contextual_menu>& menu) {
    if (!menu) return;
    // At the pointer, moved left and up so that it stays inside the window.
    vector2i position = pointer_position_;
    const vector2i corner = window_to_ui(vector2i{window_width_, window_height_}, false);
    const vector2i size = menu->get_size();
    if (position.x() + size.x() > corner.x()) position.x() = corner.x() - size.x();
    if (position.y() + size.y() > corner.y()) position.y() = corner.y() - size.y();
    menu->set_position(position);
    // The menu acts for the focused item; with nothing focused it acts for
    // no item.
    if (focused_item_ != nullptr) {
        menu->set_owner(focused_item_->id_, focused_item_->string_id_);
    } else {
        menu->set_owner(invalid_id, "");
    }
    menu->send_entry_event();
    set_popup(menu.get());
    start_menu_mode(nullptr);
}

// ---- Records for the application ------------------------------------------------------------

void kglui_interface::post_mouse_event(const mouse_data& record) {
    mouse_queue_.push_back(record);
    std::vector<mouse_data> queue;
    queue.swap(mouse_queue_);
    const key_modifiers_state keys = get_key_modifiers_state();
    for (mouse_data& entry : queue) {
        entry.ctrl = keys.ctrl ? 1 : 0;
        entry.shift = keys.shift ? 1 : 0;
        if (mouse_callback_) mouse_callback_(entry);
    }
}

namespace {

// The record of an input no item took.
mouse_data pointer_record(const kglui_interface& ui) {
    mouse_data data;
    data.x = ui.pointer_position_.x();
    data.y = ui.pointer_position_.y();
    data.window_width = ui.width();
    data.window_height = ui.get_window_height();
    data.button = ui.mouse_button_;
    data.kind = ui.mouse_state_;
    data.item_id = no_item_id;
    return data;
}

}  // namespace

// ---- Mouse input ---------------------------------------------------------------------------------

namespace {

// The pointer (and the press) relative to an item, in the space the item
// lives in.
item_mouse_event record_for(const kglui_interface& ui, const item* target) {
    item_mouse_event record = ui.mouse_event_;
    if (!target->zoomable_) {
        record.position = ui.pointer_position_unzoomed_;
        record.press_position = ui.press_position_unzoomed_;
    }
    const vector2i origin = target->get_absolute_position();
    record.local_position = record.position - origin;
    record.press_local_position = record.press_position - origin;
    return record;
}

vector2i relative_pointer(const kglui_interface& ui, const item* target) {
    const vector2i& pointer = target->zoomable_ ? ui.pointer_position_ : ui.pointer_position_unzoomed_;
    return pointer - target->get_absolute_position();
}

// One step of a walk up the parents: the item takes the input, and the walk
// may go on with the parent it had before, while both are still there
// afterwards (an item may hand the input to the application, whose callback
// may close or rebuild the window).
struct chain_step {
    bool taken = false;
    item* parent = nullptr;  // null when the item or its parent went
};

chain_step deliver_one(const kglui_interface& ui, item* target) {
    const item_handle self = target->handle();
    const item_handle parent(target->parent_);
    chain_step step;
    target->look_changed_around();
    step.taken = target->on_mouse(record_for(ui, target));
    if (self) step.parent = parent.get();
    return step;
}

// The item, then its parents while each forwards mouse input, each while
// enabled: the answer of the last one reached.
bool deliver_to_chain(const kglui_interface& ui, item* first) {
    bool answer = false;
    for (item* target = first; target != nullptr;) {
        if (!target->enabled_flag_) break;
        const bool forwards = target->forward_mouse_;
        const chain_step step = deliver_one(ui, target);
        answer = step.taken;
        if (!forwards) break;
        target = step.parent;
    }
    return answer;
}

// The wheel: the item, then its parents, each while enabled, until one takes
// it and does not forward it.
bool deliver_wheel(const kglui_interface& ui, item* first) {
    bool taken = false;
    for (item* target = first; target != nullptr;) {
        if (!target->enabled_flag_) break;
        const bool forwards = target->forward_mouse_;
        const chain_step step = deliver_one(ui, target);
        if (step.taken) {
            taken = true;
            if (!forwards) break;
        }
        target = step.parent;
    }
    return taken;
}

// Common start of every mouse input: the modifier keys, the record on the
// mouse signal, the pointer in both toolkit spaces and the tooltip delay.
void update_pointer(kglui_interface& ui, int x, int y, int button, int kind) {
    const key_modifiers_state keys = get_key_modifiers_state();
    ui.ctrl_ = keys.ctrl;
    ui.alt_ = keys.alt;
    ui.shift_ = keys.shift;

    mouse_data signal_record;
    signal_record.x = x;
    signal_record.y = y;
    signal_record.window_width = ui.window_width_;
    signal_record.window_height = ui.window_height_;
    signal_record.button = button;
    signal_record.kind = kind;
    signal_record.item_id = 0;
    signal_record.ctrl = ui.ctrl_ ? 1 : 0;
    signal_record.alt = ui.alt_ ? 1 : 0;
    signal_record.shift = ui.shift_ ? 1 : 0;
    ui.mouse_signal_.emit(signal_record);

    const vector2i zoomed = ui.window_to_ui(vector2i{x, y}, true);
    if (std::abs(zoomed.x() - ui.pointer_position_.x()) > 1 || std::abs(zoomed.y() - ui.pointer_position_.y()) > 1) {
        ui.last_move_time_ = static_cast<double>(toolkit_time_ms());
        ui.tooltip_updated_ = false;
    }
    ui.pointer_position_ = zoomed;
    ui.pointer_position_unzoomed_ = ui.window_to_ui(vector2i{x, y}, false);
}

// The item under the pointer becomes the hovered item; in menu mode
// (`menu_only`) only an item of the open menu or pop-up does.
void update_hovered_item(kglui_interface& ui, bool menu_only) {
    item* hit = ui.get_item_at(default_pick, false);
    if (menu_only && hit != nullptr && !lies_in(ui.open_menu_, hit) && !lies_in(ui.popup_, hit)) hit = nullptr;
    if (ui.hovered_item_ != nullptr && ui.hovered_item_ != hit) ui.hovered_item_->on_mouse_out();
    if (hit != nullptr && hit->enabled_flag_) {
        ui.hovered_item_ = hit;
        hit->on_mouse_over(relative_pointer(ui, hit));
    } else {
        ui.hovered_item_ = nullptr;
    }
}

// The normal case of a mouse input: the press picks and focuses; the focused
// item and its forwarding parents take the input, or the menu mode routes
// it, or the application gets it; a right click opens a contextual menu.
bool on_mouse_normal(kglui_interface& ui);

}  // namespace

bool kglui_interface::on_mouse(int x, int y, int button, int kind) {
    mark_input_looks();
    struct after_input {
        kglui_interface& ui;
        ~after_input() { ui.mark_input_looks(); }
    } const marks_after{*this};
    previous_mouse_event_ = mouse_event_;
    update_pointer(*this, x, y, button, kind);

    // A press opens a gesture that only its own button continues.
    const int effective_button =
        (kind == mouse_wheel_forward || kind == mouse_wheel_backward || button < 0) ? mouse_button_ : button;
    if (mouse_state_ != mouse_released && mouse_state_ != mouse_moved && effective_button != mouse_button_)
        return false;

    mouse_button_ = effective_button;
    switch (kind) {
        case mouse_pressed:
            mouse_state_ = mouse_pressed;
            press_position_ = pointer_position_;
            press_position_unzoomed_ = pointer_position_unzoomed_;
            press_point_window_ = vector2i{x, y};
            break;
        case mouse_double_clicked:
            mouse_state_ = mouse_double_clicked;
            press_position_ = pointer_position_;
            press_position_unzoomed_ = pointer_position_unzoomed_;
            break;
        case -1:
        case mouse_dragged: mouse_state_ = mouse_dragged; break;
        case mouse_released:
        case mouse_wheel_forward:
        case mouse_wheel_backward: mouse_state_ = kind; break;
        default: break;
    }

    mouse_event_.press_position = press_position_;
    mouse_event_.position = pointer_position_;
    mouse_event_.press_local_position = press_position_;
    mouse_event_.local_position = pointer_position_;
    mouse_event_.state = mouse_state_;
    mouse_event_.button = mouse_button_;
    mouse_event_.ctrl = ctrl_;
    mouse_event_.alt = alt_;
    mouse_event_.shift = shift_;

    if (mouse_state_ == mouse_released) {
        system_tools::instance().show_cursor();
        update_hovered_item(*this, false);
    }

    bool result = false;
    if (mouse_state_ == mouse_wheel_forward || mouse_state_ == mouse_wheel_backward) {
        if (alt_ && alt_wheel_zoom_) {
            const float next = next_zoom_tenth(zoom_, mouse_state_ == mouse_wheel_forward);
            if (zoom_in_range(next)) {
                const vector2i before = window_to_ui(vector2i{x, y}, true);
                zoom_ = next;
                const vector2i after = window_to_ui(vector2i{x, y}, true);
                // The point under the pointer stays under it.
                view_offset_ += after - before;
            }
            view_drag_ = true;
            if (std::abs(static_cast<double>(zoom_) - 1.0) < zoom_snap_distance) {
                zoom_ = 1.0f;
                view_drag_ = false;
            }
            result = true;
        } else {
            item* hit = get_item_at(default_pick, false);
            if (hit != nullptr && popup_ != nullptr && !lies_in(popup_, hit)) hit = nullptr;
            if (hit != nullptr) {
                result = deliver_wheel(*this, hit);
            } else {
                post_mouse_event(pointer_record(*this));
            }
        }
    } else if (dragging_) {
        if (mouse_state_ == mouse_dragged) {
            item* target = nullptr;
            for (item* candidate = get_item_at(default_pick, false); candidate != nullptr;
                 candidate = candidate->parent_) {
                if (candidate->accepts_drop(drag_payload_, relative_pointer(*this, candidate))) {
                    target = candidate;
                    break;
                }
            }
            drop_accepted_ = target != nullptr;
            if (drop_target_ != nullptr && drop_target_ != target) drop_target_->on_drag_leave();
            if (target != nullptr && target->enabled_flag_) {
                drop_target_ = target;
                target->on_drag_over(drag_payload_, relative_pointer(*this, target));
            } else {
                drop_target_ = nullptr;
            }
        } else if (mouse_state_ == mouse_released) {
            item* target = drop_target_;
            drop_target_ = nullptr;
            if (target != nullptr) target->on_drop(drag_payload_, relative_pointer(*this, target));
            dragging_ = false;
            drop_accepted_ = false;
        }
        result = false;
    } else if (alt_drag_view_ && alt_ && mouse_state_ == mouse_pressed &&
               (mouse_button_ == mouse_button_middle || mouse_button_ == mouse_button_right)) {
        move_focus(find_item(0));
        set_popup(nullptr);
        end_menu_mode();
        saved_view_offset_ = view_offset_;
        saved_zoom_ = zoom_;
        view_drag_ = true;
        result = true;
    } else if (view_drag_) {
        if (alt_) {
            if (mouse_button_ == mouse_button_middle) {
                const double next = saved_zoom_ + 0.005 * (y - press_point_window_.y());
                if (zoom_in_range(next)) zoom_ = static_cast<float>(next);
            } else if (mouse_button_ == mouse_button_right) {
                view_offset_ = saved_view_offset_ + (vector2i{x, y} - press_point_window_);
            }
        }
        result = alt_;
        if (mouse_state_ == mouse_released) view_drag_ = false;
    } else {
        result = on_mouse_normal(*this);
    }

    process_event_queues();
    return result;
}

namespace {

bool on_mouse_normal(kglui_interface& ui) {
    bool result = false;
    if (ui.mouse_state_ == mouse_pressed) {
        const bool containers_only = ui.alt_ && !ui.ctrl_;
        const hit_test_flags flags{containers_only, !containers_only, true};
        item* hit = ui.get_item_at(flags, true);
        if (ui.popup_ != nullptr && !lies_in(ui.popup_, hit)) {
            // The focus leaves the pop-up before it closes: an editor inside
            // ends its edit and reports what was typed ahead of the pop-up's
            // closing event, so its opener commits the text, then closes.
            // Under a modal box the dimmed space takes no focus: it goes to
            // the box, so that the editor still loses it.
            if (lies_in(ui.popup_, ui.focused_item_)) {
                item* next = hit;
                if (next == nullptr && ui.dim_ && !ui.window_stack_.empty()) next = ui.window_stack_.back();
                ui.move_focus(next);
            }
            ui.set_popup(nullptr);
            ui.process_event_queues();
            hit = ui.get_item_at(flags, true);
        } else {
            // The queued events may close what was hit (an editor that
            // commits): then the press picks again.
            const item_handle picked(hit);
            ui.process_event_queues();
            if (hit != nullptr && !picked) hit = ui.get_item_at(flags, true);
        }
        ui.move_focus(hit);
    }

    const bool in_menu = ui.menu_mode();
    if (ui.focused_item_ != nullptr && (!in_menu || ui.focused_item_->get_type() == item_type_slider)) {
        result = deliver_to_chain(ui, ui.focused_item_);
    } else if (in_menu) {
        switch (ui.mouse_state_) {
            case mouse_pressed:
            case mouse_double_clicked:
                if (!lies_in(ui.open_menu_, ui.focused_item_) && !lies_in(ui.popup_, ui.focused_item_)) ui.end_menu_mode();
                if (ui.focused_item_ != nullptr) result = deliver_to_chain(ui, ui.focused_item_);
                break;
            case mouse_dragged: update_hovered_item(ui, true); break;
            case mouse_released: {
                item* hit = ui.get_item_at(default_pick, false);
                if (lies_in(ui.open_menu_, hit) || lies_in(ui.popup_, hit)) {
                    result = deliver_to_chain(ui, hit);
                    if (!result) break;  // the menu stays open
                }
                ui.end_menu_mode();
                ui.set_popup(nullptr);
                break;
            }
            default: break;
        }
    } else {
        ui.post_mouse_event(pointer_record(ui));
        result = false;
    }

    // A right click without movement opens the focused item's contextual menu.
    if (ui.mouse_state_ == mouse_released && ui.mouse_button_ == mouse_button_right && ui.focused_item_ != nullptr &&
        std::abs(ui.pointer_position_.x() - ui.press_position_.x()) < 4 &&
        std::abs(ui.pointer_position_.y() - ui.press_position_.y()) < 4) {
        if (std::shared_ptr<contextual_menu> menu = ui.focused_item_->get_contextual_menu()) ui.open_contextual_menu(menu);
    }
    return result;
}

}  // namespace

void kglui_interface::on_mouse_move(int x, int y) {
    mark_input_looks();
    update_pointer(*this, x, y, mouse_button_none, mouse_moved);
    mouse_state_ = mouse_moved;
    update_hovered_item(*this, false);
    process_event_queues();
    mark_input_looks();
}

}  // namespace kesh::kglui
