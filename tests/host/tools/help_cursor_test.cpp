// The help program's stand-in that `hostctl init --profile desktop` puts in the Windows folder:
// links load it by its path, as the programs of the platform's day did, for its cursor 106,
// the pointing hand. A handheld device has none.
#include <string>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/top_window.h"

namespace {

class HelpCursorTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        DeviceTest::SetUp();
    }
    void Init(const char* profile) {
        auto init = testing_support::RunProcess({(testing_support::BinDir() / "hostctl").string(),
                                                 "init", "--profile", profile, Device().string()});
        ASSERT_EQ(init.exitCode, 0) << init.err;
    }
    // The Windows folder's help program, loaded as a link loads it.
    static HMODULE LoadHelpProgram() {
        char folder[MAX_PATH] = {};
        if (GetWindowsDirectoryA(folder, sizeof folder) == 0) return 0;
        return LoadLibraryA((std::string(folder) + "\\winhlp32.exe").c_str());
    }
};

TEST_F(HelpCursorTest, ADesktopDeviceLendsLinksTheHandOfItsHelpProgram) {
    Init("pocketpc");
    SetLastError(0);
    EXPECT_EQ(LoadHelpProgram(), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    // The same device made a desktop.
    Init("desktop");
    HMODULE module = LoadHelpProgram();
    ASSERT_NE(module, 0u) << GetLastError();
    HCURSOR loaded = LoadCursorA(module, MAKEINTRESOURCEA(106));
    ASSERT_NE(loaded, 0u) << GetLastError();
    HCURSOR hand = CopyCursor(loaded);
    ASSERT_NE(hand, 0u);
    EXPECT_TRUE(FreeLibrary(module));

    // Its picture, drawn at (4, 4) over teal: the finger's black tip, white inside, the
    // background around it.
    HWND hwnd =
        testing_support::MakeWindow(u"HelpCursorCanvas", DefWindowProcW, u"", WS_POPUP, 40, 40);
    ASSERT_NE(hwnd, 0u);
    HDC dc = GetDC(hwnd);
    const COLORREF teal = RGB(0, 128, 128);
    HBRUSH brush = CreateSolidBrush(teal);
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, brush);
    EXPECT_TRUE(DrawIcon(dc, 4, 4, hand));
    struct Pixel {
        int x, y;
        COLORREF colour;
    } pixels[] = {
        {5, 0, RGB(0, 0, 0)},          // the fingertip, the hot spot
        {5, 2, RGB(255, 255, 255)},    // inside the finger
        {10, 14, RGB(255, 255, 255)},  // the palm
        {16, 14, RGB(0, 0, 0)},        // its edge
        {0, 0, teal},                  // beside the finger
        {20, 5, teal},                 // right of the fingers
        {31, 31, teal},                // below the hand
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(GetPixel(dc, 4 + p.x, 4 + p.y), p.colour) << p.x << ", " << p.y;
    ReleaseDC(hwnd, dc);
    DeleteObject(brush);
    DestroyWindow(hwnd);
    EXPECT_TRUE(DestroyCursor(hand));
}

}  // namespace
