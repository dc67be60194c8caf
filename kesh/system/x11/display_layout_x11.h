#pragma once
// How one display is split into screens side by side, from its mode.

#include "kesh/system/system_tools.h"

namespace kesh::x11 {

// The number of screens (1 to 4) a display of this size is taken to span:
// the first n of 1, 2, 3, 4 for which width / (n * height) lies in
// [1.25, 4/3] or [1.5625, 16/9] (ends included); 1 when none fits.
int screens_spanned(int width, int height);

// The layout of one display: its kind (0 one screen, 1 two, 2 three, 4 four) and as many equal screens as it spans,
// each carrying the monitor rectangle.
display_layout make_display_layout(const display_mode& mode, int monitor_width, int monitor_height,
                                   int monitor_left, int monitor_top);

}  // namespace kesh::x11
