// A window written to text and read back into a new widget draws the same
// pictures in a GL window: the sliders' fills and tracks, the toggle's panel
// and the title bar, probed away from text and anti-aliased edges.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "draw_test_support.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"

namespace kesh::kglui::draw_tests {
namespace {

class state_pixels : public gl_toolkit_test {};

// The window of the test: a titled widget with two sliders and a toggle.
widget* make_window() {
    auto* w = new widget("Window", 300, true, true, false);
    w->set_scroll_policies(scroll_policy_never, scroll_policy_never);
    auto* h = new slider("", 301, 15.0, 0.0, 30.0);
    h->show_value_ = false;
    h->set_position(10, 30);
    w->add_item(h);
    auto* v = new slider("", 302, 20.0, 0.0, 30.0);
    v->show_value_ = false;
    v->vertical_ = true;
    v->set_position(150, 30);
    w->add_item(v);
    auto* t = new toggle("", 303, true);
    t->set_position(10, 80);
    t->set_size(60, 20);
    w->add_item(t);
    w->auto_resize_ = false;
    w->set_size(200, 180);
    w->set_position(20, 20);
    return w;
}

TEST_F(state_pixels, a_window_read_back_draws_the_same_pixels) {
    widget* original = make_window();
    ui()->add_top_container(original);
    frame();
    const std::vector<std::array<int, 2>> probes = {
        {25, 10},  {60, 10},  {150, 10},                // title bar
        {35, 57},  {60, 57},  {120, 57},  {140, 57},    // horizontal fill and track
        {177, 60}, {177, 120}, {177, 165},              // vertical fill and track
        {33, 110}, {85, 110},                           // toggle panel
        {100, 150}, {210, 190}, {230, 230},             // window background and outside
    };
    std::vector<rgb> before;
    for (const auto& p : probes) before.push_back(pixel(p[0], p[1]));

    std::ostringstream out;
    original->write_state(out);
    ui()->remove_top_container(original, true);

    auto* copy = new widget("", invalid_id, true, false, false);
    std::istringstream in(out.str());
    copy->read_state(in);
    ASSERT_FALSE(in.fail());
    ASSERT_EQ(copy->items_.size(), 3u);
    ui()->add_top_container(copy);
    frame();
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const rgb got = pixel(probes[i][0], probes[i][1]);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(got[c] - before[i][c]), 2)
                << "at " << probes[i][0] << "," << probes[i][1] << " channel " << c;
    }
    // The probes do see the widgets: fill and track differ.
    EXPECT_NE(before[3], before[6]);
    EXPECT_NE(before[7], before[9]);
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
