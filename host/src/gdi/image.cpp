// LoadImage of bitmaps from BMP files and resources, kept as DIB sections, and the colour
// table of a DIB section. A file is somebody else's bytes: every size it states is checked
// against what it holds before anything is read or allocated by it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gdi/internal.h"
#include "host/files.h"
#include "util/codepage.h"

namespace host::gdi {

std::shared_ptr<Image> MakeDibSection(const uint8_t* info, size_t infoSize, const uint8_t* rows,
                                      size_t rowsSize) {
    DibLayout dib;
    if (!ReadDibLayout(info, infoSize, false, dib)) return nullptr;
    const uint32_t headerSize = Le32(info);
    // A colour table longer than the pixels can name is a damaged header here.
    if (headerSize >= 40 && dib.bits <= 8 && Le32(info + 32) > (1u << dib.bits)) return nullptr;
    if (dib.stride * static_cast<size_t>(dib.height) > rowsSize) return nullptr;

    auto section = std::make_shared<DibSection>();
    BITMAPINFOHEADER& h = section->header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = dib.width;
    h.biHeight = dib.topDown ? -dib.height : dib.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(dib.bits);
    h.biCompression = dib.bitfields ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = static_cast<DWORD>(dib.stride * dib.height);
    if (headerSize >= 40) {
        h.biXPelsPerMeter = static_cast<LONG>(Le32(info + 24));
        h.biYPelsPerMeter = static_cast<LONG>(Le32(info + 28));
    }
    h.biClrUsed = static_cast<DWORD>(dib.colours);
    if (dib.bitfields) {
        std::copy_n(dib.masks, 3, section->masks);
    } else if (dib.bits == 16) {
        const DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
        std::copy_n(masks, 3, section->masks);
    } else if (dib.bits == 32) {
        const DWORD masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        std::copy_n(masks, 3, section->masks);
    }
    for (size_t i = 0; i < dib.colours; ++i) {
        const uint8_t* e = dib.colourTable + i * dib.entrySize;
        section->colours.push_back(RGBQUAD{e[0], e[1], e[2], 0});
    }
    section->stride = dib.stride;
    section->bits.assign(rows, rows + dib.stride * dib.height);

    auto image = std::make_shared<Image>();
    image->w = dib.width;
    image->h = dib.height;
    image->bitsPerPixel = dib.bits;
    image->pixels = DibPixels(dib, section->bits.data());
    for (auto& p : image->pixels) p &= 0xFFFFFF;
    image->section = std::move(section);
    return image;
}

namespace {

// Files above this size are not taken for pictures (a 4096 x 4096 true-colour bitmap is 64 MB).
constexpr DWORD kLargestFile = 256u << 20;

// The whole of a device file; false with the last error set.
bool ReadWholeFile(LPCWSTR path, std::vector<uint8_t>& out) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kLargestFile;
    if (ok) {
        out.resize(size);
        DWORD read = 0;
        ok = size == 0 || (ReadFile(file, out.data(), size, &read, nullptr) && read == size);
    }
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok) SetLastError(error != 0 ? error : ERROR_INVALID_DATA);
    return ok;
}

// A BMP file: the 14-byte file header ("BM", size, offset of the rows), then a packed bitmap.
std::shared_ptr<Image> ImageOfFile(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
    const size_t offset = Le32(bytes.data() + 10);
    const uint8_t* info = bytes.data() + 14;
    // The rows start where the file header says, after the header and colour table.
    if (offset < 14 + 12 || offset > bytes.size()) return nullptr;
    return MakeDibSection(info, offset - 14, bytes.data() + offset, bytes.size() - offset);
}

// A bitmap resource: a packed bitmap whose rows follow its colour table.
std::shared_ptr<Image> ImageOfResource(const std::vector<uint8_t>& bytes) {
    DibLayout dib;
    if (!ReadDibLayout(bytes.data(), bytes.size(), false, dib)) return nullptr;
    return MakeDibSection(bytes.data(), dib.headerSize, bytes.data() + dib.headerSize,
                          bytes.size() - dib.headerSize);
}

HANDLE LoadBitmapImage(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT flags) {
    std::shared_ptr<Image> image;
    if (flags & LR_LOADFROMFILE) {
        std::vector<uint8_t> bytes;
        if (IS_INTRESOURCE(name)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (!ReadWholeFile(name, bytes)) return 0;
        image = ImageOfFile(bytes);
    } else {
        auto bytes = ResourceBytes(module, name, MAKEINTRESOURCEW(2));
        if (bytes.empty()) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        image = ImageOfResource(bytes);
    }
    if (!image) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    if ((cx != 0 && cx != image->w) || (cy != 0 && cy != image->h)) {
        fprintf(stderr, "host: LoadImage: bitmaps are made at their own size only (%dx%d)\n",
                image->w, image->h);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!(flags & LR_CREATEDIBSECTION)) image->section.reset();
    // A bitmap from a resource is named after it, as LoadBitmap names its bitmaps.
    if (!(flags & LR_LOADFROMFILE))
        image->resource = IS_INTRESOURCE(name)
                              ? AnsiToWide(std::to_string(reinterpret_cast<ULONG_PTR>(name)))
                              : std::u16string(name);
    GdiObject o;
    o.kind = Kind::Bitmap;
    o.image = std::move(image);
    return AddObject(std::move(o));
}

}  // namespace
}  // namespace host::gdi

using namespace host::gdi;

HOSTAPI HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    switch (type) {
        case IMAGE_BITMAP:
            return LoadBitmapImage(module, name, cx, cy, flags);
        case IMAGE_ICON:
        case IMAGE_CURSOR:
            if (flags & LR_LOADFROMFILE) {
                fprintf(stderr, "host: LoadImage: icons and cursors come from resources only\n");
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            return type == IMAGE_ICON ? LoadIconW(module, name) : LoadCursorW(module, name);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

HOSTAPI HANDLE LoadImageA(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    return LoadImageW(module, host::WideArg::NameOrAtom(name), type, cx, cy, flags);
}

HOSTAPI UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* out) {
    auto dc = FindDC(hdc);
    if (!dc || !dc->memory || out == nullptr) return 0;
    auto object = FindObject(dc->bitmap);
    if (!object || !object->image || !object->image->section) return 0;
    const auto& colours = object->image->section->colours;
    if (start >= colours.size()) return 0;
    UINT n = static_cast<UINT>(std::min<size_t>(count, colours.size() - start));
    std::copy_n(colours.begin() + start, n, out);
    return n;
}
