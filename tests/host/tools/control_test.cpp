// The Control Panel (`control`) driving an applet library the way the system's panel does:
// the order of its calls, the applet chosen, its parameters, a refusal at CPL_INIT, the record
// of each call in run/ui.log, the list of applets, and its place on a desktop device.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using Lines = std::vector<std::string>;

class ControlPanelTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        ModulePathTest::SetUp();
        record_ = Device() / "cpltest.txt";
        setenv("CPLTEST_RECORD", record_.c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"CPLTEST_RECORD", "CPLTEST_REFUSE", "CPLTEST_STARTW"})
            unsetenv(name);
        ModulePathTest::TearDown();
    }
    testing_support::ProcessResult Control(const std::vector<std::string>& args) {
        std::vector<std::string> argv{(testing_support::BinDir() / "control").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunProcess(argv);
    }
    // What the applet heard, and forgets it.
    Lines Heard() {
        Lines lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::filesystem::remove(record_);
        return lines;
    }

    std::filesystem::path record_;
};

TEST_F(ControlPanelTest, OpensTheAppletAsThePanelDoes) {
    const Lines opening{"INIT window=1 visible=0", "NEWINQUIRE 0 zeroed=1", "NEWINQUIRE 1 zeroed=1",
                        "INQUIRE 1"};
    const Lines closing{"STOP 0 4660", "STOP 1 77", "EXIT", "DETACH"};
    struct Case {
        std::vector<std::string> args;
        const char* startAnswer;  // CPL_STARTWPARMS's answer, or null for the applet's own
        Lines opened;             // between the inquiries and CPL_STOP
        int exitCode;
    } cases[] = {
        {{"CplTest.cpl"}, nullptr, {"DBLCLK 0 4660"}, 0},
        {{"CplTest.cpl,@1"}, nullptr, {"DBLCLK 1 77"}, 0},
        {{"CplTest.cpl,,"}, nullptr, {"DBLCLK 0 4660"}, 0},
        // The parameters are the rest of the line, however the words were split.
        {{"CplTest.cpl,@1,page", "two,", "more"}, nullptr, {"STARTWPARMS 1 page two, more"}, 0},
        {{"CplTest.cpl,@0,x"}, "0", {"STARTWPARMS 0 x", "DBLCLK 0 4660"}, 0},
        {{"CplTest.cpl,@2"}, nullptr, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        if (c.startAnswer != nullptr) {
            setenv("CPLTEST_STARTW", c.startAnswer, 1);
        } else {
            unsetenv("CPLTEST_STARTW");
        }
        auto result = Control(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        Lines expected = opening;
        expected.insert(expected.end(), c.opened.begin(), c.opened.end());
        expected.insert(expected.end(), closing.begin(), closing.end());
        EXPECT_EQ(Heard(), expected);
    }
    // Each call is in the device's record: CPL_DBLCLK of applet 1 (the second case).
    const std::string log = UiLog();
    EXPECT_NE(log.find("CPlApplet msg=1 l1=0 result=1\nCPlApplet msg=2 l1=0 result=2\n"
                       "CPlApplet msg=8 l1=0 result=0\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("CPlApplet msg=5 l1=1 result=0\n"), std::string::npos);
    EXPECT_NE(log.find("CPlApplet msg=9 l1=1 result=1\n"), std::string::npos);
}

TEST_F(ControlPanelTest, ARefusalAtInitAndMissingLibrariesEndWithTwo) {
    setenv("CPLTEST_REFUSE", "1", 1);
    auto refused = Control({"CplTest.cpl"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(Heard(), (Lines{"INIT window=1 visible=0", "DETACH"}));
    EXPECT_NE(refused.err.find("refused"), std::string::npos);

    EXPECT_EQ(Control({"NoSuchApplet.cpl"}).exitCode, 2);
    EXPECT_EQ(Control({"ModTest.dll"}).exitCode, 2);  // no CPlApplet
    EXPECT_EQ(Control({}).exitCode, 2);
    EXPECT_EQ(Control({"CplTest.cpl,1"}).exitCode, 2);  // not @N
}

TEST_F(ControlPanelTest, ListsTheAppletsFromBothInquiries) {
    auto result = Control({"--list", "CplTest.cpl"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "0\tR\xc3\xa9glages\tEdits the settings\n1\tSecond\tThe second applet\n");
    EXPECT_EQ(Heard(),
              (Lines{"INIT window=1 visible=0", "NEWINQUIRE 0 zeroed=1", "NEWINQUIRE 1 zeroed=1",
                     "INQUIRE 1", "STOP 0 4660", "STOP 1 77", "EXIT", "DETACH"}));
}

TEST_F(ControlPanelTest, ADesktopDeviceGetsThePanel) {
    const auto device = Device() / "desktop";
    auto result = testing_support::RunProcess({(testing_support::BinDir() / "hostctl").string(),
                                               "init", "--profile", "desktop", device.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(device / "fs" / "C" / "Windows" / "control.exe"));
    // A handheld device does not.
    const auto handheld = Device() / "handheld";
    result = testing_support::RunProcess({(testing_support::BinDir() / "hostctl").string(), "init",
                                          "--profile", "pocketpc", handheld.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(std::filesystem::exists(handheld / "fs" / "C" / "Windows" / "control.exe"));
}

}  // namespace
