// HVCache's exports called directly: opening, the index file, updates, eviction, purge, the id
// window and the server's mask, request deltas, pages rebuilt from diffs, and the text helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CrcByte.h"
#include "DeltaCodec.h"
#include "HVCache.h"
#include "cache_files.h"
#include "support/device_fixture.h"
#include "support/touch_trap.h"
#include "support/wait.h"

namespace {

using cache_files::BodyFiles;
using cache_files::IndexAgreesWithBodies;
using cache_files::IndexRecord;
using cache_files::ReadIndex;

std::string Request(const std::string& url) {
    return "GET http://" + url + " HTTP/1.0\r\nHost: h\r\n\r\n";
}
std::string Reply(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body;
}

class HvCacheTest : public testing_support::DeviceTest {
protected:
    void TearDown() override {
        fnMcCacheShutdown();
        fnMcDiffShutdown();
        DeviceTest::TearDown();
    }

    int Open(DWORD maxMemory = 100000, const char* dir = "C:\\cache") {
        McCacheConfig config{dir, 2000000, maxMemory};
        return fnMcCacheInit(&config);
    }
    std::filesystem::path Dir() const { return Fs("C/cache"); }
    void WriteFile(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(Dir());
        std::ofstream(Dir() / name, std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) {
        std::ifstream in(Dir() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    int Update(WORD base, WORD id, const std::string& url, const std::string& body,
               int notModified = 0) {
        std::string request = Request(url), reply = Reply(body);
        return fnMcUpdateCacheEntry(base, id, request.data(), static_cast<int>(request.size()),
                                    reply.data(), static_cast<int>(reply.size()), notModified);
    }
    McCacheEntry* Lookup(const std::string& url) {
        std::string request = Request(url);
        return fnMcCacheHurlLookupByURL(request.data(), static_cast<int>(request.size()));
    }
    std::string Body(McCacheEntry* entry) {
        std::string body(entry->dwBodySize, '\0');
        EXPECT_EQ(fnMcReadCachedPage(entry, body.data(), static_cast<int>(body.size())), 0);
        return body;
    }
    std::pair<WORD, WORD> Window() {
        WORD lo = 1, hi = 1;
        fnMcHurlRange(&lo, &hi);
        return {lo, hi};
    }
};

TEST_F(HvCacheTest, OpeningMakesTheFolderAndRefusesLongPaths) {
    // A shutdown of a store never opened, as the control panel does it.
    EXPECT_EQ(fnMcCacheShutdown(), 0);
    McCacheConfig none{nullptr, 0, 100000};
    ASSERT_EQ(fnMcCacheInit(&none), 0);
    std::ifstream index(Fs("C/Halvoran/Data/Mccache/index.che"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(index), std::istreambuf_iterator<char>()),
              "Halvoran-Cache-File-Index-Version-1.0\r\n");
    EXPECT_EQ(fnMcCacheShutdown(), 0);
    EXPECT_EQ(fnMcCacheShutdown(), 0);

    std::string tooLong = "C:\\" + std::string(257, 'd');  // 260 characters
    EXPECT_EQ(Open(100000, tooLong.c_str()), 1);
    std::string indexTooLong = "C:\\" + std::string(247, 'd');  // index path of 260
    EXPECT_EQ(Open(100000, indexTooLong.c_str()), 1);
    // A closed store refuses what needs it.
    EXPECT_EQ(Update(0, 1, "a/b", "x"), 13);
    EXPECT_EQ(Lookup("a/b"), nullptr);
    EXPECT_EQ(fnMcCachePurge(), 13);
    EXPECT_EQ(Window(), std::make_pair(WORD{0}, WORD{0}));
}

TEST_F(HvCacheTest, UpdatesSupersedeCopyAndRewriteTheIndexOnTheEleventh) {
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Update(0, 1, "s/a", "first body"), 0);
    EXPECT_EQ(Update(0, 1, "s/other", "again"), 3);  // the id is taken: nothing changes
    EXPECT_EQ(Body(Lookup("s/a")), Reply("first body"));
    ASSERT_EQ(Update(1, 2, "s/a", "second body"), 0);
    McCacheEntry* one = fnMcCacheHurlLookupByURL("x", 1);
    EXPECT_EQ(one, nullptr);
    McCacheEntry* second = Lookup("s/a");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->wId, 2);
    EXPECT_EQ(second->wBaseId, 1);
    // Not modified: page 3 copies page 2's body and check byte; page 1, 2's base, goes.
    ASSERT_EQ(Update(2, 3, "s/a", "", 1), 0);
    McCacheEntry* third = Lookup("s/a");
    ASSERT_EQ(third->wId, 3);
    EXPECT_EQ(Body(third), Reply("second body"));
    EXPECT_EQ(third->bCrc, CrcByte("second body", 11, CrcSpan::HttpBody));
    EXPECT_EQ(fnMcDeleteFromCache(1, 0), 3);
    EXPECT_EQ(fnMcDeleteFromCache(0, 0), 7);
    EXPECT_EQ(BodyFiles(Dir()).count(1), 0u);
    // Not modified without a base: no body at all.
    ASSERT_EQ(Update(0, 4, "s/b", "", 1), 0);
    EXPECT_EQ(Lookup("s/b")->dwBodySize, 0u);

    // Four updates so far; the index is rewritten by the eleventh.
    std::map<unsigned, IndexRecord> records;
    for (WORD id = 5; id <= 10; ++id) ASSERT_EQ(Update(0, id, "t/" + std::to_string(id), "b"), 0);
    ASSERT_TRUE(ReadIndex(Dir(), records));
    EXPECT_TRUE(records.empty());
    ASSERT_EQ(Update(0, 11, "t/11", "b"), 0);
    ASSERT_TRUE(ReadIndex(Dir(), records));
    EXPECT_EQ(records.size(), 9u);  // 3, 4 and 5 to 11: superseded page 2 is left out
    EXPECT_EQ(records.count(2), 0u);
    EXPECT_EQ(records[3].crc, CrcByte("second body", 11, CrcSpan::HttpBody));
    EXPECT_EQ(records[3].key, Request("s/a"));
    EXPECT_EQ(records[4].bodySize, 0u);
    ASSERT_EQ(Update(0, 12, "t/12", "b"), 0);
    ASSERT_TRUE(ReadIndex(Dir(), records));
    EXPECT_EQ(records.size(), 9u);

    // Shutdown writes every page and drops the superseded one with its body.
    EXPECT_EQ(fnMcCacheShutdown(), 0);
    ASSERT_TRUE(ReadIndex(Dir(), records));
    EXPECT_EQ(records.size(), 10u);
    EXPECT_EQ(BodyFiles(Dir()).count(2), 0u);
    std::string why;
    EXPECT_TRUE(IndexAgreesWithBodies(Dir(), why)) << why;
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(Body(Lookup("s/a")), Reply("second body"));
    EXPECT_EQ(Lookup("t/12")->wId, 12);
}

TEST_F(HvCacheTest, PagesTheIndexCannotHoldAreLeftOutOfIt) {
    ASSERT_EQ(Open(1000000), 0);
    ASSERT_EQ(Update(0, 1, "x/1", "one"), 0);
    // Id 0xFFFF would end the next load; id 0 is no page of the list.
    ASSERT_EQ(Update(0, 0xFFFF, "x/last", "last"), 0);
    ASSERT_EQ(Update(0, 0, "x/zero", "zero"), 0);
    ASSERT_EQ(Update(0, 2, "x/2", "two"), 0);
    std::string big(100000, 'k');  // a key wider than its field
    ASSERT_EQ(Update(0, 3, "x/" + big, "three"), 0);
    EXPECT_EQ(fnMcCacheShutdown(), 0);
    std::map<unsigned, IndexRecord> records;
    ASSERT_TRUE(ReadIndex(Dir(), records));
    EXPECT_EQ(records.size(), 2u);
    ASSERT_EQ(Open(1000000), 0);
    EXPECT_NE(Lookup("x/1"), nullptr);
    EXPECT_NE(Lookup("x/2"), nullptr);
    EXPECT_EQ(Lookup("x/last"), nullptr);
    std::string why;
    EXPECT_TRUE(IndexAgreesWithBodies(Dir(), why)) << why;
}

TEST_F(HvCacheTest, AFailedBodyWriteOrCopyLeavesNoEntry) {
    ASSERT_EQ(Open(), 0);
    // A folder where the body file should go: the write fails.
    std::filesystem::create_directories(Dir() / "c0000005.htm");
    EXPECT_EQ(Update(0, 5, "f/a", "body"), 1);
    EXPECT_EQ(Lookup("f/a"), nullptr);
    EXPECT_EQ(fnMcDeleteFromCache(5, 0), 3);
    std::filesystem::remove(Dir() / "c0000005.htm");
    EXPECT_EQ(Update(0, 5, "f/a", "body"), 0);

    // The base's body went missing: the copy fails and the new page is not kept.
    std::filesystem::remove(Dir() / "c0000005.htm");
    EXPECT_EQ(Update(5, 6, "f/a", "", 1), 1);
    EXPECT_EQ(fnMcDeleteFromCache(6, 0), 3);
    EXPECT_EQ(BodyFiles(Dir()).count(6), 0u);
}

TEST_F(HvCacheTest, QueriesStartingWithObjShareOnePage) {
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Update(0, 1, "h/p?obj=1", "one"), 0);
    ASSERT_EQ(Update(0, 2, "h/p?q=1", "two"), 0);
    EXPECT_EQ(Lookup("h/p?obj=99")->wId, 1);
    EXPECT_EQ(Lookup("h/p")->wId, 1);
    EXPECT_EQ(Lookup("h/p?q=1")->wId, 2);
    EXPECT_EQ(Lookup("h/p?q=2"), nullptr);
    // A newer page of the same key is found first.
    ASSERT_EQ(Update(0, 3, "h/p?obj=7", "three"), 0);
    EXPECT_EQ(Lookup("h/p")->wId, 3);
}

TEST_F(HvCacheTest, TheBudgetEvictsTheOldestPagesAndTheirFiles) {
    // Each page costs its request (35 bytes here) + 37.
    ASSERT_EQ(Open(300), 0);
    for (WORD id = 1; id <= 6; ++id) {
        ASSERT_EQ(Update(0, id, "e/" + std::to_string(id), "body"), 0);
    }
    auto bodies = BodyFiles(Dir());
    EXPECT_EQ(bodies.count(1), 0u);
    EXPECT_EQ(bodies.count(2), 0u);
    EXPECT_EQ(bodies.count(6), 1u);
    EXPECT_EQ(Lookup("e/1"), nullptr);
    EXPECT_NE(Lookup("e/6"), nullptr);
    // A page larger than the whole budget stays until the next one comes.
    std::string big(400, 'k');
    ASSERT_EQ(Update(0, 7, "e/" + big, "big"), 0);
    EXPECT_NE(Lookup("e/" + big), nullptr);
    EXPECT_EQ(Lookup("e/6"), nullptr);
    ASSERT_EQ(Update(0, 8, "e/8", "small"), 0);
    EXPECT_EQ(Lookup("e/" + big), nullptr);
}

TEST_F(HvCacheTest, PurgeEmptiesTheStoreAndTheFolder) {
    ASSERT_EQ(Open(), 0);
    for (WORD id = 1; id <= 3; ++id) ASSERT_EQ(Update(0, id, "p/" + std::to_string(id), "b"), 0);
    WriteFile("stray.txt", "not ours");
    EXPECT_EQ(fnMcCachePurge(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(Dir()));
    EXPECT_EQ(Lookup("p/1"), nullptr);
    // The store stays open and fills again; the index comes back at the next rewrite.
    ASSERT_EQ(Update(0, 1, "p/1", "again"), 0);
    EXPECT_EQ(fnMcCacheShutdown(), 0);
    std::map<unsigned, IndexRecord> records;
    ASSERT_TRUE(ReadIndex(Dir(), records));
    EXPECT_EQ(records.size(), 1u);
}

// A record head for the index: id, check, flags, body size, key length.
std::string Record(unsigned id, unsigned size, const std::string& key, unsigned flags = 0) {
    char head[64];
    std::snprintf(head, sizeof head, "%06u\t%02x\t%02x\t%08u\t%05u\t", id, 0x5au, flags, size,
                  static_cast<unsigned>(key.size()));
    return head + key + "\r\n";
}

TEST_F(HvCacheTest, DamagedIndexFilesAreSkippedAndTheFolderIsMadeToAgree) {
    const std::string first = "Halvoran-Cache-File-Index-Version-1.0\r\n";
    const std::string a = Request("i/a"), b = Request("i/b");
    struct Case {
        const char* what;
        std::string index;
        std::vector<unsigned> pages;  // ids the store holds after opening
    } cases[] = {
        {"whole", first + Record(1, 5, a) + Record(2, 5, b), {1, 2}},
        {"another first line loads nothing", "Other-Index\r\n" + Record(1, 5, a), {}},
        {"shorter than its first line", "Halvoran", {}},
        {"empty", "", {}},
        {"cut in a head", first + Record(1, 5, a) + Record(2, 5, b).substr(0, 20), {1}},
        {"cut in a key", first + Record(1, 5, a) + Record(2, 5, b).substr(0, 40), {1}},
        {"id 65535 ends the load", first + Record(65535, 5, a) + Record(2, 5, b), {}},
        {"key length beyond the file", first + Record(1, 5, a).substr(0, 22) + "99999\t", {}},
        {"body of another size is dropped", first + Record(1, 5, a) + Record(2, 9, b), {1}},
        {"record without a body file is dropped", first + Record(1, 5, a) + Record(3, 5, b), {1}},
        {"second record of an id", first + Record(1, 5, a) + Record(1, 5, b), {1}},
        {"flags of three digits",
         first + Record(1, 5, a) + Record(2, 5, b).replace(10, 4, "1ffz"),
         {1}},
        {"garbage head", first + std::string(28, '\xff') + "\r\n", {}},
        {"non-digits in the numbers", first + "zzzzzz\tqq\tqq\tzzzzzzzz\tzzzzz\t\r\n", {}},
        // A malformed record ends the load: what follows it cannot be trusted to line up.
        {"id 0 ends the load", first + Record(1, 5, a) + Record(0, 5, b) + Record(2, 5, b), {1}},
        {"a letter in the body size",
         first + Record(1, 5, a).replace(20, 1, "x") + Record(2, 5, b),
         {}},
        {"a letter in the key length",
         first + Record(1, 5, a) + Record(2, 5, b).replace(23, 1, "o"),
         {1}},
        {"a space for a tab", first + Record(1, 5, a) + Record(2, 5, b).replace(6, 1, " "), {1}},
        {"a key not ended by CR LF",
         first + Record(1, 5, a) + Record(2, 5, b).replace(28 + b.size(), 2, "\n\n"),
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Dir());
        WriteFile("index.che", c.index);
        WriteFile("c0000001.htm", "body1");
        WriteFile("c0000002.htm", "body2");
        WriteFile("c0000077.htm", "stray");
        ASSERT_EQ(Open(), 0);
        std::vector<unsigned> pages;
        for (const char* url : {"i/a", "i/b"}) {
            McCacheEntry* entry = Lookup(url);
            if (entry != nullptr) pages.push_back(entry->wId);
        }
        EXPECT_EQ(pages, c.pages);
        // No body file is left that no page uses.
        std::vector<unsigned> bodies;
        for (const auto& body : BodyFiles(Dir())) bodies.push_back(body.first);
        EXPECT_EQ(bodies, c.pages);
        std::string why;
        if (c.index.compare(0, first.size(), first) == 0 || c.index.size() < first.size()) {
            EXPECT_TRUE(IndexAgreesWithBodies(Dir(), why)) << why;
        }
        EXPECT_EQ(BodyFiles(Dir()).count(77), 0u);
        EXPECT_EQ(fnMcCacheShutdown(), 0);
        EXPECT_TRUE(IndexAgreesWithBodies(Dir(), why)) << why;
    }
}

TEST_F(HvCacheTest, RecordsBeyondTheBudgetAreDroppedWithTheirBodies) {
    const std::string first = "Halvoran-Cache-File-Index-Version-1.0\r\n";
    const std::string a = Request("i/a"), b = Request("i/b");  // 33 bytes each
    WriteFile("index.che", first + Record(1, 5, a) + Record(2, 5, b));
    WriteFile("c0000001.htm", "body1");
    WriteFile("c0000002.htm", "body2");
    // 0 + 33 + 49 < 152, then 70 + 33 + 49 = 152 is not below it.
    ASSERT_EQ(Open(152), 0);
    EXPECT_NE(Lookup("i/a"), nullptr);
    EXPECT_EQ(Lookup("i/b"), nullptr);
    EXPECT_EQ(BodyFiles(Dir()).count(2), 0u);
}

TEST_F(HvCacheTest, TheIdWindowFollowsRunsAndIsClamped) {
    struct Case {
        std::vector<WORD> ids;
        WORD lo, hi;
    } cases[] = {
        {{}, 0, 0},
        {{42}, 42, 42},
        {{100, 105, 111, 130}, 100, 130},
        {{10, 12, 9}, 9, 12},
        {{5, 40000}, 7233, 40000},
        {{65530, 3}, 65530, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ids));
        std::filesystem::remove_all(Dir());
        ASSERT_EQ(Open(), 0);
        for (WORD id : c.ids) ASSERT_EQ(Update(0, id, "w/" + std::to_string(id), "b"), 0);
        EXPECT_EQ(Window(), std::make_pair(c.lo, c.hi));
        EXPECT_EQ(fnMcCacheShutdown(), 0);
    }
}

TEST_F(HvCacheTest, TheServersMaskKeepsMarksOrDropsPages) {
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Update(0, 5, "m/5", "b"), 0);
    ASSERT_EQ(Update(0, 40000, "m/40000", "b"), 0);
    // Window (7233, 40000): page 5 lies outside it and goes; 40000's bit (first id 40000, bit
    // 40000 mod 8 = 0) is set, so it stays as it is.
    const BYTE mask[] = {0x01};
    EXPECT_EQ(fnMcMaskCache(mask, 40000, 1), 0);
    EXPECT_EQ(Lookup("m/5"), nullptr);
    EXPECT_EQ(BodyFiles(Dir()).count(5), 0u);
    McCacheEntry* kept = Lookup("m/40000");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(fnIsClientCachedOnly(kept), 0);

    // A first byte of 0: nothing above 32767 counts as held, so the page becomes client-only.
    const BYTE empty[] = {0x00, 0xFF};
    EXPECT_EQ(fnMcMaskCache(empty, 40000, 2), 0);
    EXPECT_EQ(fnIsClientCachedOnly(kept), MC_FLAG_CLIENT_ONLY);
    // Only client-only pages: the window is empty and a reconciliation changes nothing.
    EXPECT_EQ(Window(), std::make_pair(WORD{0}, WORD{0}));
    EXPECT_EQ(fnMcMaskMarkAll(), 0);
    EXPECT_NE(Lookup("m/40000"), nullptr);
}

TEST_F(HvCacheTest, MarkAllMakesPagesClientOnlyAndDropsTheBodiless) {
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Update(0, 10, "k/10", "b"), 0);
    ASSERT_EQ(Update(0, 11, "k/11", "", 1), 0);  // no body
    ASSERT_EQ(Update(0, 12, "k/12", "b"), 0);
    // Bits for 10 and 12 set: with no mask given they count for nothing.
    EXPECT_EQ(fnMcMaskMarkAll(), 0);
    EXPECT_EQ(fnIsClientCachedOnly(Lookup("k/10")), MC_FLAG_CLIENT_ONLY);
    EXPECT_EQ(Lookup("k/11"), nullptr);
    EXPECT_EQ(fnIsClientCachedOnly(Lookup("k/12")), MC_FLAG_CLIENT_ONLY);
    // A mask of no bytes reads nothing of it.
    ASSERT_EQ(fnMcDeleteFromCache(10, 0), 0);
    ASSERT_EQ(fnMcDeleteFromCache(12, 0), 0);
    ASSERT_EQ(Update(0, 13, "k/13", "b"), 0);
    EXPECT_EQ(fnMcMaskCache(nullptr, 13, 0), 0);
    EXPECT_EQ(fnIsClientCachedOnly(Lookup("k/13")), MC_FLAG_CLIENT_ONLY);
}

std::string Decoded(const std::string& old, const char* delta, int length) {
    uint32_t out = 0;
    char* text = DeltaDecode(old.data(), static_cast<uint32_t>(old.size()), delta,
                             static_cast<uint32_t>(length), &out);
    std::string result = text != nullptr ? std::string(text, out) : "<refused>";
    std::free(text);
    return result;
}

TEST_F(HvCacheTest, RequestDeltasCarryTheStoredRequestsCheck) {
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Update(0, 1, "r/page?x=1", "b"), 0);
    McCacheEntry* base = Lookup("r/page?x=1");
    std::string stored = Request("r/page?x=1");
    std::string request = Request("r/page?x=2") + "Cookie: c\r\n";
    BYTE crc = 0;
    char* delta = nullptr;
    int length = -1;
    ASSERT_EQ(fnMcCreateReqDelta(request.data(), static_cast<int>(request.size()), base, &crc,
                                 &delta, &length),
              0);
    EXPECT_EQ(crc,
              CrcByte(request.data(), static_cast<uint32_t>(request.size()), CrcSpan::WholeText));
    ASSERT_GT(length, 1);
    EXPECT_EQ(static_cast<BYTE>(delta[length - 1]),
              CrcByte(stored.data(), static_cast<uint32_t>(stored.size()), CrcSpan::WholeText));
    EXPECT_EQ(Decoded(stored, delta, length - 1), request);
    fnMcFreePointerByDLL(delta);

    // The same request gives no delta; one without its last LF is taken as having it.
    delta = nullptr;
    ASSERT_EQ(fnMcCreateReqDelta(stored.data(), static_cast<int>(stored.size()), base, &crc, &delta,
                                 &length),
              0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(delta, nullptr);
    ASSERT_EQ(fnMcCreateReqDelta(stored.data(), static_cast<int>(stored.size()) - 1, base, &crc,
                                 &delta, &length),
              0);
    EXPECT_EQ(length, 0);

    char* copy = nullptr;
    ASSERT_EQ(fnMcCreateDeltaCRCReq("abc", 3, base, &crc, &copy, &length), 0);
    EXPECT_EQ(std::string(copy, length), "abc");
    EXPECT_EQ(crc, base->bCrc);
    fnMcFreePointerByDLL(copy);

    // A handle of a page deleted meanwhile is refused, not read.
    ASSERT_EQ(fnMcDeleteFromCache(1, 0), 0);
    EXPECT_EQ(fnMcCreateReqDelta("x", 1, base, &crc, &delta, &length), 3);
    EXPECT_EQ(fnMcCreateDeltaCRCReq("x", 1, base, &crc, &copy, &length), 3);
    char buffer[4];
    EXPECT_EQ(fnMcReadCachedPage(base, buffer, 1), 1);
    EXPECT_EQ(fnIsClientCachedOnly(base), -1);
}

// The sanitizers' allocators hold freed blocks back; this gives them back at once, as a plain
// allocator does, so that the next allocation of the same size may take a block just freed.
extern "C" __attribute__((weak)) void __sanitizer_purge_allocator();

TEST_F(HvCacheTest, AHandleOfAGonePageIsNeverTakenForALaterOne) {
    ASSERT_EQ(Open(1000), 0);
    // The texts of the later pages are made beforehand, so that between the page going and the
    // next page coming nothing but the store allocates.
    std::vector<std::string> requests, replies;
    for (int n = 0; n < 120; ++n) {
        requests.push_back(Request("g/" + std::to_string(n)));
        replies.push_back(Reply("a later page"));
    }
    // Gone by deletion, by eviction (a page of 1000 bytes overfills the budget) and by a purge.
    const struct {
        const char* what;
        std::function<void()> remove;
    } ways[] = {
        {"deleted", [] { ASSERT_EQ(fnMcDeleteFromCache(1, 0), 0); }},
        {"evicted", [this] { ASSERT_EQ(Update(0, 300, "g/" + std::string(1000, 'k'), "b"), 0); }},
        {"purged", [] { ASSERT_EQ(fnMcCachePurge(), 0); }},
    };
    WORD id = 1;
    size_t next = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_EQ(fnMcCachePurge(), 0);
        ASSERT_EQ(Update(0, 1, "g/gone", "the page that went"), 0);
        McCacheEntry* stale = Lookup("g/gone");
        ASSERT_NE(stale, nullptr);
        way.remove();
        if (__sanitizer_purge_allocator != nullptr) __sanitizer_purge_allocator();
        // Any later page may be given the gone page's block; the old handle still names none.
        for (int n = 0; n < 40; ++n, ++next) {
            ++id;
            ASSERT_EQ(fnMcUpdateCacheEntry(
                          0, id, requests[next].data(), static_cast<int>(requests[next].size()),
                          replies[next].data(), static_cast<int>(replies[next].size()), 0),
                      0);
            char buffer[8];
            BYTE crc = 0;
            char* out = nullptr;
            int length = 0;
            ASSERT_EQ(fnMcReadCachedPage(stale, buffer, 4), 1) << "page " << id;
            ASSERT_EQ(fnIsClientCachedOnly(stale), -1);
            ASSERT_EQ(fnMcCreateReqDelta("x", 1, stale, &crc, &out, &length), 3);
            ASSERT_EQ(fnMcCreateDeltaCRCReq("x", 1, stale, &crc, &out, &length), 3);
        }
    }
}

// A request delta of a large request takes long to make: lookups do not wait for it. The
// request's last page is held back, so the delta's making stops when it reaches it.
TEST_F(HvCacheTest, LookupsPassWhileARequestDeltaIsMade) {
    if (!testing_support::TouchTrap::Available()) GTEST_SKIP() << "no userfaultfd here";
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Update(0, 1, "q/form", "b"), 0);
    ASSERT_EQ(Update(0, 2, "q/other", "b"), 0);
    McCacheEntry* base = Lookup("q/form");
    const std::string request = Request("q/form") + "Cookie: " + std::string(20000, 'c') + "\r\n";
    testing_support::TouchTrap text(request);
    ASSERT_TRUE(text.Armed());

    int result = -1;
    char* delta = nullptr;
    int length = 0;
    std::thread maker([&] {
        BYTE crc = 0;
        result = fnMcCreateReqDelta(text.Data(), static_cast<int>(text.Size()), base, &crc, &delta,
                                    &length);
    });
    bool touched = text.WaitForTouch(20000);
    std::atomic<bool> found{false};
    std::thread lookup([&] { found = Lookup("q/other") != nullptr; });
    // Only a cache that holds its lock while it makes the delta keeps the lookup waiting here.
    bool foundMeanwhile = touched && testing_support::WaitFor([&] { return found.load(); });
    text.Release();
    lookup.join();
    maker.join();
    ASSERT_TRUE(touched);
    EXPECT_TRUE(foundMeanwhile);
    ASSERT_EQ(result, 0);
    ASSERT_GT(length, 1);
    EXPECT_EQ(Decoded(Request("q/form"), delta, length - 1), request);
    fnMcFreePointerByDLL(delta);
}

TEST_F(HvCacheTest, PagesAreRebuiltFromDiffsAndChecked) {
    ASSERT_EQ(Open(), 0);
    const std::string old = Reply("<html>the cached page with some words in it</html>");
    const std::string fresh = Reply("<html>the changed page with some words in it</html>");
    ASSERT_EQ(fnMcUpdateCacheEntry(0, 7, "GET http://d/ HTTP/1.0\r\n", 24, old.data(),
                                   static_cast<int>(old.size()), 0),
              0);
    BYTE oldCrc = CrcByte(old.data(), static_cast<uint32_t>(old.size()), CrcSpan::HttpBody);
    BYTE newCrc = CrcByte(fresh.data(), static_cast<uint32_t>(fresh.size()), CrcSpan::HttpBody);
    char* page = nullptr;
    unsigned length = 0;
    int is304 = -1;
    McPageDiff marker{5, 0, const_cast<char*>("M304")};
    // No diff lock yet.
    EXPECT_EQ(fnMcGenPageFromDiff(0, 7, 0, &marker, &page, &length, &is304, "t"), 13);
    ASSERT_EQ(fnMcDiffInit(), 0);
    ASSERT_EQ(fnMcGenPageFromDiff(0, 999, 0, &marker, &page, &length, &is304, "the text"), 0);
    EXPECT_EQ(is304, 1);
    EXPECT_EQ(std::string(page, length), "the text");
    fnMcFreePointerByDLL(page);

    uint32_t deltaLength = 0;
    char* delta = DeltaEncode(8, 50, old.data(), static_cast<uint32_t>(old.size()), fresh.data(),
                              static_cast<uint32_t>(fresh.size()), &deltaLength);
    std::string bytes(delta, deltaLength);
    std::free(delta);
    struct Case {
        const char* what;
        WORD id;
        std::string diff;
        BYTE expected;
        int result;
        std::string page;
    } cases[] = {
        {"delta and the base's check", 7, bytes + char(oldCrc), newCrc, 0, fresh},
        {"the check byte alone: the cached page", 7, std::string(1, char(oldCrc)), oldCrc, 0, old},
        {"no page of that id", 8, bytes + char(oldCrc), newCrc, 3, ""},
        {"base check differs", 7, bytes + char(oldCrc + 1), newCrc, 3, ""},
        {"rebuilt page's check differs", 7, bytes + char(oldCrc), BYTE(newCrc + 1), 3, ""},
        {"delta that does not fit", 7, std::string("\xff\x80\x80", 3) + char(oldCrc), newCrc, 6,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string diffBytes = c.diff;
        McPageDiff diff{static_cast<DWORD>(diffBytes.size()), c.expected, diffBytes.data()};
        page = reinterpret_cast<char*>(1);
        length = 99;
        EXPECT_EQ(fnMcGenPageFromDiff(0, c.id, 0, &diff, &page, &length, &is304, nullptr),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(page, length), c.page);
            fnMcFreePointerByDLL(page);
            // The caller's diff loses its check byte.
            EXPECT_EQ(diff.dwLength, c.diff.size() - 1);
            EXPECT_EQ(diffBytes[c.diff.size() - 1], '\0');
        } else if (c.id == 7) {
            EXPECT_EQ(page, nullptr);
            EXPECT_EQ(length, 0u);
        }
    }
}

TEST_F(HvCacheTest, TheFullPageTokenGivesTheCachedBody) {
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Update(0, 3, "z/", "whole"), 0);
    char* body = reinterpret_cast<char*>(1);
    int length = 0;
    EXPECT_EQ(fnCheckFullZeroToken(3, "HV", 2, &body, &length), 0);  // shorter than the token
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(fnCheckFullZeroToken(3, "HTTP/1.0 200", 12, &body, &length), 0);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(fnCheckFullZeroToken(4, "HVF0", 4, &body, &length), 3);
    ASSERT_EQ(fnCheckFullZeroToken(3, "HVF0", 4, &body, &length), 0);
    EXPECT_EQ(std::string(body, length), Reply("whole"));
    fnMcFreePointerByDLL(body);
}

TEST(HttpTextTest, BinaryPostsAcceptEncodingAndLineRemoval) {
    struct Binary {
        std::string text;
        int result;
    } binaries[] = {
        {"GET / HTTP/1.0\r\n\r\n\x01", 0},
        {"POST / HTTP/1.0\r\n\r\nname=value\t\x0b\x0c", 0},
        {"POST / HTTP/1.0\r\n\r\n\x01", 1},
        {std::string("POST / HTTP/1.0\r\n\r\n\x00", 21), 1},
        {"POST / HTTP/1.0\r\n\r\n\x7f", 1},
        {"POST / HTTP/1.0\r\n\r\n\xe9", 1},
        {"POST", 0},
    };
    for (const Binary& b : binaries) {
        EXPECT_EQ(fnIsBinaryPOST(b.text.data(), static_cast<int>(b.text.size())), b.result)
            << b.text;
    }

    std::string request =
        "GET / HTTP/1.0\r\nHost: h\r\naccept-encoding: gzip\r\nX: y\r\n\r\nAccept-Encoding: no";
    const char* line = fnGetAcceptEncoding(request.data(), static_cast<int>(request.size()));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line - request.data(), 25);
    std::string without = "GET / HTTP/1.0\nHost: h\n\nAccept-Encoding: gzip";
    EXPECT_EQ(fnGetAcceptEncoding(without.data(), static_cast<int>(without.size())), nullptr);
    std::string cut = "GET / HTTP/1.0\r\nAccept-Enc";
    EXPECT_EQ(fnGetAcceptEncoding(cut.data(), static_cast<int>(cut.size())), nullptr);

    std::string text = "GET / HTTP/1.0\r\nHost: h\r\nAccept-Encoding: gzip\r\n";
    int length = static_cast<int>(text.size());
    char* last = text.data() + text.find("Accept");
    EXPECT_EQ(fndeleteHTTPline(text.data(), length, last), length - 23);
    EXPECT_EQ(text.substr(0, length - 23), "GET / HTTP/1.0\r\nHost: h\r\n");
    EXPECT_EQ(fndeleteHTTPline(text.data(), length, nullptr), 0);
    std::string noEnd = "Host: h";
    EXPECT_EQ(fndeleteHTTPline(noEnd.data(), 7, noEnd.data()), 0);
}

}  // namespace
