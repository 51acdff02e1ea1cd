/*
 * Runs the registry calls, in their wide and 8-bit forms, against a device folder made for the
 * test, and pins down error numbers, sizes, order, spelling and text conversion. Later tests set
 * threads and helper programs (reg_writer, registry_db, hostctl) on the same database, to show
 * that changes cross process borders and acknowledged writes survive. The device in use is the one
 * HOST_DEVICE names, so tests that switch it must switch it back. Handles made through the fixture
 * are closed at the end of the test, before the device is taken down.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "host/false_reports.h"

#include "host/device.h"
#include "host/ras.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::DeviceTest;
using testing_support::RunProcess;

// Keeps the handles a test has opened and closes them in TearDown, so test bodies may return early
// from a failed ASSERT without leaking them.
class RegistryTest : public DeviceTest {
protected:
    void TearDown() override {
        // Closing comes before the base class's TearDown, while the device these handles belong to
        // is still set up. Results are ignored, since a handle may already be stale by then.
        for (HKEY h : open_) RegCloseKey(h);
        DeviceTest::TearDown();
    }

    // Creates (or opens) a key the test closes at its end.
    HKEY Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr) {
        // A failed create is reported without ending the test, because a function that returns a
        // value cannot use ASSERT; the caller then carries on with handle 0. No access rights are
        // asked for, which matters when the local machine root is read-only.
        HKEY h = 0;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &h, disposition),
                  ERROR_SUCCESS);
        open_.push_back(h);
        return h;
    }

    // Writes the device's profile setting rather than calling into the registry. It takes effect
    // on keys that are already open, in both directions.
    void SetHklmReadOnly(bool readOnly) {
        SetProfile("Device", "HklmReadOnly", readOnly ? "1" : "0");
    }

    std::vector<HKEY> open_;
};

std::vector<BYTE> Bytes(std::u16string_view text) {
    // One unit more than the text is allotted, and the vector starts zeroed, so the bytes end in a
    // UTF-16 terminator: "abc" gives (3 + 1) * 2 = 8 bytes.
    std::vector<BYTE> out((text.size() + 1) * 2);
    std::memcpy(out.data(), text.data(), text.size() * 2);
    return out;
}

// Hands the error number back unchecked, so that tests can expect failures such as
// ERROR_KEY_DELETED as easily as success.
LONG SetDword(HKEY h, const char16_t* name, DWORD value) {
    return RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

LONG GetDword(HKEY h, const char16_t* name, DWORD& value) {
    // The type is fetched but not compared, so callers learn the number and the error, not whether
    // the value really was a REG_DWORD.
    DWORD size = 4, type = 0;
    return RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
}

// Names by index until the enumeration ends.
std::vector<std::u16string> Names(const std::function<LONG(DWORD, LPWSTR, LPDWORD)>& next) {
    std::vector<std::u16string> names;
    WCHAR name[256];
    DWORD count = 256;
    // The call replaces count with the length of the name it returned, so the full capacity has to
    // be restored before the next index. Any error ends the loop, not just the end of the items; a
    // deleted key would therefore look like an empty one.
    for (DWORD i = 0; next(i, name, &count) == ERROR_SUCCESS; ++i, count = 256)
        names.emplace_back(name, count);
    return names;
}

std::vector<std::u16string> SubKeys(HKEY h) {
    return Names([h](DWORD i, LPWSTR name, LPDWORD count) {
        return RegEnumKeyExW(h, i, name, count, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<std::u16string> ValueNames(HKEY h) {
    return Names([h](DWORD i, LPWSTR name, LPDWORD count) {
        return RegEnumValueW(h, i, name, count, nullptr, nullptr, nullptr, nullptr);
    });
}

TEST_F(RegistryTest, ErrorNumbersAndSizes) {
    // The value "Small" holds three characters and a terminator, and the cases below read it with
    // buffers just too small and just large enough.
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Halvoran");
    std::vector<BYTE> abc = Bytes(u"abc");  // 8 bytes
    ASSERT_EQ(RegSetValueExW(key, u"Small", 0, REG_SZ, abc.data(), 8), ERROR_SUCCESS);

    // A case's call may set size before it uses it; whatever size holds afterwards is compared
    // too, so a call that must leave it alone is caught if it does not.
    struct Case {
        const char* what;
        std::function<LONG(DWORD& size)> call;
        LONG rc;
        DWORD size;  // *lpcbData afterwards where the call has one, else 0
    };
    BYTE buf[64];
    const Case cases[] = {
        {"size-only query of a missing value",
         [&](DWORD& size) {
             // Asking only for the size of a missing value gives ERROR_INVALID_PARAMETER, whereas
             // asking for its data gives ERROR_FILE_NOT_FOUND. Code that tests for a missing value
             // has to know which of the two queries it made.
             return RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size);
         },
         ERROR_INVALID_PARAMETER, 0},
        {"size-only query (A) of a missing value",
         [&](DWORD& size) {
             return RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size);
         },
         ERROR_INVALID_PARAMETER, 0},
        {"data read of a missing value",
         [&](DWORD& size) {
             size = sizeof buf;
             // On a missing value the size stays what the caller passed in, here the whole buffer.
             return RegQueryValueExW(key, u"Missing", nullptr, nullptr, buf, &size);
         },
         ERROR_FILE_NOT_FOUND, sizeof buf},
        {"open of a missing key",
         [&](DWORD&) {
             HKEY h = 0;
             return RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Nowhere", 0, 0, &h);
         },
         ERROR_FILE_NOT_FOUND, 0},
        {"delete of a missing value", [&](DWORD&) { return RegDeleteValueW(key, u"Missing"); },
         ERROR_INVALID_PARAMETER, 0},
        {"delete of a missing key", [&](DWORD&) { return RegDeleteKeyW(key, u"Nowhere"); },
         ERROR_FILE_NOT_FOUND, 0},
        {"size-only query of a present value",
         [&](DWORD& size) {
             // The name is spelled in lower case on purpose: the value was stored as "Small".
             return RegQueryValueExW(key, u"small", nullptr, nullptr, nullptr, &size);
         },
         ERROR_SUCCESS, 8},
        {"data read into a short buffer",
         [&](DWORD& size) {
             size = 7;
             // One byte short of the 8 stored: the call fails but puts the needed size into size,
             // so the caller can retry with a larger buffer.
             return RegQueryValueExW(key, u"Small", nullptr, nullptr, buf, &size);
         },
         ERROR_MORE_DATA, 8},
        {"data read (A) into a short buffer",
         [&](DWORD& size) {
             size = 3;
             // The 8-bit form counts converted bytes, so the same text needs 3 + 1 = 4 instead of
             // 8, and a buffer of 3 is one short.
             return RegQueryValueExA(key, "Small", nullptr, nullptr, buf, &size);
         },
         ERROR_MORE_DATA, 4},
        {"data read into an exact buffer",
         [&](DWORD& size) {
             size = 8;
             return RegQueryValueExW(key, u"Small", nullptr, nullptr, buf, &size);
         },
         ERROR_SUCCESS, 8},
        {"a handle that was never opened",
         [&](DWORD& size) {
             return RegQueryValueExW(0x7FF0, u"Small", nullptr, nullptr, nullptr, &size);
         },
         ERROR_INVALID_HANDLE, 0},
        {"connect to another machine",
         [&](DWORD&) {
             HKEY h = 0;
             return RegConnectRegistryW(u"\\\\elsewhere", HKEY_LOCAL_MACHINE, &h);
         },
         ERROR_BAD_NETPATH, 0},
    };
    for (const Case& c : cases) {
        // Starts at 0 for each case, which is also the expected value where the call never touches
        // it.
        DWORD size = 0;
        EXPECT_EQ(c.call(size), c.rc) << c.what;
        EXPECT_EQ(size, c.size) << c.what;
    }
}

TEST_F(RegistryTest, TypesAndBytesComeBackAsStored) {
    HKEY key = Create(HKEY_CURRENT_USER, u"Types");
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Includes data that does not fit its type: a REG_SZ without terminator, a binary value of no
    // bytes and a type number that has no name here. The registry must store and return type and
    // bytes as given, without completing or checking them.
    const Case cases[] = {
        {u"None", REG_NONE, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {u"BigEndian", REG_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}},
        {u"EmptyBinary", REG_BINARY, {}},
        {u"BinaryWithZeros", REG_BINARY, {0, 0, 0xFF, 0}},
        {u"UnterminatedSz", REG_SZ, {'h', 0, 'i', 0}},
        {u"EmptySz", REG_SZ, {0, 0}},
        {u"Multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {u"Link", REG_LINK, {'x', 0}},
        {u"OddType", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS)
            << static_cast<const void*>(c.name);
    for (const Case& c : cases) {
        BYTE buf[32];
        // The type starts at a number that none of the cases use, so a query that forgets to fill
        // it in cannot pass.
        DWORD type = 99, size = sizeof buf;
        ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::vector<BYTE>(buf, buf + size), c.data) << "type " << c.type;
    }

    // Overwriting changes type and bytes but keeps the value's place and spelling.
    DWORD one = 1;
    // "NONE" finds the value stored as "None". The enumeration below must still list it first and
    // in its old spelling, so an overwrite may not be done as a delete followed by an insert.
    ASSERT_EQ(RegSetValueExW(key, u"NONE", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(key, u"None", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(ValueNames(key).front(), u"None");

    // The default value is the one with the empty name; null names it too.
    std::vector<BYTE> text = Bytes(u"default");
    // "default" has seven characters, so with its terminator it takes (7 + 1) * 2 = 16 bytes. It
    // is written under a null name and read back under an empty one.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, text.data(), 16), ERROR_SUCCESS);
    WCHAR read[16];
    size = sizeof read;
    ASSERT_EQ(RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<BYTE*>(read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(read), u"default");
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirSpelling) {
    DWORD disposition = 0;
    // The disposition tells whether the last key of the path was new. Blanks, '@', '#' and '!' are
    // ordinary characters in a key name; the backslash alone separates the parts.
    HKEY created =
        Create(HKEY_LOCAL_MACHINE, u"Software\\Halvoran\\Dialer\\@All #2 !", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    ASSERT_EQ(SetDword(created, u"ProxyPort", 8080), ERROR_SUCCESS);
    // The capital umlaut is outside ASCII, so folding case for A to Z alone would not find this
    // value under its lower-case spelling below.
    ASSERT_EQ(SetDword(created, u"Ärger", 1), ERROR_SUCCESS);

    // Every part of the path differs in case from the first call, yet the existing key must be
    // opened. Opening it this way must not change the spelling that enumeration reports.
    HKEY again = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\halvoran\\DIALER\\@all #2 !", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    ASSERT_EQ(SetDword(again, u"PROXYPORT", 8081), ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(GetDword(created, u"proxyport", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 8081u);
    EXPECT_EQ(GetDword(created, u"äRGER", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);

    HKEY dialer = Create(HKEY_LOCAL_MACHINE, u"software\\HALVORAN\\dialer");
    EXPECT_EQ(SubKeys(dialer), std::vector<std::u16string>{u"@All #2 !"});
    // Writing "PROXYPORT" changed the number but neither the name nor its place ahead of the
    // second value.
    EXPECT_EQ(ValueNames(again), (std::vector<std::u16string>{u"ProxyPort", u"Ärger"}));
    HKEY software = Create(HKEY_LOCAL_MACHINE, u"Software");
    EXPECT_EQ(SubKeys(software), std::vector<std::u16string>{u"Halvoran"});
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrderAndEndsWith259) {
    HKEY key = Create(HKEY_CURRENT_USER, u"Order");
    // The names are out of alphabetical order and mix upper and lower case, so any sorted
    // enumeration would differ from the expected lists.
    for (const char16_t* name : {u"m", u"B", u"z", u"a"}) Create(key, name);
    for (const char16_t* name : {u"Zeta", u"alpha", u"Mid"}) ASSERT_EQ(SetDword(key, name, 1), 0);
    EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"m", u"B", u"z", u"a"}));
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Zeta", u"alpha", u"Mid"}));

    // A deleted key leaves the others in order; a new one comes last.
    ASSERT_EQ(RegDeleteKeyW(key, u"z"), ERROR_SUCCESS);
    Create(key, u"c");
    ASSERT_EQ(RegDeleteValueW(key, u"alpha"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"beta", 2), ERROR_SUCCESS);
    // Started as m, B, z, a; without z and with c added that leaves m, B, a, c. Indexes close up
    // after a deletion, so an index is not a lasting name for a key.
    EXPECT_EQ(SubKeys(key), (std::vector<std::u16string>{u"m", u"B", u"a", u"c"}));
    EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Zeta", u"Mid", u"beta"}));

    WCHAR name[8];
    DWORD count = 8;
    // Four subkeys have the indexes 0 to 3, so 4 is the first one past the end; for the three
    // values below it is 3.
    EXPECT_EQ(RegEnumKeyExW(key, 4, name, &count, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    count = 8;
    EXPECT_EQ(RegEnumValueW(key, 3, name, &count, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    // "Zeta" needs five characters with its terminator.
    count = 4;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &count, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    count = 5;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &count, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The capacity passed in counts the terminator, the length handed back does not: 5 goes in and
    // 4 comes out for "Zeta".
    EXPECT_EQ(count, 4u);
    // A data buffer too small: 234 and the size needed.
    BYTE data[2];
    DWORD type = 0, size = sizeof data;
    count = 8;
    // Index 2 is "beta", a REG_DWORD of 4 bytes against a buffer of 2. Type and needed size are
    // reported even though the data does not fit.
    EXPECT_EQ(RegEnumValueW(key, 2, name, &count, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

    std::vector<BYTE> longer = Bytes(u"twelve chars");
    // "twelve chars" is 12 characters, so its data takes (12 + 1) * 2 = 26 bytes; the key query
    // below must report that as the longest value.
    ASSERT_EQ(RegSetValueExW(key, u"LongestName", 0, REG_SZ, longer.data(), 26), ERROR_SUCCESS);
    Create(key, u"LongerSubKey");
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                               &values, &maxValueName, &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    // Subkeys are now m, B, a, c and LongerSubKey. Name lengths are in characters without
    // terminator (12 for LongerSubKey, 11 for LongestName), while the longest data is in bytes.
    EXPECT_EQ(subKeys, 5u);
    EXPECT_EQ(maxSubKey, 12u);
    EXPECT_EQ(values, 4u);
    EXPECT_EQ(maxValueName, 11u);
    EXPECT_EQ(maxValue, 26u);
}

TEST_F(RegistryTest, EmptySubKeyOpensTheKeyItselfAndRootsAreClosable) {
    DWORD disposition = 0;
    // Even the creating call reports the root as existing when the path is empty, so nothing new
    // is made and the value written next lands in the root itself.
    HKEY root = Create(HKEY_CURRENT_USER, u"", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    ASSERT_EQ(SetDword(root, u"AtRoot", 5), ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, u"atroot", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    HKEY viaNull = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, 0, &viaNull), ERROR_SUCCESS);
    EXPECT_EQ(GetDword(viaNull, u"AtRoot", value), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(viaNull), ERROR_SUCCESS);
    // A second close of the same handle must be refused, which also shows that its number has not
    // been handed out again in between.
    EXPECT_EQ(RegCloseKey(viaNull), ERROR_INVALID_HANDLE);

    // Each root is its own tree, the later ones included.
    for (HKEY r :
         {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA})
        EXPECT_EQ(GetDword(r, u"AtRoot", value), ERROR_FILE_NOT_FOUND) << r;
    // This root takes keys and values of its own, like the more common ones.
    HKEY config = Create(HKEY_CURRENT_CONFIG, u"System\\Setting");
    EXPECT_EQ(SetDword(config, u"x", 1), ERROR_SUCCESS);

    // The roots are constants that no call opened, so closing one reports success instead of an
    // invalid handle.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    HKEY connected = 0;
    // A null machine name means this machine, so the handle leads to the same tree; another
    // machine's name fails with ERROR_BAD_NETPATH.
    ASSERT_EQ(RegConnectRegistryW(nullptr, HKEY_CURRENT_USER, &connected), ERROR_SUCCESS);
    EXPECT_EQ(GetDword(connected, u"AtRoot", value), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(connected), ERROR_SUCCESS);
    // An empty path would name the root itself, and a root cannot be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, DeleteKeyTakesEverythingBelowAndStalesOpenHandles) {
    HKEY deep = Create(HKEY_CURRENT_USER, u"Software\\Halvoran\\Update\\Deep");
    ASSERT_EQ(SetDword(deep, u"v", 1), ERROR_SUCCESS);
    HKEY update = Create(HKEY_CURRENT_USER, u"Software\\Halvoran\\Update");
    ASSERT_EQ(SetDword(update, u"w", 2), ERROR_SUCCESS);
    // This name begins with the name of the key deleted below. It must survive, so the deletion
    // has to compare whole path parts and not just the beginning of the path.
    HKEY sibling = Create(HKEY_CURRENT_USER, u"Software\\HalvoranOther");
    ASSERT_EQ(SetDword(sibling, u"kept", 3), ERROR_SUCCESS);

    // One call removes the key with its subkeys and values, and matches the path without regard to
    // case.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"software\\halvoran"), ERROR_SUCCESS);
    HKEY h = 0;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Halvoran", 0, 0, &h),
              ERROR_FILE_NOT_FOUND);
    DWORD value = 0;
    EXPECT_EQ(GetDword(sibling, u"kept", value), ERROR_SUCCESS);
    HKEY software = Create(HKEY_CURRENT_USER, u"Software");
    EXPECT_EQ(SubKeys(software), std::vector<std::u16string>{u"HalvoranOther"});

    // Handles to the deleted keys fail with 1018 from then on, even once the name is reused.
    Create(HKEY_CURRENT_USER, u"Software\\Halvoran\\Update\\Deep");
    // The path exists again by now, but as a new key. An old handle stays tied to the key it was
    // opened on, so it must not start to read or write the new one.
    EXPECT_EQ(GetDword(deep, u"v", value), ERROR_KEY_DELETED);
    EXPECT_EQ(SetDword(update, u"w", 1), ERROR_KEY_DELETED);
    WCHAR name[8];
    DWORD count = 8;
    EXPECT_EQ(RegEnumKeyExW(update, 0, name, &count, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    // Creating a subkey through a stale handle has to fail too, or it would attach a key to a
    // parent that is gone.
    EXPECT_EQ(RegCreateKeyExW(update, u"New", 0, nullptr, 0, 0, nullptr, &h, nullptr),
              ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, AnotherProcessesWriteIsSeenAtTheNextCall) {
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Shared");
    DWORD size = 0;
    // This miss comes first on purpose: if the process remembered the value as absent, the read
    // after the other program's write would show it.
    ASSERT_EQ(RegQueryValueExW(key, u"Trace", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_PARAMETER);

    std::string writer = (BinDir() / "reg_writer").string();
    auto result = RunProcess({writer, "set", "Software\\Shared", "Trace", "18"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    DWORD value = 0;
    EXPECT_EQ(GetDword(key, u"Trace", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 18u);

    result = RunProcess({writer, "deletekey", "Software\\Shared"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The handle was opened here and the key deleted elsewhere, yet the answer is the same as for
    // a deletion within this process.
    EXPECT_EQ(GetDword(key, u"Trace", value), ERROR_KEY_DELETED);
}

// A program's global objects may use the registry as the program ends, after the main
// thread's own thread-local objects have gone.
TEST_F(RegistryTest, AGlobalObjectWritesAsTheProgramEnds) {
    // The write happens inside the child while it ends, so the exit code alone proves little; the
    // value is read back from this process to show that it reached the database.
    auto result = RunProcess(
        {(BinDir() / "reg_writer").string(), "atexit", "Software\\AtExit", "Written", "7"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\AtExit");
    DWORD value = 0;
    EXPECT_EQ(GetDword(key, u"Written", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
}

TEST_F(RegistryTest, ReadsRepeatedFromTheCacheSeeAnotherProcessesChanges) {
    // Each step first reads the same things twice, so that the second read can come from what
    // this process remembers, then lets another process change them.
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Cached\\Inner");
    ASSERT_EQ(SetDword(key, u"Device", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"Other", 5), ERROR_SUCCESS);
    // Returns the outcome of the second read, the one that may be answered from memory, and fails
    // if the two disagree. The number in value comes from the first read, which is compared with
    // the second only after a success.
    auto readTwice = [&](HKEY h, const char16_t* name, DWORD& value) {
        LONG first = GetDword(h, name, value);
        DWORD again = 0;
        LONG second = GetDword(h, name, again);
        EXPECT_EQ(first, second) << "two reads with no change between disagree";
        if (first == ERROR_SUCCESS) {
            EXPECT_EQ(value, again);
        }
        return second;
    };
    // Closes the key at once, so that a later call has to look the name up again and cannot lean
    // on a handle left open.
    auto opens = [&](const char16_t* path) {
        HKEY h = 0;
        LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, 0, &h);
        if (rc == ERROR_SUCCESS) RegCloseKey(h);
        return rc;
    };
    std::string writer = (BinDir() / "reg_writer").string();
    // A failed ASSERT in here leaves only this lambda, not the test, so the reads that follow
    // still run and may fail as well.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), writer);
        auto result = RunProcess(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    };

    DWORD value = 0;
    ASSERT_EQ(readTwice(key, u"Device", value), ERROR_SUCCESS);
    ASSERT_EQ(value, 1u);
    run({"set", "Software\\Cached\\Inner", "Device", "2"});
    EXPECT_EQ(readTwice(key, u"Device", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);

    // A value that was missing appears.
    ASSERT_EQ(readTwice(key, u"Late", value), ERROR_FILE_NOT_FOUND);
    run({"set", "Software\\Cached\\Inner", "Late", "3"});
    EXPECT_EQ(readTwice(key, u"Late", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);

    // Deleted values are gone, the others stay.
    run({"deletevalue", "Software\\Cached\\Inner", "Device"});
    EXPECT_EQ(readTwice(key, u"Device", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(readTwice(key, u"Other", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);

    // A deleted key: its name no longer opens, its handles answer 1018, also once the name is
    // made again by the other process; a key made by the other process opens.
    ASSERT_EQ(opens(u"Software\\Cached\\Inner"), ERROR_SUCCESS);
    // The missing name is looked up before the other process makes it, so a remembered failure to
    // open would show below.
    ASSERT_EQ(opens(u"Software\\Cached\\Made"), ERROR_FILE_NOT_FOUND);
    run({"deletekey", "Software\\Cached\\Inner"});
    EXPECT_EQ(opens(u"Software\\Cached\\Inner"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(readTwice(key, u"Other", value), ERROR_KEY_DELETED);
    run({"set", "Software\\Cached\\Inner", "Other", "6"});
    run({"set", "Software\\Cached\\Made", "New", "7"});
    // The name exists again with a new "Other", but this handle belongs to the deleted key and
    // must go on failing rather than return 6.
    EXPECT_EQ(readTwice(key, u"Other", value), ERROR_KEY_DELETED);
    EXPECT_EQ(opens(u"Software\\Cached\\Made"), ERROR_SUCCESS);
    // A newly opened handle reaches the new key and its value, in contrast to the old handle
    // above.
    HKEY renewed = Create(HKEY_CURRENT_USER, u"Software\\Cached\\Inner");
    EXPECT_EQ(readTwice(renewed, u"Other", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 6u);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    // The processes start together on a device whose database does not exist yet.
    constexpr int kProcesses = 4, kEach = 150;
    std::string writer = (BinDir() / "reg_writer").string();
    std::vector<std::unique_ptr<ChildProcess>> children;
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    for (int p = 0; p < kProcesses; ++p)
        children.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{writer, "many", "Software\\Busy",
                                     "p" + std::to_string(p) + "_", std::to_string(kEach)}));
    HOST_STRING_COPY_FALSE_REPORTS_END
    // Meanwhile threads of this process share one handle for their own writes.
    HKEY shared = Create(HKEY_CURRENT_USER, u"Software\\Busy");
    std::vector<std::thread> threads;
    // One counter per thread: each thread touches its own element alone, so no lock is needed, and
    // the vector is read after the threads have been joined.
    std::vector<LONG> failures(kProcesses, 0);
    for (int t = 0; t < kProcesses; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                HOST_STRING_COPY_FALSE_REPORTS_BEGIN
                // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
                std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                HOST_STRING_COPY_FALSE_REPORTS_END
                std::u16string wide(name.begin(), name.end());
                // All threads write through the same handle, so its use has to hold up under
                // concurrent calls. Failures are counted here and judged after the join.
                if (SetDword(shared, wide.c_str(), i) != ERROR_SUCCESS) ++failures[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (auto& child : children) EXPECT_EQ(child->Wait(), 0);
    EXPECT_EQ(failures, std::vector<LONG>(kProcesses, 0));

    std::set<std::u16string> expected;
    for (const char* who : {"p", "t"})
        for (int p = 0; p < kProcesses; ++p)
            for (int i = 0; i < kEach; ++i) {
                // Rebuilds the names used by both kinds of writer: "p0_0" to "p3_149" from the
                // processes and "t0_0" to "t3_149" from the threads, each holding its last number
                // as value.
                std::string name = who + std::to_string(p) + "_" + std::to_string(i);
                expected.emplace(name.begin(), name.end());
                DWORD value = 0;
                std::u16string wide(name.begin(), name.end());
                ASSERT_EQ(GetDword(shared, wide.c_str(), value), ERROR_SUCCESS) << name;
                EXPECT_EQ(value, static_cast<DWORD>(i)) << name;
            }
    std::vector<std::u16string> names = ValueNames(shared);
    // Compared as sets because the order depends on how the writers happened to interleave. The
    // comparison also catches names that nobody should have written.
    EXPECT_EQ(std::set<std::u16string>(names.begin(), names.end()), expected);
}

// The locks this process holds on a file, as /proc/locks lists them (SQLite's are POSIX
// locks); waiters are not counted.
int OwnLocksOn(const std::filesystem::path& file) {
    struct stat st {};
    // A file that cannot be examined gives -1, so callers that want a count above 0 fail in this
    // case as well.
    if (stat(file.c_str(), &st) != 0) return -1;
    std::ifstream in("/proc/locks");
    const std::string self = std::to_string(getpid());
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string index, kind, mode, type, pid, where;
        // On a waiter's line an arrow stands where the kind is expected, so its kind is not
        // "POSIX" and the test below drops it.
        words >> index >> kind >> mode >> type >> pid >> where;  // where: major:minor:inode
        if (kind != "POSIX" || pid != self) continue;
        // The inode number follows the last colon, so "08:01:1234" is compared as 1234.
        size_t colon = where.rfind(':');
        if (colon != std::string::npos && where.substr(colon + 1) == std::to_string(st.st_ino))
            ++count;
    }
    return count;
}

// Descriptors of this process on journal files of the registry that were removed under it.
std::vector<std::string> RemovedJournalsHeld() {
    std::vector<std::string> removed;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        // A descriptor may be gone before its link is read; the error code then makes the entry
        // count as no match instead of throwing. For an open file that was removed, Linux adds "
        // (deleted)" to the link's target, which is what the test looks for.
        std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && target.find("registry.db-") != std::string::npos &&
            target.ends_with(" (deleted)"))
            removed.push_back(target);
    }
    return removed;
}

// A process that has read and then written keeps its lock on the database, so that another
// process's connection closing meanwhile never takes itself for the last one and folds away
// the write-ahead log that this process still maps: both go on seeing every value.
TEST_F(RegistryTest, AProcessKeepsItsLockWhileOthersOpenAndClose) {
    const std::string hostctl = (BinDir() / "hostctl").string();
    const std::string database = (Device() / "registry.db").string();
    // Starts a new process for each question, so the answer comes from the database as others see
    // it and not from anything this process remembers. A failure returns its message, which then
    // shows up in the comparison.
    auto seenOutside = [&](const char* name) {
        auto got = RunProcess({hostctl, "reg", "get", "HKCU", "Software\\Held", name});
        return got.exitCode == 0 ? got.out : "error " + got.err;
    };
    // Another process has made the database; this one reads first, then writes.
    auto made =
        RunProcess({(BinDir() / "reg_writer").string(), "set", "Software\\Held", "Before", "1"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    HKEY key = 0;
    // Opened and not created, so that this process's first use of the database is a read; the lock
    // must survive the step from there to the first write.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Held", 0, 0, &key), ERROR_SUCCESS);
    open_.push_back(key);
    DWORD value = 0;
    ASSERT_EQ(GetDword(key, u"Before", value), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"First", 2), ERROR_SUCCESS);
    // POSIX locks belong to the process, and closing any descriptor of the file drops all of them.
    // Opening and closing the database file a second time within this process would therefore lose
    // the lock without an error.
    EXPECT_GT(OwnLocksOn(database), 0) << "the first write dropped the lock of the read";

    for (int round = 0; round < 3; ++round) {
        // Another program opens and closes the database while this process holds it. If the lock
        // were missing, that program would believe itself the last user and remove the write-ahead
        // log.
        auto reopened = RunProcess({(BinDir() / "registry_db").string(), "reopen", database, "3"});
        ASSERT_EQ(reopened.exitCode, 0) << reopened.err;
        EXPECT_EQ(seenOutside("First"), "2\n");
    }
    // Written after the other program's closes: with the log removed underneath, this value could
    // be visible here and missing for everyone else.
    ASSERT_EQ(SetDword(key, u"Second", 3), ERROR_SUCCESS);

    const std::pair<const char*, DWORD> kValues[] = {{"Before", 1}, {"First", 2}, {"Second", 3}};
    for (const auto& [name, expected] : kValues) {
        std::u16string wide(name, name + std::strlen(name));
        EXPECT_EQ(GetDword(key, wide.c_str(), value), ERROR_SUCCESS) << name;
        EXPECT_EQ(value, expected) << name;
        // The same value is read through the old handle and by a new process, so a split between
        // the two views shows whichever side is behind.
        EXPECT_EQ(seenOutside(name), std::to_string(expected) + "\n") << name;
    }
    EXPECT_GT(OwnLocksOn(database), 0);
    // A descriptor on a removed journal would mean that this process still works on files no other
    // process can find.
    EXPECT_EQ(RemovedJournalsHeld(), std::vector<std::string>{});
    // SQLite deletes the log when the last connection closes, so its presence shows that no other
    // process took itself for the last one.
    EXPECT_TRUE(std::filesystem::exists(database + "-wal"));
}

// Writers of four processes, each reading before it writes, while hostctl reads, the dial-up
// daemon answers from the registry and another program opens and closes the database beside
// them; one writer is killed mid-run. Every write that was acknowledged is there, and the
// database is whole.
TEST_F(RegistryTest, ManyProcessesAndAKilledWriterLoseNoAcknowledgedWrite) {
    constexpr int kWriters = 4, kEach = 500, kKillAfter = 150;
    const std::string writer = (BinDir() / "reg_writer").string();
    const std::string hostctl = (BinDir() / "hostctl").string();
    const std::string registryDb = (BinDir() / "registry_db").string();
    const std::string database = (Device() / "registry.db").string();
    // The key exists before the writers start, so the reader beside them can expect "1" from its
    // very first question.
    auto made = RunProcess({writer, "set", "Software\\Stress", "Start", "1"});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int p = 0; p < kWriters; ++p)
        writers.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{writer, "acked", "Software\\Stress\\p" + std::to_string(p),
                                     "v", std::to_string(kEach)}));
    std::atomic<bool> done{false};
    // Atomic because the side threads count while the main thread follows the writers; the
    // counters are judged after the joins.
    std::atomic<int> besideFailures{0};
    std::thread beside([&] {
        while (!done) {
            if (RunProcess({hostctl, "reg", "get", "HKCU", "Software\\Stress", "Start"}).out !=
                "1\n")
                ++besideFailures;
            if (RunProcess({registryDb, "reopen", database, "2"}).exitCode != 0) ++besideFailures;
        }
    });
    std::atomic<int> daemonAnswers{0};
    std::thread dialup([&] {
        while (!done) {
            DWORD size = 0, count = 0;
            // Asks just for the needed size. Success and "buffer too small" both count as answers;
            // other results are not counted, and the check below wants at least one answer over
            // the whole run, not one per call.
            DWORD rc = RasEnumDevicesW(nullptr, &size, &count);
            if (rc == 0 || rc == ERROR_BUFFER_TOO_SMALL) ++daemonAnswers;
        }
    });

    // The numbers each writer has acknowledged, up to its end; the first is killed once it
    // has acknowledged kKillAfter of them.
    std::vector<int> acked(kWriters, 0);
    auto take = [&](int p) {
        std::string line;
        if (!writers[p]->ReadLine(line)) return false;
        // A writer acknowledges its writes as 0, 1, 2 and so on, so acked[p] is both the number of
        // lines seen and the next number due. A skipped or repeated line fails here.
        EXPECT_EQ(line, std::to_string(acked[p])) << "writer " << p;
        ++acked[p];
        return true;
    };
    while (acked[0] < kKillAfter && take(0)) {
    }
    // The kill comes at an arbitrary point of the writer's work, perhaps in the middle of a write,
    // with the other three still writing.
    writers[0]->Kill(SIGKILL);
    for (int p = 0; p < kWriters; ++p) {
        // The killed writer is drained as well: lines it printed before its death are acknowledged
        // writes too, so acked[0] may end above 150.
        while (take(p)) {
        }
        // The killed writer is expected to give -1 instead of an exit code; the others must end
        // normally.
        EXPECT_EQ(writers[p]->Wait(), p == 0 ? -1 : 0) << "writer " << p;
    }
    // Set after the last writer has ended, so the reads, reopenings and daemon calls went on
    // beside the writers for the whole run.
    done = true;
    beside.join();
    dialup.join();
    std::ifstream daemonPid(Device() / "run" / "rasd.pid");
    // The daemon outlives the calls that used it, so it is ended here by the number in its pid
    // file. The test for a positive number matters: kill with 0 or a negative one would signal
    // whole groups of processes. Without a readable pid file nothing is killed.
    if (pid_t daemon = 0; daemonPid >> daemon && daemon > 0) kill(daemon, SIGKILL);

    EXPECT_EQ(besideFailures.load(), 0);
    EXPECT_GT(daemonAnswers.load(), 0);
    EXPECT_GE(acked[0], kKillAfter);
    for (int p = 1; p < kWriters; ++p) EXPECT_EQ(acked[p], kEach) << "writer " << p;
    for (int p = 0; p < kWriters; ++p) {
        std::string path = "Software\\Stress\\p" + std::to_string(p);
        HKEY key = Create(HKEY_CURRENT_USER, std::u16string(path.begin(), path.end()).c_str());
        // Only acknowledged numbers are demanded. The killed writer may have stored a further
        // value that it had no time to report, and its presence or absence is not judged.
        for (int i = 0; i < acked[p]; ++i) {
            std::string name = "v" + std::to_string(i);
            DWORD value = 0;
            ASSERT_EQ(GetDword(key, std::u16string(name.begin(), name.end()).c_str(), value),
                      ERROR_SUCCESS)
                << "writer " << p << " " << name;
            EXPECT_EQ(value, static_cast<DWORD>(i));
        }
    }
    // Examines the database itself, since values can still be readable in a file that is damaged
    // elsewhere.
    auto checked = RunProcess({registryDb, "check", database});
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_EQ(checked.out, "ok\n");
}

TEST_F(RegistryTest, ReadingThreadsSeeWholeValuesWhileAnotherWrites) {
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Snap");
    // All 64 bytes carry the same number in every write, so a read that mixes two writes shows up
    // as bytes that differ from the first.
    std::vector<BYTE> pattern(64, 0);
    ASSERT_EQ(RegSetValueExW(key, u"v", 0, REG_BINARY, pattern.data(), 64), ERROR_SUCCESS);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, failed{0}, reads{0}, reading{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            // A handle opened by a reading thread serves a write as well.
            HKEY own = 0;
            // Each reader opens a handle of its own and writes through it once. If the open fails,
            // the write is skipped and the reader counts one failure.
            if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Snap", 0, 0, &own) != ERROR_SUCCESS ||
                SetDword(own, u"seen", 1) != ERROR_SUCCESS)
                ++failed;
            bool seenOne = false;
            while (!done) {
                BYTE bytes[64];
                DWORD size = sizeof bytes, type = 0;
                if (RegQueryValueExW(own, u"v", nullptr, &type, bytes, &size) != ERROR_SUCCESS ||
                    size != 64) {
                    ++failed;
                    continue;
                }
                ++reads;
                // Raises the shared count once per reader, after its first successful read; the
                // main thread waits for four of these or for a failure.
                if (!seenOne) {
                    seenOne = true;
                    ++reading;
                }
                for (BYTE b : bytes)
                    if (b != bytes[0]) {
                        ++torn;
                        break;
                    }
            }
            RegCloseKey(own);
        });
    // The writes start once every reader has read: on a busy machine they could otherwise all be
    // over before a reader ran.
    while (reading.load() < 4 && failed.load() == 0) std::this_thread::yield();
    // The numbers 1 to 200 fit into a byte and differ from the initial 0, so no two writes leave
    // the same pattern.
    for (int i = 1; i <= 200; ++i) {
        std::fill(pattern.begin(), pattern.end(), static_cast<BYTE>(i));
        ASSERT_EQ(RegSetValueExW(key, u"v", 0, REG_BINARY, pattern.data(), 64), ERROR_SUCCESS);
    }
    // The readers stop once they see this flag, and only after the join are their counters final.
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    BYTE last[64];
    DWORD size = sizeof last;
    ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, last, &size), ERROR_SUCCESS);
    // The last write filled the value with 200, so its final byte tells that the last write is the
    // one that stayed.
    EXPECT_EQ(last[63], 200);
}

TEST_F(RegistryTest, ReadOnlyLocalMachineRefusesChangesButReads) {
    HKEY seeded = Create(HKEY_LOCAL_MACHINE, u"Software\\Dialer");
    ASSERT_EQ(SetDword(seeded, u"Seeded", 7), ERROR_SUCCESS);
    // Switched on after the key was opened and written, so the refusals below also cover a handle
    // that was obtained while writing was still allowed.
    SetHklmReadOnly(true);

    HKEY h = 0;
    EXPECT_EQ(SetDword(seeded, u"Seeded", 8), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetDword(seeded, u"New", 8), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(seeded, u"Seeded"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Dialer"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Dialer\\New", 0, nullptr, 0, 0,
                              nullptr, &h, nullptr),
              ERROR_ACCESS_DENIED);
    // The key exists already, but asking for write access is enough to be refused. The fixture's
    // Create asks for none, which is why it can open the same key further down.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Dialer", 0, nullptr, 0,
                              KEY_READ | KEY_WRITE, nullptr, &h, nullptr),
              ERROR_ACCESS_DENIED);
    // The refused create must not have left the key behind, so opening it finds nothing.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Dialer\\New", 0, 0, &h),
              ERROR_FILE_NOT_FOUND);

    // Reading works, also through a key "created" with no write access asked.
    DWORD disposition = 0, value = 0;
    HKEY reader = Create(HKEY_LOCAL_MACHINE, u"software\\dialer", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(GetDword(reader, u"Seeded", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    // One name in its old place: neither the refused write of "New" nor the refused deletion of
    // "Seeded" left a trace.
    EXPECT_EQ(ValueNames(reader), std::vector<std::u16string>{u"Seeded"});
    // The other roots are untouched by the switch.
    EXPECT_EQ(SetDword(Create(HKEY_CURRENT_USER, u"Software\\Dialer"), u"User", 1), ERROR_SUCCESS);

    SetHklmReadOnly(false);
    // The same handle writes again without being reopened, so the setting is consulted at the time
    // of the call and not stored when the key is opened.
    EXPECT_EQ(SetDword(seeded, u"Seeded", 8), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AnsiAndWideFormsReadEachOthersText) {
    // "Café €" in code page 1252 and in UTF-16.
    const char ansiText[] = "Caf\xe9 \x80";
    HKEY ansiKey = 0;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\\xc4rger", 0, nullptr, 0, 0, nullptr,
                              &ansiKey, &disposition),
              ERROR_SUCCESS);
    open_.push_back(ansiKey);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // Here sizeof includes the terminator: six characters and a NUL make 7 bytes in code page
    // 1252.
    ASSERT_EQ(RegSetValueExA(ansiKey, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(ansiText),
                             sizeof ansiText),
              ERROR_SUCCESS);

    // The key was made through the 8-bit call with a capital umlaut and is found here through the
    // wide call with a small one, so the path is converted before its case is compared.
    HKEY wideKey = Create(HKEY_CURRENT_USER, u"software\\ärger", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    WCHAR wide[16];
    DWORD type = 0, size = sizeof wide;
    ASSERT_EQ(
        RegQueryValueExW(wideKey, u"NAME", nullptr, &type, reinterpret_cast<BYTE*>(wide), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(wide), u"Café €");
    // The 7 bytes written have become 7 UTF-16 units, which is 14 bytes, terminator included.
    EXPECT_EQ(size, 14u);

    std::vector<BYTE> greeting = Bytes(u"Grüße €");
    ASSERT_EQ(RegSetValueExW(wideKey, u"Grüße", 0, REG_EXPAND_SZ, greeting.data(),
                             static_cast<DWORD>(greeting.size())),
              ERROR_SUCCESS);
    char ansi[16];
    size = 0;
    // The literal is split because a hex escape takes all hex digits that follow: written in one
    // piece, the "E" would become part of the escape.
    ASSERT_EQ(RegQueryValueExA(ansiKey,
                               "GR\xdc\xdf"
                               "E",
                               nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    // Seven characters and a terminator. The size-only query must already give the converted
    // length, or a caller would allot the 16 bytes of the wide text.
    EXPECT_EQ(size, 8u);
    size = sizeof ansi;
    ASSERT_EQ(RegQueryValueExA(ansiKey,
                               "gr\xfc\xdf"
                               "e",
                               nullptr, &type, reinterpret_cast<BYTE*>(ansi), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    // The length 8 is given explicitly so that the terminator takes part in the comparison.
    EXPECT_EQ(std::string(ansi, size), std::string("Gr\xfc\xdf"
                                                   "e \x80",
                                                   8));

    // Binary data is never converted; names come back in 1252.
    const BYTE raw[] = {0xE9, 0x80, 0x00};
    // As text these bytes would change on the way to the wide call: 0x80 is the euro sign in 1252.
    // As REG_BINARY all three come back as they were.
    ASSERT_EQ(RegSetValueExA(ansiKey, "Raw", 0, REG_BINARY, raw, 3), ERROR_SUCCESS);
    BYTE back[4];
    size = sizeof back;
    ASSERT_EQ(RegQueryValueExW(wideKey, u"Raw", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(back, back + size), std::vector<BYTE>(raw, raw + 3));
    char name[16];
    DWORD count = sizeof name;
    // Index 1 is the second value created on this key, after "Name"; its name was stored through
    // the wide call.
    ASSERT_EQ(RegEnumValueA(ansiKey, 1, name, &count, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, count),
              "Gr\xfc\xdf"
              "e");

    // A character beyond the first plane is two units, each a '?' of its own: the A form's data
    // is as long as its size says, half the W form's, whether queried or enumerated.
    std::vector<BYTE> face = Bytes(u"\U0001F600ab");
    ASSERT_EQ(
        RegSetValueExW(wideKey, u"Face", 0, REG_SZ, face.data(), static_cast<DWORD>(face.size())),
        ERROR_SUCCESS);
    size = 0;
    ASSERT_EQ(RegQueryValueExA(ansiKey, "Face", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // The character takes two units, and with 'a', 'b' and the terminator that makes 5 units and
    // so 5 bytes. Replacing the pair by a single '?' would give 4 and contradict the size.
    EXPECT_EQ(size, 5u);
    size = sizeof ansi;
    ASSERT_EQ(
        RegQueryValueExA(ansiKey, "Face", nullptr, &type, reinterpret_cast<BYTE*>(ansi), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::string(ansi, size), std::string("??ab", 5));
    count = sizeof name;
    size = sizeof ansi;
    // Index 3 is "Face", after "Name", the value with the umlaut and "Raw". Enumeration has to
    // convert the data the same way the query does.
    ASSERT_EQ(RegEnumValueA(ansiKey, 3, name, &count, nullptr, &type, reinterpret_cast<BYTE*>(ansi),
                            &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, count), "Face");
    EXPECT_EQ(std::string(ansi, size), std::string("??ab", 5));
}

TEST_F(RegistryTest, EachDeviceHasItsOwnRegistry) {
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Here");
    ASSERT_EQ(SetDword(key, u"v", 1), ERROR_SUCCESS);

    std::filesystem::path other = Device() / "other-device";
    // Making the device does not select it; the calls follow HOST_DEVICE, which is set next.
    ASSERT_TRUE(host::InitDevice(other));
    setenv("HOST_DEVICE", other.c_str(), 1);
    HKEY h = 0;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Here", 0, 0, &h), ERROR_FILE_NOT_FOUND);
    DWORD value = 0;
    // The handle was opened on the first device. On the second its key does not exist, and the
    // handle answers like one whose key was deleted.
    EXPECT_EQ(GetDword(key, u"v", value), ERROR_KEY_DELETED);
    EXPECT_TRUE(std::filesystem::exists(other / "registry.db"));
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Other", 2), ERROR_SUCCESS);

    // A device made afresh under the same name starts with an empty registry.
    std::filesystem::remove_all(other);
    // Same path, new database: whatever the process keeps about the old one must not be used just
    // because the name matches, so "Other" has to be gone.
    ASSERT_TRUE(host::InitDevice(other));
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, u"Other", value), ERROR_FILE_NOT_FOUND);

    // Switches back, which the fixture's own TearDown also relies on, and shows that the first
    // device's data was not touched in the meantime.
    setenv("HOST_DEVICE", Device().c_str(), 1);
    HKEY reopened = Create(HKEY_CURRENT_USER, u"Software\\Here");
    EXPECT_EQ(GetDword(reopened, u"v", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
}

// Another program making the device afresh under the same name is noticed by a process that
// only reads, a moment later.
TEST_F(RegistryTest, ADeviceMadeAfreshByAnotherProgramEndsWhatWasReadOfTheOldOne) {
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Old", 7), ERROR_SUCCESS);
    DWORD value = 0;
    // Reading the value once gives this process something to remember, which the new device must
    // then invalidate.
    ASSERT_EQ(GetDword(HKEY_CURRENT_USER, u"Old", value), ERROR_SUCCESS);

    std::filesystem::remove_all(Device());
    auto made = RunProcess({(BinDir() / "hostctl").string(), "init", Device().string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Polls instead of checking once, because a process that only reads may notice the exchange a
    // little later.
    EXPECT_TRUE(testing_support::WaitFor(
        [&] { return GetDword(HKEY_CURRENT_USER, u"Old", value) == ERROR_FILE_NOT_FOUND; }, 5000,
        5));
}

// hostctl init leaves the device's folder to its owner and the registry readable by the owner
// only, for a new device and one made before; the desktop's browser opens web addresses.
TEST_F(RegistryTest, HostctlInitKeepsTheDeviceToItsOwner) {
    const std::string hostctl = (BinDir() / "hostctl").string();
    // A path that cannot be examined gives -1, which equals no file mode, so a missing file cannot
    // pass as a match.
    auto mode = [](const std::filesystem::path& p) {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    const std::filesystem::path fresh = Device() / "fresh";
    auto made = RunProcess({hostctl, "init", "--profile", "desktop", fresh.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(mode(fresh), 0700);
    ASSERT_TRUE(std::filesystem::exists(fresh / "registry.db"));
    for (const char* file : {"registry.db", "registry.db-wal", "registry.db-shm"}) {
        // The two side files come and go with SQLite's use of the database, so their mode is
        // checked just when they are there.
        if (std::filesystem::exists(fresh / file)) {
            EXPECT_EQ(mode(fresh / file), 0600) << file;
        }
    }
    // The started program inherits the variable and so works on the new device. It is set back
    // right after the call, before any check, so that the rest uses the fixture's device again.
    setenv("HOST_DEVICE", fresh.c_str(), 1);
    // The empty last argument names the key's default value, where the command to open an address
    // is kept.
    auto browser = RunProcess({hostctl, "reg", "get", "HKCR", "http\\shell\\open\\command", ""});
    setenv("HOST_DEVICE", Device().c_str(), 1);
    EXPECT_EQ(browser.exitCode, 0) << browser.err;
    EXPECT_NE(browser.out.find("IEXPLORE.EXE"), std::string::npos) << browser.out;

    // A device made before, open to others.
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Old", 7), ERROR_SUCCESS);
    chmod(Device().c_str(), 0755);
    chmod((Device() / "registry.db").c_str(), 0644);
    // Running init on an existing device has to tighten what was opened up above, from 0755 to
    // 0700 for the folder and from 0644 to 0600 for the database.
    made = RunProcess({hostctl, "init", Device().string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(mode(Device()), 0700);
    EXPECT_EQ(mode(Device() / "registry.db"), 0600);
}

TEST_F(RegistryTest, HostctlRegRoundTrip) {
    std::string hostctl = (BinDir() / "hostctl").string();
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {hostctl, "reg"});
        return RunProcess(args);
    };
    auto r = run({"set", "HKCU", "Software\\Halvoran", "Trace", "dword", "18"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The root may be given by its short or its long name, in any case, and the key and value
    // names are matched without regard to case as well.
    r = run({"get", "hkey_current_user", "software\\HALVORAN", "trace"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "18\n");

    ASSERT_EQ(run({"set", "HKLM", "Software\\Halvoran", "Ports", "binary", "0a ff 00"}).exitCode,
              0);
    // Numbers may be given in hexadecimal: 0xFFFFFFFE is read back as 4294967294, so the top bit
    // must not turn it negative.
    ASSERT_EQ(run({"set", "hklm", "Software\\Halvoran", "Mask", "dword", "0xFFFFFFFE"}).exitCode,
              0);
    ASSERT_EQ(run({"set", "HKLM", "Software\\Halvoran", "Server", "sz", "höst 1"}).exitCode, 0);
    ASSERT_EQ(run({"set", "HKLM", "Software\\Halvoran", "Packed", "binary", "0aff00"}).exitCode, 0);

    // What the tool wrote is what the registry calls read.
    HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Halvoran");
    BYTE data[32];
    DWORD type = 0, size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(key, u"Ports", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(std::vector<BYTE>(data, data + size), (std::vector<BYTE>{0x0A, 0xFF, 0x00}));
    size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(key, u"Server", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The argument becomes UTF-16 with a terminator, exactly what a program storing the text
    // through the wide call would have written.
    EXPECT_EQ(std::vector<BYTE>(data, data + size), Bytes(u"höst 1"));
    DWORD mask = 0;
    EXPECT_EQ(GetDword(key, u"Mask", mask), ERROR_SUCCESS);
    EXPECT_EQ(mask, 0xFFFFFFFEu);

    struct Get {
        const char* value;
        const char* out;
    };
    // Output has one form whatever the input looked like: "0aff00" without blanks is printed as
    // "0a ff 00", and a number given in hex is printed in decimal.
    for (const Get& g : {Get{"Ports", "0a ff 00\n"}, Get{"Packed", "0a ff 00\n"},
                         Get{"Mask", "4294967294\n"}, Get{"Server", "höst 1\n"}}) {
        r = run({"get", "HKLM", "Software\\Halvoran", g.value});
        EXPECT_EQ(r.exitCode, 0) << g.value << r.err;
        EXPECT_EQ(r.out, g.out) << g.value;
    }

    r = run({"dump", "HKLM"});
    EXPECT_EQ(r.exitCode, 0);
    // Each level is indented by two blanks: Software by 2, Halvoran by 4 and its values by 6.
    EXPECT_NE(r.out.find("\n      Mask [dword] = 4294967294\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  Software\n    Halvoran\n"), std::string::npos) << r.out;

    // With a value name, delete removes that value; without one, as in the next call, it removes
    // the key and all that lies below it.
    EXPECT_EQ(run({"delete", "HKLM", "Software\\Halvoran", "Ports"}).exitCode, 0);
    EXPECT_EQ(RegQueryValueExW(key, u"Ports", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(run({"delete", "HKCU", "software"}).exitCode, 0);
    HKEY h = 0;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, 0, &h), ERROR_FILE_NOT_FOUND);

    // Bad input and missing things: non-zero, with a message on stderr.
    const std::vector<std::vector<std::string>> failures = {
        {"get", "HKCU", "Software\\Halvoran", "Trace"},
        {"get", "HKLM", "Software\\Halvoran", "Ports"},
        {"delete", "HKLM", "Software\\Halvoran", "Ports"},
        {"get", "HKXX", "Software", "x"},
        {"set", "HKCU", "K", "V", "dword", "12x"},
        {"set", "HKCU", "K", "V", "dword", "4294967296"},
        {"set", "HKCU", "K", "V", "binary", "0a f"},
        {"set", "HKCU", "K", "V", "qword", "1"},
        {"set", "HKCU", "K", "V"},
    };
    // The first three fail because the thing was deleted above. The rest are malformed: an unknown
    // root, trailing letters, 4294967296, which is one more than a DWORD holds, half a byte of
    // hex, an unknown type, and a missing type and data.
    for (const auto& args : failures) {
        r = run(args);
        EXPECT_NE(r.exitCode, 0) << args[0] << " " << args.back();
        EXPECT_FALSE(r.err.empty()) << args[0] << " " << args.back();
    }
    // The bad set commands must be rejected before anything is created, so not even the empty key
    // may be left behind.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"K", 0, 0, &h), ERROR_FILE_NOT_FOUND);
}

}  // namespace
