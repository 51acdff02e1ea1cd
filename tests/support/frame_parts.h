// The parts of a captioned window's frame along one row of the screen, as the window's own
// WM_NCHITTEST names them: how tests find a caption's buttons to click them.
#pragma once

#include <vector>

#include "host/win32.h"

namespace testing_support {

struct FramePart {
    int hit;  // the hit-test code
    int x;    // the part's middle on the screen
};

// Left to right across the window's rectangle at screen row y.
std::vector<FramePart> FramePartsAlong(HWND hwnd, int y);

}  // namespace testing_support
