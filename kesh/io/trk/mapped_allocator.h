#pragma once

// Allocator for the large arrays of the monitoring core: blocks of
// mapped_block_bytes and more are mapped from the system directly and go back
// to it the moment they are freed. The general allocator keeps freed large
// blocks of a thread's heap for later use, and raises the size it maps
// directly after each large block it frees, so that the device table of a
// population that came and went (a flood of junk devices) would otherwise
// stay resident for the life of the program. Smaller blocks come from
// operator new. A sanitizer build takes every block from operator new, where
// the sanitizer watches it.

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace kesh::trk {

inline constexpr std::size_t mapped_block_bytes = 256 * 1024;

template <typename T>
struct mapped_allocator {
    using value_type = T;

    mapped_allocator() = default;
    template <typename U>
    mapped_allocator(const mapped_allocator<U>&) {}  // NOLINT: rebinding converts

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (mapped(bytes)) {
            void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (mapped(bytes)) {
            ::munmap(p, bytes);
        } else {
            ::operator delete(p);
        }
    }

    template <typename U>
    bool operator==(const mapped_allocator<U>&) const {
        return true;
    }

private:
    static bool mapped(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        (void)bytes;
        return false;
#else
        return bytes >= mapped_block_bytes;
#endif
    }
};

}  // namespace kesh::trk
