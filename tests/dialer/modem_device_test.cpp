// The modem device against the modem simulator: the port found through the device registry,
// the identity asked at open, battery, signal and service, a port in use, a silent modem.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialer/device/ModemDevice.h"
#include "modem_sim.h"

namespace {

using testing_support::ChildProcess;
using testing_support::DeviceTest;
using testing_support::ModemSim;

constexpr char kRoot[] = "Software\\Test\\Dialer";

// The device's classes name their keys in 8-bit text, below HKEY_LOCAL_MACHINE.
void SetString(const std::string& path, const char* name, const std::string& value) {
    testing_support::registry::SetString(host::Utf8ToWide(path), host::Utf8ToWide(name).c_str(),
                                         host::Utf8ToWide(value), HKEY_LOCAL_MACHINE);
}

void SetDword(const std::string& path, const char* name, DWORD value) {
    testing_support::registry::SetDword(host::Utf8ToWide(path), host::Utf8ToWide(name).c_str(),
                                        value, HKEY_LOCAL_MACHINE);
}

class ModemDeviceTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A desktop of the NT line, where the modem's keys are below CurrentControlSet.
        SetProfile("Device", "PlatformId", "2");
        SetProfile("Device", "OSMajor", "5");
        // The modem as the system's modem set-up registers it, on COM3.
        SetString("System\\CurrentControlSet\\Enum\\Root\\Modem\\0000", "FriendlyName",
                  "Test Modem");
        SetString("System\\CurrentControlSet\\Enum\\Root\\Modem\\0000", "PORTNAME", "COM3");
        // Settling waits a real time: kept short.
        SetDword(std::string(kRoot) + "\\Devices\\Test Modem", "iDelay", 50);
        // Answers are read after a real wait too: longer than the dialer's 125 ms, so that a
        // loaded machine does not make the simulator late.
        SetDword(std::string(kRoot) + "\\Devices\\Test Modem", "rTiming", 300);
    }
    ModemSim& Start(const std::vector<std::string>& switches = {}) {
        sim_.reset();  // one simulator at a time on the link
        sim_ = std::make_unique<ModemSim>(Device(), switches);
        EXPECT_TRUE(sim_->Ready());
        sim_->MapTo("COM3");
        return *sim_;
    }

    std::unique_ptr<ModemSim> sim_;
};

TEST_F(ModemDeviceTest, OpenAsksTheIdentity) {
    ModemSim& sim = Start();
    CModemDevice device(kRoot);
    std::string port;
    ASSERT_EQ(device.Open("Test Modem", 0, port), 0);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(port, "COM3");
    ASSERT_TRUE(sim.WaitForLine("AT+GCAP"));
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"AT", "ATE0Q0&C1&D2V1", "AT+GMI", "AT+GMM",
                                                        "AT+GMR", "AT+CAD?", "AT+GCAP"}));
    std::string text;
    device.GetManufacturer(text);
    EXPECT_EQ(text, "SIMULATED MODEMS");
    device.GetModel(text);
    EXPECT_EQ(text, "SIM-56K");
    EXPECT_EQ(device.GetFirmwareVersion(text), 1);
    EXPECT_EQ(text, "1.00");
    // "+CAD: 1" is CDMA; kept, not asked again.
    EXPECT_EQ(device.GetServiceState(), kCdmaService);
    EXPECT_EQ(device.SupportsData(), 1);
    EXPECT_EQ(device.SupportsFax(), 1);
    EXPECT_EQ(device.ConfigureDataMode(), 1);
    ASSERT_TRUE(sim.WaitForLine("AT+CRM=0;+CFC=0"));
    EXPECT_EQ(sim.Commands().size(), 8u);
    // Open again while open: nothing is asked.
    EXPECT_EQ(device.Open("Test Modem", 0, port), 0);
    EXPECT_EQ(device.Close(), 1);
    EXPECT_FALSE(device.IsOpen());
    // Without a plug-in: no lock, and Unlock succeeds with no code kept.
    EXPECT_EQ(device.IsLockSupported(), 0);
    EXPECT_EQ(device.Unlock("1234"), 1);
    EXPECT_EQ(device.GetLockCode(), "");
    EXPECT_EQ(device.SetLockEnabled(0, "1234"), 1);
    EXPECT_EQ(device.SetLockEnabled(1, "1234"), 0);
}

TEST_F(ModemDeviceTest, BatteryAndSignal) {
    struct Case {
        const char* battery;
        int power;
        int level;  // -1: none passed out
        const char* signal;
        int quality;
        int value;
    } cases[] = {
        {"+CBC: 0,10", kBatteryLow, 10, "+CSQ: 12,99", kSignalLow, 12},
        {"+CBC: 0,80", kBatteryOk, 80, "+CSQ: 13,99", 0, 13},
        {"+CBC: 1,0", kExternalPower, -1, "+CSQ: -5", kSignalLow, -5},
        {"+CBC: 3,50", kPowerFault, -1, "+CSQ: 31,99", 0, 31},
        {"+CBC: 7", kBatteryUnknown, -1, "+CSQ: none", kSignalLow, -1},
        // Numbers past 32 bits are no numbers, never read as what their low bits say (10, 13).
        {"+CBC: 0,4294967306", kBatteryUnknown, -1, "+CSQ: 4294967309,99", kSignalLow, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.battery);
        Start({"--answer", std::string("+CBC?=") + c.battery, "--answer",
               std::string("+CSQ?=") + c.signal});
        CModemDevice device(kRoot);
        std::string port;
        ASSERT_EQ(device.Open("Test Modem", 0, port), 0);
        int level = -1, value = -1;
        EXPECT_EQ(device.GetPowerStatus(&level), c.power);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(device.GetSignalQuality(&value), c.quality);
        EXPECT_EQ(value, c.value);
        device.Close();
    }
}

TEST_F(ModemDeviceTest, AnErrorIsNoIdentityAndOverridesReplaceAnswers) {
    std::string overrides = std::string(kRoot) + "\\Manufacturer";
    SetString(overrides + "\\SIMULATED MODEMS\\Manufacturer", "SIMULATED MODEMS", "Simco");
    // The model's override is found under the manufacturer's replaced text.
    SetString(overrides + "\\Simco\\Model", "SIM-56K", "Simco 56K");
    // ERROR, or OK with no text before it: the modem has no firmware text to give, and neither
    // result is shown as one.
    const std::vector<std::string> refusals[] = {{"--error", "+GMR"}, {"--answer", "+GMR="}};
    for (const std::vector<std::string>& refusal : refusals) {
        SCOPED_TRACE(refusal[0]);
        Start(refusal);
        CModemDevice device(kRoot);
        std::string port, text;
        ASSERT_EQ(device.Open("Test Modem", 0, port), 0);
        device.GetManufacturer(text);
        EXPECT_EQ(text, "Simco");
        device.GetModel(text);
        EXPECT_EQ(text, "Simco 56K");
        EXPECT_EQ(device.GetFirmwareVersion(text), 0);
        EXPECT_EQ(text, "");
    }
}

TEST_F(ModemDeviceTest, PortsThatCannotBeHad) {
    ModemSim& sim = Start();
    CModemDevice device(kRoot);
    std::string port;
    // Not registered: 301.
    EXPECT_EQ(device.Open("Other Modem", 0, port), kModemNoPort);
    // A registered port name longer than any port's: 301, not cut.
    SetString("System\\CurrentControlSet\\Enum\\Root\\Modem\\0001", "FriendlyName", "Long Modem");
    SetString("System\\CurrentControlSet\\Enum\\Root\\Modem\\0001", "PORTNAME",
              "COM3" + std::string(60, ' '));
    EXPECT_EQ(device.Open("Long Modem", 0, port), kModemNoPort);
    EXPECT_FALSE(device.IsOpen());

    // Held by another program (as a call holds it): 303.
    ChildProcess holder({"flock", sim.Link().string(), "sleep", "5"});
    int probe = open(sim.Link().c_str(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(probe, 0);
    bool held = false;
    for (int i = 0; i < 5000 && !held; ++i) {
        held = flock(probe, LOCK_SH | LOCK_NB) != 0;
        if (!held) {
            flock(probe, LOCK_UN);
            usleep(1000);
        }
    }
    close(probe);
    ASSERT_TRUE(held);
    SetDword(std::string(kRoot) + "\\Devices\\Test Modem", "rTiming", 10);
    EXPECT_EQ(device.Open("Test Modem", 0, port), kModemPortOpenFailed);
    EXPECT_FALSE(device.IsOpen());
    holder.Kill(SIGTERM);
}

// The port search reads the keys the system's modem set-up leaves: values by the names written
// (a "PortName" of other letter case is not the port's), the driver's class key, and the tree of
// the system it runs on, told afresh at each search.
TEST_F(ModemDeviceTest, FindPortReadsTheModemKeysOfThisSystem) {
    const std::string nt = "System\\CurrentControlSet\\Enum\\Root\\Modem\\";
    SetString(nt + "0003", "FriendlyName", "Case Modem");
    SetString(nt + "0003", "PortName", "COM4");
    SetString(nt + "0004", "FriendlyName", "Driver Modem");
    SetString(nt + "0004", "Driver", "{4D36E96D}\\0004");
    SetString("System\\CurrentControlSet\\Control\\Class\\{4D36E96D}\\0004", "AttachedTo", "COM6");
    SetString("Enum\\Root\\Modem\\0000", "FriendlyName", "Nine Modem");
    SetString("Enum\\Root\\Modem\\0000", "PORTNAME", "COM5");
    SetString("Enum\\Root\\Modem\\0001", "FriendlyName", "Nine Driver Modem");
    SetString("Enum\\Root\\Modem\\0001", "Driver", "Modem\\0001");
    SetString("System\\CurrentControlSet\\Services\\Class\\Modem\\0001", "AttachedTo", "COM7");
    struct Case {
        const char* what;
        bool windows9x;
        const char* device;
        const char* port;  // "": none found
    } cases[] = {
        {"port name in other letter case", false, "Case Modem", ""},
        {"through the driver's class key", false, "Driver Modem", "COM6"},
        {"friendly name in other letter case", false, "test modem", ""},
        {"Windows 9x, below Enum", true, "Nine Modem", "COM5"},
        {"Windows 9x, through the driver's class key", true, "Nine Driver Modem", "COM7"},
        {"Windows 9x, not below CurrentControlSet", true, "Test Modem", ""},
        {"Windows NT, not below Enum", false, "Nine Modem", ""},
    };
    // One device, never opened: each search tells the system anew.
    CModemDevice device(kRoot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetProfile("Device", "PlatformId", c.windows9x ? "1" : "2");
        SetProfile("Device", "OSMajor", "4");
        std::string port = "stale";
        EXPECT_EQ(device.FindPort(c.device, port), *c.port != '\0' ? 1 : 0);
        EXPECT_EQ(port, c.port);
    }
}

TEST_F(ModemDeviceTest, NumberedCopiesShareTheFirstModemsKey) {
    // "Test Modem #2" reads the settings of "Test Modem": an init list the simulator refuses.
    SetString(std::string(kRoot) + "\\Devices\\Test Modem", "init", "[E0][+BAD]");
    SetString("System\\CurrentControlSet\\Enum\\Root\\Modem\\0002", "FriendlyName",
              "Test Modem #2");
    SetString("System\\CurrentControlSet\\Enum\\Root\\Modem\\0002", "PORTNAME", "COM3");
    ModemSim& sim = Start();
    CModemDevice device(kRoot);
    std::string port;
    // The identity answers: open, with the init failure not shown.
    EXPECT_EQ(device.Open("Test Modem #2", 0, port), 0);
    EXPECT_EQ(port, "COM3");
    ASSERT_TRUE(sim.WaitForLine("AT+BAD"));
}

// The plug-in's state, reached through the library the device loaded.
struct PlugState {
    int refuse, interfaces, released, closes;
};

TEST_F(ModemDeviceTest, APluginTakesTheDeviceOrRefusesIt) {
    std::filesystem::create_directories(Fs("Windows"));
    std::filesystem::copy_file(testing_support::LibDir() / "ModemPlug.so",
                               Fs("Windows/ModemPlug.dll"));
    SetString(std::string(kRoot) + "\\Devices\\Test Modem", "DLL", "\\Windows\\ModemPlug.dll");
    HMODULE library = LoadLibraryA("\\Windows\\ModemPlug.dll");
    ASSERT_NE(library, 0u) << GetLastError();
    auto stateOf = reinterpret_cast<PlugState* (*)()>(GetProcAddress(library, "PlugStateOf"));
    ASSERT_NE(stateOf, nullptr);
    PlugState* state = stateOf();
    ModemSim& sim = Start();
    {
        CModemDevice device(kRoot);
        std::string port, text;
        state->refuse = 1;
        EXPECT_EQ(device.Open("Test Modem", 0, port), kPluginMissing);
        EXPECT_FALSE(device.IsOpen());
        EXPECT_TRUE(sim.Commands().empty());  // the channel was not opened
        state->refuse = 0;
        ASSERT_EQ(device.Open("Test Modem", 0, port), 0);
        device.Close();
        ASSERT_EQ(device.Open("Test Modem", 0, port), 0);
        EXPECT_EQ(state->interfaces, 1);
        // Lock functions go to the plug-in; the accepted code is kept.
        EXPECT_EQ(device.IsLockSupported(), 1);
        EXPECT_EQ(device.Unlock("0000"), 0);
        EXPECT_EQ(device.GetLockCode(), "");
        EXPECT_EQ(device.Unlock("1234"), 1);
        EXPECT_EQ(device.GetLockCode(), "1234");
        EXPECT_EQ(device.ChangeLockCode("1234", "9876"), 1);
        EXPECT_EQ(device.GetLockCode(), "9876");
        // A code the device refuses leaves the accepted one kept, for the lock at the end.
        EXPECT_EQ(device.Unlock("0000"), 0);
        EXPECT_EQ(device.SetLockEnabled(0, "0000"), 0);
        EXPECT_EQ(device.GetLockCode(), "9876");
    }
    EXPECT_EQ(state->released, 1);
    EXPECT_GE(state->closes, 2);
    FreeLibrary(library);
}

TEST_F(ModemDeviceTest, ASilentModemIsATransmitFailure) {
    Start({"--silent"});
    SetDword(std::string(kRoot) + "\\Devices\\Test Modem", "rTiming", 10);
    CModemDevice device(kRoot);
    std::string port;
    EXPECT_EQ(device.Open("Test Modem", 0, port), kModemTransmitFailure);
    EXPECT_FALSE(device.IsOpen());
}

}  // namespace
