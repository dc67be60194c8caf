/*
 * Binds the current context's vertex array name; unbind binds name 0.
 */
#include "kesh/gl/vertex_array.h"

namespace kesh::gl {

void vertex_array::bind() {
    if (auto cd = current_context_data()) glBindVertexArray(cd->name);
}

void vertex_array::unbind() { glBindVertexArray(0); }

}  // namespace kesh::gl
