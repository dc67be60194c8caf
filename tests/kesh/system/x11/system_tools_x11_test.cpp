/*
 * Feeds made-up display modes to the layout splitter, then checks the display queries, the
 * modifier state and the cursor count against what X11 code reports. The layout and cursor shape
 * tables are plain computations, while the tests that touch a real display first go through
 * KESH_REQUIRE_X_DISPLAY. Modifiers, active window and cursor count are state shared by the whole
 * program, so the tests that change them put them back before they end.
 */
#include <gtest/gtest.h>

#include "kesh/platform/x11/x_display.h"
#include "kesh/system/system_tools.h"
#include "kesh/system/x11/display_layout_x11.h"
#include "support/x_display.h"

// Xlib last: its macros clash with GoogleTest.
#include <X11/Xlib.h>

namespace kesh {
namespace {

TEST(DisplayLayoutTest, KindAndScreensFollowTheAspectRatio) {
    struct layout_case {
        int width, height;
        int kind;
        int screens;
        int screen_width;
    };
    // The limit lies between 2560x1080, ratio about 2.37 and still one screen, and 2560x1024,
    // ratio 2.5 and split into two of 1280. A 0x0 mode must still give one screen, of width 0.
    const layout_case cases[] = {
        {1920, 1080, 0, 1, 1920}, {2560, 1440, 0, 1, 2560}, {1280, 1024, 0, 1, 1280},
        {1920, 1200, 0, 1, 1920}, {1024, 768, 0, 1, 1024},  {3840, 1080, 1, 2, 1920},
        {5760, 1080, 2, 3, 1920}, {7680, 1080, 4, 4, 1920}, {2560, 1080, 0, 1, 2560},
        {2560, 1024, 1, 2, 1280}, {800, 800, 0, 1, 800},    {0, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        display_mode mode{true, c.width, c.height, 100, 200};
        auto layout = x11::make_display_layout(mode, 11, 22, 33, 44);
        EXPECT_EQ(layout.kind, c.kind) << c.width << "x" << c.height;
        ASSERT_EQ(static_cast<int>(layout.screens.size()), c.screens) << c.width << "x" << c.height;
        for (const auto& s : layout.screens) {
            EXPECT_EQ(s.width, c.screen_width);
            EXPECT_EQ(s.height, c.height);
            // Position is copied from the mode, not shifted per screen: both halves of 3840x1080
            // report x 100.
            EXPECT_EQ(s.x, 100);
            EXPECT_EQ(s.y, 200);
            EXPECT_EQ(s.monitor_width, 11);
            EXPECT_EQ(s.monitor_height, 22);
            EXPECT_EQ(s.monitor_left, 33);
            EXPECT_EQ(s.monitor_top, 44);
        }
    }
}

// Display numbers start at 1, so 0 and the count plus one are the nearest invalid numbers on
// either side.
TEST(DisplayLayoutTest, AttachedDisplaysAreListed) {
    KESH_REQUIRE_X_DISPLAY();
    auto layouts = display_info_instance().list_display_layouts();
    ASSERT_FALSE(layouts.empty());
    ASSERT_FALSE(layouts[0].screens.empty());
    EXPECT_GT(layouts[0].screens[0].width, 0);
    EXPECT_TRUE(get_display_mode(1).valid);
    EXPECT_FALSE(get_display_mode(0).valid);
    EXPECT_FALSE(get_display_mode(static_cast<int>(layouts.size()) + 1).valid);
    EXPECT_TRUE(get_display_device_name(static_cast<int>(layouts.size()) + 1).empty());
}

TEST(KeyModifiersTest, StateIsTheOneThePumpKeeps) {
    x11::set_current_modifiers({true, false, true});
    EXPECT_EQ(get_key_modifiers_state(), (key_modifiers_state{true, false, true}));
    x11::set_current_modifiers({});
    EXPECT_EQ(get_key_modifiers_state(), key_modifiers_state{});
}

TEST(CursorTest, HideAndShowKeepTheDisplayCountAndHideOverTheActiveWindowOnly) {
    KESH_REQUIRE_X_DISPLAY();
    Display* dpy = x11::display();
    ASSERT_NE(dpy, nullptr);
    const unsigned long previous_active = x11::active_window();
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    x11::set_active_window(window);

    auto& tools = system_tools::instance();
    // The counts expected below are absolute, so the test stops here if an earlier one left the
    // cursor hidden.
    ASSERT_EQ(x11::cursor_display_count(), 0);
    tools.hide_cursor();
    EXPECT_EQ(x11::cursor_display_count(), -1);
    // Hidden over this program's window, never over the whole screen.
    EXPECT_EQ(x11::cursor_hidden_window(), window);
    tools.hide_cursor();  // already hidden: no change
    EXPECT_EQ(x11::cursor_display_count(), -1);
    tools.show_cursor();
    EXPECT_EQ(x11::cursor_display_count(), 0);
    EXPECT_EQ(x11::cursor_hidden_window(), 0u);
    // Showing a visible cursor must not raise the count above 0, or the next hide would leave it
    // visible.
    tools.show_cursor();
    EXPECT_EQ(x11::cursor_display_count(), 0);

    // Without a window of ours only the count changes.
    x11::set_active_window(0);
    tools.hide_cursor();
    EXPECT_EQ(x11::cursor_display_count(), -1);
    EXPECT_EQ(x11::cursor_hidden_window(), 0u);
    tools.show_cursor();
    EXPECT_EQ(x11::cursor_display_count(), 0);

    // Restored before the window is destroyed, so the active window does not name a dead one.
    // XSync then waits until the server has handled the destroy, so an X error shows up here and
    // not in a later test.
    x11::set_active_window(previous_active);
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
}

TEST(CursorTest, CursorIdsMapToShapes) {
    // The unknown id 12345 falls back to 68, the shape of 32512.
    const std::pair<int, unsigned> cases[] = {{32512, 68}, {32513, 152}, {32642, 14}, {32643, 12},
                                              {32644, 108}, {32645, 116}, {12345, 68}};
    for (auto [id, shape] : cases) EXPECT_EQ(x11::cursor_shape_for_id(id), shape) << id;
}

}  // namespace
}  // namespace kesh
