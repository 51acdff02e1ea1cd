// The link emulator: its model on a clock of the test's own (exact times, seeded fates), and
// the emulator itself between two network namespaces that the test makes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LinkModel.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using linkemu::LinkConfig;
using linkemu::LinkDirection;

constexpr int64_t kMs = 1000000;

LinkConfig Parsed(const std::string& text) {
    LinkConfig config;
    EXPECT_EQ(linkemu::ParseLinkConfig(text, config), "") << text;
    return config;
}

TEST(LinkModelTest, SerialisesAtTheRateThenAddsTheDelay) {
    // 1500 bytes at 12 kbit/s take exactly one second.
    LinkDirection link(Parsed("rate=12000,delay=100,limit=10"));
    std::vector<int64_t> out;
    for (int i = 0; i < 3; ++i) link.Offer(0, 1500, out);
    // The link has been idle since 3 s: the next packet starts when it comes.
    link.Offer(5000 * kMs, 1500, out);
    link.Offer(5000 * kMs, 150, out);
    const std::vector<int64_t> expected = {1100 * kMs, 2100 * kMs, 3100 * kMs, 6100 * kMs,
                                           6200 * kMs};
    EXPECT_EQ(out, expected);
}

TEST(LinkModelTest, QueueHoldsItsLimitAndFreesAsPacketsLeave) {
    LinkDirection link(Parsed("rate=12000,limit=3"));
    std::vector<int64_t> out;
    for (int i = 0; i < 5; ++i) link.Offer(0, 1500, out);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(link.Counters().queueDrops, 2u);
    // One second on, the first has left the queue: one more fits, a second does not.
    link.Offer(1000 * kMs, 1500, out);
    link.Offer(1000 * kMs, 1500, out);
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(out.back(), 4000 * kMs);
    EXPECT_EQ(link.Counters().queueDrops, 3u);
    EXPECT_EQ(link.Counters().offeredPackets, 7u);
    EXPECT_EQ(link.Counters().offeredBytes, 7u * 1500);
}

struct Fates {
    std::vector<bool> delivered;  // per packet offered
    int copies = 0;
    int late = 0;  // delivered later than the plain delay
    double meanLossRun = 0;
};

Fates RunLink(const std::string& spec, int count, int64_t spacing = kMs) {
    LinkDirection link(Parsed(spec));
    Fates fates;
    std::vector<int64_t> out;
    int runs = 0, lostInRuns = 0;
    bool inRun = false;
    for (int i = 0; i < count; ++i) {
        out.clear();
        link.Offer(i * spacing, 100, out);
        fates.delivered.push_back(!out.empty());
        fates.copies += static_cast<int>(out.size());
        for (int64_t t : out)
            if (t > i * spacing + 10 * kMs) ++fates.late;
        if (out.empty()) {
            ++lostInRuns;
            if (!inRun) ++runs;
        }
        inRun = out.empty();
    }
    fates.meanLossRun = runs == 0 ? 0 : static_cast<double>(lostInRuns) / runs;
    return fates;
}

// Each probability is drawn 100000 times; the bounds are five standard errors wide (wider for
// bursty loss, whose draws are not independent), so a correct model fails them about never.
TEST(LinkModelTest, FatesFollowTheirProbabilities) {
    constexpr int kCount = 100000;
    const Fates random = RunLink("delay=10,loss=0.03", kCount);
    const double lost = 1.0 - static_cast<double>(random.copies) / kCount;
    EXPECT_NEAR(lost, 0.03, 5 * std::sqrt(0.03 * 0.97 / kCount));
    EXPECT_LT(random.meanLossRun, 1.1);

    // Gilbert's model: bad spells of 1/r = 3 packets on average, 5% of packets in them.
    const Fates bursty = RunLink("delay=10,ge_p=0.017544,ge_r=0.333333,ge_h=1", kCount);
    EXPECT_NEAR(1.0 - static_cast<double>(bursty.copies) / kCount, 0.05, 0.006);
    EXPECT_NEAR(bursty.meanLossRun, 3.0, 0.3);

    // The same channel stepped by time: one step per packet gives the same bursts; packets
    // 100 steps apart find the channel forgotten, so their losses come one at a time.
    const std::string timed = "delay=10,ge_p=0.017544,ge_r=0.333333,ge_h=1,ge_step=1";
    const Fates busy = RunLink(timed, kCount);
    EXPECT_NEAR(1.0 - static_cast<double>(busy.copies) / kCount, 0.05, 0.006);
    EXPECT_NEAR(busy.meanLossRun, 3.0, 0.3);
    const Fates sparse = RunLink(timed, kCount, 100 * kMs);
    EXPECT_NEAR(1.0 - static_cast<double>(sparse.copies) / kCount, 0.05, 0.006);
    EXPECT_LT(sparse.meanLossRun, 1.1);

    const Fates shuffled = RunLink("delay=10,dup=0.02,reorder=0.05,reorder_delay=20", kCount);
    EXPECT_NEAR(shuffled.copies - kCount, 0.02 * kCount, 5 * std::sqrt(0.02 * 0.98 * kCount));
    EXPECT_NEAR(shuffled.late, 0.05 * shuffled.copies, 5 * std::sqrt(0.05 * 0.95 * kCount));
}

TEST(LinkModelTest, TheSeedDecidesTheFates) {
    const std::string spec = "loss=0.2,dup=0.1,reorder=0.1,reorder_delay=5";
    EXPECT_EQ(RunLink(spec + ",seed=5", 2000).delivered, RunLink(spec + ",seed=5", 2000).delivered);
    EXPECT_NE(RunLink(spec + ",seed=5", 2000).delivered, RunLink(spec + ",seed=6", 2000).delivered);
}

TEST(LinkModelTest, SettingsThatMakeNoSenseAreRefused) {
    for (const char* bad : {"rate", "rate=", "rate=fast", "delay=-1", "loss=1.5", "ge_p=2",
                            "limit=0", "limit=2.5", "speed=3", "loss=0.1x"}) {
        LinkConfig config;
        EXPECT_NE(linkemu::ParseLinkConfig(bad, config), "") << bad;
    }
    const LinkConfig config = Parsed("rate=64000,delay=200.5,loss=0.03,limit=32,,seed=9");
    EXPECT_EQ(config.rateBitsPerSecond, 64000);
    EXPECT_EQ(config.delayNs, 200500000);
    EXPECT_EQ(config.loss, 0.03);
    EXPECT_EQ(config.limitPackets, 32);
    EXPECT_EQ(config.seed, 9u);
}

// ---- The emulator between two namespaces.

const std::string kScript = std::string(HOST_TEST_SOURCE_DIR) + "/../bench/linkemu/linkemu.sh";

// A UDP socket of the namespace /run/netns/ns, bound to address and a port of the system's
// choice; made on a thread of its own, since joining a namespace changes only the caller's.
int SocketIn(const std::string& ns, const char* address) {
    int s = -1;
    std::thread([&] {
        const int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) return;
        close(fd);
        s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(s);
            s = -1;
        }
    }).join();
    return s;
}

class LinkemuTest : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = "lt" + std::to_string(getpid() % 1000000);
        const auto probe = testing_support::RunProcess({"ip", "netns", "add", name_ + "-p"});
        if (probe.exitCode != 0)
            GTEST_SKIP() << "network namespaces cannot be made here (" << probe.err
                         << "): run as root";
        testing_support::RunProcess({"ip", "netns", "del", name_ + "-p"});
        setenv("LINKEMU_BIN", (testing_support::BinDir() / "linkemu").c_str(), 1);
    }

    void TearDown() override {
        if (up_) testing_support::RunProcess({"bash", kScript, "down", name_});
    }

    void Up(const std::string& spec) {
        const auto result =
            testing_support::RunProcess({"bash", kScript, "up", name_, "--both", spec});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        up_ = true;
    }

    std::string name_;
    bool up_ = false;
};

// One-way times of probes sent one at a time from one socket to the other, in ms.
std::vector<double> OneWayTimes(int from, int to, int probes) {
    sockaddr_in target{};
    socklen_t length = sizeof target;
    getsockname(to, reinterpret_cast<sockaddr*>(&target), &length);
    std::vector<double> times;
    char buffer[100] = {};
    for (int i = 0; i < probes; ++i) {
        const auto sent = std::chrono::steady_clock::now();
        sendto(from, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
        pollfd wait{to, POLLIN, 0};
        if (poll(&wait, 1, 2000) != 1) continue;
        recv(to, buffer, sizeof buffer, 0);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                .count());
    }
    return times;
}

TEST_F(LinkemuTest, ForwardsBothWaysWithTheSetDelay) {
    // 128 IP bytes at 1024 kbit/s take 1 ms on the link; 40 ms of delay come on top.
    Up("rate=1024000,delay=40");
    const int client = SocketIn(name_ + "-c", "10.99.0.1");
    const int server = SocketIn(name_ + "-s", "10.99.0.2");
    ASSERT_GE(client, 0);
    ASSERT_GE(server, 0);
    for (auto [from, to] : {std::pair{client, server}, std::pair{server, client}}) {
        // A busy machine can only add to a probe's time, never take from it, so the quickest
        // probe is the one that shows what the link itself adds.
        std::vector<double> times = OneWayTimes(from, to, 9);
        ASSERT_EQ(times.size(), 9u);
        const double quickest = *std::min_element(times.begin(), times.end());
        EXPECT_GE(quickest, 41.0);
        EXPECT_LE(quickest, 41.0 * 1.05);
    }
    close(client);
    close(server);
}

}  // namespace
