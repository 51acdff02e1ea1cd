// The dialer's RAS dial engine over the host's dial-up libraries, daemon and simulated modem,
// used as the status window uses it: bound by name from "\Windows", dialling with a window as
// notifier, following the calls, and reading the statistics each system offers.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dialer/core/ConnectionStats.h"
#include "dialer/core/Connectoid.h"
#include "dialer/engine/RasEngine.h"
#include "host/clock.h"
#include "support/ras_fixture.h"

namespace {

using testing_support::RunProcess;
using Items = std::vector<std::pair<std::string, uint32_t>>;

// A result list as names and flags; every record must repeat the list's length.
Items ListOf(const DialEngineItem* list) {
    Items items;
    if (list == nullptr) return items;
    for (uint32_t i = 0; i < list[0].count; ++i) {
        EXPECT_EQ(list[i].count, list[0].count) << i;
        items.emplace_back(list[i].name, list[i].flag);
    }
    return items;
}

CStringArray Names(std::initializer_list<const char*> names) {
    CStringArray array;
    for (const char* name : names) array.Add(name);
    return array;
}

// The entry as the dialer dials it: "Work" on the simulated modem, in adapter slot 1.
Connectoid Entry(const char* name = "Work", const char* device = "Sim Modem") {
    Connectoid e;
    e.Clear();
    lstrcpynA(e.szName, name, sizeof e.szName);
    lstrcpynA(e.szDevice, device, sizeof e.szDevice);
    lstrcpynA(e.szPhoneNumber, "5551234", sizeof e.szPhoneNumber);
    lstrcpynA(e.szUserName, "bob", sizeof e.szUserName);
    lstrcpynA(e.szPassword, "secret", sizeof e.szPassword);
    lstrcpynA(e.szPortName, "COM3", sizeof e.szPortName);
    e.nAdapterSlot = 1;
    return e;
}

// The system the profile claims, which picks the statistics: 1 Windows 9x, 2 NT 4, 3 Windows
// 2000, 4 Windows XP.
template <class Base>
class EngineFixture : public Base {
protected:
    void SetOsKind(int kind) {
        static const char* const kProfile[][3] = {
            {"1", "4", "10"}, {"2", "4", "0"}, {"2", "5", "0"}, {"2", "5", "1"}};
        this->SetProfile("Device", "PlatformId", kProfile[kind - 1][0]);
        this->SetProfile("Device", "OSMajor", kProfile[kind - 1][1]);
        this->SetProfile("Device", "OSMinor", kProfile[kind - 1][2]);
    }
    std::filesystem::path Windows() const { return this->Fs("Windows"); }
    // The built module as the device's rasapi32.
    void PlaceRasApi(const char* module) const {
        ASSERT_TRUE(std::filesystem::create_directories(Windows()) ||
                    std::filesystem::is_directory(Windows()));
        std::filesystem::copy_file(testing_support::LibDir() / module, Windows() / "rasapi32.so");
    }
};

using RasEngineTest = EngineFixture<ras_tests::RasTest>;

class RasEngineDialTest : public EngineFixture<ras_tests::RasWindowTest> {
protected:
    // Binds the engine, writes the entry into the phonebook and dials it with the window as
    // notifier, up to the dial's end.
    void Call(CRasEngine& engine, const Connectoid& entry) {
        ASSERT_TRUE(engine.Bind());
        ASSERT_EQ(engine.SetEntry(entry), 1);
        ASSERT_EQ(engine.Dial(window_, entry), 1);
        ASSERT_TRUE(WaitForDialEnd());
        ASSERT_FALSE(ras_tests::g_events.empty());
    }
};

const std::string kRasFunctionsA =
    "RasEnumEntriesARasGetEntryDialParamsARasSetEntryDialParamsARasDialARasGetErrorStringA"
    "RasHangUpARasGetConnectStatusARasEnumConnectionsA";

TEST_F(RasEngineTest, BindFindsEachFunctionByItsNameAndListsTheMissingOnes) {
    struct Case {
        int kind;
        const char* removed;  // a module taken out of "\Windows"
        BOOL bound;
        std::string missing;
    };
    const Case cases[] = {
        {1, nullptr, TRUE, ""},
        {2, nullptr, TRUE, ""},
        {3, nullptr, TRUE, ""},
        {4, nullptr, TRUE, ""},
        // rnaph.so alone has the four phonebook functions under their plain names.
        {1, "rasapi32.so", FALSE, kRasFunctionsA},
        {3, "rasapi32.so", FALSE, kRasFunctionsA + "RasGetConnectionStatisticsA"},
        {2, "pdh.so", FALSE,
         "PdhOpenQueryPdhAddCounterAPdhCollectQueryDataPdhGetFormattedCounterValuePdhCloseQuery"},
        // Windows 9x never looks for the performance counters.
        {1, "pdh.so", TRUE, ""},
    };
    ASSERT_NO_FATAL_FAILURE(Install({}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + (c.removed ? c.removed : "-"));
        ASSERT_EQ(RunProcess({Hostctl(), "install", "ras"}).exitCode, 0);
        if (c.removed) {
            ASSERT_TRUE(std::filesystem::remove(Windows() / c.removed));
        }
        SetOsKind(c.kind);
        CRasEngine engine;
        EXPECT_EQ(engine.Bind(), c.bound);
        EXPECT_EQ(engine.GetMissingNames(), c.missing);
        // What was found works, from whichever module it came.
        EXPECT_EQ(ListOf(engine.EnumDevices()), (Items{{"Sim Modem", 0}}));
    }
}

TEST_F(RasEngineTest, EntriesGoIntoThePhonebookAndComeBack) {
    ASSERT_NO_FATAL_FAILURE(Install({}));
    // A second RAS device, "Modem", whose second modem the user knows as "Modem #2".
    ASSERT_EQ(
        RunProcess({Hostctl(), "modem", "add", "Modem", "COM4", modem_->Link().string()}).exitCode,
        0);
    SetOsKind(3);
    CRasEngine engine;
    ASSERT_TRUE(engine.Bind());
    EXPECT_EQ(ListOf(engine.EnumDevices()), (Items{{"Sim Modem", 0}, {"Modem", 0}}));

    struct Case {
        const char* name;
        const char* device;
        const char* type;
    };
    const Case cases[] = {
        {"Work", "Sim Modem", "modem"},
        {"Second", "Modem #2", "modem"},
        // " #" before the last six characters is part of the name.
        {"Long", "Modem #1234567", "MODEM"},
        {"Elsewhere", "No Such Modem", "MODEM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connectoid entry = Entry(c.name, c.device);
        lstrcpynA(entry.szDomain, "ABCDEFGHIJKLMNOPQRST", sizeof entry.szDomain);
        ASSERT_EQ(engine.SetEntry(entry), 1);

        Connectoid ask;
        ask.Clear();
        lstrcpynA(ask.szName, c.name, sizeof ask.szName);
        const Connectoid* got = engine.GetEntry(ask);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->bValid, 1u);
        EXPECT_EQ(got->bActive, 0u);
        EXPECT_STREQ(got->szPhoneNumber, "5551234");
        EXPECT_STREQ(got->szDevice, c.device);
        EXPECT_STREQ(got->szDeviceType, c.type);
        EXPECT_STREQ(got->szUserName, "bob");
        EXPECT_STREQ(got->szPassword, "secret");
        EXPECT_STREQ(got->szDomain, "ABCDEFGHIJKLMNO");
    }
    // The entry as RAS has it.
    RASENTRYW stored{};
    stored.dwSize = RASENTRYW_SHORT_SIZE;
    DWORD size = sizeof stored;
    ASSERT_EQ(RasGetEntryPropertiesW(nullptr, u"Work", &stored, &size, nullptr, nullptr), 0u);
    EXPECT_EQ(stored.dwfOptions, 0x218u);
    EXPECT_EQ(stored.dwfNetProtocols, static_cast<DWORD>(RASNP_Ip));
    EXPECT_EQ(stored.dwFramingProtocol, static_cast<DWORD>(RASFP_Ppp));
    // An entry written by another program with an area code.
    stored.dwfOptions |= RASEO_UseCountryAndAreaCodes;
    Put(u"030", stored.szAreaCode);
    ASSERT_EQ(RasSetEntryPropertiesW(nullptr, u"Berlin", &stored, stored.dwSize, nullptr, 0), 0u);
    Connectoid berlin = Entry("Berlin");
    berlin.szPhoneNumber[0] = 0;
    const Connectoid* got = engine.GetEntry(berlin);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->szPhoneNumber, "0305551234");
    // The account is RAS's, but for a password it does not hold.
    EXPECT_STREQ(got->szUserName, "");
    EXPECT_STREQ(got->szPassword, "secret");

    Connectoid unknown = Entry("Nobody");
    EXPECT_EQ(engine.GetEntry(unknown), nullptr);
    EXPECT_STREQ(engine.GetErrorText(static_cast<DWORD>(-1)), "Cannot find the phone book entry.");

    EXPECT_EQ(ListOf(engine.EnumEntries(Names({"sim modem", "MODEM #2"}))),
              (Items{{"Work", 0}, {"Second", 0}, {"Berlin", 0}}));
    EXPECT_EQ(engine.EnumEntries(Names({"Modem"})), nullptr);
    EXPECT_EQ(engine.DeleteEntry(Entry("Work")), 1);
    EXPECT_EQ(ListOf(engine.EnumEntries(Names({"Sim Modem", "Modem #2"}))),
              (Items{{"Second", 0}, {"Berlin", 0}}));
    EXPECT_EQ(engine.DeleteEntry(Entry("Work")), 0);
}

TEST_F(RasEngineDialTest, DialTellsTheWindowEachStepAndHangUpEndsTheCall) {
    ASSERT_NO_FATAL_FAILURE(Install({"--login", "bob:secret"}, true));
    SetOsKind(3);
    CRasEngine engine;
    ASSERT_TRUE(engine.Bind());
    Connectoid entry = Entry();
    ASSERT_EQ(engine.SetEntry(entry), 1);
    EXPECT_EQ(engine.GetConnectState(entry), 4);

    // The password comes from the phonebook, not from the record dialled.
    Connectoid dialled = entry;
    dialled.szPassword[0] = 0;
    ASSERT_EQ(engine.Dial(window_, dialled), 1);
    ASSERT_TRUE(WaitForDialEnd());
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {14, 0}, {18, 0}, {0x2000, 0}};
    EXPECT_EQ(ras_tests::g_events, expected);
    EXPECT_EQ(engine.GetConnectState(entry), 0);
    EXPECT_EQ(engine.GetEntry(entry)->bActive, 1u);

    EXPECT_EQ(engine.HangUp(entry), 0u);
    EXPECT_TRUE(PortFreeAfter(1));
    // The engine keeps the call until a refresh no longer sees it.
    EXPECT_EQ(engine.GetConnectState(entry), 5);
    EXPECT_EQ(ListOf(engine.RefreshConnections(Names({"Work"}))), (Items{{"Work", 1}}));
    EXPECT_EQ(engine.GetConnectState(entry), 4);
}

TEST_F(RasEngineDialTest, BusyLineEndsTheDialAndAForgottenCallHangsUpWithoutError) {
    ASSERT_NO_FATAL_FAILURE(Install({"--dial", "busy"}));
    SetOsKind(3);
    CRasEngine engine;
    Connectoid entry = Entry();
    ASSERT_NO_FATAL_FAILURE(Call(engine, entry));
    EXPECT_EQ(ras_tests::g_events.back(),
              (std::pair<WPARAM, LPARAM>(RASCS_ConnectDevice, ERROR_LINE_BUSY)));
    // The failed call keeps its step and error until it is hung up.
    EXPECT_EQ(engine.GetConnectState(entry), 2);
    EXPECT_STREQ(engine.GetErrorText(static_cast<DWORD>(-1)), "The line is busy.");
    EXPECT_EQ(ListOf(engine.RefreshConnections(Names({"Work"}))), (Items{{"Work", 1}}));

    // A hang-up of a call the engine no longer knows is no failure, whatever came before.
    EXPECT_EQ(engine.DeleteEntry(Entry("Nobody")), 0);
    EXPECT_STRNE(engine.GetErrorText(static_cast<DWORD>(-1)), "");
    EXPECT_EQ(engine.HangUp(entry), 0u);
}

TEST_F(RasEngineDialTest, RefreshDropsLostCallsAndAdoptsCallsOfListedEntries) {
    ASSERT_NO_FATAL_FAILURE(Install({"--drop-after", "200"}));
    SetOsKind(3);
    CRasEngine engine;
    Connectoid entry = Entry();
    ASSERT_NO_FATAL_FAILURE(Call(engine, entry));
    ASSERT_EQ(ras_tests::g_events.back(), (std::pair<WPARAM, LPARAM>(RASCS_Connected, 0)));
    const std::vector<RASCONNW> calls = Connections();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(modem_->WaitForLine("# carrier lost"));
    int state = -1;
    for (int i = 0; i < 5000 && (state = engine.GetConnectState(entry)) != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(state, 1);
    EXPECT_STREQ(engine.GetErrorText(static_cast<DWORD>(-1)),
                 "The port was disconnected by the remote machine.");
    EXPECT_EQ(ListOf(engine.RefreshConnections(Names({"Work"}))), (Items{{"Work", 1}}));
    EXPECT_EQ(engine.GetConnectState(entry), 4);
    // The lost call is hung up: RAS forgets it.
    RASCONNSTATUSW status{};
    status.dwSize = sizeof status;
    EXPECT_EQ(RasGetConnectStatusW(calls[0].hrasconn, &status),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(engine.RefreshConnections(Names({"Work"})), nullptr);

    // A call made by another program.
    ASSERT_NO_FATAL_FAILURE(StartModem({}));
    auto dial = RunProcess({Hostctl(), "ras", "dial", "Work"});
    ASSERT_EQ(dial.exitCode, 0) << dial.err;
    EXPECT_EQ(engine.RefreshConnections(Names({"Home"})), nullptr);
    EXPECT_EQ(engine.GetConnectState(entry), 4);
    EXPECT_EQ(ListOf(engine.RefreshConnections(Names({"Home", "WORK"}))), (Items{{"Work", 0}}));
    EXPECT_EQ(engine.GetConnectState(entry), 0);
    EXPECT_EQ(engine.HangUp(entry), 0u);
    EXPECT_EQ(ListOf(engine.RefreshConnections(Names({"Work"}))), (Items{{"Work", 1}}));
}

TEST_F(RasEngineTest, ErrorTextIsEmptyWhenItHasNoLetter) {
    ASSERT_NO_FATAL_FAILURE(PlaceRasApi("RasTextOnly.so"));
    SetOsKind(3);
    CRasEngine engine;
    EXPECT_FALSE(engine.Bind());
    const std::pair<DWORD, const char*> cases[] = {
        {ERROR_LINE_BUSY, "The line is busy."},
        {799, ""},  // "(799) - 31:12."
        {0, ""},
        {1, ""},                       // RAS has no text for it
        {static_cast<DWORD>(-1), ""},  // the last error, none yet
    };
    for (const auto& [code, text] : cases) EXPECT_STREQ(engine.GetErrorText(code), text) << code;
}

// Windows 2000's rates are bytes per second of the connection: bytes of a sample taken within
// the same second count towards the rate at the next second, not lost in between.
TEST_F(RasEngineTest, RatesCountTheBytesOfSamplesWithinTheSecond) {
    ASSERT_NO_FATAL_FAILURE(PlaceRasApi("RasStatsOnly.so"));
    SetOsKind(3);
    CRasEngine engine;
    engine.Bind();
    Connectoid entry = Entry();
    ASSERT_EQ(engine.Dial(0, entry), 1);
    HMODULE rasapi = LoadLibraryA("rasapi32.dll");
    ASSERT_NE(rasapi, 0u);
    auto set =
        reinterpret_cast<void (*)(DWORD, DWORD, DWORD)>(GetProcAddress(rasapi, "SetStatistics"));
    ASSERT_NE(set, nullptr);
    struct Sample {
        DWORD durationMs, received, sent;
        DWORD receiveRate, sendRate;
    };
    const Sample samples[] = {
        {1000, 0, 0, 0, 0},
        {1500, 5000, 3000, 0, 0},  // within the second: the rates stay
        {2000, 5000, 3000, 5000, 3000},
        {2500, 5000, 3000, 5000, 3000},
        {4000, 9000, 3000, 2000, 0},  // two seconds
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.durationMs);
        set(s.durationMs, s.received, s.sent);
        const ConnectionStats* stats = engine.GetStatistics(entry, FALSE);
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(stats->dwBytesReceived, s.received);
        EXPECT_EQ(stats->dwBytesSent, s.sent);
        EXPECT_EQ(stats->dwReceiveRate, s.receiveRate);
        EXPECT_EQ(stats->dwSendRate, s.sendRate);
    }
    FreeLibrary(rasapi);
}

using ras_tests::Kind;

class RasEngineStatsTest : public RasEngineDialTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(RasEngineStatsTest, CountsTheBytesThroughTheConnection) {
    constexpr DWORD kCount = 100000;
    ASSERT_NO_FATAL_FAILURE(Install({"--data", "echo"}));
    SetOsKind(static_cast<int>(GetParam()));
    CRasEngine engine;
    Connectoid entry = Entry();
    ASSERT_NO_FATAL_FAILURE(Call(engine, entry));
    ASSERT_EQ(ras_tests::g_events.back(), (std::pair<WPARAM, LPARAM>(RASCS_Connected, 0)));

    // PDH rates are per second of the host's clock between two samples.
    host::UseVirtualClock(1000);
    const ConnectionStats* stats = engine.GetStatistics(entry, TRUE);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->dwBytesReceived, 0u);
    EXPECT_EQ(stats->dwBytesSent, 0u);
    ASSERT_NO_FATAL_FAILURE(Echo(kCount));
    host::AdvanceClock(2000);
    stats = engine.GetStatistics(entry, FALSE);
    EXPECT_EQ(stats->dwBytesReceived, kCount);
    EXPECT_EQ(stats->dwBytesSent, kCount);
    if (GetParam() == Kind::PerfStats) {
        // Bytes since the previous sample.
        EXPECT_EQ(stats->dwReceiveRate, kCount);
        EXPECT_EQ(stats->dwSendRate, kCount);
    } else if (GetParam() == Kind::Pdh) {
        EXPECT_EQ(stats->dwReceiveRate, kCount / 2);
        EXPECT_EQ(stats->dwSendRate, kCount / 2);
    }
    EXPECT_EQ(engine.HangUp(entry), 0u);
    EXPECT_TRUE(modem_->WaitForLine("# data in=100000 out=100000"));
}

// Each call counts from its first sample, also when the call before went out on the same port.
// (One data stream per call: the host's relay serves one pipe.)
TEST_F(RasEngineDialTest, Windows9xCountsEachCallFromItsFirstSample) {
    ASSERT_NO_FATAL_FAILURE(Install({"--data", "echo"}));
    SetOsKind(1);
    CRasEngine engine;
    Connectoid entry = Entry();
    struct Traffic {
        size_t before, after;  // bytes each way before the first sample and after it
    };
    const Traffic calls[] = {{3000, 0}, {0, 20000}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ras_tests::g_events.clear();
        ASSERT_NO_FATAL_FAILURE(Call(engine, entry));
        ASSERT_EQ(ras_tests::g_events.back(), (std::pair<WPARAM, LPARAM>(RASCS_Connected, 0)));
        if (calls[i].before) {
            ASSERT_NO_FATAL_FAILURE(Echo(calls[i].before));
        }
        EXPECT_EQ(engine.GetStatistics(entry, TRUE)->dwBytesReceived, 0u);
        if (calls[i].after) {
            ASSERT_NO_FATAL_FAILURE(Echo(calls[i].after));
        }
        const ConnectionStats* stats = engine.GetStatistics(entry, FALSE);
        EXPECT_EQ(stats->dwBytesReceived, calls[i].after);
        EXPECT_EQ(stats->dwBytesSent, calls[i].after);
        EXPECT_EQ(engine.HangUp(entry), 0u);
        // The modem has let the call's line go and made a new one for the next.
        ASSERT_TRUE(modem_->WaitForLinks(i + 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RasEngineStatsTest,
                         ::testing::Values(Kind::PerfStats, Kind::Pdh, Kind::RasStatistics),
                         ras_tests::KindName);

}  // namespace
