// The pan-zoom slider's state element ("pan_zoom_slider"): the item
// element, the selected window, the range and the knob size.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

// Nests the base item's state in its own element ahead of the slider's numbers. read_state looks
// for these same tags, so a tag changed here has to change there too.
void pan_zoom_slider::write_state(std::ostream& out) const {
    using state::write_inline;
    out << "<pan_zoom_slider>\n<pan_zoom_slider_item> ";
    item::write_state(out);
    out << " </pan_zoom_slider_item> ";
    write_inline(out, "low_value", low_value_);
    write_inline(out, "high_value", high_value_);
    write_inline(out, "min_value", min_value_);
    write_inline(out, "max_value", max_value_);
    write_inline(out, "knob_size", knob_size_);
    out << "</pan_zoom_slider>\n";
}

// Accepts the fields in whatever order they come. A field whose tag is absent keeps its present
// value.
void pan_zoom_slider::read_state(std::istream& in) {
    state::element_reader r(in, "pan_zoom_slider");
    if (!r.open()) return;
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<pan_zoom_slider_item>") {
            // The base class reads straight from the stream, so the reader has to take the closing
            // tag itself afterwards.
            item::read_state(in);
            r.expect_closing("pan_zoom_slider_item");
        } else if (t == "<low_value>") {
            r.read("low_value", low_value_);
        } else if (t == "<high_value>") {
            r.read("high_value", high_value_);
        } else if (t == "<min_value>") {
            r.read("min_value", min_value_);
        } else if (t == "<max_value>") {
            r.read("max_value", max_value_);
        } else if (t == "<knob_size>") {
            r.read("knob_size", knob_size_);
            // Applied right after reading, so a stored size outside the limits does not stay in
            // the slider.
            knob_size_ = state::clamp_size(knob_size_);
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
