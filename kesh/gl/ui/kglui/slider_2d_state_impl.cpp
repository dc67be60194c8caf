// The two-axis slider's own fields in its state element ("slider_2d",
// written by value_slider_base): the mouse precision, the slider size and
// the precisions.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

void slider_2d::write_own_state(std::ostream& out) const {
    using state::write_inline;
    write_inline(out, "mouse_precision", mouse_precision_);
    write_inline(out, "slider_size", slider_size_);
    write_inline(out, "slider_precision", slider_precision_);
    write_inline(out, "slider_edit_precision", slider_edit_precision_);
}

bool slider_2d::read_own_state(state::element_reader& r, const std::string& t) {
    if (t == "<mouse_precision>") {
        r.read("mouse_precision", mouse_precision_);
    } else if (t == "<slider_size>") {
        r.read("slider_size", slider_size_);
        slider_size_ = state::clamp_size(slider_size_);
    } else if (t == "<slider_precision>") {
        // Clamped where it is used (the value texts).
        r.read("slider_precision", slider_precision_);
    } else if (t == "<slider_edit_precision>") {
        r.read("slider_edit_precision", slider_edit_precision_);
    } else {
        return false;
    }
    return true;
}

}  // namespace kesh::kglui
