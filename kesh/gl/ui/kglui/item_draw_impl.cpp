// Drawing an item: the one-time set-up, the geometry, the item's own drawing
// and the frame stamp.

#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace kesh::kglui {

void item::draw(const vector2i& position, float opacity) {
    const kglui_interface* ui = kglui_interface::instance_if_exists();
    // A frame that redraws only a region of the window skips what lies
    // outside it.
    if (ui != nullptr && ui->outside_draw_region(*this)) return;
    if (!initialised_) {
        initialised_ = true;
        init_draw();
    }
    if (geometry_dirty_) {
        update_geometry(position, opacity);
        if (static_geometry_) geometry_dirty_ = false;
    }
    on_draw(position, opacity);
    if (ui != nullptr) frame_stamp_ = ui->frame_number();
}

}  // namespace kesh::kglui
