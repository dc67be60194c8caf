#pragma once

// GL query objects kept per context. Query names are not shared between
// contexts, so each context that uses a query gets its own record in its
// query table; a record deletes its name in its own context.

#include <GL/glew.h>

#include <memory>
#include <mutex>
#include <set>

namespace kesh::gl {

class gl_context;  // kesh/gl/gl_context.h

class query {
public:
    class context_data {
    public:
        context_data(gl_context* context, query* owner);
        // Deletes the query name; its context must be current (reported
        // "gl_context instance is not current when deleting a query" when not).
        ~context_data();
        context_data(const context_data&) = delete;
        context_data& operator=(const context_data&) = delete;

        gl_context* context = nullptr;
        query* owner = nullptr;
        bool detached = false;
        GLuint name = 0;
    };

    explicit query(GLenum target = GL_SAMPLES_PASSED);
    ~query();
    query(const query&) = delete;
    query& operator=(const query&) = delete;

    // The record in the calling thread's current context (made on first use,
    // with its query name); null, reported, without a current context.
    std::shared_ptr<context_data> current_context_data();
    void begin();
    void end();
    // The result (waits for it); 0 without a record.
    GLuint64 result();

    GLenum target() const noexcept { return target_; }
    void remove_context(gl_context* context);
    std::set<gl_context*> contexts() const;

private:
    friend class context_data;
    void add_context(gl_context* context);

    mutable std::recursive_mutex mutex_;
    std::set<gl_context*> contexts_;
    GLenum target_;
};

}  // namespace kesh::gl
