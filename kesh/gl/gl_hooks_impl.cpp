/*
 * Keeps listeners per event in a map sorted by key and calls them under one lock. trigger walks a
 * copy of the event's map, and while it runs remove_listener only queues keys, which trigger then
 * hands back to remove_listener.
 */
#include "kesh/gl/gl_hooks.h"

#include "kesh/log.h"

namespace kesh::gl {

gl_hooks& gl_hooks::instance() {
    // A function-local static is created once under the compiler's own guard.
    static gl_hooks* hooks = new gl_hooks();
    return *hooks;
}

void gl_hooks::add_listener(int event_id, int key, listener fn) {
    std::lock_guard lock(mutex_);
    listeners_[event_id][key] = std::move(fn);
}

void gl_hooks::remove_listener(int event_id, int key) {
    std::lock_guard lock(mutex_);
    if (inside_trigger_) {
        pending_removals_[event_id].push_back(key);
        return;
    }
    auto it = listeners_.find(event_id);
    if (it == listeners_.end()) return;
    it->second.erase(key);
    if (it->second.empty()) listeners_.erase(it);
}

void gl_hooks::trigger(int event_id) {
    std::lock_guard lock(mutex_);
    // The mutex is recursive, so a listener can call back in on its own thread; the flag, not the
    // lock, detects a trigger within a trigger.
    if (!KESH_ASSERT(!inside_trigger_)) return;
    inside_trigger_ = true;
    auto it = listeners_.find(event_id);
    if (it != listeners_.end()) {
        // A copy, so that a listener added during the call does not disturb the walk.
        auto current = it->second;
        for (auto& [key, fn] : current) {
            if (fn) fn(event_id);
        }
    }
    // The flag must drop before the queued keys are replayed, or remove_listener would queue them
    // again instead of erasing.
    inside_trigger_ = false;

    KESH_ASSERT(!inside_trigger_);
    auto pending = std::move(pending_removals_);
    pending_removals_.clear();
    for (auto& [event, keys] : pending) {
        for (int key : keys) remove_listener(event, key);
    }
}

std::size_t gl_hooks::listener_count(int event_id) const {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(event_id);
    return it == listeners_.end() ? 0 : it->second.size();
}

}  // namespace kesh::gl
