// The settings sheet as its user meets it: the installed Control Panel (`control`) opens the
// installed applet on a desktop device, and the sheet is worked from the display (xdotool keys
// and clicks) while the stand-in desktop client runs or not. What is checked is what another
// program sees: the registry, run/ui.log, the debugger output and the texts of the sheet's
// windows.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sheet_display_fixture.h"

namespace {

using namespace panel_display;

// Open and Escape: the applet's calls, its caption, and nothing but the mail switch written.
TEST_F(SheetOnTheDisplayTest, OpenedAndLeftWithEscape) {
    const auto before = ClientValues();
    HWND sheet = Open();
    ASSERT_NE(sheet, 0u);
    // The first tab, the dial-up page, is up: without engineering options it shows no edit.
    EXPECT_EQ(Find(sheet, "Edit"), 0u);
    // The tabs as another program reads them (hostctl ctl): dial-up, server, About (its
    // template's caption), diagnostics first.
    const std::string tabs = Describe(sheet, IDC_PROPSHEET_TAB);
    std::string firstFour;
    for (size_t at = tabs.find("item "), n = 0; at != std::string::npos && n < 4;
         at = tabs.find("item ", at + 1), ++n)
        firstFour += tabs.substr(at, tabs.find('\n', at) + 1 - at);
    EXPECT_EQ(firstFour,
              "item 0: [4653] (selected)\nitem 1: [4682]\nitem 2: About\nitem 3: [4648]\n")
        << tabs;
    Keys(sheet, {"Escape"});
    EXPECT_EQ(Closed(), 0) << Errors();
    EXPECT_EQ(AppletCalls(), "1 -> 1\n2 -> 1\n8 -> 0\n5 -> 0\n6 -> 0\n7 -> 0\n");
    for (const char* line :
         {"CShareAPI::Init\n", "CCacheAPI::Init\n", "CSecurityPage::LoadFromRegistry\n"})
        EXPECT_NE(Errors().find(line), std::string::npos) << line;
    EXPECT_EQ(ClientValues(), before);
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

// With engineering options, two steps of the time-out's spin and OK close the sheet without a
// question and without writing: the time-out is no server value.
TEST_F(SheetOnTheDisplayTest, SteppingOnlyTheTimeoutWritesNothing) {
    reg::SetDword(kClientKeyW, u"EngineeringOptionsActive", 0x80, HKEY_LOCAL_MACHINE);
    const auto before = ClientValues();
    HWND sheet = Open();
    ASSERT_NE(sheet, 0u);
    HWND spin = Tab(sheet, 1, "msctls_updown32", nullptr, true);
    ASSERT_NE(spin, 0u);
    ClickIn(spin, 2);
    ClickIn(spin, 2);
    Keys(sheet, {"Return"});  // the tab row keeps the focus: Enter is the sheet's OK
    EXPECT_EQ(Closed(), 0) << Errors();
    EXPECT_EQ(ClientValues(), before);
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

// The status page shows the identifier of machine 42 and the client's operating mode: without
// the client its mode reads 0; reopened while the client runs in mode 2, fully optimised.
TEST_F(SheetOnTheDisplayTest, StatusPageShowsTheIdentifierAndTheClientsMode) {
    reg::SetDword(kClientKeyW, u"EngineeringOptionsActive", 0x80, HKEY_LOCAL_MACHINE);
    for (int mode : {-1, 2}) {
        SCOPED_TRACE(mode);
        if (mode >= 0) StartClient({"share|" + Num(mode), "hold"}, "holding");
        HWND sheet = Open();
        ASSERT_NE(sheet, 0u);
        // Dial-up, server, About, diagnostics, status.
        EXPECT_NE(Tab(sheet, 4, "Static", "82S52E3M8AS5E"), 0u);
        EXPECT_NE(Find(sheet, "Static", mode == 2 ? "[4445]" : "[4443]"), 0u);
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(Closed(), 0) << Errors();
        EXPECT_NE(Errors().find(mode == 2 ? "GetOpModeStr = EOM_FULLY_OPTIMIZED\n"
                                          : "GetOpModeStr = EOM_BYPASS_DISCONNECT\n"),
                  std::string::npos)
            << Errors();
    }
}

// A new server name typed into 1179 (clicked through the group box that frames it), then Enter
// (the sheet's OK) and the question answered: YES writes the name, empties the old server's
// addresses and tells the running client by 5042; NO writes nothing.
class SheetOnTheDisplayNewServerNameTest : public SheetOnTheDisplayTest {
protected:
    void TypedThenAnswered(const std::string& answer);
};

void SheetOnTheDisplayNewServerNameTest::TypedThenAnswered(const std::string& answer) {
    reg::SetDword(kClientKeyW, u"EngineeringOptionsActive", 0x80, HKEY_LOCAL_MACHINE);
    SetAnswers(answer + "\n");
    StartClient({"share|0", "mainwindow"}, "mainwindow");
    const auto before = ClientValues();
    HWND sheet = Open();
    ASSERT_NE(sheet, 0u);
    HWND page = ServerPage(sheet);
    ASSERT_NE(page, 0u);
    ClickControl(page, 1179);
    EXPECT_TRUE(WaitFor([&] {
        return Shown(page, 1179, "state").find("focused") != std::string::npos;
    })) << Describe(page, 1179);
    RunProcess({"xdotool", "type", "--window", Num(sheet), "opt.example.net"});
    EXPECT_TRUE(WaitFor([&] { return Shown(page, 1179, "text") == "opt.example.net"; }))
        << Describe(page, 1179);
    Keys(sheet, {"Return"});
    EXPECT_EQ(Closed(), 0) << Errors();
    EXPECT_NE(UiLog().find("text=\"[4614]\""), std::string::npos) << UiLog();
    auto after = ClientValues();
    const std::string heard = ClientHeard();
    if (answer == "YES") {
        const std::string name = "opt.example.net";
        EXPECT_EQ(after["ServerDNSName"],
                  std::vector<BYTE>(name.c_str(), name.c_str() + name.size() + 1));
        for (const char* cleared : {"ServerLastIP", "ServerAltIP", "LoginServerLast"})
            EXPECT_EQ(after[cleared], std::vector<BYTE>{0}) << cleared;
        EXPECT_EQ(heard, "message 5042 0 0\n");
    } else {
        EXPECT_EQ(after, before);
        EXPECT_EQ(heard, "");
    }
}

TEST_F(SheetOnTheDisplayNewServerNameTest, Confirmed) {
    TypedThenAnswered("YES");
}

TEST_F(SheetOnTheDisplayNewServerNameTest, NotConfirmed) {
    TypedThenAnswered("NO");
}

// The purge button (clicked through its group box): with the client running the panel asks it
// (5039) and leaves the cache alone; without it HVCache empties the machine's cache folder but
// for the index and says so (2113); without HVCache the panel says it could not (2012).
class SheetOnTheDisplayPurgeTest : public SheetOnTheDisplayTest {
protected:
    static constexpr const char* kCache = "C/Program Files/Halvoran/Data/000042/MCCACHE";
    static constexpr const char* kPages[] = {"00000001.pag", "00000002.pag"};

    // With pages of an earlier run in the cache folder, the sheet up and the purge clicked.
    HWND OpenAndPurge() {
        reg::SetDword(kClientKeyW, u"EngineeringOptionsActive", 0x80, HKEY_LOCAL_MACHINE);
        fs::create_directories(Fs(kCache));
        for (const char* name : kPages) std::ofstream(Fs(std::string(kCache) + "/" + name)) << name;
        HWND sheet = Open();
        HWND page = sheet != 0 ? ServerPage(sheet) : 0;
        EXPECT_NE(page, 0u);
        if (page != 0) ClickControl(page, 1092);
        return sheet;
    }
    // Waits for a message box with this text, then leaves the sheet: `control`'s exit code.
    int BoxThenLeave(HWND sheet, const std::string& text) {
        EXPECT_TRUE(WaitFor([&] {
            return UiLog().find("text=\"" + text + "\"") != std::string::npos;
        })) << UiLog();
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        return Closed();
    }
    std::vector<std::string> CacheFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(Fs(kCache)))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(SheetOnTheDisplayPurgeTest, ThroughTheRunningClient) {
    StartClient({"share|0", "mainwindow"}, "mainwindow");
    HWND sheet = OpenAndPurge();
    ASSERT_NE(sheet, 0u);
    std::string line;
    EXPECT_TRUE(client_->ReadLine(line));
    EXPECT_EQ(line, "message 5039 0 0");
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(Closed(), 0) << Errors();
    EXPECT_EQ(ClientHeard(), "");  // nothing else
    EXPECT_EQ(CacheFiles(), std::vector<std::string>(std::begin(kPages), std::end(kPages)));
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

TEST_F(SheetOnTheDisplayPurgeTest, ThroughTheCacheWhenTheClientIsNotRunning) {
    HWND sheet = OpenAndPurge();
    ASSERT_NE(sheet, 0u);
    EXPECT_EQ(BoxThenLeave(sheet, "[2113]"), 0) << Errors();
    // The index is written when `control` unloads the cache.
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{"index.che"});
    std::ifstream in(Fs(std::string(kCache) + "/index.che"), std::ios::binary);
    const std::string index((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(index, "Halvoran-Cache-File-Index-Version-1.0\r\n");
}

// The purge's box, shown until it is answered from the display, keeps the sheet from the mouse
// while it is up: a click on the first tab, on the purge button again and on Cancel are none
// of them taken. Answered, the sheet is as it was, on the server page, and Escape leaves it.
TEST_F(SheetOnTheDisplayPurgeTest, ItsBoxKeepsTheSheetFromTheMouse) {
    SetAnswers("AFTER 600000 OK\n");
    HWND sheet = OpenAndPurge();
    ASSERT_NE(sheet, 0u);
    HWND box = 0;
    ASSERT_TRUE(WaitFor([&] {
        return (box = FindWindowA("HostMessageBox", nullptr)) != 0 && IsWindowVisible(box);
    })) << UiLog();
    const std::string serverTab = "item 1: [4682] (selected)\n";
    ASSERT_NE(Describe(sheet, IDC_PROPSHEET_TAB).find(serverTab), std::string::npos)
        << Describe(sheet, IDC_PROPSHEET_TAB);
    // The first tab lies at the tab row's left end.
    RECT tabs{};
    ASSERT_EQ(std::sscanf(Shown(sheet, IDC_PROPSHEET_TAB, "rect").c_str(), "%d %d %d %d",
                          &tabs.left, &tabs.top, &tabs.right, &tabs.bottom),
              4);
    POINT first{tabs.left + 12, tabs.top + 8};
    ASSERT_TRUE(ClientToScreen(sheet, &first));
    auto click = RunProcess({"xdotool", "mousemove", Num(first.x), Num(first.y), "click", "1"});
    ASSERT_EQ(click.exitCode, 0) << click.err;
    const HWND spin = Find(sheet, "msctls_updown32");  // on the server page
    ASSERT_NE(spin, 0u);
    ASSERT_NO_FATAL_FAILURE(ClickControl(GetParent(spin), 1092));
    ASSERT_NO_FATAL_FAILURE(ClickControl(sheet, IDCANCEL));
    // The key comes after the presses: the box is answered once they were refused or taken.
    ASSERT_TRUE(WaitFor([&] { return testing_support::HasTheDisplaysKeys(box); }));
    RunProcess({"xdotool", "key", "Return"});
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); })) << UiLog();
    // The box's record is written as it ends, by the sheet's process: waited for, not assumed.
    EXPECT_TRUE(WaitFor([&] { return UiLog().find("text=\"[2113]\"") != std::string::npos; }))
        << UiLog();
    const std::string log = UiLog();
    EXPECT_EQ(log.find("MessageBox"), log.rfind("MessageBox")) << "a second box\n" << log;
    EXPECT_FALSE(control_->Ended());
    EXPECT_NE(Describe(sheet, IDC_PROPSHEET_TAB).find(serverTab), std::string::npos)
        << Describe(sheet, IDC_PROPSHEET_TAB);
    RunProcess({"xdotool", "key", "Escape"});
    EXPECT_EQ(Closed(), 0) << Errors();
}

TEST_F(SheetOnTheDisplayPurgeTest, WithoutTheCacheLibrary) {
    ASSERT_TRUE(fs::remove(Fs("C/Program Files/Halvoran/Client/HVCache.dll")));
    HWND sheet = OpenAndPurge();
    ASSERT_NE(sheet, 0u);
    EXPECT_EQ(BoxThenLeave(sheet, "[2012] 1"), 0) << Errors();
    EXPECT_EQ(CacheFiles(), std::vector<std::string>(std::begin(kPages), std::end(kPages)));
}

}  // namespace
