// What the settings tests share: a device with registry helpers, and a platform string source.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "ClientSettings.h"
#include "common/provisioning_support.h"

namespace settings_test {

inline constexpr const char16_t* kParams = u"Software\\Halvoran\\Proxy\\Parameters";
inline constexpr const char16_t* kNetMonitor = u"Software\\Halvoran\\Proxy\\NetMonitor";
inline constexpr const char16_t* kInternet =
    u"Software\\Microsoft\\windows\\CurrentVersion\\Internet Settings";

// Platform strings 24 and 27, or a failure with error 1814 when g_failStrings is set.
inline bool g_failStrings = false;
inline int FakePlatformString(UINT id, LPWSTR buffer, int chars) {
    const char16_t* text = id == 24 ? u"default.example" : id == 27 ? u"en0" : nullptr;
    if (g_failStrings || text == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    lstrcpynW(buffer, text, chars);
    return lstrlenW(buffer);
}

class SettingsTest : public provisioning_test::ProvisioningTest {
protected:
    void SetUp() override {
        ProvisioningTest::SetUp();
        g_failStrings = false;
        settings.SetPlatformStringLoader(FakePlatformString);
    }

    // A value of any type from its bytes.
    static void Set(const char16_t* path, const char16_t* name, DWORD type,
                    const std::vector<BYTE>& bytes) {
        testing_support::registry::Set(path, name, type, bytes.data(),
                                       static_cast<DWORD>(bytes.size()));
    }
    static std::u16string Text(const Value& v) {
        std::u16string text(v.bytes.size() / 2, u'\0');
        std::memcpy(text.data(), v.bytes.data(), text.size() * 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }

    CClientSettings settings;
};

}  // namespace settings_test
