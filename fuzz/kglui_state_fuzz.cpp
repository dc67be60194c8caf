// Drives the widget state readers with arbitrary text. The first byte picks
// the class of the object read into (a value past the last class wraps
// around); the rest is the text. Whatever is read into a class of its own
// must write a text that reads back into a new object of the class and
// writes the same text again. The later classes are parts of composite
// widgets (table header cells and buttons, the table's frames, the tab bar
// and what it holds), read in place inside their widget. Afterwards the
// widget is laid out, drawn a few frames and given clicks and keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_quiet_log.h"
#include "kglui_fuzz_support.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/color_picker.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/slider_ltc.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"
#include "kesh/gl/ui/kglui/time_bar_widget.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/gl/ui/kglui/widget_gl.h"

namespace {

using namespace kesh::kglui;

// The root classes, each as the container reader would create it. New
// classes go at the end, so that saved inputs keep their class.
const std::vector<std::function<item*()>>& root_classes() {
    static const std::vector<std::function<item*()>> classes = {
        [] { return new button("default button", invalid_id); },
        [] { return new toggle("", invalid_id, false); },
        [] { return new list_item("", -1); },
        [] { return new slider("", invalid_id, 0.0, 0.0, 100.0); },
        [] { return new combo("", invalid_id); },
        [] { return new label("", invalid_id); },
        [] { return new line("", invalid_id); },
        [] { return new icon("", invalid_id); },
        [] { return new list("", invalid_id, true, false, false); },
        [] { return new widget("", invalid_id, true, false, false); },
        [] { return new widget_gl("", invalid_id, true, false, false); },
        [] { return new pan_zoom_slider(invalid_id, 0.0, 0.0, 0.0, 1.0); },
        [] { return new time_bar_widget(invalid_id); },
        [] { return new color_picker("", invalid_id); },
        [] { return new slider_2d("", invalid_id, vector2d{0.0, 0.0}, vector2d{0.0, 0.0}, vector2d{100.0, 100.0}); },
        [] { return new slider_ltc("", invalid_id, 0.0, 0.0, 100.0); },
        [] { return new tab_widget("", invalid_id, true, false, false); },
        // Classes read through a base class's element.
        [] { return new table("", invalid_id); },
        [] { return new menu("", invalid_id); },
        [] { return new contextual_menu("", invalid_id); },
    };
    return classes;
}

// A part of a composite widget: the widget as built for the part, and the
// part found in it.
struct part_class {
    std::function<item*()> make_owner;
    std::function<item*(item&)> part;
};

table* small_table() {
    auto* t = new table("", invalid_id);
    t->set_size(300, 200);
    t->set_table_size(3, 2);
    t->set_row_header_width(30);
    t->set_sortable(true);
    t->set_resize_enabled(true);
    t->update_layout();
    return t;
}

tab_widget* small_tab_widget() {
    auto* t = new tab_widget("", invalid_id, true, false, false);
    t->set_size(300, 200);
    for (int i = 0; i < 3; ++i) t->add_page(new widget("page", 20 + i, true, false, false));
    t->update_size();
    return t;
}

table& as_table(item& owner) { return static_cast<table&>(owner); }
tab_widget& as_tabs(item& owner) { return static_cast<tab_widget&>(owner); }

// After the root classes, in the same numbering. New parts go at the end.
const std::vector<part_class>& part_classes() {
    static const std::vector<part_class> parts = {
        {small_table, [](item& o) -> item* { return as_table(o).get_cell(1, 1).get(); }},
        {small_table, [](item& o) -> item* { return as_table(o).get_column_header(0).get(); }},
        {small_table, [](item& o) -> item* { return as_table(o).get_row_header(1).get(); }},
        {small_table,
         [](item& o) -> item* {
             auto* cell = as_table(o).get_column_header(1).as<table_header_cell>();
             return cell != nullptr ? cell->body_ : nullptr;
         }},
        {small_table,
         [](item& o) -> item* {
             auto* cell = as_table(o).get_column_header(0).as<table_header_button>();
             return cell != nullptr ? static_cast<item*>(cell->button_) : nullptr;
         }},
        {small_table, [](item& o) -> item* { return as_table(o).column_headers_; }},
        {small_table, [](item& o) -> item* { return as_table(o).column_header_frame_; }},
        {small_table, [](item& o) -> item* { return as_table(o).row_separators_; }},
        {small_table, [](item& o) -> item* { return as_table(o).cells_; }},
        {small_table,
         [](item& o) -> item* { return as_table(o).cells_->items_.empty() ? nullptr : as_table(o).cells_->items_[0]; }},
        {small_tab_widget, [](item& o) -> item* { return as_tabs(o).get_tab_bar(); }},
        {small_tab_widget, [](item& o) -> item* { return as_tabs(o).get_tab_viewport(); }},
        {small_tab_widget, [](item& o) -> item* { return as_tabs(o).get_tab_list(); }},
        {small_tab_widget, [](item& o) -> item* { return as_tabs(o).get_tab_combo(); }},
        {small_tab_widget, [](item& o) -> item* { return as_tabs(o).get_new_tab_button(); }},
        {small_tab_widget, [](item& o) -> item* { return as_tabs(o).get_tab_list()->get_row(1); }},
    };
    return parts;
}

// A top container for the widget, which it then owns.
void show_in_window(item* widget_read) {
    kglui_interface* ui = kesh::fuzz::toolkit_interface();
    auto* window = new widget("", 1, true, false, false);
    window->set_size(400, 300);
    ui->add_top_container(window);
    window->set_position(10, 10);
    window->add_item(widget_read);
}

std::string write_text(const item& object) {
    std::ostringstream out;
    object.write_state(out);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesh::fuzz::use_quiet_log();
    if (size == 0) return 0;
    kesh::fuzz::toolkit_gl_ready();
    kesh::fuzz::toolkit_interface();
    const auto& classes = root_classes();
    const auto& parts = part_classes();
    const std::size_t choice = data[0] % (classes.size() + parts.size());
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    if (choice >= classes.size()) {
        const part_class& kind = parts[choice - classes.size()];
        item* owner = kind.make_owner();
        show_in_window(owner);
        kesh::fuzz::toolkit_frame();
        if (item* part = kind.part(*owner)) {
            std::istringstream in(text);
            part->read_state(in);
            (void)write_text(*part);
        }
        kesh::fuzz::exercise_item(*owner);
        kglui_interface::destroy_instance();
        return 0;
    }

    const auto& make = classes[choice];
    std::unique_ptr<item> first(make());
    std::istringstream in(text);
    first->read_state(in);
    const std::string written = write_text(*first);

    {
        std::unique_ptr<item> second(make());
        std::istringstream again(written);
        second->read_state(again);
        if (again.fail() || write_text(*second) != written) std::abort();
    }
    // The widget read goes on working.
    item* shown = first.release();
    show_in_window(shown);
    kesh::fuzz::exercise_item(*shown);
    // What the interface keeps for the items of one input (queued events,
    // textures waiting for a frame to release them) goes with it.
    kglui_interface::destroy_instance();
    return 0;
}
