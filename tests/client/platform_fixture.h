// A fresh device whose module path finds the platform libraries of this build.
#pragma once

#include <cstdlib>
#include <string>

#include "host/win32.h"
#include "support/device_fixture.h"

namespace platform_tests {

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
