/*
 * Holds one settings object, made on demand, and the start-up step that stores the skins folder in
 * it. creation_mutex guards making and deleting the object, while mutex_ guards its map. A pointer
 * from instance() must not be used after destroy().
 */
#include <atomic>

#include "app/string_settings_singleton.h"
#include "kesh/system/system_tools.h"

namespace kesh {

namespace {
std::mutex creation_mutex;
std::atomic<string_settings_singleton*> the_instance{nullptr};
}  // namespace

string_settings_singleton* string_settings_singleton::instance() {
    if (string_settings_singleton* existing = the_instance.load(std::memory_order_acquire)) return existing;
    std::lock_guard<std::mutex> lock(creation_mutex);
    // Checked again, as another thread may have made the object before this one got the lock.
    if (the_instance.load(std::memory_order_relaxed) == nullptr) {
        // Release pairs with the first acquire load, so a thread that skips the lock sees a fully
        // built object.
        the_instance.store(new string_settings_singleton(), std::memory_order_release);
    }
    return the_instance.load(std::memory_order_acquire);
}

void string_settings_singleton::destroy() {
    std::lock_guard<std::mutex> lock(creation_mutex);
    delete the_instance.exchange(nullptr, std::memory_order_acq_rel);
}

void string_settings_singleton::set(int key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_[key] = value;
}

std::string string_settings_singleton::get(int key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike operator[], find adds no entry for a missing key.
    const auto found = settings_.find(key);
    return found != settings_.end() ? found->second : std::string();
}

bool string_settings_singleton::contains(int key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.count(key) != 0;
}

std::string store_skins_folder_setting() {
    std::string folder = get_environment_variable(skins_folder_variable);
    if (folder.empty()) folder = default_skins_folder;
    string_settings_singleton::instance()->set(skins_folder_setting, folder);
    return folder;
}

std::string get_skins_folder_setting() { return string_settings_singleton::instance()->get(skins_folder_setting); }

}  // namespace kesh
