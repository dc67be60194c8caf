#pragma once

// Status lines on standard output ("SYNC FINISHED", the rate meters' rates):
// printed by default, switched off as a whole by a program whose standard
// output carries data of its own (the benchmarks' reports).

#include <string_view>

namespace kesh {

// Process-wide switch, on by default; safe from any thread.
void set_status_output(bool enabled);
bool status_output_enabled();

// Writes the text and a line break to standard output and flushes it, unless
// the status lines are switched off.
void print_status_line(std::string_view text);

}  // namespace kesh
