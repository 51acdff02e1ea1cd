// A fresh device whose module path finds the platform libraries of this build.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace platform_tests {

// Waits until `pred` holds, looking every 20 ms and serving what is sent to this thread's
// windows meanwhile; false after `ms` milliseconds.
template <typename Pred>
bool WaitServing(Pred pred, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG msg;
        PeekMessageW(&msg, 0, 0, 0, PM_NOREMOVE);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class PlatformTest : public testing_support::ModulePathTest {
protected:
    static void SetPlatformName(const std::u16string& name) {
        testing_support::registry::SetString(u"Software\\Halvoran\\Platform", u"PlatformName",
                                             name);
    }
};

}  // namespace platform_tests
