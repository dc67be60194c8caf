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
// moved on); `whole_frame` draws the whole window. Answers the damage of the
// first frame.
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
        if (!parts) {
            whole_frame();
        } else {
            gl::scissor_state& scissor = gl::scissor_state::instance();
            for (const window_rect& r : *parts) {
                scissor.set_bound(gl::scissor_state::rect{r[0], window_height - r[3], r[2] - r[0], r[3] - r[1]});
                ui.set_draw_region(r);
                test::clear_to_black();
                ui.draw();
                scissor.clear_bound();
                ui.set_draw_region(std::nullopt);
            }
            glFinish();
        }
        ui.end_frame();
        now += step;
    }
    return first;
}

}  // namespace kesh::kglui
