// Log records per second through log_manager::add_message into the log file,
// next to spdlog's file sink writing the same lines (when spdlog is present).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kesh/log_manager.h"

#if __has_include(<spdlog/spdlog.h>)
#define FMT_HEADER_ONLY
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#define KESH_BENCH_HAVE_SPDLOG 1
#endif

namespace {

constexpr int batch = 4096;  // records per writer pass

struct bench_dir {
    bench_dir() {
        std::string templ = (std::filesystem::temp_directory_path() / "kesh_log_bench_XXXXXX").string();
        if (mkdtemp(templ.data()) != nullptr) path = templ;
    }
    ~bench_dir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

void BM_log_manager_add_message_to_file(benchmark::State& state) {
    bench_dir dir;
    kesh::log_manager_options o;
    o.use_directory = true;
    o.directory = dir.path;
    o.start_thread = false;  // the benchmark drives the writer passes itself
    o.echo_to_stdout = false;
    o.computer_name = "bench";
    kesh::log_manager m(o);
    const kesh::date_time t = kesh::date_time::now();
    const std::string text = "sync thread: 42 devices merged from station 7";
    int n = 0;
    for (auto _ : state) {
        m.add_message(text, kesh::log_level_info, "io.monitoring", t, "");
        if (++n == batch) {
            m.write_pending();
            n = 0;
        }
    }
    m.write_pending();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_log_manager_add_message_to_file);

void BM_log_manager_add_message_with_writer_thread(benchmark::State& state) {
    bench_dir dir;
    kesh::log_manager_options o;
    o.use_directory = true;
    o.directory = dir.path;
    o.echo_to_stdout = false;
    o.computer_name = "bench";
    kesh::log_manager m(o);
    const std::string text = "sync thread: 42 devices merged from station 7";
    for (auto _ : state) {
        m.add_message(text, kesh::log_level_info, "io.monitoring", kesh::date_time::now(), "");
    }
    m.stop_and_wait();  // every record reaches the file
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_log_manager_add_message_with_writer_thread)->UseRealTime();

#ifdef KESH_BENCH_HAVE_SPDLOG
void BM_spdlog_file_sink_same_lines(benchmark::State& state) {
    bench_dir dir;
    auto logger = spdlog::basic_logger_mt("bench_" + std::to_string(reinterpret_cast<std::uintptr_t>(&dir)),
                                          dir.path + "/spdlog.txt", true);
    // The same line as the log manager writes (date, time, server, module, level, text).
    logger->set_pattern("%Y/%m/%d - %H:%M:%S - bench - [%n] - %^%l%$ : %v");
    const std::string text = "sync thread: 42 devices merged from station 7";
    int n = 0;
    for (auto _ : state) {
        logger->info(text);
        if (++n == batch) {
            logger->flush();
            n = 0;
        }
    }
    logger->flush();
    spdlog::drop(logger->name());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_spdlog_file_sink_same_lines);
#endif

}  // namespace
