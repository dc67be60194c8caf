#pragma once

// An input sink that records the input a window hands it, in order, one
// line per call ("key K A", "char C", "mouse B A X Y", "move X Y").

#include <string>
#include <vector>

#include "kesh/gl/gl_input_sink.h"

namespace kesh::test {

class recording_input_sink : public kesh::gl::gl_input_sink {
public:
    void on_key_event(int key, int action) override { calls.push_back("key " + std::to_string(key) + " " + std::to_string(action)); }
    void on_char(unsigned char c) override { calls.push_back("char " + std::to_string(c)); }
    void on_mouse(int button, int action, int x, int y) override {
        calls.push_back("mouse " + std::to_string(button) + " " + std::to_string(action) + " " + std::to_string(x) +
                        " " + std::to_string(y));
    }
    void on_mouse_move(int x, int y) override { calls.push_back("move " + std::to_string(x) + " " + std::to_string(y)); }
    std::vector<std::string> calls;
};

}  // namespace kesh::test
