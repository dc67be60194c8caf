#include "kesh/gl/query.h"

#include "kesh/gl/gl_context.h"
#include "kesh/log.h"

namespace kesh::gl {

query::context_data::context_data(gl_context* context_, query* owner_) : context(context_), owner(owner_) {
    glGenQueries(1, &name);
    if (owner) owner->add_context(context);
}

query::context_data::~context_data() {
    gl_context* const context_ = context;  // named so in the assertion report
    if (KESH_ASSERT_MSG(context_ == gl_context::get_current_context(),
                        "gl_context instance is not current when deleting a query")) {
        if (name != 0) glDeleteQueries(1, &name);
    }
    name = 0;
    if (!detached && owner) owner->remove_context(context);
}

query::query(GLenum target) : target_(target) {}

query::~query() {
    gl_context* const current = gl_context::get_current_context();
    for (;;) {
        gl_context* context = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (contexts_.empty()) break;
            context = *contexts_.begin();
        }
        // The record no longer reports back to this object (someone may still hold a share).
        auto record = std::static_pointer_cast<context_data>(context->find_context_data(context_table::query, this, {}));
        if (record) record->detached = true;
        if (context == current) {
            record.reset();
            context->erase_context_data(context_table::query, this);
        } else {
            std::weak_ptr<context_data> weak = record;
            const void* key = this;
            context->post_command([context, key, weak] {
                auto stale = weak.lock();
                if (!stale) return;
                // Erase only our own record, not a newcomer's at this address.
                const bool ours = context->find_context_data(context_table::query, key, {}) == stale;
                stale.reset();
                if (ours) context->erase_context_data(context_table::query, key);
            });
        }
        std::lock_guard lock(mutex_);
        contexts_.erase(context);
    }
}

std::shared_ptr<query::context_data> query::current_context_data() {
    gl_context* context = gl_context::get_current_context();
    if (!KESH_ASSERT(context)) return nullptr;
    auto make = [context, this]() -> std::shared_ptr<void> { return std::make_shared<context_data>(context, this); };
    auto record = std::static_pointer_cast<context_data>(context->find_context_data(context_table::query, this, make));
    if (record && record->detached) {
        record.reset();
        context->erase_context_data(context_table::query, this);
        record = std::static_pointer_cast<context_data>(context->find_context_data(context_table::query, this, make));
    }
    return record;
}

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

void query::add_context(gl_context* context) {
    std::lock_guard lock(mutex_);
    KESH_ASSERT(contexts_.find( context ) == contexts_.end());
    contexts_.insert(context);
}

void query::remove_context(gl_context* context) {
    std::lock_guard lock(mutex_);
    KESH_ASSERT(contexts_.find( context ) != contexts_.end());
    contexts_.erase(context);
}

std::set<gl_context*> query::contexts() const {
    std::lock_guard lock(mutex_);
    return contexts_;
}

}  // namespace kesh::gl
