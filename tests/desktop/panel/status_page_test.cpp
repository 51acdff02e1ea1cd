// The status page: the identifier, the client's operating mode as HVShare tells it, the address
// and the facts it cannot know, with the debugger lines it writes on the way.
#include <gtest/gtest.h>

#include <string>

#include "StatusPage.h"
#include "sheet_fixture.h"
#include "support/process.h"

namespace {

using namespace panel_testing;

using StatusPageTest = PanelTest;

// What the page shows, and the debugger lines of its opening.
struct Shown {
    // Keyed by control id; key 0, which is no control here, holds the tab's caption.
    std::map<int, std::string> texts;
    std::string lines;
};

// Opens the sheet through `run`, reads the status page's controls and cancels. Standard error is
// captured around the whole run, so `lines` also holds what the sheet writes while opening and
// closing.
Shown OpenStatus(PanelTest* test, std::function<INT_PTR(std::function<void(CDrivenSheet&)>)> run) {
    (void)test;
    Shown shown;
    testing::internal::CaptureStderr();
    run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_statusPage);
        for (int id = 1193; id <= 1203; ++id) shown.texts[id] = Text(page, id);
        shown.texts[1246] = Text(page, 1246);
        shown.texts[1327] = Text(page, 1327);
        for (int id = 1332; id <= 1343; ++id) shown.texts[id] = Text(page, id);
        // The tab is looked up by the page's own index, because its position depends on which
        // other pages the registry switches on.
        shown.texts[0] = sheet.Tabs()[sheet.GetPageIndex(&sheet.m_statusPage)];
        sheet.Cancel();
    });
    shown.lines = testing::internal::GetCapturedStderr();
    return shown;
}

TEST_F(StatusPageTest, ShowsTheIdentifierTheModeAndTheAddress) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    // This address is what control 1195 has to show.
    SetProfile("Network", "Address", "192.0.2.7");
    SetDword(u"EngineeringOptionsActive", 0x80);
    Start();
    auto run = [this](std::function<void(CDrivenSheet&)> script) { return Run(script); };
    Shown shown = OpenStatus(this, run);
    const std::map<int, std::string> expected = {
        {0, "[4706]"},       {1327, "[4707]"}, {1193, "82S52E3M8AS5E"}, {1194, "[4443]"},
        {1195, "192.0.2.7"}, {1196, "[4449]"}, {1197, "[4449]"},        {1198, "[4449]"},
        {1199, ""},          {1200, "[4449]"}, {1201, "[4456]"},        {1202, "[4456]"},
        {1203, "[4449]"},    {1246, "[4448]"}, {1332, "[4708]"},        {1333, "[4709]"},
        {1334, "[4710]"},    {1335, "[4711]"}, {1336, "[4712]"},        {1337, "[4713]"},
        {1338, "[4714]"},    {1339, "[4715]"}, {1340, "[4716]"},        {1341, "[4717]"},
        {1342, "[4718]"},    {1343, "[4719]"}};
    // Both maps have 26 entries, so a control that was not read, or one too many, fails as well as
    // a wrong text.
    EXPECT_EQ(shown.texts, expected);
    const std::string order[] = {"after CPropertyPage::OnInitDialog\r\n", "before GetOpModeStr\r\n",
                                 "CShareAPI::GetOperatingMode\n",
                                 "GetOpModeStr = EOM_BYPASS_DISCONNECT\n"};
    // Each search starts behind the previous match, so the lines must come in this order, though
    // others may stand between them. A line that is not found leaves the position alone, and the
    // remaining ones are still checked.
    size_t at = 0;
    for (const std::string& line : order) {
        size_t found = shown.lines.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in\n" << shown.lines;
        at = found == std::string::npos ? at : found + line.size();
    }
}

// The mode the client sets; any other number, or no HVShare, is unknown.
TEST_F(StatusPageTest, OperatingModeTextsFollowTheClient) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    struct Row {
        int mode;  // the stand-in's, -1 for none; 99: no HVShare
        const char* text;
        const char* line;
    };
    // With no client running the page shows the same mode as a disconnected bypass, not the
    // unknown one. The number 7 stands for a mode outside the known range and gives the same text
    // as a withdrawn HVShare.
    const Row rows[] = {{-1, "[4443]", "EOM_BYPASS_DISCONNECT"},
                        {1, "[4444]", "EOM_DATA_OPTIMIZED"},
                        {2, "[4445]", "EOM_FULLY_OPTIMIZED"},
                        {3, "[4446]", "EOM_BYPASS_CONNECTED"},
                        {4, "[4447]", "EOM_LAN_CONNECTED"},
                        {7, "[4448]", "unknown"},
                        {99, "[4448]", "unknown"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        // HVShare is withdrawn before Start, so the panel already comes up without it.
        if (row.mode == 99) Withdraw("HVShare");
        Start();
        std::unique_ptr<testing_support::ChildProcess> client;
        // Only the rows with a real mode number start a client; -1 and 99 leave the pointer null.
        if (row.mode >= 0 && row.mode != 99) {
            client = std::make_unique<testing_support::ChildProcess>(
                std::vector<std::string>{(testing_support::BinDir() / "hvclient").string(),
                                         "share|" + std::to_string(row.mode), "hold"});
            std::string line;
            // The client's "holding" line comes after its share command, so the mode is set before
            // the sheet opens. The loop also ends if the client's output does.
            while (client->ReadLine(line) && line != "holding") {
            }
        }
        auto run = [this](std::function<void(CDrivenSheet&)> script) { return Run(script); };
        Shown shown = OpenStatus(this, run);
        EXPECT_EQ(shown.texts[1194], row.text);
        // The closing newline is part of the search, so a longer mode name that merely begins the
        // same way does not match.
        EXPECT_NE(shown.lines.find(std::string("GetOpModeStr = ") + row.line + "\n"),
                  std::string::npos)
            << shown.lines;
        if (client) {
            // The holding client is killed and then waited for, so it is gone before the next row
            // sets up its own mode.
            client->Kill(SIGKILL);
            client->Wait();
        }
        Unload();
        // Undoes the withdrawal, once the panel has been unloaded.
        if (row.mode == 99) Provide("HVShare");
    }
}

}  // namespace
