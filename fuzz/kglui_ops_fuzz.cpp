// Drives the toolkit with a sequence of operations on a small window tree.
// Each operation is one byte (its kind) followed by argument bytes (an input
// that ends early reads zeros): create and delete items of every class, add,
// insert, remove and copy them, read state into them, open and close
// editors, pop-ups, menus and message boxes, send mouse, wheel and key
// input, draw frames and run the queues. The application's event and mouse
// callbacks, and callbacks set on items, may delete or rebuild parts of the
// tree while the toolkit is dispatching. Windowed tables get a cell filler
// that, following a short script taken from the input, writes what a cell
// shows and asks for changes of the table: its row and column counts, the
// selection (as cell events and keys bring it), the mode, the row height,
// the filler itself, the scrolling, a refill, a layout, a fitted column, a
// run of the queues. The table refuses them while it fills; the filler
// makes them once the operation is over.
//
// Items are kept in a few slots as item handles, so that an operation on an
// item that has gone meanwhile does nothing. The operations use the
// toolkit's API as an application may: an item goes into one container
// only, parts of a composite widget are not removed or deleted through the
// plain container calls, and whatever the input created and left without an
// owner is deleted at the end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_quiet_log.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/color_picker.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/combo_popup_list.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/menu_button.h"
#include "kesh/gl/ui/kglui/menu_toggle.h"
#include "kesh/gl/ui/kglui/message_box.h"
#include "kesh/gl/ui/kglui/message_box_button.h"
#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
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
#include "kesh/platform/x11/x_display.h"
#include "kglui_fuzz_support.h"

namespace {

using namespace kesh::kglui;

constexpr std::size_t slot_count = 12;
constexpr int max_operations = 160;
constexpr int max_created = 96;

// The input, read a byte at a time; zeros once it is used up.
class byte_reader {
public:
    byte_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    // A short text taken from the input: a length byte, then that many bytes.
    std::string text(std::size_t most) {
        std::size_t n = next() % (most + 1);
        std::string out;
        while (n-- > 0 && !done()) out.push_back(static_cast<char>(next()));
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct slot {
    item_handle handle;
    bool mine = false;  // created by the input (not a part found in a widget)
};

// The state of one input.
struct session {
    std::array<slot, slot_count> slots;
    std::vector<item_handle> created;  // every item the input made, to clean up
    item_handle root;                  // the main window
    int event_action = 0;              // what the application does on an event
    int mouse_action = 0;              // ... on a mouse record
    std::size_t action_target = 0;     // the slot those act on
    int depth = 0;                     // nesting of callbacks
    std::vector<item_handle> filling;  // windowed tables whose filler runs now
};

session* current = nullptr;

item* at(std::size_t index) { return current->slots[index % slot_count].handle.get(); }

void keep(std::size_t index, item* made, bool mine) {
    current->slots[index % slot_count] = slot{item_handle(made), mine};
    if (mine) current->created.emplace_back(made);
}

bool listed_by_interface(const item* candidate) {
    kglui_interface* ui = kglui_interface::instance_if_exists();
    if (ui == nullptr) return false;
    for (container* top : ui->get_top_containers())
        if (top == candidate) return true;
    for (container* window : ui->get_window_stack())
        if (window == candidate) return true;
    return false;
}

bool is_mine(const item* candidate) {
    for (const item_handle& made : current->created)
        if (made.get() == candidate) return true;
    return false;
}

// A container whose children the application may add and remove with the
// plain container calls.
container* plain_container(item* candidate) {
    auto* c = dynamic_cast<container*>(candidate);
    if (c == nullptr || c->children_are_parts_) return nullptr;
    if (dynamic_cast<list*>(c) != nullptr || dynamic_cast<table*>(c) != nullptr || dynamic_cast<menu*>(c) != nullptr ||
        dynamic_cast<popup_widget*>(c) != nullptr || dynamic_cast<message_box*>(c) != nullptr)
        return nullptr;
    return c;
}

bool is_ancestor_or_self(const item* candidate, const item* of) {
    for (const item* i = of; i != nullptr; i = i->get_parent())
        if (i == candidate) return true;
    return false;
}

// Whether the item is, or holds, a table whose filler runs now: the
// application does not delete a table from inside its own filler.
bool holds_filling_table(const item* candidate) {
    if (current == nullptr || candidate == nullptr) return false;
    for (const item_handle& t : current->filling)
        if (is_ancestor_or_self(candidate, t.get())) return true;
    return false;
}

// An item the input made and nobody owns.
bool free_item(const item* candidate) {
    return candidate != nullptr && candidate->get_parent() == nullptr && is_mine(candidate) &&
           !listed_by_interface(candidate) && kglui_interface::instance()->get_popup() != candidate;
}

// Deletes an item the way an application may: a top container through the
// interface, a window of the stack, a free item, or a child of a plain
// container (an entry of a list through the list).
void delete_item(item* target) {
    if (target == nullptr || holds_filling_table(target)) return;
    kglui_interface* ui = kglui_interface::instance();
    for (container* top : ui->get_top_containers()) {
        if (top == target) {
            ui->remove_top_container(top, true);
            return;
        }
    }
    for (container* window : ui->get_window_stack()) {
        if (window == target) {
            delete window;
            return;
        }
    }
    if (!is_mine(target)) return;
    if (free_item(target)) {
        delete target;
        return;
    }
    container* parent = target->get_parent();
    if (auto* entry = dynamic_cast<list_item*>(target); entry != nullptr && parent != nullptr) {
        if (auto* owner = dynamic_cast<list*>(parent->get_parent())) owner->remove_item(entry);
        return;
    }
    if (plain_container(parent) != nullptr) delete target;
}

void rebuild_root();

// What the application does from one of its callbacks.
void application_action(int action) {
    if (current == nullptr || current->depth > 3) return;
    ++current->depth;
    kglui_interface* ui = kglui_interface::instance();
    switch (action % 7) {
        case 1: delete_item(at(current->action_target)); break;
        case 2:
            if (!ui->get_top_containers().empty() && !holds_filling_table(ui->get_top_containers().front()))
                ui->remove_top_container(ui->get_top_containers().front(), true);
            break;
        case 3:
            if (!holds_filling_table(current->root.get())) rebuild_root();
            break;
        case 4:
            if (item* target = at(current->action_target); target != nullptr && !holds_filling_table(target)) {
                std::istringstream in("<widget> <container> <ii> <label> </label> </ii> </container> </widget>");
                target->read_state(in);
            }
            break;
        case 5:
            if (container* c = plain_container(at(current->action_target)); c != nullptr && !holds_filling_table(c))
                c->remove_all_items(true);
            break;
        case 6: ui->process_event_queues(); break;
        default: break;
    }
    --current->depth;
}

// ---- Making items ---------------------------------------------------------------------

item* make_item(int kind, int id) {
    switch (kind % 22) {
        case 0: return new button("button", id);
        case 1: {
            auto* t = new toggle("toggle", id, false);
            t->set_editable(true);
            return t;
        }
        case 2: {
            auto* l = new label("label", id);
            l->set_editable(true);
            return l;
        }
        case 3: return new slider("slider", id, 5.0, 0.0, 10.0);
        case 4: {
            auto* c = new combo("combo", id);
            for (int i = 0; i < 4; ++i) c->add_entry({"entry " + std::to_string(i), i});
            return c;
        }
        case 5: return new line("line", id);
        case 6: return new icon("icon", id);
        case 7: {
            auto* l = new list("list", id, true, false, false);
            l->set_selection_mode(list_selection_multiple);
            const int depths[] = {0, 1, 2, 1, 0};
            for (int i = 0; i < 5; ++i) {
                auto* e = new list_item("row " + std::to_string(i), i + 1);
                e->collapsed_ = false;
                l->insert_entry(e, l->entry_count(), depths[i]);
            }
            return l;
        }
        case 8: return new widget("widget", id, true, id % 2 == 0, false);
        case 9: return new widget_gl("widget gl", id, true, false, false);
        case 10: return new pan_zoom_slider(id, 0.2, 0.6, 0.0, 1.0);
        case 11: return new time_bar_widget(id);
        case 12: return new color_picker("colour", id);
        case 13: return new slider_2d("slider 2d", id, vector2d{1.0, 2.0}, vector2d{0.0, 0.0}, vector2d{10.0, 10.0});
        case 14: return new slider_ltc("ltc", id, 10.0, 0.0, 100.0);
        case 15: {
            auto* t = new tab_widget("tabs", id, true, false, false);
            for (int i = 0; i < 3; ++i) t->add_page(new widget("page " + std::to_string(i), id * 10 + i, true, false, false));
            return t;
        }
        case 16: {
            auto* t = new table("table", id);
            t->set_table_size(3, 2);
            t->set_row_header_width(20);
            t->set_sortable(true);
            t->set_resize_enabled(true);
            return t;
        }
        case 17: {
            auto* bar = new menu("menu", id);
            auto* drop = new contextual_menu("File", id + 1);
            drop->add_menu_button(menu_button("Open", id + 2));
            drop->add_menu_button(menu_toggle("Flag", id + 3, false));
            drop->add_separator();
            bar->add_sub_menu(drop);
            return bar;
        }
        case 18: {
            auto* m = new contextual_menu("context", id);
            m->add_menu_button(menu_button("One", id + 1));
            m->add_menu_button(menu_button("Two", id + 2));
            return m;
        }
        case 19: return new list_item("entry", id);
        case 20: return new popup_widget(nullptr);
        default: return new label("plain", id);
    }
}

void rebuild_root() {
    kglui_interface* ui = kglui_interface::instance();
    if (container* old = dynamic_cast<container*>(current->root.get())) ui->remove_top_container(old, true);
    auto* root = new widget("root", 1, true, true, false);
    root->set_size(400, 300);
    ui->add_top_container(root);
    root->set_position(20, 20);
    current->root = item_handle(root);
    current->created.emplace_back(root);
    current->slots[0] = slot{item_handle(root), true};
}

// The state texts read into items: each class's own, a container with
// children, and bits of the input.
std::string state_text(byte_reader& in) {
    switch (in.next() % 4) {
        case 0:
            if (item* source = at(in.next())) {
                std::ostringstream out;
                source->write_state(out);
                return out.str();
            }
            return {};
        case 1: return "<widget> <container> <ii> <label> </label> </ii> <ii> <combo> </combo> </ii> </container> </widget>";
        case 2: return "<container> <ii> <list> <container> <ii> <list_item> </list_item> </ii> </container> </list> </ii> </container>";
        default: return in.text(64);
    }
}

item* copy_of(const item* source) {
    if (auto* x = dynamic_cast<const list_item*>(source)) return new list_item(*x);
    if (auto* x = dynamic_cast<const menu_toggle*>(source)) return new menu_toggle(*x);
    if (auto* x = dynamic_cast<const menu_button*>(source)) return new menu_button(*x);
    if (auto* x = dynamic_cast<const toggle*>(source)) return new toggle(*x);
    if (auto* x = dynamic_cast<const slider_ltc*>(source)) return new slider_ltc(*x);
    if (auto* x = dynamic_cast<const slider_2d*>(source)) return new slider_2d(*x);
    if (auto* x = dynamic_cast<const slider*>(source)) return new slider(*x);
    if (auto* x = dynamic_cast<const combo*>(source)) return new combo(*x);
    if (auto* x = dynamic_cast<const label*>(source)) return new label(*x);
    if (auto* x = dynamic_cast<const button*>(source)) return new button(*x);
    if (auto* x = dynamic_cast<const icon*>(source)) return new icon(*x);
    if (auto* x = dynamic_cast<const line*>(source)) return new line(*x);
    return nullptr;
}

// A part of the item, found as the application may find it.
item* part_of(item* whole, int which) {
    if (whole == nullptr) return nullptr;
    if (auto* t = dynamic_cast<table*>(whole)) {
        // A position the table lacks gives a stand-in that goes with its
        // handle: not a part.
        auto in_table = [](const auto& handle) -> item* { return handle.is_default() ? nullptr : handle.get(); };
        switch (which % 6) {
            case 0: return in_table(t->get_cell(which % 3, which % 2));
            case 1: return in_table(t->get_column_header(which % 2));
            case 2: return in_table(t->get_row_header(which % 3));
            case 3: return t->column_headers_;
            case 4: return t->cells_;
            default: return t->row_separators_;
        }
    }
    if (auto* t = dynamic_cast<tab_widget*>(whole)) {
        switch (which % 5) {
            case 0: return t->get_tab_bar();
            case 1: return t->get_tab_list();
            case 2: return t->get_tab_combo();
            case 3: return t->get_current_page();
            default: return t->get_page(which % 3);
        }
    }
    if (auto* c = dynamic_cast<combo*>(whole)) {
        if (which % 2 == 0) return c->get_popup_list();
        return c->get_search_label();
    }
    if (auto* l = dynamic_cast<list*>(whole)) {
        if (which % 2 == 0) return l->get_row(which % 6);
        return l->get_list_item(which % 6);
    }
    if (auto* c = dynamic_cast<container*>(whole)) {
        const auto& children = c->get_items();
        if (!children.empty()) return children[static_cast<std::size_t>(which) % children.size()];
    }
    return nullptr;
}

// A window pixel inside the item (or anywhere in the window).
kesh::math::vector2i point_in(item* target, std::uint8_t a, std::uint8_t b) {
    if (target == nullptr)
        return {a * kesh::fuzz::toolkit_window_width / 256, b * kesh::fuzz::toolkit_window_height / 256};
    const vector2i origin = target->get_absolute_position();
    const vector2i size = target->get_size();
    return {origin.x() + (size.x() > 0 ? a % (size.x() + 1) : 0), origin.y() + (size.y() > 0 ? b % (size.y() + 1) : 0)};
}

// ---- Windowed tables and their fillers ---------------------------------------------------

// What a windowed table's filler does, one step of the script per call; the
// script is shared by the fillers that replace it.
struct filler_script {
    std::vector<std::uint8_t> steps;
    std::size_t at = 0;
    std::uint8_t next() { return at < steps.size() ? steps[at++] : 0; }
    bool done() const { return at >= steps.size(); }
};

void set_script_filler(table& t, const std::shared_ptr<filler_script>& script);

// A change of the table a step of the script asks for, as the application
// makes it once a fill is over: the counts, the selection (as cell events and
// keys bring it), the mode, the row height, the filler itself, the
// scrolling; a refill, a layout, a fitted column, the queues run.
void change_table(table& t, const std::shared_ptr<filler_script>& script, int row, int column, std::uint8_t op,
                  std::uint8_t arg) {
    switch (op) {
        case 1: t.set_row_count(arg % 100); break;
        case 2: t.set_column_count(arg % 5); break;
        case 3: {
            // A cell event as a press, release, double press or drag start of the cell brings.
            const event_kind::kind kinds[] = {event_kind::pressed, event_kind::released, event_kind::double_pressed,
                                              event_kind::drag_started};
            event e;
            e.event_type = kinds[arg % 4];
            e.i_value = arg % 3 == 2 ? mouse_button_right : mouse_button_left;
            if (arg >= 128) t.select_on_event(vector2i{row, column}, static_cast<event_origin>(arg % 3), e);
            else t.dispatch_cell_event(vector2i{row, column}, static_cast<event_origin>(arg % 3), e);
            break;
        }
        case 4:
            if (arg % 2 == 0) t.get_selection()->clear();
            else t.get_selection()->set_mode(static_cast<table_select_mode>(arg % 7));
            break;
        case 5:
            // An ordinary table holds every row: only a small one.
            if (t.row_count() <= 100) t.set_windowed(!t.is_windowed());
            break;
        case 6: t.set_windowed_row_height(arg % 30); break;
        case 7: t.refill_rows(); break;
        case 8:
            if (arg % 2 == 0) t.update_window();
            else t.lay_out_for_draw(arg % 4 != 1);
            break;
        case 11: set_script_filler(t, script); break;
        case 12: {  // Up, Down or Ctrl+A on the table
            const int keys[] = {38, 40, 65};
            kesh::x11::modifier_state m;
            m.ctrl = arg % 3 == 2;
            m.shift = arg % 2 == 0;
            kesh::x11::set_current_modifiers(m);
            int action = 1;
            t.on_key(keys[arg % 3], &action);
            kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
            break;
        }
        case 13:
            if (t.cells_ != nullptr) t.cells_->set_vertical_scroll(arg / 255.0);
            break;
        case 14: kglui_interface::instance()->process_event_queues(); break;
        case 15: t.fit_header_to_content(arg % 4, arg % 2 == 0); break;
        default: break;
    }
}

// A change asked for from inside a fill, made once the operation is over.
struct asked_change {
    item_handle table;
    std::shared_ptr<filler_script> script;
    int row = 0;
    int column = 0;
    std::uint8_t op = 0;
    std::uint8_t arg = 0;
};
std::vector<asked_change> asked_changes;

// One call of the filler: what the script asks of the cell, then its text.
// A change of the table it asks for is tried at once, which the table must
// refuse, leaving its shape as it was, and made after the operation.
void run_filler_step(const item_handle& table_alive, const std::shared_ptr<filler_script>& script, int row, int column,
                     table_cell_view& cell) {
    auto* t = dynamic_cast<table*>(table_alive.get());
    if (t == nullptr || current == nullptr) return;
    current->filling.push_back(table_alive);
    if (!script->done()) {
        const std::uint8_t arg = script->next();
        const std::uint8_t op = script->next() % 16;
        if (op == 0) {
            cell.set_icon_colour(colour4d{arg / 255.0, 0.5, 0.0, 1.0});
        } else if (op == 9) {
            cell.set_editable(arg % 2 == 0, arg % 8);
        } else if (op == 10) {
            cell.set_string_id(std::to_string(arg));
        } else {
            const int rows = t->row_count();
            const int columns = t->column_count();
            const bool windowed = t->is_windowed();
            const int height = t->windowed_row_height();
            change_table(*t, script, row, column, op, arg);
            if (t->row_count() != rows || t->column_count() != columns || t->is_windowed() != windowed ||
                t->windowed_row_height() != height) {
                __builtin_trap();  // a table changed while it filled
            }
            if (asked_changes.size() < 64) asked_changes.push_back({table_alive, script, row, column, op, arg});
        }
    }
    cell.set_text(std::to_string(row) + ":" + std::to_string(column));
    for (auto i = current->filling.begin(); i != current->filling.end(); ++i) {
        if (i->get() == table_alive.get()) {
            current->filling.erase(i);
            break;
        }
    }
}

// The changes fills asked for during the last operation (and those the fills
// they bring ask for, up to a bound).
void make_asked_changes() {
    for (int made = 0; made < 64 && !asked_changes.empty(); ++made) {
        const asked_change c = asked_changes.front();
        asked_changes.erase(asked_changes.begin());
        if (auto* t = dynamic_cast<table*>(c.table.get())) change_table(*t, c.script, c.row, c.column, c.op, c.arg);
    }
    asked_changes.clear();
}

void set_script_filler(table& t, const std::shared_ptr<filler_script>& script) {
    t.set_cell_filler([alive = item_handle(&t), script](int row, int column, table_cell_view& cell) {
        run_filler_step(alive, script, row, column, cell);
    });
}

// A windowed table of many rows whose filler follows a script from the input.
table* make_windowed_table(byte_reader& in, int id) {
    auto* t = new table("windowed", id);
    const int rows = in.next() * 4;
    const int columns = 1 + in.next() % 4;
    const int how = in.next();
    t->set_windowed(true);
    t->set_windowed_row_height(8 + how % 24);
    t->set_row_height(how % 3 == 0 ? 0 : 18);
    t->get_selection()->set_mode(static_cast<table_select_mode>(how % 7));
    t->set_sortable(how % 2 == 0);
    t->set_resize_enabled(how % 5 == 0);
    auto script = std::make_shared<filler_script>();
    const std::string steps = in.text(48);
    script->steps.assign(steps.begin(), steps.end());
    set_script_filler(*t, script);
    t->set_table_size(rows, columns);
    t->set_size(60 + in.next(), 40 + in.next() / 2);
    return t;
}

const int key_codes[] = {13, 27, 9, 8, 46, 37, 38, 39, 40, 113, 65, 67, 86, 36, 35, 33, 34, 32};

void run_operation(byte_reader& in) {
    kglui_interface* ui = kglui_interface::instance();
    const std::uint8_t op = in.next();
    if (op >= 240) {
        // A windowed table with a scripted filler, into the root window.
        const std::size_t where = in.next();
        const int id = 500 + in.next();
        if (current->created.size() >= max_created) return;
        table* t = make_windowed_table(in, id);
        keep(where, t, true);
        if (container* root = plain_container(current->root.get())) root->add_item(t);
        return;
    }
    switch (op % 24) {
        case 0: {  // create an item in a slot
            if (current->created.size() >= max_created) break;
            const int kind = in.next();
            const std::size_t where = in.next();
            keep(where, make_item(kind, 100 + in.next()), true);
            break;
        }
        case 1:  // add to a container
        case 2: {  // insert at an index
            item* child = at(in.next());
            container* target = plain_container(at(in.next()));
            const int index = in.next() % 5;
            if (child == nullptr || target == nullptr || !free_item(child) || is_ancestor_or_self(child, target)) break;
            if (auto* tabs = dynamic_cast<tab_widget*>(target)) {
                if (!tabs->take_item(child)) break;
            } else if (op % 24 == 1) {
                target->add_item(child);
            } else {
                target->insert_item(index, child);
            }
            break;
        }
        case 3: {  // remove a child of a plain container
            container* target = plain_container(at(in.next()));
            const std::size_t index = in.next();
            const bool destroy = in.next() % 2 == 0;
            if (target == nullptr || target->get_items().empty()) break;
            item* child = target->get_items()[index % target->get_items().size()];
            if (!destroy && !is_mine(child)) break;  // nobody would own it
            target->remove_item(child, destroy);
            break;
        }
        case 4: delete_item(at(in.next())); break;
        case 5: {  // copy
            item* source = at(in.next());
            const std::size_t where = in.next();
            if (source == nullptr || current->created.size() >= max_created) break;
            if (item* copy = copy_of(source)) keep(where, copy, true);
            break;
        }
        case 6: {  // read state
            item* target = at(in.next());
            const std::string text = state_text(in);
            if (target == nullptr) break;
            std::istringstream stream(text);
            target->read_state(stream);
            break;
        }
        case 7: {  // a part of a widget into a slot
            item* whole = at(in.next());
            const int which = in.next();
            const std::size_t where = in.next();
            if (item* part = part_of(whole, which)) keep(where, part, false);
            break;
        }
        case 8: {  // editors
            item* target = at(in.next());
            const int how = in.next();
            if (target == nullptr) break;
            if (auto* l = dynamic_cast<label*>(target)) {
                l->set_editable(true);
                l->set_editing(how % 2 == 0);
            } else if (auto* s = dynamic_cast<slider*>(target)) {
                s->open_value_editor();
            } else if (auto* t = dynamic_cast<toggle*>(target)) {
                t->set_editable(true);
                t->open_label_editor();
            } else if (auto* c = dynamic_cast<combo*>(target)) {
                if (how % 2 == 0) c->open_popup();
                else c->close_popup();
            } else if (auto* c = dynamic_cast<container*>(target)) {
                c->title_editable_ = true;
                c->open_label_editor();
            }
            break;
        }
        case 9: {  // contextual menu on an item, opened
            item* target = at(in.next());
            const int id = in.next();
            if (target == nullptr) break;
            auto menu_made = std::make_shared<contextual_menu>("context", 200 + id);
            menu_made->add_menu_button(menu_button("Cut", 201 + id));
            menu_made->add_menu_button(menu_button("Paste", 202 + id));
            target->set_contextual_menu(menu_made);
            ui->move_focus(target);
            if (id % 2 == 0) ui->open_contextual_menu(menu_made);
            break;
        }
        case 10: {  // a message box
            const int id = in.next();
            event chosen;
            chosen.id = 300 + id;
            chosen.event_type = event_kind::selection_changed;
            auto* box = new message_box("Box", "Text", 300 + id, vector2i{50, 50}, id % 2 == 0,
                                        message_box_button("OK", 1, chosen, 13),
                                        message_box_button("Cancel", 0, event(), 27));
            current->created.emplace_back(box);
            ui->set_focus(box, id % 3 == 0);
            break;
        }
        case 11: {  // pop-up or menu mode
            item* target = at(in.next());
            const int how = in.next() % 4;
            if (how == 0) {
                ui->set_popup(nullptr);
            } else if (how == 1) {
                if (auto* p = dynamic_cast<popup_widget*>(target); p != nullptr && free_item(p)) ui->set_popup(p);
            } else if (how == 2) {
                if (auto* m = dynamic_cast<menu*>(target)) ui->start_menu_mode(m);
            } else {
                ui->end_menu_mode();
            }
            break;
        }
        case 12:
        case 13: {  // mouse input
            item* target = at(in.next());
            const std::uint8_t a = in.next();
            const std::uint8_t b = in.next();
            const int button = in.next() % 3;
            const vector2i p = point_in(target, a, b);
            const int kinds[] = {mouse_pressed, mouse_released, mouse_dragged, mouse_double_clicked,
                                 mouse_wheel_forward, mouse_wheel_backward};
            const int kind = kinds[in.next() % 6];
            if (op % 24 == 12) {
                kesh::fuzz::toolkit_click(p.x(), p.y(), button, kind == mouse_double_clicked);
            } else if (kind == mouse_dragged) {
                kesh::fuzz::toolkit_mouse(p.x(), p.y(), button, mouse_pressed);
                kesh::fuzz::toolkit_mouse(p.x() + a % 40, p.y() + b % 40, -1, -1);
                kesh::fuzz::toolkit_mouse(p.x() + a % 40, p.y() + b % 40, button, mouse_released);
            } else {
                kesh::fuzz::toolkit_mouse(p.x(), p.y(), button, kind);
            }
            ui->on_mouse_move(p.x() + 1, p.y() + 1);
            break;
        }
        case 14: {  // keys
            const int key = key_codes[in.next() % (sizeof(key_codes) / sizeof(key_codes[0]))];
            const int mods = in.next();
            kesh::x11::modifier_state m;
            m.ctrl = (mods & 1) != 0;
            m.shift = (mods & 2) != 0;
            kesh::x11::set_current_modifiers(m);
            kesh::fuzz::toolkit_key(key);
            kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
            break;
        }
        case 15: ui->on_char(static_cast<unsigned char>(in.next())); break;
        case 16: ui->move_focus(at(in.next())); break;
        case 17: kesh::fuzz::toolkit_frame(); break;
        case 18: ui->process_event_queues(); break;
        case 19: {  // the application's callbacks
            current->event_action = in.next();
            current->mouse_action = in.next();
            current->action_target = in.next();
            break;
        }
        case 20: {  // a callback on an item the input made
            item* target = at(in.next());
            const int action = in.next();
            if (target == nullptr || !is_mine(target)) break;
            target->event_callback_ = [action](const event&) { application_action(action); };
            break;
        }
        case 21: {  // widget setters
            item* target = at(in.next());
            const int a = in.next();
            const int b = in.next();
            if (target == nullptr) break;
            if (auto* t = dynamic_cast<table*>(target)) {
                t->set_table_size(a % 5, b % 4);
            } else if (auto* t = dynamic_cast<tab_widget*>(target)) {
                if (a % 3 == 0) t->set_current_tab(b % 4);
                else if (a % 3 == 1) t->set_page_floating(b % 3, b % 2 == 0);
                else t->set_tab_bar_mode(b % 2);
            } else if (auto* l = dynamic_cast<list*>(target)) {
                if (a % 3 == 0) {
                    l->select_indices({b % 6, (b / 6) % 6, b % 6}, b % 6);
                } else if (a % 3 == 1) {
                    std::vector<list_item*> entries = l->get_list_items();
                    if (b % 2 == 0) entries.resize(entries.size() / 2);
                    l->remove_items(entries);
                } else {
                    l->insert_entry(new list_item("new", b), b % 7, a % 3);
                }
            } else if (auto* c = dynamic_cast<combo*>(target)) {
                if (a % 3 == 0) c->clear_entries();
                else if (a % 3 == 1) c->add_entry({"added", b});
                else c->set_selected_index(b % 6 - 1);
            } else {
                target->set_size(a + 1, b + 1);
                target->set_visible(a % 5 != 0);
                target->set_enabled(b % 7 != 0);
                target->forward_mouse_ = a % 2 == 0;
            }
            break;
        }
        case 22: {  // a new top container
            if (current->created.size() >= max_created) break;
            const std::size_t where = in.next();
            auto* top = new widget("top", 400 + in.next(), true, true, false);
            top->set_size(200, 150);
            ui->add_top_container(top);
            top->set_position(in.next(), in.next());
            keep(where, top, true);
            break;
        }
        default: {  // rebuild the root window from the application
            application_action(in.next());
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesh::fuzz::use_quiet_log();
    kesh::fuzz::toolkit_gl_ready();
    kglui_interface* ui = kesh::fuzz::toolkit_interface();
    session state;
    current = &state;
    ui->set_event_callback([](const event&) { application_action(current->event_action); });
    ui->set_mouse_callback([](const mouse_data&) { application_action(current->mouse_action); });
    rebuild_root();

    byte_reader in(data, size);
    for (int n = 0; n < max_operations && !in.done(); ++n) {
        run_operation(in);
        make_asked_changes();
    }
    kesh::fuzz::toolkit_frame();
    asked_changes.clear();

    // What the input made and left without an owner goes; the rest goes
    // with the interface.
    ui->set_event_callback({});
    ui->set_mouse_callback({});
    ui->set_popup(nullptr);
    ui->process_event_queues();
    for (const item_handle& made : state.created) {
        if (item* left = made.get(); left != nullptr && free_item(left)) delete left;
    }
    current = nullptr;
    kglui_interface::destroy_instance();
    kesh::x11::set_current_modifiers(kesh::x11::modifier_state{});
    return 0;
}
