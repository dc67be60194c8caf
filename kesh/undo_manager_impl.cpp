/*
 * Keeps undoable actions in order of arrival and trims the oldest by estimated size. Listeners
 * register on construction with the process-wide manager, which publishes its address in
 * live_instance; their destructors go through that pointer, because at exit the manager may
 * already be gone. Actions are owned by the lists, while listeners are plain pointers that must be
 * unregistered before they die.
 */
#include "kesh/undo_manager.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "kesh/log.h"

namespace kesh {

namespace {

// The process-wide manager while it exists. Cleared by its destructor so
// that listeners destroyed later during exit do not reach a dead object.
std::atomic<undo_manager*> live_instance{nullptr};

}  // namespace

// ---------------------------------------------------------------------------
// undo_action

undo_action::undo_action(undo_listener* owner_, std::string type, std::string description)
    : owner(owner_), action_type(std::move(type)), action_description(std::move(description)) {}

// Computed once when an action is pushed and again when it is dropped, so its texts must be final
// before the push or the byte count drifts.
std::uint64_t undo_action::estimated_size() const {
    return 136u + action_type.size() + action_description.size() + undo_action_state.size() +
           redo_action_state.size();
}

// ---------------------------------------------------------------------------
// undo_listener

undo_listener::undo_listener() { undo_manager::instance().register_listener(this); }

undo_listener::~undo_listener() {
    if (undo_manager* manager = live_instance.load()) manager->unregister_listener(this);
}

// ---------------------------------------------------------------------------
// undo_manager

undo_manager& undo_manager::instance() {
    // Made once, thread-safely, on first use; destroyed at exit.
    static undo_manager manager;
    // Runs once, after the manager is built. Managers constructed separately are never published
    // here.
    static const bool published = [] {
        live_instance.store(&manager);
        return true;
    }();
    (void)published;
    return manager;
}

undo_manager::undo_manager(std::uint64_t byte_limit) : byte_limit_(byte_limit) {}

undo_manager::~undo_manager() {
    undo_manager* self = this;
    // Clears the pointer only if it refers to this object, so destroying a separate manager leaves
    // the process-wide one reachable.
    live_instance.compare_exchange_strong(self, nullptr);
    clear();
}

void undo_manager::push_action(undo_action* action) {
    assert_handler(action == 0 || is_enable_, "action == 0 || is_enable_", __FILE__, __LINE__,
                   "No action should be pushed when undo_manager is disabled.");
    if (action == nullptr) return;

    byte_count_ += action->estimated_size();
    undo_list_.emplace_back(action);

    // With a limit of 1000 and three actions of 400 bytes, the third push reaches 1200 and drops
    // the first, leaving 800. A single action of 5000 bytes stays.
    while (undo_list_.size() >= 2 && byte_count_ > byte_limit_) {
        byte_count_ -= undo_list_.front()->estimated_size();
        undo_list_.pop_front();
    }

    // The raw pointer is still valid after the trimming because the newest action is never
    // dropped.
    log_debug("undo_manager") << "undo_manager::push_action()\n"
                              << (action->owner ? action->owner->listener_name() : std::string()) << " - "
                              << action->action_type << "\nestimated stack size in bytes = " << byte_count_;

    redo_list_.clear();
}

void undo_manager::clear() {
    undo_list_.clear();
    redo_list_.clear();
    byte_count_ = 0;
}

void undo_manager::register_listener(undo_listener* listener) {
    if (listener == nullptr) return;
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
}

void undo_manager::unregister_listener(undo_listener* listener) {
    if (listener == nullptr) return;
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    // The actions themselves stay in the history; a null owner replaces what would become a
    // dangling pointer, so code using the owner has to test it, as push_action does.
    for (auto* list : {&undo_list_, &redo_list_}) {
        for (auto& action : *list) {
            if (action->owner == listener) action->owner = nullptr;
        }
    }
}

const undo_action* undo_manager::get_undo_action(std::size_t index) const {
    return index < undo_list_.size() ? undo_list_[index].get() : nullptr;
}

}  // namespace kesh
