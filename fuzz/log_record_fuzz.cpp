// Drives the reception of log records from other stations: one input is one
// received datagram. Checks that the stored record stays within the bounds.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "kesh/log_manager.h"

namespace {

struct fuzz_log {
    fuzz_log() {
        std::string templ = (std::filesystem::temp_directory_path() / "kesh_log_fuzz_XXXXXX").string();
        if (mkdtemp(templ.data()) != nullptr) dir = templ;
        kesh::log_manager_options o;
        o.use_directory = true;
        o.directory = dir.empty() ? "/nonexistent-kesh-log-fuzz" : dir;
        o.start_thread = false;
        o.echo_to_stdout = false;
        o.computer_name = "fuzz";
        manager = new kesh::log_manager(o);
    }
    ~fuzz_log() {
        delete manager;
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    kesh::log_manager* manager = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_log log;
    const char* bytes = reinterpret_cast<const char*>(data);

    const kesh::log_message parsed = kesh::log_message::from_xml(std::string(bytes == nullptr ? "" : bytes, size));
    (void)kesh::format_log_line(parsed);
    (void)parsed.to_xml();

    log.manager->on_network_message(bytes, size);
    const auto messages = log.manager->get_messages();
    if (!messages.empty()) {
        const kesh::log_message& last = messages.back();
        if (last.message.size() > kesh::log_manager::remote_message_max_bytes + 32) __builtin_trap();
        if (last.module.size() > kesh::log_manager::remote_name_max_bytes + 7) __builtin_trap();
        if (last.server_name.size() > kesh::log_manager::remote_name_max_bytes) __builtin_trap();
    }
    if (log.manager->get_module_names().size() > kesh::log_manager::max_module_names + 64) __builtin_trap();
    return 0;
}
