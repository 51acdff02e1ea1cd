// The login-server key: its format test, the security page that holds it (load, save, leaving,
// the key dialog) and the button that makes the client forget its window state.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SecurityPage.h"
#include "ServerKeyDlg.h"
#include "sheet_fixture.h"
#include "support/top_window.h"

namespace {

using namespace panel_testing;

using SecurityPageTest = PanelTest;

constexpr char kKey[] = "0123.4567.89ab.cdef.0123.4567.89ab.cdef";

// The texts that are keys, with the eight values read, and those that are not. Each text is
// tried in a heap block of its own exact size, so that a read past its end is caught.
TEST(ServerKeyTest, AcceptsEightGroupsAndRefusesTheRest) {
    struct Row {
        const char* text;
        bool valid;
        std::vector<WORD> groups;
    };
    const std::vector<WORD> canonical = {0x0123, 0x4567, 0x89AB, 0xCDEF,
                                         0x0123, 0x4567, 0x89AB, 0xCDEF};
    const Row rows[] = {
        {kKey, true, canonical},
        {"0123-4567-89AB-CDEF-0123-4567-89AB-CDEF", true, canonical},
        {"0123 4567 89ab cdef 0123 4567 89ab cdef", true, canonical},
        {"   0123-4567-89ab-cdef-0123-4567-89ab-cdef", true, canonical},
        // A group runs on as far as it has digits and keeps 16 bits; the next starts four
        // characters after it began.
        {"01234567-89ab-cdef-0123-4567-89ab-cdef",
         true,
         {0x4567, 0x4567, 0x89AB, 0xCDEF, 0x0123, 0x4567, 0x89AB, 0xCDEF}},
        // What follows the eighth group does not count: a ninth group, other characters.
        {"0123-4567-89ab-cdef-0123-4567-89ab-cdef-ffff", true, canonical},
        {"0123-4567-89ab-cdef-0123-4567-89ab-cdefXYZ", true, canonical},
        // A short eighth group ends the text.
        {"0123-4567-89ab-cdef-0123-4567-89ab-c",
         true,
         {0x0123, 0x4567, 0x89AB, 0xCDEF, 0x0123, 0x4567, 0x89AB, 0xC}},
        {"", false, {}},
        {"    ", false, {}},
        {"0123-4567-89ab-cdef-0123-4567-89ab", false, {}},
        {"0123-4567-89ab-cdef-0123-4567-89ab-", false, {}},
        {"g123-4567-89ab-cdef-0123-4567-89ab-cdef", false, {}},
        {"0123-4567-xyzw-cdef-0123-4567-89ab-cdef", false, {}},
        // Short groups leave the text before eight are read.
        {"1-2-3-4-5-6-7-8", false, {}},
        {"1.2.3.4.5.6.7.8.9", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.text + "\"");
        const size_t size = std::strlen(row.text) + 1;
        auto block = std::make_unique<char[]>(size);
        std::memcpy(block.get(), row.text, size);
        WORD groups[8] = {};
        EXPECT_EQ(ParseServerKey(block.get(), groups), row.valid ? 1 : 0);
        if (row.valid) {
            EXPECT_EQ(std::vector<WORD>(groups, groups + 8), row.groups);
        }
    }
    WORD groups[8];
    EXPECT_EQ(ParseServerKey(nullptr, groups), 0);
}

// A short text followed, beyond its NUL, by what would complete a key is still refused: the
// test reads the text and nothing after it.
TEST(ServerKeyTest, NeverReadsPastTheEndOfTheText) {
    const char block[] = "1-2-3-4-5-6-7-8\0AAAA-BBBB-CCCC-DDDD-EEEE";
    WORD groups[8] = {};
    EXPECT_EQ(ParseServerKey(block, groups), 0);
    const char shortKey[] = "0123-4567-89ab-cdef-0\0AAAA-BBBB-CCCC";
    EXPECT_EQ(ParseServerKey(shortKey, groups), 0);
}

// Runs a task from the test's thread while a modal loop of the panel runs on it: the task is
// posted to a window of the test's own before the loop starts, and every loop dispatches it.
class InModalLoop {
public:
    InModalLoop() {
        window_ = testing_support::MakeWindow(u"SecurityPageTestTasks", Proc, u"", WS_POPUP, 1, 1);
    }
    ~InModalLoop() { DestroyWindow(window_); }
    void Post(std::function<void()> task) {
        task_ = std::move(task);
        PostMessageA(window_, WM_APP, 0, 0);
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP && task_) {
            auto task = std::move(task_);
            task_ = nullptr;
            task();
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    static inline std::function<void()> task_;
    HWND window_ = 0;
};

HWND KeyDialog() {
    return FindWindowA(nullptr, "[4631]");
}

TEST_F(SecurityPageTest, LoadTrimsTheKeySaysSoAndSavesItAsTextWhenChanged) {
    SetString(u"LoginServerKey", u"  0123-4567-89ab-cdef-0123-4567-89ab-cdef\t");
    CSecurityPage page;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(page.LoadFromRegistry());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CSecurityPage::LoadFromRegistry\n");
    EXPECT_STREQ(page.m_strLoginServerKey, "0123-4567-89ab-cdef-0123-4567-89ab-cdef");
    // Unchanged (the trim does not count): nothing written.
    EXPECT_TRUE(page.Save());
    EXPECT_EQ(Client("LoginServerKey").bytes.size(), std::strlen(kKey) + 4);
    page.m_strLoginServerKey = kKey;
    EXPECT_TRUE(page.Save());
    EXPECT_EQ(Client("LoginServerKey").type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Client("LoginServerKey").bytes,
              std::vector<BYTE>(kKey, kKey + std::strlen(kKey) + 1));
    page.m_strLoginServerKey = "ffff-ffff-ffff-ffff-ffff-ffff-ffff-ffff";
    SetProfile("Device", "HklmReadOnly", "1");
    EXPECT_FALSE(page.Save());
}

// The page's texts; leaving it needs a valid key (an empty one too is refused with 2002, the
// focus then on 1096); the key is shown as a password is.
TEST_F(SecurityPageTest, LeavingThePageNeedsAValidKey) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    SetAnswers("");
    Start();
    struct Row {
        const char* typed;
        bool leaves;
    };
    const Row rows[] = {{"", false},
                        {"0123-4567-89ab-cdef-0123-4567-89ab", false},
                        {"1-2-3-4-5-6-7-8", false},
                        {"zz23-4567-89ab-cdef-0123-4567-89ab-cdef", false},
                        {"  0123 4567 89AB CDEF 0123 4567 89AB CDEF  ", true}};
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_securityPage);
        const std::pair<int, const char*> texts[] = {{1323, "[4700]"}, {1096, "[4701]"},
                                                     {1324, "[4702]"}, {1325, "[4703]"},
                                                     {1326, "[4704]"}, {1100, "[4705]"}};
        for (const auto& [id, text] : texts) EXPECT_EQ(Text(page, id), text) << id;
        EXPECT_EQ(sheet.Tabs()[sheet.GetPageIndex(&sheet.m_securityPage)], "[4699]");
        EXPECT_TRUE(GetWindowLongA(GetDlgItem(page, 1095), GWL_STYLE) & ES_PASSWORD);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            fs::remove(Device() / "run" / "ui.log");
            SetDlgItemTextA(page, 1095, row.typed);
            EXPECT_EQ(sheet.SetActivePage(&sheet.m_aboutPage) != FALSE, row.leaves);
            if (row.leaves) {
                EXPECT_STREQ(sheet.m_securityPage.m_strLoginServerKey,
                             "0123 4567 89AB CDEF 0123 4567 89AB CDEF");
                EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
                break;
            }
            EXPECT_EQ(sheet.GetActivePage(), &sheet.m_securityPage);
            EXPECT_EQ(GetFocus(), GetDlgItem(page, 1096));
            EXPECT_NE(UiLog().find("text=\"[2002]\" style=0x00002030"), std::string::npos)
                << UiLog();
        }
        sheet.Cancel();
    });
}

// The key dialog: its texts, limit and password style; OK takes a valid key (trimmed) into the
// page and its edit; a refused key keeps the dialog open with 2002 and the focus on the edit;
// Cancel changes nothing.
TEST_F(SecurityPageTest, TheKeyDialogTakesOnlyAValidKey) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    SetString(u"LoginServerKey", u"ffff-ffff-ffff-ffff-ffff-ffff-ffff-ffff");
    SetAnswers("");
    Start();
    InModalLoop loop;
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_securityPage);
        std::vector<std::string> refusedFocus;
        loop.Post([&] {
            HWND dialog = KeyDialog();
            ASSERT_NE(dialog, 0u);
            EXPECT_EQ(Text(dialog, 1360), "[4632]");
            EXPECT_EQ(Text(dialog, IDOK), "[4543]");
            EXPECT_EQ(Text(dialog, IDCANCEL), "[4555]");
            EXPECT_EQ(SendDlgItemMessageA(dialog, 1099, EM_GETLIMITTEXT, 0, 0), 39);
            EXPECT_TRUE(GetWindowLongA(GetDlgItem(dialog, 1099), GWL_STYLE) & ES_PASSWORD);
            for (const char* refused :
                 {"", "0123-4567-89ab-cdef-0123-4567-89ab", "1-2-3-4-5-6-7-8"}) {
                SetDlgItemTextA(dialog, 1099, refused);
                Click(dialog, IDOK);
                EXPECT_EQ(KeyDialog(), dialog) << refused;
                refusedFocus.push_back(GetFocus() == GetDlgItem(dialog, 1099) ? "1099" : "else");
            }
            SetDlgItemTextA(dialog, 1099, " 0123-4567-89ab-cdef-0123-4567-89ab-cdef");
            Click(dialog, IDOK);
        });
        Click(page, 1096);
        EXPECT_EQ(KeyDialog(), 0u);
        EXPECT_EQ(refusedFocus, (std::vector<std::string>{"1099", "1099", "1099"}));
        EXPECT_STREQ(sheet.m_securityPage.m_strLoginServerKey,
                     "0123-4567-89ab-cdef-0123-4567-89ab-cdef");
        EXPECT_EQ(Text(page, 1095), "0123-4567-89ab-cdef-0123-4567-89ab-cdef");

        loop.Post([&] {
            HWND dialog = KeyDialog();
            ASSERT_NE(dialog, 0u);
            SetDlgItemTextA(dialog, 1099, "aaaa-aaaa-aaaa-aaaa-aaaa-aaaa-aaaa-aaaa");
            Click(dialog, IDCANCEL);
        });
        Click(page, 1096);
        EXPECT_EQ(KeyDialog(), 0u);
        EXPECT_STREQ(sheet.m_securityPage.m_strLoginServerKey,
                     "0123-4567-89ab-cdef-0123-4567-89ab-cdef");
        sheet.Cancel();
    });
    EXPECT_EQ(testing_support::Occurrences(UiLog(), "text=\"[2002]\" style=0x00002030"), 3u)
        << UiLog();
}

// Button 1100: NO keeps `Window`; YES deletes it and says so with 2107, also when there was
// none to delete.
TEST_F(SecurityPageTest, ResetWindowAsksThenDeletesTheWindowState) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    struct Row {
        const char* answer;
        bool stored;
        bool deleted;
    };
    const Row rows[] = {{"NO", true, false}, {"YES", true, true}, {"YES", false, true}};
    // The question's answers in turn, each YES followed by the OK of 2107.
    SetAnswers("NO\nYES\nOK\nYES\nOK\n");
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.answer) + (row.stored ? " stored" : " absent"));
        reg::DeleteValue(kClientKey, u"Window", HKEY_LOCAL_MACHINE);
        if (row.stored) SetString(u"Window", u"10 20 300 400");
        fs::remove(Device() / "run" / "ui.log");
        Run([&](CDrivenSheet& sheet) {
            Click(sheet.Show(sheet.m_securityPage), 1100);
            sheet.Cancel();
        });
        EXPECT_EQ(Client("Window").rc == ERROR_SUCCESS, row.stored && !row.deleted);
        const std::string log = UiLog();
        EXPECT_NE(log.find("text=\"[2208]\" style=0x00002124"), std::string::npos) << log;
        EXPECT_EQ(log.find("text=\"[2107]\" style=0x00002040") != std::string::npos, row.deleted)
            << log;
    }
}

}  // namespace
