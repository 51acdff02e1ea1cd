// HVCache as the desktop client uses it, through the stand-in client program: pages stored,
// found, rebuilt from the server's deltas, deleted and purged; and a client killed at any point
// of an index rewrite leaves a cache whose next start agrees with its files.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "HVCache.h"
#include "cache_files.h"
#include "stand_in.h"
#include "support/process.h"

namespace {

using testing_support::ChildProcess;

using HvCacheClientTest = StandInClientTest;

TEST_F(HvCacheClientTest, PagesAreStoredFoundRebuiltDeletedAndPurged) {
    std::string out = Client({
        "cache|C:\\Halvoran\\cache|100000",
        "page|0|1|a.com/news|first edition of the news page, long enough to share words",
        "page|0|2|b.com/|another site",
        "lookup|a.com/news",
        // The server sends the changed page as a delta against page 1.
        "diff|1|3|a.com/news|second edition of the news page, long enough to share words",
        "lookup|a.com/news",
        "m304|a.com/news",
        "window",
        // Not modified: page 4 takes the body of page 3, which is superseded.
        "same|3|4|a.com/news",
        "lookup|a.com/news",
        "delete|4",
        "delete|4",
        "lookup|b.com/",
        "lookup|c.com/",
        "shutdown",
    });
    EXPECT_EQ(out,
              "cache 0\n"
              "page 0\n"
              "page 0\n"
              "lookup 1 0 first edition of the news page, long enough to share words\n"
              "diff 0 0 same second edition of the news page, long enough to share words\n"
              "lookup 3 0 second edition of the news page, long enough to share words\n"
              "m304 0 1 same\n"
              "window 1 3\n"
              "same 0\n"
              "lookup 4 0 second edition of the news page, long enough to share words\n"
              "delete 0\n"
              "delete 3\n"
              "lookup 2 0 another site\n"
              "lookup none\n"
              "shutdown 0\n");
    auto dir = Fs("C/Halvoran/cache");
    std::map<unsigned, cache_files::IndexRecord> records;
    ASSERT_TRUE(cache_files::ReadIndex(dir, records));
    // Page 1 was dropped when page 4 replaced its successor; page 3 went with the shutdown.
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(records.count(2), 1u);
    std::string why;
    EXPECT_TRUE(cache_files::IndexAgreesWithBodies(dir, why)) << why;

    // A new start finds what the last one kept; a purge empties the folder.
    EXPECT_EQ(Client({"cache|C:\\Halvoran\\cache|100000", "lookup|b.com/", "purge", "lookup|b.com/",
                      "shutdown"}),
              "cache 0\nlookup 2 0 another site\npurge 0\nlookup none\nshutdown 0\n");
    EXPECT_TRUE(cache_files::BodyFiles(dir).empty());
}

// The ids a start after the kill may hold: those of the old index whose bodies are still there,
// or those of the new one.
const std::set<unsigned> kOldIds = {1, 3, 4, 5};
const std::set<unsigned> kNewIds = {1, 4, 5, 6, 7, 8, 9};

TEST_F(HvCacheClientTest, KilledAtAnyPointOfAnIndexRewriteTheNextStartAgreesWithTheFiles) {
    const std::string dirName = "C:\\cache";
    const auto dir = Fs("C/cache");
    // Pages 1 to 5 in the index; each round starts from a copy of this folder.
    ASSERT_EQ(Client({"cache|" + dirName + "|100000", "flood|1|5|page body", "shutdown"}),
              "cache 0\nflood 0\nshutdown 0\n");
    const auto start = Fs("C/start");
    std::filesystem::copy(dir, start);
    long points = 0;
    for (long stopAt = 1; points == 0 || stopAt <= points; ++stopAt) {
        SCOPED_TRACE("stopped at file call " + std::to_string(stopAt));
        std::filesystem::remove_all(dir);
        std::filesystem::copy(start, dir);
        // Then page 2 goes, 6 to 8 come, 9 replaces 3, and the shutdown rewrites the index.
        setenv("HVCLIENT_STOP_AT", std::to_string(stopAt).c_str(), 1);
        ChildProcess client(Argv({"cache|" + dirName + "|100000", "delete|2", "flood|6|3|page body",
                                  "page|3|9|h/3|new page body", "arm", "shutdown"}));
        std::string line;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(client.ReadLine(line));
        ASSERT_TRUE(client.ReadLine(line));
        if (line.rfind("finished ", 0) == 0) {
            // Every point was tried; the run without a stop shows how many there are.
            FAIL() << "the rewrite ended before file call " << stopAt;
        }
        if (line == "shutdown 0") {
            ASSERT_TRUE(client.ReadLine(line));
            ASSERT_EQ(line.rfind("finished ", 0), 0u) << line;
            points = std::atol(line.c_str() + 9);
            EXPECT_EQ(client.Wait(), 0);
            break;
        }
        ASSERT_EQ(line, "stopped " + std::to_string(stopAt));
        client.Kill(SIGKILL);
        EXPECT_EQ(client.Wait(), -1);
        if (points == 0) points = 1000;  // not known until a run goes through

        // A new store opens on what the killed client left.
        McCacheConfig config{dirName.c_str(), 0, 100000};
        ASSERT_EQ(fnMcCacheInit(&config), 0);
        std::set<unsigned> held;
        for (unsigned id = 1; id <= 9; ++id) {
            std::string request =
                "GET http://h/" + std::to_string(id) + " HTTP/1.0\r\nHost: h\r\n\r\n";
            McCacheEntry* entry =
                fnMcCacheHurlLookupByURL(request.data(), static_cast<int>(request.size()));
            if (entry != nullptr) held.insert(entry->wId);
        }
        EXPECT_TRUE(held == kOldIds || held == kNewIds)
            << "held " << ::testing::PrintToString(held);
        std::map<unsigned, cache_files::IndexRecord> records;
        ASSERT_TRUE(cache_files::ReadIndex(dir, records));
        std::set<unsigned> listed;
        for (const auto& record : records) listed.insert(record.first);
        EXPECT_EQ(listed, held);
        std::string why;
        EXPECT_TRUE(cache_files::IndexAgreesWithBodies(dir, why)) << why;
        EXPECT_EQ(fnMcCacheShutdown(), 0);
        EXPECT_TRUE(cache_files::IndexAgreesWithBodies(dir, why)) << why;
    }
    // The rewrite and the close of the store make at least a dozen file calls, all tried.
    EXPECT_GE(points, 12);
}

}  // namespace
