/*
 * Two table-driven tests hold the KeySym translations to fixed results: one gives a Windows
 * virtual key code, the other the Windows-1252 text a key types. Each walks pairs of KeySym and
 * wanted result and prints the KeySym in hex when they differ. The two answers are independent:
 * Return has code 13 but types no text, while eacute has code 0 but types the byte 0xE9.
 */
#include "kesh/platform/x11/x_keys.h"

#include <gtest/gtest.h>

#include <string>

// Xlib last: its macros clash with GoogleTest.
#include <X11/keysym.h>

namespace kesh::x11 {
namespace {

TEST(KeysymTableTest, KeysBecomeWindowsVirtualKeyCodes) {
    // Several KeySyms share a code: a and A are both 65, and left and right Shift are both 16.
    // Keypad keys keep their digit's code without Num Lock, so KP_Up gives 104, which is 96 + 8. A
    // KeySym with no code gives 0.
    const std::pair<unsigned long, int> cases[] = {
        {XK_a, 65},          {XK_z, 90},         {XK_A, 65},           {XK_0, 48},         {XK_9, 57},
        {XK_F1, 112},        {XK_F11, 122},      {XK_F24, 135},        {XK_Shift_L, 16},   {XK_Shift_R, 16},
        {XK_Control_R, 17},  {XK_Alt_L, 18},     {XK_Escape, 27},      {XK_Left, 37},      {XK_Up, 38},
        {XK_Right, 39},      {XK_Down, 40},      {XK_Return, 13},      {XK_KP_Enter, 13},  {XK_Tab, 9},
        {XK_BackSpace, 8},   {XK_space, 32},     {XK_Delete, 46},      {XK_Insert, 45},    {XK_Home, 36},
        {XK_End, 35},        {XK_Prior, 33},     {XK_Next, 34},        {XK_KP_0, 96},      {XK_KP_9, 105},
        {XK_KP_Insert, 96},  {XK_KP_Up, 104},    {XK_KP_Multiply, 106}, {XK_KP_Add, 107},  {XK_KP_Subtract, 109},
        {XK_KP_Decimal, 110}, {XK_KP_Divide, 111}, {XK_semicolon, 186}, {XK_equal, 187},   {XK_comma, 188},
        {XK_minus, 189},     {XK_period, 190},   {XK_slash, 191},      {XK_grave, 192},    {XK_bracketleft, 219},
        {XK_backslash, 220}, {XK_bracketright, 221}, {XK_apostrophe, 222}, {XK_eacute, 0}, {0, 0},
    };
    for (auto [sym, vk] : cases) EXPECT_EQ(keysym_to_virtual_key(sym), vk) << std::hex << sym;
}

TEST(KeysymTableTest, KeysTypeWindows1252TextAndQuestionMarksForTheRest) {
    // A Unicode KeySym is 0x1000000 plus the code point, so both spellings of the euro sign must
    // end at the byte 0x80. A question mark means a character without a Windows-1252 byte; an
    // empty string means a key that types nothing.
    const std::pair<unsigned long, std::string> cases[] = {
        {XK_a, "a"},
        {XK_space, " "},
        {XK_eacute, "\xe9"},
        {XK_ydiaeresis, "\xff"},
        {XK_EuroSign, "\x80"},
        {0x1000000 + 0x20ac, "\x80"},  // the euro sign as a Unicode KeySym
        {0x1000000 + 0x0152, "\x8c"},  // OE
        {0x1000000 + 0x0430, "?"},      // Cyrillic a
        {XK_Cyrillic_a, "?"},
        {XK_Greek_alpha, "?"},
        {XK_Return, ""},
        {XK_Shift_L, ""},
        {XK_dead_acute, ""},
        {XK_F1, ""},
        {0, ""},
    };
    for (const auto& [sym, text] : cases) EXPECT_EQ(keysym_to_cp1252(sym), text) << std::hex << sym;
}

}  // namespace
}  // namespace kesh::x11
