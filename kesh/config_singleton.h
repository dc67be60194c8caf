#pragma once

// Process-wide holder of the built-in settings: the static feature switches
// (ids 21 to 70), the log retention in days and the GL context settings.
// Nothing changes them at run time.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace kesh {

inline constexpr int menu_cs_begin_static = 20;
inline constexpr int menu_cs_end_static = 71;

// Feature switches that this system reads.
inline constexpr int cs_pooled_texture_storage = 31;
inline constexpr int cs_log_slow_item_lookup = 44;
inline constexpr int cs_table_id_in_cells = 48;

// Default bounds of the device table that a receiver fills from the
// datagrams of other stations: a little more than the 100,000 devices a
// receiver is made to follow, and 32 MiB of label and group-name bytes (about
// 330 bytes a device at that count; ordinary labels take a few dozen).
inline constexpr std::int64_t default_monitoring_max_devices = 131072;
inline constexpr std::int64_t default_monitoring_max_text_bytes = std::int64_t{32} << 20;

struct gl_context_settings {
    bool debug = false;
    bool verbose = false;
    std::uint32_t source_mask = 63;    // API, window system, shader compiler, third party, application, other
    std::uint32_t type_mask = 319;     // all but push group and pop group
    std::uint32_t severity_mask = 3;   // high and medium
    std::uint32_t major_version = 4;
    std::uint32_t minor_version = 6;
    bool debug_groups = false;
    bool no_text = false;
};

struct config_switch {
    std::int64_t id;
    const char* display_name;
    bool value;
    bool in_menu;
};

class config_singleton {
public:
    // The one object, created on the first call (again after destroy).
    static config_singleton* instance();
    // Deletes the object and resets the instance pointer and the created
    // flag; the program entry calls it at exit.
    static void destroy();

    // Value of the static switch `id` (21..70); an id outside reports the
    // assertion and answers false.
    // Static data: callable as config_singleton::get(id) or through instance().
    static bool get(int id);

    const gl_context_settings& get_context_settings() const { return context_settings_; }

    // The whole switch table, ids 21 to 70 in ascending order.
    static const config_switch* switches();
    static constexpr int switch_count = menu_cs_end_static - menu_cs_begin_static - 1;

    // Guards the numeric settings below.
    std::recursive_mutex& mutex() { return mutex_; }
    std::int64_t log_retention_days = 30;
    // Bounds of a receiver's device table, read when its receive loop
    // starts: devices not held are refused past either one.
    std::int64_t monitoring_max_devices = default_monitoring_max_devices;
    std::int64_t monitoring_max_text_bytes = default_monitoring_max_text_bytes;

private:
    config_singleton() = default;
    ~config_singleton() = default;

    mutable std::recursive_mutex mutex_;
    gl_context_settings context_settings_;
};

}  // namespace kesh
