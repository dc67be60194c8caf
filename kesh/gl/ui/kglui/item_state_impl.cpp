// The item's state element ("item"): the fields every widget shares.

#include <istream>
#include <ostream>

#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/state_format.h"

namespace kesh::kglui {

// Writes the shared fields as tagged elements inside one "item" element. The tags are the contract
// with read_state: a tag renamed on one side only is no longer matched there, and its field keeps
// the old value.
void item::write_state(std::ostream& out) const {
    using state::write_inline;
    using state::write_block;
    out << "<item>\n";
    write_inline(out, "id", id_);
    write_inline(out, "st", skin_type_);
    write_block(out, "str_id", string_id_);
    write_block(out, "la", label_);
    // The fitted text and its size ("ls") are stored next to the full label, so reading can
    // restore them without measuring with a font.
    write_block(out, "dl", display_label_);
    write_inline(out, "sl", show_label_);
    write_inline(out, "en", enabled_flag_);
    write_inline(out, "vis", visible_);
    write_inline(out, "po", position_);
    write_inline(out, "do", display_offset_);
    write_inline(out, "pp", placement_);
    write_inline(out, "si", size_);
    write_inline(out, "ls", label_size_);
    write_inline(out, "ad", accepts_drop_);
    write_inline(out, "acb", confirm_);
    out << '\n';
    write_block(out, "acm", confirm_text_);
    write_block(out, "tm", tooltip_);
    write_inline(out, "ase", wheel_enabled_);
    write_inline(out, "fmep", forward_mouse_);
    write_inline(out, "aco", auto_colours_);
    write_inline(out, "fc", colour_);
    write_inline(out, "sc", second_colour_);
    write_inline(out, "af", af_);
    write_inline(out, "cpe", copy_paste_enabled_);
    write_inline(out, "fn", font_.name);
    // The size is written as an unsigned number, so a negative one is stored as 0 instead of
    // wrapping to a huge value.
    write_inline(out, "fs", static_cast<unsigned>(font_.size < 0 ? 0 : font_.size));
    write_inline(out, "ulat", label_as_tooltip_);
    out << "</item>\n";
}

// Reads the element tag by tag, in whatever order the tags come. A field whose tag is absent keeps
// its present value, and if the element does not open, the item is left unchanged.
void item::read_state(std::istream& in) {
    state::element_reader r(in, "item");
    if (!r.open()) return;
    // Kept to find out after the loop whether the keys the ancestors list this item under have
    // changed.
    const int old_id = id_;
    const std::string old_string_id = string_id_;
    while (r.next()) {
        const std::string& t = r.token();
        if (t == "<id>") {
            r.read("id", id_);
        } else if (t == "<st>") {
            r.read("st", skin_type_);
        } else if (t == "<str_id>") {
            r.read_block("str_id", string_id_);
        } else if (t == "<la>") {
            r.read_block("la", label_);
        } else if (t == "<dl>") {
            r.read_block("dl", display_label_);
        } else if (t == "<sl>") {
            r.read("sl", show_label_);
        } else if (t == "<en>") {
            r.read("en", enabled_flag_);
        } else if (t == "<vis>") {
            // Read into a local and applied through set_visible, so that a real change also stamps
            // the visibility time and updates the parent's size.
            bool visible = visible_;
            r.read("vis", visible);
            set_visible(visible);
        } else if (t == "<po>") {
            r.read("po", position_);
            // Coordinates from the stream are brought into range before they are used; the offset
            // and the two sizes below get the same treatment.
            position_ = state::clamp_position(position_);
        } else if (t == "<do>") {
            r.read("do", display_offset_);
            display_offset_ = state::clamp_position(display_offset_);
        } else if (t == "<pp>") {
            r.read("pp", placement_);
        } else if (t == "<ap>") {
            // write_state does not produce this tag; it stores the placement as "pp". Here the
            // placement is a yes or no: true gives placement_arranged, false placement_free. If
            // both tags occur, the later one counts.
            bool arranged = placement_ == placement_arranged;
            r.read("ap", arranged);
            placement_ = arranged ? placement_arranged : placement_free;
        } else if (t == "<si>") {
            // Assigned directly instead of through set_size, so auto-resize stays as it is, the
            // label is not refitted and the parent is not updated.
            r.read("si", size_);
            size_ = state::clamp_size(size_);
        } else if (t == "<ls>") {
            r.read("ls", label_size_);
            label_size_ = state::clamp_size(label_size_);
        } else if (t == "<ad>") {
            r.read("ad", accepts_drop_);
        } else if (t == "<acb>") {
            r.read("acb", confirm_);
        } else if (t == "<acm>") {
            r.read_line("acm", confirm_text_);
        } else if (t == "<tm>") {
            r.read_block("tm", tooltip_);
        } else if (t == "<ase>") {
            r.read("ase", wheel_enabled_);
        } else if (t == "<fmep>") {
            r.read("fmep", forward_mouse_);
        } else if (t == "<aco>") {
            r.read("aco", auto_colours_);
        } else if (t == "<fc>") {
            r.read("fc", colour_);
        } else if (t == "<sc>") {
            r.read("sc", second_colour_);
        } else if (t == "<af>") {
            r.read("af", af_);
        } else if (t == "<cpe>") {
            r.read("cpe", copy_paste_enabled_);
        } else if (t == "<fn>") {
            r.read("fn", font_.name);
        } else if (t == "<fs>") {
            // The stored form is unsigned, so the current size is converted the same way as in
            // write_state (-1 becomes 0), and the value read is clamped before it goes back into
            // the field.
            unsigned size = font_.size < 0 ? 0u : static_cast<unsigned>(font_.size);
            r.read("fs", size);
            font_.size = state::clamp_font_size(size);
        } else if (t == "<ulat>") {
            r.read("ulat", label_as_tooltip_);
        }
    }
    // An item already in a tree is listed under the key it was indexed
    // with: list it again under the id and string id it has now.
    if (parent_ != nullptr && (id_ != old_id || string_id_ != old_string_id)) {
        container* parent = parent_;
        // The old listing has to go first; registering first would leave the item listed twice for
        // a moment, and the removal could then hit the new entry.
        parent->unregister_from_ancestors(this);
        parent->register_in_ancestors(this);
    }
}

}  // namespace kesh::kglui
