/*
 * Stores 2D vertices in client memory or GL buffers and draws them through the fixed-function
 * client arrays. Vertex arrays are resized, mapped, written, unmapped and then drawn, with a
 * per-layout helper setting the attribute pointers; the batched triangle and quad drawers skip the
 * array class and point GL straight at the caller's memory. Both paths run the before-draw hook,
 * count the draw call, and leave the client arrays they enabled disabled and GL_ARRAY_BUFFER
 * unbound. Buffers that lose their last owner put their names on a mutex-guarded list, which is
 * emptied separately.
 */
#include "kesh/gl/gl_vertex.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "kesh/gl/gl_impl.h"
#include "kesh/log.h"

namespace kesh::gl {

// ---------------------------------------------------------------------------
// gl_vbo

namespace {
// Allocated once and never freed, so a gl_vbo destroyed during static destruction at exit can
// still lock it.
std::mutex& pending_mutex() {
    static auto* m = new std::mutex();
    return *m;
}
// Kept alive for the same reason as the mutex, which must be held during each access.
std::vector<GLuint>& pending_list() {
    static auto* list = new std::vector<GLuint>();
    return *list;
}
}  // namespace

std::shared_ptr<gl_vbo> gl_vbo::create(int size_bytes, GLenum usage, const void* data) {
    // Errors left by earlier calls do not count (bounded: without a context
    // some drivers keep answering an error).
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // Each GL call is followed by its own glGetError, and |= keeps an earlier failure while still
    // reading the later results.
    bool failed = false;
    GLuint name = 0;
    glGenBuffers(1, &name);
    failed |= glGetError() != GL_NO_ERROR;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    failed |= glGetError() != GL_NO_ERROR;
    // Null data only reserves the storage and leaves its contents undefined, which is how
    // gl_vertex_array::resize uses it.
    glBufferData(GL_ARRAY_BUFFER, size_bytes, data, usage);
    failed |= glGetError() != GL_NO_ERROR;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    failed |= glGetError() != GL_NO_ERROR;
    if (failed || name == 0) {
        log_error("gl") << "gl_vbo::create() failed.";
        // No gl_vbo owns the name yet, so no destructor would queue it; it has to be deleted here.
        if (name != 0) glDeleteBuffers(1, &name);
        return {};
    }
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<gl_vbo>(new gl_vbo(name, size_bytes));
}

// Makes no GL call, so the last owner may let go where no context is current.
gl_vbo::~gl_vbo() {
    if (name_ == 0) return;
    std::lock_guard lock(pending_mutex());
    pending_list().push_back(name_);
}

void gl_vbo::bind() const { glBindBuffer(GL_ARRAY_BUFFER, name_); }
void gl_vbo::unbind() const { glBindBuffer(GL_ARRAY_BUFFER, 0); }

// Leaves the buffer bound, because glUnmapBuffer in unmap() acts on whatever is bound. Binding
// another buffer between the two calls would unmap the wrong one. The result is null when GL
// cannot map the buffer.
void* gl_vbo::map(GLenum access) const {
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    if (static_cast<GLuint>(bound) != name_) bind();
    return glMapBuffer(GL_ARRAY_BUFFER, access);
}

void gl_vbo::unmap() const {
    glUnmapBuffer(GL_ARRAY_BUFFER);
    unbind();
}

std::vector<GLuint> gl_vbo::pending_deletes() {
    std::lock_guard lock(pending_mutex());
    return pending_list();
}

void gl_vbo::delete_pending() {
    std::vector<GLuint> names;
    {
        // The lock covers just the swap, so a destructor on another thread never waits for GL.
        // Names queued after the swap stay for the next call.
        std::lock_guard lock(pending_mutex());
        names.swap(pending_list());
    }
    for (GLuint name : names) glDeleteBuffers(1, &name);
}

// ---------------------------------------------------------------------------
// gl_vertex_array

namespace {

// Sets the client-array pointers for one vertex type. The general template has no body, so a
// vertex type without a specialisation fails to compile in draw_arrays. base is the address of the
// first vertex, or null when a bound buffer turns the pointers into byte offsets.
template <typename V>
struct layout;

// The stride is 24 bytes, with four colour floats at 0 and the position after them at 16; the
// position of vertex 2 is at 2 * 24 + 16 = 64. A change to the struct must be repeated in these
// numbers.
template <>
struct layout<vertex_c4f_v2f> {
    static void enable(const char* base) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 24, base);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 24, base + 16);
    }
    static void disable() {
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
};

// Texture coordinates go to the client texture unit selected at the time, so unit 0 must be
// active; draw_client_triangles puts it back for this reason.
template <>
struct layout<vertex_t2f_v2f> {
    static void enable(const char* base) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 16, base);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 16, base + 8);
    }
    static void disable() {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
};

// Enables no colour array, so the vertices take the current colour.
template <>
struct layout<vertex_v2f> {
    static void enable(const char* base) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 8, base);
    }
    static void disable() { glDisableClientState(GL_VERTEX_ARRAY); }
};

}  // namespace

// Works through resize(), so a copy never shares the source's buffer. If a new buffer cannot be
// made, the copy ends up with count 0.
template <typename V>
gl_vertex_array<V>::gl_vertex_array(const gl_vertex_array& other) : use_vbo_(other.use_vbo_) {
    resize(other.count_, GL_STREAM_DRAW);
    if (!use_vbo_ && !other.client_vertices_.empty() && count_ == other.count_)
        std::memcpy(client_vertices_.data(), other.client_vertices_.data(), sizeof(V) * client_vertices_.size());
}

// In buffer mode the old buffer is let go once its replacement is assigned, and its name is queued
// if nobody else holds it. A count of 0 makes no new buffer: it keeps an existing one and returns
// true, or returns false if there is none. In client mode the storage may move, so pointers from
// an earlier map_buffer() are no longer valid.
template <typename V>
bool gl_vertex_array<V>::resize(int count, GLenum usage) {
    if (count < 0) count = 0;
    count_ = count;
    if (use_vbo_) {
        if (count > 0) {
            buffer_ = gl_vbo::create(static_cast<int>(sizeof(V)) * count, usage, nullptr);
            usage_ = usage;
        }
        if (!buffer_) {
            count_ = 0;
            return false;
        }
        return true;
    }
    client_vertices_.resize(static_cast<std::size_t>(count));
    // Null for an empty list, which draw_arrays tests before drawing.
    client_pointer_ = client_vertices_.empty() ? nullptr : client_vertices_.data();
    return true;
}

template <typename V>
V* gl_vertex_array<V>::map_buffer() {
    KESH_ASSERT_MSG(!buffer_mapped_, "gl_vertex_array::map_buffer : a buffer is already mapped");
    // Set even when null is returned below, so each map_buffer() needs its unmap_buffer() before
    // the array can be drawn.
    buffer_mapped_ = true;
    if (!use_vbo_) return client_pointer_;
    if (!buffer_) return nullptr;
    return static_cast<V*>(buffer_->map(GL_READ_WRITE));
}

template <typename V>
void gl_vertex_array<V>::unmap_buffer() {
    // Read before the flag is cleared, as the last line needs to know whether this call had a
    // matching map.
    const bool was_mapped = buffer_mapped_;
    KESH_ASSERT_MSG(buffer_mapped_, "gl_vertex_array::unmap_buffer : no buffer was mapped");
    buffer_mapped_ = false;
    // Unmapping a buffer that is not mapped is a GL error: only undo a real map.
    if (use_vbo_ && buffer_ && was_mapped) buffer_->unmap();
}

template <typename V>
void gl_vertex_array<V>::draw_arrays(GLenum mode, int first, int count) const {
    KESH_ASSERT_MSG(!buffer_mapped_, "gl_vertex_array::draw_arrays : buffer is still mapped");
    if (count == 0) return;
    run_before_draw_hook();
    // Both values are taken as unsigned and added in 64 bits, so a negative first fails the range
    // test. With first -1 and count 3 the end is 4294967298, past any count; a 32-bit sum would
    // wrap to 2 and pass. With 6 vertices, first 2 and count 4 end at 6 and are drawn.
    const std::uint64_t end = std::uint64_t(static_cast<std::uint32_t>(first)) +
                              std::uint64_t(static_cast<std::uint32_t>(count));
    if (end > std::uint64_t(static_cast<std::uint32_t>(count_))) return;

    // glDrawArrays reads every enabled array, so one left on by other code would be read through a
    // stale pointer.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);

    const char* base = nullptr;
    if (use_vbo_) {
        if (!buffer_) return;
        buffer_->bind();  // the pointers become offsets into the buffer
    } else {
        if (!client_pointer_) return;
        glBindBuffer(GL_ARRAY_BUFFER, 0);  // client pointers need no buffer bound
        base = reinterpret_cast<const char*>(client_pointer_);
    }
    layout<V>::enable(base);
    glDrawArrays(mode, first, count);
    count_draw_call();
    layout<V>::disable();
    // A buffer left bound would make later client-memory pointers count as offsets into it.
    if (use_vbo_) glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The template bodies are visible only here, so a new layout needs a line here, an extern line in
// the header and a layout specialisation.
template class gl_vertex_array<vertex_c4f_v2f>;
template class gl_vertex_array<vertex_t2f_v2f>;
template class gl_vertex_array<vertex_v2f>;

// ---------------------------------------------------------------------------
// Vertex-list drawers

namespace {

// Replaces the array's contents with the list and draws it. The unmap must come before the draw,
// which reports a mapped array. An empty list returns early and leaves the previous contents in
// place.
template <typename V>
void draw_list(gl_vertex_array<V>& array, const std::vector<V>& vertices, GLenum mode) {
    if (vertices.empty()) return;
    const int count = static_cast<int>(vertices.size());
    array.resize(count, GL_STREAM_DRAW);
    if (V* dst = array.map_buffer()) std::memcpy(dst, vertices.data(), sizeof(V) * vertices.size());
    array.unmap_buffer();
    array.draw_arrays(mode, 0, count);
}

}  // namespace

void draw_colored_vertex_list(const std::vector<vertex_c4f_v2f>& vertices, GLenum mode) {
    // Kept between calls, so a list no longer than an earlier one reuses the storage instead of
    // allocating.
    static gl_vertex_array<vertex_c4f_v2f> array(false);
    draw_list(array, vertices, mode);
}

void draw_plain_vertex_list(const std::vector<vertex_v2f>& vertices, GLenum mode) {
    static gl_vertex_array<vertex_v2f> array(false);
    draw_list(array, vertices, mode);
}

namespace {

// Where a client-memory vertex keeps each attribute: byte offsets, -1 for
// none (the current colour then applies).
struct client_layout {
    int colour = -1;    // 4 floats
    int texcoord = -1;  // 2 floats, texture unit 0
    int clip = -1;      // 4 shorts, as texture coordinates of unit 1
    int vertex = 0;     // 2 floats
};

// Draws `count` vertices from client memory as triangles with one call, and
// leaves the client arrays disabled.
void draw_client_triangles(const void* data, std::size_t count, GLsizei stride, const client_layout& l,
                           const GLuint* indices = nullptr, std::size_t index_count = 0) {
    // Also keeps count - 1 below from wrapping round for a count of 0. Null indices mean the
    // vertices are drawn in sequence.
    if (count == 0 || (indices != nullptr && index_count == 0)) return;
    run_before_draw_hook();
    glDisableClientState(GL_NORMAL_ARRAY);
    // With a buffer bound, GL would take the addresses below as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const char* base = static_cast<const char*>(data);
    if (l.colour >= 0) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, stride, base + l.colour);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
    }
    if (l.texcoord >= 0) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, base + l.texcoord);
    }
    if (l.clip >= 0) {
        // Enabling and setting a texture coordinate array affects the selected client unit only,
        // so unit 1 is chosen for the clip rectangle and unit 0 restored at once. GL does not
        // normalise these shorts: an edge at pixel 640 arrives as 640.0.
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(4, GL_SHORT, stride, base + l.clip);
        glClientActiveTexture(GL_TEXTURE0);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, stride, base + l.vertex);
    // The range 0 to count - 1 promises GL that no index lies outside the vertices: for 8
    // vertices, indices must be 0 to 7. Keeping to it is up to the caller.
    if (indices != nullptr)
        glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(count - 1), static_cast<GLsizei>(index_count),
                            GL_UNSIGNED_INT, indices);
    else
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
    count_draw_call();
    // After a draw with the colour array enabled the current colour is undefined, so set it again
    // before drawing anything that relies on it.
    glDisableClientState(GL_COLOR_ARRAY);
    if (l.clip >= 0) {
        glClientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glClientActiveTexture(GL_TEXTURE0);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

void draw_coloured_textured_triangles(const std::vector<vertex_c4f_t2f_v2f>& vertices) {
    // Offsets follow the struct: four colour floats take 16 bytes, two texture coordinates 8 more,
    // so the position starts at 24.
    draw_client_triangles(vertices.data(), vertices.size(), sizeof(vertex_c4f_t2f_v2f),
                          client_layout{.colour = 0, .texcoord = 16, .vertex = 24});
}

void draw_textured_triangles(const std::vector<vertex_t2f_v2f>& vertices) {
    draw_client_triangles(vertices.data(), vertices.size(), sizeof(vertex_t2f_v2f),
                          client_layout{.texcoord = 0, .vertex = 8});
}

// Keeps one growing index table per order and thread. A smaller request returns the same table, of
// which the first quads * 6 entries apply. Quad q adds 4 * q to the pattern, so quad 1 in glyph
// order is 4, 5, 6, 5, 7, 6.
const GLuint* quad_triangle_indices(quad_order order, std::size_t quads) {
    thread_local std::array<std::vector<GLuint>, 2> by_order;
    std::vector<GLuint>& indices = by_order[static_cast<std::size_t>(order)];
    // In both orders the second triangle has the same corners and winding; just its starting
    // corner differs.
    static constexpr std::array<std::array<GLuint, 6>, 2> triangles{{{0, 1, 2, 1, 3, 2}, {0, 1, 2, 2, 1, 3}}};
    const std::array<GLuint, 6>& pattern = triangles[static_cast<std::size_t>(order)];
    if (indices.size() < quads * 6) {
        // Avoids a reallocation for each small increase: with 10 quads (60 indices) stored and 11
        // wanted, room is made for max(11, 20) * 6 = 120.
        indices.reserve(std::max(quads, indices.size() / 3) * 6);  // grown by halves at least
        // Starts after the quads already stored, so only missing ones are appended.
        for (std::size_t q = indices.size() / 6; q < quads; ++q)
            for (const GLuint i : pattern) indices.push_back(static_cast<GLuint>(4 * q) + i);
    }
    return indices.data();
}

void draw_textured_quads(const vertex_t2f_v2f* vertices, std::size_t count) {
    // Leftover vertices that do not fill a quad are ignored: 10 vertices give 2 quads, 8 vertices
    // and 12 indices.
    const std::size_t quads = count / 4;
    draw_client_triangles(vertices, quads * 4, sizeof(vertex_t2f_v2f), client_layout{.texcoord = 0, .vertex = 8},
                          quad_triangle_indices(quad_order::glyph, quads), quads * 6);
}

void draw_clipped_quads(const vertex_c4f_t2f_v2f_r4s* vertices, std::size_t count, const GLuint* indices,
                        std::size_t index_count) {
    // The clip rectangle follows the position at byte 32. GL interpolates it like any texture
    // coordinate, so a quad's four vertices must carry the same rectangle for it to stay constant
    // across the quad.
    draw_client_triangles(vertices, count, sizeof(vertex_c4f_t2f_v2f_r4s),
                          client_layout{.colour = 0, .texcoord = 16, .clip = 32, .vertex = 24}, indices, index_count);
}

void draw_coloured_quads(const vertex_c4f_t2f_v2f_r4s* vertices, std::size_t count, const GLuint* indices,
                         std::size_t index_count) {
    // Takes the same vertices as draw_clipped_quads; the 40-byte stride steps over the unused
    // texture coordinates and clip.
    draw_client_triangles(vertices, count, sizeof(vertex_c4f_t2f_v2f_r4s), client_layout{.colour = 0, .vertex = 24},
                          indices, index_count);
}

// Makes a separate draw call for each range, in list order. With 18 vertices, the ranges (0, 6),
// (-1, 0) and (6, 12) give two calls.
template <typename V>
void draw_vertex_ranges(const gl_vertex_array<V>& array, const std::vector<draw_range>& ranges) {
    for (const draw_range& r : ranges) {
        if (r.first == -1 || r.count <= 0) continue;
        array.draw_arrays(static_cast<GLenum>(r.mode), r.first, r.count);
    }
}

template void draw_vertex_ranges(const gl_vertex_array<vertex_c4f_v2f>&, const std::vector<draw_range>&);
template void draw_vertex_ranges(const gl_vertex_array<vertex_t2f_v2f>&, const std::vector<draw_range>&);
template void draw_vertex_ranges(const gl_vertex_array<vertex_v2f>&, const std::vector<draw_range>&);

}  // namespace kesh::gl
