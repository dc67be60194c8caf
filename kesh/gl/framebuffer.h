#pragma once

// Framebuffer objects kept per GL context. FBOs and renderbuffers cannot be
// shared between contexts, so each context that uses a framebuffer gets its
// own record (framebuffer::context_data) in its table; the record holds the
// FBO and renderbuffer names, the saved bindings and the viewport stack.
// When the framebuffer dies, its record in the calling thread's current
// context is destroyed at once and the records of other contexts through a
// command posted to those contexts, so GL names die in their own context.

#include <GL/glew.h>

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "kesh/gl/texture.h"

namespace kesh::gl {

class gl_context;  // kesh/gl/gl_context.h

class framebuffer {
public:
    static constexpr int max_color_attachments = 8;
    static constexpr int max_renderbuffers = 10;

    struct viewport_rect {
        GLint x = 0, y = 0, width = 0, height = 0;
    };

    // One framebuffer's GL objects in one context; made by
    // gl_context::find_context_data_fb the first time the framebuffer is used
    // while that context is current, and kept in the context's table.
    class context_data {
    public:
        context_data(gl_context* context, framebuffer* fb);
        // Releases the GL objects. Its context must be current: otherwise
        // the names are left alone and the assertion "gl_context instance is
        // not current when deleting a framebuffer" is reported.
        ~context_data();
        context_data(const context_data&) = delete;
        context_data& operator=(const context_data&) = delete;

        void attach(const texture& tex, int attachment, int layer);
        void attach_renderbuffer(int index, GLenum internal_format);
        // Deletes the FBOs and renderbuffers; unless detached, unregisters
        // its context from the framebuffer.
        void release();

        gl_context* context = nullptr;
        framebuffer* fb = nullptr;
        bool detached = false;
        int samples = 0;
        GLuint read_fbo = 0;
        GLuint draw_fbo = 0;
        GLint saved_read_binding = 0;
        GLint saved_draw_binding = 0;
        bool is_bound_ = false;
        int width = 0;
        int height = 0;
        std::array<bool, max_renderbuffers> renderbuffer_ready{};
        std::array<GLuint, max_renderbuffers> renderbuffers{};
        viewport_rect viewport;
        std::vector<viewport_rect> viewport_stack;
    };

    // samples 0: a plain framebuffer; otherwise drawing goes to multisample
    // renderbuffers of that many samples and the attached textures are the
    // single-sample images on the read side. managed_color_target: whether
    // the colour target's storage is handed to the texture manager.
    explicit framebuffer(int samples = 0, bool managed_color_target = true);
    ~framebuffer();
    framebuffer(const framebuffer&) = delete;
    framebuffer& operator=(const framebuffer&) = delete;

    // This framebuffer's record in the calling thread's current context
    // (made on first use); null, reported, without a current context.
    std::shared_ptr<context_data> current_context_data();

    // Saves the read and draw bindings and binds this framebuffer's FBOs.
    void bind();
    // Restores the saved bindings.
    void unbind();
    // Attaches the texture as colour attachment `index` (layer: for 3D
    // textures); the colour target then shares the texture's record.
    void attach_texture(const texture& tex, int index = 0, int layer = 0);
    // Saves the current viewport on the record's stack and applies the given
    // one; null (and nothing changed) without a current context.
    context_data* push_viewport(int x, int y, int width, int height);
    void pop_viewport();

    void remove_context(gl_context* context);

    int samples() const noexcept { return samples_; }
    texture_rectangle& color_target() noexcept { return color_target_; }
    const texture_rectangle& color_target() const noexcept { return color_target_; }
    // The contexts holding a record of this framebuffer.
    std::set<gl_context*> contexts() const;

private:
    friend class context_data;
    void add_context(gl_context* context);

    mutable std::recursive_mutex mutex_;
    std::set<gl_context*> contexts_;
    int samples_ = 0;
    texture_rectangle color_target_;
};

}  // namespace kesh::gl
