// The toggle's state element ("toggle"): the item element, the value and
// two flags.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

// The tag names written here are the tokens read_state compares against, so a renamed tag has to
// change in both places. The base item's state sits nested in toggle_item, apart from the toggle's
// own fields.
void toggle::write_state(std::ostream& out) const {
    out << "<toggle>\n<toggle_item> ";
    item::write_state(out);
    out << " </toggle_item> ";
    state::write_inline(out, "value", value_);
    state::write_inline(out, "action_on_mouse_down", action_on_mouse_down_);
    state::write_inline(out, "editable", editable_);
    out << "</toggle>\n";
}

void toggle::read_state(std::istream& in) {
    state::element_reader r(in, "toggle");
    if (!r.open()) return;
    // Fields are matched by token, so their order is free, and a field missing from the element
    // leaves its member as it was.
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<toggle_item>") {
            item::read_state(in);
            r.expect_closing("toggle_item");
        } else if (t == "<value>") {
            r.read("value", value_);
        } else if (t == "<action_on_mouse_down>") {
            r.read("action_on_mouse_down", action_on_mouse_down_);
        } else if (t == "<editable>") {
            r.read("editable", editable_);
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
