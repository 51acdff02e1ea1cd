// Menu bars: a window's bar (SetMenu), which is part of its frame, above the client area, and
// the band that shows a command bar's menu inside the command bar; their titles, their
// picture, a press on a title or Alt and a title's letter dropping its pop-up, and the bar
// described for tools.
//
// A window's bar is drawn into its frame's picture (frame.cpp asks for it), so the client area,
// GetClientRect and ClientToScreen begin below it, and the frame's hit test answers HTMENU over
// it; a press there reaches DefWindowProc as WM_NCLBUTTONDOWN. A window without a frame has no
// room for a bar: its menu is kept but not shown.
#include <cstdio>

#include "gdi/internal.h"
#include "user/controls/controls.h"
#include "user/menu_internal.h"
#include "util/utf.h"

namespace host::win {
namespace {

constexpr int kBarPadding = 6;
constexpr char16_t kBandClass[] = u"HostMenuBar";

struct BarTitle {
    int left = 0, right = 0;  // from the bar's left edge
    MenuItem item;
};

int BarHeight() {
    return LineHeight(0) + 8;
}

HMENU MenuOfBar(HWND window) {
    std::lock_guard<std::mutex> guard(M().lock);
    auto it = M().bars.find(window);
    return it == M().bars.end() ? 0 : it->second;
}

HWND BandOf(HWND window) {
    std::lock_guard<std::mutex> guard(M().lock);
    auto it = M().barViews.find(window);
    return it == M().barViews.end() ? 0 : it->second;
}

int HotOf(HWND window) {
    std::lock_guard<std::mutex> guard(M().lock);
    auto it = M().barHot.find(window);
    return it == M().barHot.end() ? -1 : it->second;
}

std::vector<BarTitle> TitlesOf(HMENU menu) {
    std::vector<BarTitle> titles;
    int left = 2;
    for (const MenuItem& item : ItemsOf(menu)) {
        if (item.flags & MF_SEPARATOR) continue;
        BarTitle t;
        t.left = left;
        t.right = left + LabelWidth(item.text) + 2 * kBarPadding;
        t.item = item;
        left = t.right;
        titles.push_back(std::move(t));
    }
    return titles;
}

// The bar of the window on the screen: its band's rectangle, or the strip of the frame above
// the client area. False when it shows none.
bool BarOnScreen(HWND window, RECT& out) {
    if (HWND band = BandOf(window)) return GetWindowRect(band, &out) != FALSE;
    auto w = LocalWindow(window);
    if (!w) return false;
    int height, width;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        height = w->menuHeight;
        width = w->w;
    }
    POINT origin{0, 0};
    if (height == 0 || !ClientToScreen(window, &origin)) return false;
    out = {origin.x, origin.y - height, origin.x + width, origin.y};
    return true;
}

void ShowHot(HWND window, int hot) {
    {
        std::lock_guard<std::mutex> guard(M().lock);
        if (hot >= 0) {
            M().barHot[window] = hot;
        } else {
            M().barHot.erase(window);
        }
    }
    if (HWND band = BandOf(window)) {
        InvalidateRect(band, nullptr, TRUE);
        UpdateWindow(band);
    } else {
        RedrawFrame(window);
    }
}

// Drops the pop-up of title i, and of the titles the arrows or presses move to, until a pick
// or a close; a pick is recorded and posted to the window.
void TrackBar(HWND window, int i, bool keyboard) {
    HMENU menu = MenuOfBar(window);
    for (;;) {
        const auto titles = TitlesOf(menu);
        RECT bar{};
        if (i < 0 || i >= static_cast<int>(titles.size()) || !BarOnScreen(window, bar)) return;
        const BarTitle& t = titles[i];
        ShowHot(window, i);
        MenuOutcome outcome;
        std::u16string text;
        if (t.item.flags & (MF_GRAYED | MF_DISABLED)) {
            // A greyed title opens nothing.
        } else if (!(t.item.flags & MF_POPUP)) {
            // A command on the bar itself.
            outcome.command = t.item.id;
            text = t.item.text;
        } else {
            SendMessageW(window, WM_INITMENUPOPUP, t.item.sub, MAKELPARAM(i, FALSE));
            const BarTrack track{window, bar, i};
            outcome = TrackMenu(t.item.sub, POINT{bar.left + t.left, bar.bottom}, window, keyboard,
                                &track);
            if (outcome.command != 0 && !EnabledCommand(t.item.sub, outcome.command, text))
                outcome.command = 0;
        }
        ShowHot(window, -1);
        const int n = static_cast<int>(titles.size());
        if (outcome.across != 0) {
            i = (i + outcome.across + n) % n;
            keyboard = true;
            continue;
        }
        if (outcome.title >= 0) {
            i = outcome.title;
            keyboard = false;
            continue;
        }
        RecordPick(window, menu, outcome.command, outcome.command != 0 ? text : u"");
        if (outcome.command != 0)
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(outcome.command), 0), 0);
        return;
    }
}

LRESULT CALLBACK BandProc(HWND band, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(band, &ps);
            RECT rc;
            GetClientRect(band, &rc);
            const HWND host = GetParent(band);
            PaintBarOn(dc, rc, MenuOfBar(host), HotOf(host));
            EndPaint(band, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN: {
            POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ClientToScreen(band, &at);
            const HWND host = GetParent(band);
            const int title = BarTitleAt(host, at);
            if (title >= 0) TrackBar(host, title, false);
            return 0;
        }
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        default:
            return DefWindowProcW(band, msg, wp, lp);
    }
}

// Shows the window's bar in its frame (the window grows by it, keeping its client area) or
// takes it away.
void ShowBar(HWND window, bool show) {
    if (!SetFrameMenuHeight(window, show ? BarHeight() : 0) && show)
        fprintf(stderr, "host: window 0x%08X has no frame to show its menu bar in\n", window);
}

}  // namespace

int BarTitleAt(HWND window, POINT screen) {
    RECT bar{};
    if (!BarOnScreen(window, bar) || screen.y < bar.top || screen.y >= bar.bottom) return -1;
    const auto titles = TitlesOf(MenuOfBar(window));
    for (size_t i = 0; i < titles.size(); ++i)
        if (screen.x >= bar.left + titles[i].left && screen.x < bar.left + titles[i].right)
            return static_cast<int>(i);
    return -1;
}

void PaintBarOn(HDC dc, RECT rc, HMENU menu, int hot) {
    FillColour(dc, rc, COLOR_MENU);
    FillColour(dc, {rc.left, rc.bottom - 2, rc.right, rc.bottom - 1}, COLOR_BTNSHADOW);
    FillColour(dc, {rc.left, rc.bottom - 1, rc.right, rc.bottom}, COLOR_BTNHIGHLIGHT);
    SetBkMode(dc, TRANSPARENT);
    const auto titles = TitlesOf(menu);
    for (size_t i = 0; i < titles.size(); ++i) {
        const BarTitle& t = titles[i];
        const RECT cell{rc.left + t.left, rc.top + 1, rc.left + t.right, rc.bottom - 3};
        if (static_cast<int>(i) == hot) {
            FillColour(dc, {cell.left, cell.top, cell.right, cell.top + 1}, COLOR_BTNSHADOW);
            FillColour(dc, {cell.left, cell.top, cell.left + 1, cell.bottom}, COLOR_BTNSHADOW);
            FillColour(dc, {cell.left, cell.bottom - 1, cell.right, cell.bottom},
                       COLOR_BTNHIGHLIGHT);
            FillColour(dc, {cell.right - 1, cell.top, cell.right, cell.bottom}, COLOR_BTNHIGHLIGHT);
        }
        const bool grey = (t.item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        DrawLabel(dc, t.item.text, cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                  GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    }
}

void RedrawBarOf(HMENU menu) {
    std::vector<HWND> bars, captions;
    {
        std::lock_guard<std::mutex> guard(M().lock);
        for (const auto& [window, bar] : M().bars)
            if (bar == menu) bars.push_back(window);
        // A system menu's Close item is the close box's state: the caption shows it, whether
        // or not the window also has a command bar's band.
        for (const auto& [window, system] : M().system)
            if (system == menu) captions.push_back(window);
    }
    for (HWND window : bars) {
        if (HWND band = BandOf(window)) {
            InvalidateRect(band, nullptr, TRUE);
        } else {
            RedrawFrame(window);
        }
    }
    for (HWND window : captions) RedrawFrame(window);
}

void RegisterBarClass() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = BandProc;
    wc.hInstance = kHostModule;
    wc.lpszClassName = kBandClass;
    wc.hCursor = LoadCursorW(0, IDC_ARROW);
    RegisterClassW(&wc);
}

void DrawMenuBarPixels(HWND window, std::vector<uint32_t>& pixels, int stride, RECT part) {
    const int cx = part.right - part.left, cy = part.bottom - part.top;
    HMENU menu = MenuOfBar(window);
    if (cx <= 0 || cy <= 0 || menu == 0) return;
    // Drawn as the band is, on a bitmap of the strip's size, then copied into the frame.
    auto image = std::make_shared<gdi::Image>();
    image->w = cx;
    image->h = cy;
    image->pixels.assign(static_cast<size_t>(cx) * cy, 0);
    gdi::GdiObject object;
    object.kind = gdi::Kind::Bitmap;
    object.image = image;
    HGDIOBJ bitmap = gdi::AddObject(object);
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PaintBarOn(dc, RECT{0, 0, cx, cy}, menu, HotOf(window));
    SelectObject(dc, old);
    DeleteDC(dc);
    {
        std::lock_guard<std::mutex> guard(image->lock);
        for (int y = 0; y < cy; ++y)
            std::copy_n(image->pixels.begin() + static_cast<ptrdiff_t>(y) * cx, cx,
                        pixels.begin() + static_cast<ptrdiff_t>(part.top + y) * stride + part.left);
    }
    DeleteObject(bitmap);
}

void TrackBarAt(HWND window, POINT screen) {
    const int title = BarTitleAt(window, screen);
    if (title >= 0) TrackBar(window, title, false);
}

void OpenBarByKey(HWND window, char16_t key) {
    if (key >= u'a' && key <= u'z') key = static_cast<char16_t>(key - u'a' + u'A');
    const auto titles = TitlesOf(MenuOfBar(window));
    for (size_t i = 0; i < titles.size(); ++i) {
        if (MnemonicOf(titles[i].item.text) == key) {
            TrackBar(window, static_cast<int>(i), true);
            return;
        }
    }
}

bool DescribeMenuBar(HWND window, std::u16string& out) {
    HMENU menu = MenuOfBar(window);
    RECT bar{};
    if (menu == 0 || !BarOnScreen(window, bar)) return false;
    MapWindowPoints(0, window, reinterpret_cast<POINT*>(&bar), 2);
    auto rect = [](const RECT& r) {
        return Utf8ToWide(std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                          std::to_string(r.right) + " " + std::to_string(r.bottom));
    };
    const auto titles = TitlesOf(menu);
    std::u16string text;
    for (const BarTitle& t : titles) text += (text.empty() ? u"" : u" ") + PlainLabel(t.item.text);
    out = u"class: menu bar\ntext: " + text + u"\n";
    for (size_t i = 0; i < titles.size(); ++i) {
        const RECT r{bar.left + titles[i].left, bar.top, bar.left + titles[i].right, bar.bottom};
        out += u"item " + Utf8ToWide(std::to_string(i)) + u": " + titles[i].item.text + u" (rect " +
               rect(r) + u")\n";
    }
    out += u"rect: " + rect(bar) + u"\n";
    return true;
}

HWND AttachMenuBand(HWND host, HMENU menu, int x, int height, int& width) {
    {
        std::lock_guard<std::mutex> guard(M().lock);
        Menu* m = FindMenu(menu);
        if (m == nullptr || M().barViews.count(host) != 0) return 0;
        M().bars[host] = menu;
        m->window = host;
    }
    const auto titles = TitlesOf(menu);
    width = (titles.empty() ? 0 : titles.back().right) + 2;
    HWND band = CreateWindowExW(0, kBandClass, u"", WS_CHILD | WS_VISIBLE, x, 0, width, height,
                                host, 0, kHostModule, nullptr);
    std::lock_guard<std::mutex> guard(M().lock);
    if (band == 0) {
        M().bars.erase(host);
        return 0;
    }
    M().barViews[host] = band;
    return band;
}

}  // namespace host::win

using namespace host::win;

HOSTAPI HMENU GetMenu(HWND hwnd) {
    return MenuOfBar(hwnd);
}

HOSTAPI BOOL SetMenu(HWND hwnd, HMENU menu) {
    auto w = LocalWindow(hwnd);
    if (!w || w->parent != 0) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(M().lock);
        Menu* m = menu != 0 ? FindMenu(menu) : nullptr;
        if (menu != 0 && m == nullptr) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        if (m != nullptr) {
            M().bars[hwnd] = menu;
            m->window = hwnd;
        } else {
            M().bars.erase(hwnd);
        }
        M().barHot.erase(hwnd);
    }
    ShowBar(hwnd, menu != 0);
    return TRUE;
}
