#include "kesh/platform/x11/x_keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <cstdint>

namespace kesh::x11 {

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252 (0 where undefined).
constexpr char32_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int from_code_point(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i) {
        if (cp1252_high[i] != 0 && cp1252_high[i] == cp) return 0x80 + i;
    }
    // Undefined bytes of the code page stand for themselves.
    if (cp >= 0x80 && cp <= 0x9F && cp1252_high[cp - 0x80] == 0) return static_cast<int>(cp);
    return -1;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

int keysym_to_virtual_key(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int>('0' + (keysym - XK_0));
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<int>(112 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<int>(96 + (keysym - XK_KP_0));
    switch (keysym) {
        case XK_BackSpace: return 8;
        case XK_Tab: case XK_ISO_Left_Tab: return 9;
        case XK_Clear: case XK_KP_Begin: return 12;
        case XK_Return: case XK_KP_Enter: return 13;
        case XK_Shift_L: case XK_Shift_R: return 16;
        case XK_Control_L: case XK_Control_R: return 17;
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

std::string utf8_to_windows_1252(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    auto bad = [&] {
        if (replacement != 0) out += replacement;
    };
    while (i < utf8.size()) {
        auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        int extra = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            bad();
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (!ok) {
            bad();
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        int byte = from_code_point(cp);
        if (byte < 0) {
            bad();
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string windows_1252_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F && cp1252_high[b - 0x80] != 0) {
            append_utf8(out, cp1252_high[b - 0x80]);
        } else {
            append_utf8(out, b);
        }
    }
    return out;
}

}  // namespace kesh::x11
