/*
 * Maps X KeySyms to two independent results: the byte a key types and the Windows virtual-key
 * number it stands for. Both functions work from the numeric layout of the KeySym tables, testing
 * contiguous ranges first and single values afterwards. They hold no state and need no display
 * connection.
 */
#include "kesh/platform/x11/x_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <cstdint>
#include <string>

#include "kesh/string_utils.h"

namespace kesh::x11 {

std::string keysym_to_cp1252(unsigned long keysym) {
    // Latin-1 KeySyms are their code points; Unicode KeySyms carry theirs
    // above 0x1000000.
    constexpr unsigned long unicode_keysyms = 0x1000000;
    std::uint32_t code_point = 0;
    // The gap from 0x7f to 0x9f holds control codes, so it falls through to the empty result.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        code_point = static_cast<std::uint32_t>(keysym);
    } else if (keysym == XK_EuroSign) {
        // XK_EuroSign is 0x20ac, inside the 0x100 to 0x20ff range tested below, so it has to be
        // caught first or the euro would come out as "?".
        code_point = 0x20ac;
    } else if (keysym >= unicode_keysyms + 0x20 && keysym <= unicode_keysyms + 0x10ffff) {
        // For example 0x1000041 gives 0x41, "A". The lower bound of 0x20 keeps control characters
        // out.
        code_point = static_cast<std::uint32_t>(keysym - unicode_keysyms);
    } else if (keysym >= 0x100 && keysym <= 0x20ff) {
        // The other character KeySyms of the legacy sets (Latin-2 to Greek,
        // technical, publishing, currency).
        return "?";
    } else {
        return {};
    }
    return std::string(1, unicode_to_cp1252(code_point));
}

// Expects the unshifted KeySym: a shifted symbol such as XK_exclam matches nothing here and gives
// 0.
int keysym_to_virtual_key(unsigned long keysym) {
    // Both letter cases fold to the capital's code: XK_c and XK_C give 'A' + 2 = 67.
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int>('0' + (keysym - XK_0));
    // The function keys are consecutive in both tables, so XK_F5 gives 112 + 4 = 116.
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<int>(112 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<int>(96 + (keysym - XK_KP_0));
    switch (keysym) {
        case XK_BackSpace: return 8;
        case XK_Tab: case XK_ISO_Left_Tab: return 9;
        // The keypad's 5 key reports XK_KP_Begin with Num Lock off, and gives 12 rather than 101.
        case XK_Clear: case XK_KP_Begin: return 12;
        case XK_Return: case XK_KP_Enter: return 13;
        // Left and right modifiers share one code, so a caller cannot tell the sides apart from
        // the result.
        case XK_Shift_L: case XK_Shift_R: return 16;
        case XK_Control_L: case XK_Control_R: return 17;
        // XK_ISO_Level3_Shift is AltGr, which counts as Alt here.
        case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: case XK_ISO_Level3_Shift: return 18;
        case XK_Pause: return 19;
        case XK_Caps_Lock: return 20;
        case XK_Escape: return 27;
        case XK_space: return 32;
        case XK_Prior: return 33;
        case XK_Next: return 34;
        case XK_End: return 35;
        case XK_Home: return 36;
        case XK_Left: return 37;
        case XK_Up: return 38;
        case XK_Right: return 39;
        case XK_Down: return 40;
        case XK_Print: return 44;
        case XK_Insert: return 45;
        case XK_Delete: return 46;
        case XK_Super_L: return 91;
        case XK_Super_R: return 92;
        case XK_Menu: return 93;
        // Keypad with Num Lock off reports its navigation KeySyms; without
        // Shift, XLookupKeysym(ev, 0) gives these.
        case XK_KP_Insert: return 96;
        // Each navigation key gives the code of the digit on the same key: End is on 1, so 96 + 1
        // = 97.
        case XK_KP_End: return 97;
        case XK_KP_Down: return 98;
        case XK_KP_Next: return 99;
        case XK_KP_Left: return 100;
        case XK_KP_Right: return 102;
        case XK_KP_Home: return 103;
        case XK_KP_Up: return 104;
        case XK_KP_Prior: return 105;
        case XK_KP_Multiply: return 106;
        case XK_KP_Add: return 107;
        case XK_KP_Separator: return 108;
        case XK_KP_Subtract: return 109;
        case XK_KP_Decimal: case XK_KP_Delete: return 110;
        case XK_KP_Divide: return 111;
        case XK_Num_Lock: return 144;
        case XK_Scroll_Lock: return 145;
        // Punctuation is matched by the character the key types unshifted, so the result follows
        // the active keyboard layout.
        case XK_semicolon: return 186;
        case XK_equal: return 187;
        case XK_comma: return 188;
        case XK_minus: return 189;
        case XK_period: return 190;
        case XK_slash: return 191;
        case XK_grave: return 192;
        case XK_bracketleft: return 219;
        case XK_backslash: return 220;
        case XK_bracketright: return 221;
        case XK_apostrophe: return 222;
        case XK_less: return 226;
        default: return 0;
    }
}

}  // namespace kesh::x11
