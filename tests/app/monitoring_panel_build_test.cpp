// The widget tree build_panel makes: ids, classes, texts, sizes and flags.

#include <filesystem>
#include <mutex>

#include "kesh/font/font_manager.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/skin_art.h"
#include "kesh/gl/ui/kglui/value_editor.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "monitoring_panel_test_support.h"

namespace kesh::panel_tests {
namespace {

// Builds the monitoring panel with build_panel and checks the widget tree that comes out, mostly
// by looking widgets up under the base id plus an offset. The tests start with the group itself,
// hidden on its own or live inside a parent, go on to the controls with their texts, sizes and
// skins, and then open the sliders' value editors after a refresh. The last fixture builds on
// gl_panel_test instead, because it measures a loaded arrow texture against the text widths of the
// font.
class panel_build : public panel_test {
protected:
    // Works only for a panel built with the fixture's base. The cast gives null for a widget of
    // another class, so a null result means a missing id or a wrong type.
    template <typename T>
    T* find(int offset, int type) {
        return dynamic_cast<T*>(ui()->find_item(base + offset, type));
    }
    kglui::combo* combo(int offset) { return find<kglui::combo>(offset, kglui::item_type_combo); }
    // Each entry becomes "name=id", so one comparison of vectors checks texts, ids, order and
    // count together.
    std::vector<std::string> entry_names(kglui::combo* c) {
        std::vector<std::string> names;
        for (const auto& e : c->entries_) names.push_back(e.name + "=" + std::to_string(e.id));
        return names;
    }
};

TEST_F(panel_build, without_a_parent_the_group_is_a_hidden_framed_top_container) {
    panel_->build_panel(base, nullptr);
    kglui::widget* group = panel_->find_group();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->get_label(), "Merrow Monitoring");
    EXPECT_EQ(group->get_id(), base + panel_id_group);
    EXPECT_FALSE(group->is_visible());
    EXPECT_TRUE(group->bar_visible_);
    EXPECT_FALSE(group->fixed_);
    EXPECT_EQ(group->get_position(), (kglui::vector2i{100, 100}));
    EXPECT_EQ(panel_->base_id(), base);
    // Building the hidden group must not switch the live display on.
    EXPECT_FALSE(m().display_live());
    // Shown, it refreshes at once and builds the table after the controls.
    panel_->show_panel(true);
    EXPECT_TRUE(group->is_visible());
    // Asserted, since the next check indexes the second item.
    ASSERT_EQ(group->items_.size(), 2u);
    EXPECT_EQ(group->items_[1], panel_->find_table());
}

TEST_F(panel_build, into_a_parent) {
    auto* content = new kglui::widget("content", 1, true, false, true);
    ui()->add_top_container(content);
    panel_->build_panel(2000, content);
    // 2000 differs from the fixture's base, which proves that the id passed in is the one used.
    EXPECT_EQ(panel_->base_id(), 2000);
    kglui::widget* group = panel_->find_group();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->get_parent(), content);
    // No show_panel call comes before this: inside a parent the group is visible, and refreshed,
    // straight from the build.
    EXPECT_TRUE(group->is_visible());
    EXPECT_FALSE(group->bar_visible_);
    EXPECT_NE(panel_->find_table(), nullptr);  // built by the first refresh
    // Looked up through the ui directly, because find() would add the fixture's base instead of
    // 2000.
    EXPECT_NE(ui()->find_item(2000 + panel_id_active, kglui::item_type_toggle), nullptr);
}

TEST_F(panel_build, controls) {
    build();
    auto* active = find<kglui::toggle>(panel_id_active, kglui::item_type_toggle);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->get_label(), "Active");
    EXPECT_FALSE(active->get_value());

    EXPECT_EQ(combo(panel_id_mode_combo)->get_tooltip(), "Transmission Mode");
    EXPECT_EQ(entry_names(combo(panel_id_mode_combo)), (std::vector<std::string>{"Receiver Mode=1"}));
    EXPECT_EQ(combo(panel_id_add_mode_combo)->get_tooltip(), "Add Strell Mode");
    EXPECT_EQ(entry_names(combo(panel_id_add_mode_combo)),
              (std::vector<std::string>{"Auto Add Strell=0", "Lock Strell List=1"}));
    EXPECT_EQ(combo(panel_id_adapter_combo)->get_tooltip(), "Network Adapter");
    EXPECT_EQ(combo(panel_id_adapter_combo)->get_size(), (kglui::vector2i{200, 16}));
    EXPECT_EQ(combo(panel_id_filter_combo)->get_tooltip(), "Filter Groups");
    EXPECT_EQ(combo(panel_id_filter_combo)->get_size(), (kglui::vector2i{164, 16}));
    // No device has been added, so the combo holds nothing but its fixed entry, whose id is -1.
    EXPECT_EQ(entry_names(combo(panel_id_filter_combo)), (std::vector<std::string>{"No Filter=-1"}));

    kglui::label* rate = label_of(panel_id_rate_editor);
    EXPECT_TRUE(rate->editable_);
    EXPECT_EQ(rate->get_skin_type(), kglui::skin_type_clip_label);
    EXPECT_EQ(rate->get_width(), 60);
    for (int offset : {panel_id_send_rate, panel_id_receive_rate}) {
        EXPECT_EQ(label_of(offset)->get_width(), 100);
        EXPECT_EQ(label_of(offset)->text_alignment_[0], 2);
    }
    EXPECT_EQ(find<kglui::widget>(panel_id_filter_section, kglui::item_type_widget)->get_label(), "Search Filter");
    EXPECT_EQ(find<kglui::widget>(panel_id_filter_section, kglui::item_type_widget)->get_margin(), 0);
    EXPECT_NE(find<kglui::widget>(panel_id_name_row, kglui::item_type_widget), nullptr);
    EXPECT_NE(find<kglui::widget>(panel_id_filter_row, kglui::item_type_widget), nullptr);
    // Each button is paired with its own skin number, so two swapped skins would fail here.
    for (auto [offset, skin] : {std::pair<int, int>{panel_id_add_filter, 60}, {panel_id_remove_filter, 103}}) {
        auto* b = find<kglui::button>(offset, kglui::item_type_button);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->get_skin_type(), skin);
        EXPECT_EQ(b->get_size(), (kglui::vector2i{18, 18}));
    }
    for (int offset : {panel_id_name_editor, panel_id_filter_editor}) {
        kglui::label* editor = label_of(offset);
        EXPECT_TRUE(editor->editable_);
        EXPECT_EQ(editor->get_skin_type(), kglui::skin_type_clip_label);
        EXPECT_EQ(editor->get_size(), (kglui::vector2i{130, 16}));
    }
    EXPECT_EQ(label_of(panel_id_filter_editor)->get_tooltip(),
              "Individual IDs, intervals or Label, e.g., '2,4-6' to filter ids 2, 4, 5, and 6.\n"
              "Maple, 3-8 to filter label Maple and ids 3 to 8.");
    EXPECT_EQ(find<kglui::widget>(panel_id_threshold_section, kglui::item_type_widget)->get_label(),
              "Validity Thresholds");

    auto* cameras = find<kglui::slider>(panel_id_camera_slider, kglui::item_type_slider);
    ASSERT_NE(cameras, nullptr);
    EXPECT_EQ(cameras->get_label(), "Camera Min Count");
    EXPECT_EQ(cameras->get_min_value(), 0.0);
    EXPECT_EQ(cameras->get_max_value(), 30.0);
    // Zero decimals, as a camera count is a whole number.
    EXPECT_EQ(cameras->slider_precision_, 0);
    EXPECT_EQ(cameras->get_width(), 200);
    auto* residual = find<kglui::slider>(panel_id_residual_slider, kglui::item_type_slider);
    ASSERT_NE(residual, nullptr);
    EXPECT_EQ(residual->get_label(), "Max Residual");
    // The slider counts in millimetres while the shared state holds metres: a max_residual_ of
    // 0.015 stands at 15 on this scale.
    EXPECT_EQ(residual->get_max_value(), 1000.0);
    EXPECT_EQ(residual->slider_precision_, 2);
}

// The threshold sliders' editors show their values as the sliders do: whole
// camera counts, millimetres with two decimals.
TEST_F(panel_build, the_threshold_editors_show_the_values_as_the_sliders_do) {
    build();
    // The values go into the shared state, not into the sliders, so the test covers the whole way
    // from state through refresh to editor. The count 3 is shown without decimals as "3"; 0.015 m
    // times 1000 is 15, shown with two decimals as "15.00".
    m().update([&](auto& s) {
        s.camera_min_count_ = 3;
        s.max_residual_ = 0.015;
    });
    // The sliders take the new state over in this refresh, so it has to come before an editor is
    // opened.
    refresh();
    struct row {
        int offset;
        const char* shown;
    };
    for (const row& r : {row{panel_id_camera_slider, "3"}, row{panel_id_residual_slider, "15.00"}}) {
        auto* s = find<kglui::slider>(r.offset, kglui::item_type_slider);
        ASSERT_NE(s, nullptr);
        s->open_value_editor();
        // The editor exists only once it is opened, and the next line reaches through this
        // pointer.
        ASSERT_NE(s->value_editor_w_, nullptr);
        kglui::label* editor = kglui::value_editor_label(s->value_editor_w_.get());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->get_label(), r.shown);
        // Closed before the next slider's turn, so one editor at a time is open.
        s->close_value_editor();
    }
}

class gl_panel_build : public gl_panel_test {};

// The mode combos show their longest entry whole, left of the arrow.
TEST_F(gl_panel_build, the_mode_combos_are_wide_enough_for_their_entries_and_the_arrow) {
    // The arrow picture has to be in the skin folder before set_skin points the ui there, and the
    // skin has to be set before the panel is built.
    ASSERT_TRUE(kglui::save_png_rgba((std::filesystem::path(skins_.str()) / "down_arrow.png").string(),
                              kglui::draw_skin_picture("down_arrow.png")));
    ui()->set_skin(skins_.str());
    build();
    gl::texture* arrow = nullptr;
    // An arrow of zero width would take no room and make the bound below too easy to meet.
    ASSERT_TRUE(ui()->get_skin_texture(arrow, kglui::skin_type_down_arrow, kglui::skin_state_free) && arrow != nullptr &&
                arrow->width() > 0);
    for (int offset : {panel_id_mode_combo, panel_id_add_mode_combo}) {
        auto* box = dynamic_cast<kglui::combo*>(ui()->find_item(base + offset, kglui::item_type_combo));
        ASSERT_NE(box, nullptr);
        for (const kglui::combo_entry& e : box->entries_) {
            // Measured in the combo's own font, as the same text has another width in another
            // font.
            const int text_width = font_manager::instance().text_width(e.name, box->get_font());
            // A width of zero would mean that nothing was measured, and the bound would then pass
            // without proving anything.
            ASSERT_GT(text_width, 0);
            // The text starts 4 pixels in; the arrow takes the right end.
            EXPECT_LE(4 + text_width, box->get_width() - arrow->width()) << e.name;
        }
    }
}

}  // namespace
}  // namespace kesh::panel_tests
