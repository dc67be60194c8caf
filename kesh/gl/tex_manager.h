#pragma once

// The texture manager: a pool of released managed texture storage, reused by
// later uploads of the same shape up to a byte budget, and the list of GL
// texture names whose deletion waits for the end of the frame.

#include <GL/glew.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "kesh/gl/texture.h"

namespace kesh::gl {

class tex_manager {
public:
    static constexpr std::uint64_t default_budget = std::uint64_t(2) << 30;  // 2 GiB

    // The process-wide manager, made on first use.
    static tex_manager& instance();
    // Set once the process-wide manager is destroyed: releases are ignored then.
    static bool closing() noexcept;

    explicit tex_manager(std::uint64_t budget = default_budget);
    ~tex_manager();
    tex_manager(const tex_manager&) = delete;
    tex_manager& operator=(const tex_manager&) = delete;

    // Takes the oldest pooled record equal in all five; null when none matches.
    std::shared_ptr<texture_data> acquire(int width, int height, int depth, GLenum internal_format,
                                          GLenum target);
    // Pools a copy of the record (flags, target, format, name, sizes); while
    // the pool is over budget the oldest entries are evicted, each with the
    // INFO "Tex manager full, releasing textures : <GB> GB", and their names
    // queued for deletion.
    void release(const texture_data& record);
    // Empties the pool; every pooled name is queued for deletion.
    void clear_pool();
    // Deletes the queued names with one glDeleteTextures call; no GL call
    // when nothing is queued. Called at the end of every frame.
    void flush_deleted();
    // Queues a name for deletion at the next flush (once).
    void queue_delete(GLuint name);

    std::uint64_t used_bytes() const noexcept { return used_bytes_.load(); }
    std::uint64_t budget() const noexcept { return budget_; }
    std::size_t pool_size() const;
    std::vector<GLuint> pending_deletes() const;

    // Replaces glDeleteTextures (tests run the bookkeeping without GL).
    using delete_function = std::function<void(GLsizei, const GLuint*)>;
    void set_delete_function(delete_function fn);

private:
    void evict_over_budget_locked(std::vector<std::shared_ptr<texture_data>>& dropped);

    mutable std::recursive_mutex mutex_;
    std::list<std::shared_ptr<texture_data>> pool_;
    std::atomic<std::uint64_t> used_bytes_{0};
    std::uint64_t budget_;
    std::vector<GLuint> pending_deletes_;
    delete_function delete_fn_;
    bool process_wide_ = false;
};

}  // namespace kesh::gl
