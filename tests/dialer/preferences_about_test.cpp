// The Preferences dialog (driven by messages, read back from its controls, the registry, the
// log files and the device's ui.log), the About box (its picture as the display shows it) and
// the DIB picture behind it (bitmap files that ImageMagick writes, and damaged ones).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialer/app/DialerApp.h"
#include "dialer/app/StatusDialog.h"
#include "dialer/app/dialogs/AboutDialog.h"
#include "dialer/app/dialogs/DibImage.h"
#include "dialer/app/dialogs/PreferencesDialog.h"
#include "dialer/core/Resources.h"
#include "host/clock.h"
#include "host/text.h"
#include "scripted_engine.h"
#include "support/device_fixture.h"
#include "support/imagemagick.h"
#include "support/process.h"
#include "support/registry.h"
#include "support/top_window.h"
#include "support/wait.h"

namespace {

// Checks the dialer's DIB pictures, its Preferences dialog and its About box against sources
// outside the code under test. Bitmaps come from ImageMagick or are built byte by byte, are loaded
// and drawn into a Canvas, and are compared there pixel by pixel. The dialog tests first store
// known settings, then open the application's settings and logs, send messages to the controls and
// read back the registry, the stores and the log of prompts. The last test runs Preferences as a
// modal dialog, with a helper window acting as its user.
constexpr char kRoot[] = "Software\\Corvex\\Corvex Dialer\\3.00.000";

void StoreSetting(HKEY hive, const char* name, DWORD value) {
    testing_support::registry::SetDword(host::Utf8ToWide(kRoot), host::Utf8ToWide(name).c_str(),
                                        value, hive);
}

// The setting as stored, or -1 when it is not a DWORD.
long long StoredSetting(HKEY hive, const char* name) {
    // The result is wider than a DWORD so that -1 stays apart from every stored value: 0xFFFFFFFF
    // comes back as 4294967295.
    auto value = testing_support::registry::Read(host::Utf8ToWide(kRoot),
                                                 host::Utf8ToWide(name).c_str(), hive);
    if (value.rc != ERROR_SUCCESS || value.type != REG_DWORD || value.bytes.size() != 4) return -1;
    DWORD dword = 0;
    std::memcpy(&dword, value.bytes.data(), 4);
    return dword;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which the caller's size check catches.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using testing_support::Picture;
using testing_support::ReadWithImageMagick;

// A window of this process to draw into and read back.
class Canvas {
public:
    // A visible popup without a border, so client coordinates start at the window's corner and
    // GetPixel can read back what was drawn.
    Canvas(int width, int height) {
        hwnd_ = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, width, height, 0, 0,
                                0, nullptr);
        dc_ = GetDC(hwnd_);
    }
    ~Canvas() {
        // The DC belongs to the window, so it is released while the window still exists.
        ReleaseDC(hwnd_, dc_);
        DestroyWindow(hwnd_);
    }
    HDC Dc() const { return dc_; }

private:
    HWND hwnd_ = 0;
    HDC dc_ = 0;
};

// A bitmap file built byte by byte: a 4 x 2 picture of 8 bits with two colours, which the
// cases below damage one way each.
std::vector<BYTE> SmallBitmap(DWORD headerSize = 40) {
    // The file header takes 14 bytes. Its offset to the pixels, at byte 10, stays 0, so the cases
    // that load also show that the loader does not depend on it.
    std::vector<BYTE> bytes(14, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Both helpers write little-endian, lowest byte first, into bytes that must already exist.
    // Hence the resize below comes before any header field is written.
    auto put16 = [&](size_t at, unsigned v) {
        bytes[at] = static_cast<BYTE>(v);
        bytes[at + 1] = static_cast<BYTE>(v >> 8);
    };
    auto put32 = [&](size_t at, unsigned v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    bytes.resize(14 + headerSize, 0);
    put32(14, headerSize);
    if (headerSize == 12) {
        // A core header: 1 bit, so the table has 2 entries of 3 bytes.
        put16(18, 4);
        // Core headers hold width, height, planes and bits as 16-bit fields at 18, 20, 22 and 24.
        put16(20, 2);
        put16(22, 1);
        put16(24, 1);
        // Colours are stored blue, green, red, so 0, 0, 255 is red.
        const BYTE table[] = {0, 0, 255, 255, 0, 0};  // red, blue
        bytes.insert(bytes.end(), std::begin(table), std::end(table));
        // One bit per pixel, highest bit first: 0x50 is 0101 0000, so the four pixels are red,
        // blue, red, blue, and 0xA0 is the reverse. Each row is padded to 4 bytes.
        const BYTE rows[] = {0x50, 0, 0, 0, 0xA0, 0, 0, 0};
        bytes.insert(bytes.end(), std::begin(rows), std::end(rows));
    } else {
        // The 40-byte header has 32-bit width and height at 18 and 22, then planes at 26 and bits
        // at 28. The compression field at 30 stays 0, which means uncompressed.
        put32(18, 4);
        put32(22, 2);
        put16(26, 1);
        put16(28, 8);
        put32(46, 2);                                       // colours used
        // Four bytes for each entry here, the last one unused.
        const BYTE table[] = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue
        bytes.insert(bytes.end(), std::begin(table), std::end(table));
        // Rows are stored from the bottom up, so the second group of four is the top of the
        // picture: blue, red, blue, red. Four pixels of one byte need no padding.
        const BYTE rows[] = {0, 1, 0, 1, 1, 0, 1, 0};
        bytes.insert(bytes.end(), std::begin(rows), std::end(rows));
    }
    // The total size is known only now: 14 + 40 + 8 + 8 = 70 bytes, or 14 + 12 + 6 + 8 = 40 with
    // the core header.
    put32(2, static_cast<unsigned>(bytes.size()));
    return bytes;
}

// Little-endian, so 300 (0x12C) becomes 2C 01 00 00. The four bytes must lie inside the vector, as
// nothing checks it.
void Put32(std::vector<BYTE>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// Works on its own copy. A length beyond the end would add zeros instead of cutting, so the cases
// pass less than the 70 bytes of the bitmap.
std::vector<BYTE> Prefix(std::vector<BYTE> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

void Put16(std::vector<BYTE>& bytes, size_t at, unsigned v) {
    bytes[at] = static_cast<BYTE>(v);
    bytes[at + 1] = static_cast<BYTE>(v >> 8);
}

// ---- The picture

class DibImageTest : public testing_support::ModulePathTest {
protected:
    // The base class is set up before the check because the skip only keeps the test body from
    // running; TearDown still follows.
    void SetUp() override {
        ModulePathTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    }
    std::filesystem::path Temp(const std::string& name) const { return Device() / name; }
};

// Bitmap files as ImageMagick writes them (40-byte headers as BMP3, 12-byte ones as BMP2, true
// colour and palette), drawn at their size and at twice it, match what ImageMagick reads.
TEST_F(DibImageTest, DrawsBitmapFilesOfImageMagick) {
    // A 7 x 5 picture of five colours, each row different, written as text.
    const std::filesystem::path source = Temp("source.ppm");
    {
        // The inner block closes the stream, so the whole file is on disk before the converter
        // reads it.
        std::ofstream out(source);
        out << "P3\n7 5\n255\n";
        const int colours[5][3] = {
            {255, 0, 0}, {0, 128, 0}, {0, 0, 255}, {255, 255, 255}, {20, 40, 60}};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                // Each row starts two colours further on: rows 0 to 4 start with colours 0, 2, 4,
                // 1 and 3. A picture drawn upside down or with a wrong row length therefore does
                // not match. Seven pixels also force padding: 21 bytes of true colour fill a row
                // of 24.
                const int* c = colours[(x + 2 * y) % 5];
                out << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';
            }
    }
    const struct {
        const char* format;
        const char* type;
        DWORD header;
        int bits;  // 0: any of 1, 4 and 8
    } kCases[] = {
        {"BMP3", "TrueColor", 40, 24},
        {"BMP3", "Palette", 40, 0},
        {"BMP2", "TrueColor", 12, 24},
        {"BMP2", "Palette", 12, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.type);
        const std::filesystem::path file = Temp(std::string(c.format) + c.type + ".bmp");
        // The format before the colon makes ImageMagick write that kind of bitmap whatever the
        // file's ending says.
        const std::string command = "convert '" + source.string() + "' -type " + c.type + " " +
                                    c.format + ":'" + file.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string bytes = ReadFile(file);
        // Keeps the header reads below inside the file.
        ASSERT_GT(bytes.size(), 30u);
        // The header's size starts at byte 14, and its lowest byte is enough to tell 12 from 40.
        ASSERT_EQ(static_cast<BYTE>(bytes[14]), c.header);
        // The bit count lies at 14 + 10 in a core header and at 14 + 14 in the longer one.
        const int bits = static_cast<BYTE>(bytes[c.header == 12 ? 24 : 28]);
        if (c.bits != 0) {
            EXPECT_EQ(bits, c.bits);
        } else {
            // The palette's depth is ImageMagick's choice, so each depth that has a colour table
            // is accepted.
            EXPECT_TRUE(bits == 1 || bits == 4 || bits == 8) << bits;
        }
        Picture expected;
        ASSERT_TRUE(ReadWithImageMagick(file, expected));

        CDibImage image;
        ASSERT_EQ(image.LoadBytes(reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size())),
                  1);
        EXPECT_EQ(image.GetWidth(), 7);
        EXPECT_EQ(image.GetHeight(), 5);
        Canvas canvas(40, 30);
        const RECT whole{0, 0, 7, 5};
        // Right and bottom edges are exclusive: 3 to 10 and 2 to 7 give 7 x 5, the picture's own
        // size. The next rectangle is 14 x 10, and the two do not overlap.
        EXPECT_EQ(image.Draw(canvas.Dc(), RECT{3, 2, 10, 7}, whole), 1);
        EXPECT_EQ(image.Draw(canvas.Dc(), RECT{12, 10, 26, 20}, whole), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                EXPECT_EQ(GetPixel(canvas.Dc(), 3 + x, 2 + y), expected.At(x, y));
                // At twice the size each pixel becomes a 2 x 2 block. This line checks the block's
                // upper left pixel and the next its lower right one, so pixel 6,4 is looked for at
                // 24,18 and 25,19.
                EXPECT_EQ(GetPixel(canvas.Dc(), 12 + 2 * x, 10 + 2 * y), expected.At(x, y));
                EXPECT_EQ(GetPixel(canvas.Dc(), 13 + 2 * x, 11 + 2 * y), expected.At(x, y));
            }
        image.Release();
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetHeight(), 0);
    }
}

// A file whose header promises more than its bytes hold, or a kind of picture that drawing does
// not know, loads as no picture: nothing is drawn from it and the destination takes the
// background colour.
TEST_F(DibImageTest, RefusesWhatItsBytesDoNotHold) {
    // Each damaged case changes one thing in a bitmap that loads, so a refusal can be traced to
    // that change. The first three entries show that the undamaged forms, and surplus bytes at the
    // end, are accepted.
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
        int loaded;
    } kCases[] = {
        {"the small bitmap", SmallBitmap(), 1},
        {"the small bitmap with a core header", SmallBitmap(12), 1},
        {"bytes behind the rows",
         [] {
             auto b = SmallBitmap();
             b.resize(b.size() + 10, 0xEE);
             return b;
         }(),
         1},
        {"13 bytes", Prefix(SmallBitmap(), 13), 0},
        {"no \"BM\"",
         [] {
             auto b = SmallBitmap();
             b[1] = 'A';
             return b;
         }(),
         0},
        {"the file header alone", Prefix(SmallBitmap(), 14), 0},
        {"a header of 20 bytes",
         [] {
             auto b = SmallBitmap();
             // Neither of the two header sizes that load, although 14 + 20 bytes are present.
             Put32(b, 14, 20);
             return b;
         }(),
         0},
        {"a header of 108 bytes",
         [] {
             auto b = SmallBitmap();
             // The 70 bytes of the file also end before such a header would, at 14 + 108 = 122.
             Put32(b, 14, 108);
             return b;
         }(),
         0},
        {"a header longer than the bytes", Prefix(SmallBitmap(), 40), 0},
        {"7 bits",
         [] {
             auto b = SmallBitmap();
             Put16(b, 28, 7);
             return b;
         }(),
         0},
        {"0 bits",
         [] {
             auto b = SmallBitmap();
             Put16(b, 28, 0);
             return b;
         }(),
         0},
        {"300 colours of 8 bits",
         [] {
             auto b = SmallBitmap();
             // Eight bits can select 256 colours at most, and 300 entries of 4 bytes would also
             // run past the end.
             Put32(b, 46, 300);
             return b;
         }(),
         0},
        {"a full table of 8 bits that the bytes do not hold",
         [] {
             auto b = SmallBitmap();
             // A count of 0 stands for the full table of the depth, here 256 entries or 1024
             // bytes, while only 16 bytes follow the header.
             Put32(b, 46, 0);
             return b;
         }(),
         0},
        {"1000 rows",
         [] {
             auto b = SmallBitmap();
             // At 4 bytes a row this asks for 4000 bytes where 8 are present.
             Put32(b, 22, 1000);
             return b;
         }(),
         0},
        {"a row 100000 pixels wide",
         [] {
             auto b = SmallBitmap();
             Put32(b, 18, 100000);
             return b;
         }(),
         0},
        {"the last byte of the rows cut off",
         [] {
             auto b = SmallBitmap();
             // The rows need 8 bytes and 7 remain, the narrowest miss in the table.
             b.pop_back();
             return b;
         }(),
         0},
        {"no width",
         [] {
             auto b = SmallBitmap();
             Put32(b, 18, 0);
             return b;
         }(),
         0},
        {"a negative height",
         [] {
             auto b = SmallBitmap();
             // In a 40-byte header a negative height means rows stored from the top down, which
             // this loader is expected to refuse.
             Put32(b, 22, static_cast<uint32_t>(-2));
             return b;
         }(),
         0},
        {"run-length compressed",
         [] {
             auto b = SmallBitmap();
             // Compression 1 is run-length coding for 8 bits, where the stored size no longer
             // follows from width and height.
             Put32(b, 30, 1);
             return b;
         }(),
         0},
        {"a core header of 16 bits",
         [] {
             auto b = SmallBitmap(12);
             // The bit count of a core header is at 24, not 28.
             Put16(b, 24, 16);
             return b;
         }(),
         0},
        {"a core header with 300 rows",
         [] {
             auto b = SmallBitmap(12);
             // The height has 16 bits here, so 300 goes in as 2C 01. The rows would need 1200
             // bytes.
             Put16(b, 20, 300);
             return b;
         }(),
         0},
    };
    Canvas canvas(20, 20);
    // A colour that no picture here contains, so a background fill cannot be mistaken for drawn
    // pixels.
    SetBkColor(canvas.Dc(), RGB(1, 2, 3));
    // All cases share one canvas. The first refused case finds the pixels of the last accepted
    // picture under its rectangle, so it passes only if Draw really paints the background over
    // them.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CDibImage image;
        EXPECT_EQ(image.LoadBytes(c.bytes.data(), static_cast<DWORD>(c.bytes.size())), c.loaded);
        const RECT destination{2, 2, 10, 6};
        // Draw reports 1 for a picture and 0 for none, so the expected load result serves here
        // too.
        EXPECT_EQ(image.Draw(canvas.Dc(), destination, RECT{0, 0, 4, 2}), c.loaded);
        if (c.loaded == 1) {
            EXPECT_EQ(image.GetWidth(), 4);
            EXPECT_EQ(image.GetHeight(), 2);
            // The top row in memory is the second: blue, red, blue, red (stretched twice).
            EXPECT_EQ(GetPixel(canvas.Dc(), 2, 2), RGB(0, 0, 255));
            EXPECT_EQ(GetPixel(canvas.Dc(), 4, 2), RGB(255, 0, 0));
        } else {
            EXPECT_EQ(image.GetWidth(), 0);
            EXPECT_EQ(image.GetHeight(), 0);
            EXPECT_EQ(GetPixel(canvas.Dc(), 2, 2), RGB(1, 2, 3));
            // The last pixel inside the rectangle, as 10 and 6 are exclusive. With the first pixel
            // it shows that the fill reaches both corners.
            EXPECT_EQ(GetPixel(canvas.Dc(), 9, 5), RGB(1, 2, 3));
        }
    }
}

// The resource library's picture loads by its number; a number without an "RBMP" resource
// gives no picture.
TEST_F(DibImageTest, LoadsTheResourceLibrarysPicture) {
    HINSTANCE library = LoadLibraryA("DialRes001.dll");
    ASSERT_NE(library, HINSTANCE{0});
    CDibImage image;
    EXPECT_EQ(image.Load(IDB_ABOUT, library), 1);
    EXPECT_EQ(image.GetWidth(), 401);
    EXPECT_EQ(image.GetHeight(), 301);
    // Uses a number that belongs to a dialog. The object still holds the first picture at this
    // point, so the width of 0 below shows that a failed load also drops the earlier one.
    EXPECT_EQ(image.Load(IDD_ABOUT, library), 0);
    EXPECT_EQ(image.GetWidth(), 0);
    FreeLibrary(library);
}

// ---- The dialogs

class PreferencesAboutTest : public testing_support::ModulePathTest {
protected:
    // The settings are stored before the application opens them, and the logs come last because
    // their capacities are among those settings. With 0 for the call log and 10 for the alert log,
    // a test begins with the first closed and the second open.
    void SetUp() override {
        ModulePathTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        StoreSetting(HKEY_LOCAL_MACHINE, "CallLog", 0);
        StoreSetting(HKEY_LOCAL_MACHINE, "AlertLog", 10);
        StoreSetting(HKEY_LOCAL_MACHINE, "ExportSeparator", 1);
        StoreSetting(HKEY_CURRENT_USER, "Topmost", 1);
        StoreSetting(HKEY_CURRENT_USER, "DisablePrecall", 0);
        ASSERT_TRUE(app_.LoadResourceLibrary());
        ASSERT_TRUE(app_.OpenSettings());
        app_.OpenLogs();
    }
    void TearDown() override {
        // The handle is 0 when a test was skipped or never opened the dialog.
        if (preferences_.m_hWnd != 0) preferences_.DestroyWindow();
        ModulePathTest::TearDown();
    }
    // The dialog is created modeless, so control returns to the test, which can send messages to
    // it directly.
    void OpenPreferences() {
        ASSERT_TRUE(preferences_.Create(IDD_PREFERENCES));
        preferences_.ShowWindow(SW_SHOW);
    }
    std::string Text(int id) const {
        char text[256] = {};
        GetDlgItemTextA(preferences_, id, text, sizeof text);
        return text;
    }
    // Clicks near the top edge for up and near the bottom edge for down, at half the width. Press
    // and release follow each other at once, so one call makes one step and the control has no
    // time to repeat.
    void ClickArrow(int spin, bool up) {
        HWND control = GetDlgItem(preferences_, spin);
        RECT rc{};
        GetClientRect(control, &rc);
        const LPARAM at = MAKELPARAM(rc.right / 2, up ? 1 : rc.bottom - 2);
        SendMessageA(control, WM_LBUTTONDOWN, 1, at);
        SendMessageA(control, WM_LBUTTONUP, 0, at);
    }
    // The message is sent, not posted, so the handler and the prompts it shows are over when this
    // returns.
    void PressOk() { SendMessageA(preferences_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

    // Declared before the dialog, so the application is destroyed after it.
    CDialerApp app_;
    CPreferencesDialog preferences_;
};

// The dialog shows the settings: the boxes, both capacities and the separator of the list that
// holds "TAB", "," and ";".
TEST_F(PreferencesAboutTest, ShowsTheSettings) {
    OpenPreferences();
    EXPECT_EQ(IsDlgButtonChecked(preferences_, IDC_PREF_TOPMOST), UINT{BST_CHECKED});
    EXPECT_EQ(IsDlgButtonChecked(preferences_, IDC_PREF_DISABLE_PRECALL), UINT{BST_UNCHECKED});
    EXPECT_EQ(Text(IDC_PREF_CALL_LOG), "0");
    EXPECT_EQ(Text(IDC_PREF_ALERT_LOG), "10");
    HWND list = GetDlgItem(preferences_, IDC_PREF_SEPARATOR);
    // Stops here on a wrong count, before the loop asks for items that may not exist.
    ASSERT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 3);
    const char* kItems[] = {"TAB", ",", ";"};
    for (int i = 0; i < 3; ++i) {
        char item[16] = {};
        SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(item, kItems[i]);
    }
    // The stored separator is the index into this list: SetUp stored 1, which is ",".
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 1);
}

// Five presses on the call log's up arrow from 0 show 50; OK creates call.log of 50 records and
// stores 50, and the other choices with it.
TEST_F(PreferencesAboutTest, RaisingTheCallLogCreatesIt) {
    OpenPreferences();
    for (int i = 0; i < 5; ++i) ClickArrow(IDC_PREF_CALL_LOG_SPIN, true);
    EXPECT_EQ(Text(IDC_PREF_CALL_LOG), "50");
    // Setting a box or a list selection by message sends the dialog no click or selection notice,
    // so OK has to read the controls' state itself.
    CheckDlgButton(preferences_, IDC_PREF_TOPMOST, BST_UNCHECKED);
    CheckDlgButton(preferences_, IDC_PREF_DISABLE_PRECALL, BST_CHECKED);
    SendDlgItemMessageA(preferences_, IDC_PREF_SEPARATOR, CB_SETCURSEL, 2, 0);
    // The arrows change only the number shown; the file must not appear before OK.
    EXPECT_FALSE(std::filesystem::exists(Fs("call.log")));
    PressOk();
    EXPECT_EQ(StoredSetting(HKEY_LOCAL_MACHINE, "CallLog"), 50);
    ASSERT_TRUE(app_.GetCallLogStore().IsOpen());
    EXPECT_EQ(app_.GetCallLogStore().GetCapacity(), 50);
    EXPECT_TRUE(std::filesystem::exists(Fs("call.log")));
    EXPECT_EQ(StoredSetting(HKEY_CURRENT_USER, "Topmost"), 0);
    EXPECT_EQ(StoredSetting(HKEY_CURRENT_USER, "DisablePrecall"), 1);
    EXPECT_EQ(StoredSetting(HKEY_LOCAL_MACHINE, "ExportSeparator"), 2);
    // The alert log was not touched.
    EXPECT_EQ(StoredSetting(HKEY_LOCAL_MACHINE, "AlertLog"), 10);
}

// Lowering the alert log to 0 closes it and stores 0; new alerts are no longer kept.
TEST_F(PreferencesAboutTest, LoweringALogToZeroClosesIt) {
    // Makes sure that the closed store at the end is the work of OK and not the state it started
    // in.
    ASSERT_TRUE(app_.GetAlertLogStore().IsOpen());
    OpenPreferences();
    ClickArrow(IDC_PREF_ALERT_LOG_SPIN, false);
    EXPECT_EQ(Text(IDC_PREF_ALERT_LOG), "0");
    PressOk();
    EXPECT_EQ(StoredSetting(HKEY_LOCAL_MACHINE, "AlertLog"), 0);
    EXPECT_FALSE(app_.GetAlertLogStore().IsOpen());
}

// The arrows move by ten and stop at 0 and 1000000.
TEST_F(PreferencesAboutTest, ArrowsStepByTenWithinTheRange) {
    // The end cases fall short of a full step: 999995 + 10 stops at 1000000 and 5 - 10 at 0. The
    // cases from 37 show that a step adds or takes ten without rounding to a multiple of ten.
    const struct {
        const char* shown;
        bool up;
        const char* after;
    } kCases[] = {
        {"999995", true, "1000000"}, {"1000000", true, "1000000"}, {"5", false, "0"},
        {"0", false, "0"},           {"37", true, "47"},           {"37", false, "27"},
    };
    OpenPreferences();
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.shown) + (c.up ? " up" : " down"));
        // The arrow has to start from the text now in the edit, not from a position remembered
        // from the case before.
        SetDlgItemTextA(preferences_, IDC_PREF_ALERT_LOG, c.shown);
        ClickArrow(IDC_PREF_ALERT_LOG_SPIN, c.up);
        EXPECT_EQ(Text(IDC_PREF_ALERT_LOG), c.after);
    }
}

// A capacity that is no number from 0 to 1000000 shows the framework's prompt; the dialog stays
// and nothing is applied. The edits take digits only as typed, so the rest comes by WM_SETTEXT.
TEST_F(PreferencesAboutTest, BadCapacitiesChangeNothing) {
    const struct {
        const char* text;
        const char* prompt;
    } kCases[] = {
        {"2000000", "Please enter an integer between 0 and 1000000."},
        {"-1", "Please enter an integer between 0 and 1000000."},
        {"abc", "Please enter an integer."},
    };
    // One answer for each prompt: three texts in two edits make six.
    SetAnswers("OK\nOK\nOK\nOK\nOK\nOK\n");
    OpenPreferences();
    // A valid change made beside the bad numbers. The stored value checked at the end is still 1,
    // so a refused OK does not apply even the fields that are good.
    CheckDlgButton(preferences_, IDC_PREF_TOPMOST, BST_UNCHECKED);
    // The log keeps the prompts of earlier rounds, so each search starts behind the last match.
    // Otherwise the second round could pass on the first one's prompt.
    size_t seen = 0;
    for (const auto& c : kCases) {
        for (int edit : {IDC_PREF_CALL_LOG, IDC_PREF_ALERT_LOG}) {
            SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(edit));
            // Both edits get good values again, so that the one under test is the only bad one and
            // the prompt can only be about it.
            SetDlgItemTextA(preferences_, IDC_PREF_CALL_LOG, "0");
            SetDlgItemTextA(preferences_, IDC_PREF_ALERT_LOG, "10");
            const std::u16string text = host::Utf8ToWide(c.text);
            SendDlgItemMessageW(preferences_, edit, WM_SETTEXT, 0,
                                reinterpret_cast<LPARAM>(text.c_str()));
            ASSERT_EQ(Text(edit), c.text);
            PressOk();
            const std::string log = UiLog();
            const size_t at = log.find(c.prompt, seen);
            ASSERT_NE(at, std::string::npos) << log;
            seen = at + 1;
            // After the prompt the focus is on the refused edit, which also tells which of the two
            // was refused.
            EXPECT_EQ(GetFocus(), GetDlgItem(preferences_, edit));
        }
    }
    EXPECT_EQ(StoredSetting(HKEY_LOCAL_MACHINE, "CallLog"), 0);
    EXPECT_EQ(StoredSetting(HKEY_LOCAL_MACHINE, "AlertLog"), 10);
    EXPECT_EQ(StoredSetting(HKEY_CURRENT_USER, "Topmost"), 1);
    EXPECT_FALSE(std::filesystem::exists(Fs("call.log")));
    EXPECT_EQ(app_.GetAlertLogStore().GetCapacity(), 10);
}

// Help, F1 and the framework's help command open the dialog's topic.
TEST_F(PreferencesAboutTest, HelpOpensTheDialogsTopic) {
    OpenPreferences();
    // The three messages are the three ways to help: the button, the message that F1 causes, and
    // the help command.
    SendMessageA(preferences_, WM_COMMAND, MAKEWPARAM(IDC_PREF_HELP, BN_CLICKED), 0);
    HELPINFO info{};
    info.cbSize = sizeof info;
    SendMessageA(preferences_, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageA(preferences_, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    const std::string log = UiLog();
    size_t count = 0;
    // Counts the matching entries, moving one character past each match. Exactly three means that
    // each way opened the topic once.
    for (size_t at = log.find("command=15 data=176"); at != std::string::npos;
         at = log.find("command=15 data=176", at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << log;
}

// A side within 2 pixels of the picture's is drawn at the picture's size, any other fills the
// client area.
TEST(AboutDialogLayout, NearFitsAreDrawnUnscaled) {
    // Width and height are judged separately. At 399 x 303 both are 2 off and give 401 x 301; at
    // 404 the width is 3 off and is kept, and so is a height of 298.
    const struct {
        int clientWidth, clientHeight;
        LONG right, bottom;
    } kCases[] = {
        {401, 301, 401, 301}, {402, 301, 401, 301}, {399, 303, 401, 301},
        {404, 301, 404, 301}, {401, 298, 401, 298}, {200, 100, 200, 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.clientWidth << " x " << c.clientHeight);
        const RECT d =
            CAboutDialog::PictureDestination(RECT{0, 0, c.clientWidth, c.clientHeight}, 401, 301);
        EXPECT_EQ(d.left, 0);
        EXPECT_EQ(d.top, 0);
        EXPECT_EQ(d.right, c.right);
        EXPECT_EQ(d.bottom, c.bottom);
    }
}

// The About box, taken from the display by its handle (and, being untitled, as the window that
// holds control 1), shows picture 219 pixel for pixel outside its OK button. Destroyed, it
// lets the picture go.
TEST_F(PreferencesAboutTest, AboutPictureFromTheDisplay) {
    Picture expected;
    // ImageMagick reads the source bitmap, so the expected pixels do not pass through the dialer's
    // own picture code.
    ASSERT_TRUE(ReadWithImageMagick(
        std::filesystem::path(HOST_TEST_SOURCE_DIR) / ".." / "dialer" / "resources" / "about.bmp",
        expected));
    ASSERT_EQ(expected.width, 401);
    CAboutDialog about;
    ASSERT_TRUE(about.Create(IDD_ABOUT));
    about.ShowWindow(SW_SHOW);
    EXPECT_EQ(about.GetImage().GetWidth(), 401);
    EXPECT_EQ(about.GetImage().GetHeight(), 301);
    RECT window{};
    GetWindowRect(about, &window);
    RECT button{};
    GetWindowRect(GetDlgItem(about, IDOK), &button);
    // From screen coordinates to coordinates within the window, which is how the pixels of the
    // shots are indexed below.
    button = RECT{button.left - window.left, button.top - window.top, button.right - window.left,
                  button.bottom - window.top};
    const int width = window.right - window.left, height = window.bottom - window.top;
    // Within this tolerance the picture is drawn unscaled, which the comparison pixel by pixel
    // relies on.
    ASSERT_LE(std::abs(width - 401), 2);
    ASSERT_LE(std::abs(height - 301), 2);
    // Painted once the display shows the picture's corner pixels.
    std::vector<COLORREF> shown(static_cast<size_t>(width) * height);
    // Painting reaches the display some time after ShowWindow, so messages are pumped until the
    // first and last pixels match. The buffer's size is passed along and has to cover the whole
    // window.
    ASSERT_TRUE(testing_support::PumpUntil([&] {
        int w = 0, h = 0;
        return host::WindowPixelsOnDisplay(about, shown.data(), static_cast<int>(shown.size()), &w,
                                           &h) &&
               shown[0] == expected.At(0, 0) &&
               shown[shown.size() - 1] == expected.At(width - 1, height - 1);
    }));

    char handle[16];
    std::snprintf(handle, sizeof handle, "0x%08X", static_cast<unsigned>(about.m_hWnd));
    // The two ways to name the window to the tool: by its handle, and by a control number it
    // contains.
    const std::vector<std::vector<std::string>> kShots = {{handle}, {"--holding", "1"}};
    for (const auto& which : kShots) {
        SCOPED_TRACE(which[0]);
        const std::filesystem::path file = Device() / "about.png";
        std::vector<std::string> argv = {(testing_support::BinDir() / "hostctl").string(), "shot"};
        argv.insert(argv.end(), which.begin(), which.end());
        argv.push_back(file.string());
        testing_support::ChildProcess shot(argv);
        // Messages go on being handled while the other process takes the shot, so this window can
        // still answer and repaint.
        ASSERT_TRUE(testing_support::PumpUntil([&] { return shot.Ended(); }));
        ASSERT_EQ(shot.Wait(), 0);
        Picture taken;
        ASSERT_TRUE(ReadWithImageMagick(file, taken));
        ASSERT_EQ(taken.width, width);
        ASSERT_EQ(taken.height, height);
        // Differences are counted, so a wrong picture gives one failure instead of up to about
        // 120000.
        int differ = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The button covers part of the picture, and its own pixels are not in the bitmap.
                const bool onButton =
                    x >= button.left && x < button.right && y >= button.top && y < button.bottom;
                if (!onButton && taken.At(x, y) != expected.At(x, y)) ++differ;
            }
        EXPECT_EQ(differ, 0);
    }
    about.DestroyWindow();
    EXPECT_EQ(about.GetImage().GetWidth(), 0);
}

// What the Preferences dialog's user does once the status window has opened it: the on-top box
// ticked or cleared, then OK or Cancel. A window of the test takes a posted message inside the
// dialog's modal loop and does it.
struct PreferencesChoice {
    bool topmost = false;
    int button = IDOK;
    // Set after the button's message has been handled, so the test can tell that the dialog was
    // found and answered.
    bool done = false;
};
// Global because the window procedure is a plain callback that cannot be handed the test's
// variables.
PreferencesChoice g_choice;

LRESULT CALLBACK ChooseInPreferences(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_APP) return DefWindowProcW(hwnd, msg, wp, lp);
    HWND preferences = FindWindowA(nullptr, "Preferences");
    // Without the dialog nothing is done and done stays false, which the test reports.
    if (preferences == 0) return 0;
    CheckDlgButton(preferences, IDC_PREF_TOPMOST, g_choice.topmost ? BST_CHECKED : BST_UNCHECKED);
    SendMessageA(preferences, WM_COMMAND, MAKEWPARAM(g_choice.button, BN_CLICKED), 0);
    g_choice.done = true;
    return 0;
}

// After Preferences ends with OK the status window takes the on-top setting again, without
// moving; after Cancel it stays as it was.
TEST_F(PreferencesAboutTest, StatusWindowTakesTopmostAfterOk) {
    // SetUp stored 1. Starting from 0 makes the first step, which ticks the box, a visible change.
    ASSERT_TRUE(app_.GetSetting(SETTING_TOPMOST).SetDword(0));
    ScriptedEngine engine;
    ASSERT_EQ(app_.GetConnectionManager().Load(app_.GetResourceHandle(), &engine,
                                               &app_.GetCallLogWriter()),
              1);
    SetAnswers("OK\nOK\nOK\nOK\n");
    // The virtual clock holds for the whole process, so the test switches back to the real one at
    // its end.
    host::UseVirtualClock(1000);
    CStatusDialog status;
    ASSERT_TRUE(status.Create(IDD_STATUS));
    HWND driver = testing_support::MakeWindow(u"PreferencesDriver", ChooseInPreferences,
                                              u"PreferencesDriver", WS_POPUP, 10, 10, 0);
    ASSERT_NE(driver, 0u);
    auto topmost = [&] { return (GetWindowLongA(status, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    EXPECT_FALSE(topmost());
    RECT before{};
    GetWindowRect(status, &before);

    // The steps build on one another. The second clears the box but cancels, so the window must
    // stay on top from the first; the third clears it with OK and takes that away.
    const struct {
        bool tick;
        int button;
        bool topmost;
    } kSteps[] = {{true, IDOK, true}, {false, IDCANCEL, true}, {false, IDOK, false}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(testing::Message() << step.tick << " " << step.button);
        g_choice = PreferencesChoice{step.tick, step.button, false};
        // Posted before the command because SendMessage below does not return until the modal
        // dialog has ended. The message waits in the queue until the dialog's own loop takes it
        // and the driver window answers the dialog.
        PostMessageA(driver, WM_APP, 0, 0);
        SendMessageA(status, WM_COMMAND, MAKEWPARAM(ID_PREFERENCES, 0), 0);
        ASSERT_TRUE(g_choice.done);
        EXPECT_EQ(topmost(), step.topmost);
        EXPECT_EQ(StoredSetting(HKEY_CURRENT_USER, "Topmost"), step.topmost ? 1 : 0);
        RECT after{};
        GetWindowRect(status, &after);
        // Compared with the place before the first step, so a shift in any step would show.
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
    }
    DestroyWindow(driver);
    status.DestroyWindow();
    host::UseRealClock();
}

}  // namespace
