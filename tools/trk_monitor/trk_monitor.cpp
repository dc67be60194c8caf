// trk_monitor: runs the monitoring interface without a window, as transmitter
// or receiver, from a stored state file, and prints the device table and the
// send and receive rates once a second. Its log files go to the folder
// "logs" under the working folder, which it creates when needed.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "kesh/config_singleton.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "kesh/log_manager.h"
#include "kesh/network/log_network.h"
#include "kesh/string_utils.h"

namespace {

// The handlers below only touch these atomics, as little else is allowed inside a signal handler;
// the loop in main looks at them between its short sleeps and does the work. The requests are
// counts and not flags, so two signals handled before the loop looks still give two rounds.
std::atomic<bool> interrupted{false};
std::atomic<int> relabel_requests{0};
std::atomic<int> local_label_requests{0};

void on_signal(int) { interrupted = true; }
void on_relabel(int) { relabel_requests.fetch_add(1); }
void on_local_label(int) { local_label_requests.fetch_add(1); }

// The label of a synthetic device in a generation of labels (SIGUSR1 starts
// the next one); the device of id 1 takes a long label when one was asked for.
std::string synthetic_label(int id, int generation, std::size_t long_label_bytes) {
    // With 10 bytes asked for, "Unit 1" grows by a space to 7 and then by the letters for i = 7, 8
    // and 9 to "Unit 1 hij". A letter depends on its position alone, so the same generation gives
    // the same label each time. A length no greater than the plain label changes nothing.
    std::string label = "Unit " + std::to_string(id);
    if (generation > 0) label += " g" + std::to_string(generation);
    if (id == 1 && long_label_bytes > label.size()) {
        label += ' ';
        for (std::size_t i = label.size(); i < long_label_bytes; ++i) label += static_cast<char>('a' + i % 26);
    }
    return label;
}

// Writes the whole table, one device a line (id, label, camera count, signal
// strength, filter group, longevity, tab-separated) after a line "devices N",
// into a file that is replaced whole, so a reader never sees half a table.
// Labels and group names come from the network: written escaped, so that a
// tab or a line break in one cannot break the lines.
void dump_table(kesh::trk::merrow_monitoring_interface& m, const std::string& path) {
    auto devices = m.filtered_devices();
    // The temporary file lies beside the target, on the same file system, which rename needs to
    // replace the target in one step.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "devices " << devices.size() << "\n";
        for (const auto& [id, d] : devices) {
            out << id << '\t' << kesh::escape_control_characters(d.user_data.value) << '\t' << d.camera_count.value
                << '\t' << d.signal_strength.value << '\t' << kesh::escape_control_characters(d.filter_group_name.value)
                << '\t' << d.longevity.value << '\n';
        }
        // After a failed write the target keeps the table it had. The block ends before the rename
        // so that the stream is flushed and closed by then.
        if (!out) return;
    }
    std::rename(temporary.c_str(), path.c_str());
}

// Demo values that look like a live tracking system (--animate): devices are
// seen every few milliseconds and stay valid for a second; camera counts,
// residuals and signals move across the good, doubtful and bad ranges; every
// seventh device drops out for five seconds in ten, so that stale rows show.
void animate_device(kesh::trk::strell_monitoring_data& d, int tick) {
    const int id = d.id.value;
    // Unsigned, so that the products wrap round instead of overflowing; only the remainder by 40
    // is used, as a last-seen time of 0 to 39 ms.
    const unsigned mix = static_cast<unsigned>(id) * 2654435761u + static_cast<unsigned>(tick) * 40503u;
    // Device 1 at tick 0 has phase 3, which gives 1 + (1 + 1) % 7 = 3 cameras, a residual of 0.001
    // * (2 + 8), or 10 mm, and a signal of 0.3 + 0.07 * 4 = 0.58. All values follow from id and
    // tick alone, so a run can be repeated.
    const int phase = (id * 3 + tick) % 12;  // a slow walk over twelve steps
    d.moving_light_count.assign(1 + id % 4);
    d.camera_count.assign(1 + (id + phase / 3) % 7);
    d.residual.assign(0.001 * (2 + (id * 5 + phase) % 17));  // 2 to 18 mm
    d.signal_strength.assign(0.3 + 0.07 * ((id + phase) % 10));
    static const std::string stage = "Stage", floor = "Floor";
    d.filter_group_name.assign(id % 3 == 0 ? stage : floor);
    d.smoothness.assign(0.25 * (1 + id % 4));
    d.extrapolation.assign(0.02 * (1 + id % 3));
    d.longevity.assign(1000.0);
    // Device 7 is out in ticks 5 to 9, 15 to 19 and so on. Its last-seen time then climbs from
    // 1500 at tick 5 to 5500 at tick 9, all beyond the longevity of 1000 set above. A tick lasts a
    // second unless --animate-period changes it.
    const bool dropped_out = id % 7 == 0 && (tick / 5) % 2 == 1;
    d.last_seen.assign(dropped_out ? 1000 * (1 + tick % 5) + 500 : static_cast<std::int64_t>(mix % 40));
}

// Kept by hand beside the parser in main: a new option or default, such as the 20 rows or the 200
// ms between dumps, has to be changed in both. It is printed with fputs, so a percent sign needs
// no doubling.
const char* const help_text =
    "usage: trk_monitor [options]\n"
    "\n"
    "Runs the monitoring core headless: one monitoring interface that either\n"
    "receives the device records of other stations on the multicast group\n"
    "236.10.10.11 (data port 61061, requests on 61062) or transmits its own.\n"
    "Once a second it prints the devices that pass the current filter group and\n"
    "the send and receive cycle rates.\n"
    "\n"
    "options:\n"
    "  --state FILE      read the stored state (an \"mmi\" element) from FILE;\n"
    "                    its devices, groups, period and mode are used\n"
    "  --mode MODE       transmitter or receiver (overrides the state's mode)\n"
    "  --devices N       transmitter: add N synthetic devices with ids 1..N\n"
    "  --animate         transmitter: move the devices' values each second like a\n"
    "                    live system (a few drop out now and then)\n"
    "  --animate-period MS  with --animate: move them every MS milliseconds\n"
    "                    instead (50 gives new values on every send)\n"
    "  --period MS       send period in milliseconds (overrides the state's)\n"
    "  --adapter A       use the adapter of the interface named A (eth0) or of the\n"
    "                    address A (10.0.0.5); without it, the state's choice or\n"
    "                    the default adapter, which follows the network as\n"
    "                    interfaces come and go\n"
    "  --seconds N       stop after N seconds (default: run until Ctrl+C)\n"
    "  --rows N          print at most N rows of the table (default 20; 0: none)\n"
    "  --save FILE       write the state to FILE when stopping (before monitoring\n"
    "                    stops, so that it keeps whether monitoring was on)\n"
    "  --max-devices N   receiver: hold at most N devices (default 131072); devices\n"
    "                    not held are refused past this or the next bound, unless\n"
    "                    devices not heard for 5 s make room\n"
    "  --max-text-bytes N\n"
    "                    receiver: hold at most N bytes of labels and group names\n"
    "                    (default 33554432, 32 MiB)\n"
    "  --dump FILE       write the whole table to FILE (replaced whole) every\n"
    "                    --dump-ms milliseconds (default 200): a line \"devices N\",\n"
    "                    then id, label, camera count, signal, group, longevity\n"
    "                    per device, tab-separated (labels and groups with\n"
    "                    control characters escaped, as printed)\n"
    "  --dump-ms MS      period of --dump\n"
    "  --long-label N    transmitter: device 1 gets a label of N bytes\n"
    "  --local-label ID TEXT\n"
    "                    on SIGUSR2, give device ID the label TEXT as a user\n"
    "                    typing it in the panel's Label cell would\n"
    "  --help            this text\n"
    "\n"
    "A transmitter gives its synthetic devices new labels (\"Unit <id> g<n>\", the\n"
    "n-th time) each time it receives SIGUSR1.\n"
    "\n"
    "Log files are written to the folder \"logs\" under the working folder.\n"
    "\n"
    "NETWORK SAFETY: this program joins and sends to a multicast group. For tests\n"
    "and trials run it only inside an isolated network namespace of its own where\n"
    "only loopback exists, for example:\n"
    "\n"
    "  unshare -n sh -c 'ip link set lo up; ip link set lo multicast on;\n"
    "                    ip route add 224.0.0.0/4 dev lo;\n"
    "                    trk_monitor --mode transmitter --devices 50 --seconds 5 &\n"
    "                    trk_monitor --mode receiver --seconds 5'\n"
    "\n"
    "On the host network it would exchange datagrams with every station on the\n"
    "chosen adapter's network.\n";

// Sends the log files to "./logs/", made when missing. Must run before the
// first record is logged, which creates the process-wide log manager.
bool use_logs_folder() {
    // A folder left by an earlier run is fine, so EEXIST is no error. It also comes up when logs
    // is a plain file, which is why stat looks at the kind next; stat follows links, so a link to
    // a folder passes.
    if (::mkdir("logs", 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "trk_monitor: cannot create the folder logs: %s\n", std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::stat("logs", &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "trk_monitor: logs is not a folder\n");
        return false;
    }
    kesh::set_log_directory("./logs/");
    return true;
}

// Says on standard error what went wrong reading the state file (the log has
// the details). Returns false when nothing usable was read.
bool tell_state_file_problems(const std::string& path, kesh::trk::state_read_result result,
                              const kesh::trk::read_reports& reports) {
    if (result == kesh::trk::state_read_result::not_state) {
        std::fprintf(stderr, "trk_monitor: %s is not a state file (it does not begin with <mmi>)\n", path.c_str());
        return false;
    }
    // Nothing read and nothing failed is no error: a state without values passes. With 3 failed
    // values, a file that gave no other value is refused, while one that gave 10 others only
    // brings the warning below.
    if (reports.count > 0 && reports.values_read == 0) {
        std::fprintf(stderr, "trk_monitor: nothing could be read from the state file %s (%zu %s)\n", path.c_str(),
                     reports.count, reports.count == 1 ? "value could not be read" : "values could not be read");
        return false;
    }
    if (reports.count > 0) {
        std::fprintf(stderr, "trk_monitor: %s: %zu %s, the rest is used (see the log)\n", path.c_str(),
                     reports.count, reports.count == 1 ? "value could not be read" : "values could not be read");
    }
    if (reports.groups_ignored > 0) {
        std::fprintf(stderr, "trk_monitor: %s: %zu filter groups beyond the first %zu were ignored\n", path.c_str(),
                     reports.groups_ignored, kesh::trk::max_state_filter_groups);
    }
    if (reports.columns_ignored > 0) {
        std::fprintf(stderr, "trk_monitor: %s: %zu columns beyond %zu were ignored\n", path.c_str(),
                     reports.columns_ignored, kesh::trk::max_state_columns);
    }
    return true;
}

// Calls f on every device, in slices of ascending ids, each under a short
// hold of the monitoring mutex, so that the sync thread never waits long for
// it, whatever the number of devices.
template <typename F>
void for_each_device(kesh::trk::merrow_monitoring_interface& m, F f) {
    // The slice is a range of positions in the table, not of ids, with end excluded: first 2048
    // and end 4096 visit 2048 devices. f runs while the mutex is held, so it has to be quick, and
    // the table may change between two slices.
    m.update_in_slices(2048, [&f](kesh::trk::monitoring_shared_state& s, std::size_t first, std::size_t end) {
        s.devices_.visit_slice(first, end - first, [&f](auto& e) { f(e.first, e.second); });
    });
}

void print_table(kesh::trk::merrow_monitoring_interface& m, int rows) {
    if (rows <= 0) {
        // The count alone: no copy of the table.
        std::size_t held = m.read([](const kesh::trk::monitoring_shared_state& s) {
            return s.current_filter() == nullptr ? s.devices_.size() : std::size_t{0};
        });
        if (held == 0) held = m.filtered_devices().size();
        std::printf("devices: %zu\n", held);
        return;
    }
    auto devices = m.filtered_devices();
    std::printf("devices: %zu\n", devices.size());
    std::printf("%8s  %-20s %5s %5s %10s %7s %-14s %8s %8s %9s %9s\n", "Strell ID", "Label", "ML", "Cams",
                "Res (mm)", "Sig %", "Group", "Smooth", "Extrap", "Longevity", "Last Seen");
    int shown = 0;
    for (const auto& [id, d] : devices) {
        // With 50 devices and 20 rows the 21st pass prints "... 30 more" and ends; with exactly 20
        // devices the loop runs out and that line is left out.
        if (shown++ >= rows) {
            std::printf("... %zu more\n", devices.size() - static_cast<std::size_t>(rows));
            break;
        }
        // Labels and group names come from the network: printed escaped, so
        // that none can send control sequences to the terminal.
        const std::string label = kesh::escape_control_characters(d.user_data.value);
        const std::string group = kesh::escape_control_characters(d.filter_group_name.value);
        // Residuals are held in metres and signals as shares of 1, so 0.01 prints as 10.000 mm and
        // 0.58 as 58.0 percent. The precision in %-20.20s and %-14.14s cuts long texts, which
        // keeps the columns in line.
        std::printf("%8d  %-20.20s %5d %5d %10.3f %7.1f %-14.14s %8.3g %8.3g %9.6g %9lld\n", id, label.c_str(), d.moving_light_count.value, d.camera_count.value,
                    d.residual.value * 1000.0, d.signal_strength.value * 100.0, group.c_str(),
                    d.smoothness.value, d.extrapolation.value, d.longevity.value,
                    static_cast<long long>(d.last_seen.value));
    }
}

}  // namespace

// Runs in a fixed order: options, log folder, state file, command-line settings, adapter, start,
// loop, save, stop. The exit code is 2 for a bad command line, 1 for a failure at run time and 0
// otherwise.
int main(int argc, char** argv) {
    kesh::install_log_network();  // log records of other stations (UDP 55507), before anything is logged
    std::string state_file, save_file, mode_text;
    int devices = 0, rows = 20;
    // Negative means not given: the period of the state then stays and the run has no time limit.
    // Zero has the same effect, since both are tested with > 0.
    double period = -1, seconds = -1;
    bool animate = false;
    std::string dump_file, adapter_text;
    int dump_ms = 200;
    std::size_t long_label_bytes = 0;
    int animate_period_ms = 1000;
    int local_label_id = 0;
    std::string local_label_text;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i on by one, so the loop goes on after the value, and exits with 2 when the option
        // is the last word. --local-label calls it twice, in two statements, so that the id is
        // read before the text.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "trk_monitor: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(help_text, stdout);
            return 0;
        } else if (a == "--state") {
            state_file = next();
        } else if (a == "--mode") {
            mode_text = next();
        } else if (a == "--devices") {
            devices = std::atoi(next().c_str());
        } else if (a == "--animate") {
            animate = true;
        } else if (a == "--animate-period") {
            animate_period_ms = std::max(1, std::atoi(next().c_str()));
        } else if (a == "--period") {
            period = std::atof(next().c_str());
        } else if (a == "--seconds") {
            seconds = std::atof(next().c_str());
        } else if (a == "--adapter") {
            adapter_text = next();
        } else if (a == "--dump") {
            dump_file = next();
        } else if (a == "--dump-ms") {
            dump_ms = std::max(10, std::atoi(next().c_str()));
        } else if (a == "--local-label") {
            local_label_id = std::atoi(next().c_str());
            local_label_text = next();
        } else if (a == "--long-label") {
            long_label_bytes = static_cast<std::size_t>(std::max(0, std::atoi(next().c_str())));
        } else if (a == "--rows") {
            rows = std::atoi(next().c_str());
        } else if (a == "--save") {
            save_file = next();
        } else if (a == "--max-devices" || a == "--max-text-bytes") {
            const std::string v = next();
            char* end = nullptr;
            const long long n = std::strtoll(v.c_str(), &end, 10);
            // *end is the first character not converted, so 12x is refused. An empty value has to
            // be tested apart, as end then points at its terminator.
            if (v.empty() || *end != '\0' || n < 1) {
                std::fprintf(stderr, "trk_monitor: %s needs a whole number of at least 1\n", a.c_str());
                return 2;
            }
            kesh::config_singleton* config = kesh::config_singleton::instance();
            // Both bounds are shared settings, written under the configuration's own mutex and
            // before the monitoring interface is made below. The conditional picks which of the
            // two members is assigned.
            std::lock_guard<std::recursive_mutex> lock(config->mutex());
            (a == "--max-devices" ? config->monitoring_max_devices : config->monitoring_max_text_bytes) = n;
        } else {
            std::fprintf(stderr, "trk_monitor: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    if (!mode_text.empty() && mode_text != "transmitter" && mode_text != "receiver") {
        std::fprintf(stderr, "trk_monitor: --mode is transmitter or receiver\n");
        return 2;
    }

    // Placed after the parsing, so that --help or a wrong option leaves no folder behind, and
    // before the monitoring interface is made.
    if (!use_logs_folder()) return 1;

    kesh::trk::merrow_monitoring_interface m(false);
    // The table's layout of the state file, written back with the state.
    kesh::trk::table_layout layout;
    if (!state_file.empty()) {
        std::ifstream in(state_file);
        if (!in) {
            std::fprintf(stderr, "trk_monitor: cannot read %s: %s\n", state_file.c_str(), std::strerror(errno));
            return 1;
        }
        kesh::trk::read_reports reports;
        // Starts monitoring when the stored state was active.
        const kesh::trk::state_read_result result = m.load_state(in, reports, &layout);
        if (!tell_state_file_problems(state_file, result, reports)) return 1;
    }
    // load_state may have started monitoring. It is stopped so that mode, period, devices and
    // adapter are all settled before the one start below; what is set here comes after the state
    // and so wins over it.
    m.stop();
    if (!mode_text.empty())
        m.set_mode(mode_text == "transmitter" ? kesh::trk::monitoring_mode::transmitter
                                              : kesh::trk::monitoring_mode::receiver);
    m.update([&](kesh::trk::monitoring_shared_state& s) {
        if (period > 0) s.send_period_ = period;
        // Ids 1 to N replace devices of the same id from the state file; other stored devices
        // stay. Camera counts run from 3 to 7, unless animate_device writes its values for tick 0
        // over them.
        for (int id = 1; id <= devices; ++id) {
            kesh::trk::strell_monitoring_data d;
            d.id = {id};
            d.user_data = {synthetic_label(id, 0, long_label_bytes)};
            d.camera_count = {3 + id % 5};
            d.signal_strength = {0.5};
            if (animate) animate_device(d, 0);
            s.devices_[id] = d;
        }
    });
    if (!adapter_text.empty()) {
        // By the interface's name or by one of its addresses.
        kesh::Socket::Adapter chosen;
        bool found = false;
        // The first adapter whose name or address matches exactly is taken, and its network is
        // what the state keeps. Without a match the program ends before monitoring starts.
        for (const auto& a : kesh::socket::network_adapter_manager::instance().get_adapters()) {
            if (a.adapter_name == adapter_text || a.ip == adapter_text) {
                chosen = a;
                found = true;
                break;
            }
        }
        if (!found) {
            std::fprintf(stderr, "trk_monitor: no adapter named %s or with that address\n", adapter_text.c_str());
            return 2;
        }
        m.update([&chosen](kesh::trk::monitoring_shared_state& s) { s.network_id_ = chosen.network; });
    }
    // Read after the state and --mode have both been applied, as the loop relies on it for
    // relabelling and animation.
    const bool transmitter = m.mode() == kesh::trk::monitoring_mode::transmitter;
    m.set_display_live(true);
    if (!m.start()) {
        std::fprintf(stderr, "trk_monitor: monitoring could not be started (see the log)\n");
        return 1;
    }
    {
        const kesh::Socket::Adapter in_use = m.adapter_in_use();
        const std::string where = m.adapter_missing() ? "(waiting for the chosen adapter)"
                                                       : (in_use.adapter_name.empty() ? in_use.name : in_use.adapter_name) +
                                                             " " + in_use.ip;
        std::printf("trk_monitor: %s on adapter %s, period %g ms\n", transmitter ? "transmitting" : "receiving",
                    where.c_str(), m.read([](const kesh::trk::monitoring_shared_state& s) { return s.send_period_; }));
    }

    // By default SIGUSR1 and SIGUSR2 would end the process, so both need a handler even where
    // nothing follows from the signal, as for SIGUSR1 on a receiver.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGUSR1, on_relabel);
    std::signal(SIGUSR2, on_local_label);
    const auto start = std::chrono::steady_clock::now();
    int tick = 0;
    int generation = 0;
    auto next_print = start + std::chrono::seconds(1);
    auto next_animation = start + std::chrono::milliseconds(animate ? animate_period_ms : 1000);
    // The first table is dumped in the first pass, while printing and animation wait one period;
    // animated devices already carry the values of tick 0.
    auto next_dump = start;
    while (!interrupted.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto now = std::chrono::steady_clock::now();
        if (transmitter && relabel_requests.load() > 0) {
            // One request is taken in each pass. Only this thread takes from the count, so it
            // cannot drop below zero between the test and the subtraction.
            relabel_requests.fetch_sub(1);
            ++generation;
            for_each_device(m, [&](int id, kesh::trk::strell_monitoring_data& d) {
                d.user_data.assign(synthetic_label(id, generation, long_label_bytes));
            });
            std::printf("relabelled: generation %d\n", generation);
            std::fflush(stdout);
        }
        if (local_label_requests.load() > 0) {
            local_label_requests.fetch_sub(1);
            // update passes on what the callback returns, here the answer of set_local_label;
            // false is printed as "not held" and the loop goes on.
            const bool typed = m.update([&](kesh::trk::monitoring_shared_state& s) {
                return s.devices_.set_local_label(local_label_id, local_label_text);
            });
            std::printf("local label of device %d: %s\n", local_label_id, typed ? "typed" : "not held");
            std::fflush(stdout);
        }
        if (!dump_file.empty() && now >= next_dump) {
            // Counted from now, so a late dump is not made up for. The animation and print times
            // advance by fixed steps instead, which keeps their average rate: after a stall, the
            // steps missed follow in successive passes.
            next_dump = now + std::chrono::milliseconds(dump_ms);
            dump_table(m, dump_file);
        }
        if (now >= next_animation) {
            next_animation += std::chrono::milliseconds(animate ? animate_period_ms : 1000);
            ++tick;
            if (animate && transmitter)
                for_each_device(m, [tick](int, kesh::trk::strell_monitoring_data& d) { animate_device(d, tick); });
        }
        // Everything below belongs to the once-a-second report, the time limit included: with
        // --seconds 2.5 the reports at 1 and 2 s go by and the run ends after the one at 3 s.
        if (now < next_print) continue;
        next_print += std::chrono::seconds(1);
        double send_rate = 0, receive_rate = 0;
        std::size_t held = 0, text_bytes = 0;
        // Counts and rates are taken in one call, so they belong to the same moment. It is update
        // and not read because read hands out the state as const, while the rates are brought up
        // to date here.
        m.update([&](kesh::trk::monitoring_shared_state& s) {
            held = s.devices_.size();
            text_bytes = s.devices_.text_bytes();
            send_rate = s.send_rate_.update();
            receive_rate = s.receive_rate_.update();
        });
        std::printf("send cycles/s: %.1f  receive cycles/s: %.1f  datagrams sent: %llu  received: %llu  "
                    "taken: %llu  running: %s  held: %zu devices, %zu text bytes  strayed: %llu  copies: %llu  "
                    "refused: %llu  requests answered: %llu\n",
                    send_rate, receive_rate, static_cast<unsigned long long>(m.datagrams_sent()),
                    static_cast<unsigned long long>(m.datagrams_received()),
                    static_cast<unsigned long long>(m.datagrams_taken()), m.running() ? "yes" : "no", held,
                    text_bytes, static_cast<unsigned long long>(m.datagrams_strayed()),
                    static_cast<unsigned long long>(m.datagrams_copied()),
                    static_cast<unsigned long long>(m.records_refused()),
                    static_cast<unsigned long long>(m.requests_answered()));
        print_table(m, rows);
        std::fflush(stdout);
        if (seconds > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
            break;
    }
    // Saved before the stop, as the program saves at its quit: the state
    // keeps the Active of the run (also when it waited for its adapter).
    bool saved = true;
    if (!save_file.empty()) {
        std::ofstream out(save_file);
        // layout holds what load_state filled in, or its default values when no state file was
        // given.
        kesh::trk::write_state(out, m.get_state(layout));
        // The result is only kept here, so that monitoring is stopped in either case before a
        // failed write is reported and turned into exit code 1.
        saved = static_cast<bool>(out);
    }
    m.stop();
    if (!saved) {
        std::fprintf(stderr, "trk_monitor: cannot write %s\n", save_file.c_str());
        return 1;
    }
    return 0;
}
