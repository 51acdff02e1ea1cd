// Every test gets a fresh device of its own: a temporary directory, named by HOST_DEVICE for
// the test and every process it starts, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testing_support {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Device() const { return device_; }
    // A file below the device's fs/.
    std::filesystem::path Fs(const std::string& relative) const {
        return device_ / "fs" / relative;
    }

    // Sets key=value in [section] of the device's profile.ini, adding either where missing.
    void SetProfile(const std::string& section, const std::string& key, const std::string& value);

private:
    std::filesystem::path device_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// Built programs and libraries of this build.
std::filesystem::path BinDir();
std::filesystem::path LibDir();

}  // namespace testing_support
