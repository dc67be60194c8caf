#pragma once

// GL vertex-array objects kept per context (VAO names are not shared between
// contexts). Each context that binds the object gets its own record in its
// vertex-array table; a record deletes its name in its own context.

#include <GL/glew.h>

#include <memory>
#include <mutex>
#include <set>

namespace kesh::gl {

class gl_context;  // kesh/gl/gl_context.h

class vertex_array {
public:
    class context_data {
    public:
        context_data(gl_context* context, vertex_array* owner);
        // Deletes the VAO name; its context must be current (reported
        // "gl_context instance is not current when deleting a vertex array" when not).
        ~context_data();
        context_data(const context_data&) = delete;
        context_data& operator=(const context_data&) = delete;

        gl_context* context = nullptr;
        vertex_array* owner = nullptr;
        bool detached = false;
        GLuint name = 0;
    };

    vertex_array() = default;
    ~vertex_array();
    vertex_array(const vertex_array&) = delete;
    vertex_array& operator=(const vertex_array&) = delete;

    // The record in the calling thread's current context (made on first use);
    // null, reported, without a current context.
    std::shared_ptr<context_data> current_context_data();
    void bind();
    void unbind();

    void remove_context(gl_context* context);
    std::set<gl_context*> contexts() const;

private:
    friend class context_data;
    void add_context(gl_context* context);

    mutable std::recursive_mutex mutex_;
    std::set<gl_context*> contexts_;
};

}  // namespace kesh::gl
