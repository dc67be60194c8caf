/*
 * Checks that single-bit access to a 32-bit mask counts from the least significant bit, and that
 * an index above 31 is reported, reads as false and leaves the mask alone.
 */
#include "kesh/bit_field.h"

#include <gtest/gtest.h>

#include "kesh/assert_recorder.h"

namespace kesh {
namespace {

TEST(bit_field_test, reads_and_writes_single_bits) {
    test::assert_recorder asserts;
    bit_field bits(0x80000001u);
    EXPECT_TRUE(bits.get_bit_value(0));
    EXPECT_FALSE(bits.get_bit_value(1));
    EXPECT_TRUE(bits.get_bit_value(31));
    bits.set_bit_value(5, true);
    bits.set_bit_value(0, false);
    // 0x80000001 gains bit 5 (0x20) and loses bit 0; bit 31 stays, giving 0x80000020.
    EXPECT_EQ(bits.get_mask(), 0x80000020u);
    EXPECT_TRUE(bit_field::get_bit_value(0x4u, 2));
    EXPECT_EQ(asserts.count(), 0);
}

TEST(bit_field_test, invalid_index_is_reported_and_changes_nothing) {
    test::assert_recorder asserts;
    bit_field bits(0xFFFFFFFFu);
    EXPECT_FALSE(bits.get_bit_value(32));
    EXPECT_FALSE(bit_field::get_bit_value(0xFFFFFFFFu, 255));
    bits.set_bit_value(40, false);
    EXPECT_EQ(bits.get_mask(), 0xFFFFFFFFu);
    // The member and the static read report the same text, so both count here.
    EXPECT_EQ(asserts.count("Msg: bit_field::get_bit_value : invalid bit index"), 2);
    EXPECT_EQ(asserts.count("Msg: bit_field::set_bit_value : invalid bit index"), 1);
    EXPECT_NE(asserts.last().find("Assertion: bit < (int)sizeof( type ) * 8"), std::string::npos);
}

}  // namespace
}  // namespace kesh
