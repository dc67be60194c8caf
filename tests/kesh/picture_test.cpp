// Pictures: PNG loading of every colour type the loader expands, the failure
// paths and their messages, saving bottom-first RGB rows, and the block
// handling of resize, copy and move.

#include "kesh/picture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kesh/log_manager.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using kesh::picture_rgb;
using kesh::picture_rgba;

// Routes the log to a private manager for the test's lifetime.
class log_capture : public kesh::test::log_capture {
public:
    // Gives the full text of each error-level entry, so a test can compare whole messages and
    // check that nothing else was reported.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& m : find("", kesh::log_level_error)) out.push_back(m.message);
        return out;
    }
    int count_containing(const std::string& needle) const { return count(needle); }
};

// What a fixture PNG holds.
struct png_fixture {
    int width = 0;
    // Must be above zero: write_png divides the size of rows by it to find the row stride.
    int height = 0;
    int bit_depth = 8;
    int color_type = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    std::vector<std::uint8_t> rows;  // packed rows as libpng takes them
    // Left empty, no PLTE chunk is set; the same holds for palette_alpha and its tRNS chunk.
    std::vector<png_color> palette;
    std::vector<png_byte> palette_alpha;  // tRNS for palette images
    bool grey_trns = false;               // tRNS for grey images
    // Read only when grey_trns is set. It is a sample value at the image's own bit depth, and
    // pixels equal to it count as transparent.
    png_uint_16 grey_trns_value = 0;
};

// Plain-data state for the fixture writer's error jump.
struct writer_state {
    // Everything here is borrowed: write_png opens and closes the file, destroys the libpng
    // structs and owns the row pointers.
    std::FILE* file;
    png_structp png;
    png_infop info;
    const png_fixture* fixture;
    png_bytep* rows;
};

// Runs all libpng calls that may fail behind one jump point. libpng reports an error by jumping
// back to the setjmp, which skips destructors, so this function keeps only plain data of its own;
// the vector of row pointers lives in the caller's frame, which the jump does not unwind.
bool write_png_rows(writer_state* s) {
    // Has to come before the first call that can raise an error. It returns zero when set up and
    // nonzero when libpng jumps back, which turns the error into a false result.
    if (setjmp(png_jmpbuf(s->png))) return false;
    const png_fixture& sp = *s->fixture;
    png_init_io(s->png, s->file);
    png_set_IHDR(s->png, s->info, sp.width, sp.height, sp.bit_depth, sp.color_type,
                 sp.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency have to be in the info struct before png_write_info, which writes
    // the chunks that precede the pixels.
    if (!sp.palette.empty())
        png_set_PLTE(s->png, s->info, sp.palette.data(), static_cast<int>(sp.palette.size()));
    if (!sp.palette_alpha.empty())
        png_set_tRNS(s->png, s->info, sp.palette_alpha.data(), static_cast<int>(sp.palette_alpha.size()), nullptr);
    // Grey transparency is a single sample value, so the alpha array is null with a count of 0,
    // unlike the per-entry list used for palettes.
    if (sp.grey_trns) {
        png_color_16 c{};
        c.gray = sp.grey_trns_value;
        png_set_tRNS(s->png, s->info, nullptr, 0, &c);
    }
    png_write_info(s->png, s->info);
    // PNG stores 16-bit samples high byte first, so the swap turns the buffer's 0x34, 0x12 into
    // 0x12, 0x34. As a write transformation it goes after png_write_info and before the pixels.
    if (sp.bit_depth == 16) png_set_swap(s->png);  // our rows hold 16-bit samples little-endian
    // Takes the whole image at once and runs the Adam7 passes itself, so interlaced fixtures need
    // no loop here.
    png_write_image(s->png, s->rows);
    png_write_end(s->png, s->info);
    return true;
}

// Writes the fixture to path and returns false if the file cannot be opened or libpng reports an
// error. After a failed write a partial file may remain.
bool write_png(const std::string& path, const png_fixture& fix) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // The stride comes from the data, not from width and colour type, so it also suits packed
    // depths. The 5x5 RGB fixture has 75 bytes over 5 rows, which gives 15 per row.
    const std::size_t row_bytes = fix.rows.size() / static_cast<std::size_t>(fix.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < fix.height; ++y)
        rows.push_back(const_cast<png_bytep>(fix.rows.data()) + static_cast<std::size_t>(y) * row_bytes);
    // The null handlers leave libpng's default error handling in place, and that is what jumps to
    // the setjmp in write_png_rows.
    writer_state s{f, png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr), nullptr, &fix,
                   rows.data()};
    s.info = png_create_info_struct(s.png);
    const bool ok = write_png_rows(&s);
    // Reached after success and failure alike, because write_png_rows turns the error jump into an
    // ordinary return.
    png_destroy_write_struct(&s.png, &s.info);
    std::fclose(f);
    return ok;
}

// Binary mode keeps the bytes exact, which matters since callers cut and alter them at fixed
// offsets. A file that cannot be opened gives an empty string.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Appends v high byte first, the order PNG uses for its integers: 40000 is 0x00009C40 and becomes
// 00 00 9C 40.
void put_be32(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v >> 24));
    s.push_back(static_cast<char>(v >> 16));
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v));
}

// Appends one PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data, so an empty IEND has length 0 and a CRC over its four type letters. The
// type must have at least four characters.
void put_chunk(std::string& s, const char* type, const std::string& data) {
    put_be32(s, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    s += body;
    put_be32(s, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A well-formed signature and IHDR announcing the size, then a token IDAT
// and IEND: the header claims far more pixels than the file holds.
std::string header_only_png(std::uint32_t width, std::uint32_t height) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    // The explicit length is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    put_chunk(s, "IHDR", ihdr);
    const Bytef raw[4] = {0, 0, 0, 0};
    Bytef packed[64];
    // Holds the room available on entry to compress and the number of bytes used on return; only
    // that many go into the IDAT.
    uLongf packed_size = sizeof packed;
    compress(packed, &packed_size, raw, sizeof raw);
    put_chunk(s, "IDAT", std::string(reinterpret_cast<const char*>(packed), packed_size));
    put_chunk(s, "IEND", "");
    return s;
}

// Copies all four channels into a vector, so that one comparison covers the pixel and a failure
// prints every channel.
std::vector<std::uint8_t> pixel_at(const picture_rgba& p, int x, int y) {
    const std::uint8_t* q = p.pixel(x, y);
    return {q[0], q[1], q[2], q[3]};
}

using px = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------

struct load_case {
    // Serves both as the file name stem and as the trace label, so it has to be unique and valid
    // in a path.
    const char* name;
    png_fixture fixture;
    std::vector<px> expected;  // row-major, top row first
};

// Builds one fixture per case; fields not set keep the png_fixture defaults, 8-bit RGB without
// interlacing. Throughout, a pixel with alpha 0 is expected as four zeros whatever colour the file
// gives it.
std::vector<load_case> load_cases() {
    std::vector<load_case> cases;
    {
        load_case c{"palette_with_transparency", {}, {}};
        c.fixture.width = 3;
        c.fixture.height = 1;
        c.fixture.color_type = PNG_COLOR_TYPE_PALETTE;
        c.fixture.palette = {{200, 10, 20}, {30, 40, 50}, {7, 8, 9}};
        c.fixture.palette_alpha = {255, 128, 0};  // entry 2 fully transparent
        c.fixture.rows = {0, 1, 2};
        // Entry 2 is 7, 8, 9 in the palette, but its alpha of 0 clears the colour as well.
        c.expected = {{200, 10, 20, 255}, {30, 40, 50, 128}, {0, 0, 0, 0}};
        cases.push_back(c);
    }
    {
        load_case c{"grey_16_bit", {}, {}};
        c.fixture.width = 2;
        c.fixture.height = 1;
        c.fixture.bit_depth = 16;
        c.fixture.color_type = PNG_COLOR_TYPE_GRAY;
        c.fixture.rows = {0x34, 0x12, 0xff, 0xab};  // 0x1234 and 0xabff, little-endian in the buffer
        // The high byte of each sample is kept: 0xabff becomes 0xab and is not rounded up to 0xac.
        c.expected = {{0x12, 0x12, 0x12, 255}, {0xab, 0xab, 0xab, 255}};
        cases.push_back(c);
    }
    {
        load_case c{"grey_1_bit", {}, {}};
        c.fixture.width = 3;
        c.fixture.height = 1;
        c.fixture.bit_depth = 1;
        c.fixture.color_type = PNG_COLOR_TYPE_GRAY;
        // Pixels fill a byte from its highest bit. 0xA0 is 10100000, so the first three bits are
        // the image and the other five are padding; a set bit expands to 255.
        c.fixture.rows = {0xA0};  // 1, 0, 1
        c.expected = {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
        cases.push_back(c);
    }
    {
        load_case c{"grey_with_transparent_value", {}, {}};
        c.fixture.width = 2;
        c.fixture.height = 1;
        c.fixture.color_type = PNG_COLOR_TYPE_GRAY;
        c.fixture.grey_trns = true;
        c.fixture.grey_trns_value = 77;
        c.fixture.rows = {77, 90};
        c.expected = {{0, 0, 0, 0}, {90, 90, 90, 255}};
        cases.push_back(c);
    }
    {
        load_case c{"grey_alpha", {}, {}};
        c.fixture.width = 2;
        c.fixture.height = 1;
        c.fixture.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
        // Pairs of grey and alpha: 60 with alpha 200, then 61 with alpha 0, which loses its grey
        // value.
        c.fixture.rows = {60, 200, 61, 0};
        c.expected = {{60, 60, 60, 200}, {0, 0, 0, 0}};
        cases.push_back(c);
    }
    {
        load_case c{"rgb", {}, {}};
        c.fixture.width = 2;
        c.fixture.height = 2;
        c.fixture.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        c.expected = {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {10, 11, 12, 255}};
        cases.push_back(c);
    }
    {
        load_case c{"rgba_with_alpha_zero", {}, {}};
        c.fixture.width = 3;
        c.fixture.height = 1;
        c.fixture.color_type = PNG_COLOR_TYPE_RGBA;
        // The middle pixel has alpha 1 and keeps its colour, which shows that only an alpha of
        // exactly 0 clears it.
        c.fixture.rows = {10, 20, 30, 0, 40, 50, 60, 1, 70, 80, 90, 255};
        c.expected = {{0, 0, 0, 0}, {40, 50, 60, 1}, {70, 80, 90, 255}};
        cases.push_back(c);
    }
    {
        // Adam7 spreads a 5x5 image over all seven passes.
        load_case c{"interlaced_rgb", {}, {}};
        c.fixture.width = 5;
        c.fixture.height = 5;
        c.fixture.interlaced = true;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                // All values fit a byte, the largest being 200, and blue differs for every pixel,
                // so a misplaced one shows up. Pixel 3,2 is 120, 100, 13.
                const auto r = static_cast<std::uint8_t>(x * 40), g = static_cast<std::uint8_t>(y * 50),
                           b = static_cast<std::uint8_t>(x + y * 5);
                c.fixture.rows.insert(c.fixture.rows.end(), {r, g, b});
                c.expected.push_back({r, g, b, 255});
            }
        cases.push_back(c);
    }
    return cases;
}

TEST(PictureLoadPng, ColourTypesExpandToRgba) {
    kesh::test::temp_dir dir;
    log_capture log;
    for (const auto& c : load_cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / (std::string(c.name) + ".png")).string();
        ASSERT_TRUE(write_png(path, c.fixture));
        picture_rgba pic;
        ASSERT_TRUE(kesh::load_png(path, pic));
        // The size checks are fatal because the loop below indexes expected by the loaded size; a
        // larger picture would read past its end.
        ASSERT_EQ(pic.width(), c.fixture.width);
        ASSERT_EQ(pic.height(), c.fixture.height);
        EXPECT_EQ(pic.depth(), 4);
        EXPECT_EQ(pic.row_size(), c.fixture.width * 4);
        EXPECT_EQ(pic.total_size(), c.fixture.width * c.fixture.height * 4);
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x)
                EXPECT_EQ(pixel_at(pic, x, y), c.expected[static_cast<std::size_t>(y * pic.width() + x)])
                    << "pixel " << x << "," << y;
    }
    // The capture spans the whole loop, so an error logged by any case fails here.
    EXPECT_TRUE(log.errors().empty());
}

TEST(PictureLoadPng, FlipStoresBottomRowFirst) {
    kesh::test::temp_dir dir;
    png_fixture fix;
    fix.width = 1;
    fix.height = 3;
    fix.rows = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    const std::string path = (dir / "column.png").string();
    ASSERT_TRUE(write_png(path, fix));

    picture_rgba plain, flipped;
    ASSERT_TRUE(kesh::load_png(path, plain, false));
    ASSERT_TRUE(kesh::load_png(path, flipped, true));
    // The file's rows hold 1, 2 and 3 from the top. Unflipped, row 0 reads 1; flipped, row 0 reads
    // 3, and the middle row is 2 both ways.
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(plain.pixel(0, y)[0], y + 1);
        EXPECT_EQ(flipped.pixel(0, y)[0], 3 - y);
    }
}

TEST(PictureLoadPng, BlockReusedForSameSizeAndReplacedForAnother) {
    kesh::test::temp_dir dir;
    png_fixture small;
    small.width = 2;
    small.height = 1;
    small.rows = {1, 2, 3, 4, 5, 6};
    png_fixture other = small;
    other.width = 1;
    other.rows = {9, 9, 9};
    const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
    ASSERT_TRUE(write_png(a, small));
    ASSERT_TRUE(write_png(b, other));

    // Already the size of a.png, so that load is expected to fill the existing block. For b.png
    // only size and pixels are checked, since an allocator may hand out the same address again.
    picture_rgba pic(2, 1);
    const std::uint8_t* block = pic.data();
    ASSERT_TRUE(kesh::load_png(a, pic));
    EXPECT_EQ(pic.data(), block);
    ASSERT_TRUE(kesh::load_png(b, pic));
    EXPECT_EQ(pic.width(), 1);
    EXPECT_EQ(pixel_at(pic, 0, 0), (px{9, 9, 9, 255}));
}

// Every failure returns false, leaves the picture empty and logs exactly the
// message the case names (or nothing).
TEST(PictureLoadPng, FailuresReportAndLeaveThePictureEmpty) {
    kesh::test::temp_dir dir;

    png_fixture good;
    good.width = 64;
    good.height = 64;
    good.rows.assign(64 * 64 * 3, 0);
    // Varied bytes compress far less than a constant fill would, which leaves more image data to
    // cut through.
    for (std::size_t i = 0; i < good.rows.size(); ++i) good.rows[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
    const std::string whole = (dir / "whole.png").string();
    ASSERT_TRUE(write_png(whole, good));
    const std::string bytes = file_bytes(whole);

    const std::string truncated = (dir / "truncated.png").string();
    put_bytes(truncated, bytes.substr(0, bytes.size() / 2));
    const std::string header_cut = (dir / "header_cut.png").string();
    // Twenty bytes are the 8-byte signature, the chunk's length and type, and the first 4 of the
    // 13 IHDR data bytes, so the file ends right after the width.
    put_bytes(header_cut, bytes.substr(0, 20));
    const std::string text = (dir / "notes.png").string();
    put_bytes(text, "this is a text file, not a picture\n");
    const std::string huge = (dir / "huge.png").string();
    put_bytes(huge, header_only_png(100000, 100000));
    const std::string wide = (dir / "wide.png").string();
    put_bytes(wide, header_only_png(40000, 1));  // small block, one dimension over the cap
    std::string bad_crc = bytes;
    // IHDR data occupies offsets 16 to 28 and its CRC 29 to 32, so this alters the second byte of
    // the stored CRC and leaves width and height as they were. XOR with a nonzero value is certain
    // to change it.
    bad_crc[30] = static_cast<char>(bad_crc[30] ^ 0x55);  // inside IHDR: its CRC no longer matches
    const std::string crc = (dir / "crc.png").string();
    put_bytes(crc, bad_crc);

    struct failure {
        std::string path;
        std::string message;  // empty: nothing logged
    };
    // The megabyte figure is width * height * 4 divided by 1048576 and cut to a whole number:
    // 100000 x 100000 needs 40000000000 bytes, giving 38146, while 40000 x 1 needs 160000, giving
    // 0.
    const std::vector<failure> failures = {
        {truncated, "PNG CRC error in file : " + truncated},
        {header_cut, "PNG CRC error in file : " + header_cut},
        {crc, "PNG CRC error in file : " + crc},
        {text, "PNG error: \nnot a valid PNG file : " + text},
        {huge, "PNG ERROR - " + huge + " - not enough memory to allocate : 38146MB"},
        {wide, "PNG ERROR - " + wide + " - not enough memory to allocate : 0MB"},
        {(dir / "missing.png").string(), ""},
        {"a:", ""},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.path);
        // A new capture for each case keeps the count of one error from including messages of
        // earlier cases.
        log_capture log;
        picture_rgba pic(64, 64);  // a picture that held something before
        EXPECT_FALSE(kesh::load_png(f.path, pic));
        EXPECT_TRUE(pic.empty());
        EXPECT_EQ(pic.width(), 0);
        EXPECT_EQ(pic.height(), 0);
        EXPECT_EQ(pic.total_size(), 0);
        const auto errors = log.errors();
        if (f.message.empty()) {
            EXPECT_TRUE(errors.empty());
        } else {
            // Fatal, because errors[0] is read next.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], f.message);
        }
    }
}

TEST(PictureSavePng, BottomFirstRowsReadBackTopFirst) {
    kesh::test::temp_dir dir;
    picture_rgb pic(2, 2);
    // Stored row 0 is the image's bottom row.
    const std::uint8_t stored[12] = {10, 11, 12, 20, 21, 22,   // bottom
                                     30, 31, 32, 40, 41, 42};  // top
    // Copies straight over the block, which relies on rows without padding: 2 x 2 pixels of 3
    // bytes are exactly 12.
    std::memcpy(pic.data(), stored, sizeof stored);
    const std::string path = (dir / "shot.png").string();
    ASSERT_TRUE(kesh::save_png(path, pic));

    picture_rgba back;
    ASSERT_TRUE(kesh::load_png(path, back));
    ASSERT_EQ(back.width(), 2);
    ASSERT_EQ(back.height(), 2);
    // Stored row 1 comes back as row 0, so save_png writes the rows in reverse and a load without
    // the flip argument puts the top row first.
    EXPECT_EQ(pixel_at(back, 0, 0), (px{30, 31, 32, 255}));
    EXPECT_EQ(pixel_at(back, 1, 0), (px{40, 41, 42, 255}));
    EXPECT_EQ(pixel_at(back, 0, 1), (px{10, 11, 12, 255}));
    EXPECT_EQ(pixel_at(back, 1, 1), (px{20, 21, 22, 255}));
}

TEST(PictureSavePng, FailsWithoutFolderOrPixels) {
    kesh::test::temp_dir dir;
    // Has a pixel, so the missing folder is the only reason for the first failure; the empty
    // picture below is saved into a folder that exists.
    picture_rgb pic(1, 1);
    EXPECT_FALSE(kesh::save_png((dir / "no_such_folder" / "x.png").string(), pic));
    picture_rgb empty;
    EXPECT_FALSE(kesh::save_png((dir / "empty.png").string(), empty));
}

TEST(Picture, ResizeNegativeReportsAndKeepsPixels) {
    log_capture log;
    picture_rgba pic(2, 2);
    pic.data()[0] = 77;
    const std::uint8_t* block = pic.data();
    EXPECT_FALSE(pic.resize(-1, 2));
    EXPECT_FALSE(pic.resize(2, -5));
    // One report for each rejected call, whichever of the two dimensions was negative.
    EXPECT_EQ(log.count_containing("Assertion: width >= 0 && height >= 0"), 2);
    EXPECT_EQ(pic.width(), 2);
    EXPECT_EQ(pic.data(), block);

    EXPECT_TRUE(pic.resize(2, 2));  // same size: same block, same pixels
    EXPECT_EQ(pic.data(), block);
    EXPECT_EQ(pic.data()[0], 77);

    // The old block held 16 bytes; 3 x 1 at 4 bytes a pixel needs 12, for the row and for the
    // whole picture.
    EXPECT_TRUE(pic.resize(3, 1));
    EXPECT_EQ(pic.row_size(), 12);
    EXPECT_EQ(pic.total_size(), 12);
    // Zero is a valid size, unlike a negative one: the call succeeds and leaves the picture empty,
    // even with a height of 5.
    EXPECT_TRUE(pic.resize(0, 5));
    EXPECT_TRUE(pic.empty());
    EXPECT_EQ(pic.total_size(), 0);
}

TEST(Picture, CopyIsDeepAndMoveEmptiesTheSource) {
    picture_rgb a(2, 1);
    // Six bytes are the whole picture: 2 x 1 pixels of 3 bytes.
    std::memset(a.data(), 5, 6);
    picture_rgb b(a);
    ASSERT_NE(b.data(), a.data());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), 6), 0);
    // Writing through the copy must not show in the source, which a shared block would let happen.
    b.data()[0] = 9;
    EXPECT_EQ(a.data()[0], 5);

    // Taken before the move, to show that c receives this very block and not a copy of it.
    const std::uint8_t* block = a.data();
    picture_rgb c;
    c = std::move(a);
    EXPECT_EQ(c.data(), block);
    EXPECT_EQ(c.width(), 2);
    EXPECT_EQ(c.row_size(), 6);
    // Reading a after the move is deliberate: a moved-from picture has to be empty with all its
    // sizes at zero, not merely in some valid state.
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.width(), 0);
    EXPECT_EQ(a.row_size(), 0);
    EXPECT_EQ(a.total_size(), 0);

    // The reference makes the next line a self-move without naming c on both sides, which
    // compilers may warn about. An assignment that released its own block before taking the
    // source's would lose the pixels here.
    picture_rgb& alias = c;
    c = std::move(alias);  // self-move keeps the block
    EXPECT_EQ(c.data(), block);
}

}  // namespace
