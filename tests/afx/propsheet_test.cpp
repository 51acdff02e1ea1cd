// The framework's property sheets and run-time classes, driven the way the control panel's
// sheet is: a sheet class made through its run-time class, pages whose virtual functions hear
// the sheet, data exchange on leaving a page, commands sent to the sheet reaching its message
// map, and the tab control reached through the sheet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "afx_support.h"
#include "help_app.h"
#include "modules/afxtest_ids.h"
#include "support/device_fixture.h"

namespace {

using afx_testing::Utf8;

// Checks run-time class lookup and creation, then drives two modal sheets from inside. DoModal
// blocks the test, so the sheet posts WM_APP to itself while it initialises, and the handler calls
// the test's step function once messages are being dispatched. The pages append their calls to
// this shared list, and Heard() takes and empties it, so each comparison covers only what came
// since the last one. A step has to end by closing the sheet, or DoModal would not return.
std::vector<std::string> g_heard;

// Records its virtual functions' calls under its name; OnKillActive exchanges data as the
// framework's does.
class CRecordingPage : public CPropertyPage {
public:
    // The name is only the prefix of the recorded lines; it is not passed to the base class, so
    // the tab's text comes from elsewhere.
    CRecordingPage(UINT templateId, const char* name, UINT captionId = 0)
        : CPropertyPage(templateId, captionId), name_(name) {}

    int m_count = 5;
    bool refuseApply = false;

    BOOL OnSetActive() override {
        g_heard.push_back(name_ + ":SetActive");
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        g_heard.push_back(name_ + ":KillActive");
        // The line is recorded before the base exchanges data, so an attempt to leave that
        // validation refuses still shows as KillActive.
        return CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override {
        g_heard.push_back(name_ + ":Apply");
        // A refusal returns FALSE without calling the base, which makes the sheet stay open.
        return refuseApply ? FALSE : CPropertyPage::OnApply();
    }
    void OnOK() override { g_heard.push_back(name_ + ":OK"); }
    void OnCancel() override { g_heard.push_back(name_ + ":Cancel"); }

protected:
    void DoDataExchange(CDataExchange* dx) override {
        // Lets one class serve both templates: a page without the count control has nothing to
        // exchange.
        if (GetDlgItem(IDC_PAGE_COUNT) == nullptr) return;
        DDX_Text(dx, IDC_PAGE_COUNT, m_count);
        // Must follow the DDX_Text of the same control, since it checks the value just read. A
        // typed 100 is therefore already in m_count when it is refused, and stays there until a
        // later exchange replaces it.
        DDV_MinMaxInt(dx, m_count, 1, 99);
    }
    BOOL OnInitDialog() override {
        g_heard.push_back(name_ + ":InitDialog");
        return CPropertyPage::OnInitDialog();
    }

private:
    std::string name_;
};

// A sheet made through its run-time class, with a command of its own.
class CTestSheet : public CPropertySheet {
    DECLARE_DYNCREATE(CTestSheet)

public:
    CTestSheet() : CPropertySheet(_T("Settings")) {}

    // May be left empty; OnStep checks before calling it.
    std::function<void(CTestSheet&, int)> step;
    int imports = 0;
    int inits = 0;
    // Posted, not sent, so the step runs from the message loop and not inside the caller.
    void Step(int n) { PostMessage(WM_APP, static_cast<WPARAM>(n)); }

protected:
    BOOL OnInitDialog() override {
        ++inits;
        // Queued ahead of the base call but handled after it, when the first page already exists.
        Step(0);
        return CPropertySheet::OnInitDialog();
    }
    void OnImport() { ++imports; }
    LRESULT OnStep(WPARAM wp, LPARAM) {
        if (step) step(*this, static_cast<int>(wp));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestSheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CTestSheet, CPropertySheet)
ON_COMMAND(1003, OnImport)
ON_MESSAGE(WM_APP, OnStep)
END_MESSAGE_MAP()

std::u16string Text(HWND dlg, int id) {
    char16_t buffer[64] = {};
    GetDlgItemTextW(dlg, id, buffer, 64);
    return buffer;
}

// The control copies the text into the caller's buffer, so both the pointer and its size must be
// set. Utf8 makes the result comparable in either character build.
std::string TabText(CTabCtrl* tab, int index) {
    TCHAR text[64] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    tab->GetItem(index, &item);
    return Utf8(text);
}

TEST(AfxRuntimeClassTest, ClassesAreMadeByRecordAndByNameAndKnowTheirBases) {
    CRuntimeClass* sheetClass = RUNTIME_CLASS(CTestSheet);
    EXPECT_STREQ(sheetClass->m_lpszClassName, "CTestSheet");
    EXPECT_EQ(sheetClass->GetBaseClass(), RUNTIME_CLASS(CPropertySheet));
    EXPECT_EQ(CRuntimeClass::FromName("CTestSheet"), sheetClass);
    EXPECT_EQ(CRuntimeClass::FromName(u"CTestSheet"), sheetClass);
    EXPECT_EQ(CRuntimeClass::FromName("CPropertyPage"), RUNTIME_CLASS(CPropertyPage));
    // One letter short, then wrong case: a name must match whole and exactly.
    EXPECT_EQ(CRuntimeClass::FromName("CTestShee"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("ctestsheet"), nullptr);

    // The caller owns the new object and deletes it through CObject.
    CObject* made = sheetClass->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRuntimeClass(), sheetClass);
    EXPECT_NE(dynamic_cast<CTestSheet*>(made), nullptr);
    // The chain of bases, and what it is not.
    for (CRuntimeClass* base :
         {RUNTIME_CLASS(CTestSheet), RUNTIME_CLASS(CPropertySheet), RUNTIME_CLASS(CWnd),
          RUNTIME_CLASS(CCmdTarget), RUNTIME_CLASS(CObject)})
        EXPECT_TRUE(made->IsKindOf(base)) << base->m_lpszClassName;
    // A sheet is a plain window, not a dialog, while a page is a dialog, as checked below.
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CPropertyPage)));
    delete made;

    CObject* byName = CRuntimeClass::CreateObject(_T("CTestSheet"));
    EXPECT_NE(dynamic_cast<CTestSheet*>(byName), nullptr);
    delete byName;
    // Classes that are not creatable, and names no class has, make nothing.
    EXPECT_EQ(RUNTIME_CLASS(CPropertyPage)->CreateObject(), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CNoSuchClass"), nullptr);
    CPropertyPage page;
    EXPECT_TRUE(page.IsKindOf(RUNTIME_CLASS(CDialog)));
    EXPECT_STREQ(page.GetRuntimeClass()->m_lpszClassName, "CPropertyPage");
}

class AfxPropertySheetTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        ModulePathTest::SetUp();
        SetAnswers("");
        module_ = LoadLibraryW(u"AfxTest.dll");
        ASSERT_NE(module_, 0u);
        AfxSetResourceHandle(module_);
        g_heard.clear();
    }
    void TearDown() override {
        AfxSetResourceHandle(0);
        // TearDown also runs after a skipped SetUp, when no module was loaded.
        if (module_ != 0) FreeLibrary(module_);
        ModulePathTest::TearDown();
    }
    std::vector<std::string> Heard() {
        auto heard = g_heard;
        g_heard.clear();
        return heard;
    }
    HMODULE module_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(AfxPropertySheetTest, PagesHearTheSheetAndCommandsReachItsMap) {
    // Has to outlive DoModal, because the Help command sent in the step ends up in its map.
    CHelpApp app;
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CTestSheet)->CreateObject());
    auto& sheet = *static_cast<CTestSheet*>(made.get());
    CRecordingPage count(IDD_AFXPAGE_COUNT, "Count", IDS_PAGE_TITLE);
    CRecordingPage plain(IDD_AFXPAGE_PLAIN, "Plain");
    sheet.AddPage(&count);
    sheet.AddPage(&plain);
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
    EXPECT_EQ(sheet.GetPageCount(), 2);
    // No window exists before DoModal, so there is no tab control to wrap.
    EXPECT_EQ(sheet.GetTabControl(), nullptr);

    std::u16string shownCount;
    bool promptStayed = false;
    sheet.step = [&](CTestSheet& s, int n) {
        if (n == 0) {
            // The sheet was subclassed before its first page was made.
            EXPECT_EQ(Heard(), (Lines{"Count:InitDialog", "Count:SetActive"}));
            EXPECT_EQ(CWnd::FromHandlePermanent(s.m_hWnd), &s);
            EXPECT_EQ(count.GetParent(), &s);
            EXPECT_EQ(s.GetActivePage(), &count);
            // A page's window is made when the page is first shown.
            EXPECT_EQ(plain.m_hWnd, 0u);
            shownCount = Text(count, IDC_PAGE_COUNT);
            CTabCtrl* tab = s.GetTabControl();
            ASSERT_NE(tab, nullptr);
            EXPECT_EQ(tab->GetItemCount(), 2);
            EXPECT_EQ(TabText(tab, 0), "Zähler");
            EXPECT_EQ(TabText(tab, 1), "Plain");

            // A command sent to the sheet reaches its own map; Help reaches the application.
            s.SendMessage(WM_COMMAND, 1003, 0);
            EXPECT_EQ(s.imports, 1);
            s.SendMessage(WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), 0);
            EXPECT_EQ(app.helps, 1);

            // The second page through the sheet, back through the tab control: a value the
            // page does not take keeps it, with the framework's prompt.
            EXPECT_TRUE(s.SetActivePage(&plain));
            EXPECT_EQ(Heard(), (Lines{"Count:KillActive", "Plain:InitDialog", "Plain:SetActive"}));
            EXPECT_EQ(s.GetActiveIndex(), 1);
            ::SendMessageW(tab->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
            // No InitDialog this time: the Count page's window was kept when it was left.
            EXPECT_EQ(Heard(), (Lines{"Plain:KillActive", "Count:SetActive"}));
            SetDlgItemTextW(count, IDC_PAGE_COUNT, u"100");
            ::SendMessageW(s.m_hWnd, WM_COMMAND, IDOK, 0);
            // Heard() comes last, and also empties the list, so the final comparison starts with
            // the second KillActive. The refused value stops OK before any page hears Apply.
            promptStayed = IsWindowVisible(s.m_hWnd) && s.GetActivePage() == &count &&
                           Heard() == Lines{"Count:KillActive"};
            SetDlgItemTextW(count, IDC_PAGE_COUNT, u"42");
            s.PressButton(PSBTN_OK);
        }
    };
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(sheet.inits, 1);
    EXPECT_EQ(shownCount, u"5");
    EXPECT_TRUE(promptStayed);
    EXPECT_NE(UiLog().find("Please enter an integer between 1 and 99."), std::string::npos);
    EXPECT_EQ(count.m_count, 42);
    // Only the active page hears KillActive; then each page in turn hears Apply and OK.
    EXPECT_EQ(Heard(),
              (Lines{"Count:KillActive", "Count:Apply", "Count:OK", "Plain:Apply", "Plain:OK"}));
    // The windows are gone and the objects detached.
    EXPECT_EQ(sheet.m_hWnd, 0u);
    EXPECT_EQ(count.m_hWnd, 0u);
    EXPECT_EQ(plain.m_hWnd, 0u);
}

TEST_F(AfxPropertySheetTest, CancelResetsAndARefusedApplyKeepsTheSheet) {
    CTestSheet sheet;
    CRecordingPage count(IDD_AFXPAGE_COUNT, "Count");
    CRecordingPage plain(IDD_AFXPAGE_PLAIN, "Plain");
    sheet.AddPage(&count);
    sheet.AddPage(&plain);
    // Called before the window exists, this chooses the starting page, so Plain is initialised
    // first and Count not until it is shown.
    sheet.SetActivePage(1);
    count.refuseApply = true;
    bool stayed = false;
    sheet.step = [&](CTestSheet& s, int n) {
        if (n != 0) return;
        EXPECT_EQ(Heard(), (Lines{"Plain:InitDialog", "Plain:SetActive"}));
        EXPECT_TRUE(s.SetActivePage(0));
        // Drops the lines of the page switch.
        Heard();
        // Apply: the page that refuses is shown and the sheet stays.
        ::SendMessageW(s.m_hWnd, WM_COMMAND, IDC_PROPSHEET_APPLY, 0);
        stayed = IsWindowVisible(s.m_hWnd);
        // Count refuses first, so Plain is not asked to apply.
        EXPECT_EQ(Heard(), (Lines{"Count:KillActive", "Count:Apply", "Count:SetActive"}));
        // Posted so that the step returns before the sheet closes.
        s.PostMessage(WM_KEYDOWN, VK_ESCAPE);
    };
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Heard(), (Lines{"Count:Cancel", "Plain:Cancel"}));
}

}  // namespace
