// A desktop device (hostctl init --profile desktop) for the installers' tests, with helpers to
// run hvsetup and aidcall in it and to read and write the browser's settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

// Whether `out` holds each of `lines` as a whole line, in this order.
inline ::testing::AssertionResult LinesInOrder(const std::string& out,
                                               const std::vector<std::string>& lines) {
    // The end of the last match: each search resumes here, which enforces the order and makes a
    // line listed twice occur twice.
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = at;
        // A hit counts only at the start of the output or just after a line feed. For "0\n" in
        // "10\n0\n" the hit at 1 follows a '1' and is passed over, and the one at 3 is taken. The
        // end of the line is checked only through the "\n" that callers put in the text itself.
        while ((found = out.find(line, found)) != std::string::npos && found != 0 &&
               out[found - 1] != '\n')
            ++found;
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << line << "\" after " << at << " in:\n"
                                                 << out;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// Registry helpers act from the test process, while Aid and hostctl run as child processes, so a
// test sets values, runs a call and reads back what the child left.
class DesktopDeviceTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Replaces a value already present; TearDown removes the variable and does not bring an
        // earlier value back.
        setenv("HOST_MODULE_PATH", testing_support::LibDir().c_str(), 1);
        auto init =
            testing_support::RunProcess({(testing_support::BinDir() / "hostctl").string(), "init",
                                         "--profile", "desktop", Device().string()});
        // A fatal failure here keeps GoogleTest from running the test body, though TearDown still
        // runs.
        ASSERT_EQ(init.exitCode, 0) << init.err;
    }
    void TearDown() override {
        unsetenv("HOST_MODULE_PATH");
        DeviceTest::TearDown();
    }

    // aidcall's lines for a run of calls (see host/tools/aidcall.cpp).
    std::string Aid(const std::vector<std::string>& words) {
        // A "+" among the words separates calls made in one run, which is how doVerbose affects
        // the calls after it.
        std::vector<std::string> argv{(testing_support::BinDir() / "aidcall").string()};
        argv.insert(argv.end(), words.begin(), words.end());
        auto result = testing_support::RunProcess(argv, 60000);
        // A library's own failure, such as -4, is text in the output and still needs exit code 0.
        // ASSERT_EQ cannot be used in a function that returns a string, so the output is returned
        // even after a failure.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    static void SetText(HKEY root, const char* key, const char* name, const std::string& text) {
        HKEY h = 0;
        ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), 0);
        // The size counts the terminating NUL, as REG_SZ data should.
        RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
        RegCloseKey(h);
    }
    // Type and bytes are independent, so a test can store a switch of the wrong type or with no
    // bytes at all.
    static void SetValue(HKEY root, const char* key, const char* name, DWORD type,
                         std::vector<BYTE> data) {
        HKEY h = 0;
        ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), 0);
        RegSetValueExA(h, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(h);
    }
    static void SetDword(HKEY root, const char* key, const char* name, DWORD value) {
        // Lowest byte first: 70000 (0x11170) is stored as 70 11 01 00.
        SetValue(root, key, name, REG_DWORD,
                 {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)});
    }
    // A value's bytes, or "missing".
    static std::string Read(HKEY root, const char* key, const char* name,
                            DWORD* typeOut = nullptr) {
        HKEY h = 0;
        if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != 0) return "missing";
        // A value larger than this buffer makes the query fail and so reads as "missing"; the
        // tests' lists of just over 10000 characters fit.
        char buffer[20000] = {};
        DWORD type = 0, size = sizeof buffer;
        LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(h);
        if (typeOut != nullptr) *typeOut = type;
        if (rc != 0) return "missing";
        // Text stops at its NUL, while other types keep every byte, so a switch compares as four
        // bytes including its zeros. An empty text gives "", distinct from "missing".
        return type == REG_SZ ? std::string(buffer) : std::string(buffer, size);
    }

    static constexpr const char* kIE =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

    // Internet Explorer's settings: the switch (REG_BINARY) and the list.
    void SetIE(bool on, const std::string& list) {
        SetValue(HKEY_CURRENT_USER, kIE, "ProxyEnable", REG_BINARY, {BYTE(on ? 1 : 0), 0, 0, 0});
        SetText(HKEY_CURRENT_USER, kIE, "ProxyServer", list);
    }

    void WriteFile(const std::string& relative, const std::string& bytes) {
        std::filesystem::create_directories(Fs(relative).parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before a child process is started to read them.
        std::ofstream(Fs(relative), std::ios::binary) << bytes;
    }
    // A file that does not exist reads as "", the same as an empty one; tests that must tell them
    // apart check fs::exists.
    std::string ReadFile(const std::string& relative) {
        std::ifstream in(Fs(relative), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};
