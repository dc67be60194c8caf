/*
 * Exercises two ways of handling tagged text. The free functions write a value on its own line
 * between two tags and read it back once the opening tag is off the stream. With xml_tag_reader, a
 * caller registers a handler per tag, and one read_element call walks the child elements and
 * dispatches each to its handler. Handlers store into local variables by reference, so these must
 * outlive the read, which may happen as late as the reader's destructor.
 */
#include "kesh/xml_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>

#include "kesh/assert_recorder.h"

namespace kesh {
namespace {

using math::vector;

TEST(xml_utils_test, open_and_close_tags) {
    EXPECT_EQ(get_open_tag("a"), "<a>");
    EXPECT_EQ(get_close_tag("a"), "</a>");
}

TEST(xml_utils_test, write_tag_of_each_value_type) {
    EXPECT_EQ(write_tag("a", 5), "<a>\n5\n</a>\n");
    EXPECT_EQ(write_tag("a", -5), "<a>\n-5\n</a>\n");
    EXPECT_EQ(write_tag("u", 4000000000u), "<u>\n4000000000\n</u>\n");
    EXPECT_EQ(write_tag("l", std::int64_t{-9000000000}), "<l>\n-9000000000\n</l>\n");
    EXPECT_EQ(write_tag("b", true), "<b>\n1\n</b>\n");
    EXPECT_EQ(write_tag("b", false), "<b>\n0\n</b>\n");
    // An empty text still gets its own line, hence the two newlines in a row.
    EXPECT_EQ(write_tag("s", std::string()), "<s>\n\n</s>\n");
    // Nothing is escaped here: markup characters and the inner newline go out as they are. Text
    // that must survive a read needs escape_xml_text first.
    EXPECT_EQ(write_tag("s", std::string("a b <c> & d\ne")), "<s>\na b <c> & d\ne\n</s>\n");
    EXPECT_EQ(write_tag("v", vector<2, int>(3, -4)), "<v>\n3 -4\n</v>\n");
}

// 1234567 has seven digits and is rounded to 1.23457e+06, while 123456 just fits. On the small
// side 0.0001 is still written out, and 0.00001 switches to an exponent.
TEST(xml_utils_test, doubles_use_six_significant_digits_general_notation) {
    struct {
        double value;
        const char* text;
    } cases[] = {
        {50.0, "50"},          {0.015, "0.015"},     {1234567.0, "1.23457e+06"}, {0.0001, "0.0001"},
        {0.00001, "1e-05"},    {-2.5, "-2.5"},       {123456.0, "123456"},       {1.0 / 3.0, "0.333333"},
        {0.0, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_tag("d", c.value), std::string("<d>\n") + c.text + "\n</d>\n") << c.text;
    }
}

TEST(xml_utils_test, non_finite_doubles_are_written_as_zero_and_read_back) {
    // Stream extraction of a double does not accept the texts nan or inf, so writing them would
    // make the later read fail. A zero loses the value but keeps the rest of the stream readable.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        const std::string text = write_tag("d", value);
        EXPECT_EQ(text, "<d>\n0\n</d>\n");
        std::istringstream in(text);
        std::string open;
        in >> open;
        // Starts at a value other than the expected zero, so the check proves that read_tag stored
        // something.
        double back = 7.0;
        read_tag(in, "d", back);
        EXPECT_FALSE(in.fail());
        EXPECT_EQ(back, 0.0);
    }
    // The stream output of a vector replaces each non-finite component in the same way.
    std::ostringstream out;
    out << vector<2, double>(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(out.str(), "0 0");
}

// Unlike write_tag, which gives six digits, the stream form follows the precision of the stream it
// gets: ten digits here, with the setting unchanged afterwards.
TEST(xml_utils_test, write_tag_to_stream_keeps_the_stream_settings) {
    std::ostringstream out;
    out.precision(10);
    write_tag_to_stream(out, "d", 1.0 / 3.0);
    write_tag_to_stream(out, "s", std::string("x"));
    EXPECT_EQ(out.str(), "<d>\n0.3333333333\n</d>\n<s>\nx\n</s>\n");
    EXPECT_EQ(out.precision(), 10);
}

TEST(xml_utils_test, read_tag_accepts_closing_tag_after_blank_newline_or_directly) {
    test::assert_recorder asserts;
    // The third text has no gap before the closing tag: reading the number stops at the '<' by
    // itself. In the last one a further tag follows after a blank and must not disturb the match.
    for (const char* text : {" 42 </a>", "\n42\n</a>\n", "42</a>", "\t42\n\n</a> <b>"}) {
        std::istringstream in(text);
        int value = 0;
        read_tag(in, "a", value);
        EXPECT_EQ(value, 42) << text;
        EXPECT_FALSE(in.fail()) << text;
    }
    EXPECT_EQ(asserts.count(), 0);
}

TEST(xml_utils_test, read_tag_reports_a_wrong_closing_tag_once_and_keeps_the_value) {
    test::assert_recorder asserts;
    struct {
        const char* text;
        const char* rest;
    } cases[] = {
        {"42 </b> next", "next"},
        {"42\n</a><b> next", "next"},  // glued to the next tag: one token, no match
    };
    // The closing tag is read as one token up to the next whitespace and is consumed even when it
    // does not match. So "</a><b>" differs from "</a>", and the following read gives "next" in
    // both cases.
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        int value = 0;
        read_tag(in, "a", value);
        EXPECT_EQ(value, 42);
        std::string rest;
        in >> rest;
        EXPECT_EQ(rest, c.rest);
    }
    // One report for each of the two texts.
    EXPECT_EQ(asserts.count("Assertion: get_close_tag( tag) == closing_tag"), 2);
    EXPECT_NE(asserts.last().find("File: kesh/xml_utils\nLine: 122\n"), std::string::npos) << asserts.last();
}

TEST(xml_utils_test, read_tag_values_round_trip) {
    std::ostringstream out;
    out << write_tag("i", -17) << write_tag("u", 17u) << write_tag("d", 2.5) << write_tag("b", true)
        << write_tag("v", vector<2, int>(-1, 2));
    std::istringstream in(out.str());
    // Receives each opening tag in turn. It is not compared with anything; it only brings the
    // stream to the value, where read_tag starts. The reads must follow the order of the writes.
    std::string open;
    int i = 0;
    unsigned u = 0;
    double d = 0;
    bool b = false;
    vector<2, int> v;
    in >> open;
    read_tag(in, "i", i);
    in >> open;
    read_tag(in, "u", u);
    in >> open;
    read_tag(in, "d", d);
    in >> open;
    read_tag(in, "b", b);
    in >> open;
    read_tag(in, "v", v);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(i, -17);
    EXPECT_EQ(u, 17u);
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(b);
    EXPECT_EQ(v, (vector<2, int>(-1, 2)));
}

TEST(xml_utils_test, read_tag_of_bool_accepts_only_zero_or_one) {
    test::assert_recorder asserts;
    std::istringstream in("2\n</b>\n");
    bool value = false;
    read_tag(in, "b", value);
    // Extracting a bool from "2" sets the fail state. The closing tag can then no longer be read,
    // which causes the single report below.
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(asserts.count("get_close_tag"), 1);
}

// Only '<', '&' and the newline are replaced; '>' and both kinds of quotes stay as they are.
TEST(xml_utils_test, escape_xml_text_escapes_three_forms) {
    EXPECT_EQ(escape_xml_text("a<b&c\nd>e\"'"), "a&lt;b&amp;c&#xA;d>e\"'");
}

// ---- handler style ----

TEST(xml_tag_reader_test, reads_elements_without_whitespace_between_tags) {
    // A string handler takes everything up to the next tag, so the blank inside "hello world" is
    // kept.
    std::istringstream in("<n>5</n><s>hello world</s>");
    int n = 0;
    std::string s;
    xml_tag_reader reader(in);
    reader.add_int_handler("n", n).add_string_handler("s", s);
    reader.read_element();
    EXPECT_EQ(n, 5);
    EXPECT_EQ(s, "hello world");
    // A read uses up the registrations; another read needs new ones.
    EXPECT_FALSE(reader.has_handlers());
}

TEST(xml_tag_reader_test, skips_elements_without_handler_with_all_they_contain) {
    std::istringstream in(
        "<first>\n1\n</first>\n"
        "<deep>\n<a>\n<b>\n7\n</b>\n<c>\n<n>\n99\n</n>\n</c>\n</a>\n\n</deep>\n"
        "text between <n>\n3\n</n>\n");
    // The element n inside deep is passed over together with its parent, since handlers apply to
    // direct children only. Loose text between elements is ignored as well.
    int n = 0;
    {
        xml_tag_reader reader(in);
        reader.add_int_handler("n", n);
        reader.read_element();
    }
    EXPECT_EQ(n, 3);
}

TEST(xml_tag_reader_test, accepts_a_child_closing_tag_of_another_name) {
    // Whatever closing tag comes next ends the child; its name is not compared, unlike in the free
    // function read_tag.
    std::istringstream in("<a>1</wrong><b>2</b>");
    int a = 0;
    int b = 0;
    xml_tag_reader reader(in);
    reader.add_int_handler("a", a).add_int_handler("b", b);
    reader.read_element();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST(xml_tag_reader_test, bool_and_list_handlers) {
    // Only a number above zero counts as true: 2 gives true, while 0 and -1 give false. The
    // element x has no handler and is skipped.
    std::istringstream in(
        "<t>2</t><f>0</f><g>-1</g><x>oops</x><lv>4</lv><lv>-2</lv><lv>9</lv>");
    bool t = false;
    bool f = true;
    bool g = true;
    // Starts with one entry to show that the list handler appends, once per element, and does not
    // clear the list.
    std::vector<int> list{1};
    xml_tag_reader reader(in);
    reader.add_bool_handler("t", t).add_bool_handler("f", f).add_bool_handler("g", g).add_list_handler("lv", list);
    reader.read_element();
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_FALSE(g);
    EXPECT_EQ(list, (std::vector<int>{1, 4, -2, 9}));
}

TEST(xml_tag_reader_test, bool_handler_stores_false_when_no_number_follows) {
    std::istringstream in("<t>yes</t>");
    // Starts as true, so the result shows that a value without a number overwrites the variable
    // and does not leave it alone.
    bool t = true;
    xml_tag_reader reader(in);
    reader.add_bool_handler("t", t);
    reader.read_element();
    EXPECT_FALSE(t);
}

TEST(xml_tag_reader_test, handlers_are_used_once) {
    std::istringstream in("<n>1</n><n>2</n>");
    int n = 0;
    xml_tag_reader reader(in);
    reader.add_int_handler("n", n);
    reader.read_element();
    EXPECT_EQ(n, 2);  // both elements are children of one read
    EXPECT_FALSE(reader.has_handlers());

    std::istringstream again("<n>5</n>");
    xml_tag_reader second(again);
    second.add_int_handler("n", n);
    second.read_element();
    // The first read ran to the end of the input. The state has to be cleared before seekg, which
    // does not move a stream that is in a failed state.
    second.stream().clear();
    second.stream().seekg(0);
    second.read_element();  // no handlers any more: skips everything
    EXPECT_EQ(n, 5);
}

TEST(xml_tag_reader_test, registering_a_tag_again_replaces_its_handler) {
    std::istringstream in("<n>1</n>");
    int first = 0;
    int second = 0;
    xml_tag_reader reader(in);
    reader.add_int_handler("n", first).add_int_handler("n", second);
    reader.read_element();
    // The replaced handler is not called at all, so its variable keeps the initial zero.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(xml_tag_reader_test, destructor_reads_with_registered_handlers) {
    std::istringstream in("<n>8</n>");
    // Declared outside the inner block because the destructor writes to it. No read_element call
    // is made here; leaving the block triggers the read.
    int n = 0;
    {
        xml_tag_reader reader(in);
        reader.add_int_handler("n", n);
    }
    EXPECT_EQ(n, 8);
}

TEST(xml_tag_reader_test, handler_registers_children_of_a_nested_record) {
    // A record inside a record, as the writers produce it (an empty line
    // stands before the nested record's closing tag).
    const std::string text = "<name>\nouter\n</name>\n<child>\n<name>\ninner\n</name>\n<n>\n4\n</n>\n\n</child>\n"
                             "<n>\n6\n</n>\n";
    std::istringstream in(text);
    xml_tag_reader reader(in);
    std::string outer_name;
    std::string inner_name;
    int inner_n = 0;
    int outer_n = 0;
    // The child handler runs when its element is opened and registers handlers for that element's
    // own children. These stay apart from the outer ones although the names are equal: 4 goes to
    // inner_n, and the n after the child's closing tag still reaches outer_n.
    reader.add_string_handler("name", outer_name)
        .add_handler("child", [&] { reader.add_string_handler("name", inner_name).add_int_handler("n", inner_n); })
        .add_int_handler("n", outer_n);
    reader.read_element();
    // A string keeps the newlines that the written form puts around it, whereas number handlers
    // skip such whitespace.
    EXPECT_EQ(outer_name, "\nouter\n");
    EXPECT_EQ(inner_name, "\ninner\n");
    EXPECT_EQ(inner_n, 4);
    EXPECT_EQ(outer_n, 6);
}

TEST(xml_tag_reader_test, read_element_stops_before_the_enclosing_closing_tag) {
    std::istringstream in("<n>1</n></record><n>2</n>");
    int n = 0;
    xml_tag_reader reader(in);
    reader.add_int_handler("n", n);
    reader.read_element();
    EXPECT_EQ(n, 1);
    // The enclosing closing tag is still there for the caller, and read_tag returns it without the
    // angle brackets but with its slash. The second n lies behind it, so n stayed 1.
    EXPECT_EQ(reader.read_tag(), "/record");
}

TEST(xml_tag_reader_test, element_cut_short_ends_quietly) {
    // The input ends inside a text, inside a tag name, inside skipped elements and right after a
    // number. The value read up to then is kept in each case.
    for (const char* text : {"<n>4</n><s>abc", "<n>4</n><s", "<n>4</n><deep><a><b>", "<n>4"}) {
        std::istringstream in(text);
        int n = 0;
        std::string s;
        xml_tag_reader reader(in);
        reader.add_int_handler("n", n).add_string_handler("s", s);
        reader.read_element();
        EXPECT_EQ(n, 4) << text;
    }
}

TEST(xml_tag_reader_test, escaped_strings_are_decoded_in_one_pass) {
    struct {
        const char* written;
        const char* read;
    } cases[] = {
        {"a&lt;b&amp;c&#xA;d", "a<b&c\nd"},
        {"&amp;lt;", "&lt;"},          // the escaped form of "&lt;" stays "&lt;"
        {"fish & chips", "fish & chips"},
        {"&l&am&#x", "&l&am&#x"},      // beginnings of forms stay as they are
        {"&", "&"},
        {"&#xa;", "&#xa;"},            // forms are case-sensitive
        {">\"'", ">\"'"},
    };
    for (const auto& c : cases) {
        // The element n behind the string shows that looking for an escaped form does not swallow
        // any of the closing tag, even when the text is a lone '&'.
        std::istringstream in(std::string("<s>\n") + c.written + "\n</s><n>1</n>");
        std::string s;
        int n = 0;
        xml_tag_reader reader(in);
        reader.add_string_handler("s", s).add_int_handler("n", n);
        reader.read_element();
        EXPECT_EQ(s, std::string("\n") + c.read + "\n") << c.written;
        EXPECT_EQ(n, 1) << c.written;
    }
}

TEST(xml_tag_reader_test, escaped_text_round_trips_through_the_writer_form) {
    const std::string original = "line one\n<tag> & &amp; &lt; \"quoted\"\n";
    std::istringstream in("<m>\n" + escape_xml_text(original) + "\n</m>\n");
    // Old content must be replaced, not appended to.
    std::string s = "stale";
    xml_tag_reader reader(in);
    reader.add_string_handler("m", s);
    reader.read_element();
    // The original's own newlines travel as &#xA;, so the only raw ones are the two that frame the
    // text. They stay in the result, and a caller that wants the exact original has to strip them.
    EXPECT_EQ(s, "\n" + original + "\n");
}

TEST(xml_tag_reader_test, string_at_end_of_input_without_closing_tag) {
    std::istringstream in("<s>abc &amp");
    std::string s;
    xml_tag_reader reader(in);
    reader.add_string_handler("s", s);
    reader.read_element();
    // Without its semicolon "&amp" is no complete form, so it is kept letter by letter even at the
    // end of the input.
    EXPECT_EQ(s, "abc &amp");
}

TEST(xml_tag_reader_test, deeply_nested_unknown_elements_do_not_exhaust_the_stack) {
    std::string text;
    const int depth = 200000;
    // A level takes seven characters, three to open and four to close, so eight per level plus 32
    // leaves room for the last element.
    text.reserve(depth * 8 + 32);
    for (int i = 0; i < depth; ++i) text += "<x>";
    for (int i = 0; i < depth; ++i) text += "</x>";
    text += "<n>3</n>";
    std::istringstream in(text);
    int n = 0;
    xml_tag_reader reader(in);
    reader.add_int_handler("n", n);
    reader.read_element();
    // Skipping must not use a stack frame per level. The value 3 also shows that the opening and
    // closing tags were matched up correctly over all 200000 levels.
    EXPECT_EQ(n, 3);
}

TEST(xml_tag_reader_test, self_registering_handlers_stop_at_the_depth_cap) {
    // A handler that registers itself for its own children recurses once per
    // level of input; past the cap the rest is skipped.
    std::string text;
    const int depth = 5000;
    for (int i = 0; i < depth; ++i) text += "<r>";
    for (int i = 0; i < depth; ++i) text += "</r>";
    text += "<n>3</n>";
    std::istringstream in(text);
    int levels = 0;
    int n = 0;
    xml_tag_reader reader(in);
    // A named std::function captured by reference lets the lambda register itself again for the
    // next level down.
    std::function<void()> nested = [&] {
        ++levels;
        reader.add_handler("r", nested);
    };
    reader.add_handler("r", nested).add_int_handler("n", n);
    reader.read_element();
    EXPECT_LE(levels, xml_tag_reader::max_depth);
    // The lower bound rules out a reader that gives up nesting at once; the check of n shows that
    // the skipped rest ends exactly at the outermost closing tag.
    EXPECT_GT(levels, 10);
    EXPECT_EQ(n, 3);
}

TEST(xml_tag_reader_test, read_tag_and_skip_tag) {
    std::istringstream in("junk <first> more <> </second>");
    xml_tag_reader reader(in);
    EXPECT_EQ(reader.read_tag(), "first");
    // Passes over the text and the empty "<>", so the next tag read is the closing one.
    reader.skip_tag();
    EXPECT_EQ(reader.read_tag(), "/second");
    EXPECT_FALSE(in.fail());
    // At the end of the input the returned name is empty and the stream is left failed.
    EXPECT_EQ(reader.read_tag(), "");
    EXPECT_TRUE(in.fail());
}

}  // namespace
}  // namespace kesh

namespace kesh {
namespace {

TEST(xml_tag_reader_test, numbers_beyond_their_range_saturate_and_reading_goes_on) {
    // 1.797693134862316e+308 is the largest double written with 16 digits:
    // just above the largest double. It and the other overlong numbers must
    // not cost the elements after them.
    std::istringstream in(
        "<d>1.797693134862316e+308</d><m>-1e999</m><i>99999999999</i><j>-99999999999</j>"
        "<l>99999999999999999999</l><n>7</n>");
    double d = 0;
    double m = 0;
    int i = 0;
    int j = 0;
    std::int64_t l = 0;
    int n = 0;
    xml_tag_reader reader(in);
    reader.add_double_handler("d", d)
        .add_double_handler("m", m)
        .add_int_handler("i", i)
        .add_int_handler("j", j)
        .add_int64_handler("l", l)
        .add_int_handler("n", n);
    reader.read_element();
    // Plain stream extraction also stores the nearest limit on overflow, but leaves the stream
    // failed. That n is read at the end shows that the reader recovers from it.
    EXPECT_EQ(d, std::numeric_limits<double>::max());
    // The limit is lowest(), as min() of a double is the smallest positive normal value.
    EXPECT_EQ(m, std::numeric_limits<double>::lowest());
    EXPECT_EQ(i, std::numeric_limits<int>::max());
    EXPECT_EQ(j, std::numeric_limits<int>::min());
    EXPECT_EQ(l, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(n, 7);
}

TEST(xml_tag_reader_test, a_number_that_is_not_one_still_fails_the_read) {
    std::istringstream in("<d>abc</d><n>7</n>");
    double d = 5;
    int n = 0;
    xml_tag_reader reader(in);
    reader.add_double_handler("d", d).add_int_handler("n", n);
    reader.read_element();
    // Unlike an overlong number, text that is no number stores zero over the 5 and leaves the
    // stream failed, so the following element is not reached.
    EXPECT_EQ(d, 0);
    EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace kesh
