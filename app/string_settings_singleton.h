#pragma once

// Start-up settings of the process: a map from int keys to texts, made on
// first use. main fills it before the application object exists; the
// application object and the main window read it.

#include <map>
#include <mutex>
#include <string>

namespace kesh {

// Key of the skins folder.
inline constexpr int skins_folder_setting = 2;
// Environment variable naming the skins folder, and the folder used when it is
// unset or empty.
inline constexpr const char* skins_folder_variable = "KESH_SKINS_DIR";
inline constexpr const char* default_skins_folder = "./skin";

class string_settings_singleton {
public:
    // The one object, created on the first call (again after destroy).
    static string_settings_singleton* instance();
    // Deletes the object; the next instance() makes a new, empty one.
    static void destroy();

    virtual ~string_settings_singleton() = default;

    // Inserts the key or overwrites its value.
    void set(int key, const std::string& value);
    // The value of the key; empty when the key is absent.
    std::string get(int key) const;
    bool contains(int key) const;

private:
    string_settings_singleton() = default;

    mutable std::mutex mutex_;
    std::map<int, std::string> settings_;
};

// The skins folder named by KESH_SKINS_DIR, or "./skin" when it is unset or
// empty, stored under skins_folder_setting (start-up step of main). Returns
// the stored folder.
std::string store_skins_folder_setting();

// The stored skins folder; empty when none was stored.
std::string get_skins_folder_setting();

}  // namespace kesh
