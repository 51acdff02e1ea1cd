// Stands in for user32: windows over X11, messages, timers, message boxes, the cursor.
//
// Windows: creation and destruction, the default procedure, text, the window's long values,
// relatives, the foreground, and look-up across the device. Classes are in window_class.cpp,
// places and sizes in window_pos.cpp, the caption frame in frame.cpp.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/gdi.h"
#include "host/menu.h"
#include "user/controls/controls.h"
#include "user/display.h"
#include "user/queue.h"
#include "user/window_table.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::win {
namespace {

// Takes the window out of both maps. The class's count falls only if the entry was still there, so
// a second call cannot count the same window twice.
void Forget(const std::shared_ptr<Window>& w) {
    std::lock_guard<std::mutex> guard(Table().lock);
    if (Table().windows.erase(w->hwnd) > 0) --w->cls->windows;
    if (w->frame != 0) Table().frames.erase(w->frame);
}

// Returns the bytes written without the terminator. "hello" with max 4 leaves "hel" and returns 3.
int CopyOutA(const std::u16string& text, LPSTR buffer, int max) {
    if (buffer == nullptr || max <= 0) return 0;
    std::string narrow = WideToAnsi(text);
    int n = std::min(static_cast<int>(narrow.size()), max - 1);
    memcpy(buffer, narrow.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

void SetTitle(const std::shared_ptr<Window>& w, std::u16string title) {
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        w->title = std::move(title);
    }
    SetXTitle(w->hwnd, w->title);
    RepaintFrame(w);
}

// A copy made under the lock, so the caller can go on using the text while another thread sets a
// new title.
std::u16string TitleOf(const std::shared_ptr<Window>& w) {
    std::lock_guard<std::mutex> guard(Table().lock);
    return w->title;
}

// Checks class, parent and display first, while there is nothing to undo. Then it fills the
// record, makes the X windows, enters the record in the table and only then runs the procedure.
// rawTitle and rawClass are the caller's own pointers, 8-bit ones from the A form, and go unread
// into the CREATESTRUCT.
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
    // A default x discards the given y as well, and a default width discards the height, so y and
    // height are not tested for CW_USEDEFAULT themselves.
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
    // With insets of, say, 1 left, 1 right, 20 top and 1 bottom, a window of 200 by 100 keeps a
    // client area of 198 by 79. A window smaller than its frame gets 0, not a negative size.
    const int clientW = std::max(0, width - nc.left - nc.right);
    const int clientH = std::max(0, height - nc.top - nc.bottom);
    EnsureQueue();
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->proc = cls->proc;
    w->unicode = cls->unicode;
    // The window is not shown yet, so its record must not say so: IsWindowVisible and DestroyLocal
    // go by this bit. ShowWindow is called at the end if the caller asked for WS_VISIBLE, and the
    // CREATESTRUCT still carries the full style.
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
    // The same two arguments mean different things. For a child they are its parent and its id;
    // for a top-level window the parent argument is its owner, and the menu handle is only passed
    // on in the CREATESTRUCT.
    if (child) {
        w->parent = parent;
        w->id = menu;
    } else {
        w->owner = parent;
    }
    if (framed) {
        // The frame takes the whole rectangle and the client window sits inside it, moved in by
        // the left and top insets. The client's handle, not the frame's, is the HWND that programs
        // see.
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
        // The record must be in the table before the first message, since the functions that a
        // procedure calls from WM_NCCREATE on find the window through LocalWindow.
        std::lock_guard<std::mutex> guard(Table().lock);
        Table().windows[w->hwnd] = w;
        if (framed) Table().frames[w->frame] = w->hwnd;
        ++cls->windows;
    }
    SetXIdentity(w->hwnd, cls->name, w->tid);
    SetXTitle(w->hwnd, title);
    if (framed) {
        SetXFrameIdentity(w->frame, w->hwnd);
        // The window stays mapped inside its frame; showing and hiding map the frame.
        MapXWindow(w->hwnd, true);
    }

    // Carries the position and size after defaults and negative sizes were settled, and the whole
    // window's size rather than the client area's.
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
    // A 0 from WM_NCCREATE or a -1 from WM_CREATE refuses the window, and after the first refusal
    // WM_CREATE is not sent. The window is in the table by now, so it has to go through
    // DestroyLocal, which also sends WM_DESTROY and WM_NCDESTROY.
    if (CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0 ||
        CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyLocal(w);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The procedure may have destroyed its own window while it handled WM_CREATE. The record is
    // still held here, but the handle is dead and must not be returned.
    if (w->destroyed) return 0;
    // WM_MOVE gives where the client area starts.
    CallProc(w, WM_SIZE, 0, MAKELPARAM(clientW, clientH));
    CallProc(w, WM_MOVE, 0, MAKELPARAM(x + nc.left, y + nc.top));
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// Has the window destroyed where it lives: a window of another thread by a Destroy entry queued
// for that thread, a window of another process by a remote request to its pid. Both wait for the
// outcome without a time limit.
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

// Serves both the W and the A form; wide tells how to read the text pointer of WM_SETTEXT and
// WM_GETTEXT. w is null when the handle is not in this process's table, so each case that uses it
// has to test it first.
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
            // Counted in 16-bit units, for the A form too.
            return w ? static_cast<LRESULT>(TitleOf(w).size()) : 0;
        // The window keeps its icons for whoever asks; the host's frame draws none.
        case WM_SETICON:
            // wp is the index into icons, so anything above ICON_BIG is turned away before it is
            // used. The exchange hands back the icon that was set before.
            if (!w || wp > ICON_BIG) return 0;
            return static_cast<LRESULT>(w->icons[wp].exchange(static_cast<HICON>(lp)));
        case WM_GETICON:
            if (!w || wp > ICON_BIG) return 0;
            return static_cast<LRESULT>(w->icons[wp].load());
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Nothing is drawn, but the pair marks the window as painted. Without it WM_PAINT
            // would come again and again.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            // 0 reports that the background was not erased, 1 that it was.
            if (!w || w->cls->background == 0) return 0;
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(static_cast<HDC>(wp), &rc, w->cls->background);
            return 1;
        }
        case WM_SETCURSOR: {
            // The parent chooses first; else the class's cursor in the client area, the arrow
            // elsewhere (a class without a cursor leaves the choice to its window).
            HWND parent = w ? w->parent : 0;
            if (parent != 0 && SendMessageW(parent, WM_SETCURSOR, wp, lp)) return TRUE;
            // HTERROR is -2, but LOWORD yields it as 65534, so the test below casts back to SHORT
            // before it compares.
            const WORD hit = LOWORD(lp);
            if (hit == HTCLIENT) {
                if (w && w->cls->cursor != 0) SetCursor(w->cls->cursor);
            } else if (static_cast<SHORT>(hit) != HTERROR && hit != HTNOWHERE) {
                SetCursor(LoadCursorW(0, IDC_ARROW));
            }
            return FALSE;
        }
        case WM_NCHITTEST:
            return w && w->frame != 0 ? FrameHitAt(hwnd, GET_X_LPARAM(lp), GET_Y_LPARAM(lp))
                                      : HTCLIENT;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONUP:
            // Only the press on the menu bar opens a menu. A release goes on to CaptionButton with
            // its hit code, as it does for the other parts of a frame.
            if (msg == WM_NCLBUTTONDOWN && wp == HTMENU) {
                TrackBarAt(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
                return 0;
            }
            if (w && w->frame != 0) CaptionButton(w, msg == WM_NCLBUTTONDOWN, static_cast<int>(wp));
            return 0;
        case WM_SYSCHAR: {
            // Alt and a letter ask the top-level window for its menu.
            HWND top = hwnd;
            // Climbs while the window has a parent. If a parent is not in this process's table the
            // climb ends there, with that parent as the target.
            for (auto t = w; t && t->parent != 0; t = LocalWindow(t->parent)) top = t->parent;
            SendMessageW(top, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp));
            return 0;
        }
        case WM_NCACTIVATE:
            if (!w) return TRUE;
            {
                std::lock_guard<std::mutex> guard(Table().lock);
                w->active = wp != 0;
            }
            RepaintFrame(w);
            return TRUE;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are not part of it: 0xF063 is masked to
            // 0xF060, which is SC_CLOSE.
            switch (wp & 0xFFF0) {
                case SC_CLOSE:
                    SendMessageW(hwnd, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    break;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    break;
                case SC_KEYMENU:
                    // lp holds the letter that the WM_SYSCHAR case above put there.
                    OpenBarByKey(hwnd, static_cast<char16_t>(lp));
                    break;
                default:
                    break;
            }
            return 0;
        case WM_RBUTTONUP: {
            // The right button let go asks for the window's context menu, at the pointer.
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            // WM_RBUTTONUP gives client coordinates, while WM_CONTEXTMENU carries screen
            // coordinates.
            ClientToScreen(hwnd, &p);
            SendMessageW(hwnd, WM_CONTEXTMENU, hwnd, MAKELPARAM(p.x, p.y));
            return 0;
        }
        case kKeyF1Message: {
            HELPINFO info{};
            info.cbSize = sizeof info;
            info.iContextType = HELPINFO_WINDOW;
            // Only a child has an id, so a top-level window reports 0.
            info.iCtrlId = w && w->parent != 0 ? static_cast<int>(w->id) : 0;
            info.hItemHandle = hwnd;
            GetCursorPos(&info.MousePos);
            SendMessageW(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            return 0;
        }
        case WM_HELP:
        case WM_CONTEXTMENU:
            // On to the parent; help also from an owned window to its owner (of this process:
            // the record is this process's).
            if (!w) return 0;
            if (w->parent != 0 && (msg == WM_CONTEXTMENU || LocalWindow(w->parent)))
                return SendMessageW(w->parent, msg, wp, lp);
            if (msg == WM_HELP && w->parent == 0 && w->owner != 0 && LocalWindow(w->owner))
                return SendMessageW(w->owner, msg, wp, lp);
            return 0;
        default:
            return 0;
    }
}

}  // namespace

// Made on first use and never deleted, so threads that still run while the process exits can go on
// using it.
WindowTable& Table() {
    static auto* table = new WindowTable;
    return *table;
}

// Tells whether the calling thread made the window. DestroyWindow and DestroyLocal use it to
// choose between direct destruction and a request to the owning thread.
bool Mine(const std::shared_ptr<Window>& w) {
    return w->tid == GetCurrentThreadId();
}

// The 16-bit twin of CopyOutA: cuts to max - 1 units, ends the text with a zero and returns the
// length without it.
int CopyOut(const std::u16string& text, LPWSTR buffer, int max) {
    if (buffer == nullptr || max <= 0) return 0;
    int n = std::min(static_cast<int>(text.size()), max - 1);
    std::copy(text.begin(), text.begin() + n, buffer);
    buffer[n] = 0;
    return n;
}

// Runs a W getter into a temporary buffer and narrows the result. The wide buffer has one unit
// more than the caller's, so the final cut to max - 1 bytes is left to CopyOutA. A getter that
// returns 0 leaves an empty, terminated string in the buffer.
int NarrowedOutput(int (*wide)(HWND, LPWSTR, int), HWND hwnd, LPSTR buffer, int max) {
    if (buffer == nullptr || max <= 0) return 0;
    std::u16string text(static_cast<size_t>(max) + 1, u'\0');
    if (wide(hwnd, text.data(), max + 1) == 0) text.clear();
    return CopyOutA(std::u16string(text.c_str()), buffer, max);
}

// The shared pointer keeps the record alive after the lock is released, even if the window is
// destroyed meanwhile, so a caller that goes on to use it may have to look at destroyed. A null
// result means the handle is not a window of this process.
std::shared_ptr<Window> LocalWindow(HWND hwnd) {
    std::lock_guard<std::mutex> guard(Table().lock);
    auto it = Table().windows.find(hwnd);
    return it == Table().windows.end() ? nullptr : it->second;
}

// Gives a copy of the list, so the caller can remove windows from the table while it walks through
// them.
std::vector<std::shared_ptr<Window>> LocalWindowsOfThread(DWORD tid) {
    std::vector<std::shared_ptr<Window>> result;
    std::lock_guard<std::mutex> guard(Table().lock);
    for (const auto& [hwnd, w] : Table().windows)
        if (w->tid == tid) result.push_back(w);
    return result;
}

// textIsWide describes the caller's text and w->unicode what the procedure expects. Where they
// differ, WM_SETTEXT and WM_GETTEXT are converted here through a temporary buffer, and for a
// narrow caller other messages are offered to AnsiControlMessage.
LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wp, LPARAM lp,
                 bool textIsWide) {
    WNDPROC proc;
    {
        // The procedure is copied out and called without the lock. It may call functions that take
        // the same lock, and a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> guard(Table().lock);
        proc = w->proc;
    }
    if (proc == nullptr) return 0;
    if (textIsWide != w->unicode && (msg == WM_SETTEXT || msg == WM_GETTEXT)) {
        if (msg == WM_SETTEXT) {
            if (lp == 0) return proc(w->hwnd, msg, wp, lp);
            if (textIsWide) {
                // The converted text lives only until the procedure returns, so a procedure that
                // wants to keep it must copy it.
                std::string narrow = WideToAnsi(reinterpret_cast<LPCWSTR>(lp));
                return proc(w->hwnd, msg, wp, reinterpret_cast<LPARAM>(narrow.c_str()));
            }
            std::u16string wide = AnsiToWide(reinterpret_cast<LPCSTR>(lp));
            return proc(w->hwnd, msg, wp, reinterpret_cast<LPARAM>(wide.c_str()));
        }
        int max = static_cast<int>(wp);
        // With no room for text the procedure is not called at all.
        if (lp == 0 || max <= 0) return 0;
        if (textIsWide) {
            // The procedure's own count is ignored, since it counts in the other text form.
            // CopyOut counts again after conversion. The string's own terminator follows its max
            // characters, so c_str() ends even if the procedure fills all of them.
            std::string narrow(static_cast<size_t>(max), '\0');
            proc(w->hwnd, msg, wp, reinterpret_cast<LPARAM>(narrow.data()));
            return CopyOut(AnsiToWide(narrow.c_str()), reinterpret_cast<LPWSTR>(lp), max);
        }
        std::u16string wide(static_cast<size_t>(max), u'\0');
        proc(w->hwnd, msg, wp, reinterpret_cast<LPARAM>(wide.data()));
        return CopyOutA(std::u16string(wide.c_str()), reinterpret_cast<LPSTR>(lp), max);
    }
    // Set only when AnsiControlMessage returns true. Otherwise the message goes to the procedure
    // unchanged.
    LRESULT converted;
    if (!textIsWide && w->unicode && AnsiControlMessage(proc, w->hwnd, msg, wp, lp, converted))
        return converted;
    return proc(w->hwnd, msg, wp, lp);
}

// Must run on the window's own thread, because it calls the procedure directly. The order is
// fixed: WM_DESTROY, then children and owned windows, then WM_NCDESTROY, and only after that the
// table entry and the X windows, so the procedure can still look up its window in both messages.
void DestroyLocal(const std::shared_ptr<Window>& w) {
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        // A procedure may call DestroyWindow again while it handles WM_DESTROY. The flag, tested
        // and set under one lock, makes that inner call return at once.
        if (w->destroyed) return;
        w->destroyed = true;
    }
    HWND hwnd = w->hwnd;
    // The client window stays mapped inside its frame, so hiding a framed window means unmapping
    // the frame.
    if (w->style & WS_VISIBLE) MapXWindow(w->frame != 0 ? w->frame : hwnd, false);
    if (w->parent == 0 && ReadForeground() == hwnd) WriteForeground(0);
    CallProc(w, WM_DESTROY, 0, 0);
    // Children and owned windows go with it, after it has heard of its own end.
    std::vector<std::shared_ptr<Window>> dependants;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        // The list is gathered under the lock and worked through without it: DestroyLocal takes
        // the lock itself, and it erases entries, which would upset this loop.
        for (const auto& [h, other] : Table().windows)
            if (other->parent == hwnd || other->owner == hwnd) dependants.push_back(other);
    }
    for (const auto& d : dependants) {
        // An owned window may belong to another thread. DestroyWindow then passes the request to
        // that thread and waits, so its procedure runs where it should.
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
    // Taken out of the table before the X window goes, so that LocalWindow does not hand out a
    // handle whose X window is already gone.
    Forget(w);
    // The client is an X child of the frame and would vanish with it, so it is destroyed first.
    DestroyXWindow(hwnd);
    if (w->frame != 0) DestroyXWindow(w->frame);
}

// Clears away a thread's windows without calling their procedures: no WM_DESTROY or WM_NCDESTROY
// is sent. The flag is still set, so code that holds one of the records can see that its window is
// gone.
void DropThreadWindows(DWORD tid) {
    for (const auto& w : LocalWindowsOfThread(tid)) {
        {
            std::lock_guard<std::mutex> guard(Table().lock);
            w->destroyed = true;
        }
        DropTimers(w->hwnd);
        Validate(w);
        Forget(w);
        DestroyXWindow(w->hwnd);
        if (w->frame != 0) DestroyXWindow(w->frame);
    }
}

// Repairs the screen from the kept pixels, without a WM_PAINT. The handle may be a frame or a
// client window, and each has its own picture. pictureLock is held through the blit so that the
// pixels and their size stay in step; an empty picture means there is nothing to show yet.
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

}  // namespace host::win

using namespace host::win;

HOSTAPI HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                             int x, int y, int width, int height, HWND parent, HMENU menu,
                             HINSTANCE instance, LPVOID param) {
    // Classes are looked up by their text here, so a class given as an atom, a value below 0x10000
    // in place of a pointer, is refused before anything reads it as a string.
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

// The names are widened for the class look-up and the title only. The procedure gets the caller's
// 8-bit pointers in its CREATESTRUCT.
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

// Only the thread that made a window destroys it directly. Any other caller, and any handle
// unknown to this process, goes through ForwardDestroy, which waits for the owner.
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

// Text is not converted here or in the A form, so the caller must pass it in the form that proc
// expects.
HOSTAPI LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return proc != nullptr ? proc(hwnd, msg, wp, lp) : 0;
}

HOSTAPI LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return proc != nullptr ? proc(hwnd, msg, wp, lp) : 0;
}

// Negative indexes name fields of the record; others are byte offsets into the extra bytes that
// the class asked for. Only windows of this process can be read.
HOSTAPI LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    auto w = LocalWindow(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> guard(Table().lock);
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
            // The cast to LONG makes the value signed: a style with WS_POPUP, 0x80000000, comes
            // back negative where LONG_PTR is wider than 32 bits.
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exStyle);
        case GWL_USERDATA:
            return w->userData;
        default:
            break;
    }
    // At least 4 bytes must lie at the offset. The test for a negative index comes first, as the
    // cast to size_t would turn it into a huge number.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG_PTR value = 0;
    // Reads a full LONG_PTR where it fits, else what is left. With 12 extra bytes and an 8-byte
    // LONG_PTR, index 0 reads 8 bytes; index 8 reads 4, which the next lines sign-extend from a
    // LONG.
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
    // Read before the lock is taken, because GetWindowLongPtrW locks the same mutex itself.
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    std::lock_guard<std::mutex> guard(Table().lock);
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
    // Negative indexes without a case above, GWL_HINSTANCE among them, end here as well, so the
    // instance cannot be changed.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Near the end of the extra bytes only the low bytes of value that still fit are stored.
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
        // Offsets do not go through the LONG_PTR form, which would write 8 bytes where they fit.
        // With 8 extra bytes, a LONG set at 0 must leave bytes 4 to 7 alone, since they may hold a
        // second LONG.
        if (!w || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
            SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        std::lock_guard<std::mutex> guard(Table().lock);
        LONG old;
        memcpy(&old, w->extra.data() + index, sizeof old);
        memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

HOSTAPI int GetWindowTextW(HWND hwnd, LPWSTR buffer, int max) {
    if (buffer == nullptr || max <= 0) return 0;
    // Emptied first, so that a failure further down still leaves a terminated string.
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
    // A window of another process is not sent WM_GETTEXT; its recorded title is read instead, so
    // the call does not depend on that program answering.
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
    // The false marks the text as 8-bit, which is the only difference from the W form.
    if (!SendAny(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), false, INFINITE, &result))
        return FALSE;
    return result != 0;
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
    // A window in the middle of DestroyLocal is still in the table, but it no longer counts as a
    // window.
    if (auto w = LocalWindow(hwnd)) return !w->destroyed;
    if (DisplayUp() && hwnd == RootWindow()) return TRUE;
    return ForeignWindowExists(hwnd);
}

// Visible means that the window and each of its ancestors has WS_VISIBLE. Once the chain leaves
// this process, X answers for the rest, as a viewable X window has only mapped ancestors.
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
    // The disabled state of a window of another process is not looked up: it counts as enabled as
    // long as it exists.
    if (!w) return IsWindow(hwnd);
    return (w->style & WS_DISABLED) == 0;
}

HOSTAPI BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = LocalWindow(hwnd);
    if (!w) return FALSE;
    bool wasDisabled;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable) {
            w->style &= ~static_cast<DWORD>(WS_DISABLED);
        } else {
            w->style |= WS_DISABLED;
        }
    }
    // Equal means that nothing changed: for a window already disabled, wasDisabled is true and so
    // is !enable, and no WM_ENABLE is sent. The message goes out after the lock is released, as
    // its handler may call back into these functions.
    if (wasDisabled == !enable) return wasDisabled;
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

HOSTAPI HWND GetParent(HWND hwnd) {
    if (auto w = LocalWindow(hwnd)) return w->parent != 0 ? w->parent : w->owner;
    HWND parent = XParentOf(hwnd);
    // A window directly under the root is top-level and has no parent to report.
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
        // QueryChildren lists from the bottom up, so the last one is the topmost child.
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
    // The window may be missing from the list, for instance if it went away since the check above.
    // Next and previous then give 0, as they do at either end of the list.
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

namespace {

// Whether `owned` is a pop-up of `owner`, directly or through other pop-ups; under the table's
// lock.
bool OwnedLocked(const std::shared_ptr<Window>& owned, HWND owner) {
    HWND next = owned->owner;
    // The bound only guards against owners set in a ring.
    for (size_t step = 0; next != 0 && step < Table().windows.size(); ++step) {
        if (next == owner) return true;
        auto it = Table().windows.find(next);
        if (it == Table().windows.end()) return false;
        next = it->second->owner;
    }
    return false;
}

}  // namespace

HOSTAPI HWND GetForegroundWindow(void) {
    HWND hwnd = ReadForeground();
    // The recorded foreground may name a window that has gone since, so it is checked before it is
    // handed out.
    return hwnd != 0 && IsWindow(hwnd) ? hwnd : 0;
}

// Finds the top-level window, lets an enabled pop-up stand in for it if it is disabled, records
// the choice and moves the X focus. Then it tells the old and the new window. If the foreground
// does not change, the record and focus are set again but no messages are sent.
HOSTAPI BOOL SetForegroundWindow(HWND hwnd) {
    // The top-level window that holds it becomes the foreground.
    HWND top = hwnd;
    for (auto w = LocalWindow(top); w && w->parent != 0; w = LocalWindow(top)) top = w->parent;
    if (!IsWindow(top)) return FALSE;
    // A window disabled under a modal window of its own (a dialog, a message box) leaves the
    // foreground to the last active of them, which keeps its active caption and the keys.
    if (auto w = LocalWindow(top); w && !IsWindowEnabled(top)) {
        HWND root = top;
        // The bound only guards against owners set in a ring.
        for (int step = 0; step < 64; ++step) {
            auto o = LocalWindow(root);
            if (!o || o->owner == 0) break;
            root = o->owner;
        }
        // Asked of the root because GetLastActivePopup answers an owned window with itself. Say a
        // main window owns a dialog that owns a message box: for the disabled dialog the climb
        // reaches the main window, whose last active pop-up is the message box, and that takes the
        // foreground.
        const HWND popup = GetLastActivePopup(root);
        auto p = LocalWindow(popup);
        bool owned = false;
        if (p && popup != top) {
            std::lock_guard<std::mutex> guard(Table().lock);
            // The pop-up must belong to top itself. One from another branch under the same root
            // does not take its place.
            owned = OwnedLocked(p, top);
        }
        if (owned && IsWindowEnabled(popup)) top = popup;
    }
    // Has to be read before WriteForeground replaces it, or the old window could not be told.
    HWND previous = ReadForeground();
    WriteForeground(top);
    FocusXWindow(top);
    if (auto w = LocalWindow(top)) {
        std::lock_guard<std::mutex> guard(Table().lock);
        static uint64_t activations = 0;
        // A growing number stands in for the time of activation, and GetLastActivePopup takes the
        // highest. The counter is shared by all threads and relies on the table's lock.
        w->activation = ++activations;
    }
    if (previous != top) {
        // The caption shows the change first, as the frame's own WM_NCACTIVATE does.
        if (previous != 0 && IsWindow(previous)) {
            // Notify messages do not wait for a window of another thread, so one that hangs cannot
            // hold up the change of foreground.
            SendNotifyMessageW(previous, WM_NCACTIVATE, FALSE, 0);
            SendNotifyMessageW(previous, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(top));
        }
        SendNotifyMessageW(top, WM_NCACTIVATE, TRUE, 0);
        SendNotifyMessageW(top, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(previous));
    }
    return TRUE;
}

HOSTAPI HWND GetLastActivePopup(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Taken only after IsWindow, which locks the same mutex through LocalWindow.
    std::lock_guard<std::mutex> guard(Table().lock);
    auto self = Table().windows.find(hwnd);
    // A child or an owned window answers for itself, as does one that was active last.
    if (self == Table().windows.end() || self->second->parent != 0 || self->second->owner != 0)
        return hwnd;
    HWND last = hwnd;
    // Starting from the window's own number means that only pop-ups activated later can win. With
    // 5 for the window and 3, 8 and 7 for its visible pop-ups, the one with 8 is returned; if none
    // is above 5, the window itself is.
    uint64_t latest = self->second->activation;
    for (const auto& [handle, w] : Table().windows) {
        if (w->destroyed || w->parent != 0 || !(w->style & WS_VISIBLE) || w->activation <= latest)
            continue;
        if (OwnedLocked(w, hwnd)) {
            last = handle;
            latest = w->activation;
        }
    }
    return last;
}

HOSTAPI HWND GetDesktopWindow(void) {
    return RootWindow();
}

namespace {

// A null cls or title sets no condition, so two nulls match the first window that still exists.
// infos runs parallel to tops, index for index, and case is ignored in both comparisons.
HWND Find(const std::u16string* cls, const std::u16string* title) {
    auto tops = DeviceTopLevels();
    auto infos = ReadWindowInfos(tops, true);
    for (size_t i = 0; i < tops.size(); ++i) {
        // A window may have gone between the listing and the reading of its details.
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
    // Null is passed on as null, not as the empty copy: no title means any title, while an empty
    // title matches only windows whose title is empty.
    return Find(cls != nullptr ? &c : nullptr, title != nullptr ? &t : nullptr);
}

HOSTAPI HWND FindWindowA(LPCSTR cls, LPCSTR title) {
    // The converted strings are temporaries that live until FindWindowW has returned.
    return FindWindowW(host::WideArg::NameOrAtom(cls), host::WideArg(title));
}

HOSTAPI BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp) {
    if (proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The list is complete before the first call, so proc may create or destroy windows without
    // disturbing the walk. A handle may therefore be dead by the time its turn comes.
    for (HWND hwnd : DeviceTopLevels())
        if (!proc(hwnd, lp)) break;
    return TRUE;
}
