// The A functions reach the objects of their W twins: an 8-bit name is code page 1252, whose
// bytes 0x80-0x9F are not the characters of the same number.
#include <stdlib.h>
#include "host/false_reports.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

using testing_support::DeviceTest;
using testing_support::LibDir;

// Bytes 0x80-0x9F and the UTF-16 characters code page 1252 gives them, written out here so
// that the test does not lean on the converter it checks.
std::string HighBytes() {
    // The counter is an int because a signed char could not hold 0x80, let alone end the loop at
    // 0x9F. The result has 32 bytes, and byte 0x80 + i sits at index i.
    std::string s;
    for (int b = 0x80; b <= 0x9F; ++b) s.push_back(static_cast<char>(b));
    return s;
}
// Index i holds the character of byte 0x80 + i, so this string lines up with HighBytes(): index 0
// is U+20AC for byte 0x80. Each character takes one UTF-16 unit, which lets the module test cut it
// by position. Five entries (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep the number of their byte, so they
// alone could not tell a right conversion from plain widening.
const std::u16string kHighChars =
    u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D"
    u"\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A"
    u"\u0153\u009D\u017E\u0178";

// The same bytes widened one by one (each byte as the character of its number): the name the
// A functions must not reach.
std::u16string Widened(const std::string& bytes) {
    std::u16string out;
    // The cast to unsigned char matters where char is signed: without it byte 0x80 would be
    // sign-extended to 0xFF80 instead of becoming 0x0080.
    for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
    return out;
}

struct Case {
    // Put into the failure output by SCOPED_TRACE, since all the cases run inside one test.
    const char* what;
    // Creates an object by the 8-bit name and checks that the W call by the UTF-16 name meets it
    // (and that the widened name does not).
    std::function<void(const std::string& a, const std::u16string& w, const std::u16string& bad)>
        check;
};

// Checks that the second creation found the object of the first. It closes only the second handle;
// the first stays with the caller, who may still need the object alive. A failed ASSERT here
// leaves this helper only, and the caller carries on.
void ExpectMeets(HANDLE created, HANDLE second, DWORD secondError) {
    ASSERT_NE(created, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(secondError, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(second);
}

// A named object of a kind made by an A call, met by the W call, and the other way round.
template <class MakeA, class MakeW>
void NamedObject(const std::string& a, const std::u16string& w, const std::u16string& bad,
                 MakeA makeA, MakeW makeW) {
    // This handle stays open through the first half, because a named object lives only while some
    // handle to it is open. Closing it early would make the W call create a new object instead of
    // meeting this one.
    HANDLE h = makeA(a.c_str());
    ASSERT_NE(h, 0u);
    HANDLE g = makeW(w.c_str());
    // The last error is read as an argument, before any check in ExpectMeets runs, so that no
    // later call can overwrite it.
    ExpectMeets(h, g, GetLastError());
    // The true object is still open here, so a last error of 0 shows that the widened name made a
    // separate, new object.
    HANDLE other = makeW(bad.c_str());
    ASSERT_NE(other, 0u);
    EXPECT_EQ(GetLastError(), 0u) << "the widened name reached the object";
    CloseHandle(other);
    // With the last handle gone the name is free again, and the second half can start with W as
    // the creator and A as the one that must meet it.
    CloseHandle(h);
    h = makeW(w.c_str());
    g = makeA(a.c_str());
    ExpectMeets(h, g, GetLastError());
    CloseHandle(h);
}

// Each entry is an independent check for one kind of object. The lambdas capture nothing and get
// their three names from the test, so they clean up after themselves to keep the names free for
// the entries that follow.
const Case kCases[] = {
    {"event",
     [](auto& a, auto& w, auto& bad) {
         // TRUE asks for manual reset and FALSE for an unsignaled start, which holds for the event
         // made below too.
         NamedObject(
             a, w, bad, [](LPCSTR n) { return CreateEventA(nullptr, TRUE, FALSE, n); },
             [](LPCWSTR n) { return CreateEventW(nullptr, TRUE, FALSE, n); });
         // NamedObject has closed its handles, so this makes a fresh event by the W name for the
         // Open form to find.
         HANDLE h = CreateEventW(nullptr, TRUE, FALSE, w.c_str());
         HANDLE o = OpenEventA(EVENT_ALL_ACCESS, FALSE, a.c_str());
         ASSERT_NE(o, 0u);
         // Signaling through the A handle and seeing it through the W handle proves that both
         // stand for one event. The timeout of 0 only polls, so a wrong object fails the check at
         // once instead of hanging the test.
         SetEvent(o);
         EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
         CloseHandle(o);
         CloseHandle(h);
     }},
    {"mutex",
     [](auto& a, auto& w, auto& bad) {
         // FALSE means the creator does not own the mutex, so the handles can be closed without a
         // release first.
         NamedObject(
             a, w, bad, [](LPCSTR n) { return CreateMutexA(nullptr, FALSE, n); },
             [](LPCWSTR n) { return CreateMutexW(nullptr, FALSE, n); });
     }},
    {"semaphore",
     [](auto& a, auto& w, auto& bad) {
         // The count starts at 0 with a maximum of 1; the maximum has to be above zero for the
         // creation to succeed.
         NamedObject(
             a, w, bad, [](LPCSTR n) { return CreateSemaphoreA(nullptr, 0, 1, n); },
             [](LPCWSTR n) { return CreateSemaphoreW(nullptr, 0, 1, n); });
     }},
    {"section",
     [](auto& a, auto& w, auto& bad) {
         NamedObject(
             a, w, bad,
             [](LPCSTR n) {
                 // INVALID_HANDLE_VALUE asks for a section with no file behind it, so the size
                 // must be given: 4096 bytes.
                 return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                           n);
             },
             [](LPCWSTR n) {
                 return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                           n);
             });
         // The section is made anew, as the Open calls do not create anything and need a live
         // object to find.
         HANDLE h =
             CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, w.c_str());
         HANDLE o = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, a.c_str());
         EXPECT_NE(o, 0u);
         // Opening by the widened name must give 0 while the section exists, which is the direct
         // proof that the two names are distinct.
         EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, bad.c_str()), 0u);
         CloseHandle(o);
         CloseHandle(h);
     }},
    {"file",
     [](auto& a, auto& w, auto& bad) {
         // The backslash puts the names at the root, so they do not depend on the current
         // directory, which this case changes further down.
         std::string pa = "\\" + a;
         std::u16string pw = u"\\" + w, pbad = u"\\" + bad;
         // CREATE_NEW fails if the file is already there, so success means that this very call
         // made it.
         HANDLE f = CreateFileA(pa.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, 0);
         ASSERT_NE(f, INVALID_HANDLE_VALUE);
         CloseHandle(f);
         EXPECT_NE(GetFileAttributesW(pw.c_str()), INVALID_FILE_ATTRIBUTES);
         EXPECT_EQ(GetFileAttributesW(pbad.c_str()), INVALID_FILE_ATTRIBUTES);
         // Attributes are written through the A name and read back through the W name, so a write
         // that went to another file would show.
         EXPECT_EQ(SetFileAttributesA(pa.c_str(), FILE_ATTRIBUTE_READONLY), TRUE);
         EXPECT_EQ(GetFileAttributesW(pw.c_str()) & FILE_ATTRIBUTE_READONLY,
                   static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
         // The read-only mark is taken off again before the copy, move and delete steps, since
         // Win32 refuses to delete a read-only file.
         EXPECT_EQ(SetFileAttributesA(pa.c_str(), FILE_ATTRIBUTE_NORMAL), TRUE);
         WIN32_FIND_DATAA foundA;
         HANDLE find = FindFirstFileA(pa.c_str(), &foundA);
         ASSERT_NE(find, INVALID_HANDLE_VALUE);
         // Here the conversion runs the other way, from the stored UTF-16 name to 8-bit output.
         // The find data holds the bare name, hence the comparison with a and not with pa.
         EXPECT_EQ(std::string(foundA.cFileName), a);
         FindClose(find);
         // The suffixes c and m give the copy and the moved file names of their own beside the
         // first file. Each step is made by an A call and confirmed by a W lookup, so source and
         // target names are both covered.
         std::string copyA = pa + "c", movedA = pa + "m";
         EXPECT_EQ(CopyFileA(pa.c_str(), copyA.c_str(), TRUE), TRUE);
         EXPECT_NE(GetFileAttributesW((pw + u"c").c_str()), INVALID_FILE_ATTRIBUTES);
         EXPECT_EQ(MoveFileA(copyA.c_str(), movedA.c_str()), TRUE);
         EXPECT_NE(GetFileAttributesW((pw + u"m").c_str()), INVALID_FILE_ATTRIBUTES);
         EXPECT_EQ(DeleteFileA(movedA.c_str()), TRUE);
         EXPECT_EQ(DeleteFileW(pw.c_str()), TRUE);
         std::string dirA = pa + "d";
         EXPECT_EQ(CreateDirectoryA(dirA.c_str(), nullptr), TRUE);
         EXPECT_EQ(SetCurrentDirectoryA(dirA.c_str()), TRUE);
         // The directory set through the A form is read through the W form, and must come back as
         // the full path from the root.
         WCHAR current[MAX_PATH];
         GetCurrentDirectoryW(MAX_PATH, current);
         EXPECT_EQ(std::u16string(current), pw + u"d");
         // The directory has to stop being the current one before it can be removed.
         SetCurrentDirectoryW(u"\\");
         EXPECT_EQ(RemoveDirectoryW((pw + u"d").c_str()), TRUE);
         // Now the roles change: W creates the directory and A removes it, and the last lookup
         // confirms that it is gone.
         EXPECT_EQ(CreateDirectoryW((pw + u"d").c_str(), nullptr), TRUE);
         EXPECT_EQ(RemoveDirectoryA(dirA.c_str()), TRUE);
         EXPECT_EQ(GetFileAttributesW((pw + u"d").c_str()), INVALID_FILE_ATTRIBUTES);
     }},
    {"process",
     [](auto& a, auto& w, auto&) {
         // A file that is no program: found (bad format), where a missing one is not found.
         std::u16string pw = u"\\" + w + u".txt";
         // The file is created and closed with nothing written, so it exists but holds no program
         // image.
         HANDLE f = CreateFileW(pw.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, 0);
         ASSERT_NE(f, INVALID_HANDLE_VALUE);
         CloseHandle(f);
         std::string pa = "\\" + a + ".txt";
         PROCESS_INFORMATION pi{};
         // The program is named by the first argument here. ERROR_BAD_EXE_FORMAT shows that the
         // converted path led to the file, as a wrong conversion would end in a not-found error.
         EXPECT_FALSE(CreateProcessA(pa.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, nullptr, &pi));
         EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
         // The second form gives no program name, so the path must be taken from the command line
         // up to the first space. It is passed with data() because the parameter points to
         // writable text.
         std::string line = pa + " argument";
         EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, nullptr, &pi));
         EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
         DeleteFileW(pw.c_str());
     }},
    {"registry",
     [](auto& a, auto& w, auto& bad) {
         // key comes from the A call and same from the W call; values written through one are then
         // read through the other.
         HKEY key = 0, same = 0;
         ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, a.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                   nullptr, &key, nullptr),
                   ERROR_SUCCESS);
         ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, w.c_str(), 0, KEY_ALL_ACCESS, &same),
                   ERROR_SUCCESS);
         HKEY none = 0;
         // Opening does not create a key, so the widened name must be reported as missing.
         EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, bad.c_str(), 0, KEY_ALL_ACCESS, &none),
                   ERROR_FILE_NOT_FOUND);
         // The value name contains the high bytes, while the data is a number. Only the name may
         // be converted: the 7 must arrive unchanged.
         DWORD value = 7;
         ASSERT_EQ(RegSetValueExA(key, a.c_str(), 0, REG_DWORD,
                                  reinterpret_cast<const BYTE*>(&value), sizeof value),
                   ERROR_SUCCESS);
         // The size is in bytes and is both input and output. The call overwrites it, so it is set
         // again before each later query.
         DWORD read = 0, size = sizeof read;
         EXPECT_EQ(RegQueryValueExW(same, w.c_str(), nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(&read), &size),
                   ERROR_SUCCESS);
         EXPECT_EQ(read, 7u);
         // Text data converts as names do.
         std::string text = a + "!";
         // The size counts the closing null: a has 2 + 32 = 34 bytes, the "!" makes 35 and the
         // null 36. As UTF-16 that is 72 bytes, which fits the 128 bytes of wide.
         ASSERT_EQ(
             RegSetValueExA(key, "text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)),
             ERROR_SUCCESS);
         WCHAR wide[64] = {};
         size = sizeof wide;
         EXPECT_EQ(RegQueryValueExW(same, u"text", nullptr, nullptr, reinterpret_cast<BYTE*>(wide),
                                    &size),
                   ERROR_SUCCESS);
         EXPECT_EQ(std::u16string(wide), w + u"!");
         // Deleting by the A name must take away the value that the W name finds, so the next
         // query reports it missing.
         EXPECT_EQ(RegDeleteValueA(key, a.c_str()), ERROR_SUCCESS);
         size = sizeof read;
         EXPECT_EQ(RegQueryValueExW(same, w.c_str(), nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(&read), &size),
                   ERROR_FILE_NOT_FOUND);
         EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
         HKEY connected = 0, remote = 0;
         // A null machine name means the local registry, so this must succeed.
         EXPECT_EQ(RegConnectRegistryA(nullptr, HKEY_CURRENT_USER, &connected), ERROR_SUCCESS);
         RegCloseKey(connected);
         // The two forms are compared with each other rather than with a fixed code: what matters
         // is that the A form gives the same answer as its twin for another machine.
         EXPECT_EQ(RegConnectRegistryA("\\\\elsewhere", HKEY_CURRENT_USER, &remote),
                   RegConnectRegistryW(u"\\\\elsewhere", HKEY_CURRENT_USER, &remote));
         RegCloseKey(same);
         RegCloseKey(key);
         // The short forms, and the names the enumerations give back.
         HKEY child = 0, parent = 0;
         // Subkey c is made by A and opened by W, and d the other way round, so both directions of
         // the short forms are covered with a path of two parts.
         ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, (a + "\\c").c_str(), &child), ERROR_SUCCESS);
         RegCloseKey(child);
         ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, (w + u"\\c").c_str(), &child), ERROR_SUCCESS);
         RegCloseKey(child);
         ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, (w + u"\\d").c_str(), &child), ERROR_SUCCESS);
         RegCloseKey(child);
         ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, (a + "\\d").c_str(), &child), ERROR_SUCCESS);
         RegCloseKey(child);
         ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, a.c_str(), 0, KEY_ALL_ACCESS, &parent),
                   ERROR_SUCCESS);
         // A third subkey carries the high characters in its own name, which gives the
         // enumerations below something to convert back.
         ASSERT_EQ(RegCreateKeyExW(parent, w.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   &child, nullptr),
                   ERROR_SUCCESS);
         RegCloseKey(child);
         // A set is used so that the test does not depend on the order in which the subkeys are
         // listed.
         std::set<std::string> names;
         char name[64];
         // The index rises until a call fails, which is how the end of the list is reported. The
         // size is in bytes for this form.
         for (DWORD i = 0; RegEnumKeyA(parent, i, name, sizeof name) == ERROR_SUCCESS; ++i)
             names.insert(name);
         EXPECT_EQ(names, (std::set<std::string>{"c", "d", a}));
         // On input the length is the room in the buffer; on output it is the length of the name
         // without its null. Index 2 is the last of the three subkeys, and strlen makes the check
         // hold whichever one that is.
         DWORD length = sizeof name;
         ASSERT_EQ(RegEnumKeyExA(parent, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
                   ERROR_SUCCESS);
         EXPECT_EQ(length, std::strlen(name));
         WCHAR wideName[64];
         std::set<std::u16string> wideNames;
         // The size here counts characters, so it is 64 and not sizeof wideName, which would be
         // 128.
         for (DWORD i = 0; RegEnumKeyW(parent, i, wideName, 64) == ERROR_SUCCESS; ++i)
             wideNames.insert(wideName);
         EXPECT_EQ(wideNames, (std::set<std::u16string>{u"c", u"d", w}));
         DWORD subKeys = 0, longest = 0;
         EXPECT_EQ(RegQueryInfoKeyA(parent, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr),
                   ERROR_SUCCESS);
         EXPECT_EQ(subKeys, 3u);
         // The longest name is counted in 8-bit characters: 34 for a, against 1 for c and d.
         EXPECT_EQ(longest, a.size());
         RegCloseKey(parent);
         // The subkeys are deleted before their parent, so each delete names a key with nothing
         // left under it. The W open at the end confirms that the A deletes removed the key
         // itself.
         for (const char* sub : {"\\c", "\\d"})
             EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, (a + sub).c_str()), ERROR_SUCCESS);
         EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, (a + "\\" + a).c_str()), ERROR_SUCCESS);
         EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, a.c_str()), ERROR_SUCCESS);
         EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, w.c_str(), 0, KEY_ALL_ACCESS, &none),
                   ERROR_FILE_NOT_FOUND);
     }},
    {"window class and message",
     [](auto& a, auto& w, auto&) {
         // The zeroed structure leaves the instance at 0, which matches the 0 passed to the
         // unregister call. A class registered under the 8-bit name must be found by its UTF-16
         // name, and then the reverse.
         WNDCLASSA wc{};
         wc.lpfnWndProc = DefWindowProcA;
         wc.lpszClassName = a.c_str();
         ASSERT_NE(RegisterClassA(&wc), 0);
         EXPECT_EQ(UnregisterClassW(w.c_str(), 0), TRUE);
         WNDCLASSW wcw{};
         wcw.lpfnWndProc = DefWindowProcW;
         wcw.lpszClassName = w.c_str();
         ASSERT_NE(RegisterClassW(&wcw), 0);
         EXPECT_EQ(UnregisterClassA(a.c_str(), 0), TRUE);
         UINT message = RegisterWindowMessageA(a.c_str());
         // This check comes first because two failed registrations would both give 0 and so pass
         // as equal.
         EXPECT_NE(message, 0u);
         EXPECT_EQ(RegisterWindowMessageW(w.c_str()), message);
     }},
};

class AnsiNamesTest : public DeviceTest {};

TEST_F(AnsiNamesTest, EachAFunctionMeetsTheObjectOfItsWTwin) {
    // All three names start with "aw" and have 34 characters. They part at the third: byte 0x80 in
    // a, U+20AC in w, U+0080 in bad.
    const std::string a = "aw" + HighBytes();
    const std::u16string w = u"aw" + kHighChars;
    const std::u16string bad = Widened(a);
    for (const Case& c : kCases) {
        // A failed ASSERT ends only the lambda it is in, so the remaining kinds are still tried;
        // the trace tells which one failed.
        SCOPED_TRACE(c.what);
        c.check(a, w, bad);
    }
}

TEST_F(AnsiNamesTest, ModuleNamedIn1252IsTheModuleOfTheWideName) {
    // Index 1 (U+0081) is left out to match the byte erased from a below: after "Mod" at 0 to 2,
    // byte 0x80 is at 3 and 0x81 at 4.
    const std::u16string w = u"Mod" + kHighChars.substr(0, 1) + kHighChars.substr(2);
    std::string a = "Mod" + HighBytes();
    a.erase(4, 1);                 // no 0x81: a control character stays out of a file name here
    unsetenv("HOST_MODULE_PATH");  // modules are sought in the device's Windows folder
    // The folder is made anew in lower case, so that on a case-sensitive file system no second
    // spelling of it remains.
    std::filesystem::remove_all(Fs("Windows"));
    std::filesystem::create_directories(Fs("windows"));
    // The library is stored on the host under the UTF-8 form of the name with .so, while the calls
    // below ask for the same name with .dll.
    std::filesystem::copy_file(LibDir() / "ModTest.so",
                               Fs("windows/" + host::WideToUtf8(w) + ".so"));
    HMODULE byA = LoadLibraryA((a + ".dll").c_str());
    ASSERT_NE(byA, 0u);
    // Equal handles show that both names lead to one loaded module and not to a second copy.
    EXPECT_EQ(GetModuleHandleW((w + u".dll").c_str()), byA);
    EXPECT_EQ(GetModuleHandleA((a + ".dll").c_str()), byA);
    EXPECT_EQ(LoadLibraryW((w + u".dll").c_str()), byA);
    // Two loads need two frees. The GetModuleHandle calls add no reference and so need none.
    FreeLibrary(byA);
    FreeLibrary(byA);
}

TEST(WideArgTest, OutputsOfTheAFormsAreTheWOutputsIn1252) {
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(0, path, CSIDL_PERSONAL, FALSE));
    WCHAR wide[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathW(0, wide, CSIDL_PERSONAL, FALSE));
    EXPECT_EQ(Widened(path), std::u16string(wide));  // ASCII: each byte is its character
    // Debug output goes to standard error as UTF-8, from either form.
    testing::internal::CaptureStderr();
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    OutputDebugStringA(("a" + HighBytes().substr(0, 1) + "\n").c_str());
    HOST_STRING_COPY_FALSE_REPORTS_END
    OutputDebugStringW(u"b\u20AC\n");
    // Byte 0x80 and U+20AC must both come out as the three bytes E2 82 AC.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\xE2\x82\xAC\nb\xE2\x82\xAC\n");
}

TEST(WideArgTest, NullStaysNullAndEveryByteHasItsCharacter) {
    // The last error is set to something else first, so that the 0 checked below must have been
    // written by CreateEventA.
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE unnamed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(unnamed, 0u);
    EXPECT_EQ(GetLastError(), 0u) << "a null name is an unnamed event";
    CloseHandle(unnamed);
    WCHAR wide[40];
    const std::string bytes = HighBytes();
    // A length of -1 converts up to and including the null, so 32 bytes give 33 characters.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, wide, 40), 33);
    EXPECT_EQ(std::u16string(wide), kHighChars);
    // The way back must restore all 32 bytes, including the five whose character has the same
    // number.
    EXPECT_EQ(host::WideToAnsi(kHighChars), bytes);
}

}  // namespace
