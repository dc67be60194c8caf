// The label's state element ("label"): the item element, the editable flag,
// one "<label_info_item>" group per text line and the text mode.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

// Saves a label as nested tagged text and rebuilds it from that text. The writer emits the item
// element, the editable flag, one group per text line and the text mode; the reader picks a branch
// by tag, so these may come in another order or be absent. Within a group the order is fixed:
// name, then width.
void label::write_state(std::ostream& out) const {
    out << "<label>\n<label_item> ";
    item::write_state(out);
    out << " </label_item> ";
    state::write_inline(out, "editable", editable_);
    for (const label_text_line& text_line : label_text_lines_) {
        out << "<label_info_item>\n\n";
        state::write_block(out, "label_name", text_line.label_string_);
        out << "\n<label_width>\n" << text_line.width << " </label_width> </label_info_item>\n";
    }
    state::write_inline(out, "text_mode", text_mode_);
    out << "</label>\n";
}

void label::read_state(std::istream& in) {
    state::element_reader r(in, "label");
    if (!r.open()) return;
    // Cleared only once the element has opened, so a failed open leaves the current text as it
    // was.
    label_text_lines_.clear();
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<label_item>") {
            item::read_state(in);
            r.expect_closing("label_item");
        } else if (t == "<editable>") {
            r.read("editable", editable_);
        } else if (t == "<label_info_item>") {
            label_text_line text_line;
            std::string token;
            // This break leaves the outer loop, so a group cut off here is dropped, while the
            // steps after the loop still run.
            if (!(in >> token)) break;
            if (token == "<label_name>") {
                r.read_line("label_name", text_line.label_string_);
                if (!(in >> token)) break;
            }
            if (token == "<label_width>") {
                r.read("label_width", text_line.width);
                text_line.width = state::clamp_size(text_line.width);
                // A failed extraction can leave the string unchanged, so clearing it keeps the old
                // opening tag from reaching check_closing.
                token.clear();
                in >> token;
            }
            label_text_lines_.push_back(std::move(text_line));
            state::check_closing(token, "label_info_item");
        } else if (t == "<text_mode>") {
            r.read("text_mode", text_mode_);
        }
    }
    r.finish();
    // The label's drawing and editing work on at least one line.
    if (label_text_lines_.empty()) label_text_lines_.emplace_back();
    // Comes last because the markers have to fit the final set of lines, including the one added
    // when none were read.
    clamp_edit_markers();
}

}  // namespace kesh::kglui
