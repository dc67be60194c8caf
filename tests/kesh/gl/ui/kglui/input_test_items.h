#pragma once

// Items, containers and a fixture for the tests of the interface's event
// queues, look-ups and key dispatch: a fresh interface per test, the key
// state of the process reset, the modifier keys under the test's control and
// the application's events recorded.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/container.h"
#include "kesh/gl/ui/kglui/event.h"
#include "kesh/gl/ui/kglui/item.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/popup_widget.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/platform/x11/x_display.h"
#include "kesh/throttle.h"
#include "kesh/undo_manager.h"

namespace kesh::kglui::input_test {

// What an item was offered: "<name> key <key> <action>" / "<name> char <c>".
using offer_log = std::vector<std::string>;

// A plain item of a chosen type that records the keys and characters it is
// offered and takes them when `take_key` / `take_char` says so.
class probe_item : public item {
public:
    probe_item(const std::string& name, int id, int type = item_type_label, offer_log* log = nullptr)
        : item(name, id), type_(type), log_(log) {}
    int get_type() const override { return type_; }
    bool on_key(int key, int* key_action) override {
        ++key_offers;
        last_key_action = key_action != nullptr ? *key_action : -1;
        if (log_ != nullptr) log_->push_back(label_ + " key " + std::to_string(key) + " " + std::to_string(last_key_action));
        if (take_key && take_key(key, last_key_action)) return true;
        return item::on_key(key, key_action);
    }
    bool on_char(unsigned char c) override {
        if (log_ != nullptr) log_->push_back(label_ + " char " + std::to_string(c));
        return take_char && take_char(c);
    }
    void apply_event(const event& e) override { applied.push_back(e); }
    void on_drag_over(const drag_record&, const vector2i& local_point) override { drag_over_points.push_back(local_point); }

    int type_;
    offer_log* log_;
    int key_offers = 0;
    int last_key_action = -1;
    std::function<bool(int, int)> take_key;
    std::function<bool(unsigned char)> take_char;
    std::vector<event> applied;
    std::vector<vector2i> drag_over_points;
};

// A container of a chosen type that counts the id look-ups it answers and
// records the keys it is offered.
class probe_container : public widget {
public:
    probe_container(const std::string& name, int id, int type = item_type_widget, offer_log* log = nullptr)
        : widget(name, id, true, true, false), type_(type), log_(log) {}
    int get_type() const override { return type_; }
    item* find_item(int id, int type) override {
        ++find_calls;
        return container::find_item(id, type);
    }
    item* find_item(int id, const std::string& string_id, int type) override {
        ++find_calls;
        return container::find_item(id, string_id, type);
    }
    bool on_key(int key, int* key_action) override {
        ++key_offers;
        if (log_ != nullptr) {
            log_->push_back(label_ + " key " + std::to_string(key) + " " +
                            std::to_string(key_action != nullptr ? *key_action : -1));
        }
        if (take_key && take_key(key, key_action != nullptr ? *key_action : -1)) return true;
        return container::on_key(key, key_action);
    }
    bool on_char(unsigned char c) override {
        if (log_ != nullptr) log_->push_back(label_ + " char " + std::to_string(c));
        return take_char && take_char(c);
    }
    void apply_event(const event& e) override {
        applied.push_back(e);
        container::apply_event(e);
    }

    int type_;
    offer_log* log_;
    int find_calls = 0;
    int key_offers = 0;
    std::function<bool(int, int)> take_key;
    std::function<bool(unsigned char)> take_char;
    std::vector<event> applied;
};

// A window of the window stack with its own open and dim flags.
class probe_window : public probe_container {
public:
    probe_window(const std::string& name, int id, bool dims) : probe_container(name, id, item_type_message_box), dims_(dims) {}
    bool is_window_open() const override { return open_; }
    bool dims_background() const override { return dims_; }
    bool dims_;
    bool open_ = true;
};

class interface_test : public ::testing::Test {
protected:
    void SetUp() override {
        kglui_interface::destroy_instance();
        ui = kglui_interface::instance();
        g_current_key_action = key_action_released;
        g_last_key_code = 0;
        set_modifiers(false, false, false);
        undo_manager::instance().clear();
        undo_manager::instance().is_enable_ = true;
        reset_throttled_reports();
        ui->set_event_callback([this](const event& e) { delivered.push_back(e); });
    }
    void TearDown() override {
        kglui_interface::destroy_instance();
        ui = nullptr;
        g_current_key_action = key_action_released;
        g_last_key_code = 0;
        set_modifiers(false, false, false);
        undo_manager::instance().clear();
        set_toolkit_config_reader({});
        set_toolkit_clock({});
    }

    // The modifier keys as the keyboard reports them, and the interface's
    // own flags as if their key events had arrived.
    void set_modifiers(bool ctrl, bool alt, bool shift) {
        kesh::x11::modifier_state m;
        m.ctrl = ctrl;
        m.alt = alt;
        m.shift = shift;
        kesh::x11::set_current_modifiers(m);
        if (ui != nullptr) {
            ui->ctrl_ = ctrl;
            ui->alt_ = alt;
            ui->shift_ = shift;
        }
    }

    bool key(int code, int raw_action) {
        int action = raw_action;
        return ui->on_key_event(code, &action);
    }
    bool press(int code) { return key(code, key_action_pressed); }
    bool release(int code) { return key(code, key_action_released); }

    // A new top container, listed with the interface.
    probe_container* add_top(const std::string& name, int id, int type = item_type_widget, offer_log* log = nullptr) {
        auto* top = new probe_container(name, id, type, log);
        ui->add_top_container(top);
        return top;
    }

    std::vector<event> delivered_of_kind(event_kind::kind kind) const {
        std::vector<event> found;
        for (const event& e : delivered)
            if (e.event_type == kind) found.push_back(e);
        return found;
    }

    kglui_interface* ui = nullptr;
    std::vector<event> delivered;
};

}  // namespace kesh::kglui::input_test
