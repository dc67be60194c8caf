#pragma once

// Vertex layouts, vertex buffer objects and vertex arrays drawn with the
// fixed-function client-array calls, plus the one-call vertex-list drawers.
// Main thread only, with a GL context current.

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kesh::gl {

// Tightly packed layouts (32-bit floats).
struct vertex_c4f_v2f {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;  // new vertices are opaque white
    float x = 0.0f, y = 0.0f;
};
struct vertex_t2f_v2f {
    float s = 0.0f, t = 0.0f;  // texture coordinates first
    float x = 0.0f, y = 0.0f;
};
struct vertex_v2f {
    float x = 0.0f, y = 0.0f;
};
// Colour, texture coordinates, position: what batched text carries, whose
// pieces had different colours and places.
struct vertex_c4f_t2f_v2f {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    float s = 0.0f, t = 0.0f;
    float x = 0.0f, y = 0.0f;
};
// The same with the window rectangle outside which its fragments are
// dropped (x0, y0, x1, y1: whole window pixels, origin bottom left, x1 and y1
// outside, held as 16-bit integers: a clip edge beyond their range lies
// beyond any window, and is kept as the range's end), which the toolkit's
// clipping program reads as texture coordinates of unit 1: drawing pieces
// with different clips in one call.
struct vertex_c4f_t2f_v2f_r4s {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    float s = 0.0f, t = 0.0f;
    float x = 0.0f, y = 0.0f;
    std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
static_assert(sizeof(vertex_c4f_t2f_v2f_r4s) == 40);
static_assert(sizeof(vertex_c4f_v2f) == 24 && sizeof(vertex_t2f_v2f) == 16 && sizeof(vertex_v2f) == 8);
static_assert(sizeof(vertex_c4f_t2f_v2f) == 32);

// One glDrawArrays call of a geometry part: first vertex (-1 means skip),
// vertex count, GL primitive mode.
struct draw_range {
    int first = -1;
    int count = 0;
    int mode = GL_TRIANGLES;
};

// A GL buffer object on GL_ARRAY_BUFFER, held by shared pointers. Its name is
// not deleted where the last owner lets it go: it waits in the pending list
// until delete_pending() (once a frame).
class gl_vbo {
public:
    // glGenBuffers + glBufferData; an empty pointer (and the ERROR
    // "gl_vbo::create() failed." under "gl") when GL reported an error.
    static std::shared_ptr<gl_vbo> create(int size_bytes, GLenum usage, const void* data);

    ~gl_vbo();
    gl_vbo(const gl_vbo&) = delete;
    gl_vbo& operator=(const gl_vbo&) = delete;

    void bind() const;
    void unbind() const;
    // Binds unless GL_ARRAY_BUFFER_BINDING already names this buffer, then glMapBuffer.
    void* map(GLenum access) const;
    // glUnmapBuffer, then unbinds.
    void unmap() const;

    GLuint name() const noexcept { return name_; }
    int size() const noexcept { return size_; }

    // Names waiting for deletion (a copy; the list itself is guarded).
    static std::vector<GLuint> pending_deletes();
    // Deletes every queued name (one glDeleteBuffers call per name) and
    // empties the list; no GL call when the list is empty.
    static void delete_pending();

private:
    gl_vbo(GLuint name, int size) : name_(name), size_(size) {}
    GLuint name_ = 0;
    int size_ = 0;
};

// A vertex list of one layout, in client memory or in a gl_vbo, written
// between map_buffer() and unmap_buffer() and drawn with one call.
template <typename V>
class gl_vertex_array {
public:
    explicit gl_vertex_array(bool use_vbo = false) : use_vbo_(use_vbo) {}
    // Not mapped; same storage mode; resized to the source's count with
    // GL_STREAM_DRAW. Client vertices are copied; a buffer-backed copy gets a
    // new buffer whose contents are not copied.
    gl_vertex_array(const gl_vertex_array& other);
    gl_vertex_array& operator=(const gl_vertex_array&) = delete;
    ~gl_vertex_array() = default;

    // Sets the count and makes storage for it. Buffer mode: a new buffer of
    // count vertices (false, and count 0, when it cannot be made).
    bool resize(int count, GLenum usage);

    // Writable vertices (client memory, or the buffer mapped read-write).
    // Mapping twice is reported and still returns the vertices.
    V* map_buffer();
    void unmap_buffer();

    // Draws vertices [first, first + count) with one glDrawArrays. Nothing
    // for a count of 0 or a range past the end; reported while mapped.
    void draw_arrays(GLenum mode, int first, int count) const;

    int count() const noexcept { return count_; }
    // The vertices in client memory (null for a buffer-backed array).
    const V* client_vertices() const noexcept { return use_vbo_ ? nullptr : client_pointer_; }
    bool uses_vbo() const noexcept { return use_vbo_; }
    bool is_mapped() const noexcept { return buffer_mapped_; }
    GLenum usage() const noexcept { return usage_; }
    const std::shared_ptr<gl_vbo>& buffer() const noexcept { return buffer_; }

private:
    bool buffer_mapped_ = false;
    int count_ = 0;
    bool use_vbo_ = false;
    GLenum usage_ = static_cast<GLenum>(-1);
    std::shared_ptr<gl_vbo> buffer_;
    V* client_pointer_ = nullptr;
    std::vector<V> client_vertices_;
};

extern template class gl_vertex_array<vertex_c4f_v2f>;
extern template class gl_vertex_array<vertex_t2f_v2f>;
extern template class gl_vertex_array<vertex_v2f>;

// Copies the list into one shared client-memory array of the layout and draws
// all of it with the mode; an empty list draws nothing.
void draw_colored_vertex_list(const std::vector<vertex_c4f_v2f>& vertices, GLenum mode);
void draw_plain_vertex_list(const std::vector<vertex_v2f>& vertices, GLenum mode);
// Draws the list as triangles from client memory with its colours and
// texture coordinates (one draw call); an empty list draws nothing.
void draw_coloured_textured_triangles(const std::vector<vertex_c4f_t2f_v2f>& vertices);
// The same in the current colour.
void draw_textured_triangles(const std::vector<vertex_t2f_v2f>& vertices);
// How a quad's four vertices make its two triangles: as a text's glyphs are
// laid out (corners top left, bottom left, top right, bottom right), (0, 1, 2)
// and (1, 3, 2); or as a triangle strip makes them, (0, 1, 2) and (2, 1, 3).
enum class quad_order : int { glyph = 0, strip = 1 };
// The indices of the triangles of `quads` quads of four vertices each, one
// after the other, in that order (storage kept per thread, valid until the
// next call there).
const GLuint* quad_triangle_indices(quad_order order, std::size_t quads);
// Draws the glyph-order quads of `count` vertices (four each) in the
// current colour with their texture coordinates (one draw call).
void draw_textured_quads(const vertex_t2f_v2f* vertices, std::size_t count);
// Quads of four vertices each, drawn as the triangles `indices` make of
// them (index_count of them, indices of `vertices`), with their colours,
// texture coordinates and each vertex's clip rectangle as texture
// coordinates of unit 1; or (draw_coloured_quads) with the vertices' colours
// and positions alone.
void draw_clipped_quads(const vertex_c4f_t2f_v2f_r4s* vertices, std::size_t count, const GLuint* indices,
                        std::size_t index_count);
void draw_coloured_quads(const vertex_c4f_t2f_v2f_r4s* vertices, std::size_t count, const GLuint* indices,
                         std::size_t index_count);

// Draws each range whose first vertex is not -1 and whose count is above 0
// from the array, exactly as draw_arrays does (ranges past the end are
// skipped, the others still drawn). The toolkit's item range drawers pass an
// item's ranges of one geometry part and its array of the matching layout.
template <typename V>
void draw_vertex_ranges(const gl_vertex_array<V>& array, const std::vector<draw_range>& ranges);

extern template void draw_vertex_ranges(const gl_vertex_array<vertex_c4f_v2f>&, const std::vector<draw_range>&);
extern template void draw_vertex_ranges(const gl_vertex_array<vertex_t2f_v2f>&, const std::vector<draw_range>&);
extern template void draw_vertex_ranges(const gl_vertex_array<vertex_v2f>&, const std::vector<draw_range>&);

}  // namespace kesh::gl
