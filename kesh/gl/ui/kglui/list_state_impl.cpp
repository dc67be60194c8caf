// The list's state element ("list"): the container element (the entry rows,
// each a widget holding the entry's list button and list item), then the
// current entry, the selection mode, the flags, the entry size and the
// entries of a multiple selection. The values act through the list's own
// operations in the order they are read.

#include <algorithm>
#include <istream>
#include <ostream>
#include <vector>

#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

void list::write_state(std::ostream& out) const {
    using state::write_inline;
    out << "<list>\n<list_container> ";
    container::write_state(out);
    out << " </list_container> ";
    write_inline(out, "selected", current_index_);
    write_inline(out, "selection_mode", selection_mode_);
    write_inline(out, "editable", editable_);
    write_inline(out, "items_draggable", items_draggable_);
    write_inline(out, "allow_internal_drops", allow_internal_drops_);
    write_inline(out, "auto_size_mode", auto_size_mode_);
    write_inline(out, "items_size", items_size_);
    for (int index : multi_selection_) out << "<msi> " << index << "</msi> ";
    out << "</list>\n";
}

void list::read_state(std::istream& in) {
    state::element_reader r(in, "list");
    if (!r.open()) return;
    multi_selection_.clear();
    for (list_item* entry : get_list_items()) entry->value_ = false;
    // One layout at the end, with every value read, whatever their order
    // (the entry size and the selection mode lay the list out).
    const bool was_locked = size_update_locked_;
    size_update_locked_ = true;
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<list_container>") {
            container::read_state(in);
            r.expect_closing("list_container");
        } else if (t == "<selected>") {
            int index = -1;
            r.read("selected", index);
            select_only(index);
        } else if (t == "<selection_mode>") {
            int mode = selection_mode_;
            r.read("selection_mode", mode);
            // An unknown mode is the default one.
            if (mode < list_selection_none || mode > list_selection_multiple) mode = list_selection_single;
            set_selection_mode(mode);
        } else if (t == "<editable>") {
            bool editable = editable_;
            r.read("editable", editable);
            set_editable(editable);
        } else if (t == "<items_draggable>") {
            r.read("items_draggable", items_draggable_);
        } else if (t == "<allow_internal_drops>") {
            r.read("allow_internal_drops", allow_internal_drops_);
        } else if (t == "<auto_size_mode>") {
            bool automatic = auto_size_mode_;
            r.read("auto_size_mode", automatic);
            if (automatic) {
                auto_size_mode_ = true;
            } else {
                set_items_size(items_size_.x(), items_size_.y());
            }
        } else if (t == "<items_size>") {
            vector2i size = items_size_;
            r.read("items_size", size);
            size = state::clamp_size(size);
            // Entries of an automatic list take the widest entry's width.
            if (auto_size_mode_) {
                items_size_ = size;
            } else {
                set_items_size(size.x(), size.y());
            }
        } else if (t == "<msi>") {
            int index = -1;
            r.read("msi", index);
            select_index(index);
        }
    }
    r.finish();
    // The entries show the list's selection, whatever their own elements
    // held and in whatever order the tags came.
    std::vector<int> selection;
    for (int index : multi_selection_)
        if (get_list_item(index) != nullptr && std::find(selection.begin(), selection.end(), index) == selection.end())
            selection.push_back(index);
    multi_selection_ = std::move(selection);
    for (list_item* entry : get_list_items())
        entry->value_ = std::find(multi_selection_.begin(), multi_selection_.end(), entry->index_) != multi_selection_.end();
    if (get_list_item(current_index_) == nullptr) current_index_ = anchor_index_ = -1;
    // The entries follow the list's focus flag, as set_af makes them,
    // whatever their own elements held.
    set_af(af_);
    size_update_locked_ = was_locked;
    // A list without entries keeps the layout it was given, like any
    // container without children.
    if (!was_locked && entry_count() > 0) update_size();
}

}  // namespace kesh::kglui
