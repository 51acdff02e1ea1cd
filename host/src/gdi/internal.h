// What the drawing sources share: the table of drawing objects, device contexts, the surface a
// DC draws on, and fonts as pango sees them.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/gdi.h"
#include "user/internal.h"

namespace host::gdi {

enum class Kind { Brush, Pen, Font, Bitmap, Icon };

// Pixels of a bitmap (0x00RRGGBB) or an icon (0xAARRGGBB, not premultiplied), row by row.
struct Image {
    std::mutex lock;
    int w = 0, h = 0;
    int bitsPerPixel = 24;
    std::vector<uint32_t> pixels;
};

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
    COLORREF text = 0;
    COLORREF back = 0xFFFFFF;
    int bkMode = OPAQUE;
    POINT pos{0, 0};
    POINT brushOrigin{0, 0};  // kept for SetBrushOrgEx; solid brushes look the same anywhere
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
