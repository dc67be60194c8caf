/*
 * Pins the text form of monitoring records, filter groups, table columns and the stored state,
 * mostly by writing a value, comparing the text with literals, reading it back and comparing the
 * result. Small builders supply records whose values and changed flags are known, and the tests
 * start from cleared flags wherever they must show which fields a read or a merge touched.
 * Malformed, oversized and cut input goes through the same readers, with the failed checks taken
 * either from a log capture or from a read_reports object that the caller passes in. Tests that
 * expect logging create their own capture before the first read, because log counts are compared
 * exactly.
 */
#include "kesh/io/trk/merrow_monitoring_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kesh/timing/clocks.h"
#include "monitoring_log_capture.h"

namespace kesh::trk {
namespace {

using test::monitoring_log_capture;

// Text of a default-constructed record, used both as what the writer must give and as input for
// the reader. The camera count goes in cmd_nr and the moving light count in ml_c. The empty group
// name still takes a line of its own between its tags, and receive_time has no element at all.
const char* const full_default_record =
    "<cmd>\n"
    "<cmd_ci>\n-1\n</cmd_ci>\n"
    "<cmd_ud>\nLabel\n</cmd_ud>\n"
    "<cmd_nr>\n0\n</cmd_nr>\n"
    "<ml_c>\n0\n</ml_c>\n"
    "<cmd_mr>\n0\n</cmd_mr>\n"
    "<cmd_v>\n0\n</cmd_v>\n"
    "<cmd_lts>\n20000\n</cmd_lts>\n"
    "<cmd_fgn>\n\n</cmd_fgn>\n"
    "<cmd_kfs>\n0\n</cmd_kfs>\n"
    "<cmd_kfe>\n0\n</cmd_kfe>\n"
    "<cmd_kfl>\n0\n</cmd_kfl>\n"
    "</cmd>\n";

// Gives default values with each flag off. Assigning a one-element brace afterwards, as in d.id =
// {id}, turns that field's flag on again, while {value, false} sets the value and keeps the flag
// off. The tests rely on this difference to choose which fields are written or merged.
strell_monitoring_data cleared() {
    strell_monitoring_data d;
    d.set_all_changed(false);
    return d;
}

// The fields set here get values unlike their defaults, so a field lost on the way shows up in a
// comparison. The two counts differ as well (4 and 7), so swapping them is noticed. The doubles
// need at most six significant digits and therefore survive the text form exactly. receive_time is
// left alone, and tests that compare a record read back have to set it to {0, false} in the
// expected one.
strell_monitoring_data sample_device(int id) {
    strell_monitoring_data d;
    d.id = {id};
    d.user_data = {"Unit " + std::to_string(id) + " on stage"};
    d.moving_light_count = {4};
    d.camera_count = {7};
    d.residual = {0.00125};
    d.signal_strength = {0.875};
    d.filter_group_name = {"Front truss"};
    d.smoothness = {0.5};
    d.extrapolation = {0.02};
    d.longevity = {1500};
    d.last_seen = {12};
    return d;
}

// Elements are put one after another in the order of the records, with nothing between them,
// because append_device_element adds to the string it is given.
std::string datagram_of(const std::vector<strell_monitoring_data>& records) {
    std::string s;
    for (const auto& r : records) append_device_element(s, r);
    return s;
}

// ---------------------------------------------------------------------------

TEST(changed_value, assign_sets_the_flag_only_for_a_different_value) {
    // The flag starts out false, so a true seen later can only come from assign. The return value
    // tells the same thing as the flag: whether the stored value was replaced.
    changed_value<int> v{5, false};
    EXPECT_FALSE(v.assign(5));
    EXPECT_FALSE(v.changed);
    EXPECT_TRUE(v.assign(6));
    EXPECT_TRUE(v.changed);
    EXPECT_EQ(v.value, 6);

    changed_value<std::string> s{"Label", false};
    EXPECT_FALSE(s.assign("Label"));
    EXPECT_TRUE(s.assign("Other"));
    EXPECT_TRUE(s.changed);

    // A plain inequality is true as soon as one side is NaN, so an assign built on it would fail
    // both checks below. A NaN has to be refused as the new value and also left in place as the
    // old one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    changed_value<double> d{0.8, false};
    EXPECT_FALSE(d.assign(nan));  // a NaN does not replace
    EXPECT_EQ(d.value, 0.8);
    changed_value<double> n{nan, false};
    EXPECT_FALSE(n.assign(1.0));  // and is not replaced
    EXPECT_TRUE(std::isnan(n.value));
    EXPECT_FALSE(n.changed);
}

TEST(strell_monitoring_data, merge_applies_exactly_the_flagged_fields) {
    strell_monitoring_data stored = sample_device(3);
    stored.signal_strength = {0.8, false};
    stored.residual = {0.5, false};
    // Cleared after the fields are set, since the one-element assignments in sample_device turn
    // flags on. Flags seen after the merge are then the work of the merge.
    stored.set_all_changed(false);

    strell_monitoring_data incoming = cleared();
    incoming.signal_strength = {0.0, true};  // a flagged zero is applied
    incoming.residual = {9.0, false};        // an unflagged field is not
    // receive_time has no element in the text, yet it takes part in a merge like the other fields.
    // The incoming id is unflagged and still holds its default of -1, which is why the stored id
    // must remain 3.
    incoming.receive_time = {1234, true};
    stored.merge_changed(incoming);

    EXPECT_EQ(stored.signal_strength.value, 0.0);
    EXPECT_TRUE(stored.signal_strength.changed);
    EXPECT_EQ(stored.residual.value, 0.5);
    EXPECT_FALSE(stored.residual.changed);
    EXPECT_EQ(stored.receive_time.value, 1234);
    EXPECT_EQ(stored.id.value, 3);
    EXPECT_FALSE(stored.user_data.changed);

    // A flagged value equal to the stored one leaves the stored flag clear.
    strell_monitoring_data same = cleared();
    // 7 is the camera count that sample_device gave the stored record, so nothing changes and a
    // display that watches the flags has nothing to update.
    same.camera_count = {7, true};
    stored.merge_changed(same);
    EXPECT_FALSE(stored.camera_count.changed);
}

// ---------------------------------------------------------------------------
// Writer

TEST(record_writer, writes_the_exact_element_text) {
    strell_monitoring_data id_only = cleared();
    // The id's flag is off on purpose: a record without its id could not be matched to a device,
    // so the writer puts the id in whatever its flag says.
    id_only.id = {42, false};
    std::ostringstream a;
    a << id_only;
    EXPECT_EQ(a.str(), "<cmd>\n<cmd_ci>\n42\n</cmd_ci>\n</cmd>\n");

    std::ostringstream b;
    b << strell_monitoring_data();
    EXPECT_EQ(b.str(), full_default_record);

    std::string element;
    // The wrapper adds a blank line between "</cmd>" and "</mmi_cmd>". append_device_element and
    // the general write_tag must give the same bytes, so a change to the layout of one needs the
    // same change in the other.
    append_device_element(element, id_only);
    EXPECT_EQ(element, "<mmi_cmd>\n<cmd>\n<cmd_ci>\n42\n</cmd_ci>\n</cmd>\n\n</mmi_cmd>\n");
    EXPECT_EQ(write_tag(TAG_MMI_DEVICES, id_only), element);
}

// The 280 bytes are made up of 35 for the wrapper, the record tags and the blank line, and 245 for
// the eleven fields. With the id 1000 the cmd_ci field takes 24 bytes: 9 for the opening line, 5
// for the value line and 10 for the closing line. A longer tag or default value changes the total
// and with it how many elements fit a datagram.
TEST(record_writer, full_default_element_is_280_bytes_and_doubles_use_six_digits) {
    strell_monitoring_data d;
    d.id = {1000};
    std::string element;
    append_device_element(element, d);
    EXPECT_EQ(element.size(), 280u);  // five of them fill a 1400-byte datagram

    // Only the flagged doubles are of interest here. 1234567 has seven digits and is rounded to
    // 1.23457e+06, while 0.00001 turns to exponent form as 1e-05.
    strell_monitoring_data r = cleared();
    r.id = {1};
    r.residual = {1234567.0};
    r.signal_strength = {0.00001};
    r.smoothness = {std::numeric_limits<double>::infinity()};
    std::ostringstream os;
    os << r;
    EXPECT_NE(os.str().find("<cmd_mr>\n1.23457e+06\n"), std::string::npos);
    EXPECT_NE(os.str().find("<cmd_v>\n1e-05\n"), std::string::npos);
    EXPECT_NE(os.str().find("<cmd_kfs>\n0\n"), std::string::npos);  // never a token the reader fails on
}

// Builds the expected text independently of the writer, from tags and values, and compares it with
// append_record and append_device_element. The order of the parts in the expected string is the
// order the writer has to keep.
TEST(record_writer, every_field_is_written_as_its_element_in_the_record_order) {
    // The text each field should give, put together from its parts: ints in
    // decimal, doubles as "%.6g" (0 for what is not finite), texts as one line.
    const auto tag = [](const std::string& name, const std::string& value) {
        return "<" + name + ">\n" + value + "\n</" + name + ">\n";
    };
    // Same rule as the writer: six significant digits, and 0 for NaN and the infinities. So 1e300
    // gives 1e+300, -1234567.0 gives -1.23457e+06, and negative zero, being finite, keeps its sign
    // as -0.
    const auto g6 = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6g", std::isfinite(v) ? v : 0.0);
        return std::string(buf);
    };
    struct values {
        int id, cameras, lights;
        double residual, signal;
        std::int64_t seen;
        std::string label, group;
        double smoothness, extrapolation, longevity;
    };
    // The first row holds zeros and empty texts, the second the lower limits and line breaks
    // inside a label, the third the upper 64-bit limit, a long label and doubles that are not
    // finite. In the second row the label must come out as "a b c", and in the third the group
    // name, a lone line feed, as one blank.
    const std::vector<values> cases = {
        {0, 0, 0, 0.0, 0.0, 0, "", "", 0.0, 0.0, 0.0},
        {INT_MIN, INT_MAX, -1, -0.0, 1e-300, std::numeric_limits<std::int64_t>::min(), "a\rb\nc", "Stage", 1e300,
         -1234567.0, 0.1},
        {123456, 7, 3, 0.0125, 0.999999, std::numeric_limits<std::int64_t>::max(), std::string(300, 'x'), "\n",
         std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(), 1000.0},
    };
    for (const values& v : cases) {
        strell_monitoring_data d;  // every flag set
        d.id = {v.id};
        d.camera_count = {v.cameras};
        d.moving_light_count = {v.lights};
        d.residual = {v.residual};
        d.signal_strength = {v.signal};
        d.last_seen = {v.seen};
        d.user_data = {v.label};
        d.filter_group_name = {v.group};
        d.smoothness = {v.smoothness};
        d.extrapolation = {v.extrapolation};
        d.longevity = {v.longevity};
        // Each carriage return and each line feed becomes one blank, so the length of the text
        // stays the same and a CR LF pair turns into two blanks.
        auto line = [](std::string t) {
            std::replace(t.begin(), t.end(), '\n', ' ');
            std::replace(t.begin(), t.end(), '\r', ' ');
            return t;
        };
        const std::string expected = "<cmd>\n" + tag("cmd_ci", std::to_string(v.id)) + tag("cmd_ud", line(v.label)) +
                                     tag("cmd_nr", std::to_string(v.cameras)) + tag("ml_c", std::to_string(v.lights)) +
                                     tag("cmd_mr", g6(v.residual)) + tag("cmd_v", g6(v.signal)) +
                                     tag("cmd_lts", std::to_string(v.seen)) + tag("cmd_fgn", line(v.group)) +
                                     tag("cmd_kfs", g6(v.smoothness)) + tag("cmd_kfe", g6(v.extrapolation)) +
                                     tag("cmd_kfl", g6(v.longevity)) + "</cmd>\n";
        // The text already in the string must survive, because callers build a datagram by
        // appending one element after another to the same string.
        std::string record = "kept ";
        append_record(record, d);
        EXPECT_EQ(record, "kept " + expected) << v.id;
        std::string element;
        append_device_element(element, d);
        EXPECT_EQ(element, "<mmi_cmd>\n" + expected + "\n</mmi_cmd>\n") << v.id;
        // Only the flagged fields, the id always.
        d.set_all_changed(false);
        // A 64-bit number and a text are switched on again, two fields that do not stand first in
        // the record, so the writer must skip the unflagged ones before them and after them.
        d.last_seen.changed = true;
        d.filter_group_name.changed = true;
        // Needed because append_device_element adds to what is there, and the full element from
        // the check above would otherwise stay in front.
        element.clear();
        append_device_element(element, d);
        EXPECT_EQ(element, "<mmi_cmd>\n<cmd>\n" + tag("cmd_ci", std::to_string(v.id)) +
                               tag("cmd_lts", std::to_string(v.seen)) + tag("cmd_fgn", line(v.group)) +
                               "</cmd>\n\n</mmi_cmd>\n")
            << v.id;
    }
}

TEST(record_writer, line_breaks_in_texts_cannot_inject_elements) {
    strell_monitoring_data d = sample_device(5);
    // The label carries a forged closing tag and a second id. The reader takes a text as one line,
    // so once the breaks are blanks the tags are plain characters of the label, and the record
    // keeps the id 5. The two blanks before the x come from the CR LF pair.
    d.user_data = {"evil\n</cmd_ud>\n<cmd_ci>\n99\n</cmd_ci>\n<cmd_ud>\r\nx"};
    std::string text;
    append_device_element(text, d);

    std::vector<strell_monitoring_data> got;
    ASSERT_EQ(parse_device_datagram(text, got), 1u);
    EXPECT_EQ(got[0].id.value, 5);
    EXPECT_EQ(got[0].user_data.value, "evil </cmd_ud> <cmd_ci> 99 </cmd_ci> <cmd_ud>  x");
}

TEST(record_writer, texts_are_kept_whole_up_to_what_one_datagram_carries) {
    // Longer than a packed datagram: kept whole, the element travels alone.
    strell_monitoring_data d = sample_device(3);
    // Both texts are far beyond the 1400 bytes of a packed datagram, and neither the writer nor
    // the reader may shorten them for that reason.
    d.user_data = {std::string(5000, 'L')};
    d.filter_group_name = {std::string(3000, 'G')};
    std::string element;
    append_device_element(element, d);
    EXPECT_GT(element.size(), 8000u);
    std::vector<strell_monitoring_data> got;
    ASSERT_EQ(parse_device_datagram(element, got), 1u);
    EXPECT_EQ(got[0].user_data.value, d.user_data.value);
    EXPECT_EQ(got[0].filter_group_name.value, d.filter_group_name.value);

    // Beyond what a datagram can carry: bounded when read and when written.
    const std::string huge(max_datagram_payload + 1000, 'H');
    const std::string text = "<mmi_cmd>\n<cmd>\n<cmd_ci>\n1\n</cmd_ci>\n<cmd_ud>\n" + huge +
                             "\n</cmd_ud>\n</cmd>\n\n</mmi_cmd>\n";
    ASSERT_EQ(parse_device_datagram(text, got), 1u);
    EXPECT_EQ(got[0].user_data.value, huge.substr(0, max_datagram_payload));
    EXPECT_EQ(bounded_text(huge).size(), max_datagram_payload);
    EXPECT_EQ(bounded_text(std::string(600, 'x')).size(), 600u);
}

// Each number is given its longest text, to make the part of the element around the two labels as
// large as it gets. INT_MIN takes 11 characters, the least 64-bit value 20, and -1.23456789e-100
// becomes -1.23457e-100 with 13.
TEST(record_writer, a_datagram_element_always_fits_one_datagram) {
    strell_monitoring_data d;
    d.id = {std::numeric_limits<int>::min()};
    d.moving_light_count = {std::numeric_limits<int>::min()};
    d.camera_count = {std::numeric_limits<int>::min()};
    d.last_seen = {std::numeric_limits<std::int64_t>::min()};
    for (auto* f : {&d.residual, &d.signal_strength, &d.smoothness, &d.extrapolation, &d.longevity})
        *f = {-1.23456789e-100};

    // Fits as it is: the same bytes as the stored form.
    d.user_data = {std::string(5000, 'L')};
    std::string plain;
    append_device_element(plain, d);
    // The prefix shows that the element is appended. A false return means that nothing had to be
    // shortened, and true, in the loop below, that a text was cut to fit.
    std::string sent = "prefix";
    EXPECT_FALSE(append_datagram_element(sent, d));
    EXPECT_EQ(sent, "prefix" + plain);

    // Both texts at their longest: the label gives way first, then the group.
    for (std::size_t group : {std::size_t{10}, max_text_length}) {
        // The loop runs once with a short group name and once with one at the limit. With 10 bytes
        // of group name only the label is cut. With the long one the label is emptied first and
        // then the group is cut as well. The element ends exactly at the limit both times, so no
        // byte that could carry text is given away.
        d.user_data = {std::string(max_text_length, 'L')};
        d.filter_group_name = {std::string(group, 'G')};
        sent.clear();
        EXPECT_TRUE(append_datagram_element(sent, d));
        EXPECT_EQ(sent.size(), max_datagram_payload) << group;
        std::vector<strell_monitoring_data> got;
        ASSERT_EQ(parse_device_datagram(sent, got), 1u);
        // plain holds a label of 5000 bytes and an empty group name, and is 5377 bytes long, so
        // 377 bytes remain for tags and numbers. What the two texts keep between them is the
        // payload limit less those 377.
        const std::size_t overhead = plain.size() - 5000;  // the element around two empty texts
        EXPECT_EQ(got[0].filter_group_name.value.size() + got[0].user_data.value.size(),
                  max_datagram_payload - overhead)
            << group;
        if (group == 10) {
            EXPECT_EQ(got[0].filter_group_name.value, std::string(10, 'G'));
        } else {
            EXPECT_TRUE(got[0].user_data.value.empty());
        }
    }
}

// ---------------------------------------------------------------------------
// Reader

TEST(record_reader, round_trip_marks_every_field_read) {
    const strell_monitoring_data original = sample_device(17);
    std::ostringstream os;
    os << original;

    // Starts with cleared flags, so the flags found set afterwards were set by the reader. That
    // matters because merge_changed applies flagged fields only, and a field read but not flagged
    // would be lost there.
    strell_monitoring_data back = cleared();
    std::istringstream is(os.str());
    is >> back;
    EXPECT_FALSE(is.fail());
    strell_monitoring_data expected = original;
    expected.receive_time = {0, false};  // never written
    EXPECT_EQ(back, expected);

    // Defaults are marked as well, so that a merge applies them.
    strell_monitoring_data defaults_back = cleared();
    // The values in this text equal those back already holds, so only the flags tell whether the
    // reader took them. Were they left unflagged, a device resetting a field to its default would
    // not reach the stored record.
    std::istringstream is2(full_default_record);
    is2 >> defaults_back;
    strell_monitoring_data all;
    all.receive_time.changed = false;
    EXPECT_EQ(defaults_back, all);
}

TEST(record_reader, fields_in_another_order_and_texts_with_blanks) {
    // The fields are found by their tags and not by their place, and even the id may come last.
    // Texts are taken as a whole line, which keeps the blanks before and after the label.
    std::string text =
        "<cmd>\n<cmd_kfl>\n1500\n</cmd_kfl>\n<cmd_fgn>\nFront truss\n</cmd_fgn>\n<cmd_lts>\n12\n</cmd_lts>\n"
        "<cmd_v>\n0.875\n</cmd_v>\n<cmd_mr>\n0.00125\n</cmd_mr>\n<ml_c>\n4\n</ml_c>\n<cmd_nr>\n7\n</cmd_nr>\n"
        "<cmd_ud>\n  Unit 17 on stage \n</cmd_ud>\n<cmd_kfs>\n0.5\n</cmd_kfs>\n<cmd_kfe>\n0.02\n</cmd_kfe>\n"
        "<cmd_ci>\n17\n</cmd_ci>\n</cmd>\n";
    strell_monitoring_data back = cleared();
    std::istringstream is(text);
    is >> back;
    strell_monitoring_data expected = sample_device(17);
    expected.user_data = {"  Unit 17 on stage "};
    expected.receive_time = {0, false};
    EXPECT_EQ(back, expected);

    // An empty text is written as an empty line, and the reader has to take that line as the
    // value. If it skipped blank lines, the closing tag would become the label.
    strell_monitoring_data empty_label = cleared();
    empty_label.id = {1};
    empty_label.user_data = {""};
    std::ostringstream os;
    os << empty_label;
    EXPECT_NE(os.str().find("<cmd_ud>\n\n</cmd_ud>\n"), std::string::npos);
    strell_monitoring_data r = cleared();
    // Filled with an unflagged text, so that an empty label that was really read can be told from
    // one that was simply left alone.
    r.user_data = {"was here", false};
    std::istringstream is2(os.str());
    is2 >> r;
    EXPECT_EQ(r.user_data.value, "");
    EXPECT_TRUE(r.user_data.changed);
}

// The reader may look for "<cmd>" but must give back what it looked at when something else stands
// there, because the caller goes on reading from the same place. The last text begins with a field
// tag and has no record around it, which does not count as a record either.
TEST(record_reader, leaves_a_stream_that_holds_no_record_untouched) {
    for (const char* text : {"", "   ", "<sfd>\n</sfd>\n", "<cmd_ci>\n5\n</cmd_ci>\n"}) {
        strell_monitoring_data d = sample_device(9);
        const strell_monitoring_data before = d;
        std::istringstream is(text);
        auto pos = is.tellg();
        is >> d;
        EXPECT_EQ(d, before) << text;
        // After the empty and the blank text the stream has reached its end and tellg gives -1, so
        // the position is compared only while the stream is still good.
        if (is.good()) {
            EXPECT_EQ(is.tellg(), pos) << text;
        }
    }
}

TEST(record_reader, reports_wrong_closing_tags_and_keeps_the_values) {
    monitoring_log_capture log;
    // Three kinds of close in one record: the id's stands right behind its digits and is accepted,
    // while the label's and the camera count's carry the wrong name. A wrong name is reported but
    // the value before it is kept, and reading goes on with the next field.
    std::string text =
        "<cmd>\n<cmd_ci>\n3</cmd_ci>\n<cmd_ud>\nA\n</cmd_xx>\n<cmd_nr>\n5\n</cmd_ml>\n<ml_c>\n2\n</ml_c>\n</cmd>\n";
    strell_monitoring_data d = cleared();
    std::istringstream is(text);
    is >> d;
    EXPECT_EQ(d.id.value, 3);  // closing tag directly after the digits
    EXPECT_EQ(d.user_data.value, "A");
    EXPECT_EQ(d.camera_count.value, 5);
    EXPECT_EQ(d.moving_light_count.value, 2);
    // A label and a number are checked by different conditions, so each wrong close adds to its
    // own count. The record's own close is present and its condition stays at zero.
    EXPECT_EQ(log.asserts("token == get_close_tag( TAG_CMD_USER_DATA )"), 1);
    EXPECT_EQ(log.asserts("get_close_tag( tag) == closing_tag"), 1);
    EXPECT_EQ(log.asserts("token == get_close_tag( TAG_STRELL_MONITORING_DATA )"), 0);
    // The file and line in a report are matched as text, which makes them part of the behaviour
    // fixed here. The label's check gives 1838 and the record's closing check further down gives
    // 1884.
    EXPECT_EQ(log.count("File: kesh/io/trk/merrow_monitoring_interface_impl\nLine: 1838\n"), 1);

    strell_monitoring_data e = cleared();
    // The text ends before "</cmd>". The stream operator still delivers the id and reports the
    // missing close, whereas parse_device_datagram drops such a record.
    std::istringstream unterminated("<cmd>\n<cmd_ci>\n4\n</cmd_ci>\n");
    unterminated >> e;
    EXPECT_EQ(e.id.value, 4);
    EXPECT_EQ(log.asserts("token == get_close_tag( TAG_STRELL_MONITORING_DATA )"), 1);
    EXPECT_EQ(log.count("Line: 1884\n"), 1);
}

TEST(record_reader, a_value_that_does_not_parse_is_not_stored_and_fails_the_stream) {
    // The values cover text, both directions of int overflow, nothing at all, a lone sign and a
    // hexadecimal form. Formatted extraction writes 0 or the nearest limit into its target when it
    // fails, so the reader must not extract straight into the record.
    for (const char* value : {"abc", "99999999999", "-99999999999", "", "+", "0x10"}) {
        monitoring_log_capture log;
        strell_monitoring_data d = cleared();
        // 77 is none of the values a failed read could leave behind, such as 0, an int limit or
        // the default -1, and the flag is off, so that a store of either is noticed.
        d.id = {77, false};
        std::istringstream is(std::string("<cmd>\n<cmd_ci>\n") + value + "\n</cmd_ci>\n</cmd>\n");
        is >> d;
        // The value's closing-token check reports once either way.
        EXPECT_EQ(log.asserts("get_close_tag( tag) == closing_tag"), 1) << value;
        EXPECT_EQ(log.count("File: kesh/xml_utils\nLine: 122\n"), 1) << value;
        // Extraction stops at the x and yields 0, which counts as a value. "x10" is then taken
        // where the closing tag should be and gives the one report, after which the record is read
        // on to its "</cmd>".
        if (std::string(value) == "0x10") {
            EXPECT_EQ(d.id.value, 0);  // reads the 0 like formatted extraction; "x10" is then junk
            EXPECT_EQ(log.asserts("token == get_close_tag( TAG_STRELL_MONITORING_DATA )"), 0);
            continue;
        }
        EXPECT_EQ(d.id.value, 77) << value;
        EXPECT_FALSE(d.id.changed) << value;
        EXPECT_TRUE(is.fail()) << value;
        // The record ends there, before its "</cmd>".
        EXPECT_EQ(log.asserts("token == get_close_tag( TAG_STRELL_MONITORING_DATA )"), 1) << value;
    }
    // One capture serves all five values, since only the stored value and its flag are looked at
    // here. "1e999" is a well-formed number beyond the range of a double and is refused like the
    // words.
    monitoring_log_capture log;
    for (const char* value : {"nan", "inf", "-inf", "1e999", "."}) {
        strell_monitoring_data d = cleared();
        std::istringstream is(std::string("<cmd>\n<cmd_mr>\n") + value + "\n</cmd_mr>\n</cmd>\n");
        is >> d;
        EXPECT_EQ(d.residual.value, 0.0) << value;
        EXPECT_FALSE(d.residual.changed) << value;
    }
}

// ---------------------------------------------------------------------------
// Datagrams

struct datagram_case {
    // Printed when a check fails. The row named "thousand records" is also recognised by this text
    // in the loop, so renaming it there alone would send it to the ordinary comparison with its
    // empty id list.
    const char* what;
    std::string bytes;
    std::vector<int> ids;  // ids of the records read, in order
};

// Only the id and the label are flagged, which gives a short element and leaves the other fields
// unmarked for tests that check which fields a record carries.
std::string one_record(int id, const std::string& label = "Label") {
    strell_monitoring_data d = cleared();
    d.id = {id};
    d.user_data = {label};
    std::string s;
    append_device_element(s, d);
    return s;
}

TEST(device_datagram, malformed_datagrams) {
    monitoring_log_capture log;  // the reports go here, not to the process log
    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand += one_record(i);
    // Puts a carriage return before each line feed. The element must read the same in this form,
    // so the CR may not end up in a text or spoil a closing tag.
    std::string crlf;
    for (char c : datagram_of({sample_device(8)})) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // Built with an explicit length, because a string made from a plain literal would stop at the
    // NUL.
    std::string nul_between = std::string("\0\n", 2) + one_record(6) + std::string(1, '\0');
    std::string unterminated_then_next =
        "<mmi_cmd>\n<cmd>\n<cmd_ci>\n5\n</cmd_ci>\n<cmd_mr>\n0.5\n</cmd_mr>\n\n</mmi_cmd>\n" + one_record(6, "B");

    // Taken together the rows show what a record needs to be accepted: the mmi_cmd wrapper, an id
    // that parses, and its "</cmd>". A bad value after the id does not cost the record. Tags are
    // told apart by the whitespace around them, so the glued element is a single unknown token and
    // gives nothing. A faulty element must not harm the one after it, which is why several rows
    // end with a good record.
    const std::vector<datagram_case> cases = {
        {"empty", "", {}},
        {"blanks only", " \n\t\r\n", {}},
        {"garbage", "hello <<<>>> world </mmi_cmd> <cmd> </cmd>", {}},
        {"one record", one_record(1), {1}},
        {"missing closing tags at the end: dropped", "<mmi_cmd>\n<cmd>\n<cmd_ci>\n5\n</cmd_ci>\n", {}},
        {"missing </cmd>: dropped, and the next one does not merge into it", unterminated_then_next, {6}},
        {"no id", "<mmi_cmd>\n<cmd>\n<cmd_ud>\nX\n</cmd_ud>\n</cmd>\n\n</mmi_cmd>\n", {}},
        {"id abc, then a good record", "<mmi_cmd>\n<cmd>\n<cmd_ci>\nabc\n</cmd_ci>\n</cmd>\n\n</mmi_cmd>\n" +
                                           one_record(2),
         {2}},
        {"id too large", "<mmi_cmd>\n<cmd>\n<cmd_ci>\n99999999999\n</cmd_ci>\n</cmd>\n\n</mmi_cmd>\n", {}},
        {"bad count after the id keeps the record and the next one",
         "<mmi_cmd>\n<cmd>\n<cmd_ci>\n3\n</cmd_ci>\n<cmd_nr>\nabc\n</cmd_nr>\n<ml_c>\n9\n</ml_c>\n</cmd>\n\n"
         "</mmi_cmd>\n" + one_record(4),
         {3, 4}},
        {"nan residual", "<mmi_cmd>\n<cmd>\n<cmd_ci>\n7\n</cmd_ci>\n<cmd_mr>\nnan\n</cmd_mr>\n</cmd>\n\n</mmi_cmd>\n",
         {7}},
        {"CR LF line ends", crlf, {8}},
        {"NUL bytes between elements", nul_between, {6}},
        {"record without the mmi_cmd wrapper is ignored", "<cmd>\n<cmd_ci>\n5\n</cmd_ci>\n</cmd>\n", {}},
        {"elements glued without whitespace", "<mmi_cmd><cmd><cmd_ci>5</cmd_ci></cmd></mmi_cmd>", {}},
        {"thousand records", thousand, {}},
    };
    for (const auto& c : cases) {
        std::vector<strell_monitoring_data> got;
        std::size_t n = parse_device_datagram(c.bytes, got);
        EXPECT_EQ(n, got.size()) << c.what;
        std::vector<int> ids;
        for (const auto& r : got) ids.push_back(r.id.value);
        // The table leaves this row's ids empty. They are compared one by one here, which also
        // fixes the order, and the per-record checks after it are passed over for this row.
        if (std::string(c.what) == "thousand records") {
            ASSERT_EQ(ids.size(), 1000u);
            for (int i = 0; i < 1000; ++i) EXPECT_EQ(ids[static_cast<std::size_t>(i)], i);
            continue;
        }
        EXPECT_EQ(ids, c.ids) << c.what;
        for (const auto& r : got) {
            EXPECT_TRUE(r.id.changed) << c.what;
            // In the "nan residual" row the value is refused and the residual keeps its default,
            // so no NaN reaches a stored device.
            EXPECT_FALSE(std::isnan(r.residual.value)) << c.what;
        }
    }
}

TEST(device_datagram, reports_of_malformed_elements) {
    struct report_case {
        const char* what;
        std::string bytes;
        int value_close;   // "get_close_tag( tag) == closing_tag"
        int record_close;  // "token == get_close_tag( TAG_STRELL_MONITORING_DATA )"
        int label_close;   // "token == get_close_tag( TAG_CMD_USER_DATA )"
    };
    // One fault can fail more than one check. An unreadable count fails its own close and then,
    // because the record is given up there, the record's close too. The wrapper's close is tested
    // by the same condition as a number's, which is where the value report of "wrapper around no
    // record" comes from: "<junk>" stands in its place.
    const std::vector<report_case> cases = {
        {"well formed", one_record(1), 0, 0, 0},
        {"empty wrapper", "<mmi_cmd>\n</mmi_cmd>\n", 0, 0, 0},
        {"wrapper around no record", "<mmi_cmd>\n<junk>\n</mmi_cmd>\n", 1, 0, 0},
        {"unreadable count", "<mmi_cmd>\n<cmd>\n<cmd_ci>\n3\n</cmd_ci>\n<cmd_nr>\nx\n</cmd_nr>\n</cmd>\n\n</mmi_cmd>\n",
         1, 1, 0},
        {"wrong closing tag of a count", "<mmi_cmd>\n<cmd>\n<cmd_ci>\n3\n</cmd_nr>\n</cmd>\n\n</mmi_cmd>\n", 1, 0, 0},
        {"label cut off by the end", "<mmi_cmd>\n<cmd>\n<cmd_ci>\n3\n</cmd_ci>\n<cmd_ud>\n", 0, 1, 1},
        {"record cut off by the end", "<mmi_cmd>\n<cmd>\n<cmd_ci>\n3\n</cmd_ci>\n", 1, 1, 0},
    };
    for (const auto& c : cases) {
        monitoring_log_capture log;
        std::vector<strell_monitoring_data> got;
        read_reports reports;
        // keep limits how many failed checks are stored in first, while count goes on counting.
        // 100 is far above what these rows produce, so first holds them all and can be counted by
        // condition.
        reports.keep = 100;
        parse_device_datagram(c.bytes, got, reports);
        auto checks = [&](const std::string& condition) {
            int n = 0;
            for (const auto& check : reports.first) n += check.condition == condition ? 1 : 0;
            return n;
        };
        EXPECT_EQ(checks("get_close_tag( tag) == closing_tag"), c.value_close) << c.what;
        EXPECT_EQ(checks("token == get_close_tag( TAG_STRELL_MONITORING_DATA )"), c.record_close) << c.what;
        EXPECT_EQ(checks("token == get_close_tag( TAG_CMD_USER_DATA )"), c.label_close) << c.what;
        // The three kinds must add up to the total, which shows that no check of another kind
        // failed unnoticed.
        EXPECT_EQ(reports.count, static_cast<std::size_t>(c.value_close + c.record_close + c.label_close))
            << c.what;
        EXPECT_EQ(log.added(), 0) << "collected, not logged: " << c.what;
    }
}

TEST(device_datagram, a_malformed_datagram_gives_at_most_one_throttled_record) {
    monitoring_log_capture log;
    // Each "<mmi_cmd> " is 10 bytes long, so the loop stops at 1400 bytes with 140 openings. Each
    // one is a failed check, which makes this the case where logging check by check would flood
    // the log from a single datagram.
    std::string hostile;
    while (hostile.size() + 10 <= 1400) hostile += "<mmi_cmd> ";  // 140 elements, each missing its close
    std::vector<strell_monitoring_data> got;

    // This form without a read_reports argument logs by itself, one record for the datagram, and
    // opens the window in which later reports are held back.
    EXPECT_EQ(parse_device_datagram(hostile, got), 0u);
    EXPECT_EQ(log.added(), 1);
    const int first = log.count(
        "KESH_ASSERT\nFile: kesh/xml_utils\nLine: 122\nAssertion: get_close_tag( tag) == closing_tag\n"
        "Msg: device datagram with 140 failed checks, the first one reported\n"
        "\n(Note: This issue may have been triggered several times.)");
    EXPECT_EQ(first, 1);

    // More of them within the window add nothing; well-formed ones never do.
    for (int i = 0; i < 50; ++i) parse_device_datagram(hostile, got);
    EXPECT_EQ(parse_device_datagram(one_record(4), got), 1u);
    EXPECT_EQ(log.added(), 1);

    // The next window's record tells how many datagram reports were dropped.
    read_reports reports;
    // Passing reports collects the failed check and logs nothing, so the datagram neither uses up
    // the window nor counts as suppressed until it is handed to report_malformed_datagram_at.
    parse_device_datagram("<mmi_cmd>\n<cmd>\n<cmd_ci>\n3\n</cmd_nr>\n</cmd>\n\n</mmi_cmd>\n", got, reports);
    EXPECT_EQ(reports.count, 1u);
    // The time is an argument, so the window can be passed without waiting. This refused call is
    // itself counted as suppressed: 50 datagrams from the loop and this one make the 51 in the
    // next record.
    EXPECT_FALSE(report_malformed_datagram_at(kesh::time_get_time() + 4000, reports)) << "still in the window";
    EXPECT_TRUE(report_malformed_datagram_at(kesh::time_get_time() + malformed_datagram_window_ms, reports));
    EXPECT_EQ(log.count("Msg: device datagram with 1 failed check, the first one reported\n"
                        "\n(Note: This issue may have been triggered several times.)\n"
                        "(51 similar reports suppressed since the last one.)"),
              1);
    // An empty report gives no record even with the time set far ahead, so the return value is
    // false for lack of content and not because of the window.
    EXPECT_FALSE(report_malformed_datagram_at(kesh::time_get_time() + 99999, read_reports{}))
        << "nothing to report";
}

TEST(device_datagram, records_carry_only_the_fields_of_the_text) {
    // Five elements go in and four records come out: 3 with a bad count, 5 without its "</cmd>"
    // and therefore dropped, then 6, 8 with CR LF line ends, and 9 with a NUL in its label.
    std::string text = "<mmi_cmd>\n<cmd>\n<cmd_ci>\n3\n</cmd_ci>\n<cmd_nr>\nabc\n</cmd_nr>\n<ml_c>\n9\n</ml_c>\n"
                       "</cmd>\n\n</mmi_cmd>\n"
                       "<mmi_cmd>\n<cmd>\n<cmd_ci>\n5\n</cmd_ci>\n<cmd_mr>\n0.5\n</cmd_mr>\n\n</mmi_cmd>\n" +
                       one_record(6, "B");
    std::string crlf;
    for (char c : datagram_of({sample_device(8)})) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    text += crlf;
    text += "<mmi_cmd>\n<cmd>\n<cmd_ci>\n9\n</cmd_ci>\n<cmd_ud>\na" + std::string(1, '\0') +
            "b\n</cmd_ud>\n</cmd>\n\n</mmi_cmd>\n";
    std::vector<strell_monitoring_data> got;
    read_reports reports;
    reports.keep = 100;
    ASSERT_EQ(parse_device_datagram(text, got, reports), 4u);

    // 3: the count did not parse; it is not marked, and the rest of that record is dropped.
    EXPECT_FALSE(got[0].camera_count.changed);
    EXPECT_FALSE(got[0].moving_light_count.changed);
    // 5 (no "</cmd>") is dropped, counted as cut; 6 is whole and keeps to its own fields.
    EXPECT_EQ(reports.records_cut, 1u);
    EXPECT_EQ(got[1].id.value, 6);
    EXPECT_EQ(got[1].user_data.value, "B");
    // Element 5 carried a residual of 0.5 just before this one. An unflagged residual here shows
    // that each record starts empty and takes over nothing from a dropped predecessor.
    EXPECT_FALSE(got[1].residual.changed);
    // Both 3 (abandoned at its count) and 5 (no "</cmd>") end early.
    EXPECT_EQ(std::count_if(reports.first.begin(), reports.first.end(),
                            [](const read_reports::failed_check& c) {
                                return c.condition == "token == get_close_tag( TAG_STRELL_MONITORING_DATA )";
                            }),
              2);
    // CR LF: the same record as with bare line feeds.
    strell_monitoring_data eight = sample_device(8);
    eight.receive_time = {0, false};
    EXPECT_EQ(got[2], eight);
    // A NUL byte inside a label stays part of the label.
    EXPECT_EQ(got[3].user_data.value, std::string("a\0b", 3));
}

TEST(device_datagram, a_record_cut_short_anywhere_is_dropped_and_counted) {
    // A datagram cut at any byte inside a record: the records before it are
    // whole and taken, the cut one is never taken with a cut field (a label
    // "T56 Cut" of "T56 Cut Unit", a signal of 0 from "0.875"), and it is
    // counted as cut once its id was read.
    strell_monitoring_data last = sample_device(56);
    last.user_data = {"T56 Cut Unit"};
    const std::string before = datagram_of({sample_device(1), sample_device(2)});
    const std::string whole = before + datagram_of({last});
    // The search starts behind the first two records, whose ids have the same closing tag. From
    // this position on, the line with 56 is complete. For earlier cuts, for instance between the 5
    // and the 6, only the upper bound of one cut record is checked.
    const std::size_t id_read = whole.find("</cmd_ci>", before.size());  // the id's line is whole
    // The 6 is the length of "</cmd>", so this is the first cut length at which the last record is
    // complete. One byte less leaves "</cmd" and the record has to be dropped.
    const std::size_t record_end = whole.rfind("</cmd>") + 6;
    // Tries each length from the end of the second record up to one byte short of the whole text,
    // so the cut falls once at each byte of tags, values and line ends.
    for (std::size_t cut = before.size(); cut < whole.size(); ++cut) {
        std::vector<strell_monitoring_data> got;
        read_reports reports;
        parse_device_datagram(std::string_view(whole).substr(0, cut), got, reports);
        std::vector<int> ids;
        for (const auto& r : got) ids.push_back(r.id.value);
        if (cut >= record_end) {  // its "</cmd>" came: only the wrapper's close is missing
            ASSERT_EQ(ids, (std::vector<int>{1, 2, 56})) << "cut at " << cut;
            EXPECT_EQ(got[2].user_data.value, "T56 Cut Unit");
            continue;
        }
        EXPECT_EQ(ids, (std::vector<int>{1, 2})) << "cut at " << cut;
        if (cut >= id_read) {
            EXPECT_EQ(reports.records_cut, 1u) << "cut at " << cut;
        }
        EXPECT_LE(reports.records_cut, 1u) << "cut at " << cut;
    }
}

TEST(device_datagram, merge_inserts_unknown_devices_and_updates_known_ones) {
    std::map<int, strell_monitoring_data> devices;
    std::vector<strell_monitoring_data> got;
    parse_device_datagram(datagram_of({sample_device(1), sample_device(2)}), got);
    for (const auto& r : got) merge_device(devices, r);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[2].user_data.value, "Unit 2 on stage");

    strell_monitoring_data change = cleared();
    change.id = {2};
    change.signal_strength = {0.0};
    // The records were inserted with their flags set. Clearing them first lets the checks below
    // tell the field changed by the merge from those it left alone.
    for (auto& [id, d] : devices) d.set_all_changed(false);
    // The record is matched by its id, 2, and only its flagged signal strength is taken over.
    // Device 1 keeps 0.875, and the label of device 2 stays unflagged.
    merge_device(devices, change);
    EXPECT_EQ(devices[2].signal_strength.value, 0.0);
    EXPECT_TRUE(devices[2].signal_strength.changed);
    EXPECT_FALSE(devices[2].user_data.changed);
    EXPECT_EQ(devices[1].signal_strength.value, 0.875);
}

// ---------------------------------------------------------------------------
// Filter groups

TEST(search_filter_data, parse_filter_cases) {
    struct parse_case {
        std::string text;
        std::vector<std::pair<int, int>> intervals;
        std::vector<std::string> labels;
    };
    const int max = std::numeric_limits<int>::max();
    // The text is split at commas, blanks around a part are dropped and empty parts are ignored. A
    // number, or two numbers joined by one hyphen, becomes an interval, with 2 standing for 2 to
    // 2. Whatever does not fit that form, such as "-5", "7-" or "1-2-3", is kept as a label text.
    // Numbers too large for an int are held at its maximum, and 6-4 is stored as it stands.
    const std::vector<parse_case> cases = {
        {" 2, 4-6 ,,Unit A, -5, 7-", {{2, 2}, {4, 6}}, {"Unit A", "-5", "7-"}},
        {"6-4", {{6, 4}}, {}},
        {"1-2-3", {}, {"1-2-3"}},
        {"", {}, {}},
        {" , ,\t\r\n", {}, {}},
        {"Unit", {}, {"Unit"}},
        {"007-010", {{7, 10}}, {}},
        {"99999999999999999999999999999999", {{max, max}}, {}},
        {"0-99999999999", {{0, max}}, {}},
        {"12a", {}, {"12a"}},
    };
    for (const auto& c : cases) {
        search_filter_data f;
        f.set_filter(c.text);
        EXPECT_EQ(f.filter, c.text);
        EXPECT_EQ(f.intervals, c.intervals) << c.text;
        EXPECT_EQ(f.labels, c.labels) << c.text;
    }
    // A group made without a filter text covers the ids 0 to 999, which differs from set_filter
    // with an empty text, where no interval is left.
    search_filter_data fresh;
    EXPECT_EQ(fresh.name, "Name");
    EXPECT_EQ(fresh.intervals, (std::vector<std::pair<int, int>>{{0, 999}}));
}

TEST(search_filter_data, filtering_rule) {
    auto device = [](int id, const std::string& label) {
        strell_monitoring_data d;
        d.id = {id};
        d.user_data = {label};
        return d;
    };
    const search_filter_data labels_only("g", "Unit");
    const search_filter_data mixed("g", "3-8, Unit");
    const search_filter_data reversed("g", "8-3");
    struct filter_case {
        const search_filter_data* group;
        int id;
        const char* label;
        bool passes;
    };
    // An interval includes both its ends, so 3 and 8 pass "3-8, Unit" and 2 and 9 do not. Id 50
    // lies outside but passes when its label contains "Unit" anywhere. Label texts narrow the
    // choice only when the group has an interval too: without one, even a label that matches
    // nothing passes.
    const std::vector<filter_case> cases = {
        {&labels_only, 100, "nothing", true},  // no intervals: every device
        {&mixed, 3, "x", true},
        {&mixed, 8, "x", true},
        {&mixed, 9, "x", false},
        {&mixed, 2, "x", false},
        {&mixed, 50, "Big Unit 4", true},
        {&mixed, 50, "unit", false},  // case-sensitive
        {&reversed, 5, "x", false},   // an interval whose first exceeds its last holds no id
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.group->passes(device(c.id, c.label)), c.passes) << c.id << " " << c.label;
}

TEST(search_filter_data, element_round_trip_and_missing_closing_tags) {
    const search_filter_data group("Stage left", "1-4, Spot");
    std::ostringstream os;
    os << group;
    EXPECT_EQ(os.str(), "<sfd>\n<sfdn>\nStage left\n</sfdn>\n<sfdf>\n1-4, Spot\n</sfdf>\n</sfd>\n");

    // Built with another name and an empty filter, so both have to come from the text. The
    // intervals and labels are not in the text and must be worked out again from the filter that
    // was read.
    search_filter_data back("x", "");
    std::istringstream is(os.str());
    is >> back;
    EXPECT_EQ(back, group);

    monitoring_log_capture log;
    search_filter_data bad;
    // The name is closed by the wrong tag and the text ends without "</sfd>". Both values are
    // kept, the single number 5 becoming the interval 5 to 5, and each missing close is reported
    // under its own condition.
    std::istringstream broken("<sfd>\n<sfdn>\nN\n</sfdx>\n<sfdf>\n5\n</sfdf>\n");
    broken >> bad;
    EXPECT_EQ(bad.name, "N");
    EXPECT_EQ(bad.intervals, (std::vector<std::pair<int, int>>{{5, 5}}));
    EXPECT_EQ(log.asserts("token == get_close_tag( TAG_SFD_NAME )"), 1);
    EXPECT_EQ(log.asserts("token == get_close_tag( TAG_SEARCH_FILTER_DATA )"), 1);
}

// ---------------------------------------------------------------------------
// Columns

TEST(table_column_info, default_columns_and_element) {
    const auto columns = default_columns();
    // The order here is not the order of the elements in a record: the moving light count comes
    // before the camera count, and the last seen time is at the end. The position, the map key and
    // the column id agree in the default set, and stored columns refer to that id.
    const std::vector<std::string> names = {"Strell ID",     "Label",           "Moving Light Count",
                                            "Camera Count",  "Residual (mm)",   "Signal Strength (%)",
                                            "Filter Group Name", "Smoothness",  "Extrapolation (s)",
                                            "Longevity (ms)", "Last Seen"};
    ASSERT_EQ(columns.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(columns.at(i).name, names[static_cast<std::size_t>(i)]);
        EXPECT_EQ(columns.at(i).id, i);
        EXPECT_EQ(columns.at(i).width, 120);
    }
    const table_column_info c{"Camera Count", 3, 80};
    EXPECT_EQ(write_tag(TAG_MMI_COLUMNS, c),
              "<mmi_tci_v2>\n<tci>\n<tcin>\nCamera Count\n</tcin>\n<tcid>\n3\n</tcid>\n<tciw>\n80\n</tciw>\n"
              "</tci>\n\n</mmi_tci_v2>\n");
    table_column_info back;
    std::istringstream is(write_tag(TAG_MMI_COLUMNS, c));
    // read_tag expects its opening tag to have been taken from the stream already, as a reader
    // does that looks at the tag to decide what follows.
    std::string open;
    is >> open;
    read_tag(is, TAG_MMI_COLUMNS, back);
    EXPECT_EQ(back, c);
    EXPECT_FALSE(is.fail());
}

// ---------------------------------------------------------------------------
// Stored state

monitoring_state read_text(const std::string& text, monitoring_state base = {},
                           state_read_result* result = nullptr) {
    // base is this function's own copy, so the caller's state stays as it was. read_state changes
    // the copy in place, which lets a test see what a read keeps from the state before it.
    std::istringstream is(text);
    state_read_result r = read_state(is, base);
    if (result) *result = r;
    return base;
}

monitoring_state rich_state() {
    monitoring_state st;
    st.active = true;
    st.current_filter = 1;
    st.mode = monitoring_mode::transmitter;
    st.add_mode = 1;
    st.network_id = 3232235776u;  // 192.168.1.0
    st.send_period = 33.3333;
    st.camera_min_count = 4;
    st.max_residual = 0.02;
    st.table_width = 900;
    st.table_height = 300;
    st.devices[5] = sample_device(5);
    st.devices[-3] = sample_device(-3);
    st.columns = default_columns();
    st.columns[3].width = 80;
    st.filter_groups = {search_filter_data("All", ""), search_filter_data("Front", "1-10, Spot")};
    return st;
}

TEST(state_format, round_trip_with_every_item) {
    const monitoring_state st = rich_state();
    const std::string text = state_text(st);
    state_read_result r;
    monitoring_state back = read_text(text, {}, &r);
    EXPECT_EQ(r, state_read_result::complete);
    monitoring_state expected = st;
    for (auto& [id, d] : expected.devices) {
        d.set_all_changed(true);
        d.receive_time = {0, true};  // a stored record keeps the flags of a new one
    }
    EXPECT_EQ(back, expected);
    // Writing the state read back must give the same bytes, so repeated loading and saving does
    // not alter the stored text.
    EXPECT_EQ(state_text(back), text);
}

TEST(state_format, absent_items_take_their_defaults_and_columns_stay) {
    monitoring_state base = rich_state();
    // 55 is neither the default width nor one set by rich_state, so columns that were kept can be
    // told from columns that were built anew.
    base.columns[7].width = 55;
    state_read_result r;
    // The text is a complete state without items. What base held is not carried over: the settings
    // go to the defaults checked below and the devices and groups are emptied, with the columns as
    // the exception.
    monitoring_state back = read_text("<mmi>\n</mmi>\n", base, &r);
    EXPECT_EQ(r, state_read_result::complete);
    EXPECT_FALSE(back.active);
    EXPECT_EQ(back.current_filter, 0);
    EXPECT_EQ(back.mode, monitoring_mode::receiver);
    EXPECT_EQ(back.add_mode, 0);
    EXPECT_EQ(back.network_id, 0u);
    EXPECT_EQ(back.send_period, 50.0);
    EXPECT_EQ(back.camera_min_count, 3.0);
    EXPECT_EQ(back.max_residual, 0.015);
    EXPECT_EQ(back.table_width, 0);
    EXPECT_TRUE(back.devices.empty());
    EXPECT_TRUE(back.filter_groups.empty());
    EXPECT_EQ(back.columns, base.columns);
}

TEST(state_format, repeated_devices_and_one_replaced_column) {
    strell_monitoring_data first = sample_device(4);
    // Both elements have the id 4 and the later one wins. The column is replaced by its id in the
    // same way, name and width together, while the other ten stay as they were.
    strell_monitoring_data second = sample_device(4);
    second.user_data = {"second"};
    std::string text = "<mmi>\n";
    append_device_element(text, first);
    append_device_element(text, second);
    text += write_tag(TAG_MMI_COLUMNS, table_column_info{"Cams", 3, 80});
    text += "<mmi_ccd>\n7\n</mmi_ccd>\n</mmi>\n";  // an unknown element is skipped

    monitoring_state base;
    base.columns = default_columns();
    monitoring_state back = read_text(text, base);
    ASSERT_EQ(back.devices.size(), 1u);
    EXPECT_EQ(back.devices[4].user_data.value, "second");
    auto expected = default_columns();
    expected[3] = table_column_info{"Cams", 3, 80};
    EXPECT_EQ(back.columns, expected);
}

// The opening "<mmi>" has to be seen before anything is reset. Since absent items take their
// defaults, a reader that reset first would wipe the state in memory on an empty or foreign text.
TEST(state_format, not_a_state_changes_nothing) {
    for (const char* text : {"", "\n\n", "<cmd>\n</cmd>\n", "mmi", "<mmi_active>\n1\n</mmi_active>\n"}) {
        monitoring_state base = rich_state();
        std::istringstream is(text);
        EXPECT_EQ(read_state(is, base), state_read_result::not_state) << text;
        EXPECT_EQ(base, rich_state()) << text;
    }
}

TEST(state_format, stored_settings_are_validated) {
    struct validation_case {
        std::string items;
        double send_period;
        int table_width;
        int column3_width;
    };
    // A send period must be a positive finite number, otherwise it falls back to 50. A table size
    // outside its range counts as absent, shown by a width of 0. A column width that is zero,
    // negative or far too large is refused and leaves 120, while a small positive one such as 1 is
    // raised to min_column_width.
    const std::vector<validation_case> cases = {
        {"<mmi_sf>\n20\n</mmi_sf>\n", 20.0, 0, 120},
        {"<mmi_sf>\nnan\n</mmi_sf>\n", 50.0, 0, 120},
        {"<mmi_sf>\n-5\n</mmi_sf>\n", 50.0, 0, 120},
        {"<mmi_sf>\n0\n</mmi_sf>\n", 50.0, 0, 120},
        {"<mmi_sf>\n1e999\n</mmi_sf>\n", 50.0, 0, 120},
        {"<mmi_ts>\n800 600\n</mmi_ts>\n", 50.0, 800, 120},
        {"<mmi_ts>\n0 500\n</mmi_ts>\n", 50.0, 0, 120},
        {"<mmi_ts>\n200000 10\n</mmi_ts>\n", 50.0, 0, 120},
        {"<mmi_ts>\n-800 600\n</mmi_ts>\n", 50.0, 0, 120},
        {write_tag(TAG_MMI_COLUMNS, table_column_info{"C", 3, 80}), 50.0, 0, 80},
        {write_tag(TAG_MMI_COLUMNS, table_column_info{"C", 3, -3}), 50.0, 0, 120},
        {write_tag(TAG_MMI_COLUMNS, table_column_info{"C", 3, 0}), 50.0, 0, 120},
        // Narrower than a column now gets: read as the least width.
        {write_tag(TAG_MMI_COLUMNS, table_column_info{"C", 3, 1}), 50.0, 0, min_column_width},
        {write_tag(TAG_MMI_COLUMNS, table_column_info{"C", 3, min_column_width - 1}), 50.0, 0, min_column_width},
        {write_tag(TAG_MMI_COLUMNS, table_column_info{"C", 3, min_column_width}), 50.0, 0, min_column_width},
        {write_tag(TAG_MMI_COLUMNS, table_column_info{"C", 3, 999999}), 50.0, 0, 120},
    };
    for (const auto& c : cases) {
        monitoring_state base;
        // The default columns have to be in place beforehand, since a refused width leaves the
        // column as it is and the table expects 120 for that case.
        base.columns = default_columns();
        monitoring_state back = read_text("<mmi>\n" + c.items + "</mmi>\n", base);
        EXPECT_EQ(back.send_period, c.send_period) << c.items;
        EXPECT_EQ(back.table_width, c.table_width) << c.items;
        EXPECT_EQ(back.columns.at(3).width, c.column3_width) << c.items;
    }
}

TEST(state_format, a_bad_value_loses_only_its_own_item) {
    monitoring_log_capture log;
    // Each bad item is followed by another item that must still be read. The unreadable filter
    // index, for example, stands right before the mode, where 0 means transmitter. The device
    // without an id is dropped too, but it fails no check and so does not appear in the count of
    // seven.
    std::string text = "<mmi>\n<mmi_cfd>\nabc\n</mmi_cfd>\n<mmi_tm>\n0\n</mmi_tm>\n";
    text += "<mmi_cmd>\n<cmd>\n<cmd_ci>\n99999999999\n</cmd_ci>\n</cmd>\n\n</mmi_cmd>\n";  // dropped
    text += "<mmi_cmd>\n<cmd>\n<cmd_ud>\nno id\n</cmd_ud>\n</cmd>\n\n</mmi_cmd>\n";      // dropped
    append_device_element(text, sample_device(2));
    text += "<mmi_active>\n2\n</mmi_active>\n";  // a bool is 0 or 1
    text += write_tag(TAG_MMI_FILTERS, search_filter_data("G", "5"));
    text += "<mmi_fd>\n<junk>\n</mmi_fd>\n";           // a wrapper without a group adds none
    text += "<mmi_ts>\nwide 300\n</mmi_ts>\n";        // dropped, the size stays absent
    // no </mmi>
    state_read_result r;
    monitoring_state back = read_text(text, {}, &r);
    EXPECT_EQ(r, state_read_result::incomplete);
    EXPECT_EQ(back.current_filter, 0);
    EXPECT_EQ(back.mode, monitoring_mode::transmitter);
    EXPECT_FALSE(back.active);
    ASSERT_EQ(back.devices.size(), 1u);
    EXPECT_EQ(back.devices.begin()->first, 2);
    ASSERT_EQ(back.filter_groups.size(), 1u);
    EXPECT_EQ(back.filter_groups[0].name, "G");
    EXPECT_EQ(back.table_width, 0);
    // One value report each for "abc", the oversized id, the bool 2, the group
    // wrapper's "<junk>" and the table size; the oversized id also ends its
    // record; the missing "</mmi>" comes last. The first five are logged as
    // they are, the rest in one summary.
    EXPECT_EQ(log.asserts("get_close_tag( tag) == closing_tag"), 4);
    EXPECT_EQ(log.asserts("token == get_close_tag( TAG_STRELL_MONITORING_DATA )"), 1);
    EXPECT_EQ(log.count("Merrow Monitoring : the stored state was read with 7 failed checks, 2 of them not "
                        "reported one by one."),
              1);
    EXPECT_EQ(log.added(), 6);

    // Reads the same text through the form that collects. All seven failed checks are counted and
    // the default limit keeps the first five, the same five that the logging form wrote one by
    // one.
    monitoring_state again;
    read_reports reports;
    std::istringstream is(text);
    EXPECT_EQ(read_state(is, again, reports), state_read_result::incomplete);
    EXPECT_EQ(reports.count, 7u);
    ASSERT_EQ(reports.first.size(), 5u);
    EXPECT_EQ(reports.first[0].condition, "get_close_tag( tag) == closing_tag");
    EXPECT_EQ(reports.values_read, 3u) << "the mode, one device and one group";
    EXPECT_EQ(log.added(), 6) << "the collecting form logs nothing";
}

TEST(state_format, a_hostile_state_is_bounded_in_groups_columns_and_reports) {
    monitoring_log_capture log;
    // Nested group wrappers: each opens a group that the next one cuts short.
    std::string text = "<mmi>\n";
    // No group is closed, so each new wrapper cuts the one before it short and fails its checks.
    // Without limits this text would give 20000 groups and at least as many log records.
    for (int i = 0; i < 20000; ++i) text += "<mmi_fd>\n<sfd>\n";
    text += "\n";
    // These ids are new ones, from 1000 to 1299, and compete with the 11 default columns for the
    // places left.
    for (int i = 0; i < 300; ++i) text += write_tag(TAG_MMI_COLUMNS, table_column_info{"C", 1000 + i, 90});
    text += write_tag(TAG_MMI_COLUMNS, table_column_info{"Label", 1, 77});  // a known id is always replaced
    text += "</mmi>\n";

    monitoring_state base;
    base.columns = default_columns();
    monitoring_state back = read_text(text, base);
    EXPECT_EQ(back.filter_groups.size(), max_state_filter_groups);
    EXPECT_EQ(back.columns.size(), max_state_columns);
    EXPECT_EQ(back.columns.at(1).width, 77);
    EXPECT_EQ(back.columns.count(1000), 1u);
    // The 11 default columns take up places, so only max_state_columns less 11 of the new ids fit.
    // The first, 1000, is in, and the id checked here lies beyond the last one taken. Together,
    // 300 and 11 less the limit gives the number of ignored columns in the summary.
    EXPECT_EQ(back.columns.count(1000 + static_cast<int>(max_state_columns)), 0u);
    // Five reports as they are, then one summary of the rest and of what was ignored.
    EXPECT_EQ(log.count("KESH_ASSERT\n"), 5);
    EXPECT_EQ(log.added(), 6);
    EXPECT_EQ(log.count("\n" + std::to_string(20000 - max_state_filter_groups) + " filter groups beyond the first " +
                        std::to_string(max_state_filter_groups) + " were ignored.\n" +
                        std::to_string(300 + 11 - max_state_columns) + " columns beyond " +
                        std::to_string(max_state_columns) + " were ignored."),
              1);
}

TEST(state_format, groups_left_out_of_a_sound_state_are_a_warning_without_a_count_of_checks) {
    monitoring_log_capture log;
    monitoring_state st;
    st.columns = default_columns();
    // Three groups over the limit, each of them well formed. With no failed check to report, the
    // message has to speak of the ignored groups alone and stay below the error level.
    for (std::size_t i = 0; i < max_state_filter_groups + 3; ++i)
        st.filter_groups.push_back(search_filter_data("G" + std::to_string(i), "1"));
    const monitoring_state back = read_text(state_text(st));
    EXPECT_EQ(back.filter_groups.size(), max_state_filter_groups);
    const std::string expected = "Merrow Monitoring : 3 filter groups beyond the first " +
                                 std::to_string(max_state_filter_groups) + " were ignored.";
    EXPECT_EQ(log.count_at(kesh::log_level_warning, expected), 1);
    EXPECT_EQ(log.count("failed check"), 0);
    EXPECT_EQ(log.count_at(kesh::log_level_error, ""), 0);
}

TEST(state_format, long_texts_are_kept_whole_up_to_the_datagram_bound) {
    monitoring_state st;
    st.columns = default_columns();
    // A column name, a group name, a filter text and a device label are each made longer than a
    // packed datagram of 1400 bytes, since stored texts are not bound by that size.
    st.columns[1].name = std::string(3000, 'c');
    st.filter_groups = {search_filter_data(std::string(2000, 'g'), std::string(1500, 'f'))};
    st.devices[1] = sample_device(1);
    st.devices[1].user_data = {std::string(4000, 'u')};
    const monitoring_state back = read_text(state_text(st));
    EXPECT_EQ(back.columns.at(1).name, st.columns[1].name);
    ASSERT_EQ(back.filter_groups.size(), 1u);
    EXPECT_EQ(back.filter_groups[0].name, st.filter_groups[0].name);
    EXPECT_EQ(back.filter_groups[0].filter, st.filter_groups[0].filter);
    EXPECT_EQ(back.devices.at(1).user_data.value, st.devices[1].user_data.value);

    // Ten bytes over the limit: the name comes back cut to exactly max_text_length and the group
    // itself is kept.
    st.filter_groups[0].name = std::string(max_text_length + 10, 'g');
    EXPECT_EQ(read_text(state_text(st)).filter_groups[0].name, std::string(max_text_length, 'g'));
}

TEST(state_format, windows_line_ends_read_like_bare_line_feeds) {
    const std::string text = state_text(rich_state());
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(read_text(crlf), read_text(text));
    // "Spot" is the last part of the filter and stands directly before the line end, the place
    // where a leftover carriage return would show.
    EXPECT_EQ(read_text(crlf).filter_groups[1].labels, (std::vector<std::string>{"Spot"}));
}

// What a read leaves out is counted, so that the caller can tell whether the
// state in memory is all the text held: a file written by this program reads
// with nothing left out, in either line-end form; each kind of loss counts.
TEST(state_format, what_a_read_leaves_out_is_counted) {
    // The brace lists in the rows follow this order: failed checks, skipped tokens, cut texts,
    // dropped records, repeated ids and refused values. counts_of fills them in the same order, so
    // a new member has to be added in all three places.
    struct counts {
        std::size_t failed, skipped, cut, dropped, repeated, refused;
        bool operator==(const counts&) const = default;
    };
    auto counts_of = [](const std::string& text) {
        monitoring_state st;
        // The default columns are loaded first, as in a running program. Replacing one of them
        // from the text is normal and is not counted as a repeated id.
        st.columns = default_columns();
        read_reports reports;
        std::istringstream is(text);
        read_state(is, st, reports);
        return counts{reports.count, reports.tokens_skipped, reports.texts_cut, reports.records_dropped,
                      reports.ids_repeated, reports.values_refused};
    };
    const std::string written = state_text(rich_state());
    std::string crlf;
    for (char c : written) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(counts_of(written), (counts{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(counts_of(crlf), (counts{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(counts_of("<mmi>\n<mmi_ts>\n0 0\n</mmi_ts>\n</mmi>\n"), (counts{0, 0, 0, 0, 0, 0}))
        << "0 x 0 is how the writer stores an absent size";

    // The device 4 and the column 3 each occur twice, which makes the two repeated ids. The first
    // column 3 replaces a default one and does not count.
    std::string twice = "<mmi>\n";
    append_device_element(twice, sample_device(4));
    append_device_element(twice, sample_device(4));
    twice += write_tag(TAG_MMI_COLUMNS, table_column_info{"A", 3, 80});
    twice += write_tag(TAG_MMI_COLUMNS, table_column_info{"B", 3, 90});
    twice += "</mmi>\n";
    search_filter_data long_group(std::string(max_text_length, 'g'), "1");
    std::string long_text = "<mmi>\n" + write_tag(TAG_MMI_FILTERS, long_group) + "</mmi>\n";
    // The two bytes are put into the finished text, so the name exceeds the bound whatever the
    // writer does with long texts, and it is the reader that has to cut and count it.
    long_text.insert(long_text.find("ggg"), "xy");  // two bytes past the bound

    struct row {
        std::string text;
        counts expected;
    };
    // Skipped tokens are counted by whitespace: the unknown element has three, its two tags and
    // the 7, and the note has four. For the filter index "abc" one check fails, and "abc" and its
    // closing tag are then skipped. The refused row has one bad send period, one bad table size
    // and one bad column width. An empty group wrapper and a column with a negative id count as
    // dropped records without a failed check.
    const std::vector<row> rows = {
        {"<mmi>\n<mmi_ccd>\n7\n</mmi_ccd>\n</mmi>\n", {0, 3, 0, 0, 0, 0}},  // an unknown element
        {"<mmi>\n<!-- a note -->\n</mmi>\n", {0, 4, 0, 0, 0, 0}},
        {"<mmi>\n<mmi_cmd>\n<cmd>\n<cmd_ud>\nno id\n</cmd_ud>\n</cmd>\n\n</mmi_cmd>\n</mmi>\n", {0, 0, 0, 1, 0, 0}},
        {"<mmi>\n" + write_tag(TAG_MMI_COLUMNS, table_column_info{"C", -2, 80}) + "</mmi>\n", {0, 0, 0, 1, 0, 0}},
        {"<mmi>\n<mmi_fd>\n</mmi_fd>\n</mmi>\n", {0, 0, 0, 1, 0, 0}},
        {twice, {0, 0, 0, 0, 2, 0}},
        {long_text, {0, 0, 1, 0, 0, 0}},
        {"<mmi>\n<mmi_sf>\n-5\n</mmi_sf>\n<mmi_ts>\n-800 600\n</mmi_ts>\n" +
             write_tag(TAG_MMI_COLUMNS, table_column_info{"C", 3, 999999}) + "</mmi>\n",
         {0, 0, 0, 0, 0, 3}},
        {"<mmi>\n<mmi_cfd>\nabc\n</mmi_cfd>\n</mmi>\n", {1, 2, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        const counts c = counts_of(r.text);
        // The members are written out because counts has no stream operator, and a failure would
        // otherwise show only its raw bytes.
        EXPECT_EQ(c, r.expected) << r.text.substr(0, 200) << "\n-> failed " << c.failed << ", skipped " << c.skipped
                                 << ", cut " << c.cut << ", dropped " << c.dropped << ", repeated " << c.repeated
                                 << ", refused " << c.refused;
    }
}

TEST(state_format, a_group_read_without_its_filter_starts_at_0_999) {
    monitoring_state back = read_text("<mmi>\n<mmi_fd>\n<sfd>\n<sfdn>\nOnly name\n</sfdn>\n</sfd>\n\n</mmi_fd>\n</mmi>\n");
    ASSERT_EQ(back.filter_groups.size(), 1u);
    EXPECT_EQ(back.filter_groups[0].name, "Only name");
    // The missing filter element leaves the starting value of a new group in place. It is not the
    // same as an empty filter: "0-999" keeps out a device with the id 1000, whereas a group
    // without intervals lets it pass.
    EXPECT_EQ(back.filter_groups[0].filter, "0-999");
    EXPECT_EQ(back.filter_groups[0].intervals, (std::vector<std::pair<int, int>>{{0, 999}}));
}

}  // namespace
}  // namespace kesh::trk
