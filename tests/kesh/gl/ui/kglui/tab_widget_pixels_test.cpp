// The tab widget in a GL window: the current page's content and its tab
// drawn, the other pages not, and one screenshot per page.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "draw_test_support.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/skin_art.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/picture.h"

namespace kesh::kglui::draw_tests {
namespace {

namespace fs = std::filesystem;

// Draws a two-page tab widget into a GL window and reads pixels back to tell which page and which
// tab is shown. The fixture makes the tab widget a top container and gives its pages a red and a
// blue swatch, so one sampled colour names the page. The tests change the widget, call frame() and
// sample again; the picture test checks tab properties without drawing. The screenshot fixture
// adds a working directory of its own, since the pictures are looked up under a relative path.
constexpr colour4d red{1.0, 0.0, 0.0, 1.0};
constexpr colour4d blue{0.0, 0.0, 1.0, 1.0};

class tab_widget_pixels_test : public gl_toolkit_test {
protected:
    void SetUp() override {
        gl_toolkit_test::SetUp();
        // A skip inside the base set-up ends just that function, so this one has to stop by
        // itself.
        if (IsSkipped()) return;
        // A chosen tab is filled with the draw colour, the others white.
        ui()->draw_state().draw_colour = colour4d{0.0, 1.0, 0.0, 1.0};
        tabs_ = new tab_widget("My tabs", 40, true, false, true);
        ui()->add_top_container(tabs_);
        // At the window's origin a position inside the tab widget is also a window position, which
        // page_point() and page_top() rely on.
        tabs_->set_position(0, 0);
        // Each page holds a swatch of its own colour.
        for (int i = 0; i < 2; ++i) {
            auto* page = new widget("Page " + std::to_string(i), 100 + i, true, true, false);
            page->margin_ = 0;
            page->add_item(place_swatch(i == 0 ? red : blue, 0, 0, 200, 60, 500 + i));
            page->set_size(window_size, 100);
            tabs_->add_item(page);
        }
    }

    // The middle of the page area and a point on a tab's fill (right of its text).
    vector2i page_point() const { return vector2i{100, page_top() + 30}; }
    // The samples lie 30 below this row and 100 from the left, the middle of a 200 by 60 swatch.
    int page_top() const { return tabs_->get_page(0)->get_position().y(); }
    // A tab at (0, 2) that is 100 wide and 20 high gives (92, 12).
    vector2i tab_point(int index) const {
        list_item* tab = tabs_->find_tab(index);
        return tab->get_absolute_position() + vector2i{tab->get_width() - 8, tab->get_height() / 2};
    }

    tab_widget* tabs_ = nullptr;
};

TEST_F(tab_widget_pixels_test, current_page_and_its_tab_are_drawn) {
    frame();
    const vector2i p = page_point();
    EXPECT_EQ(pixel(p.x(), p.y()), (rgb{255, 0, 0}));
    const rgb chosen = pixel(tab_point(0).x(), tab_point(0).y());
    const rgb other = pixel(tab_point(1).x(), tab_point(1).y());
    EXPECT_EQ(chosen[0], 0);
    EXPECT_GT(chosen[1], 0);
    EXPECT_EQ(chosen[2], 0);
    EXPECT_EQ(other, (rgb{255, 255, 255}));

    tabs_->set_current_tab(1);
    frame();
    EXPECT_EQ(pixel(p.x(), p.y()), (rgb{0, 0, 255}));
    // The samples of the first frame are the expected values, so the two tabs must have exchanged
    // their fills exactly.
    EXPECT_EQ(pixel(tab_point(1).x(), tab_point(1).y()), chosen);
    EXPECT_EQ(pixel(tab_point(0).x(), tab_point(0).y()), other);
}

TEST_F(tab_widget_pixels_test, floating_page_leaves_the_page_area_empty) {
    tabs_->set_page_floating(0, true);
    ui()->set_foreground_container(tabs_);
    tabs_->get_page(0)->set_position(0, 200);
    frame();
    // The tab widget shows no page now; the floating window shows its own.
    EXPECT_EQ(tabs_->get_height(), 2 + tabs_->get_tab_bar()->get_height() + 10);
    widget* page = tabs_->get_page(0);
    // A floating page has a title bar, so the sample goes below its height before the 30 rows into
    // the swatch.
    const vector2i inside = page->get_absolute_position() + vector2i{100, page->get_bar_size().y() + 30};
    EXPECT_EQ(pixel(inside.x(), inside.y()), (rgb{255, 0, 0}));
}

TEST_F(tab_widget_pixels_test, tab_shows_the_title_bar_picture_of_its_page) {
    auto icon = flat_texture(8, 8, {0, 255, 0, 255});
    widget* page = tabs_->get_page(1);
    page->bar_icon_ = std::shared_ptr<gl::texture>(icon->clone());
    // update_size() is what brings the page's icon over to its tab.
    tabs_->update_size();
    list_item* with = tabs_->find_tab(1);
    ASSERT_NE(with->get_picture(), nullptr);
    EXPECT_EQ(with->get_picture()->width(), 8);
    EXPECT_DOUBLE_EQ(with->picture_scale_, 0.9);
    EXPECT_EQ(tabs_->find_tab(0)->get_picture(), nullptr);

    page->bar_icon_.reset();
    tabs_->update_size();
    // The tab found before is used again, so update_size() has to keep the tab object and just
    // drop its picture.
    EXPECT_EQ(with->get_picture(), nullptr);
}

TEST_F(tab_widget_pixels_test, pointer_click_on_a_pin_floats_the_page) {
    // Pin pictures, so that the tabs' side buttons have a size.
    for (const char* name : {"close_pin.png", "free_pin.png"}) {
        picture_rgba pic(24, 24);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                std::uint8_t* p = pic.pixel(x, y);
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        ASSERT_TRUE(save_png_rgba((fs::path(skins_.str()) / name).string(), pic));
    }
    // Set after the pictures are saved, so that the skin finds them in its directory.
    ui()->set_skin(skins_.str());
    list_item* tab = tabs_->find_tab(1);
    tab->set_side_button(true, skin_type_pin_docked);
    ASSERT_GT(tab->side_button_size_.x(), 0);
    frame();

    const int w = tab->get_width();
    // The button's width is limited to the tab's width less 8. A 24 wide button on a 100 wide tab
    // stays 24, and its middle lies at 100 - 4 - 12 = 84.
    const int bw = std::min(tab->side_button_size_.x(), w - 8);
    const vector2i pin = tab->get_absolute_position() + vector2i{w - 4 - bw / 2, tab->get_height() / 2};
    ASSERT_TRUE(tab->hits_side_button(pin - tab->get_absolute_position()));
    ui()->on_mouse_move(pin.x(), pin.y());
    ui()->on_mouse(pin.x(), pin.y(), mouse_button_left, mouse_pressed);
    ui()->on_mouse(pin.x(), pin.y(), mouse_button_left, mouse_released);
    // The click is queued as an event; the page floats when the queue is processed.
    ui()->process_event_queues();
    EXPECT_TRUE(tabs_->is_page_floating(1));
    EXPECT_EQ(tab->side_button_skin_type_, skin_type_pin_floating);
    EXPECT_EQ(tabs_->get_current_tab(), 0);  // the pin chooses no page
}

class tab_widget_screenshot_test : public tab_widget_pixels_test {
protected:
    void SetUp() override {
        tab_widget_pixels_test::SetUp();
        if (IsSkipped()) return;
        previous_ = fs::current_path();
        fs::current_path(work_.path());
    }
    void TearDown() override {
        // previous_ stays empty when the set-up was skipped, and then there is no directory to go
        // back to.
        if (!previous_.empty()) fs::current_path(previous_);
        tab_widget_pixels_test::TearDown();
    }
    test::temp_dir work_;
    fs::path previous_;
};

TEST_F(tab_widget_screenshot_test, one_picture_per_page_then_the_current_page_again) {
    tabs_->set_current_tab(1);
    ui()->save_screenshots(false);

    const colour4d* colours[] = {&red, &blue};
    for (int i = 0; i < 2; ++i) {
        const fs::path file = fs::path("screenshots") / ("_My_tabs_Page_" + std::to_string(i) + "_My_tabs.png");
        picture_rgba pic;
        ASSERT_TRUE(load_png(file.string(), pic)) << file;
        EXPECT_EQ(pic.width(), tabs_->get_width());
        EXPECT_EQ(pic.height(), tabs_->get_height());
        // The picture has the tab widget's size and the widget sits at the origin, so the window
        // point used for the swatches holds here too.
        const std::uint8_t* p = pic.pixel(100, page_top() + 30);
        EXPECT_EQ((rgb{p[0], p[1], p[2]}),
                  (rgb{static_cast<int>((*colours[i])[0] * 255), 0, static_cast<int>((*colours[i])[2] * 255)}))
            << file;
    }
    // Counting the files shows that no picture beyond the two pages' was written.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("screenshots")) ++files;
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(tabs_->get_current_tab(), 1);
    EXPECT_TRUE(tabs_->get_page(1)->is_visible());
    EXPECT_FALSE(tabs_->get_page(0)->is_visible());
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
