// The client's settings dialog on the display, worked with the display's own mouse (xdotool)
// as a user would: what the user leaves it with reaches the client's settings.
#include <gtest/gtest.h>

#include "startup_support.h"

namespace startup_test {
namespace {

class StartupDialogTest : public StartupTest {
protected:
    // The child of `dlg` showing `text`; the dialog's controls live in the client's process,
    // so they are found as the display shows them.
    static HWND ChildWithText(HWND dlg, const std::u16string& text) {
        for (HWND c = GetWindow(dlg, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
            WCHAR buffer[128] = {};
            GetWindowTextW(c, buffer, 128);
            if (text == buffer) return c;
        }
        return 0;
    }
    static bool Click(HWND control) {
        RECT r{};
        if (!GetWindowRect(control, &r)) return false;
        auto run = RunProcess({"xdotool", "mousemove", std::to_string(r.left + 6),
                               std::to_string((r.top + r.bottom) / 2), "click", "1"});
        return run.exitCode == 0;
    }
};

TEST_F(StartupDialogTest, UntickingOptimisationAndLeavingTurnsItOff) {
    SetDword(kParameters, u"Trace", 0x72);
    SetDword(kParameters, u"EnableOptimization", 1);
    ChildProcess client(ClientCommand());
    HWND hWnd = WaitForClientIdle();
    ASSERT_NE(hWnd, 0u);

    PostMessageW(hWnd, RegisterWindowMessageW(u"WM_SETTINGS"), 0, 0);
    HWND dlg = 0;
    ASSERT_TRUE(WaitFor([&] { return (dlg = FindWindowW(u"#32770", nullptr)) != 0; }));
    HWND box = 0, start = 0;
    ASSERT_TRUE(WaitFor([&] {
        box = ChildWithText(dlg, u"Enable Optimisation");
        start = ChildWithText(dlg, u"Start");
        return box != 0 && start != 0 && IsWindowVisible(dlg);
    }));
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Dialogs of tests that share the display sit at its top left: this one is moved away
    // from them and kept above them, so that the clicks reach it.
    RunProcess({"xdotool", "windowmove", "--sync", std::to_string(dlg), "480", "420", "windowraise",
                std::to_string(dlg)});
    ASSERT_TRUE(WaitFor([&] {
        RECT r{};
        return GetWindowRect(dlg, &r) && r.left == 480 && r.top == 420;
    }));

    // Start asks the client to log in at once.
    ASSERT_TRUE(Click(start));
    EXPECT_TRUE(WaitFor([&] {
        return TraceText().find("bSet: 1; wSetting: 0x8000") != std::string::npos;
    })) << TraceTail();

    ASSERT_TRUE(Click(box));
    ASSERT_TRUE(WaitFor([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
    EXPECT_EQ(Dword(kParameters, u"EnableOptimization"), 1u) << "written only on leaving";

    // Done. (A key from the display would go to whichever window has the display's focus,
    // which may be another test's.)
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(WaitFor([&] { return Dword(kParameters, u"EnableOptimization") == 0u; }))
        << TraceTail();
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(dlg); }));

    PostMessageW(hWnd, WM_CLOSE, 0, 0);
    if (!WaitFor([] { return FindClientWindow() == 0; })) {
        ADD_FAILURE() << "the client did not end";
        KillClient();
    }
    EXPECT_EQ(client.Wait(), 0);
}

// Ctrl-C while the dialog is up ends the client in its own order, and nothing that leaving the
// dialog does happens on the way out: no browser is started to outlive it.
TEST_F(StartupDialogTest, CtrlCWithTheDialogOpenEndsTheClientAndStartsNoBrowser) {
    ChildProcess client(ClientCommand());
    HWND hWnd = WaitForClientIdle();
    ASSERT_NE(hWnd, 0u);
    PostMessageW(hWnd, RegisterWindowMessageW(u"WM_SETTINGS"), 0, 0);
    HWND dlg = 0;
    ASSERT_TRUE(WaitFor(
        [&] { return (dlg = FindWindowW(u"#32770", nullptr)) != 0 && IsWindowVisible(dlg); }));
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGINT), 0);
    EXPECT_EQ(client.Wait(), 0);
    EXPECT_FALSE(IsWindow(dlg));
    // A browser the client started has been spawned by now: it would be running.
    EXPECT_TRUE(DeviceProcesses("iexplore.exe").empty());
    EXPECT_FALSE(InstanceMutexHeld());
}

}  // namespace
}  // namespace startup_test
