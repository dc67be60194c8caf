// Query and vertex-array objects kept per context: one record per context,
// GL names deleted in their own context.

#include "kesh/gl/query.h"

#include "gl_resource_fixture.h"
#include "kesh/gl/gl_impl.h"
#include "kesh/gl/vertex_array.h"

namespace kesh::gl::test {
namespace {

using QueryTest = GlResourceTest;

TEST_F(QueryTest, CountsSamplesAndDeletesItsNameWithTheObject) {
    gl_context* context = window_->get_context();
    GLuint name = 0;
    {
        query q(GL_SAMPLES_PASSED);
        q.begin();
        engine::instance().draw_filled_rect(0, 0, 10, 10);
        q.end();
        EXPECT_EQ(q.result(), 100u);
        auto cd = q.current_context_data();
        ASSERT_NE(cd, nullptr);
        name = cd->name;
        EXPECT_TRUE(glIsQuery(name));
        EXPECT_EQ(context->context_data_count(context_table::query), 1u);
        EXPECT_EQ(q.contexts(), std::set<gl_context*>{context});
    }
    EXPECT_EQ(context->context_data_count(context_table::query), 0u);
    EXPECT_FALSE(glIsQuery(name));
}

TEST_F(QueryTest, VertexArrayObjectsAreMadeAndDeletedPerContext) {
    gl_context* context = window_->get_context();
    GLuint name = 0;
    {
        vertex_array vao;
        vao.bind();
        GLint bound = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        auto cd = vao.current_context_data();
        ASSERT_NE(cd, nullptr);
        name = cd->name;
        EXPECT_EQ(static_cast<GLuint>(bound), name);
        vao.unbind();
        EXPECT_EQ(context->context_data_count(context_table::vertex_array), 1u);
    }
    EXPECT_EQ(context->context_data_count(context_table::vertex_array), 0u);
    EXPECT_FALSE(glIsVertexArray(name));
}

// Both kinds of per-context record report the broken condition and their
// message when deleted with no context current.
TEST_F(QueryTest, RecordDeletedWithoutItsContextCurrentIsReported) {
    auto check = [this](auto* owner, const char* message) {
        log_capture log;
        auto cd = owner->current_context_data();
        ASSERT_NE(cd, nullptr);
        delete owner;  // current here: its table entry goes, our share keeps the record
        ASSERT_TRUE(window_->get_context()->release_current());
        cd.reset();  // deleting the record with no context current
        EXPECT_EQ(log.count(std::string("Assertion: context_ == gl_context::get_current_context()\nMsg: ") + message),
                  1);
        ASSERT_TRUE(window_->get_context()->make_current());
    };
    check(new query(), "gl_context instance is not current when deleting a query");
    check(new vertex_array(), "gl_context instance is not current when deleting a vertex array");
}

}  // namespace
}  // namespace kesh::gl::test
