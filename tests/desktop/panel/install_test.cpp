// `hostctl install panel`: the applet and its language libraries in "C:\Windows", HVCache and
// HVShare in the client's folder, each byte for byte the built file, and DataDirectory recorded
// only where the device has none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"

namespace {

namespace fs = std::filesystem;
namespace reg = testing_support::registry;

// The second test seeds DataDirectory under this key and DataDirectory() reads it back, so both
// look at the same value.
constexpr char16_t kClientKey[] = u"SOFTWARE\\Halvoran\\Client\\hvclient";

using InstallPanelTest = testing_support::DeviceTest;

// A file that cannot be opened reads as an empty string; the directory listing in
// PlacesTheBuiltFiles is what proves a placed file exists.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Output on stderr fails the test but does not stop it, so callers still get the exit code to
// assert on.
int Install() {
    auto result = testing_support::RunProcess(
        {(testing_support::BinDir() / "hostctl").string(), "install", "panel"});
    EXPECT_EQ(result.err, "");
    return result.exitCode;
}

std::u16string DataDirectory() {
    auto value = reg::Read(kClientKey, u"DataDirectory", HKEY_LOCAL_MACHINE);
    if (value.rc != ERROR_SUCCESS || value.type != REG_SZ) return u"<none>";
    std::u16string text;
    // Joins byte pairs, low byte first: 0x43, 0x00 becomes u'C'. An odd last byte is ignored.
    for (size_t i = 0; i + 1 < value.bytes.size(); i += 2)
        text += static_cast<char16_t>(value.bytes[i] | value.bytes[i + 1] << 8);
    // Cuts at the stored terminator; without one, find gives npos and the whole text stays.
    return text.substr(0, text.find(u'\0'));
}

TEST_F(InstallPanelTest, PlacesTheBuiltFiles) {
    ASSERT_EQ(Install(), 0);
    const struct {
        const char* device;
        const char* built;
    } placed[] = {
        {"C/Windows/HVPANEL.cpl", "HVPANEL.cpl"},
        {"C/Windows/Lintext.dll", "Lintext.so"},
        {"C/Windows/Linform.dll", "Linform.so"},
        {"C/Windows/Lintext_XX.dll", "Lintext_XX.so"},
        {"C/Windows/Linform_XX.dll", "Linform_XX.so"},
        {"C/Program Files/Halvoran/Client/HVCache.dll", "HVCache.so"},
        {"C/Program Files/Halvoran/Client/HVShare.dll", "HVShare.so"},
    };
    std::set<std::string> expected;
    for (const auto& row : placed) {
        expected.insert(row.device);
        EXPECT_EQ(Contents(Fs(row.device)), Contents(testing_support::LibDir() / row.built))
            << row.device;
    }
    // Walks the whole device tree, so a stray file in any folder fails the comparison as surely as
    // a missing one.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Device() / "fs"))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), Device() / "fs").string());
    EXPECT_EQ(files, expected);
    EXPECT_EQ(DataDirectory(), u"C:\\Program Files\\Halvoran\\Data");
}

TEST_F(InstallPanelTest, KeepsADataDirectoryAlreadyRecorded) {
    // Differs from the default path the first test expects, so an overwrite by the install would
    // show.
    reg::SetString(kClientKey, u"DataDirectory", u"D:\\Elsewhere\\Data", HKEY_LOCAL_MACHINE);
    ASSERT_EQ(Install(), 0);
    EXPECT_EQ(DataDirectory(), u"D:\\Elsewhere\\Data");
}

}  // namespace
