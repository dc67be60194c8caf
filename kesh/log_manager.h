#pragma once

// Process-wide sink of log records.
//
// Any thread hands records to add_message; the manager filters them (DEBUG
// and VERBOSE are dropped, everything once stopping), files them under a
// module below "global", keeps the latest ones per level in memory and queues
// them. Its writer thread appends the queue to a dated log file once per
// period, echoes every line to standard output, begins a new file before a
// record that would take the current one past 50 MiB (a record is never split
// between two files), keeps its dated files in the folder under a bound (the
// oldest go first) and removes those older than the retention period.
//
// Records from other stations arrive through on_network_message (one
// datagram's text); the network library supplies the transport through
// log_network (see set_network_factory / attach_network), so this library
// does not depend on it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kesh/log_level.h"
#include "kesh/log_message.h"
#include "kesh/threading/thread.h"
#include "kesh/timing/date_time.h"

namespace kesh {

// Sets the folder for log files of managers created afterwards ("./logs/").
// An empty folder means the working directory.
void set_log_directory(const std::string& folder);
std::string get_log_directory();

// Transport of log records between stations (UDP port 55507), provided by the
// network library. All calls but send come from the log manager's writer
// thread; send comes from whichever thread logs. The transport hands every
// datagram it receives to log_manager::on_network_message(bytes, length) and
// must not call it any more once stop() has returned.
//
// Wiring, either before the first record is logged:
//   kesh::log_manager::set_network_factory([](kesh::log_manager& m) { return make_transport(m); });
// or for the running process-wide manager:
//   kesh::log_manager::instance()->attach_network(make_transport(*kesh::log_manager::instance()));
class log_network {
public:
    virtual ~log_network() = default;
    // Starts receiving; called once on the writer thread when it begins.
    virtual void start() = 0;
    // Stops receiving; called on the writer thread at its end.
    virtual void stop() = 0;
    // Whether there is anyone to send records to.
    virtual bool has_destinations() const = 0;
    // This station's node name, put into records offered to the network.
    virtual std::string node_name() const = 0;
    // Sends one datagram (a record's tag form).
    virtual void send(const std::string& datagram) = 0;
    // Called on the writer thread once a pass while started, for work that
    // must not wait for the next datagram.
    virtual void tick() {}
};

class log_manager;
// Makes the transport of a new manager; the transport hands every received
// datagram to manager.on_network_message(bytes, length).
using log_network_factory = std::function<std::unique_ptr<log_network>(log_manager& manager)>;

// Construction settings; the defaults are those of the process-wide manager.
struct log_manager_options {
    std::string name = "log.txt";
    int max_num_messages_per_log_level = 500;
    int period_ms = 1000;
    // Folder of the log files; when unset, the folder given to set_log_directory.
    bool use_directory = false;
    std::string directory;
    // Days of log files kept by the clean-up; negative: the configuration's
    // log retention (30 days).
    int retention_days = -1;
    // Start the writer thread in the constructor. Without it the owner drives
    // the writer with write_pending() and update().
    bool start_thread = true;
    // Write log files. Without them the manager keeps its records in memory
    // only: no file is created, cleaned up or rotated, and a writer pass only
    // echoes (records are not even queued when there is no echo either).
    bool write_files = true;
    // Where every written line is echoed (standard output by default; null for none).
    std::ostream* echo = nullptr;
    bool echo_to_stdout = true;
    // Injected clocks for tests: the millisecond clock and the local time.
    std::function<std::int64_t()> clock_ms;
    std::function<date_time()> now;
    // Server name of local records; when empty, this computer's name in lower case.
    std::string computer_name;
    // Transport; when unset, the registered factory (if any) makes one for a
    // manager that starts its writer thread.
    log_network_factory network_factory;
    // Bounds on the records waiting for the writer (count, and bytes of their
    // texts). A record beyond them is kept in the in-memory lists but not
    // written; the next writer pass writes one record that says how many were
    // dropped.
    std::size_t max_pending_records = 100000;
    std::size_t max_pending_bytes = 32u * 1024u * 1024u;
    // Most bytes of a log file: a new file is begun before a record that
    // would take the current one past it, so that no record is split between
    // two files (a single record longer than this goes alone into a file)
    // (0: rotation_size_bytes).
    std::int64_t rotation_bytes = 0;
    // Bound on this log's dated files in the folder together: at each write
    // and each roll-over the oldest ones are deleted while they, with the
    // current file counted at its limit, pass it; the current file is never
    // deleted (0: max_directory_bytes_default).
    std::int64_t max_directory_bytes = 0;
};

class log_manager : public thread_posix {
public:
    static constexpr const char* version_text = "11.5.13437";
    static constexpr const char* beginning_text = "Beginning of log file.";
    static constexpr std::int64_t rotation_size_bytes = 52428800;
    // Ten full files.
    static constexpr std::int64_t max_directory_bytes_default = 10 * rotation_size_bytes;
    static constexpr std::int64_t cleanup_interval_ms = 43200000;
    // Bounds on what other stations can make this process keep.
    static constexpr std::size_t remote_message_max_bytes = 16384;
    static constexpr std::size_t remote_name_max_bytes = 256;
    static constexpr std::size_t max_module_names = 1024;
    static constexpr std::size_t max_pending_for_remote = 65536;
    static constexpr std::size_t max_pending_bytes_for_remote = 16u * 1024u * 1024u;

    // The process-wide manager ("log.txt", 500 records per level, 1000 ms),
    // created on first use in the folder set by set_log_directory. It lives
    // until the process ends; stop_and_wait is also called at exit.
    static log_manager* instance();
    // Routes instance() to another manager (tests); null restores the
    // process-wide one. Returns the previous override.
    static log_manager* replace_instance(log_manager* manager);

    // Registers the maker of the transport used by managers created later.
    static void set_network_factory(log_network_factory factory);

    explicit log_manager(log_manager_options options = {});
    log_manager(const std::string& name, int max_num_messages_per_log_level, int period_ms);
    ~log_manager() override;

    // Adds one record; safe from any thread. A record with an empty server
    // name is this station's own and is offered to the network.
    void add_message(const std::string& text, log_level level, const std::string& module, const date_time& time,
                     const std::string& server_name);
    // The same, stamped with the current local time and no server name.
    void add_message(const std::string& text, log_level level, const std::string& module);

    // Stops accepting records, lets the writer write everything queued and
    // returns when it has finished.
    void stop_and_wait();
    bool is_stopping() const { return stopping_.load(); }

    std::string get_log_file_path() const;

    // One received datagram from another station: its log records (tag form)
    // are added as remote records, bounded in size.
    void on_network_message(const char* bytes, std::size_t length);
    // Hands a transport to a running manager (replacing any earlier one); the
    // writer starts it at its next pass.
    void attach_network(std::unique_ptr<log_network> network);

    // Writer steps, public for owners that run without the thread.
    // Takes the queue and appends it to the log file; returns false when the
    // file could not be written (the batch is kept for the next pass).
    bool write_pending();
    // Housekeeping: clean-up of old files (the size check follows each write).
    void update();

    // In-memory state.
    std::vector<log_message> get_messages() const;
    std::size_t get_pending_count() const;
    std::vector<std::string> get_module_names() const;
    std::uint32_t get_level_count(log_level level) const;
    std::string get_server_name() const { return computer_name_; }

    // File name part "_YYYY-MM-DD_HHhMMmSSs" of a start time.
    static std::string make_file_suffix(const date_time& t);

protected:
    void on_start() override;
    void run(void* argument) override;

private:
    struct deferred_tag {};
    // Builds the members only; initialize() opens the file, makes the
    // transport and starts the writer. The process-wide manager is published
    // between the two, so that anything logged while it starts finds it.
    log_manager(log_manager_options options, deferred_tag);
    void initialize(bool start_writer_thread);
    void start_writer();
    void add_record(const std::string& text, log_level level, const std::string& module, const date_time& time,
                    const std::string& server_name, bool from_network);
    void open_log_file();
    void add_module_name(const std::string& module, bool from_network);
    // Records are reused once written and dropped from the in-memory lists,
    // so that logging seldom allocates.
    std::shared_ptr<log_message> take_spare_record();
    // Called with list_mutex_ held (or by the only owner).
    void keep_spare_record(std::shared_ptr<const log_message>&& record);
    // Adds a record to the in-memory lists (under list_mutex_); returns how
    // many records they hold.
    std::size_t remember_locked(std::shared_ptr<log_message>&& record, bool from_network);
    // When records were dropped since the last pass, appends the record that
    // says how many to the batch being written (under list_mutex_).
    void note_dropped_locked(std::vector<std::shared_ptr<const log_message>>& batch);
    void broadcast_message(const log_message& record);
    bool write_messages(const std::vector<std::shared_ptr<const log_message>>& records);
    // Appends the records (`ends`: where each ends in `bytes`) to the log
    // file, beginning a new file before a record that would take it past its
    // limit; `written` tells how many bytes went out, whole records.
    bool append_records(const std::string& bytes, const std::vector<std::size_t>& ends, std::size_t& written);
    int open_for_append();
    bool write_and_close(int fd, const char* bytes, std::size_t size);
    // Begins a new log file, its opening records written at once; false when
    // it could not be made.
    bool roll_over();
    // Creates the next dated file (open_log_file queues its opening records).
    bool create_log_file();
    std::int64_t rotation_limit() const;
    // Deletes the oldest dated files of this log while they and the current
    // file, counted at its limit, pass the folder's bound.
    void bound_directory();
    void cleanup_old_logs(std::vector<std::string>& files_to_delete);
    bool is_own_dated_file(const std::string& file_name) const;
    void start_network_if_needed();
    // The transport's tick (log_network::tick) while it is started.
    void tick_network();
    void stop_network();
    std::int64_t clock_ms() const;
    date_time now() const;

    log_manager_options options_;
    std::string directory_;
    std::string name_;
    std::string computer_name_;
    int max_num_messages_per_log_level_;
    int period_ms_;

    // Records (list_mutex_). Each record is stored once and shared by the
    // in-memory lists and the queue of the writer.
    mutable std::recursive_mutex list_mutex_;
    // The latest records of each level, oldest first; their ids ascend.
    std::deque<std::shared_ptr<const log_message>> per_level_[log_level_all];
    std::size_t messages_count_ = 0;  // records in per_level_
    std::vector<std::shared_ptr<const log_message>> pending_messages_;
    std::size_t pending_bytes_ = 0;  // text bytes in pending_messages_
    std::uint64_t dropped_pending_ = 0;  // records not queued since the last writer pass
    std::uint32_t level_counts_[log_level_all] = {};
    std::vector<std::string> module_names_;
    std::string last_module_name_;  // a listed module, the last one seen
    std::mutex spare_mutex_;  // taken after list_mutex_, never before it
    std::vector<std::shared_ptr<log_message>> spare_records_;
    std::int64_t next_id_ = 0;
    bool verbose_enabled_ = false;  // bit 5 of the level mask; nothing sets it

    // Files (state_mutex_).
    mutable std::recursive_mutex state_mutex_;
    std::string log_file_path_;
    std::string file_suffix_;
    date_time start_time_;
    date_time cleanup_date_;
    std::string unwritten_;  // bytes of a batch whose write failed
    std::vector<std::size_t> unwritten_ends_;  // where each of its records ends
    std::vector<std::size_t> file_ends_;  // the same for the batch being written, kept for its capacity
    std::size_t records_in_file_ = 0;  // written to the current file (its opening records at a roll-over not counted)
    log_line_formatter formatter_;
    std::string file_bytes_;  // the batch being written, kept for its capacity
    std::string echo_bytes_;
    std::vector<std::shared_ptr<const log_message>> written_list_;  // emptied, kept for its capacity
    std::int64_t last_cleanup_ms_;
    std::regex own_file_pattern_;  // names of this log's dated files

    // Writer flags.
    std::atomic<bool> running_flag_{false};
    std::atomic<bool> done_{true};
    std::atomic<bool> stopping_{false};
    std::atomic<std::thread::id> writer_id_{};
    std::mutex stop_mutex_;
    std::mutex wake_mutex_;
    std::condition_variable wake_;

    // Transport.
    std::mutex network_mutex_;
    std::shared_ptr<log_network> network_;
    std::atomic<bool> network_present_{false};
    bool network_started_ = false;
};

}  // namespace kesh
