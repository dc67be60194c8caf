// The panel drawn in a GL window: three devices whose camera and residual
// icons show green, yellow and red, the signal gauge's bar, a column
// separator dragged through the interface's mouse input, and the same
// pixels whether what the table's cells draw is collected or not.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kesh/gl/gl_impl.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "monitoring_panel_test_support.h"
#include "support/gl_pixels.h"

namespace kesh::panel_tests {
namespace {

class panel_pixels : public gl_panel_test {
protected:
    void SetUp() override {
        gl_panel_test::SetUp();
        if (IsSkipped()) return;
        trk::merrow_monitoring_interface_access::running(m()) = true;
        build();
        panel_->find_group()->set_position(0, 0);
    }
    void TearDown() override {
        if (monitoring_) trk::merrow_monitoring_interface_access::running(m()) = false;
        gl_panel_test::TearDown();
    }
    // The colour at the centre of a cell's icon.
    test::rgb icon_centre(int row, int column) {
        kglui::icon* i = cell(row, column)->icon_;
        const kglui::vector2i p = i->get_absolute_position();
        const kglui::vector2i s = i->get_size();
        return test::read_back_pixel(p.x() + s.x() / 2, p.y() + s.y() / 2, window_height);
    }
    void draw_settled() {
        for (int i = 0; i < 4; ++i) {
            ui_now_ += 400;
            frame();
        }
    }
};

enum class hue { green, yellow, red, other };

hue classify(const test::rgb& c) {
    const bool r = c[0] > 150, g = c[1] > 150, b = c[2] > 100;
    const bool r_low = c[0] < 80, g_low = c[1] < 80;
    if (g && r_low && !b) return hue::green;
    if (r && g && !b) return hue::yellow;
    if (r && g_low && !b) return hue::red;
    return hue::other;
}

TEST_F(panel_pixels, camera_and_residual_icons_are_green_yellow_and_red) {
    // Minimum 6 cameras, maximum residual 15 mm.
    m().update([&](auto& s) {
        s.camera_min_count_ = 6;
    });
    struct {
        int cameras;
        double residual;
        hue expected;
    } rows[] = {{8, 0.001, hue::green}, {4, 0.0075, hue::yellow}, {1, 0.03, hue::red}};
    int id = 1;
    for (const auto& r : rows) {
        add_device(id++, "Maple", [&r](auto& d) {
            d.camera_count.assign(r.cameras);
            d.residual.assign(r.residual);
        });
    }
    m().update([&](auto& s) {
        s.last_receive_cycle_ = now_ + 1000;
    });
    refresh();
    draw_settled();
    for (int r = 0; r < 3; ++r) {
        const test::rgb camera = icon_centre(r, 3);
        const test::rgb residual = icon_centre(r, 4);
        EXPECT_EQ(classify(camera), rows[r].expected)
            << "row " << r << " camera " << camera[0] << "," << camera[1] << "," << camera[2];
        EXPECT_EQ(classify(residual), rows[r].expected)
            << "row " << r << " residual " << residual[0] << "," << residual[1] << "," << residual[2];
    }
}

TEST_F(panel_pixels, the_signal_gauge_shows_its_bar) {
    add_device(1, "Maple", [](auto& d) { d.signal_strength.assign(1.0); });
    add_device(2, "Maple", [](auto& d) { d.signal_strength.assign(0.0); });
    m().update([&](auto& s) {
        s.last_receive_cycle_ = now_ + 1000;
    });
    refresh();
    draw_settled();
    // The gauge's middle rows: the full bar is green and blue, the empty one black
    // inside its blue frame.
    const test::rgb full = icon_centre(0, 5);
    const test::rgb empty = icon_centre(1, 5);
    EXPECT_GT(full[1], 150) << full[0] << "," << full[1] << "," << full[2];
    EXPECT_GT(full[2], 150);
    EXPECT_LT(full[0], 80);
    EXPECT_LT(std::max({empty[0], empty[1], empty[2]}), 60) << empty[0] << "," << empty[1] << "," << empty[2];
}

TEST_F(panel_pixels, narrowing_a_column_narrows_it_on_screen_and_in_the_store) {
    ui()->set_event_callback([this](const kglui::event& e) { panel_->on_action(e); });  // as the application does
    draw_settled();
    kglui::table* t = table();
    ASSERT_NE(t, nullptr);
    // "Moving Light Count": a title wider than the 120 the column starts at.
    const int position = 2;
    const auto stored = [&] {
        return std::next(layout().columns.begin(), position)->second.width;
    };
    ASSERT_FALSE(t->get_column_header(position).is_default());
    kglui::item* header = t->get_column_header(position).get();
    const int start = header->get_width();
    EXPECT_EQ(start, stored());
    const auto drag = [&](int dx) {
        const kglui::vector2i corner = header->get_absolute_position();
        const int y = corner.y() + header->get_height() / 2;
        const int right = corner.x() + header->get_width();
        ui()->on_mouse(right, y, kglui::mouse_button_left, kglui::mouse_pressed);
        ui()->on_mouse(right + dx, y, -1, -1);
        ui()->on_mouse(right + dx, y, kglui::mouse_button_left, kglui::mouse_released);
        refresh();
        draw_settled();
    };
    drag(-10);
    EXPECT_EQ(header->get_width(), start - 10);
    EXPECT_EQ(stored(), start - 10);
    drag(-10);
    EXPECT_EQ(header->get_width(), start - 20);
    EXPECT_EQ(stored(), start - 20);
    // Past the header's start: the store keeps its least width and the
    // header shows that width.
    drag(-1000);
    EXPECT_EQ(stored(), min_panel_column_width);
    EXPECT_EQ(header->get_width(), min_panel_column_width);
    drag(-1000);
    EXPECT_EQ(header->get_width(), min_panel_column_width);
    // Reset Column Width: 120 on screen and in the store.
    panel_->on_action(action(panel_id_reset_widths));
    refresh();
    draw_settled();
    EXPECT_EQ(header->get_width(), trk::default_column_width);
    EXPECT_EQ(stored(), trk::default_column_width);
}

TEST_F(panel_pixels, batched_and_direct_frames_are_the_same) {
    // Rows of every look: valid values, gauges of most levels, icons of
    // every colour, long labels cut at their cell, warning panels (too old)
    // and "N/A" (never seen), stale values ("-") and a selected row.
    for (int i = 0; i < 40; ++i) {
        add_device(100 + i,
                   i % 4 == 0 ? "A label much longer than its column " + std::to_string(i) : "Maple " + std::to_string(i),
                   [i](auto& d) {
                       d.camera_count.assign(i % 9);
                       d.residual.assign(0.0005 * (i % 40));
                       // Levels 1 to 7: the gauge cache outlives this test's GL context, and
                       // the gauge test above reads levels 0 and 8.
                       d.signal_strength.assign((1 + i % 7) / 8.0);
                       d.last_seen.assign(i % 5 == 0 ? 30000 : (i % 7 == 0 ? 2000 : 100 + i));
                   });
    }
    m().update([&](auto& s) {
        s.camera_min_count_ = 6;
        s.last_receive_cycle_ = now_ + 1000;
    });
    refresh();
    draw_settled();
    table()->get_selection()->select(kglui::vector2i{3, 0});

    const auto frame_with = [&](bool batched, std::uint64_t* draw_calls) {
        ui()->draw_batch().set_enabled(batched);
        const std::uint64_t before = gl::gl_draw_counters().draw_calls;
        frame();
        *draw_calls = gl::gl_draw_counters().draw_calls - before;
        return test::read_back_all(window_width, window_height);
    };
    // The looks a user brings about, one after the other.
    kglui::label* edited = nullptr;
    const auto row_point = [&](int row) {
        kglui::table_header_cell* c = cell(row, 2);
        const kglui::vector2i at = c->get_absolute_position();
        return kglui::vector2i{at.x() + c->get_size().x() / 2, at.y() + c->get_size().y() / 2};
    };
    struct step {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<step> steps = {
        {"a selected row", [] {}},
        {"more rows selected",
         [&] {
             table()->get_selection()->select(kglui::vector2i{6, 0});
             table()->get_selection()->select(kglui::vector2i{7, 0});
         }},
        {"the pointer over a row",
         [&] {
             const kglui::vector2i p = row_point(9);
             ui()->on_mouse_move(p.x(), p.y());
         }},
        {"a label being edited",
         [&] {
             edited = cell(2, 1)->label_;
             edited->set_editing(true);
         }},
    };
    for (const step& s : steps) {
        s.apply();
        std::uint64_t batched_calls = 0;
        std::uint64_t direct_calls = 0;
        ui_now_ += 50;
        const auto settle = [&] {
            if (edited != nullptr) edited->blink_counter_ = 10;  // the caret shows the same phase
        };
        settle();
        (void)frame_with(true, &batched_calls);  // what the step starts settles
        settle();
        const std::vector<unsigned char> batched = frame_with(true, &batched_calls);
        settle();
        const std::vector<unsigned char> direct = frame_with(false, &direct_calls);
        settle();
        std::uint64_t again_calls = 0;
        const std::vector<unsigned char> direct_again = frame_with(false, &again_calls);
        ASSERT_EQ(test::differing_bytes(direct_again, direct), 0) << s.what << ": the frame itself changes";
        EXPECT_EQ(test::differing_bytes(batched, direct), 0) << s.what;
        // The cells were collected: well over a hundred calls fewer.
        EXPECT_LT(batched_calls + 100, direct_calls) << s.what << ": " << batched_calls << " against " << direct_calls;
    }
    ui()->draw_batch().set_enabled(true);
}

TEST_F(panel_pixels, a_refresh_shows_in_its_first_frame_what_every_frame_after_shows) {
    // The program draws only when something changed, so the first frame after
    // a refresh stays on screen until the next change: it must hold the
    // pixels a second frame would draw. The ages of 40 devices move on in
    // rounds, as they do between refreshes, with the panel at other places
    // (texts drawn two ways could part by rounding at a glyph's edge).
    for (int i = 0; i < 40; ++i) add_device(100 + i, "Maple " + std::to_string(i));
    refresh();
    draw_settled();
    for (int round = 0; round < 24; ++round) {
        panel_->find_group()->set_position(round * 7 % 24, round % 3);
        draw_settled();
        m().update([&](auto& s) {
            for (int i = 0; i < 40; ++i) s.devices_[100 + i].last_seen.assign((i * 37 + round * 16) % 1000);
            s.last_receive_cycle_ = now_ + 1000;
        });
        refresh();
        ui_now_ += 16;
        frame();
        const std::vector<unsigned char> first = test::read_back_all(window_width, window_height);
        frame();
        const std::vector<unsigned char> second = test::read_back_all(window_width, window_height);
        ASSERT_EQ(test::differing_bytes(first, second), 0) << "round " << round;
    }
}

}  // namespace
}  // namespace kesh::panel_tests
