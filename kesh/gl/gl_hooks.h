#pragma once
// Process-wide registry of listeners notified around buffer swaps and when a
// GL context is destroyed.

#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kesh::gl {

enum gl_hook_event : int {
    gl_hook_before_swap = 2,
    gl_hook_after_swap = 3,
    gl_hook_after_swap_late = 4,
    gl_hook_context_destroyed = 5,
};

class gl_hooks {
public:
    using listener = std::function<void(int)>;

    static gl_hooks& instance();

    // Registers (or replaces) the listener with `key` for `event_id`.
    // Listeners of one event are called in key order.
    void add_listener(int event_id, int key, listener fn);

    // Removes a listener. Called from inside a listener, the removal is applied
    // once the running trigger has finished.
    void remove_listener(int event_id, int key);

    // Calls every listener of the event with the event id.
    void trigger(int event_id);

    std::size_t listener_count(int event_id) const;

private:
    gl_hooks() = default;

    mutable std::recursive_mutex mutex_;
    std::unordered_map<int, std::map<int, listener>> listeners_;
    bool inside_trigger_ = false;
    std::unordered_map<int, std::vector<int>> pending_removals_;
};

}  // namespace kesh::gl
