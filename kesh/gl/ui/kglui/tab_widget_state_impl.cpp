// The tab widget's state element ("tab_widget"): the container element
// inside "container_widget", whose children are the pages in page order,
// then the index of the current page.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/state_format.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/widget.h"

namespace kesh::kglui {

void tab_widget::write_state(std::ostream& out) const {
    out << "<tab_widget>\n<container_widget> ";
    container::write_state(out);
    out << " </container_widget> ";
    state::write_inline(out, "current_tab_id", current_tab_id_);
    out << "</tab_widget>\n";
}

void tab_widget::write_children_state(std::ostream& out) const {
    // Floating pages too: they are pages though not children.
    for (const widget* page : pages_) {
        if (page == nullptr) continue;
        out << "<ii> ";
        page->write_state(out);
        out << " </ii>\n";
    }
}

void tab_widget::read_state(std::istream& in) {
    state::element_reader r(in, "tab_widget");
    if (!r.open()) return;
    remove_all_tabs();
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<container_widget>") {
            // Its reader removes the pages again and adds the widgets read
            // as pages; other children are refused and destroyed.
            container::read_state(in);
            r.expect_closing("container_widget");
        } else if (t == "<current_tab_id>") {
            int index = current_tab_id_;
            r.read("current_tab_id", index);
            // An index out of range changes nothing.
            set_current_tab(index);
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
