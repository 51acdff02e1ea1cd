// Bitmaps and icons from a module's resources, blits between device contexts, and the PNG of a
// window as the display shows it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gdi/internal.h"
#include "user/display.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::gdi {
namespace {

// A device-independent bitmap as resources hold it: header, colour table and rows in one
// block. An icon image has twice its height and an AND mask after its colour rows; its pixels
// get alpha (transparent where the mask is set, or from 32-bit pixels).
bool ParseDib(const uint8_t* data, size_t size, bool icon, Image& out) {
    DibLayout dib;
    if (!ReadDibLayout(data, size, icon, dib)) return false;
    const int width = dib.width, height = dib.height;
    // The mask has one bit per pixel and its rows are padded to 32 bits, so a width of 32 takes 4
    // bytes and a width of 33 takes 8.
    size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    // Header, colour rows and mask must all lie within the data. This is checked before DibPixels
    // runs, which gets a pointer but no size.
    size_t need = dib.headerSize + dib.stride * height + (icon ? maskStride * height : 0);
    if (need > size) return false;
    out.w = width;
    out.h = height;
    out.bitsPerPixel = dib.bits;
    out.pixels = DibPixels(dib, data + dib.headerSize);
    // Many 32-bit icons leave the alpha byte at zero throughout. Taken literally they would be
    // invisible, so alpha counts only if some pixel has it; otherwise the mask decides.
    const bool anyAlpha = std::any_of(out.pixels.begin(), out.pixels.end(),
                                      [](uint32_t p) { return (p >> 24) != 0; });
    if (!icon) {
        // A plain bitmap carries no alpha. The spare byte is cleared so that later comparisons see
        // colour alone.
        for (auto& p : out.pixels) p &= 0xFFFFFF;
        return true;
    }
    const uint8_t* mask = data + dib.headerSize + dib.stride * height;
    for (int row = 0; row < height; ++row) {
        // The mask's rows run in the same order as the colour rows, while out.pixels starts at the
        // top. In a bottom-up image 32 high, row 0 belongs to y 31.
        int y = dib.topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            uint32_t& p = out.pixels[static_cast<size_t>(y) * width + x];
            if (dib.bits == 32 && anyAlpha) continue;
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of the row's second byte.
            bool transparent = (mask[maskStride * row + x / 8] >> (7 - x % 8)) & 1;
            p = (p & 0xFFFFFF) | (transparent ? 0 : 0xFF000000u);
        }
    }
    return true;
}

// A bitmap or icon object of a DIB; 0 with ERROR_INVALID_DATA when it cannot be read.
HGDIOBJ AddImage(const std::vector<uint8_t>& bytes, Kind kind) {
    // A cursor is parsed as an icon, with mask and alpha. The caller has to take off its hot spot
    // first, because the header must be at the start of the bytes.
    auto image = std::make_shared<Image>();
    if (bytes.empty() ||
        !ParseDib(bytes.data(), bytes.size(), kind == Kind::Icon || kind == Kind::Cursor, *image)) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    GdiObject o;
    o.kind = kind;
    o.image = std::move(image);
    return AddObject(std::move(o));
}

// Names the image of a handle just made after the resource it came from.
HGDIOBJ Named(HGDIOBJ h, LPCWSTR name) {
    // Passes a failed load straight through with its last error, so the loaders can wrap AddImage
    // without a test of their own.
    if (h == 0) return 0;
    auto object = FindObject(h);
    if (!object || !object->image) return h;
    // A resource identified by number is stored as its decimal digits: number 101 becomes "101".
    object->image->resource =
        IS_INTRESOURCE(name) ? host::Utf8ToWide(std::to_string(reinterpret_cast<ULONG_PTR>(name)))
                             : std::u16string(name);
    return h;
}

// The kind must match exactly: a cursor asked for as an icon gives null, although both hold the
// same sort of image.
std::shared_ptr<Image> ImageOf(HGDIOBJ h, Kind kind) {
    auto object = FindObject(h);
    if (!object || object->kind != kind) return nullptr;
    return object->image;
}

// A copy of a rectangle of the DC's surface (pixels outside it are black).
bool ReadSource(HDC hdc, int x, int y, int w, int h, std::vector<uint32_t>& out) {
    auto dc = FindDC(hdc);
    if (!dc || w <= 0 || h <= 0) return false;
    Surface s(*dc);
    if (s.pixels == nullptr) return false;
    // Starts all black, and the loops then copy only what lies on the surface. The result
    // therefore has w * h pixels even for a rectangle partly or wholly outside.
    out.assign(static_cast<size_t>(w) * h, 0);
    for (int j = 0; j < h; ++j) {
        int sy = y + j;
        if (sy < 0 || sy >= s.h) continue;
        for (int i = 0; i < w; ++i) {
            int sx = x + i;
            if (sx >= 0 && sx < s.w)
                out[static_cast<size_t>(j) * w + i] =
                    s.pixels[static_cast<size_t>(sy) * s.w + sx] & 0xFFFFFF;
        }
    }
    return true;
}

// Stretches a source rectangle onto the destination, nearest pixel, skipping the key colour.
BOOL Stretch(HDC dst, int dx, int dy, int dw, int dh, HDC src, int sx, int sy, int sw, int sh,
             bool keyed, COLORREF key) {
    // The source is copied out before anything is drawn, so a blit within one device context
    // cannot read pixels it has just overwritten.
    std::vector<uint32_t> source;
    if (dw <= 0 || dh <= 0 || !ReadSource(src, sx, sy, sw, sh, source)) return FALSE;
    // A COLORREF has red in its low byte, the surface has it in the third. RGB(255, 0, 128) is
    // 0x8000FF as a key and 0xFF0080 as a pixel; compared directly, only colours with equal red
    // and blue would match.
    uint32_t keyPixel =
        (uint32_t{GetRValue(key)} << 16) | (uint32_t{GetGValue(key)} << 8) | GetBValue(key);
    return PutPixels(dst, dx, dy, dw, dh, sw, sh, [&](int column, int row) {
        uint32_t p = source[static_cast<size_t>(row) * sw + column];
        return keyed && p == keyPixel ? kLeaveOut : p;
    });
}

}  // namespace
}  // namespace host::gdi

using namespace host::gdi;

HOSTAPI HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
    auto bytes = ResourceBytes(module, name, MAKEINTRESOURCEW(2));
    // A resource that is not there gives this error; one that is there but cannot be read gets
    // ERROR_INVALID_DATA from AddImage.
    if (bytes.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    return Named(AddImage(bytes, Kind::Bitmap), name);
}

HOSTAPI HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) {
    return LoadBitmapW(module, host::WideArg::NameOrAtom(name));
}

namespace host::gdi {
namespace {

// The image a group directory (a 6-byte head, then 14-byte entries ending with the image's
// resource number) names for drawing at 32 x 32: that size first, then the largest smaller,
// then the smallest larger. An icon's entry starts with its width in a byte (0 for 256), a
// cursor's with it in a word. 0 when the group has no entry.
WORD ChooseImage(const std::vector<uint8_t>& group, bool cursor) {
    if (group.size() < 6) return 0;
    // The count in the head is limited to the entries really present: a head claiming 5 in a group
    // of 48 bytes gives (48 - 6) / 14 = 3.
    size_t count = std::min<size_t>(Le16(group.data() + 4), (group.size() - 6) / 14);
    // The lowest rank wins. Sizes below 32 rank from 69 to 100 and larger ones above 1000, so any
    // smaller image beats any larger one. Of 16, 24 and 48 the ranks are 84, 76 and 1048, and 24
    // is taken.
    auto rank = [](int size) { return size == 32 ? 0 : size < 32 ? 100 - size : 1000 + size; };
    int best = -1, bestRank = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = group.data() + 6 + i * 14;
        int size = cursor ? Le16(entry) : entry[0] == 0 ? 256 : entry[0];
        // Only a strictly better rank replaces the choice, so among entries of equal width the
        // first one stays.
        if (best < 0 || rank(size) < bestRank) {
            best = static_cast<int>(i);
            bestRank = rank(size);
        }
    }
    return best < 0 ? 0 : Le16(group.data() + 6 + best * 14 + 12);
}

}  // namespace

// Takes two lookups: the name leads to a group, the group to the number of one image, and that
// number to the bytes.
HCURSOR LoadCursorResource(HINSTANCE module, LPCWSTR name) {
    WORD id = ChooseImage(ResourceBytes(module, name, MAKEINTRESOURCEW(12)), true);
    if (id == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // The image: its hot spot's x and y, then an icon's bitmap.
    auto bytes = ResourceBytes(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(1));
    if (bytes.size() < 4) {
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    // The four bytes of the hot spot are left out, so that the bitmap header comes first, as
    // AddImage needs it.
    std::vector<uint8_t> dib(bytes.begin() + 4, bytes.end());
    HGDIOBJ h = AddImage(dib, Kind::Cursor);
    if (h == 0) return 0;
    auto object = FindObject(h);
    // The hot spot is stored on the image object itself, so it can be set only after AddImage has
    // made one.
    object->image->hotSpot = POINT{Le16(bytes.data()), Le16(bytes.data() + 2)};
    return Named(h, name);
}

}  // namespace host::gdi

// Goes from group to image as LoadCursorResource does, but an icon's image has no hot spot in
// front, so its bytes go to AddImage as they are.
HOSTAPI HICON LoadIconW(HINSTANCE module, LPCWSTR name) {
    WORD id = ChooseImage(ResourceBytes(module, name, MAKEINTRESOURCEW(14)), false);
    if (id == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    auto bytes = ResourceBytes(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
    if (bytes.size() >= 8 && memcmp(bytes.data(), "\x89PNG", 4) == 0) {
        fprintf(stderr, "host: LoadIcon: PNG icon images are not drawn yet (icon %u)\n", id);
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    return Named(AddImage(bytes, Kind::Icon), name);
}

HOSTAPI HICON LoadIconA(HINSTANCE module, LPCSTR name) {
    return LoadIconW(module, host::WideArg::NameOrAtom(name));
}

HOSTAPI BOOL DestroyIcon(HICON icon) {
    // Accepts icons only; a cursor's handle gives FALSE and is not deleted.
    if (!ImageOf(icon, Kind::Icon)) return FALSE;
    return DeleteObject(icon);
}

namespace host::gdi {

// Returns a copy, so the result does not depend on the module staying loaded. A missing resource,
// one that cannot be locked and one of zero bytes all give an empty vector, which callers treat as
// failure.
std::vector<uint8_t> ResourceBytes(HINSTANCE module, LPCWSTR name, LPCWSTR type) {
    HRSRC r = FindResourceW(module, name, type);
    if (r == 0) return {};
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
    if (data == nullptr) return {};
    return std::vector<uint8_t>(data, data + SizeofResource(module, r));
}

std::u16string ResourceNameOf(HGDIOBJ h) {
    auto object = FindObject(h);
    // Cursors are given a name too, but this answers for bitmaps and icons only.
    if (!object || !object->image || (object->kind != Kind::Bitmap && object->kind != Kind::Icon))
        return u"";
    return object->image->resource;
}

// Draws ARGB pixels over the surface, clipped to it. pixels must hold w * h entries. Their colours
// are not multiplied by alpha beforehand, so the mixing below does that.
bool BlendImage(HDC hdc, int x, int y, const std::vector<uint32_t>& pixels, int w, int h) {
    auto dc = FindDC(hdc);
    if (!dc) return false;
    Surface s(*dc);
    if (s.pixels == nullptr) return false;
    for (int j = 0; j < h; ++j) {
        if (y + j < 0 || y + j >= s.h) continue;
        for (int i = 0; i < w; ++i) {
            if (x + i < 0 || x + i >= s.w) continue;
            uint32_t p = pixels[static_cast<size_t>(j) * w + i];
            uint32_t a = p >> 24;
            uint32_t& d = s.pixels[static_cast<size_t>(y + j) * s.w + x + i];
            if (a == 255) {
                d = p & 0xFFFFFF;
            } else if (a != 0) {
                auto mix = [&](int shift) {
                    uint32_t over = (p >> shift) & 0xFF, under = (d >> shift) & 0xFF;
                    // Each channel is a weighted mean: 200 at alpha 128 over 100 gives (200 * 128
                    // + 100 * 127) / 255 = 150. The sum is at most 255 * 255, so no channel spills
                    // into the next.
                    return ((over * a + under * (255 - a)) / 255) << shift;
                };
                d = mix(16) | mix(8) | mix(0);
            }
        }
    }
    return true;
}

}  // namespace host::gdi

HOSTAPI BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    // A cursor is drawn like an icon, its top left corner at x, y.
    auto image = ImageOf(icon, Kind::Icon);
    if (!image) image = ImageOf(icon, Kind::Cursor);
    if (!image) return FALSE;
    std::vector<uint32_t> pixels;
    int w, h;
    {
        // The image is copied under its lock and drawn after the lock is released, so the lock is
        // not held while the surface is in use.
        std::lock_guard<std::mutex> guard(image->lock);
        pixels = image->pixels;
        w = image->w;
        h = image->h;
    }
    return BlendImage(hdc, x, y, pixels, w, h) ? TRUE : FALSE;
}

namespace {

// What GetObjectW and GetObjectA share: all but the face name of a font, which face() writes.
template <class LogFont>
int GetObjectAs(HGDIOBJ h, int c, LPVOID out, void (*face)(const std::u16string&, LogFont&)) {
    auto object = FindObject(h);
    if (!object) return 0;
    if (object->kind == Kind::Bitmap && object->image) {
        const auto& section = object->image->section;
        // A DIB section reports the larger DIBSECTION when asked for the size or given room for
        // it, and falls back to a BITMAP for a smaller buffer. A buffer too small even for that
        // gets 0 and stays untouched.
        const int size = section && (out == nullptr || c >= static_cast<int>(sizeof(DIBSECTION)))
                             ? static_cast<int>(sizeof(DIBSECTION))
                             : static_cast<int>(sizeof(BITMAP));
        if (out == nullptr) return size;
        if (c < size) return 0;
        // The BITMAP is the first member of DIBSECTION, so one memcpy of the chosen size serves
        // both answers.
        DIBSECTION ds{};
        BITMAP& bm = ds.dsBm;
        {
            std::lock_guard<std::mutex> guard(object->image->lock);
            bm.bmWidth = object->image->w;
            bm.bmHeight = object->image->h;
            bm.bmBitsPixel = static_cast<WORD>(object->image->bitsPerPixel);
        }
        bm.bmPlanes = 1;
        // Rows of an ordinary bitmap are padded to 16 bits: 5 pixels of 24 bits are 120 bits,
        // which makes 16 bytes.
        bm.bmWidthBytes = ((bm.bmWidth * bm.bmBitsPixel + 15) / 16) * 2;
        if (section) {
            // The rows of a DIB section are padded to 4 bytes.
            bm.bmWidthBytes = static_cast<LONG>(section->stride);
            // Points into the section's own storage, not to a copy, so it is good only as long as
            // the bitmap exists.
            bm.bmBits = const_cast<uint8_t*>(section->bits.data());
            ds.dsBmih = section->header;
            std::copy_n(section->masks, 3, ds.dsBitfields);
        }
        memcpy(out, &ds, size);
        return size;
    }
    if (object->kind == Kind::Font) {
        if (out == nullptr) return sizeof(LogFont);
        if (c < static_cast<int>(sizeof(LogFont))) return 0;
        // Zeroed first: face() copies at most LF_FACESIZE - 1 characters and writes no terminator,
        // so the zero left behind them ends the name.
        LogFont lf{};
        lf.lfHeight = object->font.height;
        lf.lfWeight = object->font.weight;
        lf.lfItalic = object->font.italic;
        lf.lfUnderline = object->font.underline;
        face(object->font.face, lf);
        memcpy(out, &lf, sizeof lf);
        return sizeof lf;
    }
    if (object->kind == Kind::Palette) {
        if (out == nullptr) return sizeof(WORD);
        if (c < static_cast<int>(sizeof(WORD))) return 0;
        // A palette object without a list of its own reports 20 entries.
        WORD entries = static_cast<WORD>(object->palette ? object->palette->size() : 20);
        memcpy(out, &entries, sizeof entries);
        return sizeof entries;
    }
    return 0;
}

}  // namespace

HOSTAPI int GetObjectW(HGDIOBJ h, int c, LPVOID out) {
    return GetObjectAs<LOGFONTW>(h, c, out, [](const std::u16string& face, LOGFONTW& lf) {
        std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
    });
}

HOSTAPI int GetObjectA(HGDIOBJ h, int c, LPVOID out) {
    return GetObjectAs<LOGFONTA>(h, c, out, [](const std::u16string& face, LOGFONTA& lf) {
        // Converted before it is cut, so the limit counts bytes of the narrow name.
        std::string narrow = host::WideToAnsi(face);
        std::copy_n(narrow.begin(), std::min<size_t>(narrow.size(), LF_FACESIZE - 1),
                    lf.lfFaceName);
    });
}

HOSTAPI BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    if (rop != SRCCOPY) {
        fprintf(stderr, "host: BitBlt: raster operation 0x%08X is not drawn (SRCCOPY only)\n", rop);
        return FALSE;
    }
    // A stretch with equal sizes on both sides and no key colour.
    return Stretch(dst, x, y, w, h, src, sx, sy, w, h, false, 0);
}

HOSTAPI BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw,
                        int sh, DWORD rop) {
    if (rop != SRCCOPY) {
        fprintf(stderr, "host: StretchBlt: raster operation 0x%08X is not drawn (SRCCOPY only)\n",
                rop);
        return FALSE;
    }
    return Stretch(dst, x, y, w, h, src, sx, sy, sw, sh, false, 0);
}

HOSTAPI BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw,
                            int sh, UINT key) {
    return Stretch(dst, x, y, w, h, src, sx, sy, sw, sh, true, key);
}

HOSTAPI BOOL TransparentImage(HDC dst, int x, int y, int w, int h, HANDLE src, int sx, int sy,
                              int sw, int sh, COLORREF key) {
    // The handheld's call takes a bitmap as its source too.
    if (!FindDC(src) && ImageOf(src, Kind::Bitmap)) {
        // Device contexts are the only source Stretch can read, so the bitmap is selected into a
        // temporary one, which is deleted after the blit whether or not that worked.
        HDC memory = CreateCompatibleDC(dst);
        SelectObject(memory, src);
        BOOL ok = TransparentBlt(dst, x, y, w, h, memory, sx, sy, sw, sh, key);
        DeleteDC(memory);
        return ok;
    }
    return TransparentBlt(dst, x, y, w, h, src, sx, sy, sw, sh, key);
}

namespace host {

bool SaveWindowPng(HWND hwnd, const char* path, int* width, int* height, int* colours) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (path == nullptr || !host::win::CaptureXWindow(hwnd, pixels, w, h)) return false;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    if (colours != nullptr) {
        // Sorting brings equal colours together so that unique can count them. It has to be done
        // on a copy, because the pixels are still needed in place for the picture.
        std::vector<uint32_t> distinct = pixels;
        std::sort(distinct.begin(), distinct.end());
        *colours =
            static_cast<int>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
    }
    // cairo draws on this memory without copying it, so pixels must stay alive and unmoved until
    // the surface is destroyed. RGB24 takes four bytes a pixel and ignores the top one, hence the
    // row length of w * 4.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_RGB24, w, h, w * 4);
    bool ok = cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

bool WindowPixelsOnDisplay(HWND hwnd, COLORREF* out, int max, int* width, int* height) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!host::win::CaptureXWindow(hwnd, pixels, w, h)) return false;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    // A negative max is raised to 0 first, since the cast would turn it into a huge count.
    const size_t n = std::min(pixels.size(), static_cast<size_t>(std::max(max, 0)));
    // With out null nothing is copied and the call just reports the size. Red and blue change
    // places on the way: the pixel 0xFF8000 becomes the COLORREF 0x0080FF.
    for (size_t i = 0; out != nullptr && i < n; ++i)
        out[i] = RGB((pixels[i] >> 16) & 0xFF, (pixels[i] >> 8) & 0xFF, pixels[i] & 0xFF);
    return true;
}

}  // namespace host
