// The dialer's resource libraries as the system loads them: by name, with DLLGetString as
// their one export, their string tables and the About picture.
#include <cstring>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

class ResourceLibraryTest : public testing_support::ModulePathTest {};

TEST_F(ResourceLibraryTest, DllGetStringGivesTheLibrarysOwnTexts) {
    HMODULE desktop = LoadLibraryA("DialRes001.dll");
    ASSERT_NE(desktop, 0u) << GetLastError();
    auto get = reinterpret_cast<const char* (*)(UINT)>(GetProcAddress(desktop, "DLLGetString"));
    ASSERT_NE(get, nullptr);
    EXPECT_STREQ(get(4), "Corvex");
    EXPECT_STREQ(get(9999), "");
    // Texts as they stand: typos, blanks at either end, line breaks.
    EXPECT_STREQ(get(33), "Unable to retrieve sgnal status from the device.");
    EXPECT_STREQ(get(182), "   Time: ");
    EXPECT_STREQ(get(70),
                 "Changes made to this connection will be lost if not saved.\nDo you "
                 "wish to save your changes?");
    int count = 0;
    for (UINT id = 0; id < 1000; ++id) count += *get(id) != '\0';
    EXPECT_EQ(count, 250);

    HMODULE ce = LoadLibraryA("ceDialRes001.dll");
    ASSERT_NE(ce, 0u) << GetLastError();
    auto wide = reinterpret_cast<const WCHAR* (*)(UINT)>(GetProcAddress(ce, "DLLGetString"));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide(4)), u"Corvex");
    EXPECT_EQ(std::u16string(wide(9999)), u"");
    EXPECT_EQ(std::u16string(wide(2)), u"American English");
    EXPECT_EQ(std::u16string(wide(84)), u"December");
    // The handheld dialer's Diagnostics tabs take their captions from 85 and 86.
    EXPECT_EQ(std::u16string(wide(85)), u"Tests");
    EXPECT_EQ(std::u16string(wide(86)), u"Recommendation");
    count = 0;
    for (UINT id = 0; id < 1000; ++id) count += *wide(id) != 0;
    EXPECT_EQ(count, 214);

    // The About picture: a whole 8-bit BMP file of 401 x 301 pixels.
    for (HMODULE library : {desktop, ce}) {
        HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(219), "RBMP");
        ASSERT_NE(found, 0u);
        const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(library, found)));
        ASSERT_NE(bytes, nullptr);
        ASSERT_GT(SizeofResource(library, found), 54u);
        int32_t width, height;
        uint16_t bits;
        std::memcpy(&width, bytes + 18, 4);
        std::memcpy(&height, bytes + 22, 4);
        std::memcpy(&bits, bytes + 28, 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 2), "BM");
        EXPECT_EQ(width, 401);
        EXPECT_EQ(height, 301);
        EXPECT_EQ(bits, 8);
    }
    FreeLibrary(ce);
    FreeLibrary(desktop);
}

TEST_F(ResourceLibraryTest, EveryIconAndBitmapLoads) {
    struct Images {
        const char* library;
        std::vector<int> icons, bitmaps;
    };
    const Images table[] = {
        {"DialRes001.dll",
         {128, 133, 148, 149, 151, 152, 155, 157, 160, 162, 164, 167},
         {144, 198, 199, 232, 233, 234}},
        {"ceDialRes001.dll",
         {143, 144, 146, 152, 153, 154, 155, 156, 157, 1384},
         {159, 175, 177, 178, 185, 186, 187}},
    };
    for (const auto& row : table) {
        HMODULE library = LoadLibraryA(row.library);
        ASSERT_NE(library, 0u) << row.library;
        for (int id : row.icons) {
            HICON icon = LoadIconA(library, MAKEINTRESOURCEA(id));
            EXPECT_NE(icon, 0u) << row.library << " icon " << id;
            if (icon) DestroyIcon(icon);
        }
        for (int id : row.bitmaps) {
            HBITMAP bitmap = LoadBitmapA(library, MAKEINTRESOURCEA(id));
            EXPECT_NE(bitmap, 0u) << row.library << " bitmap " << id;
            if (bitmap) DeleteObject(bitmap);
        }
        FreeLibrary(library);
    }
}

}  // namespace
