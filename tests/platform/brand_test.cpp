// The Pocket PC brand thread inside a program of its own: what it does when the browser's menu
// bar is missing or its window cannot be made, and a tap while the library stops.
//
// This program takes the place of three host functions for the libraries it loads
// (CreateWindowExW, CreateToolhelp32Snapshot and GetPixel, exported by its link options): each
// notes when the brand thread calls it and hands the call on; CreateWindowExW can be told to
// refuse the next brand windows, and GetPixel the next reads made off the test's own thread.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PlatformDll.h"
#include "host/win32.h"
#include "support/platform_fixture.h"
#include "support/process.h"
#include "support/top_window.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_refuseBrandWindows{0};
std::atomic<int> g_refusePixelReads{0};
std::thread::id g_testThread;
std::mutex g_callsLock;
std::vector<Clock::time_point> g_brandWindowCalls;  // guarded by g_callsLock
std::vector<Clock::time_point> g_snapshotCalls;     // guarded by g_callsLock

size_t Count(const std::vector<Clock::time_point>& calls) {
    std::lock_guard<std::mutex> guard(g_callsLock);
    return calls.size();
}

}  // namespace

extern "C" HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                                int x, int y, int width, int height, HWND parent, HMENU menu,
                                HINSTANCE instance, LPVOID param) {
    static auto real =
        reinterpret_cast<decltype(&CreateWindowExW)>(dlsym(RTLD_NEXT, "CreateWindowExW"));
    if (reinterpret_cast<uintptr_t>(className) > 0xFFFF &&
        std::u16string_view(className) == u"brandWindow") {
        {
            std::lock_guard<std::mutex> guard(g_callsLock);
            g_brandWindowCalls.push_back(Clock::now());
        }
        if (g_refuseBrandWindows.fetch_sub(1) > 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
    }
    return real(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance,
                param);
}

extern "C" HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD pid) {
    static auto real = reinterpret_cast<decltype(&CreateToolhelp32Snapshot)>(
        dlsym(RTLD_NEXT, "CreateToolhelp32Snapshot"));
    {
        std::lock_guard<std::mutex> guard(g_callsLock);
        g_snapshotCalls.push_back(Clock::now());
    }
    return real(flags, pid);
}

// A read refused here is what a window not yet drawn gives.
extern "C" COLORREF GetPixel(HDC dc, int x, int y) {
    static auto real = reinterpret_cast<decltype(&GetPixel)>(dlsym(RTLD_NEXT, "GetPixel"));
    if (std::this_thread::get_id() != g_testThread && g_refusePixelReads.fetch_sub(1) > 0)
        return CLR_INVALID;
    return real(dc, x, y);
}

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;

// A brand thread that waits before it looks again sleeps 500 ms; a little less is allowed for
// the clock's granularity.
constexpr auto kPause = std::chrono::milliseconds(480);

using platform_tests::WaitServing;

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class BrandTest : public platform_tests::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        g_refuseBrandWindows = 0;
        g_refusePixelReads = 0;
        g_testThread = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> guard(g_callsLock);
            g_brandWindowCalls.clear();
            g_snapshotCalls.clear();
        }
        main_ = testing_support::MakeWindow(u"BrandTestMain", MainProc, u"brand test", WS_POPUP, 1,
                                            1, 0, GetModuleHandleW(nullptr));
        ASSERT_NE(main_, 0u);
        ASSERT_EQ(dll_.LoadPlatform(), 0);
        dll_.Plat_Init(GetModuleHandleW(nullptr), 0, 0, nullptr, main_);
    }
    void TearDown() override {
        if (started_) dll_.Plat_StopBrand();
        if (browser_) {
            if (HWND frame = FindWindowW(nullptr, u"Internet Explorer"))
                PostMessageW(frame, WM_CLOSE, 0, 0);
            browser_->Wait();
        }
        if (main_ != 0) DestroyWindow(main_);
        UnregisterClassW(u"BrandTestMain", GetModuleHandleW(nullptr));
        PlatformTest::TearDown();
    }

    void StartBrand() {
        ASSERT_EQ(dll_.Plat_StartBrand(&notify_), 1);
        started_ = true;
        EXPECT_GE(notify_, 0xC000u);
    }
    // Installs `program` as the device's browser and starts it; waits until it is in front.
    void StartBrowser(const std::string& program) {
        std::filesystem::create_directories(Fs("Windows"));
        std::filesystem::copy_file(BinDir() / program, Fs("Windows/iexplore.exe"),
                                   std::filesystem::copy_options::overwrite_existing);
        browser_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            (BinDir() / "hostctl").string(), "run", "\\windows\\iexplore.exe"});
        ASSERT_TRUE(WaitServing([] {
            HWND frame = FindWindowW(nullptr, u"Internet Explorer");
            return frame != 0 && GetForegroundWindow() == frame;
        }));
    }
    static HWND BrandWindow() {
        HWND worker = FindWindowW(u"menu_worker", nullptr);
        HWND toolbar = worker != 0 ? GetWindow(worker, GW_CHILD) : 0;
        return toolbar != 0 ? GetWindow(toolbar, GW_CHILD) : 0;
    }
    // Every call after the first came at least a pause after the one before.
    static void ExpectPausesBetween(const std::vector<Clock::time_point>& calls) {
        std::lock_guard<std::mutex> guard(g_callsLock);
        for (size_t i = 1; i < calls.size(); ++i)
            EXPECT_GE(calls[i] - calls[i - 1], kPause) << "call " << i;
    }

    CPlatformDll dll_;
    HWND main_ = 0;
    UINT notify_ = 0;
    bool started_ = false;
    std::unique_ptr<ChildProcess> browser_;
};

TEST_F(BrandTest, RefusedWindowIsMadeAgainAfterAPauseAndStopLeavesNoClass) {
    g_refuseBrandWindows = 2;
    ASSERT_NO_FATAL_FAILURE(StartBrand());
    ASSERT_NO_FATAL_FAILURE(StartBrowser("hostbrowse"));
    HWND brand = 0;
    ASSERT_TRUE(WaitServing([&] { return (brand = BrandWindow()) != 0; }));
    EXPECT_EQ(Count(g_brandWindowCalls), 3u);
    ExpectPausesBetween(g_brandWindowCalls);
    // The window is on the display a moment before the library has noted it.
    EXPECT_TRUE(WaitServing([&] { return dll_.Plat_UpdateBrand(0x0007) == 1; }));

    EXPECT_EQ(dll_.Plat_StopBrand(), 1);
    started_ = false;
    EXPECT_FALSE(IsWindow(brand));
    EXPECT_EQ(dll_.Plat_UpdateBrand(0x0007), 0);
    SetLastError(0);
    EXPECT_FALSE(UnregisterClassW(u"brandWindow", GetModuleHandleW(nullptr)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(BrandTest, MissingMenuBarIsLookedForAgainAfterAPause) {
    ASSERT_NO_FATAL_FAILURE(StartBrand());
    ASSERT_NO_FATAL_FAILURE(StartBrowser("bare_browser"));
    const size_t before = Count(g_snapshotCalls);
    ASSERT_TRUE(WaitServing([&] { return Count(g_snapshotCalls) >= before + 3; }));
    ExpectPausesBetween(g_snapshotCalls);
    EXPECT_EQ(Count(g_brandWindowCalls), 0u);
}

TEST_F(BrandTest, TapWhileTheLibraryStopsIsPostedToTheClient) {
    ASSERT_NO_FATAL_FAILURE(StartBrand());
    ASSERT_NO_FATAL_FAILURE(StartBrowser("hostbrowse"));
    HWND brand = 0;
    ASSERT_TRUE(WaitServing([&] { return (brand = BrandWindow()) != 0; }));
    ASSERT_TRUE(WaitServing([&] { return dll_.Plat_UpdateBrand(0x0007) == 1; }));

    // The tap reaches the brand thread while this thread, which owns the client's window, waits
    // for the brand thread to end and serves nothing.
    ASSERT_TRUE(PostMessageW(brand, WM_LBUTTONDOWN, 0x0001 /* left button */, 0));
    auto stopped = std::async(std::launch::async, [&] { return dll_.Plat_StopBrand(); });
    const bool ended = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the brand thread waits for the client's window";
    MSG msg = {};
    if (!ended) {
        // Serve the sent notice, so that the stop can finish.
        while (stopped.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE);
    }
    EXPECT_EQ(stopped.get(), 1);
    started_ = false;
    ASSERT_TRUE(PeekMessageW(&msg, main_, notify_, notify_, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);
}

// The image for each connection state, drawn at its own 16 x 16 size with black showing the
// toolbar through.
TEST_F(BrandTest, ImageFollowsTheConnectionState) {
    if (HBITMAP probe = LoadBitmapW(dll_.Module(), MAKEINTRESOURCEW(124))) {
        DeleteObject(probe);
    } else {
        GTEST_SKIP() << "this build of the library has no brand images";
    }
    // The first reads of the toolbar's colour fail, as they do while a browser that has just
    // come to the front has not drawn its menu bar: the window waits for a colour it can read
    // rather than keeping one that is not the toolbar's.
    g_refusePixelReads = 2;
    ASSERT_NO_FATAL_FAILURE(StartBrand());
    ASSERT_NO_FATAL_FAILURE(StartBrowser("hostbrowse"));
    HWND brand = 0;
    ASSERT_TRUE(WaitServing([&] { return (brand = BrandWindow()) != 0; }));
    EXPECT_LE(g_refusePixelReads.load(), 0);
    EXPECT_EQ(Count(g_brandWindowCalls), 1u);
    // The toolbar's colour, read from the browser's process: drawn, since the library read it.
    HWND toolbar = GetParent(brand);
    HDC barDc = GetDC(toolbar);
    const COLORREF bar = GetPixel(barDc, 0, 0);
    ReleaseDC(toolbar, barDc);
    ASSERT_NE(bar, CLR_INVALID);

    const struct {
        DWORD state;
        UINT image;
    } kCases[] = {
        {0x0000, 124}, {0x0001, 124}, {0x0002, 124}, {0x0003, 124},  {0x0007, 123},  {0x000B, 122},
        {0x0083, 123}, {0x000F, 123}, {0x8003, 124}, {0x30000, 124}, {0x30007, 123},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.state);
        // The window is on the display a moment before the library has noted it.
        ASSERT_TRUE(WaitServing([&] { return dll_.Plat_UpdateBrand(c.state) == 1; }));
        HBITMAP bitmap = LoadBitmapW(dll_.Module(), MAKEINTRESOURCEW(c.image));
        ASSERT_NE(bitmap, 0u);
        HDC memory = CreateCompatibleDC(0);
        SelectObject(memory, bitmap);
        HDC dc = GetDC(brand);
        auto matches = [&] {
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    COLORREF want = GetPixel(memory, x, y);
                    if (want == RGB(0, 0, 0)) want = bar;
                    if (GetPixel(dc, x, y) != want) return false;
                }
            return true;
        };
        EXPECT_TRUE(WaitServing(matches, 5000));
        ReleaseDC(brand, dc);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
}

}  // namespace
