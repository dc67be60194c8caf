// Menus in a real GL window, driven by X input through the window and the
// toolkit's input sink: the menu bar opens "File" under its entry, hovering
// "View" switches, "Save" sends its id and closes; a contextual menu opens on
// a right click, stays inside the window and stays open on a disabled entry;
// the alternating entry backgrounds, the hover overlay and the open bar
// entry read back as pixels; a hovered entry is drawn by a frame that draws
// only around it, its name included.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draw_test_support.h"
#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/gl_input_sink.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/glx/gl_window_x11.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/kglui_input_sink.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/skin_art.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/menu_toggle.h"
#include "kesh/gl/ui/kglui/sub_menu_toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/platform/x11/x_display.h"
#include "needed_frames_test_support.h"
#include "support/log_capture.h"

// Xlib last: its macros clash with GoogleTest.
#include "x_input_test_support.h"
#include <X11/Xlib.h>

namespace kesh::kglui::draw_tests {
namespace {

constexpr int dark_grey = 30;   // 0.1176 of 255
constexpr int light_grey = 45;  // 0.1764 of 255

bool near(const rgb& c, int level, int tolerance = 3) {
    for (int k = 0; k < 3; ++k)
        if (c[static_cast<std::size_t>(k)] < level - tolerance || c[static_cast<std::size_t>(k)] > level + tolerance)
            return false;
    return true;
}

class menu_window_test : public gl_toolkit_test {
protected:
    void SetUp() override {
        gl_toolkit_test::SetUp();
        if (IsSkipped()) return;
        x11_ = dynamic_cast<gl::gl_window_x11*>(window_->window());
        ASSERT_NE(x11_, nullptr);
        gl::set_input_sink(&sink_);
        kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
        ui()->set_event_callback([this](const event& e) { events_.push_back(e); });
        box_ = add_box(0, 0, window_size, window_size);
        box_->margin_ = 0;
    }
    void TearDown() override {
        gl::set_input_sink(nullptr);
        kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
        gl_toolkit_test::TearDown();
    }

    void button(bool press, int x, int y, unsigned which = Button1) {
        const unsigned held = which == Button3 ? Button3Mask : Button1Mask;
        test::send_x_button(*x11_, press, x, y, time_ += 50, press ? 0 : held, which);
    }
    void motion(int x, int y) { test::send_x_motion(*x11_, x, y, time_ += 50, 0); }
    void click(const vector2i& p, unsigned which = Button1) {
        button(true, p.x(), p.y(), which);
        button(false, p.x(), p.y(), which);
        time_ += 1000;
    }
    void hover(const vector2i& p) { motion(p.x(), p.y()); }
    // Frames after the pop-ups have faded in.
    void settled_frame() {
        now_ += 400;
        frame();
        now_ += 400;
        frame();
    }
    // The frames the toolkit asks for, drawn as the program draws them: only
    // the rectangles around what changed when it may (on what the window
    // showed before), else the whole window. The damage of the first frame.
    std::optional<std::vector<window_rect>> needed_frames() {
        return draw_needed_frames(*ui(), now_, 400, window_size, [this] { frame(); });
    }
    // A point on the right part of entry k of a drop-down, clear of its text.
    static vector2i background_point(const contextual_menu* m, int k) {
        const item* e = m->items_w_->items_[static_cast<std::size_t>(k)];
        const vector2i p = m->position_ + m->items_w_->position_ + e->position_;
        return vector2i{p.x() + e->get_width() - 2, p.y() + e->get_height() / 2};
    }
    static vector2i centre(const contextual_menu* m, int k) {
        const item* e = m->items_w_->items_[static_cast<std::size_t>(k)];
        const vector2i p = m->position_ + m->items_w_->position_ + e->position_;
        return vector2i{p.x() + e->get_width() / 2, p.y() + e->get_height() / 2};
    }
    static vector2i centre(const item* e) {
        const vector2i p = e->get_absolute_position();
        return vector2i{p.x() + e->get_width() / 2, p.y() + e->get_height() / 2};
    }
    std::vector<int> ids_of_kind(event_kind::kind kind) const {
        std::vector<int> ids;
        for (const event& e : events_)
            if (e.event_type == kind) ids.push_back(e.id);
        return ids;
    }

    // The application's bar: File (Save, separator, Quit), View (View Log).
    void build_bar() {
        bar_ = std::make_shared<menu>("", 1);
        file_ = new contextual_menu("File", 2);
        file_->add_menu_button(menu_button("Save", 3));
        file_->add_separator();
        file_->add_menu_button(menu_button("Quit", 4));
        view_ = new contextual_menu("View", 6);
        view_->add_menu_button(menu_button("View Log", 7));
        bar_->add_sub_menu(file_);
        bar_->add_sub_menu(view_);
        box_->set_header_item(bar_);
        box_->update_size();
    }

    kesh::test::log_capture quiet_log_;
    gl::gl_window_x11* x11_ = nullptr;
    kglui_input_sink sink_;
    probe_container* box_ = nullptr;
    unsigned long time_ = 10000;
    std::vector<event> events_;
    std::shared_ptr<menu> bar_;
    contextual_menu* file_ = nullptr;
    contextual_menu* view_ = nullptr;
};

TEST_F(menu_window_test, the_bar_opens_file_switches_to_view_and_save_sends_its_id) {
    build_bar();
    sub_menu_toggle* file_entry = bar_->sub_menu_toggles_[0];
    sub_menu_toggle* view_entry = bar_->sub_menu_toggles_[1];
    settled_frame();

    click(centre(file_entry));
    ASSERT_EQ(ui()->get_popup(), file_);
    const vector2i bar_at = bar_->get_absolute_position();
    const vector2i file_at{bar_at.x() + file_entry->position_.x() - 1,
                           bar_at.y() + file_entry->position_.y() + file_entry->get_height() + 1};
    EXPECT_EQ(file_->position_, file_at);
    settled_frame();
    {
        const item* save_entry = file_->items_w_->items_[0];
        const vector2i save_left = file_->position_ + save_entry->position_ + vector2i{1, save_entry->get_height() / 2};
        EXPECT_TRUE(near(pixel(save_left.x(), save_left.y()), dark_grey));
    }
    // The open entry is filled with the draw colour (white) darkened to 40 %
    // (102), under the pointer's white overlay at a quarter (140), not white,
    // so its white name stays readable; the drop-down shows under it.
    const vector2i entry_corner = file_entry->get_absolute_position();
    const rgb fill = pixel(entry_corner.x() + 1, entry_corner.y() + 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fill[static_cast<std::size_t>(k)], 140, 6) << k;
    EXPECT_TRUE(near(pixel(background_point(file_, 0).x(), background_point(file_, 0).y()), dark_grey))
        << pixel(background_point(file_, 0).x(), background_point(file_, 0).y())[0];

    hover(centre(view_entry));
    EXPECT_EQ(ui()->get_popup(), view_);
    EXPECT_FALSE(file_->is_visible());
    EXPECT_EQ(view_->position_.x(), bar_at.x() + view_entry->position_.x() - 1);
    settled_frame();
    const vector2i log_point = background_point(view_, 0);
    // The View drop-down is drawn, and the File drop-down is gone.
    const rgb log_colour = pixel(log_point.x(), log_point.y());
    EXPECT_TRUE(near(log_colour, dark_grey) || log_colour[0] > dark_grey + 50) << log_colour[0];
    // The part of the File drop-down left of the View drop-down is gone.
    const item* save_entry = file_->items_w_->items_[0];
    const vector2i save_left = file_->position_ + save_entry->position_ + vector2i{1, save_entry->get_height() / 2};
    ASSERT_LT(save_left.x(), view_->position_.x());
    EXPECT_FALSE(near(pixel(save_left.x(), save_left.y()), dark_grey));

    // Back to File, down to "Save" and click.
    hover(centre(file_entry));
    ASSERT_EQ(ui()->get_popup(), file_);
    hover(centre(file_, 0));
    click(centre(file_, 0));
    EXPECT_EQ(ids_of_kind(event_kind::clicked), (std::vector<int>{3}));
    EXPECT_EQ(ui()->get_popup(), nullptr);
    EXPECT_FALSE(ui()->menu_mode());
    EXPECT_FALSE(file_->is_visible());
    EXPECT_FALSE(file_entry->checked_);
    settled_frame();
    EXPECT_FALSE(near(pixel(background_point(file_, 0).x(), background_point(file_, 0).y()), dark_grey));
}

// Each bar entry is wide enough for its name and the arrow beside it: the
// arrow never covers the last letters.
TEST_F(menu_window_test, the_arrow_of_a_bar_entry_leaves_its_name_uncovered) {
    ASSERT_TRUE(save_png_rgba((std::filesystem::path(skins_.str()) / "down_arrow.png").string(),
                              draw_skin_picture("down_arrow.png")));
    ui()->set_skin(skins_.str());
    build_bar();
    gl::texture* arrow = nullptr;
    ASSERT_TRUE(ui()->get_skin_texture(arrow, skin_type_down_arrow, 1) && arrow != nullptr);
    const int arrow_width = arrow->width();
    ASSERT_GT(arrow_width, 0);
    for (sub_menu_toggle* entry : bar_->sub_menu_toggles_) {
        const int w = entry->get_width();
        const int text_width = font_manager::instance().text_width(entry->label_, entry->get_font());
        ASSERT_GT(text_width, 0);
        EXPECT_EQ(entry->display_label_, entry->label_);
        const int text_left = (w - arrow_width + 5) / 2 - text_width / 2;
        const int arrow_left = w - arrow_width - 5;
        EXPECT_GE(text_left, 0) << entry->label_;
        EXPECT_LT(text_left + text_width, arrow_left) << entry->label_;
    }
}

TEST_F(menu_window_test, entries_alternate_their_backgrounds_across_separators_and_light_up_under_the_pointer) {
    auto context = std::make_shared<contextual_menu>("", 60);
    context->add_menu_button(menu_button("One", 61));
    context->add_separator();
    context->add_menu_button(menu_button("Two", 62));
    context->add_menu_button(menu_toggle("Three", 63, false));
    context->add_menu_button(menu_button("Four", 64));
    auto* target = place_swatch({0.0, 0.0, 0.4, 1.0}, 20, 40, 100, 40, 65);
    box_->add_item(target);
    target->set_contextual_menu(context);

    click(vector2i{30, 50}, Button3);
    ASSERT_EQ(ui()->get_popup(), context.get());
    EXPECT_EQ(context->position_, (vector2i{30, 50}));
    settled_frame();
    const int levels[] = {dark_grey, -1, light_grey, dark_grey, light_grey};
    for (int k : {0, 2, 4}) {
        const vector2i p = background_point(context.get(), k);
        EXPECT_TRUE(near(pixel(p.x(), p.y()), levels[k])) << k << ": " << pixel(p.x(), p.y())[0];
    }
    // The toggle: a dark frame, its inner part in the alternating grey.
    const vector2i toggle_point = background_point(context.get(), 3);
    EXPECT_TRUE(near(pixel(toggle_point.x(), toggle_point.y()), dark_grey)) << pixel(toggle_point.x(), toggle_point.y())[0];

    // Under the pointer: half white over the grey.
    hover(centre(context.get(), 2));
    settled_frame();
    const vector2i lit = background_point(context.get(), 2);
    const int expected = light_grey + (255 - light_grey) / 2;
    EXPECT_TRUE(near(pixel(lit.x(), lit.y()), expected, 6)) << pixel(lit.x(), lit.y())[0];
    const vector2i unlit = background_point(context.get(), 0);
    EXPECT_TRUE(near(pixel(unlit.x(), unlit.y()), dark_grey));
}

TEST_F(menu_window_test, a_hovered_entry_redraws_only_around_itself_with_its_text) {
    // A contextual menu over an item, and the bar's "File" drop-down.
    auto context = std::make_shared<contextual_menu>("", 60);
    context->add_menu_button(menu_button("Remove Selection", 61));
    context->add_separator();
    context->add_menu_button(menu_button("Reset Column Width", 62));
    auto* target = place_swatch({0.0, 0.0, 0.4, 1.0}, 20, 140, 100, 40, 65);
    box_->add_item(target);
    target->set_contextual_menu(context);
    build_bar();
    settled_frame();
    needed_frames();

    // The bright pixels of entry k's name (the left half of the entry).
    const auto name_pixels = [&](const contextual_menu* m, int k) {
        const item* e = m->items_w_->items_[static_cast<std::size_t>(k)];
        const vector2i p = m->position_ + m->items_w_->position_ + e->position_;
        int bright = 0;
        for (int y = p.y(); y < p.y() + e->get_height(); ++y)
            for (int x = p.x(); x < p.x() + e->get_width() / 2; ++x)
                if (pixel(x, y)[0] > 150 && pixel(x, y)[1] > 150) ++bright;
        return bright;
    };
    // The bar's entries lit by the pointer, no menu open: what the frames
    // leave on screen is what a whole frame draws.
    const auto picture = [&](const vector2i& from, const vector2i& to) {
        std::vector<rgb> out;
        for (int y = from.y(); y < to.y(); ++y)
            for (int x = from.x(); x < to.x(); ++x) out.push_back(pixel(x, y));
        return out;
    };
    const auto differing = [](const std::vector<rgb>& a, const std::vector<rgb>& b) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n;
    };
    {
        // Without an arrow picture in the skin, each entry's name lies in
        // the entry itself (not left of it, over a neighbour).
        for (const sub_menu_toggle* entry : bar_->sub_menu_toggles_) {
            const vector2i at = entry->get_absolute_position();
            int bright = 0, left_half = 0;
            for (int y = at.y(); y < at.y() + entry->get_height(); ++y)
                for (int x = at.x(); x < at.x() + entry->get_width(); ++x)
                    if (pixel(x, y)[0] > 150) {
                        ++bright;
                        if (x < at.x() + entry->get_width() / 2) ++left_half;
                    }
            EXPECT_GT(bright, 20) << entry->get_label() << ": its name is not in the entry";
            EXPECT_GT(left_half, bright / 4) << entry->get_label() << ": its name is not centred";
        }
        const vector2i bar_from = bar_->get_absolute_position();
        const vector2i bar_to = bar_from + bar_->get_size();
        for (sub_menu_toggle* entry : {bar_->sub_menu_toggles_[1], bar_->sub_menu_toggles_[0]}) {
            hover(centre(entry));
            needed_frames();
            const std::vector<rgb> partly = picture(bar_from, bar_to);
            frame();
            EXPECT_EQ(differing(picture(bar_from, bar_to), partly), 0u) << "the bar drawn partly differs";
        }
        hover(vector2i{200, 200});
        needed_frames();
    }
    struct opener {
        const char* name;
        contextual_menu* menu;
        vector2i at;
        unsigned button;
    };
    const opener openers[] = {{"contextual menu", context.get(), {30, 150}, Button3},
                              {"File", file_, centre(bar_->sub_menu_toggles_[0]), Button1}};
    for (const opener& o : openers) {
        SCOPED_TRACE(o.name);
        click(o.at, o.button);
        ASSERT_EQ(ui()->get_popup(), o.menu);
        now_ += 1000;  // past the fade-in
        needed_frames();
        // Into the menu, on its separator (the bar's entry the pointer
        // leaves changes too, and draws the whole window).
        hover(centre(o.menu, 1));
        needed_frames();
        const int last = static_cast<int>(o.menu->items_w_->items_.size()) - 1;
        const int names[] = {name_pixels(o.menu, 0), name_pixels(o.menu, last)};
        ASSERT_GT(names[0], 20);
        ASSERT_GT(names[1], 20);
        for (int k : {last, 0, last}) {
            hover(centre(o.menu, k));
            const auto damage = needed_frames();
            ASSERT_TRUE(damage.has_value()) << "the hover of entry " << k << " draws the whole window";
            const int other = k == 0 ? last : 0;
            // Lit, a name gains the overlay's light; the other keeps its own.
            EXPECT_GE(name_pixels(o.menu, k), names[k == 0 ? 0 : 1]) << "entry " << k << " lit: its name is left out";
            EXPECT_EQ(name_pixels(o.menu, other), names[other == 0 ? 0 : 1]) << "entry " << other;
        }
        // What the partial frames left on screen is what a whole frame draws.
        std::vector<rgb> partly;
        const vector2i from = o.menu->position_, to = from + o.menu->get_size();
        for (int y = from.y(); y < to.y(); ++y)
            for (int x = from.x(); x < to.x(); ++x) partly.push_back(pixel(x, y));
        frame();
        std::size_t differ = 0, n = 0;
        for (int y = from.y(); y < to.y(); ++y)
            for (int x = from.x(); x < to.x(); ++x) differ += pixel(x, y) != partly[n++];
        EXPECT_EQ(differ, 0u) << "pixels of the menu differ from a whole frame";
        ui()->set_popup(nullptr);
        ui()->end_menu_mode();
        needed_frames();
    }
}

TEST_F(menu_window_test, a_right_click_opens_inside_the_window_and_a_disabled_entry_keeps_it_open) {
    auto context = std::make_shared<contextual_menu>("", 60);
    context->add_menu_button(menu_button("Remove Selection", 61));
    context->add_separator();
    context->add_menu_button(menu_button("Reset Column Width", 62));
    context->items_w_->items_[0]->set_enabled(false);
    auto* target = place_swatch({0.0, 0.0, 0.4, 1.0}, 0, 0, window_size, window_size, 65);
    box_->add_item(target);
    target->set_contextual_menu(context);

    // Press and release 5 pixels apart: no menu.
    button(true, 40, 40, Button3);
    button(false, 45, 40, Button3);
    EXPECT_EQ(ui()->get_popup(), nullptr);

    // Near the bottom-right corner: moved inside the window.
    button(true, 250, 250, Button3);
    button(false, 252, 252, Button3);
    ASSERT_EQ(ui()->get_popup(), context.get());
    const vector2i size = context->get_size();
    EXPECT_EQ(context->position_, (vector2i{window_size - size.x(), window_size - size.y()}));
    EXPECT_EQ(ids_of_kind(event_kind::menu_opened), (std::vector<int>{60}));
    ASSERT_EQ(events_.back().caller_id, 65);

    click(centre(context.get(), 0));  // disabled
    EXPECT_EQ(ui()->get_popup(), context.get());
    click(centre(context.get(), 1));  // separator
    EXPECT_EQ(ui()->get_popup(), context.get());
    settled_frame();
    const vector2i p = background_point(context.get(), 2);
    const rgb drawn = pixel(p.x(), p.y());
    EXPECT_TRUE(near(drawn, light_grey)) << drawn[0] << " " << drawn[1] << " " << drawn[2] << " at " << p.x() << ","
                                         << p.y();

    click(centre(context.get(), 2));
    ASSERT_EQ(ids_of_kind(event_kind::clicked), (std::vector<int>{62}));
    for (const event& e : events_) {
        if (e.event_type == event_kind::clicked) {
            EXPECT_EQ(e.caller_id, 65);
        }
    }
    EXPECT_EQ(ui()->get_popup(), nullptr);
}

TEST_F(menu_window_test, a_copied_entry_draws_with_its_own_geometry_after_the_original_is_gone) {
    auto* original = new menu_button("Save", 3);
    original->set_placement(placement_free);
    original->set_position(10, 200);
    box_->add_item(original);
    settled_frame();
    ASSERT_TRUE(near(pixel(original->get_width() + 4, 208), dark_grey));

    auto context = std::make_shared<contextual_menu>("", 60);
    context->add_menu_button(*original);
    box_->remove_item(original, true);
    auto* target = place_swatch({0.0, 0.0, 0.4, 1.0}, 0, 0, 100, 100, 65);
    box_->add_item(target);
    target->set_contextual_menu(context);
    click(vector2i{20, 20}, Button3);
    ASSERT_EQ(ui()->get_popup(), context.get());
    settled_frame();
    const vector2i p = background_point(context.get(), 0);
    EXPECT_TRUE(near(pixel(p.x(), p.y()), dark_grey)) << pixel(p.x(), p.y())[0];
}

TEST_F(menu_window_test, a_named_bar_draws_its_name_at_its_right_end) {
    // The brightest pixel of the right end of a bar placed at (0, 100).
    auto brightest_at_right_end = [](menu* bar) {
        int best = 0;
        for (int x = window_size - 40; x < window_size - 1; ++x)
            for (int y = 101; y < 100 + bar->get_height() - 1; ++y) best = std::max(best, pixel(x, y)[0]);
        return best;
    };
    for (const std::string& name : {std::string(), std::string("Tools")}) {
        auto* bar = new menu(name, 30);
        bar->add_sub_menu(new contextual_menu("File", 31));
        bar->set_size(window_size, 18);
        bar->set_placement(placement_free);
        bar->set_position(0, 100);
        box_->add_item(bar);
        settled_frame();
        // The bar's own background, a grey at 0.55 of the draw colour.
        EXPECT_TRUE(near(pixel(window_size - 60, 108), 140, 4)) << pixel(window_size - 60, 108)[0];
        if (name.empty()) {
            EXPECT_LT(brightest_at_right_end(bar), 150);
        } else {
            EXPECT_GT(brightest_at_right_end(bar), 200);
        }
        box_->remove_item(bar, true);
    }
}

}  // namespace
}  // namespace kesh::kglui::draw_tests
