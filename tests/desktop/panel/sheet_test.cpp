// The settings sheet: which pages it shows and in which order, the one rule by which OK writes
// the pages back, its import command and the About sheet.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialup_values.h"
#include "sheet_fixture.h"

namespace {

using namespace panel_testing;

using SheetTest = PanelTest;

// Template 279's caption; every other tab is its page's title text.
constexpr const char* kAbout = "About";

// Each row writes the three registry switches, runs the sheet once and cancels it, so the same
// sheet is built six times from different settings. The tab captions are copied out while the
// window exists and compared after it has closed.
TEST_F(SheetTest, PagesFollowOperatorConfigEngineeringOptionsAndTheMailSwitch) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    struct Row {
        DWORD operatorConfig, engineering, mail;
        std::vector<std::string> tabs;
    };
    // OperatorConfig 1 takes away [4653] and [4648], while 0x10 takes away neither. Engineering
    // 0x80 appends seven tabs at the end and 0x04 appends none. The mail switch puts [4671] behind
    // the basic pages and ahead of the engineering ones, as the row 0, 0x80, 1 shows.
    const Row rows[] = {
        {0, 0, 0, {"[4653]", "[4682]", kAbout, "[4648]"}},
        {1, 0, 0, {"[4682]", kAbout}},
        {1, 0, 1, {"[4682]", kAbout, "[4671]"}},
        {0x10, 0x04, 0, {"[4653]", "[4682]", kAbout, "[4648]"}},
        {0,
         0x80,
         1,
         {"[4653]", "[4682]", kAbout, "[4648]", "[4671]", "[4706]", "[4689]", "[4634]", "[4699]",
          "[4720]", "[4641]", "[4677]"}},
        {1,
         0x80,
         0,
         {"[4682]", kAbout, "[4706]", "[4689]", "[4634]", "[4699]", "[4720]", "[4641]", "[4677]"}},
    };
    for (const Row& row : rows) {
        // The trace prints decimal numbers, so the row 0, 0x80, 1 is reported as "0 128 1".
        SCOPED_TRACE(std::to_string(row.operatorConfig) + " " + std::to_string(row.engineering) +
                     " " + std::to_string(row.mail));
        SetDword(u"OperatorConfig", row.operatorConfig);
        SetDword(u"EngineeringOptionsActive", row.engineering);
        SetDword(u"EMailOptimizationEnabled", row.mail);
        Start();
        std::vector<std::string> tabs;
        // Both flags start at the opposite of what is expected, so a script that never ran would
        // fail the checks below.
        bool help = false, apply = true;
        EXPECT_EQ(Run([&](CDrivenSheet& sheet) {
                      tabs = sheet.Tabs();
                      help = ::GetDlgItem(sheet, IDHELP) != 0;
                      apply = ::GetDlgItem(sheet, IDC_PROPSHEET_APPLY) != 0;
                      sheet.Cancel();
                  }),
                  IDCANCEL);
        // Comparing the vectors checks the order of the tabs as well as which ones are there.
        EXPECT_EQ(tabs, row.tabs);
        EXPECT_TRUE(help);
        EXPECT_FALSE(apply);
        Unload();
    }
}

// OK writes only when a server value changed and the user says Yes; a save that fails says so
// and cancels; Cancel never writes.
TEST_F(SheetTest, OkSavesEveryPageOnlyForAServerChangeTheUserAccepts) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    struct Row {
        const char* what;
        const char* dnsName;  // typed into 1179, or null
        int steps;            // time-out steps up
        bool ok;              // OK, else Cancel
        const char* answer;   // to 4614
        bool readOnly;        // HKLM refuses writes
        // IDCANCEL is also the result of pressing OK when the user answers No or when the save
        // fails.
        INT_PTR result;
        std::vector<std::string> boxes;
        // When false, the client's values must be the same after the sheet as before it.
        bool written;
    };
    // A changed time-out alone asks nothing and is dropped, though the sheet still ends with IDOK.
    // Together with a new server name it is saved under the same Yes. In the read-only row the Yes
    // is followed by the error box [2037], and the result turns into IDCANCEL.
    const Row rows[] = {
        {"nothing changed", nullptr, 0, true, nullptr, false, IDOK, {}, false},
        {"time-out only", nullptr, 2, true, nullptr, false, IDOK, {}, false},
        {"name, yes", "opt.example.net", 0, true, "YES", false, IDOK, {"[4614]"}, true},
        {"name and time-out, yes",
         "opt.example.net",
         1,
         true,
         "YES",
         false,
         IDOK,
         {"[4614]"},
         true},
        {"name, no", "opt.example.net", 1, true, "NO", false, IDCANCEL, {"[4614]"}, false},
        {"name, cancel", "opt.example.net", 1, false, nullptr, false, IDCANCEL, {}, false},
        {"name, yes, read-only",
         "opt.example.net",
         0,
         true,
         "YES",
         true,
         IDCANCEL,
         {"[4614]", "[2037]"},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The key is removed first so that a name or time-out saved by an earlier row cannot pass
        // for this row's result.
        reg::DeleteKey(kClientKey, HKEY_LOCAL_MACHINE);
        SetString(u"Language", u"XX");
        SetDword(u"EngineeringOptionsActive", 0x80);
        SetDword(u"EMailOptimizationEnabled", 0);
        // An address is stored beforehand so that its clearing by a save can be seen below.
        SetString(u"ServerLastIP", u"10.1.1.1");
        StoreDialupDefaults();  // the dial-up page's first opening writes nothing
        fs::remove(Device() / "run" / "ui.log");
        fs::remove(Device() / "run" / "answers.pos");  // each row's answers from their start
        SetAnswers(row.answer ? std::string(row.answer) + "\n" : "");
        Start();
        // Writes are refused only from here on, because the setup above has to store its own
        // values in HKEY_LOCAL_MACHINE.
        SetProfile("Device", "HklmReadOnly", row.readOnly ? "1" : "0");
        // The snapshot is taken after Start, so only what happens while the sheet runs counts as a
        // change.
        const auto before = Values("SOFTWARE\\Halvoran\\Client\\hvclient");
        INT_PTR result = Run([&](CDrivenSheet& sheet) {
            HWND page = sheet.Show(sheet.m_protocolPage);
            if (row.dnsName) SetDlgItemTextA(page, 1179, row.dnsName);
            // Each VK_UP sent to 1183 raises the time-out by one, starting from 90.
            for (int i = 0; i < row.steps; ++i)
                SendMessageA(GetDlgItem(page, 1183), WM_KEYDOWN, VK_UP, 0);
            if (row.ok) {
                sheet.Ok();
            } else {
                sheet.Cancel();
            }
        });
        // Writing is allowed again before the next row, which deletes and refills the key.
        SetProfile("Device", "HklmReadOnly", "0");
        EXPECT_EQ(result, row.result);
        std::vector<std::string> boxes;
        const std::string log = UiLog();
        // Collects the box texts in the order they were logged. The 6 is the length of text=" and
        // the copy runs up to the next quote, so text="[4614]" yields [4614].
        for (size_t at = log.find("text=\""); at != std::string::npos;
             at = log.find("text=\"", at + 1))
            boxes.push_back(log.substr(at + 6, log.find('"', at + 6) - at - 6));
        EXPECT_EQ(boxes, row.boxes);
        const auto after = Values("SOFTWARE\\Halvoran\\Client\\hvclient");
        if (!row.written) {
            EXPECT_EQ(after, before);
        } else {
            // The stored bytes include the terminating zero: "opt.example.net" has 15 characters
            // and is expected as 16 bytes.
            EXPECT_EQ(Client("ServerDNSName").bytes,
                      std::vector<BYTE>(row.dnsName, row.dnsName + std::strlen(row.dnsName) + 1));
            // Saving a new server name leaves the last address as an empty string, a single zero
            // byte, in place of 10.1.1.1.
            EXPECT_EQ(Client("ServerLastIP").bytes, std::vector<BYTE>{0});
            const reg::Value timeout = Client("RequestTimeoutSeconds");
            // With the time-out untouched, the save must not create the value at all.
            if (row.steps == 0) {
                EXPECT_EQ(timeout.rc, ERROR_FILE_NOT_FOUND);
            } else {
                // One step up gives 91, compared as the four bytes of a DWORD in memory order.
                DWORD expected = 90 + row.steps;
                EXPECT_EQ(timeout.bytes, std::vector<BYTE>(reinterpret_cast<BYTE*>(&expected),
                                                           reinterpret_cast<BYTE*>(&expected) + 4));
            }
        }
        Unload();
    }
}

// The save-rule box texts carry their styles: a question, and an error after a failed save.
TEST_F(SheetTest, BoxesAreTaskModalAndCaptionedWithTheProduct) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetAnswers("YES\n");
    Start();
    // Refusing writes makes the accepted save fail, so one run brings up both the question and the
    // error box.
    SetProfile("Device", "HklmReadOnly", "1");
    Run([](CDrivenSheet& sheet) {
        SetDlgItemTextA(sheet.Show(sheet.m_protocolPage), 1179, "a.example.net");
        sheet.Ok();
    });
    SetProfile("Device", "HklmReadOnly", "0");
    const std::string log = UiLog();
    // 0x2024 is MB_TASKMODAL, MB_ICONQUESTION and MB_YESNO together, and answer 6 is IDYES.
    EXPECT_NE(log.find("caption=\"Halvoran\" text=\"[4614]\" style=0x00002024 answer=6"),
              std::string::npos)
        << log;
    // 0x2030 is MB_TASKMODAL with MB_ICONEXCLAMATION and a lone OK button.
    EXPECT_NE(log.find("caption=\"Halvoran\" text=\"[2037]\" style=0x00002030"), std::string::npos)
        << log;
}

// Loading and saving every page says nothing on the debugger output but the security page's
// load; the sheet's command 1003
// is the configuration page's import, which first asks (No: no file dialog, nothing imported).
TEST_F(SheetTest, LoadAndSaveAreQuietAndTheImportCommandAsksFirst) {
    Start();
    // This sheet is never shown: loading and saving are called on it directly, which is why the
    // display is asked for only further down.
    CSettingDlg sheet("[2307]", nullptr, 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(sheet.LoadAll());
    EXPECT_TRUE(sheet.SaveAll());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CSecurityPage::LoadFromRegistry\n");

    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    SetAnswers("NO\n");
    Run([](CDrivenSheet& sheet) {
        EXPECT_EQ(sheet.m_configPage.m_pSheet, &sheet);
        // SendMessage returns only after the command has been handled, so the question is already
        // answered when the sheet is cancelled.
        sheet.SendMessage(WM_COMMAND, 1003);
        sheet.Cancel();
    });
    const std::string log = UiLog();
    // Answer 7 is IDNO.
    EXPECT_NE(log.find("caption=\"Halvoran\" text=\"[2209]\" style=0x00002024 answer=7"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("GetOpenFileName"), std::string::npos) << log;
    EXPECT_EQ(Client("LoadedIniPath").rc, ERROR_FILE_NOT_FOUND);
}

// The About sheet is made by its run-time class: the About page alone, without Apply.
TEST_F(SheetTest, TrayAboutSheetIsMadeByItsClassName) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    Start();
    CObject* made = CRuntimeClass::CreateObject("CTrayAboutDlg");
    auto* about = dynamic_cast<CTrayAboutDlg*>(made);
    ASSERT_NE(about, nullptr);
    // Cancelled as soon as its window is there.
    static CTrayAboutDlg* running = nullptr;
    // The timer callback is a plain function pointer and cannot capture, so it reaches the sheet
    // through this static.
    running = about;
    // A timer without a window is served by the thread's message loop, here the one inside
    // DoModal. Ticks that come before the sheet has a window do nothing.
    UINT_PTR timer = SetTimer(0, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) {
        if (running->m_hWnd == 0) return;
        CTabCtrl* tab = running->GetTabControl();
        EXPECT_EQ(tab->GetItemCount(), 1);
        EXPECT_EQ(running->GetPageCount(), 1);
        EXPECT_EQ(::GetDlgItem(*running, IDC_PROPSHEET_APPLY), 0u);
        char caption[64] = {};
        ::GetWindowTextA(*running, caption, sizeof caption);
        EXPECT_STREQ(caption, "[2307]");
        running->SendMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(about->DoModal(), IDCANCEL);
    // The timer has to stop before the delete, since its callback still follows the static pointer
    // to this object.
    KillTimer(0, timer);
    delete made;
}

}  // namespace
