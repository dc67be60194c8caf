// Drives the readers of device datagrams and of the stored monitoring state
// with arbitrary bytes. Besides not crashing, each reader must be stable:
// what it read, written again and read back, writes the same text. Whatever
// the input, a datagram adds at most one record to the log and a stored state
// a bounded few.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_quiet_log.h"
#include "kesh/io/trk/merrow_monitoring_data.h"
#include "kesh/log_manager.h"

namespace {

std::string datagram_text(const std::vector<kesh::trk::strell_monitoring_data>& records) {
    std::string text;
    for (const auto& r : records) kesh::trk::append_device_element(text, r);
    return text;
}

std::uint64_t records_logged() {
    std::uint64_t n = 0;
    for (int level = 0; level < kesh::log_level_all; ++level)
        n += kesh::log_manager::instance()->get_level_count(static_cast<kesh::log_level>(level));
    return n;
}

void check_datagram(std::string_view bytes) {
    std::vector<kesh::trk::strell_monitoring_data> first;
    const std::uint64_t before = records_logged();
    kesh::trk::parse_device_datagram(bytes, first);
    if (records_logged() > before + 1) std::abort();
    const std::string text = datagram_text(first);
    std::vector<kesh::trk::strell_monitoring_data> second;
    kesh::trk::parse_device_datagram(text, second);
    if (second.size() != first.size() || datagram_text(second) != text) std::abort();
    for (const auto& r : second)
        if (!r.id.changed) std::abort();  // records without an id are dropped
}

void check_state(const std::string& bytes) {
    kesh::trk::monitoring_state first;
    first.columns = kesh::trk::default_columns();
    std::istringstream in(bytes);
    const std::uint64_t before = records_logged();
    if (kesh::trk::read_state(in, first) == kesh::trk::state_read_result::not_state) return;
    if (records_logged() > before + kesh::trk::read_reports{}.keep + 1) std::abort();
    if (first.filter_groups.size() > kesh::trk::max_state_filter_groups) std::abort();
    if (first.columns.size() > kesh::trk::max_state_columns) std::abort();
    if (!(first.send_period > 0.0)) std::abort();
    const std::string text = kesh::trk::state_text(first);
    kesh::trk::monitoring_state second;
    second.columns = kesh::trk::default_columns();
    std::istringstream again(text);
    if (kesh::trk::read_state(again, second) != kesh::trk::state_read_result::complete) std::abort();
    if (kesh::trk::state_text(second) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kesh::fuzz::use_quiet_log();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    check_datagram(bytes);
    check_state(bytes);
    // A device record read on its own from a stream.
    kesh::trk::strell_monitoring_data record;
    std::istringstream in(bytes);
    in >> record;
    return 0;
}
