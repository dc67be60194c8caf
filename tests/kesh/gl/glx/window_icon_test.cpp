/*
 * Builds icon files in memory and checks what decode_icon and load_icon_file make of them. The
 * small writers put together bitmap and PNG entries, icon_file places a directory in front of
 * them, and test_pixel gives each pixel a value that can be worked out again after decoding. The
 * tests then cover the choice of size, damaged input, and reading from disk up to the size limit.
 * Entries and sides are passed as parallel lists, so both must have the same length and order.
 */
#include "kesh/gl/glx/window_icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using kesh::gl::decode_icon;

// Appends the low 16 bits, low byte first, as the icon format stores its numbers. Higher bits are
// dropped, which put32 relies on when it passes the upper half shifted down.
void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// The pixel a test picture of `side` has at (x, y): distinct per size and
// position, with alpha.
std::uint32_t test_pixel(int side, int x, int y) {
    // For side 16 at (3, 1) this gives 0x80100103. The size, row and column sit in separate bytes,
    // so a wrong entry, a flipped row or a shifted column each changes the value.
    return 0x80000000u | (static_cast<std::uint32_t>(side) << 16) | (static_cast<std::uint32_t>(y) << 8) |
           static_cast<std::uint32_t>(x);
}

// A 32-bit bitmap entry: header, BGRA rows from the bottom, the mask.
std::vector<std::uint8_t> bitmap_entry(int side) {
    std::vector<std::uint8_t> v;
    put32(v, 40);
    put32(v, static_cast<std::uint32_t>(side));
    // Twice the side, because the stored height covers the colour rows and the mask.
    put32(v, static_cast<std::uint32_t>(side * 2));
    put16(v, 1);
    put16(v, 32);
    for (int i = 0; i < 6; ++i) put32(v, 0);
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x) put32(v, test_pixel(side, x, y));
    // Mask rows hold one bit a pixel and are padded to 4 bytes: side 16 needs 4 bytes a row and 64
    // in all, side 48 needs 8 a row and 384 in all.
    v.insert(v.end(), static_cast<std::size_t>(((side + 31) / 32) * 4 * side), 0);
    return v;
}

std::vector<std::uint8_t> png_entry(int side) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) argb[static_cast<std::size_t>(y) * side + x] = test_pixel(side, x, y);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(side);
    image.height = static_cast<png_uint_32>(side);
    // On a little-endian machine a 32-bit ARGB value lies in memory as B, G, R, A, so the vector
    // can be handed to libpng without reordering.
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no buffer the call only reports the size needed. The second call writes the picture and
    // stores the length really used, to which the vector is then cut.
    png_image_write_to_memory(&image, nullptr, &size, 0, argb.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, argb.data(), 0, nullptr));
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> icon_file(const std::vector<std::vector<std::uint8_t>>& entries,
                                    const std::vector<int>& sides) {
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    // Picture data begins behind the header and the whole directory: at 6 + 16 * 3 = 54 for three
    // entries. Each later offset adds the sizes of the entries before it.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The side has one byte in the directory, and the format writes 256 as 0.
        out.push_back(static_cast<std::uint8_t>(sides[i] >= 256 ? 0 : sides[i]));
        out.push_back(static_cast<std::uint8_t>(sides[i] >= 256 ? 0 : sides[i]));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(entries[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(entries[i].size());
    }
    for (const auto& e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
}

TEST(window_icon, picks_the_asked_size_else_the_smallest_larger_else_the_largest) {
    // The sizes are deliberately out of order. Asked for 20, a search that stopped at the first
    // larger entry would return 48 instead of 32.
    const auto file = icon_file({bitmap_entry(16), bitmap_entry(48), png_entry(32)}, {16, 48, 32});
    struct case_row {
        int asked;
        int expected;
    };
    for (const case_row& c : {case_row{32, 32}, case_row{16, 16}, case_row{20, 32}, case_row{40, 48},
                              case_row{64, 48}, case_row{8, 16}}) {
        int w = 0, h = 0;
        std::vector<std::uint32_t> argb;
        ASSERT_TRUE(decode_icon(file.data(), file.size(), c.asked, w, h, argb)) << c.asked;
        EXPECT_EQ(w, c.expected) << "asked " << c.asked;
        EXPECT_EQ(h, c.expected) << "asked " << c.asked;
        ASSERT_EQ(argb.size(), static_cast<std::size_t>(w * h));
        // Rows from the top, whether the entry was a bitmap (stored from the
        // bottom) or a PNG.
        EXPECT_EQ(argb[0], test_pixel(w, 0, 0));
        // Column 3 of the second row, which catches a wrong row length that the first pixel alone
        // would not show.
        EXPECT_EQ(argb[static_cast<std::size_t>(w) + 3], test_pixel(w, 3, 1));
        EXPECT_EQ(argb.back(), test_pixel(w, w - 1, h - 1));
    }
}

TEST(window_icon, damaged_files_give_no_picture_and_damaged_entries_are_skipped) {
    // A complete file of 22 + 1128 = 1150 bytes. The cuts below also fall inside the mask at its
    // end, so a file with all its colour rows but a short mask is refused too.
    const auto good = icon_file({bitmap_entry(16)}, {16});
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    // Every cut of the file short of its end.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(decode_icon(good.data(), n, 16, w, h, argb)) << "cut at " << n;

    // An entry whose offset points past the end, beside a good one.
    auto file = icon_file({bitmap_entry(32), bitmap_entry(16)}, {32, 16});
    // These are the two low bytes of the first entry's data offset, which becomes 65535 in a file
    // of 5430 bytes. That entry is the exact match for 32, so getting 16 shows that the search
    // went on.
    file[6 + 12] = 0xFF;
    file[6 + 13] = 0xFF;
    ASSERT_TRUE(decode_icon(file.data(), file.size(), 32, w, h, argb));
    EXPECT_EQ(w, 16);

    // A bitmap that is not 32 bits a pixel, a size beyond the limit, a
    // wrong file type.
    auto bits24 = bitmap_entry(16);
    // Byte 14 of the bitmap header holds the bits per pixel. The directory still claims 32, so the
    // header itself has to be read.
    bits24[14] = 24;
    auto huge = bitmap_entry(16);
    huge[4] = 0x00;
    huge[5] = 0x02;  // 512 wide
    for (const auto& entry : {bits24, huge}) {
        const auto bad = icon_file({entry}, {16});
        EXPECT_FALSE(decode_icon(bad.data(), bad.size(), 16, w, h, argb));
    }
    auto cursor = good;
    cursor[2] = 2;  // a cursor file
    EXPECT_FALSE(decode_icon(cursor.data(), cursor.size(), 16, w, h, argb));
    EXPECT_FALSE(decode_icon(nullptr, 0, 16, w, h, argb));
}

TEST(window_icon, load_icon_file_reads_a_file_and_misses_quietly) {
    kesh::test::temp_dir dir;
    const std::string path = (dir / "zamo.ico").string();
    const auto file = icon_file({bitmap_entry(32)}, {32});
    ASSERT_TRUE(kesh::test::write_file(path, std::string(file.begin(), file.end())));
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    ASSERT_TRUE(kesh::gl::load_icon_file(path, 32, w, h, argb));
    EXPECT_EQ(w, 32);
    EXPECT_FALSE(kesh::gl::load_icon_file((dir / "missing.ico").string(), 32, w, h, argb));
}

TEST(window_icon, a_large_icon_file_reads_whole_and_one_over_the_limit_is_refused) {
    kesh::test::temp_dir dir;
    // 256 x 256 at 32 bits is more than one read step.
    const std::string path = (dir / "large.ico").string();
    // The file has 22 + 40 + 262144 + 8192 = 270398 bytes, the last term being 256 mask rows of 32
    // bytes.
    const auto file = icon_file({bitmap_entry(256)}, {256});
    ASSERT_TRUE(kesh::test::write_file(path, std::string(file.begin(), file.end())));
    int w = 0, h = 0;
    std::vector<std::uint32_t> argb;
    ASSERT_TRUE(kesh::gl::load_icon_file(path, 256, w, h, argb));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(argb.size(), 256u * 256u);

    const std::string huge = (dir / "huge.ico").string();
    std::string padded(file.begin(), file.end());
    // One byte over 4 MiB. The file still starts with the valid icon read above, so its length is
    // the only reason left to refuse it.
    padded.resize(4u * 1024u * 1024u + 1u, '\0');
    ASSERT_TRUE(kesh::test::write_file(huge, padded));
    kesh::test::log_capture capture;
    EXPECT_FALSE(kesh::gl::load_icon_file(huge, 256, w, h, argb));
    EXPECT_EQ(capture.count("is larger than"), 1);
}

}  // namespace
