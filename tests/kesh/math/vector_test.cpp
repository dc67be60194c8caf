/*
 * Checks the text form of the vector types, the stream state after short input and basic
 * arithmetic, on literal values only.
 */
#include "kesh/math/vector.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace kesh::math {
namespace {

TEST(vector_test, text_form_round_trips) {
    std::ostringstream out;
    out << vector2i(12, -34);
    EXPECT_EQ(out.str(), "12 -34");

    // Blanks and line breaks before a number are skipped, and the trailing word is not an error.
    std::istringstream in("  12\n -34 tail");
    vector2i v;
    read_vector2i(in, v);
    EXPECT_EQ(v, vector2i(12, -34));
    EXPECT_FALSE(in.fail());

    std::ostringstream d;
    // The infinite component is written as 0, the finite one as it is.
    write_vector2d(d, vector2d(0.5, -std::numeric_limits<double>::infinity()));
    EXPECT_EQ(d.str(), "0.5 0");
}

TEST(vector_test, short_input_fails_the_stream) {
    std::istringstream in("7");
    vector2i v(1, 1);
    in >> v;
    EXPECT_TRUE(in.fail());
    // The first number is stored before the second read fails.
    EXPECT_EQ(v.x(), 7);
}

TEST(vector_test, arithmetic) {
    vector2i a(1, 2);
    const vector2i b(10, 20);
    EXPECT_EQ(a + b, vector2i(11, 22));
    EXPECT_EQ(b - a, vector2i(9, 18));
    EXPECT_EQ(a * 3, vector2i(3, 6));
    a += b;
    EXPECT_EQ(a.y(), 22);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kesh::math
