#pragma once
// X11 keyboard helpers: KeySyms to Windows virtual-key codes.

#include <string>

namespace kesh::x11 {

// The Windows virtual-key code of an unshifted KeySym (XLookupKeysym(ev, 0));
// 0 when the key has none.
int keysym_to_virtual_key(unsigned long keysym);

}  // namespace kesh::x11
