#pragma once

// The monitoring panel under test: a fresh toolkit interface, a monitoring
// interface on a clock the test steps by hand (never started: the running
// flag is set directly where a test needs it), and the panel built at base
// id 1000 as a shown top container. The GL variant adds a window with a
// current context, for the signal gauges and for drawing.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/monitoring_panel.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/event.h"
#include "kesh/gl/ui/kglui/kglui_clock.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/io/trk/merrow_monitoring_interface.h"
#include "support/gl_pixels.h"
#include "support/gl_test_window.h"
#include "support/log_capture.h"
#include "support/monitoring_access.h"
#include "support/temp_dir.h"

namespace kesh::panel_tests {

inline constexpr int base = 1000;

class panel_test : public ::testing::Test {
protected:
    void SetUp() override {
        kglui::kglui_interface::destroy_instance();
        kglui::set_toolkit_clock([this] { return ui_now_; });
        // A change below a table's row that does not mark its look ends the test.
        kglui::kglui_interface::set_look_tracking_check(true);
        monitoring_ = std::make_unique<trk::merrow_monitoring_interface>(false, [this] { return now_.load(); });
        panel_ = std::make_unique<monitoring_panel>(*monitoring_);
        ui()->on_resize(1920, 1080);
    }
    void TearDown() override {
        panel_.reset();
        kglui::kglui_interface::destroy_instance();
        monitoring_.reset();
        kglui::set_toolkit_clock({});
    }

    kglui::kglui_interface* ui() { return kglui::kglui_interface::instance(); }
    trk::merrow_monitoring_interface& m() { return *monitoring_; }
    // A copy of the monitoring state the panel reads and changes.
    trk::monitoring_shared_state state() { return m().read([](const trk::monitoring_shared_state& s) { return s; }); }
    // The table's layout the panel keeps and stores.
    trk::table_layout& layout() { return panel_->layout(); }

    // Builds the panel as a top container and shows it.
    void build() {
        panel_->build_panel(base, nullptr);
        panel_->show_panel(true);
    }
    // Steps the clock past the send period and refreshes.
    void refresh() {
        now_ += 1000;
        panel_->update_panel();
    }

    kglui::event action(int offset) const {
        kglui::event e;
        e.id = base + offset;
        return e;
    }
    kglui::event edited(int offset, const std::string& text) const {
        kglui::event e = action(offset);
        e.event_type = kglui::event_kind::text_edited;
        e.s_value = text;
        return e;
    }

    // A device shown with every value (valid: age 100 of longevity 1000);
    // `more` changes it further before it is stored.
    void add_device(int id, const std::string& label = "Maple",
                    const std::function<void(trk::strell_monitoring_data&)>& more = {}) {
        m().update([&](trk::monitoring_shared_state& s) {
            trk::strell_monitoring_data& d = s.devices_[id];
            d.id.assign(id);
            d.user_data.assign(label);
            d.moving_light_count.assign(4);
            d.camera_count.assign(5);
            d.residual.assign(0.002);
            d.signal_strength.assign(0.5);
            d.filter_group_name.assign("Group");
            d.smoothness.assign(0.25);
            d.extrapolation.assign(1.5);
            d.longevity.assign(1000.0);
            d.last_seen.assign(100);
            if (more) more(d);
        });
    }

    kglui::table* table() { return panel_->find_table(); }
    // The default cell at (row, column), or null.
    kglui::table_header_cell* cell(int row, int column) {
        kglui::table* t = table();
        if (t == nullptr) return nullptr;
        auto h = t->get_cell(row, column);
        if (h.is_default()) return nullptr;
        return h.as<kglui::table_header_cell>();
    }
    std::string cell_text(int row, int column) {
        kglui::table_header_cell* c = cell(row, column);
        return c != nullptr ? c->text() : std::string("<none>");
    }
    kglui::label* label_of(int offset) {
        return dynamic_cast<kglui::label*>(ui()->find_item(base + offset, kglui::item_type_label));
    }

    test::log_capture quiet_log_;  // nothing logged leaves the test
    std::atomic<std::int64_t> now_{1000000};
    std::int64_t ui_now_ = 100000;
    std::unique_ptr<trk::merrow_monitoring_interface> monitoring_;
    std::unique_ptr<monitoring_panel> panel_;
};

// The same with a GL window (and the toolkit's programs) current.
class gl_panel_test : public panel_test {
protected:
    static constexpr int window_width = 1600;
    static constexpr int window_height = 700;

    void SetUp() override {
        panel_test::SetUp();
        window_ = std::make_unique<test::gl_test_window>(window_width, window_height);
        if (!window_->ok()) GTEST_SKIP() << "no GL window (set DISPLAY, e.g. Xvfb :33)";
        ui()->on_resize(window_width, window_height);
        ui()->set_skin(skins_.str());
    }
    void TearDown() override {
        panel_.reset();
        kglui::kglui_interface::destroy_instance();
        monitoring_.reset();
        window_.reset();
        kglui::set_toolkit_clock({});
    }
    void frame() {
        test::clear_to_black();
        ui()->draw();
        glFinish();
    }

    test::temp_dir skins_;
    std::unique_ptr<test::gl_test_window> window_;
};

}  // namespace kesh::panel_tests
