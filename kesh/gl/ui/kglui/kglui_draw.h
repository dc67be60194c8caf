#pragma once

// Drawing helpers of the toolkit that sit beside the item and container
// classes: the item-range drawers, the rounded container background and the
// screenshot file names.

#include <array>
#include <string>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/ui/kglui/kglui_program.h"
#include "kesh/math/vector.h"

namespace kesh::kglui {

class item;
class container;
class kglui_interface;

// Draws the item's draw ranges of one geometry part from the given array:
// ranges whose first vertex is -1 or whose count is 0 are skipped, and so are
// ranges past the end of the array; the others are drawn as
// gl_vertex_array::draw_arrays draws them. The item holds no vertex array of
// its own: each widget passes the array its geometry lives in.
void draw_item_vertex_ranges(const item& owner, const gl::gl_vertex_array<gl::vertex_v2f>& array, int part);
void draw_item_vertex_ranges_t2f(const item& owner, const gl::gl_vertex_array<gl::vertex_t2f_v2f>& array,
                                 int part);
void draw_item_vertex_ranges_c4f(const item& owner, const gl::gl_vertex_array<gl::vertex_c4f_v2f>& array,
                                 int part);

// Text collected while a container draws many labels (the cells of a table),
// drawn when the container is done: one draw call per font atlas and program
// state, with the scissor rectangle the container set for its children,
// instead of one draw call and one scissor rectangle per label.
//
// A label hands over the clip of its text (begin_clip) instead of setting it
// as its scissor rectangle. A distance-field text whose quads lie inside that
// clip and inside the container's rectangle is collected; any other text is
// drawn at once inside the label's clip. Texts drawn later (or earlier) than
// they would be cover the same pixels: each stays inside its own label, whose
// neighbours never overlap it, and the state each leaves behind (colour,
// program parameters, bindings) is what drawing it would leave. Whatever may
// draw over a label of the container (a label being edited) draws what was
// collected first (flush).
class text_batch {
public:
    // Off: every text is drawn at once, and every container sets its clip
    // even when its children lie inside it (the same pixels, more calls).
    void set_enabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

    // Nested; the outermost open records the scissor rectangle in effect and
    // the outermost close draws what was collected.
    void open();
    void close(kglui_draw_state& state);
    bool is_open() const { return depth_ > 0 && enabled_; }

    // The clip of the texts a label draws next, window pixels with the origin
    // at the bottom left (empty when x1 <= x0 or y1 <= y0: no clip of its
    // own). end_clip says whether the clip became the scissor rectangle (the
    // label puts the previous one back then).
    void begin_clip(int x0, int y0, int x1, int y1);
    bool end_clip();

    // Collects a prepared text drawn at (x, y) in `colour` whose quads cover
    // `window_box` (x0, y0, x1, y1 as for begin_clip); false when it has to be
    // drawn at once (the caller draws it; the label's clip is in effect).
    bool add(kglui_draw_state& state, const cached_text& text, float x, float y, const std::array<float, 4>& colour,
             const std::array<int, 4>& window_box);
    // Before a text is drawn at once: the label's clip, if it handed one over.
    void prepare_immediate();
    // Draws what was collected.
    void flush(kglui_draw_state& state);

private:
    struct group {
        unsigned atlas = 0;
        std::vector<std::array<float, 3>> parameters;  // the 2D program's, as the text left them
        std::vector<gl::vertex_c4f_t2f_v2f> vertices;
    };
    void apply_clip();

    bool enabled_ = true;
    int depth_ = 0;
    gl::scissor_state::rect scissor_;
    bool scissor_enabled_ = false;
    bool clip_pending_ = false;
    bool clip_applied_ = false;
    std::array<int, 4> clip_{0, 0, 0, 0};
    std::vector<group> groups_;
    std::size_t used_ = 0;  // groups_ in use (the others keep their storage)
};

// A filled rectangle over the container's size at the position, with
// rounded corners of radius truncate(width × 0.15): the cross of the two
// inner rectangles goes through the stencil buffer, the corners are quarter
// discs. The GL current colour is kept.
void draw_clip_stencil(const container& box, const math::vector2i& position, const colour4d& colour);

// A toolkit point in window pixels: through the interface's ui_to_window
// for a zoomed item, else with the UI scale and the centring offset only (as
// the container clips its children).
math::vector2i item_point_to_window(const kglui_interface& ui, const math::vector2i& point, bool zoomed);

// The picture file of a container: prefix + "_" + label with every "/" and
// every blank replaced by "_" + ".png".
std::string screenshot_file_name(const std::string& path_prefix, const std::string& label);

// The folder the screenshots go to (in the working directory).
inline constexpr const char* screenshot_folder = "screenshots";

}  // namespace kesh::kglui
