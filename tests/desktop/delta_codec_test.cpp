// The delta codec: pinned encoder outputs, round trips over edited texts, and the decoder's
// refusals of deltas that do not fit their old text.
#include <gtest/gtest.h>
#include "host/false_reports.h"

#include <cstdlib>
#include <random>
#include <string>

#include "Crc32.h"
#include "CrcByte.h"
#include "DeltaCodec.h"

namespace {

using Bytes = std::string;

// What a codec call gave back. `ok` is false when the codec returned a null pointer, which keeps a
// refusal apart from a valid result of zero bytes.
struct Result {
    bool ok = false;
    Bytes bytes;
};

// Runs the encoder and copies its result. `length` starts at a value no test expects, so a null
// return passes only if the encoder itself set it to 0.
Result Encode(const Bytes& oldText, const Bytes& newText,
              DeltaIdentical identical = DeltaIdentical::EmptyDelta) {
    uint32_t length = 12345;
    char* delta =
        DeltaEncode(8, 50, oldText.data(), static_cast<uint32_t>(oldText.size()), newText.data(),
                    static_cast<uint32_t>(newText.size()), &length, identical);
    if (delta == nullptr) {
        EXPECT_EQ(length, 0u);
        return {};
    }
    // The terminator lies one past the counted length and is not part of the delta.
    EXPECT_EQ(delta[length], '\0');
    // Copied by length, not as a C string: literals may hold zero bytes, and so may numbers, as in
    // "01 00 80". The codec's buffer is the caller's to release with `free`.
    Result result{true, Bytes(delta, length)};
    std::free(delta);
    return result;
}

// The counterpart of `Encode`. A refusal shows as a null pointer; the length is not checked then.
Result Decode(const Bytes& oldText, const Bytes& delta) {
    uint32_t length = 12345;
    char* text = DeltaDecode(oldText.data(), static_cast<uint32_t>(oldText.size()), delta.data(),
                             static_cast<uint32_t>(delta.size()), &length);
    if (text == nullptr) return {};
    EXPECT_EQ(text[length], '\0');
    Result result{true, Bytes(text, length)};
    std::free(text);
    return result;
}

std::string Hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Bytes are read as unsigned because a plain char may be signed, and 0x83 would then give a
    // negative index into `digits`.
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

HOST_STRING_COPY_FALSE_REPORTS_BEGIN
// GCC 12 reports the inlined copies of this test's strings falsely (bounds, size).
TEST(DeltaCodecTest, EncoderOutputsArePinnedByteForByte) {
    // A delta is a run of triples: bytes to copy from old, bytes of old to skip, count of new
    // bytes, then those bytes. What is left of old after the last triple is copied without being
    // written down. In "long insert", 8a copies 10, 80 skips 0, and 01 82 announces 1 * 128 + 2 =
    // 130 literals; the last ten letters are implied. "cut" therefore needs its skip of 3, or
    // "def" would come back.
    struct Case {
        const char* what;
        Bytes oldText, newText, delta;
    } cases[] = {
        {"identical texts", "hello world", "hello world", ""},
        {"both empty", "", "", ""},
        {"appended", "abc", "abcdef",
         "\x83\x80\x83"
         "def"},
        {"cut", "abcdef", "abc", "\x83\x83\x80"},
        {"empty old", "", "xyz", "\x80\x80\x83xyz"},
        {"empty new", "xyz", "", "\x80\x83\x80"},
        // Seven equal bytes make one word only: no match, everything is replaced.
        {"seven equal bytes", "Qabcdefg", "Rabcdefg", "\x80\x88\x88Rabcdefg"},
        // Eight equal bytes ending at the end of old are a match.
        {"eight bytes at the end", "Qabcdefgh", "Rabcdefgh", "\x80\x81\x81R"},
        // (skip 0, insert 1) and (skip 2, insert 0) both score 0: the first found is kept.
        {"tie keeps the first found", "abcabcabca", "cabcabcab",
         Bytes("\x80\x80\x81"
               "c\x88\x82\x80")},
        // A change in the middle: copy 6, skip 1, insert 1, the rest implied.
        {"one byte changed", "GET /index.html HTTP/1.0", "GET /jndex.html HTTP/1.0",
         "\x85\x81\x81j"},
        {"long insert", "0123456789abcdefghij", "0123456789" + Bytes(130, 'x') + "abcdefghij",
         "\x8a\x80\x01\x82" + Bytes(130, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result delta = Encode(c.oldText, c.newText);
        ASSERT_TRUE(delta.ok);
        EXPECT_EQ(Hex(delta.bytes), Hex(c.delta));
        // Decodes the pinned bytes rather than the encoder's, so the decoder is checked on its own
        // even when the comparison above fails.
        Result rebuilt = Decode(c.oldText, c.delta);
        ASSERT_TRUE(rebuilt.ok);
        EXPECT_EQ(rebuilt.bytes, c.newText);
    }
}
HOST_STRING_COPY_FALSE_REPORTS_END

TEST(DeltaCodecTest, HandheldFormGivesNoBufferForIdenticalTexts) {
    // `NoBuffer` turns "nothing changed" into a null pointer with length 0, also for two empty
    // texts. For differing texts the bytes are those of the default form.
    EXPECT_FALSE(Encode("same text", "same text", DeltaIdentical::NoBuffer).ok);
    EXPECT_FALSE(Encode("", "", DeltaIdentical::NoBuffer).ok);
    Result delta = Encode("abc", "abcdef", DeltaIdentical::NoBuffer);
    ASSERT_TRUE(delta.ok);
    EXPECT_EQ(Hex(delta.bytes), "83 80 83 64 65 66");
}

// Seven bits per byte, highest group first, with the top bit set on the last byte only. 300 is 2 *
// 128 + 44, so it becomes 02 and 44 | 0x80 = ac.
TEST(DeltaCodecTest, NumbersAreShortestBase128) {
    struct Case {
        uint32_t value;
        const char* hex;
    } cases[] = {
        {0, "80"},      {1, "81"},        {127, "ff"},         {128, "01 80"},
        {300, "02 ac"}, {16383, "7f ff"}, {16384, "01 00 80"}, {0xFFFFFFFFu, "0f 7f 7f 7f ff"}};
    for (const Case& c : cases) {
        // Five bytes are the most a 32-bit value needs: four groups of seven bits and the top four
        // bits.
        unsigned char out[5];
        uint32_t count = DeltaPutNumber(c.value, out);
        EXPECT_EQ(Hex(Bytes(reinterpret_cast<char*>(out), count)), c.hex) << c.value;
    }
}

TEST(DeltaCodecTest, DecoderRefusesDeltasThatDoNotFitAndIgnoresCutTails) {
    const Bytes old = "abcdef";
    // Two outcomes are kept apart. A triple that ends early is dropped whole: 81 81 00 neither
    // copies nor skips, and all of old comes back. A triple that overruns old, or a number too
    // long or too large, refuses the entire delta. Copy 0xFFFFFFFF with skip 1 would add up to 0
    // in 32 bits, so the bounds check must not rely on a wrapped sum.
    struct Case {
        const char* what;
        // Deltas holding zero bytes are built with an explicit length, since a plain literal would
        // end at the first zero.
        Bytes delta;
        bool ok;
        Bytes text;
    } cases[] = {
        {"empty delta", "", true, "abcdef"},
        {"copy 1 skip 1", "\x81\x81\x80", true, "acdef"},
        {"copy and skip reach the end exactly", "\x83\x83\x80", true, "abc"},
        {"leading zero groups within five bytes", Bytes("\x00\x00\x00\x00\x82\x80\x80", 7), true,
         "abcdef"},
        {"two trailing bytes ignored", "\x81\x81\x80\x80\x80", true, "acdef"},
        {"literals cut short: the triple is absent", "\x80\x80\x85xy", true, "abcdef"},
        {"last number cut short", Bytes("\x81\x81\x00", 3), true, "abcdef"},
        {"insert beyond the delta after a good triple", "\x81\x81\x80\x80\x80\xffz", true, "acdef"},
        {"copy larger than old", "\x87\x80\x80", false, ""},
        {"copy and skip one past old", "\x83\x84\x80", false, ""},
        {"second triple runs past old", "\x82\x80\x80\x85\x80\x80", false, ""},
        {"copy 0xFFFFFFFF with skip 1", "\x0f\x7f\x7f\x7f\xff\x81\x80", false, ""},
        {"skip 0xFFFFFFFF after copy 1", "\x81\x0f\x7f\x7f\x7f\xff\x80", false, ""},
        {"number of six bytes", Bytes("\x00\x00\x00\x00\x00\x81\x80\x80", 8), false, ""},
        {"six bytes without an end", Bytes("\x00\x00\x00\x00\x00\x00", 6), false, ""},
        {"five-byte number above 32 bits", Bytes("\x10\x00\x00\x00\x80\x80\x80", 7), false, ""},
        {"insert count of six bytes", Bytes("\x80\x80\x00\x00\x00\x00\x00\x81z", 9), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result rebuilt = Decode(old, c.delta);
        EXPECT_EQ(rebuilt.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(rebuilt.bytes, c.text);
        }
    }
}

// Texts from a small alphabet with words, so that an edited copy has matches to find.
Bytes RandomText(std::mt19937& random, size_t length) {
    static const char* words[] = {"<div>", "</div>", "class=", "\"item\"", " ",    "\r\n",
                                  "href=", "the ",   "page ",  "cache ",   "GET ", "HTTP/1.1"};
    Bytes text;
    while (text.size() < length) {
        if (random() % 4 == 0) {
            // Any byte value may come up, zero and those above 0x7f included, so the texts are not
            // limited to printable characters.
            text += static_cast<char>(random() % 256);
        } else {
            text += words[random() % (sizeof words / sizeof *words)];
        }
    }
    // The last word may overshoot, so the text is cut to the exact length.
    text.resize(length);
    return text;
}

// Takes its own copy, so the caller's old text stays as it was. Zero edits are possible and give
// an identical text.
Bytes Edit(std::mt19937& random, Bytes text) {
    int edits = static_cast<int>(random() % 8);
    for (int i = 0; i < edits; ++i) {
        // The position may equal the size, which appends; one beyond it would make `insert`,
        // `erase` and `substr` throw.
        size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        size_t count = random() % 64;
        switch (random() % 4) {
            case 0:
                text.insert(at, RandomText(random, count));
                break;
            case 1:
                text.erase(at, count);
                break;
            case 2:
                // Flips one bit per byte, turning "a" into "A", so the content changes while the
                // length stays.
                for (size_t k = at; k < text.size() && k < at + count; ++k) text[k] ^= 0x20;
                break;
            default: {  // move a block to the front
                Bytes block = text.substr(at, count);
                text.erase(at, count);
                text.insert(0, block);
            }
        }
    }
    return text;
}

TEST(DeltaCodecTest, EditedTextsRoundTrip) {
    // The seed is fixed and `mt19937` gives the same sequence everywhere, so the round number in a
    // failure message is enough to find its texts again.
    std::mt19937 random(20261216);
    for (int round = 0; round < 400; ++round) {
        Bytes oldText = RandomText(random, random() % 3000);
        // Every tenth round pairs two unrelated texts, where few long matches can be expected; the
        // others edit the old text.
        Bytes newText =
            round % 10 == 9 ? RandomText(random, random() % 3000) : Edit(random, oldText);
        Result delta = Encode(oldText, newText);
        ASSERT_TRUE(delta.ok);
        // Identical texts must cost nothing, whether no edit was drawn or the edits cancelled out.
        if (oldText == newText) {
            EXPECT_TRUE(delta.bytes.empty());
        }
        Result rebuilt = Decode(oldText, delta.bytes);
        ASSERT_TRUE(rebuilt.ok) << "round " << round;
        ASSERT_EQ(rebuilt.bytes, newText) << "round " << round;
    }
}

TEST(DeltaCodecTest, CrcByteTakesTheBodyAfterTheFirstBlankLine) {
    // The expected value: the lowest eight bits of the CRC-32 over the span a case names.
    auto low = [](const Bytes& span) {
        return static_cast<uint8_t>(Crc32(span.data(), static_cast<int>(span.size())) & 0xFF);
    };
    // `span` is the part of `text` the checksum must cover. A blank line counts only if something
    // follows it; with nothing after it, the whole text is taken, header included.
    struct Case {
        const char* what;
        Bytes text;
        Bytes span;
    } cases[] = {
        {"CR LF header", "HTTP/1.0 200 OK\r\nA: b\r\n\r\n<html>", "<html>"},
        {"LF header with one byte", "HTTP/1.0 200 OK\n\nX", "X"},
        {"blank line at the end", "HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n"},
        {"LF LF at the end", "HTTP/1.0 200 OK\n\n", "HTTP/1.0 200 OK\n\n"},
        {"first blank line wins", "H\n\nbody\r\n\r\nmore", "body\r\n\r\nmore"},
        {"no blank line", "just text", "just text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CrcByte(c.text.data(), static_cast<uint32_t>(c.text.size()), CrcSpan::HttpBody),
                  low(c.span));
    }
    // `WholeText` covers the header too, even though this request has a blank line with a body
    // behind it.
    Bytes request = "GET / HTTP/1.0\r\n\r\nxyz";
    EXPECT_EQ(CrcByte(request.data(), static_cast<uint32_t>(request.size()), CrcSpan::WholeText),
              low(request));
    EXPECT_EQ(CrcByte("", 0, CrcSpan::HttpBody), 0);
}

}  // namespace
