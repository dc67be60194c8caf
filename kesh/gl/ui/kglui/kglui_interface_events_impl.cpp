// The interface's event queues, action replay and undo hook, the look-ups by
// id, the pop-up, the window stack and typed characters.

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kesh/config_singleton.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/log.h"

namespace kesh::kglui {

namespace {

// Keeps the interface's events in two lists and runs them until both are empty: internal events go
// to the callback they carry, pending ones to the interface-wide callback. An event that carries
// an undo and a redo sub-event also becomes an undo action, which stores both as text. Undoing
// reads that text back into an event, brings the target's root container to the front, applies the
// event to the matching items and then announces it like any other. The look-ups by id that this
// relies on search the windows, the pop-up and the top containers, and remember which top
// container held an id.
constexpr const char* undo_action_type = "kglui_action";
constexpr std::int64_t slow_lookup_report_window_ms = 1000;

// The text must stay readable by read_event, as apply_action rebuilds the event from it.
std::string event_text(const event& e) {
    std::ostringstream out;
    write_event(out, e);
    return out.str();
}

// The long-way look-up note, under feature switch 44 only.
void report_slow_lookup(throttled_report& report, int id, int type, const item* found) {
    // Tested before the text is built, so a look-up costs no string work while the switch is off.
    if (!toolkit_config_switch(cs_log_slow_item_lookup)) return;
    std::string text = "KGLUI - looking for an item the long way, ID : " + std::to_string(id) +
                       " | type : " + std::to_string(type);
    if (found != nullptr) text += " | name : " + found->get_label();
    report.add_at(toolkit_time_ms(), text, log_level_warning, "", slow_lookup_report_window_ms);
}

}  // namespace

// ---- Undo listener ------------------------------------------------------------

undo_action* kglui_interface::create_action(const undo_action& action) {
    // The two states change places: an action that undoes with A and redoes with B gives a reverse
    // that undoes with B and redoes with A. Applying the reverse therefore redoes the original.
    // The new action is handed to the caller and not kept here.
    auto* reverse = new undo_action(this, undo_action_type, action.action_description);
    reverse->set_undo_action_state(action.redo_action_state);
    reverse->set_redo_action_state(action.undo_action_state);
    return reverse;
}

void kglui_interface::apply_action(const undo_action& action) {
    event e;
    std::istringstream in(action.undo_action_state);
    read_event(in, e);
    // Looked up only to bring its window forward; the event itself is applied by dispatch_action,
    // which finds its targets again. An item without a parent counts as its own root if it is a
    // container, and otherwise nothing is raised.
    if (item* target = find_item(e.id, item_type_any)) {
        container* front = nullptr;
        if (target->get_parent() != nullptr) {
            front = target->get_root_container();
        } else if (target->get_kind() == item_kind_container) {
            front = static_cast<container*>(target);
        }
        if (front != nullptr) set_foreground_container(front);
    }
    // The items take the event first, so the interface's callback, called by process_event, finds
    // them already changed.
    dispatch_action(e);
    process_event(e);
}

void kglui_interface::apply_redo_action(const undo_action& action) {
    // apply_action reads only the undo state, which in a reverse made by create_action holds the
    // redo event.
    apply_action(action);
}

// ---- Window stack, pop-up, characters --------------------------------------------

void kglui_interface::set_focus(container* window, bool centre) {
    if (window == nullptr) return;
    // Only the focus notices depend on a real change. Focusing the same window again still closes
    // the pop-up, ends menu mode and moves the window to the end of the stack.
    if (focused_item_ != window) {
        item* old = focused_item_;
        if (old != nullptr) {
            old->look_changed_around();
            // Called while focused_item_ is still the old item; the new window is told only after
            // the switch.
            old->on_focus_lost(window);
        }
        focused_item_ = window;
        window->on_focus_gained(window);
    }
    set_popup(nullptr);
    end_menu_mode();
    dim_ = window->dims_background();
    // The old entry goes even when the window is not centred this time, so a window has at most
    // one entry, and none after being focused without centring.
    std::erase_if(centred_windows_, [window](const auto& entry) { return entry.first == window; });
    if (centre) {
        centre_container(window);
        // Stored after centre_container, so the entry holds the centred position.
        centred_windows_.emplace_back(window, window->position_);
    }
    // A window opened again moves to the end instead of being listed twice
    // (the draw pass would delete it twice).
    auto listed = std::find(window_stack_.begin(), window_stack_.end(), window);
    if (listed != window_stack_.end()) window_stack_.erase(listed);
    window_stack_.push_back(window);
}

void kglui_interface::set_popup(container* popup) {
    container* old = popup_;
    // Replaced before the old pop-up is hidden and notified, so a handler of popup_closed that
    // looks at popup_ sees the new one, or null when it is merely being closed.
    popup_ = popup;
    if (old != nullptr) {
        old->hide();
        old->notify(event_kind::popup_closed);
    }
    if (popup != nullptr) {
        move_focus(popup);
        popup->show();
    }
}

bool kglui_interface::on_char(unsigned char character) {
    mark_input_looks();
    bool taken = false;
    if (!dragging_) {
        for (item* target = focused_item_; target != nullptr; target = target->get_parent()) {
            // Taken before the call because on_char may destroy the item; without the check below,
            // the loop's step would ask a deleted item for its parent.
            const item_handle still_here = target->handle();
            if (target->on_char(character)) {
                taken = true;
                break;
            }
            if (!still_here) break;
        }
    }
    // Runs during a drag too, when no item is offered the character, and handles what typing
    // posted before returning.
    process_event_queues();
    mark_input_looks();
    return taken;
}

// ---- Look-ups ------------------------------------------------------------------------

item* kglui_interface::find_in_top_container(int top_container_id, int id, int type) {
    for (container* top : top_containers_) {
        // Ids of top containers need not be unique: the search goes on to the next one with this
        // id if the first does not hold the item.
        if (top == nullptr || top->get_id() != top_container_id) continue;
        if (item* found = top->find_item(id, type)) return found;
    }
    return nullptr;
}

item* kglui_interface::find_in_top_container_by_name(int top_container_id, int id, const std::string& string_id,
                                                     int type) {
    for (container* top : top_containers_) {
        if (top == nullptr || top->get_id() != top_container_id) continue;
        if (item* found = top->find_item(id, string_id, type)) return found;
    }
    return nullptr;
}

item* kglui_interface::find_item(int id, int type) {
    if (id == invalid_id) return nullptr;
    item* result = nullptr;
    bool found_early = false;

    // The cache maps an item's id to the id of its top container, not to a pointer, so an outdated
    // entry just finds nothing and the full search follows. With 812 found in top container 5, the
    // next look-up of 812 searches only top containers with id 5.
    auto cached = top_container_cache_.find(id);
    if (cached != top_container_cache_.end()) {
        result = find_in_top_container(cached->second, id, type);
        found_early = result != nullptr;
    }
    if (!found_early) {
        for (auto it = top_containers_.rbegin(); it != top_containers_.rend(); ++it) {
            // Matched by id alone, whatever the type; the type is checked at the end.
            if (*it != nullptr && (*it)->get_id() == id) {
                result = *it;
                found_early = true;
                break;
            }
        }
    }
    if (!found_early) {
        // Hits in a window or the pop-up are not cached, so these look-ups come this long way
        // again and are reported even when they succeed.
        for (container* window : window_stack_) {
            if (window == nullptr) continue;
            if ((result = window->find_item(id, type)) != nullptr) break;
        }
        if (result == nullptr && popup_ != nullptr) result = popup_->find_item(id, type);
        if (result == nullptr) {
            for (auto it = top_containers_.rbegin(); it != top_containers_.rend(); ++it) {
                if (*it == nullptr) continue;
                if ((result = (*it)->find_item(id, type)) != nullptr) {
                    // A container without a valid id could not be found again through the cache.
                    if ((*it)->get_id() != invalid_id) top_container_cache_[id] = (*it)->get_id();
                    break;
                }
            }
        }
        report_slow_lookup(find_item_report_, id, type, result);
    }
    // A result of another type is dropped when report_unexpected_type returns false; item_type_any
    // skips the test.
    if (result != nullptr && type != item_type_any && !report_unexpected_type(result, type)) return nullptr;
    return result;
}

item* kglui_interface::find_item_by_name(int id, const std::string& string_id, int type) {
    item* result = nullptr;
    bool found_early = false;

    // Shares find_item's cache, keyed by id alone. Items with one id but different names share an
    // entry, and a miss on the name falls back to the full search.
    auto cached = top_container_cache_.find(id);
    if (cached != top_container_cache_.end()) {
        result = find_in_top_container_by_name(cached->second, id, string_id, type);
        found_early = result != nullptr;
    }
    if (!found_early) {
        for (auto it = top_containers_.rbegin(); it != top_containers_.rend(); ++it) {
            if (*it != nullptr && (*it)->get_id() == id && (*it)->get_string_id() == string_id) {
                result = *it;
                found_early = true;
                break;
            }
        }
    }
    if (!found_early) {
        for (container* window : window_stack_) {
            if (window == nullptr) continue;
            if ((result = window->find_item(id, string_id, type)) != nullptr) break;
        }
        if (result == nullptr && popup_ != nullptr) result = popup_->find_item(id, string_id, type);
        if (result == nullptr) {
            for (auto it = top_containers_.rbegin(); it != top_containers_.rend(); ++it) {
                if (*it == nullptr) continue;
                if ((result = (*it)->find_item(id, string_id, type)) != nullptr) {
                    // Unlike find_item, this accepts invalid_id and then goes by name; such items
                    // must not share one cache entry.
                    if (id != invalid_id && (*it)->get_id() != invalid_id) top_container_cache_[id] = (*it)->get_id();
                    break;
                }
            }
        }
        report_slow_lookup(find_item_by_name_report_, id, type, result);
    }
    if (result != nullptr && type != item_type_any && !report_unexpected_type(result, type)) return nullptr;
    return result;
}

std::vector<item*> kglui_interface::find_items(int id, int type) {
    std::vector<item*> found;
    if (id == invalid_id) return found;
    auto append = [&](container* root) {
        if (root == nullptr) return;
        std::vector<item*> part = root->find_items(id, type);
        found.insert(found.end(), part.begin(), part.end());
    };
    // Collects from every root without the cache, since one id may occur in several of them.
    for (container* window : window_stack_) append(window);
    append(popup_);
    for (container* top : top_containers_) append(top);
    if (type != item_type_any) {
        std::erase_if(found, [&](item* candidate) { return !report_unexpected_type(candidate, type); });
    }
    return found;
}

// ---- Events -------------------------------------------------------------------------------

void kglui_interface::post_event(event e) {
    pending_events_.push_back(std::move(e));
    // Stamped when posted, over whatever the caller set, as the mouse may have changed by the time
    // the event is processed.
    pending_events_.back().mouse_state = mouse_state_;
}

void kglui_interface::post_event_with_callback(event e, const event_callback& callback,
                                               const item_handle& poster) {
    // An item being destroyed may still post (a label reports the text it
    // was editing): its handle reads null already, and its event is the
    // item's all the same.
    internal_events_.push_back(internal_event{std::move(e), callback, poster, !poster.empty()});
    internal_events_.back().evt.mouse_state = mouse_state_;
}

namespace {

void deliver(const internal_event& entry) {
    // The callback of an item that went after posting acts on what went
    // with it: it is dropped, unless it belongs to another item (and checks
    // that one itself).
    if (entry.from_item && !entry.poster.alive() && entry.callback.target<owned_callback>() == nullptr) return;
    // An event posted with an empty callback is simply consumed.
    if (entry.callback) entry.callback(entry.evt);
}

}  // namespace

void kglui_interface::deliver_internal_events() {
    while (!internal_events_.empty()) {
        // With A and B queued and A posting C, the order is A, B, C: C waits for the next round.
        std::vector<internal_event> taken;
        taken.swap(internal_events_);
        for (const internal_event& entry : taken) deliver(entry);
    }
}

void kglui_interface::deliver_internal_events_after(std::size_t count) {
    // Delivers only what was posted after the first `count` entries: with 5 queued and a count of
    // 3, the last two run and the first three stay. It makes one pass, so events posted by these
    // callbacks remain queued.
    if (count >= internal_events_.size()) return;
    const auto first = internal_events_.begin() + static_cast<std::ptrdiff_t>(count);
    const std::vector<internal_event> taken(std::make_move_iterator(first), std::make_move_iterator(internal_events_.end()));
    internal_events_.erase(first, internal_events_.end());
    for (const internal_event& entry : taken) deliver(entry);
}

void kglui_interface::process_event_queues() {
    // Each list is taken out before it runs, so that a callback may post
    // more events or process the queues again itself; the loop goes on until
    // nothing is left, so no event waits for the next frame.
    while (!internal_events_.empty() || !pending_events_.empty()) {
        deliver_internal_events();
        // Internal events posted by this batch wait until no pending ones are left, then the outer
        // loop takes them. A callback that posts anew each time it runs would keep this from
        // returning.
        while (!pending_events_.empty()) {
            std::vector<event> taken;
            taken.swap(pending_events_);
            for (event& e : taken) process_event(std::move(e));
        }
    }
}

namespace {

// Records an undoable action for an event that carries both sub-events.
void record_undo_action(kglui_interface& ui, const event& e) {
    // Both sub-events are needed, as either direction may be replayed later.
    if (e.cue_trigger || e.undo_event == nullptr || e.redo_event == nullptr) return;
    if (!ui.is_recording()) return;
    undo_manager& manager = undo_manager::instance();
    if (!manager.is_enabled()) return;
    auto* action = new undo_action(&ui, undo_action_type, e.event_name);
    action->set_undo_action_state(event_text(*e.undo_event));
    action->set_redo_action_state(event_text(*e.redo_event));
    manager.push_action(action);
}

}  // namespace

void kglui_interface::process_event(event e) {
    // An event without a valid id reaches neither the callback nor the undo record.
    if (e.id == invalid_id) return;
    if (event_callback_) {
        // A copy: the callback may replace the interface's callback.
        event_callback callback = event_callback_;
        callback(e);
    }
    record_undo_action(*this, e);
}

void kglui_interface::dispatch_action(const event& e) {
    KESH_ASSERT(e.id != ::kesh::kglui::invalid_id);
    for (item* target : find_items(e.id, item_type_any)) {
        // find_items matches the id only, so the name is compared here; every item with both equal
        // gets the event.
        if (target != nullptr && target->get_string_id() == e.string_id) target->apply_event(e);
    }
    record_undo_action(*this, e);
}

}  // namespace kesh::kglui
