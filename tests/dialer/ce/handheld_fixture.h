// What the handheld dialer's dialog tests share: its resource library where the dialer looks for
// its own, and connection entries of the machine's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/device_fixture.h"
#include "support/registry.h"

namespace dialer_tests {

inline const std::u16string kHandheldRoot = u"Software\\Corvex\\Corvex Dialer\\3.00.000";

// A copy of the handheld library named as the dialer loads it, in a folder of the device
// searched before the build's modules.

inline void UseHandheldResources(const std::filesystem::path& device) {
    const std::filesystem::path modules = device / "handheld-modules";
    std::filesystem::create_directories(modules);
    std::filesystem::copy_file(testing_support::LibDir() / "ceDialRes001.so",
                               modules / "DialRes001.so");
    setenv("HOST_MODULE_PATH",
           (modules.string() + ":" + testing_support::LibDir().string()).c_str(), 1);
}

// An entry key with every value the dialer writes, empty but its name and control bits.
inline void PutMachineEntry(const char16_t* number, const char16_t* name, DWORD control) {
    namespace reg = testing_support::registry;
    const std::u16string key = kHandheldRoot + u"\\Connectoids\\" + number;
    reg::SetString(key, u"Name", name, HKEY_LOCAL_MACHINE);
    reg::SetDword(key, u"Control", control, HKEY_LOCAL_MACHINE);
    for (const char16_t* value : {u"Device", u"DisplayPhone", u"PhoneNumber", u"Domain",
                                  u"Optimization", u"UserName", u"Password"})
        reg::SetString(key, value, u"", HKEY_LOCAL_MACHINE);
}

}  // namespace dialer_tests
