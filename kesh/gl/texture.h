#pragma once

// Textures: light handles of one kind sharing a texture_data record that holds
// the GL name and the size. Copies and clones share the record; the last
// holder releases the storage (managed records go to tex_manager's pool or
// its deferred deletes). Main thread only, with a GL context current.

#include <GL/glew.h>

#include <array>
#include <memory>

#include "kesh/gl/gl_vertex.h"
#include "kesh/picture.h"

namespace kesh::gl {

// Kind ids; a kind "derives" from another when is_kind answers true for both.
enum texture_kind : int {
    texture_kind_2d = 1,
    texture_kind_3d = 2,
    texture_kind_rectangle = 4,
    texture_kind_rectangle_scaled = 7,  // also kind 4
    texture_kind_2d_scaled = 8,         // also kind 1
};

// The shared storage record.
class texture_data {
public:
    texture_data() = default;
    texture_data(GLenum target_, bool managed_) : managed(managed_), target(target_) {}
    texture_data(const texture_data&) = default;
    texture_data& operator=(const texture_data&) = default;
    // The last share lets the storage go: release().
    virtual ~texture_data();

    // Only a valid record does anything. Not managed: glDeleteTextures now
    // (the owning context must be current). Managed, reusable, uploaded (a
    // size above 0) and not a 1D/3D target: pooled by tex_manager. Any other
    // managed record: its name is queued for deletion at the end of the
    // frame. Then the name, sizes and valid_ are cleared.
    void release();

    // Bytes the storage takes: width x height x depth x (bits per pixel / 8).
    std::uint64_t byte_size() const;

    bool valid_ = false;
    bool reusable = true;
    bool managed = false;
    GLenum target = GL_TEXTURE_2D;
    GLenum internal_format = GL_RGB;
    GLuint id = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
};

class texture {
public:
    virtual ~texture();

    virtual int get_kind() const = 0;
    // Whether the texture is of that kind or derives from it.
    virtual bool is_kind(int kind) const;
    // Uploads pixels (null: storage only). The argument order is
    // (width, height, pixels, format, internal format, type, force); force lets
    // a rectangle texture take its pixels from a bound pixel-unpack buffer.
    virtual void upload(int width, int height, const void* pixels, GLenum format, GLenum internal_format,
                        GLenum type, bool force = false) = 0;
    // Draws the texture over (x, y, width, height); with unit_square the
    // rectangle is in units of the target ([0,1] x [0,1]). batch: the caller
    // has opened a glBegin(GL_QUADS) block (rectangle kinds only).
    virtual void draw(float x, float y, float width, float height, bool unit_square = false, bool batch = false,
                      bool transposed = false) = 0;
    // The four corners draw() draws the picture with over (x, y, width,
    // height), in triangle-strip order, with their texture coordinates (0 to
    // 1 for the 2D kinds, pixels for the rectangle kinds); false for a kind
    // drawn otherwise, or nothing to draw.
    bool strip_corners(float x, float y, float width, float height, bool transposed,
                       std::array<vertex_t2f_v2f, 4>& corners) const;
    // Copies the source texture's image into this one through a temporary framebuffer.
    virtual void copy_from(const texture& source);
    // Texture matrix stack: optional identity, then the kind's scale; the
    // matrix mode returns to modelview.
    virtual void apply_texture_matrix(bool load_identity = true);
    virtual void reset_texture_matrix();

    // Creates the GL name on first use and binds it. Returns whether an image
    // was uploaded (reported through the assertion handler when not).
    bool bind();
    // Binds name 0 to the target and disables the target.
    void unbind();
    void enable();

    bool is_valid() const;
    GLuint get_id() const;
    int pixel_width() const;
    int pixel_height() const;
    // Pixel size, divided by the scale for texture_2d_scaled.
    int width() const;
    int height() const;
    // Scale of a texture_2d_scaled (ignored by other kinds).
    void set_scale(int scale);
    int scale() const noexcept { return scale_; }
    // The rectangle kinds (4 and 7), whose texture coordinates are pixels.
    bool is_rectangle() const { return is_kind(texture_kind_rectangle); }

    // A new texture of the same kind sharing the record, with the same
    // target, upside_down, data_valid_ and scale.
    std::unique_ptr<texture> clone() const;
    // A fresh record (same target and managed flag); no image.
    void reset();
    // Unless valid with that size and internal format, uploads an empty image.
    void resize(int width, int height, GLenum internal_format);
    // glGenerateTextureMipmap for kinds 1, 2 and 8; other kinds report the
    // assertion "Texture type does not support mipmapping." and answer false.
    bool generate_mipmaps();

    // Uploads an empty image of the size and copies the read buffer's region
    // at (x, y) into it.
    void copy_from_framebuffer(int x, int y, int width, int height, GLenum internal_format, GLenum format,
                               GLenum type);

    // Draws the currently bound texture (this binds nothing) over the
    // rectangle with client arrays and glDrawElements of the mode. With
    // unit_square, the unit orthographic projection with identity modelview
    // is pushed and both matrices popped again. turned: coordinates rotated.
    static void draw_fullscreen(float x, float y, float width, float height, GLenum mode = GL_QUADS,
                                bool unit_square = true, bool turned = false);

    // The shared record (may be null) and its handle parts.
    const std::shared_ptr<texture_data>& data() const noexcept { return data_; }
    void set_data(std::shared_ptr<texture_data> data) { data_ = std::move(data); }
    GLenum target() const noexcept { return target_; }
    void set_target(GLenum target) noexcept { target_ = target; }
    bool data_valid() const noexcept { return data_valid_; }
    void set_data_valid(bool v) noexcept { data_valid_ = v; }
    bool is_managed() const noexcept { return data_ && data_->managed; }
    // Takes over another texture's handle: record, target, upside_down and data_valid_.
    void share_handle_of(const texture& other);

    // The image is stored bottom row first (drawn flipped).
    bool upside_down = false;

protected:
    texture(GLenum target, bool managed);
    texture(const texture& other);  // shares the record
    texture& operator=(const texture&) = delete;

    // Upload shared by the 2D and rectangle kinds.
    void upload_image(int width, int height, int depth, GLenum format, GLenum internal_format, GLenum type,
                      const void* pixels, bool force);
    void draw_2d(float x, float y, float w, float h, bool unit_square, bool transposed);
    void draw_rectangle(float x, float y, float w, float h, bool unit_square, bool batch, bool transposed);
    void copy_from_2d(const texture& source);
    void copy_from_rectangle(const texture& source);

    GLenum target_;
    std::shared_ptr<texture_data> data_;
    bool data_valid_ = false;
    int scale_ = 1;
};

class texture_2d : public texture {
public:
    explicit texture_2d(bool managed = true);
    int get_kind() const override { return texture_kind_2d; }
    bool is_kind(int kind) const override { return kind == texture_kind_2d; }
    void upload(int width, int height, const void* pixels, GLenum format, GLenum internal_format, GLenum type,
                bool force = false) override;
    void draw(float x, float y, float width, float height, bool unit_square = false, bool batch = false,
              bool transposed = false) override;
    void copy_from(const texture& source) override;
    void apply_texture_matrix(bool load_identity = true) override;

protected:
    friend class texture;
    texture_2d(const texture& other, int) : texture(other) {}
};

class texture_2d_scaled : public texture_2d {
public:
    explicit texture_2d_scaled(bool managed = true);
    int get_kind() const override { return texture_kind_2d_scaled; }
    bool is_kind(int kind) const override { return kind == texture_kind_2d_scaled || kind == texture_kind_2d; }

protected:
    friend class texture;
    texture_2d_scaled(const texture& other, int) : texture_2d(other, 0) {}
};

class texture_3d : public texture {
public:
    // Nothing in the toolkit makes one except by cloning; the constructor
    // exists for completeness. depth: the number of layers.
    explicit texture_3d(int depth, bool managed = true);
    int get_kind() const override { return texture_kind_3d; }
    bool is_kind(int kind) const override { return kind == texture_kind_3d; }
    // Uploads one layer at depth offset 0 (storage for all layers).
    void upload(int width, int height, const void* pixels, GLenum format, GLenum internal_format, GLenum type,
                bool force = false) override;
    void draw(float, float, float, float, bool = false, bool = false, bool = false) override {}
    void apply_texture_matrix(bool load_identity = true) override;
    int layers() const noexcept { return layers_; }

protected:
    friend class texture;
    texture_3d(const texture& other, int);
    int layers_ = 1;
};

class texture_rectangle : public texture {
public:
    explicit texture_rectangle(bool managed = true);
    int get_kind() const override { return texture_kind_rectangle; }
    bool is_kind(int kind) const override { return kind == texture_kind_rectangle; }
    void upload(int width, int height, const void* pixels, GLenum format, GLenum internal_format, GLenum type,
                bool force = false) override;
    void draw(float x, float y, float width, float height, bool unit_square = false, bool batch = false,
              bool transposed = false) override;
    void copy_from(const texture& source) override;
    void apply_texture_matrix(bool load_identity = true) override;

protected:
    friend class texture;
    texture_rectangle(const texture& other, int) : texture(other) {}
};

class texture_rectangle_scaled : public texture_rectangle {
public:
    int get_kind() const override { return texture_kind_rectangle_scaled; }
    bool is_kind(int kind) const override {
        return kind == texture_kind_rectangle_scaled || kind == texture_kind_rectangle;
    }

    // Three integers of the scaled rectangle: the logical size and scale the
    // image was made for; copied by clone.
    int scaled_width = 0;
    int scaled_height = 0;
    int scale_factor = 1;

protected:
    friend class texture;
    explicit texture_rectangle_scaled(const texture& other, int) : texture_rectangle(other, 0) {}
};

// Reads the region of the read buffer into a picture (bottom row first) with
// GL_UNSIGNED_BYTE samples. The picture gets a new block unless it already
// holds exactly width x height pixels. The format must give as many bytes a
// pixel as the picture holds (GL_RGB/GL_BGR for RGB, GL_RGBA/GL_BGRA for
// RGBA); another is reported and reads nothing (false).
bool gl_read_pixels(int x, int y, int width, int height, picture_rgb& pic, GLenum format = GL_RGB);
bool gl_read_pixels(int x, int y, int width, int height, picture_rgba& pic, GLenum format = GL_RGBA);

}  // namespace kesh::gl
