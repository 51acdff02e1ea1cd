// Device model codes from the OEM text, and the device identifier by its three routes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Crc32.h"
#include "DeviceIdentity.h"
#include "host/clock.h"
#include "settings_support.h"

namespace {

using settings_test::kParams;
using settings_test::SettingsTest;
using namespace testing_support::registry;

// CRC-32/BZIP2 bit by bit, to check the table-driven one against.
DWORD ReferenceCrc(const std::string& bytes) {
    DWORD crc = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
        crc ^= static_cast<DWORD>(b) << 24;
        for (int i = 0; i < 8; ++i) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}

class IdentityTest : public SettingsTest {
protected:
    void Profile(const std::string& lines) {
        std::ofstream(Device() / "profile.ini") << "[Device]\n" << lines;
    }
};

TEST_F(IdentityTest, ModelCodeIsTheFirstTextFoundInTableOrder) {
    struct Case {
        const char* oem;
        BYTE code;
    } cases[] = {
        {"Compaq iPAQ H3600", 1},
        {"iPAQ H3600 Jornada 540", 1},
        {"Jornada 540 iPAQ H3600", 1},  // table order, not position in the text
        {"HP Jornada 545", 3},
        {"HP Jornada 540 Series", 2},
        {"Compaq Aero 1500", 7},
        {"HP J580 Jornada 540", 4},
        {"HP Jornada 720", 10},
        {"Symbol PPT2700", 9},
        {"Brutus SA-1100", 11},
        {"HC-VJ series", 12},
        {"Palmax P6C", 13},
        {"compaq ipaq h3600", 255},  // case counts
        {"PocketPC Reference Device", 255},
        {"", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oem);
        Profile(std::string("OEMInfo=") + c.oem + "\n");
        BYTE code = 0;
        EXPECT_EQ(settings.GetModelCode(&code), 0u);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(IdentityTest, ModelCodeReportsOnlyItsOwnFailure) {
    // Loading leaves a failure behind: an unknown transport name.
    SetString(u"Software\\Halvoran\\Transport", u"TransportName", u"Other.dll");
    ASSERT_EQ(settings.Init(0x40, 0x1234, 0xC001), SETTINGS_TRANSPORT_UNKNOWN);
    Profile("OEMInfo=HP Jornada 720\n");
    BYTE code = 0;
    EXPECT_EQ(settings.GetModelCode(&code), 0u);
    EXPECT_EQ(code, 10);

    Profile("OEMInfo=HP Jornada 720\nOemInfoFails=1\n");
    CResultError own;
    EXPECT_EQ(settings.GetModelCode(&code, &own), SETTINGS_OEM_TEXT);
    EXPECT_EQ(own.GetResult(), SETTINGS_OEM_TEXT);
    EXPECT_EQ(own.GetError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_EQ(code, 255);
    // The store's own pair, which the main thread reads after loading, is left alone: relays
    // call this getter on threads of their own.
    EXPECT_EQ(settings.GetResultPair().GetResult(), SETTINGS_TRANSPORT_UNKNOWN);
    BYTE oserver = 0;
    settings.GetOServer(&oserver);
    EXPECT_EQ(settings.GetResultPair().GetResult(), SETTINGS_TRANSPORT_UNKNOWN);
    // Longer than the 128 bytes the query allows.
    Profile("OEMInfo=" + std::string(64, 'x') + "\n");
    EXPECT_EQ(settings.GetModelCode(&code), SETTINGS_OEM_TEXT);
}

TEST_F(IdentityTest, IdentifierIsTheCrcOfTheUniqueId) {
    EXPECT_EQ(ReferenceCrc("123456789"), 0xFC891918u);
    Profile("OEMInfo=HP Jornada 545\nUniqueId=000102030405060708090A0B0C0D0E0F\n");
    std::string uuid;
    for (int i = 0; i < 16; ++i) uuid.push_back(static_cast<char>(i));
    CResultError pair;
    DWORD id = 1;
    EXPECT_EQ(SetDeviceId(settings, pair, id), 0u);
    EXPECT_EQ(id, ReferenceCrc(uuid));

    // One the server assigned wins; 0 counts as none.
    SetDword(kParams, u"Device", 4321);
    EXPECT_EQ(SetDeviceId(settings, pair, id), 0u);
    EXPECT_EQ(id, 4321u);
    SetDword(kParams, u"Device", 0);
    EXPECT_EQ(SetDeviceId(settings, pair, id), 0u);
    EXPECT_EQ(id, ReferenceCrc(uuid));

    // No model, no identifier.
    Profile("OEMInfo=Unknown Device\n");
    EXPECT_EQ(SetDeviceId(settings, pair, id), 0u);
    EXPECT_EQ(id, 0u);
}

TEST_F(IdentityTest, AssetProgramIsWaitedForSoTheFirstStartHasTheAssetText) {
    Profile("OEMInfo=Compaq Aero 1500\n");
    std::ofstream(Fs("Windows/CreateAssetFile.exe"))
        << "#host-program\n"
        << (testing_support::BinDir() / "asset_writer").string() << "\n";
    // The wait is on the host clock; the program ends at once, so it needs no clock movement.
    host::UseVirtualClock(5000);
    CResultError pair;
    DWORD first = 0, second = 0;
    EXPECT_EQ(SetDeviceId(settings, pair, first), 0u);
    EXPECT_TRUE(std::filesystem::exists(Fs("Windows/cpqAssetData.dat")));
    EXPECT_EQ(first, ReferenceCrc("ASSET-0001"));
    EXPECT_EQ(SetDeviceId(settings, pair, second), 0u);  // from the file the program left
    EXPECT_EQ(second, first);
}

TEST_F(IdentityTest, AssetProgramThatCannotStartIsAFailure) {
    Profile("OEMInfo=Compaq Aero 1500\n");
    CResultError pair;
    DWORD id = 5;
    EXPECT_EQ(SetDeviceId(settings, pair, id), DEVICEID_START_FAILED);
    EXPECT_EQ(pair.GetError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(id, 0u);
}

}  // namespace
