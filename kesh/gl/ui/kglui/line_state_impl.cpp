// The line's state element ("line"): the item element, direction, width and
// the drag flag.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

// Saves and restores a line's item data, direction, thickness and drag flag as tagged text.
// Reading goes by tag, so a field whose tag is absent keeps its value, and nothing changes if the
// element doesn't open. The grip dot setting is not part of the element.
void line::write_state(std::ostream& out) const {
    out << "<line>\n<line_item> ";
    item::write_state(out);
    out << " </line_item> ";
    state::write_inline(out, "vertical", vertical_);
    state::write_inline(out, "line_width", line_width_);
    state::write_inline(out, "manipulable", manipulable_);
    out << "</line>\n";
}

void line::read_state(std::istream& in) {
    state::element_reader r(in, "line");
    if (!r.open()) return;
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<line_item>") {
            item::read_state(in);
            r.expect_closing("line_item");
        } else if (t == "<vertical>") {
            r.read("vertical", vertical_);
        } else if (t == "<line_width>") {
            r.read("line_width", line_width_);
            // Limits the thickness before bar() and glLineWidth use it; a stored -3, for example,
            // becomes 0.
            line_width_ = clamp_to_range(line_width_, 0.0f, static_cast<float>(state::max_state_extent));
        } else if (t == "<manipulable>") {
            r.read("manipulable", manipulable_);
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
