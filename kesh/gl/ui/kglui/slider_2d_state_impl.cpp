// The two-axis slider's state element ("slider_2d"): the item element, the
// value and range as pairs of doubles, the mouse precision, the slider size,
// precisions and flags.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

void slider_2d::write_state(std::ostream& out) const {
    using state::write_inline;
    out << "<slider_2d>\n<slider_2d_item> ";
    item::write_state(out);
    out << " </slider_2d_item> ";
    state::write_range(out, value_, min_value_, max_value_);
    write_inline(out, "mouse_precision", mouse_precision_);
    write_inline(out, "slider_size", slider_size_);
    write_inline(out, "slider_precision", slider_precision_);
    write_inline(out, "slider_edit_precision", slider_edit_precision_);
    write_inline(out, "show_value", show_value_);
    write_inline(out, "editable", editable_);
    out << "</slider_2d>\n";
}

void slider_2d::read_state(std::istream& in) {
    state::element_reader r(in, "slider_2d");
    if (!r.open()) return;
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<slider_2d_item>") {
            item::read_state(in);
            r.expect_closing("slider_2d_item");
        } else if (state::read_range(r, t, value_, min_value_, max_value_)) {
        } else if (t == "<mouse_precision>") {
            r.read("mouse_precision", mouse_precision_);
        } else if (t == "<slider_size>") {
            r.read("slider_size", slider_size_);
            slider_size_ = state::clamp_size(slider_size_);
        } else if (t == "<slider_precision>") {
            // Clamped where it is used (the value texts).
            r.read("slider_precision", slider_precision_);
        } else if (t == "<slider_edit_precision>") {
            r.read("slider_edit_precision", slider_edit_precision_);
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
