// The AirCard's device library: its calls against the card of the device's aircard.ini, the
// card's scripts (results in turn, latency, texts without terminator), its notification thread,
// its log, and the card shared by the processes of a device.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SwiCDMA.h"
#include "host/clock.h"
#include "host/modules.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::BinDir;
using testing_support::RunProcess;

// Moves the virtual clock on once the library's notification thread waits (when it has one).
void AdvanceWhenWaiting(uint64_t ms) {
    testing_support::AdvanceClockWhenAsleep("swicdma-notify", ms);
}

// The library's functions, bound by name from the loaded module.
struct Api {
// Each field takes its type from the declaration in SwiCDMA.h, so a changed signature reaches the
// pointer by itself. A name added here must also be bound in SetUp, or its pointer stays null.
#define SWI_FUNCTION(name) decltype(&::name) name = nullptr;
    SWI_FUNCTION(SwiApiOpen)
    SWI_FUNCTION(SwiApiClose)
    SWI_FUNCTION(SwiRegisterCallback)
    SWI_FUNCTION(SwiNotify)
    SWI_FUNCTION(SwiStopNotifying)
    SWI_FUNCTION(SwiGetDeviceID)
    SWI_FUNCTION(SwiGetFirmwareVersion)
    SWI_FUNCTION(SwiGetHardwareVersion)
    SWI_FUNCTION(SwiGetPhoneNumber)
    SWI_FUNCTION(SwiSetPhoneNumber)
    SWI_FUNCTION(SwiGetServiceStatus)
    SWI_FUNCTION(SwiGetRssi)
    SWI_FUNCTION(SwiGetLockStatus)
    SWI_FUNCTION(SwiUnlockModem)
    SWI_FUNCTION(SwiChangeLockCode)
    SWI_FUNCTION(SwiLockEnable)
    SWI_FUNCTION(SwiDisableLock)
    SWI_FUNCTION(SwiResetFW)
#undef SWI_FUNCTION
};

// What the notification callback saw.
struct Seen {
    DWORD type, value, error;
    // Lets whole lists of notifications be compared, so their order and number are checked along
    // with their contents.
    bool operator==(const Seen&) const = default;
};
// gtest finds this overload through the argument's type and prints a failed comparison as, say,
// (4, 2, 9) and not as raw bytes.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << "(" << seen.type << ", " << seen.value << ", " << seen.error << ")";
}

// Carries what happens on the library's thread over to the test's thread. The lock guards `seen`
// and `thread`; the flags are atomic because OnNotify uses them outside it. `hold` has no guard,
// so change it only while no callback can run.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Seen> seen;
    std::thread::id thread;
    // Set by a test when a callback must not come any more.
    std::atomic<bool> forbidden{false};
    std::atomic<int> lateCalls{0};
    // When set, the callback waits for it (a callback in flight).
    std::shared_future<void> hold;
    // Set only when `hold` is valid, and before the notification is recorded, so a test that finds
    // the new entry in `seen` can rely on it.
    std::atomic<bool> entered{false};
    // The callback's last step, after its wait on `hold`; it tells a test whether the callback had
    // finished when another call returned.
    std::atomic<bool> returned{false};

    // Waits until count notifications came (at most ten seconds of real time).
    std::vector<Seen> WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        // The condition is tested before the first wait too, so notifications that came earlier
        // count and WaitFor(0) is simply a locked read. After a time-out the list comes back
        // shorter than count, and the caller's comparison fails instead of the test hanging.
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() >= count; });
        return seen;
    }
};
// The callback has no context argument, so OnNotify finds the running test's recorder through this
// pointer.
Recorder* g_recorder = nullptr;

// Records first and waits on `hold` only afterwards, so a test can see that the callback was
// entered while it is still in flight.
void OnNotify(DWORD type, void* value, DWORD error) {
    Recorder& r = *g_recorder;
    if (r.forbidden) ++r.lateCalls;
    if (r.hold.valid()) r.entered = true;
    {
        // The guard must end with this block. Were it kept during the wait on `hold`, WaitFor
        // could not take the lock, and the test would never get as far as releasing the callback.
        std::lock_guard<std::mutex> guard(r.lock);
        // The value comes by pointer and is read during the call; only this copy is used
        // afterwards.
        r.seen.push_back({type, *static_cast<DWORD*>(value), error});
        r.thread = std::this_thread::get_id();
    }
    r.changed.notify_all();
    if (r.hold.valid()) r.hold.wait();
    r.returned = true;
}

// Loads the library for each test, binds its functions into `api` and reaches the files it shares
// with the device: aircard.ini, which holds the card and its scripts, and run/swicdma.log. A test
// writes the card before opening it, because opening answers 4 without an inserted card and starts
// the AfterOpen script.
class SwiCdmaTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        module_ = LoadLibraryA("SwiCDMA.dll");
        ASSERT_NE(module_, 0u);
// The macro's argument names both the field and the export. ASSERT_NE leaves SetUp at the first
// missing export; gtest then skips the test's body but still runs TearDown.
#define SWI_BIND(name)                                                               \
    api.name = reinterpret_cast<decltype(api.name)>(GetProcAddress(module_, #name)); \
    ASSERT_NE(api.name, nullptr) << #name;
        SWI_BIND(SwiApiOpen)
        SWI_BIND(SwiApiClose)
        SWI_BIND(SwiRegisterCallback)
        SWI_BIND(SwiNotify)
        SWI_BIND(SwiStopNotifying)
        SWI_BIND(SwiGetDeviceID)
        SWI_BIND(SwiGetFirmwareVersion)
        SWI_BIND(SwiGetHardwareVersion)
        SWI_BIND(SwiGetPhoneNumber)
        SWI_BIND(SwiSetPhoneNumber)
        SWI_BIND(SwiGetServiceStatus)
        SWI_BIND(SwiGetRssi)
        SWI_BIND(SwiGetLockStatus)
        SWI_BIND(SwiUnlockModem)
        SWI_BIND(SwiChangeLockCode)
        SWI_BIND(SwiLockEnable)
        SWI_BIND(SwiDisableLock)
        SWI_BIND(SwiResetFW)
#undef SWI_BIND
        g_recorder = &recorder;
    }
    void TearDown() override {
        // Unloading ends the library's thread when a test left the card open.
        if (module_ != 0) FreeLibrary(module_);
        // Cleared only after the library is unloaded: while its thread lives, a callback may still
        // come and would go through this pointer.
        g_recorder = nullptr;
        ModulePathTest::TearDown();
    }

    // Replaces the whole file, so keys and scripts that the new text leaves out are gone. The
    // temporary stream closes at the end of the statement, so the text is written out before the
    // next library call.
    void WriteCard(const std::string& text) {
        std::ofstream(Device() / "aircard.ini", std::ios::trunc) << text;
    }
    std::string CardText() const {
        return ReadAll(Device() / "aircard.ini");
    }
    std::string LogText() const {
        return ReadAll(Device() / "run" / "swicdma.log");
    }
    // A file that cannot be opened reads as an empty string. A check that some text is present
    // then fails, but a check that it is absent would pass.
    static std::string ReadAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Hostctl() const {
        return (BinDir() / "hostctl").string();
    }

    // Serves the four text calls, which share one signature. The buffer starts full of '#' and not
    // of zeros, so the expected text matches only when the call wrote the terminator itself.
    std::u16string Text(decltype(&SwiGetDeviceID) call, DWORD* result) {
        WCHAR buffer[128];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        *result = call(buffer, 128, 1000);
        return *result == SWI_OK ? std::u16string(buffer) : u"<failed>";
    }

    Api api;
    Recorder recorder;
    HMODULE module_ = 0;
};

// Follows the card from closed to open, taken out and closed again. The codes met on the way are 5
// for a card not open, 4 for no card or a wrong name, 6 for a bad argument and 2 for a card
// already open.
TEST_F(SwiCdmaTest, CallsAnswerFromTheCard) {
    WriteCard(
        "[Card]\nInserted=1\nDeviceID=A1B2C3D4\nFirmwareVersion=F9.1\nHardwareVersion=H7\n"
        "PhoneNumber=5551234567\nServiceStatus=0\nRssi=-97\n");
    WCHAR buffer[128];
    int value = 0;
    BOOL ok = FALSE;
    // Before the card is open, the calls that need it answer 5; only the right name opens.
    EXPECT_EQ(api.SwiGetDeviceID(buffer, 128, 1000), 5u);
    EXPECT_EQ(api.SwiGetRssi(&value, 1000), 5u);
    EXPECT_EQ(api.SwiRegisterCallback(OnNotify), 5u);
    EXPECT_EQ(api.SwiApiClose(), 5u);
    EXPECT_EQ(api.SwiApiOpen(u"AirCard555"), 4u);
    EXPECT_EQ(api.SwiApiOpen(nullptr), 6u);
    EXPECT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
    EXPECT_EQ(api.SwiApiOpen(u"AirCard510"), 2u);
    EXPECT_EQ(api.SwiRegisterCallback(OnNotify), 0u);
    EXPECT_EQ(api.SwiNotify(4), 0u);

    struct TextRow {
        const char* name;
        decltype(&SwiGetDeviceID) call;
        std::u16string expected;
    };
    // One table checks each text call's answer and its two bad arguments, a null buffer and a
    // capacity of zero.
    for (const TextRow& row : {TextRow{"DeviceID", api.SwiGetDeviceID, u"A1B2C3D4"},
                               TextRow{"Firmware", api.SwiGetFirmwareVersion, u"F9.1"},
                               TextRow{"Hardware", api.SwiGetHardwareVersion, u"H7"},
                               TextRow{"Phone", api.SwiGetPhoneNumber, u"5551234567"}}) {
        DWORD result;
        EXPECT_EQ(Text(row.call, &result), row.expected) << row.name;
        EXPECT_EQ(row.call(nullptr, 128, 1000), 6u) << row.name;
        EXPECT_EQ(row.call(buffer, 0, 1000), 6u) << row.name;
    }
    struct NumberRow {
        const char* name;
        decltype(&SwiGetRssi) call;
        int expected;
    };
    for (const NumberRow& row :
         {NumberRow{"service", api.SwiGetServiceStatus, 0}, NumberRow{"rssi", api.SwiGetRssi, -97},
          NumberRow{"lock", api.SwiGetLockStatus, 0}}) {
        // 99 is none of the expected values, so a call that returns 0 without writing its output
        // is caught.
        value = 99;
        EXPECT_EQ(row.call(&value, 1000), 0u) << row.name;
        EXPECT_EQ(value, row.expected) << row.name;
        EXPECT_EQ(row.call(nullptr, 1000), 6u) << row.name;
    }
    EXPECT_EQ(api.SwiUnlockModem(1234, nullptr, 1000), 6u);

    // The number is in the card's file as soon as the call returns.
    EXPECT_EQ(api.SwiSetPhoneNumber(u"8005550100", 58), 0u);
    // Looks in the file and not through SwiGetPhoneNumber, so a number kept only in memory would
    // fail. The newline in the search makes the whole value match, not just its beginning.
    EXPECT_NE(CardText().find("PhoneNumber=8005550100\n"), std::string::npos) << CardText();
    DWORD result;
    EXPECT_EQ(Text(api.SwiGetPhoneNumber, &result), u"8005550100");
    // The card's file holds one key per line, so a number with a line break is refused as a bad
    // argument.
    EXPECT_EQ(api.SwiSetPhoneNumber(u"800\n5550100", 58), 6u);
    EXPECT_EQ(api.SwiResetFW(), 0u);

    // The card taken out: what needs it answers 4.
    WriteCard("[Card]\nInserted=0\n");
    // The file was rewritten while the library had the card open, so these answers show that it
    // goes by the file's present state and not by what held at the open.
    EXPECT_EQ(api.SwiGetRssi(&value, 1000), 4u);
    EXPECT_EQ(api.SwiUnlockModem(1234, &ok, 1000), 4u);
    EXPECT_EQ(api.SwiSetPhoneNumber(u"8005550100", 58), 4u);
    EXPECT_EQ(api.SwiResetFW(), 4u);
    // Closing needs no card, only an open one on the library's side; the second close finds
    // nothing open and answers 5.
    EXPECT_EQ(api.SwiApiClose(), 0u);
    EXPECT_EQ(api.SwiApiClose(), 5u);
    EXPECT_EQ(api.SwiApiOpen(u"AirCard510"), 4u);
    // No file at all is no card.
    std::filesystem::remove(Device() / "aircard.ini");
    EXPECT_EQ(api.SwiApiOpen(u"AirCard510"), 4u);
}

// The steps share one card, and each builds on the state left by those before it, so they cannot
// be reordered. Every call returns 0 even for a wrong code; whether the code was right comes back
// only through the ok flag.
TEST_F(SwiCdmaTest, LockCodesTakeEffectOnlyWhenRight) {
    WriteCard("[Card]\nInserted=1\nLockEnabled=1\nLockCode=1234\n");
    ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
    using LockFn = std::function<DWORD(BOOL*)>;
    struct Step {
        const char* what;
        LockFn call;
        BOOL ok;     // -1: a call without ok flag
        int locked;  // SwiGetLockStatus afterwards
    };
    Api& a = api;
    // SwiResetFW has no ok flag; the lambda ignores the pointer so that the call fits the table.
    const LockFn reset = [&](BOOL*) { return a.SwiResetFW(); };
    // The lock starts at 1 with code 1234. Unlocking gives 0, and the reset brings 1 back because
    // the lock is still enabled. The change to 5678 leaves the state at 1 but makes 1234 wrong.
    // Once disabled with 5678, the lock stays at 0 through a reset, and enabling it locks at once,
    // without one.
    const Step steps[] = {
        {"wrong code", [&](BOOL* ok) { return a.SwiUnlockModem(1111, ok, 1000); }, 0, 1},
        {"right code", [&](BOOL* ok) { return a.SwiUnlockModem(1234, ok, 2000); }, 1, 0},
        {"reset locks again", reset, -1, 1},
        {"change, wrong old", [&](BOOL* ok) { return a.SwiChangeLockCode(1111, 5678, ok, 1000); },
         0, 1},
        {"change", [&](BOOL* ok) { return a.SwiChangeLockCode(1234, 5678, ok, 1000); }, 1, 1},
        {"old code", [&](BOOL* ok) { return a.SwiUnlockModem(1234, ok, 1000); }, 0, 1},
        {"new code", [&](BOOL* ok) { return a.SwiUnlockModem(5678, ok, 1000); }, 1, 0},
        {"disable, wrong", [&](BOOL* ok) { return a.SwiDisableLock(1, ok, 1000); }, 0, 0},
        {"disable", [&](BOOL* ok) { return a.SwiDisableLock(5678, ok, 1000); }, 1, 0},
        {"reset, lock off", reset, -1, 0},
        {"enable, wrong", [&](BOOL* ok) { return a.SwiLockEnable(1234, 1, ok, 1000); }, 0, 0},
        {"enable", [&](BOOL* ok) { return a.SwiLockEnable(5678, 1, ok, 1000); }, 1, 1},
    };
    for (const Step& step : steps) {
        // 7 is neither TRUE nor FALSE, so an output the call never wrote cannot pass for an
        // answer.
        BOOL ok = 7;
        EXPECT_EQ(step.call(&ok), 0u) << step.what;
        if (step.ok >= 0) {
            EXPECT_EQ(ok, step.ok) << step.what;
        }
        int locked = 7;
        EXPECT_EQ(api.SwiGetLockStatus(&locked, 1000), 0u) << step.what;
        EXPECT_EQ(locked, step.locked) << step.what;
    }
}

TEST_F(SwiCdmaTest, ScriptedResultsComeInTurnThenTheCardAnswers) {
    // A [Results] list is used from the left, one entry for each call that gets as far as the
    // script. SwiApiOpen=1 therefore fails the first open, and the second one opens the card.
    WriteCard(
        "; scripted\n[Card]\nInserted=1\nLockEnabled=1\n[Results]\n"
        "SwiGetLockStatus=3,3,3,0\nSwiApiOpen=1\nSwiRegisterCallback=7\n");
    EXPECT_EQ(api.SwiApiOpen(u"AirCard510"), 1u);
    // The card is not open here, yet the answer is 6 and not 5, so the argument is checked before
    // that as well. The call takes no entry: all four are still there for the loop below.
    EXPECT_EQ(api.SwiGetLockStatus(nullptr, 1000), 6u);  // the library's own checks come first
    ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
    EXPECT_EQ(api.SwiRegisterCallback(OnNotify), 7u);
    EXPECT_EQ(api.SwiRegisterCallback(OnNotify), 0u);
    std::vector<DWORD> results;
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i) {
        // A scripted failure leaves the output alone, so -7 survives the three calls that answer
        // 3. The fourth entry is 0, which lets the card answer with 1, locked; the fifth call
        // finds the list used up and gets the same.
        int status = -7;
        results.push_back(api.SwiGetLockStatus(&status, 1000));
        statuses.push_back(status);
    }
    EXPECT_EQ(results, (std::vector<DWORD>{3, 3, 3, 0, 0}));
    EXPECT_EQ(statuses, (std::vector<int>{-7, -7, -7, 1, 1}));
    // Used up, the scripts are gone from the file; what else it held stays.
    std::string text = CardText();
    EXPECT_EQ(text.find("SwiGetLockStatus"), std::string::npos) << text;
    EXPECT_EQ(text.find("SwiApiOpen"), std::string::npos) << text;
    EXPECT_NE(text.find("; scripted\n"), std::string::npos) << text;
    EXPECT_NE(text.find("LockEnabled=1\n"), std::string::npos) << text;
}

TEST_F(SwiCdmaTest, LatencyPastTheTimeOutWaitsTheTimeOutAndAnswers3) {
    host::UseVirtualClock(10000, 0, true);  // a Sleep moves the clock on at once
    WriteCard(
        "[Card]\nInserted=1\nLockEnabled=1\n[Latency]\nSwiGetLockStatus=1500\n"
        "SwiGetRssi=1000\nSwiResetFW=700\n[Results]\nSwiGetLockStatus=6\n");
    ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
    int value = 0;
    struct Row {
        const char* what;
        std::function<DWORD()> call;
        DWORD result;
        DWORD elapsed;
    };
    Api& a = api;
    // The time spent is the smaller of latency and time-out. Latency 1500 against 1000 gives 3
    // after 1000 ms, while 1500 against 2000 gives the real answer after 1500. A latency equal to
    // the time-out still succeeds. SwiResetFW takes no time-out and waits its full 700.
    const Row rows[] = {
        // The timed-out call leaves the script's next result in place.
        {"past the time-out", [&] { return a.SwiGetLockStatus(&value, 1000); }, 3, 1000},
        {"within it", [&] { return a.SwiGetLockStatus(&value, 2000); }, 6, 1500},
        {"then the card", [&] { return a.SwiGetLockStatus(&value, 2000); }, 0, 1500},
        {"at the time-out", [&] { return a.SwiGetRssi(&value, 1000); }, 0, 1000},
        {"no time-out", [&] { return a.SwiResetFW(); }, 0, 700},
        {"no latency", [&] { return a.SwiGetServiceStatus(&value, 1000); }, 0, 0},
    };
    for (const Row& row : rows) {
        // The difference can be compared exactly because the virtual clock moves with the
        // library's waits and not with the real time the calls take.
        DWORD start = GetTickCount();
        EXPECT_EQ(row.call(), row.result) << row.what;
        EXPECT_EQ(GetTickCount() - start, row.elapsed) << row.what;
    }
}

TEST_F(SwiCdmaTest, TextsComeCutOrWithoutTheirTerminator) {
    struct Row {
        bool unterminated;
        DWORD chars;
        std::u16string written;  // what the buffer holds up to the first '#'
    };
    // The explicit lengths count the terminator: 9 is eight letters and a zero, 4 is "ABC" and a
    // zero. With room for 4 characters, a terminated text keeps three letters, and an unterminated
    // one fills all four.
    const Row rows[] = {
        {false, 128, std::u16string(u"ABCDEFGH", 9)},
        {false, 4, std::u16string(u"ABC", 4)},
        {true, 128, u"ABCDEFGH"},
        {true, 4, u"ABCD"},
    };
    for (const Row& row : rows) {
        WriteCard(std::string("[Card]\nInserted=1\nHardwareVersion=ABCDEFGH\n[Unterminated]\n") +
                  "SwiGetHardwareVersion=" + (row.unterminated ? "1" : "0") + "\n");
        ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
        WCHAR buffer[128];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(api.SwiGetHardwareVersion(buffer, row.chars, 1000), 0u);
        // Taking everything up to the first '#', and not up to the first zero, keeps the
        // terminator in `held`, so its presence is part of the comparison. A write past row.chars
        // would make `held` too long.
        std::u16string held(buffer, std::find(std::begin(buffer), std::end(buffer), u'#'));
        EXPECT_EQ(held, row.written) << row.unterminated << " " << row.chars;
        ASSERT_EQ(api.SwiApiClose(), 0u);
    }
}

TEST_F(SwiCdmaTest, NotificationsComeFromTheLibrarysThreadAsScripted) {
    host::UseVirtualClock(5000);
    // An entry is delay:value with an optional error, so 200:2:9 falls due 200 ms after the open
    // and arrives as value 2 with error 9.
    WriteCard(
        "[Card]\nInserted=1\n[Notify]\nAfterOpen=0:2, 100:1, 200:2:9, 300:3, 400:8\n"
        "AfterReset=0:3, 1000:2\n");
    ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
    // The one that fell due before a callback was registered waits for it.
    ASSERT_EQ(api.SwiRegisterCallback(OnNotify), 0u);
    EXPECT_EQ(recorder.WaitFor(1), (std::vector<Seen>{{4, 2, 0}}));
    // One move of the clock covers the entries at 100, 200, 300 and 400; the comparison below
    // still demands them in the script's order.
    AdvanceWhenWaiting(400);
    EXPECT_EQ(recorder.WaitFor(5),
              (std::vector<Seen>{{4, 2, 0}, {4, 1, 0}, {4, 2, 9}, {4, 3, 0}, {4, 8, 0}}));
    EXPECT_NE(recorder.thread, std::this_thread::get_id());
    // A reset brings the reset's script, from the time of the reset.
    ASSERT_EQ(api.SwiResetFW(), 0u);
    EXPECT_EQ(recorder.WaitFor(6).back(), (Seen{4, 3, 0}));
    // Moved in two steps, so that the entry at 1000 falls due exactly at the end of the second.
    AdvanceWhenWaiting(999);
    AdvanceWhenWaiting(1);
    EXPECT_EQ(recorder.WaitFor(7).back(), (Seen{4, 2, 0}));
    // WaitFor returns when at least seven have come, so the size is checked by itself to catch an
    // extra one.
    EXPECT_EQ(recorder.WaitFor(7).size(), 7u);
    EXPECT_NE(LogText().find(" notify type=4 value=2 error=9\n"), std::string::npos) << LogText();
    EXPECT_EQ(api.SwiApiClose(), 0u);
}

TEST_F(SwiCdmaTest, NoneComeWhileStoppedNorAfterClose) {
    host::UseVirtualClock(0);
    // From a clock at 0, value 1 comes at 100, values 2 and 3 fall due while stopped, and 8 comes
    // at 500 after delivery is on again. The close at 500 cuts off 5, due at 700.
    WriteCard("[Card]\nInserted=1\n[Notify]\nAfterOpen=100:1, 200:2, 300:3, 500:8, 700:5\n");
    ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
    ASSERT_EQ(api.SwiRegisterCallback(OnNotify), 0u);
    ASSERT_EQ(api.SwiNotify(4), 0u);
    AdvanceWhenWaiting(100);
    ASSERT_EQ(recorder.WaitFor(1).size(), 1u);
    ASSERT_EQ(api.SwiStopNotifying(4), 0u);
    // Set only after SwiStopNotifying has returned, since a callback already in flight may still
    // finish before that.
    recorder.forbidden = true;
    AdvanceWhenWaiting(300);  // 2 and 3 fall due while stopped: they are lost
    // Must be cleared before delivery is turned on again, or the next proper callback would count
    // as late.
    recorder.forbidden = false;
    ASSERT_EQ(api.SwiNotify(4), 0u);
    AdvanceWhenWaiting(100);
    EXPECT_EQ(recorder.WaitFor(2), (std::vector<Seen>{{4, 1, 0}, {4, 8, 0}}));

    ASSERT_EQ(api.SwiApiClose(), 0u);
    recorder.forbidden = true;
    // Takes the clock from 500 to 800, past the entry at 700, with the card closed.
    AdvanceWhenWaiting(300);  // 5 would fall due
    // Opened again, the card's script starts over and only its first comes; it needs a callback
    // registered again.
    ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
    recorder.forbidden = false;
    ASSERT_EQ(api.SwiRegisterCallback(OnNotify), 0u);
    AdvanceWhenWaiting(100);
    // Opened again at 800, the script's 100:1 falls due at 900 and is the third notification
    // recorded; the later entries are not reached.
    EXPECT_EQ(recorder.WaitFor(3), (std::vector<Seen>{{4, 1, 0}, {4, 8, 0}, {4, 1, 0}}));
    EXPECT_EQ(recorder.lateCalls, 0);
    EXPECT_EQ(api.SwiApiClose(), 0u);
}

// Stopping and closing return only when the callback in flight has returned.
TEST_F(SwiCdmaTest, StopAndCloseWaitForTheCallbackInFlight) {
    WriteCard("[Card]\nInserted=1\n[Notify]\nAfterOpen=0:2\n");
    Api& a = api;
    const std::pair<const char*, std::function<DWORD()>> ends[] = {
        {"stop", [&] { return a.SwiStopNotifying(4); }},
        {"close", [&] { return a.SwiApiClose(); }},
    };
    for (const auto& entry : ends) {
        const char* const what = entry.first;
        const std::function<DWORD()>& end = entry.second;
        std::promise<void> release;
        // Set while the card is closed, because OnNotify reads `hold` without a lock.
        recorder.hold = release.get_future().share();
        recorder.entered = false;
        recorder.returned = false;
        // The recorder serves both rounds, so each waits for one notification more than were there
        // before it.
        const size_t seenBefore = recorder.WaitFor(0).size();
        ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u) << what;
        ASSERT_EQ(api.SwiRegisterCallback(OnNotify), 0u) << what;
        recorder.WaitFor(seenBefore + 1);
        ASSERT_TRUE(recorder.entered) << what;
        std::promise<pid_t> endingTid;
        std::atomic<bool> returnedWhenEnded{false};
        std::thread ending([&] {
            endingTid.set_value(static_cast<pid_t>(syscall(SYS_gettid)));
            EXPECT_EQ(end(), 0u) << what;
            // Read on the ending thread straight after `end` returns. Read after the join it would
            // prove nothing, since the callback could have finished in the meantime.
            returnedWhenEnded = recorder.returned.load();
        });
        // The callback is released only once the ending thread sleeps, held up by the callback in
        // flight. Released earlier, the callback might return before `end` was even called, and
        // the test would pass without showing any waiting.
        testing_support::WaitUntilAsleep(endingTid.get_future().get());
        release.set_value();
        ending.join();
        EXPECT_TRUE(returnedWhenEnded) << what;
        recorder.hold = {};
        // Stopping leaves the card open, and the next round's SwiApiOpen would then answer 2.
        if (std::string(what) == "stop") {
            ASSERT_EQ(api.SwiApiClose(), 0u);
        }
    }
}

TEST_F(SwiCdmaTest, LogShowsEveryCallWithoutItsLockCodes) {
    host::UseVirtualClock(0);
    // No DeviceID is given here, so the text expected in the log for SwiGetDeviceID is a default.
    // The lock codes have nine digits so that searching the log for them does not hit some other
    // number by chance.
    WriteCard("[Card]\nInserted=1\nLockCode=918273645\n");
    ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
    BOOL ok = FALSE;
    WCHAR buffer[128];
    EXPECT_EQ(api.SwiGetDeviceID(buffer, 128, 1000), 0u);
    EXPECT_EQ(api.SwiUnlockModem(918273645, &ok, 2000), 0u);
    EXPECT_EQ(api.SwiChangeLockCode(918273645, 564738291, &ok, 1000), 0u);
    EXPECT_EQ(api.SwiLockEnable(564738291, 1, &ok, 1000), 0u);
    EXPECT_EQ(api.SwiDisableLock(564738291, &ok, 1000), 0u);
    EXPECT_EQ(api.SwiSetPhoneNumber(u"1235551212", 58), 0u);
    const std::string pid = " " + std::to_string(getpid()) + " ";
    const std::string log = LogText();
    for (const char* line :
         {"SwiApiOpen(name=\"AirCard510\")\n", "SwiApiOpen -> 0\n",
          "SwiGetDeviceID(chars=128, timeout=1000)\n", "SwiGetDeviceID -> 0 text=\"F6A40C21\"\n",
          "SwiUnlockModem(code=*, timeout=2000)\n", "SwiUnlockModem -> 0 ok=1\n",
          "SwiChangeLockCode(old=*, new=*, timeout=1000)\n",
          "SwiLockEnable(code=*, enable=1, timeout=1000)\n",
          "SwiDisableLock(code=*, timeout=1000)\n",
          "SwiSetPhoneNumber(number=\"1235551212\", timeout=58)\n"}) {
        // Each entry must stand right after this process's id, and the newline at its end rules
        // out anything logged behind it.
        EXPECT_NE(log.find("0" + pid + line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("918273645"), std::string::npos) << log;
    EXPECT_EQ(log.find("564738291"), std::string::npos) << log;
    EXPECT_EQ(api.SwiApiClose(), 0u);
}

// hostctl aircard changes the card under a program that has it open.
TEST_F(SwiCdmaTest, HostctlChangesTheCardThatCallsSee) {
    auto hostctl = [&](std::vector<std::string> args) {
        // RunProcess takes the program as its first element, so the path goes in front of the
        // words given.
        args.insert(args.begin(), Hostctl());
        auto run = RunProcess(args);
        EXPECT_EQ(run.exitCode, 0) << args[1] << ": " << run.err;
        return run.out;
    };
    // The test has written no card file, so the open answers 4 until hostctl inserts a card.
    EXPECT_EQ(api.SwiApiOpen(u"AirCard510"), 4u);
    hostctl({"aircard", "insert"});
    ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
    hostctl({"aircard", "set", "PhoneNumber", "6175550199"});
    // The part before the dot names the section. The one entry is spent on the first SwiGetRssi;
    // the second gets -85 from the card, a value this test never set.
    hostctl({"aircard", "set", "Results.SwiGetRssi", "5"});
    DWORD result;
    EXPECT_EQ(Text(api.SwiGetPhoneNumber, &result), u"6175550199");
    int value = 0;
    EXPECT_EQ(api.SwiGetRssi(&value, 1000), 5u);
    EXPECT_EQ(api.SwiGetRssi(&value, 1000), 0u);
    EXPECT_EQ(value, -85);
    // Unlocked, then inserted again: locked.
    hostctl({"aircard", "set", "LockEnabled", "1"});
    BOOL ok = FALSE;
    ASSERT_EQ(api.SwiUnlockModem(1234, &ok, 1000), 0u);
    ASSERT_EQ(api.SwiGetLockStatus(&value, 1000), 0u);
    EXPECT_EQ(value, 0);
    hostctl({"aircard", "insert"});
    ASSERT_EQ(api.SwiGetLockStatus(&value, 1000), 0u);
    EXPECT_EQ(value, 1);
    std::string shown = hostctl({"aircard", "show"});
    for (const char* line : {"[Card]\n", "Inserted=1\n", "PhoneNumber=6175550199\n",
                             "LockEnabled=1\n", "LockCode=1234\n", "Rssi=-85\n"}) {
        EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
    }
    hostctl({"aircard", "remove"});
    EXPECT_EQ(api.SwiGetRssi(&value, 1000), 4u);
    // Calls RunProcess directly because the lambda expects exit code 0, and a key without a value
    // must fail.
    EXPECT_NE(RunProcess({Hostctl(), "aircard", "set", "Key"}).exitCode, 0);
    EXPECT_EQ(api.SwiApiClose(), 0u);
}

// A program in the device's "\Windows" links the installed library at load time; processes
// share the card and take its scripted results each once.
TEST_F(SwiCdmaTest, ProgramsLinkTheInstalledLibraryAndShareTheCard) {
    const std::filesystem::path peer = Fs("Windows/swicdma_peer");
    std::filesystem::copy_file(BinDir() / "swicdma_peer", peer);
    // The peer needs the library at load time, so without it the start fails before main runs, and
    // the error output names the missing file.
    auto before = RunProcess({peer.string(), "open"});
    EXPECT_NE(before.exitCode, 0) << "started without SwiCDMA.dll in \\Windows";
    EXPECT_NE(before.err.find("SwiCDMA.dll"), std::string::npos) << before.err;

    ASSERT_EQ(RunProcess({Hostctl(), "install", "aircard"}).exitCode, 0);
    ASSERT_TRUE(std::filesystem::exists(Fs("Windows/SwiCDMA.dll")));
    ASSERT_EQ(RunProcess({Hostctl(), "aircard", "insert"}).exitCode, 0);
    // The number is set before the open and still answers 0: that call needs an inserted card but
    // not an open one.
    auto set = RunProcess({peer.string(), "setphone:6175550100", "open", "phone", "close"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "setphone 0\nopen 0\nphone 0 6175550100\nclose 0\n");
    // Being open belongs to each process: the peers below open the card for themselves while this
    // one keeps it open.
    ASSERT_EQ(api.SwiApiOpen(u"AirCard510"), 0u);
    DWORD result;
    EXPECT_EQ(Text(api.SwiGetPhoneNumber, &result), u"6175550100");

    // Forty different results, 11 to 50, match two peers making 20 calls each. Starting at 11
    // keeps them apart from the library's own codes seen in these tests.
    std::string script;
    for (int i = 11; i <= 50; ++i) script += (i > 11 ? "," : "") + std::to_string(i);
    ASSERT_EQ(RunProcess({Hostctl(), "aircard", "set", "Results.SwiGetRssi", script}).exitCode, 0);
    std::vector<std::unique_ptr<testing_support::ChildProcess>> peers;
    // Both peers are started before the output of either is read, so their calls can overlap and
    // compete for the entries.
    for (int i = 0; i < 2; ++i)
        peers.push_back(std::make_unique<testing_support::ChildProcess>(
            std::vector<std::string>{peer.string(), "open", "rssi:20", "close"}));
    std::vector<int> results;
    for (auto& child : peers) {
        for (std::string line; child->ReadLine(line);)
            if (line.rfind("rssi ", 0) == 0) results.push_back(std::stoi(line.substr(5)));
        EXPECT_EQ(child->Wait(), 0);
    }
    // Which peer gets which entry is not fixed, so the results are sorted. Equality with 11 to 50
    // then shows that no entry was lost or handed out twice.
    std::sort(results.begin(), results.end());
    std::vector<int> expected;
    for (int i = 11; i <= 50; ++i) expected.push_back(i);
    EXPECT_EQ(results, expected);
    EXPECT_EQ(api.SwiApiClose(), 0u);
}

}  // namespace
