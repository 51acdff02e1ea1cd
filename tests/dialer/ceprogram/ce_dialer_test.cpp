// The Windows CE dialer installed on an H/PC device by "hostctl install ce-dialer" and run on the
// real parts: its frame holding the status window and command bar, Connect and Disconnect
// through the bar with oiTOLVHV starting and ending the H/PC client (the installed "Halvoran
// HPC.exe"), dialling through rasd and modemsim; the notice when the client is missing; the one
// copy it shares with the Modem Setup Wizard. Everything runs in a network of the test's own,
// where the client's proxy port is free. What the program shows is read as "hostctl ctl" reads
// it, its message boxes from run/ui.log.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialer_display.h"
#include "host/commctrl.h"
#include "host/gdi.h"
#include "host/text.h"
#include "host/win32.h"
#include "running_dialer.h"

namespace {

using testing_support::RunProcess;
using testing_support::WaitFor;
using testing_support::WaitMovingTheClock;
namespace reg = testing_support::registry;
using dialer_tests::kRoot;

constexpr char kCeDialerPath[] = "\\Program Files\\Corvex Dialer\\Corvex Dialer.exe";
constexpr char kWizardPath[] = "\\Program Files\\Corvex Dialer\\Modem Setup Wizard.exe";
constexpr char kClientTitle[] = "Halvoran";
const std::u16string kEntry = kRoot + u"\\Connectoids\\1";
const std::u16string kInternetSettings =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The status window's controls and the command bar's commands.
constexpr int kStatusText = 1310;
constexpr int kConnectButton = 1340;
constexpr int kNoticeText = 1380;
constexpr int kPrecallButton = 1311;
constexpr int kCommandBar = 0xE800;
constexpr WPARAM kBarConnect = 32857;
constexpr WPARAM kBarDisconnect = 32882;
constexpr WPARAM kExit = 32885;
constexpr WPARAM kAbout = 32872;
constexpr int kTimeLine = 1342;
constexpr int kBytesInText = 1344;
// The Wireless Modem Lock dialog: its code edit and its bar's OK.
constexpr char kModemLockTitle[] = "Wireless Modem Lock";
constexpr int kLockCode = 1036;
constexpr WPARAM kLockOk = 32897;
constexpr int kLockWrong = 1041;
// Wireless Device Information: its device list and its bar's Lock Code; Hardware Lock's new code.
constexpr char kInfoTitle[] = "Wireless Device Information";
constexpr int kInfoDevice = 1373;
constexpr WPARAM kInfoLockCode = 32894;
constexpr char kHardwareLockTitle[] = "Hardware Lock";
constexpr int kNewLockCode = 1037;
// Functions > Call Log... and the Call History's list.
constexpr WPARAM kCallLog = 32868;
constexpr int kCallList = 1420;

// The frame's menu bar 143, as dialer_tests::PickMenu finds its way through it.
const dialer_tests::MenuBar kFrameMenu = {
    {"File", {"Exit"}},
    {"Functions",
     {"Settings...", "-", "Alert Log...", "Call Log...", "-", "Device Info...", "-",
      "Preferences...", "-"}},
    {"Help", {"Diagnostics...", "-", "About"}},
};

constexpr char kIdle[] =
    "Tap button at left to run a pre-call check for the connection selected below.\n";

// The device's processes that run the program file `image`.
std::vector<DWORD> ProcessesOf(const std::string& image) {
    std::vector<DWORD> pids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (host::WideToUtf8(entry.szExeFile) == image) pids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return pids;
}

class CeDialerTest : public dialer_tests::DialerTest {
protected:
    void SetUp() override {
        // The client listens on its fixed proxy port: a network of the test's own.
        if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "cannot make a network namespace here";
        RunProcess({"ip", "link", "set", "lo", "up"});
        ras_tests::RasTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        SetAnswers("");
        for (std::vector<std::string> command :
             {std::vector<std::string>{"init", "--profile", "hpc"}, {"install", "ce-dialer"}}) {
            command.insert(command.begin(), Hostctl());
            auto result = RunProcess(command);
            ASSERT_EQ(result.exitCode, 0) << result.err;
        }
    }
    void TearDown() override {
        for (const char* title : {kClientTitle, "Modem Setup Wizard"}) {
            while (HWND window = FindWindowA(nullptr, title)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(window, &pid);
                if (pid == 0) break;
                kill(static_cast<pid_t>(pid), SIGKILL);
                WaitFor([&] { return !IsWindow(window); }, 5000);
            }
        }
        dialer_tests::DialerTest::TearDown();
    }

    // The Windows dialer's modem and entry "Work" (dialer_tests::DialerTest), the entry
    // naming the optimisation plug-in, the pre-call check left out (it is the device's).
    void Provision(std::vector<std::string> switches = {}) {
        ASSERT_NO_FATAL_FAILURE(dialer_tests::DialerTest::Provision(std::move(switches)));
        reg::SetString(kEntry, u"Optimization", u"oiTOLVHV", HKEY_LOCAL_MACHINE);
        reg::SetDword(kRoot, u"DisablePrecall", 1);
    }

    // Starts the installed program; frame_ is its main window, window_ the status window in it.
    void StartCeDialer() {
        dialer_ = std::make_unique<testing_support::ChildProcess>(
            std::vector<std::string>{Hostctl(), "run", kCeDialerPath});
        ASSERT_TRUE(WaitFor([&] {
            return (frame_ = FindWindowA(nullptr, dialer_tests::kDialerTitle)) != 0 &&
                   (window_ = GetWindow(frame_, GW_CHILD)) != 0 && IsWindowVisible(window_);
        }));
        // Answered once the message loop runs: start-up is over by then.
        SendMessageA(frame_, WM_NULL, 0, 0);
        bar_ = CommandBarOf(window_);
        ASSERT_NE(bar_, 0u) << Ctl(kCommandBar);
    }
    // The window's command bar: its child of the bar's class (the control id, which "hostctl
    // ctl" finds, cannot be asked from another process).
    static HWND CommandBarOf(HWND window) {
        for (HWND child = GetWindow(window, GW_CHILD); child != 0;
             child = GetWindow(child, GW_HWNDNEXT)) {
            char name[32] = {};
            GetClassNameA(child, name, sizeof name);
            if (std::string(name) == "CommandBar") return child;
        }
        return 0;
    }
    int ExitCeDialer(bool moveTheClock = false) {
        PostMessageA(window_, WM_COMMAND, kExit, 0);
        if (moveTheClock) {
            EXPECT_TRUE(WaitMovingTheClock([&] { return dialer_->Ended(); }));
        }
        const int code = dialer_->Wait();
        dialer_.reset();
        return code;
    }
    // The bar's buttons that are shown, by command.
    std::vector<WPARAM> ShownButtons() const {
        std::vector<WPARAM> shown;
        for (WPARAM id : {kBarConnect, kBarDisconnect})
            if (SendMessageA(bar_, TB_ISBUTTONHIDDEN, id, 0) == 0) shown.push_back(id);
        return shown;
    }
    void Command(WPARAM id) const { PostMessageA(window_, WM_COMMAND, id, 0); }
    // The top-level windows titled as the client's.
    static int ClientWindows() {
        int count = 0;
        EnumWindows(
            [](HWND window, LPARAM counted) -> BOOL {
                char title[64] = {};
                GetWindowTextA(window, title, sizeof title);
                if (std::string(title) == kClientTitle) ++*reinterpret_cast<int*>(counted);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&count));
        return count;
    }
    // The browser's proxy server, as text (none reads empty).
    static std::string ProxyServer() {
        auto value = reg::Read(kInternetSettings, u"ProxyServer", HKEY_CURRENT_USER);
        std::u16string text;
        for (size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
            const char16_t c = static_cast<char16_t>(value.bytes[i] | value.bytes[i + 1] << 8);
            if (c == 0) break;
            text += c;
        }
        return host::WideToUtf8(text);
    }

    // The menu's band in the command bar: its window, of the menu bar's class.
    HWND MenuBand() const {
        for (HWND child = GetWindow(bar_, GW_CHILD); child != 0;
             child = GetWindow(child, GW_HWNDNEXT)) {
            char name[32] = {};
            GetClassNameA(child, name, sizeof name);
            if (std::string(name) == "HostMenuBar") return child;
        }
        return 0;
    }
    // A tap of the display's pointer on the button of the window's bar (the status window's
    // when none is named), where "hostctl ctl" places it.
    void TapButton(WPARAM id, HWND window = 0) const {
        if (window == 0) window = window_;
        const std::string bar = CtlOf(window, kCommandBar);
        const std::string head = "\nbutton " + std::to_string(id) + ": rect ";
        const size_t at = bar.find(head);
        ASSERT_NE(at, std::string::npos) << bar;
        RECT r{};
        ASSERT_EQ(std::sscanf(bar.c_str() + at + head.size(), "%d %d %d %d", &r.left, &r.top,
                              &r.right, &r.bottom),
                  4)
            << bar;
        ASSERT_NO_FATAL_FAILURE(ClickAt(window, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    }

    // SwiCDMA's log of the calls, and what "hostctl aircard show" prints.
    std::string SwiLog() const {
        std::ifstream in(Device() / "run" / "swicdma.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Card() const {
        auto shown = RunProcess({Hostctl(), "aircard", "show"});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        return shown.out;
    }
    // Puts the card in with its lock on and the code 1234; unlocked: unlocked since it went in.
    void InsertLockedCard(bool unlocked) const {
        std::vector<std::vector<std::string>> commands = {{"aircard", "insert"},
                                                          {"aircard", "set", "LockCode", "1234"},
                                                          {"aircard", "set", "LockEnabled", "1"}};
        if (unlocked) commands.push_back({"aircard", "set", "Unlocked", "1"});
        for (std::vector<std::string>& command : commands) {
            command.insert(command.begin(), Hostctl());
            auto run = RunProcess(command);
            ASSERT_EQ(run.exitCode, 0) << run.err;
        }
    }

    HWND frame_ = 0;
    HWND bar_ = 0;
};

// The frame is the program's main window, titled with string 143, the status window its child
// with the command bar; idle, the bar shows Connect. Connect starts one H/PC client and dials;
// connected, the bar shows Disconnect only; Disconnect hangs up and closes the client, which
// ends in its order and gives the browser its proxy back.
TEST_F(CeDialerTest, ConnectStartsTheClientAndDisconnectEndsIt) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    const std::string proxyBefore = ProxyServer();
    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    EXPECT_EQ(GetParent(window_), frame_);
    EXPECT_TRUE(WaitText(kStatusText, kIdle));
    EXPECT_EQ(ShownButtons(), std::vector<WPARAM>{kBarConnect});
    EXPECT_EQ(FindWindowA(nullptr, kClientTitle), 0u);

    Command(kBarConnect);
    ASSERT_TRUE(WaitText(kStatusText, "Connected\n"));
    EXPECT_EQ(ShownButtons(), std::vector<WPARAM>{kBarDisconnect});
    EXPECT_EQ(Text(kConnectButton), "&Disconnect");
    HWND client = 0;
    ASSERT_TRUE(WaitFor([&] { return (client = FindWindowA(nullptr, kClientTitle)) != 0; }));
    EXPECT_EQ(ClientWindows(), 1);
    DWORD pid = 0;
    GetWindowThreadProcessId(client, &pid);
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(ProcessesOf("Halvoran HPC.exe"), std::vector<DWORD>{pid});
    EXPECT_EQ(Dials(), 1u);
    // The running client is the browser's proxy.
    EXPECT_TRUE(WaitFor([&] { return ProxyServer() != proxyBefore; })) << ProxyServer();

    Command(kBarDisconnect);
    ASSERT_TRUE(WaitFor([&] { return ShownButtons() == std::vector<WPARAM>{kBarConnect}; }));
    EXPECT_TRUE(WaitText(kConnectButton, "&Connect"));
    // The client's window is gone and its process has ended.
    EXPECT_TRUE(
        WaitFor([&] { return !IsWindow(client) && kill(static_cast<pid_t>(pid), 0) != 0; }));
    EXPECT_EQ(ProxyServer(), proxyBefore);
    EXPECT_EQ(ExitCeDialer(), 0);
}

// The AirCard, locked with 1234, is the entry's device: its plug-in hiAirModem is the dialer's
// way to it. Given at Connect, the code unlocks the card for the run and Exit locks it again
// with that code; a card whose code was never given is left as it is, not even opened, on the
// way out. SwiCDMA logs every code as "*". The card's settle at each opening passes on the
// device's clock, moved on by the test.
TEST_F(CeDialerTest, ExitLocksTheAirCardAgain) {
    device_ = "AirCard 510";
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_TRUE(host::UseDeviceClock());
    ASSERT_NO_FATAL_FAILURE(InsertLockedCard(false));
    // Two runs of the program on the one card, in turn.
    const struct {
        const char* name;
        bool unlock;
    } kRuns[] = {{"never unlocked", false}, {"unlocked during the run", true}};
    for (const auto& row : kRuns) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(Device() / "run" / "swicdma.log");
        ASSERT_NO_FATAL_FAILURE(StartCeDialer());
        if (row.unlock) {
            Command(kBarConnect);
            HWND lock = 0;
            ASSERT_TRUE(WaitMovingTheClock([&] {
                lock = FindWindowA(nullptr, kModemLockTitle);
                return lock != 0 && IsWindowVisible(lock) &&
                       HasState(CtlOf(lock, kLockCode), "focused");
            })) << SwiLog();
            // Keys go to the focused edit, in the order posted, before the bar's OK.
            for (char c : std::string("1234")) PostMessageA(lock, WM_CHAR, c, 0);
            PostMessageA(lock, WM_COMMAND, kLockOk, 0);
            ASSERT_TRUE(WaitFor([&] { return !IsWindow(lock); }));
            ASSERT_TRUE(WaitText(kStatusText, "Connected\n")) << SwiLog();
            EXPECT_NE(Card().find("\nUnlocked=1\n"), std::string::npos) << Card();
            EXPECT_NE(Card().find("\nLockEnabled=0\n"), std::string::npos) << Card();
            Command(kBarDisconnect);
            ASSERT_TRUE(
                WaitFor([&] { return ShownButtons() == std::vector<WPARAM>{kBarConnect}; }));
        }
        const size_t before = SwiLog().size();
        EXPECT_EQ(ExitCeDialer(true), 0);
        const std::string log = SwiLog();
        const std::string atExit = log.substr(before);
        EXPECT_NE(Card().find("\nLockEnabled=1\n"), std::string::npos) << Card();
        if (row.unlock) {
            EXPECT_NE(log.find(" SwiUnlockModem(code=*, "), std::string::npos) << log;
            const size_t relock = atExit.find(" SwiLockEnable(code=*, enable=1, ");
            ASSERT_NE(relock, std::string::npos) << atExit;
            // The kept code is the right one.
            EXPECT_NE(atExit.find(" SwiLockEnable -> 0 ok=1\n", relock), std::string::npos)
                << atExit;
        } else {
            EXPECT_EQ(atExit.find("SwiApiOpen"), std::string::npos) << atExit;
            EXPECT_EQ(atExit.find("SwiLockEnable"), std::string::npos) << atExit;
            EXPECT_NE(Card().find("\nUnlocked=0\n"), std::string::npos) << Card();
        }
        EXPECT_EQ(log.find("=1234"), std::string::npos) << log;
        if (HasFailure()) break;
    }
}

// The card's lock is on with 1234, but the card was unlocked since it went in: Device Info asks
// for no code, so Hardware Lock's OK asks for the card's code in the lock prompt before it
// changes it to 5678. Hardware Lock is kept from input under the prompt: a second tap on its OK
// raises no second prompt. A wrong code is refused and the prompt stays; the right one changes
// the code, which File > Exit uses to switch the card's lock on again.
TEST_F(CeDialerTest, ACodeChangedThroughThePromptLocksTheCardAtExitFromTheDisplay) {
    device_ = "AirCard 510";
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_TRUE(host::UseDeviceClock());
    ASSERT_NO_FATAL_FAILURE(InsertLockedCard(true));
    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    auto keysOf = [](HWND window) {
        return WaitFor(
            [&] { return testing_support::HasTheDisplaysKeys(static_cast<uint32_t>(window)); });
    };
    auto prompts = [] {
        int count = 0;
        EnumWindows(
            [](HWND window, LPARAM counted) -> BOOL {
                char title[64] = {};
                GetWindowTextA(window, title, sizeof title);
                if (std::string(title) == kModemLockTitle && IsWindowVisible(window))
                    ++*reinterpret_cast<int*>(counted);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&count));
        return count;
    };

    // Functions > Device Info..., the card chosen by the keys: the card opens and answers.
    ASSERT_NO_FATAL_FAILURE(
        dialer_tests::PickMenu(MenuBand(), kFrameMenu, "Functions", "Device Info..."));
    const HWND info = dialer_tests::WaitForWindow(kInfoTitle);
    ASSERT_NE(info, 0u);
    ASSERT_TRUE(keysOf(info));
    dialer_tests::Key("Down");
    const HWND infoBar = CommandBarOf(info);
    ASSERT_NE(infoBar, 0u);
    ASSERT_TRUE(WaitMovingTheClock([&] {
        return SendMessageA(infoBar, TB_ISBUTTONHIDDEN, kInfoLockCode, 0) == 0;
    })) << CtlOf(info, kInfoDevice)
        << SwiLog();
    EXPECT_EQ(FindWindowA(nullptr, kModemLockTitle), 0u);

    // Lock Code: 5678 twice, and the bar's OK.
    ASSERT_NO_FATAL_FAILURE(TapButton(kInfoLockCode, info));
    const HWND change = dialer_tests::WaitForWindow(kHardwareLockTitle);
    ASSERT_NE(change, 0u);
    ASSERT_TRUE(keysOf(change));
    ASSERT_TRUE(WaitFor([&] { return HasState(CtlOf(change, kNewLockCode), "focused"); }))
        << CtlOf(change, kNewLockCode);
    dialer_tests::Type("5678");
    dialer_tests::Key("Tab");
    dialer_tests::Type("5678");
    ASSERT_NO_FATAL_FAILURE(TapButton(kLockOk, change));
    HWND lock = 0;
    ASSERT_TRUE(WaitMovingTheClock([&] {
        lock = FindWindowA(nullptr, kModemLockTitle);
        return lock != 0 && IsWindowVisible(lock) && HasState(CtlOf(lock, kLockCode), "focused");
    })) << SwiLog();

    // The second tap, then the keys: the tap is refused before the code reaches the prompt.
    ASSERT_NO_FATAL_FAILURE(TapButton(kLockOk, change));
    ASSERT_TRUE(keysOf(lock)) << prompts() << " prompts";
    dialer_tests::Type("1111");
    dialer_tests::Key("Return");
    ASSERT_TRUE(WaitFor([&] { return HasState(CtlOf(lock, kLockWrong), "visible"); }))
        << CtlOf(lock, kLockWrong);
    EXPECT_NE(SwiLog().find(" SwiUnlockModem -> 0 ok=0\n"), std::string::npos) << SwiLog();
    EXPECT_EQ(prompts(), 1);
    EXPECT_TRUE(IsWindow(change));

    for (int i = 0; i < 4; ++i) dialer_tests::Key("BackSpace");
    dialer_tests::Type("1234");
    dialer_tests::Key("Return");
    ASSERT_TRUE(WaitMovingTheClock([&] { return !IsWindow(lock) && !IsWindow(change); }))
        << prompts() << " prompts\n"
        << SwiLog();
    EXPECT_EQ(prompts(), 0);
    std::string card = Card();
    EXPECT_NE(card.find("\nLockCode=5678\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\nLockEnabled=0\n"), std::string::npos) << card;
    PostMessageA(info, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(info); }));

    // File > Exit locks the card with the new code.
    const size_t before = SwiLog().size();
    ASSERT_NO_FATAL_FAILURE(dialer_tests::PickMenu(MenuBand(), kFrameMenu, "File", "Exit"));
    EXPECT_TRUE(WaitMovingTheClock([&] { return dialer_->Ended(); }));
    EXPECT_EQ(dialer_->Wait(), 0);
    dialer_.reset();
    card = Card();
    EXPECT_NE(card.find("\nLockEnabled=1\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\nLockCode=5678\n"), std::string::npos) << card;
    const std::string atExit = SwiLog().substr(before);
    const size_t relock = atExit.find(" SwiLockEnable(code=*, enable=1, ");
    ASSERT_NE(relock, std::string::npos) << atExit;
    EXPECT_NE(atExit.find(" SwiLockEnable -> 0 ok=1\n", relock), std::string::npos) << atExit;
    for (const char* typed : {"1111", "1234", "5678"})
        EXPECT_EQ(SwiLog().find(std::string("=") + typed), std::string::npos) << typed;
}

// While the call is being made (a modem that never answers the dial) the bar shows Disconnect
// only, which cancels the call and closes the client again.
TEST_F(CeDialerTest, WhileDiallingOnlyDisconnectIsShown) {
    ASSERT_NO_FATAL_FAILURE(Provision({"--dial", "silent"}));
    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    ASSERT_TRUE(WaitFor([&] { return ShownButtons() == std::vector<WPARAM>{kBarConnect}; }));
    Command(kBarConnect);
    ASSERT_TRUE(WaitText(kConnectButton, "&Cancel"));
    EXPECT_EQ(ShownButtons(), std::vector<WPARAM>{kBarDisconnect});
    ASSERT_TRUE(WaitFor([&] { return ClientWindows() == 1; }));
    Command(kBarDisconnect);
    EXPECT_TRUE(WaitFor([&] { return ShownButtons() == std::vector<WPARAM>{kBarConnect}; }));
    EXPECT_TRUE(WaitText(kConnectButton, "&Connect"));
    EXPECT_TRUE(WaitFor([&] { return ClientWindows() == 0; }));
    EXPECT_EQ(ExitCeDialer(), 0);
}

// The command bar worked with the display's own pointer: a tap on Connect dials, a tap on
// Disconnect hangs up, and the Functions menu of the bar opens Device Info.
TEST_F(CeDialerTest, TheCommandBarTappedFromTheDisplay) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    ASSERT_TRUE(WaitFor([&] { return ShownButtons() == std::vector<WPARAM>{kBarConnect}; }));
    // Hidden buttons have no place on the bar.
    EXPECT_NE(Ctl(kCommandBar).find("\nbutton 32882: hidden\n"), std::string::npos)
        << Ctl(kCommandBar);

    ASSERT_NO_FATAL_FAILURE(TapButton(kBarConnect));
    ASSERT_TRUE(WaitText(kStatusText, "Connected\n"));
    EXPECT_EQ(Dials(), 1u);
    ASSERT_TRUE(WaitFor([&] { return ShownButtons() == std::vector<WPARAM>{kBarDisconnect}; }));
    // The client started by the dial is up before the hang-up closes it.
    ASSERT_TRUE(WaitFor([&] { return ClientWindows() == 1; }));
    ASSERT_NO_FATAL_FAILURE(TapButton(kBarDisconnect));
    ASSERT_TRUE(WaitFor([&] { return ShownButtons() == std::vector<WPARAM>{kBarConnect}; }));
    EXPECT_TRUE(WaitText(kConnectButton, "&Connect"));
    EXPECT_TRUE(WaitFor([&] { return ClientWindows() == 0; }));

    const HWND band = MenuBand();
    ASSERT_NE(band, 0u);
    ASSERT_NO_FATAL_FAILURE(
        dialer_tests::PickMenu(band, kFrameMenu, "Functions", "Device Info..."));
    const HWND info = dialer_tests::WaitForWindow("Wireless Device Information");
    ASSERT_NE(info, 0u);
    PostMessageA(info, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(info); }));
    EXPECT_EQ(ExitCeDialer(), 0);
}

// The status window is sized to the H/PC's screen after its command bar is made: the bar
// follows it across the whole width, its adornments at the right end.
TEST_F(CeDialerTest, TheCommandBarSpansTheScreenFromTheDisplay) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    RECT client{};
    ASSERT_TRUE(GetClientRect(window_, &client));
    EXPECT_EQ(client.right, 640);
    const RECT bar = dialer_tests::RectOf(window_, kCommandBar);
    EXPECT_EQ(bar.left, 0);
    EXPECT_EQ(bar.right, 640) << Ctl(kCommandBar);
    EXPECT_EQ(ExitCeDialer(), 0);
}

// The owner-drawn pre-call button shows its picture (bitmap 175, a blue badge), not the black
// of a button nobody draws.
TEST_F(CeDialerTest, ThePrecallButtonShowsItsPictureFromTheDisplay) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    RECT r{};
    const std::string ctl = Ctl(kPrecallButton);
    const size_t at = ctl.find("\nrect: ");
    ASSERT_NE(at, std::string::npos) << ctl;
    ASSERT_EQ(
        std::sscanf(ctl.c_str() + at, "\nrect: %d %d %d %d", &r.left, &r.top, &r.right, &r.bottom),
        4);
    constexpr COLORREF kBadge = RGB(20, 70, 170);
    int badge = 0;
    EXPECT_TRUE(WaitFor([&] {
        std::vector<COLORREF> pixels(640 * 240);
        int w = 0, h = 0;
        if (!host::WindowPixelsOnDisplay(window_, pixels.data(), static_cast<int>(pixels.size()),
                                         &w, &h))
            return false;
        badge = 0;
        for (int y = r.top; y < r.bottom && y < h; ++y)
            for (int x = r.left; x < r.right && x < w; ++x)
                badge += pixels[static_cast<size_t>(y) * w + x] == kBadge ? 1 : 0;
        return badge >= 100;
    })) << badge
        << " badge pixels in " << ctl;
    EXPECT_EQ(ExitCeDialer(), 0);
}

// The engine counts no bytes on Windows CE, but the call's time runs from its start: the second
// state line moves past the first second while the bytes stay 0.
TEST_F(CeDialerTest, TheCallsTimeRunsFromItsStart) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    Command(kBarConnect);
    ASSERT_TRUE(WaitText(kStatusText, "Connected\n"));
    EXPECT_TRUE(WaitFor([&] {
        const std::string time = Text(kTimeLine);
        return time.starts_with("Time: 00:0") && time != "Time: 00:00:00";
    })) << Text(kTimeLine);
    EXPECT_EQ(Text(kBytesInText), "0");
    Command(kBarDisconnect);
    ASSERT_TRUE(WaitFor([&] { return ShownButtons() == std::vector<WPARAM>{kBarConnect}; }));
    EXPECT_EQ(ExitCeDialer(), 0);
}

// Help > About shows its picture (bitmap 159, the banner's colours), not an empty grey box.
TEST_F(CeDialerTest, TheAboutBoxShowsItsPictureFromTheDisplay) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    Command(kAbout);
    HWND about = 0;
    // The box has no title: it is the program's one top-level dialog.
    ASSERT_TRUE(WaitFor([&] {
        about = FindWindowA("#32770", nullptr);
        return about != 0 && IsWindowVisible(about);
    }));
    int coloured = 0;
    EXPECT_TRUE(WaitFor([&] {
        std::vector<COLORREF> pixels(640 * 240);
        int w = 0, h = 0;
        if (!host::WindowPixelsOnDisplay(about, pixels.data(), static_cast<int>(pixels.size()), &w,
                                         &h))
            return false;
        coloured = 0;
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            const COLORREF c = pixels[i];
            coloured += GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c) ? 1 : 0;
        }
        return coloured >= 1000;
    })) << coloured
        << " pixels that are not grey";
    PostMessageA(about, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }));
    EXPECT_EQ(ExitCeDialer(), 0);
}

// Without the H/PC client the plug-in cannot start it: the not-installed notice, after which the
// dial goes on.
TEST_F(CeDialerTest, AMissingClientShowsTheNotice) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    std::filesystem::remove(Fs("Program Files/Halvoran/Halvoran HPC.exe"));
    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    Command(kBarConnect);
    HWND notice = 0;
    ASSERT_TRUE(WaitFor([&] {
        notice = FindWindowA(nullptr, "Corvex Vantelle ");
        return notice != 0 && IsWindowVisible(notice);
    }));
    EXPECT_EQ(TextOf(CtlOf(notice, kNoticeText)),
              "The optimization software you requested is not installed.");
    PostMessageA(notice, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(notice); }));
    EXPECT_TRUE(WaitText(kStatusText, "Connected\n"));
    EXPECT_EQ(ClientWindows(), 0);
    EXPECT_EQ(ExitCeDialer(), 0);
}

// The dialer and the Modem Setup Wizard take one mutex: whichever starts second says so and
// ends, the first runs on.
TEST_F(CeDialerTest, OneCopyBesideTheWizard) {
    const std::string kDialerRefused =
        "caption=\"Cannot start another instance\" text=\"There is already a copy of Corvex "
        "Dialer running\"";
    const std::string kWizardRefused =
        "caption=\"Cannot start another instance\" text=\"There is already a copy of the Corvex "
        "Dialer or a wireless modem Modem Setup Wizard already running.  Only one of these "
        "programs may be running at the same time.\"";
    ASSERT_EQ(RunProcess({Hostctl(), "aircard", "insert"}).exitCode, 0);

    {
        testing_support::ChildProcess wizard({Hostctl(), "run", kWizardPath});
        HWND window = 0;
        ASSERT_TRUE(WaitFor([&] { return (window = FindWindowA(nullptr, "Modem Setup Wizard")); }));
        SendMessageA(window, WM_NULL, 0, 0);
        EXPECT_EQ(RunProcess({Hostctl(), "run", kCeDialerPath}).exitCode, 0);
        EXPECT_NE(UiLog().find(kDialerRefused), std::string::npos) << UiLog();
        EXPECT_EQ(FindWindowA(nullptr, dialer_tests::kDialerTitle), 0u);
        EXPECT_TRUE(IsWindow(window));
        PostMessageA(window, WM_CLOSE, 0, 0);
        wizard.Wait();
    }

    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    RunProcess({Hostctl(), "run", kWizardPath});
    EXPECT_NE(UiLog().find(kWizardRefused), std::string::npos) << UiLog();
    EXPECT_TRUE(IsWindowVisible(frame_));
    EXPECT_EQ(ExitCeDialer(), 0);
}

// Call History with 30 records, more than its list shows at once: pressed on the display, Page
// Down takes the selection a page at a time to the oldest record, which is then in view.
TEST_F(CeDialerTest, CallHistoryReachesItsLastRecordByPageDownFromTheDisplay) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    constexpr int kCalls = 30;
    reg::SetDword(kRoot, u"CallLog", kCalls, HKEY_LOCAL_MACHINE);
    const std::string log = Fs("Program Files/Corvex Dialer/call.log").string();
    const std::string logstore = std::string(HOST_TEST_SOURCE_DIR) + "/peers/logstore.py";
    auto store = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"python3", logstore});
        auto result = RunProcess(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    };
    ASSERT_NO_FATAL_FAILURE(store({"create", log, "ACTV", std::to_string(kCalls)}));
    for (int i = 1; i <= kCalls; ++i) {
        const std::string start = std::to_string(1000000000 + 3600 * i);
        ASSERT_NO_FATAL_FAILURE(
            store({"append", log, "Work", "555" + std::to_string(1000 + i), start}));
        ASSERT_NO_FATAL_FAILURE(store({"end", log, std::to_string(i), "1024", "2048",
                                       std::to_string(1000000060 + 3600 * i)}));
    }
    ASSERT_NO_FATAL_FAILURE(StartCeDialer());
    Command(kCallLog);
    HWND calls = 0;
    ASSERT_TRUE(WaitFor([&] { return (calls = FindWindowA(nullptr, "Call History")) != 0; }));
    const std::string last = "item " + std::to_string(kCalls - 1) + ": ";
    ASSERT_TRUE(dialer_tests::Shows(calls, kCallList, last)) << CtlOf(calls, kCallList);
    // Newest first: the oldest call, dialled to 5551001, is the last row, out of view.
    const std::string shown = CtlOf(calls, kCallList);
    ASSERT_NE(shown.find(last), std::string::npos);
    ASSERT_NE(shown.find("5551001", shown.find(last)), std::string::npos) << shown;
    ASSERT_EQ(shown.find(" to " + std::to_string(kCalls - 1) + "\n"), std::string::npos) << shown;

    // A tap on the first row gives the list the keys; then Page Down until the last row shows.
    const RECT list = dialer_tests::RectOf(calls, kCallList);
    ASSERT_NO_FATAL_FAILURE(dialer_tests::ClickAt(calls, {list.left + 40, list.top + 24}));
    ASSERT_TRUE(dialer_tests::Shows(calls, kCallList, " (selected)")) << CtlOf(calls, kCallList);
    const std::string atEnd = " to " + std::to_string(kCalls - 1) + "\n";
    for (int press = 0; press < kCalls && CtlOf(calls, kCallList).find(atEnd) == std::string::npos;
         ++press)
        RunProcess({"xdotool", "key", "--window", std::to_string(calls), "Next"});
    EXPECT_TRUE(dialer_tests::Shows(calls, kCallList, atEnd)) << CtlOf(calls, kCallList);
    EXPECT_TRUE(dialer_tests::Shows(calls, kCallList, last)) << CtlOf(calls, kCallList);
    const std::string after = CtlOf(calls, kCallList);
    const size_t row = after.find(last);
    ASSERT_NE(row, std::string::npos);
    EXPECT_NE(after.find("(selected)", row), std::string::npos) << after;
    EXPECT_EQ(ExitCeDialer(), 0);
}

}  // namespace
