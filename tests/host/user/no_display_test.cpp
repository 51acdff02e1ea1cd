// A program that needs windows, started with no X display to use: it says so on standard error.
#include <gtest/gtest.h>

#include <string>

#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::BinDir;
using testing_support::RunProcess;

TEST(NoDisplayTest, AProgramWithoutADisplaySaysItCannotOpenOne) {
    auto run = RunProcess(
        {"env", "-u", "DISPLAY", (BinDir() / "win_peer").string(), "serve", "Lonely", "Lonely"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("cannot open the display: DISPLAY is not set"), std::string::npos)
        << run.err;
}

}  // namespace
