#pragma once

// Helpers of the widget state tests: an object's element as text, reading a
// text into an object (by default checking that it read cleanly), and the
// lines of a text.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kesh/gl/ui/kglui/item.h"
#include "support/log_capture.h"

namespace kesh::kglui::toolkit_tests {

inline std::string state_text(const item& object) {
    std::ostringstream out;
    object.write_state(out);
    return out.str();
}

// Reads through the virtual reader. With `clean`, the read must make no
// report and leave the stream usable.
inline void read_text(item& object, const std::string& text, bool clean = true) {
    std::istringstream in(text);
    if (!clean) {
        object.read_state(in);
        return;
    }
    kesh::test::log_capture capture;
    object.read_state(in);
    EXPECT_FALSE(in.fail()) << text.substr(0, 400);
    EXPECT_EQ(capture.asserts(), 0) << (capture.records().empty() ? "" : capture.records().front().message);
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace kesh::kglui::toolkit_tests
