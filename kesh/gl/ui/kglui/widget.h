#pragma once

// The general framed container (type 9): a panel or window with an optional
// title bar; the base of pop-ups, message boxes and table cell containers.

#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/container.h"

namespace kesh::kglui {

class widget : public container {
public:
    // The container's arguments; then the bar size is recomputed and the
    // minimum size becomes (bar width when the bar is shown, else 0; icon
    // height + bar height when the bar is shown).
    widget(const std::string& name, int id, bool visible, bool bar_visible, bool fixed,
           const vector2i& position = vector2i{0, 0});
    // A page of a tab widget that goes on its own (a floating page whose
    // window was closed for good) leaves the tab widget's page list.
    ~widget() override;

    int get_type() const override { return item_type_widget; }
    void read_state(std::istream& in) override;                     // widget_state_impl.cpp
    void write_state(std::ostream& out) const override;             // widget_state_impl.cpp
    // A null item is ignored without a report.
    void add_item(item* child) override;
    // Works on a copy of the list.
    void add_items(const std::vector<item*>& children) override;

    // The container a parentless widget passes unhandled keys on to (a tab
    // page taken out of its tab widget); not owned.
    container_handle owner_;
};

}  // namespace kesh::kglui
