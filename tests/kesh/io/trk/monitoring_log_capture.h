#pragma once

// Routes the process-wide log to a private in-memory manager while the object
// lives, so that a test can look at the records (assertion reports, warnings)
// that the monitoring code adds. Every throttled report of the process starts
// over with the capture, so that what earlier tests reported does not hide a
// record from this one.

#include <memory>
#include <string>

#include "kesh/log_manager.h"
#include "kesh/throttle.h"
#include "support/temp_dir.h"

namespace kesh::trk::test {

class monitoring_log_capture {
public:
    monitoring_log_capture() {
        kesh::log_manager_options o;
        o.start_thread = false;
        o.echo_to_stdout = false;
        o.use_directory = true;
        o.directory = folder_.str();
        o.max_num_messages_per_log_level = 100000;
        o.network_factory = [](kesh::log_manager&) { return std::unique_ptr<kesh::log_network>(); };
        manager_ = std::make_unique<kesh::log_manager>(std::move(o));
        previous_ = kesh::log_manager::replace_instance(manager_.get());
        opening_records_ = count();
        kesh::reset_throttled_reports();
    }
    ~monitoring_log_capture() {
        kesh::log_manager::replace_instance(previous_);
        manager_.reset();
    }
    monitoring_log_capture(const monitoring_log_capture&) = delete;
    monitoring_log_capture& operator=(const monitoring_log_capture&) = delete;

    // Records whose message contains the text (every record when empty).
    int count(const std::string& needle = "") const {
        int n = 0;
        for (const auto& r : manager_->get_messages())
            if (needle.empty() || r.message.find(needle) != std::string::npos) ++n;
        return n;
    }
    // Records at the level whose message contains the text.
    int count_at(kesh::log_level level, const std::string& needle) const {
        int n = 0;
        for (const auto& r : manager_->get_messages())
            if (r.level == level && r.message.find(needle) != std::string::npos) ++n;
        return n;
    }
    // Records added since the capture began (its log file's opening records
    // left out).
    int added() const { return count() - opening_records_; }
    // Assertion reports naming the condition text.
    int asserts(const std::string& condition) const { return count("Assertion: " + condition); }

private:
    kesh::test::temp_dir folder_;
    std::unique_ptr<kesh::log_manager> manager_;
    kesh::log_manager* previous_ = nullptr;
    int opening_records_ = 0;
};

}  // namespace kesh::trk::test
