/*
 * Checks the toolkit's fragment programs and the draw state that selects and feeds them, against a
 * real GL context. Most tests load the programs, choose a mode or texture kind, set colour and
 * parameters, draw a small float texture and compare a pixel or uniform read back from GL. The
 * colour formulas are worked out a second time on the CPU, so a shader change that alters a mode
 * must be matched there. The order in the tests matters: programs must be loaded before a mode can
 * bind one, and a colour set through the current program goes to whichever program was selected
 * last. Later tests cover deferred sending, the text hooks and the menu callback.
 */
#include "kesh/gl/ui/kglui/kglui_program.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_text.h"
#include "kesh/gl/texture.h"
#include "tests/kesh/gl/cg/gl_test_context.h"

namespace kesh::kglui {
namespace {

using rgba = std::array<float, 4>;
// One step of an 8-bit channel is 1/255, about 0.0039, so this allows roughly three steps of error
// per component.
constexpr float tolerance = 0.012f;  // 8-bit colour buffer plus rounding

// Asks GL itself for the uniform, so a value that is merely remembered by the program object does
// not satisfy a check. The array holds four floats because GL writes as many as the uniform has;
// component picks one, as with the three-part tex_kernel. For a name without an active uniform the
// location is -1 and the zeros remain.
float uniform_value(const fragment_program& program, const char* name, int component = 0) {
    GLfloat values[4] = {};
    glGetUniformfv(program.program_name(), glGetUniformLocation(program.program_name(), name), values);
    return values[component];
}

// A float texture with exact texel values, nearest filtering.
class test_texture {
public:
    // Texels come row by row, and the vector must hold width × height of them, because GL reads
    // that many from its data.
    test_texture(bool rectangle, int width, int height, const std::vector<rgba>& texels)
        : target_(rectangle ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D), width_(width), height_(height) {
        glGenTextures(1, &name_);
        glBindTexture(target_, name_);
        // Only level 0 is uploaded. The default minifying filter of a 2D texture wants mipmaps,
        // and without this line the texture would be incomplete.
        glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // A kernel that steps past the last texel reads that texel again instead of wrapping
        // round. Rectangle textures do not accept repeating wrap modes at all.
        glTexParameteri(target_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(target_, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(target_, 0);
    }
    // Needs the context to be current still. The tests hold these textures as locals, so they go
    // before the fixture's context does.
    ~test_texture() { glDeleteTextures(1, &name_); }
    bool rectangle() const { return target_ == GL_TEXTURE_RECTANGLE; }

    // Draws the whole texture over (x, y, w, h) with the current colour.
    void draw(float x, float y, float w, float h) const {
        // Rectangle textures are addressed in texels and 2D ones from 0 to 1, so a 4×1 rectangle
        // texture needs s to run to 4 where the 2D one needs 1.
        const float s1 = rectangle() ? static_cast<float>(width_) : 1.0f;
        const float t1 = rectangle() ? static_cast<float>(height_) : 1.0f;
        glEnable(target_);
        glBindTexture(target_, name_);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(x, y);
        glTexCoord2f(s1, 0);
        glVertex2f(x + w, y);
        glTexCoord2f(s1, t1);
        glVertex2f(x + w, y + h);
        glTexCoord2f(0, t1);
        glVertex2f(x, y + h);
        glEnd();
        glBindTexture(target_, 0);
        glDisable(target_);
    }

private:
    GLuint name_ = 0;
    GLenum target_;
    int width_;
    int height_;
};

// The inputs of expected_colour besides the texel and the vertex colour. The brightness factors
// default to 1 and so change nothing until a test sets them.
struct shading {
    float global_brightness = 1.0f;
    float color_brightness = 1.0f;
    float intensity = 1.0f;
    bool ignore_global = false;
    float sdf_w = 0.0f;  // edge width the distance field sees
    bool premultiplied = false;
};

// What the program computes for one texel t and vertex colour c.
rgba expected_colour(int mode, rgba t, rgba c, const shading& s) {
    rgba out{};
    auto set_rgb = [&out](float r, float g, float b) { out[0] = r, out[1] = g, out[2] = b; };
    switch (mode) {
        case 0:
            set_rgb(t[0], t[1], t[2]);
            out[3] = t[3] * c[3];
            break;
        case 1: {
            // The weight 0.333 is not quite a third, so a grey of 0.7 averages 0.6993. Up to 0.5
            // the tint applies in full, from 0.85 the texel keeps its own colour, and between them
            // k rises in a straight line.
            const float p = (t[0] + t[1] + t[2]) * 0.333f;
            const float k = p >= 0.85f ? 1.0f : p > 0.5f ? (p - 0.5f) / 0.35f : 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float tinted = t[i] * c[i] * s.color_brightness;
                // Blends from the tinted value at k = 0 to the plain texel at k = 1. Texel (0.6,
                // 0.4, 0.2) averages 0.3996, so k is 0 and only the tint remains.
                out[i] = tinted + (t[i] - tinted) * k;
            }
            out[3] = t[3] * c[3];
            break;
        }
        case 2:
            set_rgb(t[0] * c[0] * s.color_brightness, t[1] * c[1] * s.color_brightness,
                    t[2] * c[2] * s.color_brightness);
            out[3] = t[3] * c[3];
            break;
        case 3:
            set_rgb(c[0] * s.color_brightness, c[1] * s.color_brightness, c[2] * s.color_brightness);
            out[3] = c[3];
            break;
        case 4:
            out = c;
            break;
        case 5:
            set_rgb(c[0], c[1], c[2]);
            out[3] = t[3] * c[3];
            break;
        case 6: {
            const float w = s.sdf_w;
            const float d = t[3];
            // A linear ramp from 0.5 - w to 0.5 + w. With w = 1.375 and d = 0.8 it gives 1.675 /
            // 2.75, about 0.61. A width of 0 would divide by zero, so that case is a hard step
            // with exactly 0.5 on the edge itself.
            const float f = w > 0 ? std::clamp((d - (0.5f - w)) / (2 * w), 0.0f, 1.0f) : (d > 0.5f ? 1.0f : d < 0.5f ? 0.0f : 0.5f);
            out[3] = c[3] * f;
            // Premultiplying uses the final alpha, vertex alpha included, so out[3] has to be
            // computed before the colour.
            const float m = s.premultiplied ? out[3] : 1.0f;
            set_rgb(c[0] * m, c[1] * m, c[2] * m);
            break;
        }
    }
    // Both factors apply to the colour in every mode and leave alpha alone. Clamping comes last,
    // since a product above 1 may still be brought back down by the intensity.
    for (int i = 0; i < 3; ++i) {
        if (!s.ignore_global) out[i] *= s.global_brightness;
        out[i] *= s.intensity;
    }
    for (float& v : out) v = std::clamp(v, 0.0f, 1.0f);
    return out;
}

// Compares all four components, so the vector must hold at least four values; the text in what
// tells apart the cases of a loop.
void expect_pixel(const std::vector<float>& got, const rgba& want, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " component " << i;
}

// GoogleTest builds a new fixture for each test, so programs, uniforms and bindings left by one
// test are not carried to the next through these members.
class kglui_program_gl : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs, which is why it
        // checks the context again before calling GL.
        if (!context_.ok()) GTEST_SKIP() << context_.reason();
        // With blending off, the buffer receives the program's own output, alpha included, and the
        // formulas can be compared directly. The clear to zero alpha also lets undrawn pixels be
        // told from drawn ones.
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        if (context_.ok()) glUseProgram(0);
    }

    // Draws the texture over a 16×16 square with the program matching it and
    // reads the pixel at (px, py) inside the square.
    std::vector<float> draw_and_read(const test_texture& tex, int px = 8, int py = 8) {
        // Reselects by texture kind, so whatever was bound before does not matter, but also
        // replaces the distance-field mode. Parameters already set on that program stay in force.
        state_.select_program_for(true, tex.rectangle());
        glClear(GL_COLOR_BUFFER_BIT);
        tex.draw(0, 0, 16, 16);
        return context_.read_pixel(px, py);
    }

    kesh::testing::gl_test_context context_;
    // Declared after the context so that it is destroyed first, while the context still exists.
    kglui_draw_state state_;
};

TEST_F(kglui_program_gl, loads_both_variants_with_nine_parameters_in_order) {
    state_.colour_brightness = 0.8f;
    state_.global_opacity = 0.5f;  // brightness is never below 1
    state_.load_programs();
    // The position in this list is the parameter id that the kglui_param constants and
    // set_parameter use, so reordering the parameters breaks callers and not only this check.
    const char* names[] = {"texture", "colorize", "global_brightness", "color_brightness", "intensity",
                           "ignore_global_brightness", "sdf_filter_size", "sdf_premultiplied", "tex_kernel"};
    for (fragment_program* program : {&state_.rectangle_program(), &state_.program_2d()}) {
        ASSERT_TRUE(program->is_loaded()) << program->last_listing();
        ASSERT_EQ(program->parameters().size(), 9u);
        for (int id = 0; id < 9; ++id) EXPECT_EQ(program->parameters()[id].name, names[id]);
        // The sampler is "texture" to callers, but no GLSL uniform may hide the
        // texture() lookup functions.
        EXPECT_GE(program->parameters()[kglui_param_texture].location, 0);
        // Searching backwards from position 0 can match only at the start, so this rejects names
        // that begin with "texture", not those that merely contain it.
        for (const auto& parameter : program->parameters())
            EXPECT_NE(parameter.uniform_name.rfind("texture", 0), 0u) << parameter.uniform_name;
        EXPECT_EQ(program->entry_point(), "kglui_fp");
        EXPECT_FLOAT_EQ(uniform_value(*program, "global_brightness"), 1.0f);
        EXPECT_FLOAT_EQ(uniform_value(*program, "color_brightness"), 0.8f);
    }
    EXPECT_EQ(state_.program_mode(), program_mode::none);
    EXPECT_EQ(state_.current_program(), &state_.rectangle_program());

    // Opacity above 1 passes through as brightness, while 0.25 below is raised to 1. Each check
    // reads a different program, so the two together show the setter reaching both.
    state_.set_global_opacity(1.5f);
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "global_brightness"), 1.5f);
    state_.set_global_opacity(0.25f);
    EXPECT_FLOAT_EQ(uniform_value(state_.rectangle_program(), "global_brightness"), 1.0f);

    // A second call is skipped: the programs stay the same objects.
    const unsigned name_2d = state_.program_2d().program_name();
    state_.load_programs();
    EXPECT_EQ(state_.program_2d().program_name(), name_2d);

    // Id 8 takes three values; one value is the wrong type.
    state_.program_2d().set_parameter(kglui_param_tex_kernel, 1.0f, 2.0f, 0.0f);
    state_.program_2d().set_parameter(kglui_param_tex_kernel, 5.0f);
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "tex_kernel", 1), 2.0f);
}

TEST_F(kglui_program_gl, every_colour_mode_in_both_variants_matches_its_formula) {
    state_.colour_brightness = 0.8f;
    state_.global_opacity = 1.25f;
    state_.load_programs();
    const rgba texel{0.6f, 0.4f, 0.2f, 0.8f};
    const rgba colour{0.5f, 0.9f, 0.3f, 0.7f};
    for (bool rectangle : {false, true}) {
        // All four texels are equal, so the result does not depend on which one the pixel hits.
        test_texture tex(rectangle, 2, 2, std::vector<rgba>(4, texel));
        for (int mode = 0; mode <= 6; ++mode) {
            for (bool ignore_global : {false, true}) {
                const float brightness = 0.9f;
                // Selection must come first: the parameters and set_colour below go to the current
                // program, and without this they would land in the other variant.
                state_.select_program_for(true, rectangle);
                state_.current_program()->set_parameter(kglui_param_sdf_filter_size, 22.0f);
                state_.current_program()->set_parameter(kglui_param_sdf_premultiplied, mode == 6 ? 1.0f : 0.0f);
                state_.set_colour({colour[0], colour[1], colour[2], colour[3]}, static_cast<draw_mode::mode>(mode),
                                  1.0f,
                                  brightness, ignore_global);
                shading s;
                s.global_brightness = 1.25f;
                s.color_brightness = 0.8f;
                s.intensity = brightness;
                s.ignore_global = ignore_global;
                // The quad is 16 pixels wide, giving 22 / 16 = 1.375. The rectangle program is
                // held to the same width, although its coordinate moves 2/16 per pixel on this
                // two-texel texture.
                s.sdf_w = 22.0f / 16.0f;  // one pixel moves 1/16 of the texture width
                s.premultiplied = mode == 6;
                // set_colour scales the vertex colour by the brightness and also sends it as the
                // intensity, so it counts twice. Red 0.5 becomes 0.45 here and 0.405 once the
                // intensity is applied.
                const rgba c{colour[0] * brightness, colour[1] * brightness, colour[2] * brightness, colour[3]};
                expect_pixel(draw_and_read(tex), expected_colour(mode, texel, c, s),
                             std::string(rectangle ? "rectangle" : "2d") + " mode " + std::to_string(mode) +
                                 (ignore_global ? " ignoring global brightness" : ""));
            }
        }
    }
}

TEST_F(kglui_program_gl, mode_one_keeps_light_texels_white_and_tints_dark_ones) {
    state_.load_programs();
    struct grey_case {
        float level;
        rgba want;
    };
    // Tinted red: 0.3 takes the full tint, 0.7 lies (0.6993 - 0.5) / 0.35 of the
    // way back to grey, 0.9 stays grey.
    const float k = (0.7f * 3 * 0.333f - 0.5f) / 0.35f;
    // For level 0.7, k is 0.1993 / 0.35, about 0.57, so green and blue come to about 0.40. Red
    // stays at the level throughout because the tint's red is 1.
    const grey_case cases[] = {
        {0.3f, {0.3f, 0.0f, 0.0f, 1.0f}},
        {0.7f, {0.7f, 0.7f * k, 0.7f * k, 1.0f}},
        {0.9f, {0.9f, 0.9f, 0.9f, 1.0f}},
    };
    for (bool rectangle : {false, true}) {
        for (const grey_case& c : cases) {
            test_texture tex(rectangle, 1, 1, {rgba{c.level, c.level, c.level, 1.0f}});
            state_.select_program_for(true, rectangle);
            state_.set_colour({1.0, 0.0, 0.0, 1.0}, draw_mode::tint_keeping_white, 1.0f, 1.0f, false);
            expect_pixel(draw_and_read(tex), c.want, "grey " + std::to_string(c.level));
        }
    }
}

TEST_F(kglui_program_gl, distance_field_edge_is_half_covered_whatever_the_filter_width) {
    state_.load_programs();
    test_texture edge(false, 1, 1, {rgba{1.0f, 1.0f, 1.0f, 0.5f}});
    test_texture inside(false, 1, 1, {rgba{1.0f, 1.0f, 1.0f, 0.6f}});
    test_texture outside(false, 1, 1, {rgba{1.0f, 1.0f, 1.0f, 0.4f}});
    state_.draw_colour = {1.0, 1.0, 1.0, 1.0};
    // On the edge the ramp is w / (2w), which is 0.5 for any width above zero. The last size, 0,
    // takes the separate step case.
    for (float filter : {22.0f, 1.0f, 0.0f}) {
        // The field is passed to the program when the mode is set, so it must be assigned first.
        // Setting the same mode again on later passes still sends the new size.
        state_.sdf_filter_size = filter;
        state_.set_program_mode(program_mode::distance_field);
        state_.set_draw_colour(draw_mode::distance_field, 1.0f, 1.0f, true);
        const std::string what = "filter size " + std::to_string(filter);
        // Draws directly instead of through draw_and_read, which would select the plain 2D mode
        // and drop the distance-field one.
        glClear(GL_COLOR_BUFFER_BIT);
        edge.draw(0, 0, 16, 16);
        EXPECT_NEAR(context_.read_pixel(8, 8)[3], 0.5f, tolerance) << what;
        // Only the hard step drives these two texels to full and no coverage. With a wide ramp,
        // such as w = 1.375, an alpha of 0.6 gives only about 0.54.
        if (filter == 0.0f) {
            // No edge width: a hard step on either side, never NaN.
            glClear(GL_COLOR_BUFFER_BIT);
            inside.draw(0, 0, 16, 16);
            EXPECT_NEAR(context_.read_pixel(8, 8)[3], 1.0f, tolerance) << what;
            glClear(GL_COLOR_BUFFER_BIT);
            outside.draw(0, 0, 16, 16);
            EXPECT_NEAR(context_.read_pixel(8, 8)[3], 0.0f, tolerance) << what;
        }
    }
}

TEST_F(kglui_program_gl, kernels_step_in_texels_in_both_variants) {
    state_.load_programs();
    // One row of four grey texels; the pixel read sits on the first texel.
    const std::vector<float> row = {0.1f, 0.9f, 0.3f, 0.5f};
    std::vector<rgba> texels;
    for (float v : row) texels.push_back({v, v, v, 1.0f});
    struct kernel_case {
        const char* what;
        float x, y, z;
        float want;
    };
    // x and y are the footprint in texels and z picks the operation: 0 reads the plain texel
    // whatever the footprint, 1 averages and 2 takes the maximum. A fractional width weights the
    // last texel by its fraction, so 2.5 gives (0.1 + 0.9 + 0.15) / 2.5 = 0.46.
    const kernel_case cases[] = {
        {"plain", 3.0f, 1.0f, 0.0f, 0.1f},
        {"maximum of three", 3.0f, 1.0f, 2.0f, 0.9f},
        {"maximum of one", 1.0f, 1.0f, 2.0f, 0.1f},
        {"box of two and a half", 2.5f, 1.0f, 1.0f, (0.1f + 0.9f + 0.5f * 0.3f) / 2.5f},
        {"box of four", 4.0f, 1.0f, 1.0f, (0.1f + 0.9f + 0.3f + 0.5f) / 4.0f},
    };
    for (bool rectangle : {false, true}) {
        test_texture tex(rectangle, 4, 1, texels);
        for (const kernel_case& c : cases) {
            state_.select_program_for(true, rectangle);
            state_.current_program()->set_parameter(kglui_param_tex_kernel, c.x, c.y, c.z);
            state_.set_colour({1.0, 1.0, 1.0, 1.0}, draw_mode::texture, 1.0f, 1.0f, true);
            // Four texels over 16 pixels cover 4 pixels each, so pixel 1 lies in the first, whose
            // own value is 0.1.
            const std::vector<float> got = draw_and_read(tex, 1, 8);
            EXPECT_NEAR(got[0], c.want, tolerance) << (rectangle ? "rectangle " : "2d ") << c.what;
        }
        // Uniforms stay with their program, so the kernel is cleared here, before the next pass
        // makes the other variant current.
        state_.current_program()->set_parameter(kglui_param_tex_kernel, 0.0f, 0.0f, 0.0f);
    }
    // Both axes: the maximum over a 2×2 footprint reaches the far corner.
    for (bool rectangle : {false, true}) {
        // The pixel read lies on the 0.1 texel. Stepping along one axis only would give 0.2 or
        // 0.3, so 0.9 needs both.
        test_texture square(rectangle, 2, 2,
                            {rgba{0.1f, 0.1f, 0.1f, 1}, rgba{0.2f, 0.2f, 0.2f, 1}, rgba{0.3f, 0.3f, 0.3f, 1},
                             rgba{0.9f, 0.9f, 0.9f, 1}});
        state_.select_program_for(true, rectangle);
        state_.current_program()->set_parameter(kglui_param_tex_kernel, 2.0f, 2.0f, 2.0f);
        state_.set_colour({1.0, 1.0, 1.0, 1.0}, draw_mode::texture, 1.0f, 1.0f, true);
        EXPECT_NEAR(draw_and_read(square, 2, 2)[0], 0.9f, tolerance) << (rectangle ? "rectangle" : "2d");
        state_.current_program()->set_parameter(kglui_param_tex_kernel, 0.0f, 0.0f, 0.0f);
    }
}

TEST_F(kglui_program_gl, parameters_set_while_no_program_is_bound_take_effect) {
    state_.load_programs();
    state_.set_program_mode(program_mode::none);
    state_.draw_colour = {0.2, 0.4, 0.6, 1.0};
    state_.set_draw_colour(draw_mode::pure_colour, 1.0f, 0.5f, true);  // both programs, none bound
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // A plain glUniform call needs a bound program. The parameters must reach both programs
    // without leaving either one bound.
    ASSERT_EQ(current, 0);
    test_texture tex(true, 1, 1, {rgba{1, 1, 1, 1}});
    // Pure colour times the intensity: (0.1, 0.2, 0.3) × 0.5.
    expect_pixel(draw_and_read(tex), {0.05f, 0.1f, 0.15f, 1.0f}, "rectangle program");
}

TEST_F(kglui_program_gl, colour_setters_set_the_gl_colour_and_the_three_parameters) {
    state_.load_programs();
    state_.draw_colour = {1.0, 1.0, 1.0, 1.0};
    // Opacity scales only alpha and brightness only the colour: white becomes 0.8 in red and 0.5
    // in alpha. Unlike set_colour, this call writes the parameters of both programs.
    state_.set_draw_colour(draw_mode::texture_times_colour, 0.5f, 0.8f, false);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_NEAR(colour[0], 0.8f, 1e-6);
    EXPECT_NEAR(colour[3], 0.5f, 1e-6);
    for (fragment_program* program : {&state_.rectangle_program(), &state_.program_2d()}) {
        EXPECT_FLOAT_EQ(uniform_value(*program, "colorize"), 2.0f);
        EXPECT_FLOAT_EQ(uniform_value(*program, "intensity"), 0.8f);
        EXPECT_FLOAT_EQ(uniform_value(*program, "ignore_global_brightness"), 0.0f);
    }

    // set_colour touches only the current program.
    state_.select_program_for(true, false);
    // Here the colour comes from the argument, not from draw_colour: 0.5 × 2 = 1.0, 0.25 × 2 =
    // 0.5, and alpha 0.8 × 0.5 = 0.4.
    state_.set_colour({0.5, 0.25, 1.0, 0.8}, draw_mode::colour_texture_alpha, 0.5f, 2.0f, true);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_NEAR(colour[0], 1.0f, 1e-6);
    EXPECT_NEAR(colour[1], 0.5f, 1e-6);
    EXPECT_NEAR(colour[3], 0.4f, 1e-6);
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "colorize"), 5.0f);
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "ignore_global_brightness"), 1.0f);
    EXPECT_FLOAT_EQ(uniform_value(state_.rectangle_program(), "colorize"), 2.0f);

    // With no current program only the GL colour changes.
    state_.select_program_for(false, false);
    state_.set_colour({0.1, 0.1, 0.1, 1.0}, draw_mode::colour, 1.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "colorize"), 5.0f);
}

TEST_F(kglui_program_gl, program_modes_bind_and_unbind_the_matching_program) {
    // Reads GL's own binding, so that the state's record of its mode and the real binding are
    // checked separately.
    auto bound = [] {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        return static_cast<unsigned>(current);
    };
    // Nothing loaded: every mode falls back to 0.
    state_.set_program_mode(program_mode::rectangle);
    EXPECT_EQ(state_.program_mode(), program_mode::none);
    state_.select_program_for(true, false);
    EXPECT_EQ(state_.program_mode(), program_mode::none);
    EXPECT_EQ(state_.current_program(), nullptr);

    state_.load_programs();
    state_.set_program_mode(program_mode::rectangle);
    EXPECT_EQ(bound(), state_.rectangle_program().program_name());
    state_.select_program_for(true, false);
    EXPECT_EQ(state_.program_mode(), program_mode::texture_2d);
    EXPECT_EQ(bound(), state_.program_2d().program_name());
    state_.select_program_for(true, true);
    EXPECT_EQ(state_.program_mode(), program_mode::rectangle);
    EXPECT_EQ(state_.current_program(), &state_.rectangle_program());

    // Mode 3 twice: still bound, the distance-field parameters set again.
    state_.sdf_premultiplied = true;
    state_.set_program_mode(program_mode::distance_field);
    // Overwrites the mode's colorize by hand, so the 6 read below can only come from the repeated
    // call sending its parameters again.
    state_.program_2d().set_parameter(kglui_param_colorize, 2.0f);
    state_.set_program_mode(program_mode::distance_field);
    EXPECT_EQ(bound(), state_.program_2d().program_name());
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "colorize"), 6.0f);
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "sdf_filter_size"), 22.0f);
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "sdf_premultiplied"), 1.0f);

    state_.set_program_mode(static_cast<program_mode::mode>(7));  // unknown: unbinds and stays at none
    EXPECT_EQ(state_.program_mode(), program_mode::none);
    EXPECT_EQ(bound(), 0u);
    // Binds a program first, so that the null texture below has something to unbind.
    state_.select_program_for(true, true);
    state_.select_program(nullptr);
    EXPECT_EQ(state_.program_mode(), program_mode::none);
    EXPECT_EQ(state_.current_program(), nullptr);
    EXPECT_EQ(bound(), 0u);
}

TEST_F(kglui_program_gl, select_program_follows_the_texture_kind) {
    state_.load_programs();
    gl::texture_2d_scaled picture(false);
    gl::texture_rectangle rectangle(false);
    state_.select_program(&picture);
    EXPECT_EQ(state_.program_mode(), program_mode::texture_2d);
    EXPECT_EQ(state_.current_program(), &state_.program_2d());
    state_.select_program(&rectangle);
    EXPECT_EQ(state_.program_mode(), program_mode::rectangle);
    EXPECT_EQ(state_.current_program(), &state_.rectangle_program());
    // The clone is held as a plain gl::texture, so the choice must follow the object's actual kind
    // and not the pointer's type.
    const std::unique_ptr<gl::texture> clone = rectangle.clone();
    state_.select_program(clone.get());
    EXPECT_EQ(state_.program_mode(), program_mode::rectangle);
}

// Deferred, the setters change what the state tells (its colour, mode,
// program and parameters) and nothing of GL; sending gives GL the last of
// each, as if every call had gone to GL at once.
TEST_F(kglui_program_gl, a_deferred_state_gives_gl_the_last_colour_program_and_parameters_when_sent) {
    auto bound = [] {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        return static_cast<unsigned>(current);
    };
    auto gl_colour = [] {
        std::array<GLfloat, 4> c{};
        glGetFloatv(GL_CURRENT_COLOR, c.data());
        return c;
    };
    state_.load_programs();
    state_.draw_colour = {1.0, 1.0, 1.0, 1.0};
    state_.set_program_mode(program_mode::texture_2d);
    // Leaves colorize 4 in the 2D program and a grey GL colour. These are the values that must
    // survive unchanged until the deferred state is sent.
    state_.set_colour({0.5, 0.5, 0.5, 1.0}, draw_mode::pure_colour, 1.0f, 1.0f, false);
    const std::array<GLfloat, 4> before = gl_colour();

    state_.defer_gl();
    EXPECT_TRUE(state_.deferred());
    // The first mode and colour are there to be superseded: their rectangle binding and colorize
    // must not show up in GL, either now or after sending.
    state_.set_program_mode(program_mode::rectangle);
    state_.set_colour({0.25, 0.0, 1.0, 1.0}, draw_mode::colour_texture_alpha, 0.5f, 1.0f, false);
    state_.set_program_mode(program_mode::distance_field);
    state_.set_draw_colour(draw_mode::tint_keeping_white, 1.0f, 0.75f, true);
    EXPECT_EQ(bound(), state_.program_2d().program_name());
    EXPECT_EQ(gl_colour(), before);
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "colorize"), 4.0f);
    // Before deferring, set_colour wrote only to the current 2D program, so the rectangle program
    // still has its initial 0.
    EXPECT_FLOAT_EQ(uniform_value(state_.rectangle_program(), "colorize"), 0.0f) << "never sent";
    // What the readers of the state see.
    EXPECT_EQ(state_.current_program(), &state_.program_2d());
    EXPECT_EQ(state_.program_mode(), program_mode::distance_field);
    EXPECT_EQ(state_.applied_colour(), (std::array<float, 4>{0.75f, 0.75f, 0.75f, 1.0f}));
    // The program object already holds the new value 1, while the uniform read from GL above is
    // still 4.
    EXPECT_FLOAT_EQ(state_.program_2d().parameter_values()[kglui_param_colorize][0], 1.0f);

    state_.send_deferred();
    EXPECT_FALSE(state_.deferred());
    EXPECT_EQ(bound(), state_.program_2d().program_name());
    EXPECT_EQ(gl_colour(), (std::array<GLfloat, 4>{0.75f, 0.75f, 0.75f, 1.0f}));
    // The last setter, set_draw_colour, addresses both programs, so its 1 also replaces the
    // colorize that the earlier set_colour recorded for the rectangle program.
    for (fragment_program* program : {&state_.rectangle_program(), &state_.program_2d()}) {
        EXPECT_FLOAT_EQ(uniform_value(*program, "colorize"), 1.0f);
        EXPECT_FLOAT_EQ(uniform_value(*program, "intensity"), 0.75f);
        EXPECT_FLOAT_EQ(uniform_value(*program, "ignore_global_brightness"), 1.0f);
    }
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "sdf_filter_size"), 22.0f);

    // Unbound while deferred: none bound once sent; not deferred, at once.
    state_.defer_gl();
    state_.set_program_mode(program_mode::none);
    EXPECT_EQ(bound(), state_.program_2d().program_name());
    state_.send_deferred();
    EXPECT_EQ(bound(), 0u);
    state_.set_program_mode(program_mode::rectangle);
    EXPECT_EQ(bound(), state_.rectangle_program().program_name());
}

TEST_F(kglui_program_gl, distance_field_text_is_drawn_in_mode_three_and_the_mode_restored) {
    state_.load_programs();
    state_.install_text_hooks();
    state_.draw_colour = {1.0, 1.0, 1.0, 1.0};
    font_manager fonts;
    const font_key key{"arial", 28, 1.0f, false};
    // Starts from a mode other than the one text uses, so a missing restore would be visible.
    state_.set_program_mode(program_mode::rectangle);
    state_.set_draw_colour(draw_mode::distance_field, 1.0f, 1.0f, true);
    glClear(GL_COLOR_BUFFER_BIT);
    cached_text drawn;
    fonts.draw_text(drawn, "Wellington", 10, 40, key, 0);
    EXPECT_EQ(state_.program_mode(), program_mode::rectangle);  // restored after the text
    const std::vector<unsigned char> pixels = context_.read_all();
    // The starting values are beyond any pixel: if nothing is drawn, left stays huge and right
    // stays -1, and both position checks fail.
    int left = 1 << 30, right = -1, opaque = 0, partial = 0;
    for (int y = 0; y < context_.height(); ++y)
        for (int x = 0; x < context_.width(); ++x) {
            // Four bytes per pixel, row after row, with alpha last. The buffer was cleared to
            // alpha 0, so a nonzero alpha marks a pixel the text touched.
            const unsigned char a = pixels[(static_cast<size_t>(y) * context_.width() + x) * 4 + 3];
            if (a == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            (a == 255 ? opaque : partial) += 1;
        }
    const int width = fonts.text_width("Wellington", key);
    EXPECT_NEAR(left, 10, 4);
    EXPECT_NEAR(right, 10 + width, 6);
    EXPECT_GT(opaque, 100);  // solid strokes, not a blurred field
    EXPECT_GT(partial, 0);   // with smoothed edges
}

TEST_F(kglui_program_gl, text_hooks_installed_later_outlive_an_earlier_state) {
    auto earlier = std::make_unique<kglui_draw_state>();
    earlier->install_text_hooks();
    state_.load_programs();
    state_.install_text_hooks();
    earlier.reset();  // must not take the later state's hooks with it

    state_.set_program_mode(program_mode::rectangle);
    // Clears colorize so that the 6 expected at the end can only have been set while the text was
    // drawn.
    state_.program_2d().set_parameter(kglui_param_colorize, 0.0f);
    font_manager fonts;
    cached_text drawn;
    fonts.draw_text(drawn, "Lima", 10, 40, font_key{"arial", 20, 1.0f, false}, 0);
    // The checks below mean something only for distance-field text, so the test stops here if the
    // font manager drew it another way.
    ASSERT_TRUE(drawn.distance_field);
    // The text went through mode 3 (which sets colorize 6) and the mode came back.
    EXPECT_FLOAT_EQ(uniform_value(state_.program_2d(), "colorize"), 6.0f);
    EXPECT_EQ(state_.program_mode(), program_mode::rectangle);
}

// Uses no fixture: menu mode works on a state that has neither loaded programs nor a GL context
// from the test.
TEST(kglui_draw_state, end_menu_mode_shows_the_open_menu_once_and_forgets_it) {
    kglui_draw_state state;
    int shown = 0;
    state.start_menu_mode([&shown] { ++shown; });
    EXPECT_TRUE(state.menu_mode());
    state.end_menu_mode();
    // The first call ran the callback and dropped it, so this one finds nothing to show and the
    // count stays at 1.
    state.end_menu_mode();
    EXPECT_FALSE(state.menu_mode());
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace kesh::kglui
