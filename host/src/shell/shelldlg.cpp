// The handheld shell's dialog calls: full-screen dialogs under the navigation bar with its
// title and Done button, and the input panel (of which this host has none).
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "host/base.h"
#include "host/dialog.h"
#include "host/gdi.h"
#include "host/shell.h"
#include "host/system.h"
#include "host/text.h"
#include "host/window.h"
#include "kernel/profile.h"
#include "user/uilog.h"
#include "user/window_table.h"
#include "util/utf.h"

namespace host::win {
namespace {

// Gives a dialog a navigation bar, a popup window owned by the dialog and showing its title and
// optionally an "ok" button, and fits the dialog beneath it. SHInitDialog goes through InitDialog
// to ShowBar, while SHSetNavBarText stores a text that a present or later bar shows. A tap on the
// button travels as WM_COMMAND from DoneProc to BarProc and on to the owning dialog. The table
// behind S() ties dialogs to bars and texts; its lock is taken for table access and released
// before windows are created or their text is set.
constexpr HINSTANCE kHostModule = 0xFFFFFFF0u;
constexpr int kBarHeight = 26;      // the navigation bar at the top of the screen
constexpr int kMenuBarHeight = 26;  // the menu bar at the bottom
constexpr int kDoneWidth = 30;
constexpr COLORREF kBarColour = RGB(0, 0, 128);
constexpr COLORREF kBarText = RGB(255, 255, 255);

// What the shell knows of a dialog: its navigation bar, and the text set for it.
struct ShellDialog {
    HWND bar = 0;
    bool hasText = false;
    std::u16string text;
};

// Keyed by dialog handle. The lock is not recursive and BarProc takes it in WM_DESTROY, so a
// thread must not destroy a bar while holding it.
struct ShellDialogs {
    std::mutex lock;
    std::map<HWND, ShellDialog> byDialog;
};

ShellDialogs& S() {
    // Allocated once and never deleted, so window procedures that still run during process exit
    // find it intact.
    static auto* dialogs = new ShellDialogs;
    return *dialogs;
}

bool PocketPc() {
    return EqualNoCase(Utf8ToWide(ProfileString("Device", "Platform", "PocketPC")), u"PocketPC");
}

// Begins painting a window of the bar with the bar's colour over all of it.
HDC BeginBarPaint(HWND hwnd, PAINTSTRUCT& ps, RECT& rc) {
    HDC dc = BeginPaint(hwnd, &ps);
    GetClientRect(hwnd, &rc);
    HBRUSH brush = CreateSolidBrush(kBarColour);
    // Filling the whole client area here is what lets both window procedures skip WM_ERASEBKGND.
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kBarText);
    return dc;
}

void PaintBar(HWND hwnd) {
    PAINTSTRUCT ps;
    RECT rc;
    HDC dc = BeginBarPaint(hwnd, ps, rc);
    WCHAR title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    // The title stops 4 pixels short of the Done button: on a bar 240 wide it runs from 6 to 240 -
    // 30 - 4 = 206.
    RECT text{6, 0, rc.right - kDoneWidth - 4, rc.bottom};
    DrawTextW(dc, title, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK BarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT:
            PaintBar(hwnd);
            return 0;
        case WM_ERASEBKGND:
            // Nonzero means the background is dealt with; painting covers it all, which avoids a
            // flash between erase and paint.
            return 1;
        case WM_SETTEXT: {
            // The default procedure stores the new text first, because PaintBar reads it back from
            // the window.
            LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case WM_COMMAND:
            // The Done button: the dialog hears of it as of its own OK button.
            if (LOWORD(wp) == IDOK) {
                // The bar is a popup, so its dialog is its owner. lp still carries the Done
                // button's handle.
                HWND dialog = GetWindow(hwnd, GW_OWNER);
                if (dialog != 0) SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), lp);
            }
            return 0;
        case WM_DESTROY: {
            std::lock_guard<std::mutex> guard(S().lock);
            // The table is keyed by dialog, so the bar has to be searched for. The whole entry
            // goes, including any text set for the dialog.
            for (auto it = S().byDialog.begin(); it != S().byDialog.end();)
                it = it->second.bar == hwnd ? S().byDialog.erase(it) : std::next(it);
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// The Done button keeps no focus: a tap on it leaves the dialog's focus where it was.
LRESULT CALLBACK DoneProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The parent is the bar, whose BarProc passes the command on to the dialog.
    auto click = [hwnd] {
        SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     static_cast<LPARAM>(hwnd));
    };
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            RECT rc;
            HDC dc = BeginBarPaint(hwnd, ps, rc);
            HPEN pen = CreatePen(PS_SOLID, 1, kBarText);
            HGDIOBJ oldPen = SelectObject(dc, pen);
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, rc.left + 2, rc.top + 3, rc.right - 2, rc.bottom - 3);
            SelectObject(dc, oldBrush);
            // A pen must not be deleted while selected. Restoring the old pen returns the one made
            // above, which can then be deleted.
            DeleteObject(SelectObject(dc, oldPen));
            DrawTextW(dc, u"ok", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
            // The window's user data serves as the pressed flag: 1 between press and release, else
            // 0.
            SetWindowLongPtrW(hwnd, GWL_USERDATA, 1);
            return 0;
        case WM_LBUTTONUP: {
            // A release without a press on this button is no click.
            if (GetWindowLongPtrW(hwnd, GWL_USERDATA) == 0) return 0;
            SetWindowLongPtrW(hwnd, GWL_USERDATA, 0);
            RECT rc;
            GetClientRect(hwnd, &rc);
            int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
            // A release outside the button cancels the press. For a button of 30 by 26, x from 0
            // to 29 and y from 0 to 25 count as inside.
            if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) click();
            return 0;
        }
        case BM_CLICK:
            click();
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void RegisterClasses() {
    static std::once_flag once;
    // Both classes must exist before the first bar is made, and are registered once per process.
    // The second registration reuses the structure and changes only the procedure and the name.
    std::call_once(once, [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BarProc;
        wc.hInstance = kHostModule;
        wc.lpszClassName = u"HostNavBar";
        RegisterClassW(&wc);
        wc.lpfnWndProc = DoneProc;
        wc.lpszClassName = u"HostNavDone";
        RegisterClassW(&wc);
    });
}

// Makes the navigation bar of a dialog (or finds the one it has) and shows it.
HWND ShowBar(HWND dialog, bool done) {
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    std::u16string title;
    HWND bar = 0;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        // This creates the entry when the dialog has none yet; its bar is then 0 and a new window
        // is made below.
        ShellDialog& s = S().byDialog[dialog];
        bar = s.bar;
        if (s.hasText) title = s.text;
    }
    // With no text set, or an empty one, the dialog's own caption is used, cut to 255 characters.
    if (title.empty()) {
        WCHAR caption[256] = {};
        GetWindowTextW(dialog, caption, 256);
        title = caption;
    }
    // A remembered handle may belong to a window that is gone, in which case a new bar replaces
    // it.
    if (bar == 0 || !IsWindow(bar)) {
        RegisterClasses();
        // Making the dialog the owner lets the bar be destroyed with it, and gives BarProc the
        // window to notify.
        bar = CreateWindowExW(WS_EX_TOPMOST, u"HostNavBar", title.c_str(), WS_POPUP, 0, 0, screenW,
                              kBarHeight, dialog, 0, kHostModule, nullptr);
        if (bar == 0) return 0;
        std::lock_guard<std::mutex> guard(S().lock);
        S().byDialog[dialog].bar = bar;
    } else {
        SetWindowTextW(bar, title.c_str());
    }
    HWND button = GetDlgItem(bar, IDOK);
    // A bar used again keeps its button, so repeated calls do not stack up several. On a screen
    // 240 wide the button starts at x = 210.
    if (done && button == 0) {
        CreateWindowExW(0, u"HostNavDone", u"ok", WS_CHILD | WS_VISIBLE, screenW - kDoneWidth, 0,
                        kDoneWidth, kBarHeight, bar, static_cast<HMENU>(IDOK), kHostModule,
                        nullptr);
    }
    // The bar is created without WS_VISIBLE and appears only here. Showing it does not activate
    // it, so the dialog stays the active window.
    SetWindowPos(bar, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return bar;
}

BOOL InitDialog(PSHINITDLGINFO info) {
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto w = LocalWindow(info->hDlg);
    if (!w || w->destroyed) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Without valid flags, or on a device configured as another platform, there is nothing to do
    // and the call still succeeds.
    if (!(info->dwMask & SHIDIM_FLAGS) || !PocketPc()) return TRUE;
    const DWORD flags = info->dwFlags;
    if (ShowBar(info->hDlg, (flags & SHIDIF_DONEBUTTON) != 0) == 0) return FALSE;
    if (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR)) {
        const int screenW = GetSystemMetrics(SM_CXSCREEN);
        const int screenH = GetSystemMetrics(SM_CYSCREEN);
        // On a 240 by 320 screen the dialog gets 320 - 26 - 26 = 268 rows, or 294 when no menu bar
        // is kept free.
        const int bottom = (flags & SHIDIF_FULLSCREENNOMENUBAR) ? 0 : kMenuBarHeight;
        SetWindowPos(info->hDlg, 0, 0, kBarHeight, screenW, screenH - kBarHeight - bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

}  // namespace
}  // namespace host::win

HOSTAPI BOOL SHInitDialog(PSHINITDLGINFO pshidi) {
    BOOL ok = host::win::InitDialog(pshidi);
    // Saved before logging and put back after it, so that the caller sees the error of InitDialog
    // and not one left by writing the log.
    DWORD error = GetLastError();
    char line[160];
    snprintf(line, sizeof line, "SHInitDialog pid=%d dialog=0x%08X mask=0x%X flags=0x%X result=%d",
             getpid(), pshidi != nullptr ? pshidi->hDlg : 0u,
             pshidi != nullptr ? pshidi->dwMask : 0u, pshidi != nullptr ? pshidi->dwFlags : 0u,
             ok ? 1 : 0);
    host::win::AppendUiLog(line);
    SetLastError(error);
    return ok;
}

// The request is only logged; it succeeds whatever the flags are.
HOSTAPI BOOL SHSipShowIM(DWORD dwFlag) {
    char line[96];
    snprintf(line, sizeof line, "SHSipShowIM pid=%d flags=0x%X", getpid(), dwFlag);
    host::win::AppendUiLog(line);
    return TRUE;
}

HOSTAPI BOOL SHSetNavBarText(HWND hwndRequester, LPCWSTR pszText) {
    using namespace host::win;
    std::u16string text = pszText != nullptr ? pszText : u"";
    HWND dialog = hwndRequester;
    // Climbs from a control to the dialog that holds it. GetParent returns the owner for a popup,
    // so the climb stops at the first window without WS_CHILD; otherwise it would go on to the
    // dialog's owner.
    while (HWND parent = GetParent(dialog)) {
        if (GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD) {
            dialog = parent;
        } else {
            break;
        }
    }
    HWND bar = 0;
    // The text is kept only for a window LocalWindow finds; for others the call just logs and
    // returns TRUE.
    if (LocalWindow(dialog)) {
        std::lock_guard<std::mutex> guard(S().lock);
        // Entries of windows that are gone go first.
        for (auto it = S().byDialog.begin(); it != S().byDialog.end();)
            it = IsWindow(it->first) ? std::next(it) : S().byDialog.erase(it);
        // The entry is made even when there is no bar yet, and ShowBar picks the text up later.
        ShellDialog& s = S().byDialog[dialog];
        s.hasText = true;
        s.text = text;
        bar = s.bar;
    }
    // Done after the lock is released, since setting the text sends WM_SETTEXT to the bar's window
    // procedure.
    if (bar != 0) SetWindowTextW(bar, text.c_str());
    char head[96];
    snprintf(head, sizeof head, "SHSetNavBarText pid=%d window=0x%08X text=", getpid(),
             hwndRequester);
    AppendUiLog(head + Quote(text));
    return TRUE;
}
