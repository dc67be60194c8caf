/*
 * Prints whole status lines to standard output, gated by one atomic switch.
 */
#include "kesh/status_output.h"

#include <atomic>
#include <cstdio>

namespace kesh {

namespace {
std::atomic<bool> g_enabled{true};
}  // namespace

void set_status_output(bool enabled) { g_enabled.store(enabled); }

bool status_output_enabled() { return g_enabled.load(); }

void print_status_line(std::string_view text) {
    if (!g_enabled.load()) return;
    // Written by length, since a string_view need not end in a null.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace kesh
