// The connection manager's dial sessions against a scripted dial engine: dialling, refused and
// failed dials, hang-up with the optimisation plug-in around it, the adapter slots, following the
// system's connections (the pause after a dial, adoption, connections ended elsewhere), session
// states, statistics, the call records in a call log, and the pre-call check without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "dialer/OptimizationInterface.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/core/LogWriters.h"
#include "dialer/device/ModemDevice.h"
#include "host/clock.h"
#include "scripted_engine.h"
#include "support/device_fixture.h"

// The manager's lists, which the entries half loads from the registry.
struct ConnectionManagerTestAccess {
    static void SetEntryNames(CConnectionManager& manager, std::initializer_list<LPCTSTR> names) {
        manager.m_entryNames.RemoveAll();
        for (LPCTSTR name : names) manager.m_entryNames.Add(name);
    }
};

namespace {

// Wall time of the virtual clock at the start of each test: 1 000 000 000 s after 1970.
constexpr int64_t kStartMs = 1000000000000LL;
constexpr uint32_t kStart = 1000000000u;

// A plug-in that writes what it is asked into the engine's record of calls, so that a test sees
// the plug-in's calls and the engine's in one order.
class FakePlugin : public COptimizationInterface {
public:
    explicit FakePlugin(std::vector<tstring>& calls) : m_calls(calls) {}
    int Start(Connectoid*, int, int, int) override { return Record(_T("Start")); }
    int GetStartResult() override { return 0; }
    int Reserved3() override { return 0; }
    int Reserved4() override { return 0; }
    int QueryState() override { return 0; }
    int Reserved6() override { return 0; }
    int PrepareStop() override { return Record(_T("PrepareStop")); }
    int Stop() override { return Record(_T("Stop")); }

private:
    int Record(LPCTSTR what) {
        m_calls.push_back(what);
        return 0;
    }
    std::vector<tstring>& m_calls;
};

// A manager whose one loaded plug-in is the test's, under the name "Speedup".
class TestManager : public CConnectionManager {
public:
    COptimizationInterface* plugin = nullptr;

protected:
    COptimizationInterface* FindOptimization(const Connectoid& entry) override {
        return tstring_view(entry.szOptimization) == _T("Speedup") ? plugin : nullptr;
    }
};

Connectoid Entry(LPCTSTR name, LPCTSTR device = _T("Modem A")) {
    Connectoid e;
    e.Clear();
    lstrcpyn(e.szName, name, static_cast<int>(std::size(e.szName)));
    lstrcpyn(e.szLoadedName, name, static_cast<int>(std::size(e.szLoadedName)));
    lstrcpyn(e.szDevice, device, static_cast<int>(std::size(e.szDevice)));
    lstrcpyn(e.szPhoneNumber, _T("5551234"), static_cast<int>(std::size(e.szPhoneNumber)));
    lstrcpyn(e.szOptimization, _T("Speedup"), static_cast<int>(std::size(e.szOptimization)));
    return e;
}

ConnectionStats Stats(DWORD received, DWORD sent) {
    ConnectionStats s;
    s.Clear();
    s.dwBytesReceived = received;
    s.dwBytesSent = sent;
    s.dwReceiveRate = 7;
    s.dwElapsed = 12345;
    return s;
}

class DialSessionsTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        host::UseVirtualClock(1000, kStartMs);
        ASSERT_EQ(store_.Open(_T("call.log"), kCallLogTag, kLogRecordVersion,
                              static_cast<int32_t>(sizeof(CallRecord)), 20),
                  0);
        writer_.Bind(&store_);
        manager_.Load(0, &engine_, &writer_);
        manager_.plugin = &plugin_;
    }
    void TearDown() override {
        host::UseRealClock();
        DeviceTest::TearDown();
    }

    // The call log's records, oldest first.
    std::vector<CallRecord> Calls() {
        std::vector<CallRecord> calls;
        CallRecord r;
        int result = store_.BeginRead();
        while (result == 0 && (result = store_.ReadNext(&r)) == 0) calls.push_back(r);
        EXPECT_TRUE(result == LOG_NO_MORE || result == LOG_EMPTY) << result;
        return calls;
    }
    // The one record the log holds, with its name and number.
    CallRecord OnlyCall(const char* name) {
        const std::vector<CallRecord> calls = Calls();
        EXPECT_EQ(calls.size(), 1u);
        if (calls.empty()) return CallRecord{};
        EXPECT_STREQ(calls[0].connectionName, name);
        EXPECT_STREQ(calls[0].numberDialed, "5551234");
        return calls[0];
    }
    void Sync(int times) {
        for (int i = 0; i < times; ++i) manager_.SyncSessions();
    }
    // The names ListSessions gives, sorted.
    std::vector<tstring> Sessions() {
        CStringArray names;
        manager_.ListSessions(names);
        std::vector<tstring> out;
        for (int i = 0; i < names.GetSize(); ++i) out.emplace_back(names[i]);
        std::sort(out.begin(), out.end());
        return out;
    }
    int State(LPCTSTR name) { return manager_.GetSessionState(Entry(name)); }

    ScriptedEngine engine_;
    FakePlugin plugin_{engine_.calls};
    CLogStore store_;
    CCallLogWriter writer_;
    TestManager manager_;
};

// A dial and its hang-up: the phonebook entry is written for the call and removed after it
// unless it was the phonebook's own; the plug-in is stopped around the hang-up; the call record
// opens at the dial and is completed with the last counts that did not go down.
TEST_F(DialSessionsTest, DialAndHangUpRecordTheCall) {
    const struct {
        DWORD fromPhonebook;
        std::vector<tstring> dialCalls;
        std::vector<tstring> hangUpCalls;
    } kCases[] = {
        {0,
         {_T("Start"), _T("SetEntry Work"), _T("Dial Work")},
         {_T("PrepareStop"), _T("HangUp Work"), _T("DeleteEntry Work"), _T("Stop")}},
        {1, {_T("Start"), _T("Dial Work")}, {_T("PrepareStop"), _T("HangUp Work"), _T("Stop")}},
    };
    uint32_t now = kStart;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fromPhonebook);
        ASSERT_EQ(store_.Clear(), 0);
        engine_.calls.clear();
        Connectoid entry = Entry(_T("Work"));
        entry.bFromPhonebook = c.fromPhonebook;
        engine_.connectStates[_T("Work")] = 1;
        ASSERT_EQ(manager_.Dial(0, entry), 0);
        EXPECT_EQ(engine_.calls, c.dialCalls);
        EXPECT_EQ(entry.nAdapterSlot, 1);
        EXPECT_EQ(entry.bAlreadyConnected, 0u);
        CallRecord call = OnlyCall("Work");
        EXPECT_EQ(call.startTime, now);
        EXPECT_EQ(call.endTime, now);

        engine_.connectStates[_T("Work")] = 2;
        EXPECT_EQ(State(_T("Work")), kSessionDialling);
        engine_.connectStates[_T("Work")] = 0;
        EXPECT_EQ(State(_T("Work")), kSessionConnected);
        // The engine's elapsed time is replaced by the time since the dial; a count that went
        // down is shown but not kept for the record.
        ConnectionStats stats;
        host::AdvanceClock(90000);
        engine_.statistics[_T("Work")] = Stats(1000, 500);
        ASSERT_EQ(manager_.GetStatistics(_T("Work"), stats), 1);
        EXPECT_EQ(stats.dwBytesReceived, 1000u);
        EXPECT_EQ(stats.dwReceiveRate, 7u);
        EXPECT_EQ(stats.dwElapsed, 90u);
        engine_.statistics[_T("Work")] = Stats(400, 900);
        ASSERT_EQ(manager_.GetStatistics(_T("Work"), stats), 1);
        EXPECT_EQ(stats.dwBytesReceived, 400u);
        EXPECT_EQ(manager_.GetStatistics(_T("Home"), stats), 0);

        engine_.calls.clear();
        host::AdvanceClock(30000);
        EXPECT_EQ(manager_.HangUp(entry), 1);
        EXPECT_EQ(engine_.calls, c.hangUpCalls);
        EXPECT_EQ(State(_T("Work")), kSessionNone);
        call = OnlyCall("Work");
        EXPECT_EQ(call.startTime, now);
        EXPECT_EQ(call.endTime, now + 120);
        EXPECT_EQ(call.bytesReceived, 1000u);
        EXPECT_EQ(call.bytesTransmitted, 500u);
        // The slot went back.
        EXPECT_EQ(manager_.AllocateAdapterSlot(), 1);
        manager_.FreeAdapterSlot(1);
        now += 120;
    }
}

// Dials refused before the engine is asked: no name, or a session of the name exists (whose
// plug-in is started again first, as the dial starts it before it looks for the session).
TEST_F(DialSessionsTest, RefusedDialsLeaveTheEngineAlone) {
    Connectoid work = Entry(_T("Work"));
    ASSERT_EQ(manager_.Dial(0, work), 0);
    const struct {
        LPCTSTR name;
        int result;
        std::vector<tstring> calls;
    } kCases[] = {{_T(""), kDialNoServiceName, {}},
                  {_T("Work"), kDialConnectionExists, {_T("Start")}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.result);
        engine_.calls.clear();
        Connectoid entry = Entry(c.name);
        EXPECT_EQ(manager_.Dial(0, entry), c.result);
        EXPECT_EQ(engine_.calls, c.calls);
        EXPECT_EQ(entry.nAdapterSlot, -1);
    }
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Sessions(), std::vector<tstring>{_T("Work")});
}

// A dial that finds the system already connected (or dialling, or paused), and one the engine
// fails: 350, no session, the slot free again, the call record left open and the plug-in that
// was started for the dial stopped.
TEST_F(DialSessionsTest, DialThatDoesNotStartLeavesNoSession) {
    const struct {
        int connectState;
        int dialResult;
        DWORD alreadyConnected;
        std::vector<tstring> calls;
    } kCases[] = {
        {0, 1, 1, {_T("Start"), _T("Stop")}},
        {2, 1, 1, {_T("Start"), _T("Stop")}},
        {3, 1, 1, {_T("Start"), _T("Stop")}},
        {1, 0, 0, {_T("Start"), _T("SetEntry Work"), _T("Dial Work"), _T("Stop")}},
        {4, 0, 0, {_T("Start"), _T("SetEntry Work"), _T("Dial Work"), _T("Stop")}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.connectState);
        ASSERT_EQ(store_.Clear(), 0);
        engine_.calls.clear();
        engine_.connectStates[_T("Work")] = c.connectState;
        engine_.dialResult = c.dialResult;
        Connectoid entry = Entry(_T("Work"));
        EXPECT_EQ(manager_.Dial(0, entry), kDialUnsuccessful);
        EXPECT_EQ(entry.bAlreadyConnected, c.alreadyConnected);
        EXPECT_EQ(engine_.calls, c.calls);
        EXPECT_EQ(State(_T("Work")), kSessionNone);
        const CallRecord call = OnlyCall("Work");
        EXPECT_EQ(call.endTime, call.startTime);
        EXPECT_EQ(manager_.AllocateAdapterSlot(), 1);
        manager_.FreeAdapterSlot(1);
        manager_.CancelPendingDial();
    }
}

// Three sessions at once: slots 1, 2 and then 0; a freed slot is given again.
TEST_F(DialSessionsTest, ThirdConcurrentSessionHasSlotZero) {
    Connectoid a = Entry(_T("A")), b = Entry(_T("B")), c = Entry(_T("C")), d = Entry(_T("D"));
    ASSERT_EQ(manager_.Dial(0, a), 0);
    ASSERT_EQ(manager_.Dial(0, b), 0);
    ASSERT_EQ(manager_.Dial(0, c), 0);
    EXPECT_EQ(a.nAdapterSlot, 1);
    EXPECT_EQ(b.nAdapterSlot, 2);
    EXPECT_EQ(c.nAdapterSlot, 0);
    // A session on slot 0 still asks the engine for statistics.
    ConnectionStats stats;
    engine_.statistics[_T("C")] = Stats(10, 20);
    EXPECT_EQ(manager_.GetStatistics(_T("C"), stats), 1);
    ASSERT_EQ(manager_.HangUp(b), 1);
    ASSERT_EQ(manager_.Dial(0, d), 0);
    EXPECT_EQ(d.nAdapterSlot, 2);
    // Freeing slot 0 or none changes nothing.
    manager_.FreeAdapterSlot(0);
    manager_.FreeAdapterSlot(-1);
    EXPECT_EQ(manager_.AllocateAdapterSlot(), 0);
}

// A failed hang-up answers 0 and still ends the session; the plug-in is stopped around it even
// when there was no session; nothing is asked for an entry without a name.
TEST_F(DialSessionsTest, HangUpFailureAndHangUpWithoutSession) {
    Connectoid work = Entry(_T("Work"));
    ASSERT_EQ(manager_.Dial(0, work), 0);
    engine_.calls.clear();
    engine_.hangUpResult = 678;
    EXPECT_EQ(manager_.HangUp(work), 0);
    EXPECT_EQ(engine_.calls, (std::vector<tstring>{_T("PrepareStop"), _T("HangUp Work"),
                                                   _T("DeleteEntry Work"), _T("Stop")}));
    EXPECT_EQ(State(_T("Work")), kSessionNone);
    EXPECT_EQ(manager_.GetErrorText(static_cast<DWORD>(-1)), _T("scripted error"));
    EXPECT_EQ(manager_.GetErrorText(0), _T(""));

    engine_.calls.clear();
    EXPECT_EQ(manager_.HangUp(work), 1);
    EXPECT_EQ(engine_.calls, (std::vector<tstring>{_T("PrepareStop"), _T("Stop")}));
    Connectoid unnamed = Entry(_T(""));
    engine_.calls.clear();
    EXPECT_EQ(manager_.HangUp(unnamed), 1);
    EXPECT_TRUE(engine_.calls.empty());
}

// Hanging up everything (the dialer's exit): every session hung up and its call completed, no
// plug-in asked.
TEST_F(DialSessionsTest, HangUpAllEndsEverySessionWithoutPlugins) {
    Connectoid a = Entry(_T("A")), b = Entry(_T("B"));
    ASSERT_EQ(manager_.Dial(0, a), 0);
    ASSERT_EQ(manager_.Dial(0, b), 0);
    engine_.calls.clear();
    host::AdvanceClock(5000);
    manager_.HangUpAll();
    EXPECT_EQ(engine_.Count(_T("HangUp A")), 1);
    EXPECT_EQ(engine_.Count(_T("HangUp B")), 1);
    EXPECT_EQ(engine_.Count(_T("PrepareStop")) + engine_.Count(_T("Stop")), 0);
    EXPECT_EQ(manager_.GetSessionState(a), kSessionNone);
    EXPECT_EQ(manager_.GetSessionState(b), kSessionNone);
    const std::vector<CallRecord> calls = Calls();
    EXPECT_EQ(calls.size(), 2u);
    for (const CallRecord& call : calls) EXPECT_EQ(call.endTime, kStart + 5);
    EXPECT_EQ(manager_.AllocateAdapterSlot(), 1);
}

// The engine's answers as session states, and what the manager makes of them: "in use" counts
// the sessions of other entries that dial or hold the device (case counting), never the asking
// entry's own (case ignored), so that its dial can be cancelled.
TEST_F(DialSessionsTest, StatesConnectedAndDeviceInUse) {
    Connectoid work = Entry(_T("Work"));
    ASSERT_EQ(manager_.Dial(0, work), 0);
    const struct {
        int engineState;
        int session;
        int inUse;
        int anyConnected;
    } kCases[] = {
        {0, kSessionConnected, 1, 1}, {1, kSessionDisconnected, 0, 0}, {2, kSessionDialling, 1, 0},
        {3, kSessionPaused, 0, 0},    {4, kSessionUnknown, 0, 0},      {5, kSessionError, 0, 0},
        {-7, kSessionError, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.engineState);
        engine_.connectStates[_T("Work")] = c.engineState;
        EXPECT_EQ(manager_.GetSessionState(work), c.session);
        EXPECT_EQ(manager_.IsDeviceInUse(_T("Modem A")), c.inUse);
        EXPECT_EQ(manager_.IsDeviceInUse(_T("Modem A"), _T("Home")), c.inUse);
        EXPECT_EQ(manager_.IsDeviceInUse(_T("Modem A"), _T("Work")), 0);
        EXPECT_EQ(manager_.IsDeviceInUse(_T("Modem A"), _T("WORK")), 0);
        EXPECT_EQ(manager_.IsDeviceInUse(_T("modem a")), 0);
        EXPECT_EQ(manager_.IsDeviceInUse(_T("Modem B")), 0);
        EXPECT_EQ(manager_.IsAnyConnected(), c.anyConnected);
    }
    EXPECT_EQ(manager_.GetSessionState(Entry(_T("Home"))), kSessionNone);
}

// After a dial the system is not asked for 50 calls (or until the dial is cancelled); then a
// connection that ended outside the dialer is dropped and its call record completed.
TEST_F(DialSessionsTest, EndedElsewhereIsDroppedAfterThePause) {
    ConnectionManagerTestAccess::SetEntryNames(manager_, {_T("Work"), _T("Home")});
    Connectoid work = Entry(_T("Work"));
    ASSERT_EQ(manager_.Dial(0, work), 0);
    engine_.connected = {_T("Work")};
    engine_.connectStates[_T("Work")] = 0;
    Sync(50);
    EXPECT_EQ(engine_.Count(_T("RefreshConnections")), 0);
    manager_.SyncSessions();
    EXPECT_EQ(engine_.Count(_T("RefreshConnections")), 1);
    EXPECT_EQ(Sessions(), std::vector<tstring>{_T("Work")});

    engine_.statistics[_T("Work")] = Stats(3000, 2000);
    ConnectionStats stats;
    ASSERT_EQ(manager_.GetStatistics(_T("Work"), stats), 1);
    host::AdvanceClock(60000);
    engine_.connected.clear();
    engine_.calls.clear();
    manager_.SyncSessions();
    EXPECT_EQ(engine_.Count(_T("HangUp Work")), 1);
    EXPECT_EQ(engine_.Count(_T("PrepareStop")) + engine_.Count(_T("Stop")), 0);
    EXPECT_EQ(State(_T("Work")), kSessionNone);
    EXPECT_TRUE(Sessions().empty());
    const CallRecord call = OnlyCall("Work");
    EXPECT_EQ(call.endTime, kStart + 60);
    EXPECT_EQ(call.bytesReceived, 3000u);
    EXPECT_EQ(call.bytesTransmitted, 2000u);

    // A cancelled dial ends the pause at once.
    Connectoid home = Entry(_T("Home"));
    ASSERT_EQ(manager_.Dial(0, home), 0);
    manager_.CancelPendingDial();
    engine_.calls.clear();
    manager_.SyncSessions();
    EXPECT_EQ(engine_.Count(_T("RefreshConnections")), 1);
}

// Connections made outside the dialer: adopted under a listed entry's name when the phonebook
// has the entry and the connection is up, with a free slot and the time counted from the
// adoption; never under another name. An adopted connection has no call record.
TEST_F(DialSessionsTest, ConnectionsMadeElsewhereAreAdopted) {
    ConnectionManagerTestAccess::SetEntryNames(manager_, {_T("Work"), _T("Home"), _T("Away")});
    for (LPCTSTR name : {_T("Work"), _T("Home"), _T("Other")}) {
        engine_.phonebook[name] = Entry(name);
        engine_.connectStates[name] = 0;
    }
    engine_.connectStates[_T("Home")] = 1;  // listed, but not up any more
    // Away: listed and connected, but the phonebook has no such entry. Home and Away come
    // first, each given slot 2 and giving it back.
    engine_.connected = {_T("Home"), _T("Away"), _T("Other"), _T("Work")};
    Connectoid first = Entry(_T("First"));
    ASSERT_EQ(manager_.Dial(0, first), 0);
    manager_.CancelPendingDial();
    engine_.calls.clear();

    EXPECT_EQ(Sessions(), (std::vector<tstring>{_T("First"), _T("Work")}));
    EXPECT_EQ(engine_.Count(_T("GetEntry Work")), 1);
    EXPECT_EQ(engine_.Count(_T("GetEntry Home")), 1);
    EXPECT_EQ(engine_.Count(_T("GetEntry Away")), 1);
    EXPECT_EQ(engine_.Count(_T("GetEntry Other")), 0);
    ConnectionStats stats;
    engine_.statistics[_T("Work")] = Stats(10, 10);
    host::AdvanceClock(42000);
    ASSERT_EQ(manager_.GetStatistics(_T("Work"), stats), 1);
    EXPECT_EQ(stats.dwElapsed, 42u);

    // The phonebook's entry stays at the hang-up, and no call record is touched.
    Connectoid work = Entry(_T("Work"));
    engine_.calls.clear();
    EXPECT_EQ(manager_.HangUp(work), 1);
    EXPECT_EQ(engine_.Count(_T("HangUp Work")), 1);
    EXPECT_EQ(engine_.Count(_T("DeleteEntry Work")), 0);
    const CallRecord call = OnlyCall("First");
    EXPECT_EQ(call.endTime, call.startTime);
    // Work held slot 2 and gave it back: both are free once First is hung up too.
    ASSERT_EQ(manager_.HangUp(first), 1);
    EXPECT_EQ(manager_.AllocateAdapterSlot(), 1);
    EXPECT_EQ(manager_.AllocateAdapterSlot(), 2);
}

// Without a call log (no writer, or one bound to no store) calls go on unrecorded.
TEST_F(DialSessionsTest, WithoutCallLogNothingIsRecorded) {
    CCallLogWriter unbound;
    for (CCallLogWriter* writer : {static_cast<CCallLogWriter*>(nullptr), &unbound}) {
        SCOPED_TRACE(writer == nullptr ? "no writer" : "unbound writer");
        TestManager manager;
        manager.Load(0, &engine_, writer);
        Connectoid work = Entry(_T("Work"));
        ASSERT_EQ(manager.Dial(0, work), 0);
        EXPECT_EQ(manager.HangUp(work), 1);
        EXPECT_EQ(manager.GetSessionState(work), kSessionNone);
    }
    EXPECT_TRUE(Calls().empty());
}

// The pre-call check with a device that cannot be opened stores 300 and answers 350.
TEST_F(DialSessionsTest, PreCallCheckWithoutDevice) {
    Connectoid entry = Entry(_T("Work"), _T("No Such Modem"));
    EXPECT_EQ(manager_.PreCallCheck(entry), kDialUnsuccessful);
    EXPECT_EQ(entry.dwPreCallResult, static_cast<DWORD>(kModemInitFailed));
}

}  // namespace
