// The parts of a captioned window's frame along one row of the screen.
#include "support/frame_parts.h"

namespace testing_support {

std::vector<FramePart> FramePartsAlong(HWND hwnd, int y) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    std::vector<FramePart> parts;
    int start = r.left;
    for (int x = r.left; x <= r.right; ++x) {
        int hit = x < r.right
                      ? static_cast<int>(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)))
                      : -1;
        if (!parts.empty() && parts.back().hit == hit) continue;
        if (!parts.empty()) parts.back().x = (start + x - 1) / 2;
        if (hit == -1) break;
        parts.push_back({hit, x});
        start = x;
    }
    return parts;
}

}  // namespace testing_support
