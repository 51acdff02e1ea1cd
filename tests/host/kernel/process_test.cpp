// Starting installed programs by device path, waiting for them, their exit codes, and the
// module file name a program sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/files.h"
#include "host/modules.h"
#include "host/process.h"
#include "host/sync.h"
#include "host/text.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::BinDir;
namespace fs = std::filesystem;

// Programs are placed below Fs(), the host folder behind the device's file tree, and then started
// by their device path. RunToEnd does the whole life of a child in one call; tests that need a
// child still running call CreateProcessW themselves.
class ProcessTest : public testing_support::DeviceTest {
protected:
    // Installs the test program at a device path below fs/ as a launcher file.
    void InstallLauncher(const std::string& relative) {
        // An ofstream creates no folders. Without this the open would fail silently and the test
        // would only break later, at the start of the program.
        fs::create_directories(Fs(relative).parent_path());
        // A launcher is a marker line followed by the host path of the real program. The temporary
        // stream closes at the end of the statement, so the file is complete before anything
        // starts it.
        std::ofstream(Fs(relative)) << "#host-program\n"
                                    << (BinDir() / "proc_child").string() << "\n";
    }
    void InstallCopy(const std::string& relative) {
        fs::create_directories(Fs(relative).parent_path());
        // copy_file throws when the target already exists, so a path can be installed this way
        // once per test.
        fs::copy_file(BinDir() / "proc_child", Fs(relative));
    }
    std::string ReadFs(const std::string& relative) {
        // A file that cannot be opened gives an empty string, so missing output shows up as a
        // mismatch in the caller's comparison.
        std::ifstream in(Fs(relative));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Starts a program and waits for its end; returns its exit code.
    DWORD RunToEnd(LPCWSTR application, std::u16string commandLine) {
        // The command line is taken by value because CreateProcessW wants a writable buffer, and
        // data() points into this private copy.
        PROCESS_INFORMATION pi{};
        EXPECT_TRUE(CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, nullptr, &pi))
            << GetLastError();
        // The EXPECT above does not stop the test, so a failed start leaves here with a code that
        // no caller expects, before the empty handles are used.
        if (pi.hProcess == 0) return 0xFFFFFFFF;
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
        // Once the process is signalled its main thread must be too, hence no waiting time here.
        EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        EXPECT_TRUE(CloseHandle(pi.hThread));
        EXPECT_TRUE(CloseHandle(pi.hProcess));
        return code;
    }
};

TEST_F(ProcessTest, InstalledProgramWritesInItsFolderAndExitsWithItsCode) {
    InstallLauncher("Windows/CreateAssetFile.exe");
    InstallCopy("Program Files/Copied.exe");
    // Both ways of installing must behave alike. The first path is written in lower case although
    // the file is CreateAssetFile.exe, so the lookup has to ignore case.
    struct Case {
        const char16_t* program;
        const char* outFile;
    } cases[] = {
        {u"\\windows\\createassetfile.exe", "Windows/out file.txt"},
        {u"\\Program Files\\Copied.exe", "Program Files/out file.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::WideToUtf8(c.program));
        // A relative file name lands in the program's folder, its start directory.
        EXPECT_EQ(RunToEnd(c.program, u"write \"out file.txt\" hello 7"), 7u);
        EXPECT_EQ(ReadFs(c.outFile), "hello");
    }
}

TEST_F(ProcessTest, ChildSeesItsDevicePathAndArguments) {
    InstallLauncher("Program Files/Test App/Child.exe");
    // The three command lines must reach the child as the same words. Here a\"b is a literal quote
    // inside a word, giving a"b, and "c d" is one word without its quotes.
    struct Case {
        const char16_t* application;
        std::u16string commandLine;
    } cases[] = {
        {u"\\Program Files\\Test App\\Child.exe", u"report \\r.txt a\\\"b \"c d\""},
        {nullptr, u"\"\\Program Files\\Test App\\Child.exe\" report \\r.txt a\\\"b \"c d\""},
        // Unquoted with blanks: each blank is tried as the end of the name; ".exe" is implied.
        {nullptr, u"\\Program Files\\Test App\\Child report \\r.txt a\\\"b \"c d\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::WideToUtf8(c.commandLine));
        // Removes the report of the case before, which would otherwise satisfy the comparison even
        // if this child wrote nothing.
        fs::remove(Fs("r.txt"));
        EXPECT_EQ(RunToEnd(c.application, c.commandLine), 0u);
        // The report holds the program's device path, its folder, and then one line per remaining
        // argument. The device path \r.txt is r.txt directly below Fs().
        EXPECT_EQ(ReadFs("r.txt"),
                  "\\Program Files\\Test App\\Child.exe\n\\Program Files\\Test App\n"
                  "a\"b\nc d\n");
    }
}

TEST_F(ProcessTest, StartFailuresGiveTheirErrors) {
    std::ofstream(Fs("Windows/notes.txt")) << "plain text\n";
    // The marker is valid but the program it names does not exist, so the start must report a
    // missing file, not a bad format as for notes.txt.
    std::ofstream(Fs("Windows/broken.exe")) << "#host-program\n/nonexistent/program\n";
    struct Case {
        const char16_t* program;
        DWORD error;
    } cases[] = {
        {u"\\Windows\\missing.exe", ERROR_FILE_NOT_FOUND},
        {u"\\No Folder\\missing.exe", ERROR_PATH_NOT_FOUND},
        {u"\\Windows\\notes.txt", ERROR_BAD_EXE_FORMAT},
        {u"\\Windows\\broken.exe", ERROR_FILE_NOT_FOUND},
        {u"\\Windows", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::WideToUtf8(c.program));
        PROCESS_INFORMATION pi{};
        // Cleared so that the error of the case before cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(CreateProcessW(c.program, nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, nullptr, &pi));
        EXPECT_EQ(GetLastError(), c.error);
        // A failed start leaves the process handle at 0, which RunToEnd relies on to detect it.
        EXPECT_EQ(pi.hProcess, 0u);
    }
}

TEST_F(ProcessTest, RunningProcessIsActiveUntilTerminated) {
    InstallLauncher("Windows/Waiter.exe");
    host::UseVirtualClock(1000);
    std::u16string args = u"wait";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(u"\\Windows\\Waiter.exe", args.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, nullptr, &pi));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // A second handle to the same process, found by its id. It is opened for SYNCHRONIZE, and the
    // test expects terminating and reading the exit code to work through it.
    HANDLE byId = OpenProcess(SYNCHRONIZE, FALSE, pi.dwProcessId);
    ASSERT_NE(byId, 0u);
    EXPECT_TRUE(TerminateProcess(byId, 42));
    // The wait on the virtual clock ends when the child does, without the clock moving.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    for (HANDLE h : {pi.hProcess, byId}) {
        EXPECT_TRUE(GetExitCodeProcess(h, &code));
        EXPECT_EQ(code, 42u);
    }
    // The process has already ended with 42, so a second termination is refused.
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
    for (HANDLE h : {pi.hProcess, pi.hThread, byId}) EXPECT_TRUE(CloseHandle(h));
}

TEST_F(ProcessTest, ProcessStartedElsewhereIsWaitableById) {
    // Started by the test support class and not by CreateProcessW, so the id is the one thing that
    // leads to a handle.
    testing_support::ChildProcess other({(BinDir() / "proc_child").string(), "wait"});
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(other.Pid()));
    ASSERT_NE(h, 0u);
    EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(TerminateProcess(h, 5));
    EXPECT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_TRUE(CloseHandle(h));
    // The exit code 5 is known through the handle; the support class's own wait reports -1 for
    // this child.
    EXPECT_EQ(other.Wait(), -1);

    SetLastError(0);
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0x7FFFFFF0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ProcessTest, ModuleFileNameOfAProgramRunFromTheBuild) {
    // Cleared so that a value inherited from the environment cannot influence the name.
    unsetenv("HOST_MODULE_FILE");
    WCHAR name[MAX_PATH];
    // Module 0 stands for the running program. The returned length leaves out the terminator: 19
    // for this name.
    DWORD n = GetModuleFileNameW(0, name, MAX_PATH);
    const std::u16string expected = u"\\Windows\\host_tests";
    EXPECT_EQ(std::u16string(name, n), expected);
    EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), name, MAX_PATH), n);

    // Cut to the buffer, terminated, with the platform's error.
    WCHAR small[6];
    SetLastError(0);
    // Six characters of room hold "\Wind" and the terminator. The return value is then the buffer
    // size, 6, not the 5 characters stored.
    EXPECT_EQ(GetModuleFileNameW(0, small, 6), 6u);
    EXPECT_EQ(std::u16string(small), expected.substr(0, 5));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    char ansi[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(0, ansi, MAX_PATH), n);
    EXPECT_STREQ(ansi, "\\Windows\\host_tests");
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(0x7FFFFFF0, name, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(SplitCommandLine, FollowsTheRuntimeRules) {
    // Backslashes are special just before a quote: a\\b keeps both, a\\"b c" halves them to one
    // and opens a quoted part, and a\"b yields a literal quote. A doubled quote inside quotes is
    // one quote. A bare "" is an empty word, while an empty line has no words.
    struct Case {
        std::u16string line;
        std::vector<std::u16string> words;
    } cases[] = {
        {u"", {}},
        {u"  a\tb  ", {u"a", u"b"}},
        {u"\"a b\" c", {u"a b", u"c"}},
        {u"a\\\\b", {u"a\\\\b"}},
        {u"a\\\\\"b c\"", {u"a\\b c"}},
        {u"a\\\"b", {u"a\"b"}},
        {u"\"a\"\"b\"", {u"a\"b"}},
        {u"\"\"", {u""}},
        {u"\\\\server\\share x", {u"\\\\server\\share", u"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::WideToUtf8(c.line));
        EXPECT_EQ(host::SplitCommandLine(c.line), c.words);
    }
}

}  // namespace
