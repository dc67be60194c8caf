// The cell rules of the device table: texts, validity colours, the signal
// gauge, stale values shown as "-" and the Last Seen column, on a clock the
// test steps by hand.

#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/timing/time.h"
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <sstream>

#include "monitoring_panel_test_support.h"

namespace kesh::panel_tests {
namespace {

// Puts devices into the shared monitoring state, refreshes the panel and reads the table's cells
// back as texts, colours, icons and skins. The fixture marks monitoring as running, because
// measured values show as dashes otherwise. Tests change the state first, then call
// pass_before_refresh and then refresh, since the pass time is reckoned from the moment to which
// that refresh moves the clock. Further tests scroll a table that holds cells for only part of its
// rows, read the table as text, and compare the gauge pictures that cells share within a GL
// context.
class panel_cells : public gl_panel_test {
protected:
    void SetUp() override {
        gl_panel_test::SetUp();
        // A skip in the base set-up ends only that function, so without this return the lines
        // below would run on a half-made fixture.
        if (IsSkipped()) return;
        trk::merrow_monitoring_interface_access::running(m()) = true;  // as if monitoring ran (no thread is started)
        build();
    }
    void TearDown() override {
        // TearDown also runs after a skipped set-up, when monitoring_ may be null. The flag is
        // taken back before the base tears down, as no thread stands behind it.
        if (monitoring_) trk::merrow_monitoring_interface_access::running(m()) = false;
        gl_panel_test::TearDown();
    }
    // A complete receive pass `ago` ms before the next refresh.
    void pass_before_refresh(std::int64_t ago) {
        m().update([&](auto& s) {
            // The next refresh happens 1000 ms after now_. With now_ at 5000 and ago at 100 the
            // pass is stamped 5900, and the refresh at 6000 finds it 100 ms old.
            s.last_receive_cycle_ = now_ + 1000 - ago;
        });
    }
    std::vector<std::string> row_texts(int row) {
        std::vector<std::string> texts;
        // Columns run from 0, the id, to 10, the Last Seen age.
        for (int c = 0; c < 11; ++c) texts.push_back(cell_text(row, c));
        return texts;
    }
    // Takes the expected text from kesh::time, so the tests state an age in milliseconds and not
    // how it is written.
    static std::string age_text(std::int64_t ms) {
        kesh::time t;
        t.set_msec(ms);
        return t.to_string();
    }
    kglui::colour4d icon_colour(int row, int column) { return cell(row, column)->icon_->colour_; }
    // The camera and residual cells show a coloured icon and the signal cell a picture, so either
    // one counts as shown.
    bool icon_shown(int row, int column) {
        kglui::table_header_cell* c = cell(row, column);
        return c->icon_coloured_ || c->icon_->has_valid_picture();
    }
};

TEST_F(panel_cells, a_fresh_device_shows_every_value) {
    add_device(7, "Maple");
    pass_before_refresh(100);
    refresh();
    // The last text is the record's own age, 100 ms by default, and not the age of the pass: the
    // stale test gets the same text with a pass 2001 ms back.
    EXPECT_EQ(row_texts(0), (std::vector<std::string>{"7", "Maple", "4", "5", "2", "50", "Group", "0.25", "1.50",
                                                      "1000.00", age_text(100)}));
    EXPECT_EQ(cell(0, 10)->label_->get_skin_type(), kglui::skin_type_plain);
    EXPECT_TRUE(icon_shown(0, 3));
    EXPECT_TRUE(icon_shown(0, 4));
    EXPECT_TRUE(icon_shown(0, 5));
    EXPECT_FALSE(icon_shown(0, 0));
}

TEST_F(panel_cells, camera_and_residual_colours) {
    // The residual goes from green at 0 through yellow at half the maximum (0.0075 of 0.015) to
    // red at the maximum, and stays red beyond it. The camera count is green from the minimum
    // upwards, so 3 is green and 2 is red.
    struct {
        int cameras;
        double residual;
        kglui::colour4d camera_colour;
        kglui::colour4d residual_colour;
    } cases[] = {
        {3, 0.0075, {0, 1, 0, 1}, {1, 1, 0, 1}},   // minimum 3, maximum 15 mm
        {2, 0.015, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {5, 0.016, {0, 1, 0, 1}, {1, 0, 0, 1}},
        {4, 0.0, {0, 1, 0, 1}, {0, 1, 0, 1}},
    };
    int id = 1;
    for (const auto& c : cases) {
        // Ids count up from 1 and the rows follow them, so row r shows cases[r].
        add_device(id++, "Maple", [&c](auto& d) {
            d.camera_count.assign(c.cameras);
            d.residual.assign(c.residual);
        });
    }
    pass_before_refresh(0);
    refresh();
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(icon_colour(r, 3), cases[r].camera_colour) << r;
        EXPECT_EQ(icon_colour(r, 4), cases[r].residual_colour) << r;
    }
    EXPECT_EQ(cell_text(1, 4), "15");  // millimetres, no decimals
    EXPECT_EQ(cell_text(2, 4), "16");

    // Minimum 5: four cameras are a third of the way to red.
    m().update([&](auto& s) {
        s.camera_min_count_ = 5;
        s.max_residual_ = 0;  // every residual green
    });
    pass_before_refresh(0);
    refresh();
    const auto c = icon_colour(3, 3);
    // The way to red runs from the minimum 5 down to 2 cameras, so 4 cameras are (5 - 4) / (5 - 2)
    // = 1/3 along it. Red rises twice as fast as that share, to 0.667, while green stays full up
    // to the halfway point, where both are 1.
    EXPECT_NEAR(c[0], 0.667, 1e-3);
    EXPECT_EQ(c[1], 1.0);
    EXPECT_EQ(c[2], 0.0);
    // This row's 16 mm was red under the maximum of 15 mm; a maximum of 0 takes the limit away.
    EXPECT_EQ(icon_colour(2, 4), (kglui::colour4d{0, 1, 0, 1}));

    // Minimum 2 (the lowest the slider gives): two cameras are enough.
    m().update([&](auto& s) {
        s.camera_min_count_ = 2;
    });
    // Id 5 comes after the four cases and so lands in row 4.
    add_device(5, "Maple", [](auto& d) { d.camera_count.assign(1); });
    pass_before_refresh(0);
    refresh();
    EXPECT_EQ(icon_colour(1, 3), (kglui::colour4d{0, 1, 0, 1}));  // 2 cameras
    EXPECT_EQ(icon_colour(4, 3), (kglui::colour4d{1, 0, 0, 1}));  // 1 camera
}

// A refresh writes only the cells whose values changed: every value a cell
// shows changed on its own, and changed back after a text too long to be
// compared by its key, shows in the next refresh.
TEST_F(panel_cells, each_changed_value_shows_in_the_next_refresh) {
    using data = trk::strell_monitoring_data;
    struct change {
        const char* name;
        int column;
        std::function<void(data&)> apply;
        // Null for the age, whose text is made by age_text instead.
        const char* text;
    };
    const std::string long_label = "A label of more than sixteen bytes";
    const std::string long_group = "A group name of more than sixteen bytes";
    // The order matters, because the changes pile up on one device. The long texts stand between
    // two short ones, so a cell goes from short to long and back. The last age, 250 ms, stays
    // below the longevity of 900 set just before it; an older record would turn the values into
    // dashes.
    const std::vector<change> changes = {
        {"label", 1, [](data& d) { d.user_data.assign("Oak"); }, "Oak"},
        {"long label", 1, [&](data& d) { d.user_data.assign(long_label); }, long_label.c_str()},
        {"label back", 1, [](data& d) { d.user_data.assign("Oak"); }, "Oak"},
        {"lights", 2, [](data& d) { d.moving_light_count.assign(6); }, "6"},
        {"cameras", 3, [](data& d) { d.camera_count.assign(2); }, "2"},
        {"residual", 4, [](data& d) { d.residual.assign(0.012); }, "12"},
        {"signal", 5, [](data& d) { d.signal_strength.assign(0.9); }, "90"},
        {"group", 6, [](data& d) { d.filter_group_name.assign("Other"); }, "Other"},
        {"long group", 6, [&](data& d) { d.filter_group_name.assign(long_group); }, long_group.c_str()},
        {"group back", 6, [](data& d) { d.filter_group_name.assign("Other"); }, "Other"},
        {"smoothness", 7, [](data& d) { d.smoothness.assign(0.5); }, "0.50"},
        {"extrapolation", 8, [](data& d) { d.extrapolation.assign(2.25); }, "2.25"},
        {"longevity", 9, [](data& d) { d.longevity.assign(900.0); }, "900.00"},
        {"age", 10, [](data& d) { d.last_seen.assign(250); }, nullptr},
    };
    add_device(7, "Maple");
    pass_before_refresh(0);
    refresh();
    std::vector<std::string> expected = row_texts(0);
    for (const change& c : changes) {
        SCOPED_TRACE(c.name);
        // The devices are keyed by id, so 7 is the device added above and not a row.
        m().update([&](trk::monitoring_shared_state& s) { c.apply(s.devices_[7]); });
        const kglui::colour4d cameras = icon_colour(0, 3);
        // The gauges' pictures live as long as the process; the cell's copy of one goes with a new one.
        const gl::texture_data* gauge = cell(0, 5)->icon_->get_picture()->data().get();
        pass_before_refresh(0);
        refresh();
        // One column's text is replaced and the earlier changes are kept, so the comparison of the
        // whole row also catches a refresh that disturbs a neighbouring cell.
        expected[static_cast<std::size_t>(c.column)] = c.text != nullptr ? c.text : age_text(250);
        EXPECT_EQ(row_texts(0), expected);
        // Going from 5 cameras to 2 falls below the minimum of 3, so the colour must change along
        // with the text.
        if (c.column == 3) {
            EXPECT_NE(icon_colour(0, 3), cameras);
        }
        // The signal goes from 0.5 to 0.9, which belongs to another gauge level, so the picture
        // must change too.
        if (c.column == 5) {
            ASSERT_NE(cell(0, 5)->icon_->get_picture(), nullptr);
            EXPECT_NE(cell(0, 5)->icon_->get_picture()->data().get(), gauge);
        }
    }
}

TEST_F(panel_cells, values_go_stale_after_2000_ms_without_a_receive_pass) {
    add_device(7, "Maple");
    // Id, label, light count and age stay readable when the values are stale; the seven columns
    // between turn into dashes.
    const std::vector<std::string> dashed{"7", "Maple", "4", "-", "-", "-", "-", "-", "-", "-", age_text(100)};
    // The limit is inclusive: at exactly 2000 ms the values still show, and one millisecond more
    // makes them stale.
    pass_before_refresh(2000);
    refresh();
    EXPECT_EQ(row_texts(0)[3], "5");
    pass_before_refresh(2001);
    refresh();
    EXPECT_EQ(row_texts(0), dashed);
    EXPECT_FALSE(icon_shown(0, 3));
    EXPECT_FALSE(icon_shown(0, 5));
    // A stale signal is dashed but does not take the warning skin.
    EXPECT_EQ(cell(0, 5)->label_->get_skin_type(), kglui::skin_type_plain);
    // Fresh again: the values and icons come back.
    pass_before_refresh(10);
    refresh();
    EXPECT_EQ(row_texts(0)[5], "50");
    EXPECT_TRUE(icon_shown(0, 3));
    EXPECT_TRUE(icon_shown(0, 5));

    // A transmitter has no receive passes: its own values never go stale.
    m().set_mode(trk::monitoring_mode::transmitter);
    // Fifty times the receiver's limit, to show that the age of the pass has no say in this mode.
    pass_before_refresh(100000);
    refresh();
    EXPECT_EQ(row_texts(0)[3], "5");
}

// Rows that come into view between two refreshes (the wheel over the table)
// show their devices' values at once, as rows in view since the refresh do.
TEST_F(panel_cells, rows_scrolled_into_view_show_their_values_before_the_next_refresh) {
    constexpr int devices = 80;
    for (int id = 1; id <= devices; ++id)
        add_device(id, "Unit " + std::to_string(id), [id](auto& d) { d.camera_count.assign(id % 7 + 3); });
    pass_before_refresh(100);
    refresh();
    frame();
    kglui::table* grid = table();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->is_windowed());
    // With all rows held, scrolling would bring no new cells in and the test would prove nothing.
    ASSERT_LT(grid->first_held_row() + grid->held_row_count(), devices) << "rows out of view";
    const auto expect_rows_in_view_shown = [&](const char* step) {
        int looked_at = 0;
        for (int row = grid->first_held_row(); row < grid->first_held_row() + grid->held_row_count(); ++row) {
            // Not every row in this range must have cells, so rows without them are passed over.
            if (!grid->is_row_held(row)) continue;
            ++looked_at;
            // The expected count is worked out from the id shown in the row itself, so id and
            // value must belong to the same device.
            const int id = std::stoi(cell_text(row, 0));
            EXPECT_EQ(cell_text(row, 3), std::to_string(id % 7 + 3)) << "row " << row << " " << step;
            EXPECT_EQ(cell_text(row, 5), "50") << "row " << row << " " << step;
            // The label's display text is checked as well as the cell's text, so a value that was
            // set but not carried through to the display fails.
            EXPECT_EQ(cell(row, 3)->label_->display_label_, std::to_string(id % 7 + 3)) << "row " << row << " " << step;
            EXPECT_EQ(cell(row, 5)->label_->display_label_, "50") << "row " << row << " " << step;
            EXPECT_TRUE(icon_shown(row, 5)) << "row " << row << " " << step;
        }
        // Keeps the check from passing because the loop found no rows to look at.
        EXPECT_GT(looked_at, 3) << step;
    };
    expect_rows_in_view_shown("at the refresh");
    auto first = grid->get_cell(grid->first_held_row(), 0);
    const kglui::vector2i at = first->get_absolute_position() + kglui::vector2i{5, 5};
    // Released before the scrolling starts, so the test does not hold on to a cell the table may
    // let go of.
    first.reset();
    // on_mouse is given window coordinates, while the cell's position is in those of the ui.
    const kglui::vector2i over = ui()->ui_to_window(at);
    // No refresh is called in this loop, so the new rows must get their values from the scrolling
    // itself. The limit of 40 notches ends the loop if the table stops moving, and the check after
    // it then fails.
    for (int notch = 0; notch < 40 && !grid->is_row_held(devices - 1); ++notch) {
        ui()->on_mouse(over.x(), over.y(), kglui::mouse_button_middle, kglui::mouse_wheel_backward);
        frame();
        expect_rows_in_view_shown("after a notch down");
        // One bad notch is enough; going on would repeat the same failures for each further one.
        if (HasFailure()) return;
    }
    EXPECT_TRUE(grid->is_row_held(devices - 1));
    for (int notch = 0; notch < 40 && grid->first_held_row() > 0; ++notch) {
        ui()->on_mouse(over.x(), over.y(), kglui::mouse_button_middle, kglui::mouse_wheel_forward);
        frame();
        expect_rows_in_view_shown("after a notch up");
        if (HasFailure()) return;
    }
    EXPECT_EQ(grid->first_held_row(), 0);
}

TEST_F(panel_cells, stopped_monitoring_and_expired_records_show_dashes) {
    add_device(1);
    add_device(2, "Maple", [](auto& expired) { expired.last_seen.assign(1500); });  // past its longevity of 1000 ms
    pass_before_refresh(0);
    refresh();
    EXPECT_EQ(row_texts(0)[4], "2");
    EXPECT_EQ(row_texts(1)[4], "-");
    EXPECT_EQ(row_texts(1)[10], age_text(1500));
    EXPECT_EQ(cell(1, 10)->label_->get_skin_type(), kglui::skin_type_label_warning);

    trk::merrow_monitoring_interface_access::running(m()) = false;
    // The pass is fresh, so the dashes below come from the stopped monitoring and not from stale
    // values.
    pass_before_refresh(0);
    refresh();
    for (int c = 3; c <= 9; ++c) EXPECT_EQ(cell_text(0, c), "-") << c;
    EXPECT_EQ(cell_text(0, 2), "4");
}

// The table's text holds the headers, their widths, the table's size and
// every row's cells.
TEST_F(panel_cells, the_table_text_holds_headers_widths_and_rows) {
    // The tab in the label has to come out as a space, because tabs part the fields of the table's
    // text and one more would shift the columns after it.
    add_device(4, "Maple\tleaf");
    add_device(9, "Oak");
    pass_before_refresh(0);
    refresh();
    const std::string text = panel_->table_text();
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) got.push_back(line);
    // Three leading lines, for columns, widths and size, and one for each of the two devices.
    ASSERT_EQ(got.size(), 5u) << text;
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(got[0].rfind("columns\tStrell ID\tLabel\tMoving Light Count\tCamera Count", 0), 0u) << got[0];
    EXPECT_EQ(got[1].rfind("widths\t120\t120\t", 0), 0u) << got[1];
    EXPECT_EQ(got[2], "size\t" + std::to_string(table()->get_width()) + "\t" + std::to_string(table()->get_height()));
    EXPECT_EQ(got[3].rfind("row\t4\tMaple leaf\t4\t5\t", 0), 0u) << got[3];
    EXPECT_EQ(got[4].rfind("row\t9\tOak\t", 0), 0u) << got[4];
    // A row has one field per column.
    EXPECT_EQ(std::count(got[3].begin(), got[3].end(), '\t'), std::count(got[0].begin(), got[0].end(), '\t'));
}

// Rows out of view have no cells: the text gives their ids only, and the rows
// in view their cells.
TEST_F(panel_cells, the_table_text_gives_rows_out_of_view_by_their_ids) {
    // Ids from 1 upwards put id n into row n - 1, which the loop below relies on.
    for (int id = 1; id <= 500; ++id) add_device(id);
    pass_before_refresh(0);
    refresh();
    kglui::table* grid = table();
    ASSERT_NE(grid, nullptr);
    ASSERT_LT(grid->held_row_count(), 500);
    std::istringstream lines(panel_->table_text());
    std::string line;
    std::getline(lines, line);
    const auto fields_of = [](const std::string& l) { return std::count(l.begin(), l.end(), '\t'); };
    // Counts tabs, not fields. The leading word "columns" makes the number of tabs equal to the
    // number of columns, here 11.
    const auto columns = fields_of(line);
    std::getline(lines, line);  // widths
    std::getline(lines, line);  // size
    int row = 0;
    int shown = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(fields_of(line), columns) << line;
        const std::string id = "row\t" + std::to_string(row + 1) + "\t";
        ASSERT_EQ(line.rfind(id, 0), 0u) << line;
        if (grid->is_row_held(row)) {
            ++shown;
            EXPECT_EQ(line.rfind(id + "Maple\t4\t5\t", 0), 0u) << line;
        } else {
            // The row word and the id already use two of the tabs. With 11 columns, nine more
            // follow the id with nothing between them, so the line has as many fields as a full
            // row.
            EXPECT_EQ(line, id + std::string(static_cast<std::size_t>(columns - 2), '\t')) << line;
        }
        ++row;
    }
    EXPECT_EQ(row, 500);
    // Rows written with cells and rows held by the table must agree in number, so no held row is
    // missing from the text.
    EXPECT_EQ(shown, grid->held_row_count());
}

// A record is valid while its age is at most its longevity: an age equal to
// the longevity still shows its values.
TEST_F(panel_cells, a_record_whose_age_equals_its_longevity_is_still_valid) {
    add_device(1, "Maple", [](auto& on_the_limit) { on_the_limit.last_seen.assign(1000); });  // longevity 1000 ms
    add_device(2, "Maple", [](auto& just_past) { just_past.last_seen.assign(1001); });
    // A fresh pass rules staleness out, so the two rows can differ only through their own ages.
    pass_before_refresh(0);
    refresh();
    EXPECT_EQ(row_texts(0)[3], "5");
    EXPECT_EQ(cell(0, 10)->label_->get_skin_type(), kglui::skin_type_plain);
    EXPECT_EQ(row_texts(1)[3], "-");
    EXPECT_EQ(cell(1, 10)->label_->get_skin_type(), kglui::skin_type_label_warning);
}

TEST_F(panel_cells, last_seen_is_not_available_from_20000_ms) {
    add_device(1, "Maple", [](auto& a) {
        a.last_seen.assign(19999);
        // Raised above both ages, so that neither record has expired and "N/A" can come only from
        // the limit of 20000 ms.
        a.longevity.assign(30000);
    });
    add_device(2, "Maple", [](auto& b) {
        b.last_seen.assign(20000);
        b.longevity.assign(30000);
    });
    pass_before_refresh(0);
    refresh();
    EXPECT_EQ(cell_text(0, 10), age_text(19999));
    EXPECT_EQ(cell(0, 10)->label_->get_skin_type(), kglui::skin_type_plain);
    EXPECT_EQ(cell_text(1, 10), "N/A");
    EXPECT_EQ(cell(1, 10)->label_->get_skin_type(), kglui::skin_type_label_warning);
}

TEST_F(panel_cells, a_new_gl_context_builds_its_own_gauges) {
    add_device(1, "Maple", [](auto& d) { d.signal_strength.assign(0.5); });
    pass_before_refresh(0);
    refresh();
    // The first context must own a gauge already, otherwise the empty caches expected below would
    // show nothing.
    ASSERT_GE(signal_strength_cache_size(), 1u);
    // Contexts made one after the other often reuse a destroyed one's
    // address; none of them may take the gauges of a context gone before it.
    for (int i = 0; i < 4; ++i) {
        // Lives for one turn of the loop, so its context is gone before the next is made. The
        // cache size read below is that of the context now current.
        test::gl_test_window other(16, 16);
        if (!other.ok()) GTEST_SKIP() << "no second GL context";
        EXPECT_EQ(signal_strength_cache_size(), 0u) << "context " << i;
        EXPECT_TRUE(signal_strength_icon(0.5)->is_valid());
        EXPECT_EQ(signal_strength_cache_size(), 1u);
    }
    // The fixture's own context has to be current again before the tear-down, as the windows made
    // in the loop are gone.
    ASSERT_TRUE(window_->make_current());
}

TEST_F(panel_cells, signal_gauges_are_shared_per_level) {
    // Row i shows signals[i]. The list has near neighbours, values outside 0 to 1, both ends, and
    // one value just above each inner step of an eighth, such as 0.126 and 0.26.
    const double signals[] = {0.5, 0.55, -4.0, 3.0, 1e308, 0.0, 1.0, 0.126, 0.26, 0.38, 0.51, 0.63, 0.76, 0.88};
    int id = 1;
    for (double s : signals) add_device(id++, "Maple", [s](auto& d) { d.signal_strength.assign(s); });
    pass_before_refresh(0);
    refresh();
    // Steps of an eighth give the levels 0 to 8, so fourteen devices need at most nine gauges. 0.5
    // x 8 = 4 and 0.55 x 8 = 4.4 both come to level 4.
    EXPECT_LE(signal_strength_cache_size(), 9u);
    // 0.5 and 0.55 share level 4's texture.
    const gl::texture* a = cell(0, 5)->icon_->get_picture();
    const gl::texture* b = cell(1, 5)->icon_->get_picture();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Compared by their data, because each cell has a texture object of its own and only the data
    // behind it is shared.
    EXPECT_EQ(a->data(), b->data());
    EXPECT_TRUE(a->is_valid());
    EXPECT_EQ(a->pixel_width(), 8);
    // Out of range: the gauge is that of 0 or 100 %, the text is what was sent.
    EXPECT_EQ(cell_text(2, 5), "-400");
    EXPECT_EQ(cell_text(3, 5), "300");
    // 1e308 times 100 is beyond the range of a double and becomes infinity. The gauge is still the
    // full one, as checked below.
    EXPECT_EQ(cell_text(4, 5), "inf");
    const gl::texture* empty = cell(5, 5)->icon_->get_picture();
    const gl::texture* full = cell(6, 5)->icon_->get_picture();
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(cell(2, 5)->icon_->get_picture()->data(), empty->data());
    EXPECT_EQ(cell(3, 5)->icon_->get_picture()->data(), full->data());
    EXPECT_EQ(cell(4, 5)->icon_->get_picture()->data(), full->data());
}

TEST_F(panel_cells, signal_text_shows_the_sent_value) {
    struct row {
        double sent;
        const char* text;
    };
    // The text is the signal times 100, rounded to a whole number and not limited to 0 to 100. So
    // 0.999 gives 99.9 and shows "100", 0.004 gives 0.4 and shows "0", and -0.001 gives -0.1,
    // which must show "0" and not "-0".
    const row rows[] = {{1.5, "150"}, {-0.25, "-25"}, {-0.001, "0"}, {0.004, "0"}, {0.999, "100"}, {0.42, "42"}};
    int id = 1;
    for (const row& r : rows) add_device(id++, "Maple", [&r](auto& d) { d.signal_strength.assign(r.sent); });
    pass_before_refresh(0);
    refresh();
    // The sent value is added to the message, so a failure names the signal and not just a row.
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) EXPECT_EQ(cell_text(i, 5), rows[i].text) << rows[i].sent;
}

}  // namespace
}  // namespace kesh::panel_tests
