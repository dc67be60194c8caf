// The log writer against spdlog's file sink, writing the same lines into a
// file of their own: each record is stamped with the current local time,
// formatted as "2024/03/05 - 09:05:07 - bench - [global.io.monitoring] -
// INFO : ..." with CR LF, and appended to the file in batches of 4096 lines.
// Our side pays for everything a logging call costs (the record, the
// in-memory lists, the writer pass); spdlog's side for its formatting and
// buffered file writes.

#include <benchmark/benchmark.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "kesh/log_manager.h"

namespace {

constexpr int batch = 4096;  // lines per writer pass or flush
const std::string text = "sync thread: 42 devices merged from station 7";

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

std::int64_t file_size(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

// The benchmark's lines the log folder holds: the writer rolls over to a new
// file past its size limit (which opens with a line of its own), so a long
// run spreads its lines over several files.
std::int64_t lines_in_folder(const std::string& dir) {
    const std::string line_end = text + "\r\n";
    std::int64_t lines = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t at = all.find(line_end); at != std::string::npos; at = all.find(line_end, at + 1)) ++lines;
    }
    return lines;
}

// Length of one written line, CR LF included (the same on both sides).
std::size_t line_length() {
    kesh::log_message m;
    m.time = kesh::date_time(2024, 3, 5, 2, 9, 5, 7, 0);
    m.module = "global.io.monitoring";
    m.level = kesh::log_level_info;
    m.message = text;
    m.server_name = "bench";
    return kesh::format_log_line(m).size() + 2;
}

void log_writer_ours(benchmark::State& state) {
    bench_dir dir;
    kesh::log_manager_options o;
    o.use_directory = true;
    o.directory = dir.path;
    o.start_thread = false;  // the benchmark drives the writer passes itself
    o.echo_to_stdout = false;
    o.computer_name = "bench";
    // Files roll over at the usual size; the folder keeps all of them, so
    // that every line can be counted at the end.
    o.max_directory_bytes = std::int64_t{1} << 40;
    kesh::log_manager m(o);
    for (int i = 0; i < batch; ++i) m.add_message(text, kesh::log_level_info, "io.monitoring");
    m.write_pending();
    const std::int64_t before = lines_in_folder(dir.path);
    const std::int64_t bytes_before = file_size(m.get_log_file_path());
    int n = 0;
    for (auto _ : state) {
        m.add_message(text, kesh::log_level_info, "io.monitoring");
        if (++n == batch) {
            m.write_pending();
            n = 0;
        }
    }
    m.write_pending();
    const std::int64_t lines = lines_in_folder(dir.path) - before;
    if (bytes_before < 0 || lines != static_cast<std::int64_t>(state.iterations())) {
        state.SkipWithError("the log folder does not hold every line");
        return;
    }
    const std::int64_t written = static_cast<std::int64_t>(line_length()) * lines;
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(written);
}
BENCHMARK(log_writer_ours)->Name("compare/log_writer/ours");

void log_writer_spdlog(benchmark::State& state) {
    bench_dir dir;
    const std::string path = dir.path + "/spdlog.txt";
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
    spdlog::logger logger("global.io.monitoring", sink);
    // The same line as the log manager writes: date, time, server, module,
    // level, text, CR LF.
    logger.set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "%Y/%m/%d - %H:%M:%S - bench - [%n] - INFO : %v", spdlog::pattern_time_type::local, "\r\n"));
    for (int i = 0; i < batch; ++i) logger.info(text);
    logger.flush();
    const std::int64_t before = file_size(path);
    int n = 0;
    for (auto _ : state) {
        logger.info(text);
        if (++n == batch) {
            logger.flush();
            n = 0;
        }
    }
    logger.flush();
    const std::int64_t written = file_size(path) - before;
    if (before < 0 || written != static_cast<std::int64_t>(line_length()) * state.iterations()) {
        state.SkipWithError("spdlog's file does not hold every line");
        return;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(written);
}
BENCHMARK(log_writer_spdlog)->Name("compare/log_writer/peer_spdlog_file_sink");

// Records per second from one logging thread while the manager's own writer
// thread drains them into the file.
void log_manager_with_writer_thread(benchmark::State& state) {
    bench_dir dir;
    kesh::log_manager_options o;
    o.use_directory = true;
    o.directory = dir.path;
    o.echo_to_stdout = false;
    o.computer_name = "bench";
    kesh::log_manager m(o);
    for (auto _ : state) m.add_message(text, kesh::log_level_info, "io.monitoring");
    m.stop_and_wait();  // every record reaches the file
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(log_manager_with_writer_thread)->UseRealTime();

}  // namespace
