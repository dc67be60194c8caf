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

private:
    config_singleton() = default;
    ~config_singleton() = default;

    mutable std::recursive_mutex mutex_;
    gl_context_settings context_settings_;
};

}  // namespace kesh
