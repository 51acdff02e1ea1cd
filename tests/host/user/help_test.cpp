// Help requests: no viewer runs, each is a line of run/ui.log.
#include <string>

#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

using HelpTest = testing_support::DeviceTest;

TEST_F(HelpTest, WinHelpAndHtmlHelpAreRecorded) {
    // The owner is a made-up handle, logged as eight hex digits; HELP_CONTEXT is command 1.
    EXPECT_TRUE(WinHelpA(0x00400020, "Helpfile.hlp", HELP_CONTEXT, 82));
    // The quotes inside this name must come out escaped with backslashes, so that the logged field
    // keeps its bounds.
    EXPECT_TRUE(WinHelpW(0, u"Help \"file\".hlp", HELP_QUIT, 0));
    EXPECT_EQ(HtmlHelpA(0, "Dialer.chm", HH_HELP_CONTEXT, 174), 0u);
    std::string log = UiLog();
    EXPECT_NE(log.find(" owner=0x00400020 file=\"Helpfile.hlp\" command=1 data=82\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" owner=0x00000000 file=\"Help \\\"file\\\".hlp\" command=2 data=0\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" file=\"Dialer.chm\" command=15 data=174\n"), std::string::npos) << log;
    // Position 0 means that nothing was logged before the first call.
    EXPECT_EQ(log.find("WinHelp pid="), 0u);
    EXPECT_NE(log.find("\nHtmlHelp pid="), std::string::npos);
}

}  // namespace
