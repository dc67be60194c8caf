#pragma once

// GL vertex-array objects kept per context (VAO names are not shared between
// contexts). Each context that binds the object gets its own record in its
// vertex-array table; a record deletes its name in its own context.

#include "kesh/gl/per_context_name.h"

namespace kesh::gl {

struct vertex_array_names {
    static constexpr context_table table = context_table::vertex_array;
    static constexpr const char* delete_message = "gl_context instance is not current when deleting a vertex array";
    static void generate(GLuint* name) { glGenVertexArrays(1, name); }
    static void destroy(const GLuint* name) { glDeleteVertexArrays(1, name); }
};

class vertex_array : public per_context_name<vertex_array_names> {
public:
    void bind();
    void unbind();
};

}  // namespace kesh::gl
