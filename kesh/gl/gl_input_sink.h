#pragma once
// The toolkit's input entry points as the GL window calls them. The toolkit
// installs its implementation with set_input_sink; tests install a recorder.

namespace kesh::gl {

class gl_input_sink {
public:
    virtual ~gl_input_sink() = default;
    // key: Windows virtual-key code; action: 1 pressed, 3 released.
    virtual void on_key_event(int key, int action) = 0;
    // A typed character as one Windows-1252 byte.
    virtual void on_char(unsigned char character) = 0;
    // button: 0 left, 1 middle, 2 right, -1 while dragging;
    // action: 0 pressed, 1 released, 4 double press, 5 wheel up, 6 wheel down, -1 drag.
    virtual void on_mouse(int button, int action, int x, int y) = 0;
    // The pointer moved with no button held.
    virtual void on_mouse_move(int x, int y) = 0;
};

// The sink that receives the windows' input (null: input is dropped).
void set_input_sink(gl_input_sink* sink);
gl_input_sink* get_input_sink();

}  // namespace kesh::gl
