// The process list: the device's processes by image name, and nothing of other devices.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/process.h"
#include "host/sync.h"
#include "host/text.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
namespace fs = std::filesystem;

// Adds two helpers to the device fixture: Runs makes sure a child has reached its final program
// before the list is taken, and Snapshot walks one complete list and checks each entry on the way.
class ToolhelpTest : public testing_support::DeviceTest {
protected:
    // Waits until the process runs `program` (a program started through "env" runs env first).
    static bool Runs(pid_t pid, const std::string& program) {
        // 1500 tries 20 ms apart give a child about 30 seconds before the wait fails.
        for (int i = 0; i < 1500; ++i) {
            std::error_code ec;
            // With the error code overload an unreadable link gives an empty path instead of
            // throwing; it matches no program, and the loop tries again.
            if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() == program)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Process id -> image name, as a snapshot lists them.
    static std::map<DWORD, std::string> Snapshot() {
        std::map<DWORD, std::string> list;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
        PROCESSENTRY32W entry = {};
        // The size must be set before the first call; a smaller one is refused with
        // ERROR_BAD_LENGTH.
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            // Checked before the insertion, because the map would silently merge a process listed
            // twice.
            EXPECT_EQ(list.count(entry.th32ProcessID), 0u);
            EXPECT_GE(entry.cntThreads, 1u);
            list[entry.th32ProcessID] = host::WideToUtf8(entry.szExeFile);
        }
        // Read before the handle is closed, since the error must be the one that ended the loop.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(CloseToolhelp32Snapshot(snapshot));
        return list;
    }
};

TEST_F(ToolhelpTest, ListsTheDevicesProcessesByTheirImageNames) {
    fs::create_directories(Fs("Windows"));
    // The copy gives the same program another image name, so the entry can be told from the other
    // children.
    fs::copy_file(BinDir() / "proc_child", Fs("Windows/iexplore.exe"));
    // The command line is passed as writable text, hence a string of its own and not a literal.
    std::u16string args = u"wait";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"\\windows\\iexplore.exe", args.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, nullptr, &pi));
    // Started outside the host but with this device; and one of another device.
    ChildProcess outside({(BinDir() / "proc_child").string(), "wait"});
    const fs::path other = Device() / "other-device";
    ChildProcess elsewhere(
        {"env", "HOST_DEVICE=" + other.string(), (BinDir() / "proc_child").string(), "wait"});

    // Until a child has executed proc_child, its link names the test program or env, and a
    // snapshot could show the wrong name.
    ASSERT_TRUE(Runs(outside.Pid(), "proc_child"));
    ASSERT_TRUE(Runs(elsewhere.Pid(), "proc_child"));

    auto list = Snapshot();
    EXPECT_EQ(list[GetCurrentProcessId()], fs::read_symlink("/proc/self/exe").filename().string());
    // The count comes before the lookup because operator[] would add an empty entry for a missing
    // id.
    ASSERT_EQ(list.count(pi.dwProcessId), 1u);
    EXPECT_EQ(list[pi.dwProcessId], "iexplore.exe");
    ASSERT_EQ(list.count(static_cast<DWORD>(outside.Pid())), 1u);
    EXPECT_EQ(list[static_cast<DWORD>(outside.Pid())], "proc_child");
    EXPECT_EQ(list.count(static_cast<DWORD>(elsewhere.Pid())), 0u);

    // A process that has ended is in no later snapshot.
    ASSERT_TRUE(TerminateProcess(pi.hProcess, 1));
    // Termination may not be complete when TerminateProcess returns, so the next snapshot waits
    // for the process handle to be signalled.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(Snapshot().count(pi.dwProcessId), 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    outside.Kill(SIGKILL);
    elsewhere.Kill(SIGKILL);
}

// Without HOST_DEVICE the device comes from XDG_STATE_HOME or HOME, found for another process
// as that process finds it: a relative path is relative to its own current directory.
TEST_F(ToolhelpTest, ADeviceWithoutHostDeviceIsFoundAsTheProcessFindsIt) {
    const fs::path home = Device() / "home";
    const fs::path state = home / ".local" / "state";
    const std::string child = (BinDir() / "proc_child").string();
    struct Case {
        const char* what;
        std::vector<std::string> env;  // arguments of env before the program
        bool listed;
    };
    // Children inherit HOST_DEVICE from the test, so most rows remove it with -u to make the
    // folder rules apply. The relative row changes directory with -C first, so its path leads to
    // the same state folder. In the last row the empty XDG_STATE_HOME counts as unset, and the
    // search falls through to a different HOME.
    const Case cases[] = {
        {"the same state folder", {"-u", "HOST_DEVICE", "XDG_STATE_HOME=" + state.string()}, true},
        {"the home folder alone",
         {"-u", "HOST_DEVICE", "-u", "XDG_STATE_HOME", "HOME=" + home.string()},
         true},
        {"a state folder relative to its current directory",
         {"-u", "HOST_DEVICE", "-C", Device().string(), "XDG_STATE_HOME=home/.local/state"},
         true},
        {"HOST_DEVICE naming the same device",
         {"HOST_DEVICE=" + (state / "halvoran" / "device").string()},
         true},
        {"another state folder",
         {"-u", "HOST_DEVICE", "XDG_STATE_HOME=" + (Device() / "other").string()},
         false},
        {"an empty state folder and another home",
         {"-u", "HOST_DEVICE", "XDG_STATE_HOME=", "HOME=" + (Device() / "other").string()},
         false},
    };
    // Holds the children until the end of the test, so they are still there when the snapshot is
    // taken.
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const Case& c : cases) {
        std::vector<std::string> argv{"env"};
        argv.insert(argv.end(), c.env.begin(), c.env.end());
        argv.insert(argv.end(), {child, "wait"});
        children.push_back(std::make_unique<ChildProcess>(argv));
        ASSERT_TRUE(Runs(children.back()->Pid(), "proc_child")) << c.what;
    }

    // This process finds the same device from its state folder.
    const std::string device = std::getenv("HOST_DEVICE");
    const char* xdg = std::getenv("XDG_STATE_HOME");
    // Copied because setenv may invalidate the text getenv returned; the pointer is used
    // afterwards just to tell an unset variable from an empty one.
    const std::string previousXdg = xdg != nullptr ? xdg : "";
    // Changed after the children have started, so their inherited environment is untouched, and
    // restored right after the snapshot, before any check can fail.
    unsetenv("HOST_DEVICE");
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    auto list = Snapshot();
    setenv("HOST_DEVICE", device.c_str(), 1);
    if (xdg != nullptr) {
        setenv("XDG_STATE_HOME", previousXdg.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }

    EXPECT_EQ(list.count(GetCurrentProcessId()), 1u);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(list.count(static_cast<DWORD>(children[i]->Pid())), cases[i].listed ? 1u : 0u)
            << cases[i].what;
}

TEST_F(ToolhelpTest, FailuresGiveTheWindowsErrorNumbers) {
    SetLastError(0);
    EXPECT_EQ(CreateToolhelp32Snapshot(0x1 /* heap lists */, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32W entry = {};
    // One byte too small is enough to be refused.
    entry.dwSize = sizeof(entry) - 1;
    EXPECT_FALSE(Process32FirstW(snapshot, &entry));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
    EXPECT_FALSE(Process32FirstW(snapshot, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
    entry.dwSize = sizeof(entry);
    // First starts over, however far Next went.
    ASSERT_TRUE(Process32FirstW(snapshot, &entry));
    const DWORD first = entry.th32ProcessID;
    // Runs to the end of the list, so the restart below begins from an exhausted snapshot.
    while (Process32NextW(snapshot, &entry)) {
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    ASSERT_TRUE(Process32FirstW(snapshot, &entry));
    EXPECT_EQ(entry.th32ProcessID, first);
    EXPECT_TRUE(CloseToolhelp32Snapshot(snapshot));

    // The first close ended the handle, so both a second close and a further walk report it as
    // invalid.
    EXPECT_FALSE(CloseToolhelp32Snapshot(snapshot));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(Process32NextW(snapshot, &entry));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
