// Textures under a real GL context: orientation tables of the 2D and
// rectangle kinds read back pixel by pixel, matrix stacks left as found,
// copies through a framebuffer, record sharing, pooled storage reuse and the
// read-back into pictures.

#include "kesh/gl/texture.h"

#include <vector>

#include "gl_resource_fixture.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/tex_manager.h"

namespace kesh::gl::test {
namespace {

const rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};

// Texel (0,0) red, (1,0) green, (0,1) blue, (1,1) white: GL's first row is t = 0.
const unsigned char four_colours[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

// The members stand in the order in which four_colours stores its texels, so an unturned draw is
// expected as {red, green, blue, white}.
struct corners {
    rgba lower_left, lower_right, upper_left, upper_right;
};

// Adds colour probes and a texture read-back to the GL fixture, and empties the queues of deferred
// deletes after each test.
class TextureTest : public GlResourceTest {
protected:
    void TearDown() override {
        if (window_) {
            // Pooled names reach GL only by way of the delete queue, so the pool is cleared before
            // the flush. Both need the window's context and therefore come before the base class
            // tears down; without a window there is nothing to delete.
            tex_manager::instance().clear_pool();
            tex_manager::instance().flush_deleted();
            gl_vbo::delete_pending();
        }
        GlResourceTest::TearDown();
    }

    // The quad drawn at (8, 8, 48, 48), probed 3 pixels inside each corner,
    // where clamping keeps the texel colour unblended.
    static corners probe_quad() {
        // The quad runs from 8 to 56, so each of its two texels covers 24 pixels, with centres at
        // 20 and 44. Blending happens between the centres only, and 11 and 52 lie outside them.
        return {read_pixel(11, 11), read_pixel(52, 11), read_pixel(11, 52), read_pixel(52, 52)};
    }

    static void expect_corners(const corners& got, const corners& want) {
        EXPECT_TRUE(near_colour(got.lower_left, want.lower_left)) << "lower left";
        EXPECT_TRUE(near_colour(got.lower_right, want.lower_right)) << "lower right";
        EXPECT_TRUE(near_colour(got.upper_left, want.upper_left)) << "upper left";
        EXPECT_TRUE(near_colour(got.upper_right, want.upper_right)) << "upper right";
    }

    // The texels of a bound-able texture, through glGetTexImage.
    static std::vector<unsigned char> texels(texture& t) {
        // Four bytes a pixel whatever the texture stores, since the read-back asks for RGBA. GL
        // fills in an alpha of 255 when the format has none.
        std::vector<unsigned char> out(static_cast<std::size_t>(t.pixel_width() * t.pixel_height() * 4));
        glBindTexture(t.target(), t.get_id());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(t.target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        // Leaves the target with no texture bound, so a test cannot pass by drawing with what the
        // read-back left behind.
        glBindTexture(t.target(), 0);
        return out;
    }
};

TEST_F(TextureTest, OrientationTablesOfBothKindsReadBackInPlace) {
    struct draw_case {
        const char* name;
        bool rectangle;
        bool upside_down;
        bool transposed;
        corners want;
    };
    // Turning upside down swaps the lower pair of corners with the upper pair; transposing swaps
    // lower right with upper left. Four different colours make each of these results distinct.
    const std::vector<draw_case> cases = {
        {"2d plain", false, false, false, {red, green, blue, white}},
        {"2d upside down", false, true, false, {blue, white, red, green}},
        {"2d transposed", false, false, true, {red, blue, green, white}},
        {"2d transposed upside down", false, true, true, {white, blue, green, red}},
        {"rectangle plain", true, false, false, {red, green, blue, white}},
        {"rectangle upside down", true, true, false, {blue, white, red, green}},
        {"rectangle transposed", true, false, true, {red, blue, green, white}},
        {"rectangle transposed upside down", true, true, true, {white, green, blue, red}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_view();
        std::unique_ptr<texture> t;
        if (c.rectangle)
            t = std::make_unique<texture_rectangle>(false);
        else
            t = std::make_unique<texture_2d>(false);
        // The rows are 6 bytes long with no padding, while GL's default unpacking expects rows to
        // start at multiples of 4. Blue and white come out right only if upload reads the rows as
        // tightly packed.
        t->upload(2, 2, four_colours, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
        // Set after the upload on purpose: the flag turns the drawing and leaves the stored texels
        // alone.
        t->upside_down = c.upside_down;
        t->draw(8, 8, 48, 48, false, false, c.transposed);
        expect_corners(probe_quad(), c.want);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(TextureTest, RectangleBatchDrawsInsideTheCallersQuads) {
    texture_rectangle t(false);
    t.upload(2, 2, four_colours, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    // GL allows neither enabling nor binding between glBegin and glEnd, so the caller does both
    // beforehand.
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, t.get_id());
    glBegin(GL_QUADS);
    // The sixth argument tells draw that a quad batch is already open, so it may only add
    // coordinates and vertices. Opening a batch of its own here would be a GL error.
    t.draw(8, 8, 48, 48, false, true, false);
    glEnd();
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDisable(GL_TEXTURE_RECTANGLE);
    expect_corners(probe_quad(), {red, green, blue, white});
}

TEST_F(TextureTest, UnitSquareDrawsLeaveMatrixStacksAndModeAsFound) {
    texture_2d flat(false);
    texture_rectangle rect(false);
    flat.upload(2, 2, four_colours, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    rect.upload(2, 2, four_colours, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);

    // Collects the matrix mode and both stack depths. An unmatched push or pop changes a depth,
    // and a switch that is not undone changes the mode.
    auto state = [] {
        GLint mode = 0, modelview = 0, projection = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
        return std::array<GLint, 3>{mode, modelview, projection};
    };
    // Runs from both modes, because a draw that simply ended in GL_MODELVIEW would look correct if
    // that were the only starting point.
    for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION}) {
        glMatrixMode(mode);
        const auto before = state();
        flat.draw(0, 0, 1, 1, true);
        EXPECT_EQ(state(), before) << "2d";
        rect.draw(0, 0, 1, 1, true);
        EXPECT_EQ(state(), before) << "rectangle";
        // draw_fullscreen is static and knows no texture, so the one to be shown must be enabled
        // and bound first.
        flat.enable();
        flat.bind();
        texture::draw_fullscreen(0, 0, 1, 1, GL_QUADS, true, false);
        flat.unbind();
        EXPECT_EQ(state(), before) << "fullscreen";
    }
    glMatrixMode(GL_MODELVIEW);
    // The unit square covered the whole window with the texture.
    EXPECT_TRUE(near_colour(read_pixel(2, 2), red));
    EXPECT_TRUE(near_colour(read_pixel(61, 61), white));
}

TEST_F(TextureTest, DrawFullscreenTurnedRotatesCoordinates) {
    texture_2d t(false);
    t.upload(2, 2, four_colours, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    t.enable();
    t.bind();
    // The last argument asks for the turned coordinates. Compared with an upright draw, red and
    // white change places while green and blue keep theirs, so one corner alone would not prove
    // the turn.
    texture::draw_fullscreen(0, 0, 1, 1, GL_QUADS, true, true);
    t.unbind();
    // turned: (1,1) at (x,y), (1,0) at (x+w,y), (0,0) at (x+w,y+h), (0,1) at (x,y+h).
    EXPECT_TRUE(near_colour(read_pixel(2, 2), white));
    EXPECT_TRUE(near_colour(read_pixel(61, 2), green));
    EXPECT_TRUE(near_colour(read_pixel(61, 61), red));
    EXPECT_TRUE(near_colour(read_pixel(2, 61), blue));
}

TEST_F(TextureTest, CopyFromReproducesTheSourceAndRestoresBindings) {
    // 2D textures are sampled with coordinates from 0 to 1 and rectangles with coordinates in
    // pixels, so each pairing of source and target kind is tried.
    texture_2d src2d(false);
    texture_rectangle src_rect(false);
    src2d.upload(2, 2, four_colours, GL_RGB, GL_RGBA8, GL_UNSIGNED_BYTE);
    src_rect.upload(2, 2, four_colours, GL_RGB, GL_RGBA8, GL_UNSIGNED_BYTE);
    // The four colours with an alpha of 255 added, since the sources were uploaded from RGB data
    // into an RGBA8 format.
    const std::vector<unsigned char> want = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

    struct copy_case {
        const char* name;
        std::unique_ptr<texture> target;
        // Borrowed: the sources are declared before the list of cases and so outlive it.
        texture* source;
    };
    std::vector<copy_case> cases;
    cases.push_back({"2d from 2d", std::make_unique<texture_2d>(false), &src2d});
    cases.push_back({"2d from rectangle", std::make_unique<texture_2d>(false), &src_rect});
    cases.push_back({"rectangle from rectangle", std::make_unique<texture_rectangle>(false), &src_rect});
    cases.push_back({"rectangle from 2d", std::make_unique<texture_rectangle>(false), &src2d});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unusual viewport, so that resetting it to the window size would not pass for
        // restoring it.
        glViewport(1, 2, 30, 40);
        c.target->copy_from(*c.source);
        ASSERT_TRUE(c.target->is_valid());
        EXPECT_EQ(c.target->pixel_width(), 2);
        EXPECT_EQ(c.target->pixel_height(), 2);
        EXPECT_EQ(texels(*c.target), want);

        // Starting from -1 keeps a query that wrote nothing from looking like framebuffer 0.
        GLint draw_fb = -1, read_fb = -1, viewport[4] = {};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(draw_fb, 0);
        EXPECT_EQ(read_fb, 0);
        EXPECT_EQ(viewport[0], 1);
        EXPECT_EQ(viewport[3], 40);
    }
    // The temporary framebuffers left no record behind.
    EXPECT_EQ(window_->get_context()->context_data_count(context_table::framebuffer), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, CopyFromFramebufferTakesTheRegion) {
    glEnable(GL_SCISSOR_TEST);
    // glClear respects the scissor box, so two clears paint columns 0 to 31 red and columns 32 to
    // 63 blue without any drawing.
    glScissor(0, 0, 32, 64);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(32, 0, 32, 64);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    texture_rectangle t(false);
    // Takes columns 30 to 33, two on each side of the colour border. The third pixel starts at
    // byte 8, and its blue channel is byte 10; a region shifted by two columns would fail one of
    // the checks.
    t.copy_from_framebuffer(30, 10, 4, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    ASSERT_EQ(t.pixel_width(), 4);
    const auto px = texels(t);
    EXPECT_EQ(px[0], 255);       // column 30: red
    EXPECT_EQ(px[4 * 2 + 2], 255);  // column 32: blue
}

TEST_F(TextureTest, ClonesShareTheRecordAndKeepTheirKind) {
    log_capture log;
    texture_2d flat(false);
    texture_rectangle rect(false);
    texture_2d_scaled scaled(false);
    flat.upload(2, 2, four_colours, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    rect.upload(2, 2, four_colours, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    std::vector<unsigned char> wide(100 * 40 * 3, 128);
    scaled.upload(100, 40, wide.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    // The scale divides the reported size and not the storage: 100 x 40 pixels become a width of
    // 50 and a height of 20, while pixel_width stays 100.
    scaled.set_scale(2);
    // Set before cloning, so the comparison below also covers an original whose flag is on.
    rect.upside_down = true;

    struct clone_case {
        texture* original;
        int kind;
        bool rectangle;
    };
    for (const clone_case& c : {clone_case{&flat, texture_kind_2d, false}, clone_case{&rect, texture_kind_rectangle, true},
                                clone_case{&scaled, texture_kind_2d_scaled, false}}) {
        SCOPED_TRACE(c.kind);
        auto copy = c.original->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->get_kind(), c.kind);
        EXPECT_EQ(copy->is_rectangle(), c.rectangle);
        EXPECT_EQ(copy->is_rectangle(), c.original->is_rectangle());
        // The very same record, not an equal one: original and clone share one GL texture.
        EXPECT_EQ(copy->data(), c.original->data());
        EXPECT_EQ(copy->upside_down, c.original->upside_down);
        EXPECT_EQ(copy->width(), c.original->width());
        EXPECT_TRUE(copy->data_valid());
        // A clone of a clone is still the same kind.
        EXPECT_EQ(copy->clone()->get_kind(), c.kind);
    }
    EXPECT_EQ(scaled.width(), 50);
    EXPECT_EQ(scaled.height(), 20);
    EXPECT_EQ(scaled.pixel_width(), 100);
    // A scaled texture also counts as a plain 2D one, but not the other way round.
    EXPECT_TRUE(scaled.is_kind(texture_kind_2d));
    EXPECT_FALSE(flat.is_kind(texture_kind_2d_scaled));

    // The GL texture lives until the last share lets it go (not managed: deleted at once).
    const GLuint name = flat.get_id();
    auto a = flat.clone();
    auto b = flat.clone();
    // Two shares remain, the original and b, so the name must still exist.
    a.reset();
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(log.asserts(), 0);
}

TEST_F(TextureTest, LastShareOfUnmanagedStorageDeletesTheName) {
    GLuint name = 0;
    {
        texture_2d t(false);
        t.upload(2, 2, four_colours, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
        name = t.get_id();
        // The clone is destroyed first at the end of the block and must leave the name alone; the
        // original then holds the last share and deletes it.
        auto copy = t.clone();
        ASSERT_TRUE(glIsTexture(name));
    }
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureTest, SameShapeUploadOnlyReplacesPixels) {
    texture_2d t(false);
    t.upload(2, 2, four_colours, GL_RGB, GL_RGBA8, GL_UNSIGNED_BYTE);
    const GLuint name = t.get_id();
    const unsigned char grey[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // Same size and formats, so the storage is kept and only the pixels change, which the
    // unchanged name and the new value 9 show together.
    t.upload(2, 2, grey, GL_RGB, GL_RGBA8, GL_UNSIGNED_BYTE);
    EXPECT_EQ(t.get_id(), name);
    EXPECT_EQ(texels(t)[0], 9);
    // Without pixel data the call only makes storage of the new size.
    t.upload(3, 2, nullptr, GL_RGB, GL_RGBA8, GL_UNSIGNED_BYTE);
    EXPECT_EQ(t.pixel_width(), 3);
}

TEST_F(TextureTest, ManagedStorageIsPooledAndReusedBySameShape) {
    auto& manager = tex_manager::instance();
    GLuint first = 0;
    {
        texture_2d t(true);
        t.upload(8, 4, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
        first = t.get_id();
    }
    EXPECT_EQ(manager.pool_size(), 1u);
    // 8 * 4 pixels of 4 bytes, 128 in all. The name stays alive in GL while it waits in the pool.
    EXPECT_EQ(manager.used_bytes(), 8u * 4u * 4u);
    EXPECT_TRUE(glIsTexture(first));

    texture_2d other_shape(true);
    // Half the width, so the pooled 8 x 4 storage does not fit. A new name is made and the pool
    // stays as it was.
    other_shape.upload(4, 4, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
    EXPECT_NE(other_shape.get_id(), first);
    EXPECT_EQ(manager.pool_size(), 1u);

    texture_2d same_shape(true);
    std::vector<unsigned char> pixels(8 * 4 * 4, 200);
    // Matches the pooled shape, so it takes over the old name and its bytes leave the count. The
    // new pixels must still be written, as the read-back below confirms.
    same_shape.upload(8, 4, pixels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
    EXPECT_EQ(same_shape.get_id(), first);
    EXPECT_EQ(manager.pool_size(), 0u);
    EXPECT_EQ(manager.used_bytes(), 0u);
    EXPECT_EQ(texels(same_shape)[5], 200);
}

TEST_F(TextureTest, BoundButNeverUploadedStorageIsDeletedNotPooled) {
    log_capture log;
    auto& manager = tex_manager::instance();
    GLuint name = 0;
    {
        texture_2d t(true);
        // bind creates the GL name even though it returns false. When the block ends, that name
        // has to be queued for deletion, because storage without an image is of no use to a later
        // upload.
        EXPECT_FALSE(t.bind());  // creates the name; no image yet (reported)
        name = t.get_id();
        t.unbind();
    }
    EXPECT_EQ(log.count("Assertion: data_valid_"), 1);
    EXPECT_EQ(manager.pool_size(), 0u);
    const auto pending = manager.pending_deletes();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0], name);
    manager.flush_deleted();
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureTest, ManagedThreeDimensionalStorageIsNeverPooled) {
    auto& manager = tex_manager::instance();
    GLuint name = 0;
    {
        // The depth of 3 is fixed by the constructor, as upload takes only a width and a height.
        texture_3d t(3, true);
        t.upload(4, 4, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
        name = t.get_id();
        EXPECT_EQ(t.data()->depth, 3);
    }
    EXPECT_EQ(manager.pool_size(), 0u);
    ASSERT_EQ(manager.pending_deletes().size(), 1u);
    EXPECT_EQ(manager.pending_deletes()[0], name);
}

TEST_F(TextureTest, BindWithoutRecordAndBadUploadsAreReported) {
    log_capture log;
    texture_2d t(false);
    // Takes the record away altogether, so bind logs an error and get_id falls back to 0. The
    // empty texture below still has a record, only without a name.
    t.set_data(nullptr);
    EXPECT_FALSE(t.bind());
    EXPECT_EQ(log.count("texture::bind :: invalid texture.", log_level_error), 1);
    EXPECT_EQ(t.get_id(), 0u);

    texture_2d empty(false);
    empty.upload(0, 5, nullptr, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    EXPECT_EQ(log.count("Assertion: width_p > 0 && height_p > 0"), 1);
    EXPECT_FALSE(empty.is_valid());
    EXPECT_EQ(empty.get_id(), 0u);  // a record without a GL name yet
    // The line break in the searched text keeps longer conditions that begin the same way out of
    // the count.
    EXPECT_EQ(log.count("Assertion: valid_\n"), 1);
}

TEST_F(TextureTest, MipmapsOnlyForTwoDimensionalKinds) {
    log_capture log;
    texture_rectangle rect(false);
    rect.upload(2, 2, four_colours, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    EXPECT_FALSE(rect.generate_mipmaps());
    EXPECT_EQ(log.count("Msg: Texture type does not support mipmapping."), 1);

    texture_2d flat(false);
    // Mipmaps need an existing image, so the same call fails before the upload and succeeds after
    // it.
    EXPECT_FALSE(flat.generate_mipmaps());  // no name yet
    flat.upload(2, 2, four_colours, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    EXPECT_TRUE(flat.generate_mipmaps());
}

TEST_F(TextureTest, TextureMatrixScalesRectanglesToPixels) {
    texture_rectangle rect(false);
    std::vector<unsigned char> px(5 * 3 * 3, 0);
    rect.upload(5, 3, px.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    auto matrix = [] {
        GLfloat m[16];
        glGetFloatv(GL_TEXTURE_MATRIX, m);
        return std::vector<GLfloat>(m, m + 16);
    };
    // Scales unit coordinates to the 5 x 3 pixels that a rectangle texture expects. GL stores
    // matrices by column, so m[0] and m[5] are the scales and m[13] is the shift in y.
    rect.apply_texture_matrix(true);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    auto m = matrix();
    EXPECT_FLOAT_EQ(m[0], 5);
    EXPECT_FLOAT_EQ(m[5], 3);
    EXPECT_FLOAT_EQ(m[13], 0);

    rect.upside_down = true;
    // Upside down, y becomes 3 - 3 * y: 0 maps to 3 and 1 maps to 0. The scale without the shift
    // would land outside the texture.
    rect.apply_texture_matrix(true);
    m = matrix();
    EXPECT_FLOAT_EQ(m[5], -3);
    EXPECT_FLOAT_EQ(m[13], 3);

    // Goes back to the identity although upside_down is still set.
    rect.reset_texture_matrix();
    m = matrix();
    EXPECT_FLOAT_EQ(m[0], 1);
    EXPECT_FLOAT_EQ(m[13], 0);
}

TEST_F(TextureTest, ReadPixelsReallocatesOnlyWhenTheShapeDiffers) {
    log_capture log;
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    picture_rgb pic;
    ASSERT_TRUE(gl_read_pixels(0, 0, 4, 2, pic));
    EXPECT_EQ(pic.width(), 4);
    // 4 * 2 pixels of 3 bytes, with no padding between rows.
    EXPECT_EQ(pic.total_size(), 24);
    EXPECT_EQ(pic.pixel(3, 1)[1], 255);
    // Kept to compare addresses: a second read of the same shape must write into the same block.
    const std::uint8_t* block = pic.data();
    ASSERT_TRUE(gl_read_pixels(0, 0, 4, 2, pic));
    EXPECT_EQ(pic.data(), block);
    // 2 x 4 takes the same 24 bytes as 4 x 2, so comparing byte counts alone would leave the old
    // width and height in place.
    ASSERT_TRUE(gl_read_pixels(0, 0, 2, 4, pic));
    EXPECT_EQ(pic.width(), 2);
    EXPECT_EQ(pic.height(), 4);

    // Four bytes a pixel into a three-byte picture would overrun it: refused.
    picture_rgb small(1, 1);
    // 8 * 8 pixels need 256 bytes as RGBA, but a three-byte picture of that size has only 192. The
    // call is refused before the picture is resized, so it remains 1 x 1.
    EXPECT_FALSE(gl_read_pixels(0, 0, 8, 8, small, GL_RGBA));
    EXPECT_EQ(small.width(), 1);
    EXPECT_EQ(log.asserts(), 1);

    picture_rgba with_alpha;
    ASSERT_TRUE(gl_read_pixels(0, 0, 3, 3, with_alpha, GL_RGBA));
    EXPECT_EQ(with_alpha.pixel(2, 2)[1], 255);
    EXPECT_EQ(with_alpha.pixel(2, 2)[3], 255);
}

}  // namespace
}  // namespace kesh::gl::test
