/*
 * Checks how device paths become host paths below the fs directory of the test device: case
 * matching, drives, invalid names, length limits, symbolic links and the current directory. Most
 * checks go through Map, which puts the result or the error code into one string, so that good and
 * refused paths can be compared alike. The current directory is state of the process that relative
 * paths depend on, so it is reset after each test. The last test runs the hostctl program for the
 * same mapping.
 */
#include <fcntl.h>
#include <unistd.h>
#include "host/false_reports.h"

#include <string>

#include "host/device.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::DeviceTest;

class PathsTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The mixed case matters: tests ask for these folders in other spellings and expect the
        // ones created here. The folder C makes drive C: exist.
        std::filesystem::create_directories(Fs("My Documents/Sub"));
        std::filesystem::create_directories(Fs("C/Halvoran/Data"));
    }
    void TearDown() override {
        // Without this, a test that leaves the current directory on C: would change what relative
        // and root-relative paths mean in the next one.
        host::ResetCurrentDirectory();
        DeviceTest::TearDown();
    }

    // The mapped path below fs/, or the error.
    std::string Map(std::u16string_view devicePath) {
        std::filesystem::path hostPath;
        if (DWORD err = host::MapDevicePath(devicePath, hostPath))
            return "error " + std::to_string(err);
        // Works on the text of the paths alone, so a symbolic link keeps its own name in the
        // result, and the root of the tree itself comes out as ".".
        return hostPath.lexically_relative(Device() / "fs").generic_string();
    }
};

HOST_STRING_COPY_FALSE_REPORTS_BEGIN
// GCC 12 reports the inlined copies of this test's strings falsely (bounds, size).
TEST_F(PathsTest, MapsDeviceFormsOntoTheTreeMatchingCase) {
    // Parts that exist take their spelling on disk and the others keep the one given: \my
    // documents\SUB\New.TXT becomes My Documents/Sub/New.TXT. A ".." may not climb above the root,
    // so \a\..\..\x fails, with two steps up from a depth of one. The length limit counts
    // separators: 1 + 200 + 1 + 57 = 259 characters pass, and one more gives error 206. The path
    // with a zero character is built with an explicit length, or it would end at the zero.
    struct Case {
        std::u16string path;
        std::string expected;
    } cases[] = {
        {u"\\My Documents\\a.txt", "My Documents/a.txt"},
        {u"\\my documents\\SUB\\New.TXT", "My Documents/Sub/New.TXT"},
        {u"/MY DOCUMENTS/sub/x", "My Documents/Sub/x"},
        {u"\\windows\\iexplore.exe", "Windows/iexplore.exe"},
        {u"\\Windows\\", "Windows"},
        {u"\\", "."},
        {u"C:\\Halvoran\\Data", "C/Halvoran/Data"},
        {u"c:/halvoran/data/Mccache", "C/Halvoran/Data/Mccache"},
        {u"c:\\", "C"},
        {u"C:\\Halvoran/./Data\\\\x", "C/Halvoran/Data/x"},
        {u"\\My Documents\\..\\Windows", "Windows"},
        {u"\\name. ", "name"},           // trailing dots and blanks are not part of a name
        {u"/etc/passwd", "etc/passwd"},  // '/' is a separator: this is \etc\passwd
        {u"D:\\x", "error 3"},           // no fs/D: no drive D
        {u"\\..\\x", "error 3"},
        {u"\\a\\..\\..\\x", "error 3"},
        {u"C:\\..", "error 3"},
        {u"", "error 3"},
        {u"\\a<b", "error 123"},
        {u"\\a|b\\c", "error 123"},
        {u"\\x?.txt", "error 123"},  // wildcards only in search patterns
        {u"\\a:b", "error 123"},
        {u"1:\\x", "error 123"},
        {u"\\a\x01", "error 123"},
        {std::u16string(u"\\a\0b", 4), "error 123"},
        {u"\\\\server\\share\\x", "error 161"},
        {u"//?/c:/x", "error 161"},
        {u"\\a\\" + std::u16string(255, u'b'), "a/" + std::string(255, 'b')},
        {u"\\a\\" + std::u16string(256, u'b'), "error 206"},  // a name over 255
        {u"\\" + std::u16string(200, u'a') + u"\\" + std::u16string(57, u'b'),
         std::string(200, 'a') + "/" + std::string(57, 'b')},  // 259 characters
        {u"\\" + std::u16string(200, u'a') + u"\\" + std::u16string(58, u'b'), "error 206"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Map(c.path), c.expected) << "path of " << c.path.size() << " characters";

    std::filesystem::path hostPath;
    // The narrow form takes a one-byte code page, in which \xe9 is é. The host name is UTF-8, so
    // that becomes the two bytes c3 a9.
    EXPECT_EQ(host::MapDevicePathA("\\My Documents\\caf\xe9", hostPath), 0u);
    EXPECT_EQ(hostPath, Fs("My Documents/caf\xc3\xa9"));
}
HOST_STRING_COPY_FALSE_REPORTS_END

TEST_F(PathsTest, SymbolicLinksMayNotLeadOutOfTheTree) {
    std::filesystem::create_directory_symlink(Fs("My Documents"), Fs("docs"));
    std::filesystem::create_directory_symlink("/tmp", Fs("out"));
    // Seen from fs/My Documents, three steps up lead to the parent of the device directory, so
    // this relative link leaves the tree as the absolute ones do.
    std::filesystem::create_symlink("../../../etc/passwd", Fs("My Documents/up"));
    // The target does not exist, so a check that only resolves existing files could miss it, and
    // creating a file through the link would write outside the tree.
    std::filesystem::create_symlink("/tmp/hv-created-by-link", Fs("dangling"));
    EXPECT_EQ(Map(u"\\docs\\sub\\f"), "docs/Sub/f");
    EXPECT_EQ(Map(u"\\out\\x"), "error 5");
    EXPECT_EQ(Map(u"\\My Documents\\up"), "error 5");
    EXPECT_EQ(Map(u"\\dangling"), "error 5");
    EXPECT_EQ(CreateFileW(u"\\dangling", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(std::filesystem::exists("/tmp/hv-created-by-link"));
}

TEST_F(PathsTest, RelativeAndRootRelativePathsFollowTheCurrentDirectory) {
    char16_t buffer[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 1u);
    EXPECT_EQ(std::u16string(buffer), u"\\");

    ASSERT_TRUE(SetCurrentDirectoryA("c:/halvoran"));
    char narrow[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, narrow), 11u);
    EXPECT_EQ(std::string(narrow), "C:\\halvoran");
    // On success the result excludes the terminating zero (11), but for a small buffer it includes
    // it (12).
    EXPECT_EQ(GetCurrentDirectoryA(5, narrow), 12u);  // too small: the size needed

    EXPECT_EQ(Map(u"Data\\call.log"), "C/Halvoran/Data/call.log");
    EXPECT_EQ(Map(u"..\\Windows"), "C/Windows");
    EXPECT_EQ(Map(u"\\000042\\MCCACHE"), "C/000042/MCCACHE");  // on the current drive
    EXPECT_EQ(Map(u"C:Data"), "C/Halvoran/Data");

    // A leading backslash means the root of the current drive, which has no such folder. The
    // failed call leaves the current directory as it was.
    EXPECT_FALSE(SetCurrentDirectoryW(u"\\My Documents"));  // C:\My Documents
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    host::ResetCurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryW(u"\\My Documents\\Sub"));
    EXPECT_EQ(Map(u"..\\x"), "My Documents/x");
    EXPECT_EQ(Map(u"\\x"), "x");
    // The current directory is not on C: now, so C:x starts at the root of that drive. With
    // C:\halvoran current, C:Data was taken relative to it.
    EXPECT_EQ(Map(u"C:x"), "C/x");

    EXPECT_FALSE(SetCurrentDirectoryW(u"\\nowhere"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    close(creat(Fs("file").c_str(), 0644));
    EXPECT_FALSE(SetCurrentDirectoryW(u"\\file"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    // The 17 characters of \My Documents\Sub: the two failed calls above changed nothing.
    EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buffer), 17u);
}

TEST_F(PathsTest, HostctlPrintsTheHostPathOrRefuses) {
    auto hostctl = (testing_support::BinDir() / "hostctl").string();
    std::filesystem::create_directories(Fs("My Documents/R\xc3\xa9sum\xc3\xa9"));
    // The capital É (c3 89) has to match the small é (c3 a9) on disk, so case matching goes beyond
    // ASCII.
    auto ok = testing_support::RunProcess(
        {hostctl, "path", "\\my documents\\R\xc3\x89SUM\xc3\x89\\Notes.txt"});  // UTF-8
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, Fs("My Documents/R\xc3\xa9sum\xc3\xa9/Notes.txt").string() + "\n");

    // A step above the root, a missing drive and a wildcard are all refused. Standard output must
    // stay empty, so that a caller who uses it as a path gets none; the reason goes to standard
    // error.
    for (const char* bad : {"\\..\\..\\etc\\passwd", "Q:\\x", "\\a*b"}) {
        auto refused = testing_support::RunProcess({hostctl, "path", bad});
        EXPECT_NE(refused.exitCode, 0) << bad;
        EXPECT_EQ(refused.out, "") << bad;
        EXPECT_NE(refused.err.find("names no file of the device"), std::string::npos) << bad;
    }
}

}  // namespace
