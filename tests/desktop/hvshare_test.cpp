// HVShare across processes: each sees the modes the other sets, and the section goes with the
// last process that holds it, also when that process is killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "stand_in.h"
#include "support/process.h"

namespace {

using testing_support::ChildProcess;

using HvShareTest = StandInClientTest;

TEST_F(HvShareTest, ProcessesSeeEachOthersModesAndTheSectionGoesWithTheLastHolder) {
    // Modes: connect, operating, client, re-read-DNS.
    ChildProcess first(Argv({"share|3", "waitmode|2", "hold"}));
    std::string line;
    ASSERT_TRUE(first.ReadLine(line));
    EXPECT_EQ(line, "share 0 0 0 0 0");  // the first in the system starts from zeros

    // A second process finds the first one's modes and sets its own.
    EXPECT_EQ(Client({"watch", "setmode|2"}), "watch 0 0 3 1 0\nsetmode\n");
    ASSERT_TRUE(first.ReadLine(line));
    EXPECT_EQ(line, "saw 2");
    ASSERT_TRUE(first.ReadLine(line));
    EXPECT_EQ(line, "holding");
    EXPECT_EQ(Client({"watch"}), "watch 0 0 2 1 0\n");

    // Killed while it holds the section: nothing of it stays.
    first.Kill(SIGKILL);
    EXPECT_EQ(first.Wait(), -1);
    EXPECT_EQ(Client({"watch"}), "watch 0 0 0 0 0\n");

    // The same when the last holder ends normally.
    EXPECT_EQ(Client({"share|4", "modes"}), "share 0 0 0 0 0\nmodes 0 4 1 0\n");
    EXPECT_EQ(Client({"watch"}), "watch 0 0 0 0 0\n");
}

}  // namespace
