// The relay's following of a host's answers, without sockets: whether the host still owes the
// browser an answer after each byte, for answers framed by length, by chunks, by the close, or
// without a body.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResponseTracker.h"

namespace {

struct Case {
    const char* name;
    std::vector<bool> heads;  // one per request sent, true for a HEAD
    std::string answers;
    // The answers end here (all of them owed before); npos when only the close ends them.
    size_t end;
    // What the host's close after all the bytes means.
    bool closedWhole;
};

const std::string kChunked =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
    "5;x=1\r\nhello\r\nA\r\n\r\n0123456\n\r\n0\r\nTrailer: t\r\n\r\n";
const std::string kLength = "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\nbody";

TEST(ProxyTrackerTest, AnAnswerIsOwedUntilItsLastByteAndAfterItNothing) {
    const std::string headAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    const std::string noBody = "HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n";
    const std::string untilClose = "HTTP/1.0 200 OK\r\n\r\nall of it";
    const std::vector<Case> cases = {
        {"length", {false}, kLength, kLength.size(), true},
        {"chunks", {false}, kChunked, kChunked.size(), true},
        {"HEAD", {true}, headAnswer, headAnswer.size(), true},
        {"304", {false}, noBody, noBody.size(), true},
        {"interim answer first",
         {false},
         "HTTP/1.1 100 Continue\r\n\r\n" + kLength,
         25 + kLength.size(),
         true},
        {"two answers in a row",
         {false, true, false},
         kLength + headAnswer + kChunked,
         kLength.size() + headAnswer.size() + kChunked.size(),
         true},
        {"no length", {false}, untilClose, std::string::npos, false},
        {"other protocol", {false}, "HTTP/1.1 101 Switching\r\n\r\nxyz", std::string::npos, false},
        {"no answer", {false}, "garbage\r\n\r\n", std::string::npos, false},
        {"bad chunks", {false}, kChunked.substr(0, 47) + "zz\r\n", std::string::npos, false},
        {"answer cut short", {false, false}, kLength, std::string::npos, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Byte by byte, and all at once.
        CResponseTracker tracker;
        for (const bool head : c.heads) tracker.Expect(head);
        for (size_t i = 0; i < c.answers.size(); ++i) {
            ASSERT_TRUE(tracker.Owed()) << "before byte " << i;
            tracker.Take(&c.answers[i], 1);
            if (i + 1 == c.end) break;
        }
        EXPECT_EQ(tracker.Owed(), c.end == std::string::npos);
        EXPECT_EQ(tracker.HostClosed(), c.closedWhole);

        CResponseTracker whole;
        for (const bool head : c.heads) whole.Expect(head);
        whole.Take(c.answers.data(), c.answers.size());
        EXPECT_EQ(whole.Owed(), c.end == std::string::npos);
    }
}

TEST(ProxyTrackerTest, BytesAfterATunnelOrThatAnswerNothingAreOwedUntilTheClose) {
    CResponseTracker tunnel;
    tunnel.Tunnel();
    EXPECT_TRUE(tunnel.Owed());
    tunnel.Expect(false);
    tunnel.Take(kLength.data(), kLength.size());
    EXPECT_TRUE(tunnel.Owed());

    CResponseTracker unasked;
    EXPECT_FALSE(unasked.Owed());
    EXPECT_TRUE(unasked.HostClosed());
    unasked.Take(kLength.data(), kLength.size());
    EXPECT_TRUE(unasked.Owed());
}

}  // namespace
