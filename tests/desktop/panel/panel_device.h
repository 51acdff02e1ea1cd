// A desktop device with the control panel installed by `hostctl install panel`, as its user
// would have it: the build's module path unset, so that only the device's folders give modules.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

class PanelDeviceTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        unsetenv("HOST_MODULE_PATH");
        auto init = Hostctl({"init", "--profile", "desktop", Device().string()});
        ASSERT_EQ(init.exitCode, 0) << init.err;
        auto install = Hostctl({"install", "panel"});
        ASSERT_EQ(install.exitCode, 0) << install.err;
    }

    static testing_support::ProcessResult Hostctl(const std::vector<std::string>& args) {
        std::vector<std::string> argv{(testing_support::BinDir() / "hostctl").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunProcess(argv);
    }
    // The installed Control Panel, run to its end with these words.
    static testing_support::ProcessResult Control(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"run", "C:\\Windows\\control.exe"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Hostctl(argv);
    }
    // The installed Control Panel opening the applet with these words; once a window titled
    // `caption` (the settings sheet) is up it is cancelled, as Escape does. The run's end, with
    // its standard error.
    testing_support::ProcessResult ControlCancellingSheet(const std::vector<std::string>& args,
                                                          const char* caption) {
        const std::string errors = (Device() / "control.err").string();
        std::vector<std::string> argv{"/bin/sh",
                                      "-c",
                                      "exec \"$@\" 2>\"$0\"",
                                      errors,
                                      (testing_support::BinDir() / "hostctl").string(),
                                      "run",
                                      "C:\\Windows\\control.exe"};
        argv.insert(argv.end(), args.begin(), args.end());
        testing_support::ChildProcess control(argv);
        HWND sheet = 0;
        bool up = testing_support::WaitFor(
            [&] { return (sheet = FindWindowA(nullptr, caption)) != 0 || control.Ended(); });
        EXPECT_TRUE(up && sheet != 0) << "no window \"" << caption << "\"";
        if (sheet != 0) {
            SendMessageA(sheet, WM_NULL, 0, 0);  // answered once the sheet's loop runs
            PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
        }
        testing_support::ProcessResult result;
        result.exitCode = control.Wait();
        std::ifstream in(errors);
        result.err.assign(std::istreambuf_iterator<char>(in), {});
        return result;
    }
    // Copies a file of the device (below fs/) to another name.
    void CopyInDevice(const std::string& from, const std::string& to) {
        std::filesystem::copy_file(Fs(from), Fs(to),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Places a library of the build into the device.
    void PlaceBuilt(const std::string& built, const std::string& to) {
        std::filesystem::create_directories(Fs(to).parent_path());
        std::filesystem::copy_file(testing_support::LibDir() / built, Fs(to),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The applet calls that `control` recorded, one "msg -> result" a line.
    std::string AppletCalls() const {
        std::string calls;
        std::string log = UiLog();
        size_t at = 0;
        while ((at = log.find("CPlApplet msg=", at)) != std::string::npos) {
            size_t end = log.find('\n', at);
            std::string line = log.substr(at, end - at);
            std::string msg = line.substr(14, line.find(' ', 14) - 14);
            std::string result = line.substr(line.find("result=") + 7);
            calls += msg + " -> " + result + "\n";
            at = end;
        }
        return calls;
    }
};
