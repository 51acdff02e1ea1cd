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

namespace provisioning_test {

// Names, as the device sees it, the same file that HostFile names on the host. Tests write through
// the host path and Run hands this one to CConfigFile, so the two must change together. The
// registry helpers work apart from that: Put and its wrappers prepare values before a run, and
// Read with String or Number examines them after it.
inline constexpr const char16_t* kDevicePath = u"\\Program Files\\Halvoran\\client.ini";

class ProvisioningTest : public testing_support::DeviceTest {
protected:
    std::filesystem::path HostFile() const { return Fs("Program Files/Halvoran/client.ini"); }

    void WriteBytes(const std::string& bytes) {
        std::filesystem::create_directories(HostFile().parent_path());
        // The stream is a temporary that replaces old content and closes at the end of the
        // statement, so the file is complete before Process opens it.
        std::ofstream(HostFile(), std::ios::binary) << bytes;
    }

    // The text as UTF-16LE, as the file format has it.
    void WriteText(const std::u16string& text) {
        // No byte order mark or terminator is added: u"ab" gives the four bytes 61 00 62 00. A
        // test that wants a mark puts it in the text.
        std::string bytes(text.size() * 2, '\0');
        std::memcpy(bytes.data(), text.data(), bytes.size());
        WriteBytes(bytes);
    }

    DWORD Run(CConfigFile& file, const std::u16string& text, BOOL apply) {
        WriteText(text);
        file.SetPath(kDevicePath);
        return file.Process(apply);
    }

    struct Value {
        // Holds the first registry error, or 0 when the value was read; on a missing key, type
        // stays 0 and bytes empty.
        LONG rc = 0;
        DWORD type = 0;
        std::vector<BYTE> bytes;
    };
    static Value Read(HKEY root, const char16_t* path, const char16_t* name) {
        Value v;
        HKEY key = 0;
        v.rc = RegOpenKeyExW(root, path, 0, 0, &key);
        if (v.rc != 0) return v;
        DWORD size = 0;
        // Asks for the size alone; the second query then fills a buffer of exactly that size.
        v.rc = RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size);
        if (v.rc == 0) {
            v.bytes.resize(size);
            v.rc = RegQueryValueExW(key, name, nullptr, &v.type, v.bytes.data(), &size);
        }
        RegCloseKey(key);
        return v;
    }
    static std::u16string String(const Value& v) {
        // Keeps a stored terminator: "ab" written by PutString is 6 bytes and comes back as three
        // units, the last one null.
        std::u16string s(v.bytes.size() / 2, u'\0');
        std::memcpy(s.data(), v.bytes.data(), s.size() * 2);
        return s;
    }
    static DWORD Number(const Value& v) {
        DWORD n = 0;
        // Any size but 4 gives 0, so check rc or type to tell a stored zero from a missing value.
        if (v.bytes.size() == 4) std::memcpy(&n, v.bytes.data(), 4);
        return n;
    }

    static void Put(HKEY root, const char16_t* path, const char16_t* name, DWORD type,
                    const void* data, DWORD size) {
        HKEY key = 0;
        ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), 0);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), 0);
        RegCloseKey(key);
    }
    static void PutString(HKEY root, const char16_t* path, const char16_t* name,
                          const std::u16string& text) {
        // The size counts the terminating null, so "ab" is stored as (2 + 1) * 2 = 6 bytes.
        Put(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
    }
    static void PutDword(HKEY root, const char16_t* path, const char16_t* name, DWORD value) {
        Put(root, path, name, REG_DWORD, &value, 4);
    }
};

}  // namespace provisioning_test
