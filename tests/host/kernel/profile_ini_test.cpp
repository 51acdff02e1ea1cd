/*
 * Checks how INI files on the device are read: text and number lookups, the list of section names,
 * and reading again after a change. The fixture writes hvclient.ini into the device's Windows
 * folder before each test, and the tests reach it by bare name or device path. The last test keeps
 * its own file and replaces it between lookups, so that stale content would be noticed.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

using testing_support::DeviceTest;

class ProfileIniTest : public DeviceTest {
protected:
    void SetUp() override {
        // The base fixture comes first because the file below is written through its Fs().
        DeviceTest::SetUp();
        // The expected values rest on the oddities here: Port and port collide, [Other] and
        // [other] collide, Server has blanks outside its quotes, and Hidden is commented out.
        std::ofstream(Fs("C/Windows/hvclient.ini"))
            << "; settings\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvoran\\Client\\hvclient]\n"
               "  Server =  \"cache.example\"  \n"
               "Port=8080\n"
               "port=9090\n"
               "Retries = -3\n"
               "Odd=12abc\n"
               "Word=x\n"
               ";Hidden=1\n"
               "[Other]\n"
               "Quote='a b'\n"
               "[other]\n"
               "Late=1\n";
    }
};

TEST_F(ProfileIniTest, ValuesMatchIgnoringCaseAndFirstWins) {
    const char* file = "hvclient.ini";  // no folder: the Windows folder
    const char* section = "hkey_local_machine\\software\\halvoran\\client\\HVCLIENT";
    char buffer[1200];
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {section, "SERVER", "cache.example"},
        {section, "port", "8080"},
        {section, "Hidden", "dflt"},
        {"Other", "quote", "a b"},
        {"OTHER", "Late", "dflt"},  // only the first section of a name counts
        {"Missing", "Port", "dflt"},
    };
    for (const Case& c : cases) {
        // The default is passed with two trailing blanks and must come back as "dflt" with length
        // 4, so defaults are trimmed at the end as well.
        DWORD n = GetPrivateProfileStringA(c.section, c.key, "dflt  ", buffer, sizeof buffer, file);
        EXPECT_EQ(std::string(buffer), c.value) << c.key;
        EXPECT_EQ(n, c.value.size()) << c.key;
    }
    // Six bytes hold five characters and the terminator. The path in capitals must still find the
    // file.
    EXPECT_EQ(
        GetPrivateProfileStringA(section, "Server", "", buffer, 6, "C:\\Windows\\HVCLIENT.INI"),
        5u);
    EXPECT_EQ(std::string(buffer), "cache");  // cut to the buffer

    EXPECT_EQ(GetPrivateProfileIntA(section, "Port", 7, file), 8080u);
    // The call returns an unsigned number, so -3 arrives wrapped around and is cast back.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA(section, "Retries", 7, file)), -3);
    // Conversion stops at the first character that is no digit: 12abc gives 12, and Word=x gives
    // 0. The default 7 is for a key that is absent, not for one that is no number.
    EXPECT_EQ(GetPrivateProfileIntA(section, "Odd", 7, file), 12u);
    EXPECT_EQ(GetPrivateProfileIntA(section, "Word", 7, file), 0u);
    EXPECT_EQ(GetPrivateProfileIntA(section, "None", 7, file), 7u);
    EXPECT_EQ(GetPrivateProfileIntA(section, "Port", 7, "\\nowhere.ini"), 7u);
    // A folder is no file to read: the defaults.
    EXPECT_EQ(GetPrivateProfileIntA(section, "Port", 7, "C:\\Windows"), 7u);
    // The result is the length of the default "d".
    EXPECT_EQ(
        GetPrivateProfileStringA(section, "Server", "d", buffer, sizeof buffer, "C:\\Windows"), 1u);
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer, sizeof buffer, "C:\\Windows"), 0u);
}

TEST_F(ProfileIniTest, SectionNamesAreAListEndingInAnEmptyName) {
    char buffer[1200];
    DWORD n = GetPrivateProfileSectionNamesA(buffer, sizeof buffer, "hvclient.ini");
    const char list[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvoran\\Client\\hvclient\0Other\0other\0";
    // sizeof counts the literal's implicit terminator, which is dropped here, while the three
    // written ones stay. That makes 53 + 6 + 6 = 65 characters.
    std::string expected(list, sizeof list - 1);
    ASSERT_EQ(n, expected.size());
    // The returned length covers the terminator of each name but not the extra one that ends the
    // list, so one more byte is compared. Both Other and other are listed, though lookups use the
    // first.
    EXPECT_EQ(std::string(buffer, n + 1), expected + '\0');

    char small[10];
    // A cut list still ends in two zero bytes, so ten bytes leave room for eight characters.
    EXPECT_EQ(GetPrivateProfileSectionNamesA(small, sizeof small, "hvclient.ini"), 8u);
    EXPECT_EQ(std::string(small, 10), std::string("HKEY_LOC\0\0", 10));

    n = GetPrivateProfileSectionNamesA(buffer, sizeof buffer, "\\missing.ini");
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buffer[0], 0);
}

// Values are read from the file as it is now: rewritten at the same size and with its old
// modification time put back, moved over by another file, or a section with many keys.
TEST_F(ProfileIniTest, ARewrittenFileIsReadAgain) {
    const auto path = Fs("C/Windows/change.ini");
    const char* file = "C:\\Windows\\change.ini";
    char buffer[64];
    // Every call asks the platform again and copies the shared buffer into a new string.
    auto value = [&](const char* key) {
        GetPrivateProfileStringA("S", key, "none", buffer, sizeof buffer, file);
        return std::string(buffer);
    };
    std::ofstream(path) << "[S]\nA=one\n";
    EXPECT_EQ(value("a"), "one");
    const auto written = std::filesystem::last_write_time(path);
    std::ofstream(path) << "[S]\nA=two\n";
    // "one" and "two" have the same length and the old time is restored, so neither size nor time
    // reveals the change.
    std::filesystem::last_write_time(path, written);
    EXPECT_EQ(value("A"), "two");

    std::string many = "[s]\n";
    for (int i = 0; i < 100; ++i) many += "K" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    many += "k7=late\n";
    std::ofstream(Fs("C/Windows/other.ini")) << many;
    // The rename puts a different file under the same path. A is gone with the old content, and
    // k7=late at the end must lose to K7=7.
    std::filesystem::rename(Fs("C/Windows/other.ini"), path);
    EXPECT_EQ(value("k7"), "7");  // the first of a key, in any case
    EXPECT_EQ(value("K99"), "99");
    EXPECT_EQ(value("A"), "none");
    EXPECT_EQ(GetPrivateProfileIntA("S", "k42", 0, file), 42u);
}

}  // namespace
