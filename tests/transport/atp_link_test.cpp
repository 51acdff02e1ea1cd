// Two ATP engines, one in the client's role and one in the server's, driven by hand on the
// virtual clock over a link that loses, duplicates, reorders and replays datagrams and mixes in
// malformed and foreign ones: the byte stream arrives exact and both ends close cleanly.
#include <gtest/gtest.h>

#include <random>

#include "atp_drive.h"

namespace {

using atp_drive::Drive;
using atp_drive::Link;
using atp_drive::LocalPort;
using atp_drive::OpenConnection;

// Holds both engines side by side so that one Step moves time, the link and both ends together. A
// failed ASSERT in SetUp keeps the test body from running on an engine that did not start.
class AtpLinkTest : public atp_drive::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        ASSERT_TRUE(StartEngine(client_, 1));
        ASSERT_TRUE(StartEngine(server_, 1));
    }
    // The order matters: time moves first, then the link passes on what is waiting, then the
    // engines run, so whatever they send now waits for the next step's Pass.
    void Step(Link& link) {
        host::AdvanceClock(32);
        link.Pass();
        Drive(client_);
        Drive(server_);
    }

    AtpEngine client_;
    AtpEngine server_;
};

struct Case {
    const char* name;
    size_t size;
    Link::Faults faults;
};

TEST_F(AtpLinkTest, StreamsArriveExactThroughABadLinkAndBothEndsCloseCleanly) {
    // The fault values are positional and must follow the field order of Link::Faults. The first
    // is the loss rate: 0 in the 10 MB case, 0.05 in the other.
    const Case cases[] = {
        {"10 MB with duplicates, reordering, replays, junk and strangers",
         10u << 20,
         {0, 0.03, 0.03, 0.02, 0.02, 0.02}},
        {"1 MB with 5% loss, reordering and duplicates",
         1u << 20,
         {0.05, 0.02, 0.03, 0, 0.01, 0.01}},
    };
    // Incremented before use, so the cases run with 8 and 9. The same value seeds the payload,
    // which is therefore identical on every run.
    uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link(++seed, c.faults);
        auto a = OpenConnection(client_, link.toA.Port(), 32, 32);
        auto b = OpenConnection(server_, link.toB.Port(), 32, 32);
        // The link can learn these ports only once the connections exist, and needs them before
        // the first Step.
        link.portA = LocalPort(*a);
        link.portB = LocalPort(*b);

        std::vector<uint8_t> data(c.size);
        std::mt19937 random(seed);
        for (uint8_t& x : data) x = static_cast<uint8_t>(random());

        size_t sent = 0;
        bool clientEnded = false, serverEnded = false, serverGotEnd = false, clientGotEnd = false;
        std::vector<uint8_t> echo, back;
        size_t echoQueued = 0;
        std::vector<uint8_t> buffer(20000);
        int steps = 0;
        // The step limit turns a stalled transfer into failed expectations below instead of an
        // endless loop.
        for (; steps < 2000000 && !(clientGotEnd && a->Has(ATP_FIN_ACKED) && b->Has(ATP_FIN_ACKED));
             ++steps) {
            Step(link);
            // Client: send what fits, then end the stream.
            if (sent < data.size()) {
                // May take less than offered; only a positive result advances sent, and the rest
                // is offered again on the next step.
                const int n =
                    a->QueueData(data.data() + sent, static_cast<int>(data.size() - sent), 0);
                if (n > 0) sent += static_cast<size_t>(n);
            } else if (!clientEnded) {
                AtpEndSending(*a, 0);
                clientEnded = true;
            }
            // Server: echo everything back, then end its stream after the client's.
            for (int n;
                 !serverGotEnd &&
                 (n = b->TakeData(buffer.data(), static_cast<int>(buffer.size()), 0, 0)) >= 0;) {
                // Zero marks the end of the stream and a negative result just ends this round of
                // reading. At zero the insert below adds nothing.
                if (n == 0) serverGotEnd = true;
                echo.insert(echo.end(), buffer.begin(), buffer.begin() + n);
            }
            if (echoQueued < echo.size()) {
                // The pointer is taken afresh each step because the insert above can move echo's
                // storage.
                const int n = b->QueueData(echo.data() + echoQueued,
                                           static_cast<int>(echo.size() - echoQueued), 0);
                if (n > 0) echoQueued += static_cast<size_t>(n);
            } else if (serverGotEnd && !serverEnded) {
                // An empty backlog alone is not enough: the server may have caught up while the
                // client is still sending, so the client's end must have been read too.
                AtpEndSending(*b, 0);
                serverEnded = true;
            }
            for (int n;
                 !clientGotEnd &&
                 (n = a->TakeData(buffer.data(), static_cast<int>(buffer.size()), 0, 0)) >= 0;) {
                if (n == 0) clientGotEnd = true;
                back.insert(back.end(), buffer.begin(), buffer.begin() + n);
            }
            // Checked on every step so that a dead connection fails at once rather than using up
            // the step limit.
            ASSERT_FALSE(a->Has(ATP_DEAD));
            ASSERT_FALSE(b->Has(ATP_DEAD));
        }
        EXPECT_TRUE(clientGotEnd);
        EXPECT_EQ(back.size(), data.size());
        EXPECT_TRUE(back == data);
        if (c.faults.junk > 0 || c.faults.foreign > 0) {
            EXPECT_GT(link.injected, 0u);
        }

        // Both close in the background; both exchanges are done, so both finish cleanly.
        AtpCloseConnection(client_, a, 0, 0);
        AtpCloseConnection(server_, b, 0, 0);
        for (int i = 0; i < 2000 && !(a->Has(ATP_FINISHED) && b->Has(ATP_FINISHED)); ++i)
            Step(link);
        for (const auto& end : {a, b}) {
            constexpr uint32_t kClean =
                ATP_FINISHED | ATP_FIN_ACKED | ATP_PEER_FIN_READ | ATP_PEER_FIN_ACKED;
            // Masking and comparing with the whole mask requires all four flags, not just one of
            // them.
            EXPECT_EQ(end->Flags() & kClean, kClean);
            EXPECT_FALSE(end->Has(ATP_LINGER_EXPIRED | ATP_DEAD));
        }
    }
}

}  // namespace
