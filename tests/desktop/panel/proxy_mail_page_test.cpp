// The proxy and mail pages: what they load and save, the proxy's enable rule and use-proxy box,
// and what leaving the proxy page asks of its values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sheet_fixture.h"

namespace {

using namespace panel_testing;

using ProxyPageTest = PanelTest;
using MailPageTest = PanelTest;

// Handed to Values(), so that a save can be checked against the whole key, not one value at a
// time.
constexpr char kKeyPath[] = "SOFTWARE\\Halvoran\\Client\\hvclient";

// The bytes of a stored 8-bit REG_SZ: the text and its NUL, hence the + 1. Sz("*.local") is eight
// bytes, seven characters and the 0.
std::vector<BYTE> Sz(const char* text) {
    return std::vector<BYTE>(text, text + std::strlen(text) + 1);
}
// The four bytes of a REG_DWORD in memory order, low byte first: Dw(3128), which is 0x0C38, gives
// 38 0C 00 00.
std::vector<BYTE> Dw(DWORD value) {
    return std::vector<BYTE>(reinterpret_cast<BYTE*>(&value), reinterpret_cast<BYTE*>(&value) + 4);
}

// The controls that are enabled and disabled with the switch. The box itself, 1002, is not among
// them: it must stay clickable while the proxy is off, or the proxy could not be turned on.
constexpr int kProxyControls[] = {1097, 1000, 1098, 1001, 1064, 1063, 1065};

TEST_F(ProxyPageTest, LoadTrimsTextsAndKeepsThePortInRange) {
    struct Row {
        const char* what;
        bool stored;
        DWORD port;
        UINT shown;
    };
    // Ports 1..65535 are taken as stored; an absent value, 0 or anything above falls back to 8000.
    // 65535 and 65536 stand on either side of the upper limit.
    const Row rows[] = {{"absent", false, 0, 8000},    {"zero", true, 0, 8000},
                        {"70000", true, 70000, 8000},  {"65536", true, 65536, 8000},
                        {"65535", true, 65535, 65535}, {"8080", true, 8080, 8080}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears what the row before stored, as "absent" means no value at all rather than 0.
        reg::DeleteValue(kClientKey, u"ProxyPort", HKEY_LOCAL_MACHINE);
        if (row.stored) SetDword(u"ProxyPort", row.port);
        CProxyPage page;
        page.Load();
        EXPECT_EQ(page.m_nProxyPort, row.shown);
        // The snapshot holds the corrected port, not the stored one. With 70000 stored both
        // members are 8000, so a save sees no change.
        EXPECT_EQ(page.m_nProxyPortSnap, row.shown);
    }
    SetDword(u"UseProxy", 1);
    SetString(u"ProxyHostName", u"  proxy.example.net\t");
    SetString(u"ProxyExclusion", u" *.local; 10.* ");
    CProxyPage page;
    EXPECT_TRUE(page.Load());
    EXPECT_EQ(page.m_nUseProxy, 1);
    EXPECT_STREQ(page.m_strProxyHostName, "proxy.example.net");
    EXPECT_STREQ(page.m_strProxyExclusion, "*.local; 10.*");
    // Nothing changed, nothing written: not even the trimmed texts.
    const auto before = Values(kKeyPath);
    EXPECT_TRUE(page.Save());
    EXPECT_EQ(Values(kKeyPath), before);

    // Texts as long as the edits take read back whole.
    const std::u16string longList(1024, u'x');
    // 1024 characters is the limit of edit 1063, checked further down; a read buffer with no room
    // for the NUL would fail here.
    SetString(u"ProxyExclusion", longList.c_str());
    CProxyPage longer;
    EXPECT_TRUE(longer.Load());
    EXPECT_EQ(std::string(longer.m_strProxyExclusion), std::string(1024, 'x'));
}

// Only the changed values are written; a registry that refuses writes ends the save with 0.
TEST_F(ProxyPageTest, SaveWritesWhatChanged) {
    SetDword(u"ProxyPort", 70000);  // shown as 8000: unchanged unless edited
    CProxyPage page;
    page.Load();
    page.m_nUseProxy = 1;
    page.m_strProxyHostName = "proxy.example.net";
    EXPECT_TRUE(page.Save());
    EXPECT_EQ(Client("UseProxy").bytes, Dw(1));
    EXPECT_EQ(Client("ProxyHostName").bytes, Sz("proxy.example.net"));
    EXPECT_EQ(Client("ProxyPort").bytes, Dw(70000));
    // The exclusion list was absent and stayed empty, so the save must not create an empty value
    // for it.
    EXPECT_NE(Client("ProxyExclusion").rc, ERROR_SUCCESS);

    // Loading again renews members and snapshots from the registry. The stored 70000 comes back as
    // 8000, against which 3128 below is a change.
    page.Load();
    page.m_nProxyPort = 3128;
    page.m_strProxyExclusion = "*.local";
    SetProfile("Device", "HklmReadOnly", "1");
    EXPECT_FALSE(page.Save());
    SetProfile("Device", "HklmReadOnly", "0");
    EXPECT_EQ(Client("ProxyPort").bytes, Dw(70000));
    // The same page saves again without a reload. This works only if the refused save left the
    // snapshots alone; had it taken 3128 as saved, nothing would be written now.
    EXPECT_TRUE(page.Save());
    EXPECT_EQ(Client("ProxyPort").bytes, Dw(3128));
    EXPECT_EQ(Client("ProxyExclusion").bytes, Sz("*.local"));
}

// The texts and limits; the proxy's controls follow the switch at the start, on each click of
// the box (which the page ticks itself) and each time the page is shown again.
TEST_F(ProxyPageTest, TheUseProxyBoxEnablesTheProxysControls) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    Start();
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_proxyPage);
        const std::pair<int, const char*> texts[] = {
            {1320, "[4690]"}, {1002, "[4691]"}, {1097, "[4692]"}, {1098, "[4693]"},
            {1064, "[4694]"}, {1065, "[4695]"}, {1321, "[4696]"}, {1322, "[4697]"},
            {1092, "[4698]"}, {1385, "[8018]"}};
        for (const auto& [id, text] : texts) EXPECT_EQ(Text(page, id), text) << id;
        EXPECT_EQ(sheet.Tabs()[sheet.GetPageIndex(&sheet.m_proxyPage)], "[4689]");
        EXPECT_EQ(SendDlgItemMessageA(page, 1000, EM_GETLIMITTEXT, 0, 0), 256);
        // Five characters hold 65535 but also 65536 and 99999, so the limit does not replace the
        // range check made on leaving the page.
        EXPECT_EQ(SendDlgItemMessageA(page, 1001, EM_GETLIMITTEXT, 0, 0), 5);
        EXPECT_EQ(SendDlgItemMessageA(page, 1063, EM_GETLIMITTEXT, 0, 0), 1024);
        EXPECT_EQ(Text(page, 1001), "8000");

        auto enabled = [&](bool expected) {
            for (int id : kProxyControls)
                EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, id)) != FALSE, expected) << id;
        };
        // No UseProxy value has been stored, so the page starts with the proxy off.
        enabled(false);
        EXPECT_EQ(IsDlgButtonChecked(page, 1002), static_cast<UINT>(BST_UNCHECKED));
        Click(page, 1002);
        // The member follows the click at once, before the page is left or saved.
        EXPECT_EQ(sheet.m_proxyPage.m_nUseProxy, 1);
        EXPECT_EQ(IsDlgButtonChecked(page, 1002), static_cast<UINT>(BST_CHECKED));
        enabled(true);
        Click(page, 1002);
        EXPECT_EQ(sheet.m_proxyPage.m_nUseProxy, 0);
        EXPECT_EQ(IsDlgButtonChecked(page, 1002), static_cast<UINT>(BST_UNCHECKED));
        enabled(false);

        // Switched on behind the page's back (as an import does): shown again, it follows.
        EXPECT_TRUE(sheet.SetActivePage(&sheet.m_aboutPage));
        // Set while another page is active, so no control hears of it. The page could be left with
        // an empty host because the second click had switched the proxy off.
        sheet.m_proxyPage.m_nUseProxy = 1;
        sheet.m_proxyPage.m_strProxyHostName = "imported.example.net";
        // The handle from the first Show is used again below: going to another tab hides the
        // page's window and does not destroy it.
        sheet.Show(sheet.m_proxyPage);
        enabled(true);
        EXPECT_EQ(IsDlgButtonChecked(page, 1002), static_cast<UINT>(BST_CHECKED));
        sheet.Cancel();
    });
}

// Leaving: with the switch off anything goes; on, an empty host (2019, before the port is
// looked at) or a port outside 1..65535 (2020) keeps the page with the focus on the field; a
// port that is no number gets the framework's prompt.
TEST_F(ProxyPageTest, LeavingThePageChecksHostThenPort) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    SetAnswers("");
    struct Row {
        const char* what;
        int use;
        const char *host, *port;
        const char* box;  // or null: the page is left
        // The control that must hold the focus after a refusal; 0 where the page is left and the
        // focus is not checked.
        int focus;
    };
    // The second row has both fields wrong and expects 2019, which proves the order; its host is
    // only blanks, so it is trimmed before the test. "80a" and "-1" fail when the text is turned
    // into a number, before the range check, and so get the prompt instead of 2020.
    const Row rows[] = {
        {"off, empty, bad port", 0, "", "0", nullptr, 0},
        {"empty host before the port", 1, "   ", "0", "text=\"[2019]\" style=0x00002030", 1000},
        {"port 0", 1, "proxy", "0", "text=\"[2020]\" style=0x00002030", 1001},
        {"port 65536", 1, "proxy", "65536", "text=\"[2020]\" style=0x00002030", 1001},
        {"no number", 1, "proxy", "80a", "text=\"Please enter a positive integer.\"", 1001},
        {"port -1", 1, "proxy", "-1", "text=\"Please enter a positive integer.\"", 1001},
        {"good", 1, "  proxy.example.net ", "65535", nullptr, 0},
    };
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Stored before Run, so that the sheet of this row loads the switch with its pages.
        SetDword(u"UseProxy", static_cast<DWORD>(row.use));
        // Each row must see only its own messages: a box left in the log by an earlier row would
        // fail the "good" row and could satisfy a later refusal.
        fs::remove(Device() / "run" / "ui.log");
        Run([&](CDrivenSheet& sheet) {
            HWND page = sheet.Show(sheet.m_proxyPage);
            // This fills the edits, not the page's members; the texts reach the members only when
            // the page is being left.
            SetDlgItemTextA(page, 1000, row.host);
            SetDlgItemTextA(page, 1001, row.port);
            // SetActivePage returns FALSE when the current page refuses to be left, which is how a
            // refusal shows here.
            const bool left = sheet.SetActivePage(&sheet.m_aboutPage) != FALSE;
            EXPECT_EQ(left, row.box == nullptr);
            if (row.box != nullptr) {
                EXPECT_EQ(sheet.GetActivePage(), &sheet.m_proxyPage);
                EXPECT_EQ(GetFocus(), GetDlgItem(page, row.focus));
                EXPECT_NE(UiLog().find(row.box), std::string::npos) << UiLog();
            } else {
                EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
                EXPECT_STREQ(sheet.m_proxyPage.m_strProxyHostName, CString(row.host).Trim());
            }
            sheet.Cancel();
        });
    }
}

// First the page in a live sheet, from registry to controls and back, then a page object without a
// window for the refused write.
TEST_F(MailPageTest, LoadShowAndSaveTheMailServers) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetString(u"MailPop3Server", u"pop.example.net");
    SetString(u"MailSmtpServer", u"smtp.example.net");
    SetDword(u"DisableMailOnLAN", 1);
    SetDword(u"EMailOptimizationEnabled", 1);
    Start();
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_mailPage);
        const std::pair<int, const char*> texts[] = {
            {1310, "[4672]"},          {1311, "[4673]"}, {1312, "[4674]"},
            {1194, "[4675]"},          {1313, "[4676]"}, {1008, "pop.example.net"},
            {1027, "smtp.example.net"}};
        for (const auto& [id, text] : texts) EXPECT_EQ(Text(page, id), text) << id;
        EXPECT_EQ(sheet.Tabs()[sheet.GetPageIndex(&sheet.m_mailPage)], "[4671]");
        EXPECT_EQ(SendDlgItemMessageA(page, 1008, EM_GETLIMITTEXT, 0, 0), 256);
        EXPECT_EQ(SendDlgItemMessageA(page, 1027, EM_GETLIMITTEXT, 0, 0), 256);
        // The tick follows the value directly: DisableMailOnLAN is 1, so the box is ticked, and
        // the click below brings it to 0.
        EXPECT_EQ(IsDlgButtonChecked(page, 1194), static_cast<UINT>(BST_CHECKED));
        Click(page, 1194);
        SetDlgItemTextA(page, 1027, "mail.example.net");
        // Leaving the page carries the new SMTP text from the edit to its member; Save below reads
        // the members.
        EXPECT_TRUE(sheet.SetActivePage(&sheet.m_aboutPage));
        EXPECT_EQ(sheet.m_mailPage.m_nDisableMailOnLAN, 0);
        // Saved directly, since the sheet is then cancelled; the values checked after Run come
        // from this call.
        EXPECT_TRUE(sheet.m_mailPage.Save());
        sheet.Cancel();
    });
    EXPECT_EQ(Client("DisableMailOnLAN").bytes, Dw(0));
    EXPECT_EQ(Client("MailSmtpServer").bytes, Sz("mail.example.net"));
    EXPECT_EQ(Client("MailPop3Server").bytes, Sz("pop.example.net"));

    CMailPage page;
    page.Load();
    // One changed text gives the save something to write, as an unchanged page would have no write
    // to be refused.
    page.m_strMailPop3Server = "pop2.example.net";
    SetProfile("Device", "HklmReadOnly", "1");
    EXPECT_FALSE(page.Save());
}

}  // namespace
