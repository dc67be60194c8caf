#include "kesh/gl/ui/kglui/kglui_draw.h"

#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

void draw_item_vertex_ranges(const item& owner, const gl::gl_vertex_array<gl::vertex_v2f>& array, int part) {
    gl::draw_vertex_ranges(array, owner.get_draw_ranges(part));
}

void draw_item_vertex_ranges_t2f(const item& owner, const gl::gl_vertex_array<gl::vertex_t2f_v2f>& array,
                                 int part) {
    gl::draw_vertex_ranges(array, owner.get_draw_ranges(part));
}

void draw_item_vertex_ranges_c4f(const item& owner, const gl::gl_vertex_array<gl::vertex_c4f_v2f>& array,
                                 int part) {
    gl::draw_vertex_ranges(array, owner.get_draw_ranges(part));
}

std::string screenshot_file_name(const std::string& path_prefix, const std::string& label) {
    std::string name = label;
    for (char& c : name)
        if (c == '/' || c == ' ') c = '_';
    return path_prefix + "_" + name + ".png";
}

}  // namespace kesh::kglui
