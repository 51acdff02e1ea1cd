// The relay's reading of browser requests, without sockets: request lines, the rewritten
// request with its device line, bodies by count and by chunks, CONNECT, and what cannot be
// relayed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "RequestReader.h"

namespace {

// Built by DeviceLine itself, while the expected strings below spell out UA-HV: 5002007, so a
// change in its format fails the relay tests as well as its own.
const std::string kDevice = DeviceLine(5, 2, 7);

// Feeds the pieces one after another and collects every action.
std::vector<RelayAction> FeedAll(CRequestReader& reader, const std::vector<std::string>& pieces) {
    // One vector serves for all pieces because Feed appends to it. The reader comes by reference,
    // so a test can still ask it for its state afterwards.
    std::vector<RelayAction> actions;
    for (const std::string& piece : pieces) reader.Feed(piece.data(), piece.size(), actions);
    return actions;
}

// Joins the bytes meant for the host, so that a test states what the host receives and not how the
// reader splits it into actions.
std::string HostBytes(const std::vector<RelayAction>& actions) {
    std::string bytes;
    for (const RelayAction& a : actions)
        if (a.kind == RelayAction::ToHost) bytes += a.bytes;
    return bytes;
}

// Gives the connect targets in order. The reader asks for a connection at each request it
// rewrites, even when the target stays the same, so the count of targets is also the count of
// requests recognised.
std::vector<RelayTarget> Targets(const std::vector<RelayAction>& actions) {
    std::vector<RelayTarget> targets;
    for (const RelayAction& a : actions)
        if (a.kind == RelayAction::Connect) targets.push_back(a.target);
    return targets;
}

// Looks at the last action only: whatever the reader gave out before the end is allowed here, and
// a test that forbids it must check that separately.
bool Ended(const std::vector<RelayAction>& actions) {
    return !actions.empty() && actions.back().kind == RelayAction::End;
}

// The first number is written as it is, the other two with zeros up to three digits. Three digits
// are a minimum and not a limit: 1000 keeps its four, so 4294967295, 1000 and 12 become
// 4294967295, 1000 and 012 run together. The line end in front closes the request line that the
// text is put behind.
TEST(ProxyReaderTest, DeviceLineRunsTheThreeNumbersTogether) {
    EXPECT_EQ(DeviceLine(5, 2, 7), "\r\nUA-HV: 5002007\r\n");
    EXPECT_EQ(DeviceLine(0, 255, 255), "\r\nUA-HV: 0255255\r\n");
    EXPECT_EQ(DeviceLine(4294967295u, 1000, 12), "\r\nUA-HV: 42949672951000012\r\n");
}

TEST(ProxyReaderTest, RequestLinesThatCanAndCannotBeRelayed) {
    // Rows that are to be refused give only the first four values. The rest take their defaults
    // and are not compared.
    struct Case {
        const char* method;
        const char* url;
        // The port taken when the URL names none. With 0 here the result is port 80.
        DWORD defaultPort;
        bool ok;
        const char* host = "";
        DWORD port = 0;
        const char* path = "";
        bool connect = false;
    };
    const Case cases[] = {
        {"GET", "http://h/", 0, true, "h", 80, "/", false},
        {"get", "HTTP://h:81/a/b?c=d", 0, true, "h", 81, "/a/b?c=d", false},
        {"HEAD", "https://h", 0, true, "h", 80, "/", false},
        {"Post", "http://h:8080/x", 0, true, "h", 8080, "/x", false},
        {"GET", "http://h/x", 8401, true, "h", 8401, "/x", false},
        {"GET", "http://h:0/x", 8401, true, "h", 80, "/x", false},
        {"GET", "http://h:/x", 0, true, "h", 80, "/x", false},
        {"GET", "http://h:65535/", 0, true, "h", 65535, "/", false},
        {"CONNECT", "h:443", 0, true, "h", 443, "", true},
        {"connect", "h", 0, true, "h", 80, "", true},
        {"GET", "http://h:65536/", 0, false},
        {"GET", "http://h:70000/", 0, false},
        {"GET", "http://h:8o/", 0, false},
        {"GET", "http://h:-1/", 0, false},
        {"GET", "http://h:0000080/", 0, false},
        {"GET", "/relative", 0, false},
        {"GET", "ftp://h/", 0, false},
        {"GET", "http:///nohost", 0, false},
        {"GET", "http://:80/", 0, false},
        {"CONNECT", ":443", 0, false},
        {"OPTIONS", "*", 0, false},
        {"PUT", "http://h/", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.url);
        RequestLine line;
        ASSERT_EQ(ParseHttpHeader(c.method, c.url, "HTTP/1.1", c.defaultPort, line), c.ok);
        // After a refusal the fields of the line are not relied on, so nothing more is compared.
        if (!c.ok) continue;
        EXPECT_EQ(line.host, c.host);
        EXPECT_EQ(line.port, c.port);
        EXPECT_EQ(line.isConnect, c.connect);
        // A CONNECT names only host and port, so its path is left out of the comparison.
        if (!c.connect) {
            EXPECT_EQ(line.path, c.path);
        }
        // The method is matched without regard to case but kept as the browser wrote it: "get"
        // stays "get".
        EXPECT_EQ(line.method, c.method);
        EXPECT_EQ(line.version, "HTTP/1.1");
    }
}

TEST(ProxyReaderTest, GetIsRewrittenWithTheDeviceLineAfterItsRequestLine) {
    // With no server given, the request goes to the host its URL names, and the target's last
    // field is false.
    CRequestReader reader(nullptr, 0, kDevice);
    auto actions =
        FeedAll(reader, {"GET http://h:81/a/b HTTP/1.0\r\nHost: h\r\nAccept: */*\r\n\r\n"});
    // Stops the test before the indexing below if there are fewer actions. Two are expected: the
    // connection first, then the whole rewritten header in one piece.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].kind, RelayAction::Connect);
    EXPECT_EQ(actions[0].target, (RelayTarget{"h", 81, false}));
    EXPECT_EQ(HostBytes(actions),
              "GET /a/b HTTP/1.0\r\nUA-HV: 5002007\r\nHost: h\r\nAccept: */*\r\n\r\n");
    EXPECT_FALSE(reader.InRequest());
}

TEST(ProxyReaderTest, OptimisedRequestsGoToTheServerOnTheUrlsPortElseTheServersPort) {
    CRequestReader reader("server.example", 8401, kDevice);
    auto actions =
        FeedAll(reader, {"GET http://h/ HTTP/1.0\r\n\r\n", "GET http://h:8080/x HTTP/1.0\r\n\r\n"});
    // The first URL names no port and takes the server's 8401, the second keeps its own 8080. The
    // URL's host is in neither target.
    EXPECT_EQ(Targets(actions), (std::vector<RelayTarget>{{"server.example", 8401, true},
                                                          {"server.example", 8080, true}}));
    EXPECT_EQ(HostBytes(actions),
              "GET / HTTP/1.0\r\nUA-HV: 5002007\r\n\r\n"
              "GET /x HTTP/1.0\r\nUA-HV: 5002007\r\n\r\n");
}

TEST(ProxyReaderTest, RequestIsHeldUntilItsLineAndHeaderAreComplete) {
    // Split in every place: the request line, the line end, the header's blank line.
    const std::string request = "GET http://h/whoami HTTP/1.1\r\nHost: h\r\n\r\n";
    // The cut stops one short of the full size, so the first piece lacks at least the final line
    // feed and must bring out no action, not even the connection.
    for (size_t cut = 1; cut < request.size(); ++cut) {
        SCOPED_TRACE(cut);
        CRequestReader reader(nullptr, 0, kDevice);
        std::vector<RelayAction> actions;
        reader.Feed(request.data(), cut, actions);
        EXPECT_TRUE(actions.empty());
        reader.Feed(request.data() + cut, request.size() - cut, actions);
        EXPECT_EQ(HostBytes(actions), "GET /whoami HTTP/1.1\r\nUA-HV: 5002007\r\nHost: h\r\n\r\n");
        EXPECT_EQ(Targets(actions).size(), 1u);
    }
}

TEST(ProxyReaderTest, BodyGoesByCountWithItsZeroBytesAndTheNextRequestIsRewritten) {
    // The length is given because the text holds zero bytes, at the first of which a plain literal
    // would end. The last 26 bytes look like a complete request and must still pass as body.
    const std::string body("a\0b\0\0c\r\n\r\nGET http://x/ HTTP/1.0\r\n\r\n", 36);
    const std::string header =
        "POST http://h/echo HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n";
    const std::string next = "GET http://h/n HTTP/1.1\r\n\r\n";
    CRequestReader reader(nullptr, 0, kDevice);
    std::vector<RelayAction> actions;
    // Five of the 36 body bytes come with the header, so the reader has to carry a count of 31
    // over to the next piece.
    const std::string first = header + body.substr(0, 5);
    reader.Feed(first.data(), first.size(), actions);
    EXPECT_TRUE(reader.InRequest());
    // The body ends in the middle of this piece. One byte too many or too few in the count would
    // spoil the start of the next request, which then would not be rewritten.
    const std::string rest = body.substr(5) + next;
    reader.Feed(rest.data(), rest.size(), actions);
    EXPECT_FALSE(reader.InRequest());
    EXPECT_EQ(HostBytes(actions),
              "POST /echo HTTP/1.1\r\nUA-HV: 5002007\r\nContent-Length: 36\r\n\r\n" + body +
                  "GET /n HTTP/1.1\r\nUA-HV: 5002007\r\n\r\n");
    EXPECT_EQ(Targets(actions).size(), 2u);
}

// A chunked body whose data holds line ends, zero bytes and a request line, in chunks of one to
// seven bytes with extensions on some of their size lines, and a trailer.
std::string ChunkedBody(const std::string& data) {
    std::string body;
    size_t at = 0;
    for (size_t n = 0; at < data.size(); ++n) {
        // Sizes run from 1 to 7 and start again, the last one cut to what is left. The 42 bytes of
        // the test below give twelve chunks: 28 bytes in the first seven, 10 in the next four, and
        // 4 where the pattern would give 5.
        const size_t size = std::min<size_t>(1 + n % 7, data.size() - at);
        char line[32];
        std::snprintf(line, sizeof line, n % 3 == 0 ? "%zX;name=\"v\"\r\n" : "%zx\r\n", size);
        body += line + data.substr(at, size) + "\r\n";
        at += size;
    }
    // The zero chunk alone does not end the body: the trailer line and the blank line after it
    // still belong to it.
    return body + "0\r\nX-Sum: 1\r\n\r\n";
}

TEST(ProxyReaderTest, ChunkedBodyGoesUnchangedByItsFramingAndTheNextRequestIsRewritten) {
    // The data holds its own "0" line followed by a blank line. A reader that searched for the end
    // of the body instead of counting chunk sizes would stop there.
    static const char kData[] = "a\0b\r\n\r\nGET http://x/ HTTP/1.0\r\n\r\n\r\n0\r\n\r\nzz";
    // Takes off the literal's closing zero byte and keeps the one inside the data.
    const std::string data(kData, sizeof kData - 1);
    const std::string header = "POST http://h/echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string body = ChunkedBody(data);
    const std::string next = "GET http://h/n HTTP/1.1\r\n\r\n";
    const std::string expected =
        "POST /echo HTTP/1.1\r\nUA-HV: 5002007\r\nTransfer-Encoding: chunked\r\n\r\n" + body +
        "GET /n HTTP/1.1\r\nUA-HV: 5002007\r\n\r\n";
    const std::string all = header + body + next;
    // Cut in every place of the body, and byte by byte.
    for (size_t cut = header.size(); cut <= header.size() + body.size(); ++cut) {
        SCOPED_TRACE(cut);
        CRequestReader reader(nullptr, 0, kDevice);
        std::vector<RelayAction> actions;
        reader.Feed(all.data(), cut, actions);
        // The request stays open through the trailer. Only at the last cut, with the trailer's
        // blank line taken in, is it over.
        EXPECT_EQ(reader.InRequest(), cut < header.size() + body.size());
        reader.Feed(all.data() + cut, all.size() - cut, actions);
        EXPECT_EQ(HostBytes(actions), expected);
        EXPECT_EQ(Targets(actions).size(), 2u);
    }
    CRequestReader reader(nullptr, 0, kDevice);
    std::vector<RelayAction> actions;
    // Single bytes split each size line and line end, so the reader's place in the framing must
    // survive between calls.
    for (const char c : all) reader.Feed(&c, 1, actions);
    EXPECT_EQ(HostBytes(actions), expected);
    EXPECT_FALSE(reader.InRequest());
}

TEST(ProxyReaderTest, ChunkedBodiesThatCannotBeFollowedEndTheRelay) {
    const std::string post = "POST http://h/echo HTTP/1.1\r\n";
    // In order: a size that is no hex number, an empty size line, four bytes of data in a chunk of
    // three, a size of sixteen hex digits, and then a size line and a trailer that run on without
    // an end. The last two must be given up at some length, or the reader would hold or follow
    // them without bound.
    const std::vector<std::string> cases = {
        post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
        post + "Transfer-Encoding: chunked\r\n\r\n\r\n",
        post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n",
        post + "Transfer-Encoding: chunked\r\n\r\n1000000000000000\r\n",
        post + "Transfer-Encoding: chunked\r\n\r\n5" + std::string(5000, ' '),
        post + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + std::string(70000, 'x'),
        // Framed two ways, the host might take the other than the proxy.
        post + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n",
        post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
        // A coding that does not end in chunked has no end the proxy can find.
        post + "Transfer-Encoding: chunked, gzip\r\n\r\n",
    };
    for (const std::string& bytes : cases) {
        // Leaves out the start common to the cases and shortens the long ones, which run to
        // thousands of bytes.
        SCOPED_TRACE(bytes.substr(post.size(), 60));
        CRequestReader reader(nullptr, 0, kDevice);
        EXPECT_TRUE(Ended(FeedAll(reader, {bytes})));
    }
    // The coding's name in any case, after other codings.
    CRequestReader reader(nullptr, 0, kDevice);
    auto actions =
        FeedAll(reader, {post + "Transfer-Encoding: gzip, CHUNKED\r\n\r\n1\r\nz\r\n0\r\n\r\n"});
    // Both checks are needed: a reader still waiting for the end of the body would pass the first
    // one alone.
    EXPECT_FALSE(Ended(actions));
    EXPECT_FALSE(reader.InRequest());
}

TEST(ProxyReaderTest, EmptyLinesBetweenRequestsGoToTheHostAndArePassedOverBeforeTheFirst) {
    CRequestReader reader(nullptr, 0, kDevice);
    // The first empty line has no host to go to yet and is dropped. The third piece comes after a
    // request and is passed on, which gives the extra line end in the expected bytes.
    auto actions = FeedAll(reader, {"\r\n", "GET http://h/ HTTP/1.1\r\n\r\n", "\r\n",
                                    "GET http://h/2 HTTP/1.1\r\n\r\n"});
    EXPECT_FALSE(Ended(actions));
    EXPECT_EQ(
        HostBytes(actions),
        "GET / HTTP/1.1\r\nUA-HV: 5002007\r\n\r\n\r\nGET /2 HTTP/1.1\r\nUA-HV: 5002007\r\n\r\n");
}

TEST(ProxyReaderTest, ConnectIsAnsweredAndWhatFollowsTheHeaderIsTunnelled) {
    CRequestReader reader("server.example", 8401, kDevice);
    // The tail holds a zero byte, hence the length, and a request line that would be rewritten if
    // the reader still looked for requests after the CONNECT.
    const std::string tail("\x16\x03\x01\0\x05GET http://h/ HTTP/1.0\r\n\r\n", 31);
    auto actions = FeedAll(reader, {"CONNECT h:443 HTTP/1.0\r\n", "Host: h:443\r\n\r\n" + tail,
                                    std::string("\0\1\2", 3)});
    // At least three, since the tunnelled bytes may come in more than one action. The order of the
    // first two is fixed.
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ(actions[0].kind, RelayAction::Connect);
    // The tunnel goes to the named host itself, even on an optimised relay.
    EXPECT_EQ(actions[0].target, (RelayTarget{"h", 443, false}));
    EXPECT_EQ(actions[1].kind, RelayAction::ToBrowser);
    EXPECT_EQ(actions[1].bytes,
              "HTTP/1.0 200 Connection established\nProxy-Agent: Halvoran\r\n\r\n");
    // The host gets neither the CONNECT header nor a device line, just the bytes that follow.
    EXPECT_EQ(HostBytes(actions), tail + std::string("\0\1\2", 3));
    EXPECT_TRUE(reader.InTunnel());
}

TEST(ProxyReaderTest, WhatIsNoRequestGoesUnchangedToTheHostOrEndsAFreshRelay) {
    {
        CRequestReader reader(nullptr, 0, kDevice);
        auto actions = FeedAll(reader, {"OPTIONS * HTTP/1.1\r\n\r\n"});
        EXPECT_TRUE(Ended(actions));
        EXPECT_TRUE(reader.Ended());
        // Nothing more is taken after the end.
        std::vector<RelayAction> later;
        // Goes into a vector of its own, so that the earlier actions cannot hide a new one. The
        // request is a good one, so only the ended state can be the reason it is refused.
        reader.Feed("GET http://h/ HTTP/1.0\r\n\r\n", 26, later);
        EXPECT_TRUE(later.empty());
    }
    {
        CRequestReader reader(nullptr, 0, kDevice);
        auto actions = FeedAll(
            reader, {"GET http://h/ HTTP/1.1\r\n\r\n", "OPTIONS * HTTP/1.1\r\nX: y\r\n\r\n"});
        EXPECT_FALSE(Ended(actions));
        // With a host already connected, the unknown request follows the first one there, without
        // a device line and without ending the relay.
        EXPECT_EQ(HostBytes(actions),
                  "GET / HTTP/1.1\r\nUA-HV: 5002007\r\n\r\n"
                  "OPTIONS * HTTP/1.1\r\nX: y\r\n\r\n");
    }
}

TEST(ProxyReaderTest, OverlongOrMalformedRequestsEndTheRelay) {
    // The first case has no line end at all, so the limit must act while the line is still
    // arriving. The second has the same line complete.
    const std::string longLine = "GET http://h/" + std::string(kMaxRequestLine + 10, 'a');
    const std::string longHeader =
        "GET http://h/ HTTP/1.1\r\n" + std::string(kMaxRequestHeader, 'b') + "\r\n";
    const std::vector<std::vector<std::string>> cases = {
        {longLine},
        {longLine + " HTTP/1.1\r\n\r\n"},
        {longHeader},
        {"POST http://h/ HTTP/1.1\r\nContent-Length: 12x\r\n\r\n"},
        {"POST http://h/ HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"},
        {"GET http://h:70000/ HTTP/1.1\r\n\r\n"},
        {"GET / HTTP/1.1\r\n\r\n"},
        {"garbage\r\n"},
    };
    for (const auto& pieces : cases) {
        SCOPED_TRACE(pieces[0].substr(0, 60));
        CRequestReader reader(nullptr, 0, kDevice);
        auto actions = FeedAll(reader, pieces);
        EXPECT_TRUE(Ended(actions));
        // The faults are found before anything is sent: even the request with two differing
        // lengths, whose request line is good, leaves the host without a byte.
        EXPECT_TRUE(HostBytes(actions).empty());
    }
    // Below the limits nothing ends: the reader waits for the rest.
    CRequestReader reader(nullptr, 0, kDevice);
    // The 13 characters before the run of letters bring the line to seven bytes under the limit.
    auto actions = FeedAll(reader, {"GET http://h/" + std::string(kMaxRequestLine - 20, 'a')});
    EXPECT_TRUE(actions.empty());
}

}  // namespace
