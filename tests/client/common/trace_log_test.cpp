/*
 * Runs the trace log from its registry setting to the bytes in the file. A test stores the Trace
 * value, calls LogOpen, emits lines through CTraceScope and compares the whole file with text
 * built by Header and Line. That exact comparison works because the fixture puts a virtual clock
 * under both sides. The flags and the log path are process globals shared by the tests, so the
 * fixture clears them before and after each one. Further tests call the line and dump formatters
 * directly, without a file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TraceLog.h"
#include "host/text.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace {

using testing_support::DeviceTest;

constexpr const char16_t* kParams = u"Software\\Halvoran\\Proxy\\Parameters";

// Runs before main, as a static object of any module may: the log lock must already work.
// With no log path yet the write itself fails.
const BOOL g_writtenBeforeMain = LogWriteLine(u"before main");

constexpr int64_t kWallMs = 1117800245000;  // a fixed wall time for the time prefixes

class TraceLogTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Flags or a path left from an earlier test would make the log look already opened.
        g_dwTraceFlags = 0;
        g_szLogPath[0] = 0;
        host::UseVirtualClock(1000, kWallMs);
    }
    void TearDown() override {
        g_dwTraceFlags = 0;
        g_szLogPath[0] = 0;
        DeviceTest::TearDown();
    }

    // Stores the setting in the registry only; the tests call LogOpen afterwards to put it into
    // effect.
    void SetTrace(DWORD value) { testing_support::registry::SetDword(kParams, u"Trace", value); }

    std::filesystem::path LogFile() const { return Fs("My Documents/HVLog.txt"); }

    // A missing file reads as an empty string, which Log then reports through its size check.
    std::string RawLog() const {
        std::ifstream in(LogFile(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The log without its byte-order mark, which must be there.
    std::u16string Log() const {
        std::string raw = RawLog();
        EXPECT_GE(raw.size(), 2u);
        // EXPECT_GE does not stop the function, and with fewer than 2 bytes the subtraction below
        // would wrap to a huge length.
        if (raw.size() < 2) return {};
        EXPECT_EQ(raw.substr(0, 2), std::string("\xFF\xFE"));
        EXPECT_EQ(raw.size() % 2, 0u);
        std::u16string text((raw.size() - 2) / 2, u'\0');
        std::memcpy(text.data(), raw.data() + 2, text.size() * 2);
        return text;
    }

    // Builds the expected opening block from the same clock the log reads, so it matches only
    // while the virtual time has not moved since LogOpen.
    static std::u16string Header() {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        WCHAR text[128];
        wsprintfW(text, u"*****\r\nLog file opened: %02d/%02d/%d %02d:%02d:%02d\r\n*****\r\n",
                  t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute, t.wSecond);
        return text;
    }

    // "hh:mm:ss [0x<this thread>] scope: text\r\n" at the virtual clock's time.
    static std::u16string Line(const char16_t* scope, const char16_t* text) {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        WCHAR line[1024];
        wsprintfW(line, u"%02d:%02d:%02d [0x%x] %s: %s\r\n", t.wHour, t.wMinute, t.wSecond,
                  GetCurrentThreadId(), scope, text);
        return line;
    }

    // One traced function that emits every kind of line.
    static void TraceEverything() {
        // The scope itself writes "Entered" here and "Exit" when it is destroyed, so one call can
        // give five lines.
        CTraceScope scope(u"CTest::Run");
        scope.Error(u"bad %d", 42);
        scope.Warning(u"odd %s", u"thing");
        scope.Info(u"note %x", 255u);
    }
};

TEST_F(TraceLogTest, LockWorksBeforeMain) {
    // FALSE is the plain failure of a write without a path; getting this far shows that taking the
    // lock during static initialisation did no harm.
    EXPECT_EQ(g_writtenBeforeMain, FALSE);
}

TEST_F(TraceLogTest, NoFileOutputLeavesTheFileAlone) {
    // Absent, 0, message bits without a file bit.
    for (int trace : {-1, 0, 0x10, 0xF0}) {
        SCOPED_TRACE(trace);
        // Cleared on each pass so that flags from the pass before cannot stand in for the registry
        // value.
        g_dwTraceFlags = 0;
        // -1 stands for an absent value and has to come first, because later passes leave their
        // value in the registry.
        if (trace >= 0) SetTrace(static_cast<DWORD>(trace));
        LogOpen();
        TraceEverything();
        EXPECT_FALSE(std::filesystem::exists(LogFile()));
    }
}

TEST_F(TraceLogTest, ValueOfAnotherTypeIsNotRead) {
    testing_support::registry::SetString(kParams, u"Trace", u"255");
    // A preset other than 0 shows that the flags are left untouched, not reset.
    DWORD flags = 0x1234;
    LogReadTraceFlags(&flags);
    EXPECT_EQ(flags, 0x1234u);
}

TEST_F(TraceLogTest, ErrorsOnlyRecreateTheFile) {
    std::filesystem::create_directories(LogFile().parent_path());
    std::ofstream(LogFile(), std::ios::binary) << "old content that must go";
    // 0x02 sends output to a newly created file and 0x10 lets errors through, so the warning, the
    // note and the scope's own lines stay out.
    SetTrace(0x12);
    LogOpen();
    EXPECT_EQ(std::u16string(g_szLogPath), u"\\My Documents\\HVLog.txt");
    TraceEverything();
    EXPECT_EQ(Log(), Header() + Line(u"CTest::Run", u"ERROR: bad 42"));
}

TEST_F(TraceLogTest, AppendKeepsTheOldContent) {
    std::filesystem::create_directories(LogFile().parent_path());
    // The length 8 is given because the text contains zero bytes; without it the string would end
    // after the "o".
    std::ofstream(LogFile(), std::ios::binary) << std::string(
        "\xFF\xFE"
        "o\0l\0d\0",
        8);
    // 0x12 with the 0x04 bit added, which makes LogOpen append instead of starting the file anew.
    SetTrace(0x16);
    LogOpen();
    // The header follows "old" directly, so no second byte-order mark is written in the middle of
    // the file.
    EXPECT_EQ(Log(), u"old" + Header());
}

TEST_F(TraceLogTest, EveryKindInItsPlace) {
    // All four message bits, 0x10 to 0x80, together with the file bit 0x02.
    SetTrace(0xF2);
    LogOpen();
    TraceEverything();
    EXPECT_EQ(Log(), Header() + Line(u"CTest::Run", u"Entered") +
                         Line(u"CTest::Run", u"ERROR: bad 42") +
                         Line(u"CTest::Run", u"WARNING: odd thing") +
                         Line(u"CTest::Run", u"note ff") + Line(u"CTest::Run", u"Exit"));
}

TEST_F(TraceLogTest, TrafficAloneWritesDumpsAndTheHeader) {
    // 0x08 opens the file by itself but carries no message bit, so TraceEverything adds nothing
    // between the header and the dump.
    SetTrace(0x08);
    LogOpen();
    TraceEverything();
    CTraceScope scope(u"CRelay::Pump");
    const char request[] = "GET / HTTP/1.0\r\n\r\n";
    // The terminator is left out, which gives the 18 bytes named in the head. TRUE selects the
    // direction from C to S, with 7 and 9 as the numbers of the two ends.
    scope.DumpTraffic(reinterpret_cast<const BYTE*>(request), sizeof request - 1, TRUE, 7, 9);
    WCHAR head[128];
    wsprintfW(head, u"\r\nC(7) >S(9) (18 bytes) [0x%x]\r\n'", GetCurrentThreadId());
    EXPECT_EQ(Log(), Header() + head + u"GET / HTTP/1.0\r\n\r\n'\r\n");
}

TEST_F(TraceLogTest, InfoTooBigKeepsItsStart) {
    SetTrace(0x42);
    LogOpen();
    std::u16string fits(125, u'a');
    // Too long for a note: the first 117 characters stay and the 7 of "!OO BIG" follow, 124 in
    // all, while the 125 above pass whole.
    std::u16string big(130, u'b');
    {
        // The inner block ends the scope before the file is read; 0x42 has no bit for "Entered" or
        // "Exit", so only the two notes appear.
        CTraceScope scope(u"S");
        scope.Info(u"%s", fits.c_str());
        scope.Info(u"%s", big.c_str());
    }
    EXPECT_EQ(Log(), Header() + Line(u"S", fits.c_str()) +
                         Line(u"S", (big.substr(0, 117) + u"!OO BIG").c_str()));
}

TEST_F(TraceLogTest, LineLimitKeepsTheLineBreak) {
    SYSTEMTIME t{};
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 7;
    // "09:05:07 [0xab] S: " is 19 characters; "\r\n" 2 more.
    struct Case {
        // The limit is 204 characters: 19 + 183 + 2 just fits, while 184 would give 205 and is
        // cut. The cut takes characters from the text, never from the line break.
        size_t textLength;
        size_t lineLength;
        bool cut;
    } cases[] = {{183, 204, false}, {184, 204, true}, {500, 204, true}, {0, 21, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textLength);
        std::u16string text(c.textLength, u'x');
        WCHAR line[TRACE_LINE_MAX + 1];
        int n = TraceFormatLine(line, t, 0xab, u"S", text.c_str());
        std::u16string got(line);
        EXPECT_EQ(static_cast<size_t>(n), got.size());
        // Must stop the test on a mismatch, because substr below throws when its start lies past
        // the end.
        ASSERT_EQ(got.size(), c.lineLength);
        EXPECT_EQ(got.substr(0, 19), u"09:05:07 [0xab] S: ");
        EXPECT_EQ(got.substr(got.size() - 2), u"\r\n");
        // The three characters before the line break are "..." exactly when text was cut.
        EXPECT_EQ(got.substr(got.size() - 5, 3) == u"...", c.cut);
    }
}

TEST_F(TraceLogTest, DumpShowsAtMost458Bytes) {
    // 458 is the last length shown whole and 459 the first that gets "..."; the head gives the
    // full length in both cases.
    for (DWORD length : {458u, 459u, 2000u}) {
        SCOPED_TRACE(length);
        std::vector<BYTE> data(length, 'z');
        std::u16string dump = TraceFormatDump(data.data(), length, FALSE, 3, 4, 0x10);
        std::u16string expected = u"\r\nS(3) >C(4) (" + host::Utf8ToWide(std::to_string(length)) +
                                  u" bytes) [0x10]\r\n'" + std::u16string(458, u'z') +
                                  (length > 458 ? u"..." : u"") + u"'\r\n";
        EXPECT_EQ(dump, expected);
    }
}

TEST_F(TraceLogTest, DumpTextEndsAtZeroAndConvertsFrom1252) {
    // 0x80 is the euro sign in code page 1252 and 0xE9 is the same letter in Unicode. The zero
    // ends the shown text after 3 characters, while the head still counts all 6 bytes.
    const BYTE data[] = {'a', 0x80, 0xE9, 0, 'h', 'i'};
    std::u16string dump = TraceFormatDump(data, sizeof data, TRUE, 1, 2, 0x5);
    EXPECT_EQ(dump, u"\r\nC(1) >S(2) (6 bytes) [0x5]\r\n'a\u20AC\u00E9'\r\n");
}

TEST_F(TraceLogTest, DumpHidesCredentialsAndCookies) {
    struct Case {
        const char* data;
        const char16_t* shown;
    } cases[] = {
        {"GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\nHost: a\r\n\r\n",
         u"GET / HTTP/1.1\r\nAuthorization: <hidden>\r\nHost: a\r\n\r\n"},
        {"proxy-authorization:Basic x\nCOOKIE: id=1\nSet-Cookie: s=2; path=/\n",
         u"proxy-authorization: <hidden>\nCOOKIE: <hidden>\nSet-Cookie: <hidden>\n"},
        // A folded continuation is part of the value.
        {"Cookie: a=1;\r\n\tb=2\r\nAccept: */*\r\n",
         u"Cookie: <hidden>\r\n <hidden>\r\nAccept: */*\r\n"},
        // Other names that merely contain the words stay; so does a cut-off name.
        {"X-Cookie: 1\r\nCookie2: 2\r\nMy Authorization: 3\r\nCook",
         u"X-Cookie: 1\r\nCookie2: 2\r\nMy Authorization: 3\r\nCook"},
        // A value cut off by the end of the dump is hidden as far as it goes.
        {"Authorization: Bearer abc", u"Authorization: <hidden>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        std::u16string dump = TraceFormatDump(reinterpret_cast<const BYTE*>(c.data),
                                              static_cast<DWORD>(strlen(c.data)), TRUE, 1, 2, 0);
        size_t start = dump.find(u'\'');
        ASSERT_NE(start, std::u16string::npos);
        // Takes what stands between the quotes: the 4 left out are the opening quote and the
        // closing "'\r\n".
        EXPECT_EQ(dump.substr(start + 1, dump.size() - start - 4), c.shown);
    }
    // A secret value beyond the 458 bytes shown stays hidden before the "...".
    std::string longCookie = "Cookie: " + std::string(600, 'q');
    std::u16string dump = TraceFormatDump(reinterpret_cast<const BYTE*>(longCookie.data()),
                                          static_cast<DWORD>(longCookie.size()), TRUE, 1, 2, 0);
    EXPECT_NE(dump.find(u"'Cookie: <hidden>...'"), std::u16string::npos);
    // No q occurs in the head or the header name, so a single one would be a leaked piece of the
    // value.
    EXPECT_EQ(dump.find(u'q'), std::u16string::npos);
}

TEST_F(TraceLogTest, DeletedLogComesBackWithItsMark) {
    SetTrace(0x12);
    LogOpen();
    ASSERT_TRUE(std::filesystem::remove(LogFile()));
    CTraceScope(u"S").Error(u"again");
    // The file made anew by a write starts with the byte-order mark but has no "Log file opened"
    // block, which comes from LogOpen.
    EXPECT_EQ(Log(), Line(u"S", u"ERROR: again"));
}

TEST_F(TraceLogTest, LinesOfManyThreadsNeverInterleave) {
    SetTrace(0x12);
    LogOpen();
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            CTraceScope scope(u"CWorker::Run");
            // Each line carries its thread and a running number, so lost, doubled or reordered
            // lines can be told apart below.
            for (int i = 0; i < kLines; ++i) scope.Error(u"thread %d line %d %s", t, i, u"....");
        });
    }
    for (auto& thread : threads) thread.join();

    std::string log = host::WideToUtf8(Log());
    log.erase(0, host::WideToUtf8(Header()).size());
    // The thread is matched as one digit, so kThreads cannot go above 10 without changing this
    // pattern.
    std::regex line(
        R"(\d\d:\d\d:\d\d \[0x[0-9a-f]+\] CWorker::Run: ERROR: thread (\d) line (\d+) \.\.\.\.\r\n)");
    std::vector<int> seen(kThreads, 0);
    auto begin = std::sregex_iterator(log.begin(), log.end(), line);
    size_t covered = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        // The regex search skips over text that does not match, so each match has to begin where
        // the last one ended; a torn line leaves a gap and fails here.
        EXPECT_EQ(static_cast<size_t>(it->position()), covered);
        covered += it->length();
        int t = std::stoi((*it)[1]);
        // Lines of different threads may alternate freely, but those of one thread must come in
        // the order 0, 1, 2 and so on.
        EXPECT_EQ(std::stoi((*it)[2]), seen[t]++);
    }
    // Catches a damaged tail after the last match, which the loop never visits.
    EXPECT_EQ(covered, log.size());
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], kLines);
}

}  // namespace
