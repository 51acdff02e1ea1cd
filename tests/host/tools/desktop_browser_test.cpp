// The desktop's browser (hostbrowse installed as Internet Explorer) as a person meets it when a
// program opens a page in it: a window among the others, with a caption and a close box, that
// leaves room for the program that opened it, and ends when its close box is clicked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/device_fixture.h"
#include "support/frame_parts.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;

class DesktopBrowserTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        DeviceTest::SetUp();
        auto init = RunProcess(
            {(BinDir() / "hostctl").string(), "init", "--profile", "desktop", Device().string()});
        ASSERT_EQ(init.exitCode, 0) << init.err;
    }
};

// The browser's frame: the top-level window whose title ends in the browser's name.
HWND BrowserFrame() {
    HWND found = 0;
    EnumWindows(
        [](HWND h, LPARAM param) {
            char text[256] = {};
            GetWindowTextA(h, text, sizeof text);
            const std::string title = text;
            const std::string name = "Microsoft Internet Explorer";
            if (title.size() >= name.size() &&
                title.compare(title.size() - name.size(), name.size(), name) == 0) {
                *reinterpret_cast<HWND*>(param) = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST_F(DesktopBrowserTest, OpensFramedBesideOthersAndItsCloseBoxEndsItFromTheDisplay) {
    ChildProcess browser({(BinDir() / "hostctl").string(), "run",
                          "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE",
                          "http://127.0.0.1:9/"});
    HWND frame = 0;
    ASSERT_TRUE(WaitFor([&] { return (frame = BrowserFrame()) != 0 && IsWindowVisible(frame); }));
    // Not the whole screen: the program that opened it stays in reach.
    RECT r{};
    ASSERT_TRUE(GetWindowRect(frame, &r));
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_TRUE(r.left > 0 || r.top > 0 || r.right < screenWidth || r.bottom < screenHeight)
        << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    EXPECT_LT(static_cast<long>(r.right - r.left) * (r.bottom - r.top),
              static_cast<long>(screenWidth) * screenHeight);

    // The close box, found as the frame names its parts along the caption, clicked.
    const int y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    int closeX = -1, captionX = -1;
    for (const auto& part : testing_support::FramePartsAlong(frame, y)) {
        if (part.hit == HTCLOSE) closeX = part.x;
        if (part.hit == HTCAPTION && captionX < 0) captionX = part.x;
    }
    ASSERT_GT(captionX, 0) << "no caption";
    ASSERT_GT(closeX, captionX) << "no close box";
    ASSERT_EQ(RunProcess(
                  {"xdotool", "mousemove", std::to_string(closeX), std::to_string(y), "click", "1"})
                  .exitCode,
              0);
    EXPECT_TRUE(WaitFor([&] { return browser.Ended(); }));
    EXPECT_EQ(browser.Wait(), 0);
}

}  // namespace
