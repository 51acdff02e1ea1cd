// System information from the device profile.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/base.h"
#include "host/files.h"
#include "host/system.h"
#include "host/text.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

// Tests replace the device's profile and then ask the system calls about it, often more than once
// in a test, so a change must be visible to the next call.
class SystemTest : public testing_support::DeviceTest {
protected:
    // A profile of these [Device] lines only.
    void WriteProfile(const std::string& lines) {
        // Opening the stream empties the file first, so settings from an earlier call are gone
        // unless they are repeated.
        std::ofstream(Device() / "profile.ini") << "[Device]\n" << lines;
    }
};

TEST_F(SystemTest, OemTextFitsTheCallersBytesOrFails) {
    WriteProfile("OEMInfo=Compaq iPAQ H3600\nPlatformType=PocketPC\n");
    WCHAR text[64];
    // The size is given in bytes, not characters: 128 for these 64 wide characters.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof text, text, 0));
    EXPECT_EQ(std::u16string(text), u"Compaq iPAQ H3600");
    char ansi[64];
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETOEMINFO, sizeof ansi, ansi, 0));
    EXPECT_STREQ(ansi, "Compaq iPAQ H3600");
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof text, text, 0));
    EXPECT_EQ(std::u16string(text), u"PocketPC");

    // 17 characters and the terminator need 36 bytes.
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, 35, text, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The exact size is enough; one byte less was refused above.
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, 36, text, 0));

    // OEMInfo is present and the buffer is large enough, so the failure can come from nothing but
    // the OemInfoFails line, and it carries its own error.
    WriteProfile("OEMInfo=Compaq iPAQ H3600\nOemInfoFails=1\n");
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof text, text, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

// The device's profile and GetPrivateProfileString read INI text alike: names ignoring case,
// blanks trimmed, quotes removed, the first section and key of a name winning.
TEST_F(SystemTest, ProfileIsReadAsGetPrivateProfileStringReadsAFile) {
    // Passing over [Other], [device] is the first section that matches. Its commented line does
    // not count, so oeminfo = "Quoted Device" is the first key, and both the second key and the
    // second section lose. WriteProfile is not used because the text needs its own section lines.
    const std::string text =
        "[Other]\nOEMInfo=wrong\n[device]\n; OEMInfo=comment\n  oeminfo = \"Quoted Device\" \n"
        "OEMInfo=second key\n[Device]\nOEMInfo=second section\n";
    std::ofstream(Device() / "profile.ini") << text;
    std::filesystem::create_directories(Fs("C/Windows"));
    // The same text is put where GetPrivateProfileStringA looks for a bare file name, so both
    // readers work on equal input.
    std::ofstream(Fs("C/Windows/same.ini")) << text;
    WCHAR oem[64];
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0));
    EXPECT_EQ(std::u16string(oem), u"Quoted Device");
    char value[64];
    GetPrivateProfileStringA("DEVICE", "OEMInfo", "", value, sizeof value, "same.ini");
    EXPECT_STREQ(value, "Quoted Device");
}

TEST_F(SystemTest, ScreenVersionAndProcessorComeFromTheProfile) {
    WriteProfile(
        "ScreenWidth=640\nScreenHeight=240\nPlatformId=2\nOSMajor=5\nOSMinor=1\nOSBuild=2600\n"
        "ProcessorType=4000\n");
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
    // Filled with -1 so that an entry the call does not write would be noticed. The order is left,
    // top, right, bottom.
    LONG rect[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, rect, 0));
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[1], 0);
    EXPECT_EQ(rect[2], 640);
    EXPECT_EQ(rect[3], 240);

    SYSTEM_INFO si;
    GetSystemInfo(&si);
    EXPECT_EQ(si.dwProcessorType, 4000u);

    OSVERSIONINFOA a{};
    // The caller states the record's size before the call; it tells the function which layout it
    // may fill.
    a.dwOSVersionInfoSize = sizeof a;
    ASSERT_TRUE(GetVersionExA(&a));
    EXPECT_EQ(a.dwPlatformId, 2u);
    EXPECT_EQ(a.dwMajorVersion, 5u);
    EXPECT_EQ(a.dwMinorVersion, 1u);
    EXPECT_EQ(a.dwBuildNumber, 2600u);
    OSVERSIONINFOW w{};
    // The narrow record is smaller than the wide one, so the wide call must refuse this size.
    w.dwOSVersionInfoSize = sizeof a;  // the other record's size
    EXPECT_FALSE(GetVersionExW(&w));
}

// hostctl init --profile makes the device a desktop computer (Windows 2000), an H/PC 2000 or,
// again, a Pocket PC; another name is refused and changes nothing.
TEST_F(SystemTest, HostctlProfileSetsTheKindOfDevice) {
    const std::string hostctl = (testing_support::BinDir() / "hostctl").string();
    // The order of the rows matters. The last profile name is refused with exit code 2, and its
    // expected values are those the desktop row before it left behind.
    const struct {
        const char* profile;
        int exitCode;
        DWORD platformId, major, minor;
        int screenWidth, screenHeight;
        const char* platformType;
    } kCases[] = {{"desktop", 0, 2, 5, 0, 1024, 768, "Windows"},
                  {"pocketpc", 0, 3, 3, 0, 240, 320, "PocketPC"},
                  {"hpc", 0, 3, 3, 0, 640, 240, "HPC2000"},
                  {"desktop", 0, 2, 5, 0, 1024, 768, "Windows"},
                  {"handheld", 2, 2, 5, 0, 1024, 768, "Windows"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.profile);
        // hostctl runs as a separate process, so the calls below must pick up a profile changed
        // from outside this one.
        auto run = testing_support::RunProcess({hostctl, "init", "--profile", c.profile});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        OSVERSIONINFOA version{};
        version.dwOSVersionInfoSize = sizeof version;
        ASSERT_TRUE(GetVersionExA(&version));
        EXPECT_EQ(version.dwPlatformId, c.platformId);
        EXPECT_EQ(version.dwMajorVersion, c.major);
        EXPECT_EQ(version.dwMinorVersion, c.minor);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.screenWidth);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.screenHeight);
        char16_t type[32] = {};
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof type, type, 0));
        EXPECT_EQ(std::u16string(type), host::Utf8ToWide(c.platformType));
    }
}

TEST_F(SystemTest, UniqueIdIsSixteenBytes) {
    // 32 hex digits in mixed case, two for each of the 16 bytes, in the order written.
    WriteProfile("UniqueId=00112233445566778899aAbBcCdDeEfF\n");
    // Four bytes longer than the id, so that the check of id[16] shows nothing was written past
    // the 16 bytes allowed.
    BYTE id[20] = {};
    DWORD returned = 0;
    ASSERT_TRUE(KernelIoControl(IOCTL_HAL_GET_UUID, nullptr, 0, id, 16, &returned));
    EXPECT_EQ(returned, 16u);
    const BYTE expected[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(std::memcmp(id, expected, 16), 0);
    EXPECT_EQ(id[16], 0);

    SetLastError(0);
    // One byte too few is an error, not a shortened id.
    EXPECT_FALSE(KernelIoControl(IOCTL_HAL_GET_UUID, nullptr, 0, id, 15, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(KernelIoControl(0x01010000, nullptr, 0, id, 16, &returned));
    // Four digits make two bytes, which is no complete id, so the call fails even with a buffer of
    // the right size.
    WriteProfile("UniqueId=0011\n");
    EXPECT_FALSE(KernelIoControl(IOCTL_HAL_GET_UUID, nullptr, 0, id, 16, &returned));
}

}  // namespace
