// The dialer's registry classes over the device registry: locations they refuse, values of
// other types and sizes, a read-only HKEY_LOCAL_MACHINE, loaded trees and searches.
#include <string>
#include <vector>
#include "host/false_reports.h"

#include "dialer/core/RegSearch.h"
#include "support/device_fixture.h"

namespace {

// Most tests work under this key, in both hives. The fixture does not create it: a test gets it
// from Put or from an open that creates, so without either it is missing.
const char kRoot[] = "Software\\Corvex\\Corvex Dialer\\3.00.000";

// Put prepares the registry and Stored looks at the outcome, both through the plain registry
// functions. The expectations therefore compare the classes under test with what is really stored,
// not with what those classes say of themselves.
class RegistryClassesTest : public testing_support::DeviceTest {
protected:
    // Creates the key with any missing parents, then stores the bytes exactly as given. The caller
    // has to count a text's closing zero into them, which lets a test store texts without one. A
    // null name creates the key alone and ignores type and bytes.
    static void Put(HKEY hive, const std::string& path, const char* name, DWORD type,
                    const std::string& bytes) {
        HKEY key = 0;
        ASSERT_EQ(RegCreateKeyExA(hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        if (name != nullptr) {
            EXPECT_EQ(
                RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                               static_cast<DWORD>(bytes.size())),
                ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }
    // The bytes stand in memory order, lowest first: Dword(42) is 2A 00 00 00.
    static std::string Dword(DWORD n) { return std::string(reinterpret_cast<char*>(&n), 4); }
    // The stored bytes of a value, or "missing".
    static std::string Stored(HKEY hive, const std::string& path, const char* name) {
        // An empty value gives "", which differs from "missing". Any failed query also counts as
        // "missing", so a value has to fit the 512 bytes of the buffer.
        HKEY key = 0;
        if (RegOpenKeyExA(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "missing";
        char data[512];
        DWORD size = sizeof data, type = 0;
        // The size goes in as the room in the buffer and comes back as the number of bytes stored,
        // so zero bytes inside the value are kept in the result.
        LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return r == ERROR_SUCCESS ? std::string(data, size) : "missing";
    }
};

// A refused location is no location: writing, deleting and opening there fail with status 0,
// as they do on an object that was never given one.
TEST_F(RegistryClassesTest, LocationsOutsideTheAcceptedOnesAreRefused) {
    // The path comes to exactly 300 characters. The length of kRoot is 38 and its sizeof is 39, so
    // 38 for the root, 1 for the backslash and 300 - 39 = 261 letters add up to 300.
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    const std::string longPath = std::string(kRoot) + "\\" + std::string(300 - sizeof kRoot, 'k');
    HOST_STRING_COPY_FALSE_REPORTS_END
    struct Case {
        const char* what;
        bool locate;  // false: no location is ever set
        const char* machine;
        HKEY hive;
        std::string path;
    } cases[] = {
        {"current user on a machine", true, "\\\\s", HKEY_CURRENT_USER, kRoot},
        {"performance data", true, nullptr, HKEY_PERFORMANCE_DATA, kRoot},
        {"no hive", true, nullptr, 0, kRoot},
        {"path of 300 characters", true, nullptr, HKEY_CURRENT_USER, longPath},
        {"no location", false, nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRegValue value;
        CRegKey key;
        // The last case skips the opens, so the same expectations below run on untouched objects.
        // This is what shows that a refused location and no location behave alike.
        if (c.locate) {
            EXPECT_FALSE(
                value.OpenDword(c.machine, c.hive, c.path.c_str(), "Topmost", 7, TRUE, TRUE));
            EXPECT_EQ(value.GetStatus(), 0);
            // The default is held although the open failed, so a caller can use the number without
            // looking at the result.
            EXPECT_EQ(value.GetDword(), 7u);
            EXPECT_FALSE(key.Open(c.machine, c.hive, c.path.c_str(), 1, TRUE, TRUE, TRUE));
        }
        EXPECT_FALSE(value.SetDword(1));
        EXPECT_FALSE(value.SetString("DialRes001.dll"));
        EXPECT_EQ(value.GetStatus(), 0);
        EXPECT_FALSE(key.DeleteKey());
        EXPECT_EQ(key.GetStatus(), 0);
        EXPECT_FALSE(key.OpenKey());
    }
    // Nothing was created on the way.
    HKEY key = 0;
    // Looking for kRoot alone is enough for the long path too: creating a key creates its parents,
    // so a key made at that path would have left kRoot behind.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kRoot, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // A remote machine passes the location check and fails at the connection.
    CRegKey remote;
    // The first case above names a machine as well, but with HKEY_CURRENT_USER, and is refused.
    // With HKEY_LOCAL_MACHINE the connection is tried, and its error can be read from the object,
    // the text with its closing line break.
    EXPECT_FALSE(remote.Open("\\\\server", HKEY_LOCAL_MACHINE, kRoot, 0, FALSE, FALSE, FALSE));
    EXPECT_EQ(remote.GetErrorNumber(), 53u);
    EXPECT_STREQ(remote.GetErrorText(), "The network path was not found.\r\n");
    // Nor is an earlier, accepted location used after a refused one.
    CRegValue moved;
    // The accepted open writes a 0 that serves as a marker. If the object still held this location
    // after the refused open, SetString would replace those four bytes with the text.
    ASSERT_TRUE(moved.OpenDword(HKEY_CURRENT_USER, kRoot, "Topmost", 0, TRUE, TRUE));
    EXPECT_FALSE(moved.OpenDword(HKEY_PERFORMANCE_DATA, kRoot, "Topmost", 0, TRUE, TRUE));
    EXPECT_FALSE(moved.SetString("DialRes001.dll"));
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kRoot, "Topmost"), Dword(0));
}

TEST_F(RegistryClassesTest, MissingValuesGiveTheirDefaultAndAreCreatedWhenAsked) {
    CRegValue off, on, text;
    // The open reports failure for a missing value but still hands out the default, and it leaves
    // the registry as it was.
    EXPECT_FALSE(off.OpenDword(HKEY_CURRENT_USER, kRoot, "Topmost", 3, FALSE, FALSE));
    EXPECT_EQ(off.GetDword(), 3u);
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kRoot, "Topmost"), "missing");
    EXPECT_TRUE(on.OpenDword(HKEY_CURRENT_USER, kRoot, "Topmost", 0, TRUE, TRUE));
    // This state tells an open that had to write the default from one that found a value, since
    // both return TRUE.
    EXPECT_EQ(on.GetDataState(), REGDATA_DEFAULT_WRITTEN);
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kRoot, "Topmost"), Dword(0));
    EXPECT_TRUE(on.SetDword(1));
    EXPECT_TRUE(on.GetBool());
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kRoot, "Topmost"), Dword(1));

    // A string cannot be set as a boolean; SetString writes.
    Put(HKEY_LOCAL_MACHINE, kRoot, nullptr, 0, "");
    // The key has to exist for this part, hence the Put without a name: status 1 is reached only
    // because the key can be opened while the value cannot be found.
    EXPECT_FALSE(text.OpenString(HKEY_LOCAL_MACHINE, kRoot, "Resource", "", FALSE, FALSE));
    EXPECT_EQ(text.GetStatus(), 1);  // the key opened; the value is missing
    EXPECT_FALSE(text.SetBool(TRUE));
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, kRoot, "Resource"), "missing");
    EXPECT_TRUE(text.SetString("DialRes001.dll"));
    // The text has 14 characters and is stored with its closing zero, which makes 15 bytes.
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, kRoot, "Resource"), std::string("DialRes001.dll", 15));
    EXPECT_EQ(text.GetString(), "DialRes001.dll");
}

// A value is read as it is stored, whatever its type: a number is its first four bytes,
// zero-padded when there are fewer, and a text runs to the first zero byte.
TEST_F(RegistryClassesTest, ValuesOfAnyTypeAndSizeReadAsStored) {
    // Numbers are read lowest byte first: 01 02 is padded to 01 02 00 00 and gives 0x201, and
    // "abcd" gives 0x64636261. No expected result equals the default 7 or "dflt", so a read that
    // fell back to its default would fail the case.
    struct Case {
        const char* what;
        DWORD type;
        std::string bytes;
        bool asNumber;
        DWORD number;      // what GetDword gives (default 7)
        const char* text;  // what GetString gives (default "dflt")
    } cases[] = {
        {"number", REG_DWORD, Dword(42), true, 42, nullptr},
        {"number of two bytes", REG_DWORD, std::string("\1\2", 2), true, 0x201, nullptr},
        {"number of eight bytes", REG_DWORD, Dword(1) + Dword(2), true, 1, nullptr},
        {"text as number", REG_SZ, std::string("abcd", 5), true, 0x64636261, nullptr},
        {"binary 01 02 as number", REG_BINARY, std::string("\1\2", 2), true, 0x201, nullptr},
        {"empty none as number", REG_NONE, "", true, 0, nullptr},
        {"text", REG_SZ, std::string("Corvex", 7), false, 0, "Corvex"},
        {"text without its zero", REG_SZ, "abc", false, 0, "abc"},
        {"number as text", REG_DWORD, Dword(0x41414141), false, 0, "AAAA"},
        {"multi text as text", REG_MULTI_SZ, std::string("a\0b\0\0", 5), false, 0, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one value name, so each Put replaces both the type and the bytes of the
        // case before.
        Put(HKEY_CURRENT_USER, kRoot, "Value", c.type, c.bytes);
        CRegValue value;
        if (c.asNumber) {
            EXPECT_TRUE(value.OpenDword(HKEY_CURRENT_USER, kRoot, "Value", 7, TRUE, TRUE));
            EXPECT_EQ(value.GetDword(), c.number);
        } else {
            EXPECT_TRUE(value.OpenString(HKEY_CURRENT_USER, kRoot, "Value", "dflt", TRUE, TRUE));
            EXPECT_EQ(value.GetString(), c.text);
        }
        EXPECT_EQ(value.GetDataState(), REGDATA_READ);
        // The type is the stored one, not the one the open function suggests: OpenDword on a text
        // still gives REG_SZ.
        EXPECT_EQ(value.GetType(), c.type);
        // A value that is there is left as it is, also with create.
        EXPECT_EQ(Stored(HKEY_CURRENT_USER, kRoot, "Value"), c.bytes);
    }
}

// Binary data is held and written with its exact length: zero bytes inside it count, and the
// buffer's four closing zeros are not part of it.
TEST_F(RegistryClassesTest, BinaryValuesKeepTheirBytes) {
    // The length is given because the first byte is zero; without it the string would end there
    // and be empty.
    const std::string bytes("\0\1\0\2", 4);
    const BYTE* data = reinterpret_cast<const BYTE*>(bytes.data());
    CRegValue missing, created, text;
    EXPECT_FALSE(missing.OpenBinary(HKEY_CURRENT_USER, kRoot, "Blob", nullptr, 0, FALSE, FALSE));
    EXPECT_TRUE(missing.GetBinary().empty());
    EXPECT_TRUE(created.OpenBinary(HKEY_CURRENT_USER, kRoot, "Blob", data, 4, TRUE, TRUE));
    EXPECT_EQ(created.GetDataState(), REGDATA_DEFAULT_WRITTEN);
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kRoot, "Blob"), bytes);
    EXPECT_EQ(created.GetBinary(), std::vector<BYTE>(data, data + 4));
    // Writes the bytes 01 00. The value shrinks from four bytes to two, and the zero at its end
    // must survive both in the registry and in the object.
    EXPECT_TRUE(created.SetBinary(data + 1, 2));
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kRoot, "Blob"), bytes.substr(1, 2));
    EXPECT_EQ(created.GetBinary(), std::vector<BYTE>(data + 1, data + 3));
    EXPECT_EQ(created.GetType(), DWORD{REG_BINARY});

    // A text read as binary is its bytes with the terminator, and stays a text.
    Put(HKEY_CURRENT_USER, kRoot, "Text", REG_SZ, std::string("ab\0", 3));
    EXPECT_TRUE(text.OpenBinary(HKEY_CURRENT_USER, kRoot, "Text", nullptr, 0, FALSE, FALSE));
    EXPECT_EQ(text.GetType(), DWORD{REG_SZ});
    EXPECT_EQ(text.GetBinary(), (std::vector<BYTE>{'a', 'b', 0}));
    // Written whatever the status, as SetString; null is no bytes.
    EXPECT_TRUE(missing.SetBinary(nullptr, 9));
    // An empty result means the value exists with no bytes; the length 9 passed with the null
    // pointer is ignored. Stored does not give the type, so that is queried separately below.
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, kRoot, "Blob"), "");
    HKEY key = 0;
    DWORD type = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kRoot, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, DWORD{REG_BINARY});
}

TEST_F(RegistryClassesTest, ReadOnlyLocalMachineRowsReadZeroAndDropWrites) {
    // The row is stored before the profile makes the hive read-only, as the test's own writes go
    // through the same registry.
    Put(HKEY_LOCAL_MACHINE, kRoot, "CallLog", REG_DWORD, Dword(50));
    SetProfile("Device", "HklmReadOnly", "1");
    CRegValue callLog, alertLog, topmost;
    // The value exists, yet an open that asks to write fails and the object gives 0, not the
    // stored 50. The dropped SetDword is checked with Stored, which opens the key for reading
    // only.
    EXPECT_FALSE(callLog.OpenDword(HKEY_LOCAL_MACHINE, kRoot, "CallLog", 0, TRUE, TRUE));
    EXPECT_EQ(callLog.GetDword(), 0u);
    EXPECT_FALSE(callLog.SetDword(9));
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, kRoot, "CallLog"), Dword(50));
    EXPECT_FALSE(alertLog.OpenDword(HKEY_LOCAL_MACHINE, kRoot, "AlertLog", 0, TRUE, TRUE));
    EXPECT_EQ(alertLog.GetDword(), 0u);
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, kRoot, "AlertLog"), "missing");
    // The user's own rows are untouched by it.
    EXPECT_TRUE(topmost.OpenDword(HKEY_CURRENT_USER, kRoot, "Topmost", 0, TRUE, TRUE));
    EXPECT_TRUE(topmost.SetDword(1));
}

TEST_F(RegistryClassesTest, KeysLoadTheirTreeToTheDepthAsked) {
    const std::string devices = std::string(kRoot) + "\\Devices";
    Put(HKEY_LOCAL_MACHINE, devices + "\\Modem B", "FriendlyName", REG_SZ,
        std::string("Corvex Modem\0", 13));
    Put(HKEY_LOCAL_MACHINE, devices + "\\Modem B\\Ports", "Port", REG_DWORD, Dword(3));
    Put(HKEY_LOCAL_MACHINE, devices + "\\Modem A", "DLL", REG_SZ, std::string("x.dll\0", 6));
    // A sub-key whose path would pass 255 characters is left out.
    const std::string deep = devices + "\\" + std::string(255 - devices.size() - 1, 'd');
    Put(HKEY_LOCAL_MACHINE, deep + "\\Far", nullptr, 0, "");

    CRegKey key;
    ASSERT_TRUE(key.Open(HKEY_LOCAL_MACHINE, devices.c_str(), 2, TRUE, FALSE, FALSE));
    std::vector<std::string> names;
    CRegKey* child = nullptr;
    // The children come in the order in which they were created, Modem B before Modem A, not
    // sorted by name. At the end of the walk the pointer is null.
    for (BOOL more = key.GetFirstChild(&child); more; more = key.GetNextChild(&child))
        names.push_back(child->GetKeyName());
    EXPECT_EQ(names, (std::vector<std::string>{"Modem B", "Modem A",
                                               std::string(255 - devices.size() - 1, 'd')}));
    EXPECT_EQ(child, nullptr);
    CRegKey* far = nullptr;
    ASSERT_TRUE(key.FindChild(std::string(255 - devices.size() - 1, 'd').c_str(), &far));
    // The key sits at depth 1, so its sub-key would be within the depth asked; the length of the
    // path alone keeps it out.
    EXPECT_EQ(far->GetChildCount(), 0u);

    CRegKey* modem = nullptr;
    ASSERT_TRUE(key.FindChild("Modem B", &modem));
    // Names are compared with case here, unlike in the registry itself. The failed search was
    // given the same pointer, so the child is looked up again before it is used.
    EXPECT_FALSE(key.FindChild("modem b", &modem));
    ASSERT_TRUE(key.FindChild("Modem B", &modem));
    CRegValue* name = nullptr;
    ASSERT_TRUE(modem->FindValue("FriendlyName", &name));
    EXPECT_EQ(name->GetString(), "Corvex Modem");
    // Values loaded with a tree carry this state, while a value opened by itself carries
    // REGDATA_READ.
    EXPECT_EQ(name->GetDataState(), REGDATA_ENUMERATED);
    EXPECT_FALSE(modem->FindValue("friendlyname", &name));
    CRegKey* ports = nullptr;
    ASSERT_TRUE(modem->FindChild("Ports", &ports));
    EXPECT_EQ(ports->GetChildCount(), 0u);  // depth 2 ends here
    CRegValue* port = nullptr;
    ASSERT_TRUE(ports->FindValue("Port", &port));
    EXPECT_EQ(port->GetDword(), 3u);
    EXPECT_TRUE(key.RemoveChild(modem));
    EXPECT_FALSE(key.FindChild("Modem B", &modem));

    // Creating a missing key loads nothing.
    CRegKey created;
    EXPECT_TRUE(created.Open(HKEY_CURRENT_USER, (std::string(kRoot) + "\\New").c_str(), 3, TRUE,
                             TRUE, FALSE));
    EXPECT_TRUE(created.WasCreated());
    EXPECT_EQ(created.GetChildCount(), 0u);
}

TEST_F(RegistryClassesTest, SearchKeepsTheKeysWhoseValuesMatch) {
    const std::string en = "Enum";
    Put(HKEY_LOCAL_MACHINE, en + "\\Root\\Modem\\0000", "Class", REG_SZ, std::string("Modem\0", 6));
    Put(HKEY_LOCAL_MACHINE, en + "\\Root\\Modem\\0001", "Class", REG_SZ,
        std::string("MODEMS\0", 7));
    Put(HKEY_LOCAL_MACHINE, en + "\\Root\\Ports\\0000", "Class", REG_SZ, std::string("Ports\0", 6));
    // Without a criterion every key matches, including the starting key and the parents that Put
    // created on the way. A key comes before its sub-keys.
    CRegSearch all;
    ASSERT_TRUE(all.Search(HKEY_LOCAL_MACHINE, en.c_str(), FALSE));
    std::vector<std::string> paths;
    for (const auto& k : all.GetResults()) paths.push_back(k->GetPath());
    EXPECT_EQ(paths, (std::vector<std::string>{"Enum", "Enum\\Root", "Enum\\Root\\Modem",
                                               "Enum\\Root\\Modem\\0000", "Enum\\Root\\Modem\\0001",
                                               "Enum\\Root\\Ports", "Enum\\Root\\Ports\\0000"}));

    struct Case {
        DWORD mode;
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {REGMATCH_EXACT, "Modem", {"Enum\\Root\\Modem\\0000"}},
        {REGMATCH_PREFIX, "modem", {"Enum\\Root\\Modem\\0000", "Enum\\Root\\Modem\\0001"}},
        {REGMATCH_EXACT, "Printer", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each case keeps the criteria of earlier cases out of the search.
        CRegSearch search;
        search.AddValueCriterion("Class", c.text, 1, c.mode);
        // A search that finds nothing returns FALSE and leaves the list empty. The exact "Modem"
        // does not take "MODEMS", while the prefix "modem" takes both, whatever their case. Keys
        // without a "Class" value, such as Enum\Root, are not found.
        EXPECT_EQ(search.Search(HKEY_LOCAL_MACHINE, en.c_str(), TRUE), !c.found.empty());
        std::vector<std::string> found;
        for (const auto& k : search.GetResults()) found.push_back(k->GetPath());
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(search.GetResultCount(), c.found.size());
    }
}

}  // namespace
