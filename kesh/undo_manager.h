#pragma once

// The process-wide history of undoable actions.
//
// An object that produces actions derives from undo_listener; it registers
// with the manager when it is built and unregisters when it is destroyed.
// Each user action becomes one undo_action carrying the texts that undo and
// redo it; the producer pushes it with undo_manager::push_action, and the
// manager owns it from then on. The history is bounded by an estimate of the
// memory it uses: the oldest actions are dropped once the byte count exceeds
// the byte limit, but the newest action is always kept.
//
// Only the main thread uses the manager after its creation.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kesh {

class undo_listener;

class undo_action {
public:
    // Both state texts start empty.
    undo_action(undo_listener* owner, std::string action_type, std::string action_description);

    void set_undo_action_state(const std::string& state) { undo_action_state = state; }
    void set_redo_action_state(const std::string& state) { redo_action_state = state; }

    // 136 bytes plus the lengths of the four texts.
    std::uint64_t estimated_size() const;

    undo_listener* owner = nullptr;  // made the action and can apply it; not owned
    std::string action_type;         // kind of action ("kglui_action" for the toolkit)
    std::string action_description;  // readable description
    std::string undo_action_state;   // text that undoes the action
    std::string redo_action_state;   // text that redoes it
};

// Base of every object that produces undo actions.
class undo_listener {
public:
    // Registers with the manager (once per object).
    undo_listener();
    undo_listener(const undo_listener&) = delete;
    undo_listener& operator=(const undo_listener&) = delete;
    // Unregisters, and forgets this object as the owner of its actions.
    virtual ~undo_listener();

    // The listener's name ("UI" for the toolkit interface).
    virtual std::string listener_name() const = 0;
    // A new action rebuilt from a stored one (the caller owns it).
    virtual undo_action* create_action(const undo_action& action) = 0;
    // Applies the action's state.
    virtual void apply_action(const undo_action& action) = 0;
    // Applies a redo; by default the same as apply_action.
    virtual void apply_redo_action(const undo_action& action) { apply_action(action); }

    std::int32_t get_id() const { return id_; }

    // Whether the listener records actions; true from construction.
    bool is_recording() const { return recording_; }
    void set_recording(bool recording) { recording_ = recording; }

protected:
    std::int32_t id_ = 1;
    bool recording_ = true;
};

class undo_manager {
public:
    static constexpr std::uint64_t default_byte_limit = 52428800;  // 50 MB

    // The one manager, created on first use and destroyed at exit.
    static undo_manager& instance();

    // A separate manager (tests); the process uses instance().
    explicit undo_manager(std::uint64_t byte_limit = default_byte_limit);
    ~undo_manager();
    undo_manager(const undo_manager&) = delete;
    undo_manager& operator=(const undo_manager&) = delete;

    // Takes ownership of the action (null changes nothing), drops the oldest
    // actions while over the byte limit (keeping at least the newest) and
    // empties the redo list. Callers check is_enabled() first.
    void push_action(undo_action* action);

    // Deletes every action of both lists; the byte count becomes 0.
    void clear();

    // Adds a listener unless it is already registered; null is ignored.
    void register_listener(undo_listener* listener);
    // Removes a listener and clears it as the owner of the kept actions.
    void unregister_listener(undo_listener* listener);

    bool is_enabled() const { return is_enable_; }

    const std::vector<undo_listener*>& get_listeners() const { return listeners_; }
    std::size_t undo_count() const { return undo_list_.size(); }
    std::size_t redo_count() const { return redo_list_.size(); }
    // The action at an index of the undo list (0 = oldest); null when out of range.
    const undo_action* get_undo_action(std::size_t index) const;
    std::uint64_t get_byte_count() const { return byte_count_; }
    std::uint64_t get_byte_limit() const { return byte_limit_; }

    bool is_enable_ = true;

private:
    std::vector<undo_listener*> listeners_;
    std::deque<std::unique_ptr<undo_action>> undo_list_;  // oldest first
    std::deque<std::unique_ptr<undo_action>> redo_list_;
    std::uint64_t byte_count_ = 0;
    std::uint64_t byte_limit_ = default_byte_limit;
};

}  // namespace kesh
