#pragma once
// A fragment program compiled at run time by the GL driver (GLSL 1.50,
// compatibility profile; the vertex stage stays fixed-function).
//
// Callers address the program's uniform parameters by position: the ids follow
// the order in which the text declares its uniforms (the sampler included), so
// an id stays valid even when the driver drops an unused uniform. Values are
// set with glProgramUniform*, so the program need not be bound for them to
// take effect.
//
// Texts that are not plain source can be stored encoded; decode_program_text
// turns them back into source (see below).

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kesh::gl {

class fragment_program {
public:
    // Type ids of the parameters (GL's type enums).
    static constexpr unsigned type_float = 0x1406;       // GL_FLOAT
    static constexpr unsigned type_float2 = 0x8B50;      // GL_FLOAT_VEC2
    static constexpr unsigned type_float3 = 0x8B51;      // GL_FLOAT_VEC3
    static constexpr unsigned type_float4 = 0x8B52;      // GL_FLOAT_VEC4
    static constexpr unsigned type_sampler_2d = 0x8B5E;  // GL_SAMPLER_2D
    static constexpr unsigned type_sampler_rect = 0x8B63;  // GL_SAMPLER_2D_RECT

    struct parameter {
        std::string name;
        unsigned type = 0;     // one of the type ids above
        int array_size = 0;    // 0 for a plain value
        int location = -1;     // -1 when the driver dropped the uniform
        std::string uniform_name;  // the identifier in the GLSL text (usually the name)
    };

    fragment_program();
    ~fragment_program();
    fragment_program(const fragment_program&) = delete;
    fragment_program& operator=(const fragment_program&) = delete;

    // Checks that the current GL context can run GLSL 1.50 programs.
    bool init_context();

    // Compiles and links `text` (a "#version 150 compatibility" line is put in
    // front when the text has no #version of its own). A text that does not
    // compile leaves an earlier program in place; without one, the text is
    // tried once more as encoded text (decode_program_text). Returns whether
    // this text is now the loaded program.
    bool load_program(const std::string& text, const std::string& entry_point);

    bool is_loaded() const;
    // Both draw what a collecting drawer holds first (the GL layer's
    // before-draw hook): the program changes for what comes after it.
    void bind();
    void disable();

    // A value the program holds already (set before through these) is not
    // sent to GL again.
    void set_parameter(int parameter_id, float value) {
        if (holds_set_value(parameter_id, 1, value, 0.0f, 0.0f)) return;
        set_float(parameter_id, value);
    }
    void set_parameter(int parameter_id, float x, float y, float z) {
        if (holds_set_value(parameter_id, 3, x, y, z)) return;
        set_float3(parameter_id, x, y, z);
    }
    bool is_valid_parameter(int parameter_id) const;
    // The float values last set on each parameter through set_parameter (three
    // per parameter, unused ones 0; zeros before the first set), in parameter
    // order: what a caller needs to put the program back as it found it.
    const std::vector<std::array<float, 3>>& parameter_values() const { return values_; }
    // A hash of parameter_values() bit for bit (a value never set counts as
    // zeros): equal values give equal hashes.
    std::uint64_t values_hash() const { return values_hash_; }
    // Sets every float parameter whose value differs from `values` (as given
    // by parameter_values() earlier).
    void restore_parameter_values(const std::vector<std::array<float, 3>>& values);

    // While held, set_parameter keeps the values (parameter_values() and
    // values_hash() follow them) without sending them to GL; letting go
    // sends those that differ from what the program object holds. For a
    // drawer that collects pieces with the values they were set up with and
    // draws them later: nothing draws with this program meanwhile.
    void hold_values();
    void send_held_values();
    bool values_held() const { return held_; }

    void unload();

    // Inspection.
    const std::vector<parameter>& parameters() const { return parameters_; }
    int parameter_id(const std::string& name) const;  // -1 when unknown
    unsigned program_name() const { return program_; }
    const std::string& label() const { return label_; }
    const std::string& entry_point() const { return entry_point_; }
    // Compiler and linker output of the last failed load (empty after a success).
    const std::string& last_listing() const { return last_listing_; }
    bool initialised() const { return initialised_; }
    bool owns_context() const { return owns_context_; }

private:
    bool record_parameters(const std::string& source);
    bool check_parameter_id(int parameter_id) const {
        if (parameter_id >= 0 && parameter_id < static_cast<int>(parameters_.size())) [[likely]]
            return true;
        return report_bad_parameter_id(parameter_id);
    }
    // The assertions of a parameter id that is out of range.
    bool report_bad_parameter_id(int parameter_id) const;
    // Keeps the value set through the setter of that many floats.
    void remember_value(int parameter_id, unsigned char floats, float x, float y, float z);
    // One value's share of values_hash_ (zero for zeros).
    static std::uint64_t value_hash(int parameter_id, const std::array<float, 3>& value);
    // Whether the parameter was set, through the setter of that many floats,
    // to these values (compared bit for bit: -0 and 0, or NaNs, are sent as
    // given): what a setter skips without a look at the parameter (it was
    // looked at when the value was set).
    bool holds_set_value(int parameter_id, unsigned char floats, float x, float y, float z) const {
        const auto i = static_cast<std::size_t>(parameter_id);
        if (i >= set_by_.size() || set_by_[i] != floats) return false;
        const std::array<float, 3>& held = values_[i];
        return std::bit_cast<std::uint32_t>(held[0]) == std::bit_cast<std::uint32_t>(x) &&
               std::bit_cast<std::uint32_t>(held[1]) == std::bit_cast<std::uint32_t>(y) &&
               std::bit_cast<std::uint32_t>(held[2]) == std::bit_cast<std::uint32_t>(z);
    }
    void set_float(int parameter_id, float value);
    void set_float3(int parameter_id, float x, float y, float z);
    void destroy_program();

    int fragment_profile_ = 7017;
    unsigned program_ = 0;
    std::map<std::string, int> parameter_map_;  // name -> index into parameters_
    std::vector<parameter> parameters_;
    std::vector<std::array<float, 3>> values_;  // by parameter index
    std::uint64_t values_hash_ = 0;
    // By parameter: 1 or 3 when its value in values_ was set through the
    // setter of one or three floats since the program was loaded (0: never
    // set); setting it to the value it has is not sent to GL again.
    std::vector<unsigned char> set_by_;
    // Sends a parameter's value in values_ to the program object.
    void send_value(int parameter_id);
    bool held_ = false;
    // What the program object holds (where gl_known_), and the parameters
    // set while held.
    std::vector<std::array<float, 3>> gl_values_;
    std::vector<unsigned char> gl_known_;
    std::vector<int> pending_;
    std::vector<unsigned char> pending_flags_;
    void mark_pending(int parameter_id);
    std::string label_;
    std::string entry_point_;
    std::string source_;        // source of the program in place
    std::string last_listing_;
    bool initialised_ = false;
    bool owns_context_ = false;
};

// Uniform declarations of a GLSL text in declaration order: name, type id and
// array size, with simple object-like #define names resolved (so a uniform whose
// type is a macro such as a sampler alias is recognised). Unsupported types are
// reported with their type id 0.
//
// A parameter can be known to callers under another name than its GLSL
// identifier, for names that GLSL reserves or that would hide a built-in
// function (a sampler called "texture" hides texture()):
//     #pragma parameter_name kglui_texture texture
//     uniform sampler2D kglui_texture;
// gives a parameter named "texture" whose uniform_name is "kglui_texture".
// GLSL compilers ignore pragmas they do not know.
std::vector<fragment_program::parameter> declared_uniforms(std::string_view source);

// Stored program text -> source. The text is a list of pieces separated by "*";
// each piece is Base64 of a zlib stream whose bytes were combined by exclusive
// or with program_text_key. The inflated pieces are joined, and every carriage
// return becomes a line feed. A piece that does not decode or inflate makes the
// whole result empty (a failure, never a partial program).
std::string decode_program_text(std::string_view stored);

// The reverse of decode_program_text for one piece: source -> stored text.
std::string encode_program_text(std::string_view source);

inline constexpr std::uint8_t program_text_key = 0xA7;

}  // namespace kesh::gl
