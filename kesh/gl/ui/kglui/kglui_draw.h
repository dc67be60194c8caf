#pragma once

// Drawing helpers of the toolkit that sit beside the item and container
// classes: the item-range drawers, draw_batch (which collects what a
// container's children draw and draws it in few calls), the rounded container
// background, toolkit points in window pixels, and the screenshot file names
// and folder.

#include <algorithm>
#include <array>
#include <cstdint>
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

// What the children of a container draw (the cells of a table: row and cell
// backgrounds, icons, label panels and signs, texts), collected while they
// draw and drawn when the container is done, in one draw call per texture and
// program state instead of one or two per piece, and without a scissor
// rectangle per cell.
//
// Every piece keeps the clip it would have been drawn with (the scissor
// rectangle in effect, or the label's clip for a text) and is drawn through
// the toolkit's program, which drops the fragments outside it: the pixels the
// scissor test would keep. Pieces are drawn in the order they came wherever
// they overlap: a piece joins the first group of its state that comes after
// every group holding a piece it overlaps (window pixels it may touch, within
// its clip), else a new group at the end; groups are drawn in order. Whatever
// is drawn at once meanwhile (a piece the batch does not take, a label being
// edited, another widget) draws what was collected first: the batch installs
// the GL layer's before-draw hook while it holds anything. The state each
// piece leaves behind (colour, program parameters) is what drawing it would
// leave, apart from texture bindings.
class draw_batch {
public:
    // Off: everything is drawn at once, and every container sets its clip
    // even when its children lie inside it (the same pixels, more calls).
    void set_enabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

    // Nested; the outermost close draws what was collected.
    void open();
    void close(kglui_draw_state& state);
    bool is_open() const { return depth_ > 0 && enabled_; }

    // The clip of the texts a label draws next, window pixels with the origin
    // at the bottom left (empty when x1 <= x0 or y1 <= y0: no clip of its
    // own). end_clip says whether the clip became the scissor rectangle (the
    // label puts the previous one back then).
    void begin_clip(int x0, int y0, int x1, int y1);
    bool end_clip();

    // Whether the batch collects the text now; else the caller draws it at
    // once after prepare_immediate (the label's clip is then in effect).
    bool takes(kglui_draw_state& state, const cached_text& text);
    // Collects a prepared text that takes() answered yes for, with nothing
    // drawn since, drawn at (x, y) in `colour` whose quads cover `window_box`
    // (x0, y0, x1, y1 as for begin_clip).
    void add(kglui_draw_state& state, const cached_text& text, float x, float y, const std::array<float, 4>& colour,
             const std::array<int, 4>& window_box);
    // Collects a quad (four corners in triangle-strip order, with colours and
    // texture coordinates) drawn by the program of the current mode as its
    // parameters stand, with the picture bound (null: none; the parameters
    // then draw colour only), inside the scissor rectangle in effect; it may
    // touch the window pixels of `window_box`. False when it has to be drawn
    // at once (the caller draws it). `to_window` maps toolkit points to
    // window pixels: (x + [0], [2] - (y + [1])) with the origin at the bottom
    // left. A rectangle of one colour that the program would draw as that
    // colour is drawn without the program, as a container's background is,
    // cut to its clip.
    bool add_quad(kglui_draw_state& state, const gl::texture* picture,
                  const std::array<gl::vertex_c4f_t2f_v2f, 4>& corners, const std::array<int, 4>& window_box,
                  const std::array<int, 3>& to_window);
    // add_quad for the rectangle from (x0, y0) to (x1, y1) (corners (x0, y0),
    // (x0, y1), (x1, y0), (x1, y1)) in the colour the state applied last,
    // without a picture: the same vertices, group and state.
    bool add_colour_rectangle(kglui_draw_state& state, const std::array<float, 4>& rectangle,
                              const std::array<int, 4>& window_box, const std::array<int, 3>& to_window);
    // Before a text is drawn at once: the label's clip, if it handed one over.
    void prepare_immediate();
    // Draws what was collected.
    void flush(kglui_draw_state& state);

private:
    using box = std::array<int, 4>;
    struct group {
        fragment_program* program = nullptr;  // null: plain colour without a program
        // How its quads make triangles: drawn the same way, a piece has the
        // pixels it has drawn at once.
        gl::quad_order order = gl::quad_order::glyph;
        GLenum target = 0;  // 0: no texture bound for it
        unsigned texture = 0;
        std::vector<std::array<float, 3>> parameters;  // the program's, as the piece left them
        std::uint64_t hash = 0;  // the program's values_hash() for them
        // The first vertex_count are the group's, four per quad; the storage
        // beyond is kept for the next frames (written over, never made anew).
        std::vector<gl::vertex_c4f_t2f_v2f_r4s> vertices;
        std::size_t vertex_count = 0;
        // Room for n more vertices at the end of the group's.
        gl::vertex_c4f_t2f_v2f_r4s* append(std::size_t n) {
            if (vertices.size() < vertex_count + n) vertices.resize(vertex_count + n);
            gl::vertex_c4f_t2f_v2f_r4s* at = vertices.data() + vertex_count;
            vertex_count += n;
            return at;
        }
    };
    void apply_clip();
    // The clip a piece drawn now gets (the label's for a text), as drawn.
    std::array<float, 4> current_clip(bool text) const;
    // The group a piece of that state covering `where` joins (made when
    // needed), or null when it draws nothing; records where it lies.
    group* place(fragment_program* program, gl::quad_order order, GLenum target, unsigned texture, const box& where,
                 const std::array<float, 4>& clip);
    // The batch holds pieces of this state: the before-draw hook goes in.
    void hold(kglui_draw_state& state);
    static void flush_before_drawing(void* batch);
    void draw_collected(bool restore_bindings);

    bool enabled_ = true;
    int depth_ = 0;
    kglui_draw_state* state_ = nullptr;  // of the pieces held
    bool clip_pending_ = false;
    bool clip_applied_ = false;
    std::array<int, 4> clip_{0, 0, 0, 0};
    std::vector<group> groups_;
    std::size_t used_ = 0;  // groups_ in use (the others keep their storage)
    // Where the pieces held lie, by bands of window rows, and within a band
    // by tiles of window columns (a piece across many tiles, as a row's
    // background, is kept once for the band). A list is a chain of entries,
    // newest first, in one array written in order and reset as a whole when
    // the pieces are drawn: adding a piece to a list writes an entry and the
    // list's head.
    struct entry {
        box where;
        int group = 0;
        int next = -1;  // the list's entry before it (-1: none)
    };
    struct list {
        int first = -1;  // the newest entry (-1: empty)
        int top = -1;    // the last group of its pieces (-1: none)
    };
    struct band {
        list wide;
        std::vector<list> tiles;
        int top = -1;  // the last group of its pieces (-1: none)
    };
    std::vector<entry> entries_;
    std::size_t entry_count_ = 0;  // entries_ in use (the others keep their storage)
    // The last piece placed and recorded (its window pixels within its clip
    // and its group; group -1: none since the batch was drawn). Every piece
    // it overlaps lies in its group or before, so a piece of the same state
    // inside it joins that group, and need not be recorded: whatever
    // overlaps it overlaps the last piece too.
    box last_where_{0, 0, 0, 0};
    int last_group_ = -1;
    std::vector<band> bands_;
    std::vector<int> used_bands_;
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
