/*
 * Checks the Win32 file calls against a device folder on the host: error numbers, open
 * dispositions, seeking, sharing between processes, moves, attributes, searches, the current
 * directory and volume data. Most tests set up or inspect files directly through the host's file
 * system and make the Win32 call on the same file, so that one side verifies the other. A path
 * such as \f.txt lies at the root of the device folder until the current directory is moved to a
 * drive. Sharing across processes is tested with the file_hold helper, whose first output line
 * tells that its open is done.
 */
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::DeviceTest;

// The names in these tests are ASCII.
std::string Narrow(const char16_t* text) {
    std::string narrow;
    for (; *text; ++text) narrow.push_back(static_cast<char>(*text));
    return narrow;
}

// Fixture whose helpers reach files in two ways: Write and Read use the host's streams, while Open
// goes through CreateFileW.
class FilesTest : public DeviceTest {
protected:
    // The current directory belongs to the whole process, so a test that changes it would
    // otherwise alter how paths resolve in the tests after it.
    void TearDown() override {
        host::ResetCurrentDirectory();
        DeviceTest::TearDown();
    }

    // Creates missing parent folders and replaces old content. Binary mode keeps the bytes as
    // given, so sizes can be compared.
    void Write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories(Fs(relative).parent_path());
        std::ofstream(Fs(relative), std::ios::binary) << text;
    }
    // A missing file reads as an empty string, just like an empty one, so tests that care about
    // existence check it separately.
    std::string Read(const std::string& relative) {
        std::ifstream in(Fs(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Fixes the arguments that these tests do not vary: no security attributes, no flags and no
    // template. A share of 0 lets nobody else open the file while the handle lives.
    static HANDLE Open(const char16_t* path, DWORD access, DWORD share, DWORD disposition) {
        return CreateFileW(path, access, share, nullptr, disposition, 0, 0);
    }
};

TEST_F(FilesTest, FailuresGiveTheWindowsErrorNumbers) {
    Write("f.txt", "data");
    Write("ro.txt", "data");
    // Clearing the write bits on the host is what makes the calls see the file as read-only.
    chmod(Fs("ro.txt").c_str(), 0444);
    Write("full/inner.txt", "x");
    // This handle stays open through the whole table. It writes and lets others only read, which
    // the sharing cases below depend on.
    HANDLE busy = Open(u"\\busy.txt", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);

    // Each case is a call that must fail, together with the number it must leave. Where the last
    // part of a path is missing, the number is "file not found"; where a folder before it is
    // missing, "path not found". The mixed spellings, such as RO.TXT, check that lookups ignore
    // case as well.
    struct Case {
        const char* what;
        std::function<bool()> call;  // true when the call succeeded
        DWORD error;
    } cases[] = {
        {"open missing file",
         [] { return Open(u"\\none.txt", GENERIC_READ, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE; },
         ERROR_FILE_NOT_FOUND},
        {"open in missing folder",
         [] { return Open(u"\\no\\f.txt", GENERIC_READ, 0, OPEN_ALWAYS) != INVALID_HANDLE_VALUE; },
         ERROR_PATH_NOT_FOUND},
        {"open a folder as a file",
         [] { return Open(u"\\full", GENERIC_READ, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE; },
         ERROR_ACCESS_DENIED},
        {"write a read-only file",
         [] { return Open(u"\\RO.TXT", GENERIC_WRITE, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE; },
         ERROR_ACCESS_DENIED},
        {"replace a read-only file",
         [] { return Open(u"\\ro.txt", GENERIC_READ, 0, CREATE_ALWAYS) != INVALID_HANDLE_VALUE; },
         ERROR_ACCESS_DENIED},
        {"create new over a file",
         [] { return Open(u"\\f.txt", GENERIC_WRITE, 0, CREATE_NEW) != INVALID_HANDLE_VALUE; },
         ERROR_FILE_EXISTS},
        {"read while written without sharing write",
         [] {
             // The conflict lies on the newcomer's side: busy.txt allows reading, but this open
             // does not tolerate the writer that already has the file.
             return Open(u"\\busy.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) !=
                    INVALID_HANDLE_VALUE;
         },
         ERROR_SHARING_VIOLATION},
        {"write while another writes",
         [] {
             // Here it is the other way round: the newcomer shares both, but the first handle does
             // not allow a second writer.
             return Open(u"\\busy.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         OPEN_EXISTING) != INVALID_HANDLE_VALUE;
         },
         ERROR_SHARING_VIOLATION},
        {"delete missing", [] { return DeleteFileW(u"\\none.txt") != 0; }, ERROR_FILE_NOT_FOUND},
        {"delete in missing folder", [] { return DeleteFileW(u"\\no\\x") != 0; },
         ERROR_PATH_NOT_FOUND},
        {"delete read-only", [] { return DeleteFileW(u"\\ro.txt") != 0; }, ERROR_ACCESS_DENIED},
        {"delete open without share-delete", [] { return DeleteFileW(u"\\Busy.txt") != 0; },
         ERROR_SHARING_VIOLATION},
        {"copy onto existing, fail-if-exists",
         [] { return CopyFileW(u"\\f.txt", u"\\ro.txt", TRUE) != 0; }, ERROR_FILE_EXISTS},
        {"copy onto read-only", [] { return CopyFileW(u"\\f.txt", u"\\ro.txt", FALSE) != 0; },
         ERROR_ACCESS_DENIED},
        {"copy missing", [] { return CopyFileA("\\none", "\\x", FALSE) != 0; },
         ERROR_FILE_NOT_FOUND},
        {"copy onto a file open for writing",
         [] { return CopyFileW(u"\\f.txt", u"\\busy.txt", FALSE) != 0; }, ERROR_SHARING_VIOLATION},
        {"move onto existing", [] { return MoveFileW(u"\\f.txt", u"\\ro.txt") != 0; },
         ERROR_ALREADY_EXISTS},
        {"move missing", [] { return MoveFileA("\\none", "\\x") != 0; }, ERROR_FILE_NOT_FOUND},
        {"move into missing folder", [] { return MoveFileW(u"\\f.txt", u"\\no\\f.txt") != 0; },
         ERROR_PATH_NOT_FOUND},
        {"create existing folder", [] { return CreateDirectoryW(u"\\FULL", nullptr) != 0; },
         ERROR_ALREADY_EXISTS},
        {"create folder in missing folder",
         [] { return CreateDirectoryA("\\no\\sub", nullptr) != 0; }, ERROR_PATH_NOT_FOUND},
        {"remove folder with entries", [] { return RemoveDirectoryW(u"\\full") != 0; },
         ERROR_DIR_NOT_EMPTY},
        {"remove missing folder", [] { return RemoveDirectoryW(u"\\none") != 0; },
         ERROR_FILE_NOT_FOUND},
        {"remove a file as a folder", [] { return RemoveDirectoryW(u"\\f.txt") != 0; },
         ERROR_DIRECTORY},
        {"attributes of missing file",
         [] { return GetFileAttributesW(u"\\none") != INVALID_FILE_ATTRIBUTES; },
         ERROR_FILE_NOT_FOUND},
        {"attributes in missing folder",
         [] { return GetFileAttributesA("\\no\\x") != INVALID_FILE_ATTRIBUTES; },
         ERROR_PATH_NOT_FOUND},
        {"read-only attribute of missing file",
         [] { return SetFileAttributesW(u"\\none", FILE_ATTRIBUTE_READONLY) != 0; },
         ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Cleared before each call, so that a number left by the case before cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // None of the failures touched what they refused.
    EXPECT_EQ(Read("f.txt"), "data");
    EXPECT_EQ(Read("ro.txt"), "data");
    EXPECT_TRUE(std::filesystem::exists(Fs("busy.txt")));
    EXPECT_TRUE(std::filesystem::exists(Fs("full/inner.txt")));
    // Once the handle is closed the same file can be deleted, so the earlier refusal came from the
    // open handle alone.
    EXPECT_TRUE(CloseHandle(busy));
    EXPECT_TRUE(DeleteFileW(u"\\busy.txt"));
}

// OPEN_ALWAYS and CREATE_ALWAYS succeed either way and use the last error to tell whether the file
// was there: 0 for a new one, ERROR_ALREADY_EXISTS for an old one. The last error must therefore
// be read directly after the open.
TEST_F(FilesTest, DispositionsReportWhetherTheFileExisted) {
    HANDLE h = Open(u"\\a.txt", GENERIC_WRITE, 0, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 0u);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "abcdef", 6, &written, nullptr));
    EXPECT_EQ(written, 6u);
    CloseHandle(h);

    // The other spelling has to find the same file. A second file would report 0 here and have no
    // content.
    h = Open(u"\\A.TXT", GENERIC_WRITE, 0, OPEN_ALWAYS);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 6u);  // kept
    CloseHandle(h);

    h = Open(u"\\a.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);  // emptied
    CloseHandle(h);

    // The file was emptied just above, so it gets content again; otherwise a size of 0 would prove
    // nothing about TRUNCATE_EXISTING.
    Write("a.txt", "abc");
    h = Open(u"\\a.txt", GENERIC_WRITE, 0, TRUNCATE_EXISTING);
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);
    // TRUNCATE_EXISTING never creates a file, so a missing one is an error.
    EXPECT_EQ(Open(u"\\b.txt", GENERIC_WRITE, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    h = Open(u"\\new.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(GetLastError(), 0u);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(Fs("new.txt")));

    // The file name comes out as the caller spelled it (code page 1252 for the A form).
    h = CreateFileA("\\My Documents\\Caf\xe9 \x80.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                    0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // On the host the name is UTF-8: byte E9 of the code page is U+00E9 and becomes C3 A9, and
    // byte 80 is U+20AC and becomes E2 82 AC.
    EXPECT_TRUE(std::filesystem::exists(Fs("My Documents/Caf\xc3\xa9 \xe2\x82\xac.txt")));
}

// Follows one handle through writing, seeking and cutting, then checks which accesses a handle
// grants. The steps build on each other, since each read and write moves the position that the
// next relative seek starts from.
TEST_F(FilesTest, ReadWriteSeekAndEndOfFile) {
    HANDLE h = Open(u"\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    // The write left the position at 11; going back to 6 leaves the five bytes of "world" to read.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[32] = {};
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "world");  // a short read at the end
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(n, 0u);  // the end is a success with nothing read

    // Counted from the end this is 11 - 5 = 6, and the next seek gives 6 - 2 = 4, the "o" of
    // "hello".
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 4u);
    ReadFile(h, buffer, 1, &n, nullptr);
    EXPECT_EQ(buffer[0], 'o');
    // Reading one byte moved the position to 5, so this seek would end at -15. It must fail.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));

    // The high part makes a 64-bit offset: 1 * 4294967296 + 16. The call also writes the high half
    // of the new position back into the variable.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    // Moving by 0 from the current position only asks where it is. The variable is zeroed first
    // because it is input too; a 1 left in it would move the position by another 4 GB.
    high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 16u);
    EXPECT_EQ(high, 1);

    // SetEndOfFile cuts at the current position, which still lies beyond 4 GB, so the seek to 5
    // has to come first. It leaves "hello".
    SetFilePointer(h, 5, nullptr, FILE_BEGIN);
    EXPECT_TRUE(SetEndOfFile(h));
    // Starts at 7 so that the check below shows that the call really stored a 0.
    DWORD sizeHigh = 7;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 5u);
    EXPECT_EQ(sizeHigh, 0u);
    EXPECT_TRUE(FlushFileBuffers(h));

    FILETIME when = {0x12345600u, 0x01D00000u}, created{}, written{};
    // A null pointer leaves that time alone, so only the time of the last write is set. Both
    // halves must come back exactly as given.
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    EXPECT_TRUE(GetFileTime(h, &created, nullptr, &written));
    EXPECT_EQ(written.dwLowDateTime, when.dwLowDateTime);
    EXPECT_EQ(written.dwHighDateTime, when.dwHighDateTime);
    CloseHandle(h);
    EXPECT_EQ(Read("data.bin"), "hello");

    // A handle opened for reading only cannot write, and the other way round.
    h = Open(u"\\data.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE w = Open(u"\\data.bin", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(w, INVALID_HANDLE_VALUE);  // the reader shares reading only
    CloseHandle(h);
    // The same open that was just refused succeeds once the reader is closed.
    w = Open(u"\\data.bin", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(ReadFile(w, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(w);
    EXPECT_FALSE(ReadFile(w, buffer, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// One process keeps writing a log while others open it. Both sides must agree: each open has to
// allow the access that the other already holds.
TEST_F(FilesTest, ShareReadLogIsReadByAnotherProcessWhileWritten) {
    HANDLE log = Open(u"\\call.log", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    ASSERT_NE(log, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(log, "first", 5, &n, nullptr);
    auto hold = (testing_support::BinDir() / "file_hold").string();
    // The helper takes the share mode as a decimal number; reading and writing together are 1 | 2
    // = 3.
    std::string share = std::to_string(FILE_SHARE_READ | FILE_SHARE_WRITE);
    {
        testing_support::ChildProcess reader({hold, "\\CALL.LOG", "r", share});
        std::string line;
        // Waiting for this line makes sure that the helper has the file open before the next
        // steps. It also shows that the reader sees what was written while the log is still open.
        ASSERT_TRUE(reader.ReadLine(line));
        EXPECT_EQ(line, "open first");
        // A reader that does not let others write is refused while the log is written.
        auto refused = testing_support::RunProcess({hold, "\\call.log", "r", "1"});
        // A share of 1 allows reading only, which clashes with the writer. Error 32 is
        // ERROR_SHARING_VIOLATION, and the helper ends by itself after it.
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.out, "error 32\n");
        // The reader that shares writing keeps the writer going.
        EXPECT_TRUE(WriteFile(log, " second", 7, &n, nullptr));
        reader.Kill(SIGKILL);
        reader.Wait();
    }
    CloseHandle(log);
    // Both writes arrived in order, so neither the accepted nor the refused reader disturbed the
    // log.
    EXPECT_EQ(Read("call.log"), "first second");
}

// Sharing rules must hold between processes, and what a process holds must be released even when
// it is killed.
TEST_F(FilesTest, AnOpenInAnotherProcessBlocksDeleteUntilItEnds) {
    Write("My Documents/held.txt", "x");
    auto hold = (testing_support::BinDir() / "file_hold").string();
    testing_support::ChildProcess holder({hold, "\\my documents\\held.txt", "r", "1"});
    std::string line;
    // Without this wait the delete could run before the helper has opened the file, and would
    // succeed.
    ASSERT_TRUE(holder.ReadLine(line));
    ASSERT_EQ(line, "open x");
    EXPECT_FALSE(DeleteFileW(u"\\My Documents\\held.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // The 7 shares reading, writing and deleting, so the refusal can only come from the holder,
    // which shares reading alone. The read that follows is allowed for the same reason.
    EXPECT_EQ(Open(u"\\My Documents\\held.txt", GENERIC_WRITE, 7, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    HANDLE reader = Open(u"\\My Documents\\held.txt", GENERIC_READ, 7, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);

    holder.Kill(SIGKILL);  // a crash lets go as well as a close
    // The kill only requests the end; waiting until the process is gone makes the delete below
    // dependable.
    holder.Wait();
    EXPECT_TRUE(DeleteFileW(u"\\My Documents\\held.txt"));
    EXPECT_FALSE(std::filesystem::exists(Fs("My Documents/held.txt")));

    // An open that shares delete does not block it.
    HANDLE h = Open(u"\\d.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW);
    EXPECT_TRUE(DeleteFileW(u"\\d.txt"));
    CloseHandle(h);
}

TEST_F(FilesTest, FileHandlesDoNotReachChildProcesses) {
    HANDLE h = Open(u"\\My Documents\\secret.log", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The listing shows the open descriptors of ls itself, as links to their files. An inherited
    // handle would appear there under the file's name.
    auto child = testing_support::RunProcess({"/bin/sh", "-c", "ls -l /proc/self/fd/"});
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_NE(child.out.find("/proc/"), std::string::npos);  // the listing itself is there
    EXPECT_EQ(child.out.find("secret.log"), std::string::npos) << child.out;
    CloseHandle(h);
}

// Moves an open file, renames by case alone, copies with and without replacing, and then does the
// same to a folder. The later steps use the files that the earlier ones left behind.
TEST_F(FilesTest, MoveAndCopy) {
    Write("Program Files/app.exe", "old image");
    // The handle shares nothing, yet the move below must succeed, as when a program replaces its
    // own image.
    HANDLE running =
        Open(u"\\Program Files\\app.exe", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(MoveFileW(u"\\program files\\APP.EXE", u"\\Windows\\app.exe.old"));
    DWORD n = 0;
    // Nothing was read or written through this handle before, so its position is 0 and the "!"
    // replaces the first letter: "old image" becomes "!ld image".
    EXPECT_TRUE(WriteFile(running, "!", 1, &n, nullptr));  // the open moved with the file
    CloseHandle(running);
    EXPECT_EQ(Read("Windows/app.exe.old"), "!ld image");
    EXPECT_FALSE(std::filesystem::exists(Fs("Program Files/app.exe")));

    EXPECT_TRUE(MoveFileW(u"\\Windows\\app.exe.old", u"\\Windows\\App.Exe.Old"));  // case only
    EXPECT_TRUE(std::filesystem::exists(Fs("Windows/App.Exe.Old")));
    // The old spelling must be gone on the host as well, where names differing in case are
    // different files.
    EXPECT_FALSE(std::filesystem::exists(Fs("Windows/app.exe.old")));

    Write("new.exe", "new image");
    chmod(Fs("new.exe").c_str(), 0444);
    // The earlier move freed this name, so the copy succeeds although it must not replace
    // anything.
    EXPECT_TRUE(CopyFileA("\\new.exe", "\\Program Files\\app.exe", TRUE));
    Write("other.exe", "other");
    EXPECT_TRUE(CopyFileA("\\other.exe", "\\Windows\\App.Exe.Old", FALSE));  // replaces
    EXPECT_EQ(Read("Program Files/app.exe"), "new image");
    EXPECT_EQ(Read("Windows/App.Exe.Old"), "other");
    EXPECT_EQ(GetFileAttributesW(u"\\Program Files\\app.exe"),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));  // copied with the file

    EXPECT_TRUE(CreateDirectoryW(u"\\Program Files\\Halvoran", nullptr));
    EXPECT_TRUE(MoveFileW(u"\\Program Files\\Halvoran", u"\\Program Files\\Halvoran2"));
    EXPECT_TRUE(RemoveDirectoryW(u"\\PROGRAM FILES\\halvoran2"));
    EXPECT_FALSE(std::filesystem::exists(Fs("Program Files/Halvoran2")));
}

// The read-only attribute is kept as the owner's write permission on the host, so the test sets it
// on one side and checks it on both.
TEST_F(FilesTest, AttributesFollowTheOwnerWriteBit) {
    Write("Windows/iexplore.exe", "x");
    // The whole value is compared, so an extra attribute bit would fail the test too.
    EXPECT_EQ(GetFileAttributesW(u"\\windows"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA("c:\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(u"\\Windows\\IExplore.exe"),
              static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(SetFileAttributesW(u"\\Windows\\iexplore.exe", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(std::filesystem::status(Fs("Windows/iexplore.exe")).permissions() &
                  std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    EXPECT_EQ(GetFileAttributesW(u"\\Windows\\iexplore.exe"),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // A read-only file cannot be deleted, although on the host the permissions of the folder would
    // decide that.
    EXPECT_FALSE(DeleteFileW(u"\\Windows\\iexplore.exe"));
    // What an uninstaller does: clear the attribute and try again.
    EXPECT_TRUE(SetFileAttributesW(u"\\Windows\\iexplore.exe", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(u"\\Windows\\iexplore.exe"));
}

// Checks wildcard matching, the order of the results and the errors of a search, then the data
// returned for single entries.
TEST_F(FilesTest, FindMatchesPatternsIgnoringCase) {
    Write("Cache/a.che", "12345");
    Write("Cache/B.CHE", "");
    Write("Cache/readme", "");
    Write("Cache/x.cab", "");
    std::filesystem::create_directories(Fs("Cache/Sub"));
    // The link points outside the device; the search is expected to list it under its own name
    // like the other entries.
    std::filesystem::create_symlink("/etc/passwd", Fs("Cache/link"));

    // Collects the names of one search and the error that ended it. A search that finds nothing
    // has no handle, so it returns early without a FindClose.
    auto list = [](const char16_t* pattern, DWORD& error) {
        std::vector<std::string> names;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(pattern, &data);
        error = GetLastError();
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            names.push_back(Narrow(data.cFileName));
        } while (FindNextFileW(h, &data));
        // Taken before FindClose, which could change the last error.
        error = GetLastError();
        EXPECT_TRUE(FindClose(h));
        return names;
    };
    using Names = std::vector<std::string>;
    // The names are compared in order, sorted without regard to case, so "Sub" comes between
    // "readme" and "x.cab". A pattern "*.*" also takes names without a dot, and "README.*" finds
    // "readme". A folder that exists but has no match gives "file not found", a missing folder
    // "path not found".
    struct Case {
        const char16_t* pattern;
        Names names;
        DWORD error;  // after the last entry, or of FindFirstFile when nothing matched
    } cases[] = {
        {u"\\cache\\*.CHE", {"a.che", "B.CHE"}, ERROR_NO_MORE_FILES},
        {u"\\Cache\\*.*",
         {".", "..", "a.che", "B.CHE", "link", "readme", "Sub", "x.cab"},
         ERROR_NO_MORE_FILES},
        {u"\\Cache\\*",
         {".", "..", "a.che", "B.CHE", "link", "readme", "Sub", "x.cab"},
         ERROR_NO_MORE_FILES},
        {u"\\Cache\\README.*", {"readme"}, ERROR_NO_MORE_FILES},
        {u"\\Cache\\?.CAB", {"x.cab"}, ERROR_NO_MORE_FILES},
        {u"\\Cache\\*E", {"a.che", "B.CHE", "readme"}, ERROR_NO_MORE_FILES},
        {u"\\Cache\\README", {"readme"}, ERROR_NO_MORE_FILES},
        {u"\\Cache\\*.zip", {}, ERROR_FILE_NOT_FOUND},
        {u"\\Cache\\gone", {}, ERROR_FILE_NOT_FOUND},
        {u"\\Nowhere\\*.*", {}, ERROR_PATH_NOT_FOUND},
        {u"\\C*", {"C", "Cache"}, ERROR_NO_MORE_FILES},  // no "." or ".." in a root
    };
    for (const Case& c : cases) {
        DWORD error = 0;
        EXPECT_EQ(list(c.pattern, error), c.names) << Narrow(c.pattern);
        EXPECT_EQ(error, c.error) << Narrow(c.pattern);
    }

    WIN32_FIND_DATAA data;
    // A pattern without wildcards finds exactly one entry, spelled as on disk and with the five
    // bytes of "12345" as its size. The next step must then report the end.
    HANDLE h = FindFirstFileA("\\CACHE\\A.CHE", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(data.cFileName), "a.che");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    FindClose(h);
    // Only "Sub" starts with an s in either case, so this is the folder's entry.
    h = FindFirstFileA("\\Cache\\s*", &data);
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    FindClose(h);
    // The search handle is no longer valid after the first close, and closing it again must be
    // reported.
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, CurrentDirectoryCarriesRelativeFiles) {
    // After this, relative names start at C:\Windows, and names with a leading backslash start at
    // the root of C: and no longer at the root of the device folder.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Windows"));
    HANDLE h = CreateFileA("alerts.log", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_FLAG_WRITE_THROUGH, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(Fs("C/Windows/alerts.log")));
    EXPECT_TRUE(CreateDirectoryA("\\000042", nullptr));  // on C:, the current drive
    EXPECT_TRUE(std::filesystem::is_directory(Fs("C/000042")));
}

// Storage sizes, the volume's serial number and its label are read from profile.ini; the Windows
// folder is checked both with enough room and with too little.
TEST_F(FilesTest, StoreVolumeAndWindowsFolderComeFromTheProfile) {
    // The stream is a temporary and closes at the end of the statement, so the profile is complete
    // on disk before the first call needs it.
    std::ofstream(Device() / "profile.ini")
        << "[Device]\nStoreFreeBytes=204799\nStoreSize=1048576\nVolumeSerial=0x1234ABCD\n"
           "VolumeLabel=HANDHELD\n";
    STORE_INFORMATION store{};
    ASSERT_TRUE(GetStoreInformation(&store));
    EXPECT_EQ(store.dwFreeSize, 204799u);
    EXPECT_EQ(store.dwStoreSize, 1048576u);

    DWORD serial = 0, maxComponent = 0, flags = 0;
    char label[32], system[32];
    ASSERT_TRUE(GetVolumeInformationA("c:\\", label, sizeof label, &serial, &maxComponent, &flags,
                                      system, sizeof system));
    EXPECT_EQ(serial, 0x1234ABCDu);
    EXPECT_EQ(maxComponent, 255u);
    EXPECT_EQ(std::string(label), "HANDHELD");
    // There is no drive E: on this device, so the call must fail rather than describe another
    // volume.
    EXPECT_FALSE(GetVolumeInformationW(u"E:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    char windows[MAX_PATH];
    // On success the result leaves out the terminating zero: "C:\Windows" has 10 characters.
    EXPECT_EQ(GetWindowsDirectoryA(windows, MAX_PATH), 10u);
    EXPECT_EQ(std::string(windows), "C:\\Windows");
    // When the buffer is too short, the result is the size needed with the terminating zero, 10 +
    // 1 = 11, so a result larger than the buffer means that nothing usable was stored.
    EXPECT_EQ(GetWindowsDirectoryA(windows, 4), 11u);
    char16_t wide[4];
    // The wide form counts characters and not bytes, so it gives 11 as well.
    EXPECT_EQ(GetWindowsDirectoryW(wide, 4), 11u);
}

}  // namespace
