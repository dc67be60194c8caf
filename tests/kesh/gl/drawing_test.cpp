// Vertex arrays (client memory and buffer objects), the vertex-list drawers,
// the drawing engine's primitives and arc points, state keepers, scissor
// state and debug groups.

#include <cmath>
#include <functional>
#include <vector>

#include "gl_resource_fixture.h"
#include "kesh/config_singleton.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/state_keeper.h"

namespace kesh::gl::test {
namespace {

// Fixture for the tests that need a GL window. A test draws through the toolkit or raw GL, then
// reads pixels or GL state back and compares. The tests share one GL context and singletons such
// as engine and scissor_state, so state a test leaves behind can reach the next drawing. The arc
// geometry tests below use plain TEST, since they look at computed points and draw nothing.
class DrawingTest : public GlResourceTest {
protected:
    // Destroyed gl_vbo objects queue their names for delete_pending(). The queue is emptied before
    // the base class tears down, because deleting names needs the context. Without a window there
    // is nothing to call GL on.
    void TearDown() override {
        if (window_) gl_vbo::delete_pending();
        GlResourceTest::TearDown();
    }
    // Rows come bottom first, as glReadPixels delivers them, 4 bytes per pixel.
    static std::vector<unsigned char> window_pixels() {
        std::vector<unsigned char> px(window_size * window_size * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, window_size, window_size, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    // Counts pixels with a non-zero red, green or blue byte. Alpha is left out, so an opaque black
    // background (0, 0, 0, 255) counts as unlit.
    static int lit_pixels(const std::vector<unsigned char>& px) {
        int n = 0;
        for (std::size_t i = 0; i < px.size(); i += 4) n += (px[i] | px[i + 1] | px[i + 2]) != 0;
        return n;
    }
};

// A coloured quad (two colours) and a plain triangle, filled through the
// array of the storage mode given.
template <typename V>
void fill(gl_vertex_array<V>& array, const std::vector<V>& vertices) {
    // A failed ASSERT here returns from fill() but not from the calling test, which goes on with
    // an unfilled array. The list must not be empty for a buffer-backed array, where resize(0)
    // returns false.
    ASSERT_TRUE(array.resize(static_cast<int>(vertices.size()), GL_STREAM_DRAW));
    V* v = array.map_buffer();
    ASSERT_NE(v, nullptr);
    for (std::size_t i = 0; i < vertices.size(); ++i) v[i] = vertices[i];
    // Has to come before drawing: draw_arrays() reports an array that is still mapped.
    array.unmap_buffer();
}

TEST_F(DrawingTest, ClientAndBufferArraysGiveTheSamePixels) {
    // Colour comes first in each vertex, then position. In strip order the two red vertices lie at
    // x = 4 and the two blue ones at x = 40, so the colour blends from left to right.
    const std::vector<vertex_c4f_v2f> quad = {{1, 0, 0, 1, 4, 4}, {1, 0, 0, 1, 4, 40}, {0, 0, 1, 1, 40, 4}, {0, 0, 1, 1, 40, 40}};
    const std::vector<vertex_v2f> triangle = {{44, 44}, {60, 44}, {52, 60}};
    const std::vector<vertex_t2f_v2f> textured = {{0, 0, 44, 4}, {0, 1, 44, 20}, {1, 0, 60, 4}, {1, 1, 60, 20}};
    const unsigned char checker[12] = {255, 255, 0, 0, 255, 255, 255, 0, 255, 0, 0, 0};
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // A row of two RGB texels is 6 bytes. With the default alignment of 4 GL would step 8 bytes
    // per row and read past the 12-byte array.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, checker);
    // The default minifying filter wants mipmaps, and with level 0 alone the texture would be
    // incomplete and not applied. GL_NEAREST also keeps texel colours unmixed for the spot checks.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    std::vector<unsigned char> images[2];
    // Draws the same scene once per storage mode. The arrays are built anew in each pass, and the
    // image goes to slot 0 for client memory or slot 1 for buffer objects.
    for (bool use_vbo : {false, true}) {
        SCOPED_TRACE(use_vbo ? "buffer object" : "client memory");
        reset_view();
        gl_vertex_array<vertex_c4f_v2f> colours(use_vbo);
        gl_vertex_array<vertex_v2f> plain(use_vbo);
        gl_vertex_array<vertex_t2f_v2f> texcoords(use_vbo);
        fill(colours, quad);
        fill(plain, triangle);
        fill(texcoords, textured);
        EXPECT_EQ(colours.uses_vbo(), use_vbo);
        EXPECT_EQ(colours.buffer() != nullptr, use_vbo);
        colours.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
        // vertex_v2f carries no colour, so the triangle takes the current one. It must be set
        // here, as the current colour is undefined after a draw that used a colour array.
        glColor4f(0, 1, 0, 1);
        plain.draw_arrays(GL_TRIANGLES, 0, 3);
        // Texels are multiplied by the current colour in the default texture environment. Left at
        // green, the yellow texel (255, 255, 0) would come out as (0, 255, 0).
        glColor4f(1, 1, 1, 1);
        glEnable(GL_TEXTURE_2D);
        texcoords.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
        // Otherwise the coloured quad of the next pass would be textured too.
        glDisable(GL_TEXTURE_2D);
        images[use_vbo ? 1 : 0] = window_pixels();

        // Spot checks away from edges and blends.
        EXPECT_TRUE(near_colour(read_pixel(6, 20), {250, 0, 4, 255}, 24));  // red end of the quad (interpolated)
        // The centre of pixel 38 is at 38.5, which is 34.5 / 36 = 0.96 of the way to blue: about
        // (11, 0, 244), within the tolerance of 24. Pixel 6 gives about (237, 0, 18) in the same
        // way.
        EXPECT_TRUE(near_colour(read_pixel(38, 20), {4, 0, 250, 255}, 24));  // blue end
        EXPECT_TRUE(near_colour(read_pixel(52, 50), {0, 255, 0, 255}));     // triangle
        EXPECT_TRUE(near_colour(read_pixel(46, 6), {255, 255, 0, 255}));    // texel (0,0)
        EXPECT_TRUE(near_colour(read_pixel(58, 18), {0, 0, 0, 255}));       // texel (1,1)
        GLint bound = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        // A buffer left bound would make GL take later client-memory pointers as offsets into that
        // buffer.
        EXPECT_EQ(bound, 0);
    }
    // Compared byte for byte, without the tolerance of the spot checks.
    EXPECT_EQ(images[0], images[1]);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawingTest, RangesPastTheEndOrEmptyDrawNothing) {
    for (bool use_vbo : {false, true}) {
        SCOPED_TRACE(use_vbo);
        reset_view();
        gl_vertex_array<vertex_v2f> array(use_vbo);
        // As a strip these four corners cover the whole window, so a wrongly accepted range would
        // light pixels.
        fill(array, {{0, 0}, {0, 64}, {64, 0}, {64, 64}});
        // 2 + 3 = 5 exceeds the 4 vertices, and the call is dropped whole, not shortened to the
        // vertices that exist.
        array.draw_arrays(GL_TRIANGLE_STRIP, 2, 3);   // runs past the end
        array.draw_arrays(GL_TRIANGLE_STRIP, 0, 0);   // empty
        array.draw_arrays(GL_TRIANGLE_STRIP, -1, 4);  // negative first
        EXPECT_EQ(lit_pixels(window_pixels()), 0);

        // The range drawer skips first -1, counts of 0 and ranges past the end, and draws the others.
        draw_vertex_ranges(array, {{-1, 4, GL_TRIANGLE_STRIP}, {0, 0, GL_TRIANGLE_STRIP}, {1, 9, GL_TRIANGLE_STRIP}});
        EXPECT_EQ(lit_pixels(window_pixels()), 0);
        // The bad range comes first (3 + 9 = 12 > 4) to show that it is skipped without ending the
        // loop over the ranges.
        draw_vertex_ranges(array, {{3, 9, GL_TRIANGLE_STRIP}, {0, 4, GL_TRIANGLE_STRIP}});
        EXPECT_EQ(lit_pixels(window_pixels()), window_size * window_size);
    }
}

TEST_F(DrawingTest, MappingMisuseIsReportedAndWorkGoesOn) {
    log_capture log;
    gl_vertex_array<vertex_c4f_v2f> array(false);
    ASSERT_TRUE(array.resize(2, GL_STREAM_DRAW));
    vertex_c4f_v2f* first = array.map_buffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[1].a, 1.0f);  // new coloured vertices are opaque white
    EXPECT_EQ(first[1].x, 0.0f);
    EXPECT_EQ(array.map_buffer(), first);  // mapped twice: reported, still the vertices
    EXPECT_EQ(log.count("Msg: gl_vertex_array::map_buffer : a buffer is already mapped"), 1);
    // Drawing while mapped is meant here: it must leave one message and not stop the test.
    array.draw_arrays(GL_POINTS, 0, 2);
    EXPECT_EQ(log.count("Msg: gl_vertex_array::draw_arrays : buffer is still mapped"), 1);
    array.unmap_buffer();
    // The first unmap matches the mapping above, even though map_buffer() was called twice. The
    // second finds nothing mapped and is the one reported.
    array.unmap_buffer();
    EXPECT_EQ(log.count("Msg: gl_vertex_array::unmap_buffer : no buffer was mapped"), 1);

    gl_vertex_array<vertex_c4f_v2f> buffered(true);
    ASSERT_TRUE(buffered.resize(3, GL_STREAM_DRAW));
    buffered.unmap_buffer();  // never mapped: reported, no GL error
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawingTest, CopiesKeepTheStorageModeAndClientVertices) {
    gl_vertex_array<vertex_v2f> client(false);
    fill(client, {{1, 2}, {3, 4}});
    gl_vertex_array<vertex_v2f> copy(client);
    EXPECT_FALSE(copy.uses_vbo());
    EXPECT_EQ(copy.count(), 2);
    // The second vertex is {3, 4}, so y = 4 shows that client vertices were copied along with the
    // count.
    EXPECT_EQ(copy.map_buffer()[1].y, 4.0f);
    copy.unmap_buffer();

    gl_vertex_array<vertex_v2f> buffered(true);
    fill(buffered, {{1, 2}, {3, 4}, {5, 6}});
    gl_vertex_array<vertex_v2f> buffered_copy(buffered);
    EXPECT_TRUE(buffered_copy.uses_vbo());
    EXPECT_EQ(buffered_copy.count(), 3);
    ASSERT_NE(buffered_copy.buffer(), nullptr);
    // The copy must own a separate buffer object, so that resizing or refilling one array can't
    // disturb the other.
    EXPECT_NE(buffered_copy.buffer(), buffered.buffer());
    // Three vertices of two 4-byte floats, 24 bytes.
    EXPECT_EQ(buffered_copy.buffer()->size(), 3 * 8);
    EXPECT_EQ(buffered_copy.usage(), static_cast<GLenum>(GL_STREAM_DRAW));
}

TEST_F(DrawingTest, BufferNamesWaitForDeletePending) {
    // Empties the queue first, since the whole list is compared with this test's names below.
    gl_vbo::delete_pending();
    std::vector<GLuint> names;
    {
        // Holds the last references to the buffers. Leaving this scope destroys them, which queues
        // their names but does not delete them in GL.
        std::vector<std::shared_ptr<gl_vbo>> buffers;
        for (int i = 0; i < 3; ++i) {
            buffers.push_back(gl_vbo::create(64, GL_STATIC_DRAW, nullptr));
            ASSERT_NE(buffers.back(), nullptr);
            names.push_back(buffers.back()->name());
        }
        EXPECT_TRUE(gl_vbo::pending_deletes().empty());
    }
    // Compares the sequence, so the order of the names matters as well as their values.
    EXPECT_EQ(gl_vbo::pending_deletes(), names);
    // The names are still live buffer objects after their owners are gone. They stop being buffers
    // after delete_pending(), as the loop at the end checks.
    for (GLuint n : names) EXPECT_TRUE(glIsBuffer(n));
    gl_vbo::delete_pending();
    EXPECT_TRUE(gl_vbo::pending_deletes().empty());
    for (GLuint n : names) EXPECT_FALSE(glIsBuffer(n));
}

TEST_F(DrawingTest, FailedBufferCreationLeavesAnEmptyArray) {
    log_capture log;
    // Discards an error left by earlier calls, so that it can't be mistaken for the result of the
    // creation below.
    glGetError();
    // A negative size is a GL error: no buffer, an ERROR under "gl".
    EXPECT_EQ(gl_vbo::create(-4, GL_STATIC_DRAW, nullptr), nullptr);
    EXPECT_EQ(log.count("gl_vbo::create() failed.", log_level_error), 1);
    gl_vertex_array<vertex_v2f> array(true);
    // With buffer storage a size of 0 is refused: resize() returns false and the count stays 0.
    EXPECT_FALSE(array.resize(0, GL_STREAM_DRAW));
    EXPECT_EQ(array.count(), 0);
}

TEST_F(DrawingTest, ListDrawersAndEnginePrimitivesFillWhatTheyName) {
    // The engine is a singleton with a current colour, which the primitives below take. The vertex
    // lists bring their own colours instead.
    auto& e = engine::instance();
    e.set_color(1, 0, 0, 1);
    e.draw_filled_rect(0, 0, 32, 32);
    e.set_color(0, 1, 0, 1);
    // Takes two opposite corners, where draw_filled_rect() above takes a position and a size.
    e.draw_filled_rect_corners(32, 32, 64, 64);
    e.set_color(0, 0, 1, 1);
    e.draw_triangle(40, 2, 62, 2, 62, 24);
    draw_colored_vertex_list({{1, 1, 0, 1, 2, 40}, {1, 1, 0, 1, 2, 60}, {1, 1, 0, 1, 22, 40}, {1, 1, 0, 1, 22, 60}},
                             GL_TRIANGLE_STRIP);
    draw_colored_vertex_list({}, GL_TRIANGLES);  // empty: nothing
    EXPECT_TRUE(near_colour(read_pixel(16, 16), {255, 0, 0, 255}));
    EXPECT_TRUE(near_colour(read_pixel(48, 48), {0, 255, 0, 255}));
    EXPECT_TRUE(near_colour(read_pixel(58, 6), {0, 0, 255, 255}));
    EXPECT_TRUE(near_colour(read_pixel(12, 50), {255, 255, 0, 255}));
    // Lies between the red square, which ends at x = 32, and the triangle, which starts at x = 40,
    // so neither shape may spill over.
    EXPECT_TRUE(near_colour(read_pixel(36, 16), {0, 0, 0, 255}));

    reset_view();
    e.set_color(1, 1, 1, 1);
    // The halves put the lines through pixel centres. The far edges lie at 10.5 + 40 = 50.5, the
    // centre of pixel 50, which is read below at (30, 50).
    e.draw_rect_outline(10.5f, 10.5f, 40, 40);
    e.draw_line(0.5f, 60.5f, 63.5f, 60.5f);
    EXPECT_TRUE(near_colour(read_pixel(10, 30), {255, 255, 255, 255}, 60));  // left edge
    EXPECT_TRUE(near_colour(read_pixel(30, 50), {255, 255, 255, 255}, 60));  // top edge
    EXPECT_TRUE(near_colour(read_pixel(30, 30), {0, 0, 0, 255}));            // inside stays empty
    EXPECT_TRUE(near_colour(read_pixel(32, 60), {255, 255, 255, 255}, 60));
}

TEST_F(DrawingTest, ColouredTexturedTrianglesTakeTheirVertexColoursInOneCountedCall) {
    // Two triangles of a quad, each in its own colour (no texture enabled:
    // the coordinates ride along), drawn with one counted call.
    engine::instance().set_color(0, 0, 1, 1);
    // The counters keep running across tests, so a copy is taken and the difference is checked.
    const draw_counters before = gl_draw_counters();
    const vertex_c4f_t2f_v2f red{1, 0, 0, 1, 0, 0, 0, 0};
    const vertex_c4f_t2f_v2f green{0, 1, 0, 1, 0, 0, 0, 0};
    // Takes the vertex by value, so red and green stay unchanged as templates for the positions
    // given.
    const auto at = [](vertex_c4f_t2f_v2f v, float x, float y) {
        v.x = x;
        v.y = y;
        return v;
    };
    // The triangles share the diagonal x + y = 64. Pixel (10, 10) lies on the red side with a sum
    // of about 20, and (54, 54) on the green side with about 108.
    draw_coloured_textured_triangles({at(red, 0, 0), at(red, 64, 0), at(red, 0, 64), at(green, 64, 0),
                                      at(green, 64, 64), at(green, 0, 64)});
    draw_coloured_textured_triangles({});  // empty: no call
    // Six vertices make one call, and the empty list adds none.
    EXPECT_EQ(gl_draw_counters().draw_calls - before.draw_calls, 1u);
    EXPECT_TRUE(near_colour(read_pixel(10, 10), {255, 0, 0, 255}));
    EXPECT_TRUE(near_colour(read_pixel(54, 54), {0, 255, 0, 255}));

    // Every scissor rectangle and switch counts, whether or not it changes anything.
    auto& s = scissor_state::instance();
    const draw_counters scissors = gl_draw_counters();
    s.set_rect(0, 0, 8, 8);
    s.set_rect(0, 0, 8, 8);
    s.enable(false);
    // Two rectangles, the second a repeat, plus one switch make 3.
    EXPECT_EQ(gl_draw_counters().scissor_changes - scissors.scissor_changes, 3u);
}

TEST(ArcPoints, StepsAnglesAndEnds) {
    struct arc_case {
        const char* name;
        int steps;
        float a1, a2;
        std::size_t points;  // centre included
    };
    // The count is the centre plus steps + 1 rim points, so 10 steps give 12 in either direction.
    // Equal angles give the centre and one rim point. Zero steps still give both ends, 3 points. A
    // range of 1e30 stays bounded by the step count, 4 + 1 + 1 = 6, and a NaN angle leaves the
    // centre alone.
    for (const arc_case& c : {arc_case{"quarter", 10, 0, 90, 12}, arc_case{"reversed", 10, 90, 0, 12},
                              arc_case{"equal angles end", 10, 45, 45, 2}, arc_case{"no steps", 0, 0, 90, 3},
                              arc_case{"huge range", 4, 0, 1e30f, 6}, arc_case{"not finite", 4, 0, NAN, 1}}) {
        SCOPED_TRACE(c.name);
        const auto pts = arc_fan_points(100, 50, 10, c.steps, c.a1, c.a2);
        EXPECT_EQ(pts.size(), c.points);
        // Indexing is possible in each case because the centre is returned even when an angle is
        // not finite.
        EXPECT_FLOAT_EQ(pts[0].x, 100);
        EXPECT_FLOAT_EQ(pts[0].y, 50);
    }
    const auto quarter = arc_fan_points(100, 50, 10, 10, 0, 90);
    EXPECT_NEAR(quarter[1].x, 110, 1e-4);
    EXPECT_NEAR(quarter[1].y, 50, 1e-4);
    // The last point sits at the end angle itself, not one step short of it, so neighbouring arcs
    // can meet.
    EXPECT_NEAR(quarter.back().x, 100, 1e-4);
    EXPECT_NEAR(quarter.back().y, 40, 1e-4);  // y grows downwards on screen: above the centre
}

TEST(ArcVertices, HalfDiscThenRectangleWithTwoRanges) {
    // Three vertices are already there. The arc must be written behind them, starting at index 3.
    std::vector<vertex_c4f_v2f> v(3);
    std::vector<draw_range> ranges;
    const int n = make_arc_vertices(30, 15, 0.5f, 0.25f, 1, 1, 20, 10, 5, 20, 5, 40, 10, v, 3, ranges);
    // 31 points on the half-circle plus 4 rectangle corners. With the 3 vertices in front the
    // vector holds 38.
    EXPECT_EQ(n, 35);
    ASSERT_EQ(v.size(), 38u);
    // Point 0 at theta = pi/2, point 15 at pi, point 30 at 3pi/2: the left half-disc.
    EXPECT_NEAR(v[3].x, 20, 1e-4);
    EXPECT_NEAR(v[3].y, 5, 1e-4);
    // At theta = pi the point is the centre (20, 10) moved left by the radius 5.
    EXPECT_NEAR(v[3 + 15].x, 15, 1e-4);
    EXPECT_NEAR(v[3 + 15].y, 10, 1e-4);
    EXPECT_NEAR(v[3 + 30].y, 15, 1e-4);
    EXPECT_FLOAT_EQ(v[3].r, 0.5f);
    // The rectangle starts at (20, 5) and measures 40 by 10. Its corners follow in strip order,
    // giving y = 5 + 10 = 15 at indices 35 and 37 and x = 20 + 40 = 60 at index 36.
    EXPECT_FLOAT_EQ(v[34].x, 20);
    EXPECT_FLOAT_EQ(v[35].y, 15);
    EXPECT_FLOAT_EQ(v[36].x, 60);
    EXPECT_FLOAT_EQ(v[37].y, 15);
    ASSERT_EQ(ranges.size(), 2u);
    // Range starts are indices into the whole vector, not relative to the new vertices, so the
    // ranges can be drawn from an array holding all 38.
    EXPECT_EQ(ranges[0].first, 3);
    // The fan has no centre vertex: it turns about its first rim point, which fills the half-disc
    // because that shape is convex.
    EXPECT_EQ(ranges[0].count, 31);
    EXPECT_EQ(ranges[0].mode, GL_TRIANGLE_FAN);
    EXPECT_EQ(ranges[1].first, 34);
    EXPECT_EQ(ranges[1].count, 4);
    EXPECT_EQ(ranges[1].mode, GL_TRIANGLE_STRIP);
}

TEST_F(DrawingTest, ArcDrawsAQuarterDisc) {
    engine::instance().draw_arc(32, 32, 20, 16, 0, 90);
    // y = cy - r sin: the quarter lies to the right of and below the centre in GL's upward y.
    EXPECT_TRUE(near_colour(read_pixel(38, 26), {255, 255, 255, 255}));
    EXPECT_TRUE(near_colour(read_pixel(26, 38), {0, 0, 0, 255}));
    EXPECT_TRUE(near_colour(read_pixel(38, 38), {0, 0, 0, 255}));
    engine::instance().draw_arc(10, 10, 5, 8, 30, 30);  // equal angles: returns, draws nothing
}

TEST_F(DrawingTest, StateKeepersRestoreWhatTheySaved) {
    log_capture log;
    // Capabilities: restored either way.
    for (bool before : {false, true}) {
        before ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        {
            // Saves the capability when constructed and puts it back at the end of the inner
            // scope, before the check below.
            state_keeper keep(gs_depth_test);
            glEnable(GL_DEPTH_TEST);
        }
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, before);
    }
    // The last pass of the loop leaves the depth test on.
    glDisable(GL_DEPTH_TEST);

    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glLineWidth(3.0f);
    glViewport(1, 2, 30, 40);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    {
        // Four keepers are alive at once and are destroyed in reverse order. None may disturb what
        // another restores.
        state_keeper colour(gs_current_color), width(gs_line_width), viewport(gs_viewport), src(gs_blend_src);
        glColor4f(1, 0, 0, 0);
        glLineWidth(1.0f);
        glViewport(0, 0, 8, 8);
        glBlendFunc(GL_ONE, GL_ZERO);
        glBlendFunc(GL_ONE, GL_DST_COLOR);  // destination changed afterwards: kept
    }
    GLfloat c[4], w = 0;
    GLint v[4], s = 0, d = 0;
    glGetFloatv(GL_CURRENT_COLOR, c);
    glGetFloatv(GL_LINE_WIDTH, &w);
    glGetIntegerv(GL_VIEWPORT, v);
    glGetIntegerv(GL_BLEND_SRC, &s);
    glGetIntegerv(GL_BLEND_DST, &d);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    EXPECT_FLOAT_EQ(w, 3.0f);
    EXPECT_EQ(v[2], 30);
    EXPECT_EQ(s, GL_SRC_ALPHA);
    // glBlendFunc() sets both factors together, so restoring the source has to pass along the
    // destination in force at that moment. That gives GL_DST_COLOR here, not the
    // GL_ONE_MINUS_SRC_ALPHA set before the keepers.
    EXPECT_EQ(d, GL_DST_COLOR);
    EXPECT_EQ(log.asserts(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawingTest, ValueKeeperRestoresMatricesAndPolygonModes) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2, 3, 4);
    // Another stack is made current before the fetch, so the keeper has to find the projection
    // matrix by its parameter and not by the matrix mode.
    glMatrixMode(GL_MODELVIEW);
    value_keeper keep;
    keep.fetch(GL_PROJECTION_MATRIX);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    keep.release();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);  // left on the restored stack
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    // Element 5 is the second one on the diagonal, the y scale of 3.
    EXPECT_FLOAT_EQ(m[5], 3);
    // A parameter of 0 means the keeper holds nothing, and it can be used again, as below.
    EXPECT_EQ(keep.parameter(), 0u);

    // Front and back get different modes, so that restoring one value for both faces would be
    // noticed.
    glPolygonMode(GL_FRONT, GL_LINE);
    glPolygonMode(GL_BACK, GL_POINT);
    keep.fetch(GL_POLYGON_MODE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    keep.fetch(GL_LINE_WIDTH);  // fetching again restores what was held first
    GLint modes[2];
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_EQ(modes[1], GL_POINT);
    // Gives back the line width. The polygon modes were already restored by the second fetch.
    keep.release();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glMatrixMode(GL_MODELVIEW);
}

// Every parameter the value keeper knows: set A, fetch, set B, release, read A back.
TEST_F(DrawingTest, ValueKeeperRestoresEveryParameterItKnows) {
    log_capture log;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    // Filter parameters belong to the bound texture object, so the two filter rows need one bound
    // throughout the loop.
    glBindTexture(GL_TEXTURE_2D, tex);
    // One table entry: two setters that must give different values for the parameter, and a reader
    // returning them as doubles so that float, integer and boolean state compare alike.
    struct row {
        GLenum parameter;
        std::function<void()> set_a, set_b;
        std::function<std::vector<double>()> read;
    };
    // Returns a reader that holds p and n by value, since it outlives this call. GL writes as many
    // values as the parameter has, whatever n is, so the array is sized for a 4 by 4 matrix.
    auto floats = [](GLenum p, int n) {
        return [p, n] {
            GLfloat v[16] = {};
            glGetFloatv(p, v);
            return std::vector<double>(v, v + n);
        };
    };
    auto ints = [](GLenum p, int n) {
        return [p, n] {
            GLint v[4] = {};
            glGetIntegerv(p, v);
            return std::vector<double>(v, v + n);
        };
    };
    auto bools = [](GLenum p, int n) {
        return [p, n] {
            GLboolean v[4] = {};
            glGetBooleanv(p, v);
            return std::vector<double>(v, v + n);
        };
    };
    auto tex_param = [](GLenum p) {
        return [p] {
            GLint v = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
            return std::vector<double>{static_cast<double>(v)};
        };
    };
    // Setters for the texture matrix switch back to GL_MODELVIEW themselves, so later rows do not
    // work on the wrong stack.
    const std::vector<row> rows = {
        {GL_CURRENT_COLOR, [] { glColor4f(0.1f, 0.2f, 0.3f, 0.4f); }, [] { glColor4f(1, 1, 1, 1); }, floats(GL_CURRENT_COLOR, 4)},
        {GL_COLOR_CLEAR_VALUE, [] { glClearColor(0.5f, 0.25f, 0, 1); }, [] { glClearColor(0, 0, 0, 0); }, floats(GL_COLOR_CLEAR_VALUE, 4)},
        {GL_POINT_SIZE, [] { glPointSize(4); }, [] { glPointSize(1); }, floats(GL_POINT_SIZE, 1)},
        {GL_LINE_WIDTH, [] { glLineWidth(2); }, [] { glLineWidth(1); }, floats(GL_LINE_WIDTH, 1)},
        {GL_POLYGON_MODE, [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }, [] { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }, ints(GL_POLYGON_MODE, 2)},
        {GL_DEPTH_WRITEMASK, [] { glDepthMask(GL_FALSE); }, [] { glDepthMask(GL_TRUE); }, bools(GL_DEPTH_WRITEMASK, 1)},
        {GL_DEPTH_FUNC, [] { glDepthFunc(GL_GREATER); }, [] { glDepthFunc(GL_LESS); }, ints(GL_DEPTH_FUNC, 1)},
        {GL_BLEND_DST, [] { glBlendFunc(GL_ONE, GL_SRC_COLOR); }, [] { glBlendFunc(GL_ZERO, GL_ONE); }, ints(GL_BLEND_DST, 1)},
        {GL_BLEND_EQUATION_RGB, [] { glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_FUNC_ADD); },
         [] { glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX); }, ints(GL_BLEND_EQUATION_RGB, 1)},
        {GL_BLEND_EQUATION_ALPHA, [] { glBlendEquationSeparate(GL_FUNC_ADD, GL_MIN); },
         [] { glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD); }, ints(GL_BLEND_EQUATION_ALPHA, 1)},
        {GL_VIEWPORT, [] { glViewport(1, 2, 3, 4); }, [] { glViewport(0, 0, 64, 64); }, ints(GL_VIEWPORT, 4)},
        {GL_MODELVIEW_MATRIX, [] { glMatrixMode(GL_MODELVIEW); glLoadIdentity(); glTranslatef(1, 2, 3); },
         [] { glMatrixMode(GL_MODELVIEW); glLoadIdentity(); }, floats(GL_MODELVIEW_MATRIX, 16)},
        {GL_TEXTURE_MATRIX, [] { glMatrixMode(GL_TEXTURE); glLoadIdentity(); glScalef(2, 2, 2); glMatrixMode(GL_MODELVIEW); },
         [] { glMatrixMode(GL_TEXTURE); glLoadIdentity(); glMatrixMode(GL_MODELVIEW); }, floats(GL_TEXTURE_MATRIX, 16)},
        {GL_COLOR_WRITEMASK, [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }, [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); },
         bools(GL_COLOR_WRITEMASK, 4)},
        {GL_TEXTURE_MIN_FILTER, [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST); },
         [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); }, tex_param(GL_TEXTURE_MIN_FILTER)},
        {GL_TEXTURE_MAG_FILTER, [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST); },
         [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR); }, tex_param(GL_TEXTURE_MAG_FILTER)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.parameter);
        r.set_a();
        // Value A is taken as GL reports it, not from the literals, so rounding inside GL can't
        // upset the comparison after the release.
        const auto a = r.read();
        value_keeper keep;
        keep.fetch(r.parameter);
        EXPECT_TRUE(keep.has_values());
        r.set_b();
        // If B read the same as A, the check after release() would pass even with a keeper that
        // restores nothing.
        ASSERT_NE(r.read(), a);
        keep.release();
        EXPECT_EQ(r.read(), a);
        // Puts B back so that settings such as a masked depth or colour buffer do not carry over
        // into later rows and tests.
        r.set_b();
    }
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(log.count("KESH_ASSERT"), 0);
    EXPECT_EQ(log.count("parameter not implemented"), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawingTest, UntranslatableStatesAreReported) {
    log_capture log;
    for (graphic_state id : {gs_line_stipple_pattern, gs_nearest, gs_linear}) {
        SCOPED_TRACE(id);
        // The keeper fails twice: the fetch logs an error, and the release in its destructor
        // raises the assert. The inner braces end its life before the count is compared.
        const int asserts = log.asserts();
        { state_keeper keep(id); }
        EXPECT_EQ(log.asserts(), asserts + 1);
    }
    EXPECT_EQ(log.count("value_keeper : could not fetch values : parameter not implemented", log_level_error), 3);
    EXPECT_EQ(log.count("Msg: value_keeper::release : invalid parameter values"), 3);

    // An id without a translation gives this value back together with a warning, and the call
    // still returns normally.
    EXPECT_EQ(engine::instance().translate_graphic_state_to_gl(15), static_cast<GLenum>(0x0500));
    EXPECT_EQ(log.count("engine::translate_graphic_state_to_gl() : graphic state not translated yet : 15",
                        log_level_warning),
              1);
    EXPECT_EQ(engine::instance().translate_graphic_state_to_gl(gs_blend), static_cast<GLenum>(GL_BLEND));
    EXPECT_EQ(engine::instance().translate_graphic_state_to_gl(gs_color_writemask),
              static_cast<GLenum>(GL_COLOR_WRITEMASK));
}

TEST_F(DrawingTest, CapabilityRecordClearsOnlyWhenItRestored) {
    glDisable(GL_BLEND);
    // Names the capability and the state to return to, here disabled.
    gl_state_capability record{GL_BLEND, false};
    gl_state_capability_restore(record);  // nothing differs: unchanged
    EXPECT_EQ(record.capability, static_cast<GLenum>(GL_BLEND));
    glEnable(GL_BLEND);
    // Blending now differs from the record, so it is switched off and the capability is set to 0.
    // A further restore from this record then has nothing to name.
    gl_state_capability_restore(record);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(record.capability, 0u);
}

TEST_F(DrawingTest, ScissorSuspensionTakesEffectAtTheNextEnable) {
    auto& s = scissor_state::instance();
    s.set_rect(1, 2, 30, 40);
    scissor_state::rect r;
    bool enabled = true;
    s.enable(false);
    // Reads back what was requested through the singleton, whereas the glGet calls here show what
    // reached GL. The two differ while scissoring is suspended.
    s.get(r, enabled);
    EXPECT_EQ(r.width, 30);
    EXPECT_FALSE(enabled);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[3], 40);

    s.set_suspended(true);
    // The request is remembered, so get() reports true, but GL's scissor test stays off during the
    // suspension.
    s.enable(true);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    s.get(r, enabled);
    EXPECT_TRUE(enabled);
    // Lifting the suspension does not touch GL by itself. The caller must call enable(true) again
    // before clipping resumes.
    s.set_suspended(false);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    s.enable(true);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // Also leaves clipping off, so that later drawing is not cut to this rectangle.
    s.enable(false);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(DrawingTest, DebugGroupsAreOffByDefault) {
    GLint depth_before = 0, depth_after = 0;
    glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth_before);
    {
        debug_group_scope scope("button::on_draw()");
        push_debug_group_text("label::on_draw()");
        // Read with both groups open, where a working push would show as a greater depth.
        glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth_after);
        // Matches the explicit push. The scope object closes its own group.
        pop_debug_group();
    }
    EXPECT_EQ(depth_after, depth_before);
    // A pop that reached GL without its push could underflow the group stack and raise an error
    // here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawingTest, DebugGroupsNestWhenSwitchedOn) {
    // Nothing in the system turns the switch on; the test flips it on the
    // settings object itself and puts it back.
    auto& settings = const_cast<gl_context_settings&>(config_singleton::instance()->get_context_settings());
    // Puts the old setting back when the test ends, however it ends. The old value is copied into
    // it before the switch is turned on below.
    struct restore {
        gl_context_settings& s;
        bool was;
        ~restore() { s.debug_groups = was; }
    } guard{settings, settings.debug_groups};
    settings.debug_groups = true;

    auto depth = [] {
        // Stays at -1 if the query fails, which can't pass for a real depth.
        GLint d = -1;
        glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &d);
        return d;
    };
    const GLint before = depth();
    {
        debug_group_scope scope("button::on_draw()");
        EXPECT_EQ(depth(), before + 1);
        push_debug_group(std::string("combo::on_draw()"), 0);
        push_debug_group_text("label::on_draw()");
        // One group from the scope object plus two explicit pushes.
        EXPECT_EQ(depth(), before + 3);
        pop_debug_group();
        pop_debug_group();
        EXPECT_EQ(depth(), before + 1);
    }
    // The scope's destructor has popped the last group, so pushes and pops balance.
    EXPECT_EQ(depth(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace kesh::gl::test
