/*
 * Tests null-tolerant string helpers and the search for the end of an HTTP header. The string
 * helpers sort a null pointer before any string, the empty one included, and otherwise agree in
 * sign with the C library. The header helpers scan a counted byte range: FindHttpHeaderEnd gives
 * the position past the blank line and its start through an out parameter, while GetHttpHeaderEnd
 * gives the start alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "HttpHeader.h"
#include "SafeStr.h"

namespace {

// The C library promises only the sign of a comparison, so results are reduced to -1, 0 or 1
// before they are held against the table.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(SafeStrTest, NullSortsFirstAndCompareFollowsTheLibrary) {
    struct Case {
        const char* a;
        const char* b;
        // Limited to four characters, so "HTTP/1.0" and "http/1.1" are equal here although icmp
        // tells them apart.
        int cmp, icmp, nicmp4;
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, 0, 0}, {nullptr, "", -1, -1, -1},
        {"", nullptr, 1, 1, 1},      {"abc", "abd", -1, -1, -1},
        {"Host", "host", -1, 0, 0},  {"HTTP/1.0", "http/1.1", -1, -1, 0},
        {"b", "A", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)"));
        EXPECT_EQ(Sign(SafeStrCmp(c.a, c.b)), c.cmp);
        EXPECT_EQ(Sign(SafeStrICmp(c.a, c.b)), c.icmp);
        EXPECT_EQ(Sign(SafeStrNICmp(c.a, c.b, 4)), c.nicmp4);
    }
    // The null rules give exactly -1 and 1.
    EXPECT_EQ(SafeStrCmp(nullptr, ""), -1);
    EXPECT_EQ(SafeStrICmp("x", nullptr), 1);
}

TEST(SafeStrTest, DupCopiesOrPassesNull) {
    EXPECT_EQ(SafeStrDup(nullptr), nullptr);
    const char* text = "Content-Length";
    char* copy = SafeStrDup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    // The copy is heap memory that the caller releases with free.
    free(copy);
}

TEST(HttpHeaderTest, FindsTheBlankLineThatEndsTheHeader) {
    struct Case {
        std::string text;
        int end;    // offset past the blank line, -1 for none
        int blank;  // offset of the blank line
    };
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\nbody";
    const std::string request = "GET / HTTP/1.0\nHost: h\n\nrest";
    // In the answer the blank line is the "\r\n" before the 4 bytes of "body", hence size - 6; in
    // the request it is a lone "\n" before "rest", hence size - 5.
    const Case cases[] = {
        {answer, static_cast<int>(answer.find("body")), static_cast<int>(answer.size()) - 6},
        {request, static_cast<int>(request.find("rest")), static_cast<int>(request.size()) - 5},
        {"HTTP/1.1 200 OK\r\nA: b\r\n", -1, -1},
        {"HTTP/1.1 200 OK\r\nA: b\r\n\r", -1, -1},
        // Carriage returns between the line feeds do not matter; any other byte does.
        {"A: b\n\r\r\nx", 8, 5},
        {"A: b\n \nx", -1, -1},
        {"\r\n\r\n", 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // A non-null start value shows that a failed search itself sets the out pointer to null.
        const char* blank = reinterpret_cast<const char*>(1);
        const char* end = FindHttpHeaderEnd(c.text.data(), c.text.size(), &blank);
        const char* insert = GetHttpHeaderEnd(c.text.data(), c.text.size());
        if (c.end < 0) {
            EXPECT_EQ(end, nullptr);
            EXPECT_EQ(blank, nullptr);
            EXPECT_EQ(insert, nullptr);
        } else {
            EXPECT_EQ(end, c.text.data() + c.end);
            EXPECT_EQ(blank, c.text.data() + c.blank);
            EXPECT_EQ(insert, c.text.data() + c.blank);
        }
    }
}

TEST(HttpHeaderTest, LooksOnlyWithinTheRange) {
    const std::string text = "GET / HTTP/1.0\r\nHost: h\r\n\r\nbody";
    const size_t full = text.find("body");
    // One byte less leaves the final line feed outside the range, so the header counts as
    // unfinished.
    EXPECT_EQ(FindHttpHeaderEnd(text.data(), full - 1), nullptr);
    EXPECT_EQ(FindHttpHeaderEnd(text.data(), full), text.data() + full);
    EXPECT_EQ(FindHttpHeaderEnd(static_cast<const char*>(nullptr), 10), nullptr);

    // A header can be inserted at the blank line.
    std::string withHeader = text;
    const char* at = GetHttpHeaderEnd(text.data(), text.size());
    ASSERT_NE(at, nullptr);
    withHeader.insert(at - text.data(), "UA-HV: 1\r\n");
    EXPECT_EQ(withHeader, "GET / HTTP/1.0\r\nHost: h\r\nUA-HV: 1\r\n\r\nbody");
}

}  // namespace
