// Taskbar notification icons: windows docked into the display's system tray, which pass mouse
// buttons on to their owner as its callback message. Every call is recorded in run/ui.log.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <algorithm>
#include <filesystem>

#include "gdi/internal.h"
#include "host/base.h"
#include "host/device.h"
#include "host/gdi.h"
#include "host/shell.h"
#include "host/window.h"
#include "user/display.h"
#include "user/uilog.h"
#include "user/window_table.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::win {
namespace {

// Keeps the notification icons of this process, docks a small window for each into the system tray
// and mirrors them as files for other processes. Both Shell_NotifyIcon calls end in NotifyIcon,
// where Notify changes the tables and windows, Record updates the file and a log line follows.
// IconProc paints a docked window and posts mouse buttons to the icon's owner. Icons are shared
// between threads under one lock, which is released before windows are created, painted or
// destroyed. DeviceTrayIcons reads the files back.
constexpr HINSTANCE kHostModule = 0xFFFFFFF0u;
constexpr int kIconSize = 16;

struct TrayIcon {
    HWND owner = 0;
    UINT id = 0;
    UINT callback = 0;  // 0: no callback message
    HICON icon = 0;
    std::u16string tip;
    HWND window = 0;  // docked into the tray, else 0
};

// Both maps point to the same TrayIcon objects. byKey holds an icon from NIM_ADD to NIM_DELETE,
// byWindow only while it has a window.
struct TrayIcons {
    std::mutex lock;
    std::map<std::pair<HWND, UINT>, std::shared_ptr<TrayIcon>> byKey;
    std::map<HWND, std::shared_ptr<TrayIcon>> byWindow;
};

TrayIcons& Icons() {
    static auto* icons = new TrayIcons;
    return *icons;
}

// A copy of what the icon of a docked window is now.
bool IconOfWindow(HWND hwnd, TrayIcon& icon) {
    std::lock_guard<std::mutex> guard(Icons().lock);
    auto it = Icons().byWindow.find(hwnd);
    if (it == Icons().byWindow.end()) return false;
    // Copied under the lock, so that the caller can draw or post without holding it.
    icon = *it->second;
    return true;
}

LRESULT CALLBACK IconProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
            if (TrayIcon icon; IconOfWindow(hwnd, icon) && icon.icon != 0)
                DrawIcon(dc, (rc.right - kIconSize) / 2, (rc.bottom - kIconSize) / 2, icon.icon);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            // The callback message carries the icon's id in wParam and the mouse message in
            // lParam. It is posted, so this thread does not wait for the owner to handle it.
            if (TrayIcon icon; IconOfWindow(hwnd, icon) && icon.callback != 0)
                PostMessageW(icon.owner, icon.callback, icon.id, msg);
            return 0;
        case WM_DESTROY: {
            // Gone with its owner, or removed: the icon stays known until it is deleted.
            std::lock_guard<std::mutex> guard(Icons().lock);
            auto it = Icons().byWindow.find(hwnd);
            if (it != Icons().byWindow.end()) {
                // The entry in byKey is untouched, so a later NIM_MODIFY finds the icon undocked
                // and docks it again.
                it->second->window = 0;
                Icons().byWindow.erase(it);
            }
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// The icon's window in the tray, or 0; the window's thread clears it when the window goes.
HWND WindowOf(const TrayIcon& icon) {
    std::lock_guard<std::mutex> guard(Icons().lock);
    return icon.window;
}

// Docks the icon when a tray runs and it is not docked yet.
void Dock(const std::shared_ptr<TrayIcon>& icon) {
    if (HWND window = WindowOf(*icon); window != 0 && IsWindow(window)) return;
    uint32_t manager = SystemTrayManager();
    // Without a tray the icon stays registered but undocked; the next NIM_MODIFY tries again.
    if (manager == 0) return;
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = IconProc;
        wc.hInstance = kHostModule;
        wc.lpszClassName = u"HostTrayIcon";
        RegisterClassW(&wc);
    });
    // Owned by the owner when that is one of ours, so that it goes when the owner goes.
    HWND owner = LocalWindow(icon->owner) ? icon->owner : 0;
    HWND window = CreateWindowExW(0, u"HostTrayIcon", u"", WS_POPUP, 0, 0, kIconSize, kIconSize,
                                  owner, 0, kHostModule, nullptr);
    if (window == 0) return;
    {
        std::lock_guard<std::mutex> guard(Icons().lock);
        // This must come before the painting below: IconProc looks the icon up by window, and
        // would otherwise draw only the background.
        icon->window = window;
        Icons().byWindow[window] = icon;
    }
    // The picture is ready before the tray shows the window.
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    RequestTrayDock(manager, window, kIconSize, kIconSize);
}

const char* MessageName(DWORD message) {
    switch (message) {
        case NIM_ADD:
            return "add";
        case NIM_MODIFY:
            return "modify";
        case NIM_DELETE:
            return "delete";
        default:
            return "unknown";
    }
}

// The form to which the wide and ANSI structures are both reduced before any work is done.
struct Request {
    DWORD message = 0;
    HWND owner = 0;
    UINT id = 0;
    UINT flags = 0;
    UINT callback = 0;
    HICON icon = 0;
    std::u16string tip;
};

// Fields whose flag is not set keep their value: a NIM_MODIFY with only NIF_TIP leaves picture and
// callback as they were. The caller holds the lock.
void Apply(TrayIcon& icon, const Request& r) {
    if (r.flags & NIF_MESSAGE) icon.callback = r.callback;
    if (r.flags & NIF_ICON) icon.icon = r.icon;
    if (r.flags & NIF_TIP) icon.tip = r.tip;
}

// Works in two stages: the tables change under the lock, then the window is docked, repainted or
// destroyed without it. DestroyWindow runs IconProc's WM_DESTROY, which takes the same lock and
// would deadlock if it were still held. The final state is copied to after.
BOOL Notify(const Request& r, TrayIcon& after) {
    std::shared_ptr<TrayIcon> icon;
    const auto key = std::make_pair(r.owner, r.id);
    {
        std::lock_guard<std::mutex> guard(Icons().lock);
        auto it = Icons().byKey.find(key);
        if (it != Icons().byKey.end()) icon = it->second;
        if (r.message == NIM_ADD && !icon) {
            icon = std::make_shared<TrayIcon>();
            icon->owner = r.owner;
            icon->id = r.id;
            Apply(*icon, r);
            Icons().byKey[key] = icon;
        } else if ((r.message == NIM_MODIFY || r.message == NIM_DELETE) && icon) {
            if (r.message == NIM_MODIFY) Apply(*icon, r);
            // The local shared_ptr keeps the icon alive beyond this, so its window can still be
            // found and destroyed below.
            if (r.message == NIM_DELETE) Icons().byKey.erase(key);
        } else {
            // Reached by adding an icon that exists, or by changing or deleting one that does not.
            // An existing icon is handed back unchanged for the log.
            if (icon) after = *icon;
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (r.message == NIM_DELETE) {
        if (HWND window = WindowOf(*icon); window != 0) DestroyWindow(window);
    } else {
        Dock(icon);
        // Only a change needs a repaint here; a newly docked icon was painted in Dock.
        if (HWND window = WindowOf(*icon); r.message == NIM_MODIFY && window != 0)
            InvalidateRect(window, nullptr, TRUE);
    }
    // Locked again because docking or destroying the window has changed the icon's window field
    // since the first stage.
    std::lock_guard<std::mutex> guard(Icons().lock);
    after = *icon;
    return TRUE;
}

// The device's record of its icons: run/tray/OWNER-ID, lines of "name=value", so that tools
// of any process can list and click them.
std::filesystem::path TrayDir() {
    return DeviceRunDir() / "tray";
}

void Record(DWORD message, const TrayIcon& icon) {
    char name[32];
    // Owner 0x1234 with id 5 gives "00001234-5". The owner is part of the name because ids are
    // unique only within one owner.
    snprintf(name, sizeof name, "%08X-%u", icon.owner, icon.id);
    std::error_code ec;
    // File errors are ignored here and below: the record is an extra, and the icon call's result
    // does not depend on it.
    std::filesystem::create_directories(TrayDir(), ec);
    const std::filesystem::path path = TrayDir() / name;
    if (message == NIM_DELETE) {
        std::filesystem::remove(path, ec);
        return;
    }
    std::string tip = WideToUtf8(icon.tip);
    // A line break in the tip would end its line early and be read as a further field.
    std::replace(tip.begin(), tip.end(), '\n', ' ');
    char head[160];
    snprintf(head, sizeof head, "owner=%u\nid=%u\ncallback=%u\ndocked=%u\nicon=", icon.owner,
             icon.id, icon.callback, icon.window);
    const std::string text =
        head + WideToUtf8(gdi::ResourceNameOf(icon.icon)) + "\ntip=" + tip + "\n";
    // Whole or not at all, for readers in other processes.
    const std::filesystem::path temporary = path.string() + ".new";
    if (FILE* f = fopen(temporary.c_str(), "w")) {
        bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose comes first in the expression so that the file is closed even after a short
        // write. Its result counts too, because buffered data may fail to reach the disk only
        // then.
        written = fclose(f) == 0 && written;
        if (written) std::filesystem::rename(temporary, path, ec);
    }
}

BOOL NotifyIcon(const Request& r) {
    TrayIcon after;
    // Set beforehand so that the structure names the icon even when Notify refuses the request and
    // has none to copy.
    after.owner = r.owner;
    after.id = r.id;
    BOOL ok = Notify(r, after);
    // Recording and logging may change the last error, so the value from Notify is saved and
    // restored.
    DWORD error = GetLastError();
    if (ok) Record(r.message, after);
    char head[160];
    snprintf(head, sizeof head,
             "Shell_NotifyIcon pid=%d message=%s window=0x%08X id=%u flags=0x%X callback=0x%X "
             "icon=0x%X tip=",
             getpid(), MessageName(r.message), r.owner, r.id, r.flags, after.callback, after.icon);
    char tail[64];
    // The window is reported only for a successful add or modify; otherwise docked is 0.
    snprintf(tail, sizeof tail, " result=%d docked=0x%X", ok ? 1 : 0,
             ok && r.message != NIM_DELETE ? after.window : 0u);
    AppendUiLog(head + Quote(after.tip) + tail);
    SetLastError(error);
    return ok;
}

}  // namespace
}  // namespace host::win

HOSTAPI BOOL Shell_NotifyIconW(DWORD dwMessage, PNOTIFYICONDATAW lpData) {
    // NIM_ADD, NIM_MODIFY and NIM_DELETE are 0, 1 and 2, so later message codes are refused here.
    // The size check accepts exactly this layout of the structure.
    if (lpData == nullptr || lpData->cbSize != sizeof(NOTIFYICONDATAW) || dwMessage > NIM_DELETE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    host::win::Request r{dwMessage,
                         lpData->hWnd,
                         lpData->uID,
                         lpData->uFlags,
                         lpData->uCallbackMessage,
                         lpData->hIcon,
                         {}};
    // The tip need not be terminated within its 64 characters; it is cut to 63.
    size_t length = 0;
    while (length < 63 && lpData->szTip[length] != 0) ++length;
    r.tip.assign(lpData->szTip, length);
    return host::win::NotifyIcon(r);
}

// Checks the size of its own structure, widens it and leaves the check of the message to the wide
// call.
HOSTAPI BOOL Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData) {
    if (lpData == nullptr || lpData->cbSize != sizeof(NOTIFYICONDATAA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    NOTIFYICONDATAW wide{};
    wide.cbSize = sizeof wide;
    wide.hWnd = lpData->hWnd;
    wide.uID = lpData->uID;
    wide.uFlags = lpData->uFlags;
    wide.uCallbackMessage = lpData->uCallbackMessage;
    wide.hIcon = lpData->hIcon;
    // strnlen stops at 63 bytes, as the ANSI tip need not be terminated either.
    host::WideArg tip(lpData->szTip, static_cast<int>(strnlen(lpData->szTip, 63)));
    std::u16string text = tip.Text();
    std::memcpy(wide.szTip, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return Shell_NotifyIconW(dwMessage, &wide);
}

namespace host {

// Rebuilds the list from the files Record writes, so it covers icons of other processes too. A
// missing directory yields an empty list.
std::vector<TrayIconRecord> DeviceTrayIcons() {
    std::vector<TrayIconRecord> icons;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(win::TrayDir(), ec)) {
        // Record's temporary file, which may be half written.
        if (entry.path().extension() == ".new") continue;
        FILE* f = fopen(entry.path().c_str(), "r");
        // The file may have been removed since the directory was listed.
        if (f == nullptr) continue;
        TrayIconRecord icon;
        char line[512];
        while (fgets(line, sizeof line, f) != nullptr) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            // Splits at the first equals sign, so a tip such as "a=b" keeps its own. Lines without
            // one are skipped.
            const size_t eq = text.find('=');
            if (eq == std::string::npos) continue;
            const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
            auto number = [&] {
                return static_cast<uint32_t>(strtoul(value.c_str(), nullptr, 10));
            };
            if (name == "owner") icon.owner = number();
            if (name == "id") icon.id = number();
            if (name == "callback") icon.callback = number();
            if (name == "docked") icon.docked = number();
            if (name == "icon") icon.icon = value;
            if (name == "tip") icon.tip = value;
        }
        fclose(f);
        // An owner that went without deleting its icon takes it along.
        if (!IsWindow(icon.owner)) continue;
        // The icon is still listed when only its tray window is gone, but as undocked.
        if (icon.docked != 0 && !IsWindow(icon.docked)) icon.docked = 0;
        icons.push_back(icon);
    }
    // Directory order is unspecified; sorting by owner and then id gives callers a stable list.
    std::sort(icons.begin(), icons.end(), [](const TrayIconRecord& a, const TrayIconRecord& b) {
        return a.owner != b.owner ? a.owner < b.owner : a.id < b.id;
    });
    return icons;
}

}  // namespace host
