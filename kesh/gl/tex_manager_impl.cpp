/*
 * Keeps released textures for reuse and puts off the deletion of GL names. release adds a copy at
 * the back of the pool, while acquire searches and eviction removes from the front, so list order
 * is age order. The byte total must change together with the pool, under the mutex. Names dropped
 * by eviction or clear_pool wait in a list until flush_deleted passes them on together, which
 * without a replacement function needs a current GL context.
 */
#include "kesh/gl/tex_manager.h"

#include <algorithm>
#include <utility>

#include "kesh/log.h"

namespace kesh::gl {

namespace {
// Lives outside the manager so that closing() can still be asked after the manager is destroyed.
std::atomic<bool> g_closing{false};
}  // namespace

tex_manager& tex_manager::instance() {
    // Made on first use (thread-safe), destroyed at exit; its destructor sets `closing`.
    static tex_manager manager;
    // Runs once, and only for this instance, so destroying a separately constructed manager does
    // not set the closing flag.
    static const bool marked = (manager.process_wide_ = true);
    (void)marked;
    return manager;
}

bool tex_manager::closing() noexcept { return g_closing.load(); }

tex_manager::tex_manager(std::uint64_t budget) : budget_(budget) {}

tex_manager::~tex_manager() {
    // Set before the pool is taken down, so a release() that arrives from here on returns at once.
    if (process_wide_) g_closing.store(true);
    // Declared outside the locked block, so the pool's references are dropped after the mutex is
    // unlocked.
    std::vector<std::shared_ptr<texture_data>> dropped;
    {
        std::lock_guard lock(mutex_);
        for (auto& entry : pool_) {
            entry->reusable = false;
            entry->valid_ = false;  // no GL work at exit: the context is gone by now
            dropped.push_back(std::move(entry));
        }
        pool_.clear();
        used_bytes_.store(0);
        pending_deletes_.clear();
    }
}

std::shared_ptr<texture_data> tex_manager::acquire(int width, int height, int depth, GLenum internal_format,
                                                   GLenum target) {
    std::lock_guard lock(mutex_);
    for (auto it = pool_.begin(); it != pool_.end(); ++it) {
        const texture_data& d = **it;
        if (d.width == width && d.height == height && d.depth == depth && d.internal_format == internal_format &&
            d.target == target) {
            std::shared_ptr<texture_data> found = std::move(*it);
            pool_.erase(it);
            // Takes back what release() added. byte_size() must give the same number both times,
            // or the unsigned total drifts and may wrap.
            used_bytes_.fetch_sub(found->byte_size());
            return found;
        }
    }
    return nullptr;
}

void tex_manager::release(const texture_data& record) {
    if (closing()) return;
    std::vector<std::shared_ptr<texture_data>> dropped;
    {
        std::lock_guard lock(mutex_);
        auto copy = std::make_shared<texture_data>(record);
        used_bytes_.fetch_add(copy->byte_size());
        pool_.push_back(std::move(copy));
        // The new copy is last in line. With a budget of 100, 60 pooled and 50 added make 110, so
        // the 60 goes and the 50 stays; a single record above the budget is itself evicted.
        evict_over_budget_locked(dropped);
    }
}

void tex_manager::evict_over_budget_locked(std::vector<std::shared_ptr<texture_data>>& dropped) {
    while (used_bytes_.load() > budget_ && !pool_.empty()) {
        log_info << "Tex manager full, releasing textures : "
                 << static_cast<double>(used_bytes_.load()) / static_cast<double>(std::uint64_t(1) << 30) << " GB";
        std::shared_ptr<texture_data> oldest = std::move(pool_.front());
        pool_.pop_front();
        used_bytes_.fetch_sub(oldest->byte_size());
        oldest->reusable = false;
        // Locks the mutex again on the same thread, which works because it is recursive.
        queue_delete(oldest->id);
        oldest->valid_ = false;  // its name is queued here, in this manager
        dropped.push_back(std::move(oldest));
    }
}

void tex_manager::clear_pool() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<texture_data>> dropped;
    for (auto& entry : pool_) {
        entry->reusable = false;
        queue_delete(entry->id);
        entry->valid_ = false;
        dropped.push_back(std::move(entry));
    }
    pool_.clear();
    used_bytes_.store(0);
}

void tex_manager::queue_delete(GLuint name) {
    // 0 is not a texture name in GL, so a record without storage queues nothing.
    if (name == 0) return;
    std::lock_guard lock(mutex_);
    if (std::find(pending_deletes_.begin(), pending_deletes_.end(), name) == pending_deletes_.end())
        pending_deletes_.push_back(name);
}

void tex_manager::flush_deleted() {
    std::lock_guard lock(mutex_);
    if (pending_deletes_.empty()) return;
    if (delete_fn_) {
        // Runs with the mutex held, so the function must not wait for another thread that uses
        // this manager.
        delete_fn_(static_cast<GLsizei>(pending_deletes_.size()), pending_deletes_.data());
    } else {
        glDeleteTextures(static_cast<GLsizei>(pending_deletes_.size()), pending_deletes_.data());
    }
    pending_deletes_.clear();
}

std::size_t tex_manager::pool_size() const {
    std::lock_guard lock(mutex_);
    return pool_.size();
}

std::vector<GLuint> tex_manager::pending_deletes() const {
    // The copy is made under the lock, so later queueing or flushing does not change the caller's
    // list.
    std::lock_guard lock(mutex_);
    return pending_deletes_;
}

void tex_manager::set_delete_function(delete_function fn) {
    std::lock_guard lock(mutex_);
    // An empty function brings glDeleteTextures back into use.
    delete_fn_ = std::move(fn);
}

}  // namespace kesh::gl
