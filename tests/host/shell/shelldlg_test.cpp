// The handheld shell's dialog calls: under the Pocket PC profile a dialog goes full screen under
// the navigation bar, whose Done button ends it with IDOK; other profiles leave it alone.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::RunProcess;

// What the dialog does: its SHInitDialog flags, and a step run once it shows (WM_APP).
struct Script {
    DWORD flags = 0;
    const char16_t* navText = nullptr;
    BOOL initResult = FALSE;
    std::function<void(HWND)> shown;
    std::vector<std::pair<int, int>> commands;  // control id, notification
    std::vector<int> activations;
};
Script* g_script = nullptr;

INT_PTR CALLBACK ShellDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
    Script& s = *g_script;
    switch (msg) {
        case WM_INITDIALOG: {
            SHINITDLGINFO info{SHIDIM_FLAGS, hwnd, s.flags};
            s.initResult = SHInitDialog(&info);
            SHSipShowIM(SIPF_OFF);
            if (s.navText != nullptr) SHSetNavBarText(hwnd, s.navText);
            PostMessageW(hwnd, WM_APP, 0, 0);
            return TRUE;
        }
        case WM_APP:
            if (s.shown) s.shown(hwnd);
            return TRUE;
        case WM_COMMAND:
            s.commands.push_back({LOWORD(wp), HIWORD(wp)});
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(hwnd, LOWORD(wp));
            return TRUE;
        case WM_ACTIVATE:
            s.activations.push_back(LOWORD(wp));
            return FALSE;
        default:
            return FALSE;
    }
}

RECT Rect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

// A window's rectangle as left, top, right, bottom.
std::array<LONG, 4> Box(HWND hwnd) {
    RECT r = Rect(hwnd);
    return {r.left, r.top, r.right, r.bottom};
}
using Box4 = std::array<LONG, 4>;

std::u16string Title(HWND hwnd) {
    WCHAR text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return text;
}

class ShellDialogTest : public DlgTestModuleTest {
protected:
    void SetUp() override {
        DlgTestModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetAnswers("");
        g_script = &script_;
    }
    void TearDown() override {
        g_script = nullptr;
        DlgTestModuleTest::TearDown();
    }
    INT_PTR Run(int id) {
        return DialogBoxParamW(module_, MAKEINTRESOURCEW(id), 0, ShellDialogProc, 0);
    }
    // Runs the settings panel as the handheld client does (flags 0x0D) and ends it with
    // `press`, given the Done button; the dialog's answer.
    INT_PTR RunWithDone(const std::function<void(HWND dialog, HWND done)>& press) {
        script_.flags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
        script_.navText = u"Halvoran Service";
        script_.shown = [&](HWND d) {
            HWND bar = FindWindowW(u"HostNavBar", nullptr);
            ASSERT_NE(bar, 0u);
            EXPECT_EQ(GetWindow(bar, GW_OWNER), d);
            EXPECT_EQ(Title(bar), u"Halvoran Service");
            EXPECT_EQ(Box(bar), (Box4{0, 0, 240, 26}));
            EXPECT_EQ(Box(d), (Box4{0, 26, 240, 294}));
            EXPECT_EQ(GetForegroundWindow(), d);
            HWND done = GetDlgItem(bar, IDOK);
            ASSERT_NE(done, 0u);
            press(d, done);
        };
        return Run(IDD_PANEL);
    }
    int DoneCommands() const {
        int n = 0;
        for (const auto& c : script_.commands) n += c.first == IDOK && c.second == BN_CLICKED;
        return n;
    }
    void ExpectEndedByDone(INT_PTR result) {
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(script_.initResult);
        EXPECT_EQ(DoneCommands(), 1);
        // The bar never took the activation from the dialog, and went with it.
        for (int a : script_.activations) EXPECT_NE(a, WA_INACTIVE);
        EXPECT_EQ(FindWindowW(u"HostNavBar", nullptr), 0u);
    }

    Script script_;
};

TEST_F(ShellDialogTest, DoneButtonByMessages) {
    ExpectEndedByDone(RunWithDone([](HWND, HWND done) { SendMessageW(done, BM_CLICK, 0, 0); }));
    script_ = Script{};
    // A press and release on the button, as the stylus gives them.
    ExpectEndedByDone(RunWithDone([](HWND, HWND done) {
        PostMessageW(done, WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
        PostMessageW(done, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    }));
    std::string log = UiLog();
    EXPECT_NE(log.find("SHInitDialog pid="), std::string::npos) << log;
    EXPECT_NE(log.find(" mask=0x1 flags=0xD result=1"), std::string::npos) << log;
    EXPECT_NE(log.find("SHSipShowIM pid="), std::string::npos) << log;
    EXPECT_NE(log.find(" text=\"Halvoran Service\""), std::string::npos) << log;
}

// A tap on the display's Done button (xdotool) reaches the dialog as IDOK.
TEST_F(ShellDialogTest, DoneButtonFromTheDisplay) {
    std::thread driver;
    std::atomic<bool> ended{false};
    INT_PTR result = RunWithDone([&](HWND d, HWND done) {
        // Sent to the button's own window, so that windows of tests running beside this one
        // on the same display cannot take the tap.
        driver = std::thread([d, done, &ended] {
            const std::string id = std::to_string(done);
            RunProcess(
                {"xdotool", "mousemove", "--window", id, "15", "13", "click", "--window", id, "1"});
            // Should the tap be lost, the dialog ends with IDCANCEL and the test says so.
            for (int i = 0; i < 1000 && !ended; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!ended) PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
        });
    });
    ended = true;
    if (driver.joinable()) driver.join();
    ExpectEndedByDone(result);
}

// The licence dialog's flags (0x18): full screen down to the bottom, no Done button, the
// dialog's caption as the title until the text is set.
TEST_F(ShellDialogTest, FullScreenWithoutMenuBar) {
    script_.flags = SHIDIF_SIPDOWN | SHIDIF_FULLSCREENNOMENUBAR;
    script_.shown = [&](HWND d) {
        HWND bar = FindWindowW(u"HostNavBar", nullptr);
        ASSERT_NE(bar, 0u);
        EXPECT_EQ(Title(bar), u"Form");
        EXPECT_EQ(GetDlgItem(bar, IDOK), 0u);
        EXPECT_EQ(Box(d), (Box4{0, 26, 240, 320}));
        EXPECT_TRUE(SHSetNavBarText(GetDlgItem(d, IDC_NAME), u"Licence"));
        EXPECT_EQ(Title(bar), u"Licence");
        EndDialog(d, 7);
    };
    EXPECT_EQ(Run(IDD_FORM), 7);
    EXPECT_TRUE(script_.initResult);
}

// Away from the Pocket PC the calls succeed and change nothing.
TEST_F(ShellDialogTest, OtherProfilesLeaveTheDialogAlone) {
    SetProfile("Device", "Platform", "HPC2000");
    script_.flags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    RECT seen{};
    script_.shown = [&](HWND d) {
        EXPECT_EQ(FindWindowW(u"HostNavBar", nullptr), 0u);
        seen = Rect(d);
        EndDialog(d, 3);
    };
    EXPECT_EQ(Run(IDD_FORM), 3);
    EXPECT_TRUE(script_.initResult);
    EXPECT_NE(seen.top, 26);
}

TEST_F(ShellDialogTest, BadArguments) {
    SetLastError(0);
    EXPECT_FALSE(SHInitDialog(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SHINITDLGINFO info{SHIDIM_FLAGS, 0x7FFFFF, SHIDIF_DONEBUTTON};
    EXPECT_FALSE(SHInitDialog(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_NE(UiLog().find("dialog=0x007FFFFF mask=0x1 flags=0x1 result=0"), std::string::npos);
}

}  // namespace
