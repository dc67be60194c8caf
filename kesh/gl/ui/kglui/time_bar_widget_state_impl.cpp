// The time bar's state element ("time_bar_widget", wrapper
// "time_bar_item"): the item element, the three times as time elements,
// the division spacings and the reference marker.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/kglui_math.h"
#include "kesh/gl/ui/kglui/state_format.h"
#include "kesh/gl/ui/kglui/time_bar_widget.h"

namespace kesh::kglui {

void time_bar_widget::write_state(std::ostream& out) const {
    using state::write_inline;
    out << "<time_bar_widget>\n<time_bar_item> ";
    // The item's own state sits inside a wrapper of its own, so that read_state can hand the
    // stream to item::read_state at that tag and then ask for the matching closing tag.
    item::write_state(out);
    out << " </time_bar_item> ";
    state::write_time_tag(out, "current_time", current_time_);
    state::write_time_tag(out, "reference_time", reference_time_);
    state::write_time_tag(out, "max_time_frame", max_time_frame_);
    write_inline(out, "division_interval", division_interval_);
    write_inline(out, "min_division_interval", min_division_interval_);
    write_inline(out, "show_reference_time", show_reference_time_);
    write_inline(out, "reference_time_alpha", reference_time_alpha_);
    out << "</time_bar_widget>\n";
}

void time_bar_widget::read_state(std::istream& in) {
    state::element_reader r(in, "time_bar_widget");
    // Without the opening tag nothing has been assigned yet, so the members all keep their present
    // values.
    if (!r.open()) return;
    // Elements are matched by tag and not by position, so their order is free. A missing one
    // leaves its member as it was, and a token that matches no branch changes nothing.
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<time_bar_item>") {
            // This reads from the same stream past the reader r, which has to pick up again
            // exactly at the closing tag of the wrapper.
            item::read_state(in);
            r.expect_closing("time_bar_item");
        } else if (t == "<current_time>") {
            r.read_time("current_time", current_time_);
        } else if (t == "<reference_time>") {
            r.read_time("reference_time", reference_time_);
        } else if (t == "<max_time_frame>") {
            r.read_time("max_time_frame", max_time_frame_);
        } else if (t == "<division_interval>") {
            r.read("division_interval", division_interval_);
            // The number comes from outside, so it passes through clamp_size before it stays in
            // the member; the minimum below gets the same treatment.
            division_interval_ = state::clamp_size(division_interval_);
        } else if (t == "<min_division_interval>") {
            r.read("min_division_interval", min_division_interval_);
            min_division_interval_ = state::clamp_size(min_division_interval_);
        } else if (t == "<show_reference_time>") {
            r.read("show_reference_time", show_reference_time_);
        } else if (t == "<reference_time_alpha>") {
            r.read("reference_time_alpha", reference_time_alpha_);
            // Keeps the alpha within 0 to 1: a stored 1.5 becomes 1.0 and a stored -0.2 becomes 0.
            reference_time_alpha_ = clamp_to_range(reference_time_alpha_, 0.0f, 1.0f);
        }
    }
    r.finish();
}

}  // namespace kesh::kglui
