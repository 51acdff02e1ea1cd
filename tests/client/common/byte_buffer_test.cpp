/*
 * Checks how CByteBuffer grows, hands out, discards and splits its content. Appends extend the
 * content until a successful detach or Release(1) marks it consumed; the next append then starts
 * again at the front. Content looks at the bytes without changing that state, while Detach takes a
 * copy and leaves the buffer consumed, so the order of calls within a test matters. Tokenize puts
 * its words in a separate block, which the test frees through the first pointer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ByteBuffer.h"

namespace {

std::string Content(CByteBuffer& buffer) {
    // The content is always followed by a NUL within the storage.
    EXPECT_GE(buffer.Capacity(), buffer.Length() + 1);
    EXPECT_EQ(buffer.Data()[buffer.Length()], 0);
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

std::string Detach(CByteBuffer& buffer) {
    BYTE* copy = nullptr;
    DWORD length = 99;
    if (!buffer.DetachCopy(&copy, &length)) {
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(length, 0u);
        return "<none>";
    }
    std::string text(reinterpret_cast<const char*>(copy), length);
    free(copy);
    return text;
}

TEST(ByteBufferTest, GrowsInWholeChunksAndKeepsContent) {
    CByteBuffer buffer(4096);
    EXPECT_EQ(buffer.Capacity(), 4096u);
    EXPECT_EQ(Content(buffer), "");

    std::string first(4000, 'x');
    ASSERT_EQ(buffer.AppendBytes(first.data(), 4000), 1);
    EXPECT_EQ(buffer.Capacity(), 4096u);

    // 4000 + 96 + terminator needs 4097 bytes.
    std::string second(96, 'y');
    ASSERT_EQ(buffer.AppendBytes(second.data(), 96), 1);
    EXPECT_EQ(buffer.Capacity(), 8192u);
    EXPECT_EQ(Content(buffer), first + second);
    // Current is where the latest append began, after the first 4000 bytes, and End is just past
    // the content, at the terminator.
    EXPECT_EQ(buffer.Current(), buffer.Data() + 4000);
    EXPECT_EQ(buffer.End(), buffer.Data() + 4096);

    // An exact fit, terminator included, does not grow.
    CByteBuffer small(8);
    ASSERT_EQ(small.AppendString("1234567"), 1);
    EXPECT_EQ(small.Capacity(), 8u);
    ASSERT_EQ(small.AppendString("8"), 1);
    EXPECT_EQ(small.Capacity(), 16u);
    EXPECT_EQ(Content(small), "12345678");
}

TEST(ByteBufferTest, AppendOfItsOwnContentSurvivesGrowth) {
    CByteBuffer buffer(8);
    ASSERT_EQ(buffer.AppendString("abcdef"), 1);
    // The source lies in the buffer's own storage, and 6 + 6 + 1 = 13 bytes do not fit in 8. The
    // old bytes must therefore stay readable until they have been copied into the grown storage.
    ASSERT_EQ(buffer.AppendBytes(buffer.Data(), 6), 1);
    EXPECT_EQ(Content(buffer), "abcdefabcdef");

    // Consumed content copied back over itself from a later position.
    buffer.Release(1);
    // The content is consumed, so bytes 3 to 8 are written to positions 0 to 5. Source and target
    // overlap at 3 to 5, which needs a copy that allows overlap.
    ASSERT_EQ(buffer.AppendBytes(buffer.Data() + 3, 6), 1);
    EXPECT_EQ(Content(buffer), "defabc");
}

TEST(ByteBufferTest, RefusesNothingToAppend) {
    CByteBuffer buffer(16);
    ASSERT_EQ(buffer.AppendString("keep"), 1);
    EXPECT_EQ(buffer.AppendBytes(nullptr, 3), 0);
    EXPECT_EQ(buffer.AppendBytes("x", 0), 0);
    EXPECT_EQ(buffer.AppendString(nullptr), 0);
    EXPECT_EQ(buffer.AppendString(""), 0);
    EXPECT_EQ(Content(buffer), "keep");
    // A refused append changes neither the content nor its state: "keep" is still waiting to be
    // handed out.
    EXPECT_FALSE(buffer.IsConsumed());
}

TEST(ByteBufferTest, DetachedContentIsReplacedByTheNextAppend) {
    CByteBuffer buffer(16);
    EXPECT_EQ(Detach(buffer), "<none>");  // a fresh buffer holds nothing to hand out

    ASSERT_EQ(buffer.AppendString("GET "), 1);
    ASSERT_EQ(buffer.AppendString("/index.html"), 1);
    EXPECT_EQ(Detach(buffer), "GET /index.html");
    EXPECT_TRUE(buffer.IsConsumed());
    EXPECT_EQ(Detach(buffer), "<none>");  // consumed

    // Until the next append the old content is still there to look at.
    EXPECT_EQ(buffer.End(), buffer.Data() + 15);
    EXPECT_EQ(buffer.Current(), buffer.Data() + 4);

    // Added to the old 15 bytes, these four and the terminator would need 20 bytes. The capacity
    // of 16 checked below shows that they replaced them instead.
    ASSERT_EQ(buffer.AppendString("HEAD"), 1);
    EXPECT_EQ(Content(buffer), "HEAD");
    EXPECT_EQ(buffer.Current(), buffer.Data());
    EXPECT_EQ(buffer.Capacity(), 16u);
}

TEST(ByteBufferTest, ResetWaitsForUnconsumedContentToBeHandedOut) {
    CByteBuffer buffer(16);
    ASSERT_EQ(buffer.AppendString("abc"), 1);
    // Nothing has taken "abc" yet, so the reset is only remembered and the content stays.
    buffer.Reset();
    EXPECT_EQ(Content(buffer), "abc");

    // Appends still extend it; the next detach hands it all out and empties the buffer.
    ASSERT_EQ(buffer.AppendString("def"), 1);
    EXPECT_EQ(Detach(buffer), "abcdef");
    EXPECT_EQ(buffer.Length(), 0u);
    EXPECT_EQ(Content(buffer), "");
    EXPECT_EQ(buffer.End(), buffer.Data());

    // The reset was carried out once; later content is kept past a detach.
    ASSERT_EQ(buffer.AppendString("xyz"), 1);
    EXPECT_EQ(Detach(buffer), "xyz");
    EXPECT_EQ(buffer.Length(), 3u);

    // On consumed content a reset empties at once.
    buffer.Reset();
    EXPECT_EQ(buffer.Length(), 0u);
    EXPECT_EQ(Content(buffer), "");
}

TEST(ByteBufferTest, ReleaseMarksConsumedOnlyWhenAsked) {
    CByteBuffer buffer(16);
    ASSERT_EQ(buffer.AppendString("one"), 1);
    // Release(0) leaves the content unconsumed, so "two" is added after "one" rather than
    // replacing it.
    buffer.Release(0);
    ASSERT_EQ(buffer.AppendString("two"), 1);
    EXPECT_EQ(Content(buffer), "onetwo");
    buffer.Release(1);
    EXPECT_EQ(Detach(buffer), "<none>");
    ASSERT_EQ(buffer.AppendString("three"), 1);
    EXPECT_EQ(Content(buffer), "three");
}

TEST(ByteBufferTest, FindCharGivesThePositionPastTheCharacter) {
    CByteBuffer buffer(16);
    EXPECT_EQ(buffer.FindChar('a'), nullptr);
    ASSERT_EQ(buffer.AppendString("ab\ncd"), 1);
    EXPECT_EQ(buffer.FindChar('\n'), buffer.Data() + 3);
    EXPECT_EQ(buffer.FindChar('d'), buffer.End());
    EXPECT_EQ(buffer.FindChar('z'), nullptr);
    // The terminator lies outside the content and does not count as a match.
    EXPECT_EQ(buffer.FindChar('\0'), nullptr);

    // The search ends at the first NUL of the content.
    ASSERT_EQ(buffer.AppendBytes("\0x", 2), 1);
    EXPECT_EQ(buffer.FindChar('x'), nullptr);
}

struct TokenizeCase {
    const char* content;
    const char* delimiters;
    // Highest index that may be written, so out needs one entry more than this. When the words
    // reach it, that last entry is an empty string: "a b c" with 1 gives "a" and "".
    int highestIndex;
    // When set, a line feed ends the scan, so only the first line is split.
    int stopAtNewline;
    // The two rows for "  a b" expect the same words with this set or clear.
    int skipLeading;
    // Index of the last word, not the number of words; one word gives 0.
    int expected;
    std::vector<std::string> tokens;
};

TEST(ByteBufferTest, TokenizeSplitsHeaderLines) {
    const TokenizeCase cases[] = {
        {"GET  /x HTTP/1.0", " ", 8, 0, 0, 2, {"GET", "/x", "HTTP/1.0"}},
        {"a b ", " ", 8, 0, 0, 2, {"a", "b", ""}},
        {"a b c", " ", 1, 0, 0, 1, {"a", ""}},
        {"a", " ", 1, 0, 0, 0, {"a"}},
        {"  a b", " ", 8, 0, 1, 1, {"a", "b"}},
        {"  a b", " ", 8, 0, 0, 1, {"a", "b"}},
        {"   ", " ", 8, 0, 0, 0, {""}},
        {"Host: example.com\r\n", " \r\n", 8, 0, 0, 2, {"Host:", "example.com", ""}},
        {"GET http://h/ HTTP/1.0\nHost: h\n\n", " ", 8, 1, 0, 2, {"GET", "http://h/", "HTTP/1.0"}},
        {"GET / HTTP/1.0\nHost: h", " ", 8, 0, 0, 3, {"GET", "/", "HTTP/1.0\nHost:", "h"}},
        // A line feed that is also a delimiter still ends the scan.
        {"a\nb", "\n", 8, 1, 0, 0, {"a"}},
        {"POST /login?x=1 HTTP/1.1", " ?", 3, 0, 0, 3, {"POST", "/login", "x=1", ""}},
    };
    for (const TokenizeCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "content '" << c.content << "' highest " << c.highestIndex);
        CByteBuffer buffer(64);
        ASSERT_EQ(buffer.AppendString(c.content), 1);
        // Filled with a non-null value so that the entries after the last word pass only if
        // Tokenize itself sets them to null.
        std::vector<char*> out(c.highestIndex + 1, reinterpret_cast<char*>(1));
        int last = buffer.Tokenize(c.delimiters, out.data(), c.highestIndex, c.stopAtNewline,
                                   c.skipLeading);
        ASSERT_EQ(last, c.expected);
        std::vector<std::string> got;
        for (int i = 0; i <= last; ++i) got.emplace_back(out[i]);
        EXPECT_EQ(got, c.tokens);
        for (int i = last + 1; i <= c.highestIndex; ++i) EXPECT_EQ(out[i], nullptr) << i;
        // One block for all the words.
        free(out[0]);
    }
}

TEST(ByteBufferTest, TokenizeRefusesBadArguments) {
    CByteBuffer buffer(64);
    char* out[257];
    out[0] = reinterpret_cast<char*>(1);
    EXPECT_EQ(buffer.Tokenize(" ", out, 4, 0, 0), -1);  // empty
    EXPECT_EQ(out[0], nullptr);

    ASSERT_EQ(buffer.AppendString("a b"), 1);
    EXPECT_EQ(buffer.Tokenize(nullptr, out, 4, 0, 0), -1);
    // The highest index must be from 1 to 255: 0, -1 and 256 are refused.
    EXPECT_EQ(buffer.Tokenize(" ", out, 0, 0, 0), -1);
    EXPECT_EQ(buffer.Tokenize(" ", out, -1, 0, 0), -1);
    EXPECT_EQ(buffer.Tokenize(" ", out, 256, 0, 0), -1);

    // The highest index allowed, on content with more words than that.
    std::string many;
    for (int i = 0; i < 300; ++i) many += "w ";
    CByteBuffer large(64);
    ASSERT_EQ(large.AppendString(many.c_str()), 1);
    // Of the 300 words, 255 fill entries 0 to 254, and entry 255 is the empty string that marks
    // the limit.
    ASSERT_EQ(large.Tokenize(" ", out, 255, 0, 0), 255);
    EXPECT_STREQ(out[254], "w");
    EXPECT_STREQ(out[255], "");
    free(out[0]);
}

}  // namespace
