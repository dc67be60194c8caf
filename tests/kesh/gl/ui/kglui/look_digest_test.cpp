// The look digest tells frames on demand whether an item changed: two looks
// that differ must give two digests, and the same look the same digest
// however its texts are stored.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/look_digest.h"

namespace kesh::kglui {
namespace {

std::uint64_t digest_of(const std::string& text) {
    look_hasher h;
    h.add(7);
    h.add(text);
    h.add(9);
    return h.value();
}

// Every byte of a text counts, at every length a text is read in one piece
// or two overlapping ones (and beyond, where it is hashed): a changed byte,
// one more byte or a zero byte added gives another digest.
TEST(look_digest, every_byte_and_the_length_of_a_text_count) {
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + i % 26));
        const std::uint64_t base = digest_of(text);
        for (std::size_t i = 0; i < length; ++i) {
            std::string changed = text;
            changed[i] = static_cast<char>(changed[i] ^ 0x20);
            EXPECT_NE(digest_of(changed), base) << "byte " << i << " of " << length;
        }
        EXPECT_NE(digest_of(text + '\0'), base) << "length " << length;
        EXPECT_NE(digest_of(text + 'x'), base) << "length " << length;
    }
}

// A text kept in its own storage after a longer one (the bytes past its end
// hold what was there before) gives the digest of a fresh copy.
TEST(look_digest, a_text_gives_the_same_digest_wherever_it_is_stored) {
    for (const char* value : {"", "7", "42", "3.14", "12:34:56", "0123456789abcde", "a text longer than sixteen"}) {
        std::string reused = "a long text that filled the storage before";
        reused.assign(value);
        std::string fresh(value);
        EXPECT_EQ(digest_of(reused), digest_of(fresh)) << value;
    }
}

// The order of the words counts, and words that differ only in their top bit
// (a sign) are told apart, alone and in pairs.
TEST(look_digest, the_order_and_the_sign_of_words_count) {
    const auto digest = [](const std::vector<double>& words) {
        look_hasher h;
        for (double w : words) h.add(w);
        return h.value();
    };
    const std::vector<std::vector<double>> looks = {
        {1.0, 2.0, 3.0, 4.0, 5.0},    {2.0, 1.0, 3.0, 4.0, 5.0},    {5.0, 4.0, 3.0, 2.0, 1.0},
        {-1.0, 2.0, 3.0, 4.0, 5.0},   {1.0, 2.0, 3.0, 4.0, -5.0},   {-1.0, 2.0, 3.0, 4.0, -5.0},
        {1.0, 2.0, 3.0, 4.0},         {1.0, 2.0, 3.0, 4.0, 5.0, 0.0}, {0.0, 1.0, 2.0, 3.0, 4.0, 5.0},
        {-1.0, -2.0, 3.0, 4.0, 5.0},  {1.0, 2.0, 3.0, 4.0, 5.0, 1.0, 2.0, 3.0, 4.0, 5.0},
    };
    std::set<std::uint64_t> seen;
    for (const auto& look : looks) EXPECT_TRUE(seen.insert(digest(look)).second);
    EXPECT_EQ(digest(looks[0]), digest(looks[0]));
}

}  // namespace
}  // namespace kesh::kglui
