#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kesh/system/key_utils.h"
#include "support/log_capture.h"

namespace kesh {
namespace {

TEST(key_modifiers_state_text, exact_text_and_round_trip) {
    for (int bits = 0; bits < 8; ++bits) {
        const key_modifiers_state state{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        std::ostringstream out;
        write_key_modifiers_state(out, state);
        const std::string expected = std::string("<kms>\n</cd> ") + ((bits & 1) ? "1" : "0") + "</ad> " +
                                     ((bits & 2) ? "1" : "0") + "</sd> " + ((bits & 4) ? "1" : "0") + "\n</kms>\n";
        EXPECT_EQ(out.str(), expected);

        std::istringstream in(out.str() + "next");
        key_modifiers_state back{!state.ctrl, !state.alt, !state.shift};
        read_key_modifiers_state(in, back);
        EXPECT_EQ(back, state);
        std::string rest;
        in >> rest;
        EXPECT_EQ(rest, "next");
    }
}

TEST(key_modifiers_state_text, reading) {
    const key_modifiers_state all{true, true, true};
    const struct {
        const char* text;
        key_modifiers_state expected;
        int reports;
        const char* rest;  // next token after reading
    } cases[] = {
        // Labels in any order, unknown tokens skipped, missing labels keep the value.
        {"<kms> </sd> 0 junk </cd> 0 </kms> after", {false, true, false}, 0, "after"},
        // Not the element: nothing read, the stream is set back.
        {"<other> </cd> 0 </other>", all, 0, "<other>"},
        {"</kms>", all, 0, "</kms>"},
        // No closing token before the end.
        {"<kms> </cd> 0 </ad> 0", {false, false, true}, 1, ""},
        // A flag that is not 0 or 1 ends the reading.
        {"<kms> </cd> 2 </kms>", all, 1, "</kms>"},
    };
    for (const auto& c : cases) {
        kesh::test::log_capture log;
        std::istringstream in(c.text);
        key_modifiers_state state = all;
        read_key_modifiers_state(in, state);
        EXPECT_EQ(state, c.expected) << c.text;
        EXPECT_EQ(log.count("Assertion: token == \"</kms>\""), c.reports) << c.text;
        in.clear();
        std::string rest;
        in >> rest;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

}  // namespace
}  // namespace kesh
