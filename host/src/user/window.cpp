// Stands in for user32: windows over X11, messages, timers, message boxes, the cursor.
//
// Window classes and windows: creation, destruction, text, geometry, visibility, lookup.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "host/device.h"
#include "host/gdi.h"
#include "kernel/dispatch.h"
#include "kernel/profile.h"
#include "user/controls/controls.h"
#include "user/internal.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::win {
namespace {

struct Tables {
    std::mutex lock;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    std::unordered_map<uint32_t, HWND> frames;  // frame X window -> the window it holds
    ATOM nextAtom = 0xC000;
};

Tables& T() {
    static auto* tables = new Tables;
    return *tables;
}

std::shared_ptr<WindowClass> FindClass(const std::u16string& name, HINSTANCE module) {
    std::lock_guard<std::mutex> guard(T().lock);
    std::shared_ptr<WindowClass> any;
    for (const auto& c : T().classes) {
        if (!EqualNoCase(c->name, name)) continue;
        if (c->module == module) return c;
        if (!any) any = c;
    }
    // A class of another module of the process serves too (a library creating a window of
    // its program's class), as global classes do.
    return any;
}

ATOM Register(WindowClass cls) {
    if (cls.name.empty() || cls.proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> guard(T().lock);
    for (const auto& c : T().classes) {
        if (c->module == cls.module && EqualNoCase(c->name, cls.name)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    cls.atom = T().nextAtom++;
    if (T().nextAtom == 0) T().nextAtom = 0xC000;
    auto c = std::make_shared<WindowClass>(std::move(cls));
    T().classes.push_back(c);
    return c->atom;
}

BOOL Unregister(const std::u16string& name, HINSTANCE module) {
    std::lock_guard<std::mutex> guard(T().lock);
    auto& classes = T().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if ((*it)->module != module || !EqualNoCase((*it)->name, name)) continue;
        if ((*it)->windows > 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        classes.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

void Forget(const std::shared_ptr<Window>& w) {
    std::lock_guard<std::mutex> guard(T().lock);
    if (T().windows.erase(w->hwnd) > 0) --w->cls->windows;
    if (w->frame != 0) T().frames.erase(w->frame);
}

// The X window that stands for a window among the top-level ones: its frame, if it has one.
uint32_t OuterOf(HWND hwnd) {
    if (auto w = LocalWindow(hwnd)) return w->frame != 0 ? w->frame : hwnd;
    uint32_t frame = XFrameOf(hwnd);
    return frame != 0 ? frame : hwnd;
}

FrameState FrameStateOf(const std::shared_ptr<Window>& w) {
    FrameState s;
    {
        std::lock_guard<std::mutex> guard(T().lock);
        s.title = w->title;
        s.style = w->style;
        s.exStyle = w->exStyle;
        s.w = w->w;
        s.h = w->h;
        s.nc = w->nc;
        s.active = w->active;
        s.pressed = w->ncPressed;
    }
    s.closeWorks = CloseBoxWorks(w->hwnd);
    return s;
}

// Draws the frame afresh and shows it.
void RepaintFrame(const std::shared_ptr<Window>& w) {
    if (w->frame == 0) return;
    FrameState s = FrameStateOf(w);
    int fw = 0, fh = 0;
    std::vector<uint32_t> pixels = DrawFrame(s, fw, fh);
    std::lock_guard<std::mutex> guard(w->pictureLock);
    w->framePixels.swap(pixels);
    w->fw = fw;
    w->fh = fh;
    BlitToX(w->frame, w->framePixels.data(), fw, fh);
}

// A caption button was pressed (down) or let go (up) over the part `hit`: a button acts when
// it is let go over the part it was pressed on.
void CaptionButton(const std::shared_ptr<Window>& w, bool down, int hit) {
    const bool button = hit == HTCLOSE || hit == kHitOkButton;
    int pressed;
    {
        std::lock_guard<std::mutex> guard(T().lock);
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
    }
}

bool Mine(const std::shared_ptr<Window>& w) {
    return w->tid == GetCurrentThreadId();
}

int CopyOut(const std::u16string& text, LPWSTR buffer, int max) {
    if (buffer == nullptr || max <= 0) return 0;
    int n = std::min(static_cast<int>(text.size()), max - 1);
    std::copy(text.begin(), text.begin() + n, buffer);
    buffer[n] = 0;
    return n;
}

int CopyOutA(const std::u16string& text, LPSTR buffer, int max) {
    if (buffer == nullptr || max <= 0) return 0;
    std::string narrow = WideToAnsi(text);
    int n = std::min(static_cast<int>(narrow.size()), max - 1);
    memcpy(buffer, narrow.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

// The text an A form gives: what its W twin gives, in code page 1252 (one byte a character).
int NarrowedOutput(int (*wide)(HWND, LPWSTR, int), HWND hwnd, LPSTR buffer, int max) {
    if (buffer == nullptr || max <= 0) return 0;
    std::u16string text(static_cast<size_t>(max) + 1, u'\0');
    if (wide(hwnd, text.data(), max + 1) == 0) text.clear();
    return CopyOutA(std::u16string(text.c_str()), buffer, max);
}

void ScreenSize(int& w, int& h) {
    w = static_cast<int>(ProfileInt("Device", "ScreenWidth", 240));
    h = static_cast<int>(ProfileInt("Device", "ScreenHeight", 320));
}

void SetTitle(const std::shared_ptr<Window>& w, std::u16string title) {
    {
        std::lock_guard<std::mutex> guard(T().lock);
        w->title = std::move(title);
    }
    SetXTitle(w->hwnd, w->title);
    RepaintFrame(w);
}

std::u16string TitleOf(const std::shared_ptr<Window>& w) {
    std::lock_guard<std::mutex> guard(T().lock);
    return w->title;
}

HWND Create(DWORD exStyle, const std::u16string& className, const std::u16string& title,
            const void* rawTitle, const void* rawClass, DWORD style, int x, int y, int width,
            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    RegisterControlClasses();
    auto cls = FindClass(className, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    const bool child = (style & WS_CHILD) != 0;
    if (child && (parent == 0 || parent == HWND_BROADCAST)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!DisplayUp()) {
        SetLastError(ERROR_NOT_READY);
        return 0;
    }
    if (parent != 0 && parent != RootWindow() && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    int screenW, screenH;
    ScreenSize(screenW, screenH);
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = screenW;
        height = screenH;
    }
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // A captioned top-level window is given as its whole rectangle; the client area is what the
    // frame leaves of it.
    const RECT nc = child ? RECT{0, 0, 0, 0} : FrameInsets(style, exStyle);
    const bool framed = !child && HasFrame(style);
    const int clientW = std::max(0, width - nc.left - nc.right);
    const int clientH = std::max(0, height - nc.top - nc.bottom);
    EnsureQueue();
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->proc = cls->proc;
    w->unicode = cls->unicode;
    w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    w->exStyle = exStyle;
    w->title = title;
    w->tid = GetCurrentThreadId();
    w->x = x;
    w->y = y;
    w->w = clientW;
    w->h = clientH;
    w->nc = nc;
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(std::max(cls->wndExtra, 0)), 0);
    if (child) {
        w->parent = parent;
        w->id = menu;
    } else {
        w->owner = parent;
    }
    if (framed) {
        w->frame = CreateXFrame(x, y, width, height);
        w->hwnd = CreateXWindow(w->frame, nc.left, nc.top, clientW, clientH, false);
    } else {
        w->hwnd = CreateXWindow(child ? parent : 0, x, y, width, height, child);
    }
    if (w->hwnd == 0) {
        SetLastError(ERROR_NOT_READY);
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(T().lock);
        T().windows[w->hwnd] = w;
        if (framed) T().frames[w->frame] = w->hwnd;
        ++cls->windows;
    }
    SetXIdentity(w->hwnd, cls->name, w->tid);
    SetXTitle(w->hwnd, title);
    if (framed) {
        SetXFrameIdentity(w->frame, w->hwnd);
        // The window stays mapped inside its frame; showing and hiding map the frame.
        MapXWindow(w->hwnd, true);
    }

    CREATESTRUCTW cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    // An 8-bit window's procedure reads 8-bit names from the same record.
    cs.lpszName = static_cast<LPCWSTR>(rawTitle);
    cs.lpszClass = static_cast<LPCWSTR>(rawClass);
    cs.dwExStyle = exStyle;
    HWND hwnd = w->hwnd;
    if (CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0 ||
        CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyLocal(w);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (w->destroyed) return 0;
    // WM_MOVE gives where the client area starts.
    CallProc(w, WM_SIZE, 0, MAKELPARAM(clientW, clientH));
    CallProc(w, WM_MOVE, 0, MAKELPARAM(x + nc.left, y + nc.top));
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL ForwardDestroy(HWND hwnd) {
    if (auto w = LocalWindow(hwnd)) {
        auto sent = std::make_shared<SentMessage>();
        sent->kind = SentMessage::Kind::Destroy;
        sent->hwnd = hwnd;
        if (!QueueSent(w->tid, sent) || !WaitSent(sent, INFINITE, 0)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        return TRUE;
    }
    XWindowInfo info;
    if (!ForeignWindowExists(hwnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    LRESULT result = 0;
    if (!RemoteSend(info.pid, RemoteKind::Destroy, hwnd, 0, 0, 0, true, INFINITE, &result)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

LRESULT DefProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool wide) {
    auto w = LocalWindow(hwnd);
    switch (msg) {
        case WM_NCCREATE:
            return TRUE;
        case WM_SETTEXT:
            if (!w) return FALSE;
            if (wide) {
                SetTitle(w, lp != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : u"");
            } else {
                SetTitle(w, host::WideArg(reinterpret_cast<LPCSTR>(lp)).Text());
            }
            return TRUE;
        case WM_GETTEXT:
            if (!w) return 0;
            if (wide)
                return CopyOut(TitleOf(w), reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp));
            return CopyOutA(TitleOf(w), reinterpret_cast<LPSTR>(lp), static_cast<int>(wp));
        case WM_GETTEXTLENGTH:
            return w ? static_cast<LRESULT>(TitleOf(w).size()) : 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            if (!w || w->cls->background == 0) return 0;
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(static_cast<HDC>(wp), &rc, w->cls->background);
            return 1;
        }
        case WM_NCHITTEST:
            return w && w->frame != 0 ? FrameHitAt(hwnd, GET_X_LPARAM(lp), GET_Y_LPARAM(lp))
                                      : HTCLIENT;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
            if (w && w->frame != 0) CaptionButton(w, msg == WM_NCLBUTTONDOWN, static_cast<int>(wp));
            return 0;
        case WM_NCACTIVATE:
            if (!w) return TRUE;
            {
                std::lock_guard<std::mutex> guard(T().lock);
                w->active = wp != 0;
            }
            RepaintFrame(w);
            return TRUE;
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == SC_CLOSE) SendMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        default:
            return 0;
    }
}

}  // namespace

std::shared_ptr<Window> LocalWindow(HWND hwnd) {
    std::lock_guard<std::mutex> guard(T().lock);
    auto it = T().windows.find(hwnd);
    return it == T().windows.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> LocalWindowsOfThread(DWORD tid) {
    std::vector<std::shared_ptr<Window>> result;
    std::lock_guard<std::mutex> guard(T().lock);
    for (const auto& [hwnd, w] : T().windows)
        if (w->tid == tid) result.push_back(w);
    return result;
}

LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wp, LPARAM lp,
                 bool textIsWide) {
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> guard(T().lock);
        proc = w->proc;
    }
    if (proc == nullptr) return 0;
    if (textIsWide != w->unicode && (msg == WM_SETTEXT || msg == WM_GETTEXT)) {
        if (msg == WM_SETTEXT) {
            if (lp == 0) return proc(w->hwnd, msg, wp, lp);
            if (textIsWide) {
                std::string narrow = WideToAnsi(reinterpret_cast<LPCWSTR>(lp));
                return proc(w->hwnd, msg, wp, reinterpret_cast<LPARAM>(narrow.c_str()));
            }
            std::u16string wide = AnsiToWide(reinterpret_cast<LPCSTR>(lp));
            return proc(w->hwnd, msg, wp, reinterpret_cast<LPARAM>(wide.c_str()));
        }
        int max = static_cast<int>(wp);
        if (lp == 0 || max <= 0) return 0;
        if (textIsWide) {
            std::string narrow(static_cast<size_t>(max), '\0');
            proc(w->hwnd, msg, wp, reinterpret_cast<LPARAM>(narrow.data()));
            return CopyOut(AnsiToWide(narrow.c_str()), reinterpret_cast<LPWSTR>(lp), max);
        }
        std::u16string wide(static_cast<size_t>(max), u'\0');
        proc(w->hwnd, msg, wp, reinterpret_cast<LPARAM>(wide.data()));
        return CopyOutA(std::u16string(wide.c_str()), reinterpret_cast<LPSTR>(lp), max);
    }
    LRESULT converted;
    if (!textIsWide && w->unicode && AnsiControlMessage(proc, w->hwnd, msg, wp, lp, converted))
        return converted;
    return proc(w->hwnd, msg, wp, lp);
}

void DestroyLocal(const std::shared_ptr<Window>& w) {
    {
        std::lock_guard<std::mutex> guard(T().lock);
        if (w->destroyed) return;
        w->destroyed = true;
    }
    HWND hwnd = w->hwnd;
    if (w->style & WS_VISIBLE) MapXWindow(w->frame != 0 ? w->frame : hwnd, false);
    if (w->parent == 0 && ReadForeground() == hwnd) WriteForeground(0);
    CallProc(w, WM_DESTROY, 0, 0);
    // Children and owned windows go with it, after it has heard of its own end.
    std::vector<std::shared_ptr<Window>> dependants;
    {
        std::lock_guard<std::mutex> guard(T().lock);
        for (const auto& [h, other] : T().windows)
            if (other->parent == hwnd || other->owner == hwnd) dependants.push_back(other);
    }
    for (const auto& d : dependants) {
        if (Mine(d)) {
            DestroyLocal(d);
        } else {
            DestroyWindow(d->hwnd);
        }
    }
    CallProc(w, WM_NCDESTROY, 0, 0);
    DropMenusOf(hwnd);
    DropTimers(hwnd);
    Validate(w);
    Forget(w);
    DestroyXWindow(hwnd);
    if (w->frame != 0) DestroyXWindow(w->frame);
}

void DropThreadWindows(DWORD tid) {
    for (const auto& w : LocalWindowsOfThread(tid)) {
        {
            std::lock_guard<std::mutex> guard(T().lock);
            w->destroyed = true;
        }
        DropTimers(w->hwnd);
        Validate(w);
        Forget(w);
        DestroyXWindow(w->hwnd);
        if (w->frame != 0) DestroyXWindow(w->frame);
    }
}

void OnXGeometry(HWND hwnd, int x, int y, int width, int height) {
    if (HWND client = ClientOfFrame(hwnd)) {
        // A frame moved: the window's place is the frame's. Its size is the host's to set.
        if (auto w = LocalWindow(client)) {
            std::lock_guard<std::mutex> guard(T().lock);
            w->x = x;
            w->y = y;
        }
        return;
    }
    auto w = LocalWindow(hwnd);
    if (!w || w->frame != 0) return;  // a window keeps its place in its frame
    bool resized = false;
    {
        std::lock_guard<std::mutex> guard(T().lock);
        w->x = x;
        w->y = y;
        // An empty window is 1 x 1 on the display; keep it empty here.
        if (width != std::max(w->w, 1)) {
            w->w = width;
            resized = true;
        }
        if (height != std::max(w->h, 1)) {
            w->h = height;
            resized = true;
        }
    }
    if (resized) Invalidate(w, nullptr, true);
}

void OnXExpose(HWND hwnd) {
    if (HWND client = ClientOfFrame(hwnd)) {
        auto w = LocalWindow(client);
        if (!w) return;
        std::lock_guard<std::mutex> guard(w->pictureLock);
        if (!w->framePixels.empty()) BlitToX(hwnd, w->framePixels.data(), w->fw, w->fh);
        return;
    }
    auto w = LocalWindow(hwnd);
    if (!w) return;
    std::lock_guard<std::mutex> guard(w->pictureLock);
    if (!w->pixels.empty()) BlitToX(hwnd, w->pixels.data(), w->pw, w->ph);
}

HWND ClientOfFrame(uint32_t frame) {
    std::lock_guard<std::mutex> guard(T().lock);
    auto it = T().frames.find(frame);
    return it == T().frames.end() ? 0 : it->second;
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
        std::lock_guard<std::mutex> guard(T().lock);
        x = w->x;
        y = w->y;
    }
    return HitFrame(s, POINT{screenX - x, screenY - y});
}

}  // namespace host::win

using namespace host::win;

namespace {

template <class WC>
ATOM RegisterFrom(const WC* wc, bool unicode) {
    if (wc == nullptr || wc->lpszClassName == nullptr || IsAtomName(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowClass c;
    if constexpr (sizeof(*wc->lpszClassName) == 2) {
        c.name = wc->lpszClassName;
    } else {
        c.name = host::WideArg(wc->lpszClassName).Text();
    }
    c.module = wc->hInstance;
    c.style = wc->style;
    c.proc = wc->lpfnWndProc;
    c.clsExtra = wc->cbClsExtra;
    c.wndExtra = wc->cbWndExtra;
    c.background = wc->hbrBackground;
    c.cursor = wc->hCursor;
    c.unicode = unicode;
    return Register(std::move(c));
}

}  // namespace

HOSTAPI ATOM RegisterClassW(const WNDCLASSW* wc) {
    return RegisterFrom(wc, true);
}

HOSTAPI ATOM RegisterClassA(const WNDCLASSA* wc) {
    return RegisterFrom(wc, false);
}

HOSTAPI BOOL UnregisterClassW(LPCWSTR name, HINSTANCE module) {
    if (name == nullptr || IsAtomName(name)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return Unregister(name, module);
}

HOSTAPI BOOL UnregisterClassA(LPCSTR name, HINSTANCE module) {
    return UnregisterClassW(host::WideArg::NameOrAtom(name), module);
}

HOSTAPI HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                             int x, int y, int width, int height, HWND parent, HMENU menu,
                             HINSTANCE instance, LPVOID param) {
    if (className == nullptr || IsAtomName(className)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    // A resource number as the text (MAKEINTRESOURCE, or 0xFFFF and the number as templates
    // give it) is for the window's procedure only: the title stays empty.
    bool number = windowName == nullptr || IsAtomName(windowName) || windowName[0] == 0xFFFF;
    return Create(exStyle, className, number ? u"" : windowName, windowName, className, style, x, y,
                  width, height, parent, menu, instance, param);
}

HOSTAPI HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                             int y, int width, int height, HWND parent, HMENU menu,
                             HINSTANCE instance, LPVOID param) {
    if (className == nullptr || IsAtomName(className)) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return 0;
    }
    // A resource number as the text is for the window's procedure only, as in the W form.
    return Create(exStyle, host::WideArg(className).Text(),
                  host::WideArg::NameOrAtom(windowName).Text(), windowName, className, style, x, y,
                  width, height, parent, menu, instance, param);
}

HOSTAPI BOOL DestroyWindow(HWND hwnd) {
    auto w = LocalWindow(hwnd);
    if (w && Mine(w)) {
        DestroyLocal(w);
        return TRUE;
    }
    return ForwardDestroy(hwnd);
}

HOSTAPI LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefProc(hwnd, msg, wp, lp, true);
}

HOSTAPI LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefProc(hwnd, msg, wp, lp, false);
}

HOSTAPI LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return proc != nullptr ? proc(hwnd, msg, wp, lp) : 0;
}

HOSTAPI LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return proc != nullptr ? proc(hwnd, msg, wp, lp) : 0;
}

HOSTAPI LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    auto w = LocalWindow(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> guard(T().lock);
    switch (index) {
        case GWL_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWL_HINSTANCE:
            return w->instance;
        case GWL_HWNDPARENT:
            return w->parent != 0 ? w->parent : w->owner;
        case GWL_ID:
            return w->id;
        case GWL_STYLE:
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exStyle);
        case GWL_USERDATA:
            return w->userData;
        default:
            break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG_PTR value = 0;
    size_t n = std::min(sizeof value, w->extra.size() - static_cast<size_t>(index));
    memcpy(&value, w->extra.data() + index, n);
    if (n < sizeof value) value = static_cast<LONG>(value);
    return value;
}

HOSTAPI LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    auto w = LocalWindow(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    std::lock_guard<std::mutex> guard(T().lock);
    switch (index) {
        case GWL_WNDPROC:
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWL_ID:
            w->id = static_cast<HMENU>(value);
            return old;
        case GWL_STYLE:
            w->style = static_cast<DWORD>(value);
            return old;
        case GWL_EXSTYLE:
            w->exStyle = static_cast<DWORD>(value);
            return old;
        case GWL_USERDATA:
            w->userData = value;
            return old;
        case GWL_HWNDPARENT:
            w->owner = static_cast<HWND>(value);
            return old;
        default:
            break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = std::min(sizeof value, w->extra.size() - static_cast<size_t>(index));
    memcpy(w->extra.data() + index, &value, n);
    return old;
}

HOSTAPI LONG GetWindowLongW(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

HOSTAPI LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    if (index >= 0) {
        // Only 4 bytes at the offset.
        auto w = LocalWindow(hwnd);
        if (!w || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
            SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        std::lock_guard<std::mutex> guard(T().lock);
        LONG old;
        memcpy(&old, w->extra.data() + index, sizeof old);
        memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

HOSTAPI int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max) {
    if (buffer == nullptr || max <= 0) return 0;
    buffer[0] = 0;
    if (LocalWindow(hwnd)) {
        LRESULT n = 0;
        SendAny(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer), true,
                INFINITE, &n);
        return static_cast<int>(n);
    }
    if (!ForeignWindowExists(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyOut(ReadWindowInfo(hwnd, true).title, buffer, max);
}

HOSTAPI int GetWindowTextA(HWND hwnd, LPSTR buffer, int max) {
    return NarrowedOutput(GetWindowTextW, hwnd, buffer, max);
}

HOSTAPI int GetWindowTextLengthW(HWND hwnd) {
    if (LocalWindow(hwnd)) {
        // Controls keep their text themselves (an edit field's is not its title).
        LRESULT n = 0;
        SendAny(hwnd, WM_GETTEXTLENGTH, 0, 0, true, INFINITE, &n);
        return static_cast<int>(n);
    }
    return static_cast<int>(ReadWindowInfo(hwnd, true).title.size());
}

HOSTAPI BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    LRESULT result = 0;
    if (!SendAny(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), true, INFINITE, &result))
        return FALSE;
    return result != 0;
}

HOSTAPI BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    LRESULT result = 0;
    if (!SendAny(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), false, INFINITE, &result))
        return FALSE;
    return result != 0;
}

HOSTAPI int GetClassNameW(HWND hwnd, LPWSTR buffer, int max) {
    if (auto w = LocalWindow(hwnd)) return CopyOut(w->cls->name, buffer, max);
    if (!ForeignWindowExists(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyOut(ReadWindowInfo(hwnd, true).className, buffer, max);
}

HOSTAPI int GetClassNameA(HWND hwnd, LPSTR buffer, int max) {
    return NarrowedOutput(GetClassNameW, hwnd, buffer, max);
}

HOSTAPI DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
    if (auto w = LocalWindow(hwnd)) {
        if (pid != nullptr) *pid = static_cast<DWORD>(getpid());
        return w->tid;
    }
    XWindowInfo info;
    if (!ForeignWindowExists(hwnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (pid != nullptr) *pid = info.pid;
    return info.tid;
}

HOSTAPI BOOL IsWindow(HWND hwnd) {
    if (hwnd == 0) return FALSE;
    if (auto w = LocalWindow(hwnd)) return !w->destroyed;
    if (DisplayUp() && hwnd == RootWindow()) return TRUE;
    return ForeignWindowExists(hwnd);
}

HOSTAPI BOOL IsWindowVisible(HWND hwnd) {
    auto w = LocalWindow(hwnd);
    if (!w) return ForeignWindowExists(hwnd) && XWindowViewable(hwnd);
    while (w) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (w->parent == 0) return TRUE;
        HWND parent = w->parent;
        w = LocalWindow(parent);
        if (!w) return XWindowViewable(parent);
    }
    return TRUE;
}

HOSTAPI BOOL IsWindowEnabled(HWND hwnd) {
    auto w = LocalWindow(hwnd);
    if (!w) return IsWindow(hwnd);
    return (w->style & WS_DISABLED) == 0;
}

HOSTAPI BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = LocalWindow(hwnd);
    if (!w) return FALSE;
    bool wasDisabled;
    {
        std::lock_guard<std::mutex> guard(T().lock);
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable) {
            w->style &= ~static_cast<DWORD>(WS_DISABLED);
        } else {
            w->style |= WS_DISABLED;
        }
    }
    if (wasDisabled == !enable) return wasDisabled;
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

HOSTAPI BOOL ShowWindow(HWND hwnd, int cmd) {
    auto w = LocalWindow(hwnd);
    if (!w) {
        if (!ForeignWindowExists(hwnd)) return FALSE;
        bool was = XWindowViewable(hwnd);
        MapXWindow(OuterOf(hwnd), cmd != SW_HIDE);
        return was;
    }
    bool show = cmd != SW_HIDE;
    bool was;
    {
        std::lock_guard<std::mutex> guard(T().lock);
        was = (w->style & WS_VISIBLE) != 0;
        if (show) {
            w->style |= WS_VISIBLE;
        } else {
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        }
    }
    if (was != show) {
        SendMessageW(hwnd, WM_SHOWWINDOW, show, 0);
        if (show) RepaintFrame(w);
        MapXWindow(w->frame != 0 ? w->frame : hwnd, show);
        if (show) Invalidate(w, nullptr, true);
    }
    if (show && w->parent == 0 && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA &&
        cmd != SW_SHOWMINNOACTIVE)
        SetForegroundWindow(hwnd);
    return was;
}

HOSTAPI BOOL UpdateWindow(HWND hwnd) {
    auto w = LocalWindow(hwnd);
    if (!w) return IsWindow(hwnd);
    bool invalid;
    {
        std::lock_guard<std::mutex> guard(host::DispatchLock());
        invalid = w->invalid;
    }
    if (invalid && Mine(w)) CallProc(w, WM_PAINT, 0, 0);
    return TRUE;
}

HOSTAPI BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    auto w = LocalWindow(hwnd);
    if (!w && !ForeignWindowExists(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    int stack = -1;
    HWND sibling = 0;
    if (!(flags & SWP_NOZORDER)) {
        if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            stack = 0;  // Above
        } else if (after == HWND_BOTTOM) {
            stack = 1;  // Below
        } else {
            stack = 1;
            sibling = OuterOf(after);
        }
        if (w && after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (w && after == HWND_NOTOPMOST) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
    }
    // xywh: the whole window (the frame's place and size when it has one); client: the client
    // area within it.
    int xywh[4];
    int client[4] = {0, 0, 0, 0};
    RECT nc{};
    bool geometry = (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
    bool resized = false, moved = false;
    const uint32_t outer = OuterOf(hwnd);
    if (w) {
        std::lock_guard<std::mutex> guard(T().lock);
        nc = w->nc;
        if (!(flags & SWP_NOMOVE)) {
            moved = w->x != x || w->y != y;
            w->x = x;
            w->y = y;
        }
        if (!(flags & SWP_NOSIZE)) {
            int cw = std::max(cx - nc.left - nc.right, 0),
                ch = std::max(cy - nc.top - nc.bottom, 0);
            resized = w->w != cw || w->h != ch;
            w->w = cw;
            w->h = ch;
        }
        xywh[0] = w->x;
        xywh[1] = w->y;
        xywh[2] = w->w + nc.left + nc.right;
        xywh[3] = w->h + nc.top + nc.bottom;
        client[0] = nc.left;
        client[1] = nc.top;
        client[2] = w->w;
        client[3] = w->h;
    } else if (geometry) {
        // Another process's window: a frame keeps the borders it has.
        RECT r{}, inner{};
        XWindowGeometry(outer, r);
        if (outer != hwnd && XWindowGeometry(hwnd, inner))
            nc = {inner.left, inner.top, r.right - r.left - inner.right,
                  r.bottom - r.top - inner.bottom};
        xywh[0] = (flags & SWP_NOMOVE) ? r.left : x;
        xywh[1] = (flags & SWP_NOMOVE) ? r.top : y;
        xywh[2] = (flags & SWP_NOSIZE) ? r.right - r.left : cx;
        xywh[3] = (flags & SWP_NOSIZE) ? r.bottom - r.top : cy;
        resized = !(flags & SWP_NOSIZE);
        client[0] = nc.left;
        client[1] = nc.top;
        client[2] = std::max<int>(xywh[2] - nc.left - nc.right, 0);
        client[3] = std::max<int>(xywh[3] - nc.top - nc.bottom, 0);
    }
    ConfigureXWindow(outer, geometry ? xywh : nullptr, sibling, stack);
    if (outer != hwnd && resized) ConfigureXWindow(hwnd, client, 0, -1);
    if (w) {
        // The place as set above: the display's event reader updates the window meanwhile.
        if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(xywh[0] + nc.left, xywh[1] + nc.top));
        if (resized) {
            SendMessageW(hwnd, WM_SIZE, 0, MAKELPARAM(client[2], client[3]));
            Invalidate(w, nullptr, true);
            RepaintFrame(w);
        }
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

HOSTAPI BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    BOOL ok = SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (ok && repaint) InvalidateRect(hwnd, nullptr, TRUE);
    return ok;
}

HOSTAPI HWND GetParent(HWND hwnd) {
    if (auto w = LocalWindow(hwnd)) return w->parent != 0 ? w->parent : w->owner;
    HWND parent = XParentOf(hwnd);
    return parent == RootWindow() ? 0 : parent;
}

HOSTAPI HWND GetWindow(HWND hwnd, UINT cmd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (cmd == GW_OWNER) {
        auto w = LocalWindow(hwnd);
        return w ? w->owner : 0;
    }
    if (cmd == GW_CHILD) {
        auto children = QueryChildren(hwnd);
        return children.empty() ? 0 : children.back();
    }
    // Siblings, topmost first.
    HWND parent = XParentOf(hwnd);
    std::vector<HWND> siblings;
    if (parent == RootWindow()) {
        siblings = DeviceTopLevels();
    } else {
        siblings = QueryChildren(parent);
        std::reverse(siblings.begin(), siblings.end());
    }
    if (siblings.empty()) return 0;
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    switch (cmd) {
        case GW_HWNDFIRST:
            return siblings.front();
        case GW_HWNDLAST:
            return siblings.back();
        case GW_HWNDNEXT:
            return it == siblings.end() || it + 1 == siblings.end() ? 0 : *(it + 1);
        case GW_HWNDPREV:
            return it == siblings.end() || it == siblings.begin() ? 0 : *(it - 1);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

HOSTAPI BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (rect == nullptr) return FALSE;
    if (auto w = LocalWindow(hwnd)) {
        std::lock_guard<std::mutex> guard(T().lock);
        *rect = {0, 0, w->w, w->h};
        return TRUE;
    }
    if (DisplayUp() && hwnd == RootWindow()) {
        int sw, sh;
        ScreenSize(sw, sh);
        *rect = {0, 0, sw, sh};
        return TRUE;
    }
    RECT r;
    if (!ForeignWindowExists(hwnd) || !XWindowGeometry(hwnd, r)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = {0, 0, r.right - r.left, r.bottom - r.top};
    return TRUE;
}

HOSTAPI BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    RECT client;
    if (rect == nullptr || !GetClientRect(hwnd, &client)) return FALSE;
    if (hwnd != RootWindow()) {
        // A frame is a top-level X window: its geometry is the window rectangle on the screen.
        const uint32_t outer = OuterOf(hwnd);
        if (outer != hwnd) {
            if (!XWindowGeometry(outer, *rect)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            return TRUE;
        }
    }
    POINT origin{0, 0};
    if (hwnd != RootWindow() && !XWindowScreenOrigin(hwnd, origin)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return TRUE;
}

HOSTAPI BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    POINT origin{0, 0};
    if (point == nullptr || !IsWindow(hwnd) ||
        (hwnd != RootWindow() && !XWindowScreenOrigin(hwnd, origin))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

HOSTAPI BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    POINT origin{0, 0};
    if (point == nullptr || !ClientToScreen(hwnd, &origin)) return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

HOSTAPI int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    // The desktop (0 or the root) has its client area at the screen's origin.
    POINT a{0, 0}, b{0, 0};
    if ((from != 0 && !ClientToScreen(from, &a)) || (to != 0 && !ClientToScreen(to, &b))) return 0;
    const LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    SetLastError(0);
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

HOSTAPI HWND GetForegroundWindow(void) {
    HWND hwnd = ReadForeground();
    return hwnd != 0 && IsWindow(hwnd) ? hwnd : 0;
}

HOSTAPI BOOL SetForegroundWindow(HWND hwnd) {
    // The top-level window that holds it becomes the foreground.
    HWND top = hwnd;
    for (auto w = LocalWindow(top); w && w->parent != 0; w = LocalWindow(top)) top = w->parent;
    if (!IsWindow(top)) return FALSE;
    HWND previous = ReadForeground();
    WriteForeground(top);
    FocusXWindow(top);
    if (previous != top) {
        // The caption shows the change first, as the frame's own WM_NCACTIVATE does.
        if (previous != 0 && IsWindow(previous)) {
            SendNotifyMessageW(previous, WM_NCACTIVATE, FALSE, 0);
            SendNotifyMessageW(previous, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(top));
        }
        SendNotifyMessageW(top, WM_NCACTIVATE, TRUE, 0);
        SendNotifyMessageW(top, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(previous));
    }
    return TRUE;
}

HOSTAPI HWND GetDesktopWindow(void) {
    return RootWindow();
}

namespace {

HWND Find(const std::u16string* cls, const std::u16string* title) {
    auto tops = DeviceTopLevels();
    auto infos = ReadWindowInfos(tops, true);
    for (size_t i = 0; i < tops.size(); ++i) {
        if (!infos[i].exists) continue;
        if (cls != nullptr && !host::EqualNoCase(infos[i].className, *cls)) continue;
        if (title != nullptr && !host::EqualNoCase(infos[i].title, *title)) continue;
        return tops[i];
    }
    return 0;
}

}  // namespace

HOSTAPI HWND FindWindowW(LPCWSTR cls, LPCWSTR title) {
    // Classes named by atom are not kept across processes.
    if (cls != nullptr && IsAtomName(cls)) return 0;
    std::u16string c = cls != nullptr ? cls : u"", t = title != nullptr ? title : u"";
    return Find(cls != nullptr ? &c : nullptr, title != nullptr ? &t : nullptr);
}

HOSTAPI HWND FindWindowA(LPCSTR cls, LPCSTR title) {
    return FindWindowW(host::WideArg::NameOrAtom(cls), host::WideArg(title));
}

HOSTAPI BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp) {
    if (proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (HWND hwnd : DeviceTopLevels())
        if (!proc(hwnd, lp)) break;
    return TRUE;
}
