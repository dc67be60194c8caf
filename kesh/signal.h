#pragma once

// A list of callbacks (slots) and the handles that remove them.
//
//   kesh::signal<const std::string&> changed;
//   std::unique_ptr<kesh::connection_base> c = changed.connect([](const std::string& s) { ... });
//   changed.emit("x");      // calls every connected slot on this thread
//   c.reset();              // disconnects
//
// The signal and its connections share one recursive mutex, so either may be
// destroyed first: a connection that outlives its signal only releases its
// share of the mutex. A slot may emit, connect, or destroy its own connection
// (or another one) while it is being called; a slot removed before the
// emission reaches it is not called. Slots holding no function are skipped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace kesh {

class connection_base {
public:
    virtual ~connection_base() = default;
};

template <typename... Args>
class signal;

template <typename... Args>
class connection final : public connection_base {
public:
    connection(signal<Args...>* owner, std::shared_ptr<std::recursive_mutex> mutex, std::uint64_t key)
        : signal_(owner), mutex_(std::move(mutex)), key_(key) {}
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    ~connection() override {
        std::lock_guard<std::recursive_mutex> lock(*mutex_);
        if (signal_ != nullptr) signal_->disconnect(key_);
    }

    bool connected() const {
        std::lock_guard<std::recursive_mutex> lock(*mutex_);
        return signal_ != nullptr;
    }

private:
    friend class signal<Args...>;
    signal<Args...>* signal_;  // cleared by the signal's destructor
    std::shared_ptr<std::recursive_mutex> mutex_;
    std::uint64_t key_;
};

template <typename... Args>
class signal {
public:
    using slot_type = std::function<void(Args...)>;

    signal() : mutex_(std::make_shared<std::recursive_mutex>()) {}
    signal(const signal&) = delete;
    signal& operator=(const signal&) = delete;

    ~signal() {
        std::lock_guard<std::recursive_mutex> lock(*mutex_);
        for (auto& entry : slots_) entry.second.owner->signal_ = nullptr;
        slots_.clear();
    }

    // The returned handle owns the connection; destroying it removes the slot.
    std::unique_ptr<connection_base> connect(slot_type slot) {
        std::lock_guard<std::recursive_mutex> lock(*mutex_);
        const std::uint64_t key = next_key_++;
        auto c = std::make_unique<connection<Args...>>(this, mutex_, key);
        slots_.emplace(key, entry{c.get(), std::make_shared<slot_type>(std::move(slot))});
        return c;
    }

    // Calls every slot in the order of connection, on the calling thread,
    // under the signal's mutex.
    template <typename... CallArgs>
    void emit(CallArgs&&... args) {
        std::lock_guard<std::recursive_mutex> lock(*mutex_);
        auto it = slots_.begin();
        while (it != slots_.end()) {
            const std::uint64_t key = it->first;
            // Keep the function alive even if the slot disconnects itself.
            std::shared_ptr<slot_type> fn = it->second.fn;
            if (fn && *fn) (*fn)(args...);
            it = slots_.upper_bound(key);
        }
    }

    std::size_t slot_count() const {
        std::lock_guard<std::recursive_mutex> lock(*mutex_);
        return slots_.size();
    }

private:
    friend class connection<Args...>;

    struct entry {
        connection<Args...>* owner;
        std::shared_ptr<slot_type> fn;
    };

    void disconnect(std::uint64_t key) {
        std::lock_guard<std::recursive_mutex> lock(*mutex_);
        slots_.erase(key);
    }

    std::shared_ptr<std::recursive_mutex> mutex_;
    std::map<std::uint64_t, entry> slots_;
    std::uint64_t next_key_ = 0;
};

}  // namespace kesh
