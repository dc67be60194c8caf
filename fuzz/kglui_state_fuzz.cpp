// Drives the widget state readers with arbitrary text. The first byte picks
// the class of the object read into (a value past the last class wraps
// around); the rest is the text. Whatever is read must write a text that
// reads back into a new object of the class and writes the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_quiet_log.h"
#include "kesh/gl/ui/kglui/button.h"
#include "kesh/gl/ui/kglui/color_picker.h"
#include "kesh/gl/ui/kglui/combo.h"
#include "kesh/gl/ui/kglui/contextual_menu.h"
#include "kesh/gl/ui/kglui/icon.h"
#include "kesh/gl/ui/kglui/kglui_interface.h"
#include "kesh/gl/ui/kglui/label.h"
#include "kesh/gl/ui/kglui/line.h"
#include "kesh/gl/ui/kglui/list.h"
#include "kesh/gl/ui/kglui/list_item.h"
#include "kesh/gl/ui/kglui/menu.h"
#include "kesh/gl/ui/kglui/pan_zoom_slider.h"
#include "kesh/gl/ui/kglui/slider.h"
#include "kesh/gl/ui/kglui/slider_2d.h"
#include "kesh/gl/ui/kglui/slider_ltc.h"
#include "kesh/gl/ui/kglui/tab_widget.h"
#include "kesh/gl/ui/kglui/table.h"
#include "kesh/gl/ui/kglui/time_bar_widget.h"
#include "kesh/gl/ui/kglui/toggle.h"
#include "kesh/gl/ui/kglui/widget.h"
#include "kesh/gl/ui/kglui/widget_gl.h"

namespace {

using namespace kesh::kglui;

// The root classes, each as the container reader would create it. New
// classes go at the end, so that saved inputs keep their class.
const std::vector<std::function<item*()>>& root_classes() {
    static const std::vector<std::function<item*()>> classes = {
        [] { return new button("default button", invalid_id); },
        [] { return new toggle("", invalid_id, false); },
        [] { return new list_item("", -1); },
        [] { return new slider("", invalid_id, 0.0, 0.0, 100.0); },
        [] { return new combo("", invalid_id); },
        [] { return new label("", invalid_id); },
        [] { return new line("", invalid_id); },
        [] { return new icon("", invalid_id); },
        [] { return new list("", invalid_id, true, false, false); },
        [] { return new widget("", invalid_id, true, false, false); },
        [] { return new widget_gl("", invalid_id, true, false, false); },
        [] { return new pan_zoom_slider(invalid_id, 0.0, 0.0, 0.0, 1.0); },
        [] { return new time_bar_widget(invalid_id); },
        [] { return new color_picker("", invalid_id); },
        [] { return new slider_2d("", invalid_id, vector2d{0.0, 0.0}, vector2d{0.0, 0.0}, vector2d{100.0, 100.0}); },
        [] { return new slider_ltc("", invalid_id, 0.0, 0.0, 100.0); },
        [] { return new tab_widget("", invalid_id, true, false, false); },
        // Classes read through a base class's element.
        [] { return new table("", invalid_id); },
        [] { return new menu("", invalid_id); },
        [] { return new contextual_menu("", invalid_id); },
    };
    return classes;
}

std::string write_text(const item& object) {
    std::ostringstream out;
    object.write_state(out);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesh::fuzz::use_quiet_log();
    if (size == 0) return 0;
    kglui_interface::instance();
    const auto& classes = root_classes();
    const auto& make = classes[data[0] % classes.size()];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::unique_ptr<item> first(make());
    std::istringstream in(text);
    first->read_state(in);
    const std::string written = write_text(*first);

    {
        std::unique_ptr<item> second(make());
        std::istringstream again(written);
        second->read_state(again);
        if (again.fail() || write_text(*second) != written) std::abort();
    }
    // What the interface keeps for the items of one input (queued events,
    // textures waiting for a frame to release them) goes with it.
    first.reset();
    kglui_interface::destroy_instance();
    return 0;
}
