// ATP's wire format: time codes, segment headers and set-up packets, byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "AtpTicks.h"
#include "AtpWire.h"

namespace {

// Encodes into a buffer of the largest header size and trims the result to the length the encoder
// returns, so comparisons check the header's length as well as its bytes.
std::vector<uint8_t> Encode(const AtpHeader& h) {
    uint8_t bytes[ATP_HEADER_MAX];
    const size_t n = AtpEncodeHeader(h, bytes);
    return std::vector<uint8_t>(bytes, bytes + n);
}

// A header with a sequence number and no acknowledgement. An option of 0 counts as absent: the
// encoder then spends no byte on it.
AtpHeader Data(uint8_t seq, uint8_t option = 0) {
    AtpHeader h;
    h.hasSeq = true;
    h.seq = seq;
    h.option = option;
    return h;
}

// A header that only acknowledges. It leaves hasSeq at the default of AtpHeader, which the encoder
// needs to be false to pick kind 2.
AtpHeader Ack(uint8_t ack, uint8_t delay, uint32_t bitmap) {
    AtpHeader h;
    h.hasAck = true;
    h.ack = ack;
    h.delay = delay;
    h.bitmap = bitmap;
    return h;
}

// Codes 1 to 127 count steps of 32 ms, rounded to the nearest: 47 gives 1, 48 gives 2. From 0x80
// on, the steps are 128 ms above 4064, so 0x81 is 4064 + 128 = 4192. Both ends clamp: anything
// under 48 ms gives code 1, and long times stay at 0xFF, 4064 + 127 * 128 = 20320.
TEST(AtpWireTest, TimeCodesRoundToTheirStepsBothWays) {
    const struct {
        uint32_t ms;
        uint8_t code;
        uint32_t decoded;
    } cases[] = {
        {0, 1, 32},           {15, 1, 32},           {47, 1, 32},        {48, 2, 64},
        {2100, 66, 2112},     {4064, 127, 4064},     {4065, 0x80, 4064}, {4191, 0x81, 4192},
        {20320, 0xFF, 20320}, {100000, 0xFF, 20320},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AtpTimeCode(c.ms), c.code) << c.ms;
        EXPECT_EQ(AtpTimeDecode(c.code), c.decoded) << c.ms;
    }
    // Code 0 still decodes, to no time at all, although encoding 0 ms gives code 1.
    EXPECT_EQ(AtpTimeDecode(0), 0u);
}

// The top two bits of the first byte are the kind and the low six the number: 0x45 is kind 1 with
// sequence 5, 0x8A kind 2 with acknowledgement 10. Bitmaps go low byte first without their high
// zero bytes, so 0x0104 becomes 04 01.
TEST(AtpWireTest, HeadersTakeTheShortestKindThatCarriesThem) {
    EXPECT_EQ(Encode(Data(5)), (std::vector<uint8_t>{0x05}));
    EXPECT_EQ(Encode(Data(5, 0x7F)), (std::vector<uint8_t>{0x45, 0x7F}));
    EXPECT_EQ(Encode(Ack(10, 3, 0x0104)), (std::vector<uint8_t>{0x8A, 0x03, 0x04, 0x01}));
    EXPECT_EQ(Encode(Ack(10, 3, 0)), (std::vector<uint8_t>{0x8A, 0x03}));
    // A three-byte bitmap: three bytes alone, four with data (L = 3).
    EXPECT_EQ(Encode(Ack(10, 0, 0x010000)), (std::vector<uint8_t>{0x8A, 0x00, 0x00, 0x00, 0x01}));
    // With data, the acknowledgement byte's top two bits give the bitmap length L, because payload
    // may follow: 0x0A has none, 0x4A one byte and 0xCA four. L has no value for three bytes,
    // hence the padding zero.
    AtpHeader both = Data(7, 2);
    both.hasAck = true;
    both.ack = 10;
    both.delay = 4;
    both.bitmap = 0x010000;
    EXPECT_EQ(Encode(both), (std::vector<uint8_t>{0xC7, 0x02, 0xCA, 0x04, 0x00, 0x00, 0x01, 0x00}));
    both.bitmap = 0;
    EXPECT_EQ(Encode(both), (std::vector<uint8_t>{0xC7, 0x02, 0x0A, 0x04}));
    both.bitmap = 0x80;
    EXPECT_EQ(Encode(both), (std::vector<uint8_t>{0xC7, 0x02, 0x4A, 0x04, 0x80}));
}

TEST(AtpWireTest, DecodingGivesBackWhatWasEncoded) {
    AtpHeader both = Data(63, 9);
    both.hasAck = true;
    both.ack = 1;
    both.delay = 0x85;
    both.bitmap = 0xFFFFFFFEu;
    for (const AtpHeader& h : {Data(0), Data(33, 1), Ack(0, 1, 0), Ack(63, 2, 0xABCDEF), both}) {
        const std::vector<uint8_t> bytes = Encode(h);
        AtpHeader out;
        // Kind 2 stores no bitmap length, so the decoder derives it from the datagram's size; the
        // exact size must be passed in.
        ASSERT_EQ(AtpDecodeHeader(bytes.data(), bytes.size(), out), bytes.size());
        EXPECT_EQ(out.hasSeq, h.hasSeq);
        EXPECT_EQ(out.seq, h.seq);
        EXPECT_EQ(out.option, h.option);
        EXPECT_EQ(out.hasAck, h.hasAck);
        EXPECT_EQ(out.ack, h.ack);
        EXPECT_EQ(out.delay, h.delay);
        EXPECT_EQ(out.bitmap, h.bitmap);
    }
    // The payload follows the header.
    const uint8_t segment[] = {0x45, 0x7F, 'a', 'b'};
    AtpHeader out;
    EXPECT_EQ(AtpDecodeHeader(segment, sizeof segment, out), 2u);
}

TEST(AtpWireTest, MalformedDatagramsAreRejected) {
    const std::vector<std::vector<uint8_t>> bad = {
        {},                                 // empty
        {0x41},                             // kind 1 without its option
        {0x80},                             // kind 2 shorter than 2
        {0x8A, 0x03, 1, 2, 3, 4, 5},        // kind 2 of 7 bytes
        {0xC1, 0x00, 0x02},                 // kind 3 shorter than 4
        {0xC1, 0x00, 0x42, 0x00},           // kind 3 missing its 1 bitmap byte
        {0xC1, 0x00, 0xC2, 0x00, 1, 2, 3},  // kind 3 missing one of 4
    };
    for (const auto& bytes : bad) {
        AtpHeader out;
        // A result of 0 can only mean refusal, since the shortest valid header takes one byte.
        EXPECT_EQ(AtpDecodeHeader(bytes.data(), bytes.size(), out), 0u) << bytes.size();
    }
}

TEST(AtpWireTest, SetupPacketsCarryTheirCheckAndAreValidatedByRole) {
    AtpSetupPacket request;
    request.type = ATP_SETUP_REQUEST;
    request.attempt = 2;
    request.largestDatagram = 1472;
    request.senderTick = 0x12345678;
    request.optionWord = 1;
    uint8_t bytes[ATP_SETUP_SIZE];
    AtpEncodeSetup(request, bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    // Multi-byte fields go high byte first, unlike the bitmap in segment headers: 1472 is 0x05C0,
    // sent as 05 C0.
    EXPECT_EQ(bytes[2], 0x05);
    EXPECT_EQ(bytes[3], 0xC0);
    EXPECT_EQ(bytes[4], 0x12);
    EXPECT_EQ(bytes[7], 0x78);
    EXPECT_EQ(bytes[17], 1);
    AtpSetupPacket out;
    ASSERT_TRUE(AtpDecodeSetup(bytes, sizeof bytes, out));
    EXPECT_EQ(out.senderTick, request.senderTick);
    // Decoding checks only the packet itself; whether its type suits the receiver is a separate
    // question for each role.
    EXPECT_TRUE(AtpServerAccepts(out));
    EXPECT_FALSE(AtpClientAccepts(out));
    EXPECT_FALSE(AtpDecodeSetup(bytes, 19, out));

    // Every single changed bit of a covered field breaks the check.
    for (size_t byte : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u, 10u, 13u, 16u, 17u}) {
        for (int bit = 0; bit < 8; ++bit) {
            uint8_t changed[ATP_SETUP_SIZE];
            // Each flip starts from a fresh copy, so exactly one bit differs from the valid
            // packet.
            std::copy(bytes, bytes + ATP_SETUP_SIZE, changed);
            changed[byte] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_FALSE(AtpDecodeSetup(changed, sizeof changed, out)) << byte << ":" << bit;
        }
    }
    // Attempt 0 is refused even with a matching check; so is a type beyond 4.
    AtpSetupPacket zero = request;
    zero.attempt = 0;
    // Encoding again computes a check that matches the altered packet, so the refusal can come
    // only from the attempt number.
    AtpEncodeSetup(zero, bytes);
    EXPECT_FALSE(AtpDecodeSetup(bytes, sizeof bytes, out));
    AtpSetupPacket five = request;
    five.type = 5;
    AtpEncodeSetup(five, bytes);
    EXPECT_FALSE(AtpDecodeSetup(bytes, sizeof bytes, out));
    // A request that names a data port is no request a server takes.
    AtpSetupPacket port = request;
    port.dataPort = 7;
    AtpEncodeSetup(port, bytes);
    // The packet must decode first, which shows that the data port is refused by the server's role
    // check and not by the decoder.
    ASSERT_TRUE(AtpDecodeSetup(bytes, sizeof bytes, out));
    EXPECT_FALSE(AtpServerAccepts(out));
}

// Ticks wrap at 2^31, so 5 comes 21 ticks after 0x7FFFFFF0: 16 to reach the wrap and 5 beyond it.
// Swapping the arguments gives -21, and a tick that lies ahead in this sense is not yet reached.
TEST(AtpWireTest, TickDifferencesStayOn31BitsAcrossTheWrap) {
    EXPECT_EQ(AtpElapsed(5, 0x7FFFFFF0u), 21u);
    EXPECT_EQ(AtpElapsed(100, 40), 60u);
    EXPECT_TRUE(AtpReached(5, 0x7FFFFFF0u));
    EXPECT_FALSE(AtpReached(0x7FFFFFF0u, 5));
    EXPECT_EQ(AtpSigned(0x7FFFFFF0u, 5), -21);
}

}  // namespace
