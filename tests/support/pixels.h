// Counting the pixels of a picture that a test drew, or had drawn, and reads back.
#pragma once

#include "host/win32.h"

namespace testing_support {

// How many pixels of `area` on `dc` have a colour for which `pred` holds.
template <typename Pred>
int CountPixels(HDC dc, const RECT& area, Pred pred) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += pred(GetPixel(dc, x, y)) ? 1 : 0;
    return n;
}

}  // namespace testing_support
