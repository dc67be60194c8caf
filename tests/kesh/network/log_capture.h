#pragma once

// Routes the process-wide log to an in-memory manager for one test, so that
// the records that code adds can be inspected.

#include <algorithm>
#include <string>
#include <vector>

#include "kesh/log_manager.h"
#include "support/temp_dir.h"

namespace kesh::test {

class log_capture {
public:
    log_capture() {
        log_manager_options o;
        o.start_thread = false;
        o.echo_to_stdout = false;
        o.use_directory = true;
        o.directory = dir_.str();
        o.computer_name = "teststation";
        o.network_factory = [](log_manager&) { return std::unique_ptr<log_network>(); };
        manager_ = std::make_unique<log_manager>(std::move(o));
        previous_ = log_manager::replace_instance(manager_.get());
    }
    ~log_capture() {
        log_manager::replace_instance(previous_);
        manager_.reset();
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    std::vector<log_message> records() const { return manager_->get_messages(); }

    // Records whose message contains the text.
    std::vector<log_message> find(const std::string& text) const {
        std::vector<log_message> out;
        for (const log_message& m : records()) {
            if (m.message.find(text) != std::string::npos) out.push_back(m);
        }
        return out;
    }
    std::size_t count(const std::string& text) const { return find(text).size(); }

private:
    temp_dir dir_;
    std::unique_ptr<log_manager> manager_;
    log_manager* previous_ = nullptr;
};

}  // namespace kesh::test
