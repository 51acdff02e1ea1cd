// A device with a simulated modem installed by hostctl as the dial-up device "Sim Modem" on
// COM3, a phonebook entry "Work" for it, and the device's dial-up daemon ended afterwards. The
// tests of the RAS library and of the dialer's dial engine share it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dialer/modem_sim.h"
#include "host/ras.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"
#include "support/top_window.h"
#include "support/wait.h"

namespace ras_tests {

using testing_support::BinDir;
using testing_support::RunProcess;

class RasTest : public testing_support::DeviceTest {
protected:
    void TearDown() override {
        KillDaemon(SIGKILL);
        modem_.reset();
        DeviceTest::TearDown();
    }

    // Starts the modem with the simulator's switches and installs it; `login`: the device
    // expects the peer's login prompts.
    void Install(const std::vector<std::string>& switches, bool login = false) {
        ASSERT_NO_FATAL_FAILURE(StartModem(switches));
        std::vector<std::string> argv = {Hostctl(),   "modem", "add",
                                         "Sim Modem", "COM3",  modem_->Link().string()};
        if (login) argv.push_back("--login");
        auto result = RunProcess(argv);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        SetDword(u"Host\\Ras", u"DialTimeoutMs", 400);
        SetDword(u"Host\\Ras", u"LoginTimeoutMs", 400);
    }

    // Another modem on the same line, with a log of its own.
    void StartModem(const std::vector<std::string>& switches) {
        modem_.reset();
        std::filesystem::remove(Device() / "modem.log");
        modem_ = std::make_unique<testing_support::ModemSim>(Device(), switches);
        ASSERT_TRUE(modem_->Ready());
    }

    // The entry "Work" on the modem, with the user "bob" and the given password saved.
    static void MakeEntry(const char* password = "secret", const char* device = "Sim Modem") {
        RASENTRYW e{};
        e.dwSize = sizeof e;
        e.dwfOptions = RASEO_IpHeaderCompression | RASEO_RemoteDefaultGateway;
        e.dwfNetProtocols = RASNP_Ip;
        e.dwFramingProtocol = RASFP_Ppp;
        Put(u"5551234", e.szLocalPhoneNumber);
        Put(u"modem", e.szDeviceType);
        Put(host::Utf8ToWide(device), e.szDeviceName);
        ASSERT_EQ(RasSetEntryPropertiesW(nullptr, u"Work", &e, sizeof e, nullptr, 0), 0u);
        RASDIALPARAMSW p = Params();
        Put(u"bob", p.szUserName);
        Put(host::Utf8ToWide(password), p.szPassword);
        ASSERT_EQ(RasSetEntryDialParamsW(nullptr, &p, FALSE), 0u);
    }

    static RASDIALPARAMSW Params(const char16_t* entry = u"Work") {
        RASDIALPARAMSW p{};
        p.dwSize = sizeof p;
        Put(entry, p.szEntryName);
        return p;
    }

    // The saved parameters of "Work", dialled without a notifier: the dial's result.
    static DWORD DialSaved(HRASCONN& handle) {
        RASDIALPARAMSW p = Params();
        BOOL password = FALSE;
        EXPECT_EQ(RasGetEntryDialParamsW(nullptr, &p, &password), 0u);
        return RasDialW(nullptr, nullptr, &p, 0, nullptr, &handle);
    }

    template <size_t N>
    static void Put(std::u16string_view text, WCHAR (&field)[N]) {
        size_t n = std::min(text.size(), N - 1);
        text.copy(field, n);
        field[n] = 0;
    }

    // The dial-up settings are the machine's.
    static void SetDword(const char16_t* key, const char16_t* name, DWORD value) {
        testing_support::registry::SetDword(key, name, value, HKEY_LOCAL_MACHINE);
    }

    std::string Hostctl() const { return (BinDir() / "hostctl").string(); }

    // Sends the bytes through the connection of "Work" (`hostctl ras pipe`) and checks that the
    // echoing modem sent them back.
    void Echo(size_t count) {
        std::string bytes(count, '\0');
        std::mt19937 random(7);
        for (char& c : bytes) c = static_cast<char>(random());
        std::filesystem::path in = Device() / "data.in", out = Device() / "data.out";
        std::ofstream(in, std::ios::binary) << bytes;
        // head ends the pipe once the echo is complete; the exit code is the pipe's own.
        auto result = RunProcess({"bash", "-c",
                                  "\"$0\" ras pipe Work < \"$1\" | head -c " +
                                      std::to_string(count) + " > \"$2\"; exit ${PIPESTATUS[0]}",
                                  Hostctl(), in.string(), out.string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::ifstream got(out, std::ios::binary);
        std::string echoed(std::istreambuf_iterator<char>(got), {});
        ASSERT_EQ(echoed.size(), bytes.size()) << result.err;
        EXPECT_TRUE(echoed == bytes) << "the echo differs from what was sent";
    }

    pid_t DaemonPid() const {
        std::ifstream in(Device() / "run" / "rasd.pid");
        int pid = 0;
        in >> pid;
        return pid;
    }

    // Ends the daemon and waits until it is gone.
    void KillDaemon(int signal) {
        pid_t pid = DaemonPid();
        if (pid <= 0 || kill(pid, signal) != 0) return;
        testing_support::WaitFor([pid] { return !Alive(pid); }, 10000, 1);
        std::filesystem::remove(Device() / "run" / "rasd.pid");
    }

    // The daemon is not our child: once ended it may stay a zombie until whoever adopted it
    // reaps it.
    static bool Alive(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        if (!std::getline(in, stat)) return false;
        size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }

    // Whether the port can be opened once the modem has noticed that its n-th line was let go
    // (it then links a new one in its place).
    bool PortFreeAfter(int links) const { return modem_->WaitForLinks(links + 1) && PortFree(); }

    // Whether the port can be opened, that is, no call holds it.
    static bool PortFree() {
        HANDLE h = CreateFileA("\\\\.\\COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, 0);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    }

    static std::vector<RASCONNW> Connections() {
        std::vector<RASCONNW> list(16);
        list[0].dwSize = sizeof(RASCONNW);
        DWORD cb = static_cast<DWORD>(list.size() * sizeof(RASCONNW)), n = 0;
        EXPECT_EQ(RasEnumConnectionsW(list.data(), &cb, &n), 0u);
        list.resize(n);
        return list;
    }

    std::unique_ptr<testing_support::ModemSim> modem_;
};

// The three ways a program reads a connection's statistics, numbered as the systems that offer
// them: the adapters' PerfStats values (Windows 9x), the PDH port counters (NT 4) and the RAS
// connection statistics (Windows 2000).
enum class Kind { PerfStats = 1, Pdh = 2, RasStatistics = 3 };

// The test's name for a kind.
inline std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
        case Kind::PerfStats:
            return "PerfStats";
        case Kind::Pdh:
            return "Pdh";
        default:
            return "RasStatistics";
    }
}

using testing_support::PumpUntil;

// The "RasDialEvent" messages the window received: state and error.
inline std::vector<std::pair<WPARAM, LPARAM>> g_events;
inline UINT g_dialEvent = 0;

inline LRESULT CALLBACK EventProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == g_dialEvent && msg != 0) g_events.emplace_back(wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// With a window to notify of a dial's steps (skipped without a display).
class RasWindowTest : public RasTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        RasTest::SetUp();
        g_events.clear();
        g_dialEvent = RegisterWindowMessageW(u"RasDialEvent");
        window_ = testing_support::MakeWindow(u"RasEvents", EventProc, u"", 0, 10, 10);
        ASSERT_NE(window_, 0u);
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
        RasTest::TearDown();
    }

    // Pumps until the dial has ended: connected or failed.
    static bool WaitForDialEnd() {
        return PumpUntil([] {
            return !g_events.empty() &&
                   (g_events.back().second != 0 || g_events.back().first == RASCS_Connected);
        });
    }

    HWND window_ = 0;
};

}  // namespace ras_tests
