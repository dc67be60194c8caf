#pragma once

// Routes the process-wide log manager to a private one for the life of the
// object, so that a test can count the assertion reports its code makes.

#include <string>

#include "kesh/log_manager.h"
#include "support/temp_dir.h"

namespace kesh::test {

class assert_recorder {
public:
    assert_recorder() : manager_(make_options(folder_)) { previous_ = log_manager::replace_instance(&manager_); }
    ~assert_recorder() { log_manager::replace_instance(previous_); }
    assert_recorder(const assert_recorder&) = delete;
    assert_recorder& operator=(const assert_recorder&) = delete;

    // Assertion reports whose text contains `needle` (all of them when empty).
    int count(const std::string& needle = "") const {
        int n = 0;
        for (const auto& record : manager_.get_messages()) {
            if (record.message.rfind("KESH_ASSERT\n", 0) != 0) continue;
            if (needle.empty() || record.message.find(needle) != std::string::npos) ++n;
        }
        return n;
    }
    // Text of the last assertion report; empty when there is none.
    std::string last() const {
        std::string text;
        for (const auto& record : manager_.get_messages())
            if (record.message.rfind("KESH_ASSERT\n", 0) == 0) text = record.message;
        return text;
    }

private:
    static log_manager_options make_options(const temp_dir& folder) {
        log_manager_options options;
        options.start_thread = false;
        options.echo_to_stdout = false;
        options.use_directory = true;
        options.directory = folder.str();
        options.computer_name = "test";
        return options;
    }

    temp_dir folder_;
    log_manager manager_;
    log_manager* previous_ = nullptr;
};

}  // namespace kesh::test
