#include "kesh/gl/vertex_array.h"

#include "kesh/gl/gl_context.h"
#include "kesh/log.h"

namespace kesh::gl {

vertex_array::context_data::context_data(gl_context* context_, vertex_array* owner_) : context(context_), owner(owner_) {
    glGenVertexArrays(1, &name);
    if (owner) owner->add_context(context);
}

vertex_array::context_data::~context_data() {
    gl_context* const context_ = context;  // named so in the assertion report
    if (KESH_ASSERT_MSG(context_ == gl_context::get_current_context(),
                        "gl_context instance is not current when deleting a vertex array")) {
        if (name != 0) glDeleteVertexArrays(1, &name);
    }
    name = 0;
    if (!detached && owner) owner->remove_context(context);
}


vertex_array::~vertex_array() {
    gl_context* const current = gl_context::get_current_context();
    for (;;) {
        gl_context* context = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (contexts_.empty()) break;
            context = *contexts_.begin();
        }
        // The record no longer reports back to this object (someone may still hold a share).
        auto record = std::static_pointer_cast<context_data>(context->find_context_data(context_table::vertex_array, this, {}));
        if (record) record->detached = true;
        if (context == current) {
            record.reset();
            context->erase_context_data(context_table::vertex_array, this);
        } else {
            std::weak_ptr<context_data> weak = record;
            const void* key = this;
            context->post_command([context, key, weak] {
                auto stale = weak.lock();
                if (!stale) return;
                // Erase only our own record, not a newcomer's at this address.
                const bool ours = context->find_context_data(context_table::vertex_array, key, {}) == stale;
                stale.reset();
                if (ours) context->erase_context_data(context_table::vertex_array, key);
            });
        }
        std::lock_guard lock(mutex_);
        contexts_.erase(context);
    }
}

std::shared_ptr<vertex_array::context_data> vertex_array::current_context_data() {
    gl_context* context = gl_context::get_current_context();
    if (!KESH_ASSERT(context)) return nullptr;
    auto make = [context, this]() -> std::shared_ptr<void> { return std::make_shared<context_data>(context, this); };
    auto record = std::static_pointer_cast<context_data>(context->find_context_data(context_table::vertex_array, this, make));
    if (record && record->detached) {
        record.reset();
        context->erase_context_data(context_table::vertex_array, this);
        record = std::static_pointer_cast<context_data>(context->find_context_data(context_table::vertex_array, this, make));
    }
    return record;
}

void vertex_array::bind() {
    if (auto cd = current_context_data()) glBindVertexArray(cd->name);
}

void vertex_array::unbind() { glBindVertexArray(0); }

void vertex_array::add_context(gl_context* context) {
    std::lock_guard lock(mutex_);
    KESH_ASSERT(contexts_.find( context ) == contexts_.end());
    contexts_.insert(context);
}

void vertex_array::remove_context(gl_context* context) {
    std::lock_guard lock(mutex_);
    KESH_ASSERT(contexts_.find( context ) != contexts_.end());
    contexts_.erase(context);
}

std::set<gl_context*> vertex_array::contexts() const {
    std::lock_guard lock(mutex_);
    return contexts_;
}

}  // namespace kesh::gl
