/*
 * Builds the text of a failed assertion, writes it to an error-level log stream and returns the
 * outcome, leaving the caller to decide how to go on. A true condition returns before any text is
 * built.
 */
#include <string>

#include "kesh/log.h"

namespace kesh {

// A null file or condition leaves its label with nothing after it; a null message drops the whole
// "Msg" line.
std::string format_assert_report(const char* condition_text, const char* file, int line, const char* message) {
    std::string report = "File: ";
    report += file != nullptr ? file : "";
    report += "\nLine: ";
    report += std::to_string(line);
    report += "\nAssertion: ";
    report += condition_text != nullptr ? condition_text : "";
    if (message != nullptr) {
        report += "\nMsg: ";
        report += message;
    }
    report += '\n';
    return report;
}

bool assert_handler(bool condition, const char* condition_text, const char* file, int line, const char* message) {
    if (condition) return true;
    log_stream<log_level_error> stream;
    stream << "KESH_ASSERT\n" << format_assert_report(condition_text, file, line, message);
    stream.commit();
    return false;
}

}  // namespace kesh
