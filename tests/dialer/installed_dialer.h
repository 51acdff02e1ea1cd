// The Windows dialer installed on a desktop device by hostctl, as its tests run it: the
// program's device path and window title, the installation, and the end of any dialer that a
// failed check left running.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "host/win32.h"
#include "support/process.h"
#include "support/wait.h"

namespace dialer_tests {

inline constexpr char kDialerPath[] = "C:\\Program Files\\Corvex Dialer\\Corvex Dialer.exe";
inline constexpr char kDialerTitle[] = "Corvex Dialer";

// hostctl init --profile desktop, then hostctl install dialer.
inline void InstallDialer(const std::string& hostctl) {
    for (std::vector<std::string> command :
         {std::vector<std::string>{"init", "--profile", "desktop"}, {"install", "dialer"}}) {
        command.insert(command.begin(), hostctl);
        auto result = testing_support::RunProcess(command);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
}

// A dialer that a failed check left running would keep its runner waiting.
inline void KillDialers() {
    while (HWND window = FindWindowA(nullptr, kDialerTitle)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == 0) break;
        kill(static_cast<pid_t>(pid), SIGKILL);
        testing_support::WaitFor([&] { return !IsWindow(window); }, 5000);
    }
}

}  // namespace dialer_tests
