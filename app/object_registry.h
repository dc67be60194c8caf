#pragma once

// Named objects of the process: an object that derives from
// registered_object is entered under its name while it lives.

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace kesh {

class registered_object;

class object_registry {
public:
    // The one registry, made on the first call.
    static object_registry& instance();

    // Enters the object under the name (a null object is ignored).
    void add(const std::string& name, registered_object* object);
    // Takes the object out of every name.
    void remove(registered_object* object);
    // The objects entered under the name.
    std::set<registered_object*> find(const std::string& name) const;

private:
    object_registry() = default;

    mutable std::mutex mutex_;
    std::map<std::string, std::set<registered_object*>> objects_;
};

class registered_object {
public:
    explicit registered_object(std::string name);
    virtual ~registered_object();

    registered_object(const registered_object&) = delete;
    registered_object& operator=(const registered_object&) = delete;

    // Hooks an owner may call; both do nothing here.
    virtual void notify() {}
    virtual void save() {}

    const std::string& registered_name() const { return name_; }

private:
    std::string name_;
};

}  // namespace kesh
