#pragma once
// Reading back what a GL test drew.

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <vector>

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

// The whole back buffer of a square drawable `size` pixels wide, RGBA bytes
// from the bottom row up.
inline std::vector<unsigned char> read_back_all(int size) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace kesh::test
