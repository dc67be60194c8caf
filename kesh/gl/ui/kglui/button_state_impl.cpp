// The button's state element ("button"): the item element and the two
// press flags. A bare "item" element is read into the item part alone.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

void button::write_state(std::ostream& out) const {
    out << "<button>\n<button_item> ";
    item::write_state(out);
    out << " </button_item> ";
    state::write_inline(out, "action_on_mouse_down", action_on_mouse_down_);
    state::write_inline(out, "send_event_on_button_hold", send_event_on_button_hold_);
    out << "</button>\n";
}

void button::read_state(std::istream& in) {
    state::element_reader r(in, "button");
    if (!r.open("item")) return;
    if (r.alternative_read()) {
        r.rewind();
        item::read_state(in);
        return;
    }
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<button_item>") {
            item::read_state(in);
            r.expect_closing("button_item");
        } else if (t == "<action_on_mouse_down>") {
            r.read("action_on_mouse_down", action_on_mouse_down_);
        } else if (t == "<send_event_on_button_hold>") {
            r.read("send_event_on_button_hold", send_event_on_button_hold_);
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
