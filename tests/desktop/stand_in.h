// Tests that run the stand-in desktop client (tests/peers/hvclient.cpp): it finds HVCache and
// HVShare on the module path of this build.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/device_fixture.h"
#include "support/process.h"

class StandInClientTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        setenv("HOST_MODULE_PATH", testing_support::LibDir().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("HOST_MODULE_PATH");
        unsetenv("HVCLIENT_STOP_AT");
        DeviceTest::TearDown();
    }

    std::vector<std::string> Argv(const std::vector<std::string>& commands) {
        std::vector<std::string> argv{(testing_support::BinDir() / "hvclient").string()};
        argv.insert(argv.end(), commands.begin(), commands.end());
        return argv;
    }
    // The client run to its end with these commands: its output.
    std::string Client(const std::vector<std::string>& commands) {
        auto result = testing_support::RunProcess(Argv(commands), 20000);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }
};
