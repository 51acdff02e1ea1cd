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

    // Message boxes are answered from these lines (see host/window.h), never by a person.
    void SetAnswers(const std::string& lines);
    // The device's record of message boxes.
    std::string UiLog() const;

private:
    std::filesystem::path device_;
    std::string previous_;
    bool hadPrevious_ = false;
    bool setAnswers_ = false;
};

// A device whose module path finds the modules of this build (LibDir()).
class ModulePathTest : public DeviceTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// How many times `part` stands in `text` (overlapping ones counted), as the lines of a log.
inline size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Whether windows can be made; tests that need them skip with kNoDisplay otherwise.
bool HaveDisplay();
inline constexpr const char* kNoDisplay =
    "no X display: run through scripts/run-tests.sh (it starts Xvfb)";

// Built programs and libraries of this build.
std::filesystem::path BinDir();
std::filesystem::path LibDir();

}  // namespace testing_support
