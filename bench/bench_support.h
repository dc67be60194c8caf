#pragma once

// Helpers shared by the benchmarks.
//
// Comparisons are named "compare/<topic>/ours" and "compare/<topic>/peer_<who>",
// with the same arguments on every side of one topic; scripts/bench.sh pairs
// them by that name and prints the ratio of their rates (ours / peer). Every
// side of a comparison warms up before it is timed and checks that it did the
// whole work (otherwise it reports an error and no rate).

#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace kesh::bench {

// True when the process runs in a network namespace of its own (entered by
// main before any thread started); otherwise `why` says what failed.
bool in_isolated_network(std::string* why = nullptr);

// CPU time used so far by one thread of this process, in seconds.
inline double thread_cpu_seconds(pthread_t thread) {
    clockid_t id;
    if (pthread_getcpuclockid(thread, &id) != 0) return 0.0;
    timespec ts{};
    if (clock_gettime(id, &ts) != 0) return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One "Vm..." line of /proc/self/status in MiB (0 when absent).
inline double proc_status_mib(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0.0;
    char line[256];
    double kib = 0.0;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            kib = std::strtod(line + n + 1, nullptr);
            break;
        }
    }
    std::fclose(f);
    return kib / 1024.0;
}

inline double resident_mib() { return proc_status_mib("VmRSS"); }
inline double peak_resident_mib() { return proc_status_mib("VmHWM"); }

// Starts a new peak: the peak resident size becomes the current one.
inline void reset_peak_resident() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

}  // namespace kesh::bench
