// The call log survives the dialer being killed: logstore_child starts and ends calls on a
// five-record log and is killed 200 times (a fork of one start of it each time), half of them from
// outside after a random pause, half by itself at a random commit of the file (so at every step of
// a write). After each kill the log opens, its numbers rise, no record mixes two calls or two
// writes, the acknowledged calls among the newest four numbers are there and every acknowledged end
// shows.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logstore_calls.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;

class LogStoreKillTest : public testing_support::DeviceTest {};

TEST_F(LogStoreKillTest, SurvivesTwoHundredKills) {
    std::mt19937 random(20261216);
    std::vector<uint32_t> acknowledged;  // every "S", in order, over all runs
    std::set<uint32_t> ended;            // every "E"
    int selfKilled = 0, killedOutside = 0;
    // One start of the program; each run is a child it forks.
    ChildProcess runs({(BinDir() / "logstore_child").string(), "--fork"}, true);
    for (int run = 0; run < 200; ++run) {
        const bool selfKill = run % 2 == 1;
        const std::string dieAt = selfKill ? std::to_string(1 + random() % 10) : "0";
        ASSERT_TRUE(runs.Write(std::to_string(random()) + " " + dieAt + "\n")) << "run " << run;
        std::string line;
        ASSERT_TRUE(runs.ReadLine(line)) << "run " << run;
        ASSERT_EQ(line.rfind("P ", 0), 0u) << line;
        const auto pid = static_cast<pid_t>(std::stol(line.substr(2)));
        std::vector<std::string> lines;
        if (!selfKill) {
            ASSERT_TRUE(runs.ReadLine(line)) << "run " << run;
            ASSERT_EQ(line, "R");
            for (unsigned n = random() % 4; n > 0 && runs.ReadLine(line); --n)
                lines.push_back(line);
            // The moment: a pause of up to a millisecond and a half after those lines.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
            ASSERT_EQ(kill(pid, SIGKILL), 0) << "run " << run;
        }
        // The run's lines, up to the program's word on how it ended.
        while (runs.ReadLine(line) && line.rfind("X ", 0) != 0) lines.push_back(line);
        EXPECT_EQ(line, "X signal 9") << "run " << run << " ended by itself";
        (selfKill ? selfKilled : killedOutside)++;

        for (const std::string& l : lines) {
            if (l.size() < 3 || l == "R") continue;
            auto n = static_cast<uint32_t>(std::stoul(l.substr(2)));
            if (l[0] == 'S') {
                if (!acknowledged.empty()) {
                    ASSERT_GT(n, acknowledged.back()) << "run " << run;
                }
                acknowledged.push_back(n);
            } else if (l[0] == 'E') {
                ended.insert(n);
            }
        }

        CLogStore store;
        ASSERT_EQ(store.Open("call.log", kCallLogTag, kLogRecordVersion, sizeof(CallRecord),
                             kKillLogCapacity),
                  0)
            << "run " << run;
        std::vector<uint32_t> present;
        CallRecord record;
        int result = store.BeginRead();
        while (result == 0 && (result = store.ReadNext(&record)) == 0) {
            const uint32_t n = record.sequence;
            if (!present.empty()) {
                ASSERT_GT(n, present.back()) << "run " << run;
            }
            present.push_back(n);
            if (ended.count(n)) {
                EXPECT_TRUE(KillCall::Ended(n).Is(record)) << "run " << run << " call " << n;
            } else {
                EXPECT_TRUE(KillCall::Started(n).Is(record) || KillCall::Ended(n).Is(record))
                    << "run " << run << " call " << n << " is torn";
            }
        }
        ASSERT_TRUE(result == LOG_NO_MORE || result == LOG_EMPTY) << result;
        ASSERT_LE(present.size(), static_cast<size_t>(kKillLogCapacity));
        // Every append takes the next slot and number, finished or not, and one cut off at its
        // first step has cleared the oldest slot: of the newest four numbers given out, those
        // acknowledged must be there.
        const auto given = static_cast<uint32_t>(store.GetAppended());
        for (uint32_t n : acknowledged) {
            if (n + 4 > given) {
                EXPECT_TRUE(std::count(present.begin(), present.end(), n))
                    << "run " << run << ": acknowledged call " << n << " is lost";
            }
        }
    }
    EXPECT_EQ(selfKilled, 100);
    EXPECT_EQ(killedOutside, 100);
    // The runs did write: many calls, and ends among them.
    EXPECT_GT(acknowledged.size(), 200u);
    EXPECT_FALSE(ended.empty());
}

}  // namespace
