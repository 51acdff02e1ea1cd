// What the provisioning tests share: writing a provisioning file into the device and reading
// registry values back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConfigFile.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace provisioning_test {

// The device's name for the file that HostFile() locates on the host. The two must name the same
// file, or the tests would write one and process another.
inline constexpr const char16_t* kDevicePath = u"\\Program Files\\Halvoran\\client.ini";

class ProvisioningTest : public testing_support::DeviceTest {
protected:
    using Value = testing_support::registry::Value;

    std::filesystem::path HostFile() const { return Fs("Program Files/Halvoran/client.ini"); }

    // Replaces any earlier content. Binary mode keeps the line endings as given, and the temporary
    // stream is closed at the end of the statement, before the file is processed.
    void WriteBytes(const std::string& bytes) {
        std::filesystem::create_directories(HostFile().parent_path());
        std::ofstream(HostFile(), std::ios::binary) << bytes;
    }

    // The text as UTF-16LE, as the file format has it.
    void WriteText(const std::u16string& text) {
        std::string bytes(text.size() * 2, '\0');
        std::memcpy(bytes.data(), text.data(), bytes.size());
        WriteBytes(bytes);
    }

    DWORD Run(CConfigFile& file, const std::u16string& text, BOOL apply) {
        WriteText(text);
        file.SetPath(kDevicePath);
        return file.Process(apply);
    }

    // Keeps a stored terminator as part of the text, so tests can tell whether it was written.
    static std::u16string String(const Value& v) {
        std::u16string s(v.bytes.size() / 2, u'\0');
        std::memcpy(s.data(), v.bytes.data(), s.size() * 2);
        return s;
    }
    // Data that is not exactly 4 bytes long gives 0, so an expected 0 would not prove that a
    // number was stored.
    static DWORD Number(const Value& v) {
        DWORD n = 0;
        if (v.bytes.size() == 4) std::memcpy(&n, v.bytes.data(), 4);
        return n;
    }
};

}  // namespace provisioning_test
