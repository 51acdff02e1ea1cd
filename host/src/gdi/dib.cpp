// Device-independent bitmaps: reading their headers and rows, and drawing one that lies in the
// caller's memory (SetDIBitsToDevice, StretchDIBits).
#include <cstdint>
#include <cstdio>

#include "gdi/internal.h"

namespace host::gdi {

bool ReadDibLayout(const uint8_t* info, size_t size, bool icon, DibLayout& out) {
    if (info == nullptr || size < 12) return false;
    const uint32_t header = Le32(info);
    int64_t width, height;
    int bits;
    uint32_t compression = BI_RGB, used = 0;
    size_t entrySize = 4, masksSize = 0;
    uint32_t masks[3] = {0, 0, 0};
    if (header == 12) {
        width = Le16(info + 4);
        height = static_cast<int16_t>(Le16(info + 6));
        bits = Le16(info + 10);
        entrySize = 3;
    } else if (header >= 40 && header <= 124 && size >= header) {
        // BITMAPINFOHEADER or one of its longer successors, whose additions are not needed here.
        width = static_cast<int32_t>(Le32(info + 4));
        height = static_cast<int32_t>(Le32(info + 8));
        bits = Le16(info + 14);
        compression = Le32(info + 16);
        used = Le32(info + 32);
    } else {
        return false;
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (icon) height /= 2;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const bool bitfields = compression == BI_BITFIELDS;
    if (compression != BI_RGB && !(bitfields && (bits == 16 || bits == 32))) return false;
    if (bitfields) {
        // The three masks end the longer headers; after the 40-byte one they follow it.
        if (header == 40) masksSize = 12;
        if (size < 52) return false;
        for (int i = 0; i < 3; ++i) masks[i] = Le32(info + 40 + 4 * i);
    }
    // The colour table has the used count's entries, else a full palette below 16 bits; a
    // deeper bitmap may carry one too (for palette devices), which its pixels do not name.
    const size_t full = bits <= 8 ? size_t{1} << bits : 0;
    size_t entries = used != 0 ? used : full;
    if (bits <= 8 && entries > full) entries = full;
    if (entries > 256) return false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.topDown = topDown;
    out.bits = bits;
    out.bitfields = bitfields;
    std::copy(masks, masks + 3, out.masks);
    out.colourTable = info + header + masksSize;
    out.colours = bits <= 8 ? entries : 0;
    out.entrySize = entrySize;
    out.headerSize = header + masksSize + entries * entrySize;
    out.stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    return out.headerSize <= size;
}

uint32_t DibLayout::Pixel(const uint8_t* row, int x) const {
    auto colour = [&](size_t index) -> uint32_t {
        if (index >= colours) return 0;
        const uint8_t* e = colourTable + index * entrySize;
        return (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
    };
    if (bitfields) {
        const uint32_t v = bits == 16 ? Le16(row + x * 2) : Le32(row + x * 4);
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            const uint32_t mask = masks[i];
            if (mask == 0) continue;
            const int shift = __builtin_ctz(mask);
            const uint64_t top = mask >> shift;
            out |= static_cast<uint32_t>(uint64_t{(v & mask) >> shift} * 255 / top) << (16 - 8 * i);
        }
        return out;
    }
    switch (bits) {
        case 1:
            return colour((row[x / 8] >> (7 - x % 8)) & 1);
        case 4:
            return colour((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
        case 8:
            return colour(row[x]);
        case 16: {
            uint16_t v = Le16(row + x * 2);  // 5-5-5
            uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            return ((r * 255 / 31) << 16) | ((g * 255 / 31) << 8) | (b * 255 / 31);
        }
        case 24:
            return (uint32_t{row[x * 3 + 2]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) | row[x * 3];
        default:
            return Le32(row + x * 4);
    }
}

std::vector<uint32_t> DibPixels(const DibLayout& dib, const uint8_t* rows) {
    std::vector<uint32_t> pixels(static_cast<size_t>(dib.width) * dib.height);
    for (int row = 0; row < dib.height; ++row) {
        const uint8_t* line = rows + dib.stride * row;
        int y = dib.topDown ? row : dib.height - 1 - row;
        uint32_t* dst = pixels.data() + static_cast<size_t>(y) * dib.width;
        for (int x = 0; x < dib.width; ++x) dst[x] = dib.Pixel(line, x);
    }
    return pixels;
}

namespace {

// The layout of a caller's bitmap for drawing; false (with the last error) when it cannot be
// drawn. The caller vouches for the memory behind the header, as with the platform's call.
bool DrawableDib(const char* call, const BITMAPINFO* info, UINT usage, DibLayout& dib) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (usage != DIB_RGB_COLORS) {
        fprintf(stderr,
                "host: %s: palette-index colour tables are not drawn (DIB_RGB_COLORS only)\n",
                call);
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!ReadDibLayout(reinterpret_cast<const uint8_t*>(info), SIZE_MAX, false, dib)) {
        fprintf(stderr,
                "host: %s: only uncompressed bitmaps of 1, 4, 8, 16, 24 or 32 bits are drawn\n",
                call);
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Pixels of the caller's rows: rowCount rows from firstRow, rows counted from the first in
// memory. (column, row) are in that count too; what lies outside is left out.
struct DibRows {
    const DibLayout& dib;
    const uint8_t* bits;
    int64_t firstRow, rowCount;

    uint32_t operator()(int64_t column, int64_t row) const {
        if (column < 0 || column >= dib.width || row < 0 || row >= dib.height || row < firstRow ||
            row >= firstRow + rowCount)
            return kLeaveOut;
        const uint8_t* line = bits + static_cast<size_t>(row - firstRow) * dib.stride;
        return dib.Pixel(line, static_cast<int>(column)) & 0xFFFFFF;
    }
};

}  // namespace
}  // namespace host::gdi

using namespace host::gdi;

HOSTAPI int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                              UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info,
                              UINT usage) {
    DibLayout dib;
    if (!DrawableDib("SetDIBitsToDevice", info, usage, dib)) return 0;
    if (bits == nullptr || w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DibRows rows{dib, static_cast<const uint8_t*>(bits), startScan, lines};
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    // The source rectangle starts at ySrc counted from the first row in memory, which is the
    // bottom row of a bottom-up bitmap: there the destination's top row is the rectangle's
    // last row.
    auto source = [&](int column, int row) {
        int64_t memoryRow = dib.topDown ? int64_t{ySrc} + row : int64_t{ySrc} + height - 1 - row;
        return rows(int64_t{xSrc} + column, memoryRow);
    };
    if (!PutPixels(hdc, xDest, yDest, width, height, width, height, source)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<int>(lines);
}

HOSTAPI int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                          int ySrc, int srcWidth, int srcHeight, const void* bits,
                          const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (rop != SRCCOPY) {
        fprintf(stderr,
                "host: StretchDIBits: raster operation 0x%08X is not drawn (SRCCOPY only)\n", rop);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DibLayout dib;
    if (!DrawableDib("StretchDIBits", info, usage, dib)) return 0;
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) {
        if (destWidth < 0 || destHeight < 0 || srcWidth < 0 || srcHeight < 0)
            fprintf(stderr, "host: StretchDIBits: mirrored copies are not drawn\n");
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (bits == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DibRows rows{dib, static_cast<const uint8_t*>(bits), 0, dib.height};
    auto source = [&](int column, int row) {
        int64_t memoryRow = dib.topDown ? int64_t{ySrc} + row : int64_t{ySrc} + srcHeight - 1 - row;
        return rows(int64_t{xSrc} + column, memoryRow);
    };
    if (!PutPixels(hdc, xDest, yDest, destWidth, destHeight, srcWidth, srcHeight, source)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return srcHeight;
}

HOSTAPI int SetStretchBltMode(HDC hdc, int mode) {
    auto dc = FindDC(hdc);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->stretchMode;
    dc->stretchMode = mode;
    return old;
}
