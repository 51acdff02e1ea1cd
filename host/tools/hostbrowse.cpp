// hostbrowse: the device's web browser, installed as "\windows\iexplore.exe". It has the windows
// that the handheld's own browser has and that programs of the device look for:
//
//   Pocket PC: a top-level window titled "Internet Explorer" (address edit above the page), and
//              its menu bar, a top-level window of class "menu_worker" whose first child is
//              the "ToolbarWindow32" where other programs may place small windows of their own;
//   H/PC:      a top-level window of class "IE_WINCE_CLASS" whose "ReBarWindow32" holds three
//              "ToolBarWindow32" bands, the third with the address "Combobox" and its "Edit".
//
//   desktop:   the H/PC windows, titled as the desktop's browser titles its frame: "Microsoft
//              Internet Explorer", and "<address> - Microsoft Internet Explorer" once a page
//              is opened (installed as "C:\Program Files\Internet Explorer\IEXPLORE.EXE"),
//              in a captioned window with a close box over part of the screen.
//
// The device profile's platform type picks the family. Enter in the address edit opens what it
// holds; a URL argument opens it at start. Only one browser runs per device (a named mutex
// marks it): a second start hands its URL to the first (WM_COPYDATA) and leaves. Pages come
// through the proxy that the device's "Internet Settings" name, and are shown as text. The
// Pocket PC browser reads the proxy again on WM_SETTINGCHANGE; the H/PC one, as the handheld's
// does, keeps the proxy it read when it started, so a program that changes the proxy has to
// close it and start it again.
// What the browser does is recorded in run/hostbrowse.log.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/win32.h"
#include "hostbrowse.h"

namespace {

using hostbrowse::Page;
using hostbrowse::ProxySettings;

constexpr char16_t kTitle[] = u"Internet Explorer";
constexpr char16_t kPocketFrameClass[] = u"IExplore";
constexpr char16_t kHpcFrameClass[] = u"IE_WINCE_CLASS";
constexpr char16_t kViewClass[] = u"BrowseView";
constexpr char16_t kInternetMain[] = u"Software\\Microsoft\\Internet Explorer\\Main";
constexpr char16_t kInstanceName[] = u"hostbrowse instance";
constexpr int kInstanceTries = 250;
constexpr DWORD kInstancePauseMs = 20;

constexpr UINT WM_PAGE = WM_APP + 1;         // fetched pages are waiting
constexpr ULONG_PTR kCopyNavigate = 0x5552;  // WM_COPYDATA: a URL (UTF-16) from a second start
constexpr int kMenuBarHeight = 26;
constexpr int kBandHeight = 26;
constexpr COLORREF kBarColour = RGB(192, 192, 192);

constexpr char16_t kDesktopTitle[] = u"Microsoft Internet Explorer";

struct Browser {
    bool pocket = true;
    bool desktop = false;
    HINSTANCE instance = 0;
    HWND frame = 0;
    HWND address = 0;
    HWND view = 0;
    HWND menuWorker = 0;
    HWND menuBar = 0;  // the menu worker's toolbar
    WNDPROC editProc = nullptr;

    std::mutex lock;  // guards proxy, which the fetch threads copy, and fetched
    ProxySettings proxy;

    std::atomic<unsigned> fetchNumber{0};
    std::vector<std::thread> fetches;
    // Pages fetched and not yet shown, with the number of their fetch. They
    // wait here rather than in a message, which a window that goes would take with it.
    std::vector<std::pair<unsigned, Page>> fetched;
};

Browser g_browser;

std::string Narrow(const std::u16string& text) {
    return host::WideToUtf8(text);
}

std::u16string WindowText(HWND hwnd) {
    int length = GetWindowTextLengthW(hwnd);
    std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
    int got = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

void ReadProxy() {
    ProxySettings proxy = hostbrowse::ReadProxySettings();
    hostbrowse::Log("proxy " + (proxy.enabled ? proxy.server : std::string("none")));
    std::lock_guard<std::mutex> guard(g_browser.lock);
    g_browser.proxy = proxy;
}

void ShowText(const std::u16string& text) {
    SetWindowTextW(g_browser.view, text.c_str());
    InvalidateRect(g_browser.view, nullptr, TRUE);
}

// Opens url: the address edit shows it and a thread of its own fetches it, so that the
// windows stay answerable meanwhile. Only the last fetch started is shown.
void Navigate(const std::u16string& url) {
    if (url.empty()) return;
    if (WindowText(g_browser.address) != url) SetWindowTextW(g_browser.address, url.c_str());
    if (g_browser.desktop) SetWindowTextW(g_browser.frame, (url + u" - " + kDesktopTitle).c_str());
    hostbrowse::Log("navigate " + Narrow(url));
    ShowText(u"Opening " + url + u"...");
    unsigned number = ++g_browser.fetchNumber;
    ProxySettings proxy;
    {
        std::lock_guard<std::mutex> guard(g_browser.lock);
        proxy = g_browser.proxy;
    }
    HWND frame = g_browser.frame;
    g_browser.fetches.emplace_back([url, proxy, number, frame] {
        Page page = hostbrowse::Fetch(url, proxy);
        {
            std::lock_guard<std::mutex> guard(g_browser.lock);
            g_browser.fetched.emplace_back(number, std::move(page));
        }
        PostMessageW(frame, WM_PAGE, 0, 0);
    });
}

void ShowPages() {
    std::vector<std::pair<unsigned, Page>> pages;
    {
        std::lock_guard<std::mutex> guard(g_browser.lock);
        pages.swap(g_browser.fetched);
    }
    for (const auto& [number, page] : pages) {
        hostbrowse::Log(page.ok ? "page " + Narrow(page.url) + " " +
                                      std::to_string(page.text.size()) + " characters"
                                : "failed " + Narrow(page.url) + ": " + Narrow(page.text));
        if (number == g_browser.fetchNumber) ShowText(page.text);
    }
}

// The start page the device's settings name, if any.
std::u16string StartPage() {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternetMain, 0, KEY_READ, &key) != 0) return {};
    WCHAR buffer[1024] = {};
    DWORD size = sizeof(buffer) - sizeof(WCHAR), type = 0;
    LONG rc = RegQueryValueExW(key, u"Start Page", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                               &size);
    RegCloseKey(key);
    return rc == 0 && type == REG_SZ ? std::u16string(buffer) : std::u16string();
}

void Close() {
    // What the device's settings hold as the browser goes: a program that changes them after
    // closing the browser finds its old value here.
    HKEY key = 0;
    WCHAR server[256] = {};
    if (RegOpenKeyExW(HKEY_CURRENT_USER,
                      u"Software\\Microsoft\\windows\\CurrentVersion\\Internet Settings", 0,
                      KEY_READ, &key) == 0) {
        DWORD size = sizeof(server) - sizeof(WCHAR), type = 0;
        RegQueryValueExW(key, u"ProxyServer", nullptr, &type, reinterpret_cast<BYTE*>(server),
                         &size);
        RegCloseKey(key);
    }
    hostbrowse::Log("close ProxyServer=" + Narrow(server));
    if (g_browser.menuWorker != 0) DestroyWindow(g_browser.menuWorker);
    g_browser.menuWorker = 0;
    DestroyWindow(g_browser.frame);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAGE:
            ShowPages();
            return 0;
        case WM_COPYDATA: {
            auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            if (data == nullptr || data->dwData != kCopyNavigate) return 0;
            std::u16string url(static_cast<const char16_t*>(data->lpData),
                               data->cbData / sizeof(char16_t));
            while (!url.empty() && url.back() == 0) url.pop_back();
            SetForegroundWindow(hwnd);
            Navigate(url);
            return 1;
        }
        case WM_SETTINGCHANGE:
            if (g_browser.pocket) {
                ReadProxy();
            } else {
                hostbrowse::Log("settings changed, proxy kept");
            }
            return 0;
        case WM_CLOSE:
            Close();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// The menu bar closes with the browser.
LRESULT CALLBACK MenuWorkerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) {
        PostMessageW(g_browser.frame, WM_CLOSE, 0, 0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Bars and the page show their window text: bars one line of button labels, clear of their
// left edge and of the place at 188, 3 where the menu bar leaves room for others; the page
// wrapped to its width. The class's brush gives the background.
LRESULT PaintText(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, int inset, UINT format) {
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    std::u16string text = WindowText(hwnd);
    RECT rc;
    GetClientRect(hwnd, &rc);
    rc.left += inset + 2;
    rc.top += inset + 1;
    rc.right -= inset;
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), -1, &rc, format);
    EndPaint(hwnd, &ps);
    return 0;
}

LRESULT CALLBACK BarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return PaintText(hwnd, msg, wp, lp, 4, DT_LEFT | DT_SINGLELINE);
}

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return PaintText(hwnd, msg, wp, lp, 2, DT_LEFT | DT_WORDBREAK);
}

// Enter opens what the address edit holds.
LRESULT CALLBACK AddressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
        Navigate(WindowText(hwnd));
        return 0;
    }
    if (msg == WM_CHAR && (wp == u'\r' || wp == u'\n')) return 0;
    return CallWindowProcW(g_browser.editProc, hwnd, msg, wp, lp);
}

bool Register(const char16_t* name, WNDPROC proc, HBRUSH background) {
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = g_browser.instance;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0;
}

HWND Child(const char16_t* cls, const char16_t* text, HWND parent, int x, int y, int w, int h,
           DWORD style = 0) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, 0,
                           g_browser.instance, nullptr);
}

HWND AddressEdit(HWND parent, int x, int y, int w, int h) {
    HWND edit = Child(u"Edit", u"", parent, x, y, w, h, WS_BORDER | ES_AUTOHSCROLL);
    if (edit != 0)
        g_browser.editProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AddressProc)));
    return edit;
}

bool CreatePocketWindows(int width, int height) {
    HBRUSH bar = CreateSolidBrush(kBarColour);
    if (!Register(kPocketFrameClass, FrameProc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) ||
        !Register(u"menu_worker", MenuWorkerProc, bar) ||
        !Register(u"ToolbarWindow32", BarProc, bar) ||
        !Register(kViewClass, ViewProc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))))
        return false;
    HWND frame = CreateWindowExW(0, kPocketFrameClass, kTitle, WS_POPUP, 0, 0, width,
                                 height - kMenuBarHeight, 0, 0, g_browser.instance, nullptr);
    if (frame == 0) return false;
    g_browser.frame = frame;
    g_browser.address = AddressEdit(frame, 2, 2, width - 4, 20);
    g_browser.view = Child(kViewClass, u"", frame, 0, 24, width, height - kMenuBarHeight - 24);
    g_browser.menuWorker =
        CreateWindowExW(0, u"menu_worker", u"", WS_POPUP, 0, height - kMenuBarHeight, width,
                        kMenuBarHeight, frame, 0, g_browser.instance, nullptr);
    if (g_browser.menuWorker == 0) return false;
    g_browser.menuBar = Child(u"ToolbarWindow32", u"View   Tools", g_browser.menuWorker, 0, 0,
                              width, kMenuBarHeight);
    return g_browser.menuBar != 0 && g_browser.address != 0 && g_browser.view != 0;
}

bool CreateHpcWindows(int width, int height) {
    HBRUSH bar = CreateSolidBrush(kBarColour);
    if (!Register(kHpcFrameClass, FrameProc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) ||
        !Register(u"ReBarWindow32", BarProc, bar) || !Register(u"ToolBarWindow32", BarProc, bar) ||
        !Register(u"Combobox", BarProc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) ||
        !Register(kViewClass, ViewProc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))))
        return false;
    // The handheld's browser fills its screen. The desktop's is a window among others, with a
    // caption and a close box, that leaves room for the program that opened it.
    HWND frame = 0;
    if (g_browser.desktop) {
        frame = CreateWindowExW(0, kHpcFrameClass, kDesktopTitle, WS_OVERLAPPEDWINDOW, width / 8,
                                height / 8, width * 3 / 4, height * 3 / 4, 0, 0, g_browser.instance,
                                nullptr);
        RECT client{};
        if (frame != 0 && GetClientRect(frame, &client)) {
            width = client.right;
            height = client.bottom;
        }
    } else {
        frame = CreateWindowExW(0, kHpcFrameClass, kTitle, WS_POPUP, 0, 0, width, height, 0, 0,
                                g_browser.instance, nullptr);
    }
    if (frame == 0) return false;
    g_browser.frame = frame;
    HWND rebar = Child(u"ReBarWindow32", u"", frame, 0, 0, width, 2 * kBandHeight);
    Child(u"ToolBarWindow32", u"File  Edit  View  Go  Favorites", rebar, 0, 0, width / 2,
          kBandHeight);
    Child(u"ToolBarWindow32", u"Back  Forward  Stop  Refresh  Home", rebar, width / 2, 0,
          width - width / 2, kBandHeight);
    HWND band = Child(u"ToolBarWindow32", u"Address", rebar, 0, kBandHeight, width, kBandHeight);
    HWND combo = Child(u"Combobox", u"", band, 64, 2, width - 68, kBandHeight - 4);
    g_browser.address = AddressEdit(combo, 0, 0, width - 68, kBandHeight - 4);
    g_browser.view =
        Child(kViewClass, u"", frame, 0, 2 * kBandHeight, width, height - 2 * kBandHeight);
    return rebar != 0 && band != 0 && combo != 0 && g_browser.address != 0 && g_browser.view != 0;
}

bool IsPocketPc() {
    WCHAR type[64] = {};
    if (!SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof(type), type, 0)) return true;
    std::u16string text(type);
    return text.empty() || _wcsnicmp(type, u"PocketPC", 8) == 0 ||
           _wcsnicmp(type, u"Palm PC", 7) == 0;
}

bool IsDesktop() {
    WCHAR type[64] = {};
    return SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof(type), type, 0) &&
           _wcsnicmp(type, u"Windows", 8) == 0;
}

// Hands the URL to the browser already running, which comes to the front.
bool PassToRunningBrowser(const std::u16string& url) {
    HWND running = FindWindowW(g_browser.pocket ? kPocketFrameClass : kHpcFrameClass, nullptr);
    if (running == 0) return false;
    std::u16string text = url;
    COPYDATASTRUCT data = {kCopyNavigate, static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)),
                           text.data()};
    SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    SetForegroundWindow(running);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The parameters are one URL, however the starter split them.
    std::u16string url;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) url += u' ';
        url += host::Utf8ToWide(argv[i]);
    }
    g_browser.pocket = IsPocketPc();
    g_browser.desktop = IsDesktop();
    g_browser.instance = GetModuleHandleW(nullptr);
    hostbrowse::Log(std::string("start ") + (g_browser.pocket ? "PocketPC" : "HPC") +
                    " url=" + Narrow(url));
    // The name is held for the browser's life: a browser started while another one is still
    // making its windows waits for them, and one started while another ends takes over.
    HANDLE instance = 0;
    for (int tries = 0;; ++tries) {
        instance = CreateMutexW(nullptr, FALSE, kInstanceName);
        if (instance != 0 && GetLastError() != ERROR_ALREADY_EXISTS) break;
        if (PassToRunningBrowser(url)) {
            hostbrowse::Log("handed to the running browser");
            return 0;
        }
        if (instance != 0) CloseHandle(instance);
        if (tries == kInstanceTries) {
            std::fprintf(stderr, "hostbrowse: another browser runs without its window\n");
            return 1;
        }
        Sleep(kInstancePauseMs);
    }
    ReadProxy();
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    bool made =
        g_browser.pocket ? CreatePocketWindows(width, height) : CreateHpcWindows(width, height);
    if (!made) {
        std::fprintf(stderr, "hostbrowse: cannot make the browser's windows (error %u)\n",
                     static_cast<unsigned>(GetLastError()));
        return 1;
    }
    // The menu bar first, so that the browser's own window ends up in front; and drawn before
    // the browser comes to the front, when programs that place windows in it read its colour.
    if (g_browser.menuWorker != 0) {
        ShowWindow(g_browser.menuWorker, SW_SHOWNOACTIVATE);
        UpdateWindow(g_browser.menuBar);
    }
    ShowWindow(g_browser.frame, SW_SHOW);
    UpdateWindow(g_browser.frame);
    SetForegroundWindow(g_browser.frame);
    Navigate(url.empty() ? StartPage() : url);

    MSG msg;
    while (GetMessageW(&msg, 0, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Fetches still running end on their own; their pages are not shown.
    for (auto& fetch : g_browser.fetches) fetch.join();
    CloseHandle(instance);
    hostbrowse::Log("exit");
    return 0;
}
