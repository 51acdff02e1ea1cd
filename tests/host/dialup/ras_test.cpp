// The RAS library and its daemon against the modem simulator on a pseudo-terminal: the dial's
// steps and failures, the connection table across processes, the statistics of the three
// kinds, the phonebook, and a daemon that is killed or fed garbage.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "support/linux_sockets.h"
#include "support/ras_fixture.h"

namespace ras_tests {
namespace {

class RasDialTest : public RasWindowTest {
protected:
    // Dials "Work" with the window as notifier and collects its events up to the last: the
    // connection's handle.
    HRASCONN DialAndFollow(const char16_t* password = nullptr) {
        RASDIALPARAMSW p = Params();
        BOOL saved = FALSE;
        EXPECT_EQ(RasGetEntryDialParamsW(nullptr, &p, &saved), 0u);
        if (password) Put(password, p.szPassword);
        HRASCONN handle = 0;
        EXPECT_EQ(RasDialW(nullptr, nullptr, &p, RAS_NOTIFIER_WINDOW,
                           reinterpret_cast<LPVOID>(static_cast<uintptr_t>(window_)), &handle),
                  0u);
        EXPECT_NE(handle, 0u);
        EXPECT_TRUE(WaitForDialEnd());
        return handle;
    }
};

TEST_F(RasDialTest, DialPostsEveryStepInOrderAndTheCallIsSeenEverywhere) {
    ASSERT_NO_FATAL_FAILURE(Install({"--login", "bob:secret"}, true));
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    HRASCONN handle = DialAndFollow();
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {14, 0}, {18, 0}, {0x2000, 0}};
    EXPECT_EQ(g_events, expected);

    RASCONNSTATUSW status{};
    status.dwSize = sizeof status;
    ASSERT_EQ(RasGetConnectStatusW(handle, &status), 0u);
    EXPECT_EQ(status.rasconnstate, RASCS_Connected);
    EXPECT_EQ(status.dwError, 0u);
    EXPECT_EQ(std::u16string(status.szDeviceName), u"Sim Modem");
    EXPECT_FALSE(PortFree());
    EXPECT_TRUE(modem_->WaitForLine("ATDT5551234"));
    // The modem's log names who logged in, and never the password.
    EXPECT_TRUE(modem_->WaitForLine("# login user=bob accepted"));
    std::ifstream log(Device() / "modem.log");
    const std::string logged(std::istreambuf_iterator<char>(log), {});
    EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;

    // Another process sees the call.
    auto list = RunProcess({Hostctl(), "ras", "list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, std::to_string(handle) + "\tWork\tSim Modem\tconnected\n");

    ASSERT_EQ(RasHangUpW(handle), 0u);
    EXPECT_TRUE(PortFreeAfter(1));
    EXPECT_TRUE(Connections().empty());
    EXPECT_EQ(RasGetConnectStatusW(handle, &status), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Nothing comes after the connected state, also not at the hang-up.
    testing_support::DispatchPending();
    EXPECT_EQ(g_events.size(), expected.size());
}

TEST_F(RasDialTest, EachFailureEndsTheDialWithItsError) {
    struct Case {
        std::vector<std::string> switches;
        bool login;
        const char16_t* password;
        WPARAM state;
        LPARAM error;
    };
    const Case cases[] = {
        {{"--dial", "busy"}, false, nullptr, RASCS_ConnectDevice, ERROR_LINE_BUSY},
        {{"--dial", "no-answer"}, false, nullptr, RASCS_ConnectDevice, ERROR_NO_ANSWER},
        {{"--dial", "silent"}, false, nullptr, RASCS_ConnectDevice, ERROR_NO_ANSWER},
        {{"--dial", "no-carrier"}, false, nullptr, RASCS_ConnectDevice, ERROR_NO_CARRIER},
        {{"--dial", "no-dialtone"}, false, nullptr, RASCS_ConnectDevice, ERROR_NO_DIALTONE},
        {{"--error", "D"}, false, nullptr, RASCS_ConnectDevice, ERROR_PORT_OR_DEVICE},
        {{"--error", "V1"}, false, nullptr, RASCS_PortOpened, ERROR_PORT_OR_DEVICE},
        {{"--silent"}, false, nullptr, RASCS_PortOpened, ERROR_PORT_OR_DEVICE},
        {{"--login", "bob:secret"},
         true,
         u"wrong",
         RASCS_Authenticate,
         ERROR_AUTHENTICATION_FAILURE},
    };
    ASSERT_NO_FATAL_FAILURE(Install({}));
    SetDword(u"Host\\Ras", u"CommandTimeoutMs", 300);
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches[0] + (c.switches.size() > 1 ? " " + c.switches[1] : ""));
        ASSERT_NO_FATAL_FAILURE(StartModem(c.switches));
        SetDword(u"Host\\RasDevices\\Sim Modem", u"Login", c.login ? 1 : 0);
        g_events.clear();
        HRASCONN handle = DialAndFollow(c.password);
        ASSERT_FALSE(g_events.empty());
        EXPECT_EQ(g_events.front(), (std::pair<WPARAM, LPARAM>(0, 0)));
        EXPECT_EQ(g_events.back(), (std::pair<WPARAM, LPARAM>(c.state, c.error)));
        // The failed call holds its state until the hang-up, but neither the port nor a place
        // among the connections.
        RASCONNSTATUSW status{};
        status.dwSize = sizeof status;
        ASSERT_EQ(RasGetConnectStatusW(handle, &status), 0u);
        EXPECT_EQ(status.dwError, static_cast<DWORD>(c.error));
        EXPECT_TRUE(Connections().empty());
        EXPECT_TRUE(PortFreeAfter(1));
        EXPECT_EQ(RasHangUpW(handle), 0u);
    }
}

TEST_F(RasTest, BusyPortAndMissingEntryOrDevice) {
    ASSERT_NO_FATAL_FAILURE(Install({}));
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    HANDLE held =
        CreateFileA("\\\\.\\COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    HRASCONN handle = 0;
    EXPECT_EQ(DialSaved(handle), static_cast<DWORD>(ERROR_PORT_NOT_AVAILABLE));
    RASCONNSTATUSW status{};
    status.dwSize = sizeof status;
    ASSERT_EQ(RasGetConnectStatusW(handle, &status), 0u);
    EXPECT_EQ(status.rasconnstate, RASCS_OpenPort);
    EXPECT_EQ(RasHangUpW(handle), 0u);
    CloseHandle(held);

    RASDIALPARAMSW p = Params(u"Nobody");
    EXPECT_EQ(RasDialW(nullptr, nullptr, &p, 0, nullptr, &handle),
              static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    ASSERT_NO_FATAL_FAILURE(MakeEntry("secret", "No Such Modem"));
    EXPECT_EQ(DialSaved(handle), static_cast<DWORD>(ERROR_DEVICE_DOES_NOT_EXIST));
}

TEST_F(RasTest, DroppedLineLeavesTheConnectionsUntilTheHangUp) {
    ASSERT_NO_FATAL_FAILURE(Install({"--drop-after", "150"}));
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    HRASCONN handle = 0;
    ASSERT_EQ(DialSaved(handle), 0u);
    EXPECT_TRUE(modem_->WaitForLine("# carrier lost"));
    RASCONNSTATUSW status{};
    status.dwSize = sizeof status;
    EXPECT_TRUE(testing_support::WaitFor(
        [&] {
            return RasGetConnectStatusW(handle, &status) == 0 &&
                   status.rasconnstate == RASCS_Disconnected;
        },
        10000, 1));
    EXPECT_EQ(status.rasconnstate, RASCS_Disconnected);
    EXPECT_EQ(status.dwError, static_cast<DWORD>(ERROR_REMOTE_DISCONNECTION));
    EXPECT_TRUE(Connections().empty());
    EXPECT_EQ(RasHangUpW(handle), 0u);
    EXPECT_EQ(RasGetConnectStatusW(handle, &status), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

std::atomic<DWORD> g_lastState{0}, g_lastError{0};
void OnDialStep(UINT, RASCONNSTATE state, DWORD error) {
    g_lastState = state;
    g_lastError = error;
}

// Dials with a function told of each step.
class RasStepTest : public RasTest {
protected:
    // Dials "Work" with its saved parameters and OnDialStep as the notifier: the call's handle.
    static HRASCONN DialWithSteps() {
        g_lastState = 0;
        g_lastError = 0;
        RASDIALPARAMSW p = Params();
        BOOL saved = FALSE;
        EXPECT_EQ(RasGetEntryDialParamsW(nullptr, &p, &saved), 0u);
        HRASCONN handle = 0;
        EXPECT_EQ(RasDialW(nullptr, nullptr, &p, 0, reinterpret_cast<LPVOID>(&OnDialStep), &handle),
                  0u);
        return handle;
    }
};

TEST_F(RasStepTest, DaemonKilledMidCallFreesThePortAndEndsTheDial) {
    ASSERT_NO_FATAL_FAILURE(Install({"--dial", "silent"}));
    SetDword(u"Host\\Ras", u"DialTimeoutMs", 600000);
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    DialWithSteps();
    ASSERT_TRUE(modem_->WaitForLine("ATDT5551234"));
    testing_support::WaitFor([] { return g_lastState == RASCS_ConnectDevice; }, 10000, 1);
    ASSERT_EQ(g_lastState, static_cast<DWORD>(RASCS_ConnectDevice));
    EXPECT_FALSE(PortFree());
    KillDaemon(SIGKILL);
    testing_support::WaitFor([] { return g_lastError != 0; }, 10000, 1);
    EXPECT_EQ(g_lastState, static_cast<DWORD>(RASCS_ConnectDevice));
    EXPECT_EQ(g_lastError, static_cast<DWORD>(ERROR_DISCONNECTION));
    EXPECT_TRUE(PortFreeAfter(1));
    // The next call starts a new daemon, which knows no connection.
    EXPECT_TRUE(Connections().empty());
}

// The threads of this process that follow a dial.
static size_t FollowerThreads() {
    size_t n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "ras follower") ++n;
    }
    return n;
}

// The sockets the process holds.
static size_t SocketsOf(pid_t pid) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        if (std::filesystem::read_symlink(fd.path(), ec).string().starts_with("socket:")) ++n;
    }
    return n;
}

// A dial hung up while the modem is still silent: hung up by another process, the dialler is
// told the disconnection as its last step; hung up by the dialler itself, nothing more. Either
// way the thread that followed the dial ends, and the daemon keeps no socket for it.
TEST_F(RasStepTest, AHangUpDuringTheDialEndsTheDialAndItsFollower) {
    ASSERT_NO_FATAL_FAILURE(Install({"--dial", "silent"}));
    SetDword(u"Host\\Ras", u"DialTimeoutMs", 600000);
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    const pid_t daemon = DaemonPid();
    ASSERT_GT(daemon, 0);
    for (const bool elsewhere : {true, false}) {
        SCOPED_TRACE(elsewhere ? "hung up by another process" : "hung up by the dialler");
        // A modem of its own: the last one is still linking its next line.
        ASSERT_NO_FATAL_FAILURE(StartModem({"--dial", "silent"}));
        HRASCONN handle = DialWithSteps();
        ASSERT_TRUE(
            testing_support::WaitFor([] { return g_lastState == RASCS_ConnectDevice; }, 10000, 1));
        EXPECT_EQ(FollowerThreads(), 1u);
        if (elsewhere) {
            auto hangup = RunProcess({Hostctl(), "ras", "hangup", "Work"});
            ASSERT_EQ(hangup.exitCode, 0) << hangup.err;
            EXPECT_TRUE(testing_support::WaitFor([] { return g_lastError != 0; }, 10000, 1));
            EXPECT_EQ(g_lastState, static_cast<DWORD>(RASCS_Disconnected));
            EXPECT_EQ(g_lastError, static_cast<DWORD>(ERROR_USER_DISCONNECTION));
        } else {
            ASSERT_EQ(RasHangUpW(handle), 0u);
        }
        EXPECT_TRUE(testing_support::WaitFor([] { return FollowerThreads() == 0; }, 10000, 1));
        // Its listener is all the daemon holds then.
        EXPECT_TRUE(testing_support::WaitFor([&] { return SocketsOf(daemon) == 1; }, 5000, 1))
            << SocketsOf(daemon) << " sockets";
        if (!elsewhere) {
            EXPECT_EQ(g_lastState, static_cast<DWORD>(RASCS_ConnectDevice));
            EXPECT_EQ(g_lastError, 0u);
        }
        EXPECT_TRUE(PortFreeAfter(1));
        RASCONNSTATUSW status{};
        status.dwSize = sizeof status;
        EXPECT_EQ(RasGetConnectStatusW(handle, &status), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

// The dial waits DialTimeoutMs from the dial command on, however much the modem says in the
// meantime, and a final result that the modem leaves without a line end still counts.
TEST_F(RasStepTest, TheDialWaitRunsFromTheDialCommand) {
    struct Case {
        std::vector<std::string> switches;
        DWORD error;
    };
    const Case cases[] = {
        {{"--dial", "silent", "--talk"}, ERROR_NO_ANSWER},
        {{"--reply", "DT5551234=\\r\\nBUSY"}, ERROR_LINE_BUSY},
    };
    ASSERT_NO_FATAL_FAILURE(Install({}));
    SetDword(u"Host\\Ras", u"DialTimeoutMs", 1500);
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches.back());
        ASSERT_NO_FATAL_FAILURE(StartModem(c.switches));
        HRASCONN handle = DialWithSteps();
        // The wait is 1.5 s; this cap only keeps a dial that never ends from holding the test.
        EXPECT_TRUE(testing_support::WaitFor([] { return g_lastError != 0; }, 10000, 1));
        EXPECT_EQ(g_lastState, static_cast<DWORD>(RASCS_ConnectDevice));
        EXPECT_EQ(g_lastError, c.error);
        EXPECT_EQ(RasHangUpW(handle), 0u);
        EXPECT_TRUE(PortFreeAfter(1));
    }
}

// A test that dies leaves no modem behind: one would hold the output it inherited, and a test
// runner waits for that output's end.
TEST_F(RasTest, TheModemEndsWithTheProcessThatStartedIt) {
    std::filesystem::path link = Device() / "orphan";
    testing_support::ChildProcess shell({"bash", "-c", "python3 \"$0\" --link \"$1\"; :",
                                         std::string(HOST_TEST_SOURCE_DIR) + "/peers/modemsim",
                                         link.string()});
    ASSERT_TRUE(testing_support::WaitFor([&] { return std::filesystem::exists(link); }, 10000, 1));
    shell.Kill(SIGKILL);
    shell.Wait();
    // Ended as by SIGTERM, the modem takes its link away.
    EXPECT_TRUE(
        testing_support::WaitFor([&] { return !std::filesystem::is_symlink(link); }, 10000, 1));
}

TEST_F(RasTest, GarbageOnTheDaemonsSocketGetsErrorsAndNoHarm) {
    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    pid_t pid = DaemonPid();
    ASSERT_GT(pid, 0);
    std::string path = (Device() / "run" / "rasd.sock").string();
    auto talk = [&](const std::string& bytes) {
        return testing_support::UnixExchange(path, bytes);
    };
    const std::pair<std::string, std::string> cases[] = {
        {"\n", "ERR 87\n"},
        {"NOPE\n", "ERR 87\n"},
        {"%zz\n", "ERR 87\n"},
        {"ENTRIES  x\n", "ERR 87\n"},
        {std::string("GETENTRY W\0rk\n", 14), "ERR 87\n"},
        {"DIAL\n", "ERR 87\n"},
        {"STATUS abc\n", "ERR 6\n"},
        {"HANGUP 99999999999\n", "ERR 6\n"},
        {"GETENTRY Nobody\n", "ERR 623\n"},
        {"SETENTRY Work novalue\n", "ERR 87\n"},
        {std::string(20000, 'A'), "ERR 87\n"},
        {"ENTRIES\r\nENTRIES\n", "OK Work\nOK Work\n"},
    };
    for (const auto& [request, answer] : cases) {
        SCOPED_TRACE(request.substr(0, 40));
        EXPECT_EQ(talk(request), answer);
    }
    EXPECT_TRUE(Alive(pid));
    DWORD cb = 0, n = 0;
    EXPECT_EQ(RasEnumEntriesW(nullptr, nullptr, nullptr, &cb, &n),
              static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(n, 1u);
}

TEST_F(RasTest, PhonebookKeepsThePasswordSealed) {
    ASSERT_NO_FATAL_FAILURE(MakeEntry("Pa55-w0rd-XYZ"));
    auto contents = [&] {
        std::ifstream in(Fs("Windows/rasphone.pbk"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string book = contents();
    EXPECT_NE(book.find("Work"), std::string::npos);
    EXPECT_EQ(book.find("Pa55-w0rd-XYZ"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat((Device() / "keys" / (std::to_string(getuid()) + ".key")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A new daemon reads it back from the file.
    KillDaemon(SIGKILL);
    RASDIALPARAMSW p = Params();
    BOOL saved = FALSE;
    ASSERT_EQ(RasGetEntryDialParamsW(nullptr, &p, &saved), 0u);
    EXPECT_TRUE(saved);
    EXPECT_EQ(std::u16string(p.szPassword), u"Pa55-w0rd-XYZ");
    EXPECT_EQ(std::u16string(p.szUserName), u"bob");

    ASSERT_EQ(RasSetEntryDialParamsW(nullptr, &p, TRUE), 0u);
    ASSERT_EQ(RasGetEntryDialParamsW(nullptr, &p, &saved), 0u);
    EXPECT_FALSE(saved);
    EXPECT_EQ(p.szPassword[0], 0);
}

// hostctl shows an entry that a program wrote, and one that hostctl wrote itself; a missing
// entry is an error.
TEST_F(RasTest, HostctlShowsAnEntry) {
    RASENTRYW e{};
    e.dwSize = sizeof e;
    e.dwfOptions = RASEO_SpecificNameServers | RASEO_IpHeaderCompression | RASEO_NetworkLogon |
                   RASEO_RequireEncryptedPw | RASEO_RequireDataEncryption;
    e.dwCountryCode = 1;
    e.ipaddrDns = RASIPADDR{10, 0, 0, 53};
    e.ipaddrWinsAlt = RASIPADDR{192, 168, 1, 254};
    e.dwfNetProtocols = RASNP_Ip;
    e.dwFramingProtocol = RASFP_Ppp;
    Put(u"18005550100", e.szLocalPhoneNumber);
    Put(u"modem", e.szDeviceType);
    Put(u"Test Modem", e.szDeviceName);
    ASSERT_EQ(RasSetEntryPropertiesW(nullptr, u"Halvoran-Roaming", &e, sizeof e, nullptr, 0), 0u);
    auto shown = RunProcess({Hostctl(), "ras", "show", "Halvoran-Roaming"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out,
              "name: Halvoran-Roaming\n"
              "options: 0x0000340C\n"
              "country: 1\n"
              "area code: \n"
              "phone: 18005550100\n"
              "ip: 0.0.0.0\n"
              "dns: 10.0.0.53\n"
              "dns alternate: 0.0.0.0\n"
              "wins: 0.0.0.0\n"
              "wins alternate: 192.168.1.254\n"
              "protocols: 4\n"
              "framing: 1\n"
              "device type: modem\n"
              "device name: Test Modem\n");

    ASSERT_EQ(RunProcess({Hostctl(), "ras", "entry", "Mine", "Sim Modem", "5551234"}).exitCode, 0);
    shown = RunProcess({Hostctl(), "ras", "show", "Mine"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.out.find("phone: 5551234\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("device name: Sim Modem\n"), std::string::npos) << shown.out;

    shown = RunProcess({Hostctl(), "ras", "show", "Nobody"});
    EXPECT_NE(shown.exitCode, 0);
    EXPECT_EQ(shown.out, "");
    EXPECT_NE(shown.err.find("error 623"), std::string::npos) << shown.err;
}

}  // namespace
}  // namespace ras_tests
