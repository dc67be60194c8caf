/*
 * Copies, compares, writes and reads GUI events, recursing into the undo and redo events that an
 * event can own. read_event_at picks the form by the first token: the short form runs handlers
 * registered on an xml_tag_reader, the long form a token loop over field tables. Both return to
 * read_event_at with depth plus one for a sub-event, which bounds the nesting. Writing produces
 * the short form alone. A new field has to be added by hand to the copy constructor, swap,
 * operator== and write_event, and to the handler map to be read back.
 */
#include "kesh/gl/ui/kglui/event.h"

#include <charconv>
#include <utility>

#include "kesh/log.h"
#include "kesh/system/key_utils.h"
#include "kesh/xml_utils.h"

namespace kesh::kglui {

namespace {

constexpr const char* short_element = "kglui_event_v2";
constexpr const char* short_open = "<kglui_event_v2>";
constexpr const char* long_open = "<kglui_event>";
constexpr const char* long_close = "</kglui_event>";
constexpr const char* source_file = "kesh/gl/ui/kglui/event_impl";

// Sub-events are read down to this nesting level; deeper ones are skipped so
// that a crafted text cannot exhaust the stack.
constexpr int max_event_depth = xml_tag_reader::max_depth;

// Compares content, not addresses: two missing sub-events are equal, one missing and one present
// are not. Two present ones go through operator==, which comes back here for their own sub-events.
bool equal_sub_event(const std::unique_ptr<event>& a, const std::unique_ptr<event>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}

std::unique_ptr<event> copy_sub_event(const std::unique_ptr<event>& source) {
    return source ? std::make_unique<event>(*source) : nullptr;
}

std::istream& read_event_at(std::istream& in, event& e, int depth);

// ---------------------------------------------------------------------------
// Short-tag form

// Removes one newline at the start and one at the end: the newlines that
// frame every value in the written form.
void strip_value_frame(std::string& value) {
    // The second test checks for an empty string again because the first erase may have emptied
    // it: a lone newline becomes an empty string. Two newlines before abc lose one and keep the
    // other.
    if (!value.empty() && value.front() == '\n') value.erase(0, 1);
    if (!value.empty() && value.back() == '\n') value.pop_back();
}

void add_framed_string_handler(xml_tag_reader& reader, const std::string& tag, std::string& place) {
    reader.add_handler(tag, [&reader, &place] {
        reader.read_escaped_string(place);
        strip_value_frame(place);
    });
}

// An int that changes the field only when one could be read.
void add_guarded_int_handler(xml_tag_reader& reader, const std::string& tag, int& place) {
    reader.add_handler(tag, [&reader, &place] {
        // A failed parse writes zero to its target, and an overflow the largest or smallest int.
        // The local catches that, so the field keeps what it had.
        int value = 0;
        if (reader.stream() >> value) place = value;
    });
}

void write_escaped(std::ostream& out, const char* tag, const std::string& value) {
    write_tag_to_stream(out, tag, escape_xml_text(value));
}

// ---------------------------------------------------------------------------
// Long-tag form

void report_close_tag(const std::string& token, const std::string& expected) {
    const std::string condition = "token == \"" + expected + "\"";
    assert_handler(token == expected, condition.c_str(), source_file, __LINE__);
}

// Reads the closing token that must follow a value and reports a different
// one; reading goes on with the next token either way.
void expect_close_tag(std::istream& in, const std::string& tag) {
    std::string token;
    in >> token;
    report_close_tag(token, get_close_tag(tag));
}

// "lines": one newline after the opening tag is skipped; then every line up
// to the line that is exactly the closing tag, joined by newlines.
std::string read_lines(std::istream& in, const std::string& tag) {
    const std::string closing = get_close_tag(tag);
    if (in.peek() == '\n') in.get();
    std::string value;
    std::string line;
    // Marks the first line even when it is empty: an empty line followed by a must give a newline
    // and a, and a test for an empty value would lose that newline.
    bool first = true;
    while (std::getline(in, line)) {
        // The whole line has to match, so a closing tag with a space beside it counts as text. If
        // the input ends first, the lines read so far are the value.
        if (line == closing) break;
        if (!first) value += '\n';
        value += line;
        first = false;
    }
    return value;
}

// Every token up to the closing tag is one int; a token that is not a number
// is left out.
void read_int_list(std::istream& in, const std::string& tag, std::vector<int>& list) {
    const std::string closing = get_close_tag(tag);
    list.clear();
    std::string token;
    while (in >> token && token != closing) {
        int value = 0;
        const char* first = token.data();
        const char* last = first + token.size();
        // from_chars accepts a minus sign but no plus sign. The token is not empty here, since its
        // extraction succeeded.
        if (*first == '+') ++first;
        const auto result = std::from_chars(first, last, value);
        // Both tests are needed: 12x parses as 12 but stops before the end, and a number too large
        // for an int sets the error code. Neither is added, while +7 adds 7.
        if (result.ec == std::errc() && result.ptr == last) list.push_back(value);
    }
}

// Skips a sub-event element that lies beyond the depth limit, up to and
// including its closing tag, counting nested elements of the same name.
void skip_long_sub_event(std::istream& in, const std::string& tag) {
    const std::string opening = get_open_tag(tag);
    const std::string closing = get_close_tag(tag);
    // Starts at one because the caller has read the opening tag. A nested element of the same name
    // takes the level to 2 and back to 1, and the outer closing tag takes it to 0. Without the
    // count, the inner closing tag would end the skip too early.
    std::size_t level = 1;
    std::string token;
    while (level > 0 && in >> token) {
        if (token == opening) {
            ++level;
        } else if (token == closing) {
            --level;
        }
    }
}

template <typename T>
void read_long_value(std::istream& in, const std::string& tag, T& place) {
    // When the extraction fails, the field keeps its value and the stream stays failed, so the
    // reads that follow yield nothing and the loop in read_long_body ends.
    T value{};
    if (in >> value) place = value;
    expect_close_tag(in, tag);
}

void read_long_sub_event(std::istream& in, const std::string& tag, std::unique_ptr<event>& place, int depth) {
    if (depth + 1 > max_event_depth) {
        skip_long_sub_event(in, tag);
        return;
    }
    // Made before reading, so an element with no event inside still leaves a default event. On a
    // stream that can seek, read_event_at puts the foreign token back first.
    place = std::make_unique<event>();
    read_event_at(in, *place, depth + 1);
    expect_close_tag(in, tag);
}

// Handles one token of the long-tag form; false when it is no known tag.
bool read_long_child(std::istream& in, const std::string& token, event& e, int depth) {
    if (token.size() < 3 || token.front() != '<' || token[1] == '/' || token.back() != '>') return false;
    const std::string tag = token.substr(1, token.size() - 2);

    // Pointers to members let one loop serve the fields of one type. The pointer type differs
    // between int, double, bool and string fields, hence a table for each.
    struct int_field {
        const char* tag;
        int event::*field;
    };
    static constexpr int_field int_fields[] = {
        {"kglui_type", &event::type},           {"kglui_id", &event::id},
        {"caller_id", &event::caller_id},       {"kglui_value_type", &event::value_type},
        {"kglui_i_value", &event::i_value},     {"kglui_event_type", &event::event_type},
        {"kglui_mouse_state", &event::mouse_state},
    };
    struct double_field {
        const char* tag;
        double event::*field;
    };
    static constexpr double_field double_fields[] = {
        {"kglui_d_value", &event::d_value}, {"kglui_a_data", &event::a_data}, {"kglui_b_data", &event::b_data},
        {"kglui_c_data", &event::c_data},   {"kglui_d_data", &event::d_data},
    };
    struct bool_field {
        const char* tag;
        bool event::*field;
    };
    static constexpr bool_field bool_fields[] = {
        {"kglui_b_value", &event::b_value},
        {"kglui_external_trigger", &event::external_trigger},
        {"kglui_cue_trigger", &event::cue_trigger},
        {"kglui_remote_event", &event::remote_event},
        {"kglui_need_remote_update", &event::need_remote_update},
        {"kglui_network_event", &event::network_event},
    };
    struct string_field {
        const char* tag;
        std::string event::*field;
    };
    static constexpr string_field string_fields[] = {
        {"kglui_string_id", &event::string_id}, {"caller_string_id", &event::caller_string_id},
        {"kglui_s_value", &event::s_value},     {"kglui_s_data", &event::s_data},
        {"kglui_event_name", &event::event_name},
    };

    for (const auto& f : int_fields) {
        if (tag == f.tag) {
            read_long_value(in, tag, e.*f.field);
            return true;
        }
    }
    for (const auto& f : double_fields) {
        if (tag == f.tag) {
            read_long_value(in, tag, e.*f.field);
            return true;
        }
    }
    for (const auto& f : bool_fields) {
        if (tag == f.tag) {
            read_long_value(in, tag, e.*f.field);
            return true;
        }
    }
    for (const auto& f : string_fields) {
        if (tag == f.tag) {
            // Text can hold spaces and line breaks, so it is read by lines. read_lines consumes
            // the closing tag itself, which is why no expect_close_tag follows.
            e.*f.field = read_lines(in, tag);
            return true;
        }
    }
    if (tag == "kglui_l_value") {
        read_int_list(in, tag, e.l_value);
    } else if (tag == "kglui_l_value_ids") {
        read_int_list(in, tag, e.l_value_ids);
    } else if (tag == "key_modifiers_state") {
        read_key_modifiers_state(in, e.key_modifiers_state);
        expect_close_tag(in, tag);
    } else if (tag == "kglui_undo_event") {
        read_long_sub_event(in, tag, e.undo_event, depth);
    } else if (tag == "kglui_redo_event") {
        read_long_sub_event(in, tag, e.redo_event, depth);
    } else {
        return false;
    }
    return true;
}

void read_long_body(std::istream& in, event& e, int depth) {
    std::string token;
    for (;;) {
        // Extraction at the end of the stream can leave the string as it was. Clearing it first
        // makes a text that was cut off reach the report with an empty token.
        token.clear();
        if (!(in >> token) || token == long_close) break;
        // The result is not used: an unknown token is passed over, and the contents of an unknown
        // element are then tried token by token too.
        read_long_child(in, token, e, depth);
    }
    report_close_tag(token, long_close);
}

std::istream& read_event_at(std::istream& in, event& e, int depth) {
    if (!in) return in;
    const std::streampos start = in.tellg();
    std::string token;
    if (!(in >> token)) return in;
    const bool short_form = token == short_open;
    if (!short_form && token != long_open) {
        // Not an event: the stream goes back to before the token and its leading white space, and
        // e has not been touched.
        if (start != std::streampos(-1)) in.seekg(start);
        return in;
    }

    // Fields that the text leaves out must get their defaults, not what e held before. The reset
    // waits for a known opening tag, so a mismatch changes nothing.
    e = event();
    if (short_form) {
        if (start == std::streampos(-1)) return in;
        // event_v2_read_body reads and checks the opening tag itself, so the stream returns to it.
        // The short form therefore needs a stream that can seek.
        in.seekg(start);
        // Handlers refer to the fields of one event, so a sub-event gets its own reader and cannot
        // mix its handlers with those of its parent.
        xml_tag_reader reader(in);
        event_v2_read_body(reader, e, short_element, depth);
    } else {
        read_long_body(in, e, depth);
    }
    return in;
}

}  // namespace

// ---------------------------------------------------------------------------
// event

event::event(int type, int id, int value)
    : type(type), id(id), value_type(event_value_int), d_value(static_cast<double>(value)), i_value(value) {}

// Sets d_value alone, while the int constructor fills both numbers: an int 3 gives i_value 3 and
// d_value 3.0, a double 2.5 leaves i_value at its default.
event::event(int type, int id, double value) : type(type), id(id), value_type(event_value_double), d_value(value) {}

// Written out because the two unique_ptr members cannot be copied; copy_sub_event gives the new
// event its own deep copies. A field missing from this list would take its default in the copy.
event::event(const event& other)
    : type(other.type),
      event_type(other.event_type),
      event_name(other.event_name),
      id(other.id),
      string_id(other.string_id),
      caller_id(other.caller_id),
      caller_string_id(other.caller_string_id),
      value_type(other.value_type),
      d_value(other.d_value),
      i_value(other.i_value),
      b_value(other.b_value),
      s_value(other.s_value),
      l_value(other.l_value),
      l_value_ids(other.l_value_ids),
      external_trigger(other.external_trigger),
      cue_trigger(other.cue_trigger),
      remote_event(other.remote_event),
      need_remote_update(other.need_remote_update),
      a_data(other.a_data),
      b_data(other.b_data),
      c_data(other.c_data),
      d_data(other.d_data),
      s_data(other.s_data),
      mouse_state(other.mouse_state),
      key_modifiers_state(other.key_modifiers_state),
      network_event(other.network_event),
      undo_event(copy_sub_event(other.undo_event)),
      redo_event(copy_sub_event(other.redo_event)) {}

event::event(event&& other) noexcept = default;

event::~event() = default;

event& event::operator=(const event& other) {
    // The copy is complete before the old state (which may own `other`) goes.
    event copy(other);
    swap(copy);
    return *this;
}

event& event::operator=(event&& other) noexcept {
    // The argument may be a sub-event of this one, as when an event is replaced by its own undo
    // event. Its content moves to the local before the old tree is swapped out and destroyed on
    // return. Self-assignment gives the event its content back.
    event moved(std::move(other));
    swap(moved);
    return *this;
}

// Exchanges the owning pointers, so no sub-event is copied. The using declaration is needed
// because the plain name would otherwise find this member, which takes one argument. Both
// assignments depend on this list: a field left out would keep its old value.
void event::swap(event& other) noexcept {
    using std::swap;
    swap(type, other.type);
    swap(event_type, other.event_type);
    swap(event_name, other.event_name);
    swap(id, other.id);
    swap(string_id, other.string_id);
    swap(caller_id, other.caller_id);
    swap(caller_string_id, other.caller_string_id);
    swap(value_type, other.value_type);
    swap(d_value, other.d_value);
    swap(i_value, other.i_value);
    swap(b_value, other.b_value);
    swap(s_value, other.s_value);
    swap(l_value, other.l_value);
    swap(l_value_ids, other.l_value_ids);
    swap(external_trigger, other.external_trigger);
    swap(cue_trigger, other.cue_trigger);
    swap(remote_event, other.remote_event);
    swap(need_remote_update, other.need_remote_update);
    swap(a_data, other.a_data);
    swap(b_data, other.b_data);
    swap(c_data, other.c_data);
    swap(d_data, other.d_data);
    swap(s_data, other.s_data);
    swap(mouse_state, other.mouse_state);
    swap(key_modifiers_state, other.key_modifiers_state);
    swap(network_event, other.network_event);
    swap(undo_event, other.undo_event);
    swap(redo_event, other.redo_event);
}

// Doubles are compared exactly, so an event with a NaN in one of them is unequal even to its own
// copy.
bool event::operator==(const event& other) const {
    return type == other.type && event_type == other.event_type && event_name == other.event_name &&
           id == other.id && string_id == other.string_id && caller_id == other.caller_id &&
           caller_string_id == other.caller_string_id && value_type == other.value_type &&
           d_value == other.d_value && i_value == other.i_value && b_value == other.b_value &&
           s_value == other.s_value && l_value == other.l_value && l_value_ids == other.l_value_ids &&
           external_trigger == other.external_trigger && cue_trigger == other.cue_trigger &&
           remote_event == other.remote_event && need_remote_update == other.need_remote_update &&
           a_data == other.a_data && b_data == other.b_data && c_data == other.c_data && d_data == other.d_data &&
           s_data == other.s_data && mouse_state == other.mouse_state &&
           key_modifiers_state == other.key_modifiers_state && network_event == other.network_event &&
           equal_sub_event(undo_event, other.undo_event) && equal_sub_event(redo_event, other.redo_event);
}

void event::set_undo_redo(const event& undo, const event& redo) {
    // Both copies first: either argument may be one of this event's own.
    auto new_undo = std::make_unique<event>(undo);
    auto new_redo = std::make_unique<event>(redo);
    undo_event = std::move(new_undo);
    redo_event = std::move(new_redo);
}

// ---------------------------------------------------------------------------
// Text form

std::ostream& write_event(std::ostream& out, const event& e) {
    // With the usual six digits 1234567.5 would come out as 1.23457e+06; sixteen keep it whole.
    out.precision(16);
    out << short_open << '\n';
    write_tag_to_stream(out, "type", e.type);
    write_tag_to_stream(out, "id", e.id);
    write_escaped(out, "s_id", e.string_id);
    write_tag_to_stream(out, "c_id", e.caller_id);
    write_escaped(out, "cs_id", e.caller_string_id);
    write_tag_to_stream(out, "v_type", e.value_type);
    write_tag_to_stream(out, "d", e.d_value);
    write_tag_to_stream(out, "i", e.i_value);
    write_tag_to_stream(out, "b", e.b_value);
    write_escaped(out, "s", e.s_value);
    for (const int value : e.l_value) write_tag_to_stream(out, "lv", value);
    for (const int value : e.l_value_ids) write_tag_to_stream(out, "lvid", value);
    write_tag_to_stream(out, "eet", e.external_trigger);
    write_tag_to_stream(out, "ct", e.cue_trigger);
    write_tag_to_stream(out, "re", e.remote_event);
    write_tag_to_stream(out, "nru", e.need_remote_update);
    write_tag_to_stream(out, "ad", e.a_data);
    write_tag_to_stream(out, "bd", e.b_data);
    write_tag_to_stream(out, "cd", e.c_data);
    write_tag_to_stream(out, "dd", e.d_data);
    write_escaped(out, "sd", e.s_data);
    write_tag_to_stream(out, "et", e.event_type);
    write_escaped(out, "en", e.event_name);
    write_tag_to_stream(out, "ms", e.mouse_state);
    out << "<kms>\n";
    write_key_modifiers_state(out, e.key_modifiers_state);
    out << "\n</kms>\n";
    write_tag_to_stream(out, "ne", e.network_event);
    if (e.has_undo_redo()) {
        out << "<ue>\n";
        // The nested call ends by setting the precision back to six, so fields with a double have
        // to be written before this point. Both pointers are followed unchecked, so has_undo_redo
        // must be true only when both are set.
        write_event(out, *e.undo_event);
        out << "\n</ue>\n";
        out << "<re>\n";
        write_event(out, *e.redo_event);
        out << "\n</re>\n";
    }
    out << "</" << short_element << ">\n";
    // Six is the stream default, not the precision found on entry; a caller that uses another one
    // has to set it again.
    out.precision(6);
    return out;
}

std::istream& read_event(std::istream& in, event& e) {
    return read_event_at(in, e, 0);
}

void event_v2_read_body(xml_tag_reader& reader, event& e, const std::string& element_name, int depth) {
    std::istream& in = reader.stream();
    if (!in) return;
    const std::streampos start = in.tellg();
    const std::string tag = reader.read_tag();
    if (tag != element_name) {
        if (!in.fail() && start != std::streampos(-1)) in.seekg(start);
        return;
    }
    event_v2_handler_map(reader, e, depth);
    reader.read_element();
    // The closing tag of the element.
    reader.skip_tag();
}

// The handlers keep references to reader and e, so both must stay alive until read_element has run
// them. A tag absent from the text runs no handler and leaves its field alone.
void event_v2_handler_map(xml_tag_reader& reader, event& e, int depth) {
    add_guarded_int_handler(reader, "type", e.type);
    add_guarded_int_handler(reader, "ms", e.mouse_state);
    reader.add_int_handler("id", e.id)
        .add_int_handler("c_id", e.caller_id)
        .add_int_handler("v_type", e.value_type)
        .add_int_handler("i", e.i_value)
        .add_int_handler("et", e.event_type)
        .add_double_handler("d", e.d_value)
        .add_double_handler("ad", e.a_data)
        .add_double_handler("bd", e.b_data)
        .add_double_handler("cd", e.c_data)
        .add_double_handler("dd", e.d_data)
        .add_bool_handler("b", e.b_value)
        .add_bool_handler("eet", e.external_trigger)
        .add_bool_handler("ct", e.cue_trigger)
        .add_bool_handler("nru", e.need_remote_update)
        .add_bool_handler("ne", e.network_event)
        .add_list_handler("lv", e.l_value)
        .add_list_handler("lvid", e.l_value_ids);
    add_framed_string_handler(reader, "s_id", e.string_id);
    add_framed_string_handler(reader, "cs_id", e.caller_string_id);
    add_framed_string_handler(reader, "s", e.s_value);
    add_framed_string_handler(reader, "sd", e.s_data);
    add_framed_string_handler(reader, "en", e.event_name);
    reader.add_handler("kms", [&reader, &e] { read_key_modifiers_state(reader.stream(), e.key_modifiers_state); });
    // Beyond the depth limit "ue" and "re" have no handler: the reader skips
    // them whole.
    if (depth + 1 <= max_event_depth) {
        // "re" is also the tag of the remote-event flag, whose content is no
        // event element: it leaves a default redo event and the flag unread.
        reader.add_handler("ue", [&reader, &e, depth] {
            // A new event replaces one from an earlier element with this tag, so the last one
            // counts. Passing depth plus one keeps the nesting limit counting from parent to
            // child.
            e.undo_event = std::make_unique<event>();
            read_event_at(reader.stream(), *e.undo_event, depth + 1);
        });
        reader.add_handler("re", [&reader, &e, depth] {
            e.redo_event = std::make_unique<event>();
            read_event_at(reader.stream(), *e.redo_event, depth + 1);
        });
    }
}

}  // namespace kesh::kglui
