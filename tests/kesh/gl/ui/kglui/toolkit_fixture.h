#pragma once

// A fresh toolkit interface for every test, a toolkit clock the test steps
// by hand, and small item and container classes that count calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace kesh::kglui::toolkit_tests {

class toolkit_test : public ::testing::Test {
protected:
    void SetUp() override {
        kglui_interface::destroy_instance();
        set_toolkit_clock([this] { return now_; });
        // A change below a table's row that does not mark its look ends the test.
        kglui_interface::set_look_tracking_check(true);
    }
    void TearDown() override {
        kglui_interface::destroy_instance();
        set_toolkit_clock({});
        set_toolkit_config_reader({});
    }
    kglui_interface* ui() { return kglui_interface::instance(); }

    std::int64_t now_ = 100000;
};

// A plain item of a type of its own that counts what happens to it.
class probe_item : public item {
public:
    explicit probe_item(const std::string& name = "probe", int id = 1, int type = 77)
        : item(name, id), type_(type) {}
    int get_type() const override { return type_; }
    void on_focus_lost(item* new_focus) override {
        ++focus_lost_;
        last_new_focus_ = new_focus;
        item::on_focus_lost(new_focus);
    }
    bool on_focus_gained(item* focused) override {
        ++focus_gained_;
        return item::on_focus_gained(focused);
    }

    int type_;
    int focus_lost_ = 0;
    int focus_gained_ = 0;
    item* last_new_focus_ = nullptr;
};

// A plain item of a fixed size.
inline probe_item* sized_item(int width, int height, int id = 1) {
    auto* p = new probe_item("", id);
    p->set_size(width, height);
    return p;
}

// A container without a title bar that answers a type and counts layouts.
class probe_container : public container {
public:
    explicit probe_container(const std::string& name = "box", int id = 100, bool bar_visible = false,
                             bool fixed = false, int type = 9)
        : container(name, id, true, bar_visible, fixed), type_(type) {}
    int get_type() const override { return type_; }
    void update_size() override {
        ++updates_;
        container::update_size();
    }
    void on_focus_lost(item* new_focus) override {
        ++focus_lost_;
        last_new_focus_ = new_focus;
        container::on_focus_lost(new_focus);
    }
    bool on_focus_gained(item* focused) override {
        ++focus_gained_;
        return container::on_focus_gained(focused);
    }

    int type_;
    int updates_ = 0;
    int focus_lost_ = 0;
    int focus_gained_ = 0;
    item* last_new_focus_ = nullptr;
};

}  // namespace kesh::kglui::toolkit_tests
