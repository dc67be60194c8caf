// The value sliders' state element, "<kind>" with "<kind_item>" inside: the
// item element, the value and range, the kind's own fields, then show_value
// and editable.

#include <istream>
#include <ostream>
#include <string>

#include "kesh/gl/ui/kglui/state_format.h"
#include "kesh/gl/ui/kglui/value_slider.h"

namespace kesh::kglui {

void value_slider_base::write_state(std::ostream& out) const {
    using state::write_inline;
    const std::string element = state_element();
    // An element name of "slider" writes the outer tag and a nested "slider_item" one. read_state
    // builds the same names from state_element(), so both sides change together.
    out << "<" << element << ">\n<" << element << "_item> ";
    item::write_state(out);
    out << " </" << element << "_item> ";
    write_range_state(out);
    write_own_state(out);
    write_inline(out, "show_value", show_value_);
    write_inline(out, "editable", editable_);
    out << "</" << element << ">\n";
}

void value_slider_base::read_state(std::istream& in) {
    const std::string element = state_element();
    const std::string item_element = element + "_item";
    const std::string item_tag = "<" + item_element + ">";
    state::element_reader r(in, element);
    // When the element does not open, every field and the shown text stay as they were.
    if (!r.open()) return;
    while (r.next()) {
        const std::string& t = r.token();
        if (t == item_tag) {
            item::read_state(in);
            // The test order matters: read_own_state sees a token only after read_range_state has
            // declined it, and a token that no branch knows is skipped.
            r.expect_closing(item_element);
        } else if (read_range_state(r, t) || read_own_state(r, t)) {
        } else if (t == "<show_value>") {
            r.read("show_value", show_value_);
        } else if (t == "<editable>") {
            r.read("editable", editable_);
        }
    }
    r.finish();
    // Runs last, once value and range are both read, whatever their order in the stream.
    update_value_text();
}

}  // namespace kesh::kglui
