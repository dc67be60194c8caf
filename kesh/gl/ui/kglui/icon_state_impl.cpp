// The icon's state element ("icon"): the item element alone.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

// Saves and restores an icon as one element wrapping the base item's state; the tags written here
// must match those read_state looks for.
void icon::write_state(std::ostream& out) const {
    out << "<icon>\n<icon_item> ";
    item::write_state(out);
    out << " </icon_item> </icon>\n";
}

void icon::read_state(std::istream& in) {
    state::element_reader r(in, "icon");
    if (!r.open()) return;
    while (r.next()) {
        if (r.token() == "<icon_item>") {
            item::read_state(in);
            // Checked after the base reader, which takes its own element straight from the stream.
            r.expect_closing("icon_item");
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
