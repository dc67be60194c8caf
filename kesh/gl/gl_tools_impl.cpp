/*
 * Two lookups that give the storage size of one pixel: one in bits for an internal format, as a
 * texture holds it, the other in bytes for a format and type pair, as client memory holds it. Both
 * are plain switches with no shared state and make no GL calls.
 */
#include "kesh/gl/gl_tools.h"

#include "kesh/log.h"

namespace kesh::gl::gl_tools {

int bits_per_pixel(GLenum internal_format) {
    switch (internal_format) {
    // Unsized component counts and base formats.
    case 1: return 8;
    case 2: return 16;
    case 3: return 24;
    case 4: return 32;
    case GL_RED: return 8;
    case GL_RGB: return 24;
    case GL_RGBA: return 32;
    case GL_LUMINANCE: return 24;
    case GL_LUMINANCE_ALPHA: return 32;
    case GL_DEPTH_COMPONENT: return 32;

    // Sized formats are grouped by the sum of their component bits: GL_R3_G3_B2 is 3 + 3 + 2 = 8
    // and GL_RGBA2 is 4 * 2 = 8.
    case GL_R8: case GL_R8_SNORM: case GL_R8I: case GL_R8UI: case GL_R3_G3_B2: case GL_RGBA2:
    case GL_ALPHA8: case GL_LUMINANCE8: case GL_INTENSITY8: case GL_LUMINANCE4_ALPHA4: case GL_STENCIL_INDEX8:
        return 8;
    case GL_RGB4: case GL_ALPHA12: case GL_LUMINANCE12: case GL_INTENSITY12: case GL_LUMINANCE6_ALPHA2:
        return 12;
    case GL_RGB5:
        return 15;
    case GL_R16: case GL_R16_SNORM: case GL_R16F: case GL_R16I: case GL_R16UI: case GL_RG8: case GL_RG8_SNORM:
    case GL_RG8I: case GL_RG8UI: case GL_RGBA4: case GL_RGB5_A1: case GL_RGB565: case GL_DEPTH_COMPONENT16:
    case GL_ALPHA16: case GL_LUMINANCE16: case GL_INTENSITY16: case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE12_ALPHA4:
        return 16;
    case GL_RGB8: case GL_RGB8_SNORM: case GL_RGB8I: case GL_RGB8UI: case GL_SRGB8: case GL_DEPTH_COMPONENT24:
    case GL_LUMINANCE12_ALPHA12:
        return 24;
    case GL_RGB10:
        return 30;
    // Packed formats count as their whole word: GL_R11F_G11F_B10F is 11 + 11 + 10 = 32, and
    // GL_RGB9_E5 is 3 * 9 + 5 = 32 with its shared exponent.
    case GL_RGBA8: case GL_RGBA8_SNORM: case GL_RGBA8I: case GL_RGBA8UI: case GL_SRGB8_ALPHA8: case GL_RGB10_A2:
    case GL_RGB10_A2UI: case GL_R32F: case GL_R32I: case GL_R32UI: case GL_RG16: case GL_RG16_SNORM:
    case GL_RG16F: case GL_RG16I: case GL_RG16UI: case GL_R11F_G11F_B10F: case GL_RGB9_E5:
    case GL_DEPTH_COMPONENT32: case GL_DEPTH_COMPONENT32F: case GL_DEPTH24_STENCIL8: case GL_LUMINANCE16_ALPHA16:
        return 32;
    case GL_RGB12:
        return 36;
    case GL_RGB16: case GL_RGB16_SNORM: case GL_RGB16F: case GL_RGB16I: case GL_RGB16UI: case GL_RGBA12:
        return 48;
    // GL_DEPTH32F_STENCIL8 has 40 used bits but takes 64, because its layout pads the stencil to a
    // second 32-bit word.
    case GL_RGBA16: case GL_RGBA16_SNORM: case GL_RGBA16F: case GL_RGBA16I: case GL_RGBA16UI: case GL_RG32F:
    case GL_RG32I: case GL_RG32UI: case GL_DEPTH32F_STENCIL8:
        return 64;
    case GL_RGB32F: case GL_RGB32I: case GL_RGB32UI:
        return 96;
    case GL_RGBA32F: case GL_RGBA32I: case GL_RGBA32UI:
        return 128;
    default:
        // An unlisted format is reported; if execution goes on, it gets the table's largest size.
        KESH_ASSERT(0);
        return 128;
    }
}

// Multiplies the component size by the component count: GL_RGBA with GL_FLOAT is 4 * 4 = 16 bytes.
int bytes_per_pixel(GLenum format, GLenum type) {
    int component = 1;
    switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: component = 1; break;
    case GL_SHORT: case GL_UNSIGNED_SHORT: component = 2; break;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: component = 4; break;
    default: component = 1; break;
    }
    switch (format) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: return component;
    case GL_RGBA: case GL_BGRA: return component * 4;
    // GL_RGB and GL_BGR arrive here: with GL_UNSIGNED_SHORT they take 2 * 3 = 6 bytes.
    default: return component * 3;
    }
}

}  // namespace kesh::gl::gl_tools
