/*
 * Turns GLSL text into a linked fragment program object and feeds its float uniforms while
 * avoiding repeated GL calls. A load builds the text, then scans its uniform declarations into
 * parameters_, whose indices are the ids callers use. A set value goes into values_ and its
 * running hash first, and from there to GL, at once or through the pending list while values are
 * held. gl_values_ mirrors what the program object holds, so a uniform written past send_value
 * would make that mirror wrong. The last part packs and unpacks stored program texts, which a load
 * tries when plain text fails and no program is in place.
 */
#include "kesh/gl/cg/fragment_program.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "kesh/gl/gl_impl.h"
#include "kesh/log.h"
#include "kesh/string_utils.h"

namespace kesh::gl {

namespace {

constexpr std::size_t inflate_chunk = 262144;
// Program texts are small; anything inflating past this is not one of ours.
constexpr std::size_t max_decoded_size = 64u * 1024u * 1024u;

// Error number and text reported when a program cannot be created or linked.
constexpr int compile_error_number = 1;
constexpr const char* compile_error_text = "The compile returned an error.";
constexpr int link_error_number = 2;
constexpr const char* link_error_text = "The program could not be linked.";

// The driver's info log of a shader or a program object.
std::string info_log(GLuint object, void (*get_iv)(GLuint, GLenum, GLint*),
                     void (*get_log)(GLuint, GLsizei, GLsizei*, GLchar*)) {
    GLint length = 0;
    get_iv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating null, so 1 means an empty log. For a log "error"
    // the length is 6 and written comes back as 5, and the resize below drops the null again.
    if (length <= 1) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    GLsizei written = 0;
    get_log(object, length, &written, text.data());
    text.resize(static_cast<std::size_t>(std::max(written, 0)));
    return text;
}

std::string shader_log(GLuint shader) { return info_log(shader, glGetShaderiv, glGetShaderInfoLog); }
std::string program_log(GLuint program) { return info_log(program, glGetProgramiv, glGetProgramInfoLog); }

// GLSL wants #version ahead of the code, so the line is put in front rather than added later.
// Leading whitespace is skipped in the test; a text of nothing but whitespace leaves i at the end,
// where compare is still valid and finds no match.
std::string with_version_line(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (text.compare(i, 8, "#version") == 0) return text;
    return "#version 150 compatibility\n" + text;
}

// A program of 0 means failure, and then the other members say why. On success the receiver owns
// the program object and has to delete it. error_text points at string constants, so it needs no
// freeing.
struct build_result {
    GLuint program = 0;
    int error_number = 0;
    const char* error_text = "";
    std::string listing;
};

// Compiles and links one fragment shader into a program object. A failure
// deletes what was made and gives the driver's output as the listing.
build_result build_program(const std::string& text) {
    build_result result;
    // A failed decode_program_text gives an empty string, which ends up here as a compile error
    // with an empty listing and without a GL call.
    if (text.empty()) {
        result.error_number = compile_error_number;
        result.error_text = compile_error_text;
        return result;
    }
    const std::string source = with_version_line(text);
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* sources[] = {source.c_str()};
    // The length is passed along, so GL does not look for a terminating null.
    const GLint lengths[] = {static_cast<GLint>(source.size())};
    glShaderSource(shader, 1, sources, lengths);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        result.listing = shader_log(shader);
        result.error_number = compile_error_number;
        result.error_text = compile_error_text;
        glDeleteShader(shader);
        return result;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // A shader still attached to a program is only marked by glDeleteShader; detaching it first
    // lets it go at once. The linked program keeps its own executable and does not need the shader
    // again.
    glDetachShader(program, shader);
    glDeleteShader(shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        result.listing = program_log(program);
        result.error_number = link_error_number;
        result.error_text = link_error_text;
        glDeleteProgram(program);
        return result;
    }
    result.program = program;
    return result;
}

// --- source scanning -------------------------------------------------------

// Removes comments, keeping line structure.
std::string strip_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            std::size_t end = text.find("*/", i + 2);
            for (std::size_t k = i; k < std::min(end, text.size()); ++k)
                if (text[k] == '\n') out.push_back('\n');
            i = end == std::string_view::npos ? text.size() : end + 2;
            out.push_back(' ');
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Digits count too, so an array size such as 16 becomes one token, while 0.5 splits into three.
// The cast matters because isalnum is undefined for negative char values.
bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The match is exact and macros must be resolved beforehand. 0 stands for a type that parameters
// cannot have, such as mat4; record_parameters reports those and leaves them out.
unsigned type_id_of(const std::string& type) {
    static const std::unordered_map<std::string, unsigned> types = {
        {"float", fragment_program::type_float},
        {"vec2", fragment_program::type_float2},
        {"vec3", fragment_program::type_float3},
        {"vec4", fragment_program::type_float4},
        {"sampler2D", fragment_program::type_sampler_2d},
        {"sampler2DRect", fragment_program::type_sampler_rect},
    };
    auto it = types.find(type);
    return it == types.end() ? 0u : it->second;
}

}  // namespace

std::vector<fragment_program::parameter> declared_uniforms(std::string_view source) {
    const std::string text = strip_comments(source);
    std::unordered_map<std::string, std::string> defines;
    std::unordered_map<std::string, std::string> parameter_names;  // GLSL identifier -> parameter name
    std::vector<std::string> tokens;

    // Tokenise line by line; "#define NAME VALUE" lines feed the macro table,
    // other preprocessor lines are passed over.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t i = 0;
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i < line.size() && line[i] == '#') {
            std::istringstream directive(line.substr(i + 1));
            std::string word, name, value;
            directive >> word;
            // Extraction with >> skips blanks, so "# define" works too. It takes just the first
            // word of the value, and a #define without a value is not stored. "#define F(x) x"
            // gives the name "F(x)", which the parenthesis test rejects.
            if (word == "define" && (directive >> name >> value) && name.find('(') == std::string::npos)
                defines[name] = value;
            if (word == "pragma" && (directive >> name) && name == "parameter_name" && (directive >> name >> value))
                parameter_names[name] = value;
            continue;
        }
        for (; i < line.size();) {
            const char c = line[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else if (is_identifier_char(c)) {
                std::size_t start = i;
                while (i < line.size() && is_identifier_char(line[i])) ++i;
                tokens.emplace_back(line.substr(start, i - start));
            } else {
                tokens.emplace_back(1, c);
                ++i;
            }
        }
    }

    // Follows macros that name other macros: with TEX defined as SAMPLER and SAMPLER as sampler2D,
    // TEX gives sampler2D. The limit of eight steps ends the walk when macros refer to each other
    // in a circle.
    auto resolve = [&defines](std::string token) {
        for (int depth = 0; depth < 8; ++depth) {
            auto it = defines.find(token);
            if (it == defines.end()) break;
            token = it->second;
        }
        return token;
    };

    std::vector<fragment_program::parameter> result;
    int brace_depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == "{") ++brace_depth;
        if (tokens[i] == "}") --brace_depth;
        // Declarations count at file level only; the word inside braces is passed over.
        if (brace_depth != 0 || tokens[i] != "uniform") continue;
        std::size_t k = i + 1;
        // Precision and layout qualifiers are not used by our programs; skip
        // the common precision words anyway.
        while (k < tokens.size() && (tokens[k] == "lowp" || tokens[k] == "mediump" || tokens[k] == "highp")) ++k;
        if (k >= tokens.size()) break;
        const unsigned type = type_id_of(resolve(tokens[k]));
        ++k;
        // name [ '[' size ']' ] { ',' name [...] } ';'
        while (k < tokens.size() && tokens[k] != ";") {
            // One declaration can give several parameters of the same type. "uniform float a,
            // b[4];" yields a with array_size 0, then b with array_size 4.
            if (tokens[k] == ",") {
                ++k;
                continue;
            }
            fragment_program::parameter p;
            p.uniform_name = tokens[k];
            const auto renamed = parameter_names.find(p.uniform_name);
            p.name = renamed == parameter_names.end() ? p.uniform_name : renamed->second;
            p.type = type;
            ++k;
            if (k < tokens.size() && tokens[k] == "[") {
                ++k;
                // The size may be a macro: with "#define N 4", b[N] gives 4. atoi turns text that
                // does not start with a number into 0, the same as for a plain value.
                if (k < tokens.size()) p.array_size = std::atoi(resolve(tokens[k]).c_str());
                while (k < tokens.size() && tokens[k] != "]") ++k;
                if (k < tokens.size()) ++k;
            }
            // Skip an initialiser up to the next ',' or ';' at this level.
            if (k < tokens.size() && tokens[k] == "=") {
                // Commas inside parentheses belong to the initialiser. In "uniform vec3 c =
                // vec3(1, 0, 0), d;" the two inner commas are met with paren at 1, and the scan
                // stops at the one before d, so d is still found.
                int paren = 0;
                while (k < tokens.size() && !((tokens[k] == "," || tokens[k] == ";") && paren == 0)) {
                    if (tokens[k] == "(") ++paren;
                    if (tokens[k] == ")") --paren;
                    ++k;
                }
            }
            result.push_back(std::move(p));
        }
        // k stands on the closing semicolon, or past the last token, and the loop's own step moves
        // on from there.
        i = k;
    }
    return result;
}

fragment_program::fragment_program() = default;

fragment_program::~fragment_program() {
    if (program_ != 0) unload();
}

bool fragment_program::init_context() {
    // The gl names are GLEW function pointers, null until GLEW has loaded them, so GLEW has to be
    // initialised with a current context before this runs. The test is made on repeated calls too,
    // ahead of the initialised_ shortcut.
    const bool supported = glCreateShader != nullptr && glCreateProgram != nullptr && GLEW_VERSION_3_2;
    KESH_ASSERT_MSG(supported, "GLSL 1.50 fragment programs are not supported by the current GL context");
    if (!supported) return false;
    if (initialised_) return true;
    initialised_ = true;
    owns_context_ = true;
    return true;
}

bool fragment_program::is_loaded() const { return initialised_ && program_ != 0; }

void fragment_program::bind() {
    run_before_draw_hook();
    // With nothing loaded, the program in use stays in use; disable() is the way back to
    // fixed-function drawing.
    if (program_ != 0) glUseProgram(program_);
}

void fragment_program::disable() {
    run_before_draw_hook();
    glUseProgram(0);
}

bool fragment_program::is_valid_parameter(int parameter_id) const {
    return parameter_id >= 0 && parameter_id < static_cast<int>(parameters_.size());
}

int fragment_program::parameter_id(const std::string& name) const {
    auto it = parameter_map_.find(name);
    return it == parameter_map_.end() ? -1 : it->second;
}

void fragment_program::destroy_program() {
    // Without a current context (the window already gone) there is nothing
    // left to delete.
    if (program_ != 0 && glXGetCurrentContext() != nullptr && glIsProgram(program_)) {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        // GL puts off deleting a program that is in use, so it is taken out of use first. program_
        // becomes 0 below whether or not there was anything to delete.
        if (static_cast<GLuint>(current) == program_) glUseProgram(0);
        glDeleteProgram(program_);
    }
    program_ = 0;
}

bool fragment_program::load_program(const std::string& text, const std::string& entry_point) {
    if (!initialised_ && !init_context()) return false;
    // Everything known by parameter id goes before the build, whatever its outcome. A new program
    // object starts with its own uniform values, so with gl_known_ empty the first value set on a
    // parameter is sent. When the earlier program is kept, its parameters are recorded again from
    // source_ but its set values are forgotten.
    parameters_.clear();
    parameter_map_.clear();
    values_.clear();
    set_by_.clear();
    values_hash_ = 0;
    gl_values_.clear();
    gl_known_.clear();
    pending_.clear();
    pending_flags_.clear();

    std::string source = text;
    bool kept_earlier = false;
    // The text is tried as plain source first, so an encoded text logs a compile error even when
    // it loads afterwards.
    build_result built = build_program(source);
    if (built.program != 0) {
        // The old program is deleted only once its replacement has linked, which is what lets a
        // failed load leave it in place.
        destroy_program();
        program_ = built.program;
        last_listing_.clear();
    } else {
        last_listing_ = built.listing;
        log_error << "Fragment shader compilation error:";
        log_error << (built.listing.empty() ? std::string("<empty>") : built.listing);
        if (program_ != 0) {
            source = source_;  // go on with the program already in place
            kept_earlier = true;
        } else {
            source = decode_program_text(text);
            built = build_program(source);
            if (built.program == 0) {
                // An empty second listing, as after a failed decode, leaves the listing of the
                // first attempt for last_listing().
                if (!built.listing.empty()) last_listing_ = built.listing;
                log_error << "unable to create fragment program:\n"
                          << entry_point << "\n"
                          << "Cg Error # :" << built.error_number << " : " << built.error_text << "\n"
                          << "Compiler Error:" << built.listing << "\n";
                return false;
            }
            program_ = built.program;
            last_listing_.clear();
        }
    }

    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        log_error << "unable to load fragment program:\n"
                  << entry_point << "\n"
                  << "Cg Error # : " << link_error_number << " : " << link_error_text;
        unload();
        return false;
    }

    label_ = "[inlined program code]";
    // The entry point is not passed to GL; it serves the log messages and entry_point().
    entry_point_ = entry_point;
    source_ = source;
    if (!record_parameters(source)) {
        unload();
        return false;
    }
    return !kept_earlier;
}

bool fragment_program::record_parameters(const std::string& source) {
    for (parameter p : declared_uniforms(source)) {
        if (p.name.empty()) continue;
        if (p.type == 0) {
            // Report the driver's type id when the uniform is active (0 when
            // the driver dropped it).
            GLint type = 0;
            GLuint index = GL_INVALID_INDEX;
            const GLchar* uniform_name = p.uniform_name.c_str();
            glGetUniformIndices(program_, 1, &uniform_name, &index);
            if (index != GL_INVALID_INDEX) glGetActiveUniformsiv(program_, 1, &index, GL_UNIFORM_TYPE, &type);
            std::cout << "using unsupported parameter type: " << p.name << " (type=" << type << ")\n";
            continue;
        }
        // The driver knows the uniform by its GLSL identifier, callers by p.name. The location is
        // -1 for a uniform the driver dropped, yet the parameter is still recorded so that the ids
        // after it do not shift.
        p.location = glGetUniformLocation(program_, p.uniform_name.c_str());
        auto it = parameter_map_.find(p.name);
        if (it != parameter_map_.end()) {
            // A name declared again (in another conditional branch) keeps its
            // first position and takes the latest declaration.
            parameters_[static_cast<std::size_t>(it->second)] = p;
            continue;
        }
        // The size before the push is the index the parameter is about to get. Unsupported types
        // were skipped above and take no id: float a, mat4 m, vec3 b gives a the id 0 and b the id
        // 1.
        parameter_map_[p.name] = static_cast<int>(parameters_.size());
        parameters_.push_back(std::move(p));
    }
    return true;
}

bool fragment_program::report_bad_parameter_id(int parameter_id) const {
    if (!assert_handler(is_valid_parameter(parameter_id), "is_valid_parameter( parameter_id )", __FILE__, __LINE__))
        return false;
    return assert_handler(parameter_id >= 0 && parameter_id < static_cast<int>(parameters_.size()),
                          "parameter_id >= 0 && parameter_id < static_cast< int >( parameters_.size() )", __FILE__,
                          __LINE__);
}

void fragment_program::set_float(int parameter_id, float value) {
    if (!check_parameter_id(parameter_id)) return;
    const parameter& p = parameters_[static_cast<std::size_t>(parameter_id)];
    // A mismatch is logged and changes nothing. Arrays are refused even when their elements are
    // floats.
    if (p.type != type_float || p.array_size != 0) {
        log_error << "unable to set fragment_program parameter in : " << entry_point_ << "\n";
        return;
    }
    // Returning before remember_value keeps a dropped uniform at zeros in parameter_values() and
    // out of the hash.
    if (p.location < 0) return;  // dropped by the driver: nothing to set
    // Has to come before the send, because send_value takes the numbers from values_ and not from
    // its caller. The unused two are stored as zeros, matching what set_parameter compares with.
    remember_value(parameter_id, 1, value, 0.0f, 0.0f);
    if (held_) {
        mark_pending(parameter_id);
        return;
    }
    send_value(parameter_id);
}

void fragment_program::set_float3(int parameter_id, float x, float y, float z) {
    if (!check_parameter_id(parameter_id)) return;
    const parameter& p = parameters_[static_cast<std::size_t>(parameter_id)];
    if (p.type != type_float3 || p.array_size != 0) {
        log_error << "unable to set fragment_program parameter in : " << entry_point_ << "\n";
        return;
    }
    if (p.location < 0) return;
    remember_value(parameter_id, 3, x, y, z);
    if (held_) {
        mark_pending(parameter_id);
        return;
    }
    send_value(parameter_id);
}

void fragment_program::send_value(int parameter_id) {
    const auto i = static_cast<std::size_t>(parameter_id);
    const parameter& p = parameters_[i];
    const std::array<float, 3>& v = values_[i];
    if (gl_values_.size() < parameters_.size()) {
        gl_values_.resize(parameters_.size(), {0.0f, 0.0f, 0.0f});
        gl_known_.resize(parameters_.size(), 0);
    }
    // Compared bit for bit, so 0 and -0 differ. This is what saves calls after a hold: if GL holds
    // 0.5 and a held parameter went to 0.8 and back to 0.5, nothing is sent.
    if (gl_known_[i] != 0 && std::memcmp(gl_values_[i].data(), v.data(), sizeof v) == 0) return;
    gl_values_[i] = v;
    gl_known_[i] = 1;
    const bool three = p.type == type_float3;
    // glProgramUniform* came into core GL with 4.1, while init_context asks for 3.2, so the
    // pointers can be null. The fallback below puts the program in use for the call and then
    // restores the one before it. It uses glUseProgram directly, so the before-draw hook does not
    // run.
    if (glProgramUniform1f != nullptr && glProgramUniform3f != nullptr) {
        if (three) glProgramUniform3f(program_, p.location, v[0], v[1], v[2]);
        else glProgramUniform1f(program_, p.location, v[0]);
        return;
    }
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    glUseProgram(program_);
    if (three) glUniform3f(p.location, v[0], v[1], v[2]);
    else glUniform1f(p.location, v[0]);
    glUseProgram(static_cast<GLuint>(current));
}

void fragment_program::mark_pending(int parameter_id) {
    const auto i = static_cast<std::size_t>(parameter_id);
    if (pending_flags_.size() < parameters_.size()) pending_flags_.resize(parameters_.size(), 0);
    // The flag keeps an id in pending_ once, however often it is set during a hold. The value
    // itself is not queued; the latest one is read from values_ when the hold ends.
    if (pending_flags_[i] != 0) return;
    pending_flags_[i] = 1;
    pending_.push_back(parameter_id);
}

void fragment_program::hold_values() {
    // Holds do not nest: a single send_held_values() ends them, however many calls were made here.
    held_ = true;
}

void fragment_program::send_held_values() {
    held_ = false;
    for (const int id : pending_) {
        // The flag is cleared along with the list, or mark_pending would pass over this parameter
        // in the next hold.
        pending_flags_[static_cast<std::size_t>(id)] = 0;
        send_value(id);
    }
    pending_.clear();
}

void fragment_program::remember_value(int parameter_id, unsigned char floats, float x, float y, float z) {
    if (values_.size() < parameters_.size()) values_.resize(parameters_.size(), {0.0f, 0.0f, 0.0f});
    if (set_by_.size() < parameters_.size()) set_by_.resize(parameters_.size(), 0);
    std::array<float, 3>& held = values_[static_cast<std::size_t>(parameter_id)];
    // The hash is the exclusive or of the parameters' shares, so one can be swapped without a look
    // at the others: A ^ B, combined with A and the new C, leaves C ^ B. The old share must be
    // taken before held is overwritten. Zeros have share 0, so growing values_ above needs no
    // change to the hash.
    values_hash_ ^= value_hash(parameter_id, held) ^ value_hash(parameter_id, {x, y, z});
    held = {x, y, z};
    set_by_[static_cast<std::size_t>(parameter_id)] = floats;
}

std::uint64_t fragment_program::value_hash(int parameter_id, const std::array<float, 3>& value) {
    std::array<std::uint32_t, 3> bits{};
    std::memcpy(bits.data(), value.data(), sizeof bits);
    if ((bits[0] | bits[1] | bits[2]) == 0) return 0;  // as a value never set
    // The id and the three values' bits, each step a multiply, mixed at the
    // end (values differ bit for bit, hashes differ all but always).
    std::uint64_t h = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(parameter_id)) + 1) * 0x9E3779B97F4A7C15ULL;
    // The id is part of the start value, so the same numbers on two parameters give different
    // shares and do not cancel out in the exclusive or. The 1 added to it keeps the start value of
    // parameter 0 from being zero. The first two floats fill the low and high half of one word;
    // the third joins in the next step.
    h = (h ^ (static_cast<std::uint64_t>(bits[0]) | static_cast<std::uint64_t>(bits[1]) << 32)) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 29) ^ bits[2]) * 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

void fragment_program::restore_parameter_values(const std::vector<std::array<float, 3>>& values) {
    // The shorter length guards against values taken while another number of parameters was
    // recorded.
    const std::size_t n = std::min(values.size(), parameters_.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i < values_.size() && values_[i] == values[i]) continue;
        const parameter& p = parameters_[i];
        // An array would only make the setter log an error. Samplers and the other vector types
        // match neither branch below and are left alone.
        if (p.location < 0 || p.array_size != 0) continue;
        const int id = static_cast<int>(i);
        // Going through set_parameter keeps the hash right and respects a hold: values restored
        // while held wait for send_held_values().
        if (p.type == type_float) set_parameter(id, values[i][0]);
        else if (p.type == type_float3) set_parameter(id, values[i][0], values[i][1], values[i][2]);
    }
}

void fragment_program::unload() {
    // Without a loaded program this does nothing, so a second call is harmless. Clearing
    // initialised_ below makes the next load_program go through init_context() again.
    if (!initialised_ || program_ == 0) return;
    parameters_.clear();
    parameter_map_.clear();
    set_by_.clear();
    gl_values_.clear();
    gl_known_.clear();
    pending_.clear();
    pending_flags_.clear();
    held_ = false;
    destroy_program();
    source_.clear();
    owns_context_ = false;
    initialised_ = false;
}

// --- stored program texts ----------------------------------------------------

namespace {

std::string base64_encode(std::string_view bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes make 24 bits, read as four groups of six: "Man" is 0x4D616E, giving 19, 22,
        // 5, 46 and so "TWFu". The step through uint8_t keeps bytes above 0x7F from spreading
        // their sign bit over the others.
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    // One or two bytes are left over; missing ones count as zero bits and "=" pads the group to
    // four. "M" gives "TQ==", "Ma" gives "TWE=".
    if (i < bytes.size()) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Inflates one zlib stream, feeding the input in 256 KiB chunks and draining
// the output through a 256 KiB buffer. False on a damaged or truncated stream.
bool inflate_piece(const std::string& input, std::string& out) {
    // Output is appended to what out already holds. On failure it may keep part of this piece, so
    // the caller has to discard it.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    std::vector<unsigned char> buffer(inflate_chunk);
    std::size_t offset = 0;
    int status = Z_OK;
    bool ok = true;
    while (status != Z_STREAM_END) {
        const std::size_t take = std::min(inflate_chunk, input.size() - offset);
        if (take == 0) {
            ok = false;  // input ended before the stream did
            break;
        }
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + offset));
        stream.avail_in = static_cast<uInt>(take);
        offset += take;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            status = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR is not a failure here: it means no progress was possible, as when the
            // last call filled the buffer exactly and used up the input. The outer loop then
            // brings more input or finds that there is none.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            const std::size_t produced = buffer.size() - stream.avail_out;
            // out is shared by the pieces of one text, so the limit applies to their joined size,
            // and it is tested before the append.
            if (out.size() + produced > max_decoded_size) {
                ok = false;
                break;
            }
            out.append(reinterpret_cast<const char*>(buffer.data()), produced);
        } while (stream.avail_out == 0 && status != Z_STREAM_END);
        if (!ok) break;
    }
    inflateEnd(&stream);
    return ok;
}

}  // namespace

std::string decode_program_text(std::string_view stored) {
    std::string result;
    std::size_t start = 0;
    // With "<=" an empty text or one ending in "*" yields one last empty piece, which is skipped
    // as blank. Setting start to end + 1 after the final piece puts it past the size and ends the
    // loop.
    while (start <= stored.size()) {
        std::size_t end = stored.find('*', start);
        if (end == std::string_view::npos) end = stored.size();
        const std::string_view piece = stored.substr(start, end - start);
        start = end + 1;
        bool blank = true;
        for (char c : piece)
            if (!std::isspace(static_cast<unsigned char>(c))) blank = false;
        if (blank) continue;  // empty pieces (a trailing "*") carry nothing
        std::string bytes;
        if (!base64_decode_buffer(std::string(piece), bytes, true).ok()) return {};
        for (char& c : bytes) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ program_text_key);
        if (!inflate_piece(bytes, result)) return {};
    }
    // Done on the joined text. Line feeds stay as they are, so a carriage return and line feed
    // pair becomes two line feeds.
    std::replace(result.begin(), result.end(), '\r', '\n');
    return result;
}

std::string encode_program_text(std::string_view source) {
    // bound goes into compress2 as the room available and comes back as the size written, which
    // packed is then cut to.
    uLongf bound = compressBound(static_cast<uLong>(source.size()));
    std::string packed(bound, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &bound, reinterpret_cast<const Bytef*>(source.data()),
                  static_cast<uLong>(source.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(bound);
    // The steps run in the reverse order of decoding: compress, combine with the key, then Base64.
    // Applying the same exclusive or twice restores the bytes. The Base64 alphabet has no "*", so
    // the result reads back as a single piece.
    for (char& c : packed) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ program_text_key);
    return base64_encode(packed);
}

}  // namespace kesh::gl
