// The ATP engine driven by hand on the virtual clock: its timing rules to the millisecond, the
// set-up of both builds, closing and destruction, the pools and the wheel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "AtpWire.h"
#include "atp_drive.h"
#include "host/base.h"
#include "host/sync.h"
#include "support/device_fixture.h"

namespace {

using atp_drive::Bytes;
using atp_drive::Drive;
using atp_drive::LocalPort;
using atp_drive::OpenConnection;
using atp_drive::RawPeer;

// A multiple of the 32 ms tick, so that wheel times and clock agree.
constexpr uint64_t kStart = 1u << 20;

class AtpEngineTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ws::WSADATA data{};
        ws::WSAStartup(MAKEWORD(1, 1), &data);
    }
    void TearDown() override {
        engine_.Stop();
        host::UseRealClock();
        ws::WSACleanup();
        DeviceTest::TearDown();
    }
    // An engine without threads on a virtual clock starting at `start`; with autoAdvance the
    // sleeps of closing and destruction move the clock (nothing else sleeps here).
    void StartEngine(int connections = 1, uint64_t start = kStart, bool autoAdvance = true,
                     const AtpBuildRules& rules = ATP_RULES_WINDOWS_CE) {
        host::UseVirtualClock(start, 0, autoAdvance);
        ASSERT_TRUE(engine_.Start(connections, rules, false));
        engine_.AdvanceWheel();
    }
    uint32_t Now() const { return AtpNow(); }
    void Step(uint32_t ms = 32) {
        host::AdvanceClock(ms);
        Drive(engine_);
    }

    AtpEngine engine_;
};

struct Seen {
    uint32_t time;
    AtpHeader header;
    size_t payload;
};

// What the peer received, decoded.
std::vector<Seen> Decode(RawPeer& peer, uint32_t now) {
    std::vector<Seen> seen;
    for (auto& [bytes, port] : peer.Drain()) {
        (void)port;
        AtpHeader h;
        const size_t n = AtpDecodeHeader(bytes.data(), bytes.size(), h);
        EXPECT_NE(n, 0u);
        seen.push_back({now, h, bytes.size() - n});
    }
    return seen;
}

Bytes Segment(uint8_t seq, const std::string& payload, uint8_t option = 0) {
    AtpHeader h;
    h.hasSeq = true;
    h.seq = seq;
    h.option = option;
    uint8_t header[ATP_HEADER_MAX];
    const size_t n = AtpEncodeHeader(h, header);
    Bytes b(header, header + n);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes AckOf(uint8_t ack, uint8_t delay, uint32_t bitmap) {
    AtpHeader h;
    h.hasAck = true;
    h.ack = ack;
    h.delay = delay;
    h.bitmap = bitmap;
    uint8_t header[ATP_HEADER_MAX];
    return Bytes(header, header + AtpEncodeHeader(h, header));
}

TEST_F(AtpEngineTest, SetUpEstimatesFollowTheHandshake) {
    StartEngine();
    RawPeer peer;
    auto c = OpenConnection(engine_, peer.Port(), 300, 200);
    EXPECT_EQ(c->rtt, 300u);
    EXPECT_EQ(c->pacing, 300);
    EXPECT_EQ(c->shortPacing, 225);
    EXPECT_EQ(c->ownAllowance, 66);
    EXPECT_EQ(c->rtoBase, 8400u);
    EXPECT_EQ(c->peerAllowance, 1218);
    EXPECT_EQ(c->Flags(), ATP_OPEN | ATP_OWN_SOCKET | ATP_SEND_ALLOWANCE | ATP_IDLE | ATP_TX_QUIET |
                              ATP_RX_QUIET);
    // Short handshakes are held to the timer's step; long ones to the pacing limit.
    auto fast = OpenConnection(engine_, peer.Port(), 1, 1);
    EXPECT_EQ(fast->rtt, 32u);
    EXPECT_EQ(fast->shortPacing, 32);
    EXPECT_EQ(fast->rtoBase, 896u);
    EXPECT_EQ(fast->peerAllowance, 168);
    auto slow = OpenConnection(engine_, peer.Port(), 5000, 100);
    EXPECT_EQ(slow->pacing, 2902);
    EXPECT_EQ(slow->ownAllowance, 0xFF);
    EXPECT_EQ(slow->rtoBase, 81280u);  // 28 x 5000, held to 4 x the longest allowance
    // The longest span a set-up can report: nothing wraps round to a short time.
    auto longest = OpenConnection(engine_, peer.Port(), 0x3FFFFFFF, 0x3FFFFFFF);
    EXPECT_EQ(longest->rtt, 0x3FFFFFFFu);
    EXPECT_EQ(longest->rtoBase, 81280u);
    EXPECT_EQ(longest->ownAllowance, 0xFF);
    EXPECT_EQ(longest->peerAllowance, 20320);
}

// Retransmission of an unanswered segment: after the base, then 1.5, 2, ... 6.5 times it, then
// 7 times it from the 12th on, and the connection dies on the pass after the 65th. The same
// when the 31-bit tick wraps in the middle.
TEST_F(AtpEngineTest, RetransmissionTimeOutsGrowAndTheConnectionDiesAfter65) {
    for (uint64_t start : {uint64_t{kStart}, (uint64_t{1} << 31) - 32 * 3000}) {
        SCOPED_TRACE(start);
        StartEngine(1, start);
        RawPeer peer;
        auto c = OpenConnection(engine_, peer.Port(), 1, 1);
        const uint32_t base = c->rtoBase;
        ASSERT_EQ(base, 896u);
        ASSERT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>("x"), 1, 0), 1);
        std::vector<Seen> sent;
        uint32_t deadAt = 0;
        for (int i = 0; i < 20000 && deadAt == 0; ++i) {
            Step();
            for (const Seen& s : Decode(peer, Now())) sent.push_back(s);
            if (c->Has(ATP_DEAD)) deadAt = Now();
        }
        ASSERT_EQ(sent.size(), 66u);
        // The first sending announces our delay allowance; the others are the bare segment.
        EXPECT_EQ(sent[0].header.option, c->ownAllowance);
        for (const Seen& s : sent) {
            EXPECT_TRUE(s.header.hasSeq);
            EXPECT_EQ(s.header.seq, 0);
            EXPECT_EQ(s.payload, 1u);
        }
        EXPECT_EQ(sent[1].header.option, 0);
        for (size_t r = 1; r < sent.size(); ++r) {
            const uint32_t count = static_cast<uint32_t>(r - 1);
            const uint32_t expected = count == 0    ? base
                                      : count <= 11 ? (count + 2) * base / 2
                                                    : 7 * base;
            EXPECT_EQ(AtpElapsed(sent[r].time, sent[r - 1].time), expected)
                << "retransmission " << r;
        }
        EXPECT_EQ(AtpElapsed(deadAt, sent.back().time), 32u);
        EXPECT_EQ(c->WriteableWait(0), 1);
        EXPECT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>("y"), 1, 0), -1);
        EXPECT_EQ(ws::WSAGetLastError(), WSAESHUTDOWN);
        engine_.Stop();
    }
}

// Acknowledgements wait for the deadline the peer's allowance sets, measured from the oldest
// segment they cover, and go at once after 8 segments, a duplicate or an end of stream.
TEST_F(AtpEngineTest, AcknowledgementsAreHeldWithinThePeersAllowance) {
    StartEngine();
    RawPeer peer;
    auto c = OpenConnection(engine_, peer.Port(), 1, 1);
    ASSERT_EQ(c->peerAllowance, 168);
    const uint16_t port = LocalPort(*c);

    auto next = [&](int maxSteps) -> Seen {
        for (int i = 0; i < maxSteps; ++i) {
            Step();
            auto seen = Decode(peer, Now());
            if (!seen.empty()) {
                EXPECT_EQ(seen.size(), 1u);
                return seen[0];
            }
        }
        return Seen{0, AtpHeader{}, 0};
    };

    // One segment: answered on the tick that reaches its deadline, 160 ms on.
    Step();
    peer.SendTo(port, Segment(0, "abc"));
    const uint32_t arrival = Now() + 32;
    Seen ack = next(100);
    EXPECT_EQ(ack.time - arrival, 160u);
    EXPECT_TRUE(ack.header.hasAck);
    EXPECT_FALSE(ack.header.hasSeq);
    EXPECT_EQ(ack.header.ack, 1);
    EXPECT_EQ(ack.header.delay, AtpTimeCode(160));
    EXPECT_EQ(ack.header.bitmap, 0u);

    // Eight in a row: answered in the step they arrive.
    for (uint8_t seq = 1; seq <= 8; ++seq) peer.SendTo(port, Segment(seq, "d"));
    ack = next(1);
    EXPECT_EQ(ack.header.ack, 9);
    EXPECT_EQ(ack.header.delay, AtpTimeCode(0));

    // The peer's option announces a longer allowance, 320 ms.
    peer.SendTo(port, Segment(9, "e", AtpTimeCode(320)));
    const uint32_t announced = Now() + 32;
    ack = next(100);
    EXPECT_EQ(c->peerAllowance, 320);
    EXPECT_EQ(ack.time - announced, 320u);
    EXPECT_EQ(ack.header.ack, 10);

    // A segment ahead of a hole is reported in the bitmap, again each allowance while the hole
    // stays open.
    peer.SendTo(port, Segment(11, "g"));
    ack = next(100);
    EXPECT_EQ(ack.header.ack, 10);
    EXPECT_EQ(ack.header.bitmap, 0x2u);
    const uint32_t first = ack.time;
    ack = next(100);
    EXPECT_EQ(ack.header.bitmap, 0x2u);
    EXPECT_EQ(ack.time - first, 320u);

    // A duplicate is answered at once.
    peer.SendTo(port, Segment(10, "f"));
    ack = next(100);
    EXPECT_EQ(ack.header.ack, 12);
    peer.SendTo(port, Segment(5, "old"));
    ack = next(1);
    EXPECT_EQ(ack.header.ack, 12);

    // The reader has everything in order.
    char buffer[64] = {};
    EXPECT_EQ(c->TakeData(reinterpret_cast<uint8_t*>(buffer), sizeof buffer, 0, 0), 14);
    EXPECT_EQ(std::string(buffer, 14), "abcddddddddefg");

    // Nothing more to say: an idle connection sends nothing at all, for as long as it stays
    // idle (there is no keep-alive).
    for (int i = 0; i < 2000; ++i) Step();
    EXPECT_TRUE(Decode(peer, Now()).empty());
}

// Segments 1 and 2 arrived, 0 did not (a = 0). Bit 0 would claim segment 0 itself: a peer
// that sets it is not believed, or segment 0 would never be sent again.
TEST_F(AtpEngineTest, AHoleInTheBitmapIsSentAgainBeforeAnythingNew) {
    for (uint32_t bitmap : {0x6u, 0x7u}) {
        SCOPED_TRACE(bitmap);
        StartEngine();
        RawPeer peer;
        auto c = OpenConnection(engine_, peer.Port(), 1, 1);
        const uint16_t port = LocalPort(*c);
        std::string data(1464 * 4, 'q');
        ASSERT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>(data.data()), 1464 * 3, 0),
                  1464 * 3);
        std::vector<Seen> sent;
        for (int i = 0; i < 3; ++i) {
            Step();
            for (const Seen& s : Decode(peer, Now())) sent.push_back(s);
        }
        ASSERT_EQ(sent.size(), 3u);
        ASSERT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>(data.data()), 1464, 0), 1464);
        peer.SendTo(port, AckOf(0, 1, bitmap));
        Step();
        auto seen = Decode(peer, Now());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].header.seq, 0);
        Step();
        seen = Decode(peer, Now());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].header.seq, 3);
        // An acknowledgement of a segment not yet sent is ignored entirely.
        peer.SendTo(port, AckOf(9, 1, 0));
        Step();
        EXPECT_EQ(c->sendCount, 4);
        peer.SendTo(port, AckOf(4, 1, 0));
        Step();
        EXPECT_EQ(c->sendCount, 0);
        engine_.Stop();
    }
}

// After a resend the answer cannot be timed; its delay byte is a time code.
TEST_F(AtpEngineTest, AResentSegmentsSampleIsTheDecodedDelay) {
    StartEngine();
    RawPeer peer;
    auto c = OpenConnection(engine_, peer.Port(), 3000, 3000);
    const uint16_t port = LocalPort(*c);
    ASSERT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>("z"), 1, 0), 1);
    ASSERT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>("w"), 1, 0), 1);
    size_t sent = 0;
    for (int i = 0; i < 200 && sent < 2; ++i) {
        Step();
        sent += Decode(peer, Now()).size();
    }
    ASSERT_EQ(sent, 2u);
    peer.SendTo(port, AckOf(0, 1, 0x2));  // segment 1 arrived, 0 did not
    std::vector<Seen> again;
    for (int i = 0; i < 200 && again.empty(); ++i) {
        Step();
        again = Decode(peer, Now());
    }
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].header.seq, 0);
    Step();
    const uint32_t o = c->rtt;
    ASSERT_GT(o, AtpTimeDecode(5));
    peer.SendTo(port, AckOf(2, 5, 0));
    Step();
    EXPECT_EQ(c->rtt, (o + AtpTimeDecode(5)) / 2);
}

// The pacing interval after acknowledgements of given segments, from a set-up of 300 ms
// round trips (pacing 300, own allowance code 66) on a punctual sender (u = 32).
TEST_F(AtpEngineTest, PacingFollowsWhatTheAcknowledgementsShow) {
    struct Ack {
        uint8_t ack;
        uint8_t delay;
        uint32_t bitmap;
        uint16_t pacing;  // after it
    };
    const struct {
        const char* name;
        uint32_t rtt;
        int queued;     // segments of 1464 bytes
        int datagrams;  // sent (resent ones included) before the first acknowledgement
        std::vector<Ack> acks;
    } rows[] = {
        {"one segment answered: unchanged", 300, 1, 1, {{1, 1, 0, 300}}},
        // N = 8 - 1 = 7, F = 7 + (8 - 1) / 2 = 10: (300 x 10 / 4 + 300) / 2. Then N = 6
        // against 7: F = 6 + 3 = 9, (525 x 9 / 4 + 525) / 2.
        {"many in flight, one at a time answered: longer",
         300,
         8,
         8,
         {{1, 1, 0, 525}, {2, 1, 0, 853}}},
        {"growth held to 2902", 2800, 8, 8, {{1, 1, 0, 2902}}},
        // K consecutive resends: 300 x (min(K, 3) + 4) / 4.
        {"answered after one resend", 300, 1, 2, {{1, 1, 0, 375}}},
        {"answered after four resends", 300, 1, 5, {{1, 1, 0, 525}}},
        // Eight samples at once: (maxCode x 300 / 66 + 300) / 2, maxCode the larger of the
        // delay code and the code of 7u (7).
        {"eight answered at once, short delay", 300, 8, 8, {{8, 3, 0, 165}}},
        {"eight answered at once, delay code 40", 300, 8, 8, {{8, 40, 0, 240}}},
        // A hole and six selective acknowledgements while two segments wait: N = 8 - 1 - 6,
        // J = 7: (1 x 300 / 4 + 4 x 300) / 5.
        {"a hole, six held, data waiting", 300, 10, 8, {{0, 1, 0x7E, 255}}},
        {"a hole, six held, nothing waiting: unchanged", 300, 8, 8, {{0, 1, 0x7E, 300}}},
    };
    const std::string data(1464 * 10, 'p');
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StartEngine();
        RawPeer peer;
        auto c = OpenConnection(engine_, peer.Port(), row.rtt, row.rtt);
        ASSERT_EQ(engine_.AverageStep(), 32u);
        ASSERT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>(data.data()), 1464 * row.queued, 0),
                  1464 * row.queued);
        int seen = 0;
        for (int i = 0; i < 4000 && seen < row.datagrams; ++i) {
            Step();
            seen += static_cast<int>(Decode(peer, Now()).size());
        }
        ASSERT_EQ(seen, row.datagrams);
        for (const Ack& a : row.acks) {
            peer.SendTo(LocalPort(*c), AckOf(a.ack, a.delay, a.bitmap));
            Step();
            EXPECT_EQ(c->pacing, a.pacing) << "after the acknowledgement of " << int{a.ack};
            EXPECT_EQ(c->shortPacing, std::max(3 * a.pacing / 4, 32));
        }
        engine_.Stop();
    }
}

// Data queued while a pass that had nothing to send runs finds the connection not idle and
// leaves the scheduling to the pass, which must not then go idle over it.
TEST_F(AtpEngineTest, DataQueuedDuringAnIdlePassIsStillSent) {
    StartEngine();
    RawPeer peer;
    auto c = OpenConnection(engine_, peer.Port(), 1, 1);
    engine_.wheel.ScheduleNow(*c);
    ASSERT_FALSE(c->Has(ATP_IDLE));
    // The connection's lock, held here, stops the pass before it looks for data. The timer
    // lock, taken on another thread (in the engine's order, before the connection's) once the
    // pass has cleared the connection's times under it, stops the pass again once it has found
    // nothing to send, before it decides on the next pass; the data is queued there.
    std::unique_lock<AtpLock> connection(c->lock);
    std::thread pass([&] { engine_.RunTransmitPass(); });
    std::atomic<bool> holding{false};
    std::thread queue([&] {
        std::unique_lock<AtpLock> timer(engine_.wheel.lock);
        while (c->dueTime != ATP_NO_TIME) {
            timer.unlock();
            std::this_thread::yield();
            timer.lock();
        }
        holding = true;
        while (c->Has(ATP_SCHEDULED)) std::this_thread::yield();
        EXPECT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>("late"), 4, 0), 4);
    });
    while (!holding) std::this_thread::yield();
    connection.unlock();
    queue.join();
    pass.join();
    std::vector<Seen> sent;
    for (int i = 0; i < 20 && sent.empty(); ++i) {
        Step();
        sent = Decode(peer, Now());
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].header.hasSeq);
    EXPECT_EQ(sent[0].payload, 4u);
}

TEST_F(AtpEngineTest, EndOfStreamIsReadOnceThenRefused) {
    StartEngine();
    RawPeer peer;
    auto c = OpenConnection(engine_, peer.Port(), 1, 1);
    const uint16_t port = LocalPort(*c);
    peer.SendTo(port, Segment(0, "tail"));
    peer.SendTo(port, Segment(1, ""));
    Step();
    // The end of stream makes the acknowledgement due at once.
    auto seen = Decode(peer, Now());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header.ack, 2);
    EXPECT_TRUE(c->Has(ATP_PEER_FIN));
    char buffer[16];
    EXPECT_EQ(c->TakeData(reinterpret_cast<uint8_t*>(buffer), sizeof buffer, 0, MSG_PEEK), 4);
    EXPECT_EQ(c->TakeData(reinterpret_cast<uint8_t*>(buffer), 2, 0, 0), 2);
    EXPECT_EQ(c->TakeData(reinterpret_cast<uint8_t*>(buffer), sizeof buffer, 0, 0), 2);
    EXPECT_EQ(std::string(buffer, 2), "il");
    EXPECT_EQ(c->TakeData(reinterpret_cast<uint8_t*>(buffer), sizeof buffer, 0, 0), 0);
    EXPECT_EQ(c->TakeData(reinterpret_cast<uint8_t*>(buffer), sizeof buffer, 0, 0), -1);
    EXPECT_EQ(ws::WSAGetLastError(), WSAESHUTDOWN);
    EXPECT_EQ(c->ReadableWait(0), 1);
    // Segments behind the end of stream are duplicates.
    peer.SendTo(port, Segment(2, "late"));
    Step();
    EXPECT_EQ(c->heldCount, 0);
}

TEST_F(AtpEngineTest, SendsSplitIntoSegmentsAndAFullRingRefusesMore) {
    StartEngine();
    RawPeer peer;
    auto c = OpenConnection(engine_, peer.Port(), 1, 1);
    std::string data(4000, 'a');
    ASSERT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>(data.data()), 4000, 0), 4000);
    EXPECT_EQ(c->sendCount, 3);
    EXPECT_EQ(c->send[0].buffer->length, 1464);
    EXPECT_EQ(c->send[1].buffer->length, 1464);
    EXPECT_EQ(c->send[2].buffer->length, 1072);
    std::string big(1464 * 40, 'b');
    EXPECT_EQ(
        c->QueueData(reinterpret_cast<const uint8_t*>(big.data()), static_cast<int>(big.size()), 0),
        1464 * 29);
    EXPECT_EQ(c->sendCount, 32);
    EXPECT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>(big.data()), 10, 0), -1);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEWOULDBLOCK);
    // An empty send is no end of stream.
    EXPECT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>(big.data()), 0, 0), 0);
    EXPECT_FALSE(c->Has(ATP_FIN_QUEUED));
    // The end of stream waits for room, then goes with the next acknowledgement.
    AtpEndSending(*c, 0);
    EXPECT_TRUE(c->Has(ATP_FIN_REQUESTED));
    EXPECT_FALSE(c->Has(ATP_DEAD));
    AtpEndSending(*c, 0);
    EXPECT_EQ(c->QueueData(reinterpret_cast<const uint8_t*>(big.data()), 10, 0), -1);
    EXPECT_EQ(ws::WSAGetLastError(), WSAESHUTDOWN);
    Step();
    Step();
    peer.SendTo(LocalPort(*c), AckOf(2, 1, 0));
    Step();
    EXPECT_TRUE(c->Has(ATP_FIN_QUEUED));
    EXPECT_FALSE(c->Has(ATP_FIN_REQUESTED));
    // Queued once only, however many try (the caller and an acknowledgement may race).
    const uint8_t queued = c->sendCount;
    EXPECT_EQ(c->QueueEndOfStream(0), 1);
    EXPECT_EQ(c->sendCount, queued);
}

// Set-up against a server that never answers: 3 attempts of 4 s on Windows CE, 7 growing from
// 4 s to 16 s on Windows; every request on the wire at its time. A caller's largest datagram
// above 1472 (the size of a receive buffer) is proposed as 1472.
TEST_F(AtpEngineTest, SetUpRetriesOfBothBuilds) {
    const struct {
        const AtpBuildRules* rules;
        uint32_t largest;
        std::vector<uint32_t> requestsAt;
        uint32_t total;
    } builds[] = {
        {&ATP_RULES_WINDOWS_CE, 1472, {0, 4000, 8000}, 12000},
        {&ATP_RULES_WINDOWS, 2000, {0, 4000, 10000, 18000, 28000, 40000, 54000}, 70000},
    };
    for (const auto& build : builds) {
        StartEngine(1, kStart, /*autoAdvance=*/true, *build.rules);
        RawPeer silent;
        auto c = AtpMakeConnection(engine_);
        const uint32_t start = Now();
        EXPECT_FALSE(
            AtpConnect(engine_, c, ws::htonl(INADDR_LOOPBACK), silent.Port(), build.largest));
        EXPECT_EQ(ws::WSAGetLastError(), WSAETIMEDOUT);
        EXPECT_EQ(AtpElapsed(Now(), start), build.total);
        const auto requests = silent.Drain();
        ASSERT_EQ(requests.size(), build.requestsAt.size());
        for (size_t k = 0; k < requests.size(); ++k) {
            AtpSetupPacket p;
            ASSERT_TRUE(AtpDecodeSetup(requests[k].first.data(), requests[k].first.size(), p));
            EXPECT_EQ(p.type, ATP_SETUP_REQUEST);
            EXPECT_EQ(p.attempt, k + 1);
            EXPECT_EQ(p.largestDatagram, 1472);
            EXPECT_EQ(p.optionWord, 1);
            EXPECT_EQ(AtpElapsed(p.senderTick, start), build.requestsAt[k]);
        }
        EXPECT_FALSE(c->Has(ATP_OPEN));
        engine_.Stop();
    }
}

// The server's reply and accept are checked: a size outside 64 to our proposal and an answer
// for another attempt are passed over, an accept naming port 0 ends the attempt.
TEST_F(AtpEngineTest, SetUpRefusesBadSizesAndPortZero) {
    ASSERT_TRUE(engine_.Start(1, ATP_RULES_WINDOWS_CE, false));
    RawPeer server;
    RawPeer data;
    auto c = AtpMakeConnection(engine_);
    std::atomic<bool> ok{false};
    std::thread client(
        [&] { ok = AtpConnect(engine_, c, ws::htonl(INADDR_LOOPBACK), server.Port(), 1200); });

    auto receive = [&](uint8_t type) {
        for (int i = 0; i < 5000; ++i) {
            auto got = server.Drain();
            if (!got.empty()) {
                AtpSetupPacket p;
                EXPECT_TRUE(AtpDecodeSetup(got[0].first.data(), got[0].first.size(), p));
                EXPECT_EQ(p.type, type);
                return std::make_pair(p, got[0].second);
            }
            Sleep(1);
        }
        ADD_FAILURE() << "no set-up packet";
        return std::make_pair(AtpSetupPacket{}, uint16_t{0});
    };
    auto answer = [&](uint16_t to, uint8_t type, uint8_t attempt, uint16_t size, uint16_t port,
                      uint32_t acceptTick = 1300) {
        AtpSetupPacket p;
        p.type = type;
        p.attempt = attempt;
        p.largestDatagram = size;
        p.senderTick = 1000;
        p.serverTick = type == ATP_SETUP_REPLY ? 1000 : acceptTick;
        p.dataPort = port;
        p.optionWord = 1;
        p.reserved = 0xBEEF;
        Bytes b(ATP_SETUP_SIZE);
        AtpEncodeSetup(p, b.data());
        server.SendTo(to, b);
    };

    auto [request, from] = receive(ATP_SETUP_REQUEST);
    EXPECT_EQ(request.largestDatagram, 1200);
    answer(from, ATP_SETUP_REPLY, 1, 40, 0);
    answer(from, ATP_SETUP_REPLY, 1, 1300, 0);
    answer(from, ATP_SETUP_REPLY, 2, 1000, 0);
    answer(from, ATP_SETUP_REPLY, 1, 1000, 0);
    auto confirm = receive(ATP_SETUP_CONFIRM).first;
    EXPECT_EQ(confirm.attempt, 1);
    EXPECT_EQ(confirm.largestDatagram, 1000);
    EXPECT_EQ(confirm.serverTick, 1000u);
    EXPECT_EQ(confirm.reserved, 0xBEEF);
    answer(from, ATP_SETUP_ACCEPT, 1, 1000, 0);
    request = receive(ATP_SETUP_REQUEST).first;
    EXPECT_EQ(request.attempt, 2);
    answer(from, ATP_SETUP_REPLY, 2, 1000, 0);
    receive(ATP_SETUP_CONFIRM);
    // The server's tick in this accept lies behind its reply's: its interval counts as none,
    // and the estimates come from our own round trip alone.
    answer(from, ATP_SETUP_ACCEPT, 2, 1000, data.Port(), 700);
    client.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(c->peerPort, data.Port());
    EXPECT_EQ(c->largestDatagram, 1000u);
    EXPECT_TRUE(c->Has(ATP_OPEN | ATP_OWN_SOCKET));
    EXPECT_EQ(engine_.MasterSetSize(), 1u);
    EXPECT_LT(c->rtt, 4000u);
    EXPECT_EQ(c->rtoBase, std::max(28 * c->rtt, 128u));
}

// Datagrams from anyone but the server's data port are dropped, and a datagram that cannot be
// received whole costs only itself.
TEST_F(AtpEngineTest, ForeignAndOversizedDatagramsLeaveTheConnectionAlone) {
    StartEngine();
    RawPeer peer;
    RawPeer stranger;
    auto c = OpenConnection(engine_, peer.Port(), 1, 1);
    const uint16_t port = LocalPort(*c);
    stranger.SendTo(port, Segment(0, "evil"));
    peer.SendTo(port, Bytes(1600, 0x01));
    peer.SendTo(port, Segment(0, "good"));
    Step();
    EXPECT_FALSE(c->Has(ATP_DEAD));
    char buffer[16];
    EXPECT_EQ(c->TakeData(reinterpret_cast<uint8_t*>(buffer), sizeof buffer, 0, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "good");
    EXPECT_EQ(engine_.MasterSetSize(), 1u);
}

// Dead connections closed in the background are destroyed, with their sockets and buffers,
// and their places can be taken again.
TEST_F(AtpEngineTest, ClosedDeadConnectionsAreReclaimedWithTheirBuffers) {
    StartEngine(16, kStart, /*autoAdvance=*/true);
    const uint32_t receiveBuffers = engine_.receivePool->Capacity();
    const uint32_t sendBuffers = engine_.sendPool->Capacity();
    EXPECT_EQ(receiveBuffers, 1024u);
    RawPeer peer;
    std::vector<std::shared_ptr<AtpConnection>> connections;
    std::vector<ws::SOCKET> sockets;
    int destroyed = 0;
    engine_.onDestroyed = [&](AtpConnection&) { ++destroyed; };
    for (int i = 0; i < 16; ++i) {
        connections.push_back(OpenConnection(engine_, peer.Port(), 1, 1));
        sockets.push_back(connections.back()->socket.load());
        ASSERT_EQ(connections.back()->QueueData(reinterpret_cast<const uint8_t*>("abc"), 3, 0), 3);
        peer.SendTo(LocalPort(*connections.back()), Segment(1, "out of order"));
    }
    EXPECT_FALSE(engine_.CanRegister());
    auto extra = AtpMakeConnection(engine_);
    EXPECT_FALSE(AtpConnect(engine_, extra, ws::htonl(INADDR_LOOPBACK), peer.Port(), 1472));
    EXPECT_EQ(ws::WSAGetLastError(), WSAENOBUFS);
    EXPECT_TRUE(peer.Drain().empty());
    Drive(engine_);
    for (auto& c : connections) {
        EXPECT_EQ(c->heldCount, 1);
        c->Fail();
    }
    // Each dead connection leaves the wheel at its next pass, within one turn of the wheel.
    for (int i = 0; i < 260; ++i) Step();
    for (auto& c : connections) {
        EXPECT_EQ(c->timerList, ATP_IN_NO_LIST);
        AtpCloseConnection(engine_, c, 0, 0);
        AtpCloseConnection(engine_, c, 0, 0);  // a second close does nothing
        EXPECT_TRUE(c->Has(ATP_FINISHED));
    }
    EXPECT_EQ(engine_.MasterSetSize(), 0u);
    EXPECT_TRUE(engine_.CanRegister());
    // Aborted: destroyed after 5 s, at the reaper's round after the one that finds them due.
    engine_.ReapOnce(0);
    EXPECT_EQ(destroyed, 0);
    host::AdvanceClock(5000);
    engine_.ReapOnce(0);
    EXPECT_EQ(destroyed, 0);
    engine_.ReapOnce(0);
    EXPECT_EQ(destroyed, 16);
    EXPECT_EQ(engine_.table.Count(), 0u);
    EXPECT_EQ(engine_.receivePool->FreeCount(), receiveBuffers);
    EXPECT_EQ(engine_.sendPool->FreeCount(), sendBuffers);
    for (auto& c : connections) EXPECT_EQ(c->socket.load(), INVALID_SOCKET);
    // Their sockets are closed, each once.
    for (ws::SOCKET s : sockets) EXPECT_EQ(ws::closesocket(s), SOCKET_ERROR);
}

// The reaper's queues hold 16 each. Ends that come faster than the reaper works still get every
// connection destroyed: places freed anywhere in the delayed queue are taken again, and what
// finds both queues full is destroyed at the reaper's next round.
TEST_F(AtpEngineTest, EveryEndedConnectionIsDestroyedHoweverFullTheReapersQueues) {
    StartEngine(16);
    RawPeer peer;
    int destroyed = 0;
    engine_.onDestroyed = [&](AtpConnection&) { ++destroyed; };
    std::vector<std::shared_ptr<AtpConnection>> connections;
    auto end = [&](int count, bool abort) {
        for (int i = 0; i < count; ++i) {
            connections.push_back(OpenConnection(engine_, peer.Port(), 1, 1));
            // Aborted: destroyed after 5 s; else after two intervals of 50 ms.
            engine_.EndOfConnection(*connections.back(), abort, 50);
        }
    };
    // One long wait at the head of the delayed queue, 15 short ones behind it.
    end(1, true);
    end(15, false);
    host::AdvanceClock(200);
    engine_.ReapOnce(0);
    engine_.ReapOnce(0);
    EXPECT_EQ(destroyed, 15);
    // 32 more at once: 15 free places, then the immediate queue's 16, then one over.
    end(32, false);
    host::AdvanceClock(6000);
    for (int i = 0; i < 3; ++i) engine_.ReapOnce(0);
    EXPECT_EQ(destroyed, 48);
    for (const auto& c : connections) EXPECT_EQ(c->socket.load(), INVALID_SOCKET);
    EXPECT_EQ(engine_.table.Count(), 0u);
}

TEST_F(AtpEngineTest, ABackgroundCloseWithoutAnswerEndsAtItsDeadline) {
    StartEngine();
    RawPeer peer;
    auto c = OpenConnection(engine_, peer.Port(), 1, 1);
    int destroyed = 0;
    engine_.onDestroyed = [&](AtpConnection&) { ++destroyed; };
    const uint32_t start = Now();
    AtpCloseConnection(engine_, c, 0, 0);
    EXPECT_TRUE(c->Has(ATP_LINGER | ATP_FIN_QUEUED));
    uint32_t expiredAt = 0;
    for (int i = 0; i < 200 && expiredAt == 0; ++i) {
        Step();
        if (c->Has(ATP_LINGER_EXPIRED)) expiredAt = Now();
    }
    // The deadline is the retransmission base at least; the pass that reaches it ends it.
    EXPECT_EQ(AtpElapsed(expiredAt, start), c->rtoBase);
    EXPECT_FALSE(c->Has(ATP_LINGER));
    EXPECT_TRUE(c->Has(ATP_TIMER_STOPPED));
    auto sent = Decode(peer, Now());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].payload, 0u);  // the end of stream
    EXPECT_EQ(engine_.MasterSetSize(), 0u);
    host::AdvanceClock(5000);
    engine_.ReapOnce(0);
    engine_.ReapOnce(0);
    EXPECT_EQ(destroyed, 1);
}

// Nobody reads after a background close. Once our end of stream is acknowledged, the close
// ends on the peer's end of stream, read or not, and at its deadline when the peer never ends
// its stream; either way the connection's place is free again.
TEST_F(AtpEngineTest, ABackgroundCloseEndsWithoutTheReader) {
    StartEngine();
    RawPeer peer;
    for (bool peerEnds : {true, false}) {
        SCOPED_TRACE(peerEnds ? "the peer ended its stream, unread" : "the peer never ends");
        auto c = OpenConnection(engine_, peer.Port(), 1, 1);
        const uint16_t port = LocalPort(*c);
        if (peerEnds) {
            peer.SendTo(port, Segment(0, "answer"));
            peer.SendTo(port, Segment(1, ""));
            Step();
            EXPECT_TRUE(c->Has(ATP_PEER_FIN_ACKED));
            peer.Drain();
        }
        const uint32_t start = Now();
        AtpCloseConnection(engine_, c, 0, 0);
        ASSERT_TRUE(c->Has(ATP_LINGER));
        Step();
        const auto sent = Decode(peer, Now());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].payload, 0u);  // our end of stream, seq 0
        peer.SendTo(port, AckOf(1, 1, 0));
        Step();
        EXPECT_TRUE(c->Has(ATP_FIN_ACKED));
        uint32_t endedAt = c->Has(ATP_FINISHED) ? Now() : 0;
        for (int i = 0; i < 200 && endedAt == 0; ++i) {
            Step();
            if (c->Has(ATP_FINISHED | ATP_LINGER_EXPIRED)) endedAt = Now();
        }
        if (peerEnds) {
            EXPECT_EQ(AtpElapsed(endedAt, start), 64u);  // with the acknowledgement
            EXPECT_FALSE(c->Has(ATP_LINGER_EXPIRED));
        } else {
            EXPECT_EQ(AtpElapsed(endedAt, start), c->rtoBase);
            EXPECT_TRUE(c->Has(ATP_LINGER_EXPIRED));
        }
        EXPECT_FALSE(c->Has(ATP_LINGER));
        EXPECT_EQ(engine_.MasterSetSize(), 0u);
        EXPECT_TRUE(engine_.CanRegister());
    }
}

TEST_F(AtpEngineTest, StoppingTheEngineEndsALingeringClose) {
    StartEngine();
    RawPeer peer;
    auto c = OpenConnection(engine_, peer.Port(), 1, 1);
    int destroyed = 0;
    engine_.onDestroyed = [&](AtpConnection&) { ++destroyed; };
    AtpCloseConnection(engine_, c, 0, 0);
    ASSERT_TRUE(c->Has(ATP_LINGER));
    engine_.Stop();
    EXPECT_FALSE(c->Has(ATP_LINGER));
    EXPECT_TRUE(c->Has(ATP_TIMER_STOPPED));
    EXPECT_EQ(destroyed, 1);
}

TEST_F(AtpEngineTest, PoolsAreSizedByConnectionsAndGrowWithoutLosingBuffers) {
    const struct {
        int connections;
        uint32_t capacity;
        uint16_t chunk;
    } sizes[] = {{16, 1024, 256}, {1, 64, 64}, {40, 1024, 256}, {0, 1, 1}, {3, 128, 128}};
    for (const auto& s : sizes) {
        AtpEngine engine;
        ASSERT_TRUE(engine.Start(s.connections, ATP_RULES_WINDOWS_CE, false));
        EXPECT_EQ(engine.receivePool->Capacity(), s.capacity) << s.connections;
        EXPECT_EQ(engine.sendPool->ChunkSize(), s.chunk) << s.connections;
        engine.Stop();
    }
    HANDLE wake = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    for (int taken : {10, 60}) {
        // 10 taken: the free run wraps round the ring's end; 60 taken: it does not.
        AtpBufferPool pool(64, 64, wake);
        std::vector<AtpBuffer*> held;
        for (int i = 0; i < 30; ++i) held.push_back(pool.Take());
        for (int i = 0; i < 30; ++i) pool.Give(held[i]);
        held.clear();
        for (int i = 0; i < taken; ++i) held.push_back(pool.Take());
        ASSERT_TRUE(pool.Grow());
        EXPECT_EQ(pool.Capacity(), 128u);
        EXPECT_EQ(pool.FreeCount(), 128 - taken);
        std::vector<AtpBuffer*> all = held;
        while (AtpBuffer* b = pool.Take()) all.push_back(b);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
        EXPECT_EQ(all.size(), 128u);
        for (AtpBuffer* b : all) pool.Give(b);
    }
    // An empty pool wakes the reaper and its taker waits for a buffer.
    AtpBufferPool pool(1, 1, wake);
    AtpBuffer* only = pool.Take();
    ASSERT_NE(only, nullptr);
    std::atomic<AtpBuffer*> got{nullptr};
    volatile bool stopping = false;
    std::thread taker([&] { got = pool.TakeWaiting(stopping); });
    EXPECT_EQ(WaitForSingleObject(wake, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(got.load(), nullptr);
    pool.Give(only);
    taker.join();
    EXPECT_EQ(got.load(), only);
    CloseHandle(wake);
}

TEST_F(AtpEngineTest, TheWheelArmsFarTimesAtItsSpanAndAddsUpPartialTicks) {
    StartEngine();
    RawPeer peer;
    auto c = OpenConnection(engine_, peer.Port(), 1, 1);
    const uint32_t base = engine_.wheel.WheelTime();
    {
        std::lock_guard<AtpLock> guard(engine_.wheel.lock);
        c->dueTime = base + 10000;
        engine_.wheel.ScheduleAt(*c, base);
    }
    EXPECT_EQ(c->armedTime, base + 8192);
    // Its slot comes round before it is due: armed again for the rest.
    for (int i = 0; i < 256; ++i) Step();
    EXPECT_EQ(c->armedTime, base + 10000);
    EXPECT_EQ(c->timerList, static_cast<int16_t>(((base + 10000) / 32) % 256));
    uint32_t passedAt = 0;
    for (int i = 0; i < 100 && passedAt == 0; ++i) {
        Step();
        if (c->timerList == ATP_IN_NO_LIST) passedAt = Now();
    }
    EXPECT_EQ(passedAt - base, 9984u);  // the tick that holds the due time
    // 10 ms changes nothing; the next advance counts all that passed.
    const uint32_t wheel = engine_.wheel.WheelTime();
    host::AdvanceClock(10);
    engine_.AdvanceWheel();
    EXPECT_EQ(engine_.wheel.WheelTime(), wheel);
    host::AdvanceClock(54);
    engine_.AdvanceWheel();
    EXPECT_EQ(engine_.wheel.WheelTime(), wheel + 64);
    EXPECT_EQ(engine_.AverageStep(), (32u * 7 + 64) / 8);
}

}  // namespace
