// The image of a running program, and a library a process has loaded, cannot be deleted
// (32) but can be moved; once the program ends it can.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinDir;

using ImageTest = testing_support::DeviceTest;

TEST_F(ImageTest, ARunningProgramIsMovedButNotDeleted) {
    std::ofstream(Fs("data.txt")) << "held";
    struct Case {
        const char* what;
        bool launcher;  // installed as a launcher file rather than a copy of the program
    } kCases[] = {{"a launcher", true}, {"a copy of the program", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove(Fs("Windows/hold.exe"));
        fs::remove(Fs("Windows/hold.exe.old"));
        if (c.launcher) {
            std::ofstream(Fs("Windows/hold.exe")) << "#host-program\n"
                                                  << (BinDir() / "file_hold").string() << "\n";
        } else {
            fs::copy_file(BinDir() / "file_hold", Fs("Windows/hold.exe"));
        }
        // The program runs its image once CreateProcess returns.
        std::u16string args = u"\\data.txt r 7";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        ASSERT_TRUE(CreateProcessW(u"\\Windows\\hold.exe", args.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &info));

        EXPECT_FALSE(DeleteFileW(u"\\Windows\\hold.exe"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        ASSERT_TRUE(MoveFileW(u"\\Windows\\hold.exe", u"\\Windows\\hold.exe.old"));
        // A program's file stays held where it went (a launcher is known only where it was).
        if (!c.launcher) {
            EXPECT_FALSE(DeleteFileW(u"\\Windows\\hold.exe.old"));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            // A copy that nothing runs is an ordinary file.
            ASSERT_TRUE(CopyFileW(u"\\Windows\\hold.exe.old", u"\\Windows\\copy.exe", FALSE));
            EXPECT_TRUE(DeleteFileW(u"\\Windows\\copy.exe"));
        }

        ASSERT_TRUE(TerminateProcess(info.hProcess, 1));
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        if (!c.launcher) {
            EXPECT_TRUE(testing_support::WaitFor([] {
                return DeleteFileW(u"\\Windows\\hold.exe.old");
            })) << GetLastError();
        }
    }
}

TEST_F(ImageTest, ALoadedLibraryIsHeld) {
    fs::create_directories(Fs("Windows"));
    fs::copy_file(testing_support::LibDir() / "ModTest.so", Fs("Windows/ModCopy.dll"));
    HMODULE module = LoadLibraryW(u"\\Windows\\ModCopy.dll");
    ASSERT_NE(module, 0u);
    EXPECT_FALSE(DeleteFileW(u"\\Windows\\ModCopy.dll"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(MoveFileW(u"\\Windows\\ModCopy.dll", u"\\Windows\\ModCopy.dll.old"));
    FreeLibrary(module);
}

}  // namespace
