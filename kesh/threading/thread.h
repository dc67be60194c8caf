#pragma once

// Worker thread object whose body is supplied by a derived class.
//
// thread_posix::start runs on_start() and run(argument) on a new thread
// inside a wrapper that turns an escaping exception into an ERROR record under
// the module "thread", a message box (see set_message_box_hook) and, for an
// exception outside the std::exception family, an event-log entry. The body
// signals its end through a semaphore, so join() returns once the body is done
// even if it threw.

#include <atomic>
#include <cstdint>
#include <functional>
#include <semaphore>
#include <string>
#include <thread>

namespace kesh {

class thread {
public:
    explicit thread(std::string name) : name_(std::move(name)) {}
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;
    virtual ~thread() = default;

    virtual bool start(void* argument = nullptr) = 0;
    virtual void wait() = 0;
    virtual bool join() = 0;
    // Called on the new thread before the body.
    virtual void on_start() = 0;
    // The body.
    virtual void run(void* argument) = 0;

    const std::string& get_name() const { return name_; }
    std::uint32_t get_thread_id() const { return thread_id_.load(); }
    bool is_running() const { return running_.load(); }

protected:
    std::atomic<std::uint32_t> thread_id_{0};
    std::string name_;
    void* argument_ = nullptr;
    std::atomic<bool> running_{false};
};

class thread_posix : public thread {
public:
    explicit thread_posix(std::string name);
    // Waits for a running body to end. A derived class must have asked its
    // body to stop before this runs.
    ~thread_posix() override;

    // Joins any previous run, then starts a new thread. False (and reported
    // through assert_handler) when no thread could be started.
    bool start(void* argument = nullptr) override;
    // Waits for the system thread to end; returns at once without one.
    void wait() override;
    // False when there is no thread; otherwise waits until the body has
    // finished, forgets the thread and returns true.
    bool join() override;

    bool has_handle() const { return has_handle_; }

protected:
    // The wrapper around on_start() and run().
    virtual void thread_main(void* argument);

private:
    static void thread_proc(thread_posix* self);
    void release_handle();

    std::thread thread_handle_;
    bool has_handle_ = false;
    std::counting_semaphore<1024> finished_{0};
};

// Texts of the exception wrapper.
std::string thread_std_exception_text(const std::string& description, const std::string& thread_name);
std::string thread_unknown_exception_text(const std::string& thread_name);

// Message box shown from non-UI code (the thread wrapper's failure box). The
// text always goes to standard error; when a hook is set it is also handed to
// the hook, on the calling thread, which may forward it to the UI thread.
using message_box_hook = std::function<void(const std::string& text, const std::string& caption)>;
void set_message_box_hook(message_box_hook hook);
void show_message_box(const std::string& text, const std::string& caption);

// Event-log writer used by the thread wrapper; replaceable for tests. The
// default writes to syslog with the source as ident. Type -1 means
// "information". Passing an empty function restores the default.
using event_log_writer = std::function<bool(const std::string& source, const std::string& message, int type)>;
void set_thread_event_log_writer(event_log_writer writer);

}  // namespace kesh
