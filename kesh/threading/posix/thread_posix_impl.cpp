/*
 * Runs a derived class's body on its own system thread and reports exceptions that escape it.
 * start() launches thread_proc(), which prepares the thread and enters thread_main(); that calls
 * on_start() and run(), then releases finished_ once. join() and the destructor take that release
 * before letting go of the handle, so releases and acquires must stay paired, one per run. The
 * replaceable hooks for failure reports are shared by all threads and guarded by one mutex.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <mutex>
#include <system_error>

#include "kesh/log.h"
#include "kesh/log_manager.h"
#include "kesh/system/signal_stack.h"
#include "kesh/system/system_tools.h"
#include "kesh/threading/thread.h"

namespace kesh {

namespace {

const char* const thread_module = "thread";
const char* const failure_caption = "Zamo software";

// A function-local static is built on first use, so the hooks can be set from another file's
// static initializer.
std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}
message_box_hook& hook_value() {
    static message_box_hook h;
    return h;
}
event_log_writer& event_log_value() {
    static event_log_writer w;
    return w;
}

void log_thread_record(const std::string& text, log_level level) {
    // DEBUG records are dropped by the manager; do not create it for them.
    if (level == log_level_debug) return;
    log_manager::instance()->add_message(text, level, thread_module);
}

bool write_event(const std::string& source, const std::string& message, int type) {
    // The writer is copied under the lock and called outside it; a writer that itself replaces the
    // hook would otherwise deadlock on the non-recursive mutex.
    event_log_writer writer;
    {
        std::lock_guard<std::mutex> lock(hook_mutex());
        writer = event_log_value();
    }
    if (writer) return writer(source, message, type);
    return win32::write_to_event_log(source, message, type);
}

}  // namespace

std::string thread_std_exception_text(const std::string& description, const std::string& thread_name) {
    return "Zamo Software just generated a " + description + " exception in thread \"" + thread_name +
           "\"\nThis thread is now stopped";
}

std::string thread_unknown_exception_text(const std::string& thread_name) {
    return std::string("Zamo software") + " just generated an uncatched exception in thread \"" + thread_name +
           "\"\nThis thread is now stopped";
}

void set_message_box_hook(message_box_hook hook) {
    std::lock_guard<std::mutex> lock(hook_mutex());
    hook_value() = std::move(hook);
}

void show_message_box(const std::string& text, const std::string& caption) {
    message_box_hook hook;
    {
        std::lock_guard<std::mutex> lock(hook_mutex());
        hook = hook_value();
    }
    // Written before the hook runs, so the text is out even if the hook throws.
    std::cerr << caption << ": " << text << std::endl;
    if (hook) hook(text, caption);
}

void set_thread_event_log_writer(event_log_writer writer) {
    std::lock_guard<std::mutex> lock(hook_mutex());
    event_log_value() = std::move(writer);
}

thread_posix::thread_posix(std::string name) : thread(std::move(name)) {}

thread_posix::~thread_posix() {
    // Without a started thread nothing will release finished_, and acquiring it would block
    // forever.
    if (has_handle_) {
        finished_.acquire();
        running_.store(false);
        release_handle();
    }
}

bool thread_posix::start(void* argument) {
    // Takes the previous run's release and empties thread_handle_; assigning to a std::thread that
    // is still joinable terminates the program.
    join();
    argument_ = argument;
    // Set before the thread exists, so the body already sees it as true. The body does not clear
    // it: is_running() stays true after the body ends until join() or the destructor.
    running_.store(true);
    try {
        thread_handle_ = std::thread(&thread_posix::thread_proc, this);
        has_handle_ = true;
    } catch (const std::system_error&) {
        has_handle_ = false;
        running_.store(false);
    }
    return assert_handler(has_handle_, "thread_handle_ != 0", __FILE__, __LINE__, nullptr);
}

// Leaves has_handle_ and the semaphore alone, so a join() afterwards still returns true. Called on
// the thread itself it returns at once, as a thread cannot join itself.
void thread_posix::wait() {
    if (has_handle_ && thread_handle_.joinable() && thread_handle_.get_id() != std::this_thread::get_id()) {
        thread_handle_.join();
    }
}

bool thread_posix::join() {
    if (!has_handle_) return false;
    // Must not be reached from within the body: the release comes only after run() has returned or
    // thrown.
    finished_.acquire();
    running_.store(false);
    release_handle();
    return true;
}

// After wait() the handle is no longer joinable and only the flag is cleared.
void thread_posix::release_handle() {
    if (thread_handle_.joinable()) {
        if (thread_handle_.get_id() == std::this_thread::get_id()) {
            thread_handle_.detach();
        } else {
            thread_handle_.join();
        }
    }
    has_handle_ = false;
}

void thread_posix::thread_proc(thread_posix* self) {
    // Comes first so that a stack overflow in anything that follows finds the alternate stack in
    // place.
    install_thread_signal_stack();
    // Stored by the new thread, so get_thread_id() may still give 0 or the previous run's id just
    // after start() returns.
    self->thread_id_.store(static_cast<std::uint32_t>(::syscall(SYS_gettid)));
    self->thread_main(self->argument_);
}

void thread_posix::thread_main(void* argument) {
    // An exception leaving a std::thread's function ends the whole process, so both kinds are
    // caught here, and reporting has its own try for the same reason.
    try {
        log_thread_record(name_ + " started.", log_level_debug);
        on_start();
        run(argument);
        log_thread_record(name_ + " finished.", log_level_debug);
    } catch (const std::exception& e) {
        try {
            const std::string text = thread_std_exception_text(e.what(), name_);
            log_thread_record(text, log_level_error);
            show_message_box(text, failure_caption);
        } catch (...) {
            // Reporting failed (out of memory); the thread still ends cleanly.
        }
    } catch (...) {
        try {
            const std::string text = thread_unknown_exception_text(name_);
            log_thread_record(text, log_level_error);
            write_event(failure_caption, text, -1);
            show_message_box(text, failure_caption);
        } catch (...) {
        }
    }
    // Reached on normal and failed runs alike. finished_ is private, so an override of
    // thread_main() has to call this one, or join() never returns.
    finished_.release();
}

}  // namespace kesh
