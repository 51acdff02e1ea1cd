// The data log page and the About page of the installed applet, worked from the display: the
// data log button tells the running client and opens one data log window, which keeps the place
// the window manager moves it to; the About page shows the ID key's branding, its logo and a
// link that hands its address to the URL program, with the pointing hand over it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sheet_display_fixture.h"
#include "support/imagemagick.h"
#include "support/shown_cursor.h"
#include "url_recorder.h"

namespace {

using namespace panel_display;

constexpr char16_t kIdKeyW[] = u"SOFTWARE\\Halvoran\\Client\\ID";
constexpr char kAppLogKey[] = "SOFTWARE\\Halvoran\\Client\\AppLog";
constexpr char kLogoSource[] = HOST_TEST_SOURCE_DIR "/../desktop/panel/lang/logo.bmp";

// With the engineering options: dial-up, server, About, diagnostics, status, proxy,
// configuration, security, trace, data log, network log.
constexpr int kAboutTab = 2;
constexpr int kDataLogTab = 9;

// A number of HKEY_LOCAL_MACHINE `key`, -1 when absent.
long Number(const char* key, const char* name) {
    DWORD value = 0, size = sizeof value, type = 0;
    HKEY h = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return -1;
    LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long>(value) : -1;
}

// The top-level windows titled `title`, in every process.
std::vector<HWND> TopLevel(const char* title) {
    struct Search {
        const char* title;
        std::vector<HWND> found;
    } search{title, {}};
    EnumWindows(
        [](HWND h, LPARAM param) {
            auto* s = reinterpret_cast<Search*>(param);
            char text[64] = {};
            GetWindowTextA(h, text, sizeof text);
            if (std::strcmp(text, s->title) == 0) s->found.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What the display shows of `window` (frame included), row by row.
std::vector<COLORREF> OnDisplay(HWND window, int& width, int& height) {
    std::vector<COLORREF> pixels(1 << 20);
    if (!host::WindowPixelsOnDisplay(window, pixels.data(), static_cast<int>(pixels.size()), &width,
                                     &height))
        return {};
    pixels.resize(std::min(pixels.size(), static_cast<size_t>(width) * height));
    return pixels;
}

bool Shows(HWND window, COLORREF colour) {
    int width = 0, height = 0;
    for (COLORREF c : OnDisplay(window, width, height))
        if (c == colour) return true;
    return false;
}

// The X window a window manager moves: the frame the host drew around `window`, or itself.
std::string Outer(HWND window) {
    auto frame = RunProcess({"xprop", "-id", Num(window), "_HOST_FRAME"});
    const size_t mark = frame.out.find('#');
    return mark == std::string::npos ? Num(window)
                                     : Num(std::stol(frame.out.substr(mark + 1), nullptr, 0));
}

class SheetOnTheDisplayLogAboutTest : public SheetOnTheDisplayTest {
protected:
    void SetUp() override {
        SheetOnTheDisplayTest::SetUp();
        if (IsSkipped()) return;
        reg::SetDword(kClientKeyW, u"EngineeringOptionsActive", 0x80, HKEY_LOCAL_MACHINE);
    }
    void TearDown() override {
        for (HWND window : TopLevel("[4641]")) PostMessageA(window, WM_CLOSE, 0, 0);
        SheetOnTheDisplayTest::TearDown();
    }
    // Opens the sheet on its About page, with the product named "Acme Net"; the page, or 0.
    HWND OpenAbout(HWND& sheet) {
        sheet = Open();
        if (sheet == 0) return 0;
        HWND title = Tab(sheet, kAboutTab, "Static", "Acme Net [4789]");
        return title != 0 ? GetParent(title) : 0;
    }
    // Clicks box `id` of `page` and waits until it shows ticked.
    static void Tick(HWND page, int id) {
        ClickControl(page, id);
        EXPECT_TRUE(WaitFor([&] {
            return (" " + Shown(page, id, "state") + " ").find(" checked ") != std::string::npos;
        })) << Describe(page, id);
    }
};

TEST_F(SheetOnTheDisplayLogAboutTest, DataLogButtonTellsTheClientAndTheWindowKeepsItsPlace) {
    StartClient({"bare", "mainwindow"}, "mainwindow");
    HWND sheet = Open();
    ASSERT_NE(sheet, 0u);
    HWND button = Tab(sheet, kDataLogTab, "Button", "[4647]");
    ASSERT_NE(button, 0u);
    HWND page = GetParent(button);
    Tick(page, 1203);
    Tick(page, 1204);
    ClickControl(page, 1205);

    HWND window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindowA(nullptr, "[4641]")) != 0; }));
    // The client heard of the change with the switches already stored, then of the button.
    const std::string heard =
        "message 5043 2 0\nlogswitches 1 1 1 - - -\n"
        "message 5043 0 0\nlogswitches 1 1 1 - - -\n";
    // Each look takes the lines heard since the last, so the looks add up.
    std::string heardSoFar;
    EXPECT_TRUE(WaitFor([&] { return (heardSoFar += ClientHeard()) == heard; })) << heardSoFar;
    EXPECT_EQ(SendMessageA(window, 5031, 0, 0), 1);
    EXPECT_EQ(TopLevel("[4641]").size(), 1u);

    // Moved by the window manager, it stores its new place.
    ASSERT_EQ(RunProcess({"xdotool", "windowmove", "--sync", Outer(window), "100", "120"}).exitCode,
              0);
    EXPECT_TRUE(WaitFor([&] {
        return Number(kAppLogKey, "WindowLeft") == 100 && Number(kAppLogKey, "WindowTop") == 120;
    })) << Number(kAppLogKey, "WindowLeft")
        << "," << Number(kAppLogKey, "WindowTop");

    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(Closed(), 0) << Errors();
}

TEST_F(SheetOnTheDisplayLogAboutTest, AboutShowsTheBrandingAndTheLinkOpensItsAddress) {
    const fs::path recorder = Fs("C/Recorder");
    panel_testing::InstallUrlRecorder(recorder);
    reg::SetDword(kIdKeyW, u"CoBrand", 0, HKEY_LOCAL_MACHINE);
    reg::SetString(kIdKeyW, u"ProductName", u"Acme Net", HKEY_LOCAL_MACHINE);
    reg::SetString(kIdKeyW, u"CompanyURL", u"http://example.com/", HKEY_LOCAL_MACHINE);
    reg::SetString(kIdKeyW, u"LogoPath", u"C:\\Logos\\missing.bmp", HKEY_LOCAL_MACHINE);
    HWND sheet = 0;
    HWND page = OpenAbout(sheet);
    ASSERT_NE(page, 0u);
    for (int id : {1362, 1243, 1241})
        EXPECT_EQ(Shown(page, id, "state").find("visible"), std::string::npos)
            << id << ": " << Describe(page, id);

    // No logo file: bitmap 173 at (20, 10) of the page, as ImageMagick reads its source.
    testing_support::Picture logo;
    ASSERT_TRUE(testing_support::ReadWithImageMagick(kLogoSource, logo));
    RECT frame{};
    ASSERT_TRUE(GetWindowRect(page, &frame));
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(page, &origin));
    const int dx = origin.x - frame.left + 20, dy = origin.y - frame.top + 10;
    int mismatches = -1;
    EXPECT_TRUE(WaitFor([&] {
        int width = 0, height = 0;
        const std::vector<COLORREF> shown = OnDisplay(page, width, height);
        if (width < dx + logo.width || height < dy + logo.height) return false;
        mismatches = 0;
        for (int y = 0; y < logo.height; ++y)
            for (int x = 0; x < logo.width; ++x)
                mismatches += shown[static_cast<size_t>(dy + y) * width + dx + x] != logo.At(x, y);
        return mismatches == 0;
    })) << mismatches
        << " pixels differ";

    // Each click hands the address to the URL program; once opened, the link is purple.
    const std::string address = Shown(page, 1238, "text");
    EXPECT_EQ(address, "http://example.com/");
    HWND link = 0;
    std::vector<Child> controls;
    Descendants(page, controls);
    for (const Child& c : controls)
        if (c.title == address) link = c.hwnd;
    ASSERT_NE(link, 0u) << Describe(page, 1238);
    EXPECT_TRUE(WaitFor([&] { return Shows(link, RGB(0, 0, 255)); }));
    EXPECT_FALSE(Shows(link, RGB(128, 0, 128)));
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        fs::remove(recorder / "record.exe.args");
        ClickControl(page, 1238, click * 6);  // a second click, not a double click
        EXPECT_TRUE(WaitFor([&] {
            return panel_testing::RecordedUrl(recorder) == "http://example.com/";
        })) << panel_testing::RecordedUrl(recorder);
        EXPECT_TRUE(
            WaitFor([&] { return Shows(link, RGB(128, 0, 128)) && !Shows(link, RGB(0, 0, 255)); }));
    }
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(Closed(), 0) << Errors();
}

// Over the link the display shows the hand the link borrows from the device's help program,
// cursor 106 of "C:\Windows\winhlp32.exe" (the display names a module's cursor after its
// resource); over the page around it, the arrow.
TEST_F(SheetOnTheDisplayLogAboutTest, TheLinkShowsTheHelpProgramsHand) {
    reg::SetString(kIdKeyW, u"ProductName", u"Acme Net", HKEY_LOCAL_MACHINE);
    HWND sheet = 0;
    HWND page = OpenAbout(sheet);
    ASSERT_NE(page, 0u);
    RECT link{};
    ASSERT_EQ(std::sscanf(Shown(page, 1238, "rect").c_str(), "%d %d %d %d", &link.left, &link.top,
                          &link.right, &link.bottom),
              4)
        << Describe(page, 1238);
    struct Row {
        POINT at;  // in the page
        const char* shown;
    } rows[] = {
        {{30, 20}, "left_ptr"},  // the logo, which the page draws
        {{(link.left + link.right) / 2, (link.top + link.bottom) / 2}, "host-cursor-106"},
        {{34, 24}, "left_ptr"},  // off the link again
    };
    for (const Row& row : rows) {
        POINT at = row.at;
        ASSERT_TRUE(ClientToScreen(page, &at));
        ASSERT_EQ(RunProcess({"xdotool", "mousemove", Num(at.x), Num(at.y)}).exitCode, 0);
        std::string shown;
        EXPECT_TRUE(WaitFor([&] {
            return (shown = testing_support::ShownCursorName()) == row.shown;
        })) << "at "
            << row.at.x << ", " << row.at.y << ": " << shown;
    }
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(Closed(), 0) << Errors();
}

}  // namespace
