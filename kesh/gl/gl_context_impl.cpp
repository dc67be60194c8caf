/*
 * Keeps the process-wide map from threads to current contexts, the queue of commands each context
 * runs later, and the per-context tables of GL object records. A thread finds its context through
 * the map, then looks up or creates records in that context's tables by address. Work meant for
 * another context is queued and runs when execute_pending_commands is called on that one. The map,
 * settings, observer, queues and tables have separate mutexes, and queued commands, the debug
 * observer and the destruction of erased records run outside the lock guarding them.
 */
#include "kesh/gl/gl_context.h"

#include <GL/glew.h>

#include <atomic>
#include <map>
#include <thread>

#include "kesh/config_singleton.h"
#include "kesh/log.h"

namespace kesh::gl {

namespace {

// Allocated on first use and never deleted, so a context destroyed during static destruction can
// still lock it and unregister itself.
std::recursive_mutex& current_contexts_mutex() {
    static auto* m = new std::recursive_mutex();
    return *m;
}
std::map<std::thread::id, gl_context*>& current_contexts() {
    static auto* m = new std::map<std::thread::id, gl_context*>();
    return *m;
}

std::mutex settings_mutex;
bool settings_overridden = false;
context_settings settings_override;

std::mutex observer_mutex;
std::function<void(log_level, const std::string&)> debug_observer;

}  // namespace

context_settings get_context_settings() {
    std::lock_guard lock(settings_mutex);
    // An override replaces the built-in settings as a whole, and the configuration singleton is
    // then not consulted.
    if (settings_overridden) return settings_override;
    const gl_context_settings& built_in = config_singleton::instance()->get_context_settings();
    context_settings result;
    result.debug = built_in.debug;
    result.verbose = built_in.verbose;
    result.source_mask = static_cast<int>(built_in.source_mask);
    result.type_mask = static_cast<int>(built_in.type_mask);
    result.severity_mask = static_cast<int>(built_in.severity_mask);
    result.major_version = static_cast<int>(built_in.major_version);
    result.minor_version = static_cast<int>(built_in.minor_version);
    return result;
}

void set_context_settings_override(const context_settings* settings) {
    std::lock_guard lock(settings_mutex);
    settings_overridden = settings != nullptr;
    // The settings are copied, so the caller's object need not outlive this call.
    if (settings) settings_override = *settings;
}

std::recursive_mutex& gl_mutex() {
    static auto* m = new std::recursive_mutex();
    return *m;
}

gl_context::~gl_context() { unregister_everywhere(this); }

std::uint64_t gl_context::next_serial() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    // The increment comes first, so the first context gets 1 and 0 is never handed out at the
    // start.
    return ++counter;
}

gl_context* gl_context::get_current_context() {
    std::lock_guard lock(current_contexts_mutex());
    auto& map = current_contexts();
    auto it = map.find(std::this_thread::get_id());
    return it == map.end() ? nullptr : it->second;
}

void gl_context::register_current_on_this_thread() {
    std::lock_guard lock(current_contexts_mutex());
    // Assignment replaces any earlier entry, so a thread has at most one current context.
    current_contexts()[std::this_thread::get_id()] = this;
}

void gl_context::unregister_current_on_this_thread() {
    std::lock_guard lock(current_contexts_mutex());
    current_contexts().erase(std::this_thread::get_id());
}

// The map is keyed by thread, so finding a context means walking all of it; this leaves no thread
// pointing at a destroyed context.
void gl_context::unregister_everywhere(gl_context* context) {
    std::lock_guard lock(current_contexts_mutex());
    auto& map = current_contexts();
    for (auto it = map.begin(); it != map.end();) {
        if (it->second == context) {
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

void gl_context::post_command(command fn) {
    if (!assert_handler(get_render_context() != nullptr, "render_context_", __FILE__, __LINE__)) {
        log_error << "Command sent to an invalid gl_context.";
        return;
    }
    std::lock_guard lock(commands_mutex_);
    pending_commands_.push_back(std::move(fn));
}

void gl_context::execute_pending_commands() {
    std::vector<command> commands;
    {
        std::lock_guard lock(commands_mutex_);
        // Swapping leaves an empty queue and lets the lock go before any command runs. With A and
        // B queued, a C posted by A lands in the new queue and waits for the next call.
        commands.swap(pending_commands_);
    }
    for (auto& fn : commands) {
        if (fn) fn();
    }
}

std::size_t gl_context::pending_command_count() const {
    std::lock_guard lock(commands_mutex_);
    return pending_commands_.size();
}

std::shared_ptr<void> gl_context::find_context_data(context_table table, const void* key,
                                                    const std::function<std::shared_ptr<void>()>& make) {
    std::lock_guard lock(context_data_mutex_);
    auto& map = tables_[static_cast<int>(table)];
    auto it = map.find(key);
    if (it != map.end()) return it->second;
    if (!make) return nullptr;
    // Runs with the table locked, so two threads asking for the same key get one record. A null
    // result is not stored, and the next lookup calls make again.
    auto data = make();
    if (data) map.emplace(key, data);
    return data;
}

bool gl_context::erase_context_data(context_table table, const void* key) {
    std::shared_ptr<void> released;  // destroyed after the lock is let go
    std::lock_guard lock(context_data_mutex_);
    auto& map = tables_[static_cast<int>(table)];
    auto it = map.find(key);
    if (it == map.end()) return false;
    // Moving the share out keeps the record alive through the erase. Locals die in reverse order,
    // so the lock goes first and the record's destructor, which may take a framebuffer's mutex,
    // runs without it.
    released = std::move(it->second);
    map.erase(it);
    return true;
}

std::size_t gl_context::context_data_count(context_table table) const {
    std::lock_guard lock(context_data_mutex_);
    return tables_[static_cast<int>(table)].size();
}

std::shared_ptr<void> gl_context::find_context_data_fb(const void* framebuffer,
                                                       const std::function<std::shared_ptr<void>()>& make) {
    return find_context_data(context_table::framebuffer, framebuffer, make);
}

// The address serves only as a key and is never dereferenced, so a posted command may pass that of
// a framebuffer already gone. A share held elsewhere delays the record's destruction beyond this
// call.
bool gl_context::destroy_framebuffer_data(const void* framebuffer) {
    bool found = erase_context_data(context_table::framebuffer, framebuffer);
    if (!found) {
        assert_handler(found, "iter != context_data_fb_.end()", __FILE__, __LINE__);
        KESH_ASSERT_MSG(false, "Trying to destroy context data for a non-existing framebuffer.");
        return false;
    }
    if (get_context_settings().verbose) {
        log_info << "Context " << static_cast<const void*>(this) << " released data for framebuffer "
                 << framebuffer;
    }
    return true;
}

void gl_context::clear_context_data() {
    for (auto& table : tables_) {
        std::unordered_map<const void*, std::shared_ptr<void>> taken;
        {
            std::lock_guard lock(context_data_mutex_);
            // The table is already empty when the destructors run, so a lookup made by one of them
            // cannot find a record that is being destroyed.
            taken.swap(table);
        }
        taken.clear();
    }
}

void set_debug_message_observer(std::function<void(log_level, const std::string&)> observer) {
    std::lock_guard lock(observer_mutex);
    debug_observer = std::move(observer);
}

log_level debug_message_level(unsigned type, unsigned severity) {
    // Type outranks severity: a performance message of high severity is still verbose, while a
    // medium one of another type is an error.
    if (type == GL_DEBUG_TYPE_PERFORMANCE || severity == GL_DEBUG_SEVERITY_LOW ||
        severity == GL_DEBUG_SEVERITY_NOTIFICATION) {
        return log_level_verbose;
    }
    return log_level_error;
}

namespace detail {
void notify_debug_observer(log_level level, const std::string& text) {
    std::function<void(log_level, const std::string&)> observer;
    {
        std::lock_guard lock(observer_mutex);
        // Calling a copy outside the lock lets the observer replace or remove itself; the mutex is
        // not recursive, so doing that under the lock would deadlock.
        observer = debug_observer;
    }
    if (observer) observer(level, text);
}
}  // namespace detail

}  // namespace kesh::gl
