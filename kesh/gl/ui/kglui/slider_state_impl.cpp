// The slider's own fields in its state element ("slider", written by
// value_slider_base): precisions and orientation. Scroll bars write it too.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

void slider::write_own_state(std::ostream& out) const {
    using state::write_inline;
    write_inline(out, "slider_precision", slider_precision_);
    write_inline(out, "slider_edit_precision", slider_edit_precision_);
    write_inline(out, "vertical", vertical_);
}

bool slider::read_own_state(state::element_reader& r, const std::string& t) {
    if (t == "<slider_precision>") {
        // Clamped where it is used (the value texts).
        r.read("slider_precision", slider_precision_);
    } else if (t == "<slider_edit_precision>") {
        r.read("slider_edit_precision", slider_edit_precision_);
    } else if (t == "<vertical>") {
        r.read("vertical", vertical_);
    } else {
        return false;
    }
    return true;
}

}  // namespace kesh::kglui
