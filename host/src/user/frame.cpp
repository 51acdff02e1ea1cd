// The frame the host draws around a top-level window with a caption: its sizes, its parts and
// its picture in the classic look.
//
// No window manager runs under the host, so the host is its own: a captioned window's client
// area is the X window that is its HWND, placed inside a second X window, the frame, which
// holds the border, the caption bar and its buttons. Everything a program draws or places
// stays in client coordinates; only the window rectangle and the frame know the difference.
//
// The second half keeps a window's frame: drawn afresh when its state changes, its caption
// buttons pressed and let go, the part of it under a point.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "gdi/internal.h"
#include "host/dialog.h"
#include "host/system.h"
#include "user/display.h"
#include "user/window_table.h"
#include "util/utf.h"

namespace host::win {
namespace {

constexpr uint32_t kFace = 0xC0C0C0, kLight = 0xFFFFFF, kShadow = 0x808080, kDark = 0x000000;
constexpr uint32_t kActiveCaption = 0x000080, kInactiveCaption = 0x808080;
constexpr uint32_t kActiveText = 0xFFFFFF, kInactiveText = 0xC0C0C0;

struct Canvas {
    std::vector<uint32_t>& pixels;
    int w, h;

    void Fill(int x, int y, int cx, int cy, uint32_t colour) {
        for (int row = std::max(y, 0); row < std::min(y + cy, h); ++row)
            for (int col = std::max(x, 0); col < std::min(x + cx, w); ++col)
                pixels[static_cast<size_t>(row) * w + col] = colour;
    }
    void Dot(int x, int y, uint32_t colour) { Fill(x, y, 1, 1, colour); }
    // A one-pixel edge: topLeft along the top and left, bottomRight along the bottom and right.
    void Edge(const RECT& r, uint32_t topLeft, uint32_t bottomRight) {
        int cx = r.right - r.left, cy = r.bottom - r.top;
        Fill(r.left, r.top, cx, 1, topLeft);
        Fill(r.left, r.top, 1, cy, topLeft);
        Fill(r.left, r.bottom - 1, cx, 1, bottomRight);
        Fill(r.right - 1, r.top, 1, cy, bottomRight);
    }
};

RECT Inset(RECT r, int by) {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The raised look of a caption button, or the sunken one while it is held down.
void DrawButton(Canvas& c, const RECT& r, bool pushed) {
    c.Fill(r.left, r.top, r.right - r.left, r.bottom - r.top, kFace);
    if (pushed) {
        c.Edge(r, kDark, kLight);
        c.Edge(Inset(r, 1), kShadow, kFace);
    } else {
        c.Edge(r, kLight, kDark);
        c.Edge(Inset(r, 1), kFace, kShadow);
    }
}

// The minimize box's bar, two pixels high, at the bottom of the button's face.
void DrawBar(Canvas& c, const RECT& r, bool pushed) {
    int width = std::min(r.right - r.left - 8, 6);
    if (width < 2) return;
    int x0 = r.left + 4 + (pushed ? 1 : 0);
    int y0 = r.bottom - 5 + (pushed ? 1 : 0);
    c.Fill(x0, y0, width, 2, kDark);
}

// The close box's cross, two pixels thick; a greyed one is etched.
void DrawCross(Canvas& c, const RECT& r, bool pushed, bool greyed) {
    int size = std::min({r.right - r.left - 6, r.bottom - r.top - 4, 8});
    if (size < 3) return;
    int x0 = (r.left + r.right - size - 1) / 2 + (pushed ? 1 : 0);
    int y0 = (r.top + r.bottom - size) / 2 + (pushed ? 1 : 0);
    auto cross = [&](int dx, int dy, uint32_t colour) {
        for (int i = 0; i < size; ++i) {
            c.Fill(x0 + dx + i, y0 + dy + i, 2, 1, colour);
            c.Fill(x0 + dx + size - 1 - i, y0 + dy + i, 2, 1, colour);
        }
    };
    if (greyed) {
        cross(1, 1, kLight);
        cross(0, 0, kShadow);
    } else {
        cross(0, 0, kDark);
    }
}

HFONT CaptionFont(int pixelHeight) {
    LOGFONTW lf{};
    lf.lfHeight = -pixelHeight;
    lf.lfWeight = FW_BOLD;
    const char16_t face[] = u"MS Sans Serif";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

// Writes text in the font within r, left aligned or centred, clipped to r.
void WriteText(cairo_t* cr, const std::u16string& text, HFONT font, const RECT& r, bool centre,
               uint32_t colour) {
    if (text.empty() || r.right <= r.left) return;
    PangoLayout* layout = host::gdi::MakeLayout(cr, WideToUtf8(text), font);
    int tw, th;
    pango_layout_get_pixel_size(layout, &tw, &th);
    int x = centre ? (r.left + r.right - tw) / 2 : r.left;
    int y = (r.top + r.bottom - th) / 2;
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         (colour & 0xFF) / 255.0);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

}  // namespace

bool HasFrame(DWORD style) {
    return !(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION;
}

RECT FrameInsets(DWORD style, DWORD exStyle) {
    if (!HasFrame(style)) return {0, 0, 0, 0};
    // A caption comes with the fixed dialog frame, or the sizing frame of WS_THICKFRAME.
    int border = GetSystemMetrics((style & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
    int caption = GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    return {border, border + caption, border, border};
}

FrameParts LayoutFrame(const FrameState& s) {
    FrameParts parts;
    const int width = s.nc.left + s.w + s.nc.right;
    const bool small = (s.exStyle & WS_EX_TOOLWINDOW) != 0;
    // The caption bar sits inside the border; its last row is the frame's face.
    parts.caption = {s.nc.left, s.nc.left, width - s.nc.right, s.nc.top - s.menuHeight - 1};
    if (s.menuHeight > 0)
        parts.menu = {s.nc.left, s.nc.top - s.menuHeight, width - s.nc.right, s.nc.top};
    const int buttonH = parts.caption.bottom - parts.caption.top - 4;
    const int buttonW = GetSystemMetrics(small ? SM_CXSMSIZE : SM_CXSIZE) - 2;
    int right = parts.caption.right - 2;
    if (s.style & WS_SYSMENU) {
        parts.close = {right - buttonW, parts.caption.top + 2, right,
                       parts.caption.top + 2 + buttonH};
        right = parts.close.left - 2;
        // The minimize box stands left of the close box, with a gap between them.
        if ((s.style & WS_MINIMIZEBOX) && !small) {
            parts.minimize = {right - buttonW, parts.caption.top + 2, right,
                              parts.caption.top + 2 + buttonH};
            right = parts.minimize.left - 2;
        }
    }
    if (s.exStyle & WS_EX_CAPTIONOKBTN) {
        const int okW = std::max(2 * buttonW, buttonH * 2);
        parts.ok = {right - okW, parts.caption.top + 2, right, parts.caption.top + 2 + buttonH};
    }
    return parts;
}

int HitFrame(const FrameState& s, POINT p) {
    const int width = s.nc.left + s.w + s.nc.right, height = s.nc.top + s.h + s.nc.bottom;
    if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return HTNOWHERE;
    const RECT client{s.nc.left, s.nc.top, s.nc.left + s.w, s.nc.top + s.h};
    if (Inside(client, p)) return HTCLIENT;
    FrameParts parts = LayoutFrame(s);
    if (Inside(parts.close, p)) return HTCLOSE;
    if (Inside(parts.minimize, p)) return HTMINBUTTON;
    if (Inside(parts.ok, p)) return kHitOkButton;
    if (Inside(parts.menu, p)) return HTMENU;
    if (Inside(parts.caption, p)) return HTCAPTION;
    return HTBORDER;
}

std::vector<uint32_t> DrawFrame(const FrameState& s, int& width, int& height) {
    width = s.nc.left + s.w + s.nc.right;
    height = s.nc.top + s.h + s.nc.bottom;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, kFace);
    Canvas c{pixels, width, height};
    // The raised window edge, as wide as the border allows.
    const RECT all{0, 0, width, height};
    c.Edge(all, kFace, kDark);
    if (s.nc.left > 1) c.Edge(Inset(all, 1), kLight, kShadow);

    FrameParts parts = LayoutFrame(s);
    const RECT& cap = parts.caption;
    c.Fill(cap.left, cap.top, cap.right - cap.left, cap.bottom - cap.top,
           s.active ? kActiveCaption : kInactiveCaption);
    if (parts.close.right > parts.close.left) {
        DrawButton(c, parts.close, s.pressed == HTCLOSE && s.closeWorks);
        DrawCross(c, parts.close, s.pressed == HTCLOSE && s.closeWorks, !s.closeWorks);
    }
    if (parts.minimize.right > parts.minimize.left) {
        DrawButton(c, parts.minimize, s.pressed == HTMINBUTTON);
        DrawBar(c, parts.minimize, s.pressed == HTMINBUTTON);
    }
    if (parts.ok.right > parts.ok.left) DrawButton(c, parts.ok, s.pressed == kHitOkButton);

    // Text last, with cairo over the same pixels.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                            CAIRO_FORMAT_RGB24, width, height, width * 4);
    cairo_t* cr = cairo_create(surface);
    const int capH = cap.bottom - cap.top;
    static const HFONT titleFont = CaptionFont(11);
    static const HFONT smallFont = CaptionFont(9);
    int textRight = cap.right - 2;
    if (parts.ok.right > parts.ok.left) {
        textRight = parts.ok.left - 2;
        RECT label = parts.ok;
        if (s.pressed == kHitOkButton)
            label = {label.left + 1, label.top + 1, label.right + 1, label.bottom + 1};
        WriteText(cr, u"OK", capH < 18 ? smallFont : titleFont, label, true, kDark);
    } else if (parts.minimize.right > parts.minimize.left) {
        textRight = parts.minimize.left - 2;
    } else if (parts.close.right > parts.close.left) {
        textRight = parts.close.left - 2;
    }
    WriteText(cr, s.title, capH < 18 ? smallFont : titleFont,
              RECT{cap.left + 3, cap.top, textRight, cap.bottom}, false,
              s.active ? kActiveText : kInactiveText);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return pixels;
}

// ---- The frame of a window of the table

namespace {

FrameState FrameStateOf(const std::shared_ptr<Window>& w) {
    FrameState s;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        s.title = w->title;
        s.style = w->style;
        s.exStyle = w->exStyle;
        s.w = w->w;
        s.h = w->h;
        s.nc = w->nc;
        s.menuHeight = w->menuHeight;
        s.active = w->active;
        s.pressed = w->ncPressed;
    }
    s.closeWorks = CloseBoxWorks(w->hwnd);
    return s;
}

}  // namespace

// Draws the frame afresh and shows it.
void RepaintFrame(const std::shared_ptr<Window>& w) {
    if (w->frame == 0) return;
    FrameState s = FrameStateOf(w);
    int fw = 0, fh = 0;
    std::vector<uint32_t> pixels = DrawFrame(s, fw, fh);
    if (s.menuHeight > 0) DrawMenuBarPixels(w->hwnd, pixels, fw, LayoutFrame(s).menu);
    std::lock_guard<std::mutex> guard(w->pictureLock);
    w->framePixels.swap(pixels);
    w->fw = fw;
    w->fh = fh;
    BlitToX(w->frame, w->framePixels.data(), fw, fh);
}

bool SetFrameMenuHeight(HWND hwnd, int height) {
    auto w = LocalWindow(hwnd);
    if (!w || w->frame == 0) return false;
    int frame[4], client[4];
    bool changed;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        changed = w->menuHeight != height;
        w->nc.top += height - w->menuHeight;
        w->menuHeight = height;
        const RECT& nc = w->nc;
        frame[0] = w->x;
        frame[1] = w->y;
        frame[2] = nc.left + w->w + nc.right;
        frame[3] = nc.top + w->h + nc.bottom;
        client[0] = nc.left;
        client[1] = nc.top;
        client[2] = w->w;
        client[3] = w->h;
    }
    if (changed) {
        ConfigureXWindow(w->frame, frame, 0, -1);
        ConfigureXWindow(hwnd, client, 0, -1);
    }
    RepaintFrame(w);
    return true;
}

// A caption button was pressed (down) or let go (up) over the part `hit`: a button acts when
// it is let go over the part it was pressed on.
void CaptionButton(const std::shared_ptr<Window>& w, bool down, int hit) {
    const bool button = hit == HTCLOSE || hit == kHitOkButton || hit == HTMINBUTTON;
    int pressed;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        pressed = w->ncPressed;
        w->ncPressed = down && button ? hit : 0;
    }
    if (pressed == 0 && !(down && button)) return;
    RepaintFrame(w);
    if (down || pressed != hit) return;
    if (hit == HTCLOSE && CloseBoxWorks(w->hwnd)) {
        SendMessageW(w->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (hit == kHitOkButton) {
        SendMessageW(w->hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    } else if (hit == HTMINBUTTON) {
        SendMessageW(w->hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
}

HWND ClientOfFrame(uint32_t frame) {
    std::lock_guard<std::mutex> guard(Table().lock);
    auto it = Table().frames.find(frame);
    return it == Table().frames.end() ? 0 : it->second;
}

void RedrawFrame(HWND hwnd) {
    if (auto w = LocalWindow(hwnd)) RepaintFrame(w);
}

int FrameHitAt(HWND hwnd, int screenX, int screenY) {
    auto w = LocalWindow(hwnd);
    if (!w || w->frame == 0) return HTCLIENT;
    FrameState s = FrameStateOf(w);
    int x, y;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        x = w->x;
        y = w->y;
    }
    return HitFrame(s, POINT{screenX - x, screenY - y});
}

}  // namespace host::win

using namespace host::win;

HOSTAPI BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT nc = FrameInsets(style, exStyle);
    rect->left -= nc.left;
    rect->top -= nc.top;
    rect->right += nc.right;
    rect->bottom += nc.bottom;
    return TRUE;
}

HOSTAPI BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}
