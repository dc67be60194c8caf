/*
 * Checks that install_thread_signal_stack gives the calling thread an alternate signal stack of
 * sufficient size, keeps one that is already large enough, and releases its own when the thread
 * ends. An alternate stack belongs to a single thread, so the tests do their work in short-lived
 * threads and leave the test runner's thread alone. The results are read back from the kernel
 * through sigaltstack and /proc/self/maps.
 */
#include "kesh/system/signal_stack.h"

#include <signal.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace kesh {
namespace {

// With a null first argument sigaltstack changes nothing and just reports the calling thread's
// setting, so this must run on the thread under test.
stack_t current_stack() {
    stack_t s{};
    ::sigaltstack(nullptr, &s);
    return s;
}

// The kernel lists one mapping per line, so the line count shows whether memory of ended threads
// stays behind.
int mapping_count() {
    std::ifstream maps("/proc/self/maps");
    int lines = 0;
    for (std::string line; std::getline(maps, line);) ++lines;
    return lines;
}

TEST(signal_stack, each_thread_gets_one_of_its_own_once) {
    std::thread([] {
        ASSERT_TRUE(install_thread_signal_stack());
        const stack_t first = current_stack();
        EXPECT_FALSE(first.ss_flags & SS_DISABLE);
        EXPECT_GE(first.ss_size, thread_signal_stack_size);
        EXPECT_GE(current_thread_signal_stack_size(), thread_signal_stack_size);
        // A second call on the same thread must succeed and leave the first stack in place, which
        // the unchanged address shows.
        ASSERT_TRUE(install_thread_signal_stack());
        EXPECT_EQ(current_stack().ss_sp, first.ss_sp);

        // Another thread's stack is another one.
        void* other = nullptr;
        // The inner thread runs while the outer one still holds its stack, so the two addresses
        // cannot be equal through reuse. The join comes before `other` is read.
        std::thread([&other] {
            install_thread_signal_stack();
            other = current_stack().ss_sp;
        }).join();
        EXPECT_NE(other, first.ss_sp);
    }).join();
}

TEST(signal_stack, a_large_enough_stack_already_there_is_kept) {
    std::thread([] {
        // Twice the required size, so the install call has no reason to replace it.
        const std::size_t size = thread_signal_stack_size * 2;
        void* own = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(own, MAP_FAILED);
        stack_t s{};
        s.ss_sp = own;
        s.ss_size = size;
        ASSERT_EQ(::sigaltstack(&s, nullptr), 0);
        ASSERT_TRUE(install_thread_signal_stack());
        EXPECT_EQ(current_stack().ss_sp, own);
        // The stack is switched off before its memory is unmapped; otherwise the kernel would
        // still hold an address that is no longer valid.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(own, size);
    }).join();
}

TEST(signal_stack, a_small_one_is_replaced) {
    std::thread([] {
        // 16 KiB is meant to lie below thread_signal_stack_size, which is what makes the install
        // call replace the stack.
        const std::size_t size = 16 * 1024;
        void* own = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(own, MAP_FAILED);
        stack_t s{};
        s.ss_sp = own;
        s.ss_size = size;
        ASSERT_EQ(::sigaltstack(&s, nullptr), 0);
        ASSERT_TRUE(install_thread_signal_stack());
        EXPECT_NE(current_stack().ss_sp, own);
        EXPECT_GE(current_stack().ss_size, thread_signal_stack_size);
        // The small stack stays mapped: it is put back when the thread ends.
        static_cast<volatile char*>(own)[0] = 1;
    }).join();
}

TEST(signal_stack, stacks_of_ended_threads_are_released) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer keeps mappings of its own for threads that ended";
#endif
    // Warm up the thread machinery (its own stack cache), then compare.
    for (int i = 0; i < 8; ++i) std::thread([] { install_thread_signal_stack(); }).join();
    const int before = mapping_count();
    for (int i = 0; i < 300; ++i) std::thread([] { install_thread_signal_stack(); }).join();
    // If each of the 300 threads left a separate mapping, the count would grow by about 300. The
    // margin of 30 leaves room for unrelated changes in the process.
    EXPECT_LT(mapping_count(), before + 30);
}

}  // namespace
}  // namespace kesh
