/*
 * Holds the switch table as constant data and creates the single settings object on demand. A
 * constexpr check ties each row's position to its id, which lets get() index the table directly
 * instead of searching it. instance() takes the mutex only while the created flag is unset;
 * destroy() takes the same mutex, so creation and deletion cannot overlap. get() and switches()
 * read only the table and work whether or not the object exists.
 */
#include "kesh/config_singleton.h"

#include "kesh/log.h"

namespace kesh {

namespace {

// Set after the pointer, so a thread that sees true can go on to load the pointer without locking.
std::atomic<bool> created{false};
std::atomic<config_singleton*> the_instance{nullptr};
std::mutex creation_mutex;

constexpr config_switch switch_table[config_singleton::switch_count] = {
    {21, "Show frame rate", false, true},
    {22, "Show item bounds", false, true},
    {23, "Show container bounds", false, true},
    {24, "Show focus chain", false, false},
    {25, "Log events", false, true},
    {26, "Log shortcuts", false, false},
    {27, "Log skin loading", false, false},
    {28, "Log font loading", false, false},
    {29, "Log texture uploads", false, false},
    {30, "Log framebuffer use", false, false},
    {31, "Pooled texture storage", true, true},
    {32, "Cache container content", true, false},
    {33, "Draw drop shadows", true, false},
    {34, "Smooth scrolling", true, false},
    {35, "Animate message boxes", true, false},
    {36, "Show tooltips", true, false},
    {37, "Dim behind message boxes", true, false},
    {38, "Draw debug grid", false, true},
    {39, "Slow frame warning", false, false},
    {40, "Count draw calls", false, true},
    {41, "Count texture transfers", false, false},
    {42, "Verbose network", false, false},
    {43, "Verbose monitoring", false, false},
    {44, "Log slow item lookups", false, true},
    {45, "Check item types", false, false},
    {46, "Record actions", false, false},
    {47, "Replay actions", false, false},
    {48, "Table id in cells", false, true},
    {49, "Keep undo history", true, false},
    {50, "Show hidden items", false, true},
    {51, "Reserved 51", false, false},
    {52, "Reserved 52", false, false},
    {53, "Reserved 53", false, false},
    {54, "Reserved 54", false, false},
    {55, "Reserved 55", false, false},
    {56, "Reserved 56", false, false},
    {57, "Reserved 57", false, false},
    {58, "Reserved 58", false, false},
    {59, "Reserved 59", false, false},
    {60, "Reserved 60", false, false},
    {61, "Reserved 61", false, false},
    {62, "Reserved 62", false, false},
    {63, "Reserved 63", false, false},
    {64, "Reserved 64", false, false},
    {65, "Reserved 65", false, false},
    {66, "Reserved 66", false, false},
    {67, "Reserved 67", false, false},
    {68, "Reserved 68", false, false},
    {69, "Reserved 69", false, false},
    {70, "Reserved 70", false, false},
};

// Evaluated at compile time: a row that is inserted, dropped or swapped stops the build instead of
// shifting the values that get() returns.
constexpr bool table_ids_are_in_order() {
    for (int i = 0; i < config_singleton::switch_count; ++i)
        if (switch_table[i].id != menu_cs_begin_static + 1 + i) return false;
    return true;
}
static_assert(table_ids_are_in_order(), "switch ids must run from 21 to 70 in order");

}  // namespace

config_singleton* config_singleton::instance() {
    if (created.load(std::memory_order_acquire)) return the_instance.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> lock(creation_mutex);
    // Checked again under the lock, since another thread may have created the object while this
    // one waited.
    if (the_instance.load(std::memory_order_relaxed) == nullptr) {
        // The pointer goes in before the flag; in the other order a reader could see the flag set
        // and return null.
        the_instance.store(new config_singleton(), std::memory_order_release);
        created.store(true, std::memory_order_release);
    }
    return the_instance.load(std::memory_order_acquire);
}

void config_singleton::destroy() {
    std::lock_guard<std::mutex> lock(creation_mutex);
    // Clearing the flag sends later instance() calls to the locked path, where they build a fresh
    // object with default settings. Pointers obtained earlier dangle after the delete.
    created.store(false, std::memory_order_release);
    delete the_instance.exchange(nullptr, std::memory_order_acq_rel);
}

bool config_singleton::get(int id) {
    // The range test must come before the indexing: id 20 would give index -1 and id 71 index 50,
    // one past the last row.
    if (!assert_handler(id > menu_cs_begin_static && id < menu_cs_end_static,
                        "id > menu_cs_begin_static && id < menu_cs_end_static", "kesh/config_singleton_impl",
                        __LINE__, nullptr))
        return false;
    // Id 31 becomes index 10, the row "Pooled texture storage", so the answer is true.
    return switch_table[id - menu_cs_begin_static - 1].value;
}

const config_switch* config_singleton::switches() {
    return switch_table;
}

}  // namespace kesh
