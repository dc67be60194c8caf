#pragma once

// The log of a fuzz target: everything the code under test logs (assertion
// reports of malformed input, above all) goes to one quiet manager for the
// whole run. It has no writer thread, writes no file and echoes nothing; it
// only keeps the latest records of each level in memory, so it costs little
// per record and never grows, however long the run. Call it first thing in
// LLVMFuzzerTestOneInput.

#include <memory>

#include "kesh/log_manager.h"

namespace kesh::fuzz {

inline void use_quiet_log() {
    static const bool installed = [] {
        log_manager_options o;
        o.name = "fuzz.txt";
        o.start_thread = false;
        o.write_files = false;
        o.echo = nullptr;
        o.echo_to_stdout = false;
        o.max_num_messages_per_log_level = 64;
        o.computer_name = "fuzz";
        o.network_factory = [](log_manager&) { return std::unique_ptr<log_network>(); };
        // Never destroyed, so that whatever logs while the process ends still
        // finds it rather than making the process-wide manager.
        static log_manager* const quiet = new log_manager(std::move(o));
        log_manager::replace_instance(quiet);
        return true;
    }();
    (void)installed;
}

}  // namespace kesh::fuzz
