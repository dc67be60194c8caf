/*
 * Exercises the process-wide configuration object: switch lookup by id, the table behind it,
 * default settings, and creation and destruction. State outlives a single test, so tests that need
 * a new object call destroy() first and fetch the pointer again afterwards.
 */
#include "kesh/config_singleton.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kesh/assert_recorder.h"

namespace kesh {
namespace {

TEST(config_singleton_test, switches_the_system_reads) {
    test::assert_recorder asserts;
    EXPECT_TRUE(config_singleton::instance()->get(31));
    EXPECT_FALSE(config_singleton::instance()->get(44));
    EXPECT_FALSE(config_singleton::instance()->get(48));
    EXPECT_EQ(asserts.count(), 0);
}

TEST(config_singleton_test, ids_outside_the_table_are_reported_and_false) {
    test::assert_recorder asserts;
    config_singleton* config = config_singleton::instance();
    // 21 and 70 are the lowest and highest valid ids; their values don't matter here, only that
    // neither is reported.
    config->get(21);
    config->get(70);
    EXPECT_EQ(asserts.count(), 0);
    // 20 and 71 sit just outside the two exclusive bounds. Each of the five ids must add one
    // report.
    for (int id : {20, 71, 0, -5, 1000}) EXPECT_FALSE(config->get(id)) << id;
    EXPECT_EQ(asserts.count("Assertion: id > menu_cs_begin_static && id < menu_cs_end_static"), 5);
}

TEST(config_singleton_test, table_holds_ids_21_to_70_in_order) {
    ASSERT_EQ(config_singleton::switch_count, 50);
    for (int i = 0; i < config_singleton::switch_count; ++i) {
        EXPECT_EQ(config_singleton::switches()[i].id, 21 + i);
        EXPECT_NE(config_singleton::switches()[i].display_name, nullptr);
    }
    // Id 48 is found at index 48 - 21 = 27.
    EXPECT_STREQ(config_singleton::switches()[48 - 21].display_name, "Table id in cells");
}

TEST(config_singleton_test, fresh_object_has_the_defaults) {
    config_singleton::destroy();
    config_singleton* config = config_singleton::instance();
    {
        // The field is read directly, so the test takes the object's mutex itself.
        std::lock_guard<std::recursive_mutex> lock(config->mutex());
        EXPECT_EQ(config->log_retention_days, 30);
    }
    const gl_context_settings& gl = config->get_context_settings();
    EXPECT_EQ(gl.major_version, 4u);
    EXPECT_EQ(gl.minor_version, 6u);
    EXPECT_FALSE(gl.debug);
    EXPECT_FALSE(gl.verbose);
    EXPECT_EQ(gl.source_mask, 63u);
    EXPECT_EQ(gl.type_mask, 319u);
    EXPECT_EQ(gl.severity_mask, 3u);
    EXPECT_FALSE(gl.debug_groups);
    EXPECT_FALSE(gl.no_text);
}

TEST(config_singleton_test, concurrent_first_calls_get_one_object_and_destroy_starts_over) {
    config_singleton::destroy();
    // Sized up front, so each thread writes its own element without a lock or reallocation.
    std::vector<config_singleton*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = config_singleton::instance(); });
    for (auto& t : threads) t.join();
    for (config_singleton* p : seen) EXPECT_EQ(p, seen[0]);
    ASSERT_NE(seen[0], nullptr);

    config_singleton::destroy();
    config_singleton* fresh = config_singleton::instance();
    // Not compared with seen[0], since a new object may reuse the old address.
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->get(31));
}

}  // namespace
}  // namespace kesh
