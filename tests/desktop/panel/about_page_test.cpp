// The About page: the branding of the ID key (co-brand switch, product and company names, web
// address, logo file), the logo painted at (20, 10) with bitmap 173 as its fallback, and the
// links, which open their address with the shell and turn purple once opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AboutPage.h"
#include "sheet_fixture.h"
#include "support/imagemagick.h"
#include "support/process.h"
#include "support/wait.h"
#include "url_recorder.h"

namespace {

using namespace panel_testing;
using testing_support::Picture;

constexpr char16_t kIdKey[] = u"SOFTWARE\\Halvoran\\Client\\ID";
constexpr char kLogoSource[] = HOST_TEST_SOURCE_DIR "/../desktop/panel/lang/logo.bmp";

class AboutPageTest : public PanelTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        PanelTest::SetUp();
    }
    static void SetId(const char16_t* name, const char16_t* text) {
        reg::SetString(kIdKey, name, text, HKEY_LOCAL_MACHINE);
    }
    void InstallRecorder() { InstallUrlRecorder(Fs("C/Recorder")); }
    std::string Recorded() const { return RecordedUrl(Fs("C/Recorder")); }
};

// What the page shows: its controls' texts and which of them are visible, its height, and the
// title's weight.
struct AboutShown {
    std::map<int, std::string> texts;
    std::map<int, bool> visible;
    int height = 0;
    int frameBottom = 0;
    LONG titleWeight = 0;
};

TEST_F(AboutPageTest, BrandingOfTheIdKey) {
    struct Row {
        const char* name;
        int coBrand;  // -1: absent
        const char16_t* product;
        const char16_t* company;
        const char16_t* url;
        const char* title;
        const char* companyShown;
        const char* link;
    } rows[] = {
        {"defaults", -1, nullptr, nullptr, nullptr, "Halvoran for Windows", HVPANEL_COMPANY_NAME,
         "http://www.halvoran.example/"},
        {"partner", 1, u"Acme Net", u"Acme Wireless", u"http://example.com/", "Acme Net [4789]",
         "Acme Wireless", "http://example.com/"},
        {"own brand", 0, u"Acme Net", nullptr, nullptr, "Acme Net [4789]", HVPANEL_COMPANY_NAME,
         "http://www.halvoran.example/"},
    };
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reg::DeleteKey(kIdKey, HKEY_LOCAL_MACHINE);
        if (row.coBrand >= 0)
            reg::SetDword(kIdKey, u"CoBrand", static_cast<DWORD>(row.coBrand), HKEY_LOCAL_MACHINE);
        if (row.product) SetId(u"ProductName", row.product);
        if (row.company) SetId(u"CompanyName", row.company);
        if (row.url) SetId(u"CompanyURL", row.url);
        AboutShown shown;
        Run([&](CDrivenSheet& sheet) {
            HWND page = sheet.Show(sheet.m_aboutPage);
            for (int id : {1236, 1026, 1237, 1238, 1239, 1241, 1362})
                shown.texts[id] = Text(page, id);
            for (int id : {1362, 1243, 1241, 1238})
                shown.visible[id] = IsWindowVisible(GetDlgItem(page, id)) != 0;
            RECT client, frame;
            GetClientRect(page, &client);
            shown.height = client.bottom;
            GetWindowRect(GetDlgItem(page, 1243), &frame);
            POINT bottom{frame.left, frame.bottom};
            ScreenToClient(page, &bottom);
            shown.frameBottom = bottom.y;
            LOGFONTA font{};
            GetObjectA(static_cast<HFONT>(SendDlgItemMessageA(page, 1236, WM_GETFONT, 0, 0)),
                       sizeof font, &font);
            shown.titleWeight = font.lfWeight;
            sheet.Cancel();
        });
        EXPECT_EQ(shown.texts[1236], row.title);
        EXPECT_EQ(shown.titleWeight, FW_BOLD);
        EXPECT_EQ(shown.texts[1026], "[4400]" HV_PANEL_VERSION);
        EXPECT_EQ(shown.texts[1237], row.companyShown);
        EXPECT_EQ(shown.texts[1238], row.link);
        EXPECT_EQ(shown.texts[1362], "[4783]");
        EXPECT_EQ(shown.texts[1241], "[4784]");
        EXPECT_NE(shown.texts[1239].find(HVPANEL_COMPANY_NAME), std::string::npos);
        const bool partner = row.coBrand != 0;
        for (int id : {1362, 1243, 1241}) EXPECT_EQ(shown.visible[id], partner) << id;
        EXPECT_TRUE(shown.visible[1238]);
        if (partner) {
            EXPECT_GT(shown.height, shown.frameBottom + 15);
        } else {
            EXPECT_EQ(shown.height, shown.frameBottom + 15);
        }
    }
}

// The logo at (20, 10) as ImageMagick reads the same picture: the file LogoPath names, or bitmap
// 173 when it names none that loads.
TEST_F(AboutPageTest, LogoFromTheFileOrBitmap173) {
    fs::create_directories(Fs("C/Logos"));
    const std::string source = (Fs("C/Logos") / "source.png").string();
    // A picture with colours in each corner, so that a row order or palette mistake shows.
    ASSERT_EQ(
        testing_support::RunProcess({"convert", "-size", "40x30", "xc:white", "-fill",
                                     "rgb(200,30,30)", "-draw", "rectangle 0,0 19,14", "-fill",
                                     "rgb(20,70,170)", "-draw", "rectangle 20,15 39,29", source})
            .exitCode,
        0);
    struct Row {
        const char* name;
        std::vector<std::string> convert;  // options for making C:\Logos\logo.bmp; none: no file
        bool fallback;
    } rows[] = {
        {"8-bit palette", {"-type", "Palette", "BMP3:"}, false},
        {"24-bit", {"-type", "TrueColor", "BMP3:"}, false},
        {"top-down", {"-type", "TrueColor", "-flip", "BMP3:"}, false},
        {"missing", {}, true},
        {"truncated", {"-type", "TrueColor", "BMP3:"}, true},
    };
    Start();
    SetId(u"LogoPath", u"C:\\Logos\\logo.bmp");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path logo = Fs("C/Logos/logo.bmp");
        fs::remove(logo);
        Picture expected;
        if (!row.convert.empty()) {
            std::vector<std::string> argv{"convert", source};
            argv.insert(argv.end(), row.convert.begin(), row.convert.end() - 1);
            argv.push_back(row.convert.back() + logo.string());
            ASSERT_EQ(testing_support::RunProcess(argv).exitCode, 0);
            ASSERT_TRUE(testing_support::ReadWithImageMagick(logo, expected));
        }
        if (std::string(row.name) == "truncated") fs::resize_file(logo, fs::file_size(logo) / 2);
        if (row.fallback) {
            ASSERT_TRUE(testing_support::ReadWithImageMagick(kLogoSource, expected));
        }
        // A top-down file shows as its picture, which ImageMagick read the right way up.
        int mismatches = 0;
        Run([&](CDrivenSheet& sheet) {
            HWND page = sheet.Show(sheet.m_aboutPage);
            UpdateWindow(page);
            HDC dc = GetDC(page);
            for (int y = 0; y < expected.height; ++y)
                for (int x = 0; x < expected.width; ++x)
                    mismatches += GetPixel(dc, 20 + x, 10 + y) != expected.At(x, y);
            ReleaseDC(page, dc);
            sheet.Cancel();
        });
        EXPECT_EQ(mismatches, 0);
    }
}

// A pixel of the link's colour in the control (its underline is drawn in it).
int PixelsOf(HWND control, COLORREF colour) {
    HDC dc = GetDC(control);
    RECT r;
    GetClientRect(control, &r);
    int n = 0;
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) n += GetPixel(dc, x, y) == colour;
    ReleaseDC(control, dc);
    return n;
}

void ClickLink(HWND control) {
    SendMessageA(control, WM_LBUTTONDOWN, 1, MAKELPARAM(2, 2));
    SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    UpdateWindow(control);
}

// Each click hands the address to the URL program; once opened the link is purple. Without a
// program for it the panel beeps and the link stays blue.
TEST_F(AboutPageTest, LinksOpenTheirAddressAndTurnPurple) {
    InstallRecorder();
    SetId(u"CompanyURL", u"http://example.com/");
    Start();
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_aboutPage);
        HWND link = GetDlgItem(page, 1238);
        UpdateWindow(link);
        EXPECT_GT(PixelsOf(link, RGB(0, 0, 255)), 0);
        EXPECT_EQ(PixelsOf(link, RGB(128, 0, 128)), 0);
        for (int click = 0; click < 2; ++click) {
            fs::remove(Fs("C/Recorder/record.exe.args"));
            ClickLink(link);
            EXPECT_TRUE(testing_support::WaitFor([&] {
                return Recorded() == "http://example.com/";
            })) << "click "
                << click << ": " << Recorded();
            EXPECT_GT(PixelsOf(link, RGB(128, 0, 128)), 0);
            EXPECT_EQ(PixelsOf(link, RGB(0, 0, 255)), 0);
        }
        // An empty address takes the link's text.
        fs::remove(Fs("C/Recorder/record.exe.args"));
        sheet.m_aboutPage.m_companyLink.m_link.Empty();
        SetWindowTextA(link, "http://example.org/typed");
        ClickLink(link);
        EXPECT_TRUE(testing_support::WaitFor([&] {
            return Recorded() == "http://example.org/typed";
        })) << Recorded();

        // The second link's address has no program: a beep, and it stays blue.
        HWND second = GetDlgItem(page, 1241);
        ClickLink(second);
        EXPECT_EQ(sheet.m_aboutPage.m_secondLink.m_colour, LINK_COLOUR);
        EXPECT_EQ(PixelsOf(second, RGB(128, 0, 128)), 0);
        sheet.Cancel();
    });
    EXPECT_NE(UiLog().find("MessageBeep"), std::string::npos) << UiLog();
    EXPECT_NE(UiLog().find("file=\"[4784]\""), std::string::npos) << UiLog();
}

}  // namespace
