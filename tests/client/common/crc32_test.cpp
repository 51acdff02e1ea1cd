/*
 * Compares Crc32 and WideTextCrc32 with fixed values and with a slow bitwise reference. Wide text
 * is first turned into code page 1252 bytes, so its expected values are computed from the narrow
 * form.
 */
#include <gtest/gtest.h>

#include <string>

#include "Crc32.h"

namespace {

// Bit at a time, with no table, to check the table-driven code against.
DWORD BitwiseCrc(const std::string& bytes) {
    // Starting from all ones and inverting at the end makes the CRC of no bytes 0, the value also
    // expected for empty ranges. Each byte enters at the top, highest bit first.
    DWORD crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= static_cast<DWORD>(c) << 24;
        for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}

TEST(Crc32Test, CheckValueAndEmptyRanges) {
    EXPECT_EQ(Crc32("123456789", 9), 0xFC891918u);
    EXPECT_EQ(Crc32("123456789", 0), 0u);
    EXPECT_EQ(Crc32("123456789", -1), 0u);
    EXPECT_EQ(Crc32(nullptr, 4), 0u);
}

TEST(Crc32Test, EveryByteValueMatchesTheBitwiseComputation) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        // From one fixed start, the 256 values give 256 different top bytes, so a wrong table
        // entry shows up with the byte that uses it.
        ASSERT_EQ(Crc32(one.data(), 1), BitwiseCrc(one)) << "byte " << b;
        all += one;
    }
    EXPECT_EQ(Crc32(all.data(), static_cast<int>(all.size())), BitwiseCrc(all));
}

TEST(Crc32Test, WideTextIsTakenInCodePage1252) {
    EXPECT_EQ(WideTextCrc32(u"123456789"), 0xFC891918u);
    EXPECT_EQ(WideTextCrc32(u""), 0u);
    EXPECT_EQ(WideTextCrc32(nullptr), 0u);

    // U+00E9 and U+20AC are single bytes 0xE9 and 0x80 in 1252; U+0100 has no 1252 form.
    EXPECT_EQ(WideTextCrc32(u"caf\u00e9 \u20ac"), BitwiseCrc("caf\xE9 \x80"));
    EXPECT_EQ(WideTextCrc32(u"A\u0100B"), BitwiseCrc("A?B"));
}

TEST(Crc32Test, WideTextCoversAtMost260Bytes) {
    std::u16string longText;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        longText += static_cast<char16_t>(u'a' + i % 26);
        if (i < 260) expected += static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(WideTextCrc32(longText.c_str()), BitwiseCrc(expected));
    EXPECT_EQ(WideTextCrc32(longText.substr(0, 260).c_str()), BitwiseCrc(expected));
    // One character short of the limit must differ, which shows that byte 260 itself is still
    // covered.
    EXPECT_NE(WideTextCrc32(longText.substr(0, 259).c_str()), BitwiseCrc(expected));
}

}  // namespace
