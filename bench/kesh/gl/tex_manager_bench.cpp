// Texture pool bookkeeping without GL: releasing storage into a pool of a
// given size and taking it back by shape, as a skin reload does for every
// picture it recreates.
#include <benchmark/benchmark.h>

#include "kesh/gl/tex_manager.h"

namespace {

using kesh::gl::tex_manager;
using kesh::gl::texture_data;

void release_record(GLuint name, int w, int h) {
    texture_data d(GL_TEXTURE_2D, true);
    d.valid_ = true;
    d.id = name;
    d.width = w;
    d.height = h;
    d.depth = 1;
    d.internal_format = GL_RGBA8;
    d.release();
}

// Pool of N entries of distinct widths; each iteration takes the newest
// shape (a walk over the whole pool) and releases it again.
void BM_PoolReleaseAcquire(benchmark::State& state) {
    auto& m = tex_manager::instance();
    m.set_delete_function([](GLsizei, const GLuint*) {});
    m.clear_pool();
    m.flush_deleted();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) release_record(static_cast<GLuint>(i + 1), 16 + i, 16);
    for (auto _ : state) {
        auto got = m.acquire(16 + n - 1, 16, 1, GL_RGBA8, GL_TEXTURE_2D);
        benchmark::DoNotOptimize(got.get());
        got.reset();  // back into the pool
    }
    m.clear_pool();
    m.flush_deleted();
    m.set_delete_function(nullptr);
}
BENCHMARK(BM_PoolReleaseAcquire)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace
