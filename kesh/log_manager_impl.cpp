/*
 * Records travel from add_message through add_record into the per-level lists and the queue, both
 * under list_mutex_, and from there through write_pending, write_messages and append_records into
 * the current file. One pass is write_pending followed by update, run by the writer thread or by
 * an owner that drives the manager by hand. Bytes that a failed write left over wait in unwritten_
 * and go out ahead of the next batch. Locks are taken in the order state_mutex_, list_mutex_, then
 * spare_mutex_ or wake_mutex_, and a new path must keep that order. The transport is called with
 * network_mutex_ released, because it may log or call back into the manager.
 */
#include "kesh/log_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "kesh/config_singleton.h"
#include "kesh/log.h"
#include "kesh/string_utils.h"
#include "kesh/system/system_tools.h"
#include "kesh/throttle.h"
#include "kesh/timing/clocks.h"

namespace kesh {

namespace {

// Serves two purposes: the most bytes of a failed batch that are kept for another try, and the
// buffer capacity above which write_messages gives the memory back.
constexpr std::size_t max_unwritten_bytes = 8u * 1024u * 1024u;
const std::string module_root = "global";

// A static inside a function is built at its first use, so set_log_directory also works when
// called from the constructor of a static object in another source file. The folder and the
// factory below are held the same way.
std::mutex& directory_mutex() {
    static std::mutex m;
    return m;
}
std::string& directory_value() {
    static std::string d;
    return d;
}

// g_instance is set once and its manager is not deleted. g_override is a borrowed pointer that
// takes precedence and is owned by whoever installed it.
std::atomic<log_manager*> g_instance{nullptr};
std::atomic<log_manager*> g_override{nullptr};
std::mutex g_create_mutex;

std::mutex& factory_mutex() {
    static std::mutex m;
    return m;
}
log_network_factory& factory_value() {
    static log_network_factory f;
    return f;
}

// A record being offered to the network must not be offered again if the
// transport logs while sending.
thread_local bool t_broadcasting = false;

// Pads but does not cut: 7 gives "07", 12 stays "12" and 123 would stay "123".
std::string two_digits(unsigned v) {
    std::string s = std::to_string(v);
    if (s.size() < 2) s.insert(s.begin(), '0');
    return s;
}

// Puts a backslash before each character with a meaning in a regular expression, so that a log
// named "a.b" becomes "a\.b" and its dot does not match another character.
std::string regex_escape(const std::string& s) {
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string out;
    for (char c : s) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Drops the line break the tag form puts before and after a value.
std::string strip_framing(std::string s) {
    // Takes at most one break from each end, so further breaks belong to the value and remain. A
    // text of a single "\n" is empty after the first step, which is why emptiness is tested again.
    if (!s.empty() && s.front() == '\n') s.erase(s.begin());
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// Text from the network with its control characters escaped, cut to at most
// `bound` bytes (and marked so) without cutting an escape in two.
std::string escape_bounded(std::string s, std::size_t bound) {
    // The raw text is cut before it is escaped, so that the escaping handles at most `bound` bytes
    // however long the input was.
    bool cut = false;
    if (s.size() > bound) {
        s.resize(bound);
        cut = true;
    }
    std::string out = escape_control_characters(s);
    if (out.size() > bound) {
        std::size_t keep = 0;
        for (std::size_t i = 0; i < out.size();) {
            // The length of the unit at i: 1 for a plain character, 4 for an escape such as \x1b,
            // 2 for one such as \n. With bound 5 and the text abc\x1b, the escape at 3 would end
            // at 7, so the loop stops and "abc" is kept.
            const std::size_t n = out[i] != '\\' ? 1 : (i + 1 < out.size() && out[i + 1] == 'x' ? 4 : 2);
            if (i + n > bound) break;
            i += n;
            keep = i;
        }
        out.resize(keep);
        cut = true;
    }
    // The mark is added on top of the bound, so a cut text can be 12 bytes longer than `bound`.
    if (cut) out += " [truncated]";
    return out;
}

// A name from the network: one line of printable text, bounded.
std::string clean_remote_name(std::string s) {
    if (s.size() > log_manager::remote_name_max_bytes) s.resize(log_manager::remote_name_max_bytes);
    // The cast matters where char is signed: bytes from 0x80 up would be negative, compare below
    // 0x20 and be replaced, which would destroy UTF-8 names. Replacing byte for byte leaves the
    // length unchanged.
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    }
    return s;
}

// Repeats until the whole range is out, since write may take only part of it and may be
// interrupted by a signal before taking anything. On false, errno still holds the reason, and
// write_and_close reads it at once.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Process-wide settings

void set_log_directory(const std::string& folder) {
    std::lock_guard<std::mutex> lock(directory_mutex());
    directory_value() = folder;
}

std::string get_log_directory() {
    std::lock_guard<std::mutex> lock(directory_mutex());
    return directory_value();
}

namespace detail {
void commit_log_record(const std::string& text, log_level level, const std::string& module) {
    // DEBUG records are always dropped; do not create the manager for them.
    if (level == log_level_debug) return;
    log_manager::instance()->add_message(text, level, module);
}
}  // namespace detail

bool throttled_report::add(const std::string& text, log_level level, const std::string& module,
                           std::int64_t window_ms) {
    return add_at(time_get_time(), text, level, module, window_ms);
}

bool throttled_report::add_at(std::int64_t now_ms, const std::string& text, log_level level,
                              const std::string& module, std::int64_t window_ms) {
    // A report inside the window is not handed to the manager. The result tells the caller whether
    // it was handed over, not whether it reached a file.
    if (!should_report(now_ms, window_ms)) return false;
    log_manager::instance()->add_message(text + throttled_report_note, level, module);
    return true;
}

// ---------------------------------------------------------------------------
// Instance

log_manager* log_manager::instance() {
    // The override is looked at first, so a test manager receives records even when the
    // process-wide one exists already, and no process-wide manager is created while an override is
    // set.
    if (log_manager* o = g_override.load(std::memory_order_acquire)) return o;
    if (log_manager* p = g_instance.load(std::memory_order_acquire)) return p;
    log_manager* created = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_create_mutex);
        // Looked at again under the lock: two threads can both have found null above, and the
        // second must take the manager the first one made. The release store below pairs with the
        // acquire loads, so a thread that sees the pointer also sees the constructed members.
        if (log_manager* p = g_instance.load(std::memory_order_acquire)) return p;
        created = new log_manager(log_manager_options(), deferred_tag{});
        g_instance.store(created, std::memory_order_release);
        // Stops the writer at exit so that queued records still reach the file. The object itself
        // is left in place: code that logs later during the exit finds a valid manager, which
        // drops the record because stopping_ is set.
        std::atexit([] {
            if (log_manager* p = g_instance.load(std::memory_order_acquire)) p->stop_and_wait();
        });
    }
    // Opened and started outside the creation lock, so that a record made
    // while starting (by the transport, say) finds the published manager.
    created->initialize(true);
    return created;
}

log_manager* log_manager::replace_instance(log_manager* manager) {
    // Ownership does not change hands. The caller keeps the returned pointer to put the earlier
    // override back.
    return g_override.exchange(manager, std::memory_order_acq_rel);
}

void log_manager::set_network_factory(log_network_factory factory) {
    std::lock_guard<std::mutex> lock(factory_mutex());
    factory_value() = std::move(factory);
}

// ---------------------------------------------------------------------------
// Construction

log_manager::log_manager(const std::string& name, int max_num_messages_per_log_level, int period_ms)
    : log_manager([&] {
          log_manager_options o;
          o.name = name;
          o.max_num_messages_per_log_level = max_num_messages_per_log_level;
          o.period_ms = period_ms;
          return o;
      }()) {}

log_manager::log_manager(log_manager_options options) : log_manager(std::move(options), deferred_tag{}) {
    // Reads options_ and not the parameter, which was moved from in the delegated constructor.
    initialize(options_.start_thread);
}

// The base class is initialised before the members, so the name is read for the thread before
// `options` is moved into options_.
log_manager::log_manager(log_manager_options options, deferred_tag)
    : thread_posix("log_file: " + options.name), options_(std::move(options)) {
    directory_ = options_.use_directory ? options_.directory : get_log_directory();
    name_ = options_.name;
    // Zero or negative settings become 1. A negative limit would turn into a huge number when
    // converted to size_t and the lists would grow without bound; a period of 0 would make the
    // writer loop without resting.
    max_num_messages_per_log_level_ = std::max(1, options_.max_num_messages_per_log_level);
    period_ms_ = std::max(1, options_.period_ms);
    // Lower case is applied to the name read from the machine; a name given in the options is used
    // as it stands.
    computer_name_ = options_.computer_name.empty() ? to_lower(get_computer_name()) : options_.computer_name;
    // A stream given in the options wins. To have no echo at all, echo must be null and
    // echo_to_stdout false.
    if (options_.echo == nullptr && options_.echo_to_stdout) options_.echo = &std::cout;
    // module_names_ is searched by bisection and must stay sorted. Starting it with the root also
    // gives the climb through parent names in add_module_name a listed name to end at.
    module_names_.push_back(module_root);
    // The clean-up counts from 0 of the millisecond clock (the machine's
    // uptime): the first comes once the clock has reached twelve hours.
    last_cleanup_ms_ = 0;
    // Decides which files may be deleted, so it must agree with the names create_log_file builds.
    // For the stem "log" it accepts log_2024-03-05_07h08m09s.txt and the same with _1 before .txt,
    // but not log.txt. The year has up to five digits because it is a 16-bit number and is written
    // without padding.
    own_file_pattern_ = std::regex("^" + regex_escape(remove_extension(name_)) +
                                   R"(_[0-9]{1,5}-[0-9]{2}-[0-9]{2}_[0-9]{2}h[0-9]{2}m[0-9]{2}s(_[0-9]+)?\.txt$)");
}

void log_manager::initialize(bool start_writer_thread) {
    // The registered transport goes only to managers that run their writer:
    // a manager driven by hand (tests, tools) opens no sockets.
    log_network_factory factory = options_.network_factory;
    if (!factory && start_writer_thread) {
        std::lock_guard<std::mutex> lock(factory_mutex());
        factory = factory_value();
    }
    if (factory) {
        // The factory runs before network_mutex_ is taken: it receives this manager and may call
        // into it, and a std::mutex cannot be locked twice by one thread.
        std::unique_ptr<log_network> net = factory(*this);
        std::lock_guard<std::mutex> lock(network_mutex_);
        network_ = std::move(net);
        // network_present_ mirrors whether network_ is set, so that add_record can decide without
        // taking network_mutex_ for each record.
        network_present_.store(network_ != nullptr);
    }

    // The file comes before the thread, so that the writer's first pass already has a path to
    // append to.
    open_log_file();
    if (start_writer_thread) start_writer();
}

void log_manager::start_writer() {
    {
        // The flags are set before the thread exists, so that a stop that
        // comes at once is seen by the writer's first pass.
        std::lock_guard<std::recursive_mutex> lock(state_mutex_);
        // A stop that came before the start wins: no thread is created, and done_ keeps its
        // initial true, so nobody waits for a writer that does not exist.
        if (stopping_.load()) return;
        running_flag_.store(true);
        done_.store(false);
    }
    // Without a thread nothing would set done_, and stop_and_wait would wait forever, so the flags
    // are put back here.
    if (!start(nullptr)) {
        running_flag_.store(false);
        done_.store(true);
        wake_.notify_all();
    }
}

log_manager::~log_manager() {
    log_manager* self = this;
    // Clears the override only when it is this manager. A failed exchange writes the current value
    // into its first argument, hence the local copy of `this`.
    g_override.compare_exchange_strong(self, nullptr);
    stop_and_wait();
    std::shared_ptr<log_network> net;
    {
        std::lock_guard<std::mutex> lock(network_mutex_);
        net = std::move(network_);
    }
    // The writer's stop_network clears network_started_ at its end, so a transport it has stopped
    // is not stopped again here. The writer is finished before the transport is destroyed, since
    // it may be inside one of its calls.
    if (net && network_started_) net->stop();
    net.reset();
}

std::int64_t log_manager::clock_ms() const { return options_.clock_ms ? options_.clock_ms() : time_get_time(); }

namespace {

// date_time::now with the local-time conversion made once per second (per
// thread); within the second only the milliseconds change.
date_time local_now() {
    struct cache {
        time_t second = -1;
        date_time time;
    };
    thread_local cache c;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Compares for difference rather than for later, so a clock set back is converted anew too.
    // The initial -1 makes the first call on a thread convert.
    if (ts.tv_sec != c.second) {
        std::tm local{};
        const time_t seconds = ts.tv_sec;
        // On failure the cache is left as it was, so the next call tries the conversion again.
        if (localtime_r(&seconds, &local) == nullptr) return date_time::now();
        c.time = date_time(static_cast<std::uint16_t>(local.tm_year + 1900),
                           static_cast<std::uint16_t>(local.tm_mon + 1), static_cast<std::uint16_t>(local.tm_mday),
                           static_cast<std::uint16_t>(local.tm_wday), static_cast<std::uint16_t>(local.tm_hour),
                           static_cast<std::uint16_t>(local.tm_min),
                           // A leap second shows as the last second of the minute.
                           static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec), 0);
        c.second = ts.tv_sec;
    }
    date_time t = c.time;
    // Whole milliseconds, rounded down: 987,654,321 ns gives 987, so the field stays within 0 to
    // 999.
    t.milliseconds = static_cast<std::uint16_t>(ts.tv_nsec / 1000000);
    return t;
}

}  // namespace

date_time log_manager::now() const { return options_.now ? options_.now() : local_now(); }

// ---------------------------------------------------------------------------
// Records

void log_manager::add_message(const std::string& text, log_level level, const std::string& module) {
    // The time is read before list_mutex_ is taken, so two threads can enter the lists in another
    // order than their times. The ids, given under the lock, are what define the order.
    add_record(text, level, module, now(), std::string(), false);
}

void log_manager::add_message(const std::string& text, log_level level, const std::string& module,
                              const date_time& time, const std::string& server_name) {
    add_record(text, level, module, time, server_name, false);
}

void log_manager::add_record(const std::string& text, log_level level, const std::string& module,
                             const date_time& time, const std::string& server_name, bool from_network) {
    if (level == log_level_debug) return;
    // The unsigned comparison covers both ends: -1 becomes 4,294,967,295 and is refused like 6 or
    // more. Levels can come from the network and index per_level_ and level_counts_ further on, so
    // nothing outside 0 to 5 may pass.
    if (static_cast<std::uint32_t>(level) > static_cast<std::uint32_t>(log_level_verbose)) return;
    if (level == log_level_verbose && !verbose_enabled_) return;
    if (stopping_.load(std::memory_order_relaxed)) return;

    // Every field is assigned: a reused record keeps only its buffers.
    std::shared_ptr<log_message> record = take_spare_record();
    log_message& m = *record;
    m.time = time;
    m.level = level;
    m.message = text;
    // Files the module below the root: an empty one becomes "global", "net.udp" becomes
    // "global.net.udp", and "global.net" is left as it is.
    if (module.empty()) {
        m.module = module_root;
    } else if (module.compare(0, module_root.size(), module_root) == 0) {
        m.module = module;
    } else {
        // Built in place in steps, so that the buffer of a reused record serves again and no
        // temporary string is made.
        m.module.reserve(module_root.size() + 1 + module.size());
        m.module = module_root;
        m.module += '.';
        m.module += module;
    }
    m.server_name = server_name.empty() ? computer_name_ : server_name;

    // Records of other stations are never offered again, so stations cannot
    // echo records between each other.
    const bool offer_to_network = server_name.empty() && !from_network && network_present_.load();
    // Holds the record for the broadcast after the lock is released. The lists may drop it
    // meanwhile, but this extra reference makes keep_spare_record refuse it, so it is not
    // overwritten while being sent.
    std::shared_ptr<const log_message> offered;
    std::size_t size_after = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(list_mutex_);
        // Checked again under the lock: stop_and_wait sets the flag under this
        // lock, so nothing enters the queue after the writer's final pass.
        if (stopping_.load(std::memory_order_relaxed)) return;
        // Records of other stations meet a lower limit than local ones by default (65,536 records
        // or 16 MiB against 100,000 or 32 MiB), so they cannot use up the room left for this
        // station's own. One refused here is counted but gets no id and does not enter the
        // in-memory lists.
        if (from_network && (pending_messages_.size() >= max_pending_for_remote ||
                             pending_bytes_ >= max_pending_bytes_for_remote)) {
            ++dropped_pending_;
            return;
        }
        // Given under the same lock as the entry into the lists, which is what makes ids ascend
        // within each level, as get_messages requires.
        m.id = next_id_++;
        if (offer_to_network) offered = record;
        // A manager without files and without an echo has nowhere to write:
        // it keeps the in-memory lists only.
        if (options_.write_files || options_.echo != nullptr) {
            // However fast records come, what waits for the writer stays
            // bounded; the writer reports how many did not fit.
            if (pending_messages_.size() >= options_.max_pending_records ||
                pending_bytes_ >= options_.max_pending_bytes) {
                ++dropped_pending_;
            } else {
                // Counts the text bytes, not the record objects. The limit is tested before
                // adding, so the last record accepted may take the sum past it.
                pending_bytes_ += m.message.size() + m.module.size() + m.server_name.size();
                pending_messages_.push_back(record);
            }
        }
        size_after = remember_locked(std::move(record), from_network);
    }

    // Sent after list_mutex_ is released, so that a slow transport does not hold up other threads
    // that log.
    if (offered) broadcast_message(*offered);

    // With the defaults this allows 6 x 500 = 3,000 records. It runs outside the lock because a
    // failed check logs a record of its own.
    assert_handler(size_after <= static_cast<std::size_t>(log_level_all) *
                                     static_cast<std::size_t>(max_num_messages_per_log_level_),
                   "messages_.size() <= log_level_all * max_num_messages_per_log_level_", "kesh/log_manager_impl",
                   326);
}

std::size_t log_manager::remember_locked(std::shared_ptr<log_message>&& record, bool from_network) {
    // Level and module are read before the record is moved into its list, which leaves the pointer
    // empty.
    const log_level level = record->level;
    add_module_name(record->module, from_network);
    per_level_[level].push_back(std::move(record));
    ++messages_count_;

    // Counts what was ever added at this level; it does not go down when the list drops its oldest
    // record.
    ++level_counts_[level];
    if (per_level_[level].size() > static_cast<std::size_t>(max_num_messages_per_log_level_)) {
        // Reuse works here only when the writer is done with the record. One still queued has a
        // second owner, is refused, and is offered again by write_pending after the write.
        keep_spare_record(std::move(per_level_[level].front()));
        // keep_spare_record moves the pointer away only when it accepts it, so this also releases
        // a refused record.
        per_level_[level].pop_front();
        --messages_count_;
    }
    return messages_count_;
}

// The note is added after the queue was taken, so it follows the records that did fit and is not
// subject to the queue limits itself. The caller must hold list_mutex_, which guards next_id_ and
// the counter reset here.
void log_manager::note_dropped_locked(std::vector<std::shared_ptr<const log_message>>& batch) {
    if (dropped_pending_ == 0) return;
    std::shared_ptr<log_message> note = take_spare_record();
    note->id = next_id_++;
    note->time = now();
    note->level = log_level_warning;
    note->module = module_root;
    note->server_name = computer_name_;
    note->message = "Log : " + std::to_string(dropped_pending_) +
                    (dropped_pending_ == 1 ? " record was" : " records were") +
                    " dropped before they could be written: more were logged than the writer could take.";
    dropped_pending_ = 0;
    // The batch takes its copy of the pointer first, as the next line moves the note into the
    // in-memory list.
    batch.push_back(note);
    remember_locked(std::move(note), false);
}

// A reused record still carries its old values, so the caller must assign all fields, the id
// included. The new record is allocated after the lock is released.
std::shared_ptr<log_message> log_manager::take_spare_record() {
    {
        std::lock_guard<std::mutex> lock(spare_mutex_);
        if (!spare_records_.empty()) {
            std::shared_ptr<log_message> r = std::move(spare_records_.back());
            spare_records_.pop_back();
            return r;
        }
    }
    return std::make_shared<log_message>();
}

void log_manager::keep_spare_record(std::shared_ptr<const log_message>&& record) {
    // Only a record nothing else holds, with buffers of ordinary size.
    constexpr std::size_t max_spare_records = 4096;
    // Limits the three strings of a record together, so 4,096 spare records hold at most 4 MiB of
    // text buffers. One huge message does not keep its memory this way.
    constexpr std::size_t max_spare_capacity = 1024;
    // A count of 1 means the caller's pointer is the last one. That can be relied on because
    // callers hold list_mutex_, so no other thread can copy the pointer from the lists or the
    // queue meanwhile.
    if (!record || record.use_count() != 1 ||
        record->message.capacity() + record->module.capacity() + record->server_name.capacity() >
            max_spare_capacity) {
        return;
    }
    std::lock_guard<std::mutex> lock(spare_mutex_);
    if (spare_records_.size() >= max_spare_records) return;
    // Made as a mutable record by take_spare_record.
    spare_records_.push_back(std::const_pointer_cast<log_message>(std::move(record)));
}

void log_manager::add_module_name(const std::string& module, bool from_network) {
    auto listed = [this](const std::string& name) {
        return std::binary_search(module_names_.begin(), module_names_.end(), name);
    };
    auto insert = [this, from_network](const std::string& name) {
        // The limit applies to names from the network alone; a module of this station is listed
        // even when 1,024 names are there.
        if (from_network && module_names_.size() >= max_module_names) return false;
        module_names_.insert(std::lower_bound(module_names_.begin(), module_names_.end(), name), name);
        return true;
    };
    // Most records come from the module of the record before.
    if (module == last_module_name_) return;
    if (listed(module)) {
        last_module_name_ = module;
        return;
    }
    // A refused name is not remembered in last_module_name_, which must be a listed one, or the
    // shortcut above would hide it for good.
    if (!insert(module)) return;
    last_module_name_ = module;
    // Adds the parents by cutting at the last dot: "global.net.udp" adds "global.net" and then
    // finds "global". It can stop at the first listed name, since the parents of that one were
    // dealt with when it was added.
    std::string name = module;
    for (;;) {
        const auto dot = name.find_last_of('.');
        if (dot == std::string::npos) break;
        name.resize(dot);
        if (listed(name)) break;
        if (!insert(name)) break;
    }
}

void log_manager::broadcast_message(const log_message& record) {
    if (t_broadcasting) return;
    std::shared_ptr<log_network> net;
    {
        std::lock_guard<std::mutex> lock(network_mutex_);
        // The copied pointer keeps the transport alive if attach_network replaces it while this
        // thread is sending.
        net = network_;
    }
    if (!net || !net->has_destinations()) return;
    t_broadcasting = true;
    // Works on a copy because the record is shared with the lists and the writer, whose lines must
    // keep the computer name while the network gets the node name.
    log_message copy = record;
    copy.server_name = net->node_name();
    net->send(copy.to_xml());
    t_broadcasting = false;
}

void log_manager::on_network_message(const char* bytes, std::size_t length) {
    // A null pointer is treated as an empty datagram, whatever length came with it.
    if (bytes == nullptr) length = 0;
    // A datagram is at most 64 KiB; anything longer is not one.
    length = std::min<std::size_t>(length, 65536);
    log_message m = log_message::from_xml(std::string(bytes == nullptr ? "" : bytes, length));
    // The message is written to the file and echoed as one line: its control
    // characters escaped (a peer's line breaks would make lines that look as
    // if another station wrote them, and its escape sequences would reach the
    // terminal), within the bound.
    std::string message = escape_bounded(strip_framing(std::move(m.message)), remote_message_max_bytes);
    // The framing is stripped before the cleaning; otherwise the line breaks of the tag form would
    // become '_' at both ends of the name.
    const std::string module = clean_remote_name(strip_framing(std::move(m.module)));
    const std::string server = clean_remote_name(strip_framing(std::move(m.server_name)));
    // Stamped with this station's time, not with the one in the datagram, so the log follows one
    // clock. The level is passed on as received and checked in add_record.
    add_record(message, m.level, module, now(), server, true);
}

void log_manager::attach_network(std::unique_ptr<log_network> network) {
    std::shared_ptr<log_network> old;
    bool old_started = false;
    {
        std::lock_guard<std::mutex> lock(network_mutex_);
        // Old and new transport change places in one locked step, with network_started_ set back
        // so that the writer starts the new one. A null `network` just detaches the old one.
        old = std::move(network_);
        old_started = network_started_;
        network_ = std::move(network);
        network_present_.store(network_ != nullptr);
        network_started_ = false;
    }
    if (old && old_started) old->stop();
}

void log_manager::start_network_if_needed() {
    std::shared_ptr<log_network> net;
    {
        std::lock_guard<std::mutex> lock(network_mutex_);
        if (!network_ || network_started_) return;
        // Marked before start() is called, so that an attach_network coming in between knows the
        // old transport has to be stopped.
        network_started_ = true;
        net = network_;
    }
    net->start();
}

void log_manager::tick_network() {
    std::shared_ptr<log_network> net;
    {
        std::lock_guard<std::mutex> lock(network_mutex_);
        if (!network_ || !network_started_) return;
        net = network_;
    }
    net->tick();
}

void log_manager::stop_network() {
    std::shared_ptr<log_network> net;
    {
        std::lock_guard<std::mutex> lock(network_mutex_);
        if (!network_ || !network_started_) return;
        // Cleared under the lock, so that of this call and an attach_network at the same moment
        // only one stops the transport.
        network_started_ = false;
        net = network_;
    }
    net->stop();
}

std::vector<log_message> log_manager::get_messages() const {
    std::lock_guard<std::recursive_mutex> lock(list_mutex_);
    // The levels' lists merged in the order the records were added.
    std::vector<log_message> out;
    out.reserve(messages_count_);
    // One read position per level. Each round picks the lowest id among the heads: INFO ids 0 and
    // 3 with WARNING id 1 come out as 0, 1, 3. The loop ends when no level has a record left.
    std::size_t at[log_level_all] = {};
    for (;;) {
        int next = -1;
        for (int l = 0; l < log_level_all; ++l) {
            if (at[l] == per_level_[l].size()) continue;
            if (next < 0 || per_level_[l][at[l]]->id < per_level_[next][at[next]]->id) next = l;
        }
        if (next < 0) break;
        out.push_back(*per_level_[next][at[next]++]);
    }
    return out;
}

std::size_t log_manager::get_pending_count() const {
    std::lock_guard<std::recursive_mutex> lock(list_mutex_);
    return pending_messages_.size();
}

std::vector<std::string> log_manager::get_module_names() const {
    std::lock_guard<std::recursive_mutex> lock(list_mutex_);
    return module_names_;
}

std::uint32_t log_manager::get_level_count(log_level level) const {
    // Compared unsigned, so a negative level gives 0 instead of reading before the array.
    if (static_cast<std::uint32_t>(level) >= static_cast<std::uint32_t>(log_level_all)) return 0;
    std::lock_guard<std::recursive_mutex> lock(list_mutex_);
    return level_counts_[level];
}

// ---------------------------------------------------------------------------
// Writer

void log_manager::on_start() {
    // The flags were set by start_writer before the thread was created.
    writer_id_.store(std::this_thread::get_id());
}

void log_manager::run(void*) {
    start_network_if_needed();
    for (;;) {
        tick_network();
        write_pending();
        update();
        // Tested after a pass, with one more pass following. stop_and_wait forbids new records
        // before it clears this flag, so that last pass finds everything that was accepted.
        if (!running_flag_.load()) {
            write_pending();
            update();
            stop_network();
            writer_id_.store(std::thread::id());  // ids are reused by later threads
            {
                // done_ changes under wake_mutex_ so that a stopper between its test and its wait
                // does not miss the notification.
                std::lock_guard<std::recursive_mutex> lock(state_mutex_);
                std::lock_guard<std::mutex> wake_lock(wake_mutex_);
                done_.store(true);
            }
            wake_.notify_all();
            return;
        }
        {
            std::unique_lock<std::mutex> lock(wake_mutex_);
            // Sleeps one period, but a stop ends the wait at once. The predicate also covers a
            // stop that came before the wait began.
            wake_.wait_for(lock, std::chrono::milliseconds(period_ms_), [this] { return !running_flag_.load(); });
        }
        start_network_if_needed();
    }
}

void log_manager::stop_and_wait() {
    // One stopper at a time, so that two threads do not join the same thread together.
    std::lock_guard<std::mutex> stop_lock(stop_mutex_);
    {
        // Each lock closes a gap: state_mutex_ against start_writer setting its flags, list_mutex_
        // against a record entering the queue late, and wake_mutex_ against a writer about to
        // sleep.
        std::lock_guard<std::recursive_mutex> state_lock(state_mutex_);
        std::lock_guard<std::recursive_mutex> list_lock(list_mutex_);
        std::lock_guard<std::mutex> wake_lock(wake_mutex_);
        stopping_.store(true);
        running_flag_.store(false);
    }
    wake_.notify_all();
    // The writer cannot wait for itself or join itself. It returns to its loop, sees the flag and
    // finishes there.
    if (std::this_thread::get_id() == writer_id_.load()) return;  // asked from the writer itself
    {
        // A manager without a writer has done_ true from the start and passes straight through.
        // What it still has queued is left for its owner to write with write_pending.
        std::unique_lock<std::mutex> lock(wake_mutex_);
        while (!done_.load()) wake_.wait_for(lock, std::chrono::milliseconds(2));
    }
    if (has_handle()) join();
}

bool log_manager::write_pending() {
    // Held over the whole pass, so that two callers cannot write their batches out of order or use
    // the shared buffers together.
    std::lock_guard<std::recursive_mutex> state_lock(state_mutex_);
    // The queue is swapped with the emptied list of the pass before, so that
    // neither grows again from nothing.
    std::vector<std::shared_ptr<const log_message>> taken;
    taken.swap(written_list_);
    {
        std::lock_guard<std::recursive_mutex> list_lock(list_mutex_);
        // list_mutex_ is held just for the exchange; formatting and disk writes happen after it,
        // so threads that log do not wait for the disk.
        taken.swap(pending_messages_);
        pending_bytes_ = 0;
        note_dropped_locked(taken);
    }
    // Left-over bytes are reason enough to write, so a failed batch is retried even when nothing
    // new was logged.
    const bool ok = taken.empty() && unwritten_.empty() ? true : write_messages(taken);
    {
        // Written records that the in-memory lists dropped already are kept
        // for reuse (the lists change only under their mutex).
        std::lock_guard<std::recursive_mutex> list_lock(list_mutex_);
        for (auto& r : taken) keep_spare_record(std::move(r));
    }
    taken.clear();
    // After an unusually long batch the large array is freed instead of kept for the next pass.
    if (taken.capacity() <= 65536) written_list_.swap(taken);
    return ok;
}

bool log_manager::write_messages(const std::vector<std::shared_ptr<const log_message>>& records) {
    std::lock_guard<std::recursive_mutex> lock(state_mutex_);
    // A batch whose write failed goes first.
    std::string& bytes = file_bytes_;
    std::vector<std::size_t>& ends = file_ends_;
    bytes.clear();
    ends.clear();
    if (options_.write_files) {
        // `ends` holds offsets into `bytes`, so both must move together. With 100 bytes left over,
        // ending at 40 and 100, a new line of 50 bytes adds the end 150.
        bytes.swap(unwritten_);
        ends.swap(unwritten_ends_);
    }
    std::string& echo = echo_bytes_;
    echo.clear();
    for (const auto& r : records) {
        if (options_.write_files) {
            formatter_.append_file_line(bytes, *r);
            ends.push_back(bytes.size());
        }
        if (options_.echo != nullptr) formatter_.append_line(echo, *r);
    }
    // Echoed once, before the file is tried: a retried batch comes back as finished bytes and is
    // not echoed a second time.
    if (options_.echo != nullptr && !echo.empty()) {
        options_.echo->write(echo.data(), static_cast<std::streamsize>(echo.size()));
        options_.echo->flush();
    }
    // Buffers of an unusually large batch are not kept.
    auto trim = [](std::string& b) {
        // Swapping with an empty string frees the memory, whereas clear() would keep the capacity.
        if (b.capacity() > max_unwritten_bytes) std::string().swap(b);
    };
    trim(echo);
    if (!options_.write_files) return true;
    std::size_t written = 0;
    const bool ok = append_records(bytes, ends, written);
    if (!ok) {
        // What could not be written is tried again with the next pass.
        if (bytes.size() - written <= max_unwritten_bytes) {
            // Keeps what follows `written` and shifts the ends to match. With ends 100, 200, 300
            // and 100 bytes written, 200 bytes stay with ends 100 and 200. A rest above the limit
            // is given up and reported to the echo.
            unwritten_.assign(bytes, written, std::string::npos);
            unwritten_ends_.clear();
            for (std::size_t end : ends)
                if (end > written) unwritten_ends_.push_back(end - written);
        } else if (options_.echo != nullptr) {
            *options_.echo << "Error: \n" << bytes.size() - written << " bytes of log records lost for "
                           << log_file_path_ << std::endl;
        }
    }
    trim(bytes);
    if (ends.capacity() > 65536) std::vector<std::size_t>().swap(ends);
    bound_directory();
    return ok;
}

std::int64_t log_manager::rotation_limit() const {
    return options_.rotation_bytes > 0 ? options_.rotation_bytes : rotation_size_bytes;
}

bool log_manager::append_records(const std::string& bytes, const std::vector<std::size_t>& ends,
                                 std::size_t& written) {
    // Whole records only, each in one file: a record that would take the
    // file past its limit begins a new file (a record longer than the limit
    // goes alone into a file of its own).
    const std::int64_t limit = rotation_limit();
    written = 0;
    std::size_t next = 0;  // the first record not yet written
    while (next < ends.size()) {
        const int fd = open_for_append();
        if (fd < 0) return false;
        struct stat st {};
        const std::int64_t size = ::fstat(fd, &st) == 0 ? std::int64_t{st.st_size} : 0;
        // Takes as many records as fit in one write. With limit 100, a file of 60 bytes and ends
        // 30, 55, 90, the first fits (90) and the second does not (115), so 30 bytes go out. The
        // next round finds 90 + 25 too large and begins a new file.
        std::size_t last = next;
        while (last < ends.size() && size + static_cast<std::int64_t>(ends[last] - written) <= limit) ++last;
        if (last == next) {
            // At 0 the file has no records besides its opening ones, and a new file would offer no
            // more room. The record is then written past the limit; rolling over again would
            // repeat forever.
            if (records_in_file_ > 0) {
                ::close(fd);
                if (!roll_over()) return false;  // tried again with the next pass
                // The path has changed, so the loop starts again to open the new file and read its
                // size.
                continue;
            }
            last = next + 1;
        }
        const std::size_t end = ends[last - 1];
        if (!write_and_close(fd, bytes.data() + written, end - written)) return false;
        records_in_file_ += last - next;
        written = end;
        next = last;
    }
    return true;
}

int log_manager::open_for_append() {
    // O_CREAT makes the file again if it was removed while the program runs, O_APPEND puts each
    // write at its current end, and O_CLOEXEC keeps the descriptor out of programs this process
    // starts.
    const int fd = ::open(log_file_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Saved first, since writing to the echo may change errno.
        const int err = errno;
        if (options_.echo != nullptr) {
            *options_.echo << "Error: \nunable to open log file : " << log_file_path_ << std::endl;
            std::cerr << log_file_path_ << ": " << std::strerror(err) << std::endl;
        }
    }
    return fd;
}

bool log_manager::write_and_close(int fd, const char* bytes, std::size_t size) {
    bool ok = write_all(fd, bytes, size);
    int err = ok ? 0 : errno;
    // Closed on both paths. An error from close counts as a failed write because some file systems
    // report it only then; when the write failed already, its error is the one reported.
    if (::close(fd) != 0) {
        if (ok) err = errno;
        ok = false;
    }
    if (!ok && options_.echo != nullptr) {
        *options_.echo << "Error: \nunable to write log file : " << log_file_path_ << std::endl;
        std::cerr << log_file_path_ << ": " << std::strerror(err) << std::endl;
    }
    return ok;
}

bool log_manager::roll_over() {
    // The new file begins with its opening records, written at once rather
    // than after the rest of the batch being written.
    if (!create_log_file()) return false;
    std::string lines;
    std::string echo;
    for (const char* text : {version_text, beginning_text}) {
        std::shared_ptr<log_message> record = take_spare_record();
        record->time = now();
        record->level = log_level_info;
        record->module = module_root;
        record->message = text;
        record->server_name = computer_name_;
        {
            std::lock_guard<std::recursive_mutex> list_lock(list_mutex_);
            // The id is taken under list_mutex_ since other threads draw from the same counter.
            // The record is formatted before remember_locked takes it away, and it does not enter
            // the queue, where it would land behind the batch being written.
            record->id = next_id_++;
            formatter_.append_file_line(lines, *record);
            if (options_.echo != nullptr) formatter_.append_line(echo, *record);
            remember_locked(std::move(record), false);
        }
    }
    if (options_.echo != nullptr) {
        options_.echo->write(echo.data(), static_cast<std::streamsize>(echo.size()));
        options_.echo->flush();
    }
    const int fd = open_for_append();
    if (fd >= 0) write_and_close(fd, lines.data(), lines.size());
    // Opening records do not count, so that append_records can tell a fresh file from one that
    // holds logged records.
    records_in_file_ = 0;
    bound_directory();
    return true;
}

void log_manager::bound_directory() {
    if (!options_.write_files) return;
    const std::int64_t bound =
        options_.max_directory_bytes > 0 ? options_.max_directory_bytes : max_directory_bytes_default;
    DIR* dir = ::opendir(directory_.empty() ? "." : directory_.c_str());
    if (dir == nullptr) return;
    struct entry {
        std::int64_t mtime_ns;
        std::string path;
        std::int64_t size;
    };
    std::vector<entry> files;
    std::int64_t others = 0;
    std::int64_t current = 0;
    while (dirent* e = ::readdir(dir)) {
        const std::string file_name = e->d_name;
        if (!is_own_dated_file(file_name)) continue;
        const std::string path = join_path(directory_, file_name);
        struct stat st {};
        // lstat does not follow links, so a link with a matching name is not a regular file here
        // and is neither counted nor deleted.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Sparse or not, what a file may take on the disk is its length.
        const std::int64_t size = std::max<std::int64_t>(st.st_size, std::int64_t{st.st_blocks} * 512);
        // Both paths come from join_path with the same folder, so comparing the texts is enough to
        // find the current file.
        if (path == log_file_path_) {
            current = size;
            continue;
        }
        others += size;
        files.push_back({std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec, path, size});
    }
    ::closedir(dir);
    // The current file may still grow to its limit: room is left for it, so
    // that the folder stays within the bound while it does.
    const std::int64_t room = std::max(current, rotation_limit());
    // With the defaults the bound is 524,288,000 bytes and the room 52,428,800. Nine other full
    // files just fit; with a tenth the oldest goes.
    if (others + room <= bound) return;
    std::sort(files.begin(), files.end(), [](const entry& a, const entry& b) {
        // Equal times are ordered by path, so the order does not depend on how the folder was
        // read.
        return a.mtime_ns != b.mtime_ns ? a.mtime_ns < b.mtime_ns : a.path < b.path;
    });
    for (const entry& f : files) {
        if (others + room <= bound) break;
        // Only a file really removed lowers the sum. When one cannot be deleted, the next oldest
        // is tried in its place.
        if (::unlink(f.path.c_str()) == 0) others -= f.size;
    }
}

// For example _2024-03-05_07h08m09s. The form has to stay in step with own_file_pattern_, or the
// files would no longer be recognised for deletion.
std::string log_manager::make_file_suffix(const date_time& t) {
    return "_" + std::to_string(t.year) + "-" + two_digits(t.month) + "-" + two_digits(t.day) + "_" +
           two_digits(t.hour) + "h" + two_digits(t.minute) + "m" + two_digits(t.second) + "s";
}

std::string log_manager::get_log_file_path() const {
    std::lock_guard<std::recursive_mutex> lock(state_mutex_);
    return log_file_path_;
}

bool log_manager::create_log_file() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex_);
    start_time_ = now();
    // The cut-off for cleanup_old_logs is set here, when a file is begun, by going back day by day
    // from its start time. With 0 days it is the start time itself.
    cleanup_date_ = start_time_;
    std::int64_t days = options_.retention_days;
    if (days < 0) {
        config_singleton* config = config_singleton::instance();
        std::lock_guard<std::recursive_mutex> config_lock(config->mutex());
        days = config->log_retention_days;
    }
    // Keeps the day loop below short whatever the configuration holds: a negative value becomes 0
    // and the most is 36,500 days.
    days = std::clamp<std::int64_t>(days, 0, 36500);
    for (std::int64_t i = 0; i < days; ++i) cleanup_date_ = cleanup_date_.previous_day();
    file_suffix_ = make_file_suffix(start_time_);

    // A file of the same second (a restart or a rotation within it) is never
    // truncated: the new file gets a running number instead.
    const std::string stem = remove_extension(name_) + file_suffix_;
    // No file is made, but the path is still set so that get_log_file_path has an answer.
    if (!options_.write_files) {
        log_file_path_ = join_path(directory_, stem + ".txt");
        return true;
    }
    std::string path;
    int fd = -1;
    int err = 0;
    // Tries the plain name, then _1 up to _999. O_EXCL makes testing and creating one step, so two
    // processes cannot get the same file. An error other than "exists" ends the search, as another
    // number would not help.
    for (int n = 0; n < 1000; ++n) {
        path = join_path(directory_, n == 0 ? stem + ".txt" : stem + "_" + std::to_string(n) + ".txt");
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        err = errno;
        if (fd >= 0 || err != EEXIST) break;
    }
    // Set even when creation failed: open_for_append then tries to create this same path on later
    // passes.
    log_file_path_ = path;
    if (options_.echo != nullptr) *options_.echo << "Initializing Log File : " << path << std::endl;
    if (fd < 0) {
        if (options_.echo != nullptr) {
            *options_.echo << "Error: \nunable to open log file : " << path << std::endl;
            std::cerr << path << ": " << std::strerror(err) << std::endl;
        }
        return false;
    }
    ::close(fd);
    records_in_file_ = 0;
    return true;
}

void log_manager::open_log_file() {
    std::lock_guard<std::recursive_mutex> lock(state_mutex_);
    if (!create_log_file()) return;
    // The opening records of the first file go through the ordinary queue, so the first writer
    // pass puts them in the file and, with an empty server name, they are offered to the network
    // too.
    add_message(version_text, log_level_info, std::string(), now(), std::string());
    add_message(beginning_text, log_level_info, std::string(), now(), std::string());
}

bool log_manager::is_own_dated_file(const std::string& file_name) const {
    return std::regex_match(file_name, own_file_pattern_);
}

void log_manager::update() {
    std::vector<std::string> files_to_delete;
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex_);
        cleanup_old_logs(files_to_delete);
    }
    // Deleted after state_mutex_ is released, so that a slow file system does not hold up callers
    // that need the lock.
    for (const std::string& path : files_to_delete) ::unlink(path.c_str());  // a failure is ignored
}

void log_manager::cleanup_old_logs(std::vector<std::string>& files_to_delete) {
    // Without a log folder the files would lie in the working folder, next
    // to the configuration: nothing is cleaned up there.
    if (directory_.empty() || !options_.write_files) return;
    const std::int64_t t = clock_ms();
    if (t < last_cleanup_ms_ + cleanup_interval_ms) return;
    // Set before the folder is opened, so a folder that cannot be read is tried again after twelve
    // hours and not at each pass.
    last_cleanup_ms_ = t;

    DIR* dir = ::opendir(directory_.c_str());
    if (dir == nullptr) return;
    const std::string current = log_file_path_;
    while (dirent* e = ::readdir(dir)) {
        const std::string file_name = e->d_name;
        if (!is_own_dated_file(file_name)) continue;
        const std::string path = join_path(directory_, file_name);
        if (path == current) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::tm tm {};
        const std::time_t mtime = st.st_mtim.tv_sec;
        if (::localtime_r(&mtime, &tm) == nullptr) continue;
        // Converted to local time because cleanup_date_ comes from the local clock. The age is
        // that of the last modification, not the date in the name.
        const date_time written(static_cast<std::uint16_t>(tm.tm_year + 1900), static_cast<std::uint16_t>(tm.tm_mon + 1),
                                static_cast<std::uint16_t>(tm.tm_mday), static_cast<std::uint16_t>(tm.tm_wday),
                                static_cast<std::uint16_t>(tm.tm_hour), static_cast<std::uint16_t>(tm.tm_min),
                                static_cast<std::uint16_t>(tm.tm_sec),
                                static_cast<std::uint16_t>(st.st_mtim.tv_nsec / 1000000));
        // A file modified exactly at the cut-off is kept.
        if (written < cleanup_date_) files_to_delete.push_back(path);
    }
    ::closedir(dir);
}

}  // namespace kesh
