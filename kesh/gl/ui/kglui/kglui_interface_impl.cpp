/*
 * Creates and destroys the single UI interface object and keeps its shared state: the ordered list
 * of top containers, the focused item and a few settings. The last entry of the top container list
 * is the foreground one, so bringing a container forward means moving it to the end. Focus changes
 * tell the old holder first and the new one afterwards. Listed containers are raw pointers that
 * the interface deletes when it is destroyed, so an item that dies earlier has to pass through
 * forget_item, which drops the pointers kept to it and hands its focus to its parent.
 */
#include "kesh/gl/ui/kglui/kglui_interface.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>

#include "kesh/config_singleton.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/log.h"

namespace kesh::kglui {

namespace {

constexpr const char* source_name = "kesh/gl/ui/kglui/kglui_interface_impl";

std::atomic<kglui_interface*> the_instance{nullptr};
std::atomic<bool> created{false};
std::mutex creation_mutex;

// Compares addresses only and never dereferences an entry, so it can run while the item is being
// destroyed. Duplicate entries all go.
template <typename T>
void erase_all(std::vector<T*>& list, const void* dying) {
    list.erase(std::remove_if(list.begin(), list.end(), [dying](T* entry) { return entry == dying; }), list.end());
}

}  // namespace

item* custom_item_factory::create_item(const std::string&) {
    return nullptr;
}

kglui_interface* kglui_interface::instance() {
    // Fast path without the lock. The flag is stored after the pointer, so a thread that reads
    // true here also sees the constructed object.
    if (created.load(std::memory_order_acquire)) return the_instance.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(creation_mutex);
    // Checked again under the lock: of two threads that both saw the flag unset, the second finds
    // the pointer set and builds nothing.
    if (the_instance.load(std::memory_order_relaxed) == nullptr) {
        // The constructor runs with creation_mutex held, so nothing it calls may come back through
        // instance(): the mutex is not recursive.
        the_instance.store(new kglui_interface(), std::memory_order_release);
        created.store(true, std::memory_order_release);
    }
    return the_instance.load(std::memory_order_acquire);
}

kglui_interface* kglui_interface::instance_if_exists() {
    return the_instance.load(std::memory_order_acquire);
}

void kglui_interface::destroy_instance() {
    // Deleting null does nothing, so a call without an instance is harmless. The destructor locks
    // creation_mutex itself, so it must not be held here.
    delete the_instance.load(std::memory_order_acquire);
}

kglui_interface::kglui_interface()
    : custom_item_factory_(std::make_unique<custom_item_factory>()),
      default_font_(font_manager::instance().get_default_font()) {
    skin_ = make_skin();
}

kglui_interface::~kglui_interface() {
    {
        // From here on the items being deleted below find no interface: they
        // neither touch its lists nor build a new one.
        std::lock_guard<std::mutex> lock(creation_mutex);
        if (the_instance.load(std::memory_order_acquire) == this) {
            the_instance.store(nullptr, std::memory_order_release);
            created.store(false, std::memory_order_release);
        }
    }
    // A container may be listed both as a top container and on the window
    // stack, or lie inside another listed one: each is deleted once, while
    // it still exists.
    std::vector<item_handle> owned;
    // Handles are collected before the lists are cleared. A container in both lists gets two: the
    // first delete empties the second, whose get() then yields null.
    for (container* top : top_containers_) owned.emplace_back(top);
    for (container* window : window_stack_) owned.emplace_back(window);
    top_containers_.clear();
    window_stack_.clear();
    for (const item_handle& listed : owned) delete listed.get();
    tooltip_.reset();
    custom_item_factory_.reset();
}

// ---- Top containers and focus ------------------------------------------------------------

container* kglui_interface::get_foreground_container() const {
    return top_containers_.empty() ? nullptr : top_containers_.back();
}

void kglui_interface::add_top_container(container* top) {
    if (top == nullptr) return;
    if (std::find(top_containers_.begin(), top_containers_.end(), top) != top_containers_.end()) {
        // Already listed: shown where it is (show() would also bring it to
        // the front).
        if (!top->visible_) {
            top->visibility_time_ = toolkit_time_ms();
            top->visible_ = true;
        }
        return;
    }
    if (!assert_handler(top->get_parent() == nullptr, "top_container->get_parent() == 0", source_name, __LINE__,
                        "kglui_interface::add_top_container : the container already has a parent"))
        return;
    // Overwrites the caller's vertical position; the horizontal one is kept.
    top->position_.y() = 16;
    top->placement_ = placement_free;
    top_containers_.push_back(top);
}

// With destroy false the container is only unlisted and the caller has to delete it. An unlisted
// container is left alone, even with destroy true.
void kglui_interface::remove_top_container(container* top, bool destroy) {
    auto it = std::find(top_containers_.begin(), top_containers_.end(), top);
    if (it == top_containers_.end()) return;
    // The entry goes first: the deleted container is never listed.
    top_containers_.erase(it);
    if (destroy) delete top;
}

void kglui_interface::set_foreground_container(container* top) {
    if (!assert_handler(top != nullptr, "top_container != 0", source_name, __LINE__,
                        "kglui_interface::set_foreground_container : invalid top container"))
        return;
    if (!top_containers_.empty() && top_containers_.back() == top) return;
    auto it = std::find(top_containers_.rbegin(), top_containers_.rend(), top);
    if (it == top_containers_.rend()) return;
    // Turns the reverse iterator into the forward one that erase needs. With A, B, C listed and B
    // wanted, next(it).base() points at B; the list becomes A, C and then A, C, B.
    top_containers_.erase(std::next(it).base());
    top_containers_.push_back(top);
    if (!top->visible_) {
        top->visibility_time_ = toolkit_time_ms();
        top->visible_ = true;
    }
    if (focused_item_ != top) {
        if (focused_item_ != nullptr) {
            focused_item_->look_changed_around();
            focused_item_->on_focus_lost(top);
        }
        focused_item_ = top;
        top->on_focus_gained(top);
    }
}

void kglui_interface::set_foreground_container_by_id(int id) {
    if (!top_containers_.empty() && top_containers_.back()->id_ == id) return;
    for (auto it = top_containers_.rbegin(); it != top_containers_.rend(); ++it) {
        if ((*it)->id_ == id) {
            // Reorders the list and so invalidates the iterator, hence the return right after. The
            // search runs from the back, so the frontmost of several equal ids wins.
            set_foreground_container(*it);
            return;
        }
    }
}

void kglui_interface::move_focus(item* target) {
    if (target == focused_item_) return;
    // While dim_ is set the focus can move to another item but cannot be cleared.
    if (target == nullptr && dim_) return;
    const item_handle next(target);
    if (focused_item_ != nullptr) {
        focused_item_->look_changed_around();
        focused_item_->on_focus_lost(target);
    }
    // What the old holder did on losing the focus may have closed the new one.
    target = next.get();
    focused_item_ = target;
    if (target != nullptr) {
        target->look_changed_around();
        target->on_focus_gained(target);
    }
}

void kglui_interface::mark_input_looks() {
    for (item* reached : {hovered_item_, focused_item_, drop_target_}) {
        if (reached != nullptr) reached->look_changed_around();
    }
}

// ---- Reports and settings ----------------------------------------------------------------

bool kglui_interface::report_unexpected_type(const item* candidate, int expected_type) {
    // Null counts as a mismatch but is not reported, as there is no id to print.
    if (candidate == nullptr) return false;
    const int actual = candidate->get_type();
    if (actual == expected_type) return true;
    if (toolkit_config_switch(cs_log_slow_item_lookup)) {
        std::ostringstream text;
        text << "Unexpected UI item type for item '" << candidate->id_ << "'. Expected type '" << expected_type
             << "'. Actual type '" << actual << "'";
        unexpected_type_report_.add_at(toolkit_time_ms(), text.str(), log_level_warning, "", 5000);
    }
    return false;
}

void kglui_interface::set_background_opacity(float opacity) {
    // Out-of-range values are pulled to the nearest end: 1.5 is stored as 1.0 and -0.2 as 0.0.
    background_opacity_ = std::clamp(opacity, 0.0f, 1.0f);
}

void kglui_interface::set_custom_item_factory(std::unique_ptr<custom_item_factory> factory) {
    // Null puts back the default factory, whose create_item returns null, so callers find a
    // factory here until the destructor resets it.
    custom_item_factory_ = factory ? std::move(factory) : std::make_unique<custom_item_factory>();
}

// ---- Items that die ----------------------------------------------------------------------

void kglui_interface::forget_item(item* dying) {
    if (dying == nullptr) return;
    // The focus handle reads null already; the focus goes to the parent.
    // A parent that is being destroyed as well passes it on in turn.
    if (focused_item_.refers_to(dying)) {
        focused_item_ = nullptr;
        if (container* parent = dying->parent_) {
            // Set before the callback, so the parent already holds the focus when told. Without a
            // parent the focus stays empty.
            focused_item_ = parent;
            parent->on_focus_gained(parent);
        }
    }
    // Gives up ownership without deleting; otherwise the smart pointer would later delete the same
    // item a second time.
    if (tooltip_.get() == dying) (void)tooltip_.release();  // being deleted by its owner's caller
    erase_all(top_containers_, dying);
    erase_all(window_stack_, dying);
}

}  // namespace kesh::kglui
