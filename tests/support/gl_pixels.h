#pragma once
// Reading back what a GL test drew.

#include <GL/glew.h>

#include <array>

namespace kesh::test {

using rgb = std::array<int, 3>;

// Clears colour, depth and stencil for a frame drawn on black.
inline void clear_to_black() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The colour of the back buffer at (x, y), y counted from the top of a
// drawable `height` pixels high.
inline rgb read_back_pixel(int x, int y, int height) {
    unsigned char p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return rgb{p[0], p[1], p[2]};
}

}  // namespace kesh::test
