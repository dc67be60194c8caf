/*
 * Tracks live objects by name in one mutex-guarded map, which the registered_object constructor
 * fills and its destructor clears of that object, so derived classes need no calls of their own.
 */
#include "app/object_registry.h"

#include <utility>

namespace kesh {

object_registry& object_registry::instance() {
    // Made on first use and kept until the process ends, so that objects
    // destroyed late can still leave it.
    static auto* registry = new object_registry();
    return *registry;
}

void object_registry::add(const std::string& name, registered_object* object) {
    if (object == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    objects_[name].insert(object);
}

void object_registry::remove(registered_object* object) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An object can be in several sets, so the whole map is walked; a set left empty goes with its
    // key.
    for (auto it = objects_.begin(); it != objects_.end();) {
        it->second.erase(object);
        if (it->second.empty())
            it = objects_.erase(it);
        else
            ++it;
    }
}

// Copies the set under the lock; the pointers in it own nothing.
std::set<registered_object*> object_registry::find(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(name);
    return it == objects_.end() ? std::set<registered_object*>{} : it->second;
}

registered_object::registered_object(std::string name) : name_(std::move(name)) {
    object_registry::instance().add(name_, this);
}

registered_object::~registered_object() { object_registry::instance().remove(this); }

}  // namespace kesh
