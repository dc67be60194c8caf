// The container's state element ("container"): its own item element, its
// layout values and flags, its scroll bars and one element per child; and
// the creation of children from their elements.

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/color_picker.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/slider_ltc.h"
#include "kesh/gl/ui/kglui/state_format.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/time_bar_widget.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/gl/ui/kglui/widget_gl.h"

namespace kesh::kglui {

namespace {

// A list's entries come back from its rows: while a row of a list is read,
// the list items found directly in it are kept here instead of being
// destroyed, and the list takes them as entries once the row is read.
struct list_row_read {
    const item* row = nullptr;
    std::vector<list_item*> entries;
};

thread_local list_row_read* current_list_row = nullptr;

// A mode read from the text: an unknown one is the default.
int known_mode(int mode, int last, int fallback) { return mode >= 0 && mode <= last ? mode : fallback; }

// The child an opening tag stands for, with its class's defaults, or null.
item* create_child(const std::string& tag) {
    if (tag == "<button>" || tag == "<item>") return new button("default button", invalid_id);
    if (tag == "<label>") return new label("", invalid_id);
    if (tag == "<icon>") return new icon("", invalid_id);
    if (tag == "<combo>") return new combo("", invalid_id);
    if (tag == "<list>") return new list("", invalid_id, true, false, false);
    if (tag == "<slider>") return new slider("", invalid_id, 0.0, 0.0, 100.0);
    if (tag == "<slider_2d>")
        return new slider_2d("", invalid_id, vector2d{0.0, 0.0}, vector2d{0.0, 0.0}, vector2d{100.0, 100.0});
    if (tag == "<slider_ltc>") return new slider_ltc("", invalid_id, 0.0, 0.0, 100.0);
    if (tag == "<pan_zoom_slider>") return new pan_zoom_slider(invalid_id, 0.0, 0.0, 0.0, 1.0);
    if (tag == "<toggle>") return new toggle("", invalid_id, false);
    if (tag == "<color_picker>") return new color_picker("", invalid_id);
    if (tag == "<line>") return new line("", invalid_id);
    if (tag == "<widget>" || tag == "<container>") return new widget("", invalid_id, true, false, false);
    if (tag == "<widget_gl>") return new widget_gl("", invalid_id, true, false, false);
    if (tag == "<tab_widget>") return new tab_widget("", invalid_id, true, false, false);
    if (tag == "<time_bar_widget>") return new time_bar_widget(invalid_id);
    if (tag == "<list_item>") return new list_item("", -1);
    if (kglui_interface* ui = kglui_interface::instance_if_exists()) {
        if (custom_item_factory* factory = ui->get_custom_item_factory()) return factory->create_item(tag);
    }
    return nullptr;
}

// Reads a scroll bar's slider element. The bar keeps its direction whatever
// the text says: the layout takes the bar's thickness across its direction
// and sets its length along it, so a bar turned across would measure
// differently each time the container is laid out (and scroll the other
// axis).
void read_scroll_bar(slider& bar, bool vertical, std::istream& in) {
    bar.read_state(in);
    bar.vertical_ = vertical;
    // Its value is the share of the content scrolled past: 0 to 1, whatever
    // range the text gives it.
    bar.min_value_ = 0.0;
    bar.max_value_ = 1.0;
    bar.value_ = std::isfinite(bar.value_) ? std::clamp(bar.value_, 0.0, 1.0) : 0.0;
}

// Passes over one child element (nothing when the next token opens none).
void skip_child_state(std::istream& in) {
    std::streampos start(-1);
    if (in.good()) start = in.tellg();
    std::string tag;
    if (!(in >> tag)) return;
    if (tag.size() < 3 || tag.front() != '<' || tag[1] == '/' || tag.back() != '>') {
        if (start != std::streampos(-1)) {
            in.clear(in.rdstate() & ~std::ios::eofbit);
            in.seekg(start);
        }
        return;
    }
    state::skip_element(in, tag);
}

}  // namespace

void container::write_state(std::ostream& out) const {
    using state::write_inline;
    out << "<container>\n<ci> ";
    item::write_state(out);
    out << "</ci> ";
    write_inline(out, "cs", content_size_);
    write_inline(out, "mns", min_size_);
    write_inline(out, "mxs", max_size_);
    write_inline(out, "bs", bar_size_);
    write_inline(out, "av", opacity_);
    write_inline(out, "eo", margin_);
    write_inline(out, "io", spacing_);
    write_inline(out, "vi", visible_);
    write_inline(out, "bv", bar_visible_);
    write_inline(out, "fi", fixed_);
    write_inline(out, "clo", closable_);
    write_inline(out, "mz", minimized_);
    write_inline(out, "mza", minimizable_);
    write_inline(out, "ia", third_button_);
    write_inline(out, "edi", title_editable_);
    write_inline(out, "ms", ms_option_);
    write_inline(out, "ar", auto_resize_);
    write_inline(out, "re", resizable_);
    write_inline(out, "is", icon_size_);
    write_inline(out, "uhsb", h_scroll_policy_);
    write_inline(out, "uvsb", v_scroll_policy_);
    if (h_scroll_bar_) {
        out << "<hsb> ";
        h_scroll_bar_->write_state(out);
        out << " </hsb> ";
    }
    if (v_scroll_bar_) {
        out << "<vsb> ";
        v_scroll_bar_->write_state(out);
        out << " </vsb> ";
    }
    if (maximized_) {
        write_inline(out, "is_mx", true);
        if (old_pos_) write_inline(out, "old_pos", *old_pos_);
        if (old_size_) write_inline(out, "old_size", *old_size_);
        if (old_container_size_) write_inline(out, "old_container_size", *old_container_size_);
    }
    write_inline(out, "fdb", draw_frame_);
    write_inline(out, "ve", arrangement_);
    write_children_state(out);
    out << "</container>\n";
}

void container::write_children_state(std::ostream& out) const {
    for (const item* child : items_) {
        if (child == nullptr) continue;
        out << "<ii> ";
        child->write_state(out);
        out << " </ii>\n";
    }
}

void container::read_state(std::istream& in) {
    state::element_reader r(in, "container");
    if (!r.open()) return;
    state::nesting_scope nesting;
    // Composite widgets keep pointers to their children: reading takes their
    // own values and leaves the children in place (child elements are passed
    // over whole).
    const bool keeps_children = children_are_parts_;
    if (!keeps_children) remove_all_items(true);

    // One layout once every child is in, instead of one per child.
    const bool was_locked = size_update_locked_;
    size_update_locked_ = true;
    bool added = false;

    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<ci>") {
            item::read_state(in);
            r.expect_closing("ci");
        } else if (t == "<cs>") {
            r.read("cs", content_size_);
            content_size_ = state::clamp_size(content_size_);
        } else if (t == "<mns>") {
            r.read("mns", min_size_);
            min_size_ = state::clamp_size(min_size_);
        } else if (t == "<mxs>") {
            r.read("mxs", max_size_);
            max_size_ = vector2i{std::max(max_size_.x(), 0), std::max(max_size_.y(), 0)};
        } else if (t == "<bs>") {
            r.read("bs", bar_size_);
            bar_size_ = state::clamp_size(bar_size_);
        } else if (t == "<av>") {
            r.read("av", opacity_);
            opacity_ = clamp_to_range(opacity_, 0.0f, 1.0f);
        } else if (t == "<eo>") {
            r.read("eo", margin_);
            margin_ = state::clamp_spacing(margin_);
        } else if (t == "<io>") {
            r.read("io", spacing_);
            spacing_ = state::clamp_spacing(spacing_);
        } else if (t == "<vi>") {
            r.read("vi", visible_);
        } else if (t == "<bv>") {
            r.read("bv", bar_visible_);
        } else if (t == "<fi>") {
            r.read("fi", fixed_);
        } else if (t == "<clo>") {
            r.read("clo", closable_);
        } else if (t == "<mz>") {
            r.read("mz", minimized_);
        } else if (t == "<mza>") {
            r.read("mza", minimizable_);
        } else if (t == "<ia>") {
            r.read("ia", third_button_);
        } else if (t == "<edi>") {
            r.read("edi", title_editable_);
        } else if (t == "<ms>") {
            r.read("ms", ms_option_);
        } else if (t == "<ar>") {
            r.read("ar", auto_resize_);
        } else if (t == "<re>") {
            r.read("re", resizable_);
        } else if (t == "<is>") {
            r.read("is", icon_size_);
            icon_size_ = state::clamp_size(icon_size_);
        } else if (t == "<uhsb>") {
            r.read("uhsb", h_scroll_policy_);
            h_scroll_policy_ = known_mode(h_scroll_policy_, scroll_policy_always, scroll_policy_automatic);
        } else if (t == "<uvsb>") {
            r.read("uvsb", v_scroll_policy_);
            v_scroll_policy_ = known_mode(v_scroll_policy_, scroll_policy_always, scroll_policy_automatic);
        } else if (t == "<hsb>") {
            create_horizontal_scroll_bar();
            read_scroll_bar(*h_scroll_bar_, false, in);
            r.expect_closing("hsb");
        } else if (t == "<vsb>") {
            create_vertical_scroll_bar();
            read_scroll_bar(*v_scroll_bar_, true, in);
            r.expect_closing("vsb");
        } else if (t == "<is_mx>") {
            r.read("is_mx", maximized_);
        } else if (t == "<old_pos>") {
            vector2i value = old_pos_.value_or(vector2i{0, 0});
            r.read("old_pos", value);
            old_pos_ = state::clamp_position(value);
        } else if (t == "<old_size>") {
            vector2i value = old_size_.value_or(vector2i{0, 0});
            r.read("old_size", value);
            old_size_ = state::clamp_size(value);
        } else if (t == "<old_container_size>") {
            vector2i value = old_container_size_.value_or(vector2i{0, 0});
            r.read("old_container_size", value);
            old_container_size_ = state::clamp_size(value);
        } else if (t == "<fdb>") {
            r.read("fdb", draw_frame_);
        } else if (t == "<ve>") {
            r.read("ve", arrangement_);
            arrangement_ = known_mode(arrangement_, arrangement_grid, arrangement_vertical);
        } else if (t == "<ii>") {
            if (keeps_children) {
                skip_child_state(in);
            } else if (read_child_state(in)) {
                added = true;
            }
            r.expect_closing("ii");
        }
    }

    size_update_locked_ = was_locked;
    if (added && !was_locked) update_size();
}

bool container::read_child_state(std::istream& in) {
    // The child's reader reads its opening tag again.
    std::streampos start(-1);
    if (in.good()) start = in.tellg();
    std::string tag;
    if (!(in >> tag)) return false;
    if (start != std::streampos(-1)) {
        in.clear(in.rdstate() & ~std::ios::eofbit);
        in.seekg(start);
    }

    // Only an opening tag starts a child ("<ii> </ii>" holds none).
    if (tag.size() < 3 || tag.front() != '<' || tag[1] == '/' || tag.back() != '>') return false;

    if (state::nesting_scope::child_too_deep()) {
        state::nesting_scope::report_skipped_depth();
        in >> tag;
        state::skip_element(in, tag);
        return false;
    }

    item* child = create_child(tag);
    if (child == nullptr) {
        in >> tag;
        state::skip_element(in, tag);
        return false;
    }

    // The rows of a list hand their list items on to the list.
    list_row_read row_read;
    list_row_read* outer_row = current_list_row;
    auto* const as_list = dynamic_cast<list*>(this);
    const bool list_row = as_list != nullptr && (tag == "<widget>" || tag == "<container>");
    if (list_row) {
        row_read.row = child;
        current_list_row = &row_read;
    }
    child->read_state(in);
    current_list_row = outer_row;

    if (child->get_type() == item_type_list_item) {
        auto* entry = static_cast<list_item*>(child);
        if (as_list != nullptr) {
            as_list->insert_entry(entry, as_list->entry_count(), 0);
            return true;
        }
        if (current_list_row != nullptr && current_list_row->row == this) {
            current_list_row->entries.push_back(entry);
            return false;
        }
        delete entry;
        return false;
    }

    if (list_row) {
        // The row itself is rebuilt by the list around each entry.
        delete child;
        for (list_item* entry : row_read.entries) as_list->insert_entry(entry, as_list->entry_count(), 0);
        return !row_read.entries.empty();
    }

    if (as_list != nullptr) {
        // A list holds entry rows only.
        delete child;
        return false;
    }

    add_item(child);
    if (child->get_parent() == nullptr) {
        // Not taken (a tab widget takes only widgets).
        delete child;
        return false;
    }
    return true;
}

}  // namespace kesh::kglui
