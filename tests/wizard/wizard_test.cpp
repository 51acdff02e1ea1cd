// The Modem Setup Wizard in the test's process: its modem connection against the simulated
// card, its pages, and its lock code dialog. The clock is virtual and every sleep moves it on,
// so the card's settling time and its time-outs pass at once and read in run/swicdma.log.
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "LockCodeDialog.h"
#include "ModemAccess.h"
#include "WizardDialog.h"
#include "WizardRes.h"
#include "host/clock.h"
#include "host/text.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/wait.h"

namespace {

using testing_support::WaitFor;

// The expected values are narrow literals, so a CString is converted to UTF-8 before it is
// compared or printed.
std::string Utf8(const CString& text) {
    return host::WideToUtf8(static_cast<LPCTSTR>(text));
}

// GetDlgItemTextW cuts what it copies to 511 characters and a terminating zero. The buffer starts
// zeroed, so a control that gives no text reads as an empty string.
std::u16string ItemText(HWND dialog, int id) {
    char16_t buffer[512] = {};
    GetDlgItemTextW(dialog, id, buffer, 512);
    return buffer;
}

// Sent, not posted: the dialog has handled the click when this returns, so a test can read the
// page or a control on its next line. It goes straight to the dialog and does not check whether
// the button is shown or enabled.
void Press(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 static_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The wizard's controls and buttons whose own style says visible.
std::vector<int> Shown(HWND dialog) {
    // The result keeps the order of this table, so the lists a test expects must be written in the
    // same order: texts and edits first, then IDC_BACK, IDC_NEXT, IDC_CANCEL and IDC_FINISH.
    static const int kAll[] = {IDC_WELCOME_TEXT,   IDC_WELCOME_NEEDS,  IDC_PREPARE_TEXT,
                               IDC_PREPARE_NEXT,   IDC_ESN_PROMPT,     IDC_ESN,
                               IDC_NUMBER_PROMPT,  IDC_NEW_NUMBER,     IDC_CURRENT_NUMBER_LABEL,
                               IDC_CURRENT_NUMBER, IDC_NUMBER_ERROR,   IDC_NUMBER_ERROR_BACK,
                               IDC_CONFIRM_PROMPT, IDC_CONFIRM_NUMBER, IDC_CONFIRM_ERROR,
                               IDC_DONE_TEXT,      IDC_STATUS,         IDC_STATUS_INFO,
                               IDC_BACK,           IDC_NEXT,           IDC_CANCEL,
                               IDC_FINISH};
    std::vector<int> shown;
    for (int id : kAll) {
        // The style bit is read instead of asking IsWindowVisible, which would also depend on the
        // dialog itself being on the screen.
        if (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) shown.push_back(id);
    }
    return shown;
}

// A dialog whose test runs once its modal loop does.
template <class Dialog>
class Scripted : public Dialog {
public:
    // Must be set before DoModal. It gets the dialog's handle and has to end the dialog, by a
    // button or by EndDialog, or DoModal does not return.
    std::function<void(HWND)> step;
    // The focus as the dialog's own OnInitDialog left it, before the modal loop has taken a
    // message.
    HWND focusAtStart = 0;

    // WM_APP, posted by OnInitDialog below, starts the step; without a step it goes to the dialog
    // like the other messages.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP && step) {
            // The step is moved into a local before it runs, so the call does not rest on the
            // member, whatever messages the dialog handles meanwhile.
            auto run = std::move(step);
            run(this->m_hWnd);
            return 0;
        }
        return Dialog::WindowProc(message, wParam, lParam);
    }

protected:
    // The dialog's own initialisation comes first, so that the controls exist and the focus is
    // set. The message is posted, so the step waits for the modal loop and can press buttons and
    // end the dialog from inside it. The result is passed on because it decides whether the system
    // sets a default focus.
    BOOL OnInitDialog() override {
        BOOL result = Dialog::OnInitDialog();
        focusAtStart = ::GetFocus();
        this->PostMessage(WM_APP);
        return result;
    }
};
using ScriptedWizard = Scripted<CWizardDialog>;
using ScriptedLock = Scripted<CLockCodeDialog>;

// Runs the wizard's classes against a card described by aircard.ini in the device's directory. A
// test writes that file, drives the classes, and then reads back the file, the library's call log
// and the log of the user interface.
class WizardTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from here, before the clock and the answers are set up. GoogleTest
        // calls TearDown after a skip as well, where resources_ is then still 0.
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        ModulePathTest::SetUp();
        host::UseVirtualClock(0, 0, true);
        SetAnswers("");
    }
    void TearDown() override {
        // The framework's handle is reset before the library is freed, so that it does not refer
        // to an unloaded module.
        if (resources_ != 0) {
            AfxSetResourceHandle(0);
            FreeLibrary(resources_);
        }
        host::UseRealClock();
        ModulePathTest::TearDown();
    }
    // The wizard's resources, from which the framework loads its dialogs and strings.
    void UseResources() {
        resources_ = LoadLibraryW(u"WizardTestRes.dll");
        // A failed ASSERT leaves just this function, not the test. The callers therefore wrap the
        // call in ASSERT_NO_FATAL_FAILURE, which ends the test too.
        ASSERT_NE(resources_, 0u);
        AfxSetResourceHandle(resources_);
    }
    // Replaces the whole file, so a key or section that the new text lacks is gone. The temporary
    // stream closes at the end of the statement, and the text is in the file before the next call
    // to the library. Some tests rewrite the card this way while a connection is open.
    void WriteCard(const std::string& text) {
        std::ofstream(Device() / "aircard.ini", std::ios::trunc) << text;
    }
    std::string CardText() const { return ReadAll(Device() / "aircard.ini"); }
    std::string LogText() const { return ReadAll(Device() / "run" / "swicdma.log"); }
    // The calls of the log, in order, without time, process and results.
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        std::istringstream in(LogText());
        std::string line;
        while (std::getline(in, line)) {
            // What stands before " Swi" is the time and the process, and the + 1 below drops the
            // space. A line ending in "SwiResetFW()" gives "SwiResetFW()"; one with "SwiResetFW ->
            // 0" is a result and is left out, as is a line without " Swi".
            size_t at = line.find(" Swi");
            if (at == std::string::npos || line.find(" -> ") != std::string::npos) continue;
            calls.push_back(line.substr(at + 1));
        }
        return calls;
    }
    // A file that cannot be opened reads as an empty string, so a log that was removed or not yet
    // written means no calls.
    static std::string ReadAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts the calls that begin with this text. "SwiApiOpen(" matches whatever the arguments
    // are, and its parenthesis keeps out longer names; "SwiGetLockStatus(timeout=1000)" matches
    // that time-out alone.
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const std::string& line : Calls()) n += line.rfind(call, 0) == 0;
        return n;
    }

    // Owned by the fixture: 0 until UseResources loads the library, which TearDown frees.
    HMODULE resources_ = 0;
};

// An inserted card without a lock. The text ends inside [Card] and with a line break, so a test
// can append keys such as LockEnabled=1 directly, or start another section such as [Results].
constexpr char kCard[] =
    "[Card]\nInserted=1\nDeviceID=F6A40C21\nFirmwareVersion=p2.1.7\nHardwareVersion=1.0\n"
    "PhoneNumber=6175550100\n";

TEST_F(WizardTest, OpenReadsTheSerialNumberAndCloseEndsTheConnection) {
    ASSERT_NO_FATAL_FAILURE(UseResources());
    WriteCard(kCard);
    CString text;
    {
        // The inner scope destroys the connection before the log is read below.
        CModemAccess modem;
        const DWORD before = GetTickCount();
        ASSERT_TRUE(modem.Open());
        // The card settles for 4 s before the serial number is asked for.
        EXPECT_GE(GetTickCount() - before, 4000u);
        // A second Open on an open connection succeeds without calling the library: the list below
        // holds one SwiApiOpen.
        EXPECT_TRUE(modem.Open());
        // The serial number comes from what Open read, as the single SwiGetDeviceID in the list
        // below shows. The phone number, the versions and the lock status are asked of the library
        // when they are wanted.
        EXPECT_TRUE(modem.GetSerialNumber(text));
        EXPECT_EQ(Utf8(text), "F6A40C21");
        EXPECT_EQ(modem.GetState(), CModemAccess::kReady);
        EXPECT_TRUE(modem.GetPhoneNumber(text));
        EXPECT_EQ(Utf8(text), "6175550100");
        EXPECT_TRUE(modem.GetFirmwareVersion(text));
        EXPECT_EQ(Utf8(text), "p2.1.7");
        EXPECT_TRUE(modem.GetHardwareVersion(text));
        EXPECT_EQ(Utf8(text), "1.0");
        EXPECT_FALSE(modem.IsLocked());
    }
    // The destructor closed it.
    EXPECT_EQ(
        Calls(),
        (std::vector<std::string>{
            "SwiApiOpen(name=\"AirCard510\")", "SwiRegisterCallback(callback)", "SwiNotify(type=4)",
            "SwiGetDeviceID(chars=128, timeout=1000)", "SwiGetPhoneNumber(chars=128, timeout=1000)",
            "SwiGetFirmwareVersion(chars=128, timeout=1000)",
            "SwiGetHardwareVersion(chars=128, timeout=1000)", "SwiGetLockStatus(timeout=1000)",
            "SwiStopNotifying(type=4)", "SwiApiClose()"}))
        << LogText();
}

// A failed step of Open leaves nothing open: the next Open starts again from SwiApiOpen and
// succeeds, and no notification reaches a connection that is gone.
TEST_F(WizardTest, AFailedOpenClosesAtOnce) {
    ASSERT_NO_FATAL_FAILURE(UseResources());
    struct Row {
        const char* script;
        const char* failing;
    };
    for (const Row& row : {Row{"Results.SwiRegisterCallback=1", "SwiRegisterCallback"},
                           Row{"Results.SwiNotify=1", "SwiNotify"}}) {
        SCOPED_TRACE(row.failing);
        // The connection of the row before was destroyed at the end of its pass, so its closing
        // calls go with the old log and the counts below cover this row alone.
        std::filesystem::remove(Device() / "run" / "swicdma.log");
        std::string script = row.script;
        // substr(8) drops the eight characters of "Results.": "Results.SwiNotify=1" becomes
        // "SwiNotify=1" under the [Results] heading.
        WriteCard(std::string(kCard) + "[Results]\n" + script.substr(8) + "\n");
        CModemAccess modem;
        CString text;
        EXPECT_FALSE(modem.Open());
        EXPECT_FALSE(modem.GetSerialNumber(text));
        EXPECT_EQ(Utf8(text), "ESN not available!");
        EXPECT_EQ(modem.GetState(), 0);
        std::vector<std::string> calls = Calls();
        ASSERT_FALSE(calls.empty());
        // The connection object still exists here, so this close comes from the failed Open and
        // not from the destructor.
        EXPECT_EQ(calls.back(), "SwiApiClose()") << LogText();
        // The script holds a single result, which the first Open has used up, so the same card now
        // lets the call succeed.
        ASSERT_TRUE(modem.Open()) << LogText();
        EXPECT_EQ(Count("SwiApiOpen("), 2u);
        EXPECT_TRUE(modem.GetSerialNumber(text));
    }
}

TEST_F(WizardTest, OpenWithoutTheCardOrItsSerialNumber) {
    ASSERT_NO_FATAL_FAILURE(UseResources());
    CString text;
    {
        WriteCard("[Card]\nInserted=0\n");
        CModemAccess modem;
        EXPECT_FALSE(modem.Open());
        EXPECT_EQ(modem.GetState(), 0);
    }
    // Closing a connection that never opened calls nothing.
    EXPECT_EQ(Calls(), std::vector<std::string>{"SwiApiOpen(name=\"AirCard510\")"});
    // Here the connection itself opens and just the reading of the serial number fails. Open
    // reports FALSE all the same, so its result does not tell whether a connection is open;
    // GetState does.
    WriteCard(std::string(kCard) + "[Results]\nSwiGetDeviceID=3\n");
    CModemAccess modem;
    EXPECT_FALSE(modem.Open());
    // Open, ready, but without its serial number; a second Open does not open again.
    EXPECT_EQ(modem.GetState(), CModemAccess::kReady);
    EXPECT_FALSE(modem.GetSerialNumber(text));
    EXPECT_EQ(Utf8(text), "ESN not available!");
    EXPECT_TRUE(modem.Open());
    // The log was not cleared in between: one SwiApiOpen is the failed one of the block above, the
    // other belongs to the first Open of this connection.
    EXPECT_EQ(Count("SwiApiOpen("), 2u);
}

// Notifications of type 4 set the state by their value; one with an error changes nothing.
TEST_F(WizardTest, NotificationsSetTheState) {
    ASSERT_NO_FATAL_FAILURE(UseResources());
    struct Row {
        // Entries of time, value and an optional error, separated by colons. In "10000:1,
        // 10100:77:9" the first sets state 2 by its value 1; the second, whose value 77 would give
        // state 5, carries the error 9 and leaves 2 in place.
        const char* notify;
        size_t count;
        LONG state;
    };
    for (const Row& row :
         {Row{"10000:1", 1, 2}, Row{"10000:1, 10100:2", 2, 1}, Row{"10000:3", 1, 4},
          Row{"10000:77", 1, 5}, Row{"10000:1, 10100:77:9", 2, 2}}) {
        SCOPED_TRACE(row.notify);
        std::filesystem::remove(Device() / "run" / "swicdma.log");
        WriteCard(std::string(kCard) + "[Notify]\nAfterOpen=" + row.notify + "\n");
        CModemAccess modem;
        // Open itself moves the clock on by at least 4000 ms. With the 10000 added below, that
        // makes 14000 since the start, past the latest entry at 10100.
        ASSERT_TRUE(modem.Open());
        ASSERT_EQ(modem.GetState(), CModemAccess::kReady);
        // Due after the card's settling time, from the library's own thread, which logs each
        // before it calls; Close returns once no call runs.
        host::AdvanceClock(10000);
        // Counts the log lines of the notifications. As a line is written before its call,
        // reaching the count does not yet mean that the state has been set.
        auto delivered = [&] {
            const std::string log = LogText();
            size_t n = 0;
            for (size_t at = log.find("notify type=4"); at != std::string::npos;
                 at = log.find("notify type=4", at + 1))
                ++n;
            return n;
        };
        // The state is read meanwhile, as the status page does while notifications come.
        std::vector<LONG> seen;
        ASSERT_TRUE(WaitFor(
            [&] {
                seen.push_back(modem.GetState());
                return delivered() == row.count;
            },
            10000))
            << LogText();
        // Has to come before the state is compared: once Close has returned, the last notification
        // has been handled. The state outlives the connection, so it can still be read.
        modem.Close();
        EXPECT_EQ(modem.GetState(), row.state);
    }
}

TEST_F(WizardTest, LockStatusAndUnlockRetryOnFailure) {
    ASSERT_NO_FATAL_FAILURE(UseResources());
    struct Row {
        const char* card;
        BOOL locked;
        size_t calls;
    };
    // A status call that fails is repeated, up to four calls in all. After 3,3,3 the fourth call
    // succeeds and reports the lock; after 3,3,3,3 the tries are used up and the card counts as
    // not locked although it is. A single 5 takes two calls, and a first success takes one.
    for (const Row& row :
         {Row{"LockEnabled=1\nLockCode=1234\n[Results]\nSwiGetLockStatus=3,3,3\n", TRUE, 4},
          Row{"LockEnabled=1\nLockCode=1234\n[Results]\nSwiGetLockStatus=3,3,3,3\n", FALSE, 4},
          Row{"LockEnabled=1\nLockCode=1234\n[Results]\nSwiGetLockStatus=5\n", TRUE, 2},
          Row{"LockEnabled=0\n", FALSE, 1}}) {
        SCOPED_TRACE(row.card);
        std::filesystem::remove(Device() / "run" / "swicdma.log");
        WriteCard(std::string(kCard) + row.card);
        CModemAccess modem;
        ASSERT_TRUE(modem.Open());
        EXPECT_EQ(modem.IsLocked(), row.locked);
        EXPECT_EQ(Count("SwiGetLockStatus(timeout=1000)"), row.calls);
    }
    // Unlock: the leading integer of the text; up to three tries with 1000, 2000, 2000 ms.
    std::filesystem::remove(Device() / "run" / "swicdma.log");
    // Two scripted failures make the third and last try the one that succeeds.
    WriteCard(std::string(kCard) + "LockEnabled=1\nLockCode=1234\n[Results]\nSwiUnlockModem=3,3\n");
    CModemAccess modem;
    ASSERT_TRUE(modem.Open());
    // Leading blanks and the plus sign are passed over and the number ends at the x, which leaves
    // 1234.
    EXPECT_TRUE(modem.Unlock(_T("  +1234xyz")));
    EXPECT_FALSE(modem.IsLocked());
    std::vector<std::string> unlocks;
    for (const std::string& call : Calls())
        if (call.rfind("SwiUnlockModem", 0) == 0) unlocks.push_back(call);
    EXPECT_EQ(unlocks, (std::vector<std::string>{"SwiUnlockModem(code=*, timeout=1000)",
                                                 "SwiUnlockModem(code=*, timeout=2000)",
                                                 "SwiUnlockModem(code=*, timeout=2000)"}));
    // No line's calls or results hold the code (each starts with the time and the process).
    std::istringstream lines(LogText());
    // The search starts at " Swi" because the time or process number before it may contain the
    // same digits by chance. In a line without " Swi" the start is npos, and nothing is found.
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.find("1234", line.find(" Swi")), std::string::npos) << line;
    // A wrong code is refused even though the card has already been unlocked.
    EXPECT_FALSE(modem.Unlock(_T("1235")));
}

TEST_F(WizardTest, LockCodeTexts) {
    struct Row {
        const char16_t* text;
        int code;
    };
    // Blanks, then one sign, then digits up to the first other character: "12 34" gives 12. A text
    // without digits gives 0, so an empty entry is the same as the code 0. Numbers outside the
    // range of int stop at its limits and do not wrap round.
    for (const Row& row :
         {Row{u"1234", 1234}, Row{u" \t-17x", -17}, Row{u"abc", 0}, Row{u"", 0}, Row{u"+", 0},
          Row{u"99999999999", INT_MAX}, Row{u"-99999999999", INT_MIN}, Row{u"12 34", 12}}) {
        EXPECT_EQ(CModemAccess::LockCodeOf(reinterpret_cast<LPCTSTR>(row.text)), row.code)
            << host::WideToUtf8(row.text);
    }
}

// Every call past its time-out, and texts without their terminating zero: results, and texts
// no longer than the buffer.
TEST_F(WizardTest, TimeOutsAndUnterminatedTexts) {
    ASSERT_NO_FATAL_FAILURE(UseResources());
    // Longer than the 128 characters the wizard asks for. The library fills the buffer and leaves
    // no terminating zero, so the reader has to stop at 128 by itself: 200 sevens come back as
    // 128.
    const std::string longText(200, '7');
    WriteCard("[Card]\nInserted=1\nDeviceID=" + longText + "\nFirmwareVersion=" + longText +
              "\n[Unterminated]\nSwiGetDeviceID=1\nSwiGetFirmwareVersion=1\n");
    CModemAccess modem;
    ASSERT_TRUE(modem.Open());
    CString text;
    EXPECT_TRUE(modem.GetSerialNumber(text));
    EXPECT_EQ(Utf8(text), std::string(128, '7'));
    EXPECT_TRUE(modem.GetFirmwareVersion(text));
    EXPECT_EQ(Utf8(text), std::string(128, '7'));

    // SwiGetDeviceID is not among them, as Open has already read the serial number.
    const char* calls[] = {"SwiGetPhoneNumber", "SwiGetFirmwareVersion", "SwiGetHardwareVersion",
                           "SwiGetLockStatus",  "SwiUnlockModem",        "SwiSetPhoneNumber"};
    std::string latency = "[Latency]\n";
    for (const char* call : calls) latency += std::string(call) + "=60000\n";
    // The open connection now meets a slow card: 60000 ms is far beyond the 1000 and 2000 ms that
    // the lock calls allow.
    WriteCard(std::string(kCard) + "LockEnabled=1\n" + latency);
    std::filesystem::remove(Device() / "run" / "swicdma.log");
    EXPECT_FALSE(modem.GetPhoneNumber(text));
    // The text still held the 128 sevens of the firmware version, so this shows that a failed read
    // empties it.
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(modem.GetFirmwareVersion(text));
    EXPECT_FALSE(modem.GetHardwareVersion(text));
    // The card is locked, but with every try timed out the answer is FALSE, as for an unlocked
    // one.
    EXPECT_FALSE(modem.IsLocked());
    EXPECT_FALSE(modem.Unlock(_T("1234")));
    EXPECT_FALSE(modem.SetPhoneNumber(_T("1235551212")));
    const std::string log = LogText();
    for (const char* answer : {"SwiGetPhoneNumber -> 3", "SwiGetLockStatus -> 3",
                               "SwiUnlockModem -> 3", "SwiSetPhoneNumber -> 3"}) {
        EXPECT_NE(log.find(answer), std::string::npos) << answer << "\n" << log;
    }
    // Time-outs are retried like other failures: four tries for the lock status, three for the
    // unlocking.
    EXPECT_EQ(Count("SwiGetLockStatus("), 4u);
    EXPECT_EQ(Count("SwiUnlockModem("), 3u);
}

// The page machine, from a card that opens unlocked: each page's controls and buttons, Next and
// Back, the digits of the numbers, the write and the reset.
TEST_F(WizardTest, PagesLeadFromWelcomeToDone) {
    ASSERT_NO_FATAL_FAILURE(UseResources());
    WriteCard(kCard);
    // NO answers the question at Cancel on page 6. YES would answer a second question, which the
    // check for one message box at the end of the test would then report.
    SetAnswers("NO\nYES\n");
    ScriptedWizard wizard;
    std::vector<std::vector<int>> shown;
    std::vector<int> pages;
    std::u16string esn, current, typedBack;
    HWND focusOnPage4 = 0, edit = 0;
    wizard.step = [&](HWND d) {
        // Notes the page and its controls together, so that entry i of pages belongs to entry i of
        // shown. Two visits to page 6 are passed without a look, which is why the lists hold
        // eleven entries.
        auto look = [&] {
            pages.push_back(wizard.GetPage());
            shown.push_back(Shown(d));
        };
        look();              // 1
        Press(d, IDC_NEXT);  // 2
        look();
        Press(d, IDC_NEXT);  // 3
        look();
        esn = ItemText(d, IDC_ESN);
        Press(d, IDC_NEXT);  // 4
        look();
        current = ItemText(d, IDC_CURRENT_NUMBER);
        focusOnPage4 = ::GetFocus();
        edit = GetDlgItem(d, IDC_NEW_NUMBER);
        SetDlgItemTextW(d, IDC_NEW_NUMBER, u"1-123-555-1212");
        Press(d, IDC_NEXT);  // 5: eleven digits
        look();
        Press(d, IDC_BACK);  // 4
        look();
        // Page 4 keeps the number as it was typed, with its punctuation, and not reduced to its
        // digits.
        typedBack = ItemText(d, IDC_NEW_NUMBER);
        SetDlgItemTextW(d, IDC_NEW_NUMBER, u"(123) 555-1212");
        Press(d, IDC_NEXT);  // 6
        look();
        // The digits are compared, not the texts: 1235551213 differs from 1235551212 in the last
        // one. The "123 555-1212" typed later matches "(123) 555-1212" although the punctuation
        // differs.
        SetDlgItemTextW(d, IDC_CONFIRM_NUMBER, u"123.555.1213");
        Press(d, IDC_NEXT);  // 7: no match
        look();
        Press(d, IDC_BACK);  // 6
        Press(d, IDC_BACK);  // 4, not 5
        look();
        Press(d, IDC_NEXT);  // 6
        SetDlgItemTextW(d, IDC_CONFIRM_NUMBER, u"123 555-1212");
        Press(d, IDC_CANCEL);  // No: stays
        look();
        Press(d, IDC_NEXT);  // 8
        look();
        Press(d, IDC_FINISH);  // ends without asking
    };
    // Finish ends the dialog with IDCANCEL as well, so this result does not mean that the number
    // was not written.
    EXPECT_EQ(wizard.DoModal(), IDCANCEL);
    const std::vector<std::vector<int>> expected = {
        {IDC_WELCOME_TEXT, IDC_WELCOME_NEEDS, IDC_NEXT, IDC_CANCEL},
        {IDC_PREPARE_TEXT, IDC_PREPARE_NEXT, IDC_BACK, IDC_NEXT, IDC_CANCEL},
        {IDC_ESN_PROMPT, IDC_ESN, IDC_BACK, IDC_NEXT, IDC_CANCEL},
        {IDC_NUMBER_PROMPT, IDC_NEW_NUMBER, IDC_CURRENT_NUMBER_LABEL, IDC_CURRENT_NUMBER, IDC_BACK,
         IDC_NEXT, IDC_CANCEL},
        {IDC_NUMBER_ERROR, IDC_NUMBER_ERROR_BACK, IDC_BACK, IDC_CANCEL},
        {IDC_NUMBER_PROMPT, IDC_NEW_NUMBER, IDC_CURRENT_NUMBER_LABEL, IDC_CURRENT_NUMBER, IDC_BACK,
         IDC_NEXT, IDC_CANCEL},
        {IDC_CONFIRM_PROMPT, IDC_CONFIRM_NUMBER, IDC_BACK, IDC_NEXT, IDC_CANCEL},
        {IDC_CONFIRM_ERROR, IDC_BACK, IDC_CANCEL},
        {IDC_NUMBER_PROMPT, IDC_NEW_NUMBER, IDC_CURRENT_NUMBER_LABEL, IDC_CURRENT_NUMBER, IDC_BACK,
         IDC_NEXT, IDC_CANCEL},
        {IDC_CONFIRM_PROMPT, IDC_CONFIRM_NUMBER, IDC_BACK, IDC_NEXT, IDC_CANCEL},
        {IDC_DONE_TEXT, IDC_FINISH},
    };
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5, 4, 6, 7, 4, 6, 8}));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(esn, u"F6A40C21");
    EXPECT_EQ(current, u"(617) 555-0100");
    EXPECT_EQ(focusOnPage4, edit);
    EXPECT_EQ(typedBack, u"1-123-555-1212");
    EXPECT_NE(CardText().find("PhoneNumber=1235551212"), std::string::npos) << CardText();
    std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(calls.end() - 4, calls.end()),
        (std::vector<std::string>{"SwiSetPhoneNumber(number=\"1235551212\", timeout=58)",
                                  "SwiResetFW()", "SwiStopNotifying(type=4)", "SwiApiClose()"}));
    // One question, at Cancel on page 6; Finish asked nothing.
    const std::string ui = UiLog();
    EXPECT_NE(ui.find("caption=\"Cancel Installation?\""), std::string::npos) << ui;
    // Searches for a second box from just behind the first; the line above has made sure that
    // there is a first.
    EXPECT_EQ(ui.find("MessageBox", ui.find("MessageBox") + 1), std::string::npos) << ui;
}

// Page 7 says why: numbers that did not match, a number the modem did not take, a reset that
// failed after the number was written.
TEST_F(WizardTest, ConfirmErrorSaysWhatFailed) {
    ASSERT_NO_FATAL_FAILURE(UseResources());
    struct Row {
        const char* script;
        const char16_t* confirm;
        const char* says;
        // Tells how far the write came. A mismatch or a refused number leaves 6175550100 in the
        // card and causes no reset. When the reset itself fails, 1235551212 is already written and
        // stays.
        const char* number;  // in the card afterwards
        bool reset;
    };
    for (const Row& row :
         {Row{"", u"1235551213", "did not match", "6175550100", false},
          Row{"SwiSetPhoneNumber=1", u"1235551212", "did not take the phone number", "6175550100",
              false},
          Row{"SwiResetFW=1", u"1235551212", "could not be restarted", "1235551212", true}}) {
        SCOPED_TRACE(row.says);
        std::filesystem::remove(Device() / "run" / "swicdma.log");
        WriteCard(std::string(kCard) + "[Results]\n" + row.script + "\n");
        ScriptedWizard wizard;
        std::u16string said;
        int page = 0;
        wizard.step = [&](HWND d) {
            // Three times Next leads from page 1 to page 4, where the new number is typed.
            for (int i = 0; i < 3; ++i) Press(d, IDC_NEXT);
            SetDlgItemTextW(d, IDC_NEW_NUMBER, u"1235551212");
            Press(d, IDC_NEXT);
            SetDlgItemTextW(d, IDC_CONFIRM_NUMBER, reinterpret_cast<LPCWSTR>(row.confirm));
            Press(d, IDC_NEXT);
            page = wizard.GetPage();
            said = ItemText(d, IDC_CONFIRM_ERROR);
            // Ends the dialog directly from the error page, so that DoModal returns this IDOK and
            // no button's handling comes into play.
            wizard.EndDialog(IDOK);
        };
        EXPECT_EQ(wizard.DoModal(), IDOK);
        EXPECT_EQ(page, 7);
        EXPECT_NE(host::WideToUtf8(said).find(row.says), std::string::npos)
            << host::WideToUtf8(said);
        EXPECT_NE(CardText().find(std::string("PhoneNumber=") + row.number), std::string::npos);
        EXPECT_EQ(Count("SwiResetFW()"), row.reset ? 1u : 0u);
    }
}

// A tap on the dialog opens the status page and Back returns; the status page tells what the
// card says, or that it could not be opened.
TEST_F(WizardTest, StatusPage) {
    ASSERT_NO_FATAL_FAILURE(UseResources());
    struct Row {
        const char* card;
        // 1 when Open succeeded. 9, the status page, when it returned FALSE, which includes a
        // connection that is open but has no serial number.
        int firstPage;
        const char16_t* status;
        // The whole text expected, or nullptr where just the sentence about the phone number is
        // looked for. A value that is missing or empty gets no line, and a number such as 555,
        // which has not ten characters, is shown as it is.
        const char16_t* info;
        int button;
        // The page at each look. {1, 4, 9, 9, 4} is the start, after three times Next, after the
        // tap, after a second tap that changes nothing, and after Back. A row that starts on page
        // 9 lacks the looks at page 4 and the first tap; where Cancel ends the dialog, the one
        // after Back is missing too.
        std::vector<int> pages;
    };
    for (const Row& row : {
             Row{kCard,
                 1,
                 u"The Corvex Vantelle Modem is currently active.",
                 u"ESN: F6A40C21\r\nPhone #: (617) 555-0100\r\nFirmware Version: p2.1.7\r\n"
                 u"Hardware Version: 1.0\r\n",
                 IDC_BACK,
                 {1, 4, 9, 9, 4}},
             // Open, but no serial number: ready, and Back leads to the first page.
             Row{"[Card]\nInserted=1\nPhoneNumber=555\nFirmwareVersion=\nHardwareVersion=\n"
                 "[Results]\nSwiGetDeviceID=3\n",
                 9,
                 u"The Corvex Vantelle Modem is currently active.",
                 u"Phone #: 555\r\n",
                 IDC_BACK,
                 {9, 9, 1}},
             Row{"[Card]\nInserted=1\n[Results]\nSwiGetPhoneNumber=0,3\n",
                 1,
                 u"The Corvex Vantelle Modem is currently active.",
                 nullptr,
                 IDC_BACK,
                 {1, 4, 9, 9, 4}},
             Row{"[Card]\nInserted=0\n",
                 9,
                 u"Error:  Unable to initialize the Corvex Vantelle Modem.",
                 u"Please make sure the wireless web modem drivers are properly installed and "
                 u"the card inserted into the PCMCIA slot of your computer.",
                 IDC_CANCEL,
                 {9, 9}},
         }) {
        SCOPED_TRACE(row.card);
        WriteCard(row.card);
        ScriptedWizard wizard;
        std::vector<int> pages;
        std::u16string status, info;
        std::vector<int> shown;
        wizard.step = [&](HWND d) {
            pages.push_back(wizard.GetPage());
            // Page 4 is reached first, so that Back has a page other than the first to return to.
            if (row.firstPage == 1) {
                for (int i = 0; i < 3; ++i) Press(d, IDC_NEXT);
                pages.push_back(wizard.GetPage());
                // A tap released on the dialog itself.
                SendMessageW(d, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
                pages.push_back(wizard.GetPage());
            }
            status = ItemText(d, IDC_STATUS);
            info = ItemText(d, IDC_STATUS_INFO);
            shown = Shown(d);
            // A tap on the status page itself must leave it open; otherwise the page to return to
            // could be lost.
            SendMessageW(d, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
            pages.push_back(wizard.GetPage());
            if (row.button == IDC_BACK) {
                Press(d, IDC_BACK);
                pages.push_back(wizard.GetPage());
                wizard.EndDialog(IDOK);
            } else {
                Press(d, IDC_CANCEL);  // ends without asking
            }
        };
        wizard.DoModal();
        EXPECT_EQ(status, row.status);
        if (row.info != nullptr) {
            EXPECT_EQ(info, row.info);
        } else {
            EXPECT_NE(info.find(u"Unable to retrieve phone number.\r\n"), std::u16string::npos);
        }
        EXPECT_EQ(shown, (std::vector<int>{IDC_STATUS, IDC_STATUS_INFO, row.button}));
        EXPECT_EQ(pages, row.pages);
        if (row.button == IDC_CANCEL) {
            EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos);
        }
    }
}

// The lock code dialog: the focus in its edit; a wrong code shows the warning and keeps it; the
// right one ends it with IDOK; the third wrong one with IDCANCEL.
TEST_F(WizardTest, LockCodeDialog) {
    ASSERT_NO_FATAL_FAILURE(UseResources());
    // The card starts without a lock. One connection serves both rows, and the card is locked anew
    // under it for each.
    WriteCard(kCard);
    CModemAccess modem;
    ASSERT_TRUE(modem.Open());
    struct Row {
        std::vector<const char16_t*> codes;
        INT_PTR result;
        // Counts the wrong codes alone: the first row enters two codes and ends with 1.
        int attempts;
    };
    // In the second row the empty text reads as 0 and "12 34" as 12, so both are wrong and the
    // third failure ends the dialog.
    for (const Row& row :
         {Row{{u"1111", u"1234"}, IDOK, 1}, Row{{u"1111", u"", u"12 34"}, IDCANCEL, 3}}) {
        // Locked again, as when the card is inserted.
        WriteCard(std::string(kCard) + "LockEnabled=1\nLockCode=1234\n");
        ScriptedLock lock;
        // The dialog works on the caller's open connection, which must be set before DoModal and
        // outlive it.
        lock.m_modem = &modem;
        bool warnedAtStart = true, warnedAfter = false;
        HWND edit = 0;
        lock.step = [&](HWND d) {
            edit = GetDlgItem(d, IDC_LOCK_CODE);
            warnedAtStart =
                (GetWindowLongW(GetDlgItem(d, IDC_LOCK_INVALID), GWL_STYLE) & WS_VISIBLE) != 0;
            // The code that ends the dialog is the last of its row, so no further code is typed
            // into a dialog that has ended.
            for (const char16_t* code : row.codes) {
                SetDlgItemTextW(d, IDC_LOCK_CODE, reinterpret_cast<LPCWSTR>(code));
                Press(d, IDOK);
                // Looks at the warning after the first wrong code. A right code leaves the count
                // at 1, so the first row looks again if the window still exists.
                if (IsWindow(d) && lock.m_attempts == 1)
                    warnedAfter = (GetWindowLongW(GetDlgItem(d, IDC_LOCK_INVALID), GWL_STYLE) &
                                   WS_VISIBLE) != 0;
            }
        };
        EXPECT_EQ(lock.DoModal(), row.result);
        EXPECT_EQ(lock.focusAtStart, edit);
        EXPECT_FALSE(warnedAtStart);
        EXPECT_TRUE(warnedAfter);
        EXPECT_EQ(lock.m_attempts, row.attempts);
        // Asks the card through the same connection: the lock is gone exactly when the dialog
        // ended with IDOK.
        EXPECT_EQ(modem.IsLocked(), row.result != IDOK) << LogText();
    }
}

TEST_F(WizardTest, DigitsAndNumberFormat) {
    struct Row {
        const char16_t* text;
        const char16_t* digits;
        const char16_t* shown;  // the text formatted for display
    };
    // FormatNumber goes by the length and not by the characters: ten of them are grouped as three,
    // three and four, even the letters of "abcdefghij", and other lengths stay unchanged. A number
    // already formatted has fourteen and is not formatted twice. DigitsOf drops whatever is not a
    // digit but keeps a leading 1, which gives eleven digits for "1-123-555-1212".
    for (const Row& row : {Row{u"(123) 555-1212", u"1235551212", u"(123) 555-1212"},
                           Row{u"123.555.1212", u"1235551212", u"123.555.1212"},
                           Row{u"1235551212", u"1235551212", u"(123) 555-1212"},
                           Row{u"1-123-555-1212", u"11235551212", u"1-123-555-1212"},
                           Row{u"abcdefghij", u"", u"(abc) def-ghij"}, Row{u"", u"", u""}}) {
        CString text(reinterpret_cast<LPCTSTR>(row.text));
        EXPECT_EQ(Utf8(CWizardDialog::DigitsOf(text)), host::WideToUtf8(row.digits));
        EXPECT_EQ(Utf8(CWizardDialog::FormatNumber(text)), host::WideToUtf8(row.shown));
    }
}

}  // namespace
