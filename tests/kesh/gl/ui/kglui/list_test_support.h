#pragma once

// Lists built from a short text for the list tests: "a0 b1 c1 d0" makes the
// entries a, b, c, d at tree levels 0, 1, 1, 0 (custom ids 1, 2, 3, ...), and
// the list's rows written back in the same form.

#include <sstream>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/list.h"
#include "widget_test_support.h"

namespace kesh::kglui::toolkit_tests {

// The entries of `spec` appended to the list; every entry starts expanded.
inline void fill_list(list& l, const std::string& spec) {
    std::istringstream in(spec);
    std::string word;
    int custom_id = 1;
    while (in >> word) {
        auto* e = new list_item(word.substr(0, word.size() - 1), custom_id++);
        e->collapsed_ = false;
        l.insert_entry(e, l.entry_count(), word.back() - '0');
    }
}

inline std::string list_text(const list& l) {
    std::string out;
    for (list_item* e : l.get_list_items()) {
        if (!out.empty()) out += ' ';
        out += e->get_label() + std::to_string(e->indent_level_);
    }
    return out;
}

inline std::vector<std::string> selected_labels(const list& l) {
    std::vector<std::string> out;
    for (list_item* e : l.get_selected_items()) out.push_back(e->get_label());
    return out;
}

// A list of 100 x 16 rows with no margin and no spacing: row i spans
// y = 16 i ... 16 i + 16.
inline list* make_list(const std::string& spec, int id = 300) {
    auto* l = new list("list", id, true, false, true);
    l->margin_ = 0;
    l->spacing_ = 0;
    l->set_items_size(100, 16);
    fill_list(*l, spec);
    return l;
}

}  // namespace kesh::kglui::toolkit_tests
