#pragma once

// Test-local helpers for the log manager tests: a manager writing into a
// temporary folder with injected clocks and a captured echo, and a quiet
// in-memory manager that stands in for the process-wide one.

#include <gtest/gtest.h>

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

// Options of a manager that writes nothing anywhere: no file, no echo, no
// transport. Its records stay in its in-memory lists.
inline log_manager_options quiet_options() {
    log_manager_options o;
    o.start_thread = false;
    o.write_files = false;
    o.echo = nullptr;
    o.echo_to_stdout = false;
    o.computer_name = "teststation";
    o.network_factory = [](log_manager&) { return std::unique_ptr<log_network>(); };
    return o;
}

// Routes everything that logs without a manager of its own to a quiet
// in-memory manager for the whole test program, so that no test creates the
// process-wide manager with its dated files in the working folder.
class quiet_log_environment : public ::testing::Environment {
public:
    void SetUp() override {
        manager_ = std::make_unique<log_manager>(quiet_options());
        previous_ = log_manager::replace_instance(manager_.get());
    }
    void TearDown() override {
        log_manager::replace_instance(previous_);
        manager_.reset();
    }

private:
    std::unique_ptr<log_manager> manager_;
    log_manager* previous_ = nullptr;
};

// Lets a test reach the real process-wide manager for its scope.
class without_instance_override {
public:
    without_instance_override() : previous_(log_manager::replace_instance(nullptr)) {}
    ~without_instance_override() { log_manager::replace_instance(previous_); }
    without_instance_override(const without_instance_override&) = delete;
    without_instance_override& operator=(const without_instance_override&) = delete;

private:
    log_manager* previous_;
};

}  // namespace kesh::test
