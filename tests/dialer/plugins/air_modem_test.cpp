// hiAirModem, the AirCard's device plug-in, loaded from the device as the Windows CE dialer loads
// it and asked against SwiCDMA's simulated card: its answers, the open wait, its retries and
// their time-outs (read in run/swicdma.log), SwiCDMA's results as its own numbers, the card's
// notifications, and the way it ends its connection.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/text.h"
#include "plugin_loader.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::LibDir;
using Loader = plugin_test::PluginLoader<ce::CDeviceInterface>;

constexpr char16_t kDeviceKey[] = u"Devices\\AirCard 510";
constexpr char16_t kPluginPath[] = u"\\Program Files\\Corvex Dialer\\hiAirModem.dll";

std::string Utf8(const CString& text) {
    return host::WideToUtf8(static_cast<LPCTSTR>(text));
}

class AirModemTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        // Every Sleep, the plug-in's open wait and the card's latencies, moves the clock at once.
        host::UseVirtualClock(1000000, 0, true);
        auto install =
            testing_support::RunProcess({(BinDir() / "hostctl").string(), "install", "aircard"});
        ASSERT_EQ(install.exitCode, 0) << install.err;
        std::filesystem::create_directories(Fs("Program Files/Corvex Dialer"));
        std::filesystem::copy_file(LibDir() / "hiAirModem.so",
                                   Fs("Program Files/Corvex Dialer/hiAirModem.dll"));
        Loader::Register(kDeviceKey, kPluginPath);
    }
    void TearDown() override {
        loader_.reset();
        ModulePathTest::TearDown();
    }

    ce::CDeviceInterface* Load() {
        loader_ = std::make_unique<Loader>();
        return loader_->Load(kDeviceKey);
    }

    void WriteCard(const std::string& text) {
        std::ofstream(Device() / "aircard.ini", std::ios::trunc) << text;
    }
    std::string CardText() const { return ReadAll(Device() / "aircard.ini"); }
    static std::string ReadAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The log's lines from byte `from` on, without their time and process id.
    std::vector<std::string> Log(size_t from = 0) const {
        std::istringstream in(ReadAll(Device() / "run" / "swicdma.log").substr(from));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            size_t pid = line.find(' ');
            size_t call = pid == std::string::npos ? pid : line.find(' ', pid + 1);
            if (call != std::string::npos) lines.push_back(line.substr(call + 1));
        }
        return lines;
    }
    size_t LogSize() const { return ReadAll(Device() / "run" / "swicdma.log").size(); }
    // The calls of one function logged from `from` on, as "Name(arguments)".
    std::vector<std::string> Calls(const std::string& name, size_t from = 0) const {
        std::vector<std::string> calls;
        for (const std::string& line : Log(from))
            if (line.rfind(name + "(", 0) == 0) calls.push_back(line);
        return calls;
    }

    std::unique_ptr<Loader> loader_;
};

TEST_F(AirModemTest, AnswersTheCardAfterOneOpenWait) {
    WriteCard(
        "[Card]\nInserted=1\nRssi=-85\nServiceStatus=1\nDeviceID=A1B2C3D4\n"
        "FirmwareVersion=F9.1\nHardwareVersion=H7\nPhoneNumber=\n");
    ce::CDeviceInterface* device = Load();
    ASSERT_NE(device, nullptr);

    // What the plug-in knows itself needs no card, and opens nothing.
    CString text;
    EXPECT_EQ(device->GetManufacturer(text), 0);
    EXPECT_EQ(text, u"Sierra Wireless, Inc.");
    EXPECT_EQ(device->GetModel(text), 0);
    EXPECT_EQ(text, u"AirCard 510");
    EXPECT_EQ(device->GetCapabilities(text), 0);
    EXPECT_EQ(text, u"+CIS707 +FCLASS");
    int level = 77;
    EXPECT_EQ(device->GetPowerStatus(&level), 311);
    EXPECT_EQ(level, 77);
    EXPECT_EQ(device->GetPowerStatus(nullptr), 311);
    EXPECT_EQ(device->IsLockSupported(), 1);
    EXPECT_EQ(device->ConfigureDataMode(), 1);
    EXPECT_TRUE(Calls("SwiApiOpen").empty());

    // The first question opens the card and waits 5.5 s; the others do not wait.
    DWORD start = GetTickCount();
    EXPECT_EQ(device->GetServiceState(text, 0), 0);
    EXPECT_EQ(text, u"1");
    EXPECT_GE(GetTickCount() - start, 5500u);
    start = GetTickCount();
    int signal = -1;
    EXPECT_EQ(device->GetSignalQuality(&signal), 0);
    EXPECT_EQ(signal, 15);
    struct TextRow {
        const char* what;
        int (ce::CDeviceInterface::*call)(CString&);
        const char16_t* expected;
    };
    for (const TextRow& row :
         {TextRow{"device id", &ce::CDeviceInterface::GetDeviceId, u"A1B2C3D4"},
          TextRow{"firmware", &ce::CDeviceInterface::GetFirmwareVersion, u"F9.1"},
          TextRow{"hardware", &ce::CDeviceInterface::GetHardwareVersion, u"H7"}}) {
        text = u"stale";
        EXPECT_EQ((device->*row.call)(text), 0) << row.what;
        EXPECT_EQ(text, row.expected) << row.what << ": " << Utf8(text);
    }
    EXPECT_EQ(device->GetState(), 1);
    EXPECT_EQ(device->Open(ce::kDeviceNotHandled), 0);
    EXPECT_EQ(GetTickCount() - start, 0u);
    EXPECT_EQ(Calls("SwiApiOpen"), std::vector<std::string>{"SwiApiOpen(name=\"AirCard510\")"});

    // The number is written at once and read back; a reset follows.
    text = u"stale";
    EXPECT_EQ(device->GetPhoneNumber(text), 1);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(device->SetPhoneNumber(CString(u"1235551212")), 1);
    EXPECT_EQ(device->Reset(), 1);
    EXPECT_NE(CardText().find("PhoneNumber=1235551212\n"), std::string::npos) << CardText();
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 4], "SwiSetPhoneNumber(number=\"1235551212\", timeout=58)");
    EXPECT_EQ(log[log.size() - 2], "SwiResetFW()");
    EXPECT_EQ(device->GetPhoneNumber(text), 1);
    EXPECT_EQ(text, u"1235551212");

    // Closed, the next question opens the card again, with its wait.
    EXPECT_EQ(device->Close(), 1);
    EXPECT_EQ(Calls("SwiApiClose").size(), 1u);
    EXPECT_EQ(device->Close(), 1);
    EXPECT_EQ(Calls("SwiApiClose").size(), 1u);
    start = GetTickCount();
    EXPECT_EQ(device->GetDeviceId(text), 0);
    EXPECT_GE(GetTickCount() - start, 5500u);
    EXPECT_EQ(Calls("SwiApiOpen").size(), 2u);
}

// The plug-in links SwiCDMA at load time: without "\Windows\SwiCDMA.dll" it does not load, and
// the dialer has no plug-in object for the card.
TEST_F(AirModemTest, DoesNotLoadWithoutSwiCdma) {
    std::filesystem::remove(Fs("Windows/SwiCDMA.dll"));
    std::filesystem::remove(Fs("Windows/SwiCDMA.so"));
    EXPECT_EQ(Load(), nullptr);
    EXPECT_EQ(loader_->Module(), 0u);
    EXPECT_EQ(LoadLibraryW(kPluginPath), 0u);
}

// SwiCDMA's results 1 to 6 are 322 to 327, any other 329; a failed query leaves no text.
TEST_F(AirModemTest, FailuresAnswerThePluginsNumbersAndNoText) {
    WriteCard("[Card]\nInserted=1\n");
    ce::CDeviceInterface* device = Load();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Open(ce::kDeviceNotHandled), 0);
    for (auto [swi, expected] : std::vector<std::pair<int, int>>{
             {1, 322}, {2, 323}, {3, 324}, {4, 325}, {5, 326}, {6, 327}, {7, 329}, {99, 329}}) {
        const std::string script = std::to_string(swi);
        WriteCard("[Card]\nInserted=1\n[Results]\nSwiGetDeviceID=" + script +
                  "\nSwiGetServiceStatus=" + script + "\nSwiGetRssi=" + script +
                  "\nSwiGetPhoneNumber=" + script + "\nSwiResetFW=" + script +
                  "\nSwiSetPhoneNumber=" + script + "\n");
        CString text = u"stale";
        EXPECT_EQ(device->GetDeviceId(text), expected) << swi;
        EXPECT_EQ(text, u"") << swi;
        text = u"1";
        EXPECT_EQ(device->GetServiceState(text, 0), expected) << swi;
        EXPECT_EQ(text, u"0") << swi;
        int signal = 9;
        EXPECT_EQ(device->GetSignalQuality(&signal), expected) << swi;
        EXPECT_EQ(signal, 0) << swi;
        text = u"stale";
        EXPECT_EQ(device->GetPhoneNumber(text), 0) << swi;
        EXPECT_EQ(text, u"") << swi;
        EXPECT_EQ(device->Reset(), 0) << swi;
        EXPECT_EQ(device->SetPhoneNumber(CString(u"5551234")), 0) << swi;
    }

    // Without a card the connection does not open, and every question fails.
    ASSERT_EQ(device->Close(), 1);
    WriteCard("[Card]\nInserted=0\n");
    EXPECT_EQ(device->Open(ce::kDeviceNotHandled), 325);
    CString text = u"stale";
    EXPECT_EQ(device->GetFirmwareVersion(text), 326);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(device->GetSignalQuality(nullptr), 326);
    EXPECT_EQ(device->GetPhoneNumber(text), 0);
    EXPECT_EQ(device->IsLocked(), 0);
    EXPECT_EQ(device->Unlock(CString(u"1234")), 0);
    EXPECT_EQ(device->ChangeLockCode(u"1234", u"5678"), 0);
    EXPECT_EQ(device->SetLockEnabled(1, CString(u"1234")), 0);
    EXPECT_EQ(device->SetPhoneNumber(CString(u"5551234")), 0);
    EXPECT_EQ(device->Reset(), 0);
}

// Lock calls are tried again, with growing time-outs, only while SwiCDMA fails; a wrong code is
// an answer, not a failure.
TEST_F(AirModemTest, LockCallsRetryWithGrowingTimeOuts) {
    struct Row {
        const char* what;
        const char* script;  // [Results] lines
        std::function<int(ce::CDeviceInterface*)> call;
        const char* function;  // the SwiCDMA call logged
        int expected;
        std::vector<std::string> timeouts;
    };
    auto unlock = [](const char16_t* code) {
        return [code](ce::CDeviceInterface* d) { return d->Unlock(CString(code)); };
    };
    const std::vector<std::string> t1{"1000"}, t4(4, "1000"), t122{"1000", "2000", "2000"},
        t12{"1000", "2000"};
    const Row rows[] = {
        {"locked after three failures", "SwiGetLockStatus=3,3,3,0",
         [](ce::CDeviceInterface* d) { return d->IsLocked(); }, "SwiGetLockStatus", 1, t4},
        {"lock status never read", "SwiGetLockStatus=3,3,3,3",
         [](ce::CDeviceInterface* d) { return d->IsLocked(); }, "SwiGetLockStatus", 0, t4},
        {"wrong code", "", unlock(u"1111"), "SwiUnlockModem", 0, t1},
        {"right code on the third try", "SwiUnlockModem=1,3", unlock(u"1234"), "SwiUnlockModem", 1,
         t122},
        {"never answered", "SwiUnlockModem=3,3,3", unlock(u"1234"), "SwiUnlockModem", 0, t122},
        {"change on the second try", "SwiChangeLockCode=3",
         [](ce::CDeviceInterface* d) { return d->ChangeLockCode(u"1234", u"5678"); },
         "SwiChangeLockCode", 1, t12},
        {"change never answered", "SwiChangeLockCode=3,3",
         [](ce::CDeviceInterface* d) { return d->ChangeLockCode(u"1234", u"5678"); },
         "SwiChangeLockCode", 0, t12},
        {"lock on", "SwiLockEnable=6",
         [](ce::CDeviceInterface* d) { return d->SetLockEnabled(1, CString(u"1234")); },
         "SwiLockEnable", 1, t12},
        {"lock off", "",
         [](ce::CDeviceInterface* d) { return d->SetLockEnabled(0, CString(u"1234")); },
         "SwiDisableLock", 1, t1},
        {"any other switch is off", "",
         [](ce::CDeviceInterface* d) { return d->SetLockEnabled(2, CString(u"1234")); },
         "SwiDisableLock", 1, t1},
        {"lock on, wrong code", "",
         [](ce::CDeviceInterface* d) { return d->SetLockEnabled(1, CString(u"4321")); },
         "SwiLockEnable", 0, t1},
    };
    for (const Row& row : rows) {
        WriteCard(std::string("[Card]\nInserted=1\nLockEnabled=1\nLockCode=1234\n[Results]\n") +
                  row.script + "\n");
        ce::CDeviceInterface* device = Load();
        ASSERT_NE(device, nullptr) << row.what;
        const size_t from = LogSize();
        EXPECT_EQ(row.call(device), row.expected) << row.what;
        std::vector<std::string> timeouts;
        for (const std::string& call : Calls(row.function, from)) {
            size_t at = call.find("timeout=");
            timeouts.push_back(at == std::string::npos ? "" : call.substr(at + 8, 4));
        }
        EXPECT_EQ(timeouts, row.timeouts) << row.what;
    }
    // The codes went to the card as numbers: the changed code unlocks it.
    WriteCard("[Card]\nInserted=1\nLockEnabled=1\nLockCode=1234\n");
    ce::CDeviceInterface* device = Load();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->IsLocked(), 1);
    EXPECT_EQ(device->ChangeLockCode(u"1234", u"0042"), 1);
    EXPECT_EQ(device->Unlock(CString(u"42")), 1);
    EXPECT_EQ(device->IsLocked(), 0);
}

// Every call past its time-out: SwiCDMA waits the time-out and answers 3, each one a result.
TEST_F(AirModemTest, EveryCallTimingOut) {
    std::string latency = "[Latency]\n";
    for (const char* name :
         {"SwiGetDeviceID", "SwiGetFirmwareVersion", "SwiGetHardwareVersion", "SwiGetPhoneNumber",
          "SwiGetServiceStatus", "SwiGetRssi", "SwiGetLockStatus", "SwiUnlockModem",
          "SwiChangeLockCode", "SwiLockEnable", "SwiDisableLock", "SwiSetPhoneNumber"})
        latency += std::string(name) + "=9000\n";
    WriteCard("[Card]\nInserted=1\n" + latency);
    ce::CDeviceInterface* device = Load();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Open(ce::kDeviceNotHandled), 0);
    struct Row {
        const char* what;
        std::function<int()> call;
        int expected;
        DWORD waited;
    };
    CString text;
    int value = 0;
    const Row rows[] = {
        {"device id", [&] { return device->GetDeviceId(text); }, 324, 1000},
        {"firmware", [&] { return device->GetFirmwareVersion(text); }, 324, 1000},
        {"hardware", [&] { return device->GetHardwareVersion(text); }, 324, 1000},
        {"service", [&] { return device->GetServiceState(text, 0); }, 324, 1000},
        {"signal", [&] { return device->GetSignalQuality(&value); }, 324, 1000},
        {"phone number", [&] { return device->GetPhoneNumber(text); }, 0, 1000},
        {"locked", [&] { return device->IsLocked(); }, 0, 4000},
        {"unlock", [&] { return device->Unlock(CString(u"1234")); }, 0, 5000},
        {"change", [&] { return device->ChangeLockCode(u"1234", u"1"); }, 0, 3000},
        {"lock on", [&] { return device->SetLockEnabled(1, CString(u"1234")); }, 0, 5000},
        {"set number", [&] { return device->SetPhoneNumber(CString(u"1")); }, 0, 58},
    };
    for (const Row& row : rows) {
        DWORD start = GetTickCount();
        EXPECT_EQ(row.call(), row.expected) << row.what;
        EXPECT_EQ(GetTickCount() - start, row.waited) << row.what;
    }
}

// Texts come whole up to the buffer's 128 characters, even without a terminator; the signal is
// scaled from dBm onto 0 to 31.
TEST_F(AirModemTest, TextsAndSignalAtTheirLimits) {
    const std::string id(200, '7');
    WriteCard("[Card]\nInserted=1\nDeviceID=" + id + "\n[Unterminated]\nSwiGetDeviceID=1\n");
    ce::CDeviceInterface* device = Load();
    ASSERT_NE(device, nullptr);
    CString text;
    EXPECT_EQ(device->GetDeviceId(text), 0);
    EXPECT_EQ(Utf8(text), id.substr(0, 128));

    for (auto [dbm, scaled] : std::vector<std::pair<int, int>>{{-32768, 0},
                                                               {-110, 0},
                                                               {-109, 0},
                                                               {-108, 1},
                                                               {-92, 11},
                                                               {-91, 11},
                                                               {-90, 12},
                                                               {-85, 15},
                                                               {-61, 30},
                                                               {-60, 31},
                                                               {0, 31},
                                                               {32767, 31}}) {
        WriteCard("[Card]\nInserted=1\nRssi=" + std::to_string(dbm) + "\n");
        int value = -1;
        EXPECT_EQ(device->GetSignalQuality(&value), 0) << dbm;
        EXPECT_EQ(value, scaled) << dbm;
    }
    EXPECT_EQ(device->GetSignalQuality(nullptr), 0);
}

// A failed registration closes the card at once: the next open starts again with SwiApiOpen,
// which the card then grants.
TEST_F(AirModemTest, FailedRegistrationClosesTheCardAtOnce) {
    WriteCard("[Card]\nInserted=1\n[Results]\nSwiRegisterCallback=1\n");
    ce::CDeviceInterface* device = Load();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Open(ce::kDeviceNotHandled), 322);
    std::vector<std::string> log = Log();
    auto registered = std::find(log.begin(), log.end(), "SwiRegisterCallback -> 1");
    ASSERT_NE(registered, log.end());
    EXPECT_TRUE(registered + 1 != log.end() && registered[1] == "SwiApiClose()");

    DWORD start = GetTickCount();
    EXPECT_EQ(device->Open(ce::kDeviceNotHandled), 0);
    EXPECT_GE(GetTickCount() - start, 5500u);
    EXPECT_EQ(Log().back(), "SwiRegisterCallback -> 0");
    EXPECT_EQ(device->GetState(), 1);
}

// The card's notifications set the state of the object that holds the connection; another
// object of the process, whose open the card refused, takes none of them, even once it is gone.
TEST_F(AirModemTest, NotificationsReachTheObjectThatHoldsTheCard) {
    // Due after the open wait (5500 ms). Value 3 while open is dormant (4); a notification with
    // an error leaves the state as it is.
    WriteCard(
        "[Card]\nInserted=1\n[Notify]\nAfterOpen=6000:1, 7000:3, 8000:8, 9000:2, "
        "10000:1:4, 11000:8\n");
    ce::CDeviceInterface* device = Load();
    ASSERT_NE(device, nullptr);
    auto make = reinterpret_cast<ce::GetDeviceInterfaceProc>(
        GetProcAddress(loader_->Module(), "GetInterface"));
    auto release = reinterpret_cast<ce::ReleaseDeviceInterfaceProc>(
        GetProcAddress(loader_->Module(), "ReleaseInterface"));
    ASSERT_NE(make, nullptr);
    ASSERT_NE(release, nullptr);

    EXPECT_EQ(device->GetState(), 1);  // opened, 5500 ms on
    ce::CDeviceInterface* other = make();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Open(ce::kDeviceNotHandled), 323);
    EXPECT_EQ(other->GetState(), 0);
    release(other);

    auto notified = [&](size_t count) {
        return testing_support::WaitFor([&] {
            size_t seen = 0;
            for (const std::string& line : Log()) seen += line.rfind("notify ", 0) == 0;
            return seen == count;
        });
    };
    const struct {
        uint64_t advance;
        LONG state;
    } steps[] = {{500, 2}, {1000, 4}, {1000, 5}, {1000, 1}, {1000, 1}, {1000, 5}};
    size_t count = 0;
    for (const auto& step : steps) {
        testing_support::AdvanceClockWhenAsleep("swicdma-notify", step.advance);
        ASSERT_TRUE(notified(++count)) << count;
        EXPECT_TRUE(testing_support::WaitFor([&] { return device->GetState() == step.state; }))
            << count << ": " << device->GetState();
    }

    // Released while open, the object ends the connection first.
    loader_->Release();
    EXPECT_EQ(Log().back(), "SwiApiClose -> 0");
}

}  // namespace
