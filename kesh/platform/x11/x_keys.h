#pragma once
// X11 keyboard and text helpers: KeySyms to Windows virtual-key codes and the
// conversions between UTF-8 (the X11 side) and Windows-1252 (the program's side).

#include <string>
#include <string_view>

namespace kesh::x11 {

// The Windows virtual-key code of an unshifted KeySym (XLookupKeysym(ev, 0));
// 0 when the key has none.
int keysym_to_virtual_key(unsigned long keysym);

// UTF-8 to Windows-1252; characters that code page lacks become `replacement`
// (0 drops them). Malformed sequences are treated the same way.
std::string utf8_to_windows_1252(std::string_view utf8, char replacement = '?');

// Windows-1252 to UTF-8 (the five bytes the code page leaves undefined map to
// the C1 control points of the same value).
std::string windows_1252_to_utf8(std::string_view text);

}  // namespace kesh::x11
