// The GL widget's state element ("widget_gl"): the container element inside
// "container_widget".

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/state_format.h"
#include "kesh/gl/ui/kglui/widget_gl.h"

namespace kesh::kglui {

// The texture and ignore_global_brightness_ are not written here, so a restored widget keeps its
// own.
void widget_gl::write_state(std::ostream& out) const {
    out << "<widget_gl>\n<container_widget> ";
    container::write_state(out);
    out << " </container_widget> </widget_gl>\n";
}

void widget_gl::read_state(std::istream& in) {
    state::element_reader r(in, "widget_gl");
    if (!r.open()) return;
    while (r.next()) {
        // Other tokens are skipped; an element without this tag leaves the container part
        // unchanged.
        if (r.token() == "<container_widget>") {
            container::read_state(in);
            r.expect_closing("container_widget");
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
