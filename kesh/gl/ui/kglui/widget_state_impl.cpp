// The widget's state element ("widget"): the container element inside
// "container_widget". A bare "container" element is read into the
// container part alone.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/state_format.h"
#include "kesh/gl/ui/kglui/widget.h"

namespace kesh::kglui {

void widget::write_state(std::ostream& out) const {
    out << "<widget>\n<container_widget> ";
    container::write_state(out);
    out << " </container_widget> </widget>\n";
}

void widget::read_state(std::istream& in) {
    state::element_reader r(in, "widget");
    if (!r.open("container")) return;
    if (r.alternative_read()) {
        r.rewind();
        container::read_state(in);
        return;
    }
    while (r.next()) {
        if (r.token() == "<container_widget>") {
            container::read_state(in);
            r.expect_closing("container_widget");
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
