// The list entry's state element ("list_item"): the whole toggle element
// and the entry's custom id, both in the block form.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

void list_item::write_state(std::ostream& out) const {
    out << "<list_item>\n<list_item_toggle>\n";
    toggle::write_state(out);
    out << "\n</list_item_toggle>\n<custom_id>\n" << custom_id_ << "\n</custom_id>\n</list_item>\n";
}

void list_item::read_state(std::istream& in) {
    state::element_reader r(in, "list_item");
    if (!r.open()) return;
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<list_item_toggle>") {
            toggle::read_state(in);
            r.expect_closing("list_item_toggle");
        } else if (t == "<custom_id>") {
            r.read("custom_id", custom_id_);
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
