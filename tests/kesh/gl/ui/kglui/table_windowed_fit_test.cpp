// Fitting a column of a windowed table: the rows out of view are measured by
// their texts, not laid out one by one, and what was measured is kept while
// the caller's version of the column's texts stays. The width a fit gives
// must be the one the laid-out cells ask for: for every row, a cell made by
// the table's factory, filled and laid out at the column's width (the rows
// in view: their own cells, as they are, an edit going on included), whose
// text with its insets and its place in the cell is wider than the cell.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kesh/font/font_manager.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/skin_types.h"
#include "kesh/gl/ui/kglui/table.h"
#include "support/gl_test_window.h"
#include "toolkit_fixture.h"

namespace kesh::kglui::toolkit_tests {
namespace {

constexpr int table_id = 640;
constexpr int fit_rows = 400;
constexpr int fit_columns = 3;
constexpr int fitted = 1;
constexpr int row_height = 16;
constexpr int view_height = 10 * row_height;

// How the cells of a case are made and what the filler writes.
struct fit_case {
    const char* name;
    // Applied to every cell the factory makes (a font, an inset, an alignment).
    std::function<void(table_header_cell&)> make;
    // What the filler writes for a row of the fitted column.
    std::function<void(int row, table_cell_view&)> fill;
    // Applied to the table once it shows its first rows (an edit in a row in view).
    std::function<void(table&)> after_first_frame;
    // A column width to fit from besides 40 and 300 pixels (0: none).
    int start = 0;
};

std::string label_of(int row) {
    // Widths that differ from row to row, the widest far out of view.
    return std::string(static_cast<std::size_t>(row % 23 + (row == 333 ? 40 : 0)), 'm') + std::to_string(row);
}

// A character as wide as a line feed in the default font (a line feed when none is).
char same_width_as_line_feed() {
    font_manager& fonts = font_manager::instance();
    const font_key font = fonts.get_default_font();
    for (char c = '!'; c <= '~'; ++c)
        if (fonts.text_width(std::string(1, c), font) == fonts.text_width("\n", font)) return c;
    return '\n';
}

class WindowedFit : public toolkit_test {
protected:
    void SetUp() override {
        toolkit_test::SetUp();
        window_ = std::make_unique<kesh::test::gl_test_window>();
        if (window_->ok()) {
            // A picture with data: the icon shows it.
            const unsigned char texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
            picture_ = std::make_unique<gl::texture_2d>(false);
            picture_->upload(2, 2, texels, GL_RGB, GL_RGBA8, GL_UNSIGNED_BYTE);
        }
        // A picture without data: the icon stays hidden.
        no_picture_ = std::make_unique<gl::texture_rectangle>(true);
    }
    void TearDown() override {
        t.reset();
        picture_.reset();
        no_picture_.reset();
        window_.reset();
        toolkit_test::TearDown();
    }

    void make_table(const fit_case& c) {
        t = std::make_unique<table>("grid", table_id);
        t->set_windowed(true);
        t->set_cell_factory([this, make = c.make](int, int) -> item* {
            table_header_cell* cell = t->make_default_cell();
            if (make) make(*cell);
            return cell;
        });
        t->set_cell_filler([this, fill = c.fill](int row, int column, table_cell_view& v) {
            ++fills;
            if (column == fitted) {
                fill(row, v);
            } else {
                v.set_text("r" + std::to_string(row));
            }
        });
        t->set_column_texts_version([this](int) { return version; });
        t->set_row_height(20);
        t->set_table_size(fit_rows, fit_columns);
        t->set_size(fit_columns * 120, 20 + view_height);
        t->lay_out_for_draw();
        if (c.after_first_frame) c.after_first_frame(*t);
    }

    // The width the laid-out cells ask for (0: none wider than its cell).
    int width_wanted(const fit_case& c) {
        font_manager& fonts = font_manager::instance();
        const int width = t->get_column_header(fitted)->get_width();
        int wanted = 0;
        for (int r = 0; r < fit_rows; ++r) {
            std::unique_ptr<table_header_cell> own;
            table_header_cell* cell = nullptr;
            if (t->is_row_held(r)) {
                cell = t->get_cell(r, fitted).as<table_header_cell>();
            } else {
                own.reset(t->make_default_cell());
                if (c.make) c.make(*own);
                table_cell_view v(*own);
                c.fill(r, v);
                own->layout_cell(width, t->windowed_row_height());
                cell = own.get();
            }
            if (cell == nullptr) continue;
            const int need = fonts.text_width(cell->label_->get_label(), cell->label_->get_font()) + 8 +
                             cell->body_->position_.x();
            if (need > cell->get_width()) wanted = std::max(wanted, need);
        }
        return wanted;
    }

    void expect_fit_as_laid_out(const fit_case& c) {
        make_table(c);
        for (const int start : {40, 300, c.start}) {
            if (start <= 0) continue;
            SCOPED_TRACE(start);
            t->get_column_header(fitted)->set_width(start);
            t->lay_out_for_draw();
            const int wanted = width_wanted(c);
            t->fit_header_to_content(fitted, true);
            EXPECT_EQ(t->get_column_header(fitted)->get_width(), wanted > 0 ? wanted : start);
        }
    }

    std::unique_ptr<kesh::test::gl_test_window> window_;
    std::unique_ptr<gl::texture_2d> picture_;
    std::unique_ptr<gl::texture_rectangle> no_picture_;
    std::unique_ptr<table> t;
    std::optional<std::uint64_t> version = 1;
    int fills = 0;
};

TEST_F(WindowedFit, TheFittedWidthIsTheOneTheLaidOutCellsAskFor) {
    const auto text = [](int row, table_cell_view& v) { v.set_text(label_of(row)); };
    font_key big;
    big.size = 19;
    const auto shown_width = [](const std::string& text) {
        return font_manager::instance().text_width(text, font_manager::instance().get_default_font());
    };
    std::vector<fit_case> cases = {
        {"texts", nullptr, text, nullptr},
        {"a bigger font", [big](table_header_cell& c) { c.label_->set_font(big); }, text, nullptr},
        {"left aligned, an icon inset",
         [](table_header_cell& c) {
             c.set_text_alignment(1, 0);
             c.icon_inset_ = 7;
         },
         text, nullptr},
        {"right aligned", [](table_header_cell& c) { c.set_text_alignment(2, 0); }, text, nullptr},
        {"an icon colour on some rows",
         nullptr,
         [](int row, table_cell_view& v) {
             v.set_text(label_of(row));
             if (row % 3 == 0) v.set_icon_colour(colour4d{0.0, 1.0, 0.0, 1.0});
         },
         nullptr},
        {"a picture without data",
         nullptr,
         [this](int row, table_cell_view& v) {
             v.set_text(label_of(row));
             v.set_picture(*no_picture_);
         },
         nullptr},
        {"a skin on some rows",
         [](table_header_cell& c) { c.set_text_alignment(1, 0); },
         [](int row, table_cell_view& v) {
             v.set_text(label_of(row));
             if (row % 2 == 1) v.set_text_skin(skin_type_label_warning);
         },
         nullptr},
        {"editable, one row in view edited",
         nullptr,
         [](int row, table_cell_view& v) {
             v.set_editable(true);
             if (!v.is_editing()) v.set_text(label_of(row));
         },
         [](table& g) {
             label* editor = g.get_cell(2, fitted).as<table_header_cell>()->label_;
             editor->set_editing(true);
             editor->insert_text(std::string(70, 'W'));
         }},
        // Texts that measure alike, one shown on one line with a space for its
        // line feed; from a width where only the one with the line feed is
        // wider than its cell (its label is narrower, so it lies further in).
        {"line feeds", nullptr,
         [twin = same_width_as_line_feed()](int row, table_cell_view& v) {
             const std::string start(static_cast<std::size_t>(row % 7 + (row >= 370 ? 30 : 0)), 'm');
             v.set_text(start + (row % 2 == 0 ? twin : '\n') + "more");
         },
         nullptr, shown_width(std::string(36, 'm') + " more") + 8 + 4},
        {"wrapped texts", [](table_header_cell& c) { c.label_->set_text_mode(2); },
         [](int row, table_cell_view& v) { v.set_text(label_of(row) + "\nsecond line"); }, nullptr},
    };
    if (picture_) {
        cases.push_back({"a picture on some rows, an icon colour on others", nullptr,
                         [this](int row, table_cell_view& v) {
                             v.set_text(label_of(row));
                             if (row % 4 == 1) v.set_picture(*picture_);
                             if (row % 4 == 2) v.set_icon_colour(colour4d{1.0, 0.0, 0.0, 1.0});
                             if (row % 4 == 3) {
                                 v.set_icon_colour(colour4d{1.0, 0.0, 0.0, 1.0});
                                 v.set_picture(*no_picture_);
                             }
                         },
                         nullptr});
    }
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_fit_as_laid_out(c);
    }
}

TEST_F(WindowedFit, WhatWasMeasuredIsKeptWhileTheVersionStays) {
    std::vector<std::string> labels(fit_rows, "short");
    const fit_case c{"kept", nullptr, [&labels](int row, table_cell_view& v) { v.set_text(labels[static_cast<std::size_t>(row)]); },
                     nullptr};
    make_table(c);
    t->get_column_header(fitted)->set_width(40);
    t->fit_header_to_content(fitted, true);
    const int first = t->get_column_header(fitted)->get_width();
    // A press on the fitted column reads no row out of view again.
    fills = 0;
    t->fit_header_to_content(fitted, true);
    EXPECT_EQ(t->get_column_header(fitted)->get_width(), first);
    EXPECT_EQ(fills, 0);
    // A longer text out of view: measured once the version moves.
    labels[350] = std::string(30, 'W');
    t->fit_header_to_content(fitted, true);
    EXPECT_EQ(t->get_column_header(fitted)->get_width(), first);
    ++*version;
    t->fit_header_to_content(fitted, true);
    const int widened = t->get_column_header(fitted)->get_width();
    EXPECT_GT(widened, first);
    // Without a version every fit reads every row.
    version.reset();
    labels[351] = std::string(40, 'W');
    t->fit_header_to_content(fitted, true);
    EXPECT_GT(t->get_column_header(fitted)->get_width(), widened);
    // Rows that came and went are measured again whatever the version.
    version = 9;
    t->fit_header_to_content(fitted, true);
    labels.push_back(std::string(50, 'W'));
    t->set_table_size(fit_rows + 1, fit_columns);
    const int before = t->get_column_header(fitted)->get_width();
    t->fit_header_to_content(fitted, true);
    EXPECT_GT(t->get_column_header(fitted)->get_width(), before);
}

}  // namespace
}  // namespace kesh::kglui::toolkit_tests
