// Drives the toolkit's event reader with arbitrary bytes: both element forms,
// nested undo and redo events, escaped and multi-line strings, the
// key-modifier element. Whatever is read must survive a write and a second
// read with the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_quiet_log.h"
#include "kesh/gl/ui/kglui/event.h"

namespace {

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
    kesh::fuzz::use_quiet_log();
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
