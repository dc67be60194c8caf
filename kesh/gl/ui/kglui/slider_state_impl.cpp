// The slider's state element ("slider"): the item element, value, range,
// precisions and flags. Scroll bars write it too.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

void slider::write_state(std::ostream& out) const {
    using state::write_inline;
    out << "<slider>\n<slider_item> ";
    item::write_state(out);
    out << " </slider_item> ";
    state::write_range(out, value_, min_value_, max_value_);
    write_inline(out, "slider_precision", slider_precision_);
    write_inline(out, "slider_edit_precision", slider_edit_precision_);
    write_inline(out, "vertical", vertical_);
    write_inline(out, "show_value", show_value_);
    write_inline(out, "editable", editable_);
    out << "</slider>\n";
}

void slider::read_state(std::istream& in) {
    state::element_reader r(in, "slider");
    if (!r.open()) return;
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<slider_item>") {
            item::read_state(in);
            r.expect_closing("slider_item");
        } else if (state::read_range(r, t, value_, min_value_, max_value_)) {
        } else if (t == "<slider_precision>") {
            // Clamped where it is used (the value texts).
            r.read("slider_precision", slider_precision_);
        } else if (t == "<slider_edit_precision>") {
            r.read("slider_edit_precision", slider_edit_precision_);
        } else if (t == "<vertical>") {
            r.read("vertical", vertical_);
        } else if (t == "<show_value>") {
            r.read("show_value", show_value_);
        } else if (t == "<editable>") {
            r.read("editable", editable_);
        }
    }
    r.finish();
    update_value_text();
}

}  // namespace kesh::kglui
