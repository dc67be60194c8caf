#pragma once
// The toolkit's fragment program and its draw colours.
//
// Everything the toolkit draws goes through one program, compiled twice: for
// rectangle textures (texel coordinates) and for 2D textures (normalised
// coordinates). The float parameter `colorize` selects how the texture and the
// vertex colour combine (draw_mode).
//
// kglui_draw_state holds the two programs, the program mode (which of them is
// bound, and how: program_mode) and the colour setters. The toolkit interface
// owns one.

#include <array>
#include <functional>
#include <string>

#include "kesh/gl/cg/fragment_program.h"

namespace kesh::gl {
class texture;
}

namespace kesh::kglui {

using gl::fragment_program;

// Parameter ids of the toolkit program (declaration order, the sampler first).
enum kglui_program_parameter : int {
    kglui_param_texture = 0,
    kglui_param_colorize = 1,
    kglui_param_global_brightness = 2,
    kglui_param_color_brightness = 3,
    kglui_param_intensity = 4,
    kglui_param_ignore_global_brightness = 5,
    kglui_param_sdf_filter_size = 6,
    kglui_param_sdf_premultiplied = 7,
    kglui_param_tex_kernel = 8,
};

// Program source pieces: a prefix of three #define lines per variant and the
// common body.
const std::string& kglui_program_rect_prefix();
const std::string& kglui_program_2d_prefix();
const std::string& kglui_program_body();
// Prefix line of the variants that drop the fragments outside the window
// rectangle given as texture coordinates of unit 1 (x0, y0, x1, y1): pieces
// drawn together, each with its own clip.
const std::string& kglui_program_clip_define();
inline constexpr const char* kglui_program_entry = "kglui_fp";

// Toolkit background colours (menu entries and table rows alternate between
// them by the parity of their index).
using colour4d = std::array<double, 4>;
inline constexpr colour4d kglui_background_colour_1{0.1176, 0.1176, 0.1176, 1.0};
inline constexpr colour4d kglui_background_colour_2{0.1764, 0.1764, 0.1764, 1.0};
// The copies the widget classes read; set from the constants at start-up.
extern colour4d g_kglui_background_colour_1;
extern colour4d g_kglui_background_colour_2;

// How the program combines the filtered texture colour t and the vertex
// colour c: its `colorize` parameter, which the colour setters pass as a
// float. The numbers are the program's own.
namespace draw_mode {
enum mode : int {
    texture = 0,               // (t.rgb, t.a × c.a): the texture as it is
    tint_keeping_white = 1,    // the texture tinted by the colour, light texels kept white
    texture_times_colour = 2,  // (t.rgb × c.rgb × colour brightness, t.a × c.a)
    colour = 3,                // (c.rgb × colour brightness, c.a): no texture
    pure_colour = 4,           // (c.rgb, c.a)
    colour_texture_alpha = 5,  // (c.rgb, t.a × c.a): text and masks
    distance_field = 6,        // distance-field text
};
}  // namespace draw_mode

// Which program is bound: none, the rectangle program, the 2D program, or the
// 2D program set up for distance-field text (draw_mode::distance_field and its
// filter).
namespace program_mode {
enum mode : int {
    none = 0,
    rectangle = 1,
    texture_2d = 2,
    distance_field = 3,
};
}  // namespace program_mode

class kglui_draw_state {
public:
    kglui_draw_state() = default;
    ~kglui_draw_state();
    kglui_draw_state(const kglui_draw_state&) = delete;
    kglui_draw_state& operator=(const kglui_draw_state&) = delete;

    // Loads both programs once (a later call is skipped once the 2D program
    // is loaded) and sets their brightness parameters.
    void load_programs();

    // Stores the global opacity and sets global_brightness = max(opacity, 1)
    // on each loaded program (the interface does this when it draws).
    void set_global_opacity(float opacity);

    // Another number than a mode's unbinds and binds nothing.
    void set_program_mode(program_mode::mode mode);
    program_mode::mode program_mode() const { return program_mode_; }
    fragment_program* current_program() const { return current_program_; }

    // Binds the program that matches the texture (none: unbinds).
    void select_program(const gl::texture* tex);
    // The same choice made from what the texture is: none, rectangle or 2D.
    void select_program_for(bool has_texture, bool rectangle);
    void unbind_program();

    // GL colour = (brightness × draw colour rgb, alpha × draw colour alpha);
    // then colorize, intensity and ignore_global_brightness on each loaded
    // program (the rectangle program first).
    void set_draw_colour(draw_mode::mode colorize, float alpha, float brightness, bool ignore_global_brightness);
    // GL colour from the given colour; the three parameters on the current
    // program only.
    void set_colour(const colour4d& colour, draw_mode::mode colorize, float alpha, float brightness,
                    bool ignore_global_brightness);

    // Leaves the menu mode: the open menu shows itself again (closing its open
    // sub-menus) and is forgotten.
    void end_menu_mode();
    void start_menu_mode(std::function<void()> show_open_menu);
    bool menu_mode() const { return menu_mode_; }

    // Lets prepared text of the GL layer switch this state's program mode
    // (distance-field text is drawn in program_mode::distance_field); undone by
    // the destructor.
    void install_text_hooks();

    fragment_program& rectangle_program() { return rectangle_program_; }
    fragment_program& program_2d() { return program_2d_; }
    // The clipping variant of a program (same parameters).
    fragment_program& clipping_program(const fragment_program& program) {
        return &program == &rectangle_program_ ? clipping_rectangle_program_ : clipping_program_2d_;
    }

    // Settings the interface keeps.
    colour4d draw_colour{1.0, 1.0, 1.0, 1.0};
    float global_opacity = 1.0f;
    float colour_brightness = 1.0f;
    float sdf_filter_size = 22.0f;
    bool sdf_premultiplied = false;

    // The GL colour the last colour setter of this state gave.
    const std::array<float, 4>& applied_colour() const { return applied_colour_; }

    // Sets the GL colour; the drawing engine's set_color when unset.
    std::function<void(float, float, float, float)> set_gl_colour;

    // While deferred, the colour setters, the program modes and the two
    // programs' parameters are kept here (as every reader of this state
    // sees them) and not given to GL until send_deferred(), which gives GL
    // the last of each. For a drawer that collects pieces and draws them
    // later: whatever draws at once meanwhile has it sent first.
    void defer_gl();
    void send_deferred();
    bool deferred() const { return deferred_; }

private:
    void apply_colour(float r, float g, float b, float a);
    // The program binding GL gets (null: none), at once or when sent.
    void use_program(fragment_program* program);
    static void set_colour_parameters(fragment_program& program, draw_mode::mode colorize, float brightness,
                                      bool ignore_global_brightness);

    fragment_program rectangle_program_;
    fragment_program program_2d_;
    fragment_program clipping_rectangle_program_;
    fragment_program clipping_program_2d_;
    std::array<float, 4> applied_colour_{1.0f, 1.0f, 1.0f, 1.0f};
    program_mode::mode program_mode_ = program_mode::none;
    fragment_program* current_program_ = nullptr;
    bool menu_mode_ = false;
    bool text_hooks_installed_ = false;
    bool deferred_ = false;
    bool colour_pending_ = false;
    bool program_pending_ = false;
    fragment_program* pending_program_ = nullptr;
    std::function<void()> show_open_menu_;
};

}  // namespace kesh::kglui
