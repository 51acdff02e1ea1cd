// The picture of a bitmap file held in memory: loading checks that everything drawing reads
// lies within the bytes that were loaded.
#include "dialer/app/dialogs/DibImage.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kFileHeaderSize = 14;
constexpr DWORD kInfoHeaderSize = 40;
constexpr DWORD kCoreHeaderSize = 12;
constexpr WORD kBitmapFileType = 0x4D42;  // "BM"

// What drawing needs to know of a packed bitmap.
struct DibShape {
    LONG width = 0;
    LONG height = 0;
    WORD bits = 0;
    DWORD headerSize = 0;
    DWORD colours = 0;    // entries of the colour table
    DWORD entrySize = 0;  // 4 after an information header, 3 after a core header
};

// The colour table's entries: the used count when it is not 0, else a full table below 16 bits.
DWORD TableEntries(WORD bits, DWORD used) {
    if (used != 0) return used;
    switch (bits) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

DWORD Le32(const BYTE* p) {
    return p[0] | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16) | (DWORD{p[3]} << 24);
}

// Reads the header of a packed bitmap of `size` bytes; false unless its header, colour table and
// rows all lie within them and the picture is of a kind drawing knows.
bool ReadShape(const BYTE* packed, DWORD size, DibShape& shape) {
    if (size < 4) return false;
    shape.headerSize = Le32(packed);
    DWORD used = 0;
    if (shape.headerSize == kInfoHeaderSize && size >= kInfoHeaderSize) {
        BITMAPINFOHEADER header;
        std::memcpy(&header, packed, sizeof header);
        if (header.biCompression != BI_RGB || header.biPlanes != 1) return false;
        shape.width = header.biWidth;
        shape.height = header.biHeight;
        shape.bits = header.biBitCount;
        shape.entrySize = sizeof(RGBQUAD);
        used = header.biClrUsed;
        if (shape.bits != 1 && shape.bits != 4 && shape.bits != 8 && shape.bits != 16 &&
            shape.bits != 24 && shape.bits != 32)
            return false;
    } else if (shape.headerSize == kCoreHeaderSize && size >= kCoreHeaderSize) {
        BITMAPCOREHEADER header;
        std::memcpy(&header, packed, sizeof header);
        if (header.bcPlanes != 1) return false;
        shape.width = header.bcWidth;
        shape.height = header.bcHeight;
        shape.bits = header.bcBitCount;
        shape.entrySize = sizeof(RGBTRIPLE);
        if (shape.bits != 1 && shape.bits != 4 && shape.bits != 8 && shape.bits != 24) return false;
    } else {
        return false;
    }
    if (shape.width <= 0 || shape.height <= 0) return false;
    shape.colours = TableEntries(shape.bits, used);
    // An indexed picture names at most its depth's colours; a deeper one may carry a table for
    // palette devices, of at most 256.
    const DWORD most = shape.bits <= 8 ? DWORD{1} << shape.bits : 256;
    if (shape.colours > most) return false;
    const uint64_t stride = (static_cast<uint64_t>(shape.width) * shape.bits + 31) / 32 * 4;
    const uint64_t needed = uint64_t{shape.headerSize} + uint64_t{shape.colours} * shape.entrySize +
                            stride * static_cast<uint64_t>(shape.height);
    return needed <= size;
}

}  // namespace

CDibImage::~CDibImage() {
    Release();
}

int CDibImage::Load(UINT resource, HINSTANCE library) {
    Release();
    HRSRC found = FindResource(library, MAKEINTRESOURCE(resource), _T("RBMP"));
    if (found == 0) return 0;
    HGLOBAL loaded = LoadResource(library, found);
    const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    if (bytes == nullptr) return 0;
    return LoadBytes(bytes, SizeofResource(library, found));
}

int CDibImage::LoadBytes(const BYTE* bytes, DWORD size) {
    Release();
    if (bytes == nullptr || size <= kFileHeaderSize - 1 || bytes[0] != (kBitmapFileType & 0xFF) ||
        bytes[1] != (kBitmapFileType >> 8))
        return 0;
    DibShape shape;
    if (!ReadShape(bytes + kFileHeaderSize, size - kFileHeaderSize, shape)) return 0;
    // The block has the resource's whole size; what lies behind the bitmap stays zero.
    m_hImage = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (m_hImage == 0) return 0;
    void* image = GlobalLock(m_hImage);
    std::memcpy(image, bytes + kFileHeaderSize, size - kFileHeaderSize);
    GlobalUnlock(m_hImage);
    m_nWidth = shape.width;
    m_nHeight = shape.height;
    return 1;
}

int CDibImage::Draw(HDC dc, const RECT& destination, const RECT& source) {
    if (m_hImage == 0) {
        HBRUSH background = CreateSolidBrush(GetBkColor(dc));
        FillRect(dc, &destination, background);
        DeleteObject(background);
        return 0;
    }
    const auto* packed = static_cast<const BYTE*>(GlobalLock(m_hImage));
    DibShape shape;
    ReadShape(packed, static_cast<DWORD>(GlobalSize(m_hImage)), shape);
    const BYTE* table = packed + shape.headerSize;
    const BYTE* rows = table + shape.colours * shape.entrySize;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(packed);

    HPALETTE palette = 0;
    HPALETTE previous = 0;
    if (shape.colours > 0) {
        std::vector<BYTE> memory(sizeof(LOGPALETTE) + shape.colours * sizeof(PALETTEENTRY));
        auto* logical = reinterpret_cast<LOGPALETTE*>(memory.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = static_cast<WORD>(shape.colours);
        for (DWORD i = 0; i < shape.colours; ++i) {
            const BYTE* entry = table + i * shape.entrySize;  // blue, green, red
            logical->palPalEntry[i] = PALETTEENTRY{entry[2], entry[1], entry[0], 0};
        }
        palette = CreatePalette(logical);
        if (palette != 0) {
            previous = SelectPalette(dc, palette, FALSE);
            RealizePalette(dc);
        }
    }

    SetStretchBltMode(dc, COLORONCOLOR);
    const int destWidth = destination.right - destination.left;
    const int destHeight = destination.bottom - destination.top;
    const int sourceWidth = source.right - source.left;
    const int sourceHeight = source.bottom - source.top;
    int drawn;
    if (destWidth == sourceWidth && destHeight == sourceHeight) {
        drawn = SetDIBitsToDevice(dc, destination.left, destination.top, destWidth, destHeight,
                                  source.left, m_nHeight - source.bottom, 0, m_nHeight, rows, info,
                                  DIB_RGB_COLORS);
    } else {
        drawn = StretchDIBits(dc, destination.left, destination.top, destWidth, destHeight,
                              source.left, source.top, sourceWidth, sourceHeight, rows, info,
                              DIB_RGB_COLORS, SRCCOPY);
    }

    if (palette != 0) {
        if (previous != 0) SelectPalette(dc, previous, FALSE);
        DeleteObject(palette);
    }
    GlobalUnlock(m_hImage);
    return drawn != 0 ? 1 : 0;
}

void CDibImage::Release() {
    if (m_hImage != 0) GlobalFree(m_hImage);
    m_hImage = 0;
    m_nWidth = 0;
    m_nHeight = 0;
}
