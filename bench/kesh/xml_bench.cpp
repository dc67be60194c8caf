// Speed of the tag-format readers and writers on records shaped like the
// system's own: log records (handler style, escaped strings) and device
// records (token style).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "kesh/xml_utils.h"

namespace {

// Records follow one another with no enclosing element; ids run from 0 to count - 1, and the other
// fields repeat unchanged.
std::string log_record_text(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += kesh::write_tag("id", i);
        text += "<time>\n2024 3 2 5 9 5 7 42\n</time>\n";
        text += kesh::write_tag("module", std::string("global.network.socket"));
        text += kesh::write_tag("level", 2);
        // The message holds angle brackets, an ampersand and a line break, so it is escaped before
        // it goes between tags.
        text += kesh::write_tag("message", kesh::escape_xml_text("send failed <10054> & retrying\nsecond line"));
        text += kesh::write_tag("server_name", std::string("station-7"));
    }
    return text;
}

// Reading uses up the stream, so each pass builds a new one over the same text. That setup, and
// adding the handlers, is part of the measured time.
void xml_tag_reader_log_records(benchmark::State& state) {
    const std::string text = log_record_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::istringstream in(text);
        int id = 0;
        int level = 0;
        std::string module;
        std::string message;
        std::string server;
        kesh::xml_tag_reader reader(in);
        // The variables are declared before the reader and so outlive it. No handler is added for
        // "time", which leaves that element for the reader to pass over.
        reader.add_int_handler("id", id)
            .add_string_handler("module", module)
            .add_int_handler("level", level)
            .add_string_handler("message", message)
            .add_string_handler("server_name", server);
        reader.read_element();
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
// With one record the setup weighs heavily on the result; with 100 it is spread over more text.
BENCHMARK(xml_tag_reader_log_records)->Arg(1)->Arg(100);

void xml_tag_reader_skips_unknown(benchmark::State& state) {
    std::string text;
    // Each block is 29 bytes and nests three deep. The only handled tag comes after all of them,
    // so 1000 blocks make 29011 bytes with one value to store.
    for (int i = 0; i < state.range(0); ++i) text += "<a>\n<b>\n<c>\n1\n</c>\n</b>\n</a>\n";
    text += "<n>\n1\n</n>\n";
    for (auto _ : state) {
        std::istringstream in(text);
        int n = 0;
        kesh::xml_tag_reader reader(in);
        reader.add_int_handler("n", n);
        reader.read_element();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(xml_tag_reader_skips_unknown)->Arg(1000);

void read_tag_device_record(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += kesh::write_tag("residual", 0.0123 * i);
        text += kesh::write_tag("strength", 0.5);
        text += kesh::write_tag("seen", 123456 + i);
    }
    for (auto _ : state) {
        std::istringstream in(text);
        std::string token;
        double d = 0;
        int n = 0;
        // The loop takes the opening tag off the stream itself, so read_tag starts just after it.
        // Both double fields share d, each overwriting the last.
        while (in >> token) {
            if (token == "<seen>")
                kesh::read_tag(in, "seen", n);
            else if (token == "<residual>")
                kesh::read_tag(in, "residual", d);
            else if (token == "<strength>")
                kesh::read_tag(in, "strength", d);
        }
        benchmark::DoNotOptimize(d);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(read_tag_device_record);

void write_tag_double(benchmark::State& state) {
    double value = 1234567.0;
    for (auto _ : state) {
        std::string text = kesh::write_tag("value", value);
        benchmark::DoNotOptimize(text);
        // Steps of 0.5 are exact in a double at this size, so the input alternates between whole
        // numbers and halves: 1234567, 1234567.5, 1234568.
        value += 0.5;
    }
}
BENCHMARK(write_tag_double);

}  // namespace
