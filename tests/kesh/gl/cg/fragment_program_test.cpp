#include "kesh/gl/cg/fragment_program.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kesh/gl/gl_impl.h"
#include "support/log_capture.h"
#include "kesh/log_manager.h"
#include "tests/kesh/gl/cg/gl_test_context.h"

namespace kesh::gl {
namespace {

// --- stored program texts -----------------------------------------------------

TEST(decode_program_text, joins_pieces_in_order_and_turns_carriage_returns_into_line_feeds) {
    const std::string stored = encode_program_text("first\r\npiece\r") + "*" + encode_program_text("second") +
                               "*" + encode_program_text("\rthird");
    EXPECT_EQ(decode_program_text(stored), "first\n\npiece\nsecond\nthird");
}

TEST(decode_program_text, round_trips_outputs_and_inputs_larger_than_one_chunk) {
    // Compressible output well over 256 KiB, and an incompressible piece whose
    // stream itself is over 256 KiB, so that both the output drain and the
    // chunked input feed run more than once.
    std::string large;
    while (large.size() < 700 * 1024) large += "uniform float value_" + std::to_string(large.size()) + ";\n";
    std::mt19937 random(7);
    std::string noise(300 * 1024, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random() & 0xFF);
        if (c == '\r') c = 'r';
    }
    const std::string encoded_noise = encode_program_text(noise);
    ASSERT_GT(encoded_noise.size(), 262144u * 4 / 3);
    const std::string decoded = decode_program_text(encode_program_text(large) + "*" + encoded_noise);
    ASSERT_EQ(decoded.size(), large.size() + noise.size());
    EXPECT_TRUE(decoded.compare(0, large.size(), large) == 0);
    EXPECT_TRUE(decoded.compare(large.size(), noise.size(), noise) == 0);
}

TEST(decode_program_text, damaged_texts_give_nothing_rather_than_part_of_a_program) {
    const std::string good = encode_program_text("void main() {}");
    std::string flipped = good;
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    const struct {
        const char* what;
        std::string stored;
    } cases[] = {
        {"plain source", "void main() { gl_FragColor = vec4(1.0); }"},
        {"character outside the alphabet", good.substr(0, 8) + "!" + good.substr(8)},
        {"truncated stream", good.substr(0, good.size() / 2 / 4 * 4)},
        {"damaged stream", flipped},
        {"a good piece followed by a bad one", good + "*" + "@@@@"},
        {"base64 of bytes that are not a stream", "AAAAAAAA"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_program_text(c.stored), "") << c.what;
    EXPECT_EQ(decode_program_text(""), "");
    EXPECT_EQ(decode_program_text(good + "*"), "void main() {}");
}

TEST(declared_uniforms, lists_uniforms_in_declaration_order_with_macro_types) {
    const std::string source =
        "#define samplerZAMO sampler2DRect\n"
        "#define N 4\n"
        "// uniform float commented_out;\n"
        "/* uniform vec3 also_commented; */\n"
        "uniform samplerZAMO texture;\n"
        "uniform float a, b;\n"
        "uniform vec4 weights[N];\n"
        "uniform mat4 unsupported;\n"
        "uniform vec3 kernel = vec3(0.0, 1.0, 2.0);\n"
        "#pragma parameter_name glsl_sampler texture\n"
        "uniform sampler2D glsl_sampler;\n"
        "#pragma once_more\n"
        "void main() { float uniform_like = 1.0; }\n";
    const auto uniforms = declared_uniforms(source);
    ASSERT_EQ(uniforms.size(), 7u);
    const struct {
        const char* name;
        const char* uniform_name;
        unsigned type;
        int array_size;
    } expected[] = {
        {"texture", "texture", fragment_program::type_sampler_rect, 0},
        {"a", "a", fragment_program::type_float, 0},
        {"b", "b", fragment_program::type_float, 0},
        {"weights", "weights", fragment_program::type_float4, 4},
        {"unsupported", "unsupported", 0, 0},
        {"kernel", "kernel", fragment_program::type_float3, 0},
        {"texture", "glsl_sampler", fragment_program::type_sampler_2d, 0},
    };
    for (size_t i = 0; i < uniforms.size(); ++i) {
        EXPECT_EQ(uniforms[i].name, expected[i].name) << i;
        EXPECT_EQ(uniforms[i].uniform_name, expected[i].uniform_name) << i;
        EXPECT_EQ(uniforms[i].type, expected[i].type) << i;
        EXPECT_EQ(uniforms[i].array_size, expected[i].array_size) << i;
    }
}

// --- compiling and parameters ---------------------------------------------------

// Routes the process-wide log into a manager of the test's own.
class captured_log : public kesh::test::log_capture {
public:
    // Index of the first ERROR record holding the text, -1 when none.
    int find_error(const std::string& text) const {
        const auto all = records();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].level == log_level_error && all[i].message.find(text) != std::string::npos)
                return static_cast<int>(i);
        return -1;
    }
};

const char* const three_uniforms =
    "uniform sampler2D texture;\n"
    "uniform float unused_value;\n"
    "uniform float scale;\n"
    "uniform vec3 tint;\n"
    "void main() { gl_FragColor = vec4(tint * scale, 1.0); }\n";

float uniform_value(GLuint program, const char* name, int component = 0) {
    GLfloat values[4] = {};
    glGetUniformfv(program, glGetUniformLocation(program, name), values);
    return values[component];
}

class fragment_program_gl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!context_.ok()) GTEST_SKIP() << context_.reason();
    }
    kesh::testing::gl_test_context context_;
};

TEST_F(fragment_program_gl, records_parameters_in_declaration_order_even_when_the_driver_drops_one) {
    fragment_program program;
    EXPECT_FALSE(program.is_loaded());
    ASSERT_TRUE(program.load_program(three_uniforms, "main"));
    EXPECT_TRUE(program.is_loaded());
    EXPECT_EQ(program.label(), "[inlined program code]");
    EXPECT_EQ(program.entry_point(), "main");
    ASSERT_EQ(program.parameters().size(), 4u);
    EXPECT_EQ(program.parameters()[1].name, "unused_value");
    EXPECT_EQ(program.parameters()[1].location, -1);  // optimised away, id kept
    EXPECT_EQ(program.parameter_id("scale"), 2);
    EXPECT_EQ(program.parameter_id("tint"), 3);
    EXPECT_EQ(program.parameter_id("missing"), -1);
    program.set_parameter(1, 5.0f);  // nothing to set, and no crash
    EXPECT_TRUE(program.is_valid_parameter(3));
    EXPECT_FALSE(program.is_valid_parameter(4));
    EXPECT_FALSE(program.is_valid_parameter(-1));
}

TEST_F(fragment_program_gl, set_parameter_checks_the_id_and_the_type_and_needs_no_binding) {
    captured_log log;
    fragment_program program;
    ASSERT_TRUE(program.load_program(three_uniforms, "main"));
    glUseProgram(0);
    program.set_parameter(2, 0.25f);
    program.set_parameter(3, 0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(uniform_value(program.program_name(), "scale"), 0.25f);
    EXPECT_FLOAT_EQ(uniform_value(program.program_name(), "tint", 2), 0.3f);

    // Wrong shape for the type, and ids outside the list: nothing changes.
    program.set_parameter(3, 9.0f);
    program.set_parameter(2, 9.0f, 9.0f, 9.0f);
    program.set_parameter(4, 9.0f);
    program.set_parameter(-1, 9.0f);
    program.set_parameter(4, 9.0f, 9.0f, 9.0f);
    program.set_parameter(0, 9.0f);  // the sampler takes no float
    EXPECT_FLOAT_EQ(uniform_value(program.program_name(), "scale"), 0.25f);
    EXPECT_FLOAT_EQ(uniform_value(program.program_name(), "tint", 0), 0.1f);
    EXPECT_FLOAT_EQ(uniform_value(program.program_name(), "tint", 2), 0.3f);
    EXPECT_GE(log.find_error("unable to set fragment_program parameter in : main\n"), 0);
    EXPECT_GE(log.find_error("Assertion: is_valid_parameter( parameter_id )"), 0);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(fragment_program_gl, remembered_values_put_the_program_back_as_it_was) {
    fragment_program program;
    ASSERT_TRUE(program.load_program(three_uniforms, "main"));
    program.set_parameter(2, 0.25f);
    program.set_parameter(3, 0.1f, 0.2f, 0.3f);
    const std::vector<std::array<float, 3>> saved = program.parameter_values();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[2], (std::array<float, 3>{0.25f, 0.0f, 0.0f}));
    EXPECT_EQ(saved[3], (std::array<float, 3>{0.1f, 0.2f, 0.3f}));

    program.set_parameter(2, 4.0f);
    program.set_parameter(3, 1.0f, 1.0f, 1.0f);
    program.restore_parameter_values(saved);
    EXPECT_FLOAT_EQ(uniform_value(program.program_name(), "scale"), 0.25f);
    EXPECT_FLOAT_EQ(uniform_value(program.program_name(), "tint", 1), 0.2f);
    EXPECT_EQ(program.parameter_values(), saved);

    // A new program starts from nothing remembered.
    ASSERT_TRUE(program.load_program(three_uniforms, "main"));
    EXPECT_TRUE(program.parameter_values().empty());
}

// The hash of the values follows the values themselves: whatever the order
// they were set in and whatever was set between, the same values give the
// same hash, and values set back to zero count as never set.
TEST_F(fragment_program_gl, the_values_hash_follows_the_values_not_how_they_were_set) {
    fragment_program first;
    ASSERT_TRUE(first.load_program(three_uniforms, "main"));
    const std::uint64_t nothing = first.values_hash();
    first.set_parameter(2, 0.25f);
    const std::uint64_t scale_only = first.values_hash();
    first.set_parameter(3, 0.1f, 0.2f, 0.3f);
    const std::uint64_t both = first.values_hash();
    EXPECT_NE(scale_only, nothing);
    EXPECT_NE(both, scale_only);
    first.set_parameter(2, 4.0f);
    EXPECT_NE(first.values_hash(), both);
    first.set_parameter(2, 0.25f);
    EXPECT_EQ(first.values_hash(), both);
    // The same value in another parameter is another state.
    first.set_parameter(3, 0.25f, 0.0f, 0.0f);
    EXPECT_NE(first.values_hash(), scale_only);

    fragment_program second;
    ASSERT_TRUE(second.load_program(three_uniforms, "main"));
    EXPECT_EQ(second.values_hash(), nothing);
    second.set_parameter(3, 0.1f, 0.2f, 0.3f);
    second.set_parameter(2, 0.25f);
    EXPECT_EQ(second.values_hash(), both) << "set in the other order";
    second.set_parameter(3, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(second.values_hash(), scale_only) << "zeros as never set";
    ASSERT_TRUE(second.load_program(three_uniforms, "main"));
    EXPECT_EQ(second.values_hash(), nothing) << "a new program starts from nothing";
}

TEST_F(fragment_program_gl, a_text_that_does_not_compile_keeps_the_earlier_program) {
    fragment_program program;
    ASSERT_TRUE(program.load_program(three_uniforms, "main"));
    const unsigned earlier = program.program_name();
    captured_log log;
    EXPECT_FALSE(program.load_program("void main() { this is not glsl; }", "main"));
    ASSERT_FALSE(program.last_listing().empty());  // the driver's own compiler output
    const int heading = log.find_error("Fragment shader compilation error:");
    ASSERT_GE(heading, 0);
    ASSERT_GT(log.records().size(), static_cast<size_t>(heading) + 1);
    EXPECT_EQ(log.records()[heading + 1].message, program.last_listing());
    EXPECT_TRUE(program.is_loaded());
    EXPECT_EQ(program.program_name(), earlier);
    ASSERT_EQ(program.parameters().size(), 4u);
    program.set_parameter(2, 0.5f);
    EXPECT_FLOAT_EQ(uniform_value(earlier, "scale"), 0.5f);
}

// A value the program holds already is not sent again; the program holds
// what was set last, also after a reload that kept the program object (its
// uniforms keep their values, though nothing is remembered of them).
TEST_F(fragment_program_gl, values_the_program_holds_are_not_sent_again_and_reloads_forget_them) {
    fragment_program program;
    ASSERT_TRUE(program.load_program(three_uniforms, "main"));
    const GLuint name = program.program_name();
    program.set_parameter(2, 0.25f);
    // Changed behind the program's back: setting the same value again
    // leaves GL alone, a new value is sent.
    glProgramUniform1f(name, glGetUniformLocation(name, "scale"), 7.0f);
    program.set_parameter(2, 0.25f);
    EXPECT_FLOAT_EQ(uniform_value(name, "scale"), 7.0f);
    program.set_parameter(2, 0.5f);
    program.set_parameter(3, 0.1f, 0.2f, 0.3f);
    program.set_parameter(3, 0.1f, 0.2f, 0.4f);
    EXPECT_FLOAT_EQ(uniform_value(name, "scale"), 0.5f);
    EXPECT_FLOAT_EQ(uniform_value(name, "tint", 2), 0.4f);

    // A failed reload keeps the program object with its values; a zero is
    // not taken for what it holds.
    captured_log log;
    EXPECT_FALSE(program.load_program("void main() { this is not glsl; }", "main"));
    ASSERT_EQ(program.program_name(), name);
    program.set_parameter(2, 0.0f);
    program.set_parameter(3, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(uniform_value(name, "scale"), 0.0f);
    EXPECT_FLOAT_EQ(uniform_value(name, "tint", 2), 0.0f);
    // A new program object starts at zero and takes every value set.
    ASSERT_TRUE(program.load_program(three_uniforms, "main"));
    program.set_parameter(2, 0.5f);
    EXPECT_FLOAT_EQ(uniform_value(program.program_name(), "scale"), 0.5f);
}

// Held, the program keeps what is set (its values and hash follow) and GL
// keeps what it had; letting go sends the last of each value, and nothing
// for a value that came back to what GL holds.
TEST_F(fragment_program_gl, held_values_reach_gl_when_let_go_and_only_where_they_changed) {
    fragment_program program;
    ASSERT_TRUE(program.load_program(three_uniforms, "main"));
    const GLuint name = program.program_name();
    program.set_parameter(2, 0.25f);
    program.set_parameter(3, 0.1f, 0.2f, 0.3f);
    fragment_program same;
    ASSERT_TRUE(same.load_program(three_uniforms, "main"));

    program.hold_values();
    EXPECT_TRUE(program.values_held());
    program.set_parameter(2, 0.5f);
    program.set_parameter(2, 0.75f);
    program.set_parameter(3, 0.1f, 0.2f, 0.9f);
    EXPECT_FLOAT_EQ(uniform_value(name, "scale"), 0.25f);
    EXPECT_FLOAT_EQ(uniform_value(name, "tint", 2), 0.3f);
    EXPECT_FLOAT_EQ(program.parameter_values()[2][0], 0.75f);
    same.set_parameter(2, 0.75f);
    same.set_parameter(3, 0.1f, 0.2f, 0.9f);
    EXPECT_EQ(program.values_hash(), same.values_hash());

    // Changed behind its back meanwhile: a value set back to what the program
    // object was given last is not sent.
    glProgramUniform3f(name, glGetUniformLocation(name, "tint"), 0.0f, 0.0f, 7.0f);
    program.set_parameter(3, 0.1f, 0.2f, 0.3f);
    program.send_held_values();
    EXPECT_FALSE(program.values_held());
    EXPECT_FLOAT_EQ(uniform_value(name, "scale"), 0.75f);
    EXPECT_FLOAT_EQ(uniform_value(name, "tint", 2), 7.0f);

    // Not held: sent at once again.
    program.set_parameter(2, 0.125f);
    EXPECT_FLOAT_EQ(uniform_value(name, "scale"), 0.125f);
}

// Binding or unbinding first draws what a collecting drawer holds (the GL
// layer's before-draw hook): it was collected with the program as it was.
TEST_F(fragment_program_gl, binding_and_unbinding_run_the_before_draw_hook_first) {
    fragment_program program;
    ASSERT_TRUE(program.load_program(three_uniforms, "main"));
    struct seen {
        int runs = 0;
        GLint bound = -1;
    } hook;
    const auto run = [](void* context) {
        auto* h = static_cast<seen*>(context);
        ++h->runs;
        glGetIntegerv(GL_CURRENT_PROGRAM, &h->bound);
    };
    glUseProgram(0);
    kesh::gl::set_before_draw_hook(run, &hook);
    program.bind();
    EXPECT_EQ(hook.runs, 1);
    EXPECT_EQ(hook.bound, 0) << "the hook ran before the program was bound";
    kesh::gl::set_before_draw_hook(run, &hook);
    program.disable();
    EXPECT_EQ(hook.runs, 2);
    EXPECT_EQ(static_cast<GLuint>(hook.bound), program.program_name());
    kesh::gl::set_before_draw_hook(nullptr, nullptr);
}

TEST_F(fragment_program_gl, without_an_earlier_program_a_failed_text_is_tried_as_stored_text) {
    captured_log log;
    fragment_program failing;
    EXPECT_FALSE(failing.load_program("void main() { broken", "main"));
    EXPECT_GE(log.find_error("unable to create fragment program:\nmain\nCg Error # :"), 0);
    EXPECT_FALSE(failing.is_loaded());
    EXPECT_FALSE(failing.last_listing().empty());
    EXPECT_TRUE(failing.parameters().empty());

    fragment_program stored;
    ASSERT_TRUE(stored.load_program(encode_program_text(three_uniforms), "main"));
    EXPECT_EQ(stored.parameters().size(), 4u);
}

TEST_F(fragment_program_gl, uniforms_of_other_types_are_reported_with_their_type_and_get_no_id) {
    const char* const text =
        "uniform mat4 transform;\n"
        "uniform float scale;\n"
        "uniform int unused_count;\n"
        "void main() { gl_FragColor = transform * vec4(scale); }\n";
    fragment_program program;
    ::testing::internal::CaptureStdout();
    const bool loaded = program.load_program(text, "main");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << program.last_listing();
    EXPECT_NE(printed.find("using unsupported parameter type: transform (type=" + std::to_string(GL_FLOAT_MAT4) +
                           ")\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("using unsupported parameter type: unused_count (type=0)\n"), std::string::npos)
        << printed;
    ASSERT_EQ(program.parameters().size(), 1u);
    EXPECT_EQ(program.parameter_id("scale"), 0);
}

TEST_F(fragment_program_gl, a_parameter_can_carry_a_name_that_glsl_would_not_allow_for_it) {
    // "texture" as a uniform would hide texture(); the program calls texture()
    // and still offers its sampler to callers as "texture".
    const char* const text =
        "#pragma parameter_name glsl_sampler texture\n"
        "uniform sampler2D glsl_sampler;\n"
        "uniform float scale;\n"
        "void main() { gl_FragColor = texture(glsl_sampler, gl_TexCoord[0].st) * scale; }\n";
    fragment_program program;
    ASSERT_TRUE(program.load_program(text, "main")) << program.last_listing();
    ASSERT_EQ(program.parameters().size(), 2u);
    EXPECT_EQ(program.parameter_id("texture"), 0);
    EXPECT_EQ(program.parameter_id("glsl_sampler"), -1);
    EXPECT_EQ(program.parameters()[0].location, glGetUniformLocation(program.program_name(), "glsl_sampler"));
    EXPECT_GE(program.parameters()[0].location, 0);
    program.set_parameter(1, 0.75f);
    EXPECT_FLOAT_EQ(uniform_value(program.program_name(), "scale"), 0.75f);
}

TEST_F(fragment_program_gl, unload_and_reload_replace_the_program) {
    fragment_program program;
    ASSERT_TRUE(program.load_program(three_uniforms, "main"));
    const unsigned first = program.program_name();
    ASSERT_TRUE(program.load_program("uniform float only;\nvoid main() { gl_FragColor = vec4(only); }", "main"));
    EXPECT_NE(program.program_name(), 0u);
    EXPECT_FALSE(glIsProgram(first));
    ASSERT_EQ(program.parameters().size(), 1u);
    program.bind();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<unsigned>(current), program.program_name());
    program.disable();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    const unsigned name = program.program_name();
    program.unload();
    EXPECT_FALSE(program.is_loaded());
    EXPECT_TRUE(program.parameters().empty());
    EXPECT_FALSE(glIsProgram(name));
    program.set_parameter(0, 1.0f);  // reported, nothing set
}

}  // namespace
}  // namespace kesh::gl
