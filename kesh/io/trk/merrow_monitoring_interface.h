#pragma once

// The monitoring core's one object: the device map, the filter groups and
// the settings, two UDP sockets on the multicast group and
// one sync thread that either receives the device records of other stations
// (receiver mode, the default) or sends this station's records to them
// (transmission mode).
//
// On the wire: the group "236.10.10.11", device datagrams on port 61061 and
// request datagrams on port 61062. A receiver sends the 16 bytes
// "request_all_data" to the request port before the first datagram it takes,
// again before the first one it takes after dropping any or after hearing
// nothing for a while, and once a second while it holds devices of which it
// has heard only some fields; a transmitter sends, every send period, each
// device as an "mmi_cmd" element with its id and the fields changed since the
// last send (every field in a cycle that answers a request, at most one such
// cycle a second: request_answers), packed into datagrams of at most 1400
// bytes, fewer where the adapter's MTU is smaller. Besides, each cycle carries
// the whole record of a slice of the devices, in turn, so that every device
// goes whole once per full_refresh_round_ms: what a lost or reordered datagram
// carried reaches every receiver again, with no request.
//
// Locking: the lock lives with the state. mutex_ (private, not recursive)
// guards the shared fields (monitoring_shared_state: devices, groups,
// settings, rates) and the adapter in use; every other member is an
// atomic, the sync thread's own, or, for the sockets, guarded by
// sockets_mutex_. A caller never takes a lock: it reads and changes the
// shared fields through read and update, which run its function under
// mutex_, and everything else through member functions that lock inside
// (filtered_devices, get_state, apply_state, clear_devices, adapter_in_use).
// A function given to read or update calls nothing of the interface (one
// that does fails an assertion: monitoring_mutex). The
// sync thread holds mutex_ only for copies, merges, sweeps and counters,
// never across a socket call nor while it calls a listener. start, stop and
// set_active are called from the main thread.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kesh/io/trk/device_table.h"
#include "kesh/io/trk/merrow_monitoring_data.h"
#include "kesh/math/vector.h"
#include "kesh/network/network_adapter_manager.h"
#include "kesh/network/socket.h"
#include "kesh/throttle.h"
#include "kesh/timing/clocks.h"
#include "kesh/timing/rate_meter.h"

namespace kesh::trk {

class recent_datagrams;

inline constexpr const char* monitoring_multicast_address = "236.10.10.11";
inline constexpr int monitoring_data_port = 61061;
inline constexpr int monitoring_request_port = 61062;
// The request text, sent without terminator.
inline constexpr const char* request_all_data_text = "request_all_data";
// Largest datagram the transmitter packs (one longer element travels alone).
inline constexpr std::size_t max_datagram_size = 1400;
// Bytes of the IPv4 and UDP headers of a datagram (without IP options).
inline constexpr int ip_udp_header_bytes = 28;
// The payload the transmitter packs on an adapter of this MTU: what fits one
// frame (the MTU less the IP and UDP headers), never more than
// max_datagram_size; max_datagram_size when the MTU is not known (0). A
// datagram that fits the path is never cut into IP fragments, which a lossy
// path would orphan by the thousand.
std::size_t datagram_payload_limit(int mtu);
// Devices not heard for longer than this are dropped by the receiver.
inline constexpr std::int64_t device_expiry_ms = 5000;
// The receiver sweeps expired devices at most this often.
inline constexpr std::int64_t sweep_interval_ms = 1000;
// Longest wait of the receiver for a datagram before it looks whether a sweep
// is due: expired devices go also while nothing arrives.
inline constexpr int idle_sweep_wait_ms = 250;
// How often a running monitor reads the adapter list again to follow an
// address that changed, an interface made again or an adapter that came or
// went.
inline constexpr std::int64_t adapter_check_interval_ms = 1000;
// Sockets that could not be made again on a changed adapter (tried every
// adapter_check_interval_ms) are reported at most this often after the first.
inline constexpr std::int64_t remake_failure_window_ms = 60000;
// A cycle whose datagrams could not all be sent is reported at most this often.
inline constexpr std::int64_t send_failure_window_ms = 5000;
// Every device's whole record is sent once in this time, a slice per cycle.
inline constexpr double full_refresh_round_ms = 1000.0;
// A receiver that heard nothing for longer than this asks for every device
// before it takes the next datagram.
inline constexpr std::int64_t silence_request_ms = 1000;
// A receiver holding a device of which it has heard only some fields (one it
// took while it did not hold it) asks again at most this often.
inline constexpr std::int64_t incomplete_request_interval_ms = 1000;
// Window of the report that the device table is full (devices refused).
inline constexpr std::int64_t table_full_window_ms = 5000;
// A sweep that freed at least this much gives the memory back to the system.
inline constexpr std::size_t release_memory_bytes = 4u << 20;
// Devices handled per hold of the monitoring mutex by the copies, the send
// cycle and the sweep, so that none holds it for long at any device count
// (a fraction of a millisecond: the fewer a hold takes, the rarer a holder
// is preempted while others wait for it).
inline constexpr std::size_t copy_slice_devices = 1024;
inline constexpr std::size_t send_slice_devices = 256;
inline constexpr std::size_t sweep_slice_devices = 1024;
// Receive buffer asked for on the receiver's data socket: enough for a
// transmitter of 10,000 devices (2,000 datagrams of 1400 bytes per cycle,
// each costing a few kilobytes of kernel memory) to be taken without loss.
inline constexpr int receive_buffer_bytes = 16 * 1024 * 1024;
// Past this many devices the receiver enlarges the buffer, so that a
// transmitter of 100,000 devices (about 5,000 datagrams per cycle, each
// costing about 2.3 KB of kernel memory, and 25,000 in the full cycle after a
// request) is taken without loss while the receiver falls a few cycles
// behind; the first datagrams of a full cycle pass the count long before the
// smaller buffer could fill. A small population keeps the smaller buffer, so
// that a flood of junk queues less ahead of good datagrams.
inline constexpr std::size_t large_receive_buffer_devices = 2000;
inline constexpr int large_receive_buffer_bytes = 64 * 1024 * 1024;

// The transmitter's pacing: whether a send cycle is due at `now` (ms), more
// than `period` after the last cycle was due (`last_send`, moved on when it
// is). The next cycle counts from when this one was due, not from when it
// ran, so that late wake-ups (a busy machine, the loop's 1-ms sleep) do not
// stretch the period: at 50 ms the transmitter sends 20 cycles a second. A
// late cycle is made up over the next ones, never by two cycles back to back:
// a cycle runs at least half a period after the last one ran (`last_run`, set
// when it is due), so that a receiver's display, which refreshes once a
// frame, shows each. A loop a whole period behind (a long cycle, a pause)
// counts from now instead of sending the cycles it missed.
bool send_cycle_due(std::int64_t now, std::int64_t& last_send, std::int64_t& last_run, double period);

// Only a datagram that is the request counts: the 16 bytes of
// request_all_data_text, with at most blanks and line breaks after them.
bool is_request_datagram(std::string_view bytes);

// Least time between two whole tables the transmitter sends for requests.
inline constexpr std::int64_t request_answer_interval_ms = static_cast<std::int64_t>(full_refresh_round_ms);

// The transmitter's answers to requests for every device: one request makes
// the next cycle whole, and any number of requests within
// request_answer_interval_ms of that cycle make one more whole cycle once the
// interval is over, not one each. A whole cycle stands for a round of whole
// records: the slices of the round pause for a round's time after it and
// begin again at the first device. So a host that keeps asking costs no
// more than the rounds would, and a station that asks gets every device
// within about a second however many others ask.
class request_answers {
public:
    // Once per send cycle at `now` (ms), with whether a request arrived since
    // the last cycle; true when this cycle sends every device whole.
    bool whole_cycle(std::int64_t now, bool requested);
    // Whether the round of whole-record slices waits at `now`, after a whole
    // cycle, for a round of `round_ms`.
    bool round_paused(std::int64_t now, double round_ms) const;
    // Whole cycles sent for requests.
    std::uint64_t answers() const { return answers_; }

private:
    bool answered_ = false;    // a whole cycle was sent
    bool pending_ = false;     // a request waits for the interval to pass
    std::int64_t last_whole_ = 0;
    std::uint64_t answers_ = 0;
};

// The monitoring mutex: a plain mutex that also counts the threads waiting
// for it. A thread that goes through the devices in slices lets go of the
// mutex between them and lets the waiters in first (let_waiters_in): taking
// it straight back, it would mostly win against a waiter that was woken but
// not yet running, and a copy of 100,000 devices would keep the receiver (or
// the panel) waiting for the whole of it.
//
// It is not recursive, and a thread that locks it again while it holds it
// would wait for itself for ever (a function given to read or update that
// calls the interface): each thread keeps the monitoring mutexes it holds,
// and such a lock fails an assertion and ends the program (a crash report in
// place of a hang that says nothing).
class monitoring_mutex {
public:
    void lock() {
        note_taking();
        if (mutex_.try_lock()) {
            note_taken();
            return;
        }
        waiting_.fetch_add(1, std::memory_order_relaxed);
        mutex_.lock();
        waiting_.fetch_sub(1, std::memory_order_relaxed);
        note_taken();
    }
    bool try_lock() {
        note_taking();
        if (!mutex_.try_lock()) return false;
        note_taken();
        return true;
    }
    void unlock() {
        note_released();
        mutex_.unlock();
    }
    // Whether the calling thread holds this mutex.
    bool held_by_this_thread() const;
    // Called without the mutex: returns once the threads that waited for it
    // have taken it, or after at most `longest` (a waiter scheduled out does
    // not hold the caller up for longer).
    void let_waiters_in(std::chrono::microseconds longest = std::chrono::milliseconds(1));
    // The threads blocked in lock now.
    int waiting() const { return waiting_.load(std::memory_order_relaxed); }

private:
    // Fails the assertion when the calling thread holds this mutex already.
    void note_taking() const;
    void note_taken();
    void note_released();

    std::mutex mutex_;
    std::atomic<int> waiting_{0};
};

// Where a walk through the devices in slices of ascending ids stands: the
// first id of its next slice. Each slice is taken under one hold of the
// monitoring mutex; between two, devices may come and go, and the walk goes
// on from the first id after the last one it met, so that none is met twice
// and none held throughout is missed.
class device_walk {
public:
    explicit device_walk(std::size_t slice_devices) : slice_(slice_devices > 0 ? slice_devices : 1) {}
    // Under the monitoring mutex: calls f(first, end) with the positions (in
    // id order) of the walk's next slice of `devices`, at most slice_devices
    // of them, and moves past it. f may change the devices but not add or
    // remove any. Returns whether slices remain; after the last one the walk
    // stands at the first device again.
    template <class F>
    bool step(const device_table& devices, F&& f) {
        const std::size_t first = devices.lower_bound_position(next_);
        const std::size_t end = first + std::min(slice_, devices.size() - first);
        f(first, end);
        if (end < devices.size() && end > first) {
            const int last = devices.at_position(end - 1).first;
            if (last != std::numeric_limits<int>::max()) {
                next_ = last + 1;
                return true;
            }
        }
        restart();
        return false;
    }
    void restart() { next_ = std::numeric_limits<int>::min(); }

private:
    std::size_t slice_;
    int next_ = std::numeric_limits<int>::min();
};

// The device table's layout: its columns (names and widths, by id) and its
// size. The panel's own, kept on the main thread (no lock guards it); it is
// stored with the monitoring state (monitoring_state's columns and table
// size) and given back by a state read (load_state).
struct table_layout {
    std::map<int, table_column_info> columns = default_columns();
    // Eleven columns of 120 pixels and a margin.
    kesh::math::vector<2, int> size{11 * default_column_width + 20, 400};

    // Into a state to store.
    void store_in(monitoring_state& st) const;
    // From a state read: its columns, and its size when both extents are
    // positive (a state without one keeps this size).
    void take_from(const monitoring_state& st);
};

// The fields the panel and the sync thread share, guarded by the monitoring
// mutex: outside the interface they are reached only inside its read and
// update calls, which hand them out as this struct.
struct monitoring_shared_state {
    device_table devices_;
    std::vector<search_filter_data> filter_groups_;
    int current_filter_ = -1;
    int add_mode_ = 0;
    double camera_min_count_ = 3.0;
    double max_residual_ = 0.015;
    kesh::rate_meter receive_rate_{"fps: ", 1.0, true};
    kesh::rate_meter send_rate_{"fps: ", 1.0, true};
    std::string multicast_address_ = monitoring_multicast_address;
    int data_port_ = monitoring_data_port;
    int request_port_ = monitoring_request_port;
    std::int64_t last_receive_cycle_ = 0;
    std::int64_t last_send_ = 0;   // when the last send cycle was due
    std::int64_t last_run_ = 0;    // when it ran
    double send_period_ = default_send_period;
    // The transmitter sends every device's whole record once in this many
    // milliseconds, a slice per cycle (0: only after a request).
    double full_refresh_round_ms_ = full_refresh_round_ms;
    // The network number of the adapter the user chose, 0 for the default
    // adapter (stored as "mmi_ni"); the adapter in use is adapter_in_use().
    unsigned network_id_ = 0;

    // The group at current_filter_, or null when the index is out of range.
    search_filter_data* current_filter();
    const search_filter_data* current_filter() const;
};

// The shared fields are a private base: the interface's own code names them
// as members, callers reach them only through read and update.
class merrow_monitoring_interface : private monitoring_shared_state {
public:
    // Milliseconds of a monotonic clock; the default reads time_get_time.
    using clock_fn = std::function<std::int64_t()>;
    // Finds the adapter of a network number (0: the default adapter); the
    // default asks network_adapter_manager::instance().
    using adapter_lookup = std::function<bool(unsigned network, kesh::Socket::Adapter& out)>;
    // Reads the adapter list again before a lookup that follows changes; the
    // default refreshes network_adapter_manager::instance() (with an injected
    // lookup it does nothing).
    using adapter_refresh = std::function<void()>;
    // Finds the first address of an interface by its system name (eth0);
    // the default asks network_adapter_manager::instance() (with an injected
    // lookup it finds nothing).
    using interface_lookup = std::function<bool(const std::string& adapter_name, kesh::Socket::Adapter& out)>;

    // Builds the defaults (period 50 ms, camera minimum 3, maximum residual
    // 0.015 m, two open blocking UDP sockets) and starts monitoring when
    // `start` is true.
    explicit merrow_monitoring_interface(bool start = false, clock_fn clock = {}, adapter_lookup lookup = {});
    // Stops monitoring first.
    ~merrow_monitoring_interface();

    merrow_monitoring_interface(const merrow_monitoring_interface&) = delete;
    merrow_monitoring_interface& operator=(const merrow_monitoring_interface&) = delete;

    // Begins monitoring: stops an earlier sync thread, opens the sockets for
    // the current mode and starts the sync thread. When the chosen adapter is
    // not present, that is logged and monitoring is on all the same
    // (running_ true, sockets closed, adapter_missing()): it begins on the
    // adapter once that is there. When the bind or join fails, the failure
    // is logged, monitoring stays stopped (running_ false, sockets closed)
    // and false is returned.
    bool start();
    // running_ false, both sockets closed (which wakes a blocked receive),
    // the sync thread joined. Must not be called from the sync thread.
    void stop();
    // Nothing when `active` equals running_; otherwise stop and, for true,
    // start. Returns whether monitoring runs afterwards as asked.
    bool set_active(bool active);
    // Chooses the adapter (network_id_, the user's choice, or 0 for the
    // default one; network_id_ itself is left as it is) and prepares both
    // sockets for the current mode, logging the adapter's name and address.
    // Returns false, with the sockets closed, when no adapter is found
    // (adapter_missing() then holds) or a bind, join or interface setting
    // fails.
    bool open_sockets();

    // Runs f with the shared state under the monitoring mutex and returns
    // what f returns (by value: nothing that refers into the state outlives
    // the call). Every caller outside the interface reads and changes the
    // devices, the lists and the settings this way. f runs while the sync
    // thread waits for the mutex: it is short, copies what takes long to
    // use, and calls nothing of this interface (the mutex is not recursive:
    // a call that locks it again fails an assertion and ends the program,
    // where it would otherwise never return).
    template <class F>
    auto read(F&& f) const {
        std::lock_guard<monitoring_mutex> lock(mutex_);
        return std::forward<F>(f)(static_cast<const monitoring_shared_state&>(*this));
    }
    template <class F>
    auto update(F&& f) {
        std::lock_guard<monitoring_mutex> lock(mutex_);
        return std::forward<F>(f)(static_cast<monitoring_shared_state&>(*this));
    }
    // The one way through all the devices: in slices of ascending ids, at
    // most `slice_devices` per hold of the mutex, letting the threads that
    // wait for it in between two (monitoring_mutex::let_waiters_in), so that
    // neither the sync thread nor the panel waits long whatever the number of
    // devices. f(state, first, end) runs under the mutex for the devices at
    // positions [first, end) of state.devices_ (id order), with the rules of
    // read and update; it adds and removes no device. Devices merged or
    // removed between two slices are met as they stand when the walk gets
    // there (device_walk).
    template <class F>
    void read_in_slices(std::size_t slice_devices, F&& f) const {
        device_walk walk(slice_devices);
        const monitoring_shared_state& state = *this;
        in_slices([&] { return walk.step(devices_, [&](std::size_t first, std::size_t end) { f(state, first, end); }); },
                  [](bool) { return true; });
    }
    template <class F>
    void update_in_slices(std::size_t slice_devices, F&& f) {
        update_in_slices(slice_devices, std::forward<F>(f), [](bool) { return true; });
    }
    // The same, with between(more) called outside the mutex after each slice
    // (more: slices remain) for the work that must not hold it; a false
    // return ends the walk, and update_in_slices then returns false.
    template <class F, class Between>
    bool update_in_slices(std::size_t slice_devices, F&& f, Between&& between) {
        device_walk walk(slice_devices);
        monitoring_shared_state& state = *this;
        return in_slices(
            [&] { return walk.step(devices_, [&](std::size_t first, std::size_t end) { f(state, first, end); }); },
            between);
    }
    // Through a list of ids of the caller's (which stays as it is meanwhile)
    // instead of the devices: f(state, id) under the mutex for each,
    // `slice_ids` per hold.
    template <class Ids, class F>
    void read_ids_in_slices(const Ids& ids, std::size_t slice_ids, F&& f) const {
        auto it = ids.begin();
        const monitoring_shared_state& state = *this;
        in_slices(
            [&] {
                for (std::size_t k = 0; k < slice_ids && it != ids.end(); ++k, ++it) f(state, *it);
                return it != ids.end();
            },
            [](bool) { return true; });
    }

    // A copy of the devices passing the current group (all without a group).
    // Copied in slices, each under a short hold of mutex_ (a panel may call
    // it every frame without stalling the sync thread): each device is copied
    // whole, but devices merged while the copy goes on may show the state of
    // different moments.
    device_table filtered_devices();
    // The same into `out`, whose buffers are reused: a caller that keeps its
    // table from one call to the next (a panel, every frame) allocates nothing
    // once the count of devices is steady.
    void filtered_devices(device_table& out);
    // Empties devices_ and asks for a full resend (request_full_resend).
    void clear_devices();
    // Asks the receiver to send "request_all_data" before the next datagram
    // it takes: after devices were removed or the map cleared, a device heard
    // again would otherwise come back with default values for every field its
    // transmitter does not send as changed.
    void request_full_resend() { request_all_pending_.store(true); }
    bool full_resend_pending() const { return request_all_pending_.load(); }

    // The stored settings and lists, with the table's layout (the panel's;
    // a caller without one stores the default layout). The settings and the
    // groups are copied under one hold of mutex_, as one moment's; the
    // devices are copied after them in slices (as filtered_devices copies
    // them), each under a short hold of mutex_, so that taking the state of
    // a large table does not stall the receiver. Each device is copied whole,
    // but the list is no picture of one moment: a device merged, replaced,
    // swept or removed while the copy goes on may be in it or not. So a copy
    // taken from a running receiver may hold more devices than its bound, and
    // devices it no longer holds (apply_state keeps the bound).
    monitoring_state get_state(const table_layout& layout = {}) const;
    // Replaces the stored settings and lists under mutex_ (not the table's
    // layout: table_layout::take_from); does not start or stop. The
    // devices of a receiver's state are taken within the receiver's bounds
    // (configured_limits), in id order: those past them are left out,
    // counted and reported as a merge refuses new devices. A transmitter's
    // list is the station's own and is taken whole. Returns what was left out.
    merge_refusals apply_state(const monitoring_state& st);
    // Reads an "mmi" element as operator>> does (applying it, and starting or
    // stopping monitoring by its active flag) and logs what the read met
    // (log_state_reports); `reports` tells the caller the same. The columns
    // read replace those of `layout` one by one, and `layout` takes what was
    // read (without one, the default layout is the base and what was read of
    // it is not kept). A stream that does not start with "<mmi>" changes
    // nothing and gives not_state.
    state_read_result load_state(std::istream& is, read_reports& reports, table_layout* layout = nullptr);

    // One send cycle of the transmitter (normally run by the sync thread).
    void send_cycle();
    // The adapter the sockets were last prepared on (empty when none), and
    // whether the chosen adapter is missing from the list (monitoring waits
    // for it, with its sockets closed).
    kesh::Socket::Adapter adapter_in_use() const;
    bool adapter_missing() const { return adapter_missing_.load(); }
    // Reads the adapter list again and, when the adapter to use changed (its
    // address, or the interface was made again) or came back, prepares the
    // sockets on it again and joins the group again; when it went, closes
    // them. Each change is logged once, naming the adapter, its old and new
    // address and what was done. Run by the sync thread every
    // adapter_check_interval_ms; returns whether the sockets were changed.
    bool follow_adapter();
    void set_adapter_refresh(adapter_refresh refresh) { refresh_ = std::move(refresh); }
    void set_interface_lookup(interface_lookup lookup) { interface_lookup_ = std::move(lookup); }
    // The interface a monitor on the default adapter keeps to (its system
    // name; empty until it ran on one that is not loopback): the one it began
    // on. While that interface is gone the default adapter stands in; once it
    // is back, with its address or a new one, the monitor goes back to it.
    // Chosen anew at each start.
    std::string home_interface() const;
    // Tries in a row of follow_adapter that could not make the sockets on a
    // changed adapter (0 once one succeeds).
    std::uint64_t remake_failures() const { return remake_failures_.load(); }
    // The clock that paces the receiver's requests (after a silence, and
    // again while a device is held without its whole record): real
    // milliseconds by default, whatever clock stamps the devices. Set before
    // start.
    void set_request_clock(clock_fn clock) { request_clock_ = std::move(clock); }

    // Number of datagrams sent by the transmitter since construction.
    std::uint64_t datagrams_sent() const { return datagrams_sent_.load(); }
    // Whole cycles the transmitter sent for requests since construction.
    std::uint64_t requests_answered() const { return whole_answers_.load(); }
    // Number of non-empty datagrams received by the receiver since
    // construction, and how many of them it took (the others were dropped
    // while the panel was not on screen).
    std::uint64_t datagrams_received() const { return datagrams_received_.load(); }
    // Datagrams that reached the listening socket without being sent to the
    // group on the adapter in use (unicast ones, or the group's from another
    // network the host is on): dropped, counted, reported at most every 10 s.
    std::uint64_t datagrams_strayed() const;
    std::uint64_t datagrams_taken() const { return datagrams_taken_.load(); }
    // Datagrams dropped as plain copies of one taken a moment before (a path
    // that duplicates frames): neither merged nor counted as a cycle.
    std::uint64_t datagrams_copied() const { return datagrams_copied_.load(); }
    // Device records received and not merged: new devices refused at the
    // table's bounds, and records cut short (their closing tag never came).
    std::uint64_t records_refused() const { return records_refused_.load(); }

    // What shows the devices follows the receiver by these. The number of
    // complete receive cycles counted since construction.
    std::uint64_t receive_cycles() const { return receive_cycles_.load(); }
    // A function the receiving thread calls, outside mutex_, once it merged
    // new datagrams: a display can show them without waiting for a timer.
    // It is called once, then again only after arm_data_listener (a display
    // arms it when it reads the devices), so that a burst of datagrams wakes
    // a display once per look. A plain
    // function, so that it can be set or cleared while the thread runs; it
    // must be quick and thread-safe (the program's wakes its frame loop).
    using data_listener = void (*)();
    void set_data_listener(data_listener listener) { data_listener_.store(listener); }
    void arm_data_listener() { data_listener_armed_.store(true); }
    // Whether the receiver merged new datagrams since the listener was last
    // armed (it was called, or would have been).
    bool new_data_taken() const { return !data_listener_armed_.load(); }
    // Microseconds of the monotonic clock (qpc_microseconds) at which the receiver took the first
    // datagram it merged since the last call (0: none since), and starts
    // over: a display that calls it before reading the devices knows the
    // oldest datagram it shows for the first time (its frame log measures
    // datagram-to-pixels latency with it).
    std::int64_t take_unshown_since_us() { return unshown_since_us_.exchange(0); }

    std::int64_t now() const { return clock_(); }

    // The mode the sync thread runs in. A new mode takes effect at the next
    // start; a sync thread running in another mode ends by itself (stop
    // first to change the mode of a running monitor).
    monitoring_mode mode() const { return mode_.load(); }
    void set_mode(monitoring_mode mode) { mode_.store(mode); }
    // Whether monitoring is on (also while it waits for its adapter).
    bool running() const { return running_.load(); }
    // Whether what shows the devices is on screen: the receiver drops the
    // datagrams while it is not (and asks for everything once it is again).
    bool display_live() const { return display_live_.load(); }
    void set_display_live(bool live) { display_live_.store(live); }

    // Bounds of the device table the receiver fills, from the config
    // singleton's settings (monitoring_max_devices, monitoring_max_text_bytes);
    // the receive loop reads them when it starts.
    static device_limits configured_limits();

private:
    // Tests and benchmarks reach the sockets, the sync thread and the running
    // flag through it (tests/support/monitoring_access.h).
    friend struct merrow_monitoring_interface_access;

    // The walker's loop: step() under the mutex until it returns false
    // (nothing left), the waiters let in between two; between(more) outside
    // the mutex after each, a false return ending the loop (and false
    // returned).
    template <class Step, class Between>
    bool in_slices(Step&& step, Between&& between) const {
        for (bool first = true;; first = false) {
            if (!first) mutex_.let_waiters_in();
            bool more = false;
            {
                std::lock_guard<monitoring_mutex> lock(mutex_);
                more = step();
            }
            if (!between(more)) return false;
            if (!more) return true;
        }
    }
    // Copies the devices that pass the group (all of them without one) into
    // `out`, whose buffers are reused, in slices.
    void copy_devices(const search_filter_data* group, device_table& out) const;

    std::atomic<monitoring_mode> mode_{monitoring_mode::receiver};
    std::atomic<bool> running_{false};
    std::atomic<bool> display_live_{false};
    // Set by request_full_resend, taken by the receiver.
    std::atomic<bool> request_all_pending_{false};
    kesh::socket::socket_udp data_socket_{kesh::socket::socket_mode_blocking};
    kesh::socket::socket_udp request_socket_{kesh::socket::socket_mode_blocking};
    mutable monitoring_mutex mutex_;
    std::thread sync_thread_;

    // Expiry sweep of the receiver: runs in slices, at most once per
    // sweep_interval_ms.
    struct sweep_state {
        bool running = false;
        device_walk walk{sweep_slice_devices};
        std::int64_t time = 0;    // the sweep's now
        std::int64_t last = 0;    // when the last sweep began
        bool found = false;       // an expired device was seen
        std::size_t released = 0; // bytes freed by sweeps, not yet given back
        // What the last sweep's removal gave up, freed once the mutex is let
        // go (unmapping the storage of many devices takes milliseconds).
        device_table::released_storage removed;
    };
    bool sweep_step(sweep_state& sweep, std::int64_t t);
    static void give_back_released_memory(sweep_state& sweep);
    // One throttled report (per table_full_window_ms for the process) of
    // devices and texts a bounded merge refused.
    void report_refusals(const merge_refusals& refused, const device_limits& limits, std::size_t held,
                         std::size_t text_bytes);
    void sync_thread_body();
    void transmission_loop();
    void receive_loop();
    // The receiver's steps (receive_loop): its state from one datagram to
    // the next, and what a merge leaves to do outside the mutex.
    struct receive_state;
    struct taken_datagram;
    struct merge_outcome;
    // After a receive that failed: false when the receiver ends.
    bool receive_failed(receive_state& rs);
    // Takes the datagrams of one receive; whether any was merged.
    bool take_batch(receive_state& rs, int received, std::int64_t taken_us);
    // Asks again for what a silence or a request missed and reads one
    // datagram's records into the batch's from `first` on (t: the clock's
    // now, pace: the request clock's); returns the end of its records.
    std::size_t read_datagram(receive_state& rs, std::string_view datagram, std::int64_t t, std::int64_t pace,
                              std::size_t first);
    // The batch's datagrams merged under mutex_ (taken here, and let go
    // between datagrams after many records).
    merge_outcome merge_batch(receive_state& rs);
    // Under mutex_: one datagram's records merged, the incomplete devices
    // and the cycle count followed, a sweep step.
    void merge_datagram(receive_state& rs, const taken_datagram& taken, merge_outcome& out);
    // Under mutex_: one receive cycle counted at t, the datagram's records
    // given (heard_again: one of its devices was heard before in the pass).
    void count_cycle(receive_state& rs, std::span<const strell_monitoring_data> records, std::int64_t t,
                     bool heard_again);
    // Outside mutex_: the request sent again while devices held are
    // incomplete.
    void ask_for_incomplete(receive_state& rs, std::int64_t pace);
    void ask_for_everything(receive_state& rs, std::int64_t t);
    // Whether the datagram is a plain copy of one taken a moment before
    // (counted, then dropped by the caller).
    bool is_plain_copy(recent_datagrams& recent, std::string_view datagram, std::int64_t now);
    void send_request();
    // Reads every pending request datagram; true when one is the request.
    bool drain_requests();
    // Whether the cycle at `now` sends every device whole (request_answers).
    bool answer_requests(std::int64_t now);
    // The transmitter's steps (send_cycle): one cycle's state; what the
    // cycle sends, read under mutex_ (taken here); a slice of the devices
    // packed (under mutex_); the packed slice's datagrams sent (outside it;
    // false once stopped); the next round's start and the cycle counted.
    struct send_pass;
    void plan_send_cycle(send_pass& pass);
    void pack_slice(send_pass& pass, monitoring_shared_state& state, std::size_t first, std::size_t end);
    bool send_slice(send_pass& pass, bool more);
    void finish_send_cycle(const send_pass& pass);
    // Sends datagrams of the cycle; false (nothing sent) once stopped.
    // Adds to `unsent` the datagrams that did not go out.
    bool send_datagrams(const std::string* payloads, std::size_t count, int port, const std::string& group,
                        std::size_t& unsent);
    // Clears running_ when the sync thread ends without a stop, and logs it.
    void note_thread_end(const char* why);
    // Logs the datagrams that strayed since the last report, throttled.
    void report_strays();
    std::uint64_t strays_reported_ = 0;  // on the sync thread
    kesh::throttled_report stray_report_;
    // Makes both sockets again on the adapter for the mode; false (sockets
    // closed) when a bind, join or interface setting fails. Caller holds
    // sockets_mutex_, not mutex_.
    // With `report` false the failure is left to the caller.
    bool prepare_sockets(const kesh::Socket::Adapter& adapter, monitoring_mode mode, const std::string& group, int data_port,
                         int request_port, bool report = true);
    // Failed tries of follow_adapter to make the sockets again: the first is
    // logged, then one record a minute with the count, and the recovery.
    void report_remake_failure(const kesh::Socket::Adapter& adapter, monitoring_mode mode);
    std::atomic<std::uint64_t> remake_failures_{0};  // since the last success (written by the sync thread)
    std::uint64_t remake_failures_unreported_ = 0;
    std::int64_t remake_failure_reported_at_ = 0;
    // Runs follow_adapter when its time came or a send failed (sync
    // thread); returns what it returned.
    bool follow_adapter_when_due();

    // The adapter to use for the network number (0: the home interface when
    // there is one and it has an address, else the default adapter). Caller
    // holds mutex_.
    bool find_adapter(unsigned network, kesh::Socket::Adapter& out) const;
    // Notes the adapter the sockets were made on: adapter_in_use_ and, on the
    // default adapter, the home interface. Takes mutex_.
    void note_adapter_in_use(const kesh::Socket::Adapter& adapter);
    // The same interface with another MTU: the datagrams follow it (logged).
    // Returns whether it changed.
    bool follow_mtu(const kesh::Socket::Adapter& now, const kesh::Socket::Adapter& old);
    // The adapter in use is gone: its sockets closed (logged); false when
    // stopped meanwhile.
    bool close_for_missing_adapter(const kesh::Socket::Adapter& old);
    // Logs the sockets made again on `now` in place of `old`.
    void report_adapter_followed(const kesh::Socket::Adapter& now, const kesh::Socket::Adapter& old, bool was_missing,
                                 const std::string& group);

    clock_fn clock_;
    adapter_lookup lookup_;
    adapter_refresh refresh_;
    interface_lookup interface_lookup_;
    std::string home_interface_;  // under mutex_
    clock_fn request_clock_{[] { return kesh::time_get_time(); }};
    // Held while the sockets are made, prepared or closed, so that a stop
    // and the sync thread following an adapter never interleave.
    std::mutex sockets_mutex_;
    kesh::Socket::Adapter adapter_in_use_;  // under mutex_
    std::atomic<bool> adapter_missing_{false};
    std::atomic<bool> check_adapter_now_{false};
    std::int64_t next_adapter_check_ = 0;   // sync thread only
    std::atomic<std::thread::id> sync_thread_id_{};
    std::atomic<std::uint64_t> datagrams_sent_{0};
    std::atomic<std::uint64_t> datagrams_received_{0};
    std::atomic<std::uint64_t> datagrams_taken_{0};
    std::atomic<std::uint64_t> datagrams_copied_{0};
    std::atomic<std::uint64_t> records_refused_{0};
    std::atomic<std::uint64_t> receive_cycles_{0};
    std::atomic<data_listener> data_listener_{nullptr};
    std::atomic<bool> data_listener_armed_{true};
    std::atomic<std::int64_t> unshown_since_us_{0};
    // First id of the next slice of whole records the transmitter sends
    // (sync thread only).
    int refresh_next_ = std::numeric_limits<int>::min();
    // When requests are answered (sync thread only, or the caller of
    // send_cycle).
    request_answers request_answers_;
    // Whole cycles sent for requests, for the status of the tools.
    std::atomic<std::uint64_t> whole_answers_{0};
    // Send cycle buffers, kept for their capacity (sync thread only).
    std::vector<std::string> send_datagrams_;
    std::string send_packed_;
    std::vector<std::size_t> send_element_ends_;
};

// Writes the whole "mmi" element (every device with every field), copying
// the state under the monitoring mutex.
std::ostream& operator<<(std::ostream& os, const merrow_monitoring_interface& mmi);
// Reads an "mmi" element, replaces the stored state with it and starts or
// stops monitoring when the stored active flag differs from the running flag.
// A stream that does not start with "<mmi>" changes nothing.
std::istream& operator>>(std::istream& is, merrow_monitoring_interface& mmi);

}  // namespace kesh::trk
