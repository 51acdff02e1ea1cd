// What the desktop installers call on the platform: WinExec, the performance data's process
// list, OpenProcess and TerminateProcess, security descriptors kept with keys, tokens, the
// line reader and MoveFileEx.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
namespace fs = std::filesystem;

// Fixture for these tests; its helpers take paths relative to the device's folder and resolve them
// with Fs, so "C/a.txt" on the host is C:\a.txt to the calls under test.
class DesktopCallsTest : public testing_support::DeviceTest {
protected:
    // Makes a startable program out of a two-line text file: a marker line, then the host path of
    // proc_child. The folders are made first because an ofstream does not create them.
    void Launcher(const std::string& relative) {
        fs::create_directories(Fs(relative).parent_path());
        std::ofstream(Fs(relative)) << "#host-program\n"
                                    << (BinDir() / "proc_child").string() << "\n";
    }
    // Returns the whole file unchanged. A file that cannot be opened gives an empty string, so a
    // missing report fails the caller's comparison instead of throwing.
    std::string ReadFs(const std::string& relative) {
        std::ifstream in(Fs(relative), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// An unquoted path with blanks never starts a shorter program that its first word names.
TEST_F(DesktopCallsTest, WinExecNeverRunsAPrefixOfAnUnquotedPath) {
    // Program.exe is the bait: cutting "C:\Program Files\Tool\run.exe" at its first blank leaves
    // C:\Program, which would find it.
    Launcher("C/Program.exe");
    Launcher("C/Program Files/Tool/run.exe");
    // A null report means that no file is waited for. The last case shows that the bait does start
    // when it is really named, without its extension, so the two not-found results before it
    // cannot come from a bait that is unable to run.
    struct Case {
        const char* line;
        UINT result;
        const char* report;  // the file the started program wrote
    } cases[] = {
        {"C:\\Program Files\\Tool\\run.exe report C:\\a.txt x y", 33, "C/a.txt"},
        {"\"C:\\Program Files\\Tool\\run.exe\" report C:\\b.txt", 33, "C/b.txt"},
        {"C:\\Program Files\\Tool\\run report C:\\c.txt", ERROR_FILE_NOT_FOUND, nullptr},
        {"C:\\Program Files\\Tool\\gone.exe report C:\\d.txt", ERROR_FILE_NOT_FOUND, nullptr},
        {"C:\\Program", 33, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(WinExec(c.line, SW_HIDE), c.result);
        // WinExec tells only that the program was started; the report is written later by another
        // process and has to be polled for.
        if (c.report != nullptr) {
            EXPECT_TRUE(testing_support::WaitFor([&] { return fs::exists(Fs(c.report)); }));
        }
    }
    // The report has the program's full path on one line and each further argument on its own,
    // which proves that the unquoted line was split after run.exe and not at the first blank.
    std::string report = ReadFs("C/a.txt");
    EXPECT_NE(report.find("C:\\Program Files\\Tool\\run.exe\n"), std::string::npos) << report;
    EXPECT_NE(report.find("x\ny\n"), std::string::npos) << report;
    EXPECT_FALSE(fs::exists(Fs("C/c.txt")));
}

// Starts a child that stays alive, checks the counter names behind the numbers 230 and 784, then
// walks the process object's instances until one has both the child's name and its process id.
TEST_F(DesktopCallsTest, PerformanceDataListsTheDeviceProcesses) {
    Launcher("C/Program Files/Halvoran/HVCLIENT.EXE");
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write to the command line, so it gets a mutable string and not a literal.
    std::u16string line = u"wait";
    ASSERT_TRUE(CreateProcessW(u"C:\\Program Files\\Halvoran\\HVCLIENT.EXE", line.data(), nullptr,
                               nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    // The names of the counters, computed.
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                              "software\\microsoft\\windows nt\\currentversion\\perflib\\009", 0,
                              nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              0);
    char names[2048] = {};
    DWORD type = 0, size = sizeof names;
    ASSERT_EQ(
        RegQueryValueExA(key, "Counters", nullptr, &type, reinterpret_cast<BYTE*>(names), &size),
        0);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    // The explicit lengths keep the embedded zeros: "230", a zero, "Process" and a zero make 3 + 1
    // + 7 + 1 = 12 bytes. Without a length the string would stop after "230".
    EXPECT_NE(std::string(names, size).find(std::string("230\0Process\0", 12)), std::string::npos);
    EXPECT_NE(std::string(names, size).find(std::string("784\0ID Process\0", 15)),
              std::string::npos);

    // The block: a short buffer gives 234 and the size; then the instances.
    std::vector<BYTE> data(16);
    size = static_cast<DWORD>(data.size());
    ASSERT_EQ(RegQueryValueExA(HKEY_PERFORMANCE_DATA, "230", nullptr, &type, data.data(), &size),
              ERROR_MORE_DATA);
    bool seen = false;
    ASSERT_TRUE(testing_support::WaitFor([&] {
        // Processes may start between two calls, so the buffer gets 4096 bytes more than the last
        // size reported. If it is still too short, the lambda returns false and the next round
        // builds on the size that the call left.
        data.assign(size + 4096, 0);
        size = static_cast<DWORD>(data.size());
        if (RegQueryValueExA(HKEY_PERFORMANCE_DATA, "230", nullptr, &type, data.data(), &size) != 0)
            return false;
        PERF_DATA_BLOCK block;
        // The structures are copied out because the offsets inside a byte vector promise no
        // alignment for them.
        std::memcpy(&block, data.data(), sizeof block);
        // Eight bytes are the four UTF-16 units of the signature, which has no terminating zero.
        EXPECT_EQ(std::memcmp(block.Signature, u"PERF", 8), 0);
        PERF_OBJECT_TYPE object;
        std::memcpy(&object, data.data() + block.HeaderLength, sizeof object);
        EXPECT_EQ(object.ObjectNameTitleIndex, 230u);
        // The first instance follows the object's whole definition part, so its place comes from
        // the two lengths in the data and not from the sizes of the structures.
        size_t at = block.HeaderLength + object.DefinitionLength;
        DWORD idOffset = 16;
        for (LONG i = 0; i < object.NumInstances; ++i) {
            PERF_INSTANCE_DEFINITION instance;
            std::memcpy(&instance, data.data() + at, sizeof instance);
            // NameOffset counts from the start of this instance, and the name ends at its zero.
            std::u16string name(
                reinterpret_cast<const char16_t*>(data.data() + at + instance.NameOffset));
            DWORD pid = 0;
            std::memcpy(&pid, data.data() + at + instance.ByteLength + idOffset, 4);
            // The name is listed without ".EXE". The id is compared too, so that another process
            // of the same name cannot satisfy the test.
            if (name == u"HVCLIENT" && pid == pi.dwProcessId) seen = true;
            PERF_COUNTER_BLOCK counters;
            std::memcpy(&counters, data.data() + at + instance.ByteLength, sizeof counters);
            // An instance is followed by its own counter block, and the next instance begins after
            // both; leaving out either length would read the rest of the list at wrong offsets.
            at += instance.ByteLength + counters.ByteLength;
        }
        return seen;
    }));
    // The child was told to wait, so the test has to end it. The process and thread handles are
    // separate and each needs its own close.
    TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// OpenProcess reaches the device's processes only; a test can make one unkillable.
TEST_F(DesktopCallsTest, OpenAndTerminateKeepToTheDevice) {
    // A process of no device of ours (its HOST_DEVICE names another folder).
    fs::path other = Device() / "elsewhere";
    fs::create_directories(other);
    // env sets the variable and then becomes proc_child under the same process id, so Pid() stays
    // valid for the checks below.
    testing_support::ChildProcess stranger({"/usr/bin/env", "HOST_DEVICE=" + other.string(),
                                            (BinDir() / "proc_child").string(), "wait"});
    // Until env has run the program, the child still has this process's environment.
    const std::string mark = "HOST_DEVICE=" + other.string();
    ASSERT_TRUE(testing_support::WaitFor([&] {
        std::ifstream in("/proc/" + std::to_string(stranger.Pid()) + "/environ");
        const std::string env((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        return env.find(mark) != std::string::npos;
    }));
    // A process of another device is refused with a null handle, although it is alive and belongs
    // to the same user.
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(stranger.Pid())), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    Launcher("Windows/hold.exe");
    PROCESS_INFORMATION pi{};
    std::u16string line = u"wait";
    ASSERT_TRUE(CreateProcessW(u"\\Windows\\hold.exe", line.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, nullptr, &pi));
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Host\\Failures", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              0);
    // The value is named after the call that has to fail, and its text names the program. The
    // program was started as hold.exe, so the match ignores case.
    const char list[] = "1, HOLD.EXE";
    RegSetValueExA(key, "TerminateProcess", 0, REG_SZ, reinterpret_cast<const BYTE*>(list),
                   sizeof list);
    // This is a second handle to the same process, found by its id. OpenProcess reports failure
    // with 0, not with INVALID_HANDLE_VALUE.
    HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pi.dwProcessId);
    ASSERT_NE(opened, 0u);
    EXPECT_FALSE(TerminateProcess(opened, 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A zero time-out only polls: the refused call must have left the process running.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // With the value gone, the handle opened earlier can end the process, so the refusal was not
    // fixed when the handle was opened.
    RegDeleteValueA(key, "TerminateProcess");
    RegCloseKey(key);
    EXPECT_TRUE(TerminateProcess(opened, 1));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    for (HANDLE h : {opened, pi.hProcess, pi.hThread}) CloseHandle(h);
    // The stranger is out of reach of TerminateProcess here, so it is killed with a signal and
    // then reaped.
    stranger.Kill(9);
    stranger.Wait();
}

// Builds an access list, creates a key with it and reads it back in self-relative form; the second
// half looks up a privilege and enables it on this process's own token.
TEST_F(DesktopCallsTest, SecurityDescriptorsAreKeptWithNewKeysAndTokensHoldEveryPrivilege) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                         DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins));
    // A SID has 8 fixed bytes and 4 for each subauthority: 8 + 2 * 4 = 16.
    EXPECT_EQ(GetLengthSid(admins), 16u);
    // An access list must start on a four-byte boundary, which a plain byte array does not
    // promise.
    alignas(4) BYTE buffer[64];
    auto* acl = reinterpret_cast<PACL>(buffer);
    // The 32 bytes fit one entry exactly: 8 for the list's header, 8 for the entry's header and
    // mask, 16 for the SID. The second entry therefore fails, although the array itself has 64
    // bytes; the size given here is the limit.
    ASSERT_TRUE(InitializeAcl(acl, 32, ACL_REVISION));
    ASSERT_TRUE(
        AddAccessAllowedAceEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, admins));
    EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, admins));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    // The descriptor keeps a pointer to the list, so the buffer has to stay alive until the key
    // has been created.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    HKEY key = 0;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Open", 0, nullptr, 0, KEY_WRITE, &sa,
                              &key, &disposition),
              0);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    BYTE stored[128];
    // Four bytes are too few on purpose; the failing call puts the needed size into the same
    // variable, and the next call passes it on.
    DWORD size = 4;
    EXPECT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, stored, &size),
              ERROR_INSUFFICIENT_BUFFER);
    ASSERT_EQ(size, 20u + 32u);
    ASSERT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, stored, &size), 0);
    SECURITY_DESCRIPTOR_RELATIVE head;
    std::memcpy(&head, stored, sizeof head);
    // In the self-relative form the parts are found by offsets. With no owner, group or system
    // list present, the access list comes straight after the 20-byte header.
    EXPECT_EQ(head.Control, SE_SELF_RELATIVE | SE_DACL_PRESENT);
    EXPECT_EQ(head.Dacl, 20u);
    EXPECT_EQ(std::memcmp(stored + 20, buffer, 32), 0);
    // Not enforced: the key is written as before.
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), 0);
    RegCloseKey(key);
    FreeSid(admins);

    HANDLE token = 0;
    ASSERT_TRUE(
        OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    LUID luid{};
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_DEBUG_NAME, &luid));
    EXPECT_EQ(luid.LowPart, 20u);
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
    TOKEN_PRIVILEGES privileges{1, {{luid, SE_PRIVILEGE_ENABLED}}};
    // AdjustTokenPrivileges also returns TRUE when it could not assign everything and tells so
    // through the last error. The 5 set beforehand proves that the call itself reset it to 0.
    SetLastError(5);
    EXPECT_TRUE(
        AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_TRUE(CloseHandle(token));
}

TEST_F(DesktopCallsTest, LinesComeInPiecesAndFilesAreReplacedInOneStep) {
    // The text covers a line longer than the buffer, a line with a zero inside and a last line
    // without a newline.
    const std::string text = std::string(600, 'a') + "\n" + std::string("x\0y\n", 4) + "last";
    std::ofstream(Fs("C/prefs.js"), std::ios::binary) << text;
    HANDLE file =
        CreateFileA("C:\\prefs.js", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char piece[512];
    DWORD got = 0;
    std::vector<std::string> pieces;
    // The buffer holds 511 characters and a terminator, so the line of 600 comes as 511 and then
    // 89 with its newline. The count has to be used for the length, since the zero in the third
    // piece would cut a C string short.
    while (ReadLineA(file, piece, sizeof piece, &got)) {
        EXPECT_EQ(piece[got], '\0');
        pieces.emplace_back(piece, got);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
    // The handle does not share writing or deleting, so it is closed before the file is replaced
    // below.
    CloseHandle(file);
    EXPECT_EQ(pieces, (std::vector<std::string>{std::string(511, 'a'), std::string(89, 'a') + "\n",
                                                std::string("x\0y\n", 4), "last"}));

    std::ofstream(Fs("C/new.js")) << "new";
    // The plain move refuses an existing target and must leave new.js in place, because the next
    // call moves it.
    EXPECT_FALSE(MoveFileA("C:\\new.js", "C:\\prefs.js"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(MoveFileExA("C:\\new.js", "C:\\prefs.js", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadFs("C/prefs.js"), "new");
    EXPECT_FALSE(fs::exists(Fs("C/new.js")));
    fs::create_directories(Fs("C/folder"));
    std::ofstream(Fs("C/other.js")) << "o";
    // The replace flag covers files only; a folder as the target is still refused.
    EXPECT_FALSE(MoveFileExA("C:\\other.js", "C:\\folder", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
