// The log store and its writers: the ring, its refusals of damaged files, the call records that
// an end of call rewrites, and the same files read and written by tests/peers/logstore.py.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include "host/false_reports.h"

#include "dialer/core/LogWriters.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::RunProcess;

constexpr int32_t kCallLength = sizeof(CallRecord);
constexpr int32_t kAlertLength = sizeof(AlertRecord);

class LogStoreTest : public testing_support::DeviceTest {
protected:
    std::string Bytes(const char* name) const {
        std::ifstream in(Fs(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Put(const char* name, const std::string& bytes) const {
        std::ofstream(Fs(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    int OpenCalls(CLogStore& store, int32_t capacity, LPCTSTR name = _T("call.log")) {
        return store.Open(name, kCallLogTag, kLogRecordVersion, kCallLength, capacity);
    }
    // The sequence numbers in reading order.
    static std::vector<uint32_t> Read(CLogStore& store) {
        std::vector<uint32_t> numbers;
        std::vector<BYTE> buffer(static_cast<size_t>(store.GetRecordLength()));
        int result = store.BeginRead();
        while (result == 0 && (result = store.ReadNext(buffer.data())) == 0) {
            uint32_t n;
            std::memcpy(&n, buffer.data(), 4);
            numbers.push_back(n);
        }
        EXPECT_TRUE(result == LOG_NO_MORE || result == LOG_EMPTY) << result;
        return numbers;
    }
    // tests/peers/logstore.py with the arguments; its standard output.
    std::string Peer(const std::vector<std::string>& args, int expectExit = 0) const {
        // The Debian interpreter (scripts/install-deps.sh), which starts in a fraction of a shim's
        // time.
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         std::string(HOST_TEST_SOURCE_DIR) + "/peers/logstore.py"};
        for (const auto& a : args) argv.push_back(a);
        auto result = RunProcess(argv);
        EXPECT_EQ(result.exitCode, expectExit) << result.err;
        return result.out;
    }
    std::string Path(const char* name) const { return Fs(name).string(); }
};

// A log file as bytes: head, header, then slots given as (marker, record bytes).
std::string LogBytes(const char* tag, uint32_t recordVersion, int32_t recordLength, int32_t first,
                     int32_t last, int32_t appended, int32_t capacity,
                     const std::vector<std::pair<BYTE, std::string>>& slots = {}) {
    std::string out = "TOLV";
    auto put = [&out](const auto& value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    put(uint32_t{1});
    out.append(tag, 4);
    put(recordVersion);
    for (int32_t v : {recordLength, first, last, appended, capacity}) put(v);
    for (const auto& [marker, record] : slots) {
        out.push_back(static_cast<char>(marker));
        out += record;
    }
    return out;
}

std::string CallBytes(uint32_t sequence) {
    CallRecord r = {};
    r.sequence = sequence;
    std::snprintf(r.connectionName, sizeof r.connectionName, "Entry %u", sequence);
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

TEST_F(LogStoreTest, CapacityThreeAfterFourAppendsReadsTwoThreeFour) {
    CLogStore store;
    CCallLogWriter writer;
    ASSERT_EQ(OpenCalls(store, 3), 0);
    writer.Bind(&store);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(writer.StartCall(_T("5551234"), _T("My Connection"), 1000000000 + i), -1);
    EXPECT_EQ(store.GetLastIndex(), 0);  // the fourth record went to slot 0 again
    EXPECT_EQ(Read(store), (std::vector<uint32_t>{2, 3, 4}));
    store.Close();

    const std::string file = Bytes("call.log");
    EXPECT_EQ(file.size(), 675u);
    EXPECT_EQ(file.substr(0, 4), "TOLV");
    EXPECT_EQ(Peer({"read", Path("call.log")}),
              "tag ACTV\nrecord_version 1\nrecord_length 212\nfirst 1\nlast 0\nappended 4\n"
              "capacity 3\n"
              "record\t1\t2\tMy Connection\t5551234\t0\t0\t1000000001\t1000000001\n"
              "record\t2\t3\tMy Connection\t5551234\t0\t0\t1000000002\t1000000002\n"
              "record\t0\t4\tMy Connection\t5551234\t0\t0\t1000000003\t1000000003\n");
}

// Damaged or foreign files are refused with their number, stay as they were and leave the
// store closed; the dialer then goes on without that log.
TEST_F(LogStoreTest, OpenRefusesDamagedFilesAndLeavesThemAlone) {
    const std::string good = LogBytes("ACTV", 1, kCallLength, 0, 0, 1, 3, {{0xCF, CallBytes(1)}});
    // A wrapped ring of four slots (records 3 to 6), whole.
    std::string wrapped;
    {
        CLogStore store;
        CCallLogWriter writer;
        ASSERT_EQ(OpenCalls(store, 4), 0);
        writer.Bind(&store);
        for (int i = 0; i < 6; ++i) writer.StartCall(_T("1"), _T("a"), 1);
        store.Close();
        wrapped = Bytes("call.log");
        ASSERT_EQ(wrapped.size(), 36u + 4 * (kCallLength + 1));
    }
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined copies of this test's strings falsely (bounds, size).
    struct Case {
        const char* what;
        std::string bytes;
        int result;
    } cases[] = {
        {"empty file", "", LOG_TOO_SHORT},
        {"cut head", "TOLV\1\0", LOG_TOO_SHORT},
        {"cut header", good.substr(0, 20), LOG_TOO_SHORT},
        {"foreign magic", "MZ" + good.substr(2), LOG_BAD_MAGIC},
        {"format version 2", LogBytes("ACTV", 1, kCallLength, -1, -1, 0, 3).replace(4, 1, "\2"),
         LOG_BAD_FORMAT_VERSION},
        {"alert log", LogBytes("ALRT", 1, kAlertLength, -1, -1, 0, 3), LOG_BAD_TAG},
        {"record version 2", LogBytes("ACTV", 2, kCallLength, -1, -1, 0, 3),
         LOG_BAD_RECORD_VERSION},
        {"record length 0", LogBytes("ACTV", 1, 0, -1, -1, 0, 3), LOG_BAD_HEADER},
        {"record length -1", LogBytes("ACTV", 1, -1, -1, -1, 0, 3), LOG_BAD_HEADER},
        {"record length 100000", LogBytes("ACTV", 1, 100000, -1, -1, 0, 3), LOG_BAD_HEADER},
        {"record length 300", LogBytes("ACTV", 1, 300, -1, -1, 0, 3), LOG_BAD_HEADER},
        {"capacity 0", LogBytes("ACTV", 1, kCallLength, -1, -1, 0, 0), LOG_BAD_HEADER},
        {"capacity -5", LogBytes("ACTV", 1, kCallLength, -1, -1, 0, -5), LOG_BAD_HEADER},
        {"first at capacity", LogBytes("ACTV", 1, kCallLength, 3, 0, 4, 3), LOG_BAD_HEADER},
        {"last at capacity", LogBytes("ACTV", 1, kCallLength, 0, 3, 4, 3), LOG_BAD_HEADER},
        {"first below -1", LogBytes("ACTV", 1, kCallLength, -2, 0, 4, 3), LOG_BAD_HEADER},
        {"only first -1", LogBytes("ACTV", 1, kCallLength, -1, 1, 4, 3), LOG_BAD_HEADER},
        {"only last -1", LogBytes("ACTV", 1, kCallLength, 1, -1, 4, 3), LOG_BAD_HEADER},
        {"log past the end", LogBytes("ACTV", 1, kCallLength, 0, 1, 2, 3, {{0xCF, CallBytes(1)}}),
         LOG_BAD_HEADER},
        {"top slot cut short", wrapped.substr(0, wrapped.size() - 100), LOG_BAD_HEADER},
        {"appended below 0", LogBytes("ACTV", 1, kCallLength, 0, 0, -2, 3, {{0xCF, CallBytes(1)}}),
         LOG_BAD_HEADER},
        {"wrapped ring past the end",
         LogBytes("ACTV", 1, kCallLength, 1, 0, 2, 3, {{0xCF, CallBytes(2)}, {0xCF, CallBytes(1)}}),
         LOG_BAD_HEADER},
    };
    HOST_STRING_COPY_FALSE_REPORTS_END
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("call.log", c.bytes);
        CLogStore store;
        EXPECT_EQ(OpenCalls(store, 50), c.result);
        EXPECT_FALSE(store.IsOpen());
        EXPECT_EQ(store.Append(CallBytes(9).data(), 0), LOG_NOT_OPEN);
        EXPECT_EQ(Bytes("call.log"), c.bytes);
    }
    Put("call.log", good);
    CLogStore store;
    EXPECT_EQ(OpenCalls(store, 50), 0);

    // A folder of that name, and a missing file without a record length to create it with.
    std::filesystem::create_directory(Fs("alerts.log"));
    CLogStore folder, missing;
    EXPECT_EQ(folder.Open(_T("alerts.log"), kAlertLogTag, 1, kAlertLength, 10), LOG_CREATE_FAILED);
    EXPECT_TRUE(std::filesystem::is_directory(Fs("alerts.log")));
    EXPECT_EQ(missing.Open(_T("other.log"), kAlertLogTag, 1, 0, 10), LOG_NOT_CREATABLE);
    EXPECT_FALSE(std::filesystem::exists(Fs("other.log")));
    // Capacity 0 keeps no log: nothing is opened or created.
    EXPECT_EQ(missing.Open(_T("other.log"), kAlertLogTag, 1, kAlertLength, 0), 0);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(Fs("other.log")));
}

TEST_F(LogStoreTest, OpenCreatesAMissingFileAndAnExistingOneKeepsItsCapacity) {
    {
        CLogStore store;
        ASSERT_EQ(OpenCalls(store, 3), 0);
        EXPECT_EQ(Bytes("call.log"), LogBytes("ACTV", 1, kCallLength, -1, -1, 0, 3));
        EXPECT_EQ(store.BeginRead(), LOG_EMPTY);
        EXPECT_EQ(store.ReadNext(nullptr), LOG_NO_MORE);
    }
    CLogStore store;
    ASSERT_EQ(OpenCalls(store, 50), 0);
    EXPECT_EQ(store.GetCapacity(), 3);
    // A second opener of the same object changes nothing.
    EXPECT_EQ(OpenCalls(store, 7), 0);
    EXPECT_EQ(store.GetCapacity(), 3);
}

TEST_F(LogStoreTest, NumbersGoOnAfterClearAndClearedSlotsAreSkipped) {
    CLogStore store;
    CCallLogWriter writer;
    ASSERT_EQ(OpenCalls(store, 4), 0);
    writer.Bind(&store);
    EXPECT_EQ(writer.StartCall(_T("1"), _T("a"), 1), 1);
    EXPECT_EQ(store.GetFirst(), 0);
    EXPECT_EQ(store.GetLast(), 0);
    for (int i = 0; i < 2; ++i) writer.StartCall(_T("1"), _T("a"), 1);
    EXPECT_EQ(store.ClearSlot(1), 0);
    EXPECT_EQ(Read(store), (std::vector<uint32_t>{1, 3}));
    CallRecord record;
    EXPECT_EQ(store.ReadSlot(&record, 1), LOG_SLOT_EMPTY);
    EXPECT_EQ(store.GetLastIndex(), -1);
    EXPECT_EQ(store.ReadSlot(&record, 3), LOG_READ_FAILED);  // past the end of the file
    EXPECT_EQ(store.ReadSlot(&record, 4), LOG_SEEK_FAILED);  // outside the ring

    EXPECT_EQ(store.Clear(), 0);
    EXPECT_EQ(store.BeginRead(), LOG_EMPTY);
    EXPECT_EQ(writer.StartCall(_T("1"), _T("a"), 1), 4);
    EXPECT_EQ(store.GetLastIndex(), 0);
    EXPECT_EQ(Read(store), (std::vector<uint32_t>{4}));
    // What the clear left in slots 1 and 2 is no longer in the log, for reading or finding.
    uint32_t three = 3;
    EXPECT_EQ(store.Find(0, 4, &three, 0, nullptr), 0);
}

TEST_F(LogStoreTest, FindWalksTheLogAndStaysInsideTheRecord) {
    CLogStore store;
    CCallLogWriter writer;
    ASSERT_EQ(OpenCalls(store, 3), 0);
    writer.Bind(&store);
    for (LPCTSTR name : {_T("Home"), _T("Work"), _T("Home"), _T("Home")})
        writer.StartCall(_T("1"), name, 1);
    CallRecord out;
    const char home[] = "Home";
    // Records 2, 3, 4 are in the log; "Home" in 3 and 4.
    ASSERT_EQ(store.Find(4, 5, home, 0, &out), 1);
    EXPECT_EQ(out.sequence, 3u);
    ASSERT_EQ(store.Find(4, 5, home, 1, &out), 1);
    EXPECT_EQ(out.sequence, 4u);
    EXPECT_EQ(store.GetLastIndex(), 0);
    EXPECT_EQ(store.Find(4, 5, home, 1, &out), 0);
    EXPECT_EQ(store.Find(4, 5, nullptr, 0, &out), 0);
    // A key that would reach past the record is no match, whatever the bytes.
    EXPECT_EQ(store.Find(kCallLength - 2, 4, home, 0, &out), 0);
    EXPECT_EQ(store.Find(-1, 4, home, 0, &out), 0);
}

// The number an end of call is given names its record: a call whose record has been replaced,
// cleared or dropped ends with 0 and changes no other record; a moved record is still found.
TEST_F(LogStoreTest, EndCallRewritesOnlyItsOwnRecord) {
    struct Case {
        const char* what;
        int32_t capacity;
        int callsBefore;  // started before the one that is ended later
        int callsAfter;
        bool clearBetween;
        int32_t resizeTo;  // 0: no resize
        int expected;
    } cases[] = {
        {"still in the log", 3, 0, 2, false, 0, 1},
        {"replaced after a wrap", 2, 0, 2, false, 0, 0},
        {"cleared", 3, 1, 1, true, 0, 0},
        {"dropped by a shrink", 4, 0, 4, false, 2, 0},
        {"moved by a shrink", 4, 3, 2, false, 3, 1},
        {"moved by a shrink that gathers", 6, 1, 1, false, 2, 1},
        {"moved by a grow", 4, 2, 3, false, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Fs("call.log"));
        CLogStore store;
        CCallLogWriter writer;
        ASSERT_EQ(OpenCalls(store, c.capacity), 0);
        writer.Bind(&store);
        for (int i = 0; i < c.callsBefore; ++i) writer.StartCall(_T("1"), _T("before"), 100);
        const int32_t call = writer.StartCall(_T("2"), _T("ended"), 200);
        ASSERT_NE(call, -1);
        if (c.clearBetween) {
            ASSERT_EQ(store.Clear(), 0);
        }
        for (int i = 0; i < c.callsAfter; ++i) writer.StartCall(_T("3"), _T("after"), 300);
        if (c.resizeTo != 0) {
            ASSERT_EQ(store.Resize(c.resizeTo), 1);
        }

        std::vector<CallRecord> before;
        CallRecord r;
        store.BeginRead();
        while (store.ReadNext(&r) == 0) before.push_back(r);

        EXPECT_EQ(writer.EndCall(call, 7000, 3000, 260), c.expected);
        std::vector<CallRecord> after;
        store.BeginRead();
        while (store.ReadNext(&r) == 0) after.push_back(r);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i].sequence == static_cast<uint32_t>(call)) {
                EXPECT_STREQ(after[i].connectionName, "ended");
                EXPECT_EQ(after[i].bytesReceived, 7000u);
                EXPECT_EQ(after[i].bytesTransmitted, 3000u);
                EXPECT_EQ(after[i].startTime, 200u);
                EXPECT_EQ(after[i].endTime, 260u);
            } else {
                EXPECT_EQ(std::memcmp(&after[i], &before[i], sizeof r), 0)
                    << "record " << after[i].sequence << " was changed";
            }
        }
    }
}

// An append that is cut off at any of its steps never lets the new record read as the oldest:
// these are the files after the first and the second of its commits, of a full ring.
TEST_F(LogStoreTest, ACutAppendReadsInOrder) {
    CLogStore store;
    CCallLogWriter writer;
    ASSERT_EQ(OpenCalls(store, 3), 0);
    writer.Bind(&store);
    for (int i = 0; i < 4; ++i) writer.StartCall(_T("1"), _T("a"), 1);
    const std::string four = Bytes("call.log");
    writer.StartCall(_T("1"), _T("a"), 1);
    store.Close();
    const std::string five = Bytes("call.log");
    // The fifth record went to slot 1; its marker is at 36 + 213.
    ASSERT_EQ(static_cast<BYTE>(five[36 + 213]), 0xCF);
    std::string slotWritten = four, headerWritten = five;
    slotWritten.replace(36 + 213, 213, five.substr(36 + 213, 213));
    slotWritten[36 + 213] = 0x10;
    headerWritten[36 + 213] = 0x10;
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint32_t> numbers;
    } cases[] = {
        {"slot written", slotWritten, {3, 4}},
        {"header written", headerWritten, {3, 4}},
        {"marker written", five, {3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("call.log", c.bytes);
        CLogStore again;
        ASSERT_EQ(OpenCalls(again, 3), 0);
        EXPECT_EQ(Read(again), c.numbers);
        // The next append goes on from what the file holds.
        CCallLogWriter next;
        next.Bind(&again);
        const int32_t added = next.StartCall(_T("1"), _T("a"), 1);
        EXPECT_GT(added, 4);
        std::vector<uint32_t> numbers = Read(again);
        EXPECT_TRUE(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<>()) ==
                    numbers.end());
        EXPECT_EQ(numbers.back(), static_cast<uint32_t>(added));
    }
}

// Growing keeps every record, and the ring then fills its new slots before it drops one;
// shrinking keeps the newest that fit, in order.
TEST_F(LogStoreTest, ResizeKeepsTheNewestRecordsInOrder) {
    struct Case {
        int32_t capacity;
        int appends;
        int32_t resizeTo;
        int appendsAfter;  // appended after the resize
        std::vector<uint32_t> numbers;
    } cases[] = {
        {5, 3, 8, 0, {1, 2, 3}},                        // not wrapped, growing
        {5, 7, 8, 0, {3, 4, 5, 6, 7}},                  // wrapped, growing
        {5, 7, 8, 3, {3, 4, 5, 6, 7, 8, 9, 10}},        // and filled
        {5, 6, 8, 3, {2, 3, 4, 5, 6, 7, 8, 9}},         // wrapped just once
        {5, 9, 8, 3, {5, 6, 7, 8, 9, 10, 11, 12}},      // wrapped, oldest in the top slot
        {5, 7, 6, 1, {3, 4, 5, 6, 7, 8}},               // one slot more
        {3, 7, 9, 6, {5, 6, 7, 8, 9, 10, 11, 12, 13}},  // trebled
        {5, 3, 4, 0, {1, 2, 3}},                        // not wrapped, all fit
        {5, 5, 3, 0, {3, 4, 5}},                        // not wrapped, newest three
        {5, 7, 4, 0, {4, 5, 6, 7}},  // wrapped, oldest (slot 2) below the new capacity
        {5, 7, 2, 0, {6, 7}},        // wrapped, oldest at the new capacity
        {6, 10, 3, 0, {8, 9, 10}},   // wrapped, oldest (slot 4) above the new capacity
        {5, 12, 1, 0, {12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.capacity << " slots, " << c.appends << " appends, resized to "
                     << c.resizeTo << ", " << c.appendsAfter << " appends");
        std::filesystem::remove(Fs("call.log"));
        CLogStore store;
        CCallLogWriter writer;
        ASSERT_EQ(OpenCalls(store, c.capacity), 0);
        writer.Bind(&store);
        for (int i = 0; i < c.appends; ++i) writer.StartCall(_T("1"), _T("a"), 1);
        EXPECT_EQ(store.Resize(c.resizeTo), 1);
        EXPECT_EQ(store.Resize(c.resizeTo), 0);
        for (int i = 0; i < c.appendsAfter; ++i) writer.StartCall(_T("1"), _T("a"), 1);
        EXPECT_EQ(Read(store), c.numbers);
        EXPECT_EQ(store.GetCapacity(), c.resizeTo);
        // The file says the same after a fresh open, and the ring goes on from there.
        store.Close();
        CLogStore again;
        ASSERT_EQ(OpenCalls(again, 1), 0);
        EXPECT_EQ(again.GetCapacity(), c.resizeTo);
        EXPECT_EQ(Read(again), c.numbers);
        writer.Bind(&again);
        writer.StartCall(_T("1"), _T("a"), 1);
        std::vector<uint32_t> numbers = Read(again);
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.back(), static_cast<uint32_t>(c.appends + c.appendsAfter) + 1);
        numbers.pop_back();
        EXPECT_TRUE(std::equal(numbers.begin(), numbers.end(), c.numbers.end() - numbers.size()))
            << "the older records are not the newest of before, in order";
    }

    // Stale records that an earlier larger ring left are not read after growing again.
    std::filesystem::remove(Fs("call.log"));
    CLogStore store;
    CCallLogWriter writer;
    ASSERT_EQ(OpenCalls(store, 6), 0);
    writer.Bind(&store);
    for (int i = 0; i < 6; ++i) writer.StartCall(_T("1"), _T("a"), 1);
    ASSERT_EQ(store.Resize(3), 1);  // 4, 5, 6 in slots 0 to 2; 4 to 6 stay in slots 3 to 5
    for (int i = 0; i < 2; ++i) writer.StartCall(_T("1"), _T("a"), 1);  // wrapped: 6, 7, 8
    ASSERT_EQ(store.Resize(6), 1);
    EXPECT_EQ(Read(store), (std::vector<uint32_t>{6, 7, 8}));
}

TEST_F(LogStoreTest, AlertRecordsCutTheirTexts) {
    CLogStore store;
    CAlertLogWriter writer;
    EXPECT_EQ(writer.Write(_T("no store"), _T(""), _T(""), 1), 0);
    ASSERT_EQ(
        store.Open(_T("alerts.log"), kAlertLogTag, kLogRecordVersion, writer.GetRecordLength(), 2),
        0);
    writer.SetStore(&store);
    const std::string text(200, 't'), name(200, 'n'), number(200, '9');
    EXPECT_EQ(writer.Write(FromAnsi(text).c_str(), FromAnsi(name).c_str(), FromAnsi(number).c_str(),
                           1700000000),
              1);
    EXPECT_EQ(writer.Write(_T("Weak Signal"), _T("My Connection"), _T("#777"), 1700000001), 1);
    store.Close();
    const std::string read = Peer({"read", Path("alerts.log")});
    EXPECT_NE(read.find("record\t0\t1\t" + name.substr(0, 99) + "\t" + number.substr(0, 63) + "\t" +
                        text.substr(0, 127) + "\t1700000000\n"),
              std::string::npos)
        << read;
    EXPECT_NE(read.find("record\t1\t2\tMy Connection\t#777\tWeak Signal\t1700000001\n"),
              std::string::npos)
        << read;
}

// The same steps taken by the store and by the peer give the same bytes, each reads the
// other's file, and the peer writes back every byte it read.
HOST_STRING_COPY_FALSE_REPORTS_BEGIN
// GCC 12 reports the inlined copies of this test's strings falsely (bounds, size).
TEST_F(LogStoreTest, PeerAndStoreWriteTheSameBytes) {
    CLogStore store;
    CCallLogWriter writer;
    ASSERT_EQ(OpenCalls(store, 3), 0);
    writer.Bind(&store);
    Peer({"create", Path("peer.log"), "ACTV", "3"});
    auto both = [&](const char* name, const char* number, uint32_t start) {
        // The UTF-16 build is given the texts in UTF-16 and writes them back in the code page.
        writer.StartCall(FromAnsi(number).c_str(), FromAnsi(name).c_str(), start);
        Peer({"append", Path("peer.log"), name, number, std::to_string(start)});
    };
    both("Home", "5551000", 1000);
    both("Work \xe9t\xe9", "5552000", 2000);
    EXPECT_EQ(writer.EndCall(2, 70, 30, 2090), 1);
    EXPECT_EQ(Peer({"end", Path("peer.log"), "2", "70", "30", "2090"}), "1\n");
    both("Third", "5553000", 3000);
    both("Fourth", "5554000", 4000);  // wraps over "Home"
    EXPECT_EQ(writer.EndCall(1, 1, 1, 1), 0);
    EXPECT_EQ(Peer({"end", Path("peer.log"), "1", "1", "1", "1"}), "0\n");
    ASSERT_EQ(store.Clear(), 0);
    Peer({"clear", Path("peer.log")});
    both("Fifth", "5555000", 5000);
    store.Close();
    EXPECT_EQ(Bytes("peer.log"), Bytes("call.log"));

    const std::string expected =
        "tag ACTV\nrecord_version 1\nrecord_length 212\nfirst 0\nlast 0\nappended 5\n"
        "capacity 3\nrecord\t0\t5\tFifth\t5555000\t0\t0\t5000\t5000\n";
    EXPECT_EQ(Peer({"read", Path("call.log")}), expected);
    Peer({"rebuild", Path("call.log"), Path("rebuilt.log")});
    EXPECT_EQ(Bytes("rebuilt.log"), Bytes("call.log"));

    // The store reads the peer's wrapped ring.
    Peer({"create", Path("wrapped.log"), "ACTV", "2"});
    for (int i = 1; i <= 3; ++i)
        Peer({"append", Path("wrapped.log"), "E" + std::to_string(i), "1", std::to_string(i)});
    CLogStore peer;
    ASSERT_EQ(OpenCalls(peer, 9, _T("wrapped.log")), 0);
    EXPECT_EQ(peer.GetCapacity(), 2);
    EXPECT_EQ(Read(peer), (std::vector<uint32_t>{2, 3}));
    CallRecord r;
    uint32_t three = 3;
    ASSERT_EQ(peer.Find(0, 4, &three, 0, &r), 1);
    EXPECT_STREQ(r.connectionName, "E3");

    // A file the store refuses, the peer refuses too.
    Put("bad.log", "TOLV");
    Peer({"read", Path("bad.log")}, 2);
}
HOST_STRING_COPY_FALSE_REPORTS_END

}  // namespace
