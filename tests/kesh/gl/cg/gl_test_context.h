#pragma once
// A small off-screen GL context for drawing tests: an X connection of its own,
// a pbuffer-backed GLX compatibility context made current on the calling
// thread, and GLEW started. Tests skip when there is no X display or no
// context of at least GL 3.2 (the fragment programs need GLSL 1.50).
//
//   gl_test_context ctx;
//   if (!ctx.ok()) GTEST_SKIP() << ctx.reason();

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kesh/platform/x11/x_display.h"
#include "support/x_connection.h"

namespace kesh::testing {

class gl_test_context {
public:
    explicit gl_test_context(int width = 256, int height = 256) {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') {
            reason_ = "no DISPLAY";
            return;
        }
        // Waits for a busy server and survives one that hangs up.
        dpy_ = kesh::test::open_x_display();
        if (dpy_ == nullptr) {
            reason_ = "cannot open the X display";
            return;
        }
        const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                  GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                  GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(dpy_, DefaultScreen(dpy_), attributes, &count);
        if (configs == nullptr || count == 0) {
            reason_ = "no pbuffer frame buffer configuration";
            if (configs != nullptr) XFree(configs);
            return;
        }
        GLXFBConfig config = configs[0];
        XFree(configs);
        const int pbuffer_attributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None};
        pbuffer_ = glXCreatePbuffer(dpy_, config, pbuffer_attributes);
        using create_fn = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
        auto create = reinterpret_cast<create_fn>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
        if (create != nullptr) {
            const int context_attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                                              GLX_CONTEXT_PROFILE_MASK_ARB,
                                              GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, None};
            auto old_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            context_ = create(dpy_, config, nullptr, True, context_attributes);
            XSync(dpy_, False);
            XSetErrorHandler(old_handler);
        }
        if (context_ == nullptr) context_ = glXCreateNewContext(dpy_, config, GLX_RGBA_TYPE, nullptr, True);
        if (context_ == nullptr || !glXMakeContextCurrent(dpy_, pbuffer_, pbuffer_, context_)) {
            reason_ = "cannot make a GL context current";
            return;
        }
        glewExperimental = GL_TRUE;
        const GLenum glew = glewInit();
        // GLEW may report a missing GLX extension loader on some setups while
        // the GL entry points are fine; only the GL version matters here.
        (void)glew;
        glGetError();
        if (!GLEW_VERSION_3_2 || glCreateShader == nullptr) {
            reason_ = "GL 3.2 is not available";
            return;
        }
        // Draw into a framebuffer object: software drivers cannot always put
        // pbuffer images through the X server.
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(2, renderbuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            reason_ = "incomplete test framebuffer";
            return;
        }
        width_ = width;
        height_ = height;
        glViewport(0, 0, width, height);
        set_pixel_projection();
        ok_ = true;
    }

    ~gl_test_context() {
        if (dpy_ != nullptr) {
            if (framebuffer_ != 0) {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glDeleteFramebuffers(1, &framebuffer_);
                glDeleteRenderbuffers(2, renderbuffers_);
            }
            glXMakeContextCurrent(dpy_, None, None, nullptr);
            if (context_ != nullptr) glXDestroyContext(dpy_, context_);
            if (pbuffer_ != 0) glXDestroyPbuffer(dpy_, pbuffer_);
            XCloseDisplay(dpy_);
        }
    }

    // Leaves the context and the display connection open until the process
    // ends: Mesa's no-op driver (GALLIUM_NOOP=1, which the benchmarks of
    // toolkit work use) may crash while a context is destroyed.
    void keep_until_exit() { dpy_ = nullptr; }

    gl_test_context(const gl_test_context&) = delete;
    gl_test_context& operator=(const gl_test_context&) = delete;

    bool ok() const { return ok_; }
    const std::string& reason() const { return reason_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Projection in window pixels with y growing downwards, as the toolkit draws.
    void set_pixel_projection() const {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, width_ > 0 ? width_ : 1, height_ > 0 ? height_ : 1, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // The framebuffer object the tests draw into (bound after construction).
    GLuint framebuffer() const { return framebuffer_; }

    // RGBA of the pixel at (x, y) in toolkit coordinates (y from the top), 0..1.
    std::vector<float> read_pixel(int x, int y) const {
        std::vector<float> rgba(4, 0.0f);
        glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_FLOAT, rgba.data());
        return rgba;
    }

    // The whole colour buffer as RGBA bytes, rows from the top.
    std::vector<unsigned char> read_all() const {
        std::vector<unsigned char> pixels(static_cast<size_t>(width_) * height_ * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<unsigned char> flipped(pixels.size());
        const size_t row = static_cast<size_t>(width_) * 4;
        for (int y = 0; y < height_; ++y)
            std::copy_n(pixels.data() + row * (height_ - 1 - y), row, flipped.data() + row * y);
        return flipped;
    }

private:
    Display* dpy_ = nullptr;
    GLXPbuffer pbuffer_ = 0;
    GLXContext context_ = nullptr;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {0, 0};
    bool ok_ = false;
    std::string reason_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace kesh::testing
