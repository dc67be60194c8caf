#pragma once

// The toolkit's drop-down choice (type 12): a list of named entries, one of
// them selected.

#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/item.h"

namespace kesh::kglui {

struct combo_entry {
    std::string name;
    int id = invalid_id;
};

class combo : public item {
public:
    // An item with an empty name and the given id; the text becomes its tooltip.
    combo(const std::string& text, int id);
    combo(const combo& other);
    ~combo() override;

    int get_type() const override { return item_type_combo; }
    // Event type 13 with the combo's id selects the entry at a_data.
    void apply_event(const event& e) override;

    // Appends; when nothing is selected, selects entry 0.
    void add_entry(const combo_entry& entry);
    void clear_entries();
    int entry_count() const { return static_cast<int>(entries_.size()); }
    // The stored entry (the caller may rename it); null out of range.
    combo_entry* get_entry(int index);
    std::string selected_entry_name() const;
    // Selects the entry at the index (remembering the previous selection)
    // and shows its name; an invalid index shows an empty label. Sends nothing.
    void set_selected_index(int index);
    int get_selected_index() const { return selected_; }
    // Selects the first entry with the id; without one selects -1 and
    // answers false.
    bool select_entry_by_id(int entry_id);
    bool select_entry_by_name(const std::string& name);

    std::vector<combo_entry> entries_;
    int selected_ = -1;
    int highlighted_ = -1;
    int previous_selected_ = -1;
    int popup_max_height_ = 320;
    int arrow_skin_type_ = 74;
};

}  // namespace kesh::kglui
