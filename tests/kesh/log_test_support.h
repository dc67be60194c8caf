#pragma once

// Test-local helpers for the log manager tests: a manager writing into a
// temporary folder with injected clocks and a captured echo.

#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "kesh/log_manager.h"
#include "support/temp_dir.h"

namespace kesh::test {

struct fake_clock {
    std::atomic<std::int64_t> ms{1000};
    date_time time{2024, 3, 5, 2, 9, 5, 7, 0};
};

inline log_manager_options make_test_options(const std::string& folder, fake_clock* clock, std::ostream* echo,
                                             bool start_thread = false) {
    log_manager_options o;
    o.use_directory = true;
    o.directory = folder;
    o.start_thread = start_thread;
    o.echo = echo;
    o.echo_to_stdout = false;
    o.computer_name = "station-a";
    if (clock != nullptr) {
        o.clock_ms = [clock] { return clock->ms.load(); };
        o.now = [clock] { return clock->time; };
    }
    return o;
}

// Installs a manager as the process-wide one for the scope.
class scoped_instance {
public:
    explicit scoped_instance(log_manager* m) : previous_(log_manager::replace_instance(m)) {}
    ~scoped_instance() { log_manager::replace_instance(previous_); }

private:
    log_manager* previous_;
};

}  // namespace kesh::test
