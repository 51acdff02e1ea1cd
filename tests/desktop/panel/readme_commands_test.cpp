// The commands of the README's section on the control panel, run as they stand there, with the
// build's programs on the path as the README says: a desktop device, the panel installed, the
// applet listed and opened through the Control Panel, and the sheet's tabs read by hostctl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;

// The README's section `title`, up to the next heading of its level.
std::string Section(const std::string& title) {
    std::ifstream in(std::string(HOST_TEST_SOURCE_DIR) + "/../README.md");
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const size_t start = text.find("\n## " + title + "\n");
    if (start == std::string::npos) return "";
    const size_t end = text.find("\n## ", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The section's first block of commands: its lines indented by four blanks.
std::vector<std::string> CommandBlock(const std::string& section) {
    std::vector<std::string> lines;
    std::istringstream in(section);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("    ", 0) == 0) {
            lines.push_back(line.substr(4));
        } else if (!lines.empty()) {
            break;
        }
    }
    return lines;
}

class ReadmePanelCommandsTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        DeviceTest::SetUp();
        unsetenv("HOST_MODULE_PATH");
        path_ = BinDir().string() + ":" + std::getenv("PATH");
    }
    testing_support::ProcessResult Sh(const std::string& command) const {
        return RunProcess({"env", "PATH=" + path_, "sh", "-ec", command});
    }
    std::string path_;
};

TEST_F(ReadmePanelCommandsTest, TheSectionsCommandsRunAsWritten) {
    const std::string section = Section("The control panel");
    const std::vector<std::string> block = CommandBlock(section);
    ASSERT_EQ(block.size(), 3u) << section;
    for (size_t i = 0; i + 1 < block.size(); ++i) {
        auto run = Sh(block[i]);
        EXPECT_EQ(run.exitCode, 0) << block[i] << "\n" << run.err;
    }

    // The listing named in the text.
    const std::string list = "control --list HVPANEL.cpl";
    ASSERT_NE(section.find("`" + list + "`"), std::string::npos);
    auto listed = Sh(list);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("0\tHalvoran Client\t", 0), 0u) << listed.out;

    // The applet opened; while its sheet is up, its tabs read as the text says.
    ChildProcess panel({"env", "PATH=" + path_, "sh", "-ec", block.back()});
    HWND sheet = 0;
    ASSERT_TRUE(WaitFor([&] {
        return (sheet = FindWindowA(nullptr, "Halvoran Client Settings")) != 0 &&
               IsWindowVisible(sheet);
    }));
    const std::string tabs = "hostctl ctl \"Halvoran Client Settings\" 12320";
    EXPECT_NE(section.find("`" + tabs + "`"), std::string::npos);
    auto read = Sh(tabs);
    EXPECT_EQ(read.exitCode, 0) << read.err;
    for (const char* tab : {"Server", "About"})
        EXPECT_NE(read.out.find(tab), std::string::npos) << read.out;
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([&] { return panel.Ended(); }));
    EXPECT_EQ(panel.Wait(), 0);
}

}  // namespace
