/*
 * Checks how fonts are found, loaded, measured and turned into textured quads, from the key that
 * names a font to the pixels drawn with it. A key resolves to a font file, the font fills an atlas
 * of 16 by 16 cells indexed by byte, widths are summed from the glyph records, and geometry built
 * from the same records is drawn and read back. Many expected values are recomputed here from the
 * glyph records or by slow reference loops. Loading, measuring and geometry are tested without a
 * GL context; the drawing tests need one and are skipped if it cannot be made. Liberation Sans and
 * DejaVu Sans must be installed, since lookups are expected to end at their files.
 */
#include "kesh/font/font_manager.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kesh/gl/gl_text.h"
#include "kesh/gl/texture.h"
#include "tests/kesh/gl/cg/gl_test_context.h"
#include "tests/support/temp_dir.h"

namespace kesh {
namespace {

// --- keys ------------------------------------------------------------------------

TEST(font_key, equal_keys_hash_equally_and_each_field_counts) {
    const font_key base{"arial", 11, 1.0f, false};
    // The two zeros compare equal but differ in their sign bit. A hash taken over the raw bytes of
    // the scale would separate them and break the rule that equal keys hash equally, so the hash
    // has to treat both zeros alike.
    const font_key negative_zero{"arial", 11, -0.0f, false};
    const font_key positive_zero{"arial", 11, 0.0f, false};
    EXPECT_EQ(negative_zero, positive_zero);
    EXPECT_EQ(font_key_hash_value(negative_zero), font_key_hash_value(positive_zero));
    EXPECT_EQ(font_key_hash_value(base), font_key_hash_value(font_key{"arial", 11, 1.0f, false}));
    const font_key others[] = {{"arial", 12, 1.0f, false}, {"ariam", 11, 1.0f, false},
                               {"arial", 11, 1.5f, false}, {"arial", 11, 1.0f, true}};
    for (const font_key& other : others) {
        EXPECT_NE(base, other);
        // Different keys may share a hash in general. These inputs are fixed, so the result is the
        // same on every run, but a new hash function could collide here without being wrong as a
        // hash.
        EXPECT_NE(font_key_hash_value(base), font_key_hash_value(other)) << other.name << " " << other.size;
    }
    // Names of every length up to past 16 bytes, equal and with one byte
    // changed at each place.
    for (std::size_t length = 0; length <= 20; ++length) {
        std::string name;
        for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i);
        const font_key key{name, 11, 1.0f, false};
        // The copied string has its own storage, so equality has to come from the characters and
        // not from a shared pointer.
        EXPECT_EQ(key, (font_key{std::string(name), 11, 1.0f, false})) << name;
        EXPECT_NE(key, (font_key{name + "x", 11, 1.0f, false})) << name;
        for (std::size_t at = 0; at < length; ++at) {
            std::string other = name;
            // The names use only lower-case letters, 'a' to 't' at the longest, so 'Z' is a real
            // change at every position.
            other[at] = 'Z';
            EXPECT_NE(key, (font_key{other, 11, 1.0f, false})) << name << " at " << at;
        }
    }
    // FNV-1a with the standard basis: an empty name, size 0, scale 0 and no
    // flag sum four hashes of zero bytes.
    const std::uint64_t basis = 14695981039346656037ull, prime = 1099511628211ull;
    // FNV-1a xors a byte into the hash and then multiplies by the prime. Xor with zero changes
    // nothing, so n zero bytes leave basis * prime^n, modulo 2^64. The empty name gives the bare
    // basis, size and scale give four zero bytes each, and the flag gives one, hence basis + 2 *
    // four_zeros + one_zero.
    std::uint64_t four_zeros = basis, one_zero = basis;
    for (int i = 0; i < 4; ++i) four_zeros *= prime;
    one_zero *= prime;
    EXPECT_EQ(font_key_hash_value(font_key{"", 0, 0.0f, false}), basis + 2 * four_zeros + one_zero);
}

// --- atlas cells -------------------------------------------------------------------

TEST(font_atlas_cells, a_bitmap_larger_than_its_cell_is_clipped_to_the_cell) {
    // Atlas of 2×2 cells of 3×3 pixels; a 5×5 bitmap (pitch 8) into cell (1, 0).
    const unsigned atlas_width = 6, atlas_height = 6;
    std::vector<std::uint8_t> atlas(atlas_width * atlas_height * 4, 0);
    std::vector<std::uint8_t> bitmap(8 * 5, 200);
    // The cell starts at pixel (3, 0), so only x 3 to 5 and y 0 to 2 may change. Without clipping,
    // the two extra columns and rows of the bitmap would spill into neighbouring cells or past the
    // end of a row. The grey value goes into all four channels of a pixel.
    font_detail::copy_bitmap_to_cell(atlas, atlas_width, atlas_height, 3, 0, 3, 3, bitmap.data(), 5, 5, 8, false);
    for (unsigned y = 0; y < atlas_height; ++y)
        for (unsigned x = 0; x < atlas_width; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(atlas[(y * atlas_width + x) * 4 + c], (x >= 3 && y < 3) ? 200 : 0) << x << "," << y;

    // A cell at the atlas edge whose size runs past it is clipped to the atlas.
    std::vector<std::uint8_t> small(4 * 4 * 4, 0);
    // The cell begins at (3, 3) in a 4×4 atlas, so a single pixel of it lies inside. That is byte
    // offset (3 * 4 + 3) * 4 = 60, and its four channels are the only bytes expected to be 200.
    font_detail::copy_bitmap_to_cell(small, 4, 4, 3, 3, 3, 3, bitmap.data(), 5, 5, 8, false);
    EXPECT_EQ(small[(3 * 4 + 3) * 4], 200);
    EXPECT_EQ(std::count(small.begin(), small.end(), 200), 4);
}

TEST(font_atlas_cells, rows_keep_their_order_for_both_pitch_signs_and_mono_bitmaps) {
    // Two rows: 10 20 / 30 40.
    const std::uint8_t down[] = {10, 20, 0, 0, 30, 40, 0, 0};
    const std::uint8_t up[] = {30, 40, 0, 0, 10, 20, 0, 0};  // bottom row first in memory
    // The pointer is the lowest address of the buffer for both signs. With pitch -4 the first row
    // in memory is the bottom one, so the copy has to begin at the second row to put 10 20 on top.
    // Index 15 is the alpha byte of the last pixel, which also checks that the channels are filled
    // to the end.
    for (const auto& [bytes, pitch] : {std::pair{down, 4}, std::pair{up, -4}}) {
        std::vector<std::uint8_t> atlas(2 * 2 * 4, 0);
        font_detail::copy_bitmap_to_cell(atlas, 2, 2, 0, 0, 2, 2, bytes, 2, 2, pitch, false);
        EXPECT_EQ(atlas[0], 10) << pitch;
        EXPECT_EQ(atlas[4], 20) << pitch;
        EXPECT_EQ(atlas[8], 30) << pitch;
        EXPECT_EQ(atlas[15], 40) << pitch;
    }
    // One bit per pixel, highest bit first: 1, 0, 1 become 255, 0, 255. Set bits must widen to
    // full intensity, not to 1.
    const std::uint8_t mono[] = {0b10100000};
    std::vector<std::uint8_t> atlas(3 * 1 * 4, 0);
    font_detail::copy_bitmap_to_cell(atlas, 3, 1, 0, 0, 3, 1, mono, 3, 1, 1, true);
    EXPECT_EQ(atlas[0], 255);
    EXPECT_EQ(atlas[4], 0);
    EXPECT_EQ(atlas[8], 255);
}

// --- loading and measuring (no GL needed) -------------------------------------------

class font_manager_fonts : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so the cache count, font folder and distance-field
    // switch start from their defaults every time.
    font_manager manager_;
};

TEST_F(font_manager_fonts, face_names_are_found_through_the_font_folder_and_fontconfig) {
    test::temp_dir folder;
    // A real font supplies the copies, and the test stops here if the system offers none, since
    // the copying below would then throw.
    const std::string dejavu = manager_.find_font_file("default_font");
    ASSERT_FALSE(dejavu.empty());
    std::filesystem::copy_file(dejavu, folder / "mine.otf");
    std::filesystem::copy_file(dejavu, folder / "plain.ttf");
    manager_.set_font_folder(folder.str());
    // A name that already has an extension is looked up in the folder as it stands, and a bare
    // name with ".ttf" added: "plain" finds plain.ttf, while "mine" misses mine.otf. Names found
    // neither there nor by the system end at the DejaVu fallback.
    const struct {
        const char* name;
        std::string want_file;
    } cases[] = {
        {"arial", "LiberationSans-Regular.ttf"},
        {"default_font", "DejaVuSans.ttf"},
        {"tahoma.ttf", "DejaVuSans.ttf"},
        {"no such face at all", "DejaVuSans.ttf"},
        {"mine.otf", (folder / "mine.otf").string()},
        {"plain", (folder / "plain.ttf").string()},
        {"mine", "DejaVuSans.ttf"},  // "mine.ttf" is not in the folder
    };
    // System font directories differ between machines, so those cases compare the file name alone.
    // Cases with a slash name a file in the temporary folder and must match the whole path.
    for (const auto& c : cases) {
        const std::string path = manager_.find_font_file(c.name);
        if (c.want_file.find('/') != std::string::npos)
            EXPECT_EQ(path, c.want_file) << c.name;
        else
            EXPECT_EQ(std::filesystem::path(path).filename().string(), c.want_file) << c.name;
    }
}

TEST_F(font_manager_fonts, every_size_of_a_face_shares_one_32_pixel_atlas) {
    // With the distance field on, which is the default, the requested size survives only as a
    // scale: 11 becomes 11/32 = 0.34375 and 16 becomes 0.5. The size in the stored key is the
    // atlas size, so code that needs the requested size has to multiply by the scale.
    font* small = manager_.get_font({"arial", 11, 1.0f, false});
    font* large = manager_.get_font({"arial", 16, 3.0f, false});  // the caller's scale is replaced
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(small->key.size, 32);
    EXPECT_TRUE(small->key.distance_field);
    EXPECT_FLOAT_EQ(small->key.scale, 11.0f / 32.0f);
    EXPECT_FLOAT_EQ(large->key.scale, 0.5f);
    EXPECT_EQ(small->atlas, large->atlas);
    EXPECT_EQ(small->atlas_width, large->atlas_width);
    EXPECT_EQ(manager_.get_font({"arial", 11, 1.0f, true}), small);  // cached
    // Three requests leave two entries, because the caller's distance-field flag does not make a
    // separate font.
    EXPECT_EQ(manager_.cached_font_count(), 2u);
    EXPECT_GT(small->line_height_pixels, 30);
    // The scaled height is cut, not rounded: 37 atlas pixels at 0.34375 are 12.72 and give 12.
    EXPECT_EQ(manager_.line_height({"arial", 11, 1.0f, false}),
              static_cast<int>(static_cast<float>(small->line_height_pixels) * (11.0f / 32.0f)));
}

TEST_F(font_manager_fonts, glyph_records_sit_in_their_cells_and_digits_are_equally_wide) {
    font* f = manager_.get_font(manager_.get_default_font());
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->has_atlas());
    // The byte value picks the cell: 'A' is 65, so column 65 % 16 = 1 and row 65 / 16 = 4.
    const unsigned cell_width = f->atlas_width / 16, cell_height = f->atlas_height / 16;
    const glyph_info& a = f->glyphs['A'];
    EXPECT_EQ(a.code, 'A');
    EXPECT_EQ(a.code_point, 'A');
    EXPECT_FLOAT_EQ(a.atlas_x, static_cast<float>(('A' % 16) * cell_width));
    EXPECT_FLOAT_EQ(a.atlas_y, static_cast<float>(('A' / 16) * cell_height));
    EXPECT_GT(a.bitmap_width, a.width);  // distance fields spread past the outline
    // Glyphs are indexed by text byte, not by Unicode value, so code_point carries the translated
    // character for bytes past ASCII.
    EXPECT_EQ(f->glyphs[0x80].code_point, 0x20AC);  // the euro sign
    EXPECT_GT(f->glyphs[' '].advance, 0.0f);  // white space keeps its record

    const float widest = f->glyphs['0'].advance;
    // Equal digit advances keep a changing number at the same width as long as it has the same
    // number of digits.
    for (char d = '0'; d <= '9'; ++d) EXPECT_FLOAT_EQ(f->glyphs[static_cast<unsigned char>(d)].advance, widest);
    EXPECT_EQ(f->text_width("10"), f->text_width("88"));
    // The tolerance is for the truncations in text_width, which cuts the sum after each glyph and
    // once more after scaling. char_width, checked below, keeps its fraction.
    EXPECT_NEAR(f->text_width("10"), 2 * widest * f->key.scale, 1.0);
    EXPECT_EQ(f->text_width(""), 0);
    EXPECT_FLOAT_EQ(f->char_width('W'), f->glyphs['W'].advance * f->key.scale);

    // Every lit atlas pixel belongs to the bitmap of the glyph whose cell holds it.
    const std::vector<std::uint8_t>& pixels = f->atlas->pending;
    ASSERT_EQ(pixels.size(), static_cast<size_t>(f->atlas_width) * f->atlas_height * 4);
    size_t stray = 0;
    for (unsigned y = 0; y < f->atlas_height; ++y) {
        for (unsigned x = 0; x < f->atlas_width; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * f->atlas_width + x) * 4];
            if (p[3] == 0) continue;
            EXPECT_TRUE(p[0] == p[3] && p[1] == p[3] && p[2] == p[3]);
            const glyph_info& g = f->glyphs[(y / cell_height) * 16 + x / cell_width];
            // The subtraction is unsigned, so a pixel left of or above the bitmap wraps to a huge
            // number and also fails the comparison. One test per axis therefore covers both sides.
            if (x - static_cast<unsigned>(g.atlas_x) >= static_cast<unsigned>(g.bitmap_width) ||
                y - static_cast<unsigned>(g.atlas_y) >= static_cast<unsigned>(g.bitmap_rows))
                ++stray;
        }
    }
    EXPECT_EQ(stray, 0u);
}

TEST_F(font_manager_fonts, a_face_that_cannot_be_opened_gives_no_font_and_is_not_cached) {
    test::temp_dir folder;
    ASSERT_TRUE(test::write_file(folder / "broken.ttf", "this is not a font"));
    manager_.set_font_folder(folder.str());
    const font_key broken{"broken", 11, 1.0f, false};
    EXPECT_EQ(manager_.get_font(broken), nullptr);
    EXPECT_EQ(manager_.cached_font_count(), 0u);
    EXPECT_EQ(manager_.line_height(broken), 0);
    EXPECT_EQ(manager_.text_width("abc", broken), 0);
    // Both outputs start with values fit_text would not produce here, which proves that it writes
    // them even when no font can be loaded. Its return value says whether the text was cut.
    std::string out = "unchanged";
    int width = -1;
    // Without a font every text measures 0: it fits any width that is not negative.
    EXPECT_FALSE(manager_.fit_text("abc", 0, broken, out, width, "..."));
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(manager_.fit_text("abc", -1, broken, out, width, "..."));
    EXPECT_EQ(out, "");
    EXPECT_EQ(width, 0);
    // No GL context exists in this fixture, so draw_text has to give up before it draws. It must
    // still clear the record, or the caller would keep the old text.
    cached_text drawn;
    drawn.text = "stale";
    manager_.draw_text(drawn, "abc", 0, 0, broken, 0);
    EXPECT_TRUE(drawn.text.empty());
    EXPECT_EQ(drawn.vertices, nullptr);

    // Sizes no face can be set to (or whose atlas would be absurd) give none
    // when glyphs are rendered at the requested size.
    manager_.set_distance_field_switch(false);
    for (int size : {0, -3, 100000}) EXPECT_EQ(manager_.get_font({"arial", size, 1.0f, false}), nullptr) << size;
    EXPECT_EQ(manager_.cached_font_count(), 0u);
}

TEST_F(font_manager_fonts, fit_text_keeps_the_longest_prefix_that_fits_with_the_suffix) {
    const font_key key{"arial", 11, 1.0f, false};
    font* f = manager_.get_font(key);
    ASSERT_NE(f, nullptr);
    const std::string text = "Monitoring station seven";
    // The two assertions below put 40 strictly between the width of the suffix and that of the
    // whole text. Otherwise the case fit_case{40, true} would not be a real cut.
    const int full = f->text_width(text);
    const int dots = f->text_width("...");
    ASSERT_GT(full, 40);
    ASSERT_LT(dots, 40);

    struct fit_case {
        int max_width;
        bool cut;
    };
    for (const fit_case c : {fit_case{full, false}, fit_case{full + 10, false}, fit_case{40, true},
                             fit_case{full - 1, true}, fit_case{dots, true}, fit_case{dots + 1, true}}) {
        std::string out;
        int width = -1;
        EXPECT_EQ(manager_.fit_text(text, c.max_width, key, out, width, "..."), c.cut) << c.max_width;
        if (!c.cut) {
            EXPECT_EQ(out, text);
            EXPECT_EQ(width, full);
            continue;
        }
        // The limit has to exceed the suffix width before any cut text is returned. At exactly
        // dots the suffix alone would fit, yet the result is empty with width 0; at dots + 1 the
        // suffix is kept, even if no byte of the text fits before it.
        if (c.max_width <= dots) {
            EXPECT_EQ(out, "") << c.max_width;
            EXPECT_EQ(width, 0);
            continue;
        }
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.substr(out.size() - 3), "...");
        const std::string prefix = out.substr(0, out.size() - 3);
        EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
        // fit_text begins with the whole-pixel suffix width, adds unrounded character widths and
        // cuts once at the end. text_width cuts the sum after each glyph instead, so the width
        // reported here need not equal text_width(out).
        float pen = static_cast<float>(dots);
        for (unsigned char ch : prefix) pen += f->char_width(ch);
        EXPECT_EQ(width, static_cast<int>(pen));
        EXPECT_LE(width, c.max_width);
        // One more byte would not fit.
        EXPECT_GT(static_cast<int>(pen + f->char_width(static_cast<unsigned char>(text[prefix.size()]))), c.max_width);
    }
}

// What text_width is defined as: the advances summed in a float, the sum
// truncated after each glyph, times the scale, truncated.
int summed_width(const font& f, std::string_view text) {
    if (text.empty()) return 0;
    int sum = 0;
    // The cut after each step makes this differ from one exact sum. Three advances of 7.3 run 7,
    // 14, 21 instead of reaching 21.9, and at scale 0.34375 the 21 gives 7.21, so 7.
    for (unsigned char byte : text) sum = static_cast<int>(static_cast<float>(sum) + f.glyphs[byte].advance);
    return static_cast<int>(static_cast<float>(sum) * f.key.scale);
}

// Every byte alone and every pair of bytes, values as the table shows them,
// random texts, and texts whose sum passes 2^18 pixels (where a float no
// longer holds a sum's 64ths) measure as the running sum does, for faces
// and sizes with and without the distance-field atlas.
TEST_F(font_manager_fonts, text_width_is_the_running_sum_of_the_advances_for_every_text) {
    std::vector<std::string> texts = {"0", "12", "0.45", "-3", "100", "N/A", "Stage", "Floor", "00:00:05.123",
                                      "Strell 100042", "iW 1l.MM\xe9\xc4x0 ...wide WWW iii", "a\nb"};
    for (int byte = 0; byte < 256; ++byte) {
        texts.emplace_back(1, static_cast<char>(byte));
        for (int next = 0; next < 256; ++next) {
            // The length is passed explicitly because either byte may be zero, which would
            // otherwise end the string early. The two loops give 256 single bytes and 65536 pairs.
            const char pair[2] = {static_cast<char>(byte), static_cast<char>(next)};
            texts.emplace_back(pair, 2);
        }
    }
    // The fixed seed makes the same texts on every run, so a failure can be repeated. Lengths run
    // from 1 to 64.
    std::mt19937 random(18);
    for (int k = 0; k < 2000; ++k) {
        std::string text(1 + random() % 64, ' ');
        for (char& c : text) c = static_cast<char>(random() % 256);
        texts.push_back(text);
    }
    // 2^18 pixels counted in 64ths are 2^24, the limit up to which a float holds every whole
    // number. Beyond it the additions themselves round, and a shortcut based on exact 64ths would
    // drift from the running sum. A text of 40000 bytes gets there once its advances average about
    // 6.6 pixels.
    for (const std::size_t length : {1000u, 9000u, 40000u, 200000u}) {
        texts.emplace_back(length, 'W');
        texts.emplace_back(length, '.');
        std::string mixed(length, 'i');
        for (std::size_t i = 0; i < length; i += 3) mixed[i] = '\xc4';
        texts.push_back(mixed);
    }
    for (const bool distance_field : {true, false}) {
        // The switch decides what the next get_font returns, so the font is fetched again after
        // each change instead of being kept across it.
        manager_.set_distance_field_switch(distance_field);
        for (const font_key& key : {font_key{"default_font", 11, 1.0f, false}, font_key{"arial", 13, 1.0f, false},
                                    font_key{"arial", 20, 1.0f, false}}) {
            font* f = manager_.get_font(key);
            ASSERT_NE(f, nullptr) << key.name;
            int passed_2_18 = 0;
            for (const std::string& text : texts) {
                ASSERT_EQ(f->text_width(text), summed_width(*f, text))
                    << key.name << " " << key.size << " " << distance_field << ": " << text.substr(0, 40) << " of "
                    << text.size();
                // This counts by byte length, not by measured width: the three texts of 40000
                // bytes and the three of 200000 make six for each font.
                if (text.size() >= 40000) ++passed_2_18;
            }
            EXPECT_GT(passed_2_18, 0);
        }
    }
}

// A font whose advances are not all whole 64ths of a pixel, or are
// negative, measures as the running sum does too.
TEST(font_measure, advances_finer_than_64ths_or_negative_measure_as_the_running_sum) {
    const struct {
        const char* name;
        float odd_advance;  // the advance of 'x'
    } cases[] = {
        {"a 64th", 7.015625f},
        {"finer than a 64th", 7.3f},
        {"negative", -2.5f},
        {"negative whole", -3.0f},
        {"very wide", 70000.0f},
    };
    for (const auto& c : cases) {
        // The font is built by hand with no face or manager behind it, so its advances can take
        // values a real face may not have. The scale 0.34375 is 11/32, as for a text of size 11.
        font f(font_key{"none", 32, 0.34375f, true});
        // Each of these advances is a whole number of 64ths: 'a' is 97, which gives 97 % 23 +
        // 33/64 = 5.515625. Only 'x', overwritten below, departs from the pattern, so a mismatch
        // points to it.
        for (int byte = 0; byte < 256; ++byte)
            f.glyphs[static_cast<std::size_t>(byte)].advance = static_cast<float>(byte % 23) + static_cast<float>(byte % 64) / 64.0f;
        f.glyphs['x'].advance = c.odd_advance;
        // This has to follow the last change to an advance, since it works from the glyph table as
        // it stands at the call.
        f.make_whole_advances();
        // The place of 'x' matters because cuts go towards zero. With an advance of -2.5, "ax"
        // runs 5, then 2.5 cut to 2, while "xa" runs -2, then 3.515625 cut to 3. Scaled by 0.34375
        // they measure 0 and 1.
        const std::string texts[] = {"x", "xx", "ax", "xa", "abcxdefx", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "..x..",
                                     std::string(500, 'x'), std::string(30000, 'w') + "x"};
        for (const std::string& text : texts) {
            EXPECT_EQ(f.text_width(text), summed_width(f, text)) << c.name << ": " << text.substr(0, 20);
        }
    }
}

TEST_F(font_manager_fonts, fitting_prefix_is_the_longest_start_whose_width_fits) {
    const font_key key{"arial", 11, 1.0f, false};
    font* f = manager_.get_font(key);
    ASSERT_NE(f, nullptr);
    // Narrow and wide glyphs, digits, a blank and bytes past ASCII.
    const std::string text = "iW 1l.MM\xe9\xc4x0 ...wide WWW iii";
    const int full = f->text_width(text);
    ASSERT_GT(full, 60);
    // The definition, measured prefix by prefix.
    auto longest = [&](int max_width) {
        // The scan does not stop at the first prefix that is too wide, so it finds the longest one
        // without assuming that widths grow. A negative limit leaves 0, the empty prefix.
        std::size_t best = 0;
        for (std::size_t k = 1; k <= text.size(); ++k) {
            if (f->text_width(std::string_view(text).substr(0, k)) <= max_width) best = k;
        }
        return best;
    };
    // Stepping through each pixel width, from below zero to past the full width, hits every point
    // where one more byte starts to fit. An error of one at a boundary cannot hide between
    // samples.
    for (int max_width = -2; max_width <= full + 2; ++max_width) {
        EXPECT_EQ(f->fitting_prefix(text, max_width), longest(max_width)) << max_width;
        EXPECT_EQ(manager_.fitting_prefix(text, max_width, key), longest(max_width)) << max_width;
    }
    EXPECT_EQ(f->fitting_prefix("", 0), 0u);
    EXPECT_EQ(f->fitting_prefix(text, full), text.size());
    EXPECT_EQ(f->fitting_prefix("W", 0), 0u);
}

TEST_F(font_manager_fonts, text_geometry_has_four_corners_per_byte_inside_the_scaled_cells) {
    const font_key key{"arial", 16, 1.0f, false};
    font* f = manager_.get_font(key);
    ASSERT_NE(f, nullptr);
    // Empty text yields a record without a vertex buffer, and its scale is 1 and not the 0.5 of
    // this font. Callers have to check vertices before using them.
    const cached_text empty = gl::prepare_text_geometry(*f, "");
    EXPECT_EQ(empty.vertices, nullptr);
    EXPECT_FLOAT_EQ(empty.scale, 1.0f);

    const cached_text text = gl::build_text_geometry(*f, "Hello");
    ASSERT_NE(text.vertices, nullptr);
    EXPECT_EQ(text.vertices->count(), 20);
    EXPECT_FLOAT_EQ(text.scale, 0.5f);
    EXPECT_TRUE(text.distance_field);
    // The pointer is read until unmap_buffer at the end of the test, so any new check on v belongs
    // before that call.
    gl::vertex_t2f_v2f* v = text.vertices->map_buffer();
    const glyph_info& h = f->glyphs['H'];
    // First quad (top left, bottom left, top right, bottom right): the 'H'
    // cell moved 7 texels inwards, its outline grown by one pixel, both scaled.
    const float top = 32.0f - h.bearing_y - static_cast<float>(f->line_height_pixels);
    // Texture coordinates are fractions of the whole atlas. The 7 texels are taken off both ends,
    // which trims the outer spread of the distance field from the quad.
    const float s0 = (h.atlas_x + 7) / static_cast<float>(f->atlas_width);
    const float s1 = (h.atlas_x + h.bitmap_width - 7) / static_cast<float>(f->atlas_width);
    const float t0 = (h.atlas_y + 7) / static_cast<float>(f->atlas_height);
    const float t1 = (h.atlas_y + h.bitmap_rows - 7) / static_cast<float>(f->atlas_height);
    // The outline grows by one atlas pixel on each side before scaling, so at scale 0.5 the quad
    // gains half a pixel per side.
    const float x0 = (h.bearing_x - 1) * 0.5f, x1 = (h.bearing_x + h.width + 1) * 0.5f;
    // y grows downwards and the origin is the bottom of the line, so the glyph lies at negative y.
    // With bearing_y 23 and a line height of 37, top is 32 - 23 - 37 = -28 and y0 is (-28 - 1) *
    // 0.5 = -14.5.
    const float y0 = (top - 1) * 0.5f, y1 = (top + h.height + 1) * 0.5f;
    const std::array<std::array<float, 4>, 4> corners{
        {{s0, t0, x0, y0}, {s0, t1, x0, y1}, {s1, t0, x1, y0}, {s1, t1, x1, y1}}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].s, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].t, corners[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].x, corners[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].y, corners[i][3]) << i;
    }
    // The second quad starts one unscaled advance further.
    EXPECT_FLOAT_EQ(v[4].x, (h.advance + f->glyphs['e'].bearing_x - 1) * 0.5f);
    // The rectangle around them: every corner of every quad.
    float left = v[0].x, right = v[0].x, upper = v[0].y, lower = v[0].y;
    for (int i = 0; i < 20; ++i) {
        left = std::min(left, v[i].x), right = std::max(right, v[i].x);
        upper = std::min(upper, v[i].y), lower = std::max(lower, v[i].y);
    }
    // Exact equality is meant here: the stored rectangle has to hold the very floats of the
    // outermost corners.
    EXPECT_EQ((std::array{text.left, text.top, text.right, text.bottom}), (std::array{left, upper, right, lower}));
    text.vertices->unmap_buffer();
}

// A record built again in place (a label's line whose value changes every
// frame) is the record a fresh build gives, whatever it held before: every
// field and every corner; an empty text leaves nothing of the old one.
TEST_F(font_manager_fonts, text_geometry_built_over_an_old_record_is_a_fresh_build) {
    const font_key key{"arial", 16, 1.0f, false};
    font* f = manager_.get_font(key);
    ASSERT_NE(f, nullptr);
    cached_text reused = gl::prepare_text_geometry(*f, "A longer first text, 12345");
    ASSERT_TRUE(reused.distance_field);
    // The order matters because each text is built over the one before. "42" shrinks the record,
    // the next text grows it again, "" has to drop the vertices, and "7" has to start from a
    // record that has none.
    for (const char* text : {"42", "Hamburg 42 ms", "", "7"}) {
        SCOPED_TRACE(text);
        gl::prepare_text_geometry(*f, text, reused);
        const cached_text fresh = gl::prepare_text_geometry(*f, text);
        EXPECT_EQ(reused.text, fresh.text);
        EXPECT_EQ(reused.atlas_texture, fresh.atlas_texture);
        EXPECT_EQ(reused.scale, fresh.scale);
        EXPECT_EQ(reused.distance_field, fresh.distance_field);
        EXPECT_EQ(reused.atlas_texture_name, fresh.atlas_texture_name);
        EXPECT_EQ((std::array{reused.left, reused.top, reused.right, reused.bottom}),
                  (std::array{fresh.left, fresh.top, fresh.right, fresh.bottom}));
        // Both records must agree on having vertices before either is dereferenced, so this stops
        // the test instead of only reporting.
        ASSERT_EQ(reused.vertices == nullptr, fresh.vertices == nullptr);
        if (fresh.vertices == nullptr) continue;
        ASSERT_EQ(reused.vertices->count(), fresh.vertices->count());
        const auto count = static_cast<std::size_t>(fresh.vertices->count());
        // The comparison is bit for bit, stricter than comparing floats: even 0.0 against -0.0
        // would count as a difference.
        EXPECT_EQ(std::memcmp(reused.vertices->client_vertices(), fresh.vertices->client_vertices(),
                              count * sizeof(gl::vertex_t2f_v2f)),
                  0);
    }
}

// --- drawing -------------------------------------------------------------------------

struct box {
    // The start values lose to the first lit pixel in min and max. All four edges are set
    // together, so right staying at -1 is enough to mean that nothing was lit.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// Edges are inclusive: a single lit pixel at (5, 7) gives left = right = 5 and top = bottom = 7. A
// pixel counts as lit by its alpha alone, whatever its colour.
box lit_box(const std::vector<unsigned char>& pixels, int width, int height) {
    box b;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[(static_cast<size_t>(y) * width + x) * 4 + 3] != 0) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

class font_drawing : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so the tests can use GL without
        // asking again.
        if (!context_.ok()) GTEST_SKIP() << context_.reason();
        // The distance field's middle is the glyph edge: an alpha test there
        // gives crisp coverage without the toolkit's program.
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GEQUAL, 0.5f);
        glColor4f(1, 1, 1, 1);
    }
    box draw(const std::string& text, int x, int y, const font_key& key, int alignment, cached_text* out = nullptr) {
        // The clear alpha has to be 0, because lit_box takes any other alpha for text.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        cached_text drawn;
        manager_.draw_text(drawn, text, x, y, key, alignment);
        if (out != nullptr) *out = drawn;
        return lit_box(context_.read_all(), context_.width(), context_.height());
    }
    // The context is declared before the manager, so it is created first and destroyed last. GL
    // objects held by the manager's fonts are released while the context still exists; swapping
    // the two members would break that.
    kesh::testing::gl_test_context context_{512, 256};
    font_manager manager_;
};

TEST_F(font_drawing, text_covers_the_box_its_metrics_give) {
    // Distance-field atlas (2D texture) and plain greyscale atlas (rectangle texture).
    for (bool distance_field : {true, false}) {
        SCOPED_TRACE(distance_field ? "distance field" : "greyscale");
        manager_.set_distance_field_switch(distance_field);
        // Greyscale coverage has no edge at 0.5, so there any alpha above 0 passes and faint
        // border pixels count. With the distance field the same rule would light the spread around
        // the glyphs and widen the box.
        glAlphaFunc(distance_field ? GL_GEQUAL : GL_GREATER, distance_field ? 0.5f : 0.0f);
        const font_key key{"arial", 32, 1.0f, false};
        cached_text drawn;
        const box b = draw("Hamburg 42", 100, 100, key, 0, &drawn);
        ASSERT_FALSE(b.empty());
        ASSERT_NE(drawn.vertices, nullptr);
        EXPECT_EQ(drawn.text, "Hamburg 42");
        EXPECT_EQ(drawn.distance_field, distance_field);
        if (distance_field)
            EXPECT_NE(drawn.atlas_texture_name, 0u);
        else
            EXPECT_TRUE(drawn.atlas_texture != nullptr && drawn.atlas_texture->is_valid());
        const int width = manager_.text_width("Hamburg 42", key);
        const int line = manager_.line_height(key);
        // Alignment 0 makes (100, 100) the top left corner of the text. The horizontal tolerances
        // leave room for side bearings, as ink need not start or end exactly where the advances
        // do.
        EXPECT_NEAR(b.left, 100, 4);
        EXPECT_NEAR(b.right, 100 + width, 6);
        EXPECT_GE(b.top, 100);
        EXPECT_LE(b.bottom, 100 + line + 2);
        EXPECT_GT(b.bottom - b.top, line / 2);

        // The same prepared text drawn again elsewhere lands shifted by the offset.
        glClear(GL_COLOR_BUFFER_BIT);
        // draw_text_geometry applies no alignment and takes the bottom of the line as y, so the
        // line height is added to bring the top to 140. The text then moves by exactly -70 and 40
        // pixels.
        gl::draw_text_geometry(drawn, 30.0f, 140.0f + static_cast<float>(line));
        const box again = lit_box(context_.read_all(), context_.width(), context_.height());
        EXPECT_EQ(again.left - b.left, 30 - 100);
        EXPECT_EQ(again.top - b.top, 140 - 100);
    }
}

TEST_F(font_drawing, alignment_moves_the_text_by_its_width_and_line_height) {
    const font_key key{"default_font", 24, 1.0f, false};
    const std::string text = "Lagos";
    const int w = manager_.text_width(text, key);
    const int h = manager_.line_height(key);
    const box reference = draw(text, 200, 150, key, 6);  // left, bottom: unmoved
    ASSERT_FALSE(reference.empty());
    for (int alignment = 0; alignment <= 8; ++alignment) {
        // The alignment number splits into a column, alignment % 3 for left, centre and right, and
        // a row, alignment / 3 for top, middle and bottom. For 4, the centre, the text moves by
        // -(w / 2) and h / 2. Halves are whole pixels, so a width of 51 moves it by 25, and the
        // boxes can be compared exactly.
        const int dx = alignment % 3 == 1 ? -(w / 2) : alignment % 3 == 2 ? -w : 0;
        const int dy = alignment / 3 == 0 ? h : alignment / 3 == 1 ? h / 2 : 0;
        const box b = draw(text, 200, 150, key, alignment);
        EXPECT_EQ(b.left - reference.left, dx) << "alignment " << alignment;
        EXPECT_EQ(b.top - reference.top, dy) << "alignment " << alignment;
    }
}

// The context is made in the body and not in a fixture because the font has to be loaded before
// one exists. The checks above the skip therefore run even on machines without GL.
TEST(font_upload, a_font_loaded_without_a_context_uploads_when_first_prepared) {
    font_manager manager;
    font* f = manager.get_font({"arial", 20, 1.0f, false});  // no context is current here
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->atlas_texture_name, 0u);
    EXPECT_FALSE(f->atlas->pending.empty());
    EXPECT_GT(manager.text_width("Text", {"arial", 20, 1.0f, false}), 0);

    kesh::testing::gl_test_context context;
    if (!context.ok()) GTEST_SKIP() << context.reason();
    // Preparing geometry is what triggers the upload: the atlas gets a texture name and its
    // pending pixels are dropped.
    const cached_text text = gl::prepare_text_geometry(*f, "Text");
    EXPECT_NE(text.atlas_texture_name, 0u);
    EXPECT_TRUE(glIsTexture(text.atlas_texture_name));
    EXPECT_TRUE(f->atlas->pending.empty());
    // A second size of the face shares the uploaded atlas.
    font* other = manager.get_font({"arial", 9, 1.0f, false});
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(gl::prepare_text_geometry(*other, "x").atlas_texture_name, text.atlas_texture_name);
}

}  // namespace
}  // namespace kesh
