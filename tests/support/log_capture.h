#pragma once

// Routes the process's log to a private, quiet manager for the capture's lifetime (no writer
// thread, no files, no echo), so a test can look at the records its code made.

#include <string>
#include <vector>

#include "kesh/log_manager.h"
#include "kesh/log_message.h"

namespace kesh::test {

class log_capture {
public:
    log_capture() : manager_(quiet_options()) { previous_ = log_manager::replace_instance(&manager_); }
    ~log_capture() { log_manager::replace_instance(previous_); }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    std::vector<log_message> records() const { return manager_.get_messages(); }
    std::vector<log_message> messages() const { return records(); }

    // Records whose text contains the needle (at the level, when given).
    std::vector<log_message> find(const std::string& needle, int level = -1) const {
        std::vector<log_message> found;
        for (auto& m : records())
            if ((level < 0 || m.level == level) && m.message.find(needle) != std::string::npos)
                found.push_back(std::move(m));
        return found;
    }
    int count(const std::string& needle, int level = -1) const { return static_cast<int>(find(needle, level).size()); }
    // Position of the first record containing the needle; -1 when none does.
    int index_of(const std::string& needle) const {
        const auto all = records();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].message.find(needle) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    // Failed checks reported through the assertion handler.
    int asserts() const { return count("KESH_ASSERT\n"); }

    log_manager& manager() { return manager_; }

private:
    static log_manager_options quiet_options() {
        log_manager_options o;
        o.start_thread = false;
        o.write_files = false;
        o.echo_to_stdout = false;
        o.computer_name = "test";
        return o;
    }

    log_manager manager_;
    log_manager* previous_ = nullptr;
};

}  // namespace kesh::test
