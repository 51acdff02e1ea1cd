// DrawDib over StretchDIBits: a handle is a number in a set of open ones; drawing turns the
// rectangles into StretchDIBits's terms (own extents, the source y from the first row in
// memory).
#include <mutex>
#include <unordered_set>

#include "gdi/internal.h"
#include "host/vfw.h"

namespace {

struct OpenHandles {
    std::mutex lock;
    std::unordered_set<HDRAWDIB> open;
    HDRAWDIB next = 1;
};

OpenHandles& Handles() {
    static auto* handles = new OpenHandles;
    return *handles;
}

bool IsOpen(HDRAWDIB hdd) {
    std::lock_guard<std::mutex> guard(Handles().lock);
    return Handles().open.count(hdd) != 0;
}

}  // namespace

HOSTAPI HDRAWDIB DrawDibOpen(void) {
    std::lock_guard<std::mutex> guard(Handles().lock);
    HDRAWDIB h = Handles().next++;
    Handles().open.insert(h);
    return h;
}

HOSTAPI BOOL DrawDibClose(HDRAWDIB hdd) {
    std::lock_guard<std::mutex> guard(Handles().lock);
    return Handles().open.erase(hdd) != 0 ? TRUE : FALSE;
}

HOSTAPI BOOL DrawDibDraw(HDRAWDIB hdd, HDC hdc, int xDst, int yDst, int dxDst, int dyDst,
                         LPBITMAPINFOHEADER lpbi, LPVOID lpBits, int xSrc, int ySrc, int dxSrc,
                         int dySrc, UINT flags) {
    host::gdi::DibLayout dib;
    if (!IsOpen(hdd) || lpbi == nullptr ||
        !host::gdi::ReadDibLayout(reinterpret_cast<const uint8_t*>(lpbi), SIZE_MAX, false, dib)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dxSrc == -1) dxSrc = dib.width;
    if (dySrc == -1) dySrc = dib.height;
    if (dxDst == -1) dxDst = dxSrc;
    if (dyDst == -1) dyDst = dySrc;
    if (flags & DDF_DONTDRAW) return TRUE;
    const void* bits =
        lpBits != nullptr ? lpBits : reinterpret_cast<const uint8_t*>(lpbi) + dib.headerSize;
    // StretchDIBits counts the source y from the first row in memory: the bottom one of a
    // bottom-up picture.
    const int64_t memoryY = dib.topDown ? ySrc : int64_t{dib.height} - ySrc - dySrc;
    if (memoryY < INT32_MIN || memoryY > INT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return StretchDIBits(hdc, xDst, yDst, dxDst, dyDst, xSrc, static_cast<int>(memoryY), dxSrc,
                         dySrc, bits, reinterpret_cast<const BITMAPINFO*>(lpbi), DIB_RGB_COLORS,
                         SRCCOPY) != 0
               ? TRUE
               : FALSE;
}
