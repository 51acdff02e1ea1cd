/*
 * Checks CRegistryKey and the free registry functions beneath it against the device's registry.
 * The class goes through stages, first a stored root and path, then an open handle, and the tests
 * verify which calls each stage accepts and which refusal they get otherwise. Results come as a
 * pair: the class's own code and a system error, or a marker where no system call was to blame.
 * Plain registry calls prepare values and confirm effects, so the class is not used to vouch for
 * itself.
 */
#include <gtest/gtest.h>
#include "host/false_reports.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RegFunctions.h"
#include "RegistryKey.h"
#include "host/device.h"
#include "host/win32.h"
#include "support/device_fixture.h"

namespace {

using testing_support::DeviceTest;

const char16_t* const kPath = u"Software\\Halvoran\\Proxy\\Parameters";

class RegistryKeyTest : public DeviceTest {
protected:
    // Handles collected during the test are closed while the device still exists, so this runs
    // before the base class teardown.
    void TearDown() override {
        for (HKEY h : open_) RegCloseKey(h);
        DeviceTest::TearDown();
    }

    // The key under test, seen through the plain registry calls.
    HKEY Raw(HKEY root = HKEY_CURRENT_USER, const char16_t* path = kPath) {
        HKEY h = 0;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &h, nullptr), 0);
        open_.push_back(h);
        return h;
    }

    // Writes past the class under test, which allows data that its typed setters would not
    // produce, such as text without a terminator or a REG_NONE value of odd length.
    void Put(const char16_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetValueExW(Raw(), name, 0, type, static_cast<const BYTE*>(data), size), 0);
    }

    // Opens without creating, so the check itself does not bring the key into being.
    bool KeyExists(HKEY root, const char16_t* path) {
        HKEY h = 0;
        if (RegOpenKeyExW(root, path, 0, 0, &h) != 0) return false;
        RegCloseKey(h);
        return true;
    }

    void SetHklmReadOnly(bool readOnly) {
        SetProfile("Device", "HklmReadOnly", readOnly ? "1" : "0");
    }

    // The fixture owns the handles in here. A test that adds one must not close it itself.
    std::vector<HKEY> open_;
};

// Takes the CResultError part of a key. The first word is the class's verdict and the second the
// reason from the system; both are printed in hexadecimal on a mismatch.
void ExpectPair(const CResultError& pair, DWORD result, DWORD error) {
    EXPECT_EQ(pair.GetResult(), result) << std::hex << pair.GetResult();
    EXPECT_EQ(pair.GetError(), error) << std::hex << pair.GetError();
}

TEST_F(RegistryKeyTest, FreeFunctionsReturnTheSystemCodes) {
    HKEY h = 0;
    EXPECT_EQ(OpenRegKey(HKEY_CURRENT_USER, kPath, &h, FALSE), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(OpenRegKey(HKEY_CURRENT_USER, kPath, &h, TRUE), 0);
    open_.push_back(h);
    HKEY again = 0;
    ASSERT_EQ(OpenRegKey(HKEY_CURRENT_USER, kPath, &again, FALSE), 0);
    open_.push_back(again);

    // 7 is neither TRUE nor FALSE, so the check below proves that the function wrote the flag.
    BOOL exists = 7;
    EXPECT_EQ(RegValueExists(h, u"Trace", &exists), 0);
    EXPECT_EQ(exists, FALSE);
    DWORD value = 0xAAAAAAAA;
    EXPECT_EQ(QueryRegDword(h, u"Trace", &value), ERROR_FILE_NOT_FOUND);
    // A failed read leaves the caller's variable alone, so a default placed there beforehand
    // survives.
    EXPECT_EQ(value, 0xAAAAAAAAu);

    ASSERT_EQ(SetRegDword(h, u"Trace", 0x12), 0);
    // Read through the second handle, to show that the value sits in the registry and not with the
    // handle that wrote it.
    EXPECT_EQ(RegValueExists(again, u"Trace", &exists), 0);
    EXPECT_EQ(exists, TRUE);
    EXPECT_EQ(QueryRegDword(again, u"Trace", &value), 0);
    EXPECT_EQ(value, 0x12u);

    // The text is stored with its terminator.
    ASSERT_EQ(SetRegString(h, u"PlatformName", u"PocketPlat.dll"), 0);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(h, u"PlatformName", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // 14 characters and the terminator make 15, at 2 bytes each 30.
    EXPECT_EQ(size, 30u);
    WCHAR text[32];
    size = sizeof(text);
    ASSERT_EQ(QueryRegValue(h, u"PlatformName", text, &size), 0);
    EXPECT_EQ(std::u16string(text), u"PocketPlat.dll");
    EXPECT_EQ(QueryRegValue(h, u"Missing", text, &size), ERROR_FILE_NOT_FOUND);

    // A DWORD read takes at most 4 bytes: a short value is widened, a long one refused.
    const BYTE two[] = {0x34, 0x12};
    ASSERT_EQ(RegSetValueExW(h, u"Short", 0, REG_BINARY, two, 2), 0);
    // Starting from all ones shows that the upper two bytes are cleared and not left over: the
    // bytes 34 12 give 0x00001234.
    value = 0xFFFFFFFF;
    EXPECT_EQ(QueryRegDword(h, u"Short", &value), 0);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(QueryRegDword(h, u"PlatformName", &value), ERROR_MORE_DATA);
}

// A refused call must leave the stored root and path exactly as they were. The refusals also
// differ by stage: a fresh key answers a missing root or path with REGKEY_NOT_INITIALISED, an
// initialised one answers an empty path with REGKEY_NO_PATH.
TEST_F(RegistryKeyTest, RootAndPathAreCheckedBeforeAnythingIsStored) {
    CRegistryKey key;
    EXPECT_EQ(key.Open(static_cast<HKEY>(0x80000005u), kPath), REGKEY_BAD_ROOT);
    // The error word is 0 here, while the other refusals in this test that check it carry
    // REGKEY_NO_SYSTEM_ERROR.
    ExpectPair(key, REGKEY_BAD_ROOT, 0);
    EXPECT_FALSE(key.IsInitialised());
    EXPECT_EQ(key.Open(0, kPath), REGKEY_NOT_INITIALISED);
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, u""), REGKEY_NOT_INITIALISED);
    EXPECT_EQ(key.Open(), REGKEY_NOT_INITIALISED);
    ExpectPair(key, REGKEY_NOT_INITIALISED, REGKEY_NO_SYSTEM_ERROR);
    EXPECT_FALSE(key.IsInitialised());

    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    std::u16string longest = u"Software\\" + std::u16string(250, u'k');
    HOST_STRING_COPY_FALSE_REPORTS_END
    ASSERT_EQ(longest.size(), 259u);
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, longest.c_str()), 0);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, longest.c_str()));

    std::u16string tooLong = longest + u"k";
    EXPECT_EQ(key.SetPath(tooLong.c_str()), REGKEY_PATH_TOO_LONG);
    ExpectPair(key, REGKEY_PATH_TOO_LONG, REGKEY_NO_SYSTEM_ERROR);
    EXPECT_EQ(std::u16string(key.Path()), longest);
    // Root and path are checked together before either is stored. The valid new root is not taken
    // over when the path beside it is too long.
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, tooLong.c_str()), REGKEY_PATH_TOO_LONG);
    EXPECT_EQ(key.Root(), HKEY_CURRENT_USER);

    // Once initialised, an empty path is its own refusal.
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, u""), REGKEY_NO_PATH);
    EXPECT_EQ(key.SetKey(HKEY_LOCAL_MACHINE, nullptr), REGKEY_NO_PATH);
    EXPECT_EQ(key.Root(), HKEY_CURRENT_USER);
    EXPECT_EQ(key.SetKey(static_cast<HKEY>(0x80000004u), kPath), REGKEY_BAD_ROOT);
}

TEST_F(RegistryKeyTest, OpenCreatesAndAFailedOpenCanBeRetried) {
    CRegistryKey key;
    // SetKey only stores the root and path. The registry is not touched until Open, as the
    // KeyExists check below shows.
    ASSERT_EQ(key.SetKey(HKEY_LOCAL_MACHINE, u"Software\\Halvoran\\Update"), 0);
    EXPECT_TRUE(key.IsInitialised());
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Halvoran\\Update"));

    SetHklmReadOnly(true);
    EXPECT_EQ(key.Open(), REGKEY_OPEN_FAILED);
    ExpectPair(key, REGKEY_OPEN_FAILED, ERROR_ACCESS_DENIED);
    // The failed open costs only the handle. Root and path stay, so the retry below needs no
    // arguments.
    EXPECT_TRUE(key.IsInitialised());
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.Handle(), 0u);

    SetHklmReadOnly(false);
    ASSERT_EQ(key.Open(), 0);
    ExpectPair(key, 0, 0);
    EXPECT_TRUE(key.IsOpen());
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Halvoran\\Update"));

    // Open() of an open key keeps its handle; Open with a path reopens.
    const HKEY handle = key.Handle();
    EXPECT_EQ(key.Open(), 0);
    EXPECT_EQ(key.Handle(), handle);
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kPath), 0);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kPath));
    // Closing the old number by hand is the probe: ERROR_INVALID_HANDLE means that the key had
    // already released it on reopening.
    EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);  // the old handle was closed
}

TEST_F(RegistryKeyTest, CloseAndDestructionReleaseTheHandle) {
    HKEY handle = 0;
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kPath), 0);
        handle = key.Handle();
        ASSERT_NE(handle, 0u);
    }
    EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);

    CRegistryKey key;
    EXPECT_EQ(key.Close(), 0);  // nothing open
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kPath), 0);
    handle = key.Handle();
    EXPECT_EQ(key.Close(), 0);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.Handle(), 0u);
    EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);
    // The refusal is "not open" and not "not initialised": Close gives up the handle but keeps the
    // root and path.
    EXPECT_EQ(key.SetDword(u"Port", 80), REGKEY_NOT_OPEN);
}

TEST_F(RegistryKeyTest, ValueOperationsNeedAnInitialisedOpenKey) {
    // Has neither a path nor a handle. The missing path is reported first, so the answer is
    // REGKEY_NOT_INITIALISED and not REGKEY_NOT_OPEN.
    CRegistryKey fresh;
    DWORD value = 0;
    BOOL flag = 5;
    EXPECT_EQ(fresh.GetDword(u"Port", &value), REGKEY_NOT_INITIALISED);
    EXPECT_EQ(fresh.SetDword(u"Port", 1), REGKEY_NOT_INITIALISED);
    EXPECT_EQ(fresh.DeleteValue(u"Port", &flag), REGKEY_NOT_INITIALISED);
    // The flag is set to FALSE even when the call is refused, so a caller that looks only at the
    // flag cannot tell a refusal from an absent value.
    EXPECT_EQ(flag, FALSE);
    ExpectPair(fresh, REGKEY_NOT_INITIALISED, REGKEY_NO_SYSTEM_ERROR);

    CRegistryKey stored;
    ASSERT_EQ(stored.SetKey(HKEY_CURRENT_USER, kPath), 0);
    EXPECT_EQ(stored.GetDword(u"Port", &value), REGKEY_NOT_OPEN);
    EXPECT_EQ(stored.SetBinary(u"Port", "ab", 2), REGKEY_NOT_OPEN);
    ExpectPair(stored, REGKEY_NOT_OPEN, REGKEY_NO_SYSTEM_ERROR);

    // A key that is not open cannot tell whether a value exists, even one that does.
    Put(u"Port", REG_DWORD, "\x50\0\0\0", 4);
    flag = 5;
    EXPECT_EQ(stored.ValueExists(u"Port", &flag), REGKEY_NOT_OPEN);
    EXPECT_EQ(flag, FALSE);
    flag = 5;
    EXPECT_EQ(fresh.ValueExists(u"Port", &flag), REGKEY_NOT_INITIALISED);
    EXPECT_EQ(flag, FALSE);
}

// The type is checked before the size: eight bytes of REG_BINARY give REGKEY_WRONG_TYPE, eight
// bytes of REG_NONE give REGKEY_BUFFER_TOO_SMALL. Four bytes of REG_BINARY would fit and are still
// refused.
TEST_F(RegistryKeyTest, GetDwordAcceptsOnlyDwordAndNoneOfAtMostFourBytes) {
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
        DWORD result;
        DWORD value;
    };
    const Case cases[] = {
        {u"Dword", REG_DWORD, {0x40, 0x1F, 0, 0}, 0, 8000},
        {u"NoneShort", REG_NONE, {0x34, 0x12}, 0, 0x1234},
        {u"NoneEmpty", REG_NONE, {}, 0, 0},
        {u"BinaryFour", REG_BINARY, {1, 0, 0, 0}, REGKEY_WRONG_TYPE, 0xEEEEEEEE},
        {u"BinaryEight", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8}, REGKEY_WRONG_TYPE, 0xEEEEEEEE},
        {u"Text", REG_SZ, {'1', 0, 0, 0}, REGKEY_WRONG_TYPE, 0xEEEEEEEE},
        {u"NoneEight", REG_NONE, {1, 2, 3, 4, 5, 6, 7, 8}, REGKEY_BUFFER_TOO_SMALL, 0xEEEEEEEE},
    };
    for (const Case& c : cases) Put(c.name, c.type, c.bytes.data(), c.bytes.size());

    CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kPath), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        // Refused reads must leave this pattern in place. For the short values it also shows that
        // the missing upper bytes are filled with zeros.
        DWORD value = 0xEEEEEEEE;
        EXPECT_EQ(key.GetDword(c.name, &value), c.result);
        EXPECT_EQ(value, c.value);
        ExpectPair(key, c.result, c.result ? REGKEY_NO_SYSTEM_ERROR : 0);
    }

    DWORD value = 0xEEEEEEEE;
    EXPECT_EQ(key.GetDword(u"Missing", &value), REGKEY_QUERY_FAILED);
    // An absent value is reported as ERROR_INVALID_PARAMETER here, not as ERROR_FILE_NOT_FOUND.
    // Code that looks for the latter after GetDword would not find it.
    ExpectPair(key, REGKEY_QUERY_FAILED, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(value, 0xEEEEEEEEu);
}

TEST_F(RegistryKeyTest, GetStringChecksTypeAndSize) {
    CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kPath), 0);
    const char16_t server[] = u"server.example.net";
    // Sizes are in bytes and include the terminator: 18 characters and one more make 38 bytes.
    ASSERT_EQ(key.SetString(u"MarvokServer", server, sizeof(server)), 0);
    ASSERT_EQ(key.SetDword(u"Port", 8000), 0);
    const char16_t none[] = u"abc";
    ASSERT_EQ(key.SetValue(u"Untyped", REG_NONE, none, sizeof(none)), 0);

    WCHAR buffer[64];
    DWORD size = sizeof(buffer);
    ASSERT_EQ(key.GetString(u"MarvokServer", buffer, &size), 0);
    EXPECT_EQ(std::u16string(buffer), server);
    EXPECT_EQ(size, sizeof(server));

    // The size is both input and output. The previous call replaced the capacity with the length
    // it read, so it is set again before each call.
    size = sizeof(buffer);
    // REG_NONE is accepted as text, just as GetDword accepts it as a number.
    ASSERT_EQ(key.GetString(u"Untyped", buffer, &size), 0);
    EXPECT_EQ(std::u16string(buffer), u"abc");

    size = sizeof(buffer);
    EXPECT_EQ(key.GetString(u"Port", buffer, &size), REGKEY_WRONG_TYPE);

    // One byte short of the stored size: refused, and the buffer is untouched.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    size = sizeof(server) - 1;
    EXPECT_EQ(key.GetString(u"MarvokServer", buffer, &size), REGKEY_BUFFER_TOO_SMALL);
    ExpectPair(key, REGKEY_BUFFER_TOO_SMALL, REGKEY_NO_SYSTEM_ERROR);
    EXPECT_EQ(buffer[0], u'#');
    // The size is not raised to the length needed, so a caller has to ask QuerySize or QueryInfo
    // for that.
    EXPECT_EQ(size, sizeof(server) - 1);

    size = sizeof(buffer);
    EXPECT_EQ(key.GetString(u"Missing", buffer, &size), REGKEY_QUERY_FAILED);
    ExpectPair(key, REGKEY_QUERY_FAILED, ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryKeyTest, GetStringAlwaysTerminatesWithinTheBuffer) {
    // Text stored without its terminator, as a careless writer leaves it.
    Put(u"Bare", REG_SZ, u"hello", 10);
    // 11 bytes are five whole characters and the first half of the '!'.
    Put(u"Odd", REG_SZ, u"hello!", 11);
    Put(u"Empty", REG_SZ, "", 0);

    CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kPath), 0);
    WCHAR buffer[16];

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    DWORD size = sizeof(buffer);
    ASSERT_EQ(key.GetString(u"Bare", buffer, &size), 0);
    EXPECT_EQ(std::u16string(buffer), u"hello");
    // The size reports the 10 stored bytes. The terminator that GetString added to the buffer is
    // not counted.
    EXPECT_EQ(size, 10u);

    // The odd trailing byte is no character.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    size = sizeof(buffer);
    ASSERT_EQ(key.GetString(u"Odd", buffer, &size), 0);
    EXPECT_EQ(std::u16string(buffer), u"hello");

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    size = sizeof(buffer);
    ASSERT_EQ(key.GetString(u"Empty", buffer, &size), 0);
    EXPECT_EQ(buffer[0], 0);

    // Exactly the stored size leaves no room for the terminator: refused, with an empty text
    // rather than an unterminated one.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    size = 10;
    EXPECT_EQ(key.GetString(u"Bare", buffer, &size), REGKEY_BUFFER_TOO_SMALL);
    EXPECT_EQ(buffer[0], 0);
    // 10 bytes are the elements 0 to 4, so element 5 is the first one outside the given size. It
    // must keep its filler although the buffer behind it is larger.
    EXPECT_EQ(buffer[5], u'#');
}

TEST_F(RegistryKeyTest, WritesStoreTypesAndBytesExactly) {
    CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kPath), 0);
    const BYTE ports[] = {0x1F, 0x40, 0, 0, 0x50, 0};
    ASSERT_EQ(key.SetBinary(u"ServerPorts", ports, sizeof(ports)), 0);
    ASSERT_EQ(key.SetDword(u"Port", 0x1F40), 0);

    // 99 is a starting value that neither query should leave behind, so a match proves that both
    // outputs were set.
    DWORD type = 99, size = 99;
    ASSERT_EQ(key.QueryInfo(u"ServerPorts", &type, &size), 0);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, sizeof(ports));
    BYTE read[16] = {};
    size = sizeof(read);
    ASSERT_EQ(key.QueryValue(u"ServerPorts", &type, read, &size), 0);
    EXPECT_EQ(size, sizeof(ports));
    EXPECT_EQ(std::memcmp(read, ports, sizeof(ports)), 0);

    ASSERT_EQ(key.QuerySize(u"Port", &size), 0);
    EXPECT_EQ(size, 4u);
    DWORD port = 0;
    // Read back through a separate handle, which shows that the value reached the registry.
    EXPECT_EQ(QueryRegDword(Raw(), u"Port", &port), 0);
    EXPECT_EQ(port, 0x1F40u);

    // A failed query zeroes the outputs and names the system error.
    type = size = 99;
    EXPECT_EQ(key.QueryInfo(u"Missing", &type, &size), REGKEY_QUERY_FAILED);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(size, 0u);
    size = sizeof(read);
    // Reading the data directly reports REGKEY_READ_FAILED with the plain ERROR_FILE_NOT_FOUND,
    // unlike GetDword and GetString, which answer REGKEY_QUERY_FAILED for an absent value.
    EXPECT_EQ(key.QueryValue(u"Missing", read, &size), REGKEY_READ_FAILED);
    ExpectPair(key, REGKEY_READ_FAILED, ERROR_FILE_NOT_FOUND);

    // A read-only HKEY_LOCAL_MACHINE refuses the write through an open key.
    CRegistryKey machine;
    // Opened while writing is still allowed, as the open itself would be refused afterwards if it
    // had to create the key. The write must then fail although the handle is valid.
    ASSERT_EQ(machine.Open(HKEY_LOCAL_MACHINE, u"Software\\Halvoran"), 0);
    SetHklmReadOnly(true);
    EXPECT_EQ(machine.SetDword(u"Port", 1), REGKEY_WRITE_FAILED);
    ExpectPair(machine, REGKEY_WRITE_FAILED, ERROR_ACCESS_DENIED);
    SetHklmReadOnly(false);
}

TEST_F(RegistryKeyTest, DeleteAndExistsTreatAnAbsentValueAsNoFailure) {
    CRegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kPath), 0);
    ASSERT_EQ(key.SetDword(u"ServerIP", 0x7F000001), 0);

    // Each call succeeds; the flag tells what was there.
    auto exists = [&key] {
        BOOL flag = 5;
        EXPECT_EQ(key.ValueExists(u"ServerIP", &flag), 0);
        ExpectPair(key, 0, 0);
        return flag;
    };
    auto deleted = [&key] {
        BOOL flag = 5;
        EXPECT_EQ(key.DeleteValue(u"ServerIP", &flag), 0);
        ExpectPair(key, 0, 0);
        return flag;
    };
    EXPECT_EQ(exists(), TRUE);
    EXPECT_EQ(deleted(), TRUE);
    BOOL raw = TRUE;
    // Looks past the class to confirm that the value is really gone, before the second deletion
    // finds nothing to delete.
    EXPECT_EQ(RegValueExists(Raw(), u"ServerIP", &raw), 0);
    EXPECT_EQ(raw, FALSE);
    EXPECT_EQ(deleted(), FALSE);
    EXPECT_EQ(exists(), FALSE);

    BOOL flag = 5;
    // The cast gives both list elements the same type, without which the list would not compile.
    // Null and empty names are refused alike.
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u""}) {
        flag = 5;
        EXPECT_EQ(key.ValueExists(name, &flag), REGKEY_NO_NAME);
        EXPECT_EQ(flag, FALSE);
        ExpectPair(key, REGKEY_NO_NAME, REGKEY_NO_SYSTEM_ERROR);
    }

    // Deleting from a read-only HKEY_LOCAL_MACHINE is a failure, not an absent value.
    CRegistryKey machine;
    ASSERT_EQ(machine.Open(HKEY_LOCAL_MACHINE, u"Software\\Halvoran"), 0);
    ASSERT_EQ(machine.SetDword(u"Port", 1), 0);
    SetHklmReadOnly(true);
    flag = 5;
    EXPECT_EQ(machine.DeleteValue(u"Port", &flag), REGKEY_DELETE_FAILED);
    // The flag reads FALSE just as for an absent value. Only the result tells the two apart, so
    // callers have to check it first.
    EXPECT_EQ(flag, FALSE);
    ExpectPair(machine, REGKEY_DELETE_FAILED, ERROR_ACCESS_DENIED);
    SetHklmReadOnly(false);
}

}  // namespace
