// The two-axis and time-code sliders on screen, read back from a real GL
// window: the crosshair with its gap around the point, the strips towards
// the outside hidden for a value outside the rectangle, and the time-code
// slider's fill with its text left out while the value editor is open.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "draw_test_support.h"
#include "kesh/font/font_manager.h"
#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/slider_ltc.h"

namespace kesh::kglui::draw_tests {
namespace {

bool near(const rgb& got, const rgb& want, int tolerance = 4) {
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    return true;
}

std::string text_of(const rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

#define EXPECT_PIXEL(x, y, want)                                                                 \
    do {                                                                                         \
        const rgb got_ = pixel(x, y);                                                            \
        EXPECT_TRUE(near(got_, want)) << "at " << (x) << "," << (y) << ": " << text_of(got_)     \
                                      << " wanted " << text_of(want);                            \
    } while (false)

// Colour mode 4 with a factor f gives the current colour f x colour, and the
// program multiplies it by f once more: f squared.
constexpr rgb black{0, 0, 0};
constexpr rgb box_white{10, 10, 10};  // white, 0.2 squared
// White, 0.6 squared, at alpha 0.4 over the box: 0.4 x 92 + 0.6 x 10.
constexpr rgb crosshair{43, 43, 43};
constexpr rgb ltc_inner{31, 31, 31};   // white, 0.35 squared
constexpr rgb ltc_fill{77, 77, 77};    // the draw colour (white), 0.55 squared

class slider_pixels : public gl_toolkit_test {
protected:
    // A 123 x 43 box at (30, 30): the point maps to x 31 + 120 fx and
    // y 31 + 40 (1 - fy).
    slider_2d* add_slider_2d(const vector2d& value) {
        box_ = add_box(20, 20, 200, 200);
        auto* s = new slider_2d("", 5, value, {-1.0, -1.0}, {1.0, 1.0});
        s->show_value_ = false;
        s->set_placement(placement_free);
        box_->add_item(s);
        s->set_position(10, 10);
        s->size_ = vector2i{123, 43};
        now_ += 1000;  // past the box's fade-in
        return s;
    }
    probe_container* box_ = nullptr;
};

TEST_F(slider_pixels, crosshair_crosses_the_point_with_a_gap) {
    add_slider_2d({0.0, 0.0});  // the point at (91, 51)
    frame();
    EXPECT_PIXEL(30, 40, black);          // the outer rectangle's edge
    EXPECT_PIXEL(60, 40, box_white);
    EXPECT_PIXEL(91, 36, crosshair);      // upper strip
    EXPECT_PIXEL(91, 65, crosshair);      // lower strip
    EXPECT_PIXEL(50, 51, crosshair);      // left strip
    EXPECT_PIXEL(130, 51, crosshair);     // right strip
    EXPECT_PIXEL(91, 51, box_white);      // the gap around the point
    EXPECT_PIXEL(89, 51, box_white);
    EXPECT_PIXEL(91, 49, box_white);
    EXPECT_PIXEL(95, 40, box_white);
}

TEST_F(slider_pixels, value_outside_the_rectangle_sits_on_the_edge_without_the_outer_strips) {
    add_slider_2d({3.0, -3.0});  // drawn at (151, 71), the bottom-right corner
    frame();
    EXPECT_PIXEL(151, 40, crosshair);   // upper strip, towards the inside
    EXPECT_PIXEL(100, 71, crosshair);   // left strip, towards the inside
    EXPECT_PIXEL(91, 51, box_white);    // nothing at the centre any more
    EXPECT_PIXEL(151, 30, black);       // the edge of the box
}

TEST_F(slider_pixels, time_code_fill_and_no_text_while_editing) {
    box_ = add_box(20, 20, 200, 200);
    auto* s = new slider_ltc("", 6, 150.0, 0.0, 300.0);
    s->set_placement(placement_free);
    box_->add_item(s);
    s->set_position(10, 10);  // at (30, 30), 120 x 20; the fill covers x 31..89
    s->edit_enable_ = true;   // as while the editor is open: no text
    now_ += 1000;             // past the box's fade-in
    frame();
    EXPECT_PIXEL(30, 40, black);
    for (int x : {35, 60, 70, 88}) EXPECT_PIXEL(x, 40, ltc_fill);
    for (int x : {91, 100, 145}) EXPECT_PIXEL(x, 40, ltc_inner);
    EXPECT_PIXEL(149, 40, black);

    // With the editor closed the time code is drawn over the middle.
    s->edit_enable_ = false;
    if (font_manager::instance().get_font(s->get_font()) == nullptr) GTEST_SKIP() << "no font";
    frame();
    int changed = 0;
    for (int y = 32; y < 48; ++y)
        for (int x = 60; x < 120; ++x) {
            const rgb c = pixel(x, y);
            if (!near(c, x < 90 ? ltc_fill : ltc_inner, 10)) ++changed;
        }
    EXPECT_GT(changed, 20);
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
