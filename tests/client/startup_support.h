// The handheld client as the start-up tests run it: installed into the test's device with the
// built hostctl and started through "hostctl run", as on the device.
#pragma once

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/own_network.h"
#include "support/process.h"
#include "support/registry.h"
#include "support/wait.h"

namespace startup_test {

using testing_support::registry::DeleteValue;
using testing_support::registry::KeyExists;
using testing_support::registry::Read;
using testing_support::registry::SetDword;
using testing_support::registry::SetString;

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;

inline constexpr char kClientPath[] = "\\Program Files\\Halvoran\\Halvoran PPC.exe";
inline constexpr char16_t kParameters[] = u"Software\\Halvoran\\Proxy\\Parameters";
inline constexpr char16_t kInternetSettings[] =
    u"Software\\Microsoft\\windows\\CurrentVersion\\Internet Settings";
// Scope lines, information, errors and warnings, into the file.
inline constexpr DWORD kTraceAll = 0xF2;

inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Runs a shell script (sh -e); its output and errors in *err.
inline bool Sh(const std::string& script, std::string* err = nullptr) {
    auto r = RunProcess({"sh", "-ec", script}, 20000);
    if (err != nullptr) *err = r.out + r.err;
    return r.exitCode == 0;
}

class StartupTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        // The client's local proxy listens on the fixed port 8000: a network of the test's own
        // lets start-up tests run beside each other.
        if (const std::string why = testing_support::EnterOwnNetwork(); !why.empty())
            GTEST_SKIP() << why;
        DeviceTest::SetUp();
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        std::ofstream(Device() / "answers") << "OK\nOK\nOK\nOK\n";
        setenv("HOST_ANSWERS", (Device() / "answers").c_str(), 1);
        auto install = RunProcess({(BinDir() / "hostctl").string(), "install", "handheld"});
        ASSERT_EQ(install.exitCode, 0) << install.err;
    }
    void TearDown() override {
        unsetenv("HOST_ANSWERS");
        DeviceTest::TearDown();
    }

    std::vector<std::string> ClientCommand(const std::string& argument = "") const {
        std::vector<std::string> argv{(BinDir() / "hostctl").string(), "run", kClientPath};
        if (!argument.empty()) argv.push_back(argument);
        return argv;
    }

    static HWND FindClientWindow() { return FindWindowW(u"Halvoran", u"Halvoran"); }

    // Ends a client that a failed check left running, which would keep its runner waiting.
    static void KillClient() {
        if (HWND hWnd = FindClientWindow()) {
            DWORD pid = 0;
            GetWindowThreadProcessId(hWnd, &pid);
            if (pid != 0) kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

    // Closes the client by its window and sees `client`, the process that runs it, end cleanly.
    void CloseClient(HWND hWnd, ChildProcess& client) const {
        ASSERT_TRUE(PostMessageW(hWnd, WM_CLOSE, 0, 0));
        if (!WaitFor([] { return FindClientWindow() == 0; }, 30000)) {
            ADD_FAILURE() << "the client does not end\n" << TraceTail();
            return;
        }
        EXPECT_EQ(client.Wait(), 0);
    }

    // Whether the client's logged-in event is set, waiting up to `waitMs`.
    static bool LoggedIn(DWORD waitMs) {
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, u"QuarLoggedIn");
        if (event == 0) return false;
        const bool set = WaitForSingleObject(event, waitMs) == WAIT_OBJECT_0;
        CloseHandle(event);
        return set;
    }

    // The main window once the client's thread answers a message sent to it. Sent messages
    // come before posted ones, so what start-up posted to itself may not have run yet: a test
    // that needs it waits for what it leaves behind.
    HWND WaitForClientIdle() const {
        HWND hWnd = 0;
        for (int i = 0; i < 1500 && hWnd == 0; ++i) {
            hWnd = FindClientWindow();
            if (hWnd == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (hWnd != 0)
            SendMessageW(hWnd, WM_NULL, 0, 0);
        else
            ADD_FAILURE() << "no client window after 30 s; the client's trace:\n" << TraceTail();
        return hWnd;
    }

    // The server-port table `name` with the server's login range first and the usual others.
    static void SetPortTable(const char16_t* name, int first, int count) {
        const WORD table[10] = {
            static_cast<WORD>(first), static_cast<WORD>(count), 8501, 2, 8601, 2, 8701, 2, 8801, 2};
        testing_support::registry::Set(kParameters, name, REG_BINARY, table, sizeof table);
    }
    // What the login tests start from: information, warnings and errors traced (scope lines
    // would slow every attempt down), optimisation on, `server` as the server's name, and the
    // user's own browser proxy, which the client must give back.
    static void SetLoginSettings(const char16_t* server) {
        SetDword(kParameters, u"Trace", 0x72);
        SetDword(kParameters, u"EnableOptimization", 1);
        SetString(kParameters, u"MarvokServer", server);
        SetString(kInternetSettings, u"ProxyServer", u"gateway.example:3128");
        SetDword(kInternetSettings, u"ProxyEnable", 1);
        SetString(kInternetSettings, u"ProxyOverride", u"<local>");
    }
    static DWORD Dword(const char16_t* path, const char16_t* name) {
        const auto v = Read(path, name);
        DWORD value = 0xDEADBEEF;
        if (v.type == REG_DWORD && v.bytes.size() == 4) std::memcpy(&value, v.bytes.data(), 4);
        return value;
    }
    static std::string Text(const char16_t* path, const char16_t* name) {
        const auto v = Read(path, name);
        if (v.type != REG_SZ) return "<missing>";
        std::u16string text(reinterpret_cast<const char16_t*>(v.bytes.data()), v.bytes.size() / 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return Narrow(text);
    }

    // Starts an origin (tests/peers/proxy_origin.py, one HTTP listener on 127.0.0.1) serving
    // `www`, with page.bin there holding `size` patterned bytes, which go to *body; the
    // origin's port in *port.
    std::unique_ptr<ChildProcess> StartOrigin(const std::filesystem::path& www, size_t size,
                                              std::string* body, int* port) {
        std::filesystem::create_directories(www);
        body->resize(size);
        for (size_t i = 0; i < size; ++i) (*body)[i] = static_cast<char>((i * 7919) >> 3);
        std::ofstream(www / "page.bin", std::ios::binary).write(body->data(), body->size());
        auto origin = std::make_unique<ChildProcess>(std::vector<std::string>{
            "python3", std::string(HOST_TEST_SOURCE_DIR) + "/peers/proxy_origin.py", www.string(),
            "1"});
        std::string line;
        *port = 0;
        if (origin->ReadLine(line, 20000)) *port = std::stoi(line);
        return origin;
    }

    std::string ReadFile(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The trace log's bytes, and its text with every UTF-16 unit narrowed.
    std::string TraceBytes() const { return ReadFile(Fs("My Documents/HVLog.txt")); }
    std::string TraceText() const {
        std::string bytes = TraceBytes();
        std::u16string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return Narrow(text);
    }
    std::string UiLog() const { return ReadFile(Device() / "run/ui.log"); }
    // The end of the trace log, for failure messages.
    std::string TraceTail() const {
        const std::string text = TraceText();
        return text.substr(text.size() > 6000 ? text.size() - 6000 : 0);
    }

    // The processes still running on the test's device whose program is `name` (as /proc
    // names the file it runs).
    std::vector<pid_t> DeviceProcesses(const std::string& name) const {
        std::vector<pid_t> found;
        const std::string mark = "HOST_DEVICE=" + Device().string();
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            if (std::filesystem::read_symlink(entry.path() / "exe", ec).filename() != name)
                continue;
            std::ifstream in(entry.path() / "environ", std::ios::binary);
            for (std::string var; std::getline(in, var, '\0');)
                if (var == mark) found.push_back(static_cast<pid_t>(std::stol(pid)));
        }
        return found;
    }

    // Whether another process holds the instance mutex.
    static bool InstanceMutexHeld() {
        HANDLE h = CreateMutexW(nullptr, FALSE, u"HALVORAN_MUTEX");
        bool held = GetLastError() == ERROR_ALREADY_EXISTS;
        if (h != 0) CloseHandle(h);
        return held;
    }
};

}  // namespace startup_test
