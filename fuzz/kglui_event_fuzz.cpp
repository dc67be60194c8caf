// Drives the toolkit's event reader with arbitrary bytes: both element forms,
// nested undo and redo events, escaped and multi-line strings, the
// key-modifier element. Whatever is read must survive a write and a second
// read with the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "kesh/gl/ui/kglui/event.h"
#include "kesh/log_manager.h"

namespace {

// Assertion reports of malformed input go to a private, thread-less log
// manager in a temporary folder, not to the process's log files.
struct quiet_log {
    std::filesystem::path folder;
    kesh::log_manager* manager = nullptr;
    int uses = 0;

    quiet_log() {
        char pattern[] = "/tmp/kglui_event_fuzz_XXXXXX";
        if (mkdtemp(pattern) != nullptr) folder = pattern;
        renew();
    }
    ~quiet_log() {
        kesh::log_manager::replace_instance(nullptr);
        delete manager;
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    // Without a writer the records pile up; a long run starts over now and then.
    void tick() {
        if (++uses % 256 == 0) renew();
    }
    void renew() {
        kesh::log_manager_options options;
        options.start_thread = false;
        options.echo_to_stdout = false;
        options.use_directory = true;
        options.directory = folder.string();
        options.computer_name = "fuzz";
        kesh::log_manager* fresh = new kesh::log_manager(options);
        kesh::log_manager::replace_instance(fresh);
        delete manager;
        manager = fresh;
    }
};

// The fields that survive the text form exactly. Doubles are left out (16
// significant digits need not give the same double back) and so is the
// remote-event flag, which the short form never reads. Sub-events are
// written only as a pair.
bool same_fields(const kesh::kglui::event& a, const kesh::kglui::event& b) {
    if (a.type != b.type || a.event_type != b.event_type || a.event_name != b.event_name || a.id != b.id ||
        a.string_id != b.string_id || a.caller_id != b.caller_id || a.caller_string_id != b.caller_string_id ||
        a.value_type != b.value_type || a.i_value != b.i_value || a.b_value != b.b_value || a.s_value != b.s_value ||
        a.l_value != b.l_value || a.l_value_ids != b.l_value_ids || a.external_trigger != b.external_trigger ||
        a.cue_trigger != b.cue_trigger || a.need_remote_update != b.need_remote_update || a.s_data != b.s_data ||
        a.mouse_state != b.mouse_state || !(a.key_modifiers_state == b.key_modifiers_state) ||
        a.network_event != b.network_event)
        return false;
    if (!a.has_undo_redo()) return b.undo_event == nullptr;
    return b.has_undo_redo() && same_fields(*a.undo_event, *b.undo_event) && same_fields(*a.redo_event, *b.redo_event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quiet_log log;
    log.tick();
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::istringstream in(text);
    kesh::kglui::event first;
    kesh::kglui::read_event(in, first);

    std::ostringstream out;
    kesh::kglui::write_event(out, first);
    std::istringstream again(out.str());
    kesh::kglui::event second;
    kesh::kglui::read_event(again, second);
    if (!same_fields(first, second)) std::abort();

    // Copies and assignments of what was read, own sub-events included.
    kesh::kglui::event copy = first;
    if (copy.undo_event) copy = *copy.undo_event;
    if (copy.redo_event) copy = std::move(*copy.redo_event);
    const kesh::kglui::event& alias = copy;
    copy = alias;
    return 0;
}
