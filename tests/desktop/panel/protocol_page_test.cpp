// The server page: what it loads and saves and in which order, its check boxes, the time-out's
// spin, the controls it hides without engineering options, leaving it, and the cache purge.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sheet_fixture.h"
#include "support/process.h"

namespace {

using namespace panel_testing;
using testing_support::ChildProcess;

using ProtocolPageTest = PanelTest;

std::vector<BYTE> Sz(const char* text) {
    return std::vector<BYTE>(text, text + std::strlen(text) + 1);
}
std::vector<BYTE> Dw(DWORD value) {
    return std::vector<BYTE>(reinterpret_cast<BYTE*>(&value), reinterpret_cast<BYTE*>(&value) + 4);
}

TEST_F(ProtocolPageTest, LoadTrimsTextsKeepsDefaultsAndTakesTheSnapshot) {
    SetString(u"ServerDNSName", u"  opt.example.net \t");
    SetString(u"LoginServer", u" login ");
    SetString(u"ServerWINSName", u"\tWINS");
    SetString(u"ServerLastIP", u"10.0.0.1 ");
    SetString(u"RequestTimeoutSeconds", u"120");  // not a number: the default stays
    SetDword(u"PromptProxySettings", 2);
    CProtocolPage page;
    EXPECT_TRUE(page.Load());
    EXPECT_STREQ(page.m_strServerDNSName, "opt.example.net");
    EXPECT_STREQ(page.m_strLoginServer, "login");
    EXPECT_STREQ(page.m_strServerWINSName, "WINS");
    EXPECT_STREQ(page.m_strServerLastIP, "10.0.0.1");
    EXPECT_EQ(page.m_nRequestTimeoutEnabled, 1);
    EXPECT_EQ(page.m_nRequestTimeoutSeconds, 90);
    EXPECT_EQ(page.m_nPromptProxySettings, 2);
    EXPECT_FALSE(page.IsServerChanged());
    // Nothing differs from what was loaded, so nothing is written.
    const auto before = Values("SOFTWARE\\Halvoran\\Client\\hvclient");
    EXPECT_TRUE(page.Save());
    EXPECT_EQ(Values("SOFTWARE\\Halvoran\\Client\\hvclient"), before);
}

// Which changes count as a server change: all but the time-out's.
TEST_F(ProtocolPageTest, OnlyTheServerValuesCountAsAChange) {
    struct Row {
        const char* what;
        void (*change)(CProtocolPage&);
        bool counts;
    };
    const Row rows[] = {
        {"DNS name", [](CProtocolPage& p) { p.m_strServerDNSName = "x"; }, true},
        {"WINS name", [](CProtocolPage& p) { p.m_strServerWINSName = "x"; }, true},
        {"last address", [](CProtocolPage& p) { p.m_strServerLastIP = "x"; }, true},
        {"login server", [](CProtocolPage& p) { p.m_strLoginServer = "x"; }, true},
        {"autodetect", [](CProtocolPage& p) { p.m_nEnableRasAutodetect = 1; }, true},
        {"proxy prompt", [](CProtocolPage& p) { p.m_nPromptProxySettings = 2; }, true},
        {"browser prompt", [](CProtocolPage& p) { p.m_nPromptNonSupportedBrowser = 1; }, true},
        {"time-out switch", [](CProtocolPage& p) { p.m_nRequestTimeoutEnabled = 0; }, false},
        {"time-out", [](CProtocolPage& p) { p.m_nRequestTimeoutSeconds = 16; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CProtocolPage page;
        page.Load();
        row.change(page);
        EXPECT_EQ(page.IsServerChanged(), row.counts);
    }
}

// A new DNS name empties the remembered addresses and tells the client once, also when the
// registry refuses every write; an address typed with it replaces the emptied one.
TEST_F(ProtocolPageTest, ANewServerNameClearsTheAddressesAndTellsTheClientWhateverCameBefore) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    struct Row {
        const char* what;
        const char* lastIp;  // typed with the name, or null
        bool readOnly;
    };
    const Row rows[] = {{"name only", nullptr, false},
                        {"name and address", "10.9.9.9", false},
                        {"read-only registry", nullptr, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reg::DeleteKey(kClientKey, HKEY_LOCAL_MACHINE);
        SetString(u"ServerDNSName", u"old.example.net");
        SetString(u"ServerLastIP", u"10.1.1.1");
        SetString(u"ServerAltIP", u"10.2.2.2");
        SetString(u"LoginServerLast", u"10.3.3.3");
        auto client = StartClient({"bare", "mainwindow"});
        CProtocolPage page;
        page.Load();
        page.m_strServerDNSName = "new.example.net";
        page.m_strLoginServer = "login.example.net";
        page.m_nPromptProxySettings = 2;
        if (row.lastIp) page.m_strServerLastIP = row.lastIp;
        SetProfile("Device", "HklmReadOnly", row.readOnly ? "1" : "0");
        EXPECT_EQ(page.Save(), row.readOnly ? FALSE : TRUE);
        SetProfile("Device", "HklmReadOnly", "0");
        EXPECT_EQ(CloseClient(*client),
                  (std::vector<std::string>{"message 5042 0 0", "message 16 0 0"}));
        if (row.readOnly) {
            EXPECT_EQ(Client("ServerDNSName").bytes, Sz("old.example.net"));
            EXPECT_EQ(Client("ServerAltIP").bytes, Sz("10.2.2.2"));
            continue;
        }
        EXPECT_EQ(Client("ServerDNSName").bytes, Sz("new.example.net"));
        EXPECT_EQ(Client("LoginServer").bytes, Sz("login.example.net"));
        EXPECT_EQ(Client("ServerLastIP").bytes, Sz(row.lastIp ? row.lastIp : ""));
        EXPECT_EQ(Client("ServerAltIP").bytes, Sz(""));
        EXPECT_EQ(Client("LoginServerLast").bytes, Sz(""));
        EXPECT_EQ(Client("PromptProxySettings").bytes, Dw(2));
    }
}

// The proxy prompt's box stands ticked for 0 and 1 and cleared for 2; the browser prompt's
// stands inverted. Clicks move the members as the box says.
TEST_F(ProtocolPageTest, PromptBoxesShowAndSetTheirValues) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    struct Row {
        DWORD stored;
        bool ticked;
        std::vector<int> afterClicks;  // the member after each click
    };
    const Row proxyRows[] = {{0, true, {2, 0, 2}}, {1, true, {2, 0}}, {2, false, {0, 2}}};
    Start();
    for (const Row& row : proxyRows) {
        SCOPED_TRACE("1380 stored " + std::to_string(row.stored));
        SetDword(u"PromptProxySettings", row.stored);
        Run([&](CDrivenSheet& sheet) {
            HWND page = sheet.Show(sheet.m_protocolPage);
            EXPECT_EQ(IsDlgButtonChecked(page, 1380) == BST_CHECKED, row.ticked);
            for (int expected : row.afterClicks) {
                Click(page, 1380);
                EXPECT_EQ(sheet.m_protocolPage.m_nPromptProxySettings, expected);
            }
            sheet.Cancel();
        });
    }
    const Row browserRows[] = {{0, true, {1, 0}}, {1, false, {0, 1}}, {5, false, {0}}};
    for (const Row& row : browserRows) {
        SCOPED_TRACE("399 stored " + std::to_string(row.stored));
        SetDword(u"PromptNonSupportedBrowser", row.stored);
        Run([&](CDrivenSheet& sheet) {
            HWND page = sheet.Show(sheet.m_protocolPage);
            EXPECT_EQ(IsDlgButtonChecked(page, 399) == BST_CHECKED, row.ticked);
            for (int expected : row.afterClicks) {
                Click(page, 399);
                EXPECT_EQ(sheet.m_protocolPage.m_nPromptNonSupportedBrowser, expected);
            }
            sheet.Cancel();
        });
    }
}

// Each step of the spin goes from the member and wraps at 15 and 999; the edit shows "%3d".
TEST_F(ProtocolPageTest, TheTimeoutSpinStepsFromTheMemberAndWraps) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    struct Row {
        DWORD stored;
        WPARAM key;
        int value;
        const char* shown;
    };
    const Row rows[] = {{15, VK_DOWN, 999, "999"},
                        {999, VK_UP, 15, " 15"},
                        {90, VK_UP, 91, " 91"},
                        {16, VK_DOWN, 15, " 15"},
                        {5, VK_UP, 999, "999"}};  // 6 is still below the range
    SetDword(u"EngineeringOptionsActive", 0x80);
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.stored));
        SetDword(u"RequestTimeoutSeconds", row.stored);
        Run([&](CDrivenSheet& sheet) {
            HWND page = sheet.Show(sheet.m_protocolPage);
            SendMessageA(GetDlgItem(page, 1183), WM_KEYDOWN, row.key, 0);
            EXPECT_EQ(sheet.m_protocolPage.m_nRequestTimeoutSeconds, row.value);
            EXPECT_EQ(Text(page, 1182), row.shown);
            sheet.Cancel();
        });
    }
    // Typed text is not where a step starts: the member is.
    SetDword(u"RequestTimeoutSeconds", 90);
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_protocolPage);
        SetDlgItemTextA(page, 1182, "500");
        SendMessageA(GetDlgItem(page, 1183), WM_KEYDOWN, VK_UP, 0);
        EXPECT_EQ(Text(page, 1182), " 91");
        sheet.Cancel();
    });
}

// Without engineering options the time-out, WINS and purge controls are hidden; with them the
// time-out's controls follow its switch, at the start and on each click.
TEST_F(ProtocolPageTest, EngineeringRuleHidesOrEnablesTheTimeoutControls) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    const std::vector<int> hidden = {1182, 1183, 1227, 1181, 1318, 1088, 1322, 1092, 1321};
    const std::vector<int> kept = {1179, 1180, 1316, 1317, 1319, 1384, 1380, 399};
    Start();
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_protocolPage);
        for (int id : hidden) EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, id))) << id;
        for (int id : kept) EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, id))) << id;
        sheet.Cancel();
    });
    SetDword(u"EngineeringOptionsActive", 0x80);
    SetDword(u"RequestTimeoutEnabled", 0);
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_protocolPage);
        for (int id : hidden) EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, id))) << id;
        for (int id : {1182, 1183, 1227}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id)));
        Click(page, 1181);
        EXPECT_EQ(sheet.m_protocolPage.m_nRequestTimeoutEnabled, 1);
        for (int id : {1182, 1183, 1227}) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, id)));
        // The switch loses the focus to no disabled control: clearing it again moves a focus
        // that was in the time-out on.
        SetFocus(GetDlgItem(page, 1182));
        Click(page, 1181);
        for (int id : {1182, 1183, 1227}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id)));
        EXPECT_NE(GetFocus(), GetDlgItem(page, 1182));
        sheet.Cancel();
    });
}

// The page's texts, limits and leaving: a non-number in the time-out keeps the user on the
// page with the integer prompt; leaving trims the login server and the DNS name.
TEST_F(ProtocolPageTest, TextsLimitsAndLeavingThePage) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    SetAnswers("OK\n");
    Start();
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_protocolPage);
        const std::pair<int, const char*> texts[] = {
            {1316, "[4683]"}, {1317, "[4684]"}, {1318, "[4685]"}, {1319, "[4686]"},
            {1181, "[4687]"}, {1227, "[4688]"}, {1384, "[8019]"}};
        for (const auto& [id, text] : texts) EXPECT_EQ(Text(page, id), text) << id;
        EXPECT_EQ(sheet.Tabs()[sheet.GetPageIndex(&sheet.m_protocolPage)], "[4682]");
        EXPECT_EQ(SendDlgItemMessageA(page, 1179, EM_GETLIMITTEXT, 0, 0), 256);
        EXPECT_EQ(SendDlgItemMessageA(page, 1088, EM_GETLIMITTEXT, 0, 0), 256);
        EXPECT_EQ(SendDlgItemMessageA(page, 1180, EM_GETLIMITTEXT, 0, 0), 20);

        SetDlgItemTextA(page, 1179, "  spaced.example.net  ");
        SetDlgItemTextA(page, 1182, "ninety");
        EXPECT_FALSE(sheet.SetActivePage(&sheet.m_aboutPage));
        EXPECT_EQ(sheet.GetActivePage(), &sheet.m_protocolPage);
        SetDlgItemTextA(page, 1182, "120");
        EXPECT_TRUE(sheet.SetActivePage(&sheet.m_aboutPage));
        EXPECT_STREQ(sheet.m_protocolPage.m_strServerDNSName, "spaced.example.net");
        EXPECT_EQ(sheet.m_protocolPage.m_nRequestTimeoutSeconds, 120);
        sheet.Cancel();
    });
    // Captioned with the product's name, as every other box of the panel.
    EXPECT_NE(UiLog().find("caption=\"Halvoran\" text=\"Please enter an integer.\""),
              std::string::npos)
        << UiLog();
}

// A time-out typed outside 15..999 is reset to 90 on leaving the page, with a box saying so,
// and the page shows it; one in range, or one the user left as it was stored, stays.
TEST_F(ProtocolPageTest, ATypedTimeoutOutsideItsRangeIsResetOnLeaving) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    struct Row {
        const char* typed;
        int member;
        bool boxed;
    };
    const Row rows[] = {{"-5", 90, true},    {"0", 90, true},         {"14", 90, true},
                        {"1000", 90, true},  {"15", 15, false},       {"999", 999, false},
                        {"120", 120, false}, {"4294967291", 0, false}};
    SetDword(u"EngineeringOptionsActive", 0x80);
    SetAnswers("OK\nOK\nOK\nOK\nOK\nOK\nOK\nOK\n");
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        fs::remove(Device() / "run" / "ui.log");
        SetDword(u"RequestTimeoutSeconds", 60);
        Run([&](CDrivenSheet& sheet) {
            HWND page = sheet.Show(sheet.m_protocolPage);
            SetDlgItemTextA(page, 1182, row.typed);
            const bool left = sheet.SetActivePage(&sheet.m_aboutPage);
            if (row.member == 0) {
                // Not a number the page takes: the integer prompt, and the user stays.
                EXPECT_FALSE(left);
            } else {
                EXPECT_TRUE(left);
                EXPECT_EQ(sheet.m_protocolPage.m_nRequestTimeoutSeconds, row.member);
                EXPECT_EQ(Text(page, 1182), std::to_string(row.member));
            }
            sheet.Cancel();
        });
        const bool boxed = UiLog().find(
                               "The request time-out must be between 15 and 999 "
                               "seconds.  It has been reset to 90.") != std::string::npos;
        EXPECT_EQ(boxed, row.boxed) << UiLog();
    }
    // A stored value out of range that the user did not touch is no typing of theirs.
    fs::remove(Device() / "run" / "ui.log");
    SetDword(u"RequestTimeoutSeconds", 5);
    Run([&](CDrivenSheet& sheet) {
        sheet.Show(sheet.m_protocolPage);
        EXPECT_TRUE(sheet.SetActivePage(&sheet.m_aboutPage));
        EXPECT_EQ(sheet.m_protocolPage.m_nRequestTimeoutSeconds, 5);
        sheet.Cancel();
    });
    EXPECT_EQ(UiLog().find("request time-out"), std::string::npos) << UiLog();
}

// The purge: through the running client when HVShare says it runs; else through HVCache into
// DataDirectory's folder for this machine, with 2113 when done; without HVCache, 2012 with 1.
TEST_F(ProtocolPageTest, PurgeGoesThroughTheClientOrTheCache) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    struct Row {
        const char* what;
        bool clientRuns, cacheThere;
        const char16_t* dataDirectory;
        const char* cacheFolder;  // below fs/, where the index is made; or null
        const char* box;
    };
    const Row rows[] = {
        {"client runs", true, true, u"C:\\Program Files\\Halvoran\\Data", nullptr, nullptr},
        {"cache", false, true, u"C:\\Program Files\\Halvoran\\Data",
         "C/Program Files/Halvoran/Data/000042/MCCACHE", "[2113]"},
        {"no DataDirectory", false, true, nullptr, "C/000042/MCCACHE", "[2113]"},
        {"no HVCache", false, false, u"C:\\Program Files\\Halvoran\\Data", nullptr, "[2012] 1"},
    };
    SetDword(u"EngineeringOptionsActive", 0x80);
    SetAnswers("");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reg::DeleteValue(kClientKey, u"DataDirectory", HKEY_LOCAL_MACHINE);
        if (row.dataDirectory) SetString(u"DataDirectory", row.dataDirectory);
        Withdraw("HVCache");
        if (row.cacheThere) Provide("HVCache");
        fs::remove(Device() / "run" / "ui.log");
        ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
        Start();
        std::unique_ptr<ChildProcess> client;
        if (row.clientRuns) client = StartClient({"share|0", "mainwindow"});
        Run([&](CDrivenSheet& sheet) {
            Click(sheet.Show(sheet.m_protocolPage), 1092);
            sheet.Cancel();
        });
        Unload();  // the cache stays open until the library unloads
        if (client) {
            EXPECT_EQ(CloseClient(*client),
                      (std::vector<std::string>{"message 5039 0 0", "message 16 0 0"}));
        }
        const std::string log = UiLog();
        if (row.box) {
            EXPECT_NE(log.find(std::string("text=\"") + row.box + "\" style=0x00002030"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(log.find("MessageBox"), std::string::npos) << log;
        }
        if (row.cacheFolder) {
            std::vector<std::string> files;
            for (const auto& entry : fs::directory_iterator(Fs(row.cacheFolder)))
                files.push_back(entry.path().filename().string());
            EXPECT_EQ(files, std::vector<std::string>{"index.che"});
            std::ifstream in(Fs(std::string(row.cacheFolder) + "/index.che"), std::ios::binary);
            std::string index((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            EXPECT_EQ(index, "Halvoran-Cache-File-Index-Version-1.0\r\n");
        }
        EXPECT_FALSE(fs::exists(Fs("C/Program Files/Halvoran/Data/000042")) && !row.cacheFolder);
        fs::remove_all(Fs("C/Program Files"));
        fs::remove_all(Fs("C/000042"));
    }
}

}  // namespace
