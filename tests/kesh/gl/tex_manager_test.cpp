// The texture manager's pool, budget, eviction and deferred deletes, run
// without GL: records are made by hand and deletions go to a recorder.

#include "kesh/gl/tex_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "kesh/gl/gl_tools.h"
#include "kesh/log_manager.h"
#include "support/log_capture.h"

namespace kesh::gl {
namespace {

using log_capture = kesh::test::log_capture;

// The manager is one object for the whole process, so each test has to start and end with an empty
// pool and an empty delete queue. The recorder stands in for the GL delete call, and calls_ keeps
// one list of names for each call it receives.
class TexManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager().set_delete_function([this](GLsizei n, const GLuint* names) {
            calls_.push_back(std::vector<GLuint>(names, names + n));
        });
        // Clearing the pool only queues the names and the flush hands them over, so the order
        // matters. The recorder is already in place, and whatever it receives here is thrown away
        // before the test begins.
        manager().clear_pool();
        manager().flush_deleted();
        calls_.clear();
    }
    void TearDown() override {
        manager().clear_pool();
        manager().flush_deleted();
        // The function captures this fixture, so it must be taken out before the fixture goes
        // away, but only after the flush that still uses it.
        manager().set_delete_function(nullptr);
    }
    static tex_manager& manager() { return tex_manager::instance(); }

    // A valid managed record as an upload would leave it.
    static texture_data record(GLuint name, int w, int h, GLenum internal = GL_RGBA8, GLenum target = GL_TEXTURE_2D) {
        texture_data d(target, true);
        d.valid_ = true;
        d.id = name;
        d.width = w;
        d.height = h;
        d.depth = 1;
        d.internal_format = internal;
        return d;
    }

    // One element per delete call, not per name, so tests can tell one call for many names from
    // many calls.
    std::vector<std::vector<GLuint>> calls_;
};

// Sixty-four bits wide, because the sums in these tests reach 4 GiB, which 32 bits cannot hold.
constexpr std::uint64_t GiB = std::uint64_t(1) << 30;

TEST_F(TexManagerTest, ThreeGibibyteRecordsEvictTheOldestWithOneMessage) {
    log_capture log;
    // 16384 x 16384 RGBA8 = 1 GiB each.
    auto a = record(11, 16384, 16384), b = record(12, 16384, 16384), c = record(13, 16384, 16384);
    a.release();
    b.release();
    // Two records of 16384 * 16384 * 4 bytes fill the 2 GiB budget exactly, and nothing is evicted
    // yet.
    EXPECT_EQ(manager().used_bytes(), 2 * GiB);  // at the budget, not over it
    EXPECT_EQ(manager().pool_size(), 2u);
    EXPECT_EQ(log.count("Tex manager full"), 0);

    // The third record brings the total to 3 GiB, so the oldest, 11, goes and 12 and 13 stay. The
    // message gives the total from before the eviction, hence 3 GB and not 2.
    c.release();
    EXPECT_EQ(manager().used_bytes(), 2 * GiB);
    EXPECT_EQ(manager().pool_size(), 2u);
    ASSERT_EQ(log.count("Tex manager full"), 1);
    bool found = false;
    for (const auto& m : log.messages()) {
        if (m.message == "Tex manager full, releasing textures : 3 GB") {
            found = true;
            EXPECT_EQ(m.level, log_level_info);
        }
    }
    EXPECT_TRUE(found);
    // Eviction puts the name in the queue and leaves the delete call to a later flush.
    EXPECT_EQ(manager().pending_deletes(), std::vector<GLuint>{11});

    // The released records gave their storage away.
    EXPECT_FALSE(a.valid_);
    // A record hands its storage in again when it is destroyed, so release has to empty it or the
    // name would end up in the pool twice.
    EXPECT_EQ(a.id, 0u);
    EXPECT_EQ(a.width, 0);
}

TEST_F(TexManagerTest, StorageLargerThanTheBudgetIsEvictedAtOnce) {
    log_capture log;
    // 32768 * 32768 * 4 bytes is 4 GiB, more than the budget on its own. Evicting older entries
    // could not make room, so the new one has to go as well.
    auto huge = record(21, 32768, 32768);  // 4 GiB
    huge.release();
    EXPECT_EQ(manager().pool_size(), 0u);
    EXPECT_EQ(manager().used_bytes(), 0u);
    EXPECT_EQ(log.count("Tex manager full, releasing textures : 4 GB"), 1);
    EXPECT_EQ(manager().pending_deletes(), std::vector<GLuint>{21});
}

TEST_F(TexManagerTest, AcquireTakesTheOldestEntryEqualInAllFive) {
    // The first two are alike in width, height, depth, internal format and target; the third
    // differs in target only. Each takes 8 * 8 * 4 = 256 bytes.
    auto first = record(31, 8, 8), second = record(32, 8, 8), rect = record(33, 8, 8, GL_RGBA8, GL_TEXTURE_RECTANGLE);
    first.release();
    second.release();
    rect.release();
    EXPECT_EQ(manager().used_bytes(), 3u * 256u);

    EXPECT_EQ(manager().acquire(8, 8, 1, GL_RGB8, GL_TEXTURE_2D), nullptr);   // other format
    EXPECT_EQ(manager().acquire(8, 4, 1, GL_RGBA8, GL_TEXTURE_2D), nullptr);  // other size
    EXPECT_EQ(manager().acquire(8, 8, 2, GL_RGBA8, GL_TEXTURE_2D), nullptr);  // other depth

    // Both 31 and 32 would fit, and 31 was released first. Its bytes leave the pool's count as
    // soon as it is taken.
    auto got = manager().acquire(8, 8, 1, GL_RGBA8, GL_TEXTURE_2D);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->id, 31u);
    EXPECT_TRUE(got->valid_);
    EXPECT_TRUE(got->managed);
    EXPECT_EQ(manager().used_bytes(), 2u * 256u);
    auto rect_got = manager().acquire(8, 8, 1, GL_RGBA8, GL_TEXTURE_RECTANGLE);
    ASSERT_NE(rect_got, nullptr);
    EXPECT_EQ(rect_got->id, 33u);
    EXPECT_EQ(manager().pool_size(), 1u);

    // Taken storage that is released again goes back into the pool.
    got.reset();
    EXPECT_EQ(manager().pool_size(), 2u);
    rect_got->valid_ = false;  // keep it out of the pool: the test ends here
}

// Each case breaks one condition for pooling: the reusable flag, a 3D target, a 1D target, or a
// size of zero. The name must then go to the delete queue at once, in release order, with the pool
// left empty.
TEST_F(TexManagerTest, RecordsThatCannotBeReusedQueueTheirNamesOnce) {
    // Records are made in place: a copy of a valid record would hold the name too.
    struct queue_case {
        const char* name;
        GLuint id;
        int w, h;
        GLenum target;
        bool reusable;
    };
    const std::vector<queue_case> cases = {{"not reusable", 41, 4, 4, GL_TEXTURE_2D, false},
                                           {"3d", 42, 4, 4, GL_TEXTURE_3D, true},
                                           {"1d", 43, 4, 1, GL_TEXTURE_1D, true},
                                           {"bound, never uploaded", 44, 0, 0, GL_TEXTURE_2D, true}};
    std::vector<GLuint> want;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        want.push_back(c.id);
        texture_data d(c.target, true);
        d.valid_ = true;
        d.id = c.id;
        d.width = c.w;
        d.height = c.h;
        d.depth = c.w > 0 ? 1 : 0;
        d.internal_format = GL_RGBA8;
        d.reusable = c.reusable;
        d.release();
        EXPECT_EQ(manager().pool_size(), 0u);
        EXPECT_EQ(manager().pending_deletes(), want);
    }
    // The queue holds a name at most once, so GL is not asked to delete it twice, and it ignores
    // 0, which names no texture.
    manager().queue_delete(41);  // already queued: not twice
    manager().queue_delete(0);   // no name: nothing
    EXPECT_EQ(manager().pending_deletes(), want);

    manager().flush_deleted();
    ASSERT_EQ(calls_.size(), 1u);  // one call for all names
    EXPECT_EQ(calls_[0], want);
    EXPECT_TRUE(manager().pending_deletes().empty());
    manager().flush_deleted();  // nothing queued: no call
    EXPECT_EQ(calls_.size(), 1u);
}

// Names are queued oldest first. Although they are not deleted yet, acquire can no longer hand
// them out.
TEST_F(TexManagerTest, ClearPoolQueuesEveryPooledName) {
    auto a = record(51, 2, 2), b = record(52, 2, 2);
    a.release();
    b.release();
    ASSERT_EQ(manager().pool_size(), 2u);
    manager().clear_pool();
    EXPECT_EQ(manager().pool_size(), 0u);
    EXPECT_EQ(manager().used_bytes(), 0u);
    EXPECT_EQ(manager().pending_deletes(), (std::vector<GLuint>{51, 52}));
    EXPECT_EQ(manager().acquire(2, 2, 1, GL_RGBA8, GL_TEXTURE_2D), nullptr);
}

TEST(GlToolsTest, BitsPerPixelOfKnownAndUnknownFormats) {
    log_capture log;
    // Plain channel counts 1 to 4 are accepted next to GL's own names. Packed formats add up their
    // channels: GL_RGB565 has 5 + 6 + 5 = 16 bits.
    const std::vector<std::pair<GLenum, int>> table = {
        {1, 8}, {2, 16}, {3, 24}, {4, 32},
        {GL_RED, 8}, {GL_RGB, 24}, {GL_RGBA, 32},
        {GL_LUMINANCE, 24}, {GL_LUMINANCE_ALPHA, 32}, {GL_DEPTH_COMPONENT, 32},
        {GL_R8, 8}, {GL_RGB4, 12}, {GL_RGB5, 15}, {GL_RGB565, 16}, {GL_RGB8, 24}, {GL_RGB10, 30},
        {GL_RGBA8, 32}, {GL_RGB12, 36}, {GL_RGB16, 48}, {GL_RGBA16F, 64}, {GL_RGB32F, 96}, {GL_RGBA32F, 128},
    };
    for (const auto& [format, bits] : table) EXPECT_EQ(gl_tools::bits_per_pixel(format), bits) << format;
    EXPECT_EQ(log.count("KESH_ASSERT"), 0);
    // A format outside the table counts as 128 bits, as wide as the largest entry, and each such
    // call reports one failed assertion, three here.
    for (GLenum unknown : {GL_GREEN, GL_BLUE, GL_ALPHA}) EXPECT_EQ(gl_tools::bits_per_pixel(unknown), 128);
    EXPECT_EQ(log.count("Assertion: 0\n"), 3);
}

TEST(GlToolsTest, BytesPerPixelOfFormatAndType) {
    struct row {
        GLenum format, type;
        int bytes;
    };
    // The size is channels times bytes per channel in rows such as GL_BGR with GL_SHORT, 3 * 2 =
    // 6, and GL_RGBA with GL_FLOAT, 4 * 4 = 16.
    for (const row& r : {row{GL_RED, GL_UNSIGNED_BYTE, 1}, row{GL_LUMINANCE, GL_FLOAT, 4}, row{GL_RGB, GL_UNSIGNED_BYTE, 3},
                         row{GL_BGR, GL_SHORT, 6}, row{GL_RGBA, GL_UNSIGNED_BYTE, 4}, row{GL_BGRA, GL_UNSIGNED_SHORT, 8},
                         row{GL_RGBA, GL_FLOAT, 16}, row{GL_RGB, GL_INT, 12}, row{GL_RGBA, GL_HALF_FLOAT, 4}})
        EXPECT_EQ(gl_tools::bytes_per_pixel(r.format, r.type), r.bytes) << r.format << " " << r.type;
}

}  // namespace
}  // namespace kesh::gl
