#pragma once

// Index access to the children of the table's inner containers (headers,
// separators, rows of cells), for the table's own sources: null-safe, and
// not the container's virtual get_item.

#include <cstddef>

#include "kesh/gl/ui/kglui/container.h"

namespace kesh::kglui::table_detail {

inline int child_count(const container* c) {
    return c != nullptr ? static_cast<int>(c->items_.size()) : 0;
}

// The child at an index, or null (no container, or an index outside it).
inline item* child_at(const container* c, int index) {
    if (c == nullptr || index < 0 || index >= child_count(c)) return nullptr;
    return c->items_[static_cast<std::size_t>(index)];
}

}  // namespace kesh::kglui::table_detail
