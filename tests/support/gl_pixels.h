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

// The whole back buffer of a drawable of the given size, RGBA bytes from the
// bottom row up.
inline std::vector<unsigned char> read_back_all(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// How many bytes of two pictures differ (-1 for pictures of different sizes).
inline int differing_bytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

}  // namespace kesh::test
