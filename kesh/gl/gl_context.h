#pragma once
// The OpenGL rendering context of a window: an abstract interface and its
// process-wide bookkeeping (which context is current on which thread, commands
// posted to a context, per-context tables of GL objects that contexts do not
// share). The GLX implementation is gl_context_glx (kesh/gl/glx/gl_context_glx.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kesh/log_level.h"

using Display = struct _XDisplay;
using GLXContext = struct __GLXcontextRec*;

namespace kesh::gl {

// Native handles of the window system.
using native_window = unsigned long;  // X11 Window id (0 = none)
using native_display = Display*;
using native_render_context = GLXContext;

// What a window asks of its pixel format.
enum context_type : int {
    context_type_default = 0,      // no search: the default format (RGBA8, depth, stencil 8, double buffer)
    context_type_multisample = 1,  // 8-bit RGBA with 4x multisampling
    context_type_float16 = 2,      // RGBA float, 16 bits a channel
    context_type_rgb10_a2 = 3,     // 10-10-10-2
};

// Context creation and debug-output settings.
struct context_settings {
    bool debug = false;
    bool verbose = false;
    int source_mask = 63;
    int type_mask = 319;
    int severity_mask = 3;
    int major_version = 4;
    int minor_version = 6;
};

// The settings in force: those of the built-in configuration, unless a test
// installed an override.
context_settings get_context_settings();
// Replaces the settings for every later call (null restores the built-in ones).
void set_context_settings_override(const context_settings* settings);

// Tables of per-context data kept by each context.
enum class context_table : int { framebuffer = 0, query = 1, vertex_array = 2 };

class gl_context {
public:
    using command = std::function<void()>;

    gl_context() = default;
    gl_context(const gl_context&) = delete;
    gl_context& operator=(const gl_context&) = delete;
    virtual ~gl_context();

    // Creates the context for the window (pixel_format: a format from
    // choose_pixel_format, negative for the default one). `share` names a
    // context whose objects this one shares (sharing is fixed at creation).
    // Returns the result of set_vsync.
    virtual bool init(native_window window, bool vsync, int pixel_format, bool make_current,
                      gl_context* share = nullptr) = 0;
    // The format that fits the context type, or -1.
    virtual int choose_pixel_format(native_window window, int type) = 0;
    // True when both contexts exist and share their objects.
    virtual bool share_lists(gl_context* other) = 0;
    virtual void destroy() = 0;
    virtual bool make_current() = 0;
    virtual bool release_current() = 0;
    virtual bool swap_buffers() = 0;
    virtual bool get_vsync() = 0;
    virtual bool set_vsync(bool on) = 0;
    virtual native_display get_device_context() = 0;
    virtual native_render_context get_render_context() = 0;

    // The context current on the calling thread (as made current through this
    // interface), or null.
    static gl_context* get_current_context();

    // A number no other context of this process has had or will have: caches
    // keyed by it never take a dead context's objects for a new context that
    // happens to reuse its address.
    std::uint64_t serial() const noexcept { return serial_; }

    // Queues a command for the next make_current, release_current or
    // swap_buffers of this context. Refused (logged) without a render context.
    void post_command(command fn);
    // Runs the queued commands in posting order. A command may post further
    // commands; those run at the following use.
    void execute_pending_commands();
    std::size_t pending_command_count() const;

    // Finds the entry of `key` in a per-context table, creating it with `make`
    // when absent (make may be empty: then nothing is created and null returned).
    std::shared_ptr<void> find_context_data(context_table table, const void* key,
                                            const std::function<std::shared_ptr<void>()>& make);
    // Removes the entry of `key`; false when there is none.
    bool erase_context_data(context_table table, const void* key);
    std::size_t context_data_count(context_table table) const;

    // The framebuffer table under the names its users know.
    std::shared_ptr<void> find_context_data_fb(const void* framebuffer,
                                               const std::function<std::shared_ptr<void>()>& make);
    // Erases the framebuffer's entry; reports a missing one and returns false.
    bool destroy_framebuffer_data(const void* framebuffer);

protected:
    // Sets or clears the calling thread's entry in the thread-to-context map.
    void register_current_on_this_thread();
    static void unregister_current_on_this_thread();
    static void unregister_everywhere(gl_context* context);
    // Empties the per-context tables, one after the other (their entries delete
    // their GL objects, so this context must be current).
    void clear_context_data();

private:
    static std::uint64_t next_serial() noexcept;

    const std::uint64_t serial_ = next_serial();
    mutable std::recursive_mutex commands_mutex_;
    std::vector<command> pending_commands_;

    mutable std::recursive_mutex context_data_mutex_;
    std::unordered_map<const void*, std::shared_ptr<void>> tables_[3];
};

// The process-wide lock held around make-current and context deletion calls.
std::recursive_mutex& gl_mutex();

// Called with the level and text of every GL debug message that reaches the
// debug callback (after it was logged); null removes the observer.
void set_debug_message_observer(std::function<void(log_level, const std::string&)> observer);

// The log level of a GL debug message of that type and severity.
log_level debug_message_level(unsigned type, unsigned severity);

}  // namespace kesh::gl
