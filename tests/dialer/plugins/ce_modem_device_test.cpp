// The Windows CE dialer's modem device: each question to the device plug-in first and to the
// modem by AT command when the plug-in does not handle it, the plug-in's own failure numbers,
// the port among the Windows CE drivers, the lock code it keeps, the manager's device settings,
// and cedev, which prints every operation, against the simulated AirCard and the modem simulator.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialer/app/ConnectionManager.h"
#include "dialer/ce/ModemDevice.h"
#include "dialer/engine/RasEngine.h"
#include "dialer/modem_sim.h"
#include "dialer/scripted_engine.h"
#include "host/text.h"
#include "plugin_loader.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"

namespace {

using testing_support::BinDir;
using testing_support::LibDir;
using testing_support::ModemSim;
namespace reg = testing_support::registry;

constexpr char16_t kCard[] = u"AirCard 510";
constexpr char16_t kDriver[] = u"Drivers\\PCMCIA\\Sierra-AirCard510";
constexpr char16_t kScripted[] = u"Test\\CeScripted";

std::string Utf8(const CString& text) {
    return host::WideToUtf8(static_cast<LPCTSTR>(text));
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void SetMachineString(const std::u16string& path, const char16_t* name, std::u16string_view text) {
    reg::SetString(path, name, text, HKEY_LOCAL_MACHINE);
}
void SetMachineDword(const std::u16string& path, const char16_t* name, DWORD value) {
    reg::SetDword(path, name, value, HKEY_LOCAL_MACHINE);
}

class CeModemDeviceTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        resources_ = LoadLibraryW(u"ceDialRes001.dll");
        ASSERT_NE(resources_, 0u);
        // The card's driver as Windows CE lists it: registered, and loaded on COM5:.
        SetMachineString(kDriver, u"FriendlyName", kCard);
        SetMachineString(u"Drivers\\Active\\05", u"Key", kDriver);
        SetMachineString(u"Drivers\\Active\\05", u"Name", u"COM5:");
        SetMachineString(u"Drivers\\Active\\05", u"PnpId", u"Sierra_Wireless-AirCard_510-5B3C");
        // Settling and answers wait in real time: short, but longer than a busy machine's lag.
        SetMachineDword(DeviceKey(kCard), u"iDelay", 50);
        SetMachineDword(DeviceKey(kCard), u"rTiming", 300);
    }
    void TearDown() override {
        if (resources_ != 0) FreeLibrary(resources_);
        ModulePathTest::TearDown();
    }

    static std::u16string DeviceKey(const std::u16string& name) {
        return plugin_test::DialerRoot() + u"\\Devices\\" + name;
    }

    // A modem of its own, with its own log, in the device's folder `folder`.
    ModemSim& StartModem(const std::vector<std::string>& switches,
                         const std::string& folder = "modem") {
        std::filesystem::create_directories(Device() / folder);
        sim_ = std::make_unique<ModemSim>(Device() / folder, switches);
        EXPECT_TRUE(sim_->Ready());
        sim_->MapTo("COM5");
        return *sim_;
    }

    // The scripted plug-in as the card's device plug-in.
    void UseScriptedPlugin() {
        std::filesystem::create_directories(Fs("Windows"));
        std::filesystem::copy_file(LibDir() / "CeScripted.so", Fs("Windows/CeScripted.dll"));
        SetMachineString(DeviceKey(kCard), u"DLL", u"\\Windows\\CeScripted.dll");
    }
    static void Script(const std::u16string& operation, DWORD result, std::u16string_view text = {},
                       int value = -1) {
        SetMachineDword(kScripted, operation.c_str(), result);
        if (!text.empty()) SetMachineString(kScripted, (operation + u"Text").c_str(), text);
        if (value >= 0)
            SetMachineDword(kScripted, (operation + u"Value").c_str(), static_cast<DWORD>(value));
    }

    HINSTANCE resources_ = 0;
    std::unique_ptr<ModemSim> sim_;
};

const std::vector<std::string> kModemAnswers = {"--answer", "+GMI=+GMI: \"ACME Radio\"",
                                                "--answer", "+GMM=+GMM: M-1",
                                                "--answer", "+GMR=+GMR: F1.0",
                                                "--answer", "+GCAP=+GCAP: +CIS707, +FCLASS",
                                                "--answer", "+CAD?=+CAD: 1",
                                                "--answer", "+CBC?=+CBC: 0,14",
                                                "--answer", "+CSQ?=+CSQ: 12,99"};

// Every question in three cases: no plug-in, a plug-in that handles nothing (321), and one that
// answers. The first two ask the modem; an answering plug-in is trusted and the modem hears
// nothing at all.
TEST_F(CeModemDeviceTest, PluginFirstThenTheModem) {
    struct Row {
        const char* operation;
        // result and what it gave, per case
        std::string none, unhandled, answered;
    };
    const std::vector<Row> rows = {
        {"Open", "0 COM5:", "0 COM5:", "0 "},
        {"GetManufacturer", "0 ACME Radio", "0 ACME Radio", "0 Plug Maker"},
        {"GetModel", "0 M-1", "0 M-1", "0 PM-9"},
        {"GetFirmwareVersion", "0 F1.0", "0 F1.0", "0 P2"},
        {"GetCapabilities", "0 +GCAP: +CIS707, +FCLASS 1 1", "0 +GCAP: +CIS707, +FCLASS 1 1",
         "0 +CIS707 1 0"},
        {"GetServiceState", "316 1", "316 1", "318 3"},
        {"GetPowerStatus", "310 14", "310 14", "311 -1"},
        {"GetSignalQuality", "320 12", "320 12", "0 15"},
        {"GetDeviceId", "308 ", "321 ", "0 ESN1"},
        {"GetHardwareVersion", "308 ", "321 ", "0 HW2"},
        {"GetPhoneNumber", "0 ", "321 ", "1 5551212"},
        {"GetState", "5", "321", "1"},
        {"IsLockSupported", "0", "321", "1"},
        {"ConfigureDataMode", "1", "321", "1"},
    };
    enum Case { kNone, kUnhandled, kAnswered };
    for (Case which : {kNone, kUnhandled, kAnswered}) {
        SCOPED_TRACE(which);
        ModemSim& sim = StartModem(kModemAnswers, "modem" + std::to_string(which));
        if (which != kNone) UseScriptedPlugin();
        if (which == kAnswered) {
            Script(u"Open", 0);
            Script(u"GetManufacturer", 0, u"Plug Maker");
            Script(u"GetModel", 0, u"PM-9");
            Script(u"GetFirmwareVersion", 0, u"P2");
            Script(u"GetCapabilities", 0, u"+CIS707");
            Script(u"GetServiceState", 0, u"3");
            Script(u"GetPowerStatus", 311);
            Script(u"GetSignalQuality", 0, {}, 15);
            Script(u"GetDeviceId", 0, u"ESN1");
            Script(u"GetHardwareVersion", 0, u"HW2");
            Script(u"GetPhoneNumber", 1, u"5551212");
            Script(u"GetState", 1);
            Script(u"IsLockSupported", 1);
            Script(u"ConfigureDataMode", 1);
        }
        ce::CModemDevice device(nullptr);
        std::map<std::string, std::string> got;
        CString text;
        // Each result before what it gave: the two are read in that order.
        auto record = [&](const char* name, int result, const std::string& gave) {
            got[name] = std::to_string(result) + gave;
        };
        int result = device.Open(kCard, resources_, text);
        record("Open", result, " " + Utf8(text));
        auto textOf = [&](const char* name, int (ce::CModemDevice::*call)(CString&)) {
            text.Empty();
            const int answer = (device.*call)(text);
            record(name, answer, " " + Utf8(text));
        };
        textOf("GetManufacturer", &ce::CModemDevice::GetManufacturer);
        textOf("GetModel", &ce::CModemDevice::GetModel);
        textOf("GetFirmwareVersion", &ce::CModemDevice::GetFirmwareVersion);
        textOf("GetCapabilities", &ce::CModemDevice::GetCapabilities);
        const int data = device.SupportsData();
        got["GetCapabilities"] +=
            " " + std::to_string(data) + " " + std::to_string(device.SupportsFax());
        textOf("GetDeviceId", &ce::CModemDevice::GetDeviceId);
        textOf("GetHardwareVersion", &ce::CModemDevice::GetHardwareVersion);
        textOf("GetPhoneNumber", &ce::CModemDevice::GetPhoneNumber);
        text.Empty();
        result = device.GetServiceState(text, 0);
        record("GetServiceState", result, " " + Utf8(text));
        int number = -1;
        result = device.GetPowerStatus(&number);
        record("GetPowerStatus", result, " " + std::to_string(number));
        number = -1;
        result = device.GetSignalQuality(&number);
        record("GetSignalQuality", result, " " + std::to_string(number));
        record("GetState", device.GetState(), "");
        record("IsLockSupported", device.IsLockSupported(), "");
        record("ConfigureDataMode", device.ConfigureDataMode(), "");
        for (const Row& row : rows) {
            const std::string& expected = which == kNone        ? row.none
                                          : which == kUnhandled ? row.unhandled
                                                                : row.answered;
            EXPECT_EQ(got[row.operation], expected) << row.operation;
        }
        EXPECT_EQ(device.Close(), 1);
        EXPECT_FALSE(device.IsOpen());
        const std::vector<std::string> commands = sim.Commands();
        if (which == kAnswered) {
            EXPECT_TRUE(commands.empty()) << commands.front();
        } else {
            // The firmware is asked at open, then each question once more.
            EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT+GMI"), 1);
            EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT+GMR"), 2);
            EXPECT_EQ(std::count(commands.begin(), commands.end(), "AT+CRM=0;+CFC=0"),
                      which == kNone ? 1 : 0);
        }
        sim_.reset();
        std::filesystem::remove(Fs("Windows/CeScripted.dll"));
        reg::DeleteValue(DeviceKey(kCard), u"DLL", HKEY_LOCAL_MACHINE);
    }
}

// The plug-in's own failure numbers (a card that timed out is 324) have no text in the dialer's
// resource library, whose strings of those numbers say other things: they read as "no data".
// 321 and the dialer's own numbers pass as they are.
TEST_F(CeModemDeviceTest, PluginFailureNumbersReadAsNoData) {
    UseScriptedPlugin();
    ce::CModemDevice device(nullptr);
    CString port;
    for (DWORD plugin : {320u, 322u, 324u, 327u, 329u, 330u}) {
        SCOPED_TRACE(plugin);
        const int expected = plugin >= 322 && plugin <= 329 ? 308 : static_cast<int>(plugin);
        Script(u"Open", plugin);
        EXPECT_EQ(device.Open(kCard, resources_, port), expected);
        for (const char16_t* operation :
             {u"GetManufacturer", u"GetModel", u"GetFirmwareVersion", u"GetCapabilities",
              u"GetDeviceId", u"GetHardwareVersion", u"GetServiceState", u"GetPowerStatus",
              u"GetSignalQuality"})
            Script(operation, plugin);
        CString text;
        EXPECT_EQ(device.GetManufacturer(text), expected);
        EXPECT_EQ(device.GetModel(text), expected);
        EXPECT_EQ(device.GetFirmwareVersion(text), expected);
        EXPECT_EQ(device.GetCapabilities(text), expected);
        EXPECT_EQ(device.GetDeviceId(text), expected);
        EXPECT_EQ(device.GetHardwareVersion(text), expected);
        EXPECT_EQ(device.GetServiceState(text, 0), expected);
        EXPECT_EQ(device.GetPowerStatus(nullptr), expected);
        EXPECT_EQ(device.GetSignalQuality(nullptr), expected);
    }
}

// A second card of a kind ("AirCard 510 #2") talks to its modem with the settings of the first's
// key, but loads the plug-in registered under its own full name.
TEST_F(CeModemDeviceTest, NumberedCopyTakesTheFirstsSettingsAndItsOwnPlugin) {
    SetMachineString(u"Drivers\\PCMCIA\\Second", u"FriendlyName", u"AirCard 510 #2");
    SetMachineString(u"Drivers\\Active\\06", u"Key", u"Drivers\\PCMCIA\\Second");
    SetMachineString(u"Drivers\\Active\\06", u"Name", u"COM5:");
    SetMachineString(DeviceKey(kCard), u"init", u"[E0V1]");
    UseScriptedPlugin();
    reg::DeleteValue(DeviceKey(kCard), u"DLL", HKEY_LOCAL_MACHINE);
    SetMachineString(DeviceKey(u"AirCard 510 #2"), u"DLL", u"\\Windows\\CeScripted.dll");
    ModemSim& sim = StartModem(kModemAnswers);

    ce::CModemDevice device(nullptr);
    CString port;
    ASSERT_EQ(device.Open(u"AirCard 510 #2", resources_, port), 0);
    EXPECT_EQ(port, u"COM5:");
    // The plug-in was asked to open (and answered that it does not handle the device).
    const reg::Value calls = reg::Read(kScripted, u"OpenCalls", HKEY_LOCAL_MACHINE);
    ASSERT_EQ(calls.rc, ERROR_SUCCESS);
    EXPECT_EQ(calls.bytes, (std::vector<BYTE>{1, 0, 0, 0}));
    const std::vector<std::string> commands = sim.Commands();
    EXPECT_TRUE(std::find(commands.begin(), commands.end(), "ATE0V1") != commands.end());
    EXPECT_TRUE(std::find(commands.begin(), commands.end(), "ATE0Q0&C1&D2V1") == commands.end());
}

// The port of a device among the drivers: registered under BuiltIn or PCMCIA and loaded under
// Active, through the card's key for a modem driver below it, or by its plug-and-play id.
TEST_F(CeModemDeviceTest, FindPortAmongTheDrivers) {
    SetMachineString(u"Drivers\\BuiltIn\\Serial2", u"FriendlyName", u"Built-in Modem");
    SetMachineString(u"Drivers\\Active\\02", u"Key", u"Drivers\\BuiltIn\\Serial2");
    SetMachineString(u"Drivers\\Active\\02", u"Name", u"COM2:");
    SetMachineString(u"Drivers\\PCMCIA\\Generic\\Unimodem", u"FriendlyName", u"Generic Card");
    SetMachineString(u"Drivers\\Active\\07", u"Key", u"Drivers\\PCMCIA\\Generic");
    SetMachineString(u"Drivers\\Active\\07", u"Name", u"COM7:");
    SetMachineString(u"Drivers\\Active\\07", u"PnpId", u"Generic-Card-01");
    // A loaded driver whose name is longer than any port's, and one whose name is a number.
    SetMachineString(u"Drivers\\PCMCIA\\Long", u"FriendlyName", u"Long Card");
    SetMachineString(u"Drivers\\Active\\08", u"Key", u"Drivers\\PCMCIA\\Long");
    SetMachineString(u"Drivers\\Active\\08", u"Name", std::u16string(64, u'C'));
    SetMachineString(u"Drivers\\PCMCIA\\Number", u"FriendlyName", u"Number Card");
    SetMachineString(u"Drivers\\Active\\09", u"Key", u"Drivers\\PCMCIA\\Number");
    SetMachineDword(u"Drivers\\Active\\09", u"Name", 9);
    SetMachineString(u"Drivers\\PCMCIA\\Edge", u"FriendlyName", u"Edge Card");
    SetMachineString(u"Drivers\\Active\\10", u"Key", u"Drivers\\PCMCIA\\Edge");
    SetMachineString(u"Drivers\\Active\\10", u"Name", std::u16string(63, u'E'));

    struct Row {
        const char16_t* name;
        int found;
        std::u16string port;
    };
    for (const Row& row : std::vector<Row>{
             {u"AirCard 510", 1, u"COM5:"},
             {u"Built-in Modem", 1, u"COM2:"},
             {u"Generic Card", 1, u"COM7:"},
             // By the identifier's beginning, case ignored.
             {u"sierra_wireless-aircard", 1, u"COM5:"},
             {u"Edge Card", 1, std::u16string(63, u'E')},
             {u"Long Card", 0, u""},
             {u"Number Card", 0, u""},
             {u"aircard 510", 0, u""},
             {u"Nothing", 0, u""},
             {u"", 0, u""},
         }) {
        TCHAR port[ce::CModemDevice::kPortChars + 8];
        std::fill(std::begin(port), std::end(port), u'#');
        ce::CModemDevice device(nullptr);
        EXPECT_EQ(device.FindPort(row.name, port), row.found) << host::WideToUtf8(row.name);
        EXPECT_EQ(std::u16string(port), row.port) << host::WideToUtf8(row.name);
        // Nothing past the buffer of 64 characters is touched.
        EXPECT_EQ(port[ce::CModemDevice::kPortChars], u'#');
    }
}

// Without a plug-in Unlock takes any code and keeps it, switching the lock off "succeeds" and
// on fails; a plug-in's answers decide, only an accepted code is kept, and a refused one leaves
// the last accepted code for the lock at exit.
TEST_F(CeModemDeviceTest, LockCallsKeepTheAcceptedCode) {
    ce::CModemDevice bare(nullptr);
    EXPECT_EQ(bare.Unlock(CString(u"1234")), 1);
    EXPECT_EQ(bare.GetLockCode(), u"1234");
    EXPECT_EQ(bare.SetLockEnabled(1, CString(u"1234")), 0);
    EXPECT_EQ(bare.GetLockCode(), u"1234");
    EXPECT_EQ(bare.SetLockEnabled(0, CString(u"5678")), 1);
    EXPECT_EQ(bare.GetLockCode(), u"5678");
    EXPECT_EQ(bare.ChangeLockCode(u"5678", u"9999"), 0);
    EXPECT_EQ(bare.GetLockCode(), u"5678");
    EXPECT_EQ(bare.IsLocked(), 0);
    EXPECT_EQ(bare.Reset(), 0);
    EXPECT_EQ(bare.SetPhoneNumber(CString(u"5551212")), 0);

    UseScriptedPlugin();
    Script(u"Open", 0);
    ce::CModemDevice device(nullptr);
    CString port;
    ASSERT_EQ(device.Open(kCard, resources_, port), 0);
    Script(u"Unlock", 1);
    EXPECT_EQ(device.Unlock(CString(u"1234")), 1);
    EXPECT_EQ(device.GetLockCode(), u"1234");
    Script(u"ChangeLockCode", 1);
    EXPECT_EQ(device.ChangeLockCode(u"1234", u"4321"), 1);
    EXPECT_EQ(device.GetLockCode(), u"4321");
    Script(u"ChangeLockCode", 0);
    EXPECT_EQ(device.ChangeLockCode(u"4321", u"1111"), 0);
    EXPECT_EQ(device.GetLockCode(), u"4321");
    Script(u"Unlock", 0);
    EXPECT_EQ(device.Unlock(CString(u"0000")), 0);
    EXPECT_EQ(device.GetLockCode(), u"4321");
    Script(u"SetLockEnabled", 1);
    EXPECT_EQ(device.SetLockEnabled(1, CString(u"4321")), 1);
    EXPECT_EQ(device.GetLockCode(), u"4321");
}

// The manager's settings of a device: its port speed and plug-and-play identifier.
TEST_F(CeModemDeviceTest, ManagerDeviceSettings) {
    SetMachineDword(DeviceKey(u"Fast Modem"), u"baud", 115200);
    SetMachineString(DeviceKey(u"Fast Modem"), u"PnpId", u"FAST-01");
    SetMachineString(DeviceKey(u"Text Modem"), u"baud", u"57600");
    SetMachineString(DeviceKey(u"Text Modem"), u"PnpId", u"");
    CConnectionManager manager;
    manager.Load(resources_, nullptr, nullptr);

    EXPECT_EQ(manager.GetDeviceBaudRate(u"Fast Modem"), 115200u);
    EXPECT_EQ(manager.GetDeviceBaudRate(u"fast modem"), 115200u);
    EXPECT_EQ(manager.GetDeviceBaudRate(kCard), 19200u);
    EXPECT_EQ(manager.GetDeviceBaudRate(u"Text Modem"), 19200u);
    EXPECT_EQ(manager.GetDeviceBaudRate(u"Unknown"), 19200u);
    EXPECT_EQ(manager.GetDeviceBaudRate(nullptr), 19200u);

    TCHAR pnpId[64] = {};
    EXPECT_EQ(manager.GetDevicePnpId(u"Fast Modem", pnpId), 1);
    EXPECT_EQ(std::u16string(pnpId), u"FAST-01");
    EXPECT_EQ(manager.GetDevicePnpId(u"Text Modem", pnpId), 1);
    EXPECT_EQ(std::u16string(pnpId), u"Text Modem");
    EXPECT_EQ(manager.GetDevicePnpId(u"Unknown", pnpId), 1);
    EXPECT_EQ(std::u16string(pnpId), u"Unknown");
    EXPECT_EQ(manager.GetDevicePnpId(nullptr, pnpId), 0);
    EXPECT_EQ(manager.GetDevicePnpId(u"Fast Modem", nullptr), 0);

    EXPECT_EQ(manager.CloseDevice(u"Fast Modem"), 0);
    ASSERT_NE(manager.GetDevice(u"Fast Modem", FALSE), nullptr);
    EXPECT_EQ(manager.CloseDevice(u"Fast Modem"), 1);
    EXPECT_EQ(manager.CloseDevice(nullptr), 0);
}

// An optimisation plug-in of the Windows CE interface that records its calls.
class RecordingOptimizer : public ce::COptimizationInterface {
public:
    std::vector<std::string> calls;
    int Start(Connectoid*) override { return Record("Start", 7); }
    int GetStartResult() override { return Record("GetStartResult", 0); }
    int Reserved3() override { return 0; }
    int QueryState() override { return Record("QueryState", ce::kOptimizationNoAnswer); }
    int Reserved5() override { return 0; }
    int PrepareStop() override { return Record("PrepareStop", 0); }
    int Stop() override { return Record("Stop", 42); }

private:
    int Record(const char* call, int result) {
        calls.emplace_back(call);
        return result;
    }
};

class RecordingOptimizerManager : public CConnectionManager {
public:
    RecordingOptimizer optimizer;

protected:
    COptimizationPlugin* FindOptimization(const Connectoid& entry) override {
        return entry.szOptimization[0] != 0 ? &optimizer : nullptr;
    }
};

// The manager drives the Windows CE plug-in: Start's own result is the entry's (no
// GetStartResult); a failed dial stops the plug-in and keeps Stop's result; a hang-up prepares
// the stop first. No session takes an adapter slot.
TEST_F(CeModemDeviceTest, ManagerDrivesTheCeOptimizationPlugin) {
    ScriptedEngine engine;
    engine.dialResult = 0;
    RecordingOptimizerManager manager;
    manager.Load(resources_, &engine, nullptr);
    Connectoid entry;
    entry.Clear();
    lstrcpyn(entry.szName, u"Work", 64);
    lstrcpyn(entry.szOptimization, u"oiTOLVHV", 64);

    EXPECT_EQ(manager.Dial(0, entry), kDialUnsuccessful);
    EXPECT_EQ(entry.nOptimizationResult, 42);
    EXPECT_EQ(manager.optimizer.calls, (std::vector<std::string>{"Start", "Stop"}));

    manager.optimizer.calls.clear();
    engine.dialResult = 1;
    EXPECT_EQ(manager.Dial(0, entry), 0);
    EXPECT_EQ(entry.nOptimizationResult, 7);
    EXPECT_EQ(entry.nAdapterSlot, 0);
    EXPECT_EQ(manager.HangUp(entry), 1);
    EXPECT_EQ(manager.optimizer.calls, (std::vector<std::string>{"Start", "PrepareStop", "Stop"}));
}

// The Windows CE RAS is linked: the engine binds with no RAS library to find, and has no
// statistics to give.
TEST_F(CeModemDeviceTest, RasEngineBindsWithoutLibrariesAndCountsNothing) {
    unsetenv("HOST_MODULE_PATH");
    CRasEngine engine;
    EXPECT_TRUE(engine.Bind());
    EXPECT_EQ(std::u16string(engine.GetMissingNames()), u"");
    Connectoid entry{};
    EXPECT_EQ(engine.GetStatistics(entry, TRUE), nullptr);
}

// cedev, the device's operations one per line, as a separate program sees them.
class CedevTest : public CeModemDeviceTest {
protected:
    void SetUp() override {
        CeModemDeviceTest::SetUp();
        auto install =
            testing_support::RunProcess({(BinDir() / "hostctl").string(), "install", "aircard"});
        ASSERT_EQ(install.exitCode, 0) << install.err;
        std::filesystem::create_directories(Fs("Program Files/Corvex Dialer"));
        std::filesystem::copy_file(LibDir() / "hiAirModem.so",
                                   Fs("Program Files/Corvex Dialer/hiAirModem.dll"));
        SetMachineString(DeviceKey(kCard), u"DLL",
                         u"\\Program Files\\Corvex Dialer\\hiAirModem.dll");
    }

    std::vector<std::string> Run(const std::vector<std::string>& switches) {
        std::vector<std::string> argv = {(BinDir() / "cedev").string()};
        argv.insert(argv.end(), switches.begin(), switches.end());
        argv.push_back("AirCard 510");
        auto run = testing_support::RunProcess(argv, 60000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::istringstream in(run.out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(CedevTest, TheCardThroughItsPlugin) {
    std::ofstream(Device() / "aircard.ini", std::ios::trunc)
        << "[Card]\nInserted=1\nRssi=-85\nServiceStatus=1\nDeviceID=A1B2C3D4\n";
    ModemSim& sim = StartModem({});
    const std::vector<std::string> lines = Run({"--virtual-clock"});
    for (const char* expected :
         {"Open = 0 port=\"\"", "GetManufacturer = 0 \"Sierra Wireless, Inc.\"",
          "GetModel = 0 \"AirCard 510\"", "GetCapabilities = 0 \"+CIS707 +FCLASS\"",
          "GetServiceState = 316 \"1\"", "GetPowerStatus = 311 level=-1",
          "GetSignalQuality = 0 value=15", "GetDeviceId = 0 \"A1B2C3D4\"", "SupportsData = 1",
          "SupportsFax = 1", "IsOpen = 1"})
        EXPECT_TRUE(Has(lines, expected)) << expected;
    // The modem was never spoken to.
    EXPECT_TRUE(sim.Commands().empty());

    // The card opened once, and its first answer came after the open's wait.
    std::istringstream log(ReadAll(Device() / "run" / "swicdma.log"));
    long opened = -1, answered = -1;
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        long time = 0, pid = 0;
        std::string call;
        fields >> time >> pid >> call;
        if (call.rfind("SwiApiOpen(", 0) == 0) {
            EXPECT_EQ(call + line.substr(line.find(call) + call.size()),
                      "SwiApiOpen(name=\"AirCard510\")");
            EXPECT_EQ(opened, -1) << "opened twice";
            opened = time;
        } else if (opened >= 0 && answered < 0 && call.rfind("SwiGet", 0) == 0) {
            answered = time;
        }
    }
    ASSERT_GE(opened, 0);
    ASSERT_GE(answered, 0);
    EXPECT_GE(answered - opened, 5500);
}

TEST_F(CedevTest, TheModemByAtWhenThePluginCannotLoad) {
    std::filesystem::remove(Fs("Windows/SwiCDMA.dll"));
    std::filesystem::remove(Fs("Windows/SwiCDMA.so"));
    ModemSim& sim = StartModem(kModemAnswers);
    const std::vector<std::string> lines = Run({});
    for (const char* expected :
         {"Open = 0 port=\"COM5:\"", "GetManufacturer = 0 \"ACME Radio\"",
          "GetPowerStatus = 310 level=14", "GetSignalQuality = 320 value=12",
          "GetServiceState = 316 \"1\"", "GetDeviceId = 308 \"\"", "IsLockSupported = 0"})
        EXPECT_TRUE(Has(lines, expected)) << expected;
    const std::vector<std::string> commands = sim.Commands();
    EXPECT_TRUE(std::find(commands.begin(), commands.end(), "AT+GMI") != commands.end());
    EXPECT_FALSE(std::filesystem::exists(Device() / "run" / "swicdma.log"));
}

}  // namespace
