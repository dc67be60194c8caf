#include "kesh/io/trk/merrow_monitoring_interface.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <sys/socket.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <unordered_set>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <istream>
#include <ostream>
#include <string_view>
#include <system_error>
#include <utility>

#include "kesh/config_singleton.h"
#include "kesh/io/trk/recent_datagrams.h"
#include "kesh/log.h"
#include "kesh/status_output.h"
#include "kesh/system/signal_stack.h"
#include "kesh/throttle.h"
#include "kesh/timing/clocks.h"

namespace kesh::trk {

namespace {

bool default_lookup(unsigned network, kesh::Socket::Adapter& out) {
    auto& manager = kesh::socket::network_adapter_manager::instance();
    if (network == 0) return manager.get_default_adapter(out);
    return manager.find_by_network(network, out);
}

bool default_interface_lookup(const std::string& adapter_name, kesh::Socket::Adapter& out) {
    return kesh::socket::network_adapter_manager::instance().find_by_interface(adapter_name, out);
}

// The receiver makes the device index's next storage outside the mutex once
// this many new devices could make the index grow (more than a datagram
// brings).
constexpr std::size_t index_room_devices = 4096;

}  // namespace

namespace {

// The monitoring mutexes the thread holds, most recent last. A thread holds
// one at a time but for a few tools and tests that hold two interfaces';
// beyond the room kept here the rest are counted without their addresses.
struct held_monitoring_mutexes {
    static constexpr int room = 8;
    const monitoring_mutex* held[room] = {};
    int depth = 0;
};
thread_local held_monitoring_mutexes held_here;

}  // namespace

bool monitoring_mutex::held_by_this_thread() const {
    const int known = std::min(held_here.depth, held_monitoring_mutexes::room);
    for (int i = 0; i < known; ++i)
        if (held_here.held[i] == this) return true;
    return false;
}

void monitoring_mutex::note_taking() const {
    if (held_here.depth == 0 || !held_by_this_thread()) return;
    const char* const what =
        "monitoring_mutex::lock : the thread holds the monitoring mutex already (a function given to read or "
        "update called the interface); it would wait for itself for ever";
    assert_handler(false, "!held_by_this_thread()", monitoring_source_file, __LINE__, what);
    // The log may not reach its file before the end: the report goes to the
    // standard error as well.
    std::fputs(("KESH_ASSERT\n" + format_assert_report("!held_by_this_thread()", monitoring_source_file, __LINE__,
                                                        what)).c_str(),
               stderr);
    std::abort();
}

void monitoring_mutex::note_taken() {
    if (held_here.depth < held_monitoring_mutexes::room) held_here.held[held_here.depth] = this;
    ++held_here.depth;
}

void monitoring_mutex::note_released() {
    // Usually the last one taken; a thread may let go of two in another order.
    const int known = std::min(held_here.depth, held_monitoring_mutexes::room);
    for (int i = known - 1; i >= 0; --i) {
        if (held_here.held[i] != this) continue;
        for (int k = i + 1; k < known; ++k) held_here.held[k - 1] = held_here.held[k];
        break;
    }
    if (held_here.depth > 0) --held_here.depth;
}

void monitoring_mutex::let_waiters_in(std::chrono::microseconds longest) {
    if (waiting_.load(std::memory_order_relaxed) == 0) return;
    const auto until = std::chrono::steady_clock::now() + longest;
    while (waiting_.load(std::memory_order_relaxed) > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

namespace {

// The id after `id`; false after the largest id.
bool next_slice_id(int id, int& next) {
    if (id == std::numeric_limits<int>::max()) return false;
    next = id + 1;
    return true;
}

// "eth0 10.0.0.5" for the log: the system's name of the adapter (its
// description for the loopback record) and its address.
// The system's number of the interface that holds the address now (0 when
// none does): what a datagram's arrival is checked against.
int interface_index_of(const std::string& ip) {
    in_addr wanted{};
    if (inet_pton(AF_INET, ip.c_str(), &wanted) != 1) return 0;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    int index = 0;
    for (ifaddrs* a = list; a != nullptr && index == 0; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || a->ifa_name == nullptr) continue;
        if (reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr != wanted.s_addr) continue;
        index = static_cast<int>(::if_nametoindex(a->ifa_name));
    }
    ::freeifaddrs(list);
    return index;
}

std::string adapter_text(const kesh::Socket::Adapter& a) {
    if (a.ip.empty()) return "(none)";
    return (a.adapter_name.empty() ? a.name : a.adapter_name) + " " + a.ip;
}

// The same interface with the same address: nothing to make again.
bool same_interface(const kesh::Socket::Adapter& a, const kesh::Socket::Adapter& b) {
    return a.ip == b.ip && a.adapter_name == b.adapter_name && a.index == b.index;
}

// Gives the receiving socket the buffer the load needs; privileged processes
// may exceed the system's cap.
void enlarge_receive_buffer(kesh::socket::socket_udp& s, int bytes) { s.set_receive_buffer_size_beyond_cap(bytes); }

}  // namespace

merrow_monitoring_interface::merrow_monitoring_interface(bool start_now, clock_fn clock, adapter_lookup lookup)
    : clock_(clock ? std::move(clock) : clock_fn([] { return kesh::time_get_time(); })),
      lookup_(lookup ? lookup : adapter_lookup(default_lookup)),
      refresh_(lookup ? adapter_refresh([] {})
                      : adapter_refresh([] { kesh::socket::network_adapter_manager::instance().refresh(); })),
      interface_lookup_(lookup ? interface_lookup([](const std::string&, kesh::Socket::Adapter&) { return false; })
                               : interface_lookup(default_interface_lookup)) {
    std::int64_t t = clock_();
    last_receive_cycle_ = t;
    last_send_ = t;
    last_run_ = t;
    if (start_now) start();
}

merrow_monitoring_interface::~merrow_monitoring_interface() { stop(); }

bool merrow_monitoring_interface::start() {
    // The sync thread cannot replace itself: its own handle is still joinable.
    if (std::this_thread::get_id() == sync_thread_id_.load()) {
        assert_handler(false, "std::this_thread::get_id() != sync_thread_.get_id()", monitoring_source_file,
                       __LINE__, "merrow_monitoring_interface::start : called from the sync thread");
        return false;
    }
    if (sync_thread_.joinable()) stop();
    {
        std::lock_guard<monitoring_mutex> lock(mutex_);
        home_interface_.clear();
    }
    running_ = true;
    remake_failures_ = 0;
    remake_failures_unreported_ = 0;
    // The adapter was just looked up: the next look is a check interval on.
    next_adapter_check_ = kesh::time_get_time() + adapter_check_interval_ms;
    if (!open_sockets() && !adapter_missing_.load()) {
        running_ = false;
        log_error << "Merrow Monitoring : monitoring not started, the sockets could not be prepared.";
        return false;
    }
    // Without its adapter monitoring is on all the same: the sync thread
    // waits for the adapter and begins once it is there.
    try {
        sync_thread_ = std::thread([this] { sync_thread_body(); });
    } catch (const std::system_error& e) {
        running_ = false;
        data_socket_.close();
        request_socket_.close();
        log_error << "Merrow Monitoring : the sync thread could not be started: " << e.what();
        return false;
    }
    return true;
}

void merrow_monitoring_interface::stop() {
    if (std::this_thread::get_id() == sync_thread_id_.load()) {
        assert_handler(false, "std::this_thread::get_id() != sync_thread_.get_id()", monitoring_source_file,
                       __LINE__, "merrow_monitoring_interface::stop : called from the sync thread");
        return;
    }
    running_ = false;
    {
        std::lock_guard<std::mutex> sockets(sockets_mutex_);
        data_socket_.close();
        request_socket_.close();
        adapter_missing_ = false;
    }
    if (sync_thread_.joinable()) sync_thread_.join();
    sync_thread_ = std::thread();
}

bool merrow_monitoring_interface::set_active(bool active) {
    if (active == running_.load()) return true;
    stop();
    if (active) return start();
    return !running_.load();
}

bool merrow_monitoring_interface::open_sockets() {
    kesh::Socket::Adapter adapter;
    std::string group;
    int data_port = 0;
    int request_port = 0;
    bool found = false;
    unsigned chosen = 0;
    {
        // The chosen network number stays as the user set it: 0 (the
        // default adapter, whichever that is at the time) is not replaced by
        // the number of the adapter found, so that the default follows the
        // network as interfaces come and go, and only a choice is stored.
        std::lock_guard<monitoring_mutex> lock(mutex_);
        chosen = network_id_;
        found = find_adapter(network_id_, adapter);
        if (!found) {
            static kesh::throttled_report no_adapter;
            no_adapter.add("Merrow Monitoring : failed to find an adapter.", log_level_warning, "", 5000);
        } else {
            group = multicast_address_;
            data_port = data_port_;
            request_port = request_port_;
        }
    }
    std::lock_guard<std::mutex> sockets(sockets_mutex_);
    if (!found) {
        // Nothing may leave without the chosen interface; closed outside the
        // monitoring mutex, as every socket call. A running monitor waits for
        // the adapter (follow_adapter).
        data_socket_.close();
        request_socket_.close();
        {
            std::lock_guard<monitoring_mutex> lock(mutex_);
            adapter_in_use_ = kesh::Socket::Adapter();
        }
        if (!adapter_missing_.exchange(true)) {
            log_warning << "Merrow Monitoring : the chosen adapter (network "
                        << (chosen == 0 ? std::string("default") : kesh::socket::uint_to_ipv4(chosen))
                        << ") is not present; monitoring begins when it is.";
        }
        return false;
    }
    const bool ok = prepare_sockets(adapter, mode_.load(), group, data_port, request_port);
    if (ok) {
        note_adapter_in_use(adapter);
        adapter_missing_ = false;
        log_info << "Merrow Monitoring : monitoring on adapter " << adapter_text(adapter) << ".";
    }
    return ok;
}

bool merrow_monitoring_interface::prepare_sockets(const kesh::Socket::Adapter& adapter, monitoring_mode mode,
                                                  const std::string& group, int data_port, int request_port,
                                                  bool report) {
    data_socket_.create();
    request_socket_.create();
    bool ok = true;
    if (mode == monitoring_mode::transmitter) {
        // Transmitter: listens for requests, sends devices.
        ok = request_socket_.bind(request_port, "") && ok;
        ok = request_socket_.join_multicast_group(group, adapter.ip) == 0 && ok;
        // Only requests to the group on this adapter: a unicast one, or one
        // from another network the host is on, would make the whole table go
        // out here for a few bytes from there.
        ok = request_socket_.set_arrival_filter(group, interface_index_of(adapter.ip)) && ok;
        request_socket_.set_socket_mode(kesh::socket::socket_mode_non_blocking);
        ok = data_socket_.set_multicast_interface(adapter.ip) == 0 && ok;
        ok = request_socket_.set_multicast_interface(adapter.ip) == 0 && ok;
        // The group on the data port is the data socket's one destination:
        // its datagrams (thousands a cycle at many devices) take the route
        // the socket keeps. Without it they go as well, each routed alone.
        if (ok) data_socket_.set_destination(data_port, group);
    } else {
        // Receiver: listens for devices, sends the request.
        ok = data_socket_.bind(data_port, "") && ok;
        ok = data_socket_.join_multicast_group(group, adapter.ip) == 0 && ok;
        // Only records sent to the group on this adapter.
        ok = data_socket_.set_arrival_filter(group, interface_index_of(adapter.ip)) && ok;
        enlarge_receive_buffer(data_socket_, receive_buffer_bytes);
        // The receive loop sweeps expired devices also while nothing arrives.
        ok = data_socket_.set_receive_timeout(idle_sweep_wait_ms) && ok;
        request_socket_.set_socket_mode(kesh::socket::socket_mode_non_blocking);
        ok = request_socket_.set_multicast_interface(adapter.ip) == 0 && ok;
        ok = data_socket_.set_multicast_interface(adapter.ip) == 0 && ok;
    }
    if (!ok) {
        if (report) {
            log_error << "Merrow Monitoring : could not prepare the sockets on " << adapter_text(adapter) << " ("
                      << (mode == monitoring_mode::transmitter ? "transmission" : "receiver") << " mode).";
        }
        data_socket_.close();
        request_socket_.close();
    }
    return ok;
}

kesh::Socket::Adapter merrow_monitoring_interface::adapter_in_use() const {
    std::lock_guard<monitoring_mutex> lock(mutex_);
    return adapter_in_use_;
}

std::string merrow_monitoring_interface::home_interface() const {
    std::lock_guard<monitoring_mutex> lock(mutex_);
    return home_interface_;
}

bool merrow_monitoring_interface::find_adapter(unsigned network, kesh::Socket::Adapter& out) const {
    if (network == 0 && !home_interface_.empty() && interface_lookup_(home_interface_, out)) return true;
    return lookup_(network, out);
}

void merrow_monitoring_interface::note_adapter_in_use(const kesh::Socket::Adapter& adapter) {
    std::lock_guard<monitoring_mutex> lock(mutex_);
    adapter_in_use_ = adapter;
    // The first interface the default adapter gave is the one to keep to.
    // (The loopback record the list adds has no system name.)
    if (network_id_ == 0 && home_interface_.empty() && !adapter.adapter_name.empty())
        home_interface_ = adapter.adapter_name;
}

bool merrow_monitoring_interface::follow_mtu(const kesh::Socket::Adapter& now, const kesh::Socket::Adapter& old) {
    if (now.mtu == old.mtu) return false;
    {
        std::lock_guard<monitoring_mutex> lock(mutex_);
        adapter_in_use_.mtu = now.mtu;
    }
    log_info << "Merrow Monitoring : the MTU of adapter " << adapter_text(now) << " changed from " << old.mtu << " to "
             << now.mtu << "; datagrams of at most " << datagram_payload_limit(now.mtu) << " bytes.";
    return true;
}

std::size_t datagram_payload_limit(int mtu) {
    if (mtu <= 0) return max_datagram_size;
    const int payload = mtu - ip_udp_header_bytes;
    return payload <= 0 ? 1 : std::min(max_datagram_size, static_cast<std::size_t>(payload));
}

bool merrow_monitoring_interface::follow_adapter() {
    refresh_();
    kesh::Socket::Adapter now;
    kesh::Socket::Adapter old;
    std::string group;
    int data_port = 0;
    int request_port = 0;
    bool found = false;
    {
        std::lock_guard<monitoring_mutex> lock(mutex_);
        found = find_adapter(network_id_, now);
        old = adapter_in_use_;
        group = multicast_address_;
        data_port = data_port_;
        request_port = request_port_;
    }
    const bool was_missing = adapter_missing_.load();
    if (!found) return !was_missing && close_for_missing_adapter(old);
    if (!was_missing && same_interface(now, old)) {
        follow_mtu(now, old);
        return false;
    }
    bool ok = false;
    const monitoring_mode mode = mode_.load();
    {
        std::lock_guard<std::mutex> sockets(sockets_mutex_);
        if (!running_.load()) return false;
        // The socket layer's own records of what failed come with the first
        // try only; the tries after it are reported below.
        std::optional<kesh::socket::quiet_socket_reports> quiet;
        if (remake_failures_ > 0) quiet.emplace();
        ok = prepare_sockets(now, mode, group, data_port, request_port, false);
        adapter_missing_ = !ok;
    }
    if (!ok) {
        report_remake_failure(now, mode);
        return true;  // tried again at the next check
    }
    note_adapter_in_use(now);
    if (const std::uint64_t failed = remake_failures_.exchange(0); failed > 0) {
        log_info << "Merrow Monitoring : the sockets were made on " << adapter_text(now) << " after " << failed
                 << " failed tries.";
        remake_failures_unreported_ = 0;
    }
    report_adapter_followed(now, old, was_missing, group);
    return true;
}

bool merrow_monitoring_interface::close_for_missing_adapter(const kesh::Socket::Adapter& old) {
    {
        std::lock_guard<std::mutex> sockets(sockets_mutex_);
        if (!running_.load()) return false;
        adapter_missing_ = true;
        data_socket_.close();
        request_socket_.close();
    }
    log_warning << "Merrow Monitoring : adapter " << adapter_text(old)
                << " is gone; its sockets are closed, monitoring goes on when it is back.";
    return true;
}

void merrow_monitoring_interface::report_adapter_followed(const kesh::Socket::Adapter& now,
                                                          const kesh::Socket::Adapter& old, bool was_missing,
                                                          const std::string& group) {
    std::string what = "Merrow Monitoring : adapter " + adapter_text(old);
    if (old.ip.empty())
        what = "Merrow Monitoring : the chosen adapter is there: ";
    else if (was_missing)
        what += " is back as ";
    else if (now.adapter_name == old.adapter_name && now.index != old.index && now.ip == old.ip)
        what += " was made again as ";
    else
        what += " changed to ";
    what += adapter_text(now) + "; its sockets were made again and the group " + group + " joined again on " +
            now.ip + ".";
    log_info << what;
}

void merrow_monitoring_interface::report_remake_failure(const kesh::Socket::Adapter& adapter, monitoring_mode mode) {
    const std::uint64_t failures = ++remake_failures_;
    ++remake_failures_unreported_;
    const std::int64_t t = kesh::time_get_time();
    const bool first = failures == 1;
    if (!first && t - remake_failure_reported_at_ < remake_failure_window_ms) return;
    std::string text = "Merrow Monitoring : could not prepare the sockets on " + adapter_text(adapter) + " (" +
                       (mode == monitoring_mode::transmitter ? "transmission" : "receiver") + " mode); ";
    if (first) {
        text += "trying again every " + std::to_string(adapter_check_interval_ms / 1000) + " s.";
    } else {
        text += std::to_string(remake_failures_unreported_) + " more failed tries, " +
                std::to_string(failures) + " in all; trying on.";
    }
    log_error << text;
    remake_failure_reported_at_ = t;
    remake_failures_unreported_ = 0;
}

bool merrow_monitoring_interface::follow_adapter_when_due() {
    const std::int64_t t = kesh::time_get_time();
    if (!check_adapter_now_.exchange(false) && t < next_adapter_check_) return false;
    next_adapter_check_ = t + adapter_check_interval_ms;
    return follow_adapter();
}

search_filter_data* monitoring_shared_state::current_filter() {
    if (current_filter_ >= 0 && current_filter_ < static_cast<int>(filter_groups_.size()))
        return &filter_groups_[static_cast<std::size_t>(current_filter_)];
    return nullptr;
}

const search_filter_data* monitoring_shared_state::current_filter() const {
    if (current_filter_ >= 0 && current_filter_ < static_cast<int>(filter_groups_.size()))
        return &filter_groups_[static_cast<std::size_t>(current_filter_)];
    return nullptr;
}

void merrow_monitoring_interface::copy_devices(const search_filter_data* group, device_table& out) const {
    // Room for every device is made before the first slice, outside the
    // mutex: a copy that grew under it would move what it copied so far
    // while holding it. (A filtered copy grows as it goes: room for every
    // device would be given back again after most copies.)
    if (group == nullptr) out.reserve(read([](const monitoring_shared_state& s) { return s.devices_.size(); }));
    out.begin_refill();
    read_in_slices(copy_slice_devices, [&](const monitoring_shared_state& s, std::size_t first, std::size_t end) {
        s.devices_.copy_slice(first, end - first, out,
                              [group](const auto& e) { return group == nullptr || group->passes(e.second); });
    });
    out.end_refill();
}

device_table merrow_monitoring_interface::filtered_devices() {
    device_table out;
    filtered_devices(out);
    return out;
}

void merrow_monitoring_interface::filtered_devices(device_table& out) {
    // The group is copied: the copy below lets go of the mutex between slices.
    std::optional<search_filter_data> group;
    {
        std::lock_guard<monitoring_mutex> lock(mutex_);
        if (const search_filter_data* g = current_filter()) group = *g;
    }
    copy_devices(group ? &*group : nullptr, out);
}

void merrow_monitoring_interface::clear_devices() {
    std::lock_guard<monitoring_mutex> lock(mutex_);
    devices_.clear();
    request_full_resend();
}

void table_layout::store_in(monitoring_state& st) const {
    st.columns = columns;
    st.table_width = size[0];
    st.table_height = size[1];
}

void table_layout::take_from(const monitoring_state& st) {
    columns = st.columns;
    if (st.table_width > 0 && st.table_height > 0) size = {st.table_width, st.table_height};
}

monitoring_state merrow_monitoring_interface::get_state(const table_layout& layout) const {
    monitoring_state st;
    layout.store_in(st);
    {
        std::lock_guard<monitoring_mutex> lock(mutex_);
        st.active = running_.load();
        st.current_filter = current_filter_;
        st.mode = mode_.load();
        st.add_mode = add_mode_;
        st.network_id = network_id_;
        st.send_period = send_period_;
        st.camera_min_count = camera_min_count_;
        st.max_residual = max_residual_;
        st.filter_groups = filter_groups_;
    }
    device_table devices;
    copy_devices(nullptr, devices);
    st.devices = devices.to_map();
    return st;
}

merge_refusals merrow_monitoring_interface::apply_state(const monitoring_state& st) {
    // A receiver's table never holds more than its bounds, whatever state it
    // is given (one copied from a running receiver can hold more).
    constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();
    const device_limits limits =
        st.mode != monitoring_mode::transmitter ? configured_limits() : device_limits{unbounded, unbounded};
    merge_refusals refused;
    std::size_t held = 0;
    std::size_t text_bytes = 0;
    {
        std::lock_guard<monitoring_mutex> lock(mutex_);
        refused = devices_.assign(st.devices, limits);
        held = devices_.size();
        text_bytes = devices_.text_bytes();
        filter_groups_ = st.filter_groups;
        current_filter_ = st.current_filter;
        mode_ = st.mode;
        add_mode_ = st.add_mode;
        network_id_ = st.network_id;
        send_period_ = st.send_period;
        camera_min_count_ = st.camera_min_count;
        max_residual_ = st.max_residual;
    }
    report_refusals(refused, limits, held, text_bytes);
    return refused;
}

// ---------------------------------------------------------------------------
// Sync thread

void merrow_monitoring_interface::note_thread_end(const char* why) {
    bool expected = true;
    if (running_.compare_exchange_strong(expected, false)) log_warning << "Merrow Monitoring : " << why;
}

void merrow_monitoring_interface::sync_thread_body() {
    kesh::install_thread_signal_stack();
    sync_thread_id_ = std::this_thread::get_id();
    if (mode_.load() != monitoring_mode::transmitter) {
        receive_loop();
    } else {
        transmission_loop();
    }
    sync_thread_id_ = std::thread::id();
}

bool send_cycle_due(std::int64_t now, std::int64_t& last_send, std::int64_t& last_run, double period) {
    const double since = static_cast<double>(now - last_send);
    if (!(since > period)) return false;
    if (static_cast<double>(now - last_run) < period / 2) return false;
    const auto step = static_cast<std::int64_t>(std::llround(period));
    last_send = since >= 2 * period || step <= 0 ? now : last_send + step;
    last_run = now;
    return true;
}

bool is_request_datagram(std::string_view bytes) {
    const std::string_view request = request_all_data_text;
    if (bytes.substr(0, request.size()) != request) return false;
    for (char c : bytes.substr(request.size()))
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

bool request_answers::whole_cycle(std::int64_t now, bool requested) {
    if (requested) pending_ = true;
    if (!pending_) return false;
    if (answered_ && now - last_whole_ < request_answer_interval_ms) return false;
    pending_ = false;
    answered_ = true;
    last_whole_ = now;
    ++answers_;
    return true;
}

bool request_answers::round_paused(std::int64_t now, double round_ms) const {
    return answered_ && static_cast<double>(now - last_whole_) < round_ms;
}

void merrow_monitoring_interface::transmission_loop() {
    while (running_.load() && mode_.load() == monitoring_mode::transmitter) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        follow_adapter_when_due();
        bool due = false;
        {
            std::lock_guard<monitoring_mutex> lock(mutex_);
            due = send_cycle_due(clock_(), last_send_, last_run_, send_period_);
        }
        if (due) send_cycle();
    }
    print_status_line("SYNC FINISHED");
    if (mode_.load() != monitoring_mode::transmitter)
        note_thread_end("transmission ended, the mode changed while monitoring.");
}

void merrow_monitoring_interface::send_request() {
    std::string group;
    int port = 0;
    {
        std::lock_guard<monitoring_mutex> lock(mutex_);
        group = multicast_address_;
        port = request_port_;
    }
    request_socket_.send_string(request_all_data_text, port, group);
}

std::uint64_t merrow_monitoring_interface::datagrams_strayed() const {
    return data_socket_.filtered_count() + request_socket_.filtered_count();
}

void merrow_monitoring_interface::report_strays() {
    // One count for both listening sockets: a mode change moves the reports
    // from one to the other without losing or repeating any.
    const std::uint64_t strays = datagrams_strayed();
    if (strays <= strays_reported_) {
        strays_reported_ = strays;
        return;
    }
    if (!stray_report_.should_report(kesh::time_get_time(), 10000)) return;
    stray_report_.take_suppressed();
    const std::string text = "Merrow Monitoring : " + std::to_string(strays - strays_reported_) +
                             " datagram(s) not sent to the group on adapter " + adapter_text(adapter_in_use()) +
                             " dropped.";
    strays_reported_ = strays;
    kesh::detail::commit_log_record(text + kesh::throttled_report_note, log_level_warning, "");
}

bool merrow_monitoring_interface::drain_requests() {
    if (!running_.load()) return false;
    request_socket_.set_socket_mode(kesh::socket::socket_mode_non_blocking);
    char buffer[256];
    bool full = false;
    // Bounded, so that a flood cannot hold the cycle for ever.
    for (int i = 0; i < 4096; ++i) {
        int n = request_socket_.receive(buffer, sizeof buffer);
        if (n < 0) {
            if (kesh::socket::last_socket_error() == kesh::socket::error_msgsize) continue;
            break;
        }
        if (n > 0 && is_request_datagram(std::string_view(buffer, static_cast<std::size_t>(n)))) full = true;
    }
    report_strays();
    return full;
}

bool merrow_monitoring_interface::answer_requests(std::int64_t now) {
    const bool whole = request_answers_.whole_cycle(now, drain_requests());
    if (whole) whole_answers_.fetch_add(1);
    return whole;
}

bool merrow_monitoring_interface::send_datagrams(const std::string* payloads, std::size_t count, int port,
                                                 const std::string& group, std::size_t& unsent) {
    if (!running_.load()) return false;
    const std::size_t sent = data_socket_.send_many(payloads, count, port, group);
    datagrams_sent_ += sent;
    unsent += count - std::min(count, sent);
    return true;
}

// One send cycle of the transmitter (sync thread only).
struct merrow_monitoring_interface::send_pass {
    int port = 0;
    std::string group;
    std::size_t datagram_limit = max_datagram_size;  // the adapter's MTU allows no more
    std::int64_t cycle_time = 0;
    // Whole records still to send in this cycle's slice of the round, and
    // the ids of that slice: its first, the last sent so far.
    std::size_t refresh_left = 0;
    int refresh_from = 0;
    int refresh_last = 0;
    bool refreshed_any = false;
    bool full = false;  // every device whole (a request came)
    std::size_t unsent = 0;
    std::string pending;         // the datagram still filling
    std::vector<int> shortened;  // devices whose texts did not fit one datagram
};

void merrow_monitoring_interface::send_cycle() {
    send_pass pass;
    pass.cycle_time = clock_();
    plan_send_cycle(pass);
    if (mode_.load() != monitoring_mode::transmitter || !running_.load()) return;
    // Without its adapter the transmitter sends nothing and counts no cycle.
    if (adapter_missing_.load()) return;
    pass.full = answer_requests(pass.cycle_time);
    pass.refresh_from = refresh_next_;
    pass.refresh_last = pass.refresh_from;

    // The devices are packed in slices of ascending ids, each under a short
    // hold of the mutex that also clears the flags of what it packed (so a
    // change made after a device was packed goes with the next cycle), and
    // their datagrams are sent between the slices, outside the mutex.
    pass.pending.reserve(max_datagram_size);
    send_packed_.clear();
    send_element_ends_.clear();
    auto pack = [&](monitoring_shared_state& state, std::size_t first, std::size_t end) {
        pack_slice(pass, state, first, end);
    };
    if (!update_in_slices(send_slice_devices, pack, [&](bool more) { return send_slice(pass, more); })) return;
    finish_send_cycle(pass);
}

void merrow_monitoring_interface::plan_send_cycle(send_pass& pass) {
    std::lock_guard<monitoring_mutex> lock(mutex_);
    pass.port = data_port_;
    pass.group = multicast_address_;
    pass.datagram_limit = datagram_payload_limit(adapter_in_use_.mtu);
    // The slice of whole records of this cycle: every device once per
    // round (all of them each cycle when the period is that long), none
    // for a round after a whole cycle.
    double share = 0.0;
    if (full_refresh_round_ms_ > 0 && !request_answers_.round_paused(pass.cycle_time, full_refresh_round_ms_))
        share = send_period_ > 0 ? send_period_ / full_refresh_round_ms_ : 1.0;
    const double count = std::ceil(static_cast<double>(devices_.size()) * std::min(1.0, share));
    pass.refresh_left = static_cast<std::size_t>(count);
    // A round that passed the last device begins again at the first.
    if (devices_.empty() || devices_.at_position(devices_.size() - 1).first < refresh_next_)
        refresh_next_ = std::numeric_limits<int>::min();
}

void merrow_monitoring_interface::pack_slice(send_pass& pass, monitoring_shared_state& state, std::size_t first,
                                             std::size_t end) {
    // Under mutex_.
    state.devices_.visit_slice(first, end - first, [&](auto& e) {
        strell_monitoring_data& device = e.second;
        if (pass.full) {
            device.set_all_changed(true);
        } else if (pass.refresh_left > 0 && e.first >= pass.refresh_from) {
            device.set_all_changed(true);
            --pass.refresh_left;
            pass.refresh_last = e.first;
            pass.refreshed_any = true;
        }
        if (append_datagram_element(send_packed_, device)) pass.shortened.push_back(e.first);
        device.set_all_changed(false);
        send_element_ends_.push_back(send_packed_.size());
    });
}

bool merrow_monitoring_interface::send_slice(send_pass& pass, bool more) {
    for (int id : pass.shortened) {
        static kesh::throttled_report shortened_report;
        shortened_report.add("Merrow Monitoring : the texts of device " + std::to_string(id) +
                                 " were shortened to fit one datagram.",
                             log_level_warning, "", 5000);
    }
    pass.shortened.clear();
    // The slice's full datagrams, sent together; the last one, still
    // filling, waits for the next slice.
    std::vector<std::string>& datagrams = send_datagrams_;
    std::size_t ready = 0;
    auto close_datagram = [&] {
        if (ready == datagrams.size()) datagrams.emplace_back();
        datagrams[ready].swap(pass.pending);
        ++ready;
        pass.pending.clear();
    };
    std::size_t begin = 0;
    for (std::size_t end : send_element_ends_) {
        const std::string_view element(send_packed_.data() + begin, end - begin);
        begin = end;
        if (!pass.pending.empty() && pass.pending.size() + element.size() > pass.datagram_limit) close_datagram();
        pass.pending += element;
    }
    send_packed_.clear();
    send_element_ends_.clear();
    if (!more && !pass.pending.empty()) close_datagram();
    return ready == 0 || send_datagrams(datagrams.data(), ready, pass.port, pass.group, pass.unsent);
}

void merrow_monitoring_interface::finish_send_cycle(const send_pass& pass) {
    // The next slice starts after the last whole record sent, or from the
    // first device once the round reached the end.
    if (pass.full || pass.refresh_left > 0 || !pass.refreshed_any || !next_slice_id(pass.refresh_last, refresh_next_))
        refresh_next_ = std::numeric_limits<int>::min();
    // Buffers of an unusual cycle are not kept.
    if (send_packed_.capacity() > 4u * 1024u * 1024u) std::string().swap(send_packed_);
    if (pass.unsent > 0) {
        // The cycle did not go out: not counted, reported at most once per
        // window, and the adapter is looked at again at once (an address
        // that changed, an interface made again).
        check_adapter_now_ = true;
        static kesh::throttled_report send_failed;
        send_failed.add("Merrow Monitoring : " + std::to_string(pass.unsent) +
                            " datagrams could not be sent on adapter " + adapter_text(adapter_in_use()) + ".",
                        log_level_warning, "", send_failure_window_ms);
        return;
    }
    std::lock_guard<monitoring_mutex> lock(mutex_);
    send_rate_.add(1.0);
}

device_limits merrow_monitoring_interface::configured_limits() {
    config_singleton* config = config_singleton::instance();
    std::lock_guard<std::recursive_mutex> lock(config->mutex());
    auto bound = [](std::int64_t v) { return v > 0 ? static_cast<std::size_t>(v) : std::size_t{0}; };
    return device_limits{bound(config->monitoring_max_devices), bound(config->monitoring_max_text_bytes)};
}

void merrow_monitoring_interface::report_refusals(const merge_refusals& refused, const device_limits& limits,
                                                  std::size_t held, std::size_t text_bytes) {
    if (!refused.any()) return;
    static kesh::throttled_report table_full;
    if (!table_full.should_report(kesh::time_get_time(), table_full_window_ms)) return;
    const std::uint64_t suppressed = table_full.take_suppressed();
    std::string text = "Merrow Monitoring : the device table is full (" + std::to_string(held) + " devices of at most " +
                       std::to_string(limits.max_devices) + ", " + std::to_string(text_bytes) +
                       " text bytes of at most " + std::to_string(limits.max_text_bytes) + "): " +
                       std::to_string(refused.devices) + " new devices refused, " + std::to_string(refused.texts) +
                       " longer texts of held devices not taken; held devices keep updating.";
    kesh::detail::commit_log_record(text + kesh::throttled_report_note + kesh::suppressed_reports_line(suppressed),
                                    log_level_warning, "");
}

bool merrow_monitoring_interface::sweep_step(sweep_state& sweep, std::int64_t t) {
    // Under mutex_. A slice of the devices is looked at for expired ones;
    // only when one was found are they all erased, in one pass, once the
    // last slice has been looked at. Returns whether a sweep goes on.
    if (!sweep.running && !devices_.empty() && t - sweep.last > sweep_interval_ms) {
        sweep.last = t;
        sweep.running = true;
        sweep.walk.restart();
        sweep.time = t;
        sweep.found = false;
    }
    if (!sweep.running) return false;
    auto expired = [time = sweep.time](const auto& entry) {
        return time - entry.second.receive_time.value > device_expiry_ms;
    };
    const bool more = sweep.walk.step(devices_, [&](std::size_t first, std::size_t end) {
        // Read only: the sweep leaves the id version (and the panel's rows) alone.
        std::as_const(devices_).visit_slice(first, end - first, [&](const auto& entry) {
            if (expired(entry)) sweep.found = true;
        });
    });
    if (more) return true;
    sweep.running = false;
    if (sweep.found) {
        auto held_bytes = [this] { return devices_.text_bytes() + devices_.capacity_bytes(); };
        const std::size_t before = held_bytes();
        devices_.erase_if(expired, &sweep.removed);
        sweep.released += before - std::min(before, held_bytes());
    }
    return false;
}

void merrow_monitoring_interface::give_back_released_memory(sweep_state& sweep) {
    // Outside mutex_. What a flood of junk left behind is given back to the
    // system once it has been swept, not kept for the life of the program.
    if (!sweep.removed.empty()) sweep.removed.clear();
    if (sweep.released < release_memory_bytes) return;
    sweep.released = 0;
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

bool merrow_monitoring_interface::is_plain_copy(recent_datagrams& recent, std::string_view datagram,
                                                std::int64_t now) {
    if (!recent.is_copy(recent_datagrams::digest(datagram), now)) return false;
    datagrams_copied_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// A datagram of the receiver's batch: its records in receive_state::records,
// when it was taken (t: the monitoring clock, pace: the request clock).
struct merrow_monitoring_interface::taken_datagram {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int64_t t = 0;
    std::int64_t pace = 0;
};

// The receiver's state from one datagram to the next (sync thread only).
struct merrow_monitoring_interface::receive_state {
    // Several datagrams per system call: those already queued are taken
    // with the one waited for (a pause of gather_us gathers some 100 of a
    // dense stream).
    static constexpr int slot_bytes = 65535;
    static constexpr int slots = 32;
    // A batch that came within dense_gap_us of the one before, and drained
    // the socket, is followed by a pause of gather_us before the next
    // receive: a station sending tens of thousands of datagrams a second
    // then wakes the receiver once per pause for a full batch instead of
    // once for every few datagrams. Sparse traffic is taken as it comes.
    static constexpr std::int64_t dense_gap_us = 2000;
    static constexpr std::int64_t gather_us = 1000;
    // The datagrams of a batch are merged under one hold of the mutex, let
    // go after this many records (a batch of datagrams crammed with short
    // records holds tens of thousands).
    static constexpr std::size_t hold_records = 4096;
    // Records kept for the next batches at least (some 900 kB).
    static constexpr std::size_t kept_records = 4096;
    std::int64_t previous_batch_us = 0;
    sweep_state sweep;
    device_limits limits;
    // Left unwritten when made: only the pages datagrams fill become
    // resident (a slot of 64 kB mostly holds a datagram of 1,400 bytes).
    std::unique_ptr<char[]> buffer;
    int lengths[slots] = {};
    // The records of the batch's datagrams, one after the other; those past
    // the batch's are kept for the next one to overwrite.
    std::vector<strell_monitoring_data> records;
    std::vector<taken_datagram> batch;
    bool request_pending = true;
    std::size_t record_count = 0;
    // The number of the pass going on (never 0): each held device heard is
    // marked with it in the table, and a device heard again in the same
    // pass means a station began its next cycle. A counted cycle begins the
    // next pass.
    std::uint32_t pass = 1;
    // The device index's next storage, made outside the mutex once the table
    // comes within index_room_devices of its next growth, and the slots it
    // wants (read at the last merge).
    device_table::index_room index_room;
    std::size_t index_room_slots = 0;
    int errors_in_a_row = 0;
    bool large_buffer = false;   // enlarged for a large population
    bool enlarge_buffer = false;  // to be enlarged, outside the mutex
    // Devices held from records that did not carry every field (taken while
    // the device was not held: after a gap, a lost request or a start).
    // While any is held the receiver asks again, at most once per
    // incomplete_request_interval_ms, until whole records came for them all.
    std::unordered_set<int> incomplete;
    std::vector<std::size_t> added;  // the records of a merge that added a device
    std::int64_t last_request = 0;
    bool requested = false;
    std::int64_t last_taken = 0;
    bool taken_any = false;
    // The datagrams of the last moments, to tell plain copies.
    recent_datagrams recent;

    void next_pass() {
        if (++pass == 0) pass = 1;  // after 2^32 cycles, years of them
    }
};

// What a batch's merges leave for the receiver to do outside the mutex.
struct merrow_monitoring_interface::merge_outcome {
    merge_refusals refused;
    std::size_t held = 0;
    std::size_t text_bytes = 0;
    bool ask_again = false;
};

void merrow_monitoring_interface::ask_for_everything(receive_state& rs, std::int64_t t) {
    send_request();
    rs.last_request = t;
    rs.requested = true;
}

void merrow_monitoring_interface::receive_loop() {
    receive_state rs;
    rs.sweep.last = clock_();
    if (mode_.load() == monitoring_mode::transmitter || !running_.load()) return;
    rs.limits = configured_limits();
    rs.buffer.reset(new char[static_cast<std::size_t>(receive_state::slot_bytes) * receive_state::slots]);
    for (;;) {
        // Sockets made again on an adapter that changed: what was sent
        // meanwhile is asked for again.
        if (follow_adapter_when_due()) rs.request_pending = true;
        const int received =
            data_socket_.receive_many(rs.buffer.get(), receive_state::slot_bytes, receive_state::slots, rs.lengths);
        const auto taken_us = static_cast<std::int64_t>(kesh::qpc_microseconds());
        if (!running_.load()) return;  // stopped
        report_strays();
        if (mode_.load() == monitoring_mode::transmitter) {
            note_thread_end("reception ended, the mode changed while monitoring.");
            return;
        }
        if (received < 0) {
            if (!receive_failed(rs)) return;
            continue;
        }
        rs.errors_in_a_row = 0;
        const bool taken_in_batch = take_batch(rs, received, taken_us);
        const bool dense = taken_us - rs.previous_batch_us < receive_state::dense_gap_us;
        rs.previous_batch_us = taken_us;
        // What shows the devices is told, once until it looks again. (Not
        // only once the socket is drained: a burst that ends with a full
        // batch would leave its last datagrams to the next burst.)
        if (taken_in_batch && data_listener_armed_.load(std::memory_order_relaxed) &&
            data_listener_armed_.exchange(false)) {
            if (data_listener listener = data_listener_.load()) listener();
        }
        if (dense && received < receive_state::slots)
            std::this_thread::sleep_for(std::chrono::microseconds(receive_state::gather_us));
    }
}

bool merrow_monitoring_interface::receive_failed(receive_state& rs) {
    int e = kesh::socket::last_socket_error();
    if (adapter_missing_.load()) {
        // The sockets are closed until the adapter is back.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
    }
    if (e == kesh::socket::error_wouldblock) {
        // Nothing arrived for a while: devices whose time has passed
        // go all the same, each slice under a short hold of the mutex.
        rs.errors_in_a_row = 0;
        in_slices([&] { return sweep_step(rs.sweep, clock_()); }, [](bool) { return true; });
        give_back_released_memory(rs.sweep);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // (a socket that does not wait)
        return true;
    }
    bool transient =
        e == kesh::socket::error_msgsize || e == kesh::socket::error_connreset || e == kesh::socket::error_intr;
    if (transient && ++rs.errors_in_a_row < 1000) return true;
    note_thread_end(("reception ended, receive failed: " + kesh::socket::socket_error_name(e)).c_str());
    return false;
}

bool merrow_monitoring_interface::take_batch(receive_state& rs, int received, std::int64_t taken_us) {
    rs.batch.clear();
    std::size_t used = 0;
    // The datagrams of a batch came in one receive: one reading of each
    // clock serves them all.
    const std::int64_t pace = request_clock_();
    const std::int64_t t = clock_();
    for (int slot = 0; slot < received; ++slot) {
        if (slot > 0 && (!running_.load() || mode_.load() == monitoring_mode::transmitter))
            break;  // seen again at the next receive
        const int n = rs.lengths[slot];
        if (n > receive_state::slot_bytes) continue;  // longer than any datagram: cut, dropped
        if (n == 0) continue;  // an empty datagram carries nothing; it ends nothing either
        const char* const bytes = rs.buffer.get() + static_cast<std::size_t>(slot) * receive_state::slot_bytes;
        ++datagrams_received_;
        if (!display_live_.load()) {
            rs.request_pending = true;
            continue;
        }
        const std::string_view datagram(bytes, static_cast<std::size_t>(n));
        if (is_plain_copy(rs.recent, datagram, pace)) continue;
        used = read_datagram(rs, datagram, t, pace, used);
    }
    if (rs.batch.empty()) return false;
    if (rs.index_room_slots > 0) {
        rs.index_room = device_table::make_index_room(rs.index_room_slots);
        rs.index_room_slots = 0;
    }
    const merge_outcome merged = merge_batch(rs);
    // Merged: a display that reads the devices from now on shows it.
    if (std::int64_t none = 0; unshown_since_us_.load(std::memory_order_relaxed) == 0)
        unshown_since_us_.compare_exchange_strong(none, taken_us);
    if (merged.ask_again) ask_for_incomplete(rs, rs.batch.back().pace);
    report_refusals(merged.refused, rs.limits, merged.held, merged.text_bytes);
    // Batches crammed with records (a flood of tiny ones: tens of thousands)
    // leave a long vector of them; once batches are back to their usual
    // size, it is given back.
    if (rs.records.size() > receive_state::kept_records && used * 4 < rs.records.size()) {
        const std::size_t before = rs.records.capacity();
        rs.records.resize(std::max(receive_state::kept_records, used * 2));
        rs.records.shrink_to_fit();
        rs.sweep.released += (before - std::min(before, rs.records.capacity())) * sizeof(strell_monitoring_data);
    }
    give_back_released_memory(rs.sweep);
    if (rs.enlarge_buffer) {
        rs.enlarge_buffer = false;
        enlarge_receive_buffer(data_socket_, large_receive_buffer_bytes);
    }
    datagrams_taken_ += rs.batch.size();  // counted once the datagrams are fully merged
    return true;
}

std::size_t merrow_monitoring_interface::read_datagram(receive_state& rs, std::string_view datagram, std::int64_t t,
                                                       std::int64_t pace, std::size_t first) {
    if (request_all_pending_.exchange(false)) rs.request_pending = true;
    // After a silence (a link down, a switch restarting) the devices
    // may have expired or changed unheard: ask for all of them.
    if (rs.taken_any && pace - rs.last_taken > silence_request_ms) rs.request_pending = true;
    if (rs.request_pending) ask_for_everything(rs, pace);
    rs.request_pending = false;
    rs.last_taken = pace;
    rs.taken_any = true;
    read_reports reports;
    reports.keep = 1;
    const std::size_t n = parse_device_records(datagram, rs.records, first, reports);
    if (reports.count > 0) [[unlikely]]
        report_malformed_datagram(reports);
    if (reports.records_cut > 0) records_refused_.fetch_add(reports.records_cut, std::memory_order_relaxed);
    for (std::size_t k = first; k < first + n; ++k) rs.records[k].receive_time = {t, true};
    rs.batch.push_back(taken_datagram{first, first + n, t, pace});
    return first + n;
}

merrow_monitoring_interface::merge_outcome merrow_monitoring_interface::merge_batch(receive_state& rs) {
    merge_outcome out;
    std::unique_lock<monitoring_mutex> lock(mutex_);
    if (rs.index_room.slots() > 0) devices_.give_index_room(std::exchange(rs.index_room, {}));
    std::size_t held_for = 0;  // records merged in this hold
    for (const taken_datagram& taken : rs.batch) {
        if (held_for >= receive_state::hold_records) {
            lock.unlock();
            mutex_.let_waiters_in();
            lock.lock();
            held_for = 0;
        }
        held_for += taken.end - taken.begin;
        merge_datagram(rs, taken, out);
    }
    rs.index_room_slots = devices_.index_room_wanted(index_room_devices);
    out.held = devices_.size();
    out.text_bytes = devices_.text_bytes();
    return out;
}

void merrow_monitoring_interface::merge_datagram(receive_state& rs, const taken_datagram& taken,
                                                 merge_outcome& out) {
    // Under mutex_.
    const std::span<strell_monitoring_data> records(rs.records.data() + taken.begin, taken.end - taken.begin);
    if (!rs.incomplete.empty()) {
        for (const auto& record : records)
            if (record.carries_every_field()) rs.incomplete.erase(record.id.value);
    }
    // At a bound, devices not heard for the expiry time make
    // room for new ones at once (the sweep would take them
    // soon): a flood that keeps the table full of devices it
    // never sends again cannot keep a good station out for
    // longer than that.
    rs.added.clear();
    // A cycle also counts when a held device is heard a second time in the
    // pass: a station that keeps sending keeps the cycles coming, whatever
    // else arrives (records of many other devices would otherwise hold the
    // count back for as long as they keep coming, and the panel would show
    // every value as stale). The merge marks each device it holds with the
    // pass (not those it refused, at a bound).
    bool heard_again = false;
    const merge_refusals refused =
        devices_.merge(records, rs.limits, taken.t - device_expiry_ms, &rs.added, rs.pass, &heard_again);
    out.refused.devices += refused.devices;
    out.refused.texts += refused.texts;
    out.refused.replaced += refused.replaced;
    // A device added from a record without every field is held
    // incomplete.
    for (std::size_t k : rs.added)
        if (!records[k].carries_every_field()) rs.incomplete.insert(records[k].id.value);
    if (!rs.incomplete.empty() && (!rs.requested || taken.pace - rs.last_request >= incomplete_request_interval_ms))
        out.ask_again = true;
    rs.record_count += records.size() - refused.devices;
    if (refused.devices > 0) records_refused_.fetch_add(refused.devices, std::memory_order_relaxed);
    sweep_step(rs.sweep, taken.t);
    if (!rs.large_buffer && devices_.size() > large_receive_buffer_devices) {
        rs.large_buffer = true;
        rs.enlarge_buffer = true;
    }
    if (rs.record_count >= devices_.size() || heard_again) count_cycle(rs, records, taken.t, heard_again);
}

void merrow_monitoring_interface::count_cycle(receive_state& rs, std::span<const strell_monitoring_data> records,
                                              std::int64_t t, bool heard_again) {
    // Under mutex_.
    receive_rate_.add(1.0);
    last_receive_cycle_ = t;
    // Counted with the merge, under the mutex: a display that reads the
    // count and then the devices shows at least the cycles it counted.
    receive_cycles_.fetch_add(1);
    rs.record_count = 0;
    rs.next_pass();
    // A record that began this cycle belongs to it, and counts towards it.
    if (!heard_again) return;
    for (const auto& record : records)
        if (devices_.mark_pass(record.id.value, rs.pass)) ++rs.record_count;
}

void merrow_monitoring_interface::ask_for_incomplete(receive_state& rs, std::int64_t pace) {
    // Devices that went meanwhile need nothing any more. (The set is the
    // sync thread's own; the table is looked at a slice of ids per hold of
    // the mutex: after a start it can hold every device.)
    std::vector<int> gone;
    read_ids_in_slices(rs.incomplete, copy_slice_devices, [&gone](const monitoring_shared_state& s, int id) {
        if (!s.devices_.contains(id)) gone.push_back(id);
    });
    for (int id : gone) rs.incomplete.erase(id);
    if (!rs.incomplete.empty()) ask_for_everything(rs, pace);
}

// ---------------------------------------------------------------------------
// Stored state

std::ostream& operator<<(std::ostream& os, const merrow_monitoring_interface& mmi) {
    write_state(os, mmi.get_state());
    return os;
}

std::istream& operator>>(std::istream& is, merrow_monitoring_interface& mmi) {
    read_reports reports;
    mmi.load_state(is, reports);
    return is;
}

state_read_result merrow_monitoring_interface::load_state(std::istream& is, read_reports& reports,
                                                          table_layout* layout) {
    monitoring_state st;
    (layout != nullptr ? *layout : table_layout{}).store_in(st);
    const state_read_result result = read_state(is, st, reports);
    log_state_reports(reports);
    if (result == state_read_result::not_state) return result;
    if (layout != nullptr) layout->take_from(st);
    // A mode change needs a new sync thread: a running monitor is stopped
    // before the new mode is stored (so that its loop does not end by itself
    // on the change) and started again below when the state stays active.
    if (running_.load() && st.mode != mode_.load()) stop();
    apply_state(st);
    if (st.active != running_.load()) {
        stop();
        if (st.active) start();
    }
    return result;
}

}  // namespace kesh::trk
