// Taskbar notification icons over the display's system tray: recorded with or without a tray,
// docked into a running tray (trayer), and clicks on the docked icon reaching the owner as its
// callback message. Each test runs on a display of its own, so that no other test's tray or
// icons meet it.
#include <gtest/gtest.h>
#include "host/false_reports.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../modules/dlgtest_fixture.h"
#include "../modules/dlgtest_ids.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/top_window.h"
#include "support/wait.h"

namespace {

using testing_support::ChildProcess;
using testing_support::RunProcess;

static_assert(sizeof(NOTIFYICONDATAA) == 88, "the dialer passes the 88-byte record");
static_assert(sizeof(NOTIFYICONDATAW) == 152);

constexpr UINT kCallback = 1025;
constexpr UINT kId = 1026;

std::vector<std::pair<WPARAM, LPARAM>> g_callbacks;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kCallback) g_callbacks.push_back({wp, lp});
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// An Xvfb of this test process's own, started before the host first opens the display.
bool OwnDisplay() {
    static std::unique_ptr<ChildProcess> server;
    static bool started = false;
    if (started) return server != nullptr;
    started = true;
    std::string display;
    server = testing_support::StartXvfb("640x480x24", display);
    if (!server) return false;
    setenv("DISPLAY", display.c_str(), 1);
    return true;
}

class TrayTest : public DlgTestModuleTest {
protected:
    void SetUp() override {
        if (!OwnDisplay()) GTEST_SKIP() << "Xvfb could not be started";
        DlgTestModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        icon_ = LoadIconW(module_, MAKEINTRESOURCEW(IDI_CORNER));
        ASSERT_NE(icon_, 0u);
        owner_ = testing_support::MakeWindow(u"TrayOwner", OwnerProc, u"Owner", 0, 50, 50);
        ASSERT_NE(owner_, 0u);
        g_callbacks.clear();
    }
    void TearDown() override {
        if (owner_ != 0) DestroyWindow(owner_);
        if (icon_ != 0) DestroyIcon(icon_);
        DlgTestModuleTest::TearDown();
    }
    // The dialer's record: id 1026, message, icon and tip, callback 1025.
    NOTIFYICONDATAA Dialer(const char* tip = "Corvex Dialer") {
        NOTIFYICONDATAA data{};
        data.cbSize = sizeof data;
        data.hWnd = owner_;
        data.uID = kId;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kCallback;
        data.hIcon = icon_;
        std::snprintf(data.szTip, sizeof data.szTip, "%s", tip);
        return data;
    }
    // The last record's docked window.
    HWND LastDocked() {
        std::string log = UiLog();
        size_t at = log.rfind("docked=0x");
        return at == std::string::npos
                   ? 0
                   : static_cast<HWND>(std::strtoul(log.c_str() + at + 9, nullptr, 16));
    }
    std::string LastLine() {
        std::string log = UiLog();
        size_t end = log.find_last_not_of('\n');
        size_t start = log.rfind('\n', end);
        return log.substr(start == std::string::npos ? 0 : start + 1, end - start);
    }
    static void Pump(int ms) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms), QS_ALLINPUT);
        testing_support::DispatchPending();
    }

    HICON icon_ = 0;
    HWND owner_ = 0;
};

// Without a tray every call is still answered and recorded; the icon's identity is its owner
// and id.
TEST_F(TrayTest, RecordedWithoutATray) {
    char icon[16];
    std::snprintf(icon, sizeof icon, "icon=0x%X", icon_);
    NOTIFYICONDATAA data = Dialer();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_EQ(LastLine().find("Shell_NotifyIcon pid="), 0u) << LastLine();
    EXPECT_NE(LastLine().find("message=add window=0x"), std::string::npos) << LastLine();
    EXPECT_NE(LastLine().find(" id=1026 flags=0x7 callback=0x401 " + std::string(icon) +
                              " tip=\"Corvex Dialer\" result=1 docked=0x0"),
              std::string::npos)
        << LastLine();
    EXPECT_EQ(FindWindowW(u"HostTrayIcon", nullptr), 0u);

    SetLastError(0);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_NE(LastLine().find("result=0"), std::string::npos);

    // A modify changes only what its flags name; the tip stays.
    NOTIFYICONDATAA change = Dialer("ignored");
    change.uFlags = NIF_ICON;
    change.hIcon = 0x1234;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &change));
    EXPECT_NE(LastLine().find("message=modify"), std::string::npos);
    EXPECT_NE(LastLine().find("icon=0x1234 tip=\"Corvex Dialer\" result=1"), std::string::npos)
        << LastLine();

    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_NE(LastLine().find("message=delete"), std::string::npos);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &data));

    // The wide record of the handheld: id 100, no tip.
    NOTIFYICONDATAW wide{};
    wide.cbSize = sizeof wide;
    wide.hWnd = owner_;
    wide.uID = 100;
    wide.uFlags = NIF_MESSAGE | NIF_ICON;
    wide.uCallbackMessage = kCallback;
    wide.hIcon = icon_;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &wide));
    EXPECT_NE(LastLine().find(" id=100 flags=0x3 callback=0x401 " + std::string(icon) +
                              " tip=\"\" result=1"),
              std::string::npos)
        << LastLine();
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &wide));

    // Records of another size are refused; a tip filling all 64 bytes is cut to 63.
    data.cbSize = 4;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &data));
    data = Dialer();
    std::fill(std::begin(data.szTip), std::end(data.szTip), 'x');
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    EXPECT_NE(LastLine().find("tip=\"" + std::string(63, 'x') + "\" result=1"), std::string::npos)
        << LastLine();
    HOST_STRING_COPY_FALSE_REPORTS_END
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
}

// hostctl lists the device's icons (owner, id, icon resource, tip) and clicks one as the tray
// would: without a tray, as the owner's callback messages, button down then up.
TEST_F(TrayTest, HostctlListsAndClicksRecordedIcons) {
    const std::string hostctl = (testing_support::BinDir() / "hostctl").string();
    NOTIFYICONDATAA data = Dialer();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    NOTIFYICONDATAA bare = Dialer("");
    bare.uID = 100;
    bare.uFlags = NIF_MESSAGE;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &bare));
    char owner[16];
    std::snprintf(owner, sizeof owner, "0x%08X", owner_);
    auto list = RunProcess({hostctl, "tray", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out,
              std::string(owner) + "\t100\t-\t\n" + owner + "\t1026\t112\tCorvex Dialer\n");

    auto click = [&](const char* button) {
        auto r = RunProcess({hostctl, "tray", "click", "1026", button});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    };
    click("right");
    click("left");
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {kId, WM_RBUTTONDOWN}, {kId, WM_RBUTTONUP}, {kId, WM_LBUTTONDOWN}, {kId, WM_LBUTTONUP}};
    EXPECT_TRUE(testing_support::PumpUntil([&] { return g_callbacks.size() >= expected.size(); }));
    EXPECT_EQ(g_callbacks, expected);
    EXPECT_EQ(RunProcess({hostctl, "tray", "click", "7", "left"}).exitCode, 2);
    EXPECT_EQ(RunProcess({hostctl, "tray", "click", "1026", "middle"}).exitCode, 2);

    // Deleted, or gone with its owner, an icon is no longer listed.
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_EQ(RunProcess({hostctl, "tray", "list"}).out, std::string(owner) + "\t100\t-\t\n");
    DestroyWindow(owner_);
    owner_ = 0;
    EXPECT_EQ(RunProcess({hostctl, "tray", "list"}).out, "");
}

// With trayer running, the icon docks (added before the tray came, it docks at the next
// modify), a real click on it reaches the owner, and delete takes it out of the tray.
TEST_F(TrayTest, DockedIconClickedFromTheDisplay) {
    NOTIFYICONDATAA data = Dialer();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
    EXPECT_EQ(LastDocked(), 0u);

    ChildProcess tray({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                       "--width", "64", "--heighttype", "pixel", "--height", "24"});
    // The tray takes its selection when it is ready: until then a modify docks nothing.
    HWND docked = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (docked == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &data));
        docked = LastDocked();
        if (docked == 0) Pump(20);
    }
    ASSERT_NE(docked, 0u) << "the icon was never docked";

    // The tray takes the window in and maps it.
    const std::string id = std::to_string(docked);
    std::string info;
    while (std::chrono::steady_clock::now() < deadline) {
        info = RunProcess({"xwininfo", "-id", id}).out;
        if (info.find("IsViewable") != std::string::npos) break;
        Pump(20);
    }
    ASSERT_NE(info.find("IsViewable"), std::string::npos) << info;
    std::string tree = RunProcess({"xwininfo", "-id", id, "-children"}).out;
    size_t root = tree.find("Root window id: "), parent = tree.find("Parent window id: ");
    ASSERT_TRUE(root != std::string::npos && parent != std::string::npos) << tree;
    EXPECT_NE(tree.substr(root + 16, tree.find(' ', root + 16) - root - 16),
              tree.substr(parent + 18, tree.find(' ', parent + 18) - parent - 18))
        << tree;

    // The icon is drawn in the middle of the room the tray gave it (the test icon is red).
    RECT room{};
    ASSERT_TRUE(GetClientRect(docked, &room));
    EXPECT_GE(room.right, 16);
    HDC dc = GetDC(docked);
    EXPECT_EQ(GetPixel(dc, room.right / 2, room.bottom / 2), RGB(255, 0, 0));
    ReleaseDC(docked, dc);

    // The display's own pointer, left then right button.
    std::thread driver([id] {
        RunProcess({"xdotool", "mousemove", "--window", id, "8", "8", "click", "1", "click", "3"});
    });
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {kId, WM_LBUTTONDOWN}, {kId, WM_LBUTTONUP}, {kId, WM_RBUTTONDOWN}, {kId, WM_RBUTTONUP}};
    while (g_callbacks.size() < expected.size() && std::chrono::steady_clock::now() < deadline)
        Pump(20);
    driver.join();
    EXPECT_EQ(g_callbacks, expected);

    // hostctl clicks the docked icon through the tray, with the display's pointer.
    g_callbacks.clear();
    auto click = RunProcess(
        {(testing_support::BinDir() / "hostctl").string(), "tray", "click", "1026", "right"});
    EXPECT_EQ(click.exitCode, 0) << click.err;
    while (g_callbacks.size() < 2 && std::chrono::steady_clock::now() < deadline) Pump(20);
    EXPECT_EQ(g_callbacks,
              (std::vector<std::pair<WPARAM, LPARAM>>{{kId, WM_RBUTTONDOWN}, {kId, WM_RBUTTONUP}}));

    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
    EXPECT_FALSE(IsWindow(docked));
}

}  // namespace
