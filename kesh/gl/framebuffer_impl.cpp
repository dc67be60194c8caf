#include "kesh/gl/framebuffer.h"

#include "kesh/gl/gl_context.h"
#include "kesh/log.h"

namespace kesh::gl {

// ---------------------------------------------------------------------------
// framebuffer::context_data

framebuffer::context_data::context_data(gl_context* context_, framebuffer* fb_) : context(context_), fb(fb_) {
    if (KESH_ASSERT(fb)) {
        fb->add_context(context);
        samples = fb->samples();
    }
}

framebuffer::context_data::~context_data() { release(); }

void framebuffer::context_data::release() {
    if (read_fbo != 0 && draw_fbo != 0) {
        // FBO and renderbuffer names belong to one context: with another one
        // current the same numbers name that context's objects. A record let
        // go elsewhere (its last share held past its framebuffer) leaves its
        // names to its own context, where they die with it.
        gl_context* const context_ = context;  // named so in the assertion report
        if (KESH_ASSERT_MSG(context_ == gl_context::get_current_context(),
                            "gl_context instance is not current when deleting a framebuffer")) {
            if (samples > 0) glDeleteFramebuffers(1, &read_fbo);
            glDeleteFramebuffers(1, &draw_fbo);
            glDeleteRenderbuffers(max_renderbuffers, renderbuffers.data());
        }
        read_fbo = draw_fbo = 0;
        renderbuffers.fill(0);
        renderbuffer_ready.fill(false);
        width = height = 0;
        saved_read_binding = saved_draw_binding = 0;
    }
    if (!detached && fb) fb->remove_context(context);
    // Unregistered once: a second release only finds nothing to do.
    detached = true;
}

void framebuffer::context_data::attach(const texture& tex, int attachment, int layer) {
    if (!KESH_ASSERT(is_bound_ && tex.is_valid() && attachment < max_color_attachments)) return;
    if (!KESH_ASSERT(attachment >= 0)) return;

    if (tex.pixel_width() != width || tex.pixel_height() != height) {
        width = tex.pixel_width();
        height = tex.pixel_height();
        renderbuffer_ready.fill(false);  // every renderbuffer is made again at the new size
    }
    const GLenum point = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(attachment);
    const GLuint name = tex.get_id();
    if (samples > 0) {
        attach_renderbuffer(attachment, tex.data()->internal_format);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, point, tex.target(), name, 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, point, GL_RENDERBUFFER, renderbuffers[attachment]);
    } else if (tex.get_kind() == texture_kind_3d) {
        glFramebufferTexture3D(GL_FRAMEBUFFER, point, tex.target(), name, 0, layer);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, tex.target(), name, 0);
    }
}

void framebuffer::context_data::attach_renderbuffer(int index, GLenum internal_format) {
    if (!KESH_ASSERT(index < max_renderbuffers)) return;
    if (!KESH_ASSERT(index >= 0)) return;
    const auto i = static_cast<std::size_t>(index);
    if (renderbuffer_ready[i]) return;
    if (renderbuffers[i] == 0) glGenRenderbuffers(1, &renderbuffers[i]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[i]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal_format, width, height);
    renderbuffer_ready[i] = true;
}

// ---------------------------------------------------------------------------
// framebuffer

framebuffer::framebuffer(int samples, bool managed_color_target)
    : samples_(samples < 0 ? 0 : samples), color_target_(managed_color_target) {}

framebuffer::~framebuffer() {
    gl_context* const current = gl_context::get_current_context();
    for (;;) {
        gl_context* context = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (contexts_.empty()) break;
            context = *contexts_.begin();
        }
        // Whatever happens to the record from here on, it no longer reports
        // back to this framebuffer (someone may still hold a share of it).
        auto record = std::static_pointer_cast<context_data>(context->find_context_data_fb(this, {}));
        if (record) record->detached = true;
        if (context == current) {
            // Deleted now, in its own context (or when the last share goes).
            record.reset();
            context->destroy_framebuffer_data(this);
        } else {
            // The record stays in that context's table until the context runs
            // the command. If a new framebuffer appears at this address and is
            // used there first, it drops the stale record itself; the command
            // then finds its record gone and leaves the newcomer's alone.
            std::weak_ptr<context_data> weak = record;
            const void* key = this;
            context->post_command([context, key, weak] {
                auto stale = weak.lock();
                if (!stale) return;
                // Someone may still hold the stale record after a newcomer at
                // this address replaced it in the table: erase only our own.
                const bool ours = context->find_context_data_fb(key, {}) == stale;
                stale.reset();
                if (ours) context->destroy_framebuffer_data(key);
            });
        }
        std::lock_guard lock(mutex_);
        contexts_.erase(context);
    }
}

std::set<gl_context*> framebuffer::contexts() const {
    std::lock_guard lock(mutex_);
    return contexts_;
}

void framebuffer::add_context(gl_context* context) {
    std::lock_guard lock(mutex_);
    KESH_ASSERT(contexts_.find( context ) == contexts_.end());
    contexts_.insert(context);
}

void framebuffer::remove_context(gl_context* context) {
    std::lock_guard lock(mutex_);
    KESH_ASSERT(contexts_.find( context ) != contexts_.end());
    contexts_.erase(context);
}

std::shared_ptr<framebuffer::context_data> framebuffer::current_context_data() {
    gl_context* context = gl_context::get_current_context();
    if (!KESH_ASSERT(context)) return nullptr;
    auto make = [context, this]() -> std::shared_ptr<void> { return std::make_shared<context_data>(context, this); };
    auto record = std::static_pointer_cast<context_data>(context->find_context_data_fb(this, make));
    if (record && record->detached) {
        // The record of a framebuffer that lived at this address before and
        // died while this context was not current: delete its GL names here
        // (its own context) and start a record of our own.
        record.reset();
        context->destroy_framebuffer_data(this);
        record = std::static_pointer_cast<context_data>(context->find_context_data_fb(this, make));
    }
    return record;
}

void framebuffer::bind() {
    auto cd = current_context_data();
    if (!cd) return;
    const bool is_bound_ = cd->is_bound_;  // named as the record's flag in the report
    if (!KESH_ASSERT(!is_bound_)) return;
    if (cd->read_fbo == 0 || cd->draw_fbo == 0) {
        if (samples_ > 0) {
            glGenFramebuffers(1, &cd->read_fbo);
            glGenFramebuffers(1, &cd->draw_fbo);
        } else {
            glGenFramebuffers(1, &cd->read_fbo);
            cd->draw_fbo = cd->read_fbo;
        }
    }
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &cd->saved_read_binding);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &cd->saved_draw_binding);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, cd->read_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, cd->draw_fbo);
    cd->is_bound_ = true;
}

void framebuffer::unbind() {
    auto cd = current_context_data();
    if (!cd) return;
    const bool is_bound_ = cd->is_bound_;
    if (!KESH_ASSERT(is_bound_)) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(cd->saved_read_binding));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(cd->saved_draw_binding));
    cd->is_bound_ = false;
}

void framebuffer::attach_texture(const texture& tex, int index, int layer) {
    if (auto cd = current_context_data()) cd->attach(tex, index, layer);
    if (tex.is_valid()) color_target_.share_handle_of(tex);
}

framebuffer::context_data* framebuffer::push_viewport(int x, int y, int width, int height) {
    auto cd = current_context_data();
    if (!cd) return nullptr;
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    cd->viewport_stack.push_back({v[0], v[1], v[2], v[3]});
    cd->viewport = {x, y, width, height};
    glViewport(x, y, width, height);
    return cd.get();
}

void framebuffer::pop_viewport() {
    auto cd = current_context_data();
    if (!cd || cd->viewport_stack.empty()) return;
    cd->viewport = cd->viewport_stack.back();
    cd->viewport_stack.pop_back();
    glViewport(cd->viewport.x, cd->viewport.y, cd->viewport.width, cd->viewport.height);
}

}  // namespace kesh::gl
