#pragma once
// X11 keyboard helpers: KeySyms to Windows virtual-key codes.

#include <string>

namespace kesh::x11 {

// The Windows virtual-key code of an unshifted KeySym (XLookupKeysym(ev, 0));
// 0 when the key has none.
int keysym_to_virtual_key(unsigned long keysym);

// The Windows-1252 text a KeySym types, for a window without an input
// method: Latin-1 and Unicode KeySyms and the euro sign become their byte, a
// character the code page lacks becomes "?" (as a pasted one does), and a
// KeySym that types nothing (function, modifier and dead keys) gives "".
std::string keysym_to_cp1252(unsigned long keysym);

}  // namespace kesh::x11
