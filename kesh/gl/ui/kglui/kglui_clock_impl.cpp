/*
 * Answers the toolkit's questions for the time and for feature switches from a replaceable
 * function if one is set, else from the process's own source.
 */
#include "kesh/gl/ui/kglui/kglui_clock.h"

#include <utility>

#include "kesh/config_singleton.h"
#include "kesh/timing/clocks.h"

namespace kesh::kglui {

namespace {
// UI thread only, like the rest of the toolkit.
std::function<std::int64_t()>& clock_override() {
    // Built on first use, so an override can be set at any point of the start-up.
    static std::function<std::int64_t()> clock;
    return clock;
}
std::function<bool(int)>& switch_override() {
    static std::function<bool(int)> reader;
    return reader;
}
}  // namespace

std::int64_t toolkit_time_ms() {
    const auto& clock = clock_override();
    // An empty function tests false, which is how setting one restores the default.
    return clock ? clock() : time_get_time();
}

void set_toolkit_clock(std::function<std::int64_t()> clock) {
    clock_override() = std::move(clock);
}

bool toolkit_config_switch(int id) {
    const auto& reader = switch_override();
    return reader ? reader(id) : config_singleton::get(id);
}

void set_toolkit_config_reader(std::function<bool(int)> reader) {
    switch_override() = std::move(reader);
}

}  // namespace kesh::kglui
