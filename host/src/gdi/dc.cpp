// Stands in for gdi32: drawing into a window's picture with cairo and pango.
//
// Device contexts over a window's picture, drawn with cairo and pango.
//
// Every drawing call locks the window's picture, wraps it in a cairo image surface for the
// call, and draws; releasing the DC (or EndPaint) copies the picture to the X window. Lines and
// fills are drawn without antialiasing so that pixels land where the 1-pixel rules of the
// platform put them.

#include <atomic>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "gdi/internal.h"
#include "kernel/dispatch.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/window_table.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::gdi {
namespace {

// A stock handle is this base plus the stock index, so GetStockObject and InitDC work it out
// without a search. Handles from nextObject start at 0x00100000 and count up, well below this
// range.
constexpr uint32_t kStockBase = 0x00F00000;

// One lock guards both tables and both counters. Objects and DCs live in separate maps, so an
// object handle and a DC handle may have the same number without clashing. The counters only move
// forward, so the handle of a deleted object is not handed out again soon after.
struct Gdi {
    std::mutex lock;
    std::unordered_map<uint32_t, GdiObject> objects;
    std::unordered_map<HDC, std::shared_ptr<DC>> dcs;
    uint32_t nextObject = 0x00100000;
    uint32_t nextDc = 0x00200000;
};

// The static is built once, on first use, and C++ makes other threads wait for it, so the stock
// objects are in place before a handle can be looked up and the setup takes no lock. The table is
// allocated and not freed, so it remains usable while other statics are destroyed at exit.
Gdi& G() {
    static Gdi* gdi = [] {
        auto* g = new Gdi;
        auto stock = [&](int index, Kind kind, COLORREF color, bool null) {
            GdiObject o;
            o.kind = kind;
            o.color = color;
            o.null = null;
            o.stock = true;
            g->objects[kStockBase + index] = o;
        };
        stock(WHITE_BRUSH, Kind::Brush, RGB(255, 255, 255), false);
        stock(LTGRAY_BRUSH, Kind::Brush, RGB(192, 192, 192), false);
        stock(GRAY_BRUSH, Kind::Brush, RGB(128, 128, 128), false);
        stock(DKGRAY_BRUSH, Kind::Brush, RGB(64, 64, 64), false);
        stock(BLACK_BRUSH, Kind::Brush, RGB(0, 0, 0), false);
        stock(NULL_BRUSH, Kind::Brush, 0, true);
        stock(WHITE_PEN, Kind::Pen, RGB(255, 255, 255), false);
        stock(BLACK_PEN, Kind::Pen, RGB(0, 0, 0), false);
        stock(NULL_PEN, Kind::Pen, 0, true);
        stock(SYSTEM_FONT, Kind::Font, 0, false);
        stock(DEFAULT_GUI_FONT, Kind::Font, 0, false);
        stock(DEFAULT_PALETTE, Kind::Palette, 0, false);
        return g;
    }();
    return *gdi;
}

}  // namespace

// Gives a copy, so the caller can go on using the object after the lock is released, even if
// another thread deletes the handle. A palette's entries sit behind a shared pointer, so the copy
// stays cheap and keeps them alive.
std::optional<GdiObject> FindObject(HGDIOBJ h) {
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().objects.find(h);
    if (it == G().objects.end()) return std::nullopt;
    return it->second;
}

HGDIOBJ AddObject(GdiObject object) {
    std::lock_guard<std::mutex> guard(G().lock);
    HGDIOBJ h = G().nextObject++;
    G().objects[h] = std::move(object);
    return h;
}

// The shared pointer keeps the DC alive for the caller even if ReleaseDC or DeleteDC takes it out
// of the table in the meantime. An unknown handle gives null, which callers must check.
std::shared_ptr<DC> FindDC(HDC hdc) {
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().dcs.find(hdc);
    return it == G().dcs.end() ? nullptr : it->second;
}

HDC AddDC(std::shared_ptr<DC> dc) {
    std::lock_guard<std::mutex> guard(G().lock);
    HDC h = G().nextDc++;
    G().dcs[h] = std::move(dc);
    return h;
}

// A DC holds handles, not objects. These are all stock handles, which DeleteObject leaves in the
// table, so a fresh DC has a brush, pen, font and palette that can be found.
void InitDC(DC& dc) {
    dc.brush = kStockBase + WHITE_BRUSH;
    dc.pen = kStockBase + BLACK_PEN;
    dc.font = kStockBase + SYSTEM_FONT;
    dc.palette = kStockBase + DEFAULT_PALETTE;
}

namespace {

// Makes the picture match the window's size (width x height), keeping what overlaps. Picture
// lock held.
void FitPicture(host::win::Window& w, int width, int height) {
    // A side of zero becomes 1, so the picture has at least one pixel and a row length above zero.
    int pw = std::max(width, 1), ph = std::max(height, 1);
    if (w.pw == pw && w.ph == ph) return;
    // New area starts white. Rows are copied one at a time because the row length changes with the
    // width: going from 100x50 to 120x40 copies 40 rows of 100 pixels, leaves 20 white pixels at
    // the right of each and drops the last 10 rows.
    std::vector<uint32_t> pixels(static_cast<size_t>(pw) * ph, 0x00FFFFFF);
    for (int y = 0; y < std::min(ph, w.ph); ++y)
        memcpy(pixels.data() + static_cast<size_t>(y) * pw,
               w.pixels.data() + static_cast<size_t>(y) * w.pw,
               static_cast<size_t>(std::min(pw, w.pw)) * 4);
    w.pixels.swap(pixels);
    w.pw = pw;
    w.ph = ph;
}

}  // namespace

// Finds the pixels behind a DC and holds their lock in guard_ for as long as the Surface lives, so
// keep a Surface short-lived. A DC with neither a window nor a selected bitmap gets no pixels
// here, so callers check for null before touching them.
Surface::Surface(const DC& dc) {
    if (dc.window) {
        window_ = dc.window;
        // The size is the window table's to guard (the display's thread changes it): read it
        // before taking the picture's lock.
        RECT size{};
        GetClientRect(window_->hwnd, &size);
        guard_ = std::unique_lock<std::mutex>(window_->pictureLock);
        // A client rectangle starts at 0,0, so right and bottom are its width and height. The
        // picture catches up with a resized window here, at the next drawing. The pointer and size
        // below must be read afterwards, because fitting may swap in a new buffer.
        FitPicture(*window_, size.right, size.bottom);
        pixels = window_->pixels.data();
        w = window_->pw;
        h = window_->ph;
    } else if (dc.memory && dc.bitmap != 0) {
        // The DC keeps only the bitmap's handle, so it is looked up on every use; a bitmap deleted
        // while still selected gives no pixels.
        auto bitmap = FindObject(dc.bitmap);
        if (!bitmap || !bitmap->image) return;
        image_ = bitmap->image;
        guard_ = std::unique_lock<std::mutex>(image_->lock);
        if (image_->pixels.empty()) return;
        pixels = image_->pixels.data();
        w = image_->w;
        h = image_->h;
    }
}

}  // namespace host::gdi

namespace {

using host::gdi::DC;
using host::gdi::FindDC;
using host::gdi::G;
using host::gdi::GdiObject;
using host::gdi::Kind;
using host::gdi::kStockBase;
using host::win::Window;

// System colour brushes have no entry in the object table: the handle itself carries the colour
// index. BrushColor and SelectObject therefore test this range before they search the table.
constexpr uint32_t kSysBrushBase = 0x00F10000;

// A fixed colour scheme. An index not listed gets the light grey of the default case, so a lookup
// does not fail.
COLORREF SysColor(int index) {
    switch (index) {
        case COLOR_BACKGROUND:
            return RGB(0, 128, 128);
        case COLOR_ACTIVECAPTION:
            return RGB(0, 0, 128);
        case COLOR_WINDOW:
        case COLOR_HIGHLIGHTTEXT:
            return RGB(255, 255, 255);
        case COLOR_HIGHLIGHT:
            return RGB(0, 0, 128);
        case COLOR_INFOBK:
            return RGB(255, 255, 225);
        case COLOR_WINDOWFRAME:
        case COLOR_WINDOWTEXT:
        case COLOR_MENUTEXT:
        case COLOR_INFOTEXT:
        case COLOR_BTNTEXT:
        case COLOR_3DDKSHADOW:
            return RGB(0, 0, 0);
        case COLOR_BTNSHADOW:
        case COLOR_GRAYTEXT:
            return RGB(128, 128, 128);
        case COLOR_BTNHIGHLIGHT:
            return RGB(255, 255, 255);
        default:
            return RGB(192, 192, 192);  // faces of buttons, dialogs and statics
    }
}

// A brush's colour; false for the null brush or an unknown handle. Class backgrounds may be
// a system colour index plus one.
bool BrushColor(HBRUSH brush, COLORREF& color) {
    // A class background is the index plus one, so that index 0 differs from no brush. Brush 6
    // gives index 5, COLOR_WINDOW, which is white.
    if (brush >= 1 && brush <= 31) {
        color = SysColor(static_cast<int>(brush) - 1);
        return true;
    }
    // These handles come from GetSysColorBrush and hold the index as it is, without the plus one
    // of the class backgrounds.
    if (brush >= kSysBrushBase && brush < kSysBrushBase + 64) {
        color = SysColor(static_cast<int>(brush - kSysBrushBase));
        return true;
    }
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().objects.find(brush);
    if (it == G().objects.end() || it->second.kind != Kind::Brush || it->second.null) return false;
    color = it->second.color;
    return true;
}

// False means there is nothing to stroke, and color and width are then left unset, so callers must
// test the result before using them. A width of 0 or less counts as 1: a pen made with width 0
// still draws a one-pixel line.
bool PenOf(HPEN pen, COLORREF& color, int& width) {
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().objects.find(pen);
    if (it == G().objects.end() || it->second.null) return false;
    color = it->second.color;
    width = std::max(it->second.width, 1);
    return true;
}

// Cairo takes each channel as a fraction from 0 to 1: RGB(0, 128, 128) becomes 0, 0.502, 0.502.
void SetSource(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The picture's lock is held for the whole copy, so the buffer can't be swapped or drawn into
// halfway through. Don't call this while a Surface on the same window is alive, since that already
// holds the lock.
void Blit(const std::shared_ptr<Window>& w) {
    std::lock_guard<std::mutex> guard(w->pictureLock);
    if (!w->pixels.empty()) host::win::BlitToX(w->hwnd, w->pixels.data(), w->pw, w->ph);
}

// Carriage returns go, and line feeds stay to break the lines. With prefix set, a single ampersand
// is dropped and a double one becomes one: "&File" gives "File" and "R&&D" gives "R&D".
std::string VisibleText(std::u16string_view text, bool prefix) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\r') continue;
        if (prefix && c == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                ++i;
            else
                continue;
        }
        out.push_back(c);
    }
    return host::WideToUtf8(out);
}

// Smoothing is switched on because glyphs need it, unlike lines and fills. In OPAQUE mode the
// background box is filled first, since the text would otherwise be painted over. x and y are the
// top left corner of the layout, not its baseline.
void ShowText(DC& dc, cairo_t* cr, PangoLayout* layout, double x, double y) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    if (dc.bkMode == OPAQUE) {
        int tw, th;
        pango_layout_get_pixel_size(layout, &tw, &th);
        SetSource(cr, dc.back);
        cairo_rectangle(cr, x, y, tw, th);
        cairo_fill(cr);
    }
    SetSource(cr, dc.text);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

// Returns the height of the laid-out text, or 0 on failure. Measuring and drawing share one
// lambda, so a rectangle computed with DT_CALCRECT agrees with what a later call draws using the
// same font and flags.
int DrawTextImpl(HDC hdc, std::u16string_view text, LPRECT rc, UINT format) {
    if (rc == nullptr) return 0;
    int height = 0;
    auto known = FindDC(hdc);
    // An unknown DC leaves font 0, so DT_CALCRECT still measures; without that flag the call
    // depends on Draw accepting the DC.
    HFONT font = known ? known->font : 0;
    // Measuring needs no window: a small surface of its own serves.
    auto measureAndDraw = [&](DC* dc, cairo_t* cr) {
        PangoLayout* layout =
            host::gdi::MakeLayout(cr, VisibleText(text, !(format & DT_NOPREFIX)), font);
        int width = rc->right - rc->left;
        // Text laid out within the rectangle's width: wrapped between words, or cut short
        // with an ellipsis at its end. Pango then places it by the alignment.
        const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
        // Wrapping wins when both are asked for, and DT_SINGLELINE turns wrapping off, which lets
        // the ellipsis apply again. A rectangle without width is treated as unboxed, so measuring
        // with an empty rectangle gives the text's natural size.
        const bool ellipsis = (format & DT_END_ELLIPSIS) && !wrap;
        const bool boxed = (wrap || ellipsis) && width > 0;
        // Pango counts in units of 1/1024 pixel, so 100 pixels are passed as 102400.
        if (boxed) pango_layout_set_width(layout, width * PANGO_SCALE);
        if (boxed && wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        if (boxed && ellipsis) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        if (format & DT_CENTER) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        if (format & DT_RIGHT) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
        int tw, th;
        pango_layout_get_pixel_size(layout, &tw, &th);
        height = th;
        if (format & DT_CALCRECT) {
            // Only right and bottom change; the top left corner stays. With left 10, width 100 and
            // text 140 wide, right becomes 150 unboxed but at most 110 when boxed.
            rc->right = rc->left + (boxed ? std::min(tw, width) : tw);
            rc->bottom = rc->top + th;
        } else if (dc != nullptr) {
            double x = rc->left, y = rc->top;
            // Without a set width Pango has no box to align within, so the whole block is shifted
            // here. With left 10, right 110 and text 40 wide, centring gives x = 10 + 30 = 40 and
            // DT_RIGHT gives 70. Boxed text starts at the left edge and Pango does the shifting.
            if (!boxed) {
                if (format & DT_CENTER) x = rc->left + (width - tw) / 2.0;
                if (format & DT_RIGHT) x = rc->right - tw;
            }
            // Vertical placement applies to single-line text only; otherwise the text starts at
            // the top. With top 0, bottom 21 and text 16 high, y is 5 / 2 = 2.
            if ((format & DT_VCENTER) && (format & DT_SINGLELINE))
                y = rc->top + (rc->bottom - rc->top - th) / 2;
            if ((format & DT_BOTTOM) && (format & DT_SINGLELINE)) y = rc->bottom - th;
            // Centring can give half a pixel, as in 20.5; the cast drops the fraction so the text
            // starts on a whole pixel.
            ShowText(*dc, cr, layout, static_cast<int>(x), y);
        }
        g_object_unref(layout);
    };
    if (format & DT_CALCRECT) {
        host::gdi::Measure([&](cairo_t* cr) { measureAndDraw(nullptr, cr); });
        return height;
    }
    if (!host::gdi::Draw(hdc, [&](DC& dc, cairo_t* cr) { measureAndDraw(&dc, cr); })) return 0;
    return height;
}

}  // namespace

// Makes one of three kinds of DC: the screen for handle 0, a window of this process with its
// picture, or a window of another process known only by its process id. The later calls tell them
// apart by the screen flag and by whether window is set.
HOSTAPI HDC GetDC(HWND hwnd) {
    auto dc = std::make_shared<DC>();
    host::gdi::InitDC(*dc);
    dc->hwnd = hwnd;
    if (hwnd == 0) {
        dc->screen = true;
        return host::gdi::AddDC(dc);
    }
    dc->window = host::win::LocalWindow(hwnd);
    if (!dc->window) {
        // Another process's window: its pixels can be read.
        DWORD pid = 0;
        // No process owns the handle, so there is no such window and no DC is made.
        if (GetWindowThreadProcessId(hwnd, &pid) == 0) return 0;
        dc->remotePid = pid;
    }
    return host::gdi::AddDC(dc);
}

// The DC leaves the table under the table's lock, but the copy to X runs after that lock is
// released, so other threads' GDI calls don't wait for it. A second release of the same handle
// finds nothing and returns 0. A DC without a window has nothing to copy.
HOSTAPI int ReleaseDC(HWND, HDC hdc) {
    std::shared_ptr<DC> dc;
    {
        std::lock_guard<std::mutex> guard(G().lock);
        auto it = G().dcs.find(hdc);
        if (it == G().dcs.end()) return 0;
        dc = it->second;
        G().dcs.erase(it);
    }
    if (dc->window) Blit(dc->window);
    return 1;
}

HOSTAPI HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    auto w = host::win::LocalWindow(hwnd);
    if (!w || ps == nullptr) return 0;
    bool erase;
    RECT update{};
    GetClientRect(hwnd, &update);  // the whole window unless less is invalid
    {
        std::lock_guard<std::mutex> guard(host::DispatchLock());
        // The erase flag and update rectangle are read before Validate below, which settles the
        // invalid state they belong to. A window painted with nothing invalid is erased too, and
        // keeps the whole client area as its rectangle.
        erase = w->erase || !w->invalid;
        if (w->invalid) update = w->update;
    }
    host::win::Validate(w);
    memset(ps, 0, sizeof *ps);
    ps->hdc = GetDC(hwnd);
    ps->rcPaint = update;
    ps->fErase = TRUE;
    // The window procedure runs with the dispatch lock already released, so it can make calls that
    // need that lock. It is given the new DC to fill the background, and a nonzero answer means it
    // has done so.
    if (erase && host::win::CallProc(w, WM_ERASEBKGND, ps->hdc, 0) != 0) ps->fErase = FALSE;
    return ps->hdc;
}

// The release is what brings the painting to the X window, so a BeginPaint without its EndPaint
// leaves the drawing in the picture only.
HOSTAPI BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (ps == nullptr) return FALSE;
    return ReleaseDC(hwnd, ps->hdc) != 0;
}

HOSTAPI BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    auto w = host::win::LocalWindow(hwnd);
    if (!w) return FALSE;
    host::win::Invalidate(w, rect, erase != FALSE);
    return TRUE;
}

HOSTAPI BOOL ValidateRect(HWND hwnd, const RECT*) {
    auto w = host::win::LocalWindow(hwnd);
    if (!w) return FALSE;
    host::win::Validate(w);
    return TRUE;
}

// An index that was not set up in G() gives 0, not a handle that would fail later.
HOSTAPI HGDIOBJ GetStockObject(int i) {
    uint32_t h = kStockBase + static_cast<uint32_t>(i);
    std::lock_guard<std::mutex> guard(G().lock);
    return G().objects.count(h) ? h : 0;
}

// The kind is not set here, so this relies on Brush being the default kind in GdiObject;
// BrushColor refuses other kinds. The mask drops the top byte, where a COLORREF can carry palette
// flags: 0x020000FF is stored as 0x0000FF, plain red.
HOSTAPI HBRUSH CreateSolidBrush(COLORREF color) {
    GdiObject o;
    o.color = color & 0xFFFFFF;
    std::lock_guard<std::mutex> guard(G().lock);
    HBRUSH h = G().nextObject++;
    G().objects[h] = o;
    return h;
}

HOSTAPI HPEN CreatePen(int style, int width, COLORREF color) {
    GdiObject o;
    o.kind = Kind::Pen;
    o.color = color & 0xFFFFFF;
    // The width is stored as given; PenOf raises it to at least 1 when the pen is used.
    o.width = width;
    o.null = style == PS_NULL;
    std::lock_guard<std::mutex> guard(G().lock);
    HPEN h = G().nextObject++;
    G().objects[h] = o;
    return h;
}

// The object's kind decides which slot of the DC it goes into, and the handle that was there is
// returned so the caller can put it back. The DC stores the handle alone: once a selected brush is
// deleted, BrushColor no longer finds it and shapes go unfilled.
HOSTAPI HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    auto dc = FindDC(hdc);
    if (!dc) return 0;
    // These brushes carry their colour in the handle and would not be found in the table, so they
    // are selected before the search.
    if ((h >= 1 && h <= 31) || (h >= kSysBrushBase && h < kSysBrushBase + 64)) {
        HGDIOBJ old = dc->brush;
        dc->brush = h;
        return old;
    }
    auto object = host::gdi::FindObject(h);
    // Palettes go in with SelectPalette only.
    if (!object || object->kind == Kind::Icon || object->kind == Kind::Palette ||
        object->kind == Kind::Cursor)
        return 0;
    HGDIOBJ* slot;
    switch (object->kind) {
        case Kind::Brush:
            slot = &dc->brush;
            break;
        case Kind::Pen:
            slot = &dc->pen;
            break;
        case Kind::Font:
            slot = &dc->font;
            break;
        default:
            // Bitmaps go into memory DCs only.
            if (!dc->memory) return 0;
            slot = &dc->bitmap;
            break;
    }
    HGDIOBJ old = *slot;
    *slot = h;
    return old;
}

// Palettes. The surfaces are true colour, so a palette only changes hands: the colours of a
// drawing never go through it.
HOSTAPI HPALETTE CreatePalette(const LOGPALETTE* plpal) {
    if (plpal == nullptr || plpal->palVersion != 0x300 || plpal->palNumEntries == 0) return 0;
    GdiObject o;
    o.kind = Kind::Palette;
    // The entries follow the header in the caller's memory and are copied, so the caller may free
    // the structure afterwards. They are const because every copy of the object shares them.
    o.palette = std::make_shared<const std::vector<PALETTEENTRY>>(
        plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return host::gdi::AddObject(std::move(o));
}

HOSTAPI HPALETTE CreateHalftonePalette(HDC hdc) {
    if (hdc != 0 && !FindDC(hdc)) return 0;
    std::vector<PALETTEENTRY> entries;
    // A colour cube of 6 x 6 x 6 = 216 entries, with levels 51 apart from 0 to 255. The entry for
    // r, g, b is at r * 36 + g * 6 + b.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back({static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51),
                                   static_cast<BYTE>(b * 51), 0});
    // Forty greys fill the palette up to 256. Dividing by 41 keeps them strictly between black and
    // white, which the cube already has: the first is 255 / 41 = 6 and the last is 40 * 255 / 41 =
    // 248.
    for (int i = 0; entries.size() < 256; ++i) {
        BYTE grey = static_cast<BYTE>((i + 1) * 255 / 41);
        entries.push_back({grey, grey, grey, 0});
    }
    GdiObject o;
    o.kind = Kind::Palette;
    o.palette = std::make_shared<const std::vector<PALETTEENTRY>>(std::move(entries));
    return host::gdi::AddObject(std::move(o));
}

HOSTAPI UINT GetPaletteEntries(HPALETTE hpal, UINT start, UINT count, LPPALETTEENTRY out) {
    auto object = host::gdi::FindObject(hpal);
    if (!object || object->kind != Kind::Palette) return 0;
    // The stock palette: the twenty colours every display reserves are not kept here.
    if (!object->palette) return 0;
    const auto& entries = *object->palette;
    // Without a buffer the call only asks for the number of entries, and start and count are
    // ignored.
    if (out == nullptr) return static_cast<UINT>(entries.size());
    if (start >= entries.size()) return 0;
    // The check above keeps this unsigned subtraction from wrapping. Asking for 20 entries from
    // 250 in a palette of 256 copies 6.
    UINT n = static_cast<UINT>(std::min<size_t>(count, entries.size() - start));
    std::copy_n(entries.begin() + start, n, out);
    return n;
}

HOSTAPI HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd) {
    (void)bForceBkgd;
    auto dc = FindDC(hdc);
    auto object = host::gdi::FindObject(hPal);
    if (!dc || !object || object->kind != Kind::Palette) return 0;
    HPALETTE old = dc->palette;
    dc->palette = hPal;
    return old;
}

HOSTAPI UINT RealizePalette(HDC hdc) {
    // No entry of a system palette changes.
    return FindDC(hdc) ? 0 : GDI_ERROR;
}

// Deleting a stock object reports success but leaves it in place, since new DCs depend on it.
// System colour brushes are not in the table, so they give FALSE.
HOSTAPI BOOL DeleteObject(HGDIOBJ h) {
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().objects.find(h);
    if (it == G().objects.end()) return FALSE;
    if (!it->second.stock) G().objects.erase(it);
    return TRUE;
}

HOSTAPI DWORD GetSysColor(int index) {
    return SysColor(index);
}

HOSTAPI HBRUSH GetSysColorBrush(int index) {
    // The mask keeps the handle within the 64 that BrushColor and SelectObject recognise. Index 5
    // gives 0x00F10005, which BrushColor turns back into COLOR_WINDOW.
    return kSysBrushBase + static_cast<uint32_t>(index & 63);
}

namespace {

// Sets one of a DC's colours and gives the one it had.
COLORREF SwapColour(HDC hdc, COLORREF DC::*which, COLORREF color) {
    auto dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    return std::exchange((*dc).*which, color & 0xFFFFFF);
}

}  // namespace

HOSTAPI COLORREF SetTextColor(HDC hdc, COLORREF color) {
    return SwapColour(hdc, &DC::text, color);
}

HOSTAPI COLORREF SetBkColor(HDC hdc, COLORREF color) {
    return SwapColour(hdc, &DC::back, color);
}

HOSTAPI COLORREF GetBkColor(HDC hdc) {
    auto dc = FindDC(hdc);
    return dc ? dc->back : CLR_INVALID;
}

HOSTAPI int SetBkMode(HDC hdc, int mode) {
    auto dc = FindDC(hdc);
    // Neither mode has the value 0, so 0 as a result means failure.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

HOSTAPI BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (lppt != nullptr) *lppt = dc->brushOrigin;
    dc->brushOrigin = POINT{x, y};
    return TRUE;
}

// The count is in UTF-16 units and the text needs no terminator. It doesn't pass through
// VisibleText, so ampersands are drawn as they are.
HOSTAPI BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int c) {
    if (text == nullptr || c < 0) return FALSE;
    std::string utf8 = host::WideToUtf8(std::u16string_view(text, static_cast<size_t>(c)));
    return host::gdi::Draw(hdc,
                           [&](DC& dc, cairo_t* cr) {
                               PangoLayout* layout = host::gdi::MakeLayout(cr, utf8, dc.font);
                               ShowText(dc, cr, layout, x, y);
                               g_object_unref(layout);
                           })
               ? TRUE
               : FALSE;
}

HOSTAPI BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int c) {
    if (text == nullptr || c < 0) return FALSE;
    return TextOutW(hdc, x, y, host::WideArg(text, c), c);
}

HOSTAPI int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
    if (text == nullptr) return 0;
    // A negative count means the text ends at its terminator; otherwise exactly count units are
    // used.
    std::u16string_view view = count < 0 ? std::u16string_view(text)
                                         : std::u16string_view(text, static_cast<size_t>(count));
    return DrawTextImpl(hdc, view, rc, format);
}

HOSTAPI int DrawTextA(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format) {
    return DrawTextW(hdc, host::WideArg(text, count), count, rc, format);
}

HOSTAPI BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (old != nullptr) *old = dc->pos;
    dc->pos = {x, y};
    return TRUE;
}

HOSTAPI BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    COLORREF color;
    int width;
    bool visible = PenOf(dc->pen, color, width);
    POINT from = dc->pos;
    // The position moves even when the pen is null, so a chain of LineTo calls keeps its shape
    // whether or not it is visible. The old position is saved first as the start of this line.
    dc->pos = {x, y};
    if (!visible) return TRUE;
    return host::gdi::Draw(hdc,
                           [&](DC&, cairo_t* cr) {
                               // The end point is not drawn: a line covers pixels from..to-1.
                               SetSource(cr, color);
                               cairo_set_line_width(cr, width);
                               cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
                               // Cairo centres a stroke on its path, so a 1-pixel line at y = 10
                               // would cover 9.5 to 10.5. Half a pixel more makes it 10 to 11,
                               // exactly row 10. An even width already falls on whole pixels:
                               // width 2 covers 9 to 11.
                               double off = (width % 2) ? 0.5 : 0.0;
                               double fx = from.x, fy = from.y, tx = x, ty = y;
                               // Only the coordinate across the line is shifted. Along it the ends
                               // stay whole and the cap is flat, so a horizontal line from x = 5
                               // to 9 covers pixels 5 to 8. A slanted line instead runs between
                               // pixel centres.
                               if (from.y == y) {
                                   fy += off;
                                   ty += off;
                               } else if (from.x == x) {
                                   fx += off;
                                   tx += off;
                               } else {
                                   fx += 0.5;
                                   fy += 0.5;
                                   tx += 0.5;
                                   ty += 0.5;
                               }
                               cairo_move_to(cr, fx, fy);
                               cairo_line_to(cr, tx, ty);
                               cairo_stroke(cr);
                           })
               ? TRUE
               : FALSE;
}

HOSTAPI BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = FindDC(hdc);
    // An empty or inverted rectangle succeeds without drawing, provided the DC exists.
    if (!dc || right <= left || bottom <= top) return dc ? TRUE : FALSE;
    COLORREF fill, line;
    int width;
    bool filled = BrushColor(dc->brush, fill);
    bool outlined = PenOf(dc->pen, line, width);
    return host::gdi::Draw(hdc,
                           [&](DC&, cairo_t* cr) {
                               // The fill goes first so that the outline lies on top of it. A null
                               // brush or null pen simply leaves out its part.
                               if (filled) {
                                   SetSource(cr, fill);
                                   cairo_rectangle(cr, left, top, right - left, bottom - top);
                                   cairo_fill(cr);
                               }
                               if (outlined) {
                                   SetSource(cr, line);
                                   cairo_set_line_width(cr, 1);
                                   // The outline runs through pixel centres and stays inside the
                                   // right and bottom edges. With left 10 and right 20 the path
                                   // goes from 10.5 to 19.5, so columns 10 and 19 are painted and
                                   // column 20 is not.
                                   cairo_rectangle(cr, left + 0.5, top + 0.5, right - left - 1,
                                                   bottom - top - 1);
                                   cairo_stroke(cr);
                               }
                           })
               ? TRUE
               : FALSE;
}

// Uses the brush passed in, not the one selected in the DC, and accepts the same forms as
// BrushColor, including a colour index plus one. A null brush returns 0 without drawing. The right
// and bottom edges are left out of the fill.
HOSTAPI int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
    COLORREF color;
    if (rc == nullptr || !BrushColor(brush, color)) return 0;
    return host::gdi::Draw(hdc,
                           [&](DC&, cairo_t* cr) {
                               SetSource(cr, color);
                               cairo_rectangle(cr, rc->left, rc->top, rc->right - rc->left,
                                               rc->bottom - rc->top);
                               cairo_fill(cr);
                           })
               ? 1
               : 0;
}

HOSTAPI COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    // None of the three set means a window of another process, which has no picture here, so the
    // pixel is asked for by process id and window.
    if (!dc->window && !dc->memory && !dc->screen)
        return host::win::RemotePixel(dc->remotePid, dc->hwnd, x, y);
    host::gdi::Surface s(*dc);
    if (s.pixels == nullptr || x < 0 || y < 0 || x >= s.w || y >= s.h) return CLR_INVALID;
    uint32_t p = s.pixels[static_cast<size_t>(y) * s.w + x];
    // The picture keeps red in the high byte and a COLORREF keeps it in the low one, so the
    // channels change places: pixel 0x00FF8000 comes back as 0x000080FF.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Writes into the picture only; for a window DC the pixel reaches the X window when the DC is
// released. Points outside the surface give CLR_INVALID and write nothing.
HOSTAPI COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    host::gdi::Surface s(*dc);
    if (s.pixels == nullptr || x < 0 || y < 0 || x >= s.w || y >= s.h) return CLR_INVALID;
    s.pixels[static_cast<size_t>(y) * s.w + x] =
        (uint32_t{GetRValue(color)} << 16) | (uint32_t{GetGValue(color)} << 8) | GetBValue(color);
    return color & 0xFFFFFF;
}

// The new DC doesn't depend on the one passed in. Surface finds pixels for it only while a bitmap
// is selected, so SelectObject with a bitmap must come before drawing.
HOSTAPI HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_shared<DC>();
    host::gdi::InitDC(*dc);
    dc->memory = true;
    return host::gdi::AddDC(dc);
}

HOSTAPI BOOL DeleteDC(HDC hdc) {
    std::lock_guard<std::mutex> guard(G().lock);
    auto it = G().dcs.find(hdc);
    // Only memory DCs are removed here. Window DCs must go through ReleaseDC, which also copies
    // the picture to the X window. A bitmap still selected stays in the object table and needs its
    // own DeleteObject.
    if (it == G().dcs.end() || !it->second->memory) return FALSE;
    G().dcs.erase(it);
    return TRUE;
}
