// Entry point of the benchmark binary.
//
// The process first enters a network namespace of its own (only loopback,
// up), while it still runs one thread, so that every socket any benchmark
// opens lives there; without the privilege to make one the end-to-end
// benchmarks skip. Everything that logs goes to a quiet in-memory log
// manager, so no benchmark leaves dated log files in the working folder, and
// no status line is printed, so standard output holds only the report.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench_support.h"
#include "kesh/log_manager.h"
#include "kesh/status_output.h"
#include "support/netns.h"

namespace kesh::bench {

namespace {
bool g_isolated = false;
std::string g_why;
}  // namespace

bool in_isolated_network(std::string* why) {
    if (why != nullptr) *why = g_why;
    return g_isolated;
}

}  // namespace kesh::bench

int main(int argc, char** argv) {
    kesh::bench::g_isolated = kesh::test::enter_isolated_netns(&kesh::bench::g_why);

    kesh::log_manager_options quiet;
    quiet.start_thread = false;
    quiet.write_files = false;
    quiet.echo = nullptr;
    quiet.echo_to_stdout = false;
    quiet.computer_name = "bench";
    quiet.network_factory = [](kesh::log_manager&) { return std::unique_ptr<kesh::log_network>(); };
    auto log = std::make_unique<kesh::log_manager>(quiet);
    kesh::log_manager* previous = kesh::log_manager::replace_instance(log.get());

    // Status lines ("SYNC FINISHED", the rate meters' once-a-second rates)
    // would break the reports on standard output (--benchmark_format=json, csv).
    kesh::set_status_output(false);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!kesh::bench::g_isolated) {
        std::fprintf(stderr, "no network namespace of its own (%s): the end-to-end benchmarks skip\n",
                     kesh::bench::g_why.c_str());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    kesh::log_manager::replace_instance(previous);
    return 0;
}
