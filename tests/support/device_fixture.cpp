/*
 * Gives each test a private device directory and names it in HOST_DEVICE, which programs the test
 * starts inherit. SetUp makes the directory, and the profile, answer and log helpers work on files
 * below it, so they need SetUp to have run first. TearDown finds leftover processes by that same
 * variable, puts the environment back and deletes the directory.
 */
#include "device_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "host/clock.h"
#include "host/device.h"

namespace testing_support {

void DeviceTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hvdev-XXXXXX").string();
    // mkdtemp fills in the X's in place, so afterwards pattern holds the real path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    device_ = pattern;
    if (const char* old = std::getenv("HOST_DEVICE")) {
        previous_ = old;
        // Kept apart from the value, so that a variable set to an empty string is restored as
        // empty, not unset.
        hadPrevious_ = true;
    }
    setenv("HOST_DEVICE", device_.c_str(), 1);
    ASSERT_TRUE(host::InitDevice(device_));
}

namespace {

// Ends every process still running on the device: programs that the programs under test
// started (the browser a client opens, a daemon) would otherwise outlive the test and keep its
// output open.
void EndDeviceProcesses(const std::filesystem::path& device) {
    const std::string mark = "HOST_DEVICE=" + device.string();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == getpid()) continue;
        // environ holds NUL-separated entries. Whole entries are compared, so a device whose path
        // merely begins with this one does not match. If the process has already gone, the open
        // fails and the loop does nothing.
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        for (std::string var; std::getline(in, var, '\0');) {
            if (var == mark) {
                kill(pid, SIGKILL);
                break;
            }
        }
    }
}

}  // namespace

void DeviceTest::TearDown() {
    // Comes before remove_all, so that these processes do not go on writing into the directory
    // while it is deleted.
    EndDeviceProcesses(device_);
    if (setAnswers_) unsetenv("HOST_ANSWERS");
    host::UseRealClock();
    if (hadPrevious_) {
        setenv("HOST_DEVICE", previous_.c_str(), 1);
    } else {
        unsetenv("HOST_DEVICE");
    }
    std::error_code ec;
    std::filesystem::remove_all(device_, ec);
}

void DeviceTest::SetProfile(const std::string& section, const std::string& key,
                            const std::string& value) {
    std::ifstream in(device_ / "profile.ini");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    in.close();
    const std::string header = "[" + section + "]";
    auto start = lines.end();
    // No break here: if the header occurs twice, the last one is used.
    for (auto it = lines.begin(); it != lines.end(); ++it)
        if (*it == header) start = it;
    if (start == lines.end()) {
        lines.push_back(header);
        lines.push_back(key + "=" + value);
    } else {
        auto it = start + 1;
        for (; it != lines.end() && (it->empty() || (*it)[0] != '['); ++it) {
            if (it->rfind(key + "=", 0) == 0) {
                *it = key + "=" + value;
                break;
            }
        }
        // Reached without a match, it stands at the next header or the end. With [a], x=1, [b],
        // setting y=2 in [a] inserts before [b], giving [a], x=1, y=2, [b].
        if (it == lines.end() || (*it)[0] == '[') lines.insert(it, key + "=" + value);
    }
    std::ofstream out(device_ / "profile.ini", std::ios::trunc);
    for (const auto& line : lines) out << line << "\n";
}

void DeviceTest::SetAnswers(const std::string& lines) {
    const auto answers = device_ / "answers.txt";
    std::ofstream(answers, std::ios::trunc) << lines;
    setenv("HOST_ANSWERS", answers.c_str(), 1);
    setAnswers_ = true;
}

std::string DeviceTest::UiLog() const {
    std::ifstream in(device_ / "run" / "ui.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != 0;
}

std::filesystem::path BinDir() {
    return HOST_TEST_BIN_DIR;
}
std::filesystem::path LibDir() {
    return HOST_TEST_LIB_DIR;
}

void ModulePathTest::SetUp() {
    DeviceTest::SetUp();
    setenv("HOST_MODULE_PATH", LibDir().c_str(), 1);
}

void ModulePathTest::TearDown() {
    unsetenv("HOST_MODULE_PATH");
    DeviceTest::TearDown();
}

}  // namespace testing_support
