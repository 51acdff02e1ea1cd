// What the drawing sources share: the table of drawing objects, device contexts, the surface a
// DC draws on, and fonts as pango sees them.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/gdi.h"
#include "user/window_table.h"

namespace host::gdi {

enum class Kind { Brush, Pen, Font, Bitmap, Icon, Palette, Cursor };

// The device-independent bitmap behind a DIB section, as it was read: a 40-byte header (a
// core header made into one), its masks, its colour table and its rows.
struct DibSection {
    BITMAPINFOHEADER header{};
    DWORD masks[3] = {0, 0, 0};
    std::vector<RGBQUAD> colours;
    std::vector<uint8_t> bits;
    size_t stride = 0;
};

// Pixels of a bitmap (0x00RRGGBB) or an icon (0xAARRGGBB, not premultiplied), row by row.
struct Image {
    std::mutex lock;
    int w = 0, h = 0;
    int bitsPerPixel = 24;
    std::vector<uint32_t> pixels;
    // The resource it was loaded from: its number in decimal or its name; empty for an image
    // made otherwise. Set before the handle is handed out, never changed.
    std::u16string resource;
    // Set for a DIB section before the handle is handed out; its rows never move.
    std::shared_ptr<const DibSection> section;
    // A cursor's hot spot.
    POINT hotSpot{0, 0};
};

// A cursor of a module's resources (types 12 and 1); 0 with the last error when it has none.
HCURSOR LoadCursorResource(HINSTANCE module, LPCWSTR name);

// The resource a bitmap or icon was loaded from (see Image::resource); empty for anything else.
std::u16string ResourceNameOf(HGDIOBJ h);

struct FontSpec {
    LONG height = 0;
    LONG weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    std::u16string face;
};

struct GdiObject {
    Kind kind = Kind::Brush;
    COLORREF color = 0;
    bool null = false;
    int width = 1;
    bool stock = false;
    FontSpec font;
    std::shared_ptr<Image> image;
    std::shared_ptr<const std::vector<PALETTEENTRY>> palette;
    WORD systemCursor = 0;  // a cursor copied from a system cursor (image null)
};

struct DC {
    HWND hwnd = 0;
    std::shared_ptr<host::win::Window> window;  // null for another process's window
    DWORD remotePid = 0;
    bool memory = false;  // CreateCompatibleDC: draws into `bitmap`
    bool screen = false;  // GetDC(NULL): measures, draws nowhere
    HBITMAP bitmap = 0;
    HBRUSH brush = 0;
    HPEN pen = 0;
    HFONT font = 0;
    HPALETTE palette = 0;
    COLORREF text = 0;
    COLORREF back = 0xFFFFFF;
    int bkMode = OPAQUE;
    POINT pos{0, 0};
    POINT brushOrigin{0, 0};         // kept for SetBrushOrgEx; solid brushes look the same anywhere
    int stretchMode = BLACKONWHITE;  // kept for SetStretchBltMode; every mode takes the nearest
};

std::optional<GdiObject> FindObject(HGDIOBJ h);
HGDIOBJ AddObject(GdiObject object);
std::shared_ptr<DC> FindDC(HDC hdc);
HDC AddDC(std::shared_ptr<DC> dc);
void InitDC(DC& dc);

// The pixels a DC draws on, locked while this lives: a window's picture (resized to the
// window) or the selected bitmap. Empty (pixels null) for a DC that has nothing to draw on.
class Surface {
public:
    explicit Surface(const DC& dc);
    uint32_t* pixels = nullptr;
    int w = 0, h = 0;

private:
    std::unique_lock<std::mutex> guard_;
    std::shared_ptr<host::win::Window> window_;
    std::shared_ptr<Image> image_;
};

// Runs a drawing with cairo on the DC's surface; false when it has none.
template <class F>
bool Draw(HDC hdc, F&& draw) {
    auto dc = FindDC(hdc);
    if (!dc) return false;
    Surface s(*dc);
    if (s.pixels == nullptr) return false;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(s.pixels), CAIRO_FORMAT_RGB24, s.w, s.h, s.w * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    draw(*dc, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return true;
}

// Little-endian numbers of resources and bitmaps.
inline uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A DIB section of the packed bitmap at info (header, masks and colour table in infoSize bytes)
// whose rows lie at rows (rowsSize bytes); null when it is not one LoadImage takes.
std::shared_ptr<Image> MakeDibSection(const uint8_t* info, size_t infoSize, const uint8_t* rows,
                                      size_t rowsSize);

// The layout of a device-independent bitmap as its header gives it (BI_RGB of 1, 4, 8, 16, 24
// or 32 bits, BI_BITFIELDS of 16 or 32; see host/gdi.h).
struct DibLayout {
    int width = 0, height = 0;  // the height without its sign
    bool topDown = false;
    int bits = 0;
    bool bitfields = false;
    uint32_t masks[3] = {0, 0, 0};  // red, green, blue of BI_BITFIELDS
    const uint8_t* colourTable = nullptr;
    size_t colours = 0;     // entries that pixels can name
    size_t entrySize = 4;   // 3 after a core header
    size_t headerSize = 0;  // header and colour table: where the rows of a packed bitmap begin
    size_t stride = 0;      // bytes of a row, padded to 4

    // Pixel x of a row as 0x00RRGGBB; 32-bit BI_RGB pixels keep their high byte.
    uint32_t Pixel(const uint8_t* row, int x) const;
};
// Reads the header at info, of which size bytes can be read (the header and its colour table
// must fit). An icon's header gives twice its height: its colour rows, then its mask. False
// when it is not a bitmap of this kind or is larger than 16384 pixels either way.
bool ReadDibLayout(const uint8_t* info, size_t size, bool icon, DibLayout& out);

// The pixels of rows laid out as dib says (all of its rows there), top row first, each as
// DibLayout::Pixel gives it.
std::vector<uint32_t> DibPixels(const DibLayout& dib, const uint8_t* rows);

// The bytes of a module's resource; empty when it has none of that name and type.
std::vector<uint8_t> ResourceBytes(HINSTANCE module, LPCWSTR name, LPCWSTR type);

// What a source gives for a pixel that a copy leaves out (outside the bitmap, the rows given,
// or of the transparent colour).
constexpr uint32_t kLeaveOut = 0xFF000000u;
// Copies an sw x sh source onto the DC at dx, dy, stretched to dw x dh by the nearest pixel:
// source(column, row) gives the pixel (0x00RRGGBB, or kLeaveOut). False when the DC has no
// surface or a size is not positive.
template <class Source>
bool PutPixels(HDC hdc, int dx, int dy, int dw, int dh, int sw, int sh, Source&& source) {
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
    auto dc = FindDC(hdc);
    if (!dc) return false;
    Surface s(*dc);
    if (s.pixels == nullptr) return false;
    // Only the part of the destination that lies on the surface.
    const int64_t top = std::max<int64_t>(0, -int64_t{dy});
    const int64_t bottom = std::min<int64_t>(dh, int64_t{s.h} - dy);
    const int64_t left = std::max<int64_t>(0, -int64_t{dx});
    const int64_t right = std::min<int64_t>(dw, int64_t{s.w} - dx);
    for (int64_t j = top; j < bottom; ++j) {
        int row = static_cast<int>(j * sh / dh);
        uint32_t* line = s.pixels + static_cast<size_t>(dy + j) * s.w;
        for (int64_t i = left; i < right; ++i) {
            uint32_t p = source(static_cast<int>(i * sw / dw), row);
            if (p != kLeaveOut) line[dx + i] = p;
        }
    }
    return true;
}

// Draws 0xAARRGGBB pixels (not premultiplied) over the DC's surface at x, y: opaque ones
// replace, transparent ones leave, the rest blend. False when the DC has no surface.
bool BlendImage(HDC hdc, int x, int y, const std::vector<uint32_t>& pixels, int w, int h);

// A pango layout of the text in the font (0: the dialog font).
PangoLayout* MakeLayout(cairo_t* cr, const std::string& utf8, HFONT font);
// Runs f with a cairo context on a 1 x 1 surface, for measuring.
template <class F>
void Measure(F&& f) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(s);
    f(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

}  // namespace host::gdi
