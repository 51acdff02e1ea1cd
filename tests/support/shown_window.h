// What the display shows of a window, read back as a picture, with counts of colours per area.
#pragma once

#include <vector>

#include "host/win32.h"

namespace testing_support {

struct ShownWindow {
    HWND window = 0;
    RECT origin{};  // the window's rectangle on the screen, which the picture starts at
    std::vector<COLORREF> pixels;
    int w = 0, h = 0;

    // Reads the picture again; false when the display gave none.
    bool Read() {
        GetWindowRect(window, &origin);
        pixels.assign(
            static_cast<size_t>(origin.right - origin.left) * (origin.bottom - origin.top), 0);
        return host::WindowPixelsOnDisplay(window, pixels.data(), static_cast<int>(pixels.size()),
                                           &w, &h) &&
               static_cast<size_t>(w) * h <= pixels.size();
    }
    // How many pixels of `screen` (screen coordinates) have the colour, or, with `other`, any
    // colour but it.
    int Count(const RECT& screen, COLORREF colour, bool other = false) const {
        int n = 0;
        for (int y = screen.top - origin.top; y < screen.bottom - origin.top; ++y)
            for (int x = screen.left - origin.left; x < screen.right - origin.left; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h)
                    n += (pixels[static_cast<size_t>(y) * w + x] == colour) != other;
        return n;
    }
};

}  // namespace testing_support
