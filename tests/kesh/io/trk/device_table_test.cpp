// The device table against std::map as the model: after any mix of
// insertions in and out of id order, merges, erasures and copies it must hold
// the same devices, find each of them and list them in ascending ids.

#include "kesh/io/trk/device_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kesh::trk {
namespace {

using model = std::map<int, strell_monitoring_data>;

strell_monitoring_data record(int id, int value) {
    strell_monitoring_data d;
    d.set_all_changed(false);
    d.id = {id};
    d.last_seen = {value};
    if (value % 3 == 0) d.user_data = {"Unit " + std::to_string(value)};
    // Now and then a text too long to live inside its string.
    if (value % 5 == 0) d.filter_group_name = {std::string(static_cast<std::size_t>(16 + value % 300), 'g')};
    return d;
}

// The bytes the texts of the table hold, counted from scratch.
std::size_t text_capacity(const device_table& t) {
    std::size_t n = 0;
    for (const auto& [id, d] : t) n += d.user_data.value.capacity() + d.filter_group_name.value.capacity();
    return n;
}

void expect_same(device_table& t, const model& m) {
    ASSERT_EQ(t.size(), m.size());
    EXPECT_EQ(t.empty(), m.empty());
    auto it = m.begin();
    for (const auto& [id, d] : t) {  // in ascending ids, as the map
        ASSERT_EQ(id, it->first);
        ASSERT_EQ(d, it->second) << id;
        ++it;
    }
    for (const auto& [id, d] : m) {
        ASSERT_EQ(t.count(id), 1u) << id;
        auto f = t.find(id);
        ASSERT_NE(f, t.end());
        ASSERT_EQ(f->first, id);
        ASSERT_EQ(f->second, d);
    }
    EXPECT_EQ(t.to_map(), m);
    EXPECT_EQ(t.text_bytes(), text_capacity(t));
}

TEST(device_table, behaves_as_the_map_under_random_operations) {
    std::mt19937 rng(3);
    device_table t;
    device_table copy;
    model m;
    const int ids[] = {std::numeric_limits<int>::min(), -5, 0, 1, 2, 1024, 2048, 4096, std::numeric_limits<int>::max()};
    for (int step = 0; step < 4000; ++step) {
        // Ids from a small range (many hits), multiples of 1024 (colliding
        // low bits) and the extremes.
        const int id = rng() % 4 == 0 ? ids[rng() % 9] : static_cast<int>(rng() % 600) * (rng() % 2 ? 1 : 1024);
        switch (rng() % 10) {
            case 0:
            case 1:
            case 2: {  // a datagram's records: mostly ascending runs, some out of order
                std::vector<strell_monitoring_data> records;
                int start = static_cast<int>(rng() % 700);
                for (int i = 0; i < 20; ++i)
                    records.push_back(record(rng() % 5 == 0 ? static_cast<int>(rng() % 700) : start + i, step));
                t.merge(records);
                for (const auto& r : records) m[r.id.value].merge_changed(r);
                break;
            }
            case 3:
                t[id].last_seen.assign(step);
                m[id].last_seen.assign(step);
                break;
            case 4:
                EXPECT_EQ(t.erase(id), m.erase(id));
                break;
            case 5: {
                const int cut = static_cast<int>(rng() % 700);
                EXPECT_EQ(t.erase_if([cut](const auto& e) { return e.first % 7 == cut % 7; }),
                          std::erase_if(m, [cut](const auto& e) { return e.first % 7 == cut % 7; }));
                break;
            }
            case 6:
                EXPECT_EQ(t.count(id), m.count(id));
                EXPECT_EQ(t.get(id) != nullptr, m.count(id) == 1);
                break;
            case 7:
                if (rng() % 50 == 0) {
                    t.clear();
                    m.clear();
                }
                break;
            default: {
                // A copy in slices of ascending ids, passing every third id,
                // into a table reused from the copy before.
                model expected;
                for (const auto& [k, d] : m)
                    if (k % 3 == 0) expected.emplace(k, d);
                copy.begin_refill();
                for (std::size_t first = 0; first < t.size();)
                    first = t.copy_slice(first, 1 + rng() % 50, copy, [](const auto& e) { return e.first % 3 == 0; });
                copy.end_refill();
                expect_same(copy, expected);
                break;
            }
        }
        if (step % 97 == 0) expect_same(t, m);
    }
    expect_same(t, m);
    device_table from_map(m);
    EXPECT_TRUE(from_map == t);
}

TEST(device_table, finds_positions_for_slices_after_out_of_order_inserts) {
    device_table t;
    for (int id : {50, 10, 40, 20, 30}) t[id].last_seen = {id};
    EXPECT_EQ(t.lower_bound_position(std::numeric_limits<int>::min()), 0u);
    EXPECT_EQ(t.lower_bound_position(25), 2u);
    EXPECT_EQ(t.at_position(2).first, 30);
    EXPECT_EQ(t.lower_bound_position(51), 5u);
    std::vector<int> seen;
    std::size_t next = t.visit_slice(1, 2, [&seen](auto& e) { seen.push_back(e.first); });
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(seen, (std::vector<int>{20, 30}));
    EXPECT_EQ(t.visit_slice(4, 10, [](auto&) {}), 5u);
}

TEST(device_table, devices_that_come_in_out_of_order_are_listed_in_order_and_no_record_moves) {
    // Devices come back in datagrams of ascending ids, in runs that start
    // anywhere (a receiver that joins in the middle of a cycle, devices
    // removed and sent again), or in no order at all (made-up ids); the
    // table is read in id order now and then meanwhile, as a panel reads it
    // every refresh.
    const auto span = [](int from, int to, int step = 1) {
        std::vector<int> ids;
        for (int id = from; from < to ? id < to : id > to; id += from < to ? step : -step) ids.push_back(id);
        return ids;
    };
    const auto join = [](std::vector<std::vector<int>> parts) {
        std::vector<int> ids;
        for (const auto& p : parts) ids.insert(ids.end(), p.begin(), p.end());
        return ids;
    };
    std::vector<int> shuffled = span(0, 5000);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    struct pattern {
        const char* what;
        std::vector<int> held;      // held before, inserted in this order
        std::vector<int> arriving;  // then inserted, in this order
    };
    const std::vector<pattern> patterns = {
        {"the second half first", span(2500, 5000), span(0, 2500)},
        {"three runs (an odd number)", span(4000, 5000), join({span(2000, 3000), span(0, 1000), span(3000, 4000)})},
        {"between held devices, descending", span(0, 5000, 2), span(4999, 0, 2)},
        {"descending", span(5000, 5001), span(4999, -1)},
        {"no order at all", span(5000, 5001), shuffled},
        {"runs each below the last", span(100, 200), join({span(50, 60), span(40, 45), span(30, 35), span(0, 10)})},
    };
    for (const pattern& p : patterns) {
        device_table t;
        std::map<int, std::int64_t> expected;
        for (int id : p.held) {
            t[id].last_seen = {id};
            expected[id] = id;
        }
        const int probe = p.held.front();
        const strell_monitoring_data* const record = t.get(probe);
        std::size_t done = 0;
        for (int id : p.arriving) {
            t[id].last_seen = {id};
            expected[id] = id;
            // A read in id order now and then.
            if (++done % 700 == 0) {
                const auto place = std::distance(expected.begin(), expected.find(id));
                // The id alone first (the devices that came meanwhile ordered for it).
                EXPECT_EQ(t.id_at_position(static_cast<std::size_t>(place)), id) << p.what;
                EXPECT_EQ(t.lower_bound_position(id), static_cast<std::size_t>(place)) << p.what;
                EXPECT_EQ(t.at_position(static_cast<std::size_t>(place)).first, id) << p.what;
            }
        }
        std::vector<std::pair<int, std::int64_t>> listed;
        for (const auto& [id, d] : t) listed.emplace_back(id, d.last_seen.value);
        EXPECT_EQ(listed, (std::vector<std::pair<int, std::int64_t>>(expected.begin(), expected.end()))) << p.what;
        std::size_t i = 0;
        for (const auto& [id, seen] : expected) {
            if (i % 97 == 0) {
                EXPECT_EQ(t.at_position(i).first, id) << p.what;
                EXPECT_EQ(t.id_at_position(i), id) << p.what;
                EXPECT_EQ(t.find(id) - t.begin(), static_cast<std::ptrdiff_t>(i)) << p.what;
            }
            ++i;
        }
        // Neither growing nor ordering moved a record: what was found before
        // is where it was.
        EXPECT_EQ(t.get(probe), record) << p.what;
        EXPECT_EQ(record->last_seen.value, probe) << p.what;
        EXPECT_EQ(t.text_bytes(), text_capacity(t)) << p.what;
    }
}

TEST(device_table, the_id_version_moves_with_ids_and_labels_only) {
    device_table t;
    const auto record = [](int id) {
        strell_monitoring_data r;
        r.set_all_changed(false);
        r.id.value = id;
        return r;
    };
    std::vector<strell_monitoring_data> records{record(1), record(2), record(3)};
    for (auto& r : records) r.user_data.assign("a");
    t.merge(records);
    const device_table& readonly = t;
    struct {
        const char* what;
        std::function<void()> change;
        bool moves;
    } cases[] = {
        {"ages merged", [&] {
             std::vector<strell_monitoring_data> ages{record(1), record(3)};
             for (auto& r : ages) r.last_seen.assign(42);
             t.merge(ages);
         }, false},
        {"the same label merged again", [&] {
             std::vector<strell_monitoring_data> same{record(2)};
             same[0].user_data.assign("a");
             t.merge(same);
         }, false},
        {"reading", [&] {
             (void)readonly.get(2);
             (void)readonly.lower_bound_position(2);
             (void)readonly.begin();
             readonly.visit_slice(0, 3, [](const auto&) {});
         }, false},
        {"a label merged", [&] {
             std::vector<strell_monitoring_data> label{record(2)};
             label[0].user_data.assign("b");
             t.merge(label);
         }, true},
        {"a new id merged", [&] { t.merge({record(9)}); }, true},
        {"an id erased", [&] { t.erase(9); }, true},
        {"a device handed out for writing", [&] { t.get(1)->user_data.assign("c"); }, true},
        {"cleared", [&] { t.clear(); }, true},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = t.id_version();
        c.change();
        EXPECT_EQ(t.id_version() != before, c.moves) << c.what;
    }
    // A copy carries the version of what it copied; another table never shares it.
    device_table other;
    other.merge({record(1)});
    device_table copy = other;
    EXPECT_EQ(copy.id_version(), other.id_version());
    EXPECT_NE(other.id_version(), t.id_version());
}

strell_monitoring_data labelled(int id, std::size_t label_bytes, std::int64_t seen = 0) {
    strell_monitoring_data d;
    d.set_all_changed(false);
    d.id = {id};
    d.user_data = {std::string(label_bytes, 'x')};
    d.last_seen = {seen};
    return d;
}

TEST(device_table, a_label_typed_here_stays_until_the_network_gives_another) {
    // The transmitter's whole records repeat the label it has; only a new
    // one replaces what the user typed, whichever way it comes (a change, a
    // whole record, a bounded merge). Other fields go on converging.
    auto labelled = [](int id, const std::string& label, bool whole) {
        strell_monitoring_data d;  // every field flagged: a whole record
        d.id = {id};
        d.user_data = {label};
        d.signal_strength = {0.5};
        if (!whole) {
            d.set_all_changed(false);
            d.id.changed = true;
            d.user_data.changed = true;
        }
        return d;
    };
    const device_limits roomy{1000, 1u << 20};
    for (bool bounded : {false, true}) {
        device_table t;
        auto merge = [&](std::vector<strell_monitoring_data> records) {
            if (bounded) {
                t.merge(records, roomy);
            } else {
                t.merge(records);
            }
        };
        auto label = [&](int id) { return t.get(id)->user_data.value; };
        merge({labelled(1, "Unit 1", true), labelled(2, "Unit 2", true)});
        EXPECT_FALSE(t.set_local_label(3, "Nowhere")) << "not held";
        ASSERT_TRUE(t.set_local_label(2, "Stage Left"));
        EXPECT_TRUE(t.get(2)->user_data.changed) << "an edit, as a transmitter sends it";
        EXPECT_TRUE(t.has_local_label(2));
        EXPECT_EQ(t.text_bytes(), text_capacity(t));

        // Rounds of whole records with the label heard before: kept.
        for (int round = 0; round < 3; ++round) {
            strell_monitoring_data whole = labelled(2, "Unit 2", true);
            whole.signal_strength = {0.25 * round};
            merge({labelled(1, "Unit 1", true), whole});
            EXPECT_EQ(label(2), "Stage Left") << bounded << round;
            EXPECT_EQ(t.get(2)->signal_strength.value, 0.25 * round) << "the other fields converge";
        }
        // Typing again keeps the label heard as the one to compare with.
        t.set_local_label(2, "Stage Right");
        merge({labelled(2, "Unit 2", true)});
        EXPECT_EQ(label(2), "Stage Right") << bounded;

        // The transmitter relabels: the new label wins, as a change ...
        merge({labelled(2, "Unit 2 g1", false)});
        EXPECT_EQ(label(2), "Unit 2 g1") << bounded;
        EXPECT_FALSE(t.has_local_label(2));
        // ... or as a whole record.
        t.set_local_label(2, "Stage Left");
        merge({labelled(2, "Unit 2 g2", true)});
        EXPECT_EQ(label(2), "Unit 2 g2") << bounded;
        // With nothing typed, every label the network gives is taken.
        merge({labelled(2, "Unit 2 g1", true)});
        EXPECT_EQ(label(2), "Unit 2 g1") << bounded;
        EXPECT_EQ(label(1), "Unit 1");

        // A device that went and came back starts afresh from the network.
        t.set_local_label(1, "Typed");
        t.erase(1);
        merge({labelled(1, "Unit 1", true)});
        EXPECT_EQ(label(1), "Unit 1") << bounded;
        t.set_local_label(1, "Typed");
        t.erase_if([](const auto& e) { return e.first == 1; });
        EXPECT_FALSE(t.has_local_label(1));
        merge({labelled(1, "Unit 1", true)});
        EXPECT_EQ(label(1), "Unit 1") << bounded;
        EXPECT_EQ(t.text_bytes(), text_capacity(t));
    }
}

std::vector<int> ids_of(const device_table& t) {
    std::vector<int> ids;
    for (const auto& e : t) ids.push_back(e.first);
    return ids;
}

TEST(device_table, a_bounded_merge_or_assignment_refuses_new_devices_past_either_bound) {
    const std::size_t inside = std::string().capacity();  // a text short enough to live in its string
    struct bound_case {
        const char* what;
        device_limits limits;
        std::vector<std::size_t> labels;  // one new device each, ids 1, 2, ...
        std::size_t held;
        std::vector<std::size_t> added;  // the records that added their device
    };
    const std::vector<bound_case> cases = {
        {"count", {3, 1u << 20}, {4, 4, 4, 4, 4}, 3, {0, 1, 2}},
        // The third long label would pass the bound.
        {"bytes", {100, 2 * 600 + 8 * inside}, {600, 600, 600, 4}, 3, {0, 1, 3}},
        {"no room at all", {0, 1u << 20}, {4}, 0, {}},
    };
    for (const auto& c : cases) {
        device_table t;
        std::vector<strell_monitoring_data> records;
        for (std::size_t i = 0; i < c.labels.size(); ++i) records.push_back(labelled(static_cast<int>(i + 1), c.labels[i]));
        std::vector<std::size_t> added;
        const merge_refusals refused = t.merge(records, c.limits, nothing_stale, &added);
        EXPECT_EQ(added, c.added) << c.what;
        EXPECT_EQ(t.size(), c.held) << c.what;
        EXPECT_EQ(refused.devices, c.labels.size() - c.held) << c.what;
        EXPECT_EQ(refused.texts, 0u) << c.what;
        EXPECT_LE(t.size(), c.limits.max_devices) << c.what;
        EXPECT_LE(t.text_bytes(), c.limits.max_text_bytes) << c.what;
        EXPECT_EQ(t.text_bytes(), text_capacity(t)) << c.what;
        // The same devices taken from a map (a stored state) in place of
        // what a table held: the same ones are refused.
        device_table from_map;
        std::vector<strell_monitoring_data> before{labelled(1000, 700), labelled(1001, 3)};
        from_map.merge(before);
        model stored;
        for (const auto& r : records) stored[r.id.value] = r;
        const merge_refusals assigned = from_map.assign(stored, c.limits);
        EXPECT_EQ(assigned.devices, refused.devices) << c.what;
        EXPECT_EQ(ids_of(from_map), ids_of(t)) << c.what;
        EXPECT_FALSE(from_map.contains(1000)) << c.what;
        EXPECT_EQ(from_map.text_bytes(), text_capacity(from_map)) << c.what;
        EXPECT_LE(from_map.text_bytes(), c.limits.max_text_bytes) << c.what;
        // Held devices keep updating once the table is full.
        if (c.held == 0) continue;
        std::vector<strell_monitoring_data> update{labelled(1, c.labels[0], 77)};
        added.clear();
        EXPECT_FALSE(t.merge(update, c.limits, nothing_stale, &added).any()) << c.what;
        EXPECT_TRUE(added.empty()) << c.what;  // held already
        EXPECT_EQ(t.get(1)->last_seen.value, 77) << c.what;
        EXPECT_FALSE(from_map.merge(update, c.limits).any()) << c.what;
        EXPECT_EQ(from_map.get(1)->last_seen.value, 77) << c.what;
    }
}

// A record heard at `heard` (receive_time, as the receiver stamps it).
strell_monitoring_data heard_at(int id, std::int64_t heard, std::size_t label_bytes = 4) {
    strell_monitoring_data d = labelled(id, label_bytes);
    d.receive_time = {heard};
    return d;
}


// At a bound, a new device takes the place of devices not heard since
// `stale_before`; devices heard since keep theirs, whoever sent them.
TEST(device_table, at_its_bound_a_new_device_takes_the_place_of_stale_ones_only) {
    const device_limits limits{3, 1u << 20};
    device_table t;
    std::vector<strell_monitoring_data> first{heard_at(1, 1000), heard_at(2, 2000), heard_at(3, 3000)};
    ASSERT_FALSE(t.merge(first, limits).any());
    struct step {
        const char* what;
        std::vector<strell_monitoring_data> records;
        std::int64_t stale_before;
        std::size_t refused;
        std::size_t replaced;
        std::vector<int> held;
    };
    const std::vector<step> steps = {
        {"no stale rule: refused as ever", {heard_at(4, 4000)}, nothing_stale, 1, 0, {1, 2, 3}},
        {"every device fresh: refused", {heard_at(4, 4000)}, 900, 1, 0, {1, 2, 3}},
        {"the stalest went stale: it makes room", {heard_at(4, 4000)}, 1500, 0, 1, {2, 3, 4}},
        {"nothing more is stale yet: refused", {heard_at(5, 4100)}, 1900, 1, 0, {2, 3, 4}},
        // Device 2 is stale but heard in the same records, after the new one.
        {"a stale device heard now keeps its place", {heard_at(5, 4200), heard_at(2, 4200)}, 2500, 1, 0, {2, 3, 4}},
        {"every stale device goes for the new ones", {heard_at(6, 9000), heard_at(7, 9000)}, 4500, 0, 3, {6, 7}},
    };
    for (const step& s : steps) {
        std::vector<strell_monitoring_data> records = s.records;
        const std::uint64_t version = t.id_version();
        const merge_refusals r = t.merge(records, limits, s.stale_before);
        EXPECT_EQ(r.devices, s.refused) << s.what;
        EXPECT_EQ(r.replaced, s.replaced) << s.what;
        EXPECT_EQ(ids_of(t), s.held) << s.what;
        // Devices put out leave as expired ones do: readers see the ids move.
        if (s.replaced > 0) {
            EXPECT_NE(t.id_version(), version) << s.what;
        }
        EXPECT_LE(t.size(), limits.max_devices) << s.what;
        EXPECT_EQ(t.text_bytes(), text_capacity(t)) << s.what;
    }
}

TEST(device_table, at_the_text_bound_stale_devices_give_their_bytes_to_a_new_one) {
    const std::size_t inside = std::string().capacity();
    const device_limits limits{100, 2 * 600 + 6 * inside};
    device_table t;
    std::vector<strell_monitoring_data> records{heard_at(1, 100, 600), heard_at(2, 5000, 600)};
    ASSERT_FALSE(t.merge(records, limits).any());
    records = {heard_at(3, 6000, 600)};
    const merge_refusals fresh = t.merge(records, limits, 50);
    EXPECT_EQ(fresh.devices, 1u);
    records = {heard_at(3, 6000, 600)};
    const merge_refusals stale = t.merge(records, limits, 200);
    EXPECT_EQ(stale.devices, 0u);
    EXPECT_EQ(stale.replaced, 1u);
    EXPECT_EQ(ids_of(t), (std::vector<int>{2, 3}));
    EXPECT_LE(t.text_bytes(), limits.max_text_bytes);
    EXPECT_EQ(t.text_bytes(), text_capacity(t));
}

TEST(device_table, a_held_device_keeps_its_text_when_a_longer_one_would_pass_the_byte_bound) {
    const device_limits limits{10, 2000};
    device_table t;
    std::vector<strell_monitoring_data> records{labelled(1, 500)};
    ASSERT_FALSE(t.merge(records, limits).any());
    records = {labelled(1, 5000, 9)};
    records[0].camera_count = {4};
    const merge_refusals refused = t.merge(records, limits);
    EXPECT_EQ(refused.texts, 1u);
    EXPECT_FALSE(records[0].user_data.changed);  // not taken, as the record now says
    const strell_monitoring_data& d = *t.get(1);
    EXPECT_EQ(d.user_data.value, std::string(500, 'x'));
    EXPECT_EQ(d.camera_count.value, 4);  // the other fields are
    EXPECT_EQ(d.last_seen.value, 9);
    EXPECT_LE(t.text_bytes(), limits.max_text_bytes);
}

TEST(device_table, a_long_text_replaced_by_a_short_one_gives_its_bytes_back) {
    // Otherwise a station could send long labels, shorten them, and repeat
    // with new devices, each keeping a long buffer the count no longer sees.
    const device_limits limits{1000, 200000};
    device_table t;
    for (int round = 0; round < 10; ++round) {
        std::vector<strell_monitoring_data> records{labelled(round, 60000)};
        ASSERT_FALSE(t.merge(records, limits).any()) << round;
        records = {labelled(round, 3)};
        ASSERT_FALSE(t.merge(records, limits).any()) << round;
    }
    EXPECT_EQ(t.size(), 10u);
    EXPECT_EQ(t.text_bytes(), text_capacity(t));
    EXPECT_LT(t.text_bytes(), 10u * 200u);
}

TEST(device_table, the_text_buffer_of_a_device_that_goes_does_not_live_on_in_another) {
    // Moving a record whose texts are short onto one whose texts were long
    // keeps the long buffer; erasing moves records.
    using remove = void (*)(device_table&);
    const std::vector<std::pair<const char*, remove>> ways = {
        {"erase", [](device_table& t) { t.erase(1); }},
        {"erase_if", [](device_table& t) { t.erase_if([](const auto& e) { return e.first == 1; }); }},
    };
    for (const auto& [what, remove_first] : ways) {
        device_table t;
        std::vector<strell_monitoring_data> records;
        for (int id = 100; id >= 1; --id) records.push_back(labelled(id, id == 1 ? 60000 : 4));  // out of order
        t.merge(records);
        ASSERT_EQ(t.begin()->first, 1);
        remove_first(t);
        EXPECT_EQ(t.size(), 99u) << what;
        EXPECT_EQ(t.text_bytes(), text_capacity(t)) << what;
        EXPECT_LT(t.text_bytes(), 99u * 2u * 64u) << what;
    }
    // A copy reused from one refill to the next follows its source's buffers.
    device_table from;
    device_table copy;
    for (int round = 0; round < 20; ++round) {
        from.clear();
        std::vector<strell_monitoring_data> records;
        for (int id = 0; id < 20; ++id) records.push_back(labelled(id, id == round ? 60000 : 4));
        from.merge(records);
        copy.begin_refill();
        from.copy_slice(0, from.size(), copy, [](const auto&) { return true; });
        copy.end_refill();
    }
    EXPECT_EQ(copy.text_bytes(), text_capacity(copy));
    EXPECT_LT(copy.text_bytes(), 2u * 60000u);
}

TEST(device_table, storage_of_a_much_larger_population_is_given_back_when_it_goes) {
    device_table t;
    std::vector<strell_monitoring_data> records;
    for (int id = 0; id < 50000; ++id) records.push_back(labelled(id, 100, id < 5 ? 1 : 0));
    t.merge(records);
    t.erase_if([](const auto& e) { return e.second.last_seen.value == 0; });
    EXPECT_EQ(t.size(), 5u);
    EXPECT_EQ(t.text_bytes(), text_capacity(t));
    EXPECT_LT(t.capacity_bytes(), 1u << 21);
    // A copy reused from one refill to the next gives its storage back too.
    device_table big;
    big.merge(records);
    device_table copy;
    for (const device_table* from : {&big, &t}) {
        copy.begin_refill();
        for (std::size_t first = 0; first < from->size();)
            first = from->copy_slice(first, 4096, copy, [](const auto&) { return true; });
        copy.end_refill();
    }
    EXPECT_EQ(copy.size(), 5u);
    EXPECT_EQ(copy.text_bytes(), text_capacity(copy));
    EXPECT_LT(copy.capacity_bytes(), 1u << 21);
}

TEST(device_table, a_removal_that_hands_over_what_it_gives_up_leaves_the_same_table) {
    // The records removed and the storage given back go to the caller, who
    // frees them later (after letting go of its lock, or on another thread):
    // the table is then what a removal that frees them at once leaves, and
    // goes on taking devices as before.
    std::vector<strell_monitoring_data> records;
    for (int id = 0; id < 50000; ++id) records.push_back(labelled(id, id % 3 == 0 ? 40 : 4, id % 1000));
    for (const std::int64_t kept_below : {std::int64_t{0}, std::int64_t{1}, std::int64_t{40}, std::int64_t{990},
                                          std::int64_t{1000}}) {
        SCOPED_TRACE(kept_below);
        const auto goes = [kept_below](const auto& e) { return e.second.last_seen.value >= kept_below; };
        device_table freeing;
        device_table handing;
        freeing.merge(records);
        handing.merge(records);
        device_table::released_storage released;
        EXPECT_TRUE(released.empty());
        const auto removed = handing.erase_if(goes, &released);
        EXPECT_EQ(removed, freeing.erase_if(goes));
        EXPECT_EQ(handing, freeing);
        EXPECT_EQ(handing.capacity_bytes(), freeing.capacity_bytes());
        EXPECT_EQ(handing.text_bytes(), text_capacity(handing));
        EXPECT_EQ(released.empty(), removed < 5000) << "removed " << removed;
        // The records handed over are still whole (under the address
        // sanitizer: neither freed twice nor leaked).
        released.clear();
        EXPECT_TRUE(released.empty());
        for (int id : {0, 3, 49999}) {
            EXPECT_EQ(handing.contains(id), !goes(std::pair<const int, strell_monitoring_data>{id, records[id]}));
        }
        // The devices heard again come back whole.
        handing.merge(records);
        freeing.merge(records);
        EXPECT_EQ(handing.size(), records.size());
        EXPECT_EQ(handing, freeing);
        EXPECT_EQ(handing.get(3)->user_data.value, std::string(40, 'x'));
        EXPECT_EQ(handing.text_bytes(), text_capacity(handing));
    }
}

// A removal decided by the ids alone leaves what a removal that reads each
// record leaves, with devices inserted out of id order still waiting to be
// ordered (the ids come from the id order, which must be complete first),
// whether it frees what it gives up or hands it over.
TEST(device_table, a_removal_by_ids_leaves_what_a_removal_by_records_leaves) {
    std::vector<strell_monitoring_data> ascending, scattered;
    for (int id = 0; id < 12000; ++id) ascending.push_back(labelled(id * 2, id % 5 == 0 ? 30 : 3));
    for (int id = 0; id < 3000; ++id) scattered.push_back(labelled((id * 7919) % 24000 * 2 + 1, 12));
    const std::vector<std::pair<const char*, std::function<bool(int)>>> cases = {
        {"none", [](int) { return false; }},
        {"every one", [](int) { return true; }},
        {"odd ids (those inserted out of order)", [](int id) { return id % 2 != 0; }},
        {"a block of the middle", [](int id) { return id >= 5000 && id < 19000; }},
        {"all but the last few", [](int id) { return id < 23990; }},
        {"every third", [](int id) { return id % 3 == 0; }},
    };
    for (const auto& [name, goes] : cases) {
        for (const bool hand_over : {false, true}) {
            SCOPED_TRACE(std::string(name) + (hand_over ? ", handed over" : ", freed"));
            device_table by_ids, by_records;
            for (device_table* t : {&by_ids, &by_records}) {
                t->merge(ascending);
                t->merge(scattered);
            }
            device_table::released_storage released;
            const auto removed = by_ids.erase_ids_if(goes, hand_over ? &released : nullptr);
            EXPECT_EQ(removed, by_records.erase_if([&goes](const auto& e) { return goes(e.first); }));
            EXPECT_EQ(by_ids, by_records);
            EXPECT_EQ(by_ids.size(), by_records.size());
            EXPECT_EQ(by_ids.text_bytes(), text_capacity(by_ids));
            for (int id : {0, 1, 2, 4999, 5000, 18998, 19000, 23989, 23990, 47998})
                EXPECT_EQ(by_ids.contains(id), by_records.contains(id)) << id;
            // Storage is handed over where most of the table went.
            EXPECT_EQ(!released.empty(), hand_over && removed > 10000u) << removed;
            released.clear();
            // The table goes on finding, ordering and taking devices.
            by_ids.merge(scattered);
            by_records.merge(scattered);
            EXPECT_EQ(by_ids, by_records);
            std::vector<int> order;
            for (const auto& [id, d] : by_ids) order.push_back(id);
            EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
            for (const auto& record : scattered) EXPECT_NE(by_ids.get(record.id.value), nullptr);
        }
    }
}

// Room for the index made beforehand is what the growth it was made for
// takes: the table asks for it near the growth only and no more once given
// it, a copy of the table does not take the room along, and through the
// growth the table keeps every device and makes no index of its own (it
// holds what a table grown without room holds). Devices in and out of id
// order, so that the index is made from both parts of the order.
TEST(device_table, the_index_grows_into_the_room_made_for_it) {
    const auto add = [](device_table& t, model& m, int from, int to) {
        for (int id = from; id < to; ++id) {
            const int key = id % 2 == 0 ? id : -id;
            t.merge(std::vector<strell_monitoring_data>{record(key, id)});
            m[key].merge_changed(record(key, id));
        }
    };
    device_table t, without_room;
    model m, m2;
    add(t, m, 0, 3000);
    add(without_room, m2, 0, 3000);
    // 3,000 devices in an index of 8,192 slots: it grows at the 4,097th.
    EXPECT_EQ(t.index_room_wanted(1000), 0u);
    const std::size_t slots = t.index_room_wanted(1200);
    ASSERT_EQ(slots, 16384u);
    t.give_index_room(device_table::make_index_room(slots));
    EXPECT_EQ(t.index_room_wanted(1200), 0u);
    EXPECT_EQ(t.capacity_bytes(), without_room.capacity_bytes() + slots * 8);
    {
        const device_table copy = t;
        EXPECT_EQ(copy.index_room_wanted(1200), slots);  // its own, without the room
    }
    add(t, m, 3000, 4200);
    add(without_room, m2, 3000, 4200);
    EXPECT_EQ(t.capacity_bytes(), without_room.capacity_bytes());
    EXPECT_EQ(t.index_room_wanted(1200), 0u);
    EXPECT_EQ(t.index_room_wanted(5000), 32768u);
    expect_same(t, m);
}

}  // namespace
}  // namespace kesh::trk

namespace kesh::trk {
namespace {

// The pass marks a receiver sets as it merges follow their devices through
// merges (a refused record marks nothing), erasures (the last record takes
// the place of the one that goes), sweeps (erase_if moves records) and
// insertions; a device that comes back starts unmarked.
TEST(device_table, pass_marks_follow_their_devices) {
    std::mt19937 rng(5);
    device_table t;
    std::map<int, std::uint32_t> marks;  // the model: each held id and its mark (0: none)
    std::uint32_t pass = 1;
    const std::size_t bound = 150;
    for (int step = 0; step < 4000; ++step) {
        const int id = static_cast<int>(rng() % 200);
        switch (rng() % 10) {
        case 0: case 1: case 2: case 3: case 4: {
            const bool bounded = rng() % 2 == 0;
            const device_limits limits{bounded ? bound : std::numeric_limits<std::size_t>::max(),
                                       std::numeric_limits<std::size_t>::max()};
            std::vector<strell_monitoring_data> records;
            bool expect_again = false;
            for (int k = static_cast<int>(rng() % 6); k >= 0; --k) {
                const int r = k == 0 ? id : static_cast<int>(rng() % 200);
                records.push_back(record(r, step));
                if (marks.count(r) == 0 && marks.size() >= limits.max_devices) continue;  // refused
                if (marks.count(r) != 0 && marks[r] == pass) expect_again = true;
                marks[r] = pass;
            }
            bool again = !expect_again;
            t.merge(records, limits, nothing_stale, nullptr, pass, &again);
            ASSERT_EQ(again, expect_again) << "step " << step;
            break;
        }
        case 5:
            t.erase(id);
            marks.erase(id);
            break;
        case 6: {
            const int m = 2 + static_cast<int>(rng() % 9);
            t.erase_if([m](const auto& e) { return e.first % m == 0; });
            std::erase_if(marks, [m](const auto& e) { return e.first % m == 0; });
            break;
        }
        case 7:
            ++pass;
            break;
        case 8: {
            const bool held = marks.count(id) != 0;
            ASSERT_EQ(t.mark_pass(id, pass), held && marks[id] != pass) << "step " << step;
            if (held) marks[id] = pass;
            break;
        }
        case 9:
            t[id];
            marks.try_emplace(id, 0);
            break;
        }
    }
    ASSERT_EQ(t.size(), marks.size());
    for (const auto& [id, mark] : marks) EXPECT_EQ(t.mark_pass(id, pass), mark != pass) << id;
    // A table assigned anew holds its devices unmarked.
    t = t.to_map();
    for (const auto& [id, mark] : marks) EXPECT_TRUE(t.mark_pass(id, pass)) << id;
}

}  // namespace
}  // namespace kesh::trk

namespace kesh::trk {
namespace {

// A record of a device that did not change (its id and the time it was heard)
// moves that time and the pass mark only, whether it comes in the order the
// devices were added or not.
TEST(device_table, a_record_of_an_unchanged_device_moves_only_the_time_it_was_heard) {
    const device_limits unbounded{std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max()};
    for (const bool reversed : {false, true}) {
        device_table t;
        std::vector<strell_monitoring_data> whole;
        for (int id = 0; id < 40; ++id) {
            whole.push_back(record(id, id));
            whole.back().receive_time = {1000};
        }
        t.merge(whole, unbounded);
        const model before = t.to_map();
        const std::size_t text_bytes = t.text_bytes();
        const std::uint64_t version = t.id_version();
        std::vector<strell_monitoring_data> ids;
        for (int k = 0; k < 40; ++k) {
            const int id = reversed ? 39 - k : k;
            strell_monitoring_data r;
            r.set_all_changed(false);
            r.id = {id};
            r.receive_time = {900 + id};  // older than the whole records: the stalest moves down
            ids.push_back(r);
        }
        bool again = true;
        t.merge(ids, unbounded, nothing_stale, nullptr, 7, &again);
        EXPECT_FALSE(again);
        for (const auto& [id, d] : before) {
            strell_monitoring_data expected = d;
            expected.receive_time.assign(900 + id);
            ASSERT_EQ(*std::as_const(t).get(id), expected) << id << (reversed ? " reversed" : "");
        }
        EXPECT_EQ(t.text_bytes(), text_bytes);
        EXPECT_EQ(t.id_version(), version);
        t.merge(ids, unbounded, nothing_stale, nullptr, 7, &again);
        EXPECT_TRUE(again) << "heard twice in pass 7";
        // Devices heard at 900 and after are stale before 920 (the stalest
        // held was followed down): a new device at the bound puts out those
        // heard before it, not one of them more.
        std::vector<strell_monitoring_data> newcomer{record(100, 1)};
        newcomer[0].receive_time = {2000};
        const merge_refusals refused =
            t.merge(newcomer, device_limits{40, std::numeric_limits<std::size_t>::max()}, 920);
        EXPECT_EQ(refused.devices, 0u);
        EXPECT_EQ(refused.replaced, 20u);
        EXPECT_EQ(t.size(), 21u);
    }
}

}  // namespace
}  // namespace kesh::trk
