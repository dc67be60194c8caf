// Log records received from other stations: the datagram text goes through
// the record parser and into a log manager as a remote record. The manager
// writes no files; its writer passes format every line into a stream that
// discards them. What the parser itself reports goes to the quiet log of the
// fuzz targets.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "fuzz_quiet_log.h"
#include "kesh/log_manager.h"
#include "kesh/log_message.h"

namespace {

std::ostream& discarding_stream() {
    static std::ostream out(nullptr);  // no buffer: every write is dropped
    return out;
}

kesh::log_manager& manager() {
    static kesh::log_manager* m = [] {
        kesh::log_manager_options o;
        o.start_thread = false;
        o.write_files = false;
        o.echo = &discarding_stream();
        o.echo_to_stdout = false;
        o.name = "log_record_fuzz.txt";
        o.max_num_messages_per_log_level = 8;  // keeps the per-input look at the records cheap
        o.computer_name = "fuzzstation";
        o.network_factory = [](kesh::log_manager&) { return std::unique_ptr<kesh::log_network>(); };
        return new kesh::log_manager(std::move(o));
    }();
    return *m;
}

bool has_line_break(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kesh::fuzz::use_quiet_log();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kesh::log_message parsed = kesh::log_message::from_xml(text);
    (void)kesh::format_log_line(parsed);
    // Whatever was read must survive a round trip through the tag form.
    const kesh::log_message again = kesh::log_message::from_xml(parsed.to_xml());
    if (again.level != parsed.level || again.id != parsed.id) std::abort();

    kesh::log_manager& m = manager();
    const std::uint32_t before = m.get_level_count(parsed.level);
    m.on_network_message(text.data(), text.size());
    // A stored remote record stays within its bounds: one-line names and a
    // message of bounded size.
    if (m.get_level_count(parsed.level) != before) {
        const auto records = m.get_messages();
        if (!records.empty()) {
            const kesh::log_message& last = records.back();
            if (has_line_break(last.module) || has_line_break(last.server_name)) std::abort();
            if (last.server_name.size() > kesh::log_manager::remote_name_max_bytes) std::abort();
            if (last.message.size() > kesh::log_manager::remote_message_max_bytes + 32) std::abort();
        }
    }
    if (m.get_pending_count() > 4096) m.write_pending();
    return 0;
}
