/*
 * Checks the fields of a shortcut built with no arguments, with only a key and modifiers, or with
 * all ten, and the label that get_text derives from the key and modifiers.
 */
#include "kesh/gl/ui/kglui/shortcut.h"

#include <gtest/gtest.h>

namespace kesh::kglui {
namespace {

TEST(shortcut, defaults) {
    const shortcut s;
    EXPECT_FALSE(s.ctrl || s.alt || s.shift);
    EXPECT_EQ(s.action, invalid_id);
    EXPECT_EQ(s.kind, 2);
    EXPECT_EQ(s.context, "Global");
    EXPECT_TRUE(s.text.empty());
    EXPECT_FALSE(s.value);

    const shortcut copy_key(67, true, false, false);
    EXPECT_EQ(copy_key.action, invalid_id);
    EXPECT_EQ(copy_key.kind, 2);
    EXPECT_EQ(copy_key.context, "Global");

    const shortcut full(83, true, false, false, 4, 8, "t", "Save", "Other", true);
    EXPECT_EQ(full.key, 83);
    EXPECT_EQ(full.action, 4);
    EXPECT_EQ(full.kind, 8);
    EXPECT_EQ(full.text, "t");
    EXPECT_EQ(full.name, "Save");
    EXPECT_EQ(full.context, "Other");
    EXPECT_TRUE(full.value);
}

// The constructor takes ctrl, alt, shift, but the label puts Shift before Alt, so key 81 with all
// three gives "Ctrl+Shift+Alt+Q". Key 7 adds no key name, leaving "Ctrl+", and the label for 112
// ends in a blank.
TEST(shortcut, text_puts_shift_before_alt) {
    const struct {
        int key;
        bool ctrl, alt, shift;
        const char* text;
    } cases[] = {
        {83, true, false, false, "Ctrl+S"},
        {115, false, true, false, "Alt+F4"},
        {81, true, true, true, "Ctrl+Shift+Alt+Q"},
        {81, false, true, true, "Shift+Alt+Q"},
        {112, false, false, false, "F1 "},
        {7, true, false, false, "Ctrl+"},
    };
    for (const auto& c : cases) {
        const shortcut s(c.key, c.ctrl, c.alt, c.shift, 1, 2, {}, "name");
        EXPECT_EQ(s.get_text(), c.text) << c.key;
    }
}

}  // namespace
}  // namespace kesh::kglui
