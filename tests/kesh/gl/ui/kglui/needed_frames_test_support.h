#pragma once

// The frames the toolkit asks for, drawn as the program draws them: only the
// rectangles around what changed when it may (on what the window showed
// before), else the whole window.

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "support/gl_pixels.h"

namespace kesh::kglui {

// At most four frames, from `now` on, `step` milliseconds apart (`now` is
// moved on); `whole_frame` draws the whole window. A frame whose drawing
// moved items (end_frame) draws what it names as well, as the program does.
// Answers the damage of the first frame.
inline std::optional<std::vector<window_rect>> draw_needed_frames(kglui_interface& ui, std::int64_t& now,
                                                                  std::int64_t step, int window_height,
                                                                  const std::function<void()>& whole_frame) {
    std::optional<std::vector<window_rect>> first;
    bool any = false;
    for (int n = 0; n < 4 && ui.frame_needed(now); ++n) {
        ui.begin_frame();
        const std::optional<std::vector<window_rect>> parts = ui.frame_damage();
        if (!any) first = parts;
        any = true;
        const auto draw_parts = [&](const std::vector<window_rect>& rects) {
            gl::scissor_state& scissor = gl::scissor_state::instance();
            for (const window_rect& r : rects) {
                scissor.set_bound(gl::scissor_state::rect{r[0], window_height - r[3], r[2] - r[0], r[3] - r[1]});
                ui.set_draw_region(r);
                // As the program: a region the drawing paints opaque is not cleared.
                if (!ui.paints_opaque(r)) test::clear_to_black();
                ui.draw();
                scissor.clear_bound();
                ui.set_draw_region(std::nullopt);
            }
        };
        if (!parts) {
            whole_frame();
        } else {
            draw_parts(*parts);
        }
        bool moved = ui.end_frame();
        for (int again = 0; moved && parts; ++again) {
            // The drawing moved items (a layout) outside the rectangles:
            // they are drawn too; a layout that does not settle draws
            // everything.
            const std::optional<std::vector<window_rect>> more = ui.frame_damage();
            if (!more || again == 2) {
                whole_frame();
                ui.end_frame();
                break;
            }
            draw_parts(*more);
            moved = ui.end_frame();
        }
        glFinish();
        now += step;
    }
    return first;
}

}  // namespace kesh::kglui
