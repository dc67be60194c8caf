/*
 * Puts images into GL textures, draws them as quads, copies them between textures and reads pixels
 * back from the read buffer. The kind classes are thin: they pass upload, draw and copy calls to
 * helpers in the base class, which work on a record that several handles may share. A GL name
 * comes into being at the first bind(), and an upload then keeps the present storage, takes a
 * pooled record or specifies the image anew. When the last handle lets go, release() hands managed
 * storage back to the manager, where later uploads look for it. Uploads and draws end with the
 * target unbound and disabled, so a caller who needs the texture afterwards must bind it again.
 */
#include "kesh/gl/texture.h"

#include "kesh/config_singleton.h"
#include "kesh/gl/framebuffer.h"
#include "kesh/gl/gl_context.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/gl_tools.h"
#include "kesh/gl/gl_vertex.h"
#include "kesh/gl/tex_manager.h"
#include "kesh/log.h"

namespace kesh::gl {

namespace {

// Feature switch 31: managed uploads take pooled storage from the manager.
bool pool_reuse_enabled() { return config_singleton::get(31); }

// Pushes the unit orthographic projection with identity modelview and
// remembers the matrix mode, so that pop_unit_square leaves both matrix
// stacks and the mode as they were.
GLint push_unit_square() {
    GLint mode = GL_MODELVIEW;
    // The mode has to be read before the push, because the value returned here is the only record
    // pop_unit_square() has of what the caller had set.
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    engine::instance().push_ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    return mode;
}
void pop_unit_square(GLint mode) {
    engine::instance().pop_matrices();
    glMatrixMode(static_cast<GLenum>(mode));
}

// One vertex array serves every draw_2d() call, which rewrites its four vertices each time. As a
// function-local static it is built on the first draw, not at program start when no GL context
// exists yet.
gl_vertex_array<vertex_t2f_v2f>& quad_array() {
    static gl_vertex_array<vertex_t2f_v2f> array(false);
    return array;
}

}  // namespace

// ---------------------------------------------------------------------------
// texture_data

texture_data::~texture_data() { release(); }

// A record that was only bound has size 0 and counts as 0 bytes. The factors are widened before
// multiplying, so large images do not overflow int. 640 x 480 x 1 at 24 bits a pixel gives 640 *
// 480 * 3 = 921600. bits / 8 is an integer division, so a format under 8 bits a pixel would count
// as 0.
std::uint64_t texture_data::byte_size() const {
    if (width <= 0 || height <= 0 || depth <= 0) return 0;
    const int bits = gl_tools::bits_per_pixel(internal_format);
    return std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(depth) * std::uint64_t(bits / 8);
}

void texture_data::release() {
    if (!valid_) return;
    if (!managed) {
        glDeleteTextures(1, &id);
    } else if (tex_manager::closing()) {
        // The manager is gone (process exit): the name is neither pooled nor deleted.
    } else if (reusable && width > 0 && height > 0 && depth > 0 && target != GL_TEXTURE_1D &&
               target != GL_TEXTURE_3D) {
        // Storage that was never uploaded (bound only) has no shape to reuse:
        // it is deleted below instead of lying in the pool for ever.
        tex_manager::instance().release(*this);
    } else {
        tex_manager::instance().queue_delete(id);
    }
    // Cleared only after the manager has been called, since the pool needs the name and shape from
    // this record. With valid_ false, a later release(), such as the one from the destructor,
    // returns at once and the name is not given up twice.
    id = 0;
    width = 0;
    height = 0;
    valid_ = false;
}

// ---------------------------------------------------------------------------
// texture

texture::texture(GLenum target, bool managed)
    : target_(target), data_(std::make_shared<texture_data>(target, managed)) {}

// Both handles now refer to one GL name, but the flags and the scale are copied by value and go
// their own ways. A clone taken before the first upload keeps data_valid_ false even after the
// other handle uploads, so its bind() still reports a missing image.
texture::texture(const texture& other)
    : upside_down(other.upside_down),
      target_(other.target_),
      data_(other.data_),
      data_valid_(other.data_valid_),
      scale_(other.scale_) {}

texture::~texture() {
    data_valid_ = false;
    data_.reset();
}

bool texture::is_kind(int) const { return false; }
// texture_3d does not override this, so copying into a 3D texture leaves it unchanged.
void texture::copy_from(const texture&) {}
void texture::apply_texture_matrix(bool) {}
void texture::reset_texture_matrix() {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// The result tells whether this handle has an image, not whether the binding took place: a name
// without an image is still bound when false comes back. This lets copying and uploading code bind
// first and fill the storage afterwards.
bool texture::bind() {
    if (data_) {
        if (!data_->valid_) {
            data_->release();
            glGenTextures(1, &data_->id);
            // The record is now valid but its sizes are still 0. That pair marks a name without
            // storage, which release() queues for deletion instead of pooling.
            data_->valid_ = true;
        }
        glBindTexture(target_, data_->id);
    } else {
        log_error("gl.texture") << "texture::bind :: invalid texture.";
    }
    return KESH_ASSERT(data_valid_);
}

void texture::unbind() {
    glBindTexture(target_, 0);
    glDisable(target_);
}

void texture::enable() { glEnable(target_); }

bool texture::is_valid() const { return data_ && data_->valid_; }

GLuint texture::get_id() const {
    if (!data_) return 0;
    const bool valid_ = data_->valid_;  // the record's flag, named so in the report
    KESH_ASSERT(valid_);
    return data_->id;
}

int texture::pixel_width() const { return data_ ? data_->width : 0; }
int texture::pixel_height() const { return data_ ? data_->height : 0; }

int texture::width() const {
    // Integer division rounds down: 101 pixels at scale 2 give a width of 50. A scale of 0 is
    // skipped and the pixel size returned. The scaled rectangle kind does not use scale_ here; its
    // scale_factor is a separate field.
    if (get_kind() == texture_kind_2d_scaled && scale_ != 0) return pixel_width() / scale_;
    return pixel_width();
}
int texture::height() const {
    if (get_kind() == texture_kind_2d_scaled && scale_ != 0) return pixel_height() / scale_;
    return pixel_height();
}

void texture::set_scale(int scale) {
    if (get_kind() == texture_kind_2d_scaled) scale_ = scale;
}

// Plain new is used because the sharing constructors are protected and open to texture only as a
// friend, which std::make_unique is not. A new kind needs its own case here, or clone() gives null
// and render_into() draws nothing from it.
std::unique_ptr<texture> texture::clone() const {
    switch (get_kind()) {
    case texture_kind_2d:
        return std::unique_ptr<texture>(new texture_2d(*this, 0));
    case texture_kind_2d_scaled:
        return std::unique_ptr<texture>(new texture_2d_scaled(*this, 0));
    case texture_kind_3d:
        return std::unique_ptr<texture>(new texture_3d(*this, 0));
    case texture_kind_rectangle:
        return std::unique_ptr<texture>(new texture_rectangle(*this, 0));
    case texture_kind_rectangle_scaled: {
        auto* copy = new texture_rectangle_scaled(*this, 0);
        // The cast rests on get_kind() alone, so a class that answers this kind must derive from
        // texture_rectangle_scaled.
        const auto& self = static_cast<const texture_rectangle_scaled&>(*this);
        copy->scaled_width = self.scaled_width;
        copy->scaled_height = self.scaled_height;
        copy->scale_factor = self.scale_factor;
        return std::unique_ptr<texture>(copy);
    }
    default:
        return nullptr;
    }
}

// Only this handle moves to the new record; clones keep the old one with its image. upside_down
// and the scale stay as they were. A handle without a record gets a managed one.
void texture::reset() {
    const bool managed = data_ ? data_->managed : true;
    data_ = std::make_shared<texture_data>(target_, managed);
    data_valid_ = false;
}

void texture::resize(int width, int height, GLenum internal_format) {
    if (data_ && data_->valid_ && data_->width == width && data_->height == height &&
        data_->internal_format == internal_format)
        return;
    // With null pixels the GL_RGB format describes no data; only the internal format shapes the
    // storage. Nothing is cleared either: a pooled record still holds the pixels of its last user,
    // so draw over the whole image before relying on its content.
    upload(width, height, nullptr, GL_RGB, internal_format, GL_UNSIGNED_BYTE, false);
}

bool texture::generate_mipmaps() {
    const int kind = get_kind();
    if (kind != texture_kind_2d && kind != texture_kind_3d && kind != texture_kind_2d_scaled) {
        KESH_ASSERT_MSG(false, "Texture type does not support mipmapping.");
        return false;
    }
    const GLuint name = data_ ? data_->id : 0;
    // GLEW leaves this function pointer null when the driver lacks the call, hence the test. The
    // call takes the name directly and needs no binding. Uploads of these kinds set the minifying
    // filter to GL_LINEAR, which reads level 0 only, so the caller must choose a mipmap filter
    // after the upload for the new levels to show.
    if (name == 0 || !glGenerateTextureMipmap) return false;
    glGenerateTextureMipmap(name);
    return true;
}

// The class, and with it get_kind(), stays that of this object, as does scale_. Record and target
// must move together because bind() uses the handle's target_ with the record's name.
void texture::share_handle_of(const texture& other) {
    data_ = other.data_;
    target_ = other.target_;
    upside_down = other.upside_down;
    data_valid_ = other.data_valid_;
}

// There are three routes: same shape, overwrite in place; pooled record of the wanted shape, swap
// it in; otherwise specify a new image under the present name. The first and last change the
// record that clones share, so clones see the new pixels. After a swap the clones keep the old
// record and its image.
void texture::upload_image(int width_p, int height_p, int depth, GLenum format, GLenum internal_format,
                           GLenum type, const void* pixels, bool force) {
    if (!KESH_ASSERT(width_p > 0 && height_p > 0) || !data_) return;

    // Set before any bind() below, which would otherwise report a missing image during the very
    // upload that supplies it.
    data_valid_ = true;
    enable();

    auto sub_image = [&] {
        bind();
        // Null pixels normally mean that the storage is wanted and its content left alone. With
        // force, the null pointer is passed on and GL takes it as offset 0 into the bound
        // pixel-unpack buffer.
        if (pixels || force) {
            // Rows are taken as tightly packed. Under GL's default alignment of 4, a row of 3 RGB
            // pixels would be read as 12 bytes instead of 9, and each following row would start 3
            // bytes too late.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(target_, 0, 0, 0, width_p, height_p, format, type, pixels);
        }
    };

    const bool same_storage = data_->valid_ && data_->width == width_p && data_->height == height_p &&
                              data_->depth == depth && data_->internal_format == internal_format;
    std::shared_ptr<texture_data> pooled;
    if (!same_storage && data_->managed && pool_reuse_enabled())
        pooled = tex_manager::instance().acquire(width_p, height_p, depth, internal_format, target_);

    if (same_storage) {
        sub_image();
    } else if (pooled) {
        data_ = std::move(pooled);  // our share of the old record is released
        sub_image();
    } else {
        bind();
        // The shape is stored with the image because the same_storage test, byte_size() and the
        // choice between pool and deletion in release() all read it.
        data_->width = width_p;
        data_->height = height_p;
        data_->internal_format = internal_format;
        data_->depth = depth;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(target_, 0, static_cast<GLint>(internal_format), width_p, height_p, 0, format, type, pixels);
    }

    // A GL_TEXTURE_2D starts with a mipmapping filter, under which a texture that has only level 0
    // is incomplete and does not sample. Setting the parameters on every route also overrides what
    // a pooled texture's last user left, so a caller's own filter or wrap mode must be set again
    // after each upload.
    glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    unbind();
}

bool texture::strip_corners(float x, float y, float w, float h, bool transposed,
                            std::array<vertex_t2f_v2f, 4>& corners) const {
    if (!is_valid()) return false;
    if (is_rectangle()) {
        if (width() <= 0 || height() <= 0) return false;
        const float W = static_cast<float>(data_->width);
        const float H = static_cast<float>(data_->height);
        // Here the texture corners stay fixed and the positions move; the 2D branch below does the
        // reverse. For a 640 x 480 image drawn upside down over (0, 0, 100, 50), texel corner (0,
        // 0) goes to (0, 50) and (0, 480) goes to (0, 0).
        const float tex[4][2] = {{0, 0}, {0, H}, {W, 0}, {W, H}};
        float pos[4][2];
        const auto set = [&pos](float a, float b, float c, float d, float e, float f, float g, float k) {
            const float p[8] = {a, b, c, d, e, f, g, k};
            for (int i = 0; i < 4; ++i) {
                pos[i][0] = p[2 * i];
                pos[i][1] = p[2 * i + 1];
            }
        };
        // The combined case is tested first, since either single test would also match it.
        if (transposed && upside_down) set(x + w, y + h, x, y + h, x + w, y, x, y);
        else if (transposed) set(x, y, x + w, y, x, y + h, x + w, y + h);
        else if (upside_down) set(x, y + h, x, y, x + w, y + h, x + w, y);
        else set(x, y, x, y + h, x + w, y, x + w, y + h);
        for (int i = 0; i < 4; ++i) corners[static_cast<std::size_t>(i)] = {tex[i][0], tex[i][1], pos[i][0], pos[i][1]};
        return true;
    }
    if (!is_kind(texture_kind_2d)) return false;
    // Texture coordinates at (x, y), (x, y+h), (x+w, y), (x+w, y+h).
    static const float table[4][4][2] = {
        {{0, 0}, {0, 1}, {1, 0}, {1, 1}},  // plain
        {{0, 1}, {0, 0}, {1, 1}, {1, 0}},  // upside down
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}},  // transposed
        {{1, 1}, {1, 0}, {0, 1}, {0, 0}},  // transposed and upside down
    };
    // The two flags form a row number from 0 to 3. Upside down alone gives row 1, where the corner
    // at (x, y) takes texture coordinate (0, 1), the opposite end of the image from the plain row.
    const int row = (transposed ? 2 : 0) + (upside_down ? 1 : 0);
    const float pos[4][2] = {{x, y}, {x, y + h}, {x + w, y}, {x + w, y + h}};
    for (int i = 0; i < 4; ++i)
        corners[static_cast<std::size_t>(i)] = {table[row][i][0], table[row][i][1], pos[i][0], pos[i][1]};
    return true;
}

void texture::draw_2d(float x, float y, float w, float h, bool unit_square, bool transposed) {
    std::array<vertex_t2f_v2f, 4> corners;
    // The corners are worked out before any GL state changes, so a texture with nothing to draw
    // returns without matrices left pushed.
    if (!is_kind(texture_kind_2d) || !strip_corners(x, y, w, h, transposed, corners)) return;
    run_before_draw_hook();
    GLint mode = 0;
    if (unit_square) mode = push_unit_square();
    enable();
    bind();

    auto& array = quad_array();
    array.resize(4, GL_STREAM_DRAW);
    if (vertex_t2f_v2f* v = array.map_buffer()) {
        for (int i = 0; i < 4; ++i) v[i] = corners[static_cast<std::size_t>(i)];
    }
    array.unmap_buffer();
    array.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);

    unbind();
    if (unit_square) pop_unit_square(mode);
}

void texture::draw_rectangle(float x, float y, float w, float h, bool unit_square, bool batch, bool transposed) {
    if (!is_valid()) return;
    // A record can be valid and still have size 0 when it was bound but never uploaded. Leaving
    // here comes before the matrix push, so there is nothing to undo.
    if (!KESH_ASSERT(width() > 0 && height() > 0)) return;
    const float W = static_cast<float>(data_->width);
    const float H = static_cast<float>(data_->height);

    if (!batch) run_before_draw_hook();
    GLint mode = 0;
    if (unit_square) mode = push_unit_square();
    enable();
    bind();

    if (batch) {
        // Inside the caller's glBegin(GL_QUADS) block.
        auto vtx = [](float s, float t, float px, float py) {
            glTexCoord2i(static_cast<GLint>(s), static_cast<GLint>(t));
            glVertex2f(px, py);
        };
        // Vertices run round the edge of the rectangle, as GL_QUADS needs, not in the zigzag order
        // strip_corners() gives for a triangle strip. Coordinates are whole pixels, as rectangle
        // targets expect.
        if (upside_down) {
            vtx(0, H, x, y);
            vtx(0, 0, x, y + h);
            vtx(W, 0, x + w, y + h);
            vtx(W, H, x + w, y);
        } else if (transposed) {
            vtx(0, 0, x + w, y);
            vtx(0, H, x, y);
            vtx(W, H, x, y + h);
            vtx(W, 0, x + w, y + h);
        } else {
            vtx(0, 0, x, y);
            vtx(0, H, x, y + h);
            vtx(W, H, x + w, y + h);
            vtx(W, 0, x + w, y);
        }
    } else {
        std::array<vertex_t2f_v2f, 4> corners;
        (void)strip_corners(x, y, w, h, transposed, corners);
        GLfloat tex[8];
        GLfloat pos[8];
        for (int i = 0; i < 4; ++i) {
            const vertex_t2f_v2f& c = corners[static_cast<std::size_t>(i)];
            tex[2 * i] = c.s;
            tex[2 * i + 1] = c.t;
            pos[2 * i] = c.x;
            pos[2 * i + 1] = c.y;
        }
        static const GLubyte indices[4] = {0, 1, 2, 3};
        // With a buffer bound, GL would take the pointers below as offsets into that buffer
        // instead of addresses of the local arrays.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // An enabled colour or normal array left by other code would be read through its old
        // pointer. With the colour array off, the current glColor applies to all four corners.
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, pos);
        glTexCoordPointer(2, GL_FLOAT, 0, tex);
        glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_BYTE, indices);
        count_draw_call();
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }

    unbind();
    if (unit_square) pop_unit_square(mode);
}

void texture::draw_fullscreen(float x, float y, float w, float h, GLenum primitive, bool unit_square,
                              bool turned) {
    run_before_draw_hook();
    GLint mode = 0;
    if (unit_square) mode = push_unit_square();
    // The corners go round the edge, which suits GL_QUADS or GL_TRIANGLE_FAN. GL_TRIANGLE_STRIP
    // would form triangles 0-1-2 and 1-2-3 and leave a quarter of the rectangle uncovered.
    const GLfloat pos[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    static const GLfloat plain[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Swaps the axes: going from (x, y) to (x + w, y), the coordinates run from (1, 1) to (1, 0),
    // so a step along x moves through t instead of s.
    static const GLfloat rotated[8] = {1, 1, 1, 0, 0, 0, 0, 1};
    static const GLubyte indices[4] = {0, 1, 2, 3};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, pos);
    glTexCoordPointer(2, GL_FLOAT, 0, turned ? rotated : plain);
    glDrawElements(primitive, 4, GL_UNSIGNED_BYTE, indices);
    count_draw_call();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (unit_square) pop_unit_square(mode);
}

namespace {

// Draws `source` into `target` through a temporary framebuffer.
void render_into(texture& target, const texture& source) {
    // The target must already have storage of the source's size, which both callers see to before
    // they come here.
    framebuffer fb(0);
    fb.bind();
    if (!KESH_ASSERT(fb.current_context_data())) return;
    fb.attach_texture(target, 0, 0);
    // The viewport has the source's pixel size and the draw below fills the unit square, so each
    // source texel lands on one target pixel.
    fb.push_viewport(0, 0, source.pixel_width(), source.pixel_height());
    // Under GL's default texture environment the current colour multiplies the texels; white keeps
    // the copy unchanged.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // draw() is not const, so a clone sharing the source's record does the drawing. The clone
    // carries upside_down: rows of such a source arrive in reverse order, while the target's own
    // flag is not touched.
    if (auto src = source.clone()) src->draw(0.0f, 0.0f, 1.0f, 1.0f, true, false, false);
    fb.pop_viewport();
    fb.unbind();
}

}  // namespace

// An invalid source leaves this texture as it was. The source should hold a different record,
// because GL leaves the result undefined when a texture is sampled while it is being drawn into.
void texture::copy_from_2d(const texture& source) {
    if (!source.is_valid()) return;
    upload(source.pixel_width(), source.pixel_height(), nullptr, GL_RGB, source.data()->internal_format,
           GL_UNSIGNED_BYTE, false);
    render_into(*this, source);
}

void texture::copy_from_rectangle(const texture& source) {
    if (!source.is_valid()) return;
    const auto& src = *source.data();
    // Storage of the right shape is kept as it is, since the draw covers the whole image anyway.
    if (!is_valid() || pixel_width() != src.width || pixel_height() != src.height ||
        data_->internal_format != src.internal_format)
        upload(src.width, src.height, nullptr, GL_RGB, src.internal_format, GL_UNSIGNED_BYTE, false);
    render_into(*this, source);
}

void texture::copy_from_framebuffer(int x, int y, int width, int height, GLenum internal_format, GLenum format,
                                    GLenum type) {
    upload_image(width, height, 1, format, internal_format, type, nullptr, false);
    if (!is_valid()) return;
    // upload_image() ends by unbinding, so the texture has to be bound again for the copy. Pixels
    // come from whatever read buffer is current; the caller must have selected it beforehand.
    enable();
    bind();
    glCopyTexSubImage2D(target_, 0, 0, 0, x, y, data_->width, data_->height);
    unbind();
}

// ---------------------------------------------------------------------------
// Kinds

texture_2d::texture_2d(bool managed) : texture(GL_TEXTURE_2D, managed) {}

void texture_2d::upload(int width, int height, const void* pixels, GLenum format, GLenum internal_format,
                        GLenum type, bool) {
    // force is dropped for the 2D kinds: null pixels always mean storage only here, even with an
    // unpack buffer bound.
    upload_image(width, height, 1, format, internal_format, type, pixels, false);
}

void texture_2d::draw(float x, float y, float w, float h, bool unit_square, bool, bool transposed) {
    draw_2d(x, y, w, h, unit_square, transposed);
}

void texture_2d::copy_from(const texture& source) { copy_from_2d(source); }

void texture_2d::apply_texture_matrix(bool load_identity) {
    glMatrixMode(GL_TEXTURE);
    if (load_identity) glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

texture_2d_scaled::texture_2d_scaled(bool managed) : texture_2d(managed) { scale_ = 1; }

// A depth of 0 or less becomes 1, so that upload() does not fail its check on the layer count.
texture_3d::texture_3d(int depth, bool managed) : texture(GL_TEXTURE_3D, managed), layers_(depth > 0 ? depth : 1) {}

texture_3d::texture_3d(const texture& other, int) : texture(other) {
    if (other.get_kind() == texture_kind_3d) layers_ = static_cast<const texture_3d&>(other).layers_;
}

// Does not go through upload_image(), so 3D storage is never taken from the pool, in step with
// release(), which never puts it there.
void texture_3d::upload(int width, int height, const void* pixels, GLenum format, GLenum internal_format,
                        GLenum type, bool) {
    const int width_ = width, height_ = height, depth_ = layers_;
    if (!KESH_ASSERT(width_ > 0 && height_ > 0 && depth_ > 0) || !data_) return;
    data_valid_ = true;
    enable();
    bind();
    glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(target_, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A fresh record has size 0 and so differs from any accepted size, which makes the first
    // upload allocate. Later uploads of the same shape keep the storage and replace only layer 0;
    // after a new allocation the other layers have undefined content.
    if (data_->width != width_ || data_->height != height_ || data_->depth != depth_ ||
        data_->internal_format != internal_format) {
        data_->width = width_;
        data_->height = height_;
        data_->depth = depth_;
        data_->internal_format = internal_format;
        glTexImage3D(target_, 0, static_cast<GLint>(internal_format), width_, height_, depth_, 0, format, type,
                     nullptr);
    }
    if (pixels) glTexSubImage3D(target_, 0, 0, 0, 0, width_, height_, 1, format, type, pixels);
    unbind();
}

void texture_3d::apply_texture_matrix(bool load_identity) {
    glMatrixMode(GL_TEXTURE);
    if (load_identity) glLoadIdentity();
    if (data_)
        glScalef(static_cast<float>(data_->width), static_cast<float>(data_->height),
                 static_cast<float>(data_->depth));
    else
        glScalef(0.0f, 0.0f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
}

texture_rectangle::texture_rectangle(bool managed) : texture(GL_TEXTURE_RECTANGLE, managed) {}

void texture_rectangle::upload(int width, int height, const void* pixels, GLenum format, GLenum internal_format,
                               GLenum type, bool force) {
    upload_image(width, height, 1, format, internal_format, type, pixels, force);
}

void texture_rectangle::draw(float x, float y, float w, float h, bool unit_square, bool batch, bool transposed) {
    draw_rectangle(x, y, w, h, unit_square, batch, transposed);
}

void texture_rectangle::copy_from(const texture& source) { copy_from_rectangle(source); }

void texture_rectangle::apply_texture_matrix(bool load_identity) {
    glMatrixMode(GL_TEXTURE);
    if (load_identity) glLoadIdentity();
    const float w = data_ ? static_cast<float>(data_->width) : 0.0f;
    const float h = data_ ? static_cast<float>(data_->height) : 0.0f;
    // Turns coordinates from 0 to 1 into pixels. GL applies the last matrix call first, so t is
    // scaled by -h and then moved up by h: at height 480, t = 0.25 becomes -120 + 480 = 360,
    // against 120 for an image stored upright.
    if (upside_down) {
        glTranslatef(0.0f, h, 0.0f);
        glScalef(w, -h, 1.0f);
    } else {
        glScalef(w, h, 1.0f);
    }
    glMatrixMode(GL_MODELVIEW);
}

// ---------------------------------------------------------------------------
// Read-back

namespace {

// Depth is the picture's bytes per pixel, deduced from the argument, so one body serves both
// overloads and the format check compares directly against it.
template <int Depth>
bool read_pixels_into(int x, int y, int width, int height, basic_picture<Depth>& pic, GLenum format) {
    const int width_ = width, height_ = height;
    if (!KESH_ASSERT(width_ > 0 && height_ > 0)) return false;
    // The picture's layout fixes the bytes a pixel; a format of another size
    // would write past (or leave gaps in) the block.
    if (!KESH_ASSERT_MSG(gl_tools::bytes_per_pixel(format, GL_UNSIGNED_BYTE) == Depth,
                         "gl_read_pixels : format does not match the picture's layout"))
        return false;
    // A picture of the right size keeps its block and is overwritten, which spares an allocation
    // when reading repeatedly. Otherwise the old content is dropped before the new block is
    // requested, so it is lost even when resize() fails and false is returned.
    if (pic.empty() || pic.width() != width || pic.height() != height) {
        pic.clear();
        if (!pic.resize(width, height) || pic.empty()) return false;
    }
    // Rows are written without padding. Under the default alignment of 4, a row of 5 RGB pixels
    // would take 16 bytes instead of 15 and the rows would drift apart.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, format, GL_UNSIGNED_BYTE, pic.data());
    return true;
}

}  // namespace

bool gl_read_pixels(int x, int y, int width, int height, picture_rgb& pic, GLenum format) {
    return read_pixels_into(x, y, width, height, pic, format);
}

bool gl_read_pixels(int x, int y, int width, int height, picture_rgba& pic, GLenum format) {
    return read_pixels_into(x, y, width, height, pic, format);
}

}  // namespace kesh::gl
