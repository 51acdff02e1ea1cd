/*
 * Loads small test libraries through the Win32 module calls and checks how they are found,
 * counted, bound and freed, and which resources they carry. The fixture sets the search path in
 * the environment, and the libraries' entry points leave their trace there too, in MODTEST_LOG,
 * which the tests read back. Resources go from a find call through LoadResource and LockResource
 * to raw bytes, compared with source files or with bytes built by hand. The last test runs the
 * resource generator on broken scripts. Loaded modules belong to the whole process, so a load left
 * unfreed would reach into later tests.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/modules/modtest_ids.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::BinDir;
using testing_support::DeviceTest;
using testing_support::LibDir;

using AddFn = int (*)(int, int);

// Gives each test a device of its own, a module search path that reaches the built test libraries,
// and an empty entry point log. A test that wants only the device's own folders searched unsets
// HOST_MODULE_PATH itself.
class ModulesTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The first folder does not exist, so a plain name is found only if the search passes over
        // it to the second. It is set after the base SetUp.
        setenv("HOST_MODULE_PATH", ("/nonexistent:" + LibDir().string()).c_str(), 1);
        // The log is an environment variable and outlives a test in the same process; entries left
        // over would break the exact comparisons below.
        unsetenv("MODTEST_LOG");
    }
    void TearDown() override {
        unsetenv("HOST_MODULE_PATH");
        DeviceTest::TearDown();
    }
    // Returns a copy, because a later change to the environment may invalidate the pointer from
    // getenv. A log that was never written reads as empty.
    static std::string Log() {
        const char* log = std::getenv("MODTEST_LOG");
        return log != nullptr ? log : "";
    }
};

// Copies the bytes because the offset need not be aligned for the type. The value comes out in the
// host's byte order, and the caller must make sure that at + 2 bytes are there.
uint16_t Word(const uint8_t* p, size_t at) {
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    return v;
}

// Like Word, for four bytes.
uint32_t Dword(const uint8_t* p, size_t at) {
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

TEST_F(ModulesTest, LoadsByNameAndBindsOnlyItsOwnExports) {
    HMODULE h = LoadLibraryW(u"ModTest.dll");
    ASSERT_NE(h, 0u) << GetLastError();
    auto add = reinterpret_cast<AddFn>(GetProcAddress(h, "ModTest_Add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(reinterpret_cast<AddFn>(GetProcAddressW(h, u"ModTest_Add")), add);

    // Names are matched ignoring case and extension spelling; all name the one module.
    EXPECT_EQ(GetModuleHandleW(u"modtest.DLL"), h);
    EXPECT_EQ(GetModuleHandleA("MODTEST"), h);
    // Unlike the two GetModuleHandle calls above, this load adds a reference, which is why the
    // test frees the module twice.
    EXPECT_EQ(LoadLibraryA("modtest"), h);

    // Missing, and defined only by a library the module depends on (libhost).
    for (const char* name : {"ModTest_Missing", "GetLastError", "modtest_add"}) {
        SetLastError(0);
        // The last name differs from the real export only in case: export names are matched
        // exactly, module names are not.
        EXPECT_EQ(GetProcAddress(h, name), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << name;
    }
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModulesTest, MissingModuleFailsWith126) {
    // The list covers a name with and without its extension, an existing module asked for under
    // another extension, and a full device path. All give the same error.
    for (const char16_t* name :
         {u"NoSuchModule.dll", u"NoSuchModule", u"ModTest.exe", u"\\Windows\\NoSuchModule.dll"}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
    EXPECT_EQ(GetModuleHandleW(u"NoSuchModule.dll"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModulesTest, FindsModulesInTheDeviceWindowsFolderIgnoringCase) {
    unsetenv("HOST_MODULE_PATH");
    // Nothing is installed yet, so this failure shows that the later success comes from the copied
    // file.
    EXPECT_EQ(LoadLibraryW(u"DevCopy.dll"), 0u);
    // On a host file system that tells case apart, a "Windows" folder could stand beside
    // "windows". Removing it leaves the lower-case folder as the one to be found.
    std::filesystem::remove_all(Fs("Windows"));
    std::filesystem::create_directories(Fs("windows"));
    std::filesystem::copy_file(LibDir() / "ModTest.so", Fs("windows/DevCopy.so"));
    // Folder, base name and extension all differ from the request: "devcopy.DLL" must lead to
    // windows/DevCopy.so.
    HMODULE h = LoadLibraryW(u"devcopy.DLL");
    ASSERT_NE(h, 0u) << GetLastError();
    EXPECT_NE(GetProcAddress(h, "ModTest_Add"), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
}

// Installed modules keep the device's name: "X.dll" is the file when there is no X.so, by
// path and in the search folders alike; an X.so beside it wins.
TEST_F(ModulesTest, LoadsAModuleInstalledUnderItsDllName) {
    unsetenv("HOST_MODULE_PATH");
    std::filesystem::create_directories(Fs("Program Files/Halvoran"));
    std::filesystem::create_directories(Fs("Windows"));
    std::filesystem::copy_file(LibDir() / "ModTest.so", Fs("Program Files/Halvoran/Inst.dll"));
    std::filesystem::copy_file(LibDir() / "ModTest.so", Fs("Windows/WinInst.dll"));

    // The path differs from the installed Inst.dll in case, so the ".dll" fallback must ignore
    // case as well.
    HMODULE h = LoadLibraryW(u"\\Program Files\\Halvoran\\inst.DLL");
    ASSERT_NE(h, 0u) << GetLastError();
    EXPECT_NE(GetProcAddress(h, "ModTest_Add"), nullptr);
    EXPECT_TRUE(FreeLibrary(h));

    h = LoadLibraryW(u"WinInst.dll");
    ASSERT_NE(h, 0u) << GetLastError();
    EXPECT_TRUE(FreeLibrary(h));

    // Neither name present: still not found.
    EXPECT_EQ(LoadLibraryW(u"\\Program Files\\Halvoran\\Other.dll"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// A desktop device seeks plain names in its "C:\Windows" as well (GetWindowsDirectory); a
// handheld does not. A module installed under its ".dll" name is found by that name again.
TEST_F(ModulesTest, DesktopSeeksPlainNamesInItsWindowsFolder) {
    unsetenv("HOST_MODULE_PATH");
    std::filesystem::create_directories(Fs("C/Windows"));
    std::filesystem::copy_file(LibDir() / "ModTest.so", Fs("C/Windows/DeskMod.dll"));
    // The file is already in place, so only the device's profile, changed on the next line,
    // decides between this failure and the success after it.
    EXPECT_EQ(LoadLibraryW(u"DeskMod.dll"), 0u);
    SetProfile("Device", "Platform", "Windows");
    HMODULE h = LoadLibraryW(u"deskmod.DLL");
    ASSERT_NE(h, 0u) << GetLastError();
    EXPECT_EQ(GetModuleHandleA("DeskMod.dll"), h);
    // The full path and the plain name must lead to the same loaded module, not to a second one.
    EXPECT_EQ(GetModuleHandleA("C:\\Windows\\DeskMod.dll"), h);
    EXPECT_TRUE(FreeLibrary(h));
    // One load and one free: the lookups by name between them took no reference, so the module is
    // gone.
    EXPECT_EQ(GetModuleHandleA("DeskMod.dll"), 0u);
}

TEST_F(ModulesTest, LoadsByDevicePathAndRelativeToTheCurrentDirectory) {
    unsetenv("HOST_MODULE_PATH");
    std::filesystem::create_directories(Fs("Program Files/Halvoran"));
    std::filesystem::create_directories(Fs("C/Prog/Client"));
    std::filesystem::copy_file(LibDir() / "ModTest.so", Fs("Program Files/Halvoran/PathMod.so"));
    std::filesystem::copy_file(LibDir() / "ModTest.so", Fs("C/Prog/Client/RelMod.so"));

    HMODULE h = LoadLibraryW(u"\\program files\\HALVORAN\\PathMod.dll");
    ASSERT_NE(h, 0u) << GetLastError();
    EXPECT_NE(GetProcAddress(h, "ModTest_Add"), nullptr);
    EXPECT_TRUE(FreeLibrary(h));

    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Prog"));
    // The name holds a folder, so it is taken from the current directory: C:\Prog and
    // Client\RelMod.dll give C:\Prog\Client\RelMod.dll, for which RelMod.so is loaded.
    h = LoadLibraryA("Client\\RelMod.dll");
    ASSERT_NE(h, 0u) << GetLastError();
    EXPECT_TRUE(FreeLibrary(h));
    // The current directory belongs to the process, not to the fixture's device, so it is put back
    // before anything else resolves a path.
    host::ResetCurrentDirectory();

    // A path that leaves the device is refused like a missing module.
    EXPECT_EQ(LoadLibraryW(u"\\..\\..\\PathMod.dll"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModulesTest, EntryPointRunsAtFirstLoadAndLastFree) {
    HMODULE h = LoadLibraryW(u"ModTest.dll");
    ASSERT_NE(h, 0u);
    // Attach ran once, with the module's own handle, which already found its string "Hello".
    std::string attached = "attach " + std::to_string(h) + " 5;";
    EXPECT_EQ(Log(), attached);

    // The second load only raises the count. The log stays unchanged through it and through the
    // first free, and the detach entry appears only with the second free.
    EXPECT_EQ(LoadLibraryW(u"ModTest.dll"), h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(Log(), attached);
    EXPECT_EQ(GetModuleHandleW(u"ModTest.dll"), h);

    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(Log(), attached + "detach " + std::to_string(h) + ";");
    EXPECT_EQ(GetModuleHandleW(u"ModTest.dll"), 0u);
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // Loaded again from scratch: attach runs again.
    HMODULE again = LoadLibraryW(u"ModTest.dll");
    ASSERT_NE(again, 0u);
    // The whole history is compared, so an extra or missing entry point call fails here. The new
    // handle is written out separately because it need not equal the old one.
    EXPECT_EQ(Log(), attached + "detach " + std::to_string(h) + ";attach " + std::to_string(again) +
                         " 5;");
    EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(ModulesTest, EntryPointRefusalUnloadsWith1114) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"ModRefuse.dll"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    // The second entry shows that the library was really unloaded after its entry point refused,
    // not merely reported as failed.
    EXPECT_EQ(Log(), "refuse;unloaded;");
    EXPECT_EQ(GetModuleHandleW(u"ModRefuse.dll"), 0u);
}

TEST_F(ModulesTest, LoadStringCutsToTheBuffer) {
    HMODULE h = LoadLibraryW(u"ModTest.dll");
    ASSERT_NE(h, 0u);
    // The size counts the NUL: of "Hello", size 1 leaves no characters, 5 leaves "Hell" and 6 the
    // whole text. The expected return value is the length of the text without its NUL.
    struct Case {
        UINT id;
        int size;
        std::u16string text;
    } cases[] = {
        {IDS_HELLO, 1, u""},
        {IDS_HELLO, 2, u"H"},
        {IDS_HELLO, 5, u"Hell"},
        {IDS_HELLO, 6, u"Hello"},
        {IDS_HELLO, 64, u"Hello"},
        {IDS_ESCAPES, 64, u"Tab\tQuote\"Q\"uote\\ back\nline"},
        {IDS_UNICODE, 64, u"Grüße €"},
        {IDS_FAR, 64, u"far block"},
        {IDS_ESCAPES + 1, 64, u""},  // absent in a block that exists
        {5000, 64, u""},             // absent block
    };
    for (const Case& c : cases) {
        WCHAR buffer[64];
        // The filler makes the NUL visible: comparing one character past the text fails unless the
        // call wrote it, even for an id that does not exist.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        int n = LoadStringW(h, c.id, buffer, c.size);
        EXPECT_EQ(n, static_cast<int>(c.text.size())) << c.id << "/" << c.size;
        EXPECT_EQ(std::u16string(buffer, c.text.size() + 1), c.text + u'\0')
            << c.id << "/" << c.size;
    }

    // With no buffer size, the text itself (no NUL) and its length.
    const WCHAR* direct = nullptr;
    // With size 0 the buffer argument is taken as the address of a pointer, which receives the
    // place of the text inside the module. Hence the cast, and hence the pointer is good only
    // while the module is loaded.
    EXPECT_EQ(LoadStringW(h, IDS_FAR, reinterpret_cast<LPWSTR>(&direct), 0), 9);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(std::u16string(direct, 9), u"far block");

    // The 8-bit form in code page 1252.
    char ansi[64];
    // Each of the seven characters has a single byte in code page 1252, so the count equals that
    // of the wide form.
    EXPECT_EQ(LoadStringA(h, IDS_UNICODE, ansi, sizeof ansi), 7);
    // The literal is split because a hex escape takes every hex digit that follows: the "e" would
    // otherwise become part of \xDF.
    EXPECT_STREQ(ansi,
                 "Gr\xFC\xDF"
                 "e \x80");
    // Three bytes hold two characters and the NUL.
    EXPECT_EQ(LoadStringA(h, IDS_UNICODE, ansi, 3), 2);
    EXPECT_STREQ(ansi, "Gr");
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModulesTest, VersionBlockHasThePlatformLayout) {
    HMODULE h = LoadLibraryW(u"ModTest.dll");
    ASSERT_NE(h, 0u);
    HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    ASSERT_NE(r, 0u);
    // A name of "#" and decimal digits stands for the number, so "#1" must find the same resource
    // as the integer id.
    EXPECT_EQ(FindResourceA(h, "#1", MAKEINTRESOURCEA(16)), r);
    // The pointer leads into the loaded module and needs no release of its own, but it must not be
    // used after FreeLibrary.
    auto p = static_cast<const uint8_t*>(LockResource(LoadResource(h, r)));
    ASSERT_NE(p, nullptr);
    DWORD size = SizeofResource(h, r);
    // The header and key end at 6 + 32 = 38, padded to 40, and the 52 bytes of fixed information
    // end at 92. A larger size means that children follow.
    ASSERT_GT(size, 92u);
    EXPECT_FALSE(FreeResource(LoadResource(h, r)));  // nothing to free, as on the platform

    EXPECT_EQ(Word(p, 0), size);  // wLength
    EXPECT_EQ(Word(p, 2), 52);    // wValueLength: VS_FIXEDFILEINFO
    EXPECT_EQ(Word(p, 4), 0);     // wType
    EXPECT_EQ(std::memcmp(p + 6, u"VS_VERSION_INFO", 32), 0);
    EXPECT_EQ(Dword(p, 40), 0xFEEF04BDu);
    EXPECT_EQ(Dword(p, 44), 0x00010000u);
    // Each dword packs two parts, the higher one in the upper half: 4.2 is 0x00040002, and the 1.6
    // after it 0x00010006.
    EXPECT_EQ(Dword(p, 48), 0x00040002u);  // 4.2
    EXPECT_EQ(Dword(p, 52), 0x00010006u);  // .1.6
    EXPECT_EQ(Dword(p, 56), 0x00040002u);  // product 4.2
    EXPECT_EQ(Dword(p, 60), 0x00000000u);  // .0.0
    EXPECT_EQ(Dword(p, 64), 0x3Fu);        // flags mask
    EXPECT_EQ(Dword(p, 72), 0x00050000u);  // VOS_WINCE
    EXPECT_EQ(Dword(p, 76), 2u);           // VFT_DLL
    // The first child follows the fixed information: a text block named StringFileInfo.
    EXPECT_EQ(Word(p, 94), 0);
    EXPECT_EQ(Word(p, 96), 1);
    // The child starts at 92 with three words for length, value length and type, so its key is at
    // 98. Its 14 letters and NUL take 30 bytes.
    EXPECT_EQ(std::memcmp(p + 98, u"StringFileInfo", 30), 0);

    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(p, u"\\StringFileInfo\\040904B0\\FileVersion", &value, &length));
    // For a text value the length counts characters with the NUL, 7 + 1. For the two binary values
    // below it counts bytes.
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"4.2.1.6");
    ASSERT_TRUE(VerQueryValueW(p, u"\\", &value, &length));
    EXPECT_EQ(length, 52u);
    EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionLS, 0x00010006u);
    ASSERT_TRUE(VerQueryValueW(p, u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    // Language 0x0409 and code page 1200, which is 0x04B0, together spell the block name 040904B0
    // used above.
    EXPECT_EQ(Word(static_cast<const uint8_t*>(value), 0), 0x409);
    EXPECT_EQ(Word(static_cast<const uint8_t*>(value), 2), 1200);
    EXPECT_FALSE(VerQueryValueW(p, u"\\StringFileInfo\\040904b0\\NoSuchValue", &value, &length));

    // The same block read from the file without loading the module: no entry point runs.
    std::vector<uint8_t> block(p, p + size);
    EXPECT_TRUE(FreeLibrary(h));
    // Taken after the free has added its detach entry, so any further entry would come from the
    // version calls below.
    std::string log = Log();
    // Starts at a value other than 0 so that the check shows the call cleared it.
    DWORD handle = 1;
    ASSERT_EQ(GetFileVersionInfoSizeW(u"ModTest.dll", &handle), size);
    EXPECT_EQ(handle, 0u);
    std::vector<uint8_t> copy(size);
    ASSERT_TRUE(GetFileVersionInfoW(u"ModTest.dll", 0, size, copy.data()));
    EXPECT_EQ(copy, block);
    EXPECT_EQ(Log(), log);
    EXPECT_EQ(GetFileVersionInfoSizeW(u"NoSuchModule.dll", &handle), 0u);
}

TEST_F(ModulesTest, FindsResourcesOfOwnTypesAndReportsWhatIsMissing) {
    HMODULE h = LoadLibraryW(u"ModTest.dll");
    ASSERT_NE(h, 0u);
    HRSRC r = FindResourceA(h, MAKEINTRESOURCEA(IDR_PAYLOAD), "rbmp");
    ASSERT_NE(r, 0u);
    // Type names ignore case, and the id may be written as text: both searches must end at the
    // same resource.
    EXPECT_EQ(FindResourceW(h, u"#219", u"RBMP"), r);
    std::ifstream in(std::string(HOST_TEST_SOURCE_DIR) + "/host/modules/payload.bin",
                     std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty or unreadable source file would make the comparison of the bytes prove nothing.
    ASSERT_FALSE(expected.empty());
    HGLOBAL g = LoadResource(h, r);
    ASSERT_EQ(SizeofResource(h, r), expected.size());
    EXPECT_EQ(std::memcmp(LockResource(g), expected.data(), expected.size()), 0);

    struct Missing {
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    } missing[] = {
        {MAKEINTRESOURCEW(IDR_PAYLOAD), u"NOPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {MAKEINTRESOURCEW(218), u"RBMP", ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"PAYLOAD", u"RBMP", ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Missing& m : missing) {
        SetLastError(0);
        EXPECT_EQ(FindResourceW(h, m.name, m.type), 0u);
        EXPECT_EQ(GetLastError(), m.error);
    }
    // The program itself has no resources here.
    EXPECT_EQ(FindResourceW(0, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));

    // Once the module is gone its resources are too.
    EXPECT_TRUE(FreeLibrary(h));
    // The handle was obtained while the module was loaded; it must be refused now rather than give
    // a pointer into unloaded memory.
    EXPECT_EQ(LockResource(g), nullptr);
}

// Expected resource bytes, written out by hand: little-endian words and dwords, UTF-16 text.
struct Bytes {
    std::vector<uint8_t> b;
    // Appends the low 16 bits, low byte first, whatever the host's byte order: 0x4154 becomes 54
    // 41. Higher bits are dropped. Like the other appenders it returns the object, so calls can be
    // chained in layout order.
    Bytes& W(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    // The low word goes first: 0x80C000C0 becomes C0 00 C0 80.
    Bytes& D(uint32_t v) { return W(v & 0xFFFF).W(v >> 16); }
    Bytes& B(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Appends the text as UTF-16 with its closing zero word, so an empty text still takes two
    // bytes.
    Bytes& T(std::u16string_view text) {
        for (char16_t c : text) W(c);
        return W(0);
    }
    Bytes& Rect(int x, int y, int cx, int cy) { return W(x).W(y).W(cx).W(cy); }
    // Pads with zeros to a multiple of four, counted from the start of the resource. The dialog
    // layout needs this before each control, and nothing is added when the size already fits.
    Bytes& Align() {
        while (b.size() % 4 != 0) b.push_back(0);
        return *this;
    }
};

// Dialog templates keep the platform's byte layouts, which the dialog functions read.
TEST_F(ModulesTest, DialogTemplatesHaveThePlatformLayout) {
    Bytes small;
    // Styles come first, then the number of controls, which must match the three aligned entries
    // below, then the rectangle, menu, class, title and font.
    small.D(0x80C000C0).D(0).W(3).Rect(10, 20, 100, 50).W(0).W(0).T(u"Hi").W(8).T(u"MS Sans Serif");
    small.Align().D(0x50020000).D(0).Rect(1, 2, 3, 4).W(0xFFFF).W(0xFFFF).W(0x82).T(u"A").W(0);
    // A word 0xFFFF says that a number follows in place of a text. Here both the class and the
    // title (116) are given that way.
    small.Align().D(0x4000000E).D(0x200).Rect(5, 6, 7, 8).W(1001).W(0xFFFF).W(0x82);
    small.W(0xFFFF).W(116).W(0);
    small.Align().D(0x50800020).D(0).Rect(9, 10, 11, 12).W(1002).W(0xFFFF).W(0x81).T(u"").W(0);
    Bytes extended;
    // The extended layout opens with 1 and 0xFFFF, which sets it apart from the plain one. It adds
    // a help id and puts the extended style before the style, the reverse of the order above.
    extended.W(1).W(0xFFFF).D(77).D(0).D(0x40000040).W(1).Rect(0, 0, 60, 30);
    extended.W(0xFFFF).W(136).W(0).T(u"").W(9).W(700).B(1).B(0).T(u"Tahoma");
    // Control ids are dwords here, so 70000, too large for a word, is kept whole.
    extended.Align().D(55).D(0x20000).D(0x58010000).Rect(1, 2, 3, 4).D(70000);
    extended.W(0xFFFF).W(0x80).T(u"Go").W(0);

    HMODULE h = LoadLibraryW(u"ModTest.dll");
    ASSERT_NE(h, 0u);
    const std::pair<int, const Bytes*> cases[] = {{IDD_SMALL, &small}, {IDD_EXTENDED, &extended}};
    for (const auto& [id, expected] : cases) {
        HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5));
        ASSERT_NE(r, 0u) << id;
        // Must stop the test on a mismatch, because the copy below reads as many bytes as are
        // expected, not as many as the resource has.
        ASSERT_EQ(SizeofResource(h, r), expected->b.size()) << id;
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(h, r)));
        EXPECT_EQ(std::vector<uint8_t>(data, data + expected->b.size()), expected->b) << id;
    }
    FreeLibrary(h);
}

// Icons become a group directory and one image resource each; menus and dialog data keep the
// platform's layouts.
TEST_F(ModulesTest, IconMenuAndDialogDataHaveThePlatformLayout) {
    std::ifstream in(std::string(HOST_TEST_SOURCE_DIR) + "/host/modules/test.ico",
                     std::ios::binary);
    std::vector<uint8_t> ico((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    // The file starts with 6 bytes and two directory entries of 16 bytes each, all of which the
    // reads below rely on.
    ASSERT_GT(ico.size(), 6u + 32u);
    // An entry holds the image's size at 8 and its file offset at 12; the second entry starts at 6
    // + 16 = 22.
    uint32_t size16 = Dword(ico.data(), 6 + 8), size32 = Dword(ico.data(), 22 + 8);
    Bytes group;
    group.W(0).W(1).W(2);
    // A group entry repeats the file's entry but ends in a word with the image's resource id
    // instead of the file offset. Ids 1 and 2 are the ones fetched separately below.
    group.B(16).B(16).B(0).B(0).W(1).W(32).D(size16).W(1);
    group.B(32).B(32).B(0).B(0).W(1).W(32).D(size32).W(2);
    Bytes menu;
    // The entry flagged 0x10 opens a popup and has no id word. 0x80 marks the last entry of a
    // level: 0x81 closes the popup and 0x80 the menu itself. Three zero words are a separator:
    // flags, id and an empty text.
    menu.W(0).W(0).W(0x10).T(u"&File").W(0x08).W(100).T(u"&Open").W(0).W(0).W(0);
    menu.W(0x81).W(101).T(u"E&xit").W(0x80).W(102).T(u"&Help");
    Bytes init;
    // A control id, a message and a dword length of 4 precede the data, whose words 0x4154 and
    // 0x42 are the bytes of "TAB" and its NUL. The last zero word ends the list.
    init.W(1001).W(0x403).W(4).W(0).W(0x4154).W(0x42).W(0);

    HMODULE h = LoadLibraryW(u"ModTest.dll");
    ASSERT_NE(h, 0u);
    // A resource that is not found yields no bytes, so the comparison fails without touching a
    // null pointer.
    auto bytes = [h](int id, int type) {
        HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
        if (r == 0) return std::vector<uint8_t>();
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(h, r)));
        return std::vector<uint8_t>(data, data + SizeofResource(h, r));
    };
    EXPECT_EQ(bytes(IDI_TEST, 14), group.b);
    uint32_t offset16 = Dword(ico.data(), 6 + 12), offset32 = Dword(ico.data(), 22 + 12);
    EXPECT_EQ(bytes(1, 3),
              std::vector<uint8_t>(ico.begin() + offset16, ico.begin() + offset16 + size16));
    EXPECT_EQ(bytes(2, 3),
              std::vector<uint8_t>(ico.begin() + offset32, ico.begin() + offset32 + size32));
    EXPECT_EQ(bytes(IDM_MAIN, 4), menu.b);
    EXPECT_EQ(bytes(IDD_SMALL, 240), init.b);
    FreeLibrary(h);
}

TEST_F(ModulesTest, ProgramFindsItsOwnResources) {
    // Runs as a process of its own because the resources of a program belong to its own image, and
    // this test program has none.
    auto result = testing_support::RunProcess({(BinDir() / "resprog").string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Program text|12|version\n");
}

TEST_F(ModulesTest, GeneratorStopsAtAScriptErrorWithItsLine) {
    std::filesystem::path dir = Device() / "scripts";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ids.h") << "#define IDS_ONE 1\n#if\n#endif\n";
    struct Case {
        const char* script;
        const char* where;  // file:line
        const char* message;
    } cases[] = {
        {"STRINGTABLE\nBEGIN\n  1 \"a\"\n  2 oops\nEND\n", "bad.rc:4", "expected a quoted text"},
        {"STRINGTABLE\nBEGIN\n  1 \"open\nEND\n", "bad.rc:3", "string not closed"},
        {"STRINGTABLE { 1 \"x\"\n 1 \"y\" }\n", "bad.rc:2", "already defined at"},
        {"STRINGTABLE\nBEGIN\n  1 \"a\"\n", "bad.rc:3", "STRINGTABLE has no END"},
        {"STRINGTABLE { UNKNOWN_ID \"x\" }\n", "bad.rc:1", "'UNKNOWN_ID' is not defined"},
        {"1 VERSIONINFO\nFILEVERSION 1,2\nBEGIN\n BLOCK \"x\"\n BEGIN\n  VALUE \"a\", 1, \"b\"\n "
         "END\nEND\n",
         "bad.rc:6", "mixes text and numbers"},
        {"1 VERSIONINFO\nFILEVERSION 1,70000\nBEGIN\nEND\n", "bad.rc:2", "above 65535"},
        {"\n#include \"missing.h\"\n", "bad.rc:2", "cannot find #include"},
        {"#include \"ids.h\"\n", "ids.h:2", "#if needs a value"},
        {"1 ACCELERATORS\nBEGIN\nEND\n", "bad.rc:1", "ACCELERATORS resources are not supported"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n LTEXT \"a\", 1, 2, 3\nEND\n", "bad.rc:4", "expected ','"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\n BUTTON \"a\", 1, 2, 3, 4, 5\nEND\n", "bad.rc:3",
         "unknown control statement"},
        {"1 MENU\nBEGIN\n POPUP \"x\"\n BEGIN\n END\nEND\n", "bad.rc:4",
         "a menu level has no items"},
        {"1 ICON \"ids.h\"\n", "bad.rc:1", "is not an icon file"},
        {"1 CURSOR \"ids.h\"\n", "bad.rc:1", "is not a cursor file"},
        {"1 DIALOG 0, 0, 10, 70000\nBEGIN\nEND\n", "bad.rc:1", "outside -32768..32767"},
        {"STRINGTABLE { 1 \"bad \\q escape\" }\n", "bad.rc:1", "unknown escape"},
        {"STRINGTABLE { 1 \"\xFF\" }\n", "bad.rc:1", "not valid UTF-8"},
        {"1 TOOLBAR 16, 15\nBEGIN\n BUTTON 1\n BUTTON 0\nEND\n", "bad.rc:4",
         "command id must be 1..65535"},
        {"1 TOOLBAR 16\nBEGIN\nEND\n", "bad.rc:2", "expected ',' in TOOLBAR width, height"},
        {"1 TOOLBAR 0, 15\nBEGIN\nEND\n", "bad.rc:1", "size must be 1..65535"},
        {"1 TOOLBAR 16, 15\nBEGIN\n MENUITEM 5\nEND\n", "bad.rc:3", "expected BUTTON, SEPARATOR"},
        {"1 TOOLBAR 16, 15\nBEGIN\n BUTTON 1\n", "bad.rc:3", "TOOLBAR has no END"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "bad.rc", std::ios::trunc) << c.script;
        std::filesystem::path out = dir / "out.cpp";
        auto result = testing_support::RunProcess(
            {(BinDir() / "rcgen").string(), "-o", out.string(), (dir / "bad.rc").string()});
        EXPECT_EQ(result.exitCode, 1) << c.script;
        // The full path must appear, so an error inside an included file is blamed on that file
        // and not on bad.rc.
        std::string expected = (dir / c.where).string() + ": error: ";
        EXPECT_NE(result.err.find(expected), std::string::npos)
            << result.err << " for " << c.script;
        EXPECT_NE(result.err.find(c.message), std::string::npos)
            << result.err << " for " << c.script;
        // A failed run must leave no output behind. All cases share this path, so a file left by
        // one would also fail the cases after it.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.script;
    }
}

}  // namespace
