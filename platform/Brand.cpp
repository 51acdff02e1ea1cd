// The brand indicator. Pocket PC: the brand thread waits until the browser is in front, finds
// its menu bar (a "menu_worker" window of the browser's process whose first child is its
// "ToolbarWindow32"), places a 16 x 16 window of ours in that toolbar at 188, 3 with the
// toolbar's own colour behind the image, and watches the browser's process; when the browser
// ends, the window goes and the thread waits for the browser to come back.
#include "Brand.h"

#include <atomic>
#include <string>

#include "TraceLog.h"
#include "host/win32.h"

namespace {

// Each build of the library uses only its own platform's pictures.
[[maybe_unused]] constexpr UINT kPocketPlain = 124, kPocketActive = 123, kPocketLost = 122;
[[maybe_unused]] constexpr UINT kHpcPlain = 114, kHpcActive = 113, kHpcLost = 112;

constexpr char16_t kBrowserTitle[] = u"Internet Explorer";
constexpr char16_t kBrowserProgram[] = u"iexplore.exe";
constexpr char16_t kMenuWorkerClass[] = u"menu_worker";
constexpr char16_t kToolbarClass[] = u"ToolbarWindow32";
constexpr char16_t kBrandClass[] = u"brandWindow";
constexpr char16_t kBrandNotifyName[] = u"WM_BRAND_NOTIFY";

constexpr SHORT kBrandX = 188, kBrandY = 3;
constexpr int kBrandSize = 16;
// How long the thread waits before it looks for the browser again, and how long each wait on
// the browser's process lasts before the thread serves its window's messages.
constexpr DWORD kPassPauseMs = 500;
constexpr DWORD kWatchSliceMs = 500;
constexpr DWORD kStopPollMs = 100;
// Destroying the brand window waits for it to go; a window that stays this long is given up.
constexpr int kCloseWaits = 50;

// The brand state: one set for the library.
HINSTANCE g_hLibrary = 0;
HINSTANCE g_hClient = 0;
HWND g_hMainWnd = 0;
UINT g_uBrandNotify = 0;
std::atomic<UINT> g_uImage{kPocketPlain};
std::atomic<SHORT> g_sX{kBrandX};
std::atomic<SHORT> g_sY{kBrandY};
std::atomic<LONG> g_lStop{0};
LONG volatile g_lRunning = 0;
std::atomic<HWND> g_hBrandWnd{0};
COLORREF g_crBackground = 0;
HBRUSH g_hBackground = 0;
HWND g_hToolbar = 0;

bool Stopping() {
    return g_lStop.load() != 0;
}

// A pause that a stop cuts short at its start.
void Pause(DWORD ms) {
    if (!Stopping()) Sleep(ms);
}

void DrawImage(HWND hwnd) {
    HBITMAP bitmap = LoadBitmapW(g_hLibrary, MAKEINTRESOURCEW(g_uImage.load()));
    if (bitmap == 0) return;
    HDC dc = GetDC(hwnd);
    // The images are 16 x 16: drawn at their own size, black showing the toolbar through.
    TransparentImage(dc, 0, 0, kBrandSize, kBrandSize, bitmap, 0, 0, kBrandSize, kBrandSize,
                     RGB(0, 0, 0));
    ReleaseDC(hwnd, dc);
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    DeleteObject(bitmap);
}

LRESULT CALLBACK BrandWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            DrawImage(hwnd);
            EndPaint(hwnd, &ps);
            return 1;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 1;
        case WM_LBUTTONDOWN:
            // Posted, not sent: a client that is shutting down waits for this thread, and a
            // sent notice would wait for the client.
            PostMessageW(g_hMainWnd, g_uBrandNotify, 0, 0);
            return 1;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// The id of the first process running the browser's program, or 0.
DWORD FindBrowserProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    DWORD pid = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && pid == 0;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, kBrowserProgram) == 0) pid = entry.th32ProcessID;
    }
    CloseToolhelp32Snapshot(snapshot);
    return pid;
}

bool ClassIs(HWND hwnd, const char16_t* name) {
    WCHAR cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    return std::u16string_view(cls) == name;
}

struct ToolbarSearch {
    DWORD pid;
    HWND toolbar;
};

BOOL CALLBACK FindToolbarProc(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<ToolbarSearch*>(lParam);
    if (!ClassIs(hwnd, kMenuWorkerClass)) return TRUE;
    HWND child = GetWindow(hwnd, GW_CHILD);
    if (child == 0 || !ClassIs(child, kToolbarClass)) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(child, &pid);
    if (pid != search->pid) return TRUE;
    search->toolbar = child;
    return FALSE;
}

HWND FindToolbar(DWORD pid) {
    ToolbarSearch search = {pid, 0};
    EnumWindows(FindToolbarProc, reinterpret_cast<LPARAM>(&search));
    return search.toolbar;
}

bool MakeBrandWindow(HWND toolbar) {
    CTraceScope trace(u"MakeBrandWindow");
    HDC dc = GetDC(toolbar);
    g_crBackground = dc != 0 ? GetPixel(dc, 0, 0) : CLR_INVALID;
    if (dc != 0) ReleaseDC(toolbar, dc);
    if (g_crBackground == CLR_INVALID) {
        // A browser that has just come to the front may not have drawn its menu bar yet: a
        // window made now would keep a background that is not the toolbar's for its whole life.
        trace.Warning(u"toolbar colour not readable yet");
        return false;
    }
    g_hBackground = CreateSolidBrush(g_crBackground);

    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_PARENTDC;
    wc.lpfnWndProc = BrandWndProc;
    wc.hInstance = g_hClient;
    wc.hbrBackground = g_hBackground;
    wc.lpszClassName = kBrandClass;
    ATOM atom = RegisterClassW(&wc);
    HWND hwnd = atom != 0 ? CreateWindowExW(0, kBrandClass, u"", WS_CHILD | WS_VISIBLE, g_sX.load(),
                                            g_sY.load(), kBrandSize, kBrandSize, toolbar, 0,
                                            g_hClient, nullptr)
                          : 0;
    if (hwnd == 0) {
        // Nothing of a failed try may stay behind, or every later try would fail on the class.
        trace.Error(u"brand window not made (error %u)", GetLastError());
        if (atom != 0) UnregisterClassW(kBrandClass, g_hClient);
        DeleteObject(g_hBackground);
        g_hBackground = 0;
        return false;
    }
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    g_hToolbar = toolbar;
    g_hBrandWnd.store(hwnd);
    return true;
}

void DestroyBrandWindow() {
    if (g_hBackground != 0) {
        DeleteObject(g_hBackground);
        g_hBackground = 0;
    }
    HWND hwnd = g_hBrandWnd.load();
    if (hwnd != 0) {
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        for (int i = 0; i < kCloseWaits && IsWindow(hwnd); ++i) Sleep(kStopPollMs);
        g_hBrandWnd.store(0);
    }
    g_hToolbar = 0;
    UnregisterClassW(kBrandClass, g_hClient);
}

// Serves the brand window's messages until the browser ends (the window then goes) or the
// library stops.
void ServePending() {
    MSG msg;
    while (PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void WatchBrowser(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == 0) {
        // Gone already: nothing to wait for.
        DestroyBrandWindow();
        return;
    }
    while (!Stopping()) {
        DWORD wait = MsgWaitForMultipleObjects(1, &process, FALSE, kWatchSliceMs, QS_ALLINPUT);
        ServePending();
        if (wait == WAIT_TIMEOUT) continue;
        DWORD code = 0;
        if (!GetExitCodeProcess(process, &code) || code == STILL_ACTIVE) continue;
        CloseHandle(process);
        DestroyBrandWindow();
        return;
    }
    // A tap that came before the stop still reaches the client.
    ServePending();
    CloseHandle(process);
}

DWORD WINAPI BrandThread(LPVOID) {
    while (!Stopping()) {
        HWND browser = FindWindowW(nullptr, kBrowserTitle);
        if (browser == 0 || GetForegroundWindow() != browser || !IsWindowVisible(browser)) {
            Pause(kPassPauseMs);
            continue;
        }
        // Whatever is missing now is looked for again after a pause, never at once: the
        // browser may still be making its windows.
        DWORD pid = FindBrowserProcess();
        HWND toolbar = pid != 0 ? FindToolbar(pid) : 0;
        if (toolbar == 0 || !MakeBrandWindow(toolbar)) {
            Pause(kPassPauseMs);
            continue;
        }
        WatchBrowser(pid);
    }
    InterlockedDecrement(&g_lRunning);
    return 0;
}

}  // namespace

UINT BrandImageFor(DWORD dwConnectState) {
#ifdef PLAT_BUILD_HPC
    constexpr UINT kPlain = kHpcPlain, kActive = kHpcActive, kLost = kHpcLost;
#else
    constexpr UINT kPlain = kPocketPlain, kActive = kPocketActive, kLost = kPocketLost;
#endif
    DWORD state = dwConnectState & 0xFFFF;
    if (!(state & BRAND_TCONN_OPTIMIZE) || !(state & BRAND_TCONN_CONNECT)) return kPlain;
    if (state & BRAND_TCONN_SERVER) return kActive;
    if (state & BRAND_TCONN_SERVER_LOST) return kLost;
    if (state & BRAND_TCONN_NEED_LOGIN) return kActive;
    return kPlain;
}

int BrandStart(HINSTANCE hLibrary, HINSTANCE hClient, HWND hMainWnd, UINT* puNotifyMsg) {
    CTraceScope trace(u"Plat_StartBrand");
    if (hClient == 0) return 0;
    g_hLibrary = hLibrary;
    g_hClient = hClient;
    g_hMainWnd = hMainWnd;
    g_uImage.store(kPocketPlain);
    g_sX.store(kBrandX);
    g_sY.store(kBrandY);
    g_uBrandNotify = RegisterWindowMessageW(kBrandNotifyName);
    if (puNotifyMsg != nullptr) *puNotifyMsg = g_uBrandNotify;
    g_lStop.store(0);
    // Counted before the thread exists, so that a stop that comes at once still waits for it.
    InterlockedIncrement(&g_lRunning);
    HANDLE thread = CreateThread(nullptr, 0, BrandThread, nullptr, 0, nullptr);
    if (thread == 0) {
        InterlockedDecrement(&g_lRunning);
        trace.Error(u"brand thread not started (error %u)", GetLastError());
        return 0;
    }
    CloseHandle(thread);
    return 1;
}

int BrandStop() {
    CTraceScope trace(u"Plat_StopBrand");
    g_lStop.store(1);
    while (InterlockedCompareExchange(&g_lRunning, 0, 0) > 0) Sleep(kStopPollMs);
    DestroyBrandWindow();
    return 1;
}

int BrandUpdate(DWORD dwConnectState) {
    g_uImage.store(BrandImageFor(dwConnectState));
    g_sX.store(kBrandX);
    g_sY.store(kBrandY);
    HWND hwnd = g_hBrandWnd.load();
    if (hwnd == 0) return 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
}
