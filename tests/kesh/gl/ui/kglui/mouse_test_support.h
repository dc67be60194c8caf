#pragma once

// Items, containers and a fixture for the tests of the mouse input: a fresh
// interface per test with an 800 x 600 window, the modifier keys and the
// toolkit clock under the test's control, and the application's events and
// mouse records kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/event.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/mouse_data.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/platform/x11/x_display.h"

namespace kesh::kglui::mouse_test {

// A plain item that records the mouse records it is given and answers as
// told.
class mouse_probe : public item {
public:
    mouse_probe(const std::string& name, int id, int type = 77) : item(name, id), type_(type) {}
    int get_type() const override { return type_; }
    bool on_mouse(const item_mouse_event& record) override {
        received.push_back(record);
        return takes;
    }
    void on_mouse_over(const vector2i& local_point) override {
        overs.push_back(local_point);
        item::on_mouse_over(local_point);
    }
    void on_mouse_out() override {
        ++outs;
        item::on_mouse_out();
    }
    bool accepts_drop(const drag_record&, const vector2i&) override { return accepts; }
    void on_drag_over(const drag_record&, const vector2i& local_point) override { drag_overs.push_back(local_point); }
    void on_drag_leave() override { ++drag_leaves; }
    void on_drop(const drag_record& payload, const vector2i& local_point) override {
        drops.push_back(local_point);
        dropped = payload;
    }

    int type_;
    bool takes = false;
    bool accepts = false;
    std::vector<item_mouse_event> received;
    std::vector<vector2i> overs;
    int outs = 0;
    std::vector<vector2i> drag_overs;
    int drag_leaves = 0;
    std::vector<vector2i> drops;
    drag_record dropped;
};

// A widget that records what reaches it and, unless told to take the input,
// leaves it to the container's own handling.
class mouse_box : public widget {
public:
    mouse_box(const std::string& name, int id, bool bar_visible = false, bool fixed = false)
        : widget(name, id, true, bar_visible, fixed) {}
    bool on_mouse(const item_mouse_event& record) override {
        received.push_back(record);
        if (takes) return true;
        return container::on_mouse(record);
    }
    bool takes = false;
    std::vector<item_mouse_event> received;
};

class mouse_test : public ::testing::Test {
protected:
    void SetUp() override {
        kglui_interface::destroy_instance();
        set_toolkit_clock([this] { return now_; });
        set_keys(false, false, false);
        ui = kglui_interface::instance();
        ui->on_resize(800, 600);
        ui->set_event_callback([this](const event& e) { events.push_back(e); });
        ui->set_mouse_callback([this](const mouse_data& m) { records.push_back(m); });
    }
    void TearDown() override {
        kglui_interface::destroy_instance();
        set_keys(false, false, false);
        set_toolkit_clock({});
    }

    // The modifier keys as the keyboard reports them.
    static void set_keys(bool ctrl, bool alt, bool shift) {
        kesh::x11::modifier_state m;
        m.ctrl = ctrl;
        m.alt = alt;
        m.shift = shift;
        kesh::x11::set_current_modifiers(m);
    }

    // A top container of a size at a position (placed after it is listed).
    template <typename T = mouse_box>
    T* add_top(int id, const vector2i& position, const vector2i& size, bool bar_visible = false, bool fixed = false) {
        auto* top = new T("top " + std::to_string(id), id, bar_visible, fixed);
        top->set_size(size);
        ui->add_top_container(top);
        top->set_position(position);
        return top;
    }

    // Mouse input in window pixels.
    bool press(int x, int y, int button = mouse_button_left) { return ui->on_mouse(x, y, button, mouse_pressed); }
    bool release(int x, int y, int button = mouse_button_left) { return ui->on_mouse(x, y, button, mouse_released); }
    bool drag(int x, int y) { return ui->on_mouse(x, y, -1, -1); }
    bool double_press(int x, int y) { return ui->on_mouse(x, y, mouse_button_left, mouse_double_clicked); }
    bool wheel(int x, int y, bool forward) {
        return ui->on_mouse(x, y, mouse_button_middle, forward ? mouse_wheel_forward : mouse_wheel_backward);
    }
    void move(int x, int y) { ui->on_mouse_move(x, y); }

    std::vector<event> events_of_kind(event_kind::kind kind) const {
        std::vector<event> found;
        for (const event& e : events)
            if (e.event_type == kind) found.push_back(e);
        return found;
    }

    kglui_interface* ui = nullptr;
    std::int64_t now_ = 100000;
    std::vector<event> events;
    std::vector<mouse_data> records;
};

}  // namespace kesh::kglui::mouse_test
