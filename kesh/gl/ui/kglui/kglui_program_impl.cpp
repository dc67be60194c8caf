/*
 * Builds the GLSL source of the toolkit's fragment shader and keeps track of which compiled form
 * of it drawing uses. A prefix fixes the texture kind, an optional define adds clipping, and the
 * shared body follows, giving the four programs that load_programs compiles. After that,
 * program_mode_ says which program is active and current_program_ says where set_colour sends its
 * parameters. Between defer_gl and send_deferred, program changes and colours are recorded and the
 * last of each is applied at the end. A program has to be selected before set_colour, because that
 * method writes to the current program alone.
 */
#include "kesh/gl/ui/kglui/kglui_program.h"

#include <GL/glew.h>

#include <algorithm>
#include <utility>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/gl_text.h"
#include "kesh/gl/texture.h"

namespace kesh::kglui {

colour4d g_kglui_background_colour_1 = kglui_background_colour_1;
colour4d g_kglui_background_colour_2 = kglui_background_colour_2;

// Macros for rectangle textures, whose coordinates count texels instead of running from 0 to 1.
// KESH_USE_TEXTURE_2D is set to 0 and not left out, because the body tests it with #if.
const std::string& kglui_program_rect_prefix() {
    static const std::string text =
        "#define KESH_USE_TEXTURE_2D 0\n"
        "#define samplerZAMO sampler2DRect\n"
        "#define texZAMO texture\n";
    return text;
}

const std::string& kglui_program_2d_prefix() {
    static const std::string text =
        "#define KESH_USE_TEXTURE_2D 1\n"
        "#define samplerZAMO sampler2D\n"
        "#define texZAMO texture\n";
    return text;
}

// Kernel loops are bounded so that a wild footprint cannot stall the GPU.
const std::string& kglui_program_body() {
    // The branches compare against half-way values, so a whole number sent as a float lands
    // clearly in one of them: colorize 6 passes the 5.5 test, tex_kernel.z 1 picks the weighted
    // average and 2 the maximum. A kernel 2.5 wide weighs its columns 1, 1 and 0.5. In the
    // distance-field branch an edge half-width w of 0.1 and a distance of 0.45 give (0.45 - 0.4) /
    // 0.2 = 0.25 coverage.
    static const std::string text = R"GLSL(
struct vertex_to_fragment {
    vec4 position;
    vec2 tex_coord_0;
    vec4 color;
};

struct fragment_output {
    vec4 color;
};

// Callers know the sampler as "texture"; as a GLSL name it would hide the
// texture() lookup functions.
#pragma parameter_name kglui_texture texture
uniform samplerZAMO kglui_texture;
uniform float colorize;
uniform float global_brightness;
uniform float color_brightness;
uniform float intensity;
uniform float ignore_global_brightness;
uniform float sdf_filter_size;
uniform float sdf_premultiplied;
uniform vec3 tex_kernel;

const int max_kernel_steps = 64;

// Size of one texel in texture coordinates.
vec2 texel_step() {
#if KESH_USE_TEXTURE_2D
    return vec2(1.0) / vec2(textureSize(kglui_texture, 0));
#else
    return vec2(1.0);
#endif
}

float texture_width() {
#if KESH_USE_TEXTURE_2D
    return float(textureSize(kglui_texture, 0).x);
#else
    return float(textureSize(kglui_texture).x);
#endif
}

vec4 filtered_texel(vec2 coord) {
    if (tex_kernel.z > 1.5) {
        vec2 step_size = texel_step();
        vec4 result = vec4(0.0);
        for (int y = 0; y < max_kernel_steps && float(y) < tex_kernel.y; ++y)
            for (int x = 0; x < max_kernel_steps && float(x) < tex_kernel.x; ++x)
                result = max(result, texZAMO(kglui_texture, coord + vec2(float(x), float(y)) * step_size));
        return result;
    }
    if (tex_kernel.z > 0.5) {
        vec2 step_size = texel_step();
        vec4 sum = vec4(0.0);
        float weight_sum = 0.0;
        for (int y = 0; y < max_kernel_steps && float(y) < tex_kernel.y; ++y) {
            float wy = clamp(tex_kernel.y - float(y), 0.0, 1.0);
            for (int x = 0; x < max_kernel_steps && float(x) < tex_kernel.x; ++x) {
                float w = clamp(tex_kernel.x - float(x), 0.0, 1.0) * wy;
                sum += w * texZAMO(kglui_texture, coord + vec2(float(x), float(y)) * step_size);
                weight_sum += w;
            }
        }
        if (weight_sum > 0.0)
            return sum / weight_sum;
        return texZAMO(kglui_texture, coord);
    }
    return texZAMO(kglui_texture, coord);
}

fragment_output kglui_fp(vertex_to_fragment IN) {
    fragment_output OUT;
    vec4 t = filtered_texel(IN.tex_coord_0);
    vec4 c = IN.color;
    vec4 result;
    if (colorize > 5.5) {
        float w = fwidth(IN.tex_coord_0.x) * sdf_filter_size;
#if !KESH_USE_TEXTURE_2D
        w /= texture_width();
#endif
        float d = t.a;
        float f;
        if (w > 0.0)
            f = clamp((d - (0.5 - w)) / (2.0 * w), 0.0, 1.0);
        else
            f = d > 0.5 ? 1.0 : (d < 0.5 ? 0.0 : 0.5);
        float alpha = c.a * f;
        result = vec4(sdf_premultiplied > 0.0 ? c.rgb * alpha : c.rgb, alpha);
    } else if (colorize > 4.5) {
        result = vec4(c.rgb, t.a * c.a);
    } else if (colorize > 3.5) {
        result = c;
    } else if (colorize > 2.5) {
        result = vec4(c.rgb * color_brightness, c.a);
    } else if (colorize > 1.5) {
        result = vec4(t.rgb * c.rgb * color_brightness, t.a * c.a);
    } else if (colorize > 0.5) {
        const float threshold = 0.85;
        const float fade = 0.5;
        float p = (t.r + t.g + t.b) * 0.333;
        vec3 tinted = t.rgb * c.rgb * color_brightness;
        vec3 rgb;
        if (p >= threshold)
            rgb = t.rgb;
        else if (p > fade)
            rgb = mix(tinted, t.rgb, (p - fade) / (threshold - fade));
        else
            rgb = tinted;
        result = vec4(rgb, t.a * c.a);
    } else {
        result = vec4(t.rgb, t.a * c.a);
    }
    if (ignore_global_brightness < 0.5)
        result.rgb *= global_brightness;
    result.rgb *= intensity;
    OUT.color = result;
    return OUT;
}

void main() {
    vertex_to_fragment IN;
    IN.position = gl_FragCoord;
    IN.tex_coord_0 = gl_TexCoord[0].st;
    IN.color = gl_Color;
    gl_FragColor = kglui_fp(IN).color;
#ifdef KESH_CLIP_TO_COORDINATES
    // Pieces drawn together, each with its own clip: the scissor test's
    // pixels (centres inside the rectangle) and no others.
    vec4 r = gl_TexCoord[1];
    if (gl_FragCoord.x < r.x || gl_FragCoord.y < r.y || gl_FragCoord.x >= r.z || gl_FragCoord.y >= r.w)
        discard;
#endif
}
)GLSL";
    return text;
}

// Goes between a prefix and the body. It compiles in the discard at the end of main, which reads
// the clip rectangle from gl_TexCoord[1] as left, bottom, right and top in window pixels, the
// right and top edges excluded.
const std::string& kglui_program_clip_define() {
    static const std::string text = "#define KESH_CLIP_TO_COORDINATES 1\n";
    return text;
}

// The installed hooks capture this object, so they must be gone before it is; otherwise text
// drawing would call into freed memory.
kglui_draw_state::~kglui_draw_state() {
    if (text_hooks_installed_) gl::clear_text_program_hooks(this);
}

// The first hook returns the mode it replaced as an int, and the second takes that int to bring
// the mode back. The last element names the owner, the same pointer the destructor passes when it
// clears the hooks.
void kglui_draw_state::install_text_hooks() {
    gl::set_text_program_hooks({[this] {
                                    // Read before the switch, since set_program_mode overwrites
                                    // program_mode_.
                                    const program_mode::mode saved = program_mode_;
                                    set_program_mode(program_mode::distance_field);
                                    return static_cast<int>(saved);
                                },
                                [this](int saved) { set_program_mode(static_cast<program_mode::mode>(saved)); },
                                this});
    text_hooks_installed_ = true;
}

void kglui_draw_state::load_programs() {
    // The 2D program alone stands for the whole set: while it is not loaded, another call loads
    // all four again.
    if (program_2d_.is_loaded()) return;
    rectangle_program_.load_program(kglui_program_rect_prefix() + kglui_program_body(), kglui_program_entry);
    program_2d_.load_program(kglui_program_2d_prefix() + kglui_program_body(), kglui_program_entry);
    clipping_rectangle_program_.load_program(
        kglui_program_rect_prefix() + kglui_program_clip_define() + kglui_program_body(), kglui_program_entry);
    clipping_program_2d_.load_program(kglui_program_2d_prefix() + kglui_program_clip_define() + kglui_program_body(),
                                      kglui_program_entry);
    // An opacity below 1 does not darken through the brightness: 0.4 gives 1.0, while 1.5 gives
    // 1.5.
    const float global_brightness = std::max(global_opacity, 1.0f);
    for (fragment_program* program : {&rectangle_program_, &program_2d_}) {
        if (!program->is_loaded()) continue;
        program->set_parameter(kglui_param_global_brightness, global_brightness);
        program->set_parameter(kglui_param_color_brightness, colour_brightness);
    }
    // A third component of 0 makes filtered_texel take one plain lookup.
    if (program_2d_.is_loaded()) program_2d_.set_parameter(kglui_param_tex_kernel, 0.0f, 0.0f, 0.0f);
    // Gives set_colour a target before any program has been selected. Nothing is bound here, and
    // program_mode_ is left as it was.
    current_program_ = &rectangle_program_;
}

// The opacity is stored as given, so a value set before loading is picked up by load_programs;
// programs already loaded get the new brightness at once.
void kglui_draw_state::set_global_opacity(float opacity) {
    global_opacity = opacity;
    const float global_brightness = std::max(global_opacity, 1.0f);
    for (fragment_program* program : {&rectangle_program_, &program_2d_})
        if (program->is_loaded()) program->set_parameter(kglui_param_global_brightness, global_brightness);
}

// Calls do not nest: a second one changes nothing, and a single send_deferred ends the deferral.
void kglui_draw_state::defer_gl() {
    if (deferred_) return;
    deferred_ = true;
    rectangle_program_.hold_values();
    program_2d_.hold_values();
}

void kglui_draw_state::send_deferred() {
    if (!deferred_) return;
    // Cleared first, because use_program and apply_colour below would otherwise record their work
    // again instead of doing it.
    deferred_ = false;
    rectangle_program_.send_held_values();
    program_2d_.send_held_values();
    // Requests made meanwhile collapse into the last one: selecting the rectangle program and then
    // the 2D one binds just the 2D one.
    if (program_pending_) {
        program_pending_ = false;
        use_program(pending_program_);
    }
    if (colour_pending_) {
        colour_pending_ = false;
        apply_colour(applied_colour_[0], applied_colour_[1], applied_colour_[2], applied_colour_[3]);
    }
}

void kglui_draw_state::use_program(fragment_program* program) {
    if (deferred_) {
        // Null is a valid request, meaning no program, so a separate flag says whether anything is
        // waiting.
        program_pending_ = true;
        pending_program_ = program;
        return;
    }
    // Disabling goes through program_2d_ even when the rectangle program is the bound one, as
    // unbind_program relies on.
    if (program != nullptr) program->bind();
    else program_2d_.disable();  // no program at all
}

// Turns shading off only when program_mode_ says one of the programs is in use, then resets the
// mode and the current program. The distance-field mode runs on program_2d_, so both of those
// modes test that program.
void kglui_draw_state::unbind_program() {
    if (program_mode_ == program_mode::rectangle && rectangle_program_.is_loaded()) use_program(nullptr);
    if ((program_mode_ == program_mode::texture_2d || program_mode_ == program_mode::distance_field)
           && program_2d_.is_loaded())
        use_program(nullptr);
    program_mode_ = program_mode::none;
    current_program_ = nullptr;
}

// Leaves the old mode before entering the new one. When the program wanted is not loaded, the mode
// therefore ends as none, with no current program.
void kglui_draw_state::set_program_mode(program_mode::mode mode) {
    if (mode != program_mode_) unbind_program();
    switch (mode) {
        case program_mode::none:
            // Needed even when the mode was none already: unbind_program is skipped then, and
            // load_programs may have left the rectangle program as current.
            current_program_ = nullptr;
            break;
        case program_mode::rectangle:
            if (rectangle_program_.is_loaded()) {
                use_program(&rectangle_program_);
                program_mode_ = program_mode::rectangle;
                current_program_ = &rectangle_program_;
            }
            break;
        case program_mode::texture_2d:
            if (program_2d_.is_loaded()) {
                use_program(&program_2d_);
                program_mode_ = program_mode::texture_2d;
                current_program_ = &program_2d_;
            }
            break;
        case program_mode::distance_field:
            if (program_2d_.is_loaded()) {
                // 6 selects the shader's distance-field branch. The parameters are sent on each
                // entry, so changes to sdf_filter_size and sdf_premultiplied take effect the next
                // time this mode is set.
                program_2d_.set_parameter(kglui_param_colorize, 6.0f);
                program_2d_.set_parameter(kglui_param_sdf_filter_size, sdf_filter_size);
                program_2d_.set_parameter(kglui_param_sdf_premultiplied, sdf_premultiplied ? 1.0f : 0.0f);
                use_program(&program_2d_);
                program_mode_ = program_mode::distance_field;
                current_program_ = &program_2d_;
            }
            break;
        default:
            break;
    }
}

// Picks the program by the kind of texture to be drawn; without a texture, the second argument
// does not matter. Distance-field mode is left for texture_2d here, although both use the same
// program, because the mode differs.
void kglui_draw_state::select_program_for(bool has_texture, bool rectangle) {
    if (!has_texture) {
        if (program_mode_ != program_mode::none) unbind_program();
        current_program_ = nullptr;
        return;
    }
    if (rectangle) {
        if (program_mode_ != program_mode::rectangle) unbind_program();
        if (rectangle_program_.is_loaded()) {
            use_program(&rectangle_program_);
            program_mode_ = program_mode::rectangle;
            current_program_ = &rectangle_program_;
        }
        return;
    }
    if (program_mode_ != program_mode::texture_2d) unbind_program();
    if (program_2d_.is_loaded()) {
        use_program(&program_2d_);
        program_mode_ = program_mode::texture_2d;
        current_program_ = &program_2d_;
    }
}

void kglui_draw_state::select_program(const gl::texture* tex) {
    if (tex == nullptr) {
        select_program_for(false, false);
        return;
    }
    select_program_for(true, tex->is_rectangle());
}

void kglui_draw_state::apply_colour(float r, float g, float b, float a) {
    // Stored before the deferral test, since send_deferred applies the colour from here.
    applied_colour_ = {r, g, b, a};
    if (deferred_) {
        colour_pending_ = true;
        return;
    }
    // When set, this callback replaces the engine's own colour call.
    if (set_gl_colour)
        set_gl_colour(r, g, b, a);
    else
        gl::engine::instance().set_color(r, g, b, a);
}

// The numeric value of the draw mode is what the shader's colorize thresholds compare, so
// renumbering draw_mode would change which branch runs.
void kglui_draw_state::set_colour_parameters(fragment_program& program, draw_mode::mode colorize, float brightness,
                                             bool ignore_global_brightness) {
    program.set_parameter(kglui_param_colorize, static_cast<float>(colorize));
    program.set_parameter(kglui_param_intensity, brightness);
    program.set_parameter(kglui_param_ignore_global_brightness, ignore_global_brightness ? 1.0f : 0.0f);
}

// Unlike set_colour, this writes to both plain programs, so the parameters hold whichever is
// selected afterwards. Brightness goes into the colour and into the intensity parameter: with a
// plain colour of 0.8, a brightness of 0.5 and a global brightness of 1, the shader puts out 0.8 *
// 0.5 * 0.5 = 0.2.
void kglui_draw_state::set_draw_colour(draw_mode::mode colorize, float alpha, float brightness,
                                       bool ignore_global_brightness) {
    apply_colour(static_cast<float>(brightness * draw_colour[0]), static_cast<float>(brightness * draw_colour[1]),
                 static_cast<float>(brightness * draw_colour[2]), static_cast<float>(alpha * draw_colour[3]));
    for (fragment_program* program : {&rectangle_program_, &program_2d_})
        if (program->is_loaded()) set_colour_parameters(*program, colorize, brightness, ignore_global_brightness);
}

void kglui_draw_state::set_colour(const colour4d& colour, draw_mode::mode colorize, float alpha, float brightness,
                                  bool ignore_global_brightness) {
    apply_colour(static_cast<float>(brightness * colour[0]), static_cast<float>(brightness * colour[1]),
                 static_cast<float>(brightness * colour[2]), static_cast<float>(alpha * colour[3]));
    // With no current program the fixed colour still applies, but no parameter is written.
    if (current_program_ != nullptr && current_program_->is_loaded())
        set_colour_parameters(*current_program_, colorize, brightness, ignore_global_brightness);
}

// A second call replaces the waiting callback without running it.
void kglui_draw_state::start_menu_mode(std::function<void()> show_open_menu) {
    menu_mode_ = true;
    show_open_menu_ = std::move(show_open_menu);
}

void kglui_draw_state::end_menu_mode() {
    menu_mode_ = false;
    if (show_open_menu_) {
        // Moved out and cleared before the call, so that a callback which starts menu mode again
        // can store a new one without it being wiped afterwards. The explicit null is needed
        // because a moved-from std::function has no specified state.
        auto show = std::move(show_open_menu_);
        show_open_menu_ = nullptr;
        show();
    }
}

}  // namespace kesh::kglui
