// Device records: parsing and merging the datagrams of one send cycle, against
// pugixml on the same bytes, and packing a send cycle.
//
// Comparison sides (scripts/bench.sh prints their ratios):
//  - ours: parse_device_datagram and merge_devices into the receiver's device
//    map, as the receive loop does;
//  - peer_pugixml_parse_only: pugixml's DOM parse of the same bytes, nothing
//    read from the tree;
//  - peer_pugixml_same_work: pugixml's parse, then every field read from the
//    tree into a record (numbers converted, texts framed as ours), and the
//    records merged into the same kind of map with the same merge.
// Datagrams hold full records ("full:1", after a request) or ids only
// ("full:0", the steady state of a transmitter whose devices did not change).

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kesh/io/trk/merrow_monitoring_interface.h"

namespace {

using kesh::trk::strell_monitoring_data;
// The receiver's device map, whatever its kind.
using device_map = decltype(kesh::trk::monitoring_shared_state::devices_);

strell_monitoring_data full_device(int id) {
    strell_monitoring_data d;
    d.id = {id};
    d.user_data = {"Unit " + std::to_string(id)};
    d.camera_count = {3 + id % 5};
    d.moving_light_count = {id % 3};
    d.residual = {0.001 * (id % 17)};
    d.signal_strength = {0.5 + 0.01 * (id % 40)};
    d.last_seen = {id % 20000};
    return d;
}

// The datagrams of one send cycle of `devices` devices, packed as the
// transmitter packs them (full records, or ids only).
std::vector<std::string> cycle_datagrams(int devices, bool full) {
    std::vector<std::string> out;
    std::string pending, element;
    for (int id = 0; id < devices; ++id) {
        strell_monitoring_data d = full_device(id);
        d.set_all_changed(full);
        element.clear();
        kesh::trk::append_device_element(element, d);
        if (!pending.empty() && pending.size() + element.size() > kesh::trk::max_datagram_size) {
            out.push_back(pending);
            pending.clear();
        }
        pending += element;
    }
    if (!pending.empty()) out.push_back(pending);
    return out;
}

struct cycle {
    int devices;
    bool full;
    std::vector<std::string> datagrams;
    std::int64_t bytes = 0;

    explicit cycle(const benchmark::State& state)
        : devices(static_cast<int>(state.range(0))), full(state.range(1) != 0),
          datagrams(cycle_datagrams(devices, full)) {
        for (const auto& d : datagrams) bytes += static_cast<std::int64_t>(d.size());
    }

    void count(benchmark::State& state) const {
        state.SetItemsProcessed(static_cast<std::int64_t>(devices) * state.iterations());
        state.SetBytesProcessed(bytes * state.iterations());
        state.counters["datagrams"] = static_cast<double>(datagrams.size());
    }
};

void args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"devices", "full"})->ArgsProduct({{1000, 10000, 100000}, {1, 0}});
}

// ---------------------------------------------------------------------------
// Ours

// One cycle through the receive loop's steps; returns the records read.
std::int64_t ours_cycle(const cycle& c, device_map& map, std::vector<strell_monitoring_data>& records) {
    std::int64_t n = 0;
    for (const auto& d : c.datagrams) {
        kesh::trk::parse_device_datagram(d, records);
        for (auto& r : records) r.receive_time = {1};
        kesh::trk::merge_devices(map, records);
        n += static_cast<std::int64_t>(records.size());
    }
    return n;
}

void parse_merge_ours(benchmark::State& state) {
    const cycle c(state);
    device_map map;
    std::vector<strell_monitoring_data> records;
    // Warm-up: the first cycle inserts every device, as a receiver's first
    // full cycle does; the timed ones merge into known devices.
    if (ours_cycle(c, map, records) != c.devices || static_cast<int>(map.size()) != c.devices) {
        state.SkipWithError("not every device was read and merged");
        return;
    }
    std::int64_t read = 0;
    for (auto _ : state) read += ours_cycle(c, map, records);
    if (read != static_cast<std::int64_t>(c.devices) * state.iterations()) {
        state.SkipWithError("not every device was read");
        return;
    }
    c.count(state);
}
BENCHMARK(parse_merge_ours)->Name("compare/parse_merge/ours")->Apply(args);

// ---------------------------------------------------------------------------
// pugixml

// Parses one datagram into the document; returns the number of "mmi_cmd"
// elements, or -1 when the parse failed.
int pugixml_parse(pugi::xml_document& doc, const std::string& d) {
    if (doc.load_buffer(d.data(), d.size()).status != pugi::status_ok) return -1;
    int n = 0;
    for (pugi::xml_node e = doc.first_child(); e; e = e.next_sibling()) ++n;
    return n;
}

void parse_merge_pugixml_parse_only(benchmark::State& state) {
    const cycle c(state);
    pugi::xml_document doc;
    auto one_cycle = [&] {
        std::int64_t n = 0;
        for (const auto& d : c.datagrams) {
            const int got = pugixml_parse(doc, d);
            if (got < 0) return std::int64_t{-1};
            n += got;
        }
        return n;
    };
    if (one_cycle() != c.devices) {  // warm-up, and the check that it parses the cycle
        state.SkipWithError("pugixml did not parse every device");
        return;
    }
    std::int64_t read = 0;
    for (auto _ : state) {
        const std::int64_t n = one_cycle();
        if (n < 0) break;
        read += n;
    }
    if (read != static_cast<std::int64_t>(c.devices) * state.iterations()) {
        state.SkipWithError("pugixml did not parse every device");
        return;
    }
    c.count(state);
}
BENCHMARK(parse_merge_pugixml_parse_only)->Name("compare/parse_merge/peer_pugixml_parse_only")->Apply(args);

// The value text of a one-line element, without the line breaks around it.
std::string_view framed_text(const char* value) {
    std::string_view v(value);
    if (!v.empty() && v.front() == '\n') v.remove_prefix(1);
    if (!v.empty() && v.back() == '\n') v.remove_suffix(1);
    return v;
}

// Reads every record of the parsed datagram as ours does: a record that
// starts with every flag clear, each field read marked changed.
void pugixml_records(const pugi::xml_document& doc, std::vector<strell_monitoring_data>& out) {
    static const strell_monitoring_data blank = [] {
        strell_monitoring_data d;
        d.set_all_changed(false);
        return d;
    }();
    out.clear();
    for (pugi::xml_node e = doc.first_child(); e; e = e.next_sibling()) {
        if (std::strcmp(e.name(), "mmi_cmd") != 0) continue;
        pugi::xml_node cmd = e.first_child();
        if (!cmd || std::strcmp(cmd.name(), "cmd") != 0) continue;
        strell_monitoring_data& r = out.emplace_back(blank);
        bool has_id = false;
        for (pugi::xml_node f = cmd.first_child(); f; f = f.next_sibling()) {
            const char* n = f.name();
            const pugi::xml_text t = f.text();
            if (std::strcmp(n, "cmd_ci") == 0) {
                r.id = {t.as_int()};
                has_id = true;
            } else if (std::strcmp(n, "cmd_ud") == 0) {
                r.user_data = {std::string(framed_text(f.child_value()))};
            } else if (std::strcmp(n, "cmd_nr") == 0) {
                r.camera_count = {t.as_int()};
            } else if (std::strcmp(n, "ml_c") == 0) {
                r.moving_light_count = {t.as_int()};
            } else if (std::strcmp(n, "cmd_mr") == 0) {
                r.residual = {t.as_double()};
            } else if (std::strcmp(n, "cmd_v") == 0) {
                r.signal_strength = {t.as_double()};
            } else if (std::strcmp(n, "cmd_lts") == 0) {
                r.last_seen = {t.as_llong()};
            } else if (std::strcmp(n, "cmd_fgn") == 0) {
                r.filter_group_name = {std::string(framed_text(f.child_value()))};
            } else if (std::strcmp(n, "cmd_kfs") == 0) {
                r.smoothness = {t.as_double()};
            } else if (std::strcmp(n, "cmd_kfe") == 0) {
                r.extrapolation = {t.as_double()};
            } else if (std::strcmp(n, "cmd_kfl") == 0) {
                r.longevity = {t.as_double()};
            }
        }
        if (!has_id) out.pop_back();
    }
}

void parse_merge_pugixml_same_work(benchmark::State& state) {
    const cycle c(state);
    pugi::xml_document doc;
    device_map map;
    std::vector<strell_monitoring_data> records;
    auto one_cycle = [&] {
        std::int64_t n = 0;
        for (const auto& d : c.datagrams) {
            if (pugixml_parse(doc, d) < 0) return std::int64_t{-1};
            pugixml_records(doc, records);
            for (auto& r : records) r.receive_time = {1};
            kesh::trk::merge_devices(map, records);
            n += static_cast<std::int64_t>(records.size());
        }
        return n;
    };
    if (one_cycle() != c.devices || static_cast<int>(map.size()) != c.devices) {
        state.SkipWithError("pugixml's side did not read and merge every device");
        return;
    }
    // The same records as ours reads from the cycle.
    {
        device_map ours;
        std::vector<strell_monitoring_data> ours_records;
        ours_cycle(c, ours, ours_records);
        for (auto& [id, d] : ours) {
            if (map.count(id) == 0 || !(map[id] == d)) {
                state.SkipWithError("pugixml's side read other values than ours");
                return;
            }
        }
    }
    std::int64_t read = 0;
    for (auto _ : state) {
        const std::int64_t n = one_cycle();
        if (n < 0) break;
        read += n;
    }
    if (read != static_cast<std::int64_t>(c.devices) * state.iterations()) {
        state.SkipWithError("pugixml's side did not read every device");
        return;
    }
    c.count(state);
}
BENCHMARK(parse_merge_pugixml_same_work)->Name("compare/parse_merge/peer_pugixml_same_work")->Apply(args);

// ---------------------------------------------------------------------------
// Packing one send cycle as the transmitter does (elements of the devices in
// id order, their flags set for a full cycle and cleared once packed,
// datagrams of at most 1400 bytes), straight from the device map.

void pack_send_cycle(benchmark::State& state) {
    const int devices = static_cast<int>(state.range(0));
    const bool full = state.range(1) != 0;
    device_map map;
    for (int id = 0; id < devices; ++id) map[id] = full_device(id);
    std::int64_t datagrams = 0;
    std::string pending, packed;
    for (auto _ : state) {
        for (auto& [id, d] : map) {
            if (full) d.set_all_changed(true);
            const std::size_t begin = packed.size();
            kesh::trk::append_datagram_element(packed, d);
            d.set_all_changed(false);
            const std::size_t size = packed.size() - begin;
            if (!pending.empty() && pending.size() + size > kesh::trk::max_datagram_size) {
                benchmark::DoNotOptimize(pending.data());
                ++datagrams;
                pending.clear();
            }
            pending.append(packed, begin, size);
            if (packed.size() > 65536) packed.clear();
        }
        ++datagrams;
        pending.clear();
        packed.clear();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(devices) * state.iterations());
    state.counters["datagrams"] = static_cast<double>(datagrams) / static_cast<double>(state.iterations());
}
BENCHMARK(pack_send_cycle)->ArgNames({"devices", "full"})->ArgsProduct({{1000, 10000, 100000}, {1, 0}});

}  // namespace
