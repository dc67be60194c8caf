// Screenshots of top containers: which containers are saved and under which
// names, what the pictures hold, and the cases that write nothing.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "draw_test_support.h"
#include "kesh/gl/ui/kglui/kglui_draw.h"
#include "kesh/picture.h"

namespace kesh::kglui::draw_tests {
namespace {

namespace fs = std::filesystem;

constexpr colour4d red{1.0, 0.0, 0.0, 1.0};
constexpr colour4d blue{0.0, 0.0, 1.0, 1.0};

// Runs each test with a fresh work_ directory as the current one, so the relative "screenshots"
// folder starts out absent and files from one test cannot change the counts of another.
class screenshot_test : public gl_toolkit_test {
protected:
    // When the base set-up skips the test, this returns before previous_ is filled, and the empty
    // path tells TearDown that there is no directory to restore.
    void SetUp() override {
        gl_toolkit_test::SetUp();
        if (IsSkipped()) return;
        previous_ = fs::current_path();
        fs::current_path(work_.path());
    }
    // The old directory comes back here, while work_ still exists; members are destroyed only
    // after TearDown, so the process is no longer inside work_ by then.
    void TearDown() override {
        if (!previous_.empty()) fs::current_path(previous_);
        gl_toolkit_test::TearDown();
    }

    probe_container* labelled_box(const std::string& label, int x, int y, int w, int h) {
        probe_container* box = add_box(x, y, w, h);
        box->set_label(label);
        return box;
    }

    static fs::path shot(const std::string& name) { return fs::path("screenshots") / name; }

    // A missing folder counts as zero, because iterating over it would throw. Tests that expect no
    // output can therefore call this whether or not the folder was created.
    static std::size_t shot_count() {
        if (!fs::exists("screenshots")) return 0;
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("screenshots")) ++n;
        return n;
    }

    test::temp_dir work_;
    fs::path previous_;
};

// Boxes added later lie further forward, so "Main", added last, is the one saved when the argument
// is false.
TEST_F(screenshot_test, front_container_alone_or_every_labelled_one_with_all) {
    labelled_box("", 10, 100, 40, 30);  // no label: never saved
    labelled_box("Back", 10, 10, 40, 30);
    labelled_box("Main", 60, 10, 50, 20);
    frame();

    ui()->save_screenshots(false);
    EXPECT_TRUE(fs::exists(shot("_Main.png")));
    EXPECT_EQ(shot_count(), 1u);

    // "Main" is written again under the same name, so the count rises from 1 to 2, and the box
    // without a label adds nothing.
    ui()->save_screenshots(true);
    EXPECT_TRUE(fs::exists(shot("_Back.png")));
    EXPECT_EQ(shot_count(), 2u);
    // The window order is the same afterwards.
    ASSERT_EQ(ui()->get_top_containers().size(), 3u);
    EXPECT_EQ(ui()->get_top_containers()[1]->get_label(), "Back");
    EXPECT_EQ(ui()->get_top_containers()[2]->get_label(), "Main");
}

TEST_F(screenshot_test, picture_holds_the_container_alone_top_row_first) {
    probe_container* box = labelled_box("a/b c", 70, 90, 64, 48);
    box->add_item(place_swatch(red, 0, 0, 64, 8, 501));    // top stripe
    box->add_item(place_swatch(blue, 0, 40, 64, 8, 502));  // bottom stripe
    labelled_box("other", 0, 0, 10, 10);
    // "other" was added last and would be in front, so the box under test has to be brought
    // forward before a front-only save.
    ui()->set_foreground_container(box);
    ui()->save_screenshots(false);

    picture_rgba pic;
    ASSERT_TRUE(load_png(shot("_a_b_c.png").string(), pic));
    ASSERT_EQ(pic.width(), 64);
    ASSERT_EQ(pic.height(), 48);
    const auto at = [&](int x, int y) {
        const std::uint8_t* p = pic.pixel(x, y);
        return rgb{p[0], p[1], p[2]};
    };
    // The stripes cover rows 0 to 7 and 40 to 47. Row 3 must be red and row 44 blue; a picture
    // stored bottom row first would swap them. Row 24 lies in the gap and stays black.
    EXPECT_EQ(at(32, 3), (rgb{255, 0, 0}));
    EXPECT_EQ(at(32, 44), (rgb{0, 0, 255}));
    EXPECT_EQ(at(32, 24), (rgb{0, 0, 0}));
    // Drawn at (0, 0): the window position does not show.
    EXPECT_EQ(box->get_position(), (vector2i{70, 90}));
}

TEST_F(screenshot_test, hidden_container_is_shown_for_its_picture_and_hidden_again) {
    labelled_box("Shown", 10, 10, 30, 30);
    probe_container* hidden = labelled_box("Hidden", 50, 10, 30, 30);
    hidden->add_item(place_swatch(red, 0, 0, 30, 30, 501));
    hidden->hide();
    // Passing true matters here: the save has to reach a hidden box, and the checks below see that
    // its visibility and position are unchanged afterwards.
    ui()->save_screenshots(true);
    EXPECT_FALSE(hidden->is_visible());
    EXPECT_EQ(hidden->get_position(), (vector2i{50, 10}));
    picture_rgba pic;
    ASSERT_TRUE(load_png(shot("_Hidden.png").string(), pic));
    EXPECT_EQ(pic.pixel(15, 15)[0], 255);
}

TEST_F(screenshot_test, second_press_overwrites_the_file) {
    labelled_box("Main", 10, 10, 30, 20);
    fs::create_directory("screenshots");
    // The planted text cannot be decoded as a PNG, so the load below succeeds only if the save
    // replaced the file instead of keeping it.
    ASSERT_TRUE(test::write_file(shot("_Main.png"), "not a picture"));
    ui()->save_screenshots(false);
    picture_rgba pic;
    ASSERT_TRUE(load_png(shot("_Main.png").string(), pic));
    EXPECT_EQ(pic.width(), 30);
    ui()->save_screenshots(false);
    ASSERT_TRUE(load_png(shot("_Main.png").string(), pic));
    EXPECT_EQ(pic.height(), 20);
    EXPECT_EQ(shot_count(), 1u);
}

TEST_F(screenshot_test, empty_or_oversized_containers_write_nothing) {
    struct row {
        const char* label;
        int w, h;
    };
    GLint max_rectangle = 0;
    // The limit differs between drivers, so it is queried; "Wide" and "Tall" exceed it by exactly
    // one pixel in one direction.
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &max_rectangle);
    for (const row r : {row{"Empty", 0, 0}, row{"Flat", 40, 0}, row{"Wide", max_rectangle + 1, 8},
                        row{"Tall", 8, max_rectangle + 1}, row{"Huge", 2000000000, 2000000000}}) {
        SCOPED_TRACE(r.label);
        probe_container* box = labelled_box(r.label, 0, 0, 10, 10);
        // The size is set directly on a box built as 10 by 10. For "Huge", width times height is
        // 4e18, far beyond a 32-bit int, so a size computed in int would overflow.
        box->size_ = vector2i{r.w, r.h};
        EXPECT_NO_THROW(ui()->save_screenshots(false));
        EXPECT_FALSE(fs::exists(shot(std::string("_") + r.label + ".png")));
        // Removing the box leaves each row with a single container, so a failure belongs to the
        // label in the trace.
        ui()->remove_top_container(box, true);
    }
    EXPECT_EQ(shot_count(), 0u);
    // GL keeps an error flag until it is read, so this one check covers all five rows.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Ctrl+Alt+F4 through the key dispatch: the window in front; with Shift,
// every labelled window.
TEST_F(screenshot_test, ctrl_alt_f4_saves_the_front_window_and_with_shift_all) {
    constexpr int vk_shift = 16, vk_control = 17, vk_menu = 18, vk_f4 = 115;
    labelled_box("Back", 10, 10, 40, 30);
    labelled_box("Main", 60, 10, 50, 20);
    // The handler takes the action by pointer; each call passes its own local, so a value written
    // there cannot leak into the next key.
    const auto key = [this](int code, int action) {
        int a = action;
        ui()->on_key_event(code, &a);
    };
    // Ctrl and Alt stay down through both F4 presses, so adding Shift alone turns the second one
    // into the save of every labelled window.
    key(vk_control, key_action_pressed);
    key(vk_menu, key_action_pressed);
    key(vk_f4, key_action_pressed);
    key(vk_f4, key_action_released);
    EXPECT_TRUE(fs::exists(shot("_Main.png")));
    EXPECT_EQ(shot_count(), 1u);
    key(vk_shift, key_action_pressed);
    key(vk_f4, key_action_pressed);
    key(vk_f4, key_action_released);
    key(vk_shift, key_action_released);
    key(vk_menu, key_action_released);
    key(vk_control, key_action_released);
    EXPECT_TRUE(fs::exists(shot("_Back.png")));
    EXPECT_EQ(shot_count(), 2u);
}

TEST_F(screenshot_test, file_names_replace_slashes_and_blanks) {
    EXPECT_EQ(screenshot_file_name("screenshots/", "Main window"), "screenshots/_Main_window.png");
    EXPECT_EQ(screenshot_file_name("p/", "a/b c"), "p/_a_b_c.png");
    // Blank, slash and blank each become one underscore, and the fixed leading one makes four.
    EXPECT_EQ(screenshot_file_name("", " / "), "____.png");
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
