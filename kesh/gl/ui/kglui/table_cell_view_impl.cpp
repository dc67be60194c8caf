/*
 * Carries a filler's values into a table cell or a plain record, whichever the view was built on.
 * A setter branches on the record first; otherwise it resolves the widget through cell(),
 * compares, writes through the cell's own methods and ends in wrote(), which voids the kept key. A
 * fill therefore asks key() first, runs its setters if the key differs, and calls keep_key() last,
 * since a later write would drop the key again. The prefetch pass runs ahead of this, over cells
 * whose kept entries are still valid.
 */
#include "kesh/gl/ui/kglui/table_cell_view.h"

#include "kesh/gl/texture.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/table_header_cell.h"

namespace kesh::kglui {

namespace {
// Returned by reference from text() and string_id(), so it has to outlive every view.
const std::string no_text;
const table_cell_key no_key;
}

table_cell_view::table_cell_view(item& cell, table_kept_key* kept) : item_(&cell), kept_(kept) {}

// Marked resolved with a null cell, so cell() answers null without casting the absent item, and
// is_editing() is false for a record.
table_cell_view::table_cell_view(table_cell_record& record) : resolved_(true), record_(&record) {}

table_header_cell* table_cell_view::cell() const {
    if (!resolved_) {
        // A kept entry naming this item also holds the result of the cast, null included, so a
        // cell of another kind is not cast again.
        cell_ = kept_ != nullptr && kept_->cell == item_ ? kept_->header_cell : dynamic_cast<table_header_cell*>(item_);
        resolved_ = true;
    }
    return cell_;
}

bool table_cell_view::wrote() {
    // Clearing the cell pointer is enough: key(), cell() and prefetch() test it before they use
    // the rest of the entry.
    if (kept_ != nullptr) kept_->cell = nullptr;
    return changed_ = true;
}

void table_cell_view::prefetch(const table_kept_key* kept, std::size_t count, int ahead) {
    // A byte's line, and the line of an object's last byte (a member that
    // straddles two lines).
    const auto line_of = [](const auto& member) { __builtin_prefetch(&member); };
    // With 64-byte lines, a 16-byte member starting at offset 56 ends at offset 71, so its first
    // byte alone would bring in half of it.
    const auto end_of = [](const auto& member) {
        __builtin_prefetch(reinterpret_cast<const char*>(&member) + sizeof member - 1);
    };
    for (std::size_t k = 0; k < count; ++k) {
        const table_header_cell* c = kept[k].cell != nullptr ? kept[k].header_cell : nullptr;
        if (c == nullptr) continue;
        // Only addresses inside the cell are computed here. Reading label_ now would wait on the
        // very memory being asked for.
        if (ahead >= 2) {
            // Its parts, and the marks a write sets on the way up.
            line_of(c->label_);
            line_of(c->look_marked_below_);
            continue;
        }
        const label* l = c->label_;
        if (ahead == 1) {
            line_of(l->label_);
            line_of(l->display_label_);
            line_of(l->font_);
            end_of(l->font_);
            line_of(l->size_);
            line_of(l->look_text_marked_);
            line_of(l->label_size_);
            end_of(l->label_size_);
            line_of(l->label_as_tooltip_);
            line_of(l->editing_);
            line_of(l->text_mode_);
            // A coloured icon is compared and written by colour.
            if (c->icon_coloured_) {
                const icon* i = c->icon_;
                line_of(i->look_marked_);
                line_of(i->colour_);
                end_of(i->second_colour_);
            }
            continue;
        }
        if (!l->label_text_lines_.empty()) __builtin_prefetch(l->label_text_lines_.data());
        const container* body = l->get_parent();
        prefetch_walked(body);
        if (body != nullptr) line_of(body->size_update_locked_);
    }
}

const std::string& table_cell_view::text() const {
    if (record_ != nullptr) return record_->text;
    return cell() != nullptr ? cell_->text() : no_text;
}

bool table_cell_view::is_editing() const {
    return cell() != nullptr && cell_->label_->is_editing();
}

const std::string& table_cell_view::string_id() const {
    if (record_ != nullptr) return record_->string_id;
    return cell() != nullptr ? cell_->get_string_id() : no_text;
}

const table_cell_key& table_cell_view::key() const {
    return kept_ != nullptr && kept_->cell == item_ ? kept_->key : no_key;
}

void table_cell_view::keep_key(const table_cell_key& key) {
    if (kept_ == nullptr) return;
    kept_->key = key;
    if (key.kind == 0) {
        kept_->cell = nullptr;
        return;
    }
    // Set before the cell pointer: if the entry already named this item, an unresolved cell()
    // would take the header_cell left from the cell kept before.
    kept_->header_cell = cell();
    kept_->cell = item_;
}

bool table_cell_view::set_text(std::string_view text) {
    if (record_ != nullptr) {
        if (record_->text == text) return false;
        record_->text = text;
        // No wrote() in the record branches, as a view of a record has no kept key to void.
        return changed_ = true;
    }
    // What the user is typing into the cell stays.
    if (cell() == nullptr || cell_->label_->is_editing() || cell_->text() == text) return false;
    cell_->write_label_text(text);
    return wrote();
}

bool table_cell_view::set_text_skin(int skin_type) {
    if (record_ != nullptr) {
        if (record_->text_skin == skin_type) return false;
        record_->text_skin = skin_type;
        return changed_ = true;
    }
    if (cell() == nullptr || cell_->label_->get_skin_type() == skin_type) return false;
    cell_->set_label_skin_type(skin_type);
    return wrote();
}

bool table_cell_view::set_icon_colour(const colour4d& colour) {
    if (record_ != nullptr) {
        // The flag counts as well as the colour: a fresh record holds 0, 0, 0, 0 uncoloured, so
        // setting that colour still writes and shows the icon.
        if (record_->icon_coloured && record_->icon_colour == colour) return false;
        record_->icon_coloured = true;
        record_->icon_colour = colour;
        record_->icon_shown = true;
        return changed_ = true;
    }
    if (cell() == nullptr || (cell_->icon_coloured_ && cell_->icon_->colour_ == colour)) return false;
    cell_->set_icon_colours(colour);
    return wrote();
}

bool table_cell_view::set_picture(const gl::texture& picture) {
    if (record_ != nullptr) {
        // The record holds no picture to compare with, so each call counts as a write.
        record_->icon_coloured = false;
        record_->icon_shown = picture.is_valid();
        return changed_ = true;
    }
    if (cell() == nullptr) return false;
    const gl::texture* shown = cell_->icon_->get_picture();
    // Pictures are compared by their data, not by texture object. A coloured icon is written even
    // if it still holds the same picture.
    if (!cell_->icon_coloured_ && shown != nullptr && shown->data() == picture.data()) return false;
    cell_->set_icon_texture(&picture);
    return wrote();
}

bool table_cell_view::set_editable(bool editable, std::size_t max_text_bytes) {
    if (record_ != nullptr) {
        if (record_->editable == editable) return false;
        record_->editable = editable;
        return changed_ = true;
    }
    if (cell() == nullptr) return false;
    label& text = *cell_->label_;
    // Passed on before the comparison, so a new limit reaches the label even when editing stays as
    // it was and the call answers false.
    text.set_max_text_bytes(max_text_bytes);
    if (text.editable_ == editable) return false;
    cell_->set_label_editable(editable);
    return wrote();
}

bool table_cell_view::set_string_id(const std::string& string_id) {
    if (record_ != nullptr) {
        if (record_->string_id == string_id) return false;
        record_->string_id = string_id;
        return changed_ = true;
    }
    if (cell() == nullptr) return false;
    // Both ids have to match, because the label's can differ from the cell's.
    if (cell_->get_string_id() == string_id && cell_->label_->get_string_id() == string_id) return false;
    cell_->set_str_id_recursive(string_id, true, true);
    return wrote();
}

}  // namespace kesh::kglui
