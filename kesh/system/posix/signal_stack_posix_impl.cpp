#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kesh/system/signal_stack.h"

namespace kesh {

namespace {

// The calling thread's own stack, mapped with a guard page below it so that a
// handler that overruns it faults instead of writing into other memory.
class thread_stack_holder {
public:
    thread_stack_holder() = default;
    thread_stack_holder(const thread_stack_holder&) = delete;
    thread_stack_holder& operator=(const thread_stack_holder&) = delete;

    ~thread_stack_holder() {
        if (mapping_ == nullptr) return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0) {
            if (current.ss_flags & SS_ONSTACK) return;  // still in use: leave it mapped
            if (current.ss_sp == stack_begin()) {
                // Put back what the thread had before (a sanitizer's runtime
                // frees its own stack at thread exit and must find it again).
                if (previous_.ss_flags & SS_DISABLE) {
                    stack_t off{};
                    off.ss_flags = SS_DISABLE;
                    ::sigaltstack(&off, nullptr);
                } else {
                    ::sigaltstack(&previous_, nullptr);
                }
            } else if (!(current.ss_flags & SS_DISABLE)) {
                return;  // somebody installed another stack over ours; it may still point into ours
            }
        }
        ::munmap(mapping_, mapping_size_);
        mapping_ = nullptr;
    }

    bool install() {
        if (mapping_ != nullptr) return true;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0) return false;
        if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= thread_signal_stack_size) return true;

        const long page_size = ::sysconf(_SC_PAGESIZE);
        const std::size_t page = page_size > 0 ? static_cast<std::size_t>(page_size) : 4096;
        std::size_t size = thread_signal_stack_size;
        const long minimum = ::sysconf(_SC_MINSIGSTKSZ);
        if (minimum > 0 && static_cast<std::size_t>(minimum) * 4 > size) size = static_cast<std::size_t>(minimum) * 4;
        size = (size + page - 1) / page * page;

        void* mapping = ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                               -1, 0);
        if (mapping == MAP_FAILED) return false;
        ::mprotect(mapping, page, PROT_NONE);  // guard page at the low end: stacks grow down

        stack_t stack{};
        stack.ss_sp = static_cast<char*>(mapping) + page;
        stack.ss_size = size;
        stack.ss_flags = 0;
        if (::sigaltstack(&stack, &previous_) != 0) {
            ::munmap(mapping, size + page);
            return false;
        }
        mapping_ = mapping;
        mapping_size_ = size + page;
        page_ = page;
        return true;
    }

private:
    void* stack_begin() const { return static_cast<char*>(mapping_) + page_; }

    void* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
    std::size_t page_ = 0;
    stack_t previous_{};
};

thread_local thread_stack_holder thread_stack;

}  // namespace

bool install_thread_signal_stack() { return thread_stack.install(); }

std::size_t current_thread_signal_stack_size() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0) return 0;
    if (current.ss_flags & SS_DISABLE) return 0;
    return current.ss_size;
}

}  // namespace kesh
