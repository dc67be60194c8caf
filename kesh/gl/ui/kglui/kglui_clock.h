#pragma once

// The toolkit's millisecond clock and its reading of the built-in feature
// switches. Both default to the process's own (time_get_time and
// config_singleton::get); tests replace them to step time and to turn
// switches on.

#include <cstdint>
#include <functional>

namespace kesh::kglui {

// Milliseconds of the toolkit's clock (time-outs, fades, throttles, the
// visibility stamp of items).
std::int64_t toolkit_time_ms();

// Replaces the clock; an empty function puts time_get_time back.
void set_toolkit_clock(std::function<std::int64_t()> clock);

// Value of a built-in feature switch as the toolkit sees it.
bool toolkit_config_switch(int id);

// Replaces the switch reader; an empty function puts config_singleton::get
// back.
void set_toolkit_config_reader(std::function<bool(int)> reader);

}  // namespace kesh::kglui
