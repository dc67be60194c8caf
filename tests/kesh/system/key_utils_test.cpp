/*
 * Checks three functions that turn numeric key codes into text, each with a table of codes and
 * expected strings. key_name gives a label for a key, key_to_char gives the character it types on
 * a US layout, and shortcut_text puts modifier names in front of a label. The first two disagree
 * on purpose for some codes, so their tables are kept apart: 187 is labelled "+" but types "=",
 * and 220 has no label but types a backslash. The tests share no state and can run in any order.
 */
#include "kesh/system/key_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace kesh {
namespace {

// Codes outside the named ranges, negative ones and ones above 255 included, must give an empty
// string instead of failing. Two codes may share a label, as 3 and 12 do.
TEST(key_name, names_by_key_code) {
    const struct {
        int key;
        const char* name;
    } cases[] = {
        {3, "Break"},       {12, "Break"},      {8, "Back"},         {9, "Tab"},          {13, "Enter"},
        {16, "Shift"},      {17, "Ctrl"},       {18, "Alt"},         {19, "Pause"},       {20, "Caps"},
        {27, "Esc"},        {32, "Space"},      {33, "Page up"},     {34, "Page down"},   {35, "End"},
        {36, "Home"},       {37, "Left arrow"}, {38, "Up arrow"},    {39, "Right arrow"}, {40, "Down arrow"},
        {41, "Select"},     {42, "Print"},      {43, "Exec"},        {44, "Print screen"}, {45, "Insert"},
        {46, "Del"},        {47, "Help"},       {48, "0"},           {57, "9"},           {65, "A"},
        {90, "Z"},          {95, "Sleep"},      {96, "NUM 0"},       {105, "NUM 9"},      {106, "*"},
        {107, "+"},         {108, "\\"},        {109, "-"},          {110, "."},          {111, "/"},
        {112, "F1 "},       {113, "F2"},        {120, "F9"},         {121, "F10"},        {123, "F12"},
        {144, "Num lock"},  {145, "Scroll"},    {160, "LShift"},     {161, "RShift"},     {162, "LCtrl"},
        {163, "RCtrl"},     {164, "LAlt"},      {165, "RAlt"},       {186, ";"},          {187, "+"},
        {188, ","},         {189, "-"},         {190, "."},          {191, "/"},          {192, "~"},
        {219, "["},         {221, "]"},         {222, "'"},
        // Codes without a name.
        {0, ""},            {1, ""},            {10, ""},            {49 + 9, ""},        {64, ""},
        {91, ""},           {124, ""},          {135, ""},           {166, ""},           {220, ""},
        {223, ""},          {255, ""},          {-1, ""},            {1000, ""},
    };
    // The key code goes into the failure text, because several rows expect the same string and the
    // string alone would not identify the row.
    for (const auto& c : cases) EXPECT_EQ(key_name(c.key), c.name) << "key " << c.key;
    // The label of F1 ends in a blank, so it has three characters where F2 has two. Trimming it
    // would change the shortcut text as well.
    EXPECT_EQ(key_name(112).size(), 3u);
}

// An empty string means that the key types nothing. The number pad keys 96 to 111 listed here type
// their character without Shift and nothing with it, while 48 gives "0" and then ")".
TEST(key_to_char, us_layout_with_and_without_shift) {
    const struct {
        int key;
        const char* plain;
        const char* shifted;
    } cases[] = {
        {48, "0", ")"},  {49, "1", "!"},   {50, "2", "@"},  {51, "3", "#"},  {52, "4", "$"},
        {53, "5", "%"},  {54, "6", "^"},   {55, "7", "&"},  {56, "8", "*"},  {57, "9", "("},
        {65, "a", "A"},  {77, "m", "M"},   {90, "z", "Z"},  {96, "0", ""},   {105, "9", ""},
        {106, "*", ""},  {107, "+", ""},   {108, "", ""},   {109, "-", ""},  {110, ".", ""},
        {111, "/", ""},  {32, " ", " "},   {186, ";", ":"}, {187, "=", "+"}, {188, ",", "<"},
        {189, "-", "_"}, {190, ".", ">"},  {191, "/", "?"}, {192, "`", "~"}, {219, "[", "{"},
        {220, "\\", "|"}, {221, "]", "}"}, {222, "'", "\""}, {223, "", ""},
        // Keys that type nothing.
        {8, "", ""},     {9, "", ""},      {13, "", ""},    {16, "", ""},    {27, "", ""},
        {37, "", ""},    {38, "", ""},     {39, "", ""},    {40, "", ""},    {46, "", ""},
        {112, "", ""},   {0, "", ""},      {-5, "", ""},    {300, "", ""},
    };
    for (const auto& c : cases) {
        // Ctrl and Alt change nothing.
        for (bool ctrl : {false, true}) {
            for (bool alt : {false, true}) {
                // The braces fill the modifiers in the order ctrl, alt, shift, so the third value
                // alone picks the column of the table.
                EXPECT_EQ(key_to_char(c.key, {ctrl, alt, false}), c.plain) << "key " << c.key;
                EXPECT_EQ(key_to_char(c.key, {ctrl, alt, true}), c.shifted) << "key " << c.key << " with Shift";
            }
        }
    }
}

// The arguments come as ctrl, alt, shift, but the text puts Shift before Alt: key 81 with all
// three gives "Ctrl+Shift+Alt+Q". The key part matches the label from key_name, so 220 leaves
// "Ctrl+" with nothing after it and 187 gives "Shift++".
TEST(shortcut_text, modifiers_in_ctrl_shift_alt_order) {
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
        {220, true, false, false, "Ctrl+"},
        {187, false, false, true, "Shift++"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortcut_text(c.key, c.ctrl, c.alt, c.shift), c.text);
}

}  // namespace
}  // namespace kesh
