#pragma once

// A GL object whose names are not shared between contexts (queries, vertex-array objects):
// each context that uses the object gets its own record, holding the name made there, in one of
// the context's tables. A record deletes its name in its own context; when the object goes, the
// records of other contexts are erased there through posted commands.
//
// `Traits` gives: `static constexpr context_table table`, `static void generate(GLuint*)`,
// `static void destroy(const GLuint*)` and `static constexpr const char* delete_message` (the
// report when a record is deleted while its context is not current).

#include <GL/glew.h>

#include <memory>
#include <mutex>
#include <set>

#include "kesh/gl/gl_context.h"
#include "kesh/log.h"

namespace kesh::gl {

template <class Traits>
class per_context_name {
public:
    class context_data {
    public:
        context_data(gl_context* context_, per_context_name* owner_) : context(context_), owner(owner_) {
            Traits::generate(&name);
            if (owner) owner->add_context(context);
        }
        ~context_data() {
            gl_context* const context_ = context;  // named so in the assertion report
            if (KESH_ASSERT_MSG(context_ == gl_context::get_current_context(), Traits::delete_message)) {
                if (name != 0) Traits::destroy(&name);
            }
            name = 0;
            if (!detached && owner) owner->remove_context(context);
        }
        context_data(const context_data&) = delete;
        context_data& operator=(const context_data&) = delete;

        gl_context* context = nullptr;
        per_context_name* owner = nullptr;
        bool detached = false;
        GLuint name = 0;
    };

    per_context_name() = default;
    per_context_name(const per_context_name&) = delete;
    per_context_name& operator=(const per_context_name&) = delete;

    ~per_context_name() {
        gl_context* const current = gl_context::get_current_context();
        for (;;) {
            gl_context* context = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (contexts_.empty()) break;
                context = *contexts_.begin();
            }
            // The record no longer reports back to this object (someone may still hold a share).
            auto record = std::static_pointer_cast<context_data>(context->find_context_data(Traits::table, this, {}));
            if (record) record->detached = true;
            if (context == current) {
                record.reset();
                context->erase_context_data(Traits::table, this);
            } else {
                std::weak_ptr<context_data> weak = record;
                const void* key = this;
                context->post_command([context, key, weak] {
                    auto stale = weak.lock();
                    if (!stale) return;
                    // Erase only our own record, not a newcomer's at this address.
                    const bool ours = context->find_context_data(Traits::table, key, {}) == stale;
                    stale.reset();
                    if (ours) context->erase_context_data(Traits::table, key);
                });
            }
            std::lock_guard lock(mutex_);
            contexts_.erase(context);
        }
    }

    // The record in the calling thread's current context (made on first use, with its name);
    // null, reported, without a current context.
    std::shared_ptr<context_data> current_context_data() {
        gl_context* context = gl_context::get_current_context();
        if (!KESH_ASSERT(context)) return nullptr;
        auto make = [context, this]() -> std::shared_ptr<void> { return std::make_shared<context_data>(context, this); };
        auto record = std::static_pointer_cast<context_data>(context->find_context_data(Traits::table, this, make));
        if (record && record->detached) {
            record.reset();
            context->erase_context_data(Traits::table, this);
            record = std::static_pointer_cast<context_data>(context->find_context_data(Traits::table, this, make));
        }
        return record;
    }

    void remove_context(gl_context* context) {
        std::lock_guard lock(mutex_);
        KESH_ASSERT(contexts_.find( context ) != contexts_.end());
        contexts_.erase(context);
    }

    std::set<gl_context*> contexts() const {
        std::lock_guard lock(mutex_);
        return contexts_;
    }

private:
    void add_context(gl_context* context) {
        std::lock_guard lock(mutex_);
        KESH_ASSERT(contexts_.find( context ) == contexts_.end());
        contexts_.insert(context);
    }

    mutable std::recursive_mutex mutex_;
    std::set<gl_context*> contexts_;
};

}  // namespace kesh::gl
