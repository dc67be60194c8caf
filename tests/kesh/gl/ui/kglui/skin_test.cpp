/*
 * Runs a skin against a real GL window: pictures go into a temporary folder, load() turns them
 * into textures, and get_texture() looks them up by type, state and variant. The log capture is as
 * much a part of the result as the returned pointer, since a failed lookup is judged by what it
 * reports and how often. The fixture hands each skin its own registry, whose clock reads a plain
 * number, so the time limit on reports is tested without waiting. Later tests cover replacement
 * and deletion of textures, and then the generated artwork down to the bytes of its icon file.
 */
#include "kesh/gl/ui/kglui/skin.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/skin_art.h"
#include "kesh/log_level.h"
#include "kesh/picture.h"
#include "support/gl_test_window.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/x_display.h"

// GL headers last: Xlib's macros clash with GoogleTest.
#include <GL/glew.h>

namespace kesh::kglui {
namespace {

using kesh::test::log_capture;

// Ends the message for an unknown type, and exact_count() compares whole messages, so this text
// must match to the letter, line break included.
constexpr const char* repeat_note = "\n(Note: This issue may have been triggered several times.)";

// Members are destroyed in reverse order, so the window goes first and the log capture last. Skins
// are locals of the tests and are gone before either, which lets them delete their textures while
// the window still exists.
class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        KESH_REQUIRE_X_DISPLAY();
        // draw_and_probe() has the 64 x 64 size written into its viewport, projection and row
        // flip, so all of them change together.
        window_ = std::make_unique<kesh::test::gl_test_window>(64, 64);
        ASSERT_TRUE(window_->ok());
        // The lambda reads now_ at each call, so a test moves time by assigning to now_.
        registry_.set_clock([this] { return now_; });
    }

    // A picture of one colour in the test folder.
    void write_picture(const std::string& name, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        picture_rgba pic(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = pic.pixel(x, y);
                p[0] = r;
                p[1] = g;
                p[2] = b;
                p[3] = 255;
            }
        // A failed ASSERT leaves this helper, not the calling test, which goes on and then fails
        // at its check of the load count.
        ASSERT_TRUE(save_png_rgba((dir_ / name).string(), pic));
    }

    // An uploaded skin-style texture of the given pixel size.
    static std::unique_ptr<gl::texture> make_texture(int w, int h) {
        // The cast comes first so that the whole product is computed in size_t. All four channels
        // get 200, because the callers look at identity, lifetime and size, never at the colour.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 200);
        auto t = std::make_unique<gl::texture_2d_scaled>();
        t->set_scale(skin_default_picture_scale);
        t->upload(w, h, pixels.data(), GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
        return t;
    }

    // Counts records whose whole text is equal, where log_.count() is given a fragment. A test
    // that needs the exact wording uses this one.
    int exact_count(const std::string& text) const {
        int n = 0;
        for (const auto& m : log_.records())
            if (m.message == text) ++n;
        return n;
    }

    // Draws the texture over (0, 0, w, h) of the window and reads one pixel
    // back (window pixels, y from the top).
    std::array<int, 4> draw_and_probe(gl::texture& t, float w, float h, int x, int y) {
        // Everything the result depends on is set here, since an earlier draw or upload may have
        // left another framebuffer, matrix or blend state behind.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom 64 and top 0 put the origin at the top left with y growing downwards, one unit to
        // a pixel.
        glOrtho(0, 64, 64, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        t.draw(0, 0, w, h);
        unsigned char p[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // glReadPixels counts rows from the bottom, so row y from the top is 63 - y: probing y =
        // 16 reads row 47. The back buffer is read before any swap, as a swap would leave its
        // content undefined.
        glReadPixels(x, 63 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

    log_capture log_;
    kesh::test::temp_dir dir_;
    // Milliseconds, as the ten-second limit is tested with steps adding up to 10000.
    std::int64_t now_ = 1000;
    skin_registry registry_;
    std::unique_ptr<kesh::test::gl_test_window> window_;
};

// A folder without pictures is no failure of load(): it answers 0, and the misses come to light at
// lookup.
TEST_F(SkinTest, empty_folder_reports_each_registered_picture_once) {
    skin s(skin_default_picture_scale, &registry_);
    EXPECT_EQ(s.load(dir_.str()), 0);
    EXPECT_EQ(s.texture_count(), 0u);

    gl::texture* t = nullptr;
    EXPECT_FALSE(s.get_texture(t, 1, skin_state_free));
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(exact_count("Could not find texture for skin : 1 (button_free.png)"), 1);
    EXPECT_EQ(log_.count("Could not find texture for skin : ", log_level_warning), 1);
    // The same key again still answers false, but the count of reports stays at 1.
    EXPECT_FALSE(s.get_texture(t, 1, skin_state_free));
    EXPECT_EQ(log_.count("Could not find texture for skin : "), 1);

    // Every registered picture misses, and each key is reported once however
    // often it is asked for.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& row : skin_picture_table()) {
            EXPECT_FALSE(s.get_texture(t, row.type, row.state)) << row.file_name;
            EXPECT_EQ(t, nullptr);
        }
    // The key for type 1, free, was already reported above and is also a row of the table, so the
    // total is the table size and not one more. Two rows sharing a key would make it smaller.
    EXPECT_EQ(log_.count("Could not find texture for skin : "), static_cast<int>(skin_picture_table().size()));
    EXPECT_EQ(exact_count("Could not find texture for skin : 41 (resize_hover.png)"), 1);
    // A registered type without its file and a type the table does not know are two different
    // reports, and this test must raise none of the second kind.
    EXPECT_EQ(log_.count("could not be found in the list"), 0);
}

// The limit is one clock for all unknown types, not one for each type, which is why 300 and 301
// are mixed here.
TEST_F(SkinTest, unknown_type_is_reported_at_most_once_every_ten_seconds) {
    skin s(skin_default_picture_scale, &registry_);
    s.load(dir_.str());
    const std::string text_300 = std::string("Skin type 300 could not be found in the list of available skins!") + repeat_note;
    const std::string text_301 = std::string("Skin type 301 could not be found in the list of available skins!") + repeat_note;

    // With the clock at 5, comparing against a last report at time 0 would see just 5 ms gone and
    // swallow the first report.
    now_ = 5;  // the first report is due whatever the clock reads
    gl::texture* t = nullptr;
    EXPECT_FALSE(s.get_texture(t, 300, skin_state_free));
    EXPECT_EQ(exact_count(text_300), 1);

    // The clock now reads 10004, which is 9999 ms after the report at 5 and so one short of the
    // limit.
    now_ += 9999;  // reports for any type wait for the window to pass
    EXPECT_FALSE(s.get_texture(t, 300, skin_state_free));
    EXPECT_FALSE(s.get_texture(t, 301, skin_state_selected));
    EXPECT_EQ(log_.count("could not be found in the list"), 1);

    // At 10005 exactly 10000 ms have passed, and that is enough: the limit is inclusive. The
    // suppressed lookup of 301 did not restart the wait.
    now_ += 1;
    EXPECT_FALSE(s.get_texture(t, 301, skin_state_free));
    EXPECT_EQ(exact_count(text_301), 1);
    EXPECT_EQ(log_.count("could not be found in the list", log_level_warning), 2);

    // Types at the ends of int make keys without overflowing.
    now_ += 10000;
    EXPECT_FALSE(s.get_texture(t, INT_MAX, skin_state_selected));
    EXPECT_EQ(log_.count("Skin type 2147483647 could not"), 1);
    now_ += 10000;
    EXPECT_FALSE(s.get_texture(t, INT_MIN, skin_state_hover));
    EXPECT_EQ(log_.count("Skin type -2147483648 could not"), 1);
}

// Each picture has its own width, so pixel_width() tells which file answered. Type 1 has no
// selected picture and gets the free one, 8 wide; type 41 has neither hover nor selected and gets
// 16 for both.
TEST_F(SkinTest, hover_and_selected_fall_back_to_the_free_picture_only_when_their_key_is_absent) {
    write_picture("button_free.png", 8, 4, 255, 0, 0);
    write_picture("button_hover.png", 12, 4, 0, 255, 0);
    write_picture("resize_free.png", 16, 8, 0, 0, 255);
    write_picture("button_keyframe.png", 20, 4, 255, 255, 0);
    skin s(skin_default_picture_scale, &registry_);
    ASSERT_EQ(s.load(dir_.str()), 4);

    struct lookup {
        skin_type type;
        skin_state state;
        int pixel_width;  // identifies the picture found
    } cases[] = {
        {1, skin_state_free, 8},       {1, skin_state_hover, 12},      {1, skin_state_selected, 8},
        {41, skin_state_selected, 16}, {41, skin_state_hover, 16},     {50, skin_state_hover, 20},
    };
    for (const auto& c : cases) {
        gl::texture* t = nullptr;
        ASSERT_TRUE(s.get_texture(t, c.type, c.state)) << c.type << "/" << c.state;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->pixel_width(), c.pixel_width) << c.type << "/" << c.state;
    }

    // Loaded at scale 4 into a mipmapped 2D texture.
    gl::texture* hover = s.get_texture(1, skin_state_hover);
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(hover->get_kind(), gl::texture_kind_2d_scaled);
    // The file is 12 x 4 pixels, and at scale 4 that is 3 x 1 toolkit units. Mipmap level 1 halves
    // the 12 pixels to 6, which also proves that the level was built.
    EXPECT_EQ(hover->width(), 3);
    EXPECT_EQ(hover->height(), 1);
    glBindTexture(GL_TEXTURE_2D, hover->get_id());
    GLint min_filter = 0, mag_filter = 0, level1_width = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1_width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(mag_filter, GL_LINEAR);
    EXPECT_EQ(level1_width, 6);

    // A key that exists with another variant answers nothing and does not fall back.
    auto extra = make_texture(24, 24);
    // Taken before the move, because extra is empty afterwards and the skin owns the texture.
    gl::texture* extra_ptr = extra.get();
    // Before this call, type 50 selected would have fallen back to the free picture. Storing
    // variant 1 makes the key exist, so asking for variant 0 now fails instead.
    s.set_texture(std::move(extra), 50, skin_state_selected, 1);
    gl::texture* t = nullptr;
    EXPECT_FALSE(s.get_texture(t, 50, skin_state_selected, 0));
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(s.get_texture(t, 50, skin_state_selected, 1));
    EXPECT_EQ(t, extra_ptr);

    // The failed lookup of variant 0 is silent too: a key that exists is not reported as missing.
    EXPECT_EQ(log_.count("Could not find texture"), 0);
    EXPECT_EQ(log_.count("could not be found"), 0);

    // The fall-back picture draws what its file holds.
    gl::texture* grip = s.get_texture(41, skin_state_selected);
    ASSERT_NE(grip, nullptr);
    // The texture covers 32 x 32 pixels and the probe is at its centre, away from edges where
    // filtering could mix in the border. The file is pure blue, and the bounds leave room for
    // rounding.
    const auto px = draw_and_probe(*grip, 32, 32, 16, 16);
    EXPECT_LT(px[0], 8);
    EXPECT_LT(px[1], 8);
    EXPECT_GT(px[2], 247);
}

// True with a null texture means that nothing is to be drawn and nothing is wrong, unlike the
// false of a missing picture. A caller must therefore check the pointer even after true.
TEST_F(SkinTest, types_without_a_picture_answer_true_without_a_texture_and_never_report) {
    skin s(skin_default_picture_scale, &registry_);
    s.load(dir_.str());
    s.set_texture(make_texture(8, 8), 46, skin_state_free);  // even a stored one is not answered
    const auto marker = make_texture(4, 4);
    for (skin_type type : {4, 5, 46, 54, 68, 137})
        for (skin_state state : {skin_state_free, skin_state_hover, skin_state_selected})
            for (int variant : {0, 1}) {
                // Starting from a real pointer shows that the lookup writes null itself; a null
                // start would pass even if the argument were left alone.
                gl::texture* t = marker.get();  // must be overwritten
                EXPECT_TRUE(s.get_texture(t, type, state, variant)) << type << "/" << state;
                EXPECT_EQ(t, nullptr);
            }
    EXPECT_EQ(log_.count("Could not find texture"), 0);
    EXPECT_EQ(log_.count("Skin type"), 0);
}

TEST_F(SkinTest, loading_twice_replaces_every_texture_without_a_report) {
    write_picture("button_free.png", 8, 4, 255, 0, 0);
    write_picture("resize_free.png", 16, 8, 0, 0, 255);
    skin s(skin_default_picture_scale, &registry_);
    ASSERT_EQ(s.load(dir_.str()), 2);
    // A weak pointer does not keep the texture data alive, so it expires once the skin lets go of
    // the texture.
    std::weak_ptr<gl::texture_data> first = s.get_texture(1, skin_state_free)->data();

    // A picture missing from the folder is reported once, also across loads.
    gl::texture* t = nullptr;
    EXPECT_FALSE(s.get_texture(t, 3, skin_state_free));
    EXPECT_EQ(log_.count("Could not find texture for skin : 3 (combo_free.png)"), 1);

    EXPECT_EQ(s.load(dir_.str()), 2);
    EXPECT_EQ(s.texture_count(), 2u);
    EXPECT_TRUE(first.expired());
    // Filling an occupied key through set_texture() raises this message. A second load must have
    // emptied the skin first, so it stays quiet.
    EXPECT_EQ(log_.count("texture already exists"), 0);
    EXPECT_EQ(log_.asserts(), 0);
    // The picture is still missing after the second load, yet the count stays at 1: loading does
    // not forget what was reported.
    EXPECT_FALSE(s.get_texture(t, 3, skin_state_free));
    EXPECT_EQ(log_.count("Could not find texture for skin : 3 (combo_free.png)"), 1);

    // The reload key reads the remembered folder again.
    std::weak_ptr<gl::texture_data> second = s.get_texture(41, skin_state_free)->data();
    // reload() takes no path and uses the one given to the last load().
    EXPECT_EQ(s.reload(), 2);
    EXPECT_EQ(s.folder(), dir_.str());
    EXPECT_TRUE(second.expired());
    EXPECT_NE(s.get_texture(41, skin_state_free), nullptr);

    s.clear();
    EXPECT_EQ(s.texture_count(), 0u);
    EXPECT_FALSE(s.has_picture(1));
}

// The newcomer wins: the assertion is logged, the old texture is deleted and the new one takes its
// place.
TEST_F(SkinTest, a_replaced_texture_is_reported_and_deleted) {
    skin s(skin_default_picture_scale, &registry_);
    auto a = make_texture(8, 8);
    auto b = make_texture(12, 12);
    // The weak pointers and b_ptr are taken while a and b still own their textures, since both are
    // moved away below.
    std::weak_ptr<gl::texture_data> a_data = a->data(), b_data = b->data();
    gl::texture* b_ptr = b.get();

    s.set_texture(std::move(a), 60, skin_state_free);
    EXPECT_EQ(log_.asserts(), 0);
    s.set_texture(std::move(b), 60, skin_state_free);
    EXPECT_EQ(log_.asserts(), 1);
    EXPECT_EQ(log_.count("Assertion: 0\nMsg: skin::set_texture : texture already exists", log_level_error), 1);
    EXPECT_TRUE(a_data.expired());
    EXPECT_FALSE(b_data.expired());
    EXPECT_EQ(s.get_texture(60, skin_state_free), b_ptr);
    EXPECT_EQ(s.texture_count(), 1u);

    // Null and never-uploaded textures are dropped without a report.
    s.set_texture(nullptr, 60, skin_state_free);
    s.set_texture(std::make_unique<gl::texture_2d_scaled>(), 60, skin_state_free);
    EXPECT_EQ(s.get_texture(60, skin_state_free), b_ptr);
    EXPECT_EQ(log_.asserts(), 1);
}

// A file that cannot be decoded ends up like an absent one: it is left out of the count of load(),
// and the lookup gives the usual message once. Its neighbour in the folder loads normally.
TEST_F(SkinTest, a_file_that_is_not_a_png_is_skipped_and_reported_on_its_first_lookup) {
    ASSERT_TRUE(kesh::test::write_file(dir_ / "button_free.png", "not a picture"));
    write_picture("button_hover.png", 12, 4, 0, 255, 0);
    skin s(skin_default_picture_scale, &registry_);
    EXPECT_EQ(s.load(dir_.str()), 1);
    gl::texture* t = nullptr;
    EXPECT_FALSE(s.get_texture(t, 1, skin_state_free));
    EXPECT_FALSE(s.get_texture(t, 1, skin_state_free));
    EXPECT_EQ(exact_count("Could not find texture for skin : 1 (button_free.png)"), 1);
    EXPECT_TRUE(s.get_texture(t, 1, skin_state_hover));
}

TEST_F(SkinTest, generated_artwork_holds_every_registered_picture_in_the_sizes_the_widgets_use) {
    ASSERT_EQ(write_skin_artwork(dir_.str()), skin_artwork_file_count());
    // A set, so that a file name used by several rows counts once.
    std::set<std::string> names;
    for (const auto& row : skin_picture_table()) {
        names.insert(row.file_name);
        EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / row.file_name)) << row.file_name;
    }
    // The two files beyond the table are the logo and the icon, both read back below.
    EXPECT_EQ(static_cast<int>(names.size()) + 2, skin_artwork_file_count());

    skin s(skin_default_picture_scale, &registry_);
    ASSERT_EQ(s.load(dir_.str()), static_cast<int>(skin_picture_table().size()));
    for (const auto& row : skin_picture_table()) {
        gl::texture* t = nullptr;
        ASSERT_TRUE(s.get_texture(t, row.type, row.state)) << row.file_name;
        ASSERT_NE(t, nullptr) << row.file_name;
        EXPECT_TRUE(s.has_picture(row.type, row.state)) << row.file_name;
        // Whole toolkit units at scale 4.
        EXPECT_EQ(t->pixel_width() % 4, 0) << row.file_name;
        EXPECT_EQ(t->pixel_height() % 4, 0) << row.file_name;
    }
    EXPECT_EQ(log_.count("Could not find texture"), 0);

    // width() and height() are pixels divided by the scale of 4, so the 32 x 16 button is a file
    // of 128 x 64 pixels.
    struct size_case {
        skin_type type;
        int width, height;  // toolkit units
    } sizes[] = {
        {1, 32, 16},   // three-slice button: 10-unit ends and a middle
        {74, 16, 16},  // combo arrow: the combo's height
        {73, 16, 16},  {10, 20, 20}, {11, 20, 20}, {12, 20, 20}, {229, 20, 20},  // title-bar buttons
        {41, 16, 16},  {60, 18, 18}, {103, 18, 18},                             // grip, panel buttons
        {101, 12, 12}, {102, 12, 12}, {16, 14, 14}, {18, 14, 14}, {184, 14, 14}, {183, 12, 12},
    };
    for (const auto& c : sizes) {
        gl::texture* t = s.get_texture(c.type, skin_state_free);
        ASSERT_NE(t, nullptr) << c.type;
        EXPECT_EQ(t->width(), c.width) << c.type;
        EXPECT_EQ(t->height(), c.height) << c.type;
    }

    // The close sign drawn at its bar size: light in the middle, clear in a corner.
    gl::texture* close = s.get_texture(12, skin_state_free);
    ASSERT_NE(close, nullptr);
    const auto centre = draw_and_probe(*close, 20, 20, 10, 10);
    EXPECT_GT(centre[0], 150);
    const auto corner = draw_and_probe(*close, 20, 20, 1, 1);
    EXPECT_LT(corner[0] + corner[1] + corner[2], 30);

    // The logo: a white picture on a clear ground.
    picture logo;
    ASSERT_TRUE(load_png((dir_ / skin_logo_file_name).string(), logo));
    EXPECT_EQ(logo.width(), 100);
    EXPECT_EQ(logo.height(), 44);
    int opaque_white = 0, clear = 0;
    for (int y = 0; y < logo.height(); ++y)
        for (int x = 0; x < logo.width(); ++x) {
            const std::uint8_t* p = logo.pixel(x, y);
            if (p[3] == 255 && p[0] == 255 && p[1] == 255 && p[2] == 255) ++opaque_white;
            if (p[3] == 0) ++clear;
        }
    // The logo has 100 x 44 = 4400 pixels. The two limits are loose on purpose: they demand a
    // visible shape and a mostly empty ground without fixing the drawing.
    EXPECT_GT(opaque_white, 300);
    EXPECT_GT(clear, 2000);

    // The icon file: four entries, 32-bit bitmaps and one PNG for 256.
    const std::string icon = kesh::test::read_file(dir_ / skin_icon_file_name);
    // Six bytes of header and four entries of 16 bytes make 70, and the file must be longer to
    // hold any image. The ASSERT also guards the byte reads that follow.
    ASSERT_GT(icon.size(), 6u + 4 * 16);
    // Going through unsigned char keeps bytes of 0x80 and above from turning negative. The wider
    // readers build on this one, low byte first as the icon format stores them.
    auto u8 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(icon[i])); };
    auto u16 = [&](std::size_t i) { return u8(i) | u8(i + 1) << 8; };
    auto u32 = [&](std::size_t i) { return u16(i) | u16(i + 2) << 16; };
    EXPECT_EQ(u16(0), 0u);
    EXPECT_EQ(u16(2), 1u);
    ASSERT_EQ(u16(4), 4u);
    // The width field is a single byte, so 256 does not fit and is written as 0.
    const unsigned widths[] = {16, 32, 48, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        // Entries start at 6, 22, 38 and 54.
        const std::size_t e = 6 + 16 * i;
        EXPECT_EQ(u8(e), widths[i]);
        EXPECT_EQ(u16(e + 6), 32u);  // bits a pixel
        const std::size_t size = u32(e + 8), offset = u32(e + 12);
        // Checked before the image is read, because substr() throws for an offset beyond the end.
        ASSERT_LE(offset + size, icon.size());
        if (widths[i] == 0) {
            EXPECT_EQ(icon.substr(offset, 4), "\x89PNG");
        } else {
            EXPECT_EQ(u32(offset), 40u);                // bitmap header
            // An icon's bitmap header gives double the height, as the one-bit mask follows the
            // colour rows.
            EXPECT_EQ(u32(offset + 8), widths[i] * 2);  // colour and mask rows
            // Header, four bytes a pixel, then mask rows padded to 32 bits. For 16 that is 40 +
            // 1024 + 64 = 1128; for 48 a mask row needs two words, so 40 + 9216 + 384 = 9640.
            EXPECT_EQ(size, 40 + widths[i] * widths[i] * 4 + (widths[i] + 31) / 32 * 4 * widths[i]);
        }
    }
}

}  // namespace
}  // namespace kesh::kglui
