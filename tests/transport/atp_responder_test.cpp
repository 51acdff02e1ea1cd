// The server peer's set-up answers, driven by hand on the virtual clock with the test in the
// client's place: a client whose accept was lost asks again, and nothing of the connection it
// gave up reaches its socket while it waits for set-up packets. And its relay from TCP, which
// fills whole segments.
#include <gtest/gtest.h>

#include "AtpRelay.h"
#include "AtpSetupResponder.h"
#include "atp_drive.h"

namespace {

using atp_drive::Drive;
using atp_drive::Loopback;
using atp_drive::OpenConnection;
using atp_drive::RawPeer;

class AtpResponderTest : public atp_drive::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        ASSERT_TRUE(StartEngine(server_, 4));
    }

    AtpSetupPacket Packet(uint8_t type, uint8_t attempt, uint32_t tick) {
        AtpSetupPacket p;
        p.type = type;
        p.attempt = attempt;
        p.largestDatagram = 1472;
        p.senderTick = tick;
        p.optionWord = 1;
        return p;
    }

    AtpEngine server_;
};

TEST_F(AtpResponderTest, AClientThatAsksAgainGetsAFreshConnectionAndHearsNothingOfTheOld) {
    AtpSetupResponder responder(server_, INADDR_LOOPBACK);
    RawPeer client;
    const ws::sockaddr_in from = Loopback(client.Port());

    auto reply = responder.Handle(Packet(ATP_SETUP_REQUEST, 1, 100), from);
    ASSERT_TRUE(reply.answered);
    EXPECT_EQ(reply.answer.type, ATP_SETUP_REPLY);
    EXPECT_EQ(reply.answer.attempt, 1);
    // The same request once more (the link doubled it): the same reply.
    auto again = responder.Handle(Packet(ATP_SETUP_REQUEST, 1, 100), from);
    ASSERT_TRUE(again.answered);
    EXPECT_EQ(again.answer.serverTick, reply.answer.serverTick);
    EXPECT_FALSE(again.established);

    AtpSetupPacket confirm = reply.answer;
    confirm.type = ATP_SETUP_CONFIRM;
    confirm.senderTick = 150;
    auto accept = responder.Handle(confirm, from);
    ASSERT_TRUE(accept.answered);
    ASSERT_TRUE(accept.established);
    EXPECT_EQ(accept.answer.type, ATP_SETUP_ACCEPT);
    const auto first = accept.established;
    const uint16_t firstPort = accept.answer.dataPort;

    // The accept is lost; the client's next attempt comes from the same socket.
    auto reply2 = responder.Handle(Packet(ATP_SETUP_REQUEST, 2, 4150), from);
    ASSERT_TRUE(reply2.answered);
    EXPECT_EQ(reply2.answer.type, ATP_SETUP_REPLY);
    EXPECT_EQ(reply2.answer.attempt, 2);
    EXPECT_TRUE(first->Has(ATP_DEAD));
    // Seconds of the server's passes: the given-up connection sends nothing to the client.
    for (int i = 0; i < 200; ++i) {
        host::AdvanceClock(32);
        Drive(server_);
    }
    EXPECT_TRUE(client.Drain().empty());

    AtpSetupPacket confirm2 = reply2.answer;
    confirm2.type = ATP_SETUP_CONFIRM;
    confirm2.senderTick = 4200;
    auto accept2 = responder.Handle(confirm2, from);
    ASSERT_TRUE(accept2.established);
    EXPECT_EQ(accept2.answer.attempt, 2);
    EXPECT_NE(accept2.answer.dataPort, firstPort);
    EXPECT_TRUE(accept2.established->Has(ATP_OPEN));
    // A late copy of the request that made it changes nothing; a repeated confirm gets the
    // same accept.
    EXPECT_FALSE(responder.Handle(Packet(ATP_SETUP_REQUEST, 2, 4150), from).answered);
    auto repeated = responder.Handle(confirm2, from);
    ASSERT_TRUE(repeated.answered);
    EXPECT_FALSE(repeated.established);
    EXPECT_EQ(repeated.answer.dataPort, accept2.answer.dataPort);
    EXPECT_FALSE(accept2.established->Has(ATP_DEAD));
}

// A stream that the TCP side has ready goes out in full segments: only the last one is short.
TEST_F(AtpResponderTest, TheRelayFromTcpFillsEverySegmentButTheLast) {
    RawPeer client;
    auto c = OpenConnection(server_, client.Port(), 1, 1);
    const ws::SOCKET listener = ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ws::sockaddr_in a = Loopback(0);
    ws::bind(listener, reinterpret_cast<const ws::sockaddr*>(&a), sizeof a);
    ws::listen(listener, 1);
    const ws::SOCKET origin = ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    a = Loopback(atp_drive::PortOf(listener));
    ASSERT_EQ(ws::connect(origin, reinterpret_cast<const ws::sockaddr*>(&a), sizeof a), 0);
    const ws::SOCKET tcp = ws::accept(listener, nullptr, nullptr);
    ASSERT_NE(tcp, INVALID_SOCKET);

    constexpr int kSize = 40000;  // 27 segments of 1464 and one of 472: the ring holds them
    const std::vector<char> body(kSize, 'r');
    ASSERT_EQ(ws::send(origin, body.data(), kSize, 0), kSize);
    ws::shutdown(origin, SD_SEND);
    ws::u_long ready = 0;
    for (int i = 0; i < 10000 && ready < static_cast<ws::u_long>(kSize); ++i)
        ws::ioctlsocket(tcp, FIONREAD, &ready);
    ASSERT_EQ(ready, static_cast<ws::u_long>(kSize));

    EXPECT_TRUE(AtpRelayTcpToAtp(tcp, *c));
    ASSERT_EQ(c->sendCount, 28);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(c->send[i].buffer->length, 1464) << "segment " << i;
    EXPECT_EQ(c->send[27].buffer->length, kSize - 27 * 1464);
    for (ws::SOCKET s : {tcp, origin, listener}) ws::closesocket(s);
}

}  // namespace
