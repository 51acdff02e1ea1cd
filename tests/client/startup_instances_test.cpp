// One client per device: what a second start does, the wake-up start, and a platform library
// that cannot be used.
#include <gtest/gtest.h>

#include "startup_support.h"
#include "support/top_window.h"

namespace startup_test {
namespace {

// A top-level window of the test that records the registered messages it is sent.
class BroadcastWatcher {
public:
    BroadcastWatcher() {
        hWnd_ = testing_support::MakeWindow(u"StartupWatcher", Proc, u"watcher", 0, 10, 10);
        Seen().clear();
    }
    ~BroadcastWatcher() {
        if (hWnd_ != 0) DestroyWindow(hWnd_);
    }
    HWND Window() const { return hWnd_; }
    // Serves the queue until the child has ended.
    int PumpUntilEnd(ChildProcess& child) {
        std::thread waiter([&] {
            status_ = child.Wait();
            done_ = true;
        });
        while (!done_) {
            testing_support::DispatchPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        waiter.join();
        testing_support::DispatchPending();
        return status_;
    }
    static std::vector<UINT>& Seen() {
        static std::vector<UINT> seen;
        return seen;
    }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m >= 0xC000) Seen().push_back(m);
        return DefWindowProcW(h, m, w, l);
    }
    HWND hWnd_ = 0;
    std::atomic<bool> done_{false};
    int status_ = -1;
};

using StartupInstancesTest = StartupTest;

DWORD ClientPid(HWND hWnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    return pid;
}

// While another instance holds the mutex, a plain start broadcasts WM_SETTINGS and a wake-up
// start WM_WAKEUP; both end without a window of their own.
TEST_F(StartupInstancesTest, SecondStartBroadcastsToTheFirstAndEnds) {
    HANDLE first = CreateMutexW(nullptr, FALSE, u"HALVORAN_MUTEX");
    ASSERT_NE(first, 0u);
    const struct {
        const char* argument;
        const char16_t* message;
    } kCases[] = {{"", u"WM_SETTINGS"}, {"WakeUpNotification", u"WM_WAKEUP"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.argument);
        BroadcastWatcher watcher;
        ASSERT_NE(watcher.Window(), 0u);
        ChildProcess second(ClientCommand(c.argument));
        EXPECT_EQ(watcher.PumpUntilEnd(second), 0);
        EXPECT_EQ(BroadcastWatcher::Seen(), std::vector<UINT>{RegisterWindowMessageW(c.message)});
        EXPECT_EQ(FindClientWindow(), 0u);
    }
    CloseHandle(first);
}

// Started by the wake-up notification with no client running, it ends at once and leaves
// nothing: no window, no mutex, no settings.
TEST_F(StartupInstancesTest, WakeUpWithNoClientEndsAtOnce) {
    SetDword(kParameters, u"Trace", kTraceAll);
    auto run = RunProcess(ClientCommand("WakeUpNotification"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(TraceText().find("Launched by Power On and no previous instance, exit!!"),
              std::string::npos);
    EXPECT_FALSE(InstanceMutexHeld());
    EXPECT_FALSE(KeyExists(u"Software\\Halvoran\\Proxy\\NetMonitor"));
    EXPECT_EQ(TraceText().find("CreateMainWindow"), std::string::npos);
}

// A wake-up start while the client runs: the client handles its notifications.
TEST_F(StartupInstancesTest, WakeUpReachesTheRunningClient) {
    SetDword(kParameters, u"Trace", kTraceAll);
    ChildProcess first(ClientCommand());
    HWND hWnd = WaitForClientIdle();
    ASSERT_NE(hWnd, 0u);
    auto second = RunProcess(ClientCommand("WakeUpNotification"));
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // The broadcast comes from another process, so nothing orders it with the test's own
    // messages: wait for the client's call. (The trace log is no witness here: both instances
    // append to it, and appends of two processes may overwrite each other.)
    const std::string expected = "CeHandleAppNotifications pid=" + std::to_string(ClientPid(hWnd)) +
                                 " path=\"\\Program Files\\Halvoran\\Halvoran PPC.exe\"";
    bool handled = false;
    for (int i = 0; i < 500 && !handled; ++i) {
        handled = ReadFile(Device() / "run/notify.log").find(expected) != std::string::npos;
        if (!handled) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(handled) << ReadFile(Device() / "run/notify.log");
    EXPECT_EQ(FindClientWindow(), hWnd) << "the first client must keep running";
    ASSERT_TRUE(PostMessageW(hWnd, WM_CLOSE, 0, 0)) << GetLastError();
    EXPECT_EQ(first.Wait(), 0);
}

// A platform library that is missing or lacks one of its functions: the box names the
// library, and the client ends before it makes a window.
TEST_F(StartupInstancesTest, UnusablePlatformLibraryEndsStartUp) {
    std::filesystem::copy_file(testing_support::LibDir() / "PlatLacking.so",
                               Fs("Program Files/Halvoran/PlatLacking.dll"));
    const struct {
        const char16_t* library;
        const char* expected;
    } kCases[] = {
        {u"Missing.dll",
         "caption=\"Missing.dll\" text=\"Error: Cannot load Platform DLL\" style=0x0"},
        {u"PlatLacking.dll",
         "caption=\"PlatLacking.dll\" text=\"Error: Platform DLL not compatible\" style=0x0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Narrow(c.library));
        SetString(u"Software\\Halvoran\\Platform", u"PlatformName", c.library);
        auto run = RunProcess(ClientCommand());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(UiLog().find(c.expected), std::string::npos) << UiLog();
        EXPECT_FALSE(InstanceMutexHeld());
        EXPECT_FALSE(KeyExists(u"Software\\Halvoran\\Proxy\\NetMonitor"));
    }
}

}  // namespace
}  // namespace startup_test
