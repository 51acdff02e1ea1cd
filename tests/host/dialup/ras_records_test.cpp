// The RAS records as programs bind them from rasapi32.dll and rnaph.dll: sizes, the short
// buffer answer, the two entry layouts through the A forms, the Unicode forms a Unicode build
// calls directly, error texts; and the words of the daemon's wire and of the modem's result
// lines.
#include "support/ras_fixture.h"

namespace ras_tests {
namespace {

// Functions are looked up by name in the two loaded libraries, the way a program without an import
// library does it. Both handles are checked in SetUp, so the tests can bind from them directly,
// and they are released before the base fixture is taken down.
class RasRecordsTest : public RasTest {
protected:
    void SetUp() override {
        RasTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Install({}));
        rasapi32_ = LoadLibraryA("rasapi32.dll");
        rnaph_ = LoadLibraryA("rnaph.dll");
        ASSERT_NE(rasapi32_, 0u);
        ASSERT_NE(rnaph_, 0u);
    }
    void TearDown() override {
        if (rnaph_) FreeLibrary(rnaph_);
        if (rasapi32_) FreeLibrary(rasapi32_);
        RasTest::TearDown();
    }
    // The cast isn't checked, so F has to match the exported function exactly. A missing name
    // gives null, which callers test before they call.
    template <class F>
    F Bind(HMODULE module, const char* name) {
        return reinterpret_cast<F>(GetProcAddress(module, name));
    }

    HMODULE rasapi32_ = 0, rnaph_ = 0;
};

TEST_F(RasRecordsTest, ModulesExportTheNamesProgramsBind) {
    for (const char* name :
         {"RasDialA", "RasHangUpA", "RasGetConnectStatusA", "RasEnumConnectionsA",
          "RasEnumDevicesA", "RasEnumEntriesA", "RasGetEntryPropertiesA", "RasSetEntryPropertiesA",
          "RasDeleteEntryA", "RasGetEntryDialParamsA", "RasSetEntryDialParamsA",
          "RasGetErrorStringA", "RasGetConnectionStatistics"})
        EXPECT_NE(GetProcAddress(rasapi32_, name), nullptr) << name;
    // The naming differs between the libraries: here the names carry the A suffix and the bare one
    // is absent, while rnaph.dll exports its functions without a suffix.
    EXPECT_EQ(GetProcAddress(rasapi32_, "RasDial"), nullptr);
    for (const char* name :
         {"RasEnumDevices", "RasGetEntryProperties", "RasSetEntryProperties", "RasDeleteEntry"})
        EXPECT_NE(GetProcAddress(rnaph_, name), nullptr) << name;
    // Partial: the rest only in rasapi32, and nothing of libhost's shows through.
    for (const char* name : {"RasDial", "RasDialA", "RasDialW", "RasHangUp", "RasEnumEntries"})
        EXPECT_EQ(GetProcAddress(rnaph_, name), nullptr) << name;
}

TEST_F(RasRecordsTest, ModemAddSeedsKeysThatAgree) {
    // Run again, it finds its own keys instead of adding more.
    auto again =
        RunProcess({Hostctl(), "modem", "add", "Sim Modem", "COM3", modem_->Link().string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // Both trees must hold the same modem under the same instance, with matching name, port and
    // class.
    for (const char* root : {"Enum", "System\\CurrentControlSet\\Enum"}) {
        SCOPED_TRACE(root);
        HKEY key{};
        ASSERT_EQ(
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(root) + "\\Root\\Modem\\0000").c_str(),
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
        for (auto [name, expected] : {std::pair{"FriendlyName", "Sim Modem"},
                                      std::pair{"PORTNAME", "COM3"}, std::pair{"Class", "Modem"}}) {
            char text[64] = {};
            DWORD type = 0, size = sizeof text;
            ASSERT_EQ(
                RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
                ERROR_SUCCESS);
            EXPECT_EQ(std::string(text), expected);
        }
        RegCloseKey(key);
        // Instance 0001 would mean that the repeated add had registered the modem a second time.
        EXPECT_NE(
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(root) + "\\Root\\Modem\\0001").c_str(),
                          0, KEY_READ, &key),
            ERROR_SUCCESS);
    }
    std::vector<BYTE> config(512);
    DWORD size = static_cast<DWORD>(config.size());
    ASSERT_TRUE(
        GetDefaultCommConfigA("Sim Modem", reinterpret_cast<COMMCONFIG*>(config.data()), &size));
    EXPECT_EQ(reinterpret_cast<COMMCONFIG*>(config.data())->dcb.BaudRate, 115200u);
    HKEY key{};
    // The counter's name is the last part of a key path here, so it must exist as a key and not
    // just as a value.
    for (const char* adapter : {"Dial-Up Adapter", "Dial-Up Adapter #2"}) {
        std::string path = std::string("System\\CurrentControlSet\\Control\\PerfStats\\Enum\\") +
                           adapter + "\\TotalBytesXmit";
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS)
            << path;
        RegCloseKey(key);
    }
}

TEST_F(RasRecordsTest, DevicesAndEntriesAnswerShortBuffersWithTheSizeNeeded) {
    using EnumDevices = DWORD (*)(LPRASDEVINFOA, LPDWORD, LPDWORD);
    // The same checks run through both libraries, as the answers must not depend on which one a
    // program loaded.
    for (HMODULE m : {rasapi32_, rnaph_}) {
        auto enumDevices =
            Bind<EnumDevices>(m, m == rasapi32_ ? "RasEnumDevicesA" : "RasEnumDevices");
        ASSERT_NE(enumDevices, nullptr);
        DWORD cb = 0, n = 0;
        // With no buffer the call reports how many devices there are and how many bytes they need,
        // here one record of 152.
        EXPECT_EQ(enumDevices(nullptr, &cb, &n), static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
        EXPECT_EQ(n, 1u);
        EXPECT_EQ(cb, 152u);
        RASDEVINFOA devices[2]{};
        // The fields add up to 4 + 17 + 129 = 150 bytes, and alignment rounds the structure to
        // 152. A size without that padding must be refused.
        devices[0].dwSize = 150;
        EXPECT_EQ(enumDevices(devices, &cb, &n), static_cast<DWORD>(ERROR_INVALID_SIZE));
        devices[0].dwSize = sizeof(RASDEVINFOA);
        // The variable is both input and output, so it is set again to the real room, two records
        // or 304 bytes.
        cb = sizeof devices;
        ASSERT_EQ(enumDevices(devices, &cb, &n), 0u);
        EXPECT_EQ(std::string(devices[0].szDeviceType), "modem");
        EXPECT_EQ(std::string(devices[0].szDeviceName), "Sim Modem");
    }

    using SetProps = DWORD (*)(LPCSTR, LPCSTR, LPRASENTRYA, DWORD, LPBYTE, DWORD);
    using GetProps = DWORD (*)(LPCSTR, LPCSTR, LPRASENTRYA, LPDWORD, LPBYTE, LPDWORD);
    using EnumEntries = DWORD (*)(LPCSTR, LPCSTR, LPRASENTRYNAMEA, LPDWORD, LPDWORD);
    using DeleteEntry = DWORD (*)(LPCSTR, LPCSTR);
    // Entries are written through rnaph.dll and read back through rasapi32.dll, so both have to
    // work on the same phone book.
    auto set = Bind<SetProps>(rnaph_, "RasSetEntryProperties");
    auto get = Bind<GetProps>(rasapi32_, "RasGetEntryPropertiesA");
    auto enumEntries = Bind<EnumEntries>(rasapi32_, "RasEnumEntriesA");
    auto remove = Bind<DeleteEntry>(rasapi32_, "RasDeleteEntryA");
    ASSERT_TRUE(set && get && enumEntries && remove);
    // Both layouts: the short one, and the long one whose tail is kept too.
    for (DWORD size : {1768u, 2088u}) {
        SCOPED_TRACE(size);
        // Much larger than either layout and filled with zeros, so the same buffer serves both
        // sizes and the bytes behind the record are known.
        std::vector<BYTE> buffer(7072);
        auto* e = reinterpret_cast<RASENTRYA*>(buffer.data());
        e->dwSize = size;
        e->dwfOptions = 0x218 | RASEO_UseCountryAndAreaCodes;
        std::strcpy(e->szAreaCode, "089");
        std::strcpy(e->szLocalPhoneNumber, "5551234");
        std::strcpy(e->szDeviceType, "modem");
        std::strcpy(e->szDeviceName, "Sim Modem");
        std::strcpy(e->szScript, "C:\\caf\xe9.scp");  // code page 1252 both ways
        e->ipaddrDns = {10, 0, 0, 53};
        e->dwfNetProtocols = RASNP_Ip;
        e->dwFramingProtocol = RASFP_Ppp;
        // This field lies beyond the first 1768 bytes, so it is part of the record only when the
        // long size is declared.
        if (size == 2088) e->dwIdleDisconnectSeconds = 300;
        // The second round stores under the same name as the first and must replace it; the
        // enumeration after the loop finds a single entry.
        ASSERT_EQ(set(nullptr, "Caf\xe9", e, size, nullptr, 0), 0u);

        std::vector<BYTE> back(7072);
        auto* r = reinterpret_cast<RASENTRYA*>(back.data());
        r->dwSize = size;
        DWORD cb = 100;
        EXPECT_EQ(get(nullptr, "Caf\xe9", r, &cb, nullptr, nullptr),
                  static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
        EXPECT_EQ(cb, size);
        cb = static_cast<DWORD>(back.size());
        // Looks the entry up with the accented letter in upper case. Names are compared without
        // regard to case, and that must hold beyond ASCII.
        ASSERT_EQ(get(nullptr, "caf\xc9", r, &cb, nullptr, nullptr), 0u);
        EXPECT_EQ(cb, size);
        // Compares the whole record, so fields left at zero must come back as zero and nothing may
        // be normalised on the way.
        EXPECT_EQ(std::memcmp(back.data(), buffer.data(), size), 0);
        EXPECT_EQ(back[size], 0);  // nothing written past the record
    }
    DWORD cb = 0, n = 0;
    EXPECT_EQ(enumEntries(nullptr, nullptr, nullptr, &cb, &n),
              static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(n, 1u);
    // A record is 4 bytes of size and 257 of name, 261 in all, rounded up to 264.
    EXPECT_EQ(cb, 264u);
    RASENTRYNAMEA names[1]{};
    names[0].dwSize = sizeof names[0];
    ASSERT_EQ(enumEntries(nullptr, nullptr, names, &cb, &n), 0u);
    // The name comes back as it was stored, not in the spelling used for the lookup.
    EXPECT_EQ(std::string(names[0].szEntryName), "Caf\xe9");
    EXPECT_EQ(remove(nullptr, "Caf\xe9"), 0u);
    EXPECT_EQ(remove(nullptr, "Caf\xe9"), static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    RASENTRYA e{};
    e.dwSize = 1768;
    // The buffer is large enough and the size valid, so the missing entry is the one thing left to
    // report.
    cb = sizeof e;
    EXPECT_EQ(get(nullptr, "Caf\xe9", &e, &cb, nullptr, nullptr),
              static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    // Matches neither layout. The length passed to the call is sufficient, so the refusal has to
    // come from this field.
    e.dwSize = 1000;
    EXPECT_EQ(set(nullptr, "X", &e, sizeof e, nullptr, 0), static_cast<DWORD>(ERROR_INVALID_SIZE));
}

TEST_F(RasRecordsTest, SizesAndTextsOfTheSmallerCalls) {
    using ErrorString = DWORD (*)(UINT, LPSTR, DWORD);
    auto text = Bind<ErrorString>(rasapi32_, "RasGetErrorStringA");
    ASSERT_NE(text, nullptr);
    char buffer[256];
    // The wording is left open; a text of more than ten characters is enough for each code.
    for (UINT code : {603u, 623u, 628u, 629u, 632u, 633u, 676u, 678u, 679u, 680u, 691u, 692u}) {
        ASSERT_EQ(text(code, buffer, sizeof buffer), 0u) << code;
        EXPECT_GT(std::strlen(buffer), 10u) << code;
    }
    // A text that doesn't fit is an error and not a truncated success. A code without a text is a
    // different error, a bad parameter.
    EXPECT_EQ(text(676, buffer, 5), static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(text(12345, buffer, sizeof buffer), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    RASCONNSTATUSA status{};
    status.dwSize = 160;
    EXPECT_EQ(host::ras::RasGetConnectStatusA(12345, &status),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The handle is as unknown as before, yet the answer changes to the size error, so the size
    // must be checked before the handle.
    status.dwSize = 64;
    EXPECT_EQ(host::ras::RasGetConnectStatusA(12345, &status),
              static_cast<DWORD>(ERROR_INVALID_SIZE));
    RASCONNA conns[1]{};
    conns[0].dwSize = 412;
    // The count starts at 99 to show that the call writes it. Having no connections is a success
    // with zero, not an error.
    DWORD cb = sizeof conns, n = 99;
    EXPECT_EQ(host::ras::RasEnumConnectionsA(conns, &cb, &n), 0u);
    EXPECT_EQ(n, 0u);
    RASDIALPARAMSA p{};
    p.dwSize = 1052;
    std::strcpy(p.szEntryName, "Nobody");
    BOOL saved = TRUE;
    EXPECT_EQ(host::ras::RasGetEntryDialParamsA(nullptr, &p, &saved),
              static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    // The entry still doesn't exist, but a wrong size must be reported ahead of the failed lookup.
    p.dwSize = 1048;
    EXPECT_EQ(host::ras::RasGetEntryDialParamsA(nullptr, &p, &saved),
              static_cast<DWORD>(ERROR_INVALID_SIZE));
}

TEST(RasWireTest, WordsAndResultLines) {
    using host::ras::ModemResult;
    // Each word is escaped, placed between X and Y and read back. The neighbours expose a word
    // that splits or vanishes: "a b%c" left as it is would add a word, and the empty one needs a
    // visible form because two spaces in a row are refused.
    for (const std::string& word : {std::string("plain"), std::string(""), std::string("a b%c"),
                                    std::string("tab\there\nnew\r\x7f"), std::string("\xc3\xa9")}) {
        std::vector<std::string> words;
        std::string line = "X " + host::ras::EscapeWord(word) + " Y";
        ASSERT_TRUE(host::ras::ReadRequest(line, words)) << line;
        EXPECT_EQ(words, (std::vector<std::string>{"X", word, "Y"}));
    }
    // Refused are lines without a word, doubled or trailing spaces, a raw tab, and escapes that
    // are cut short or not hexadecimal.
    std::vector<std::string> words;
    for (const char* bad : {"", " ", "A  B", "A ", "%4", "%G0", "A\tB", "%%"})
        EXPECT_FALSE(host::ras::ReadRequest(bad, words)) << bad;

    // Matching ignores case and outer spaces and accepts the numeric codes, but needs the whole
    // word: CONNECTED is no result. The rate is the run of digits, so 28800/ARQ gives 28800, and a
    // number too large for a DWORD stops at 0xFFFFFFFF. An echoed dial command and RING are not
    // results either.
    const struct {
        const char* line;
        ModemResult result;
        DWORD rate;
    } lines[] = {
        {"OK", ModemResult::Ok, 0},
        {"  CONNECT 115200 ", ModemResult::Connect, 115200},
        {"CONNECT", ModemResult::Connect, 0},
        {"CONNECT 28800/ARQ", ModemResult::Connect, 28800},
        {"CONNECTED", ModemResult::None, 0},
        {"CONNECT 99999999999", ModemResult::Connect, 0xFFFFFFFF},
        {"busy", ModemResult::Busy, 0},
        {"NO ANSWER", ModemResult::NoAnswer, 0},
        {"NO CARRIER", ModemResult::NoCarrier, 0},
        {"NO DIALTONE", ModemResult::NoDialtone, 0},
        {"ERROR", ModemResult::Error, 0},
        {"ATDT5551234", ModemResult::None, 0},
        {"RING", ModemResult::None, 0},
        {"7", ModemResult::Busy, 0},
        {"1", ModemResult::Connect, 0},
        {"", ModemResult::None, 0},
    };
    for (const auto& l : lines) {
        // Starts at 1 so that the zeros in the table must be written by the call, even for a line
        // that is no result.
        DWORD rate = 1;
        EXPECT_EQ(host::ras::ReadResultLine(l.line, rate), l.result) << l.line;
        EXPECT_EQ(rate, l.rate) << l.line;
    }
}

// The Unicode forms, as a Unicode build calls them directly (no library bound by name): the
// devices counted first and then read in records of the wide size, and an entry deleted once.
TEST_F(RasRecordsTest, UnicodeDevicesAndEntryDeletion) {
    DWORD cb = 0, n = 0;
    EXPECT_EQ(RasEnumDevicesW(nullptr, &cb, &n), static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(cb, sizeof(RASDEVINFOW));
    RASDEVINFOW devices[2]{};
    // The narrow record has 152 bytes, the wide one 4 + 34 + 258 = 296. Passing the narrow size
    // must be refused, or the caller's records would be laid out wrongly.
    devices[0].dwSize = sizeof(RASDEVINFOA);
    EXPECT_EQ(RasEnumDevicesW(devices, &cb, &n), static_cast<DWORD>(ERROR_INVALID_SIZE));
    devices[0].dwSize = sizeof(RASDEVINFOW);
    cb = sizeof devices;
    ASSERT_EQ(RasEnumDevicesW(devices, &cb, &n), 0u);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(std::u16string(devices[0].szDeviceType), u"modem");
    EXPECT_EQ(std::u16string(devices[0].szDeviceName), u"Sim Modem");

    ASSERT_NO_FATAL_FAILURE(MakeEntry());
    // Counts the phone book's entries. Each call starts with fresh records and a fresh size,
    // because the size is overwritten, and an empty phone book must still be a success.
    auto entries = [] {
        RASENTRYNAMEW names[4]{};
        names[0].dwSize = sizeof(RASENTRYNAMEW);
        DWORD size = sizeof names, count = 0;
        EXPECT_EQ(RasEnumEntriesW(nullptr, nullptr, names, &size, &count), 0u);
        return count;
    };
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(RasDeleteEntryW(nullptr, u"Work"), 0u);
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(RasDeleteEntryW(nullptr, u"Work"),
              static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    // A null name is a bad parameter, kept apart from a name that simply isn't in the phone book.
    EXPECT_EQ(RasDeleteEntryW(nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace ras_tests
