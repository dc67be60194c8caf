// A windowed table against a plain table of the same content, driven by the
// same input through the interface (presses, the wheel, keys, fits): both
// must end with the same selection, the same events, the same widths and
// the same hovered rows.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/platform/x11/x_display.h"
#include "mouse_test_support.h"

namespace kesh::kglui::mouse_test {
namespace {

constexpr int twin_id = 700;
constexpr int twin_rows = 40;
constexpr int twin_columns = 3;
constexpr int header = 20;
constexpr int row_height = 16;
constexpr int view_rows = 10;
constexpr vector2i origin{100, 100};
constexpr int key_up_code = 38;
constexpr int key_down_code = 40;
constexpr int key_a_code = 'A';

// What one run leaves behind.
struct outcome {
    std::vector<int> selected_rows;
    std::vector<vector2i> selected_cells;
    std::vector<std::string> events;  // type, position, string ids, lists
    std::vector<int> widths;
    std::set<int> hovered_rows;  // rows in view whose cells look hovered
    std::vector<bool> keys_taken;
    bool operator==(const outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const outcome& o) {
    out << "rows:";
    for (int r : o.selected_rows) out << ' ' << r;
    out << " cells:" << o.selected_cells.size() << " widths:";
    for (int w : o.widths) out << ' ' << w;
    out << " hovered:";
    for (int r : o.hovered_rows) out << ' ' << r;
    out << " keys:";
    for (bool k : o.keys_taken) out << ' ' << k;
    out << " events:";
    for (const std::string& e : o.events) out << "\n  " << e;
    return out;
}

// The cell content both tables show: a text, a string id in one column, and
// an icon in the last column; neither may leak into other cells.
void fill(int row, int column, table_cell_view& c) {
    c.set_text(row == 30 && column == 1 ? std::string(20, 'W') : "r" + std::to_string(row) + "c" + std::to_string(column));
    // Only one column has string ids: the others must read as empty.
    if (column == 1) c.set_string_id("s" + std::to_string(row) + "-" + std::to_string(column));
    if (column == twin_columns - 1) c.set_icon_colour(colour4d{1.0, 0.0, 0.0, 1.0});
}

class TableTwins : public mouse_test {
public:
    using mouse_test::move;
    using mouse_test::press;
    using mouse_test::release;
    using mouse_test::wheel;
    using script = std::function<void(TableTwins&)>;

    // Runs a script on a fresh table of each kind and compares what it leaves.
    void compare(const script& s, table_select_mode mode = table_select_mode::rows) {
        const outcome plain = run(false, s, mode);
        const outcome windowed = run(true, s, mode);
        EXPECT_EQ(windowed, plain);
    }

    outcome run(bool windowed, const script& s, table_select_mode mode) {
        TearDown();
        SetUp();
        result = outcome{};
        ui->set_event_callback([this](const event& e) { record(e); });
        t = new table("grid", twin_id);
        t->set_windowed(windowed);
        if (windowed) t->set_cell_filler(fill);
        t->get_selection()->set_mode(mode);
        t->set_row_height(header);
        t->set_table_size(twin_rows, twin_columns);
        if (!windowed) {
            for (int r = 0; r < twin_rows; ++r)
                for (int c = 0; c < twin_columns; ++c) {
                    auto cell = t->get_cell(r, c);
                    table_cell_view view(*cell);
                    fill(r, c, view);
                }
        }
        t->set_size(twin_columns * 120, header + view_rows * row_height);
        // Inside a window of its own, as the panel's table is.
        box = add_top(1, origin, vector2i{twin_columns * 120, header + view_rows * row_height});
        box->margin_ = 0;
        box->add_item(t);
        t->set_position(vector2i{0, 0});
        frame();
        s(*this);
        frame();
        result.selected_rows = t->selection().selected_rows();
        result.selected_cells = t->selection().selected_cells();
        for (int k = 0; k < twin_columns; ++k) result.widths.push_back(t->get_column_header(k)->get_width());
        item* hovered = ui->get_hovered_item();
        for (int r = 0; r < twin_rows; ++r) {
            if (!in_view(r)) continue;
            for (int k = 0; k < twin_columns; ++k) {
                auto h = t->get_cell(r, k);
                if (!h.is_default() && (h.get() == hovered || (dynamic_cast<container*>(h.get()) != nullptr &&
                                                                dynamic_cast<container*>(h.get())->contains(hovered)))) {
                    result.hovered_rows.insert(r);
                }
            }
        }
        outcome o = result;
        ui->remove_top_container(box, true);
        t = nullptr;
        box = nullptr;
        return o;
    }

    void record(const event& e) {
        if (e.id != twin_id) return;
        std::string text = std::to_string(e.event_type) + " at " + std::to_string(static_cast<int>(e.a_data)) + "," +
                           std::to_string(static_cast<int>(e.b_data)) + " s=" + e.s_value + " sd=" + e.s_data +
                           " cs=" + e.caller_string_id + " i=" + std::to_string(e.i_value) + " lv=";
        for (int v : e.l_value) text += std::to_string(v) + ",";
        result.events.push_back(text);
    }

    // What a frame does before it draws the table.
    void frame() { t->lay_out_for_draw(); }
    bool in_view(int row) const {
        const int offset = scroll_offset();
        const int top = row * row_height - offset;
        return top + row_height > 0 && top < view_rows * row_height;
    }
    int scroll_offset() const {
        const container* c = t->cells_;
        if (!c->v_bar_shown_ || !c->v_scroll_bar_) return 0;
        return static_cast<int>((c->content_size_.y() - c->size_.y()) * c->v_scroll_bar_->value_);
    }
    // The window point of a row shown in view (column 0), counted from the view's top.
    static vector2i point_of_view_row(int view_row, int column = 0) {
        return vector2i{origin.x() + column * 120 + 30, origin.y() + header + view_row * row_height + row_height / 2};
    }
    void key(int code, bool ctrl = false, bool shift = false) {
        set_keys(ctrl, false, shift);
        int action = key_action_pressed;
        result.keys_taken.push_back(ui->on_key_event(code, &action));
        action = key_action_released;
        ui->on_key_event(code, &action);
        set_keys(false, false, false);
        frame();
    }
    void click(const vector2i& p, bool ctrl = false) {
        set_keys(ctrl, false, false);
        move(p.x(), p.y());
        press(p.x(), p.y());
        frame();
        release(p.x(), p.y());
        set_keys(false, false, false);
        frame();
    }
    void scroll_by_pixels(int pixels) {
        container* c = t->cells_;
        const int range = c->content_size_.y() - c->size_.y();
        c->set_vertical_scroll(static_cast<double>(scroll_offset() + pixels) / range);
        frame();
    }

    table* t = nullptr;
    mouse_box* box = nullptr;
    outcome result;
};

TEST_F(TableTwins, AReleaseAfterAWheelTurnWithTheButtonHeldNamesThePressedRow) {
    compare([](TableTwins& f) {
        // Rows 1 and 2 selected: a press on row 1 waits for its release,
        // which selects row 1 alone.
        f.click(point_of_view_row(1));
        f.click(point_of_view_row(2), true);
        const vector2i p = point_of_view_row(1);
        f.move(p.x(), p.y());
        f.press(p.x(), p.y());
        f.frame();
        for (int turn = 0; turn < 4; ++turn) {
            f.wheel(p.x(), p.y(), false);
            f.frame();
        }
        f.release(p.x(), p.y());
    });
}

TEST_F(TableTwins, KeysKeepWorkingAfterTheFocusedRowWidgetGoes) {
    struct key_case {
        const char* what;
        script after_click;
    };
    const std::vector<key_case> cases = {
        {"a scroll by part of a row and back",
         [](TableTwins& f) {
             f.scroll_by_pixels(row_height * 8 + row_height / 2);
             f.scroll_by_pixels(-(row_height * 8 + row_height / 2));
         }},
        {"the panel made shorter",
         [](TableTwins& f) {
             f.t->set_size(twin_columns * 120, header + 3 * row_height);
             f.frame();
         }},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.what);
        compare([&c](TableTwins& f) {
            f.click(point_of_view_row(7));  // the bottom row the panel made shorter cuts
            f.move(20, 20);                 // away from the table
            c.after_click(f);
            f.key(key_up_code);
            f.key(key_down_code, false, true);
            f.key(key_a_code, true);
        });
    }
}

TEST_F(TableTwins, FittingAColumnMeasuresEveryRowAsThePlainTableDoes) {
    compare([](TableTwins& f) {
        // The icon column first: its icon must not widen the next fits.
        for (int k : {2, 1, 1}) {
            f.t->fit_header_to_content(k, true);
            f.frame();
        }
    });
}

TEST_F(TableTwins, CellModesNameEveryCellByItsOwnIds) {
    compare(
        [](TableTwins& f) {
            f.click(point_of_view_row(2, 1));
            f.key(key_a_code, true);  // the current cell is the last, out of view
            f.click(point_of_view_row(0, 2), true);
            f.key(key_a_code, true);
        },
        table_select_mode::cells);
}

TEST_F(TableTwins, AReusedRowWidgetDoesNotKeepTheHoverOfItsOldRow) {
    compare([](TableTwins& f) {
        const vector2i p = point_of_view_row(3);
        f.move(p.x(), p.y());
        f.frame();
        f.scroll_by_pixels(row_height * 8);
    });
}

}  // namespace
}  // namespace kesh::kglui::mouse_test
