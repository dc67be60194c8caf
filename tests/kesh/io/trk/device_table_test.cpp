// The device table against std::map as the model: after any mix of
// insertions in and out of id order, merges, erasures and copies it must hold
// the same devices, find each of them and list them in ascending ids.

#include "kesh/io/trk/device_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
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
    return d;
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

}  // namespace
}  // namespace kesh::trk
