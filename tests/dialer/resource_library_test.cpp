// The dialer's resource libraries as the system loads them: by name, with DLLGetString as
// their one export, their whole string tables and the About picture.
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/text.h"
#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

// Loads the desktop and handheld resource libraries by file name and checks what they hold. The
// string test parses the expected table into one map for each library, then asks the exported
// function for a whole range of ids, so missing texts and surplus ones both fail. The picture
// tests look resources up by id and either load them as icons and bitmaps or read their raw bytes.
// Each test loads the libraries it needs and frees them at its end, after the last use of pointers
// into them.
class ResourceLibraryTest : public testing_support::ModulePathTest {};

// The texts each library must hold, by id (tests/dialer/dialres_strings.tsv).
std::map<UINT, std::string> Expected(const std::string& library) {
    // A file that cannot be opened gives an empty map, which the callers' size checks catch.
    std::ifstream in(std::string(HOST_TEST_SOURCE_DIR) + "/dialer/dialres_strings.tsv");
    std::map<UINT, std::string> texts;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The fields are library, id and quoted text, parted by tabs. For DialRes001, 12 and "OK",
        // tab is 10, second is 13 and the line has 18 characters, so the text is the 2 characters
        // from position 15. The closing quote must be the line's last character.
        const size_t tab = line.find('\t'), second = line.find('\t', tab + 1);
        if (line.substr(0, tab) != library) continue;
        std::string text = line.substr(second + 2, line.size() - second - 3);  // without quotes
        // Each pass turns one written backslash-n into a real line feed, and the search ends when
        // none is left.
        for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
        // A repeated id overwrites the earlier text, leaving the map one short of the expected
        // count.
        texts[static_cast<UINT>(std::stoul(line.substr(tab + 1, second - tab - 1)))] = text;
    }
    return texts;
}

// Every id below 1000 gives the library's own text, and an id it does not hold an empty one.
TEST_F(ResourceLibraryTest, DllGetStringGivesTheLibrarysOwnTexts) {
    const std::map<UINT, std::string> desktopTexts = Expected("DialRes001");
    const std::map<UINT, std::string> ceTexts = Expected("ceDialRes001");
    ASSERT_EQ(desktopTexts.size(), 250u);
    ASSERT_EQ(ceTexts.size(), 214u);

    HMODULE desktop = LoadLibraryA("DialRes001.dll");
    ASSERT_NE(desktop, 0u) << GetLastError();
    // GetProcAddress carries no type, so the cast alone decides how the text is read: narrow
    // characters here, wide ones from the handheld library's export of the same name.
    auto get = reinterpret_cast<const char* (*)(UINT)>(GetProcAddress(desktop, "DLLGetString"));
    ASSERT_NE(get, nullptr);
    HMODULE ce = LoadLibraryA("ceDialRes001.dll");
    ASSERT_NE(ce, 0u) << GetLastError();
    auto wide = reinterpret_cast<const WCHAR* (*)(UINT)>(GetProcAddress(ce, "DLLGetString"));
    ASSERT_NE(wide, nullptr);
    for (UINT id = 0; id < 1000; ++id) {
        auto text = [](const std::map<UINT, std::string>& table, UINT n) {
            auto it = table.find(n);
            return it != table.end() ? it->second : std::string();
        };
        // The export has to return a pointer to an empty text for an absent id, since a
        // std::string cannot be built from null.
        EXPECT_EQ(std::string(get(id)), text(desktopTexts, id)) << "DialRes001 string " << id;
        EXPECT_EQ(host::WideToUtf8(wide(id)), text(ceTexts, id)) << "ceDialRes001 string " << id;
    }
    EXPECT_STREQ(get(9999), "");
    EXPECT_EQ(std::u16string(wide(9999)), u"");

    // The About picture of the desktop library: a whole 8-bit BMP file of 401 x 301 pixels. The
    // handheld library has none of that type.
    HRSRC found = FindResourceA(desktop, MAKEINTRESOURCEA(219), "RBMP");
    ASSERT_NE(found, 0u);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(desktop, found)));
    ASSERT_NE(bytes, nullptr);
    // A BMP file starts with a 14-byte file header and a 40-byte info header; this check covers
    // the fixed-offset reads below.
    ASSERT_GT(SizeofResource(desktop, found), 54u);
    int32_t width, height;
    uint16_t bits;
    // Copied rather than read through a cast pointer, because offset 18 is not a multiple of 4.
    std::memcpy(&width, bytes + 18, 4);
    std::memcpy(&height, bytes + 22, 4);
    std::memcpy(&bits, bytes + 28, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 2), "BM");
    EXPECT_EQ(width, 401);
    EXPECT_EQ(height, 301);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(FindResourceA(ce, MAKEINTRESOURCEA(219), "RBMP"), 0u);
    FreeLibrary(ce);
    FreeLibrary(desktop);
}

TEST_F(ResourceLibraryTest, EveryIconAndBitmapLoads) {
    struct Images {
        const char* library;
        std::vector<int> icons, bitmaps;
    };
    // Ids count separately for each type and library: 144 is a bitmap in the first and an icon in
    // the second.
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

// The Windows CE command bars' button pictures, each a cell of its bar's strip: no two
// commands look alike (Delete on one bar must not wear Cancel's cross of another).
TEST_F(ResourceLibraryTest, EveryBarButtonHasAPictureOfItsOwn) {
    // The names run from left to right along the strip, one word for each button, and serve only
    // the failure message.
    const struct {
        int bitmap;
        int buttons;
        const char* names;
    } bars[] = {{143, 2, "Connect Disconnect"},
                {179, 2, "Save Delete"},
                {181, 2, "Refresh LockCode"},
                {183, 1, "Run"},
                {188, 2, "OK Cancel"}};
    HMODULE ce = LoadLibraryA("ceDialRes001.dll");
    ASSERT_NE(ce, 0u);
    struct Cell {
        std::string name;
        int width, height;
        std::vector<uint8_t> rgb;
    };
    std::vector<Cell> cells;
    for (const auto& bar : bars) {
        SCOPED_TRACE(bar.bitmap);
        HRSRC found = FindResourceA(ce, MAKEINTRESOURCEA(bar.bitmap), RT_BITMAP);
        ASSERT_NE(found, 0u);
        const auto* dib = static_cast<const BYTE*>(LockResource(LoadResource(ce, found)));
        ASSERT_NE(dib, nullptr);
        int32_t width = 0, height = 0;
        uint16_t bits = 0;
        // An RT_BITMAP resource lacks the 14-byte file header, so the width sits at 4 here, not at
        // 18 as in the About picture.
        std::memcpy(&width, dib + 4, 4);
        std::memcpy(&height, dib + 8, 4);
        std::memcpy(&bits, dib + 14, 2);
        ASSERT_EQ(bits, 24);
        ASSERT_EQ(width % bar.buttons, 0);
        // Rows are padded to a multiple of 4 bytes: 33 pixels take 99 bytes, stored as 100.
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
        // Keeps the row copies below inside the resource, with the pixels taken to follow the
        // 40-byte header directly.
        ASSERT_GE(SizeofResource(ce, found), 40 + stride * static_cast<size_t>(height));
        std::istringstream names(bar.names);
        const int cellWidth = width / bar.buttons;
        for (int b = 0; b < bar.buttons; ++b) {
            Cell cell{"", cellWidth, height, {}};
            names >> cell.name;
            for (int y = 0; y < height; ++y) {
                const BYTE* row = dib + 40 + stride * static_cast<size_t>(y);
                // Copies only this button's part of the row, without the padding: with cells 16
                // pixels wide, button 1 covers bytes 48 to 95.
                cell.rgb.insert(cell.rgb.end(), row + b * cellWidth * 3,
                                row + (b + 1) * cellWidth * 3);
            }
            cells.push_back(std::move(cell));
        }
    }
    // Compares each pair once, across bars too: 9 cells make 36 pairs. Height is compared as well
    // because cells of different shape can hold equally many bytes.
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = i + 1; j < cells.size(); ++j)
            EXPECT_FALSE(cells[i].height == cells[j].height && cells[i].rgb == cells[j].rgb)
                << cells[i].name << " and " << cells[j].name << " look alike";
    FreeLibrary(ce);
}

}  // namespace
