// Datagrams in the exact form the transmitters write are read by a shortcut;
// the same records written any other way go through the general reader. Both
// must give the same records, whatever the values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kesh/io/trk/merrow_monitoring_data.h"

namespace kesh::trk {
namespace {

// The text with every line ending as CR LF: the general reader takes it
// alike (a trailing carriage return is dropped from texts, blanks separate
// the tokens), the shortcut never does.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

strell_monitoring_data random_device(std::mt19937& rng, int id) {
    const double doubles[] = {0.0, -0.0, 1e-05, -1.5e+06, 0.015, 123456789.0, 1e300, 0.1 + 0.2, -7.25,
                              std::numeric_limits<double>::denorm_min(), 999999.5};
    const std::int64_t longs[] = {0, -1, 20000, std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::min(), 123456789012345678};
    const int ints[] = {0, -1, 7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 999999999};
    const std::string texts[] = {"", "Unit 1", " lead and trail ", "<looks like a tag>", "a<b>c", "tab\there",
                                 std::string(2000, 'x'), "</cmd_ud>", "caf\xc3\xa9"};
    strell_monitoring_data d;
    d.set_all_changed(false);
    d.id = {id};
    if (rng() % 2) d.user_data = {texts[rng() % 9]};
    if (rng() % 2) d.moving_light_count = {ints[rng() % 6]};
    if (rng() % 2) d.camera_count = {ints[rng() % 6]};
    if (rng() % 2) d.residual = {doubles[rng() % 11]};
    if (rng() % 2) d.signal_strength = {doubles[rng() % 11]};
    if (rng() % 2) d.filter_group_name = {texts[rng() % 9]};
    if (rng() % 2) d.smoothness = {doubles[rng() % 11]};
    if (rng() % 2) d.extrapolation = {static_cast<double>(rng() % 100000) / 1000.0};
    if (rng() % 2) d.longevity = {doubles[rng() % 11]};
    if (rng() % 2) d.last_seen = {longs[rng() % 6]};
    return d;
}

TEST(datagram_reader_forms, exact_and_other_forms_give_the_same_records) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::string datagram;
        const int records = 1 + static_cast<int>(rng() % 20);
        for (int i = 0; i < records; ++i) {
            const int id = rng() % 5 == 0 ? -static_cast<int>(rng() % 1000) : static_cast<int>(rng() % 100000);
            append_device_element(datagram, random_device(rng, id));
        }
        std::vector<strell_monitoring_data> fast, general;
        const std::size_t n = parse_device_datagram(datagram, fast);
        ASSERT_EQ(n, static_cast<std::size_t>(records));
        ASSERT_EQ(parse_device_datagram(with_crlf(datagram), general), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(fast[i], general[i]) << "round " << round << " record " << i;

        // The last element without its final line break, and blanks between
        // the elements, change nothing either.
        std::string trimmed = datagram;
        trimmed.pop_back();
        std::vector<strell_monitoring_data> again;
        ASSERT_EQ(parse_device_datagram(trimmed, again), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(again[i], fast[i]);
    }
}

TEST(datagram_reader_forms, values_the_shortcut_does_not_take_are_read_by_the_general_reader) {
    struct value_case {
        const char* element;  // one field element, in the exact form
        const char* what;
    };
    const value_case cases[] = {
        {"<cmd_mr>\n1e-05\n</cmd_mr>\n", "exponent"},
        {"<cmd_mr>\n+2.5\n</cmd_mr>\n", "plus sign"},
        {"<cmd_mr>\n1234567890123456\n</cmd_mr>\n", "sixteen digits"},
        {"<cmd_nr>\n12345678901\n</cmd_nr>\n", "beyond int"},
        {"<cmd_nr>\n 5\n</cmd_nr>\n", "leading blank"},
        {"<cmd_lts>\n-9223372036854775808\n</cmd_lts>\n", "smallest 64-bit"},
        {"<cmd_ud>\n</cmd_ud>\n</cmd_ud>\n", "text line that is the closing tag"},
        {"<cmd_ud>\nla\rbel\n</cmd_ud>\n", "carriage return"},
        {"<cmd_v>\nabc\n</cmd_v>\n", "not a number"},
        {"<cmd_kfs>\n1.5\n</cmd_kfx>\n", "wrong closing tag"},
        {"<cmd_zz>\n1\n</cmd_zz>\n", "unknown element"},
        // ':' and '/' sit right after '9' and before '0': not digits.
        {"<cmd_nr>\n1:\n</cmd_nr>\n", "colon in an integer"},
        {"<cmd_nr>\n1/\n</cmd_nr>\n", "slash in an integer"},
        {"<cmd_lts>\n1:\n</cmd_lts>\n", "colon in a 64-bit integer"},
        {"<cmd_mr>\n1:\n</cmd_mr>\n", "colon in a decimal"},
    };
    for (const auto& c : cases) {
        const std::string exact = std::string("<mmi_cmd>\n<cmd>\n<cmd_ci>\n4\n</cmd_ci>\n") + c.element +
                                  "</cmd>\n\n</mmi_cmd>\n";
        std::vector<strell_monitoring_data> a, b;
        const std::size_t n = parse_device_datagram(exact, a);
        ASSERT_EQ(parse_device_datagram(with_crlf(exact), b), n) << c.what;
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(a[i], b[i]) << c.what;
    }
    // "1:" is no 20 (1 * 10 + ':' - '0'), whichever reader takes it.
    std::vector<strell_monitoring_data> read;
    ASSERT_EQ(parse_device_datagram("<mmi_cmd>\n<cmd>\n<cmd_ci>\n4\n</cmd_ci>\n<cmd_nr>\n1:\n</cmd_nr>\n"
                                    "<cmd_lts>\n1:\n</cmd_lts>\n</cmd>\n\n</mmi_cmd>\n",
                                    read),
              1u);
    EXPECT_NE(read[0].camera_count.value, 20);
    EXPECT_NE(read[0].last_seen.value, 20);
}

}  // namespace
}  // namespace kesh::trk

namespace kesh::trk {
namespace {

// Numbers are written as "%.6g" writes them, whatever the value.
TEST(record_writer_numbers, doubles_have_the_text_of_six_significant_digits) {
    std::mt19937_64 rng(5);
    std::vector<double> values = {0.0, -0.0, 1.0, 0.1, 0.015, 1e-05, 123456.0, 1234567.0, 999999.5, 9999995.0,
                                  1e300, -1e-300, std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(), 0.5 + 0.01 * 17, 2.5, 0.000123456789};
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000000) - 1000000) /
                         std::pow(10.0, static_cast<double>(rng() % 9)));
    }
    // Around the ties of the sixth digit (xxxxxx.5 at every scale), around
    // powers of ten and around 999999.5, where a quick rounding would go wrong.
    auto with_neighbours = [&values](double v) {
        values.push_back(v);
        values.push_back(-v);
        double up = v, down = v;
        for (int i = 0; i < 3; ++i) {
            up = std::nextafter(up, std::numeric_limits<double>::infinity());
            down = std::nextafter(down, 0.0);
            values.push_back(up);
            values.push_back(down);
        }
    };
    for (int x = -30; x <= 30; ++x) {
        const double scale = std::pow(10.0, static_cast<double>(x));
        with_neighbours(scale);
        with_neighbours(999999.5 * scale);
        with_neighbours(99999.95 * scale);
        for (int i = 0; i < 40; ++i)
            with_neighbours((static_cast<double>(100000 + rng() % 900000) + 0.5) * scale);
    }
    for (int i = 0; i < 2000; ++i) with_neighbours(static_cast<double>(rng() % 100000000) * 0.5);
    for (double v : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.6g", v);
        std::string got;
        detail::append_double(got, v);
        ASSERT_EQ(got, expected) << v;
        char written[detail::max_double_text];
        ASSERT_EQ(std::string(written, detail::write_double(written, v)), expected) << v;
    }
    std::string not_finite;
    detail::append_double(not_finite, std::numeric_limits<double>::quiet_NaN());
    detail::append_double(not_finite, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(not_finite, "00");
}

}  // namespace
}  // namespace kesh::trk

namespace kesh::trk {
namespace {

// A device that did not change goes out as its id alone, the most common
// record of a cycle; its shortcut must read what the general reader reads and
// refuse what it refuses.
TEST(datagram_reader_forms, id_only_records_read_as_the_general_reader_reads_them) {
    const char* const ids[] = {"0", "7", "-1", "123456789", "-999999999", "1234567890", "+5", "1:", "-", "",
                               "12 ", "0012", "--3"};
    for (const char* id : ids) {
        std::string datagram;
        for (int k = 0; k < 3; ++k) {
            datagram += std::string("<mmi_cmd>\n<cmd>\n<cmd_ci>\n") + id + "\n</cmd_ci>\n</cmd>\n\n</mmi_cmd>\n";
            strell_monitoring_data whole;
            whole.id = {40 + k};
            append_device_element(datagram, whole);
        }
        std::vector<strell_monitoring_data> fast, general;
        read_reports fast_reports, general_reports;
        const std::size_t n = parse_device_datagram(datagram, fast, fast_reports);
        ASSERT_EQ(parse_device_datagram(with_crlf(datagram), general, general_reports), n) << '"' << id << '"';
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(fast[i], general[i]) << '"' << id << "\" record " << i;
        EXPECT_EQ(fast_reports.records_cut, general_reports.records_cut) << '"' << id << '"';
    }

    // Cut anywhere: the record is kept exactly when its "</cmd>" came, and
    // then with its id; a record cut before is refused and counted.
    const std::string element = "<mmi_cmd>\n<cmd>\n<cmd_ci>\n4321\n</cmd_ci>\n</cmd>\n\n</mmi_cmd>\n";
    const std::size_t closed = element.find("</cmd>\n") + std::strlen("</cmd>");
    for (std::size_t cut = 1; cut < element.size(); ++cut) {
        std::vector<strell_monitoring_data> records;
        read_reports reports;
        const std::size_t n = parse_device_datagram(std::string_view(element).substr(0, cut), records, reports);
        if (cut >= closed) {
            ASSERT_EQ(n, 1u) << "cut at " << cut;
            EXPECT_EQ(records[0].id.value, 4321);
            EXPECT_TRUE(records[0].id.changed);
        } else {
            EXPECT_EQ(n, 0u) << "cut at " << cut;
        }
    }
}

// Several datagrams read one after the other into one vector: each keeps the
// records before it, and a vector longer than needed keeps its length.
TEST(datagram_reader_forms, records_of_several_datagrams_follow_each_other) {
    auto datagram_of = [](std::initializer_list<int> ids) {
        std::string text;
        for (int id : ids) {
            strell_monitoring_data d;
            d.set_all_changed(false);
            d.id = {id};
            if (id % 2 != 0) d.camera_count = {id * 10};
            append_device_element(text, d);
        }
        return text;
    };
    std::vector<strell_monitoring_data> records(10);
    records[0].user_data = {"kept"};
    read_reports reports;
    ASSERT_EQ(parse_device_records(datagram_of({1, 2, 3}), records, 1, reports), 3u);
    ASSERT_EQ(parse_device_records(datagram_of({4, 5}), records, 4, reports), 2u);
    ASSERT_EQ(parse_device_records("<mmi_cmd>\n<cmd>\n", records, 6, reports), 0u);  // cut: nothing read
    EXPECT_EQ(records.size(), 10u);
    EXPECT_EQ(records[0].user_data.value, "kept");
    for (int k = 1; k <= 5; ++k) {
        const strell_monitoring_data& r = records[static_cast<std::size_t>(k)];
        EXPECT_EQ(r.id.value, k);
        EXPECT_EQ(r.camera_count.changed, k % 2 != 0);
        EXPECT_FALSE(r.user_data.changed);
        if (k % 2 != 0) {
            EXPECT_EQ(r.camera_count.value, k * 10);
        }
    }
}

}  // namespace
}  // namespace kesh::trk
