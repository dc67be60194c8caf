#pragma once

// The adapter that hands the GL window's input to the toolkit interface.
//
// The window already speaks the toolkit's language: Windows virtual-key
// codes with the raw key action (1 pressed, 3 released) and typed
// characters as Windows-1252 bytes. The adapter passes them on to
// kglui_interface::instance(), so it follows an interface that is deleted
// and built again.
//
//   kesh::kglui::kglui_input_sink sink;
//   kesh::gl::set_input_sink(&sink);   // for as long as the sink lives

#include "kesh/gl/gl_input_sink.h"

namespace kesh::kglui {

class kglui_input_sink : public gl::gl_input_sink {
public:
    // Keys: kglui_interface::on_key_event with the raw action.
    void on_key_event(int key, int action) override;
    // Characters: kglui_interface::on_char.
    void on_char(unsigned char character) override;
    // Mouse input (kglui_input_sink_impl.cpp).
    void on_mouse(int button, int action, int x, int y) override;
    void on_mouse_move(int x, int y) override;
};

}  // namespace kesh::kglui
