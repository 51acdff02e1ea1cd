// Opening pages in the device's browser. Both families start the browser by its program path
// with the URL as its parameter; on H/PC an open browser is driven instead: the URL goes into
// its address bar, reached through the rebar's third toolbar and its combo box, and Enter
// opens it.
#include "Navigate.h"

#include "TraceLog.h"
#include "host/win32.h"

namespace {

constexpr char16_t kBrowserProgram[] = u"\\windows\\iexplore.exe";
constexpr char16_t kOpenVerb[] = u"open";
// Each build of the library uses only its own platform's browser window.
[[maybe_unused]] constexpr char16_t kPocketBrowserTitle[] = u"Internet Explorer";
[[maybe_unused]] constexpr char16_t kHpcBrowserClass[] = u"IE_WINCE_CLASS";

[[maybe_unused]] constexpr WPARAM kLeftButton = 0x0001;  // MK_LBUTTON
constexpr int kCloseTries = 32;
constexpr DWORD kCloseWaitMs = 100;

DWORD StartBrowser(LPCWSTR url) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.lpVerb = kOpenVerb;
    info.lpFile = kBrowserProgram;
    info.lpParameters = url;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return GetLastError();
    return 0;
}

#ifdef PLAT_BUILD_HPC
// The browser window and its address bar as last found; each is checked before use.
HWND g_hBrowser = 0;
HWND g_hAddressBar = 0;

// From first on, the nth sibling (1 for the first) of class cls, compared ignoring case.
HWND SiblingOfClass(HWND first, const char16_t* cls, int nth) {
    for (HWND w = first; w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
        WCHAR name[64] = {};
        GetClassNameW(w, name, 64);
        if (_wcsicmp(name, cls) == 0 && --nth == 0) return w;
    }
    return 0;
}

HWND ChildOfClass(HWND parent, const char16_t* cls, int nth = 1) {
    return parent != 0 ? SiblingOfClass(GetWindow(parent, GW_CHILD), cls, nth) : 0;
}

HWND FindAddressBar(HWND browser) {
    HWND rebar = ChildOfClass(browser, u"ReBarWindow32");
    HWND toolbar = ChildOfClass(rebar, u"ToolBarWindow32", 3);
    HWND combo = ChildOfClass(toolbar, u"Combobox");
    return ChildOfClass(combo, u"Edit");
}

DWORD DriveBrowser(LPCWSTR url) {
    CTraceScope trace(u"Plat_Navigate");
    if (g_hBrowser == 0 || !IsWindow(g_hBrowser)) g_hBrowser = FindBrowserWindow();
    if (g_hBrowser == 0) {
        DWORD result = StartBrowser(url);
        g_hBrowser = FindBrowserWindow();
        return result;
    }
    if (url == nullptr || *url == 0) {
        SetForegroundWindow(g_hBrowser);
        return 0;
    }
    if (g_hAddressBar == 0 || !IsWindow(g_hAddressBar)) g_hAddressBar = FindAddressBar(g_hBrowser);
    if (g_hAddressBar == 0) trace.Warning(u"the browser has no address bar");
    if (g_hAddressBar != 0)
        SendMessageW(g_hAddressBar, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(url));
    SetForegroundWindow(g_hBrowser);
    if (g_hAddressBar != 0) {
        SendMessageW(g_hAddressBar, WM_LBUTTONDOWN, kLeftButton, 0);
        // Enter goes to the address bar itself: a key sent to whatever has the focus would
        // land elsewhere whenever the browser did not come to the front.
        SendMessageW(g_hAddressBar, WM_KEYDOWN, VK_RETURN, 1);
        SendMessageW(g_hAddressBar, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
    }
    return 0;
}
#endif

}  // namespace

HWND FindBrowserWindow() {
#ifdef PLAT_BUILD_HPC
    return FindWindowW(kHpcBrowserClass, nullptr);
#else
    return FindWindowW(nullptr, kPocketBrowserTitle);
#endif
}

DWORD NavigateBrowser(LPCWSTR url) {
#ifdef PLAT_BUILD_HPC
    return DriveBrowser(url);
#else
    CTraceScope trace(u"Plat_Navigate");
    DWORD result = StartBrowser(url);
    if (result != 0) trace.Error(u"the browser did not start (error %u)", result);
    return result;
#endif
}

int CloseBrowser() {
    CTraceScope trace(u"Plat_PreSetIEProxy");
    for (int i = 0; i < kCloseTries; ++i) {
        HWND browser = FindBrowserWindow();
        if (browser == 0) return 1;
        SendMessageW(browser, WM_CLOSE, 0, 0);
        Sleep(kCloseWaitMs);
    }
    trace.Warning(u"the browser did not close");
    return 0;
}
