#include "kesh/gl/ui/kglui/kglui_input_sink.h"

#include "kesh/gl/ui/kglui/kglui_interface.h"

namespace kesh::kglui {

void kglui_input_sink::on_key_event(int key, int action) {
    int raw_action = action;
    kglui_interface::instance()->on_key_event(key, &raw_action);
}

void kglui_input_sink::on_char(unsigned char character) {
    kglui_interface::instance()->on_char(character);
}

// ---- Mouse input --------------------------------------------------------------
// The window has already synthesised double presses, turned the wheel into
// kinds 5 and 6 and keeps the modifier state that the interface reads.

void kglui_input_sink::on_mouse(int button, int action, int x, int y) {
    kglui_interface::instance()->on_mouse(x, y, button, action);
}

void kglui_input_sink::on_mouse_move(int x, int y) {
    kglui_interface::instance()->on_mouse_move(x, y);
}

}  // namespace kesh::kglui
