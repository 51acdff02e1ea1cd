/*
 * Runs provisioning files through CConfigFile with applying switched on and checks what ends up in
 * the registry. The tests put the file on the device, through Run or as raw bytes, let Process
 * parse and apply it, then compare the result word, the error word and the stored values. Existing
 * values and the read-only state of HKEY_LOCAL_MACHINE are set up before processing, because the
 * outcome depends on what is already there. The trace flags and the log path are globals, so the
 * fixture resets them after each test.
 */
#include <random>

#include "RegistryKey.h"
#include "TraceLog.h"
#include "provisioning_support.h"

namespace {

using provisioning_test::kDevicePath;
using provisioning_test::ProvisioningTest;
using namespace testing_support::registry;

const char16_t* const kParams = u"Software\\Halvoran\\Proxy\\Parameters";
const std::u16string kParamsLine =
    u"[HKEY_CURRENT_USER\\Software\\Halvoran\\Proxy\\Parameters]\r\n";

class ApplyTest : public ProvisioningTest {
protected:
    // The globals outlive the fixture object. Left set, they would make later tests in the same
    // process trace into a log they never asked for. They are cleared before the base class does
    // its own teardown.
    void TearDown() override {
        g_dwTraceFlags = 0;
        g_szLogPath[0] = 0;
        ProvisioningTest::TearDown();
    }

    void SetHklmReadOnly() {
        std::filesystem::path ini = Device() / "profile.ini";
        std::ifstream in(ini);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = text.find("HklmReadOnly=0");
        // A failed assertion leaves only this helper and the calling test runs on, so the caller
        // probes the registry to confirm that the setting took effect.
        ASSERT_NE(at, std::string::npos);
        // "HklmReadOnly=" is 13 characters long, so at + 13 is the digit after the equals sign.
        // Changing one character in place keeps the rest of the profile as it was.
        text[at + 13] = '1';
        std::ofstream(ini) << text;
    }
};

TEST_F(ApplyTest, WritesEveryTypeUnderItsKey) {
    CConfigFile file;
    ASSERT_EQ(
        Run(file,
            kParamsLine + u"\"Name\"=\"a\\\\b\"\r\n\"Count\"=dword:0000002a\r\n"
                          u"\"Blob\"=hex:de,ad\r\n\"Nothing\"=hex:\r\n"
                          u"$Other=1\r\n"
                          u"[HKEY_LOCAL_MACHINE\\Software\\Halvoran]\r\n\"Where\"=\"hklm\"\r\n",
            TRUE),
        0u);
    Value name = Read(kParams, u"Name");
    EXPECT_EQ(name.type, static_cast<DWORD>(REG_SZ));
    // Backslashes are not unescaped: the file holds two of them between a and b, and the registry
    // receives both.
    EXPECT_EQ(String(name), std::u16string(u"a\\\\b") + u'\0');  // terminator counted
    Value count = Read(kParams, u"Count");
    EXPECT_EQ(count.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(Number(count), 42u);
    Value blob = Read(kParams, u"Blob");
    EXPECT_EQ(blob.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(blob.bytes, (std::vector<BYTE>{0xde, 0xad}));
    Value nothing = Read(kParams, u"Nothing");
    // An empty byte list still creates the value, with no data. A return code of 0 tells this
    // apart from a value that was never written.
    EXPECT_EQ(nothing.rc, 0);
    EXPECT_TRUE(nothing.bytes.empty());
    EXPECT_NE(Read(kParams, u"Other").rc, 0);  // directives are not written
    EXPECT_EQ(String(Read(u"Software\\Halvoran", u"Where", HKEY_LOCAL_MACHINE)),
              std::u16string(u"hklm") + u'\0');
}

// Root names are matched with their case, so the lower-case hkey_current_user counts as an unknown
// root. Values under a skipped key are dropped until a usable key line follows, and "Early" is
// dropped because no key has been named yet.
TEST_F(ApplyTest, OtherRootsAndValuesBeforeAnyKeyAreSkipped) {
    CConfigFile file;
    ASSERT_EQ(Run(file,
                  u"\"Early\"=dword:1\r\n"
                  u"[HKEY_CLASSES_ROOT\\Software\\Halvoran]\r\n\"Skipped\"=dword:2\r\n"
                  u"[hkey_current_user\\Software\\Halvoran]\r\n\"Skipped\"=dword:3\r\n" +
                      kParamsLine + u"\"Written\"=dword:4\r\n",
                  TRUE),
              0u);
    EXPECT_EQ(Number(Read(kParams, u"Written")), 4u);
    EXPECT_NE(Read(kParams, u"Early").rc, 0);
    EXPECT_NE(Read(u"Software\\Halvoran", u"Skipped", HKEY_CLASSES_ROOT).rc, 0);
    EXPECT_NE(Read(u"Software\\Halvoran", u"Skipped").rc, 0);
}

TEST_F(ApplyTest, ExistingServerAndIdentityAreKeptWithoutOverride) {
    struct Case {
        const char* what;
        bool existing;
        std::u16string directive;
        // Tells whether the server name from the file should win. It is also true when nothing was
        // stored before, so it does not by itself mean that an override took place.
        bool replaced;
    } cases[] = {
        {"missing values are written", false, u"", true},
        {"existing values are kept", true, u"", false},
        {"override 0 keeps them", true, u"$ServerOverride=0\r\n", false},
        // The directive counts wherever it stands and in any case of its name.
        {"override after the values", true, u"$serveroverride=1\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The registry persists from one case to the next within the test, so leftovers of the
        // previous case are removed first.
        for (const char16_t* name : {u"MarvokServer", u"OServer", u"Device", u"ServerIP", u"Port"})
            DeleteValue(kParams, name);
        // These two values do not appear in the file. They are there to show that an override also
        // removes them, while a run without one leaves them alone.
        SetString(kParams, u"ServerIP", u"10.0.0.1");
        SetDword(kParams, u"Port", 8080);
        if (c.existing) {
            SetString(kParams, u"MarvokServer", u"old.example");
            SetDword(kParams, u"OServer", 1);
            SetDword(kParams, u"Device", 2);
        }
        CConfigFile file;
        ASSERT_EQ(Run(file,
                      kParamsLine +
                          u"\"MarvokServer\"=\"new.example\"\r\n\"OServer\"=dword:11\r\n"
                          u"\"Device\"=dword:22\r\n" +
                          c.directive,
                      TRUE),
                  0u);
        // Both conditions are needed: the first case replaces without a directive, and
        // "$ServerOverride=0" is a directive that replaces nothing. Only the last case gives true.
        bool overridden = !c.directive.empty() && c.replaced;
        EXPECT_EQ(String(Read(kParams, u"MarvokServer")),
                  std::u16string(c.replaced ? u"new.example" : u"old.example") + u'\0');
        // The override never applies to the identity numbers.
        EXPECT_EQ(Number(Read(kParams, u"OServer")), c.existing ? 1u : 0x11u);
        EXPECT_EQ(Number(Read(kParams, u"Device")), c.existing ? 2u : 0x22u);
        EXPECT_EQ(Read(kParams, u"ServerIP").rc == 0, !overridden);
        EXPECT_EQ(Read(kParams, u"Port").rc == 0, !overridden);
    }
}

// The keep rule for the server looks for the exact name "MarvokServer", and the one for OServer
// does not hold back a string. Both lines therefore replace values that already exist.
TEST_F(ApplyTest, KeepRulesTestOnlyTheExactSpellingsAndTypes) {
    SetDword(kParams, u"MarvokServer", 5);
    SetString(kParams, u"OServer", u"text");
    CConfigFile file;
    ASSERT_EQ(Run(file,
                  kParamsLine + u"\"marvokserver\"=\"lower.example\"\r\n"
                                u"\"OServer\"=\"other type\"\r\n",
                  TRUE),
              0u);
    // Value names are case-insensitive in the registry: the lower-case line is no keep rule
    // and overwrites; a string OServer is written normally.
    EXPECT_EQ(String(Read(kParams, u"MarvokServer")), std::u16string(u"lower.example") + u'\0');
    EXPECT_EQ(String(Read(kParams, u"OServer")), std::u16string(u"other type") + u'\0');
}

// Parsing stops at the directive without an equals sign, yet the entries read up to there are
// still applied. The caller gets the parse result although part of the file has taken effect.
TEST_F(ApplyTest, BadLineAppliesWhatCameBefore) {
    CConfigFile file;
    EXPECT_EQ(
        Run(file, kParamsLine + u"\"Before\"=dword:1\r\n$Broken\r\n\"After\"=dword:2\r\n", TRUE),
        CONFIG_DIRECTIVE_NO_EQUALS);
    EXPECT_EQ(Number(Read(kParams, u"Before")), 1u);
    EXPECT_NE(Read(kParams, u"After").rc, 0);
}

TEST_F(ApplyTest, FailedWritesAreReportedAndTraced) {
    // An existing HKEY_LOCAL_MACHINE key opens but refuses writes; a new one cannot be made.
    SetDword(u"Software\\Halvoran", u"Keep", 7, HKEY_LOCAL_MACHINE);
    SetHklmReadOnly();
    HKEY probe = 0;
    // Confirms that the edited profile is in force. Without this check, a setting that had no
    // effect would show up only as confusing failures in the cases below.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\New", 0, nullptr, 0, 0, nullptr,
                              &probe, nullptr),
              ERROR_ACCESS_DENIED);
    g_dwTraceFlags = TRACE_FILE | TRACE_ERROR;
    wcscpy(g_szLogPath, u"\\My Documents\\HVLog.txt");

    // The error word is the registry's error, or the key class's own refusal.
    struct Case {
        const char* what;
        std::u16string text;
        DWORD error;
    } cases[] = {
        {"write refused", u"[HKEY_LOCAL_MACHINE\\Software\\Halvoran]\r\n\"Keep\"=dword:9\r\n",
         ERROR_ACCESS_DENIED},
        {"key not created", u"[HKEY_LOCAL_MACHINE\\Software\\New]\r\n\"Keep\"=dword:9\r\n",
         ERROR_ACCESS_DENIED},
        {"delete refused",
         u"$ServerOverride=1\r\n[HKEY_LOCAL_MACHINE\\Software\\Halvoran]\r\n"
         u"\"MarvokServer\"=\"x\"\r\n",
         ERROR_ACCESS_DENIED},
        {"root itself", u"[HKEY_CURRENT_USER]\r\n\"AtRoot\"=dword:1\r\n", REGKEY_NO_SYSTEM_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must produce its own trace line, so the log of the previous case is removed
        // first.
        std::filesystem::remove(Fs("My Documents/HVLog.txt"));
        CConfigFile file;
        // Values after the failure are still written.
        EXPECT_EQ(Run(file, c.text + kParamsLine + u"\"Later\"=dword:3\r\n", TRUE),
                  CONFIG_WRITE_FAILED);
        // The successful write of "Later" must not clear the error recorded for the earlier
        // failure.
        EXPECT_EQ(file.GetError(), c.error);
        EXPECT_EQ(Number(Read(kParams, u"Later")), 3u);
        EXPECT_EQ(Number(Read(u"Software\\Halvoran", u"Keep", HKEY_LOCAL_MACHINE)), 7u);
        std::ifstream log(Fs("My Documents/HVLog.txt"), std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        // The log holds 16-bit characters, so two bytes make one and an odd last byte would be
        // dropped.
        std::u16string text(raw.size() / 2, u'\0');
        std::memcpy(text.data(), raw.data(), text.size() * 2);
        EXPECT_NE(text.find(u"CConfigFile::Apply: ERROR: "), std::u16string::npos);
        // Removes "Later", so that the next case cannot pass on the value written by this one.
        DeleteKey(kParams);
    }
}

// Only the registry is checked here, not the result of Process: whatever the parser makes of such
// input, the stored values must survive it.
TEST_F(ApplyTest, DamagedFilesLoseNothing) {
    SetString(kParams, u"MarvokServer", u"kept.example");
    SetDword(kParams, u"Port", 8000);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string garbage(1 << 20, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    std::string utf8 =
        "[HKEY_CURRENT_USER\\Software\\Halvoran\\Proxy\\Parameters]\r\n"
        "\"MarvokServer\"=\"evil.example\"\r\n\"Port\"=dword:1\r\n";
    // Two '\n' bytes read as one 16-bit character give 0x0A0A, not a line feed. The 4 MiB tail
    // therefore belongs to one huge line and does not form millions of empty ones.
    for (const std::string& bytes : {utf8, garbage, utf8 + std::string(1 << 22, '\n')}) {
        WriteBytes(bytes);
        CConfigFile file;
        file.SetPath(kDevicePath);
        file.Process(TRUE);
        EXPECT_EQ(String(Read(kParams, u"MarvokServer")), std::u16string(u"kept.example") + u'\0');
        EXPECT_EQ(Number(Read(kParams, u"Port")), 8000u);
    }
}

}  // namespace
