// The time-code slider's state element ("slider_ltc"): the item element,
// the value and range, and two flags.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/slider_ltc.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

void slider_ltc::write_state(std::ostream& out) const {
    using state::write_inline;
    // The item's state gets a wrapper element of its own, so that read_state can hand the stream
    // to the item and check the closing tag when it returns.
    out << "<slider_ltc>\n<slider_ltc_item> ";
    item::write_state(out);
    out << " </slider_ltc_item> ";
    state::write_range(out, value_, min_value_, max_value_);
    write_inline(out, "show_value", show_value_);
    write_inline(out, "editable", editable_);
    out << "</slider_ltc>\n";
}

// Elements are matched by tag, so their order is free and a missing one leaves its member as it
// was. When the opening tag does not match, nothing is changed.
void slider_ltc::read_state(std::istream& in) {
    state::element_reader r(in, "slider_ltc");
    if (!r.open()) return;
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<slider_ltc_item>") {
            item::read_state(in);
            r.expect_closing("slider_ltc_item");
        } else if (state::read_range(r, t, value_, min_value_, max_value_)) {
        } else if (t == "<show_value>") {
            r.read("show_value", show_value_);
        } else if (t == "<editable>") {
            r.read("editable", editable_);
        }
    }
    r.finish();
    // The text is not stored, so it is rebuilt from the value just read.
    update_value_text();
}

}  // namespace kesh::kglui
