#pragma once

// Alternate signal stacks for fault handlers.
//
// A fault handler that runs on the stack of the faulting thread has nowhere to
// run once that stack overflowed. Every thread of the program therefore calls
// install_thread_signal_stack() first thing in its body; handlers installed
// with SA_ONSTACK then run on this separate stack.
//
// The POSIX part lives in kesh/system/posix/.

#include <cstddef>

namespace kesh {

// Size of the stack given to each thread (its guard page not counted).
inline constexpr std::size_t thread_signal_stack_size = 128 * 1024;

// Gives the calling thread an alternate signal stack of at least
// thread_signal_stack_size bytes, unless it already has one at least that
// large (later calls on the same thread do nothing). The stack is released
// when the thread ends, and whatever stack the thread had before is put back
// then. Returns true when the thread has an alternate stack afterwards.
bool install_thread_signal_stack();

// Size of the calling thread's alternate signal stack; 0 when it has none.
std::size_t current_thread_signal_stack_size();

}  // namespace kesh
