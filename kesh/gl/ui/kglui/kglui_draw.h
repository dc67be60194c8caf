#pragma once

// Drawing helpers of the toolkit that sit beside the item and container
// classes: the item-range drawers, the rounded container background and the
// screenshot file names.

#include <string>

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
