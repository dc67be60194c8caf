#pragma once

// The floating container the toolkit closes when the user clicks elsewhere
// (type 39): the combo's drop-down, the in-place editors, the base of the
// contextual menu. The interface keeps at most one open.

#include "kesh/gl/ui/kglui/widget.h"

namespace kesh::kglui {

class popup_widget : public widget {
public:
    // A widget with an empty name, invalid_id, visible, no title bar, fixed,
    // at (0, 0), remembering the item that opened it (may be null).
    explicit popup_widget(item* opener);
    ~popup_widget() override;

    int get_type() const override { return item_type_popup_widget; }
    // Clears the focus flag and passes the loss to the parent, then to the opener.
    void on_focus_lost(item* new_focus) override;

    item* get_opener() const { return opener_; }
    void set_opener(item* opener) { opener_ = opener; }

    item_handle opener_;  // reads null once the opener is gone
};

}  // namespace kesh::kglui
