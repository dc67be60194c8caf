/*
 * Pins down how toolkit events are copied, assigned and turned into text and back. Most tests
 * build an event, write it into a string stream, read it into another event, and compare the two
 * with the event's own equality or with exact text. Two text forms are read: the short one, which
 * is also what the writer produces, and a long one with spelled-out tags. Because the expected
 * strings fix the layout byte by byte, a change to tags, order or line breaks in the writer shows
 * up here. Undo and redo sub-events nest inside an event, so ownership, framing and nesting depth
 * are tested as well.
 */
#include "kesh/gl/ui/kglui/event.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

#include "kesh/gl/ui/kglui/kglui_interface.h"  // internal_event
#include "kesh/xml_utils.h"
#include "support/log_capture.h"

namespace kesh::kglui {
namespace {

std::string text_of(const event& e) {
    std::ostringstream out;
    write_event(out, e);
    return out.str();
}

// The stream state is not reported, so a failed read is seen only as fields left at their
// defaults; tests that care about failure call read_event on a stream of their own.
event read_back(const std::string& text) {
    std::istringstream in(text);
    event e;
    read_event(in, e);
    return e;
}

// An event with every field away from its default.
event filled_event(int seed) {
    // The seed shifts the numbers and names so that events with different seeds compare unequal:
    // seed 0 gives type 7, id 100 and d_value 2.5. The double argument selects value type 1, and
    // i_value is then set separately. remote_event and the two sub-events are not set here; tests
    // that need them add them.
    event e(7 + seed, 100 + seed, 2.5 + seed);
    e.event_type = event_kind::value_changed;
    e.event_name = "name " + std::to_string(seed);
    e.string_id = "sid" + std::to_string(seed);
    e.caller_id = 55 + seed;
    e.caller_string_id = "caller";
    e.i_value = -3 - seed;
    e.b_value = true;
    e.s_value = "value\nwith two lines";
    e.l_value = {3, -1, 4};
    e.l_value_ids = {10, 20};
    e.external_trigger = true;
    e.cue_trigger = true;
    e.need_remote_update = true;
    e.a_data = 1.0 / 3.0;
    e.b_data = 0.1;
    e.c_data = -1e-300;
    e.d_data = 1234567.25;
    e.s_data = "a|b|c";
    e.mouse_state = 3;
    e.key_modifiers_state = {true, false, true};
    e.network_event = true;
    return e;
}

// Chain length through undo events.
int undo_depth(const event& e) {
    // The event passed in is not counted and redo branches are ignored, so an event without an
    // undo event has depth 0.
    int depth = 0;
    for (const event* p = e.undo_event.get(); p != nullptr; p = p->undo_event.get()) ++depth;
    return depth;
}

TEST(event, constructors_and_defaults) {
    const event d;
    EXPECT_EQ(d.type, 0);
    EXPECT_EQ(d.event_type, event_kind::none);
    EXPECT_EQ(d.id, -1);
    EXPECT_EQ(d.caller_id, -1);
    EXPECT_EQ(d.value_type, 0);
    EXPECT_EQ(d.a_data, -1.0);
    EXPECT_EQ(d.d_data, -1.0);
    EXPECT_EQ(d.mouse_state, -1);
    EXPECT_EQ(d.undo_event, nullptr);
    EXPECT_EQ(d.redo_event, nullptr);

    // The type of the third argument picks the constructor. An int gives value type 2 and fills
    // both i_value and d_value; the double below gives value type 1 and leaves i_value at 0.
    const event by_int(3, 42, 7);
    EXPECT_EQ(by_int.value_type, 2);
    EXPECT_EQ(by_int.i_value, 7);
    EXPECT_EQ(by_int.d_value, 7.0);
    EXPECT_EQ(by_int.event_type, event_kind::none);

    const event by_double(3, 42, 0.75);
    EXPECT_EQ(by_double.value_type, 1);
    EXPECT_EQ(by_double.d_value, 0.75);
    EXPECT_EQ(by_double.i_value, 0);
    EXPECT_EQ(invalid_id, -999999999);
}

TEST(event, copies_are_deep) {
    event original = filled_event(0);
    original.set_undo_redo(filled_event(1), filled_event(2));
    // A second level of sub-events is needed to tell a deep copy from one that duplicates only the
    // direct children and shares the grandchildren.
    original.undo_event->set_undo_redo(filled_event(3), filled_event(4));

    event copy(original);
    EXPECT_EQ(copy, original);
    ASSERT_NE(copy.undo_event, nullptr);
    EXPECT_NE(copy.undo_event.get(), original.undo_event.get());
    EXPECT_NE(copy.undo_event->redo_event.get(), original.undo_event->redo_event.get());

    // Changing a grandchild of the original must make the two unequal, which also proves that
    // equality descends into sub-events rather than comparing pointers.
    original.undo_event->redo_event->s_value = "changed";
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy.undo_event->redo_event->s_value, filled_event(4).s_value);

    event assigned;
    assigned = copy;
    EXPECT_EQ(assigned, copy);
    EXPECT_NE(assigned.redo_event.get(), copy.redo_event.get());
}

// Assigning an event itself or one of its own sub-events must not read what
// the assignment releases (checked by AddressSanitizer).
TEST(event, assignment_from_itself_and_its_sub_events) {
    event e = filled_event(0);
    e.set_undo_redo(filled_event(1), filled_event(2));
    e.undo_event->set_undo_redo(filled_event(3), filled_event(4));
    const event before = e;

    event& self = e;
    e = self;
    EXPECT_EQ(e, before);
    e = std::move(self);
    EXPECT_EQ(e, before);

    // The source is owned by the target: replacing e's undo event destroys the very object being
    // read, so its content has to be taken out first. The result is event 1 with its own children
    // 3 and 4, not the old children of e.
    e = *e.undo_event;
    event expected = filled_event(1);
    expected.set_undo_redo(filled_event(3), filled_event(4));
    EXPECT_EQ(e, expected);

    // After the previous step the redo event is event 4, which has no sub-events, so e must end up
    // without any. Here the moved-from object is itself released by the assignment.
    e = std::move(*e.redo_event);
    EXPECT_EQ(e, filled_event(4));

    event f = before;
    // Both arguments are the event's current children, crossed over. Storing the first must not
    // destroy the second before it is read; the result has event 2 as undo and event 1 as redo.
    f.set_undo_redo(*f.redo_event, *f.undo_event);
    ASSERT_TRUE(f.has_undo_redo());
    EXPECT_EQ(*f.undo_event, *before.redo_event);
    EXPECT_EQ(*f.redo_event, *before.undo_event);

    event h = before;
    h.swap(h);
    EXPECT_EQ(h, before);
}

TEST(event_text, default_event_exact_text) {
    // Each value sits on a line of its own, so an empty string leaves a blank line. The modifier
    // keys bring their own tag pair and final newline, hence the doubled kms tag and the blank
    // line before the outer closing one. Empty lists and absent sub-events leave no trace.
    const std::string expected =
        "<kglui_event_v2>\n"
        "<type>\n0\n</type>\n"
        "<id>\n-1\n</id>\n"
        "<s_id>\n\n</s_id>\n"
        "<c_id>\n-1\n</c_id>\n"
        "<cs_id>\n\n</cs_id>\n"
        "<v_type>\n0\n</v_type>\n"
        "<d>\n0\n</d>\n"
        "<i>\n0\n</i>\n"
        "<b>\n0\n</b>\n"
        "<s>\n\n</s>\n"
        "<eet>\n0\n</eet>\n"
        "<ct>\n0\n</ct>\n"
        "<re>\n0\n</re>\n"
        "<nru>\n0\n</nru>\n"
        "<ad>\n-1\n</ad>\n"
        "<bd>\n-1\n</bd>\n"
        "<cd>\n-1\n</cd>\n"
        "<dd>\n-1\n</dd>\n"
        "<sd>\n\n</sd>\n"
        "<et>\n-1\n</et>\n"
        "<en>\n\n</en>\n"
        "<ms>\n-1\n</ms>\n"
        "<kms>\n<kms>\n</cd> 0</ad> 0</sd> 0\n</kms>\n\n</kms>\n"
        "<ne>\n0\n</ne>\n"
        "</kglui_event_v2>\n";
    EXPECT_EQ(text_of(event()), expected);
}

TEST(event_text, lists_and_sub_events_are_framed) {
    event e;
    e.l_value = {4, -2};
    e.l_value_ids = {9};
    const std::string lists = text_of(e);
    // A list is written as one element per entry, in list order, between the string value and the
    // external trigger.
    EXPECT_NE(lists.find("</s>\n<lv>\n4\n</lv>\n<lv>\n-2\n</lv>\n<lvid>\n9\n</lvid>\n<eet>"), std::string::npos);

    e.set_undo_redo(event(1, 2, 3), event(4, 5, 6));
    const std::string nested = text_of(e);
    const std::string undo_text = text_of(event(1, 2, 3));
    const std::string redo_text = text_of(event(4, 5, 6));
    // The text of a sub-event already ends in a newline and the framing adds another, so a blank
    // line precedes each closing ue and re tag.
    EXPECT_NE(nested.find("</ne>\n<ue>\n" + undo_text + "\n</ue>\n<re>\n" + redo_text + "\n</re>\n</kglui_event_v2>\n"),
              std::string::npos);

    // Only one sub-event: neither is written.
    event half;
    half.undo_event = std::make_unique<event>();
    EXPECT_EQ(text_of(half).find("<ue>"), std::string::npos);
}

TEST(event_text, double_precision_while_writing) {
    event e;
    e.d_value = 0.1;
    e.a_data = 1234567.25;
    e.b_data = 1.0 / 3.0;
    e.c_data = -1.0;
    std::ostringstream out;
    // The caller's precision must not reach the numbers: with 3 digits 1234567.25 would come out
    // as 1.23e+06. Afterwards the stream is at 6, the standard default, and not back at 3, so a
    // caller that needs its own precision has to set it again.
    out.precision(3);
    write_event(out, e);
    const std::string text = out.str();
    EXPECT_NE(text.find("<d>\n0.1\n</d>"), std::string::npos);
    EXPECT_NE(text.find("<ad>\n1234567.25\n</ad>"), std::string::npos);
    EXPECT_NE(text.find("<bd>\n0.3333333333333333\n</bd>"), std::string::npos);
    EXPECT_NE(text.find("<cd>\n-1\n</cd>"), std::string::npos);
    EXPECT_EQ(out.precision(), 6);

    const event back = read_back(text);
    EXPECT_EQ(back.a_data, 1234567.25);
    EXPECT_EQ(back.d_value, 0.1);
    EXPECT_EQ(back.b_data, 0.3333333333333333);
}

TEST(event_text, strings_escape_and_read_back) {
    // The raw text already contains an entity, so the ampersand must be escaped too or it would
    // read back as a plain less-than sign. Newlines become character references, which keeps the
    // two trailing ones distinct from the newline that frames the value. The greater-than sign
    // stays as it is.
    const std::string raw = std::string("a<b&c\n") + "d>e &lt; \n\n";
    const std::string escaped = "a&lt;b&amp;c&#xA;d>e &amp;lt; &#xA;&#xA;";
    const struct {
        const char* tag;
        std::string event::*field;
    } cases[] = {
        {"s_id", &event::string_id}, {"cs_id", &event::caller_string_id}, {"s", &event::s_value},
        {"sd", &event::s_data},      {"en", &event::event_name},
    };
    for (const auto& c : cases) {
        event e;
        e.*c.field = raw;
        const std::string text = text_of(e);
        EXPECT_NE(text.find(std::string("<") + c.tag + ">\n" + escaped + "\n</" + c.tag + ">\n"), std::string::npos)
            << c.tag;
        EXPECT_EQ(read_back(text).*c.field, raw) << c.tag;
    }
}

TEST(event_text, round_trip_without_sub_events) {
    const event e = filled_event(0);
    const event back = read_back(text_of(e));
    EXPECT_EQ(back.undo_event, nullptr);
    // The remote-event child carries the tag of the redo event.
    ASSERT_NE(back.redo_event, nullptr);
    // The flag is written as 0 inside the re tag. The reader creates a redo event for that tag,
    // but 0 does not begin an event element, so the new event keeps its defaults.
    EXPECT_EQ(*back.redo_event, event());

    event expected = e;
    expected.redo_event = std::make_unique<event>();
    EXPECT_EQ(back, expected);
}

TEST(event_text, round_trip_with_sub_events) {
    event e = filled_event(0);
    e.remote_event = true;
    event undo = filled_event(1);
    undo.set_undo_redo(filled_event(3), filled_event(4));
    e.set_undo_redo(undo, filled_event(2));

    const event back = read_back(text_of(e));
    ASSERT_TRUE(back.has_undo_redo());
    EXPECT_FALSE(back.remote_event);  // read by the redo handler, whatever was written

    event expected = e;
    expected.remote_event = false;
    // A sub-event written without sub-events of its own reads back with a
    // default redo event (see round_trip_without_sub_events).
    expected.redo_event->redo_event = std::make_unique<event>();
    // Events 2, 3 and 4 are written without children and each gains a default redo event; event 1
    // has a real pair, and its real redo event, written after the flag, is the one that stays.
    expected.undo_event->undo_event->redo_event = std::make_unique<event>();
    expected.undo_event->redo_event->redo_event = std::make_unique<event>();
    EXPECT_EQ(back, expected);
    EXPECT_EQ(text_of(back), text_of(expected));
}

TEST(event_text, elements_read_one_after_another) {
    std::stringstream stream;
    write_event(stream, event(1, 11, 1));
    write_event(stream, event(2, 22, 2.5));
    // Each read must stop right behind its own closing tag; reading further would swallow the
    // start of the next event or this marker.
    stream << "<other>\n";
    event first;
    event second;
    read_event(stream, first);
    read_event(stream, second);
    EXPECT_EQ(first.id, 11);
    EXPECT_EQ(second.id, 22);
    EXPECT_EQ(second.d_value, 2.5);
    std::string rest;
    stream >> rest;
    EXPECT_EQ(rest, "<other>");
}

TEST(event_text, foreign_first_token_leaves_stream_and_event) {
    const char* texts[] = {
        "hello <kglui_event_v2>",
        "<kglui_event_v3>\n",
        "<kglui_event>x",  // a token that only begins like the element
        "</kglui_event_v2>\n",
        "<kms>\n</kms>\n",
        "  \n 12",
    };
    for (const char* text : texts) {
        // Consuming a first word moves the start away from position 0, so a reader that merely
        // rewinds to the beginning would be caught.
        std::istringstream in(std::string("xx ") + text);
        std::string skip;
        in >> skip;
        const std::streampos before = in.tellg();
        event e = filled_event(5);
        read_event(in, e);
        // Some of these texts end with their first token, and reading it sets the end-of-file
        // flag. The reader has to clear that and go back to before any skipped whitespace, so that
        // the caller can try another reader on the same input.
        EXPECT_TRUE(in.good()) << text;
        EXPECT_EQ(in.tellg(), before) << text;
        EXPECT_EQ(e, filled_event(5)) << text;
    }
    // At the end of the input the stream fails and the event stays.
    std::istringstream empty("   ");
    event e = filled_event(5);
    read_event(empty, e);
    EXPECT_TRUE(empty.fail());
    EXPECT_EQ(e, filled_event(5));
}

TEST(event_text, short_form_in_any_order_with_unknown_and_missing_children) {
    const std::string text =
        "<kglui_event_v2>\n"
        "<et>\n13\n</et>\n"
        "<unknown>\n<id>\n99\n</id>\n<deeper>\nx\n</deeper>\n</unknown>\n"
        "<lv>\n5\n</lv>\n"
        "<id>\n4\n</id>\n"
        "<lv>\n6\n</lv>\n"
        "<s>\nhi &amp; bye\n</s>\n"
        "</kglui_event_v2>\n"
        "<id>\n1000\n</id>\n";
    std::istringstream in(text);
    // Starting from a filled event shows that reading resets every field before the children are
    // applied, rather than merging into old content.
    event e = filled_event(1);
    read_event(in, e);
    EXPECT_EQ(e.event_type, event_kind::selection_changed);
    // The id 99 inside the unknown element must be skipped together with that element, and the id
    // 1000 lies behind the closing tag; only the direct child with 4 counts.
    EXPECT_EQ(e.id, 4);
    // The two lv elements are separated by an id and still append to one list in the order read.
    EXPECT_EQ(e.l_value, (std::vector<int>{5, 6}));
    EXPECT_EQ(e.s_value, "hi & bye");
    // Everything else was reset to its default.
    event expected;
    expected.event_type = event_kind::selection_changed;
    expected.id = 4;
    expected.l_value = {5, 6};
    expected.s_value = "hi & bye";
    EXPECT_EQ(e, expected);
    std::string next;
    in >> next;
    EXPECT_EQ(next, "<id>");
}

TEST(event_text, unreadable_value_ends_the_element) {
    const std::string text =
        "<kglui_event_v2>\n<id>\n8\n</id>\n<i>\nnot a number\n</i>\n<c_id>\n9\n</c_id>\n</kglui_event_v2>\n";
    std::istringstream in(text);
    event e;
    read_event(in, e);
    // The failure stays visible on the stream for the caller. What was read before the bad number
    // is kept, here id 8, while the caller id behind it is never reached and stays at -1.
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(e.id, 8);
    EXPECT_EQ(e.caller_id, -1);

    // The sender type and mouse state keep their value when none could be read.
    std::istringstream typed("<kglui_event_v2>\n<type>\nx\n</type>\n</kglui_event_v2>\n");
    event t;
    read_event(typed, t);
    EXPECT_EQ(t.type, 0);
}

TEST(event_text, long_form) {
    kesh::test::log_capture log;
    // In this form numbers share a line with their tags, and strings are taken literally up to the
    // closing tag, without entities. A list skips words that are not numbers, so 1 2 x 3 gives
    // three entries. The remote flag has a tag of its own and survives, unlike in the short form.
    // The two sub-events use different forms, which shows that either can be nested here.
    const std::string text =
        "<kglui_event>\n"
        "<kglui_type> 6 </kglui_type>\n"
        "<kglui_id> 12 </kglui_id>\n"
        "<kglui_string_id>\ntwo\nlines\n</kglui_string_id>\n"
        "<caller_id> 3 </caller_id>\n"
        "<caller_string_id>\n</caller_string_id>\n"
        "<kglui_value_type> 2 </kglui_value_type>\n"
        "<kglui_d_value> 0.5 </kglui_d_value>\n"
        "<kglui_i_value> -4 </kglui_i_value>\n"
        "<kglui_b_value> 1 </kglui_b_value>\n"
        "<kglui_s_value>\na <b> & c\n</kglui_s_value>\n"
        "<kglui_l_value> 1 2 x 3 </kglui_l_value>\n"
        "<kglui_l_value_ids> 7 </kglui_l_value_ids>\n"
        "<kglui_external_trigger> 1 </kglui_external_trigger>\n"
        "<kglui_cue_trigger> 1 </kglui_cue_trigger>\n"
        "<kglui_remote_event> 1 </kglui_remote_event>\n"
        "<kglui_need_remote_update> 1 </kglui_need_remote_update>\n"
        "<kglui_a_data> 1.5 </kglui_a_data>\n"
        "<kglui_b_data> 2.5 </kglui_b_data>\n"
        "<kglui_c_data> 3.5 </kglui_c_data>\n"
        "<kglui_d_data> 4.5 </kglui_d_data>\n"
        "<kglui_s_data>\nextra\n</kglui_s_data>\n"
        "<kglui_event_type> 9 </kglui_event_type>\n"
        "<kglui_event_name>\nName\n</kglui_event_name>\n"
        "<kglui_mouse_state> 4 </kglui_mouse_state>\n"
        "<key_modifiers_state>\n<kms>\n</cd> 1</ad> 1</sd> 0\n</kms>\n</key_modifiers_state>\n"
        "<kglui_network_event> 1 </kglui_network_event>\n"
        "<something_else> 5 </something_else>\n"
        "<kglui_undo_event>\n<kglui_event_v2>\n<id>\n31\n</id>\n</kglui_event_v2>\n</kglui_undo_event>\n"
        "<kglui_redo_event>\n<kglui_event>\n<kglui_id> 32 </kglui_id>\n</kglui_event>\n</kglui_redo_event>\n"
        "</kglui_event>\n"
        "after";
    std::istringstream in(text);
    event e;
    read_event(in, e);

    event expected;
    expected.type = 6;
    expected.id = 12;
    expected.string_id = "two\nlines";
    expected.caller_id = 3;
    expected.value_type = 2;
    expected.d_value = 0.5;
    expected.i_value = -4;
    expected.b_value = true;
    expected.s_value = "a <b> & c";
    expected.l_value = {1, 2, 3};
    expected.l_value_ids = {7};
    expected.external_trigger = true;
    expected.cue_trigger = true;
    expected.remote_event = true;
    expected.need_remote_update = true;
    expected.a_data = 1.5;
    expected.b_data = 2.5;
    expected.c_data = 3.5;
    expected.d_data = 4.5;
    expected.s_data = "extra";
    expected.event_type = event_kind::resized;
    expected.event_name = "Name";
    expected.mouse_state = 4;
    expected.key_modifiers_state = {true, true, false};
    expected.network_event = true;
    event undo;
    undo.id = 31;
    event redo;
    redo.id = 32;
    expected.set_undo_redo(undo, redo);
    EXPECT_EQ(e, expected);
    EXPECT_EQ(log.asserts(), 0);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "after");
}

TEST(event_text, long_form_reports_missing_closing_tags) {
    const struct {
        const char* text;
        const char* report;
    } cases[] = {
        {"<kglui_event>\n<kglui_type> 3 </kglui_id>\n</kglui_event>\n", "token == \"</kglui_type>\""},
        {"<kglui_event>\n<key_modifiers_state>\n<kms>\n</kms>\n</kglui_event>\n",
         "token == \"</key_modifiers_state>\""},
        {"<kglui_event>\n<kglui_undo_event>\n<kglui_event>\n</kglui_event>\n</kglui_event>\n",
         "token == \"</kglui_undo_event>\""},
        {"<kglui_event>\n<kglui_type> 3 </kglui_type>\n", "token == \"</kglui_event>\""},
    };
    for (const auto& c : cases) {
        kesh::test::log_capture log;
        std::istringstream in(c.text);
        event e;
        read_event(in, e);
        // Exactly one report is required for the expected tag; other assertions triggered by the
        // same broken text are not counted.
        EXPECT_EQ(log.count(std::string("Assertion: ") + c.report), 1) << c.text;
        EXPECT_NE(log.count("File: kesh/gl/ui/kglui/event_impl"), 0) << c.text;
    }
    // The value before a wrong closing tag is kept.
    kesh::test::log_capture log;
    EXPECT_EQ(read_back(cases[0].text).type, 3);
}

// Each enclosing event carries an id before and after its sub-event, and the later one wins. The
// later ids count outwards: with 2 levels the innermost event has 7, the one around it 0 and the
// outermost 1. A reader that loses its place after a sub-event therefore ends up with wrong ids.
std::string nested_short_text(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<kglui_event_v2>\n<id>\n7\n</id>\n<ue>\n";
    text += "<kglui_event_v2>\n<id>\n7\n</id>\n</kglui_event_v2>\n";
    for (int i = 0; i < levels; ++i) text += "</ue>\n<id>\n" + std::to_string(i) + "\n</id>\n</kglui_event_v2>\n";
    return text;
}

std::string nested_long_text(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<kglui_event>\n<kglui_id> 7 </kglui_id>\n<kglui_undo_event>\n";
    text += "<kglui_event>\n<kglui_id> 7 </kglui_id>\n</kglui_event>\n";
    for (int i = 0; i < levels; ++i)
        text += "</kglui_undo_event>\n<kglui_id> " + std::to_string(i) + " </kglui_id>\n</kglui_event>\n";
    return text;
}

// Sub-events deeper than the tag reader's depth limit stay absent; their
// text is skipped without touching the events around it.
TEST(event_text, nesting_stops_at_the_depth_limit) {
    const int limit = xml_tag_reader::max_depth;
    for (const bool long_form : {false, true}) {
        // The counts cover a shallow chain, the last depth that is kept in full, the first that is
        // cut, and one deep enough to show that skipping does not depend on the limit being only
        // just exceeded.
        for (const int levels : {3, limit, limit + 1, 5000}) {
            kesh::test::log_capture log;
            const std::string text = (long_form ? nested_long_text(levels) : nested_short_text(levels)) + "tail";
            std::istringstream in(text);
            event e;
            read_event(in, e);
            EXPECT_EQ(undo_depth(e), std::min(levels, limit)) << long_form << " " << levels;
            // The outermost event's own id comes last in its element.
            EXPECT_EQ(e.id, levels - 1) << long_form << " " << levels;
            // Ids fall by one per step inwards. With 3 levels the outermost event has 2 and the
            // loop expects 1, then 0. It stops before the deepest event kept, which in an uncut
            // chain has the id 7 and does not fit the sequence.
            int expected_id = levels - 2;
            for (const event* p = e.undo_event.get(); p != nullptr && p->undo_event; p = p->undo_event.get())
                EXPECT_EQ(p->id, expected_id--);
            std::string rest;
            in >> rest;
            EXPECT_EQ(rest, "tail") << long_form << " " << levels;
            EXPECT_EQ(log.asserts(), 0) << long_form << " " << levels;
        }
    }
}

TEST(event, internal_event_holds_a_copy_and_a_callback) {
    int calls = 0;
    internal_event entry{event(1, 2, 3), [&calls](const event& e) { calls += e.i_value; }, item_handle(), false};
    const internal_event copy = entry;
    // Changing the original after the copy separates the two: the copied callback adds 3 from its
    // own event, where a shared event would add 100. The callback captures the counter by
    // reference, so its copy still reaches it.
    entry.evt.i_value = 100;
    copy.callback(copy.evt);
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace kesh::kglui
