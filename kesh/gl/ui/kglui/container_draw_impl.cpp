// Drawing a container and its screenshots. Placeholder bodies until the
// container drawing is built.

#include "kesh/gl/ui/kglui/container.h"

namespace kesh::kglui {

void container::on_draw(const vector2i&, float) {}

void container::container_draw(const vector2i&, float) {}

void container::draw_items(const vector2i&, float) {}

void container::draw_frame_picture(int, int, bool, int, const vector2i&, float) {}

void container::draw_and_cache(const vector2i&, float) {}

void container::save_screenshot(const std::string&) {}

}  // namespace kesh::kglui
