#pragma once

// Sizes of GL pixel formats.

#include <GL/glew.h>

namespace kesh::gl::gl_tools {

// Bits a texel of the internal format takes. Unknown formats (GL_GREEN,
// GL_BLUE, GL_ALPHA among them) are reported through the assertion handler
// and count 128.
int bits_per_pixel(GLenum internal_format);

// Bytes a pixel of the format and type takes in client memory.
int bytes_per_pixel(GLenum format, GLenum type);

}  // namespace kesh::gl::gl_tools
