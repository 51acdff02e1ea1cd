// The proxy list's reading and rewriting, and the process name pattern, on their own.
#include <gtest/gtest.h>

#include <string>

#include "ProxyList.h"
#include "TaskList.h"

namespace {

// Each list goes through Normalise before HttpProxy reads the same string, so the expected values
// belong to the list as Normalise left it. The result is 0 for a proxy found, 1 for a list without
// an http entry and -4 for a proxy that cannot be read. A host of 128 characters passes and one of
// 129 does not; a port of 33 digits fails, and "8\t0" gives port 8 because the tab ends it.
TEST(ProxyListTest, HttpProxyOfNormalisedLists) {
    struct Case {
        std::string list;
        bool single;
        int result;
        std::string host, port;
    } cases[] = {
        {"proxy:80", true, 0, "proxy", "80"},
        {"http=h:1;ftp=f:21", false, 0, "h", "1"},
        {"ftp=f:21;https=s:443", false, 1, "", ""},
        {"ftp=f:21;http=", false, -4, "", ""},
        {"http=hostonly;ftp=f:21", false, -4, "", ""},
        {"http=" + std::string(129, 'h') + ":80", false, -4, "", ""},
        {"http=" + std::string(128, 'h') + ":8\t0", false, 0, std::string(128, 'h'), "8"},
        {"http=h:" + std::string(33, '9'), false, -4, "", ""},
        {std::string(10000, 'x'), true, -4, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.substr(0, 60));
        // Host and port start empty for every row, so the rows with result 1 or -4 also check that
        // neither is left half filled.
        std::string list = c.list, host, port;
        EXPECT_EQ(proxylist::Normalise(list), c.single);
        EXPECT_EQ(proxylist::HttpProxy(list, host, port), c.result);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

// The http entry goes in by position, after ftp and gopher and before https or socks, not simply
// at the end.
TEST(ProxyListTest, RemoveAndMergeTheHttpEntry) {
    const std::string ours = "http=127.0.0.1:8000";
    EXPECT_EQ(proxylist::WithoutHttp("ftp=f:21;http=h:1;https=s:443"), "ftp=f:21;https=s:443");
    EXPECT_EQ(proxylist::WithoutHttp("ftp=f:21;http=h:1"), "ftp=f:21");
    EXPECT_EQ(proxylist::WithoutHttp("http=h:1"), "");
    // Two http entries (a list written by hand): both go, so that only ours is merged in.
    EXPECT_EQ(proxylist::WithoutHttp("ftp=p:1;http=h:1;gopher=p:1;http=p:1;s=s:2"),
              "ftp=p:1;gopher=p:1;s=s:2");
    EXPECT_EQ(proxylist::MergeHttp(proxylist::WithoutHttp("ftp=p:1;gopher=p:1;http=p:1;http=p:1"),
                                   ours, true),
              "ftp=p:1;gopher=p:1;" + ours + ";");
    // A bare proxy serves http too, so removing http has to spell out the other protocols that
    // still use p:80.
    EXPECT_EQ(proxylist::WithoutHttp("p:80"), "ftp=p:80;gopher=p:80;https=p:80");
    EXPECT_EQ(proxylist::MergeHttp("ftp=f:21;https=s:443", ours, false),
              "ftp=f:21;" + ours + ";https=s:443");
    EXPECT_EQ(proxylist::MergeHttp("ftp=f:21;gopher=g:70", ours, false),
              "ftp=f:21;gopher=g:70;" + ours);
    // The semicolon already at the end serves as the separator and is not doubled.
    EXPECT_EQ(proxylist::MergeHttp("ftp=f:21;", ours, false), "ftp=f:21;" + ours);
    // One proxy for all three again: the list becomes it, with the same-proxy flag only.
    EXPECT_EQ(proxylist::MergeHttp("ftp=p:1;gopher=p:1;https=s:2", "http=p:1", true), "p:1");
    // Without the flag the same input keeps its separate entries, so https=s:2 survives; the
    // collapse to p:1 above drops it.
    EXPECT_EQ(proxylist::MergeHttp("ftp=p:1;gopher=p:1;https=s:2", "http=p:1", false),
              "ftp=p:1;gopher=p:1;http=p:1;https=s:2");
    EXPECT_EQ(proxylist::MergeHttp("ftp=p:1;gopher=p:1;socks=s:2", "http=p:1", true),
              "ftp=p:1;gopher=p:1;http=p:1;socks=s:2");
    // A long list is kept whole, never cut to fit.
    std::string longList = "ftp=" + std::string(300, 'f') + ":21;https=s:443";
    std::string merged = proxylist::MergeHttp(longList, ours, true);
    EXPECT_EQ(merged, "ftp=" + std::string(300, 'f') + ":21;" + ours + ";https=s:443;");
}

// The name is upper-cased for the comparison but the pattern is not, so a lower-case pattern fails
// even against an identical name. The whole name must match: "hvclientx" fails against HVCLIENT.
// In "abcabcabd" the star has to try again after AB is followed by C. The last row makes eight
// stars fail on a long run of one letter; only the result is checked, not the time taken.
TEST(MatchPatternTest, PatternsAgainstUpperCasedNames) {
    struct Case {
        const char *string, *pattern;
        BOOL match;
    } cases[] = {
        {"hvclient", "HVCLIENT", TRUE},
        {"hvclient", "hvclient", FALSE},
        {"HVCLIENT", "HV*", TRUE},
        {"hvclient", "*CLIENT", TRUE},
        {"hvclient", "H?CLIENT", TRUE},
        {"hvclient", "H[A-Z]CLIENT", TRUE},
        {"h1client", "H[A-Z]CLIENT", FALSE},
        {"hvclient", "H[UVW]*", TRUE},
        {"hvclient", "H[V", FALSE},
        {"", "*", TRUE},
        {"", "", TRUE},
        {"a", "", FALSE},
        {"hvclientx", "HVCLIENT", FALSE},
        {"abcabcabd", "*ABD", TRUE},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*A*A*A*A*A*A*A*C", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPattern(c.string, c.pattern), c.match) << c.string << " " << c.pattern;
}

}  // namespace
