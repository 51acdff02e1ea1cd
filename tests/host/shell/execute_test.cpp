// Opening programs and shortcuts through the shell: the parameters arrive as one argument,
// failures come back as Windows errors, and every call is recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/base.h"
#include "host/process.h"
#include "host/registry.h"
#include "host/shell.h"
#include "host/sync.h"
#include "host/text.h"
#include "host/window.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace {

using testing_support::BinDir;
namespace fs = std::filesystem;

// Opens programs, shortcuts and documents on a test device and compares what reached the started
// program with what was passed in. The installed file is a short stub naming the host's shell_args
// program; once started, that program writes its arguments into "<program>.args", and the fixture
// reads them back. Where a call returns a process handle the tests wait for the exit; otherwise
// they poll the file, so a file left by an earlier run has to be removed before such a call. Some
// tests also look for the recorded call in the UI log.
class ShellExecuteTest : public testing_support::DeviceTest {
protected:
    // Installs the argument-writing program at a device path below fs/.
    void Install(const std::string& relative) {
        // An ofstream creates no folders, so the stub's folder is made first; one that already
        // exists is no error.
        fs::create_directories(Fs(relative).parent_path());
        // The stub has two lines, the "#host-program" marker and the host path of the program to
        // run. The stream is a temporary, so the file is flushed and closed when the statement
        // ends, before a test can open it.
        std::ofstream(Fs(relative)) << "#host-program\n"
                                    << (BinDir() / "shell_args").string() << "\n";
    }
    void WriteFs(const std::string& relative, const std::string& bytes) {
        fs::create_directories(Fs(relative).parent_path());
        std::ofstream(Fs(relative), std::ios::binary) << bytes;
    }
    // The arguments the program wrote beside itself.
    std::vector<std::string> Arguments(const std::string& program) {
        // A missing file reads like an empty one and gives no arguments. OpenAndWait tells the two
        // apart by the exit code, which is 1 when the program could not write.
        std::ifstream in(Fs(program + ".args"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> args;
        std::string all = text.str(), arg;
        // A NUL ends an argument instead of separating two, so "-x\0a b\0" gives {"-x", "a b"} and
        // a lone NUL gives one empty argument. Bytes after the last NUL are dropped, which keeps a
        // half-written argument from being counted while AwaitArguments polls.
        for (char c : all) {
            if (c == '\0') {
                args.push_back(arg);
                arg.clear();
            } else {
                arg += c;
            }
        }
        return args;
    }
    // ShellExecuteExW with a process handle; waits for the program and checks it wrote.
    std::vector<std::string> OpenAndWait(LPCWSTR file, LPCWSTR parameters,
                                         const std::string& program, ULONG mask = 0) {
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS | mask;
        info.lpVerb = u"open";
        info.lpFile = file;
        info.lpParameters = parameters;
        info.nShow = SW_SHOWNORMAL;
        EXPECT_TRUE(ShellExecuteExW(&info)) << GetLastError();
        // The shell reports success as a value above 32; 32 and below are error codes.
        EXPECT_GT(info.hInstApp, 32u);
        if (info.hProcess == 0) return {};
        // The file is complete only once the program has exited, so the wait comes before
        // Arguments reads it.
        EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
        // shell_args exits with 0 or 1, so a 99 left untouched by a failed query cannot pass for
        // success.
        DWORD code = 99;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        EXPECT_EQ(code, 0u);
        // SEE_MASK_NOCLOSEPROCESS makes the caller the owner of the handle.
        EXPECT_TRUE(CloseHandle(info.hProcess));
        return Arguments(program);
    }
    // Waits until the program has written its arguments (calls that give no process handle).
    std::vector<std::string> AwaitArguments(const std::string& program, size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> args;
        // Rereads the whole file on each round, since the program may not have created it yet or
        // may still be writing. After 30 seconds it returns what is there, and the caller's
        // comparison then fails showing the actual arguments. A leftover file with enough
        // arguments would end the loop at once.
        while ((args = Arguments(program)).size() < count &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return args;
    }
};

using Args = std::vector<std::string>;

// Sets the default value of a key below HKEY_CLASSES_ROOT.
void SetClass(const std::u16string& path, const std::u16string& value) {
    testing_support::registry::SetString(path, nullptr, value, HKEY_CLASSES_ROOT);
}

// The browser gets the address with its blanks, quotes and backslashes as one argument, also
// when the device path's case differs from the installed file's.
TEST_F(ShellExecuteTest, ParametersArriveAsOneArgument) {
    Install("Windows/iexplore.exe");
    // Each text is one that quoting could damage: blanks around embedded quotes, a trailing
    // backslash that would escape a closing quote under Windows rules, quotes already escaped, a
    // tab, and characters inside and outside code page 1252. The plain "x" needs no quoting at
    // all.
    const std::u16string cases[] = {
        u"http://www.example.com/start page.htm?a=1&b=\"two words\"",
        u"C:\\dir with blank\\",
        u"\\\"already quoted\\\" \t tab",
        u"x",
        u"caf\u00e9 \u4e2d",
    };
    // One file serves the whole loop: shell_args creates it anew on each run, and OpenAndWait has
    // seen the program exit before it reads.
    for (const auto& parameters : cases) {
        SCOPED_TRACE(host::WideToUtf8(parameters));
        EXPECT_EQ(
            OpenAndWait(u"\\windows\\iexplore.exe", parameters.c_str(), "Windows/iexplore.exe"),
            Args{host::WideToUtf8(parameters)});
    }
    // No parameters: no argument at all.
    EXPECT_EQ(OpenAndWait(u"\\Windows\\IEXPLORE.EXE", nullptr, "Windows/iexplore.exe"), Args{});
    // Empty parameters count as none. An empty argument would have written a single NUL and come
    // back as {""}, which does not equal Args{}.
    EXPECT_EQ(OpenAndWait(u"\\windows\\iexplore.exe", u"", "Windows/iexplore.exe"), Args{});

    std::string log = UiLog();
    EXPECT_NE(log.find("ShellExecuteEx pid="), std::string::npos) << log;
    // The process id and handle vary between runs, so the line is matched in two pieces around
    // them. Quotes and backslashes are escaped in the log; show=1 is SW_SHOWNORMAL and mask=0x40
    // is SEE_MASK_NOCLOSEPROCESS alone.
    EXPECT_NE(log.find(" verb=\"open\" file=\"\\\\windows\\\\iexplore.exe\" parameters=\"http://"
                       "www.example.com/start page.htm?a=1&b=\\\"two words\\\"\" directory=\"\" "
                       "show=1 mask=0x40 error=0 process="),
              std::string::npos)
        << log;
}

// The 8-bit and handle-less forms: text converted from code page 1252, success above 32.
TEST_F(ShellExecuteTest, AnsiAndPlainForms) {
    Install("Windows/CreateAssetFile.exe");
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = "\\Windows\\CreateAssetFile.exe";
    // The byte E9 is é in code page 1252 and has to arrive as the UTF-8 bytes C3 A9. The blanks do
    // not split this text: the expected list has one element.
    info.lpParameters = "caf\xE9 au lait";
    info.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteExA(&info)) << GetLastError();
    ASSERT_NE(info.hProcess, 0u);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_EQ(Arguments("Windows/CreateAssetFile.exe"), Args{"caf\u00e9 au lait"});

    // The previous run left one argument in the file, which would satisfy AwaitArguments for a
    // count of 1 before the new program had written anything.
    fs::remove(Fs("Windows/CreateAssetFile.exe.args"));
    EXPECT_GT(ShellExecuteA(0, nullptr, "\\Windows\\CreateAssetFile.exe", "\"C:\\a b\\c.ini\"",
                            nullptr, SW_SHOWDEFAULT),
              32u);
    // The 8-bit callers' parameters are a command line: the quotes group, and are gone.
    EXPECT_EQ(AwaitArguments("Windows/CreateAssetFile.exe", 1), Args{"C:\\a b\\c.ini"});

    fs::remove(Fs("Windows/CreateAssetFile.exe.args"));
    EXPECT_GT(
        ShellExecuteW(0, u"open", u"\\Windows\\CreateAssetFile.exe", u"one two", u"\\", SW_SHOW),
        32u);
    EXPECT_EQ(AwaitArguments("Windows/CreateAssetFile.exe", 1), Args{"one two"});
    // "ShellExecuteEx pid=" does not contain this text, so a match proves a line for the plain
    // form.
    EXPECT_NE(UiLog().find("ShellExecute pid="), std::string::npos);
}

// Without SEE_MASK_NOCLOSEPROCESS there is no handle to close.
TEST_F(ShellExecuteTest, NoProcessHandleUnlessAsked) {
    Install("Windows/iexplore.exe");
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.lpFile = u"\\windows\\iexplore.exe";
    info.lpParameters = u"about:blank";
    // A nonzero value beforehand shows that the call itself clears the field.
    info.hProcess = 1234;
    ASSERT_TRUE(ShellExecuteExW(&info));
    EXPECT_EQ(info.hProcess, 0u);
    EXPECT_EQ(AwaitArguments("Windows/iexplore.exe", 1), Args{"about:blank"});
}

// Failures: the error through GetLastError, the SE_ERR_ value in hInstApp, no process.
TEST_F(ShellExecuteTest, FailuresGiveTheirErrors) {
    Install("Windows/iexplore.exe");
    WriteFs("My Documents/notes.txt", "text");
    // A shortcut without "<count>#" gives ERROR_BAD_FORMAT, while an .exe without the stub's
    // marker line gives ERROR_BAD_EXE_FORMAT.
    WriteFs("Windows/broken.lnk", "no count here");
    WriteFs("Windows/text.exe", "not a program");
    // The last error and the returned value are separate: a missing association sets error 1155
    // but returns SE_ERR_NOASSOC, 31, because a returned value above 32 would mean success.
    struct Case {
        LPCWSTR verb;
        LPCWSTR file;
        DWORD error;
        HINSTANCE result;
        // Just the last row sets a directory. Its program exists, so the missing folder alone
        // causes that failure.
        LPCWSTR directory = nullptr;
    } cases[] = {
        {u"open", u"\\windows\\missing.exe", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {u"open", u"\\no such folder\\iexplore.exe", ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
        {nullptr, u"", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {u"print", u"\\windows\\iexplore.exe", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
        {u"open", u"\\My Documents\\notes.txt", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
        {u"open", u"http://www.example.com/", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
        {u"open", u"\\Windows\\missing.lnk", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {u"open", u"\\Windows\\broken.lnk", ERROR_BAD_FORMAT, ERROR_BAD_FORMAT},
        {u"open", u"\\Windows\\text.exe", ERROR_BAD_EXE_FORMAT, ERROR_BAD_FORMAT},
        {u"open", u"\\windows\\iexplore.exe", ERROR_DIRECTORY, SE_ERR_PNF, u"\\nowhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::WideToUtf8(c.file));
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = c.verb;
        info.lpFile = c.file;
        info.lpDirectory = c.directory;
        info.nShow = SW_SHOWNORMAL;
        // Clears the error of the previous case, which could otherwise match the expected one.
        SetLastError(0);
        EXPECT_FALSE(ShellExecuteExW(&info));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(info.hInstApp, c.result);
        EXPECT_EQ(info.hProcess, 0u);
        // The plain form has no structure to fill in, so its return value carries what hInstApp
        // holds above.
        EXPECT_EQ(ShellExecuteW(0, c.verb, c.file, nullptr, c.directory, SW_SHOW), c.result);
    }
    EXPECT_FALSE(fs::exists(Fs("Windows/iexplore.exe.args")));
    // The mask 0x440 is SEE_MASK_NOCLOSEPROCESS, 0x40, with SEE_MASK_FLAG_NO_UI, 0x400. A failed
    // call is recorded too, with its error and a process of 0.
    EXPECT_NE(UiLog().find("file=\"\\\\windows\\\\missing.exe\" parameters=\"\" directory=\"\" "
                           "show=1 mask=0x440 error=2 process=0"),
              std::string::npos)
        << UiLog();

    // The file is a valid program, so the size is the one thing that can be refused.
    SHELLEXECUTEINFOW wrongSize{};
    wrongSize.cbSize = sizeof wrongSize - 4;
    wrongSize.lpFile = u"\\windows\\iexplore.exe";
    EXPECT_FALSE(ShellExecuteExW(&wrongSize));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(ShellExecuteExW(nullptr));
}

// Shortcut files: "<count>#<command>", the target started with the shortcut's own arguments
// and then the parameters as one more.
TEST_F(ShellExecuteTest, ShortcutsStartTheirTarget) {
    const std::string target = "Program Files/Halvoran/Halvoran PPC.exe";
    Install(target);
    const std::string command = "\"\\Program Files\\Halvoran\\Halvoran PPC.exe\"";
    const std::string withArgs = command + " -x \"a b\"";
    // The quoted command is 42 characters long and withArgs 51. "42#" before withArgs therefore
    // stops at the closing quote and loses -x and "a b", while 999 runs past the end and keeps
    // them.
    struct Case {
        std::string text;
        LPCWSTR parameters;
        Args expected;
    } cases[] = {
        {std::to_string(command.size()) + "#" + command, u"install", {"install"}},
        {std::to_string(command.size()) + "#" + command + "\r\n", u"", {}},
        {std::to_string(withArgs.size()) + "#" + withArgs, u"up grade", {"-x", "a b", "up grade"}},
        // The count cuts the command; a count beyond the line takes the whole line.
        {std::to_string(command.size()) + "#" + withArgs, u"upgrade", {"upgrade"}},
        {"999#" + withArgs, nullptr, {"-x", "a b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFs("Windows/Start Menu/Halvoran.lnk", c.text);
        // With the old file gone, the arguments compared below can come only from this case's run.
        // Removing a file that does not exist is no error, as on the first pass.
        fs::remove(Fs(target + ".args"));
        EXPECT_EQ(OpenAndWait(u"\\Windows\\Start Menu\\Halvoran.lnk", c.parameters, target,
                              SEE_MASK_FLAG_NO_UI),
                  c.expected);
    }
    // A shortcut to a program that is not there fails as the program would.
    WriteFs("Windows/gone.lnk", "18#\"\\Windows\\gone.exe\"");
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.lpFile = u"\\Windows\\gone.lnk";
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Documents and URLs open with the program their class names in the registry, and
// FindExecutable names that program.
TEST_F(ShellExecuteTest, DocumentsAndUrlsOpenWithTheirAssociatedProgram) {
    const std::string browser = "Program Files/Browser/browse.exe";
    Install(browser);
    WriteFs("My Documents/page.htm", "<HTML> <\\HTML>");
    WriteFs("My Documents/notes.txt", "text");
    WriteFs("My Documents/data.dat", "data");
    // The extension's default value names a class, and the command is found under that class. The
    // .txt key below holds its command directly, and http is looked up by the URL's scheme.
    SetClass(u".htm", u"htmlfile");
    SetClass(u"htmlfile\\shell\\open\\command", u"\"\\Program Files\\Browser\\browse.exe\" \"%1\"");
    // %1 stands for the address and %* for the caller's parameters, which gives the two arguments
    // expected further down.
    SetClass(u"http\\shell\\open\\command", u"\\Program Files\\Browser\\browse.exe \"%1\" %*");
    // No %1: the file follows; an unquoted program name with blanks.
    SetClass(u".txt\\shell\\open\\command", u"\\Program Files\\Browser\\browse.exe -text");

    EXPECT_EQ(OpenAndWait(u"\\My Documents\\page.htm", nullptr, browser),
              Args{"\\My Documents\\page.htm"});
    EXPECT_EQ(OpenAndWait(u"\\My Documents\\notes.txt", u"p q", browser),
              (Args{"-text", "\\My Documents\\notes.txt", "p q"}));
    // The .txt run left three arguments, enough to satisfy a wait for two at once with the wrong
    // content.
    fs::remove(Fs(browser + ".args"));
    EXPECT_GT(ShellExecuteA(0, "open", "http://www.example.com/a b", "-new", nullptr, SW_SHOW),
              32u);
    EXPECT_EQ(AwaitArguments(browser, 2), (Args{"http://www.example.com/a b", "-new"}));

    // A document that is not there, and one of a class without a program.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.lpFile = u"\\My Documents\\gone.htm";
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    info.lpFile = u"\\My Documents\\data.dat";
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
    EXPECT_EQ(info.hInstApp, static_cast<HINSTANCE>(SE_ERR_NOASSOC));

    // Success is exactly 33 here. A relative name is looked up in the given directory, and a
    // program is its own answer. A file missing from an existing folder gives SE_ERR_FNF, a
    // missing folder SE_ERR_PNF.
    struct Case {
        const char* file;
        const char* directory;
        HINSTANCE result;
        std::string program;
    } cases[] = {
        {"somefname.htm", "C:\\", 33, "\\Program Files\\Browser\\browse.exe"},
        {"page.htm", "\\My Documents", 33, "\\Program Files\\Browser\\browse.exe"},
        {"\\My Documents\\notes.txt", nullptr, 33, "\\Program Files\\Browser\\browse.exe"},
        {"\\Program Files\\Browser\\browse.exe", nullptr, 33,
         "\\Program Files\\Browser\\browse.exe"},
        {"data.dat", "\\My Documents", SE_ERR_NOASSOC, ""},
        {"missing.htm", "C:\\", SE_ERR_FNF, ""},
        {"\\nowhere\\page.htm", nullptr, SE_ERR_PNF, ""},
    };
    // The device path "C:\" is the folder C below fs/, so this is the first row's file.
    WriteFs("C/somefname.htm", "<HTML> <\\HTML>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The old text shows that a failed lookup empties the buffer, since those rows expect "".
        char program[MAX_PATH] = "stale";
        EXPECT_EQ(FindExecutableA(c.file, c.directory, program), c.result);
        EXPECT_EQ(std::string(program), c.program);
    }
    WCHAR wide[MAX_PATH];
    EXPECT_EQ(FindExecutableW(u"page.htm", u"\\My Documents", wide), 33u);
    EXPECT_EQ(std::u16string(wide), u"\\Program Files\\Browser\\browse.exe");
    EXPECT_NE(UiLog().find("FindExecutable pid="), std::string::npos);
}

}  // namespace
