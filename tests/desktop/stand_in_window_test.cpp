// The stand-in desktop client as the control panel meets it: its window "hvclient" takes the
// panel's messages, and its client mode goes back to 0 when it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "host/window.h"
#include "stand_in.h"
#include "support/process.h"

namespace {

using testing_support::ChildProcess;

using StandInWindowTest = StandInClientTest;

TEST_F(StandInWindowTest, TheWindowEmptiesTheCacheAndClosesOnRequest) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    ChildProcess client(Argv(
        {"share|2", "cache|C:\\cache|100000", "page|0|1|a/b|body", "mainwindow", "lookup|a/b"}));
    std::string line;
    for (const char* expected : {"share 0 0 0 0 0", "cache 0", "page 0", "mainwindow"}) {
        ASSERT_TRUE(client.ReadLine(line));
        EXPECT_EQ(line, expected);
    }
    HWND window = FindWindowA(nullptr, "hvclient");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(PostMessageA(window, 5039, 0, 0));
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, "emptied 0");
    ASSERT_TRUE(PostMessageA(window, 5043, 2, 0));
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, "message 5043 2");
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, "closed");
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, "lookup none");
    EXPECT_EQ(client.Wait(), 0);
}

TEST_F(StandInWindowTest, TheClientModeGoesBackToZeroWhenTheClientEnds) {
    ChildProcess panel(Argv({"watch", "hold"}));  // another holder of the section
    std::string line;
    ASSERT_TRUE(panel.ReadLine(line));
    ASSERT_TRUE(panel.ReadLine(line));
    EXPECT_EQ(Client({"share|1", "modes"}), "share 0 0 0 0 0\nmodes 0 1 1 0\n");
    EXPECT_EQ(Client({"watch"}), "watch 0 0 1 0 0\n");
    panel.Kill(SIGKILL);
    panel.Wait();
}

}  // namespace
