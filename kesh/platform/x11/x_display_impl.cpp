#include "kesh/platform/x11/x_display.h"

#include <X11/Xlib.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "kesh/log.h"

namespace kesh::x11 {

namespace {

std::once_flag threads_once;
std::once_flag display_once;
Display* shared_display = nullptr;

std::mutex trap_mutex;
Display* trap_display = nullptr;
int trapped_error = 0;

int trap_handler(Display* dpy, XErrorEvent* ev) {
    // Only errors of the connection being watched are recorded; others are
    // dropped rather than handed to Xlib's default handler, which ends the process.
    if (dpy == trap_display && trapped_error == 0) trapped_error = ev->error_code;
    return 0;
}

// Xlib's default error handler ends the process; errors are logged instead.
int logging_handler(Display*, XErrorEvent* ev) {
    log_error("x11") << "X error " << static_cast<int>(ev->error_code) << " (request " << static_cast<int>(ev->request_code)
                     << "." << static_cast<int>(ev->minor_code) << ", resource " << ev->resourceid << ")";
    return 0;
}

std::mutex state_mutex;
modifier_state modifiers;
std::atomic<unsigned long> focus_window{0};

// One connection attempt. A server that hangs up while the connection is being set up
// (one at its client limit does) makes the setup write fail with SIGPIPE, whose default
// action ends the process. The signal is blocked on this thread for the attempt and a
// SIGPIPE raised meanwhile is taken off again, so the attempt just fails.
Display* try_open_display() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    Display* dpy = XOpenDisplay(nullptr);
    if (!sigismember(&previous, SIGPIPE)) {
        const timespec no_wait{0, 0};
        int taken = 0;
        do {
            taken = sigtimedwait(&pipe_only, nullptr, &no_wait);
        } while (taken == SIGPIPE || (taken < 0 && errno == EINTR));
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return dpy;
}

}  // namespace

void init_threads() {
    std::call_once(threads_once, [] { XInitThreads(); });
}

void install_error_handler() {
    // Under the trap's lock: a temporary handler of trap_x_errors is never replaced.
    std::lock_guard lock(trap_mutex);
    XSetErrorHandler(logging_handler);
}

Display* open_display() {
    init_threads();
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    constexpr int attempts = 10;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (Display* dpy = try_open_display()) return dpy;
        if (attempt < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
    }
    return nullptr;
}

Display* display() {
    std::call_once(display_once, [] {
        shared_display = open_display();
        if (shared_display != nullptr) install_error_handler();
    });
    return shared_display;
}

bool display_available() { return display() != nullptr; }

int trap_x_errors(Display* dpy, const std::function<void()>& fn) {
    if (dpy == nullptr) {
        fn();
        return 0;
    }
    std::lock_guard lock(trap_mutex);
    XSync(dpy, False);
    trap_display = dpy;
    trapped_error = 0;
    auto* previous = XSetErrorHandler(trap_handler);
    fn();
    XSync(dpy, False);
    XSetErrorHandler(previous);
    trap_display = nullptr;
    return trapped_error;
}

modifier_state current_modifiers() {
    std::lock_guard lock(state_mutex);
    return modifiers;
}

void set_current_modifiers(const modifier_state& state) {
    std::lock_guard lock(state_mutex);
    modifiers = state;
}

unsigned long active_window() { return focus_window.load(); }
void set_active_window(unsigned long window) { focus_window.store(window); }

unsigned long atom(const char* name) {
    Display* dpy = display();
    if (dpy == nullptr) return 0;
    return XInternAtom(dpy, name, False);
}

}  // namespace kesh::x11
