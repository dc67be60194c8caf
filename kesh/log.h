#pragma once

// Logging front end: one global tag object per level starts a stream that
// collects text and hands it to the log manager when the statement ends.
//
//   kesh::log_error << "cannot open " << path;
//   kesh::log_warning("network.socket") << "retrying in " << ms << " ms";
//
// Failed checks go through assert_handler (or KESH_ASSERT), which logs a
// report at ERROR and returns the condition so the caller can take its
// fallback path. Nothing here throws or stops the program.

#include <sstream>
#include <string>
#include <utility>

#include "kesh/log_level.h"

namespace kesh {

namespace detail {
// Adds one record to the process-wide log manager, stamped with the current
// local time and an empty server name.
void commit_log_record(const std::string& text, log_level level, const std::string& module);
}  // namespace detail

template <log_level L>
class log_stream {
public:
    log_stream() = default;
    explicit log_stream(std::string module) : module(std::move(module)) {}

    log_stream(log_stream&& other) noexcept
        : module(std::move(other.module)), text_(std::move(other.text_)) {
        other.text_ = std::stringstream();
    }
    log_stream& operator=(log_stream&& other) noexcept {
        if (this != &other) {
            if (has_text()) commit();
            module = std::move(other.module);
            text_ = std::move(other.text_);
            other.text_ = std::stringstream();
        }
        return *this;
    }
    log_stream(const log_stream&) = delete;
    log_stream& operator=(const log_stream&) = delete;

    ~log_stream() {
        if (has_text()) commit();
    }

    template <typename T>
    log_stream& operator<<(const T& value) & {
        text_ << value;
        return *this;
    }
    template <typename T>
    log_stream&& operator<<(const T& value) && {
        text_ << value;
        return std::move(*this);
    }
    // Manipulators such as std::hex and std::setprecision(n) results work
    // through the template above; std::endl and friends need this overload.
    log_stream& operator<<(std::ostream& (*manip)(std::ostream&)) & {
        text_ << manip;
        return *this;
    }
    log_stream&& operator<<(std::ostream& (*manip)(std::ostream&)) && {
        text_ << manip;
        return std::move(*this);
    }

    // Hands the collected text (even an empty one) to the log manager and
    // starts over with an empty text.
    void commit() {
        std::string text = text_.str();
        text_ = std::stringstream();
        detail::commit_log_record(text, L, module);
    }

    std::string text() const { return text_.str(); }
    bool has_text() const {
        // The put position is the text's length; it reads -1 once the stream
        // has failed, and then only the text itself tells.
        const auto pos = text_.tellp();
        if (pos != std::streampos(-1)) return pos > 0;
        return !text_.str().empty();
    }

    std::string module;

private:
    mutable std::stringstream text_{std::ios::in | std::ios::out};
};

template <log_level L>
struct log_tag {
    template <typename T>
    log_stream<L> operator<<(const T& value) const {
        log_stream<L> s;
        s << value;
        return s;
    }
    log_stream<L> operator()(std::string module) const { return log_stream<L>(std::move(module)); }
};

inline constexpr log_tag<log_level_info> log_info{};
inline constexpr log_tag<log_level_warning> log_warning{};
inline constexpr log_tag<log_level_error> log_error{};
inline constexpr log_tag<log_level_debug> log_debug{};
inline constexpr log_tag<log_level_verbose> log_verbose{};

// Returns `condition`. When it is false, logs at ERROR (empty module):
//   "KESH_ASSERT\nFile: <file>\nLine: <line>\nAssertion: <condition_text>[\nMsg: <message>]\n"
bool assert_handler(bool condition, const char* condition_text, const char* file, int line,
                    const char* message = nullptr);

// Builds the report text of assert_handler without logging it.
std::string format_assert_report(const char* condition_text, const char* file, int line,
                                 const char* message);

}  // namespace kesh

// Checks a condition, reports it with its source text, file and line when it
// fails, and evaluates to the condition (usable in `if (!KESH_ASSERT(...))`).
#define KESH_ASSERT(cond) ::kesh::assert_handler(static_cast<bool>(cond), #cond, __FILE__, __LINE__, nullptr)
#define KESH_ASSERT_MSG(cond, msg) ::kesh::assert_handler(static_cast<bool>(cond), #cond, __FILE__, __LINE__, (msg))
