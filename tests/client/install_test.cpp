// hostctl install, which places each package as the build's install manifests say: the files
// it copies into the device, byte for byte the built ones, and the registry values it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinDir;
using testing_support::RunProcess;

using InstallTest = testing_support::DeviceTest;

// One row says that installing the package puts the built file at the device path, with its
// content unchanged.
struct Placed {
    const char* package;
    const char* device;  // below the device's fs/
    const char* built;   // below the build
};
// The table has to be complete, because the test compares it with every file on the device: a file
// added to one of these packages' manifests needs a row here. A library may be placed under two
// names, as SwiCDMA is, and two packages may place the same file.
constexpr Placed kPlaced[] = {
    {"handheld", "Program Files/Halvoran/Halvoran PPC.exe", "bin/halvoran-ppc"},
    {"handheld", "Program Files/Halvoran/PocketPlat.dll", "lib/PocketPlat.so"},
    {"handheld", "Program Files/Halvoran/HPCFull.dll", "lib/HPCFull.so"},
    {"handheld", "Program Files/Halvoran/HPCHalf.dll", "lib/HPCHalf.so"},
    {"handheld", "Windows/iexplore.exe", "bin/hostbrowse"},
    {"dialer", "C/Program Files/Corvex Dialer/Corvex Dialer.exe", "bin/corvex-dialer"},
    {"dialer", "C/Program Files/Corvex Dialer/DialRes001.dll", "lib/DialRes001.so"},
    {"ras", "Windows/rasapi32.so", "lib/rasapi32.so"},
    {"ras", "Windows/rnaph.so", "lib/rnaph.so"},
    {"ras", "Windows/pdh.so", "lib/pdh.so"},
    {"aircard", "Windows/SwiCDMA.dll", "lib/SwiCDMA.so"},
    {"aircard", "Windows/SwiCDMA.so", "lib/SwiCDMA.so"},
    {"ce-dialer", "Program Files/Corvex Dialer/Corvex Dialer.exe", "bin/corvex-dialer-ce"},
    {"ce-dialer", "Program Files/Corvex Dialer/DialRes001.dll", "lib/ceDialRes001.so"},
    {"ce-dialer", "Program Files/Corvex Dialer/oiTOLVHV.dll", "lib/oiTOLVHV.so"},
    {"ce-dialer", "Program Files/Corvex Dialer/hiAirModem.dll", "lib/hiAirModem.so"},
    {"ce-dialer", "Program Files/Corvex Dialer/Modem Setup Wizard.exe", "bin/Modem Setup Wizard"},
    {"ce-dialer", "Windows/SwiCDMA.dll", "lib/SwiCDMA.so"},
    {"ce-dialer", "Windows/SwiCDMA.so", "lib/SwiCDMA.so"},
    {"ce-dialer", "Program Files/Halvoran/Halvoran HPC.exe", "bin/halvoran-ppc"},
    {"ce-dialer", "Program Files/Halvoran/HPCFull.dll", "lib/HPCFull.so"},
};

std::string Hostctl() {
    return (BinDir() / "hostctl").string();
}

// A file that cannot be opened reads as empty, so whether a device file exists at all is settled
// by DeviceFiles.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The regular files below the device's fs/, relative to it.
std::set<std::string> DeviceFiles(const fs::path& root) {
    // A set makes the comparison independent of the order in which the directory is walked.
    // Folders are left out, so an empty one goes unnoticed.
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// Each package in turn adds its files to the device, and nothing else.
TEST_F(InstallTest, EachPackagePlacesTheBuiltFiles) {
    // Kept across the loop because all packages go onto one device. The set grows from 5 files to
    // 7, 10, 12 and then 18: ce-dialer has 9 rows, but 3 of its paths are already there.
    std::set<std::string> expected;
    for (const char* package : {"handheld", "dialer", "ras", "aircard", "ce-dialer"}) {
        SCOPED_TRACE(package);
        auto result = RunProcess({Hostctl(), "install", package});
        // Stops at a failed install and shows the tool's error output, since the file comparisons
        // would only repeat the failure.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        for (const Placed& row : kPlaced) {
            // Turned into a string because == on two char pointers would compare addresses.
            if (std::string(row.package) != package) continue;
            expected.insert(row.device);
            // The built paths start at "bin/" or "lib/", so they are resolved from the folder
            // above BinDir.
            fs::path built = BinDir().parent_path() / row.built;
            EXPECT_EQ(Contents(Fs(row.device)), Contents(built)) << row.device;
        }
        // Equality works both ways: it finds files that no row names, and files of earlier
        // packages that this install removed.
        EXPECT_EQ(DeviceFiles(Device() / "fs"), expected);
    }
}

// The handheld client's manifest gives the folder of its programs.
TEST_F(InstallTest, HandheldWritesTheProgramsFolder) {
    ASSERT_EQ(RunProcess({Hostctl(), "install", "handheld"}).exitCode, 0);
    auto value =
        testing_support::registry::Read(u"Software\\Halvoran\\Proxy\\Parameters", u"Programs");
    ASSERT_EQ(value.rc, ERROR_SUCCESS);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    std::u16string folder = u"\\Program Files\\Halvoran";
    // The stored value includes its terminator, hence the + 1: 23 characters and the terminator
    // are 24 units, or 48 bytes.
    std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(folder.c_str()),
                            reinterpret_cast<const BYTE*>(folder.c_str() + folder.size() + 1));
    EXPECT_EQ(value.bytes, bytes);
}

// The Windows CE dialer's plug-ins are named by the keys the dialer reads, and the H/PC client
// is given its platform library.
TEST_F(InstallTest, CeDialerWritesThePlugInsAndThePlatform) {
    ASSERT_EQ(RunProcess({Hostctl(), "install", "ce-dialer"}).exitCode, 0);
    const std::u16string root = u"Software\\Corvex\\Corvex Dialer\\3.00.000";
    const struct {
        // The plug-in keys are machine-wide while the client's settings belong to the user, so
        // each row names its hive.
        HKEY hive;
        std::u16string key;
        const char16_t* name;
        // The plug-ins and the programs folder are full device paths, but PlatformName is a bare
        // file name.
        std::u16string text;
    } kValues[] = {
        {HKEY_LOCAL_MACHINE, root + u"\\Optimization\\oiTOLVHV", u"DLL",
         u"\\Program Files\\Corvex Dialer\\oiTOLVHV.dll"},
        {HKEY_LOCAL_MACHINE, root + u"\\Devices\\AirCard 510", u"DLL",
         u"\\Program Files\\Corvex Dialer\\hiAirModem.dll"},
        {HKEY_CURRENT_USER, u"Software\\Halvoran\\Platform", u"PlatformName", u"HPCFull.dll"},
        {HKEY_CURRENT_USER, u"Software\\Halvoran\\Proxy\\Parameters", u"Programs",
         u"\\Program Files\\Halvoran"},
    };
    for (const auto& row : kValues) {
        auto value = testing_support::registry::Read(row.key, row.name, row.hive);
        // Checked first, because type and bytes mean something only after a successful read.
        ASSERT_EQ(value.rc, ERROR_SUCCESS);
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
        // As with the programs folder, the expected bytes run through the terminator.
        std::vector<BYTE> bytes(
            reinterpret_cast<const BYTE*>(row.text.c_str()),
            reinterpret_cast<const BYTE*>(row.text.c_str() + row.text.size() + 1));
        EXPECT_EQ(value.bytes, bytes);
    }
}

// A word that no manifest names installs nothing, and the usage names the packages.
TEST_F(InstallTest, UnknownPackageIsRefused) {
    auto result = RunProcess({Hostctl(), "install", "office"});
    // The usage error has its own exit code, 2, apart from the 0 of a completed install.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(
        result.err.find("install aircard|ce-dialer|desktop|dialer|handheld|panel|pocketpc|ras"),
        std::string::npos)
        << result.err;
    // The refusal comes before anything is copied; the device still holds no files.
    EXPECT_TRUE(DeviceFiles(Device() / "fs").empty());
}

}  // namespace
