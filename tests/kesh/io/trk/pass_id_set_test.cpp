#include "kesh/io/trk/pass_id_set.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

using kesh::trk::pass_id_set;

// The set against std::set over passes of ids near and far apart, negative
// and at the ends of int, with growth in the middle of a pass.
TEST(pass_id_set, holds_each_id_of_a_pass_once_and_forgets_them_at_clear) {
    pass_id_set set;
    EXPECT_FALSE(set.contains(0));
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (int pass = 0; pass < 6; ++pass) {
        std::set<int> expected;
        const int count = pass % 2 == 0 ? 3000 : 40;
        for (int k = 0; k < count; ++k) {
            int id = 0;
            switch (k % 4) {
                case 0: id = k; break;  // consecutive
                case 1: id = static_cast<int>(next()); break;  // anywhere, negative too
                case 2: id = k % 97; break;  // heard again
                default: id = k % 2 == 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
            }
            EXPECT_EQ(set.insert(id), expected.insert(id).second) << "pass " << pass << " id " << id;
        }
        EXPECT_EQ(set.size(), expected.size());
        for (int id : expected) EXPECT_TRUE(set.contains(id)) << id;
        set.clear();
        EXPECT_TRUE(set.empty());
        for (int id : expected) EXPECT_FALSE(set.contains(id)) << "after clear: " << id;
    }
}

// A set that held a large pass gives its room back once the passes are
// small, and still works after.
TEST(pass_id_set, shrinks_after_a_population_went) {
    pass_id_set set;
    for (int id = 0; id < 100000; ++id) set.insert(id);
    const std::size_t large = set.capacity();
    EXPECT_GE(large, 200000u);
    set.clear();  // the pass that ended was large: kept
    EXPECT_EQ(set.capacity(), large);
    for (int id = 0; id < 12; ++id) set.insert(id);
    set.clear();
    EXPECT_LT(set.capacity(), large / 16);
    EXPECT_TRUE(set.insert(5));
    EXPECT_FALSE(set.insert(5));
    EXPECT_FALSE(set.contains(6));

    // Room reserved keeps what the set holds and is not grown again by the
    // inserts it was made for.
    set.reserve(5000);
    const std::size_t reserved = set.capacity();
    EXPECT_TRUE(set.contains(5));
    for (int id = 100; id < 5099; ++id) EXPECT_TRUE(set.insert(id));
    EXPECT_EQ(set.capacity(), reserved);
    EXPECT_EQ(set.size(), 5000u);
}

// The pass numbers go round after 2^32 passes: a slot filled by a pass long
// gone does not count as filled by a new pass of the same number.
TEST(pass_id_set, pass_numbers_going_round_forget_old_ids) {
    pass_id_set set(std::numeric_limits<std::uint32_t>::max() - 1);
    for (int id = 0; id < 10; ++id) set.insert(id);  // pass max - 1
    set.clear();
    for (int id = 10; id < 20; ++id) set.insert(id);  // pass max
    set.clear();
    // Pass 1: what passes max - 1 and max filled is free.
    for (int id = 0; id < 20; ++id) EXPECT_FALSE(set.contains(id)) << id;
    EXPECT_TRUE(set.insert(3));
    EXPECT_FALSE(set.insert(3));
    EXPECT_EQ(set.size(), 1u);
    set.clear();
    EXPECT_FALSE(set.contains(3));
}

}  // namespace
