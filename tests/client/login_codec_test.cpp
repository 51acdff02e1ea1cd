// The login exchange's bodies: the request byte by byte, the response and payload readers
// against every length the server may give, and the page addresses the client will open.
#include <gtest/gtest.h>
#include "host/false_reports.h"

#include <cstring>
#include <string>
#include <vector>

#include "LoginMsg.h"
#include "ServerMsg.h"

namespace {

using Bytes = std::vector<BYTE>;

// Joins encoded items for bodies with more than one. The left side is taken by value, so the
// caller's vector stays as it was.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds a response body: two leading bytes, the code, the origin server, the device id with its
// high byte first, the item count and then the items. That is 9 bytes before the first item. The
// count is a separate argument so that a test can make it disagree with the items that follow.
Bytes Response(BYTE code, BYTE oserver, DWORD device, const Bytes& tlvs, BYTE count) {
    Bytes b = {0xA1, 0xA2, code, oserver};
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<BYTE>(device >> shift));
    b.push_back(count);
    b.insert(b.end(), tlvs.begin(), tlvs.end());
    return b;
}

Bytes Cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

// Encodes one item as its type, a 16-bit length with the high byte first, and the data. A declared
// length of 0 or more replaces the true one, so 65000 is written as 0xFD 0xE8 whatever the data
// holds; -1 keeps the true length.
Bytes Tlv(BYTE type, const std::string& data, int declared = -1) {
    const size_t n = declared < 0 ? data.size() : static_cast<size_t>(declared);
    Bytes b = {type, static_cast<BYTE>(n >> 8), static_cast<BYTE>(n)};
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the vector's inlined copy here falsely (bounds, size).
    b.insert(b.end(), data.begin(), data.end());
    HOST_STRING_COPY_FALSE_REPORTS_END
    return b;
}

// A 9-byte header, with the declared data length in its last four bytes, then the extra fields and
// the data. The declared length covers the data alone: the kind 4 cases add 9 extra bytes and
// still declare 2 for "ok".
Bytes Payload(BYTE kind, DWORD declared, const std::string& data, const Bytes& extra = {}) {
    Bytes b = {kind, 1, 2, 3, 4};
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<BYTE>(declared >> shift));
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(LoginCodec, RequestIsTheTwentyNineBytesOfTheLayout) {
    CLoginRequest request;
    request.m_originServer = 7;
    request.m_modelCode = 10;
    request.m_deviceId = 0x01020304;
    request.m_major = 4;
    request.m_minor = 2;
    request.m_build = 6;
    CTlvItem address;
    const BYTE own[4] = {192, 168, 1, 20};
    ASSERT_EQ(address.Set(TLV_TYPE_ADDRESS, 4, own), 1);
    ASSERT_EQ(request.AddTlv(address), 1);
    const BYTE* body = request.Serialize();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(request.BodyLength(), 29u);
    // Numbers go high byte first, as in the build number 0, 6. The last 7 bytes are the address
    // item: type 5, length 0, 4 and the four address bytes; the 1 before them is the item count.
    const Bytes expected = {0, 0, 7, 10, 1, 2, 3, 4, 4, 2, 0,   6,   0, 0, 0,
                            0, 0, 0, 0,  0, 1, 1, 5, 0, 4, 192, 168, 1, 20};
    EXPECT_EQ(Bytes(body, body + 29), expected);
}

TEST(LoginCodec, FieldReadersKeepToTheRemainingCount) {
    const BYTE data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    DWORD remaining = 5;
    DWORD word = 0;
    const BYTE* p = GetU32(data, &word, &remaining);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(p, data + 4);
    EXPECT_EQ(remaining, 1u);
    WORD half = 0;
    // Two bytes are wanted and one is left: the reader answers null and leaves the count alone, so
    // the last byte can still be read.
    EXPECT_EQ(GetU16(p, &half, &remaining), nullptr);
    EXPECT_EQ(remaining, 1u);
    BYTE last = 0;
    // The last byte: the count becomes 0 and the answer is the field's own position.
    EXPECT_EQ(GetU8(p, &last, &remaining), p);
    EXPECT_EQ(last, 0x9A);
    EXPECT_EQ(remaining, 0u);
    BYTE out[7];
    // The writers return the position after their field, so the calls nest and the innermost
    // writes first: 1 + 2 + 4 bytes.
    EXPECT_EQ(PutU32(PutU16(PutU8(out, 1), 0x0203), 0x04050607), out + 7);
    EXPECT_EQ(Bytes(out, out + 7), (Bytes{1, 2, 3, 4, 5, 6, 7}));
}

TEST(LoginCodec, ResponsesAreHeldAgainstTheirLength) {
    struct Case {
        const char* what;
        Bytes body;
        // Whether Parse accepts the body. The eight-byte case fails because the fixed part takes
        // 9, and "one byte short" because its item declares 10 bytes and brings 9.
        int ok;
        BYTE code;
        BYTE items;
    } cases[] = {
        {"header only", Response(0, 3, 9, {}, 0), 1, 0, 0},
        {"eight bytes", Cut(Response(13, 3, 9, {}, 0), 8), 0, 13, 0},
        {"url item", Response(13, 255, 0, Tlv(4, "http://a.example/x"), 1), 1, 13, 1},
        {"two items", Response(14, 255, 0, Tlv(4, "http://b/") + Tlv(9, ""), 2), 1, 14, 2},
        {"item longer than the body", Response(13, 255, 0, Tlv(4, "http://a/", 65000), 1), 0, 13,
         0},
        {"one byte short", Response(13, 255, 0, Tlv(4, "http://a/", 10), 1), 0, 13, 0},
        {"count beyond the items", Response(13, 255, 0, Tlv(4, "http://a/"), 2), 0, 13, 0},
        {"half an item header", Response(13, 255, 0, {4, 0}, 1), 0, 13, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CLoginResponse response;
        EXPECT_EQ(response.Parse(c.body.data(), static_cast<DWORD>(c.body.size())), c.ok);
        // The code is kept even when the body is refused, so the eight-byte case still gives 13,
        // while the item count falls back to 0.
        EXPECT_EQ(response.m_code, c.code);
        EXPECT_EQ(response.m_tlvCount, c.items);
        EXPECT_EQ(response.FirstItem() != nullptr, c.items > 0);
    }
    CLoginResponse response;
    EXPECT_EQ(response.Parse(nullptr, 9), 0);
    // With no body there is no code to read, and Parse sets 15 itself.
    EXPECT_EQ(response.m_code, 15);
}

TEST(LoginCodec, AnAnswerWithoutItemsLeavesNoneOfTheLastOne) {
    CLoginResponse response;
    const Bytes first = Response(13, 255, 0, Tlv(4, "http://old.example/"), 1);
    ASSERT_EQ(response.Parse(first.data(), static_cast<DWORD>(first.size())), 1);
    ASSERT_NE(response.FirstItem(), nullptr);
    // The item is sent without a terminator, so reading it as a C string relies on Parse having
    // added one.
    EXPECT_STREQ(reinterpret_cast<const char*>(response.FirstItem()->m_pData),
                 "http://old.example/");
    const Bytes second = Response(0, 4, 77, {}, 0);
    ASSERT_EQ(response.Parse(second.data(), static_cast<DWORD>(second.size())), 1);
    EXPECT_EQ(response.FirstItem(), nullptr);
    EXPECT_EQ(response.m_deviceId, 77u);
    EXPECT_EQ(response.m_originServer, 4);
    // A refused answer leaves none either.
    ASSERT_EQ(response.Parse(first.data(), static_cast<DWORD>(first.size())), 1);
    // Declares 40 bytes of data where a single one follows.
    const Bytes bad = Response(13, 255, 0, Tlv(4, "x", 40), 1);
    EXPECT_EQ(response.Parse(bad.data(), static_cast<DWORD>(bad.size())), 0);
    EXPECT_EQ(response.FirstItem(), nullptr);
}

TEST(LoginCodec, PayloadsAreHeldAgainstTheirLength) {
    struct Case {
        const char* what;
        Bytes body;
        int ok;
        // The data length after Parse; a refused message reports 0, whatever length it declared.
        DWORD length;
        std::string data;
    } cases[] = {
        {"url", Payload(3, 9, "http://x/"), 1, 9, "http://x/"},
        {"url without data", Payload(3, 0, ""), 1, 0, ""},
        {"kind 6", Payload(6, 1, "a"), 0, 0, ""},
        {"kind 0", Payload(0, 0, ""), 0, 0, ""},
        {"kind 200", Payload(200, 0, ""), 0, 0, ""},
        {"data shorter than declared", Payload(3, 10, "http://x/"), 0, 0, ""},
        {"huge length", Payload(1, 0xFFFFFFF0u, "abc"), 0, 0, ""},
        {"kind 4", Payload(4, 2, "ok", {9, 0, 0, 0, 1, 0, 0, 0, 2}), 1, 2, "ok"},
        {"kind 4 without data", Payload(4, 0, "", {9, 0, 0, 0, 1, 0, 0, 0, 2}), 1, 0, ""},
        {"kind 4 cut in its fields", Payload(4, 0, "", {9, 0, 0}), 0, 0, ""},
        {"header cut", Bytes{3, 0, 0, 0, 0, 0, 0, 0}, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPayloadMsg msg{};
        EXPECT_EQ(msg.Parse(c.body.data(), static_cast<DWORD>(c.body.size())), c.ok);
        EXPECT_EQ(msg.m_dataLength, c.length);
        if (!c.data.empty()) {
            ASSERT_NE(msg.m_pData, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(msg.m_pData), msg.m_dataLength), c.data);
        } else if (c.body[0] != 4 || !c.ok) {
            // An accepted kind 4 message without data is exempt: the test does not require its
            // pointer to be null.
            EXPECT_EQ(msg.m_pData, nullptr);
        }
        // The data buffer belongs to the caller once Parse returns. Refused messages come here
        // with a null pointer, which free ignores.
        std::free(msg.m_pData);
    }
}

TEST(LoginCodec, TextItemsCountTheirTerminator) {
    CTlvItem item;
    // Success is 0 here, unlike Set and AddTlv, which answer 1.
    ASSERT_EQ(item.SetTextW(u"abc"), 0u);
    EXPECT_EQ(item.m_length, 4);
    // Comparing 4 bytes takes in the terminator and shows that the wide text is stored with one
    // byte per character.
    EXPECT_EQ(std::memcmp(item.m_pData, "abc", 4), 0);
    CTlvItem copy(item);
    EXPECT_EQ(copy.m_length, 4);
    EXPECT_EQ(std::u16string(copy.m_pText), u"abc");
    // The reference keeps the compiler from warning about a plain self-assignment. The operator
    // must not release the text before it has copied it.
    CTlvItem& same = copy;
    copy = same;
    EXPECT_EQ(std::u16string(copy.m_pText), u"abc");
}

TEST(LoginCodec, OnlyPlainWebAddressesFromTheServerAreOpened) {
    const struct {
        std::u16string url;
        bool open;
    } cases[] = {
        {u"http://portal.example/renew?id=1", true},
        {u"https://portal.example/", true},
        {u"HTTP://portal.example/", false},
        {u"file://\\Windows\\x.htm", false},
        {u"javascript:alert(1)", false},
        {u"\\Windows\\cmd.exe", false},
        {u"http://a.example/\r\nX", false},
        {u"http://a.example/\x7F", false},
        {u"", false},
        {u"http://a/" + std::u16string(2048 - 9, u'x'), true},
        {u"http://a/" + std::u16string(2048 - 8, u'x'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOpenableServerUrl(c.url.c_str()), c.open);
    EXPECT_FALSE(IsOpenableServerUrl(nullptr));
}

}  // namespace
