// hostctl and the device it is pointed at: every command but init (and the making of a cabinet)
// refuses a device folder that is not there, saying how to make it, and leaves nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::BinDir;
using testing_support::RunProcess;

TEST(HostctlDeviceTest, CommandsOtherThanInitRefuseAMissingDevice) {
    std::string pattern = (std::filesystem::temp_directory_path() / "hvnodev-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path parent = pattern;
    const std::string device = (parent / "missing").string();
    const std::string hostctl = (BinDir() / "hostctl").string();
    const std::vector<std::vector<std::string>> commands = {
        {"reg", "get", "HKCU", "Software"},
        {"reg", "set", "HKCU", "Software\\Halvoran", "Trace", "dword", "18"},
        {"path", "\\My Documents\\HVLog.txt"},
        {"install", "handheld"},
        {"run", "\\Windows\\iexplore.exe"},
        {"ras", "list"},
        {"notify", "list"},
        {"cab", "uninstall", "Halvoran for Pocket PC"},
    };
    for (const auto& words : commands) {
        SCOPED_TRACE(words[0] + " " + words[1]);
        std::vector<std::string> argv{"env", "HOST_DEVICE=" + device, hostctl};
        argv.insert(argv.end(), words.begin(), words.end());
        auto run = RunProcess(argv);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "hostctl: no device at " + device + " (hostctl init " + device + ")\n");
        EXPECT_FALSE(std::filesystem::exists(device));
    }
    // Making a cabinet needs no device (the build makes one where none exists) and makes none.
    std::ofstream(parent / "a.txt") << "a";
    std::ofstream(parent / "one.cabdesc")
        << "[Package]\nName=One\nDAT=One.DAT\nFolder=\\Program Files\\One\n"
        << "[Files]\na.txt=%InstallDir%\n[Sources]\na.txt=" << (parent / "a.txt").string() << "\n";
    auto made = RunProcess({"env", "HOST_DEVICE=" + device, hostctl, "cab", "make",
                            (parent / "one.cab").string(), (parent / "one.cabdesc").string()});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(std::filesystem::exists(parent / "one.cab"));
    EXPECT_FALSE(std::filesystem::exists(device));
    // As it says: init makes it, and the commands work on it.
    auto init = RunProcess({hostctl, "init", device});
    EXPECT_EQ(init.exitCode, 0) << init.err;
    auto set = RunProcess({"env", "HOST_DEVICE=" + device, hostctl, "reg", "set", "HKCU",
                           "Software\\Halvoran", "Trace", "dword", "18"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    std::filesystem::remove_all(parent);
}

}  // namespace
