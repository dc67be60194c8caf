/*
 * Each call uses the query name of the calling thread's current context, so begin, end and result
 * belong in one context.
 */
#include "kesh/gl/query.h"

namespace kesh::gl {

void query::begin() {
    if (auto cd = current_context_data()) glBeginQuery(target_, cd->name);
}

void query::end() {
    if (current_context_data()) glEndQuery(target_);
}

GLuint64 query::result() {
    auto cd = current_context_data();
    if (!cd) return 0;
    GLuint64 value = 0;
    glGetQueryObjectui64v(cd->name, GL_QUERY_RESULT, &value);
    return value;
}

}  // namespace kesh::gl
