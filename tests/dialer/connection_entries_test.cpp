// The connection manager's entries and devices over the device registry, with a scripted dial
// engine: which hive's key an entry is, the names listed, new keys and their numbers, saving
// and renaming, the password's forms, phonebook entries, and the device list resolved to the
// modems' friendly names. Built for both the 8-bit and the UTF-16 (Windows CE) dialer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "dialer/app/ConnectionManager.h"
#include "host/crypt.h"
#include "host/text.h"
#include "scripted_engine.h"
#include "stored_text.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace {

namespace reg = testing_support::registry;

constexpr TCHAR kRoot[] = _T("Software\\Corvex\\Corvex Dialer\\3.00.000");

// The build's text as the registry helpers take it.
std::u16string Wide(tstring_view text) {
#ifdef UNICODE
    return std::u16string(text);
#else
    std::u16string wide(text.size(), u'\0');
    const int length = static_cast<int>(text.size());
    wide.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), length)));
    return wide;
#endif
}

std::u16string Path(tstring_view below) {
    return Wide(tstring(kRoot) + _T("\\") + tstring(below));
}

std::u16string EntryPath(LPCTSTR number) {
    return Path(tstring(_T("Connectoids\\")) + number);
}

// The bytes a value holds; "missing" when it is not there.
std::string Stored(HKEY hive, const std::u16string& path, const char16_t* name) {
    const reg::Value value = reg::Read(path, name, hive);
    if (value.rc != ERROR_SUCCESS) return "missing";
    return std::string(value.bytes.begin(), value.bytes.end());
}

using dialer_tests::StoredText;

std::vector<tstring> Listed(const CStringArray& names) {
    std::vector<tstring> out;
    for (int i = 0; i < names.GetSize(); ++i) out.emplace_back(static_cast<LPCTSTR>(names[i]));
    return out;
}

Connectoid Named(LPCTSTR name) {
    Connectoid entry;
    entry.Clear();
    lstrcpyn(entry.szName, name, static_cast<int>(std::size(entry.szName)));
    lstrcpyn(entry.szLoadedName, name, static_cast<int>(std::size(entry.szLoadedName)));
    return entry;
}

// A password with a letter beyond ASCII: 8-bit in the code page, "p\xE4ss" either way.
#ifdef UNICODE
constexpr TCHAR kPassword[] = u"p\u00e4ss 1";
#else
constexpr TCHAR kPassword[] = "p\xE4ss 1";
#endif
const std::string kPasswordBytes = "p\xE4ss 1";

class ConnectionEntriesTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        // Windows 2000: the modems' keys are below CurrentControlSet.
        SetProfile("Device", "PlatformId", "2");
        SetProfile("Device", "OSMajor", "5");
        SetProfile("Device", "OSMinor", "0");
        resources_ = LoadLibrary(_T("DialRes001.dll"));
        ASSERT_NE(resources_, HINSTANCE(0));
        // Every device the engine reports is the dialer's.
        reg::CreateKey(Path(_T("Devices\\@All")), HKEY_LOCAL_MACHINE);
    }
    void TearDown() override {
        if (resources_ != 0) FreeLibrary(resources_);
        ModulePathTest::TearDown();
    }

    void Load(CConnectionManager& manager) {
        ASSERT_EQ(manager.Load(resources_, &engine_, nullptr), 1);
        ASSERT_EQ(manager.GetRoot(), kRoot);
    }
    // An entry key with its name and phone number.
    static void PutEntry(HKEY hive, LPCTSTR number, std::u16string_view name,
                         std::u16string_view phone) {
        reg::SetString(EntryPath(number), u"Name", name, hive);
        reg::SetString(EntryPath(number), u"PhoneNumber", phone, hive);
    }
    // An entry key with every value the dialer writes.
    static void PutFullEntry(HKEY hive, LPCTSTR number, std::u16string_view name) {
        PutEntry(hive, number, name, u"5551234");
        const std::u16string path = EntryPath(number);
        reg::SetDword(path, u"Control", 0xFFFFFFFF, hive);
        for (const char16_t* value :
             {u"Device", u"DisplayPhone", u"Domain", u"Optimization", u"UserName"})
            reg::SetString(path, value, u"", hive);
        reg::SetString(path, u"Password", u"", hive);
    }

    ScriptedEngine engine_;
    HINSTANCE resources_ = 0;
};

// The same name in both hives: listed twice, and the key taken is the machine's under another
// number, the user's under the same number.
TEST_F(ConnectionEntriesTest, AnEntryInBothHivesIsTakenByItsKeyNumber) {
    struct Case {
        const char* what;
        LPCTSTR userNumber;
        HKEY hive;  // of the key taken
        const char* phone;
    } cases[] = {
        {"other numbers", _T("2"), HKEY_LOCAL_MACHINE, "111"},
        {"same number", _T("1"), HKEY_CURRENT_USER, "222"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg::DeleteKey(Path(_T("Connectoids\\1")), HKEY_CURRENT_USER);
        reg::DeleteKey(Path(_T("Connectoids\\2")), HKEY_CURRENT_USER);
        PutEntry(HKEY_LOCAL_MACHINE, _T("1"), u"Work", u"111");
        PutEntry(HKEY_CURRENT_USER, c.userNumber, u"Work", u"222");
        CConnectionManager manager;
        Load(manager);
        CStringArray names;
        EXPECT_EQ(manager.GetEntryNames(names), 2);
        EXPECT_EQ(Listed(names), (std::vector<tstring>{_T("Work"), _T("Work")}));
        CRegKey* key = manager.FindEntryKey(_T("Work"));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetHive(), c.hive);
        Connectoid entry = Named(_T("Work"));
        EXPECT_EQ(manager.ReadEntry(entry), 1);
        EXPECT_EQ(ToAnsi(entry.szPhoneNumber), c.phone);
        EXPECT_EQ(manager.FindEntryKey(_T("work")), nullptr);  // names count their case
    }
}

// Both hives' keys that have a name, then the phonebook's entries of listed devices that no key
// names; a phonebook entry reads from the engine and can be neither saved nor deleted.
TEST_F(ConnectionEntriesTest, NamesOfBothHivesAndThePhonebook) {
    PutEntry(HKEY_LOCAL_MACHINE, _T("1"), u"Provisioned", u"111");
    PutEntry(HKEY_CURRENT_USER, _T("2"), u"Mine", u"222");
    reg::SetString(EntryPath(_T("3")), u"PhoneNumber", u"333", HKEY_CURRENT_USER);  // no Name
    engine_.devices = {_T("Modem A")};
    auto phonebook = [&](LPCTSTR name, LPCTSTR device) {
        Connectoid entry = Named(name);
        lstrcpyn(entry.szDevice, device, static_cast<int>(std::size(entry.szDevice)));
        lstrcpyn(entry.szOptimization, _T("Squeeze"), 8);
        lstrcpyn(entry.szPhoneNumber, _T("444"), 4);
        engine_.phonebook[name] = entry;
    };
    phonebook(_T("Phone Work"), _T("Modem A"));
    phonebook(_T("Elsewhere"), _T("Other Modem"));
    phonebook(_T("Mine"), _T("Modem A"));
    CConnectionManager manager;
    Load(manager);
    CStringArray names;
    EXPECT_EQ(manager.GetEntryNames(names), 3);
    EXPECT_EQ(Listed(names),
              (std::vector<tstring>{_T("Provisioned"), _T("Mine"), _T("Phone Work")}));
    EXPECT_TRUE(manager.IsKnownEntry(_T("phone work")));
    EXPECT_FALSE(manager.IsKnownEntry(_T("Elsewhere")));

    // The registry's "Mine", not the phonebook's.
    Connectoid mine = Named(_T("Mine"));
    EXPECT_EQ(manager.ReadEntry(mine), 1);
    EXPECT_EQ(tstring(mine.szPhoneNumber), _T("222"));
    EXPECT_EQ(mine.bFromPhonebook, 0u);
    EXPECT_EQ(mine.dwControl, 0u);  // no Control value

    Connectoid phone = Named(_T("Phone Work"));
    EXPECT_EQ(manager.ReadEntry(phone), 1);
    EXPECT_EQ(phone.bFromPhonebook, 1u);
    EXPECT_EQ(phone.dwControl, 17u);
    EXPECT_EQ(tstring(phone.szOptimization), _T(""));
    EXPECT_EQ(tstring(phone.szPhoneNumber), _T("444"));
    EXPECT_EQ(tstring(phone.szLoadedName), _T("Phone Work"));
    // Each read follows the system's connections too; the phonebook is asked only for the entry
    // the registry lacks.
    EXPECT_EQ(engine_.calls,
              (std::vector<tstring>{_T("EnumEntries"), _T("RefreshConnections"),
                                    _T("GetEntry Phone Work"), _T("RefreshConnections")}));
    lstrcpyn(phone.szPhoneNumber, _T("555"), 4);
    EXPECT_EQ(manager.SaveEntry(phone), 0);
    EXPECT_EQ(manager.DeleteEntry(phone), 0);
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, Path(_T("Connectoids")), u"Last"), "missing");
    EXPECT_EQ(manager.GetEntryNames(names), 3);

    // Neither in a hive nor in the phonebook: only the loaded name is kept.
    Connectoid gone = Named(_T("Gone"));
    lstrcpyn(gone.szPhoneNumber, _T("9"), 2);
    EXPECT_EQ(manager.ReadEntry(gone), 0);
    EXPECT_EQ(tstring(gone.szPhoneNumber), _T(""));
    EXPECT_EQ(tstring(gone.szLoadedName), _T("Gone"));
}

// A new entry takes the number after Last (1 on a machine without it), also after the entry
// before it was deleted; a key that is there already under that number is left alone.
TEST_F(ConnectionEntriesTest, NewEntriesTakeTheNextNumber) {
    CConnectionManager manager;
    Load(manager);
    const std::u16string entries = Path(_T("Connectoids"));
    Connectoid first = Named(_T("First"));
    first.dwControl = 5;
    lstrcpyn(first.szPhoneNumber, _T("5550001"), 8);
    lstrcpyn(first.szPassword, kPassword, static_cast<int>(std::size(first.szPassword)));
    EXPECT_EQ(manager.SaveEntry(first), 1);
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, entries, u"Last"), std::string("\1\0\0\0", 4));
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, EntryPath(_T("1")), u"Name"), "First");
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, EntryPath(_T("1")), u"PhoneNumber"), "5550001");
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, EntryPath(_T("1")), u"Domain"), "");
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, EntryPath(_T("1")), u"Control"),
              std::string("\5\0\0\0", 4));
    EXPECT_EQ(reg::Read(EntryPath(_T("1")), u"Password", HKEY_CURRENT_USER).type,
              DWORD{REG_BINARY});
    CStringArray names;
    EXPECT_EQ(manager.GetEntryNames(names), 1);
    EXPECT_TRUE(manager.IsKnownEntry(_T("First")));

    // Read back as saved.
    Connectoid read = Named(_T("First"));
    EXPECT_EQ(manager.ReadEntry(read), 1);
    EXPECT_EQ(read.dwControl, 5u);
    EXPECT_EQ(tstring(read.szPassword), kPassword);
    EXPECT_EQ(tstring(read.szPhoneNumber), _T("5550001"));

    EXPECT_EQ(manager.DeleteEntry(read), 1);
    EXPECT_FALSE(reg::KeyExists(EntryPath(_T("1")), HKEY_CURRENT_USER));
    EXPECT_EQ(manager.GetEntryNames(names), 0);
    EXPECT_EQ(manager.FindEntryKey(_T("First")), nullptr);
    EXPECT_EQ(manager.GetLastConnection(), _T("First"));
    EXPECT_EQ(manager.DeleteEntry(read), 0);

    Connectoid second = Named(_T("Second"));
    EXPECT_EQ(manager.SaveEntry(second), 1);
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, EntryPath(_T("2")), u"Name"), "Second");
    EXPECT_FALSE(reg::KeyExists(EntryPath(_T("1")), HKEY_CURRENT_USER));

    // Key 3 was put there by hand without Last knowing: the next entry gets 4.
    PutEntry(HKEY_CURRENT_USER, _T("3"), u"By Hand", u"333");
    Connectoid third = Named(_T("Third"));
    EXPECT_EQ(manager.SaveEntry(third), 1);
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, EntryPath(_T("3")), u"Name"), "By Hand");
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, EntryPath(_T("4")), u"Name"), "Third");
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, entries, u"Last"), std::string("\4\0\0\0", 4));
    EXPECT_EQ(manager.GetEntryNames(names), 3);
    EXPECT_EQ(Listed(names), (std::vector<tstring>{_T("Second"), _T("By Hand"), _T("Third")}));
}

// Deleting the machine's entry takes it out of the machine's snapshot; the user's entry under
// the same number stays found.
TEST_F(ConnectionEntriesTest, DeletingAMachineEntryLeavesTheUsersEntryOfItsNumber) {
    PutEntry(HKEY_LOCAL_MACHINE, _T("1"), u"Provisioned", u"111");
    PutEntry(HKEY_CURRENT_USER, _T("1"), u"Mine", u"222");
    CConnectionManager manager;
    Load(manager);
    Connectoid provisioned = Named(_T("Provisioned"));
    ASSERT_EQ(manager.ReadEntry(provisioned), 1);
    EXPECT_EQ(manager.DeleteEntry(provisioned), 1);
    EXPECT_FALSE(reg::KeyExists(EntryPath(_T("1")), HKEY_LOCAL_MACHINE));
    EXPECT_EQ(manager.FindEntryKey(_T("Provisioned")), nullptr);
    CRegKey* mine = manager.FindEntryKey(_T("Mine"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->GetHive(), HKEY_CURRENT_USER);
    CStringArray names;
    manager.GetEntryNames(names);
    EXPECT_EQ(Listed(names), (std::vector<tstring>{_T("Mine")}));
}

// Saving an existing entry writes the values its key has, in their order, and renames it only
// when control bit 0 allows; a missing value ends the save with 0, creating nothing.
TEST_F(ConnectionEntriesTest, SavingAnExistingEntry) {
    struct Case {
        const char* what;
        DWORD control;
        bool hasOptimization;
        int result;
        const char* storedName;
        LPCTSTR listed;
        const char* storedUser;  // written after Optimization
    } cases[] = {
        {"rename allowed", 1, true, 1, "New", _T("New"), "bob"},
        {"rename not allowed", 0x10, true, 1, "Old", _T("Old"), "bob"},
        {"a value missing", 1, false, 0, "New", _T("New"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg::DeleteKey(EntryPath(_T("7")), HKEY_CURRENT_USER);
        PutFullEntry(HKEY_CURRENT_USER, _T("7"), u"Old");
        if (!c.hasOptimization) reg::DeleteValue(EntryPath(_T("7")), u"Optimization");
        CConnectionManager manager;
        Load(manager);
        Connectoid entry = Named(_T("Old"));
        ASSERT_EQ(manager.ReadEntry(entry), 1);
        lstrcpyn(entry.szName, _T("New"), 4);
        entry.dwControl = c.control;
        lstrcpyn(entry.szDomain, _T("CORP"), 5);
        lstrcpyn(entry.szUserName, _T("bob"), 4);
        EXPECT_EQ(manager.SaveEntry(entry), c.result);
        const std::u16string path = EntryPath(_T("7"));
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, path, u"Name"), c.storedName);
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, path, u"Domain"), "CORP");
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, path, u"UserName"), c.storedUser);
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, path, u"Optimization"),
                  c.hasOptimization ? "" : "missing");
        CStringArray names;
        manager.GetEntryNames(names);
        EXPECT_EQ(Listed(names), (std::vector<tstring>{c.listed}));
        EXPECT_EQ(Stored(HKEY_CURRENT_USER, Path(_T("Connectoids")), u"Last"), "missing");
    }
}

// A provisioned plain-text password reads as it is and is written back sealed; what cannot be
// unsealed, and other types, read as empty, and no trace shows a password.
TEST_F(ConnectionEntriesTest, PasswordForms) {
    // What this user's sealing makes of the password's 8-bit form.
    std::string plain = kPasswordBytes;
    DATA_BLOB in = {static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
    DATA_BLOB out = {};
    ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    const std::string sealed(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    std::string altered = sealed;
    altered.back() = static_cast<char>(altered.back() ^ 1);

    struct Case {
        const char* what;
        DWORD type;
        std::string bytes;
        LPCTSTR read;
    } cases[] = {
        {"plain text", REG_SZ, std::string("s\0e\0c\0r\0e\0t\0\0\0", 14), _T("secret")},
        {"sealed", REG_BINARY, sealed, kPassword},
        {"sealed, altered", REG_BINARY, altered, _T("")},
        {"random bytes", REG_BINARY, std::string("\x01\x9c\xff\0\x41secret", 11), _T("")},
        {"no bytes", REG_BINARY, "", _T("")},
        {"a number", REG_DWORD, std::string("\x41\x42\x43\0", 4), _T("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg::DeleteKey(EntryPath(_T("1")), HKEY_LOCAL_MACHINE);
        PutFullEntry(HKEY_LOCAL_MACHINE, _T("1"), u"Provisioned");
        reg::Set(EntryPath(_T("1")), u"Password", c.type, c.bytes.data(),
                 static_cast<DWORD>(c.bytes.size()), HKEY_LOCAL_MACHINE);
        CConnectionManager manager;
        Load(manager);
        Connectoid entry = Named(_T("Provisioned"));
        testing::internal::CaptureStderr();
        EXPECT_EQ(manager.ReadEntry(entry), 1);
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tstring(entry.szPassword), c.read);
        EXPECT_EQ(trace.find("secret"), std::string::npos) << trace;
        // Said, when it reads as empty for want of a password it could read.
        EXPECT_EQ(trace.find("Password") != std::string::npos, *c.read == 0) << trace;
        EXPECT_EQ(tstring(entry.szPhoneNumber), _T("5551234"));

        // Saved: sealed, whatever it was.
        lstrcpyn(entry.szPassword, kPassword, static_cast<int>(std::size(entry.szPassword)));
        testing::internal::CaptureStderr();
        EXPECT_EQ(manager.SaveEntry(entry), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const reg::Value stored = reg::Read(EntryPath(_T("1")), u"Password", HKEY_LOCAL_MACHINE);
        ASSERT_EQ(stored.type, DWORD{REG_BINARY});
        const std::string bytes(stored.bytes.begin(), stored.bytes.end());
        EXPECT_EQ(bytes.find("p\xE4ss"), std::string::npos);
        EXPECT_EQ(bytes.find(std::string("p\0\xE4\0s\0s", 7)), std::string::npos);
        // The 8-bit form without a terminator, sealed for this user: what either build reads.
        in = {static_cast<DWORD>(stored.bytes.size()), const_cast<BYTE*>(stored.bytes.data())};
        ASSERT_TRUE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pbData), out.cbData), kPasswordBytes);
        LocalFree(out.pbData);
        Connectoid again = Named(_T("Provisioned"));
        CConnectionManager next;
        Load(next);
        EXPECT_EQ(next.ReadEntry(again), 1);
        EXPECT_EQ(tstring(again.szPassword), kPassword);
    }
}

// Texts longer than their fields are cut to them, terminated.
TEST_F(ConnectionEntriesTest, LongTextsAreCutToTheirFields) {
    PutFullEntry(HKEY_CURRENT_USER, _T("1"), u"Long");
    reg::SetString(EntryPath(_T("1")), u"PhoneNumber", std::u16string(100, u'7'),
                   HKEY_CURRENT_USER);
    reg::SetString(EntryPath(_T("1")), u"Device", std::u16string(300, u'd'), HKEY_CURRENT_USER);
    // A text without its terminator.
    reg::Set(EntryPath(_T("1")), u"Domain", REG_SZ, u"CORPX", 8, HKEY_CURRENT_USER);
    CConnectionManager manager;
    Load(manager);
    Connectoid entry = Named(_T("Long"));
    EXPECT_EQ(manager.ReadEntry(entry), 1);
    EXPECT_EQ(tstring(entry.szPhoneNumber), tstring(63, _T('7')));
    EXPECT_EQ(tstring(entry.szDevice), tstring(255, _T('d')));
    EXPECT_EQ(tstring(entry.szDomain), _T("CORP"));
}

// The engine's devices that have a registration (or "@All"), each replaced by the friendly
// names of the modems whose description it is, then those of the numbered copies.
TEST_F(ConnectionEntriesTest, DevicesAreListedByTheirModemsNames) {
    const std::u16string enumKey = u"System\\CurrentControlSet\\Enum\\Root\\Modem\\";
    auto modem = [&](const char16_t* number, const char16_t* klass, const char16_t* description,
                     const char16_t* friendly) {
        reg::SetString(enumKey + number, u"Class", klass, HKEY_LOCAL_MACHINE);
        reg::SetString(enumKey + number, u"DeviceDesc", description, HKEY_LOCAL_MACHINE);
        if (friendly != nullptr)
            reg::SetString(enumKey + number, u"FriendlyName", friendly, HKEY_LOCAL_MACHINE);
    };
    modem(u"0000", u"Modem", u"Standard Modem", u"Modem A");
    modem(u"0001", u"Modem", u"Standard Modem #2", u"Modem A #2");
    modem(u"0002", u"Ports", u"Standard Modem", u"Not A Modem");
    modem(u"0003", u"Modem", u"Nameless Modem", nullptr);
    engine_.devices = {_T("Standard Modem"), _T("Unregistered"), _T("Nameless Modem")};
    reg::DeleteKey(Path(_T("Devices\\@All")), HKEY_LOCAL_MACHINE);

    struct Case {
        const char* what;
        const char16_t* registration;  // below Devices
        const char* minor;             // the system's minor version
        std::vector<tstring> listed;
    } cases[] = {
        {"one registered", u"Standard Modem", "0", {_T("Modem A"), _T("Modem A #2")}},
        {"all, in other letter case",
         u"@all",
         "0",
         {_T("Modem A"), _T("Unregistered"), _T("Nameless Modem"), _T("Modem A #2")}},
        {"Windows XP: no modem keys below Enum", u"Standard Modem", "1", {_T("Standard Modem")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string registration = Path(_T("Devices\\")) + c.registration;
        reg::CreateKey(registration, HKEY_LOCAL_MACHINE);
        SetProfile("Device", "OSMinor", c.minor);
        CConnectionManager manager;
        Load(manager);
        CStringArray names;
        EXPECT_EQ(manager.GetDeviceNames(names), static_cast<int>(c.listed.size()));
        EXPECT_EQ(Listed(names), c.listed);
        EXPECT_EQ(manager.IsKnownDevice(_T("MODEM A")), c.listed.size() > 1);
        reg::DeleteKey(registration, HKEY_LOCAL_MACHINE);
    }
}

}  // namespace
