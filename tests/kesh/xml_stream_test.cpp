/*
 * Checks that a new xml_stream node is valid, holds its tag and value and starts without children
 * or surrounding text, and that an empty tag is reported while the node is still made.
 */
#include "kesh/xml_stream.h"

#include <gtest/gtest.h>

#include "kesh/assert_recorder.h"

namespace kesh {
namespace {

TEST(xml_stream_test, create_makes_a_valid_node_with_tag_and_value) {
    test::assert_recorder asserts;
    const auto node = xml_stream::create("text_value", "hello");
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->valid);
    EXPECT_EQ(node->tag, "text_value");
    EXPECT_EQ(node->value, "hello");
    EXPECT_TRUE(node->children.empty());
    EXPECT_TRUE(node->text_before.empty());
    EXPECT_TRUE(node->text_after.empty());
    EXPECT_EQ(asserts.count(), 0);
}

TEST(xml_stream_test, empty_tag_is_reported_and_the_node_still_made) {
    test::assert_recorder asserts;
    const xml_stream node("");
    EXPECT_TRUE(node.tag.empty());
    EXPECT_EQ(asserts.count(), 1);
    // The whole report is compared, so a changed file name, line number or wording fails here.
    EXPECT_EQ(asserts.last(),
              "KESH_ASSERT\nFile: kesh/xml_stream\nLine: 250\nAssertion: !tag.empty()\n"
              "Msg: xml_stream::xml_stream : invalid tag\n");
}

}  // namespace
}  // namespace kesh
