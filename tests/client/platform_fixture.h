// A fresh device whose module path finds the platform libraries of this build.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/win32.h"
#include "support/device_fixture.h"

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
    // Stores a value under HKEY_CURRENT_USER, creating the key.
    static void SetValue(LPCWSTR path, LPCWSTR name, DWORD type, const void* data, DWORD bytes) {
        HKEY key = 0;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), 0);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), 0);
        RegCloseKey(key);
    }

    static void SetPlatformName(const std::u16string& name) {
        SetValue(u"Software\\Halvoran\\Platform", u"PlatformName", REG_SZ, name.c_str(),
                 static_cast<DWORD>((name.size() + 1) * sizeof(char16_t)));
    }
};

}  // namespace platform_tests
