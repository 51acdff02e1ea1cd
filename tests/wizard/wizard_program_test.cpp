// The Modem Setup Wizard installed on a handheld device and started with "hostctl run": it
// needs the device's SwiCDMA, runs once and never beside the Windows CE dialer, and writes the
// carrier's number into a locked card.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "WizardRes.h"
#include "host/clock.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;
using testing_support::WaitMovingTheClock;

constexpr char kWizardPath[] = "\\Program Files\\Corvex Dialer\\Modem Setup Wizard.exe";
constexpr char kAlreadyRunning[] =
    "caption=\"Cannot start another instance\" text=\"There is already a copy of the Corvex "
    "Dialer or a wireless modem Modem Setup Wizard already running.  Only one of these programs "
    "may be running at the same time.\"";

class WizardProgramTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        SetAnswers("OK\nOK\n");
        // The programs run on the device's clock, which the waits below move on: the card's
        // settle passes at once.
        ASSERT_TRUE(host::UseDeviceClock());
        for (std::vector<std::string> command :
             {std::vector<std::string>{"init", "--profile", "pocketpc"}, {"install", "wizard"}})
            Hostctl(command);
    }
    void TearDown() override {
        while (HWND window = FindWindowA(nullptr, "Modem Setup Wizard")) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == 0) break;
            kill(static_cast<pid_t>(pid), SIGKILL);
            WaitFor([&] { return !IsWindow(window); }, 5000);
        }
        DeviceTest::TearDown();
    }

    static std::string Hostctl(std::vector<std::string> args) {
        args.insert(args.begin(), (BinDir() / "hostctl").string());
        auto result = RunProcess(args);
        EXPECT_EQ(result.exitCode, 0) << args[1] << ": " << result.err;
        return result.out;
    }
    static std::vector<std::string> WizardCommand() {
        return {(BinDir() / "hostctl").string(), "run", kWizardPath};
    }
    std::string LogText() const {
        std::ifstream in(Device() / "run" / "swicdma.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static HWND WaitForWindow(const char* title) {
        HWND window = 0;
        WaitMovingTheClock([&] { return (window = FindWindowA(nullptr, title)) != 0; });
        // Answered once its modal loop runs (the card may settle first).
        if (window != 0) {
            WaitMovingTheClock([&] {
                DWORD_PTR result = 0;
                return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 50, &result) != 0;
            });
        }
        return window;
    }
    // Commands and keys are posted, so that they are taken in order; keys go to the focus.
    static void Press(HWND dialog, int id) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    static void Type(HWND dialog, const std::u16string& text) {
        for (char16_t c : text) PostMessageW(dialog, WM_CHAR, c, 0);
    }
    // What the control shows, as its process describes it ("state: enabled visible", ...).
    static std::string Describe(HWND dialog, int id) {
        std::string text;
        host::DescribeControl(dialog, id, text);
        return text;
    }
    static bool Shows(HWND dialog, int id, const char* what = "visible") {
        return Describe(dialog, id).find(what) != std::string::npos;
    }
    // Waits until the page with this control is laid out, its edit box taking the keys.
    static bool WaitForPage(HWND dialog, int id, const char* what = "visible") {
        return WaitMovingTheClock([&] { return Shows(dialog, id, what); });
    }
};

TEST_F(WizardProgramTest, WritesTheNumberIntoALockedCard) {
    Hostctl({"install", "aircard"});
    Hostctl({"aircard", "insert"});
    Hostctl({"aircard", "set", "LockEnabled", "1"});
    Hostctl({"aircard", "set", "LockCode", "1234"});
    ChildProcess wizard(WizardCommand());
    HWND lock = WaitForWindow("Modem Setup Wizard Lock");
    ASSERT_NE(lock, 0u);
    ASSERT_TRUE(WaitForPage(lock, IDC_LOCK_CODE, "focused"));
    Type(lock, u"1234");
    Press(lock, IDOK);
    ASSERT_TRUE(WaitMovingTheClock([&] { return !IsWindow(lock); })) << LogText();
    HWND pages = FindWindowA(nullptr, "Modem Setup Wizard");
    ASSERT_NE(pages, 0u);
    for (int i = 0; i < 3; ++i) Press(pages, IDC_NEXT);
    ASSERT_TRUE(WaitForPage(pages, IDC_NEW_NUMBER, "focused"));
    Type(pages, u"(123) 555-1212");
    Press(pages, IDC_NEXT);
    ASSERT_TRUE(WaitForPage(pages, IDC_CONFIRM_NUMBER, "focused"));
    Type(pages, u"123 555-1212");
    Press(pages, IDC_NEXT);
    ASSERT_TRUE(WaitForPage(pages, IDC_DONE_TEXT)) << LogText();
    EXPECT_NE(Hostctl({"aircard", "show"}).find("PhoneNumber=1235551212\n"), std::string::npos);
    // The log ends with the write and the reset.
    std::string log = LogText();
    size_t set = log.rfind("SwiSetPhoneNumber(number=\"1235551212\", timeout=58)\n");
    ASSERT_NE(set, std::string::npos) << log;
    std::string tail = log.substr(set);
    EXPECT_NE(tail.find("SwiSetPhoneNumber -> 0\n"), std::string::npos) << tail;
    EXPECT_NE(tail.find(" SwiResetFW()\n"), std::string::npos) << tail;
    EXPECT_TRUE(tail.size() >= 16 && tail.compare(tail.size() - 16, 16, "SwiResetFW -> 0\n") == 0)
        << tail;
    // No line's calls or results hold the code (each starts with the time and the process).
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.find("1234", line.find(" Swi")), std::string::npos) << line;
    Press(pages, IDC_FINISH);
    EXPECT_EQ(wizard.Wait(), 0);
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

// A copy of the wizard, or the Windows CE dialer, already runs: the box and nothing else.
TEST_F(WizardProgramTest, RunsAloneAndNeverBesideTheCeDialer) {
    Hostctl({"install", "aircard"});
    {
        ChildProcess holder({(BinDir() / "ce_instance_holder").string()});
        std::string line;
        ASSERT_TRUE(holder.ReadLine(line));
        ASSERT_EQ(line, "held");
        auto second = RunProcess(WizardCommand());
        EXPECT_EQ(second.exitCode, 0) << second.err;
        EXPECT_NE(UiLog().find(kAlreadyRunning), std::string::npos) << UiLog();
        holder.Kill(SIGTERM);
        holder.Wait();
    }
    // Without a card the first copy stops on the status page.
    ChildProcess first(WizardCommand());
    HWND window = WaitForWindow("Modem Setup Wizard");
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(WaitForPage(window, IDC_STATUS, "Unable to initialize"))
        << Describe(window, IDC_STATUS);
    std::filesystem::remove(Device() / "run" / "ui.log");
    auto second = RunProcess(WizardCommand());
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(UiLog().find(kAlreadyRunning), std::string::npos) << UiLog();
    // Cancel on the status page ends it without a question.
    Press(window, IDC_CANCEL);
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(UiLog().find("Cancel Installation?"), std::string::npos) << UiLog();
}

// A tap on a text of the dialog, released there, opens the status page; Back returns. The
// display's own pointer taps.
TEST_F(WizardProgramTest, TapOpensTheStatusPageFromTheDisplay) {
    Hostctl({"install", "aircard"});
    Hostctl({"aircard", "insert"});
    ChildProcess wizard(WizardCommand());
    HWND pages = WaitForWindow("Modem Setup Wizard");
    ASSERT_NE(pages, 0u);
    for (int i = 0; i < 3; ++i) Press(pages, IDC_NEXT);
    ASSERT_TRUE(WaitForPage(pages, IDC_NEW_NUMBER, "focused"));
    // The middle of the label, on the screen.
    std::string shown = Describe(pages, IDC_CURRENT_NUMBER_LABEL);
    RECT r{};
    ASSERT_EQ(std::sscanf(shown.substr(shown.find("rect: ")).c_str(), "rect: %d %d %d %d", &r.left,
                          &r.top, &r.right, &r.bottom),
              4)
        << shown;
    POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ASSERT_TRUE(ClientToScreen(pages, &at));
    auto run = RunProcess(
        {"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(WaitForPage(pages, IDC_STATUS));
    EXPECT_FALSE(Shows(pages, IDC_NEW_NUMBER));
    Press(pages, IDC_BACK);
    EXPECT_TRUE(WaitForPage(pages, IDC_NEW_NUMBER));
    wizard.Kill(SIGKILL);
    wizard.Wait();
}

TEST_F(WizardProgramTest, DoesNotStartWithoutTheDevicesSwiCdma) {
    auto run = RunProcess(WizardCommand());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("SwiCDMA.dll"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(Device() / "run" / "swicdma.log"));
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

}  // namespace
