// The image of a running program, and a library a process has loaded, cannot be written,
// deleted or replaced by any process of the device, but can be moved; once the program ends
// or the library is freed it can.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinDir;

using ImageTest = testing_support::DeviceTest;

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What this process may do with a file that some process holds as a loaded image: read it,
// but not write, replace or delete it, and the bytes stay as they were.
void ExpectLoadedImage(const char16_t* path, const fs::path& hostFile) {
    const std::string before = Contents(hostFile);
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    std::ofstream(hostFile.parent_path() / "other.bin") << "other bytes";
    const char16_t* other = u"\\Windows\\other.bin";
    struct Refusal {
        const char* call;
        std::function<BOOL()> run;
        DWORD error;
    } kRefusals[] = {
        {"CreateFile for writing",
         [&] {
             HANDLE h = CreateFileW(path, GENERIC_WRITE, all, nullptr, OPEN_EXISTING, 0, 0);
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return h != INVALID_HANDLE_VALUE;
         },
         ERROR_SHARING_VIOLATION},
        {"CreateFile to replace",
         [&] {
             HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return h != INVALID_HANDLE_VALUE;
         },
         ERROR_SHARING_VIOLATION},
        {"CopyFile onto it", [&] { return CopyFileW(other, path, FALSE); },
         ERROR_SHARING_VIOLATION},
        {"DeleteFile", [&] { return DeleteFileW(path); }, ERROR_ACCESS_DENIED},
        {"MoveFileEx onto it", [&] { return MoveFileExW(other, path, MOVEFILE_REPLACE_EXISTING); },
         ERROR_ACCESS_DENIED},
    };
    for (const Refusal& r : kRefusals) {
        SetLastError(0);
        EXPECT_FALSE(r.run()) << r.call;
        EXPECT_EQ(GetLastError(), r.error) << r.call;
    }
    HANDLE reader = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    EXPECT_TRUE(Contents(hostFile) == before) << "the image's bytes changed";
}

// Once nothing holds the file, it is written and deleted like any other.
bool WrittenAndDeleted(const char16_t* path) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    bool written = WriteFile(h, "x", 1, &wrote, nullptr) && wrote == 1;
    CloseHandle(h);
    return written && DeleteFileW(path);
}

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

        ExpectLoadedImage(u"\\Windows\\hold.exe", Fs("Windows/hold.exe"));
        ASSERT_TRUE(MoveFileW(u"\\Windows\\hold.exe", u"\\Windows\\hold.exe.old"));
        // The program's file stays held where it went.
        EXPECT_FALSE(DeleteFileW(u"\\Windows\\hold.exe.old"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // A copy that nothing runs is an ordinary file.
        ASSERT_TRUE(CopyFileW(u"\\Windows\\hold.exe.old", u"\\Windows\\copy.exe", FALSE));
        EXPECT_TRUE(DeleteFileW(u"\\Windows\\copy.exe"));

        ASSERT_TRUE(TerminateProcess(info.hProcess, 1));
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        EXPECT_TRUE(testing_support::WaitFor([] {
            return WrittenAndDeleted(u"\\Windows\\hold.exe.old");
        })) << GetLastError();
    }
}

// A library that another process of the device has loaded is held until that process frees
// it, or ends.
TEST_F(ImageTest, ALibraryLoadedByAnotherProcessIsHeldUntilFreed) {
    for (bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "freed" : "the process ends");
        fs::remove(Fs("Windows/Held.dll"));
        fs::copy_file(testing_support::LibDir() / "ModTest.so", Fs("Windows/Held.dll"));
        testing_support::ChildProcess holder(
            {(BinDir() / "module_hold").string(), "\\Windows\\Held.dll", "FreeHeld"});
        std::string line;
        ASSERT_TRUE(holder.ReadLine(line));
        ASSERT_EQ(line, "loaded");
        ExpectLoadedImage(u"\\Windows\\Held.dll", Fs("Windows/Held.dll"));
        if (freed) {
            HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"FreeHeld");
            SetEvent(event);
            ASSERT_TRUE(holder.ReadLine(line));
            EXPECT_EQ(line, "freed");
            CloseHandle(event);
            EXPECT_TRUE(WrittenAndDeleted(u"\\Windows\\Held.dll")) << GetLastError();
        } else {
            holder.Kill(SIGKILL);
            holder.Wait();
            EXPECT_TRUE(WrittenAndDeleted(u"\\Windows\\Held.dll")) << GetLastError();
        }
    }
}

TEST_F(ImageTest, ALoadedLibraryIsHeld) {
    fs::create_directories(Fs("Windows"));
    fs::copy_file(testing_support::LibDir() / "ModTest.so", Fs("Windows/ModCopy.dll"));
    HMODULE module = LoadLibraryW(u"\\Windows\\ModCopy.dll");
    ASSERT_NE(module, 0u);
    ExpectLoadedImage(u"\\Windows\\ModCopy.dll", Fs("Windows/ModCopy.dll"));
    EXPECT_TRUE(MoveFileW(u"\\Windows\\ModCopy.dll", u"\\Windows\\ModCopy.dll.old"));
    FreeLibrary(module);
    EXPECT_TRUE(WrittenAndDeleted(u"\\Windows\\ModCopy.dll.old")) << GetLastError();
}

}  // namespace
