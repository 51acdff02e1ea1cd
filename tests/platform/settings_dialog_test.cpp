// The settings and status dialog of the three platform libraries, run modally over a window
// that stands in for the client's, and driven from a second thread the way the client's other
// threads and the display reach it: by messages to the dialog and its controls. What the test
// reads of the windows it reads on the dialog's own thread (OnUi), as windows belong to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/win32.h"
#include "platform/PlatformExports.h"
#include "support/device_fixture.h"
#include "support/frame_parts.h"
#include "support/process.h"
#include "support/top_window.h"

namespace {

using namespace std::chrono_literals;

constexpr WORD kNoId = 0xFFFF;
constexpr char16_t kWelcome[] = u"Tap to visit www.halvoran.com";
constexpr char16_t kTagline[] = u"Faster pages, anywhere";
constexpr char16_t kNotice1[] = u"Copyright (C) 2001 Halvoran.";
constexpr char16_t kNotice2[] = u"All rights reserved.";
constexpr UINT WM_CLOSE_DIALOG = WM_APP + 1;  // the stand-in client calls Plat_Close(wParam)
constexpr UINT WM_RUN_ON_UI = WM_APP + 2;     // lParam: a std::function<void()> to run

enum class Family { PocketPc, HpcFull, HpcHalf };

struct Plat {
    HMODULE module = 0;
    decltype(&Plat_Init) Init = nullptr;
    decltype(&Plat_DoDialog) DoDialog = nullptr;
    decltype(&Plat_Close) Close = nullptr;
    decltype(&Plat_GetSettings) GetSettings = nullptr;
    decltype(&Plat_IsActive) IsActive = nullptr;
    decltype(&Plat_DlgWindow) DlgWindow = nullptr;
    decltype(&Plat_FindIE) FindIE = nullptr;
    decltype(&Plat_Navigate) Navigate = nullptr;
    decltype(&Plat_PostSetIEProxy) PostSetIEProxy = nullptr;
    decltype(&Plat_PostProcessSettings) PostProcessSettings = nullptr;
};

template <typename F>
void Bind(HMODULE module, const char* name, F& out) {
    out = reinterpret_cast<F>(GetProcAddress(module, name));
    ASSERT_NE(out, nullptr) << name;
}

// What the stand-in client tells the dialog and what it has been told.
struct Client {
    std::mutex lock;
    PlatStatus status{};
    std::vector<MSG> received;  // the login and lost-foreground posts, WM_CLOSE
    UINT loginMsg = 0, lostMsg = 0;
    Plat* plat = nullptr;
    DWORD closeResult = 0xFFFFFFFF;
};
Client* g_client = nullptr;

void ClientStatus(PlatStatus* out, void*) {
    std::lock_guard<std::mutex> guard(g_client->lock);
    *out = g_client->status;
}

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == g_client->loginMsg || msg == g_client->lostMsg || msg == WM_CLOSE) {
        std::lock_guard<std::mutex> guard(g_client->lock);
        g_client->received.push_back(MSG{hwnd, msg, wp, lp, 0, {}});
        return 0;
    }
    if (msg == WM_RUN_ON_UI) {
        (*reinterpret_cast<const std::function<void()>*>(lp))();
        return 0;
    }
    if (msg == WM_CLOSE_DIALOG) {
        DWORD r = g_client->plat->Close(static_cast<int>(wp));
        std::lock_guard<std::mutex> guard(g_client->lock);
        g_client->closeResult = r;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::u16string Text(HWND hwnd) {
    WCHAR text[300] = {};
    GetWindowTextW(hwnd, text, 300);
    return text;
}

std::u16string ClassOf(HWND hwnd) {
    WCHAR name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

RECT ScreenRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

class SettingsDialogTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        SetAnswers("OK\nOK\nOK\nOK\nOK\nOK\n");
        g_client = &client_;
        client_.loginMsg = RegisterWindowMessageW(u"WM_LOGIN");
        client_.lostMsg = RegisterWindowMessageW(u"WM_LOSTFOREGROUND");
        main_ = testing_support::MakeWindow(u"StandInClient", ClientProc, u"StandInClient",
                                            WS_VISIBLE, 1, 1, 0, GetModuleHandleW(nullptr));
        ASSERT_NE(main_, 0u);
    }
    void TearDown() override {
        if (main_ != 0) DestroyWindow(main_);
        if (plat_.module != 0) FreeLibrary(plat_.module);
        g_client = nullptr;
        ModulePathTest::TearDown();
    }

    void Load(Family family, bool init = true) {
        const char16_t* names[] = {u"PocketPlat.dll", u"HPCFull.dll", u"HPCHalf.dll"};
        if (plat_.module != 0) FreeLibrary(plat_.module);
        plat_ = Plat{};
        plat_.module = LoadLibraryW(names[static_cast<int>(family)]);
        ASSERT_NE(plat_.module, 0u);
        Bind(plat_.module, "Plat_Init", plat_.Init);
        Bind(plat_.module, "Plat_DoDialog", plat_.DoDialog);
        Bind(plat_.module, "Plat_Close", plat_.Close);
        Bind(plat_.module, "Plat_GetSettings", plat_.GetSettings);
        Bind(plat_.module, "Plat_IsActive", plat_.IsActive);
        Bind(plat_.module, "Plat_DlgWindow", plat_.DlgWindow);
        Bind(plat_.module, "Plat_FindIE", plat_.FindIE);
        Bind(plat_.module, "Plat_Navigate", plat_.Navigate);
        Bind(plat_.module, "Plat_PostSetIEProxy", plat_.PostSetIEProxy);
        Bind(plat_.module, "Plat_PostProcessSettings", plat_.PostProcessSettings);
        client_.plat = &plat_;
        if (init)
            plat_.Init(GetModuleHandleW(nullptr), client_.loginMsg, client_.lostMsg, ClientStatus,
                       main_);
    }

    // Runs f on the thread of the stand-in client and the dialog, which serves it in the modal
    // loop, and returns once it has run.
    void OnUi(const std::function<void()>& f) {
        SendMessageW(main_, WM_RUN_ON_UI, 0, reinterpret_cast<LPARAM>(&f));
    }
    std::u16string UiText(HWND hwnd) {
        std::u16string text;
        OnUi([&] { text = Text(hwnd); });
        return text;
    }
    HWND UiItem(HWND dlg, int id) {
        HWND item = 0;
        OnUi([&] { item = GetDlgItem(dlg, id); });
        return item;
    }
    COLORREF UiPixel(HWND hwnd, int x, int y) {
        COLORREF colour = CLR_INVALID;
        OnUi([&] {
            HDC dc = GetDC(hwnd);
            colour = GetPixel(dc, x, y);
            ReleaseDC(hwnd, dc);
        });
        return colour;
    }

    void SetStatus(DWORD connectState, DWORD loginRunning) {
        std::lock_guard<std::mutex> guard(client_.lock);
        client_.status = PlatStatus{0, connectState, loginRunning};
    }

    std::vector<MSG> Received() {
        std::lock_guard<std::mutex> guard(client_.lock);
        return client_.received;
    }
    void ClearReceived() {
        std::lock_guard<std::mutex> guard(client_.lock);
        client_.received.clear();
    }
    // Waits for the stand-in client to be told `msg`; its lParam then.
    std::optional<LPARAM> WaitReceived(UINT msg) {
        std::optional<LPARAM> found;
        WaitFor([&] {
            for (const MSG& m : Received())
                if (m.message == msg) found = m.lParam;
            return found.has_value();
        });
        return found;
    }

    // Runs the dialog with the optimise flag `optimise` on this thread while `drive` works it
    // from another, once it is up. Whatever drive leaves open is closed with end code 1.
    int Run(DWORD optimise, const std::function<void(HWND)>& drive, PlatSettings* out = nullptr) {
        PlatSettings settings{};
        settings.dwOptimize = optimise;
        std::thread driver([&] {
            if (!WaitFor([&] { return plat_.IsActive() == 1; })) {
                ADD_FAILURE() << "the dialog did not come up";
                return;
            }
            drive(plat_.DlgWindow());
            if (plat_.IsActive() == 1) PostMessageW(main_, WM_CLOSE_DIALOG, 1, 0);
        });
        int code = plat_.DoDialog(&settings);
        driver.join();
        if (out != nullptr) *out = settings;
        return code;
    }

    Plat plat_;
    Client client_;
    HWND main_ = 0;
};

// The controls in template order, as the dialog holds them.
struct Control {
    WORD id;
    const char16_t* cls;
    std::u16string text;
    int x, y, cx, cy;  // dialog units; cx, cy < 0: pixels (an image's own size)
    bool visible;
};

std::vector<Control> Template(Family f, const std::u16string& product) {
    const std::u16string version = product + u" Version 4.2.1.6";
    const bool hpc = f != Family::PocketPc;
    const char16_t* welcomeClass = hpc ? u"Static" : u"Edit";
    switch (f) {
        case Family::PocketPc:
            return {{kNoId, u"Static", u"", 0, 0, 160, 32, true},
                    {1012, u"Static", kTagline, 8, 35, 144, 11, true},
                    {1020, u"Static", u"", 0, 63, 160, 11, true},
                    {1018, u"Button", u"K", 8, 76, 12, 11, false},
                    {1010, u"Button", u"Enable Optimisation", 42, 76, 77, 11, true},
                    {1019, u"Button", u"R", 142, 76, 12, 11, false},
                    {1001, u"Button", u"Start", 18, 91, 50, 14, true},
                    {1023, u"Button", u"Status", 90, 91, 50, 14, true},
                    {1017, u"Static", version, 8, 111, 144, 10, true},
                    {1013, welcomeClass, kWelcome, 8, 120, 145, 12, true},
                    {kNoId, u"Static", kNotice1, 8, 133, 145, 10, true},
                    {kNoId, u"Static", kNotice2, 8, 144, 145, 10, true}};
        case Family::HpcFull:
            return {{kNoId, u"Static", u"", 1, 0, 160, 32, true},
                    {1012, u"Static", kTagline, 1, 35, 160, 11, true},
                    {1020, u"Static", u"", 7, 65, 146, 11, true},
                    {1018, u"Button", u"K", 7, 80, 12, 11, false},
                    {1010, u"Button", u"Enable Optimisation", 42, 80, 77, 11, true},
                    {1019, u"Button", u"R", 141, 80, 12, 11, false},
                    {1001, u"Button", u"Start", 18, 97, 50, 14, true},
                    {1023, u"Button", u"Status", 93, 97, 50, 14, true},
                    {1017, u"Static", version, 10, 120, 146, 10, true},
                    {1013, welcomeClass, kWelcome, 10, 131, 138, 12, true},
                    {kNoId, u"Static", kNotice1, 10, 143, 146, 10, true},
                    {kNoId, u"Static", kNotice2, 10, 154, 146, 10, true}};
        case Family::HpcHalf:
            // The banner is not centred: the static takes the picture's 240 x 53 pixels.
            return {{kNoId, u"Static", u"", 175, 2, -240, -53, true},
                    {1012, u"Static", kTagline, 177, 42, 160, 11, true},
                    {1020, u"Static", u"", 177, 83, 160, 11, true},
                    {1018, u"Button", u"K", 119, 81, 12, 11, false},
                    {1010, u"Button", u"Enable Optimisation", 5, 83, 77, 11, true},
                    {1019, u"Button", u"R", 139, 81, 12, 11, false},
                    {1001, u"Button", u"Start", 15, 5, 50, 14, true},
                    {1023, u"Button", u"Status", 93, 5, 50, 14, true},
                    {1017, u"Static", version, 5, 26, 150, 8, true},
                    {1013, welcomeClass, kWelcome, 5, 36, 151, 8, true},
                    {kNoId, u"Static", kNotice1, 5, 48, 150, 8, true},
                    {kNoId, u"Static", kNotice2, 5, 60, 150, 8, true}};
    }
    return {};
}

// Each build's dialog holds its template's controls, in order, with their ids, classes, texts
// and places in pixels (from dialog units by the dialog font's base units), and paints its
// separating lines where its layout has them.
TEST_F(SettingsDialogTest, EachBuildShowsItsTemplate) {
    // The Pocket PC dialog asks the shell for a Done button, full screen and no input panel.
    struct Build {
        Family family;
        const char16_t* product;
        int cx, cy;
        std::vector<int> lines;
    };
    const Build builds[] = {
        {Family::PocketPc, u"Halvoran for Pocket PC", 161, 175, {78, 175}},
        {Family::HpcFull, u"Halvoran for H/PC 2000", 162, 175, {78, 190}},
        {Family::HpcHalf, u"Halvoran for H/PC 2000", 340, 100, {}},
    };
    for (const Build& b : builds) {
        SCOPED_TRACE(static_cast<int>(b.family));
        Load(b.family);
        const bool hpc = b.family != Family::PocketPc;
        Run(0, [&](HWND dlg) {
            // The lines, one pixel high, across the dialog's own picture, once it is painted.
            const COLORREF face = GetSysColor(COLOR_BTNFACE);
            EXPECT_TRUE(WaitFor([&] { return UiPixel(dlg, 1, 1) == face; }));
            for (int y : b.lines)
                EXPECT_TRUE(WaitFor([&] { return UiPixel(dlg, 1, y) == RGB(0, 0, 0); })) << y;
            OnUi([&] {
                // Base units of the dialog's font, as the dialog manager converts with them.
                HDC screen = GetDC(0);
                SelectObject(screen, static_cast<HGDIOBJ>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
                TEXTMETRICW tm{};
                GetTextMetricsW(screen, &tm);
                ReleaseDC(0, screen);
                auto px = [&](int v) {
                    return static_cast<int>(std::lround(v * tm.tmAveCharWidth / 4.0));
                };
                auto py = [&](int v) {
                    return static_cast<int>(std::lround(v * tm.tmHeight / 8.0));
                };

                // The template gives the client area; on H/PC 2000 the frame and the caption
                // go around it.
                const DWORD style = static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE));
                const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(dlg, GWL_EXSTYLE));
                RECT client{};
                GetClientRect(dlg, &client);
                POINT origin{0, 0};
                ClientToScreen(dlg, &origin);
                const RECT d{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
                RECT framed = d;
                AdjustWindowRectEx(&framed, style, FALSE, exStyle);
                const RECT window = ScreenRect(dlg);
                EXPECT_EQ(framed.left, window.left);
                EXPECT_EQ(framed.top, window.top);
                EXPECT_EQ(framed.right, window.right);
                EXPECT_EQ(framed.bottom, window.bottom);
                // A tool window's small caption above the H/PC 2000 dialog; none on Pocket PC.
                EXPECT_EQ(
                    d.top - window.top,
                    hpc ? GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CYSMCAPTION) : 0);
                if (hpc) {
                    EXPECT_EQ(d.right - d.left, px(b.cx));
                    EXPECT_EQ(d.bottom - d.top, py(b.cy));
                } else {
                    // Full screen (240 x 320) between the navigation bar and the menu bar,
                    // each 26 pixels high; the bar shows the service's name.
                    EXPECT_EQ(d.left, 0);
                    EXPECT_EQ(d.top, 26);
                    EXPECT_EQ(d.right, 240);
                    EXPECT_EQ(d.bottom, 320 - 26);
                    HWND bar = FindWindowW(u"HostNavBar", nullptr);
                    ASSERT_NE(bar, 0u);
                    EXPECT_EQ(Text(bar), u"Halvoran Service");
                    EXPECT_NE(GetDlgItem(bar, IDOK), 0u);
                }
                EXPECT_EQ(Text(dlg), hpc ? u"Halvoran Service for H/PC 2000" : u"");
                EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, hpc);
                EXPECT_EQ((exStyle & WS_EX_TOOLWINDOW) != 0, hpc);
                EXPECT_EQ((exStyle & 0x80000000u) != 0, hpc);  // the caption's OK button

                // Template order, except that the Start/Stop button was raised to the top.
                std::vector<Control> expected = Template(b.family, b.product);
                std::stable_partition(expected.begin(), expected.end(),
                                      [](const Control& c) { return c.id == 1001; });
                size_t i = 0;
                for (HWND c = GetWindow(dlg, GW_CHILD); c != 0;
                     c = GetWindow(c, GW_HWNDNEXT), ++i) {
                    ASSERT_LT(i, expected.size());
                    const Control& e = expected[i];
                    SCOPED_TRACE(e.id);
                    EXPECT_EQ(static_cast<WORD>(GetDlgCtrlID(c)), e.id);
                    EXPECT_EQ(ClassOf(c), e.cls);
                    EXPECT_EQ(Text(c), e.text);
                    EXPECT_EQ(IsWindowVisible(c) != 0, e.visible);
                    const RECT r = ScreenRect(c);
                    EXPECT_EQ(r.left - d.left, px(e.x));
                    EXPECT_EQ(r.top - d.top, py(e.y));
                    EXPECT_EQ(r.right - r.left, e.cx < 0 ? -e.cx : px(e.cx));
                    EXPECT_EQ(r.bottom - r.top, e.cy < 0 ? -e.cy : py(e.cy));
                }
                EXPECT_EQ(i, expected.size());

                // The tagline is bold, the welcome line underlined.
                LOGFONTW bold{}, underlined{};
                GetObjectW(static_cast<HGDIOBJ>(SendDlgItemMessageW(dlg, 1012, WM_GETFONT, 0, 0)),
                           sizeof bold, &bold);
                GetObjectW(static_cast<HGDIOBJ>(SendDlgItemMessageW(dlg, 1013, WM_GETFONT, 0, 0)),
                           sizeof underlined, &underlined);
                EXPECT_EQ(bold.lfWeight, 800);
                EXPECT_TRUE(underlined.lfUnderline);
                EXPECT_FALSE(bold.lfUnderline);

                // With the flag clear the button offers to start and cannot be used.
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1001)));
                EXPECT_EQ(IsDlgButtonChecked(dlg, 1010), static_cast<UINT>(BST_UNCHECKED));

                HDC dc = GetDC(dlg);
                for (int y : b.lines) {
                    EXPECT_NE(GetPixel(dc, 1, y - 1), RGB(0, 0, 0)) << y;
                    EXPECT_NE(GetPixel(dc, 1, y + 1), RGB(0, 0, 0)) << y;
                }
                if (b.lines.empty()) {
                    for (int y = 0; y < d.bottom - d.top; ++y)
                        EXPECT_NE(GetPixel(dc, 1, y), RGB(0, 0, 0)) << y;
                }
                ReleaseDC(dlg, dc);
            });
        });
    }
    const std::string log = UiLog();
    EXPECT_NE(log.find(" flags=0xD result=1"), std::string::npos) << log;
    EXPECT_NE(log.find("SHSetNavBarText"), std::string::npos) << log;
    EXPECT_EQ(log.find("SHInitDialog"), log.rfind("SHInitDialog")) << "only the Pocket PC build";
}

// The Start/Stop button offers what the client's state and the optimise flag allow, and
// clicking it asks the client to log in only when it is neither logged in nor logging in.
TEST_F(SettingsDialogTest, StartStopFollowsTheFlagAndTheClient) {
    Load(Family::PocketPc);
    struct Case {
        DWORD optimise, connectState, loginRunning;
        const char16_t* text;
        bool enabled;
        LPARAM clickAsks;  // the login message's lParam
    };
    const Case cases[] = {
        {0, PLAT_TCONN_SERVER, 1, u"Start", false, 0},
        {1, 0, 0, u"Start", true, 1},
        {1, PLAT_TCONN_SERVER, 0, u"Stop", true, 0},
        {1, 0, 1, u"Stop", true, 0},
        {1, 0xFFFF & ~PLAT_TCONN_SERVER, 0, u"Start", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.optimise << " " << c.connectState << " " << c.loginRunning);
        SetStatus(c.connectState, c.loginRunning);
        ClearReceived();
        Run(c.optimise, [&](HWND dlg) {
            HWND button = UiItem(dlg, 1001);
            bool enabled = false;
            OnUi([&] { enabled = IsWindowEnabled(button) != 0; });
            EXPECT_EQ(UiText(button), c.text);
            EXPECT_EQ(enabled, c.enabled);
            if (!c.enabled) return;
            SendMessageW(button, BM_CLICK, 0, 0);
            std::optional<LPARAM> asked = WaitReceived(client_.loginMsg);
            ASSERT_TRUE(asked.has_value());
            EXPECT_EQ(*asked, c.clickAsks);
        });
    }

    // The client's answer to a start: the login message, wParam 1 while it logs in.
    SetStatus(0, 0);
    Run(1, [&](HWND dlg) {
        HWND button = UiItem(dlg, 1001);
        SendMessageW(button, BM_CLICK, 0, 0);
        ASSERT_EQ(WaitReceived(client_.loginMsg), LPARAM{1});
        PostMessageW(dlg, client_.loginMsg, 1, 0);
        EXPECT_TRUE(WaitFor([&] { return UiText(button) == u"Stop"; }));
        PostMessageW(dlg, client_.loginMsg, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return UiText(button) == u"Start"; }));
        OnUi([&] { EXPECT_TRUE(IsWindowEnabled(button)); });
    });
}

// The box edits only the dialog's copy of the flag; it reaches the client when the dialog
// ends, with the end code.
TEST_F(SettingsDialogTest, OptimiseBoxEditsTheFlagUntilTheDialogEnds) {
    Load(Family::PocketPc);
    PlatSettings out{};
    int code = Run(
        1,
        [&](HWND dlg) {
            HWND box = UiItem(dlg, 1010);
            EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
            SendMessageW(box, BM_CLICK, 0, 0);
            SendMessageW(box, BM_CLICK, 0, 0);
            EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
            EXPECT_EQ(plat_.IsActive(), 1);
            SendMessageW(box, BM_CLICK, 0, 0);
            EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
            SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
        &out);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out.dwOptimize, 0u);
    EXPECT_EQ(out.dwEndCode, 1u);
    PlatSettings later{};
    plat_.GetSettings(&later);
    EXPECT_EQ(later.dwOptimize, 0u);
    EXPECT_EQ(later.dwEndCode, 1u);
    EXPECT_EQ(plat_.IsActive(), 0);
}

// Each state of the client gives its status text in an information box owned by the dialog;
// while the box is up the dialog's deactivation is not taken as the user leaving.
TEST_F(SettingsDialogTest, StatusBoxTellsTheStateAndKeepsTheDialog) {
    Load(Family::PocketPc);
    // Four boxes answered at once, then one shown until the clock has moved a minute on.
    SetAnswers("OK\nOK\nOK\nOK\nAFTER 60000 OK\n");
    struct Case {
        DWORD optimise, connectState, loginRunning;
        const char* text;
    };
    const Case cases[] = {
        {1, PLAT_TCONN_SERVER, 1, "Optimisation ON"},
        {1, 0, 1, "Starting optimisation..."},
        {1, 0, 0, "Waiting for connection..."},
        {0, 0, 0, "Optimisation OFF"},
    };
    for (const Case& c : cases) {
        SetStatus(c.connectState, c.loginRunning);
        Run(c.optimise, [&](HWND dlg) {
            SendMessageW(UiItem(dlg, 1023), BM_CLICK, 0, 0);
            EXPECT_EQ(plat_.IsActive(), 1);
        });
    }
    const std::string log = UiLog();
    size_t at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        at = log.find("caption=\"Halvoran Status\" text=\"" + std::string(c.text) + "\"", at);
        ASSERT_NE(at, std::string::npos) << log;
        const size_t lineStart = log.rfind('\n', at) + 1;
        EXPECT_NE(log.substr(lineStart, at - lineStart).find("owner=0x"), std::string::npos);
        EXPECT_EQ(log.find("style=0x00000040 ", at), log.find("style=", at));  // OK, information
    }

    // A box shown for a while: the dialog loses the activation to it and says nothing.
    host::UseVirtualClock(1000);
    SetStatus(0, 0);
    ClearReceived();
    Run(1, [&](HWND dlg) {
        PostMessageW(UiItem(dlg, 1023), BM_CLICK, 0, 0);
        HWND box = 0;
        ASSERT_TRUE(WaitFor([&] { return (box = FindWindowW(nullptr, u"Halvoran Status")) != 0; }));
        SendMessageW(dlg, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(box));
        host::AdvanceClock(60000);
        ASSERT_TRUE(WaitFor([&] { return FindWindowW(nullptr, u"Halvoran Status") == 0; }));
        for (const MSG& m : Received()) EXPECT_NE(m.message, client_.lostMsg);
        // Without the box the same deactivation tells the client.
        SendMessageW(dlg, WM_ACTIVATE, WA_INACTIVE, 0);
        EXPECT_EQ(WaitReceived(client_.lostMsg), LPARAM{0});
    });
    host::UseRealClock();
}

// How each family's dialog ends, and the code the client then reads back.
TEST_F(SettingsDialogTest, EndingsGiveTheirCodes) {
    struct Case {
        Family family;
        const char* how;
        int code;
    };
    const Case cases[] = {
        {Family::PocketPc, "done", 1},
        {Family::PocketPc, "close", 1014},
        {Family::PocketPc, "done button", 1},
        {Family::PocketPc, "welcome", 1014},
        {Family::PocketPc, "quit", 2},
        {Family::HpcFull, "done", 1},
        {Family::HpcFull, "welcome", 1014},
        {Family::HpcFull, "close box", 2},
        {Family::HpcHalf, "close box", 2},
        {Family::PocketPc, "close box", 1},  // no close box: only Done ends it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + std::to_string(static_cast<int>(c.family)));
        Load(c.family);
        ClearReceived();
        const std::string how = c.how;
        PlatSettings out{};
        int code = Run(
            1,
            [&](HWND dlg) {
                if (how == "done") {
                    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                } else if (how == "done button") {
                    HWND done = 0;
                    OnUi([&] { done = GetDlgItem(FindWindowW(u"HostNavBar", nullptr), IDOK); });
                    ASSERT_NE(done, 0u);
                    SendMessageW(done, BM_CLICK, 0, 0);
                } else if (how == "close") {
                    PostMessageW(main_, WM_CLOSE_DIALOG, 1014, 0);
                    ASSERT_TRUE(WaitFor([&] { return plat_.IsActive() == 0; }));
                    std::lock_guard<std::mutex> guard(client_.lock);
                    EXPECT_EQ(client_.closeResult, 0u);  // nothing failed
                } else if (how == "welcome") {
                    HWND welcome = UiItem(dlg, 1013);
                    if (c.family == Family::PocketPc) {
                        SendMessageW(dlg, WM_NEXTDLGCTL, static_cast<WPARAM>(welcome), TRUE);
                    } else {
                        SendMessageW(welcome, WM_LBUTTONDOWN, 1, MAKELPARAM(2, 2));
                    }
                } else if (how == "quit") {
                    SendMessageW(UiItem(dlg, 1018), BM_CLICK, 0, 0);
                } else if (how == "close box") {
                    SendMessageW(dlg, WM_CLOSE, 0, 0);
                    // The Pocket PC dialog stays; the test's end closes it with Done's code.
                    EXPECT_TRUE(WaitFor([&] { return plat_.IsActive() == 0; }, 300ms) ==
                                (c.family != Family::PocketPc));
                }
            },
            &out);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(out.dwEndCode, static_cast<DWORD>(c.code));
        EXPECT_EQ(plat_.IsActive(), 0);
        EXPECT_EQ(plat_.Close(1), 0u);  // nothing left to close

        // The quit command ends the client's own loop with 2; the close box closes the client.
        // Both are left for the client's loop, which this one stands in for.
        MSG quit{};
        const bool quitPosted = PeekMessageW(&quit, 0, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
        for (MSG m; PeekMessageW(&m, 0, 0, 0, PM_REMOVE);) DispatchMessageW(&m);
        EXPECT_EQ(quitPosted, how == "quit");
        if (quitPosted) {
            EXPECT_EQ(quit.wParam, 2u);
        }
        bool closed = false;
        for (const MSG& m : Received()) closed |= m.message == WM_CLOSE;
        EXPECT_EQ(closed, c.code == 2 && how == "close box");
    }
}

// Once the quit command was used the library opens nothing more: no page, no browser after a
// proxy change, no start page after the dialog. No browser is installed here, so a launch that
// is tried shows as its error (2). The H/PC close box also ends the dialog with 2, but it is not
// the quit command.
TEST_F(SettingsDialogTest, AfterTheQuitCommandNothingOpens) {
    struct Case {
        Family family;
        const char* how;
    };
    // A library stays quit for its life: each family's quit comes last.
    const Case cases[] = {
        {Family::PocketPc, "done"},
        {Family::HpcFull, "close box"},
        {Family::PocketPc, "quit"},
        {Family::HpcFull, "quit"},
    };
    const char16_t url[] = u"http://127.0.0.1:9/";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + std::to_string(static_cast<int>(c.family)));
        Load(c.family);
        const std::string how = c.how;
        EXPECT_EQ(Run(1,
                      [&](HWND dlg) {
                          if (how == "quit") {
                              SendMessageW(UiItem(dlg, 1018), BM_CLICK, 0, 0);
                          } else if (how == "close box") {
                              SendMessageW(dlg, WM_CLOSE, 0, 0);
                          }
                      }),
                  how == "done" ? 1 : 2);
        for (MSG m; PeekMessageW(&m, 0, 0, 0, PM_REMOVE);) DispatchMessageW(&m);

        const bool hpc = c.family != Family::PocketPc;
        const DWORD launch = how == "quit" ? 0 : ERROR_FILE_NOT_FOUND;
        EXPECT_EQ(plat_.Navigate(url), launch);
        EXPECT_EQ(plat_.Navigate(nullptr), launch);
        // Pocket PC leaves both to the browser that runs: the url back, the argument unread.
        EXPECT_EQ(plat_.PostSetIEProxy(url),
                  hpc ? static_cast<INT_PTR>(launch) : reinterpret_cast<INT_PTR>(url));
        EXPECT_EQ(plat_.PostProcessSettings(7), hpc ? 7 : static_cast<INT_PTR>(launch));
        EXPECT_EQ(plat_.FindIE(), 0u);
    }
}

// On H/PC 2000 the caption's OK button and close box, clicked with the display's own mouse
// (xdotool), end the dialog as Done does (1) and as the close box does (2, the client told to
// close).
TEST_F(SettingsDialogTest, CaptionButtonsFromTheDisplay) {
    struct Case {
        Family family;
        bool closeBox;
        int code;
    };
    const Case cases[] = {{Family::HpcFull, false, 1},
                          {Family::HpcFull, true, 2},
                          {Family::HpcHalf, false, 1},
                          {Family::HpcHalf, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.family)) + (c.closeBox ? " close" : " OK"));
        SetProfile("Device", "ScreenWidth", "640");
        SetProfile("Device", "ScreenHeight", c.family == Family::HpcFull ? "480" : "240");
        Load(c.family);
        ClearReceived();
        PlatSettings out{};
        int code = Run(
            1,
            [&](HWND dlg) {
                // Above the other tests' windows on the shared display, away from their corner.
                OnUi([&] { SetWindowPos(dlg, HWND_TOPMOST, 300, 200, 0, 0, SWP_NOSIZE); });
                const RECT r = ScreenRect(dlg);
                const int y =
                    r.top + GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2;
                int x = -1;
                for (const testing_support::FramePart& part :
                     testing_support::FramePartsAlong(dlg, y)) {
                    const bool close = part.hit == HTCLOSE;
                    const bool ok = !close && part.hit != HTCAPTION && part.hit != HTBORDER;
                    if (c.closeBox ? close : ok) x = part.x;
                }
                ASSERT_GT(x, r.left);
                auto run = testing_support::RunProcess(
                    {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
                ASSERT_EQ(run.exitCode, 0) << run.err;
                EXPECT_TRUE(WaitFor([&] { return plat_.IsActive() == 0; }));
            },
            &out);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(out.dwEndCode, static_cast<DWORD>(c.code));
        for (MSG m; PeekMessageW(&m, 0, 0, 0, PM_REMOVE);) DispatchMessageW(&m);
        bool closed = false;
        for (const MSG& m : Received()) closed |= m.message == WM_CLOSE;
        EXPECT_EQ(closed, c.closeBox);
    }
}

// Before Plat_Init the dialog has no template to come from: -1, and the record gets back the
// flag it brought and the end code held before.
TEST_F(SettingsDialogTest, DialogThatCannotBeMadeGivesMinusOne) {
    Load(Family::HpcFull, false);
    PlatSettings settings{};
    settings.dwOptimize = 1;
    settings.dwEndCode = 55;
    EXPECT_EQ(plat_.DoDialog(&settings), -1);
    EXPECT_EQ(settings.dwOptimize, 1u);
    EXPECT_EQ(settings.dwEndCode, 0u);
    EXPECT_EQ(plat_.IsActive(), 0);
}

// The browser's top-level window: by its title on Pocket PC, by its class on H/PC.
TEST_F(SettingsDialogTest, FindIEFindsTheBrowserOfItsFamily) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"IE_WINCE_CLASS";
    RegisterClassW(&wc);
    wc.lpszClassName = u"OtherBrowser";
    RegisterClassW(&wc);
    for (Family f : {Family::PocketPc, Family::HpcFull, Family::HpcHalf}) {
        SCOPED_TRACE(static_cast<int>(f));
        Load(f);
        EXPECT_EQ(plat_.FindIE(), 0u);
        HWND titled = CreateWindowExW(0, u"OtherBrowser", u"Internet Explorer", WS_VISIBLE, 0, 0,
                                      10, 10, 0, 0, wc.hInstance, nullptr);
        HWND classed = CreateWindowExW(0, u"IE_WINCE_CLASS", u"Start page - browser", WS_VISIBLE, 0,
                                       0, 10, 10, 0, 0, wc.hInstance, nullptr);
        EXPECT_EQ(plat_.FindIE(), f == Family::PocketPc ? titled : classed);
        DestroyWindow(titled);
        DestroyWindow(classed);
        EXPECT_EQ(plat_.FindIE(), 0u);
    }
}

}  // namespace
