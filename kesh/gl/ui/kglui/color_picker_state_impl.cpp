// The colour picker's state element ("color_picker"): the item element
// (whose first colour is the chosen colour), the ids and string ids its
// colour events and its linked button carry (string ids as blocks) and the
// extended flag.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/color_picker.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

void color_picker::write_state(std::ostream& out) const {
    using state::write_inline;
    out << "<color_picker>\n<color_picker_item> ";
    item::write_state(out);
    out << " </color_picker_item> ";
    write_inline(out, "c_id", c_id_);
    state::write_block(out, "c_sid", c_sid_);
    write_inline(out, "lb_id", lb_id_);
    state::write_block(out, "lb_sid", lb_sid_);
    write_inline(out, "is_extended", is_extended_);
    out << "</color_picker>\n";
}

void color_picker::read_state(std::istream& in) {
    state::element_reader r(in, "color_picker");
    if (!r.open()) return;
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<color_picker_item>") {
            item::read_state(in);
            r.expect_closing("color_picker_item");
        } else if (t == "<c_id>") {
            r.read("c_id", c_id_);
        } else if (t == "<c_sid>") {
            r.read_block("c_sid", c_sid_);
        } else if (t == "<lb_id>") {
            r.read("lb_id", lb_id_);
        } else if (t == "<lb_sid>") {
            r.read_block("lb_sid", lb_sid_);
        } else if (t == "<is_extended>") {
            r.read("is_extended", is_extended_);
        }
    }
    r.finish();
    // The chosen colour comes back as the item's first colour.
    rgb_to_hsv(colour_[0], colour_[1], colour_[2]);
}

}  // namespace kesh::kglui
