#include "kesh/gl/ui/kglui/combo.h"

namespace kesh::kglui {

combo::combo(const std::string& text, int id) : item("", id) {
    tooltip_ = text;
    skin_type_ = 3;
    text_alignment_ = {1, 0};
}

combo::combo(const combo& other) = default;

combo::~combo() = default;

void combo::apply_event(const event& e) {
    if (e.id != id_ || e.event_type != 13) return;
    set_selected_index(static_cast<int>(e.a_data));
}

void combo::add_entry(const combo_entry& entry) {
    entries_.push_back(entry);
    if (selected_ < 0) set_selected_index(0);
}

void combo::clear_entries() {
    entries_.clear();
    selected_ = -1;
}

combo_entry* combo::get_entry(int index) {
    if (index < 0 || index >= entry_count()) return nullptr;
    return &entries_[static_cast<std::size_t>(index)];
}

std::string combo::selected_entry_name() const {
    if (selected_ < 0 || selected_ >= entry_count()) return {};
    return entries_[static_cast<std::size_t>(selected_)].name;
}

void combo::set_selected_index(int index) {
    if (index != selected_) {
        previous_selected_ = selected_;
        selected_ = index;
    }
    set_label(selected_entry_name());
}

bool combo::select_entry_by_id(int entry_id) {
    for (int i = 0; i < entry_count(); ++i) {
        if (entries_[static_cast<std::size_t>(i)].id == entry_id) {
            set_selected_index(i);
            return true;
        }
    }
    set_selected_index(-1);
    return false;
}

bool combo::select_entry_by_name(const std::string& name) {
    for (int i = 0; i < entry_count(); ++i) {
        if (entries_[static_cast<std::size_t>(i)].name == name) {
            set_selected_index(i);
            return true;
        }
    }
    set_selected_index(-1);
    return false;
}

}  // namespace kesh::kglui
