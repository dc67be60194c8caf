// The interface's skin, frame drawing, text and screenshots.
// Placeholder bodies until the drawing is built.

#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace kesh::kglui {

std::shared_ptr<skin> kglui_interface::make_skin() {
    return {};
}

void kglui_interface::set_skin(const std::string&) {}

bool kglui_interface::get_skin_texture(gl::texture*& out, int, int, int) {
    out = nullptr;
    return false;
}

void kglui_interface::set_projection(int, int, bool) {}

void kglui_interface::draw() {}

void kglui_interface::draw_text(cached_text&, int, int, const std::string&, float, const font_key&, bool) {}

void kglui_interface::save_screenshots(bool) {}

}  // namespace kesh::kglui
