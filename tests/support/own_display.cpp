// Tests that drive the display's own pointer and keyboard (xdotool), or read back what it
// shows, run with HOST_TEST_OWN_DISPLAY set (tests/CMakeLists.txt). Each such test process then
// gets an X server of its own before its first test starts: on the display that the whole run
// shares, a window that another test maps at the same moment takes the keyboard focus, or
// covers the point where a click lands, and the press goes to the wrong window.
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

class OwnDisplay : public testing::Environment {
public:
    void SetUp() override {
        const char* wanted = std::getenv("HOST_TEST_OWN_DISPLAY");
        const char* shared = std::getenv("DISPLAY");
        // Without a display at all the window tests skip themselves, as they do elsewhere.
        if (wanted == nullptr || *wanted == 0 || shared == nullptr || *shared == 0) return;
        std::string display;
        server_ = testing_support::StartXvfb("1024x768x24", display);
        if (!server_) {
            unsetenv("DISPLAY");
            FAIL() << "no X server of this test's own could start";
        }
        setenv("DISPLAY", display.c_str(), 1);
    }
    void TearDown() override {
        if (!server_) return;
        server_->Kill(SIGTERM);
        server_->Wait();
        server_.reset();
    }

private:
    std::unique_ptr<testing_support::ChildProcess> server_;
};

const auto* const g_ownDisplay = testing::AddGlobalTestEnvironment(new OwnDisplay);

}  // namespace
