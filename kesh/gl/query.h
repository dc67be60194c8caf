#pragma once

// GL query objects kept per context. Query names are not shared between
// contexts, so each context that uses a query gets its own record in its
// query table; a record deletes its name in its own context.

#include "kesh/gl/per_context_name.h"

namespace kesh::gl {

struct query_names {
    static constexpr context_table table = context_table::query;
    static constexpr const char* delete_message = "gl_context instance is not current when deleting a query";
    static void generate(GLuint* name) { glGenQueries(1, name); }
    static void destroy(const GLuint* name) { glDeleteQueries(1, name); }
};

class query : public per_context_name<query_names> {
public:
    explicit query(GLenum target = GL_SAMPLES_PASSED) : target_(target) {}

    void begin();
    void end();
    // The result (waits for it); 0 without a record.
    GLuint64 result();

    GLenum target() const noexcept { return target_; }

private:
    GLenum target_;
};

}  // namespace kesh::gl
