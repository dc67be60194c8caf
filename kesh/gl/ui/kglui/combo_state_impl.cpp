// The combo's state element ("combo"): the item element, one "<ci>" group
// per entry (name as a line string, id), the selected and highlighted
// indices.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

void combo::write_state(std::ostream& out) const {
    out << "<combo>\n<combo_item> ";
    item::write_state(out);
    out << " </combo_item> ";
    for (const combo_entry& entry : entries_) {
        out << "<ci> ";
        state::write_block(out, "name", entry.name);
        state::write_inline(out, "id", entry.id);
        out << "</ci> ";
    }
    state::write_inline(out, "selected", selected_);
    state::write_inline(out, "highlighted", highlighted_);
    out << "</combo>\n";
}

void combo::read_state(std::istream& in) {
    state::element_reader r(in, "combo");
    if (!r.open()) return;
    // The drop-down shows entries by index: it goes with them.
    if (is_open()) close_popup();
    entries_.clear();
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<combo_item>") {
            item::read_state(in);
            r.expect_closing("combo_item");
        } else if (t == "<ci>") {
            combo_entry entry;
            std::string token;
            if (!(in >> token)) break;
            if (token == "<name>") {
                r.read_line("name", entry.name);
                if (!(in >> token)) break;
            }
            if (token == "<id>") {
                r.read("id", entry.id);
                token.clear();
                in >> token;
            }
            state::check_closing(token, "ci");
            entries_.push_back(std::move(entry));
        } else if (t == "<selected>") {
            r.read("selected", selected_);
        } else if (t == "<highlighted>") {
            r.read("highlighted", highlighted_);
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
