// Opaque covers: what a container and its children promise to paint over
// with opaque colours, so that a background beneath leaves it out.

#include <algorithm>
#include <vector>

#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/slider.h"

namespace kesh::kglui {

namespace {

long long area(const container::cover_rect& r) {
    return static_cast<long long>(std::max(r[2] - r[0], 0)) * std::max(r[3] - r[1], 0);
}

}  // namespace

bool container::opaque_cover(const vector2i&, float, cover_rect&) const {
    return false;
}

bool container::background_covers(const vector2i& position, float opacity, cover_rect& out) const {
    // What container::on_draw and container_draw do: a fade or a cached
    // picture, a title bar (its half-height edge), the stencil-rounded skin
    // and a translucent background would not cover.
    if (!visible_ || minimized_ || !draw_frame_ || bar_visible_ || skin_type_ == skin_type_rounded_corners ||
        static_geometry_)
        return false;
    if (opacity < 1.0f || opacity_ < 1.0f || size_.x() < 1 || size_.y() < 1) return false;
    const kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr || ui->background_opacity_ < 1.0f || ui->outside_draw_region(*this)) return false;
    if (!is_visible_on_screen()) return false;
    out = {position.x(), position.y(), position.x() + size_.x(), position.y() + size_.y()};
    return true;
}

bool container::children_cover(const vector2i& position, float opacity, const cover_rect& clip,
                               cover_rect& out) const {
    std::vector<cover_rect> covers;
    for (const item* child : items_) {
        if (child == nullptr || !child->visible_ || child->get_kind() != item_kind_container) continue;
        cover_rect r{};
        const vector2i at = position + child->position_ + child->display_offset_;
        const float child_opacity = child->enabled_flag_ ? opacity : opacity * 0.5f;
        if (static_cast<const container*>(child)->opaque_cover(at, child_opacity, r) && area(r) > 0) covers.push_back(r);
    }
    if (covers.empty()) return false;
    // Rectangles with the same left and right sides that meet or overlap
    // make one (a column of rows).
    std::sort(covers.begin(), covers.end(), [](const cover_rect& a, const cover_rect& b) {
        return a[0] != b[0] ? a[0] < b[0] : a[2] != b[2] ? a[2] < b[2] : a[1] < b[1];
    });
    bool found = false;
    const auto consider = [&](const cover_rect& r) {
        const cover_rect cut{std::max(r[0], clip[0]), std::max(r[1], clip[1]), std::min(r[2], clip[2]),
                             std::min(r[3], clip[3])};
        if (area(cut) > 0 && (!found || area(cut) > area(out))) {
            out = cut;
            found = true;
        }
    };
    cover_rect run = covers.front();
    for (std::size_t i = 1; i < covers.size(); ++i) {
        const cover_rect& r = covers[i];
        if (r[0] == run[0] && r[2] == run[2] && r[1] <= run[3]) {
            run[3] = std::max(run[3], r[3]);
        } else {
            consider(run);
            run = r;
        }
    }
    consider(run);
    return found;
}

container::cover_rect container::client_rect(const vector2i& position) const {
    const int d = std::min(margin_, 1);
    cover_rect r{position.x() + d, position.y() + get_bar_size().y() + d, position.x() + size_.x() - d,
                 position.y() + size_.y() - d};
    if (h_bar_shown_ && h_scroll_bar_) r[3] -= h_scroll_bar_->get_size().y() + 2;
    if (v_bar_shown_ && v_scroll_bar_) r[2] -= v_scroll_bar_->get_size().x() + 2;
    return r;
}

}  // namespace kesh::kglui
