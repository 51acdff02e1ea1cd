// The dial-up page: its first opening, the range checks of its load and save, its controls, and
// the phonebook entries its button makes through RAS (a stand-in RAS for the record's fields and
// the failures; the device's own RAS, its daemon and a simulated modem for the real path).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ConfigPage.h"
#include "DialupEntries.h"
#include "dialer/modem_sim.h"
#include "sheet_fixture.h"
#include "support/process.h"
#include "support/wait.h"
#include "when_up.h"

namespace {

using namespace panel_testing;
using testing_support::RunProcess;

// The narrow and the wide spelling must name the same key: the Dialup and DialupDword helpers
// write through the wide one, while RegDeleteKeyA and Values use this one. If they drifted apart,
// the delete between rows would leave the earlier row's values in place.
constexpr char kDialupKey[] = "SOFTWARE\\Halvoran\\Client\\Dialup";
constexpr char16_t kDialupKeyW[] = u"SOFTWARE\\Halvoran\\Client\\Dialup";
constexpr char kClientKeyA[] = "SOFTWARE\\Halvoran\\Client\\hvclient";
// The position in this array is the meaning of each number in the nine-value lists of the tests.
// In {1, 0, 1, 1, 0, 20, 5, 1, 20} index 4 is LanEnabled, 5 the ReconnectDelay of 20, 6 the
// ReconnectInterval of 5 and 8 the IdleDisconnectMinutes of 20. Reordering the names changes what
// all those lists say.
constexpr const char* kNine[] = {"HighSpeedOn",          "HighSpeedSlotMgmt",
                                 "LinkRecoveryEnabled",  "ConnectionOptimizationEnabled",
                                 "LanEnabled",           "ReconnectDelay",
                                 "ReconnectInterval",    "IdleDisconnect",
                                 "IdleDisconnectMinutes"};

std::string Hostctl() {
    return (testing_support::BinDir() / "hostctl").string();
}

// The client key's nine numbers, in the order of the save; -1 for one that is missing.
std::vector<long> StoredNine() {
    std::vector<long> values;
    for (const char* name : kNine) {
        DWORD value = 0;
        HKEY key = 0;
        DWORD size = sizeof value, type = 0;
        // The chain stops at the first failure, so a missing key, a missing value and a value that
        // is not a REG_DWORD all end as -1. The key handle starts at 0, which lets the close below
        // tell whether the open succeeded.
        bool ok = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClientKeyA, 0, KEY_READ, &key) == 0 &&
                  RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                   &size) == 0 &&
                  type == REG_DWORD;
        if (key != 0) RegCloseKey(key);
        values.push_back(ok ? static_cast<long>(value) : -1);
    }
    return values;
}

// Values are matched to kNine by index, so a caller may pass at most nine. The names are widened
// character by character through the iterator constructor, which is right because they are plain
// ASCII.
void SetNine(const std::vector<DWORD>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        reg::SetDword(kClientKey,
                      std::u16string(kNine[i], kNine[i] + std::strlen(kNine[i])).c_str(), values[i],
                      HKEY_LOCAL_MACHINE);
}

// A message box of the panel as ui.log records it (MB_ICONEXCLAMATION, task-modal).
std::string Box(const std::string& text) {
    // The style is 0x2000 (MB_TASKMODAL) plus 0x30 (MB_ICONEXCLAMATION), padded to eight digits
    // because the tests look for this exact text in the log.
    return "caption=\"Halvoran\" text=\"" + text + "\" style=0x00002030";
}

// An item of a combo box (its texts are ASCII here).
std::string ComboItem(HWND dialog, int id, int index) {
    // CB_GETLBTEXT is given no buffer size, so an item has to fit in 255 characters and its
    // terminator. The zeroed buffer makes a failed message come back as an empty string instead of
    // garbage.
    char16_t text[256] = {};
    SendMessageW(GetDlgItem(dialog, id), CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

// RAS as the tests want it: its devices, its answers and what was stored.
struct StubRas {
    // The state is static because the calls are handed over as plain function pointers, which
    // carry no object with them.
    static inline std::vector<std::pair<std::string, std::string>> devices;  // type, name
    static inline DWORD enumError = 0;
    // The index is the number of stores already made. With {0, 624} the first store succeeds and
    // the second returns 624.
    static inline std::vector<DWORD> storeResults;  // one per store; 0 past its end
    static inline std::vector<std::pair<std::string, RASENTRYA>> stored;
    static inline int enumCalls = 0;

    // Static state outlives a test, so it is cleared in SetUp and again before each row of the
    // failures test. Without that, the entries stored by one row would be counted in the next and
    // would shift the index into storeResults.
    static void Reset() {
        devices.clear();
        enumError = 0;
        storeResults.clear();
        stored.clear();
        enumCalls = 0;
    }
    // Follows the two-step protocol of RasEnumDevices: a call with no list, or one too small, gets
    // the needed size and ERROR_BUFFER_TOO_SMALL, and a call with enough room gets the records.
    // Three devices need 3 * sizeof(RASDEVINFOA) bytes.
    static DWORD Enum(LPRASDEVINFOA list, LPDWORD size, LPDWORD count) {
        ++enumCalls;
        // An enumeration error comes back before size and count are touched, so the caller has to
        // look at the result before it uses either.
        if (enumError != 0) return enumError;
        const DWORD needed = static_cast<DWORD>(devices.size() * sizeof(RASDEVINFOA));
        *count = static_cast<DWORD>(devices.size());
        // With no devices there is nothing to size, so even a call without a list succeeds at once
        // with a count of 0.
        if (!devices.empty() && (list == nullptr || *size < needed)) {
            *size = needed;
            return ERROR_BUFFER_TOO_SMALL;
        }
        // RAS tells the version of the structure from dwSize in the first record, so the caller
        // has to fill it in before the call that fetches the list.
        if (list != nullptr && list->dwSize != sizeof(RASDEVINFOA)) return ERROR_INVALID_SIZE;
        for (size_t i = 0; i < devices.size(); ++i) {
            list[i] = RASDEVINFOA{};
            list[i].dwSize = sizeof(RASDEVINFOA);
            std::snprintf(list[i].szDeviceType, sizeof list[i].szDeviceType, "%s",
                          devices[i].first.c_str());
            std::snprintf(list[i].szDeviceName, sizeof list[i].szDeviceName, "%s",
                          devices[i].second.c_str());
        }
        return 0;
    }
    // The checks here are EXPECT and not ASSERT because ASSERT returns without a value and so
    // works only in void functions. A null book means the default phonebook, and 2088 is also the
    // dwSize the tests expect inside the record.
    static DWORD Store(LPCSTR book, LPCSTR entry, LPRASENTRYA record, DWORD size, LPBYTE info,
                       DWORD infoSize) {
        EXPECT_EQ(book, nullptr);
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(infoSize, 0u);
        EXPECT_EQ(size, 2088u);
        // Taken before the record is added, so it is this call's own index into storeResults. The
        // record is kept even when the answer is an error; a refused store therefore still shows
        // up in the stored list.
        const size_t call = stored.size();
        stored.emplace_back(entry, *record);
        return call < storeResults.size() ? storeResults[call] : 0;
    }
    // 999 is the one code without a text, which drives the caller to its own "Unidentified Error"
    // wording. Any other code gets a text that repeats the number, so 621 reads "the phonebook is
    // locked (621)".
    static DWORD ErrorText(UINT error, LPSTR text, DWORD size) {
        if (error == 999) return ERROR_INVALID_PARAMETER;
        std::snprintf(text, size, "the phonebook is locked (%u)", error);
        return 0;
    }
};
// The initializers are positional: enumerate, store, error text. The object has static storage, so
// its address stays valid through any test that passes it to SetDialupRasCalls.
const DialupRasCalls kStub = {StubRas::Enum, StubRas::Store, StubRas::ErrorText};

class DialupPageTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        StubRas::Reset();
        SetAnswers("");
    }
    // The replaced calls belong to the process and not to the fixture, so they are taken back
    // after each test. Otherwise the test that works with the device's own RAS would still reach
    // the functions of StubRas if it ran later.
    void TearDown() override {
        SetDialupRasCalls(nullptr);
        PanelTest::TearDown();
    }
    static void Dialup(const char16_t* name, const char16_t* text) {
        reg::SetString(kDialupKeyW, name, text, HKEY_LOCAL_MACHINE);
    }
    static void DialupDword(const char16_t* name, DWORD value) {
        reg::SetDword(kDialupKeyW, name, value, HKEY_LOCAL_MACHINE);
    }
};

// A first opening writes the whole set of defaults without a word; an opening with the whole
// set writes nothing.
TEST_F(DialupPageTest, FirstOpeningWritesTheDefaultsQuietly) {
    Start();
    Dialup(u"EntryName", u"Halvoran");
    CDialupPage page;
    EXPECT_TRUE(page.Load());
    // No number was set before the load, so this list is the page's defaults: a delay of 20, an
    // interval of 5 and 20 idle minutes, with slot management and LAN off and the other switches
    // on.
    EXPECT_EQ(StoredNine(), (std::vector<long>{1, 0, 1, 1, 0, 20, 5, 1, 20}));
    EXPECT_STREQ(page.m_strEntryName, "Halvoran");
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
    // Only the missing one is new, yet all nine are written.
    reg::DeleteValue(kClientKey, u"LanEnabled", HKEY_LOCAL_MACHINE);
    // HighSpeedOn is moved off its default of 1 to show that filling the gap keeps stored values.
    // The list after the load starts with 0, while LanEnabled is back at its default of 0.
    SetDword(u"HighSpeedOn", 0);
    EXPECT_TRUE(page.Load());
    EXPECT_EQ(StoredNine(), (std::vector<long>{0, 0, 1, 1, 0, 20, 5, 1, 20}));

    // Two snapshots are taken around a change of one value. The load and save must leave the
    // second one as it is, and the inequality with the first proves that Values does notice such a
    // change, so the equality is not an empty one.
    const auto before = Values(kClientKeyA);
    SetDword(u"ReconnectDelay", 30);
    const auto withDelay = Values(kClientKeyA);
    EXPECT_TRUE(page.Load());
    EXPECT_TRUE(page.Save());
    EXPECT_EQ(Values(kClientKeyA), withDelay);
    EXPECT_NE(withDelay, before);
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
    // EntryName is the Dialup key's and never written by the page.
    EXPECT_EQ(Values(kDialupKey).size(), 1u);
}

// The load corrects out-of-range values without a message (and the next save writes the
// corrected ones, still without one); the save's checks correct and say so, in their order.
TEST_F(DialupPageTest, RangeChecksCorrectQuietlyOnLoadAndWithAMessageOnSave) {
    Start();
    struct LoadRow {
        std::vector<DWORD> stored;  // the nine, in the save's order
        std::vector<long> saved;
    };
    // A delay outside 10 to 999 becomes 10, an interval outside 1 to 99 becomes 99, and idle
    // minutes outside 1 to 30 become 30. The fourth row shows two at once: interval 100 and idle 0
    // are saved as 99 and 30. The last row holds a value that is out of range whether it is read
    // as signed (-1) or unsigned.
    const LoadRow loads[] = {
        {{1, 0, 1, 1, 0, 9, 5, 1, 20}, {1, 0, 1, 1, 0, 10, 5, 1, 20}},
        {{1, 0, 1, 1, 0, 1000, 99, 1, 20}, {1, 0, 1, 1, 0, 10, 99, 1, 20}},
        {{1, 0, 1, 1, 0, 20, 0, 1, 20}, {1, 0, 1, 1, 0, 20, 99, 1, 20}},
        {{1, 0, 1, 1, 0, 20, 100, 1, 0}, {1, 0, 1, 1, 0, 20, 99, 1, 30}},
        {{1, 0, 1, 1, 0, 20, 5, 1, 31}, {1, 0, 1, 1, 0, 20, 5, 1, 30}},
        {{1, 0, 1, 1, 0, 0xFFFFFFFF, 5, 1, 20}, {1, 0, 1, 1, 0, 10, 5, 1, 20}},
    };
    for (const LoadRow& row : loads) {
        SCOPED_TRACE(::testing::PrintToString(row.stored));
        SetNine(row.stored);
        // A new page for each row keeps the members of the row before from standing in for values
        // the load should have read.
        CDialupPage page;
        EXPECT_TRUE(page.Load());
        EXPECT_TRUE(page.Save());
        EXPECT_EQ(StoredNine(), row.saved);
    }
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();

    // These texts are compared character by character, including the two spaces between the
    // sentences, so a change of wording in the page has to be made here as well.
    const std::string delay =
        "The time to wait between reconnect must be between 10 and 999 second.  It has been "
        "reset to 10.";
    const std::string interval =
        "The attempt to reconnect on dropped calls must be between 1 and 99 minutes.  It has "
        "been reset to 99.";
    const std::string notBelow =
        "The wait time between automatic recovery of dropped call MUST be less than the attempt "
        "reconnect time.  The wait time has been reset to 10 seconds.";
    const std::string idle =
        "Automatic disconnect on idle calls must be a value between 1 and 30.  It has been reset "
        "to 30.";
    // The first three fields are put into the page's members, boxes lists the messages in the
    // order they must appear, and the last three are what the registry holds after the save.
    struct SaveRow {
        int delay, interval, idle;
        std::vector<std::string> boxes;
        int savedDelay, savedInterval, savedIdle;
    };
    // The delay is in seconds and the interval in minutes, so the delay must stay below interval *
    // 60. For 5 minutes that is 300: 400 and 300 are reset to 10, and 299 passes. The comparison
    // works on corrected values: 1000 with interval 1 is first reset to 10, and since 10 is below
    // 60 no second message about the pair follows.
    const SaveRow saves[] = {
        {400, 5, 20, {notBelow}, 10, 5, 20},
        {300, 5, 20, {notBelow}, 10, 5, 20},
        {299, 5, 20, {}, 299, 5, 20},
        {5, 0, 0, {delay, interval, idle}, 10, 99, 30},
        {1000, 1, 31, {delay, idle}, 10, 1, 30},
        {60, 1, 20, {notBelow}, 10, 1, 20},
    };
    for (const SaveRow& row : saves) {
        SCOPED_TRACE(std::to_string(row.delay) + " " + std::to_string(row.interval) + " " +
                     std::to_string(row.idle));
        // Each row starts from values that are all in range, so the load corrects nothing and any
        // message comes from the members set afterwards.
        SetNine({1, 0, 1, 1, 0, 20, 5, 1, 20});
        // The log grows from box to box, so it is removed to leave only this row's messages. On
        // the first row there may be no file, which fs::remove accepts.
        fs::remove(Device() / "run" / "ui.log");
        CDialupPage page;
        EXPECT_TRUE(page.Load());
        page.m_nReconnectDelay = row.delay;
        page.m_nReconnectInterval = row.interval;
        page.m_nIdleDisconnectMinutes = row.idle;
        EXPECT_TRUE(page.Save());
        std::vector<std::string> boxes;
        const std::string log = UiLog();
        // Cuts the message texts out of the log in the order they were shown. The 6 is the length
        // of the text=" marker, and the text ends where the style field begins. Because the
        // vectors are compared as a whole, a missing, extra or swapped message fails.
        for (size_t at = log.find("text=\""); at != std::string::npos;
             at = log.find("text=\"", at + 1)) {
            const size_t end = log.find("\" style=", at);
            boxes.push_back(log.substr(at + 6, end - at - 6));
        }
        EXPECT_EQ(boxes, row.boxes);
        // The cut-out texts say nothing of caption and style, so each expected box is also looked
        // up as a complete record.
        for (const std::string& box : row.boxes)
            EXPECT_NE(log.find(Box(box)), std::string::npos) << log;
        EXPECT_EQ(StoredNine(), (std::vector<long>{1, 0, 1, 1, 0, row.savedDelay, row.savedInterval,
                                                   1, row.savedIdle}));
    }
}

// The writes go in their order while they succeed: with the machine's keys read-only the save
// fails.
TEST_F(DialupPageTest, ASaveThatCannotWriteFails) {
    Start();
    SetNine({1, 0, 1, 1, 0, 20, 5, 1, 20});
    CDialupPage page;
    EXPECT_TRUE(page.Load());
    SetProfile("Device", "HklmReadOnly", "1");
    // A save that rewrote unchanged numbers would fail here, since the machine's keys already
    // refuse writes. Success shows that the page compares before it writes.
    EXPECT_TRUE(page.Save());  // nothing changed, nothing to write
    page.m_nLanEnabled = 1;
    EXPECT_FALSE(page.Save());
    SetProfile("Device", "HklmReadOnly", "0");
    // Index 4 is LanEnabled: the refused write left the old 0 in the registry although the member
    // was set to 1.
    EXPECT_EQ(StoredNine()[4], 0);
}

// A name-server address is four parts of one to three digits, each at most 255.
TEST(DialupAddressTest, OnlyFourPartsOfAtMost255Parse) {
    struct Row {
        const char* text;
        bool parses;
        RASIPADDR address;
    };
    // The parts are decimal even with leading zeros: 010 gives 10, not the octal 8. The limit on
    // digits is separate from the limit on value, so 0001 fails although it is just 1, and 256
    // fails although it has three digits. Spaces, signs and hexadecimal prefixes are refused too,
    // which a parser built on strtol would let through.
    const Row rows[] = {
        {"10.0.0.53", true, {10, 0, 0, 53}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"010.001.000.009", true, {10, 1, 0, 9}},
        {"300.1.1.1", false, {}},
        {"256.0.0.1", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1.2.3", false, {}},
        {"1.2.3.", false, {}},
        {"1.2.3.4.", false, {}},
        {"1..3.4", false, {}},
        {".1.2.3", false, {}},
        {"0001.1.1.1", false, {}},
        {" 1.2.3.4", false, {}},
        {"1.2.3.4 ", false, {}},
        {"-1.2.3.4", false, {}},
        {"+1.2.3.4", false, {}},
        {"1.2.3.4x", false, {}},
        {"0x1.2.3.4", false, {}},
        {"a.b.c.d", false, {}},
        {"", false, {}},
        {"...", false, {}},
        {"1,2,3,4", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        RASIPADDR address{7, 7, 7, 7};
        EXPECT_EQ(ParseNameServerAddress(row.text, address), row.parses);
        const RASIPADDR expected = row.parses ? row.address : RASIPADDR{7, 7, 7, 7};
        EXPECT_EQ(std::memcmp(&address, &expected, sizeof address), 0)
            << int(address.a) << "." << int(address.b) << "." << int(address.c) << "."
            << int(address.d);
    }
    RASIPADDR address{};
    EXPECT_FALSE(ParseNameServerAddress(nullptr, address));
}

// The record of both entries as the Dialup key gives it, for the modem chosen in dialog 264.
TEST_F(DialupPageTest, EntriesCarryTheDialupValuesAndTheChosenModem) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    Start();
    SetDialupRasCalls(&kStub);
    // The type is matched without regard to case, so both modems are offered and the ISDN line is
    // not. Positions in the combo box therefore differ from positions here: Modem B is item 1
    // there and device 2 here.
    StubRas::devices = {{"isdn", "ISDN Line"}, {"MODEM", "Modem A"}, {"modem", "Modem B"}};
    struct Row {
        const char* what;
        std::vector<std::pair<const char16_t*, DWORD>> numbers;
        std::vector<std::pair<const char16_t*, const char16_t*>> servers;
        DWORD options;
        RASIPADDR dns, dnsAlt, wins, winsAlt;
    };
    // Each row has 0x4000; the rest depends on the key. 0x04 (specific name servers) is added once
    // at least one server address parses, and 0x08 for header compression, so the second row gives
    // 0x4000 + 0x08 + 0x04 = 0x400C while its bad secondary stays zero. In the third row a switch
    // of 2 counts as on, as 1 does.
    const Row rows[] = {
        {"nothing", {}, {}, 0x4000, {}, {}, {}, {}},
        {"header compression and a bad secondary",
         {{u"UseIpHeaderCompression", 1}},
         {{u"PrimaryDNS", u"10.0.0.53"}, {u"SecondaryDNS", u"300.1.1.1"}},
         0x400C,
         {10, 0, 0, 53},
         {},
         {},
         {}},
        {"the six switches",
         {{u"UseIpHeaderCompression", 2},
          {u"EnableCompression", 1},
          {u"LogOnToNetwork", 1},
          {u"UseDefaultGateway", 1},
          {u"RequireEncryptedPassword", 1},
          {u"RequireDataEncryption", 1}},
         {},
         0x4000 | 0x08 | 0x200 | 0x2000 | 0x10 | 0x400 | 0x1000,
         {},
         {},
         {},
         {}},
        {"only texts that are no addresses",
         {},
         {{u"PrimaryDNS", u"1.2.3"}, {u"SecondaryDNS", u"1.2.3.4.5"}, {u"PrimaryWINS", u"x"}},
         0x4000,
         {},
         {},
         {},
         {}},
        {"all four",
         {},
         {{u"PrimaryDNS", u"1.1.1.1"},
          {u"SecondaryDNS", u"2.2.2.2"},
          {u"PrimaryWINS", u"3.3.3.3"},
          {u"SecondaryWINS", u"255.0.0.4"}},
         0x4004,
         {1, 1, 1, 1},
         {2, 2, 2, 2},
         {3, 3, 3, 3},
         {255, 0, 0, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The key is deleted before each row because the rows set different values. Without it,
        // the PrimaryDNS of the second row would still be there in the third and add 0x04 to its
        // options.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kDialupKey);
        Dialup(u"EntryName", u"Halvoran");
        Dialup(u"LocalPhone", u"5551234");
        Dialup(u"RoamingPhone", u"18005550100");
        for (const auto& [name, value] : row.numbers) DialupDword(name, value);
        for (const auto& [name, text] : row.servers) Dialup(name, text);
        StubRas::stored.clear();
        std::vector<std::string> listed;
        std::string shownName, title;
        // The watcher has to exist before CreateDialupEntries is called, since that call returns
        // only after the dialog is answered. What the callback sees is copied into the locals
        // above and checked once the dialog is gone.
        WhenUp choice("[4595]", [&](HWND dialog) {
            const int count =
                static_cast<int>(SendDlgItemMessageA(dialog, 1117, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) listed.push_back(ComboItem(dialog, 1117, i));
            EXPECT_EQ(SendDlgItemMessageA(dialog, 1117, CB_GETCURSEL, 0, 0), 0);
            shownName = Text(dialog, 1226);
            title = Text(dialog, 1277) + "|" + Text(dialog, 1279) + "|" + Text(dialog, 1278);
            // The first modem is preselected, so choosing the second is what proves that the
            // record carries the user's choice and not the default.
            SendDlgItemMessageA(dialog, 1117, CB_SETCURSEL, 1, 0);
            Click(dialog, IDOK);
        });
        EXPECT_TRUE(CreateDialupEntries(nullptr));
        EXPECT_TRUE(choice.Happened());
        EXPECT_EQ(listed, (std::vector<std::string>{"Modem A", "Modem B"}));
        EXPECT_EQ(shownName, "Halvoran");
        EXPECT_EQ(title, "[4596]|[4597]|[4598]");
        // An ASSERT, because the lines below index both records and would read past the end if a
        // store were missing.
        ASSERT_EQ(StubRas::stored.size(), 2u);
        EXPECT_EQ(StubRas::stored[0].first, "Halvoran-Local");
        EXPECT_EQ(StubRas::stored[1].first, "Halvoran-Roaming");
        for (int i = 0; i < 2; ++i) {
            const RASENTRYA& e = StubRas::stored[i].second;
            EXPECT_EQ(e.dwSize, 2088u);
            EXPECT_EQ(e.dwfOptions, row.options);
            // The roaming number goes into szLocalPhoneNumber too. The two records are expected to
            // differ in this field alone; the entry name is passed beside the record.
            EXPECT_STREQ(e.szLocalPhoneNumber, i == 0 ? "5551234" : "18005550100");
            EXPECT_EQ(std::memcmp(&e.ipaddrDns, &row.dns, 4), 0);
            EXPECT_EQ(std::memcmp(&e.ipaddrDnsAlt, &row.dnsAlt, 4), 0);
            EXPECT_EQ(std::memcmp(&e.ipaddrWins, &row.wins, 4), 0);
            EXPECT_EQ(std::memcmp(&e.ipaddrWinsAlt, &row.winsAlt, 4), 0);
            // 4 is RASNP_Ip and 1 is RASFP_Ppp: the entries carry IP alone, over PPP.
            EXPECT_EQ(e.dwfNetProtocols, 4u);
            EXPECT_EQ(e.dwFramingProtocol, 1u);
            EXPECT_STREQ(e.szDeviceType, "modem");
            EXPECT_STREQ(e.szDeviceName, "Modem B");
            // Every other field stays zero.
            RASENTRYA rest = e;
            // The fields checked above are blanked in a copy and the remainder is compared with a
            // zero record byte by byte. A field the page newly fills fails here until it gets a
            // check of its own and is blanked as well. The text fields are cleared in full, so
            // bytes behind their terminators are not looked at.
            rest.dwSize = rest.dwfOptions = rest.dwfNetProtocols = rest.dwFramingProtocol = 0;
            rest.ipaddrDns = rest.ipaddrDnsAlt = rest.ipaddrWins = rest.ipaddrWinsAlt = {};
            std::memset(rest.szLocalPhoneNumber, 0, sizeof rest.szLocalPhoneNumber);
            std::memset(rest.szDeviceType, 0, sizeof rest.szDeviceType);
            std::memset(rest.szDeviceName, 0, sizeof rest.szDeviceName);
            const RASENTRYA zero{};
            EXPECT_EQ(std::memcmp(&rest, &zero, sizeof rest), 0);
        }
    }
}

// What makes no entry, or only the local one: the choice cancelled, no modem (dialog 273), a RAS
// error listing the devices (on the standard output), a name too long, a store refused.
TEST_F(DialupPageTest, FailuresMakeNoEntryOrOnlyTheLocalOne) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    Start();
    SetDialupRasCalls(&kStub);
    Dialup(u"LocalPhone", u"5551234");
    Dialup(u"RoamingPhone", u"18005550100");
    // Names the dialog a row must bring up. None also stands for a refusal so early that RAS is
    // not even asked for its devices, which the last check of the loop verifies.
    enum class Dialog { None, Choice, NoModem };
    struct Row {
        const char* what;
        std::string entryName;
        std::vector<std::pair<std::string, std::string>> devices;
        DWORD enumError;
        std::vector<DWORD> storeResults;
        Dialog dialog;
        // Used by the watcher of the choice dialog alone; the one for the missing modem presses
        // IDOK whatever stands here, and rows without a dialog put 0.
        int button;  // pressed in the dialog
        BOOL result;
        std::vector<std::string> stored;
        std::string output;
    };
    const std::vector<std::pair<std::string, std::string>> modem = {{"modem", "Modem A"}};
    // "-Roaming" has 8 characters, so this name plus that suffix is exactly RAS_MaxEntryName long.
    // With one more letter "-Local" would still fit, yet no entry at all may be made: the length
    // is judged by the longer suffix before the first store.
    const std::string longest(RAS_MaxEntryName - 8, 'n');
    // A refused local store ends the work, so the roaming one is not tried. A refused roaming
    // store is listed because the record is noted before the answer, and the local entry made
    // before it is not taken back. On the output, the text from RAS is followed by one line break,
    // while "Unidentified Error" brings its own and so ends with two.
    const Row rows[] = {
        {"cancelled", "Halvoran", modem, 0, {}, Dialog::Choice, IDCANCEL, FALSE, {}, ""},
        {"no modem",
         "Halvoran",
         {{"isdn", "ISDN Line"}},
         0,
         {},
         Dialog::NoModem,
         IDOK,
         FALSE,
         {},
         ""},
        {"no device", "Halvoran", {}, 0, {}, Dialog::NoModem, IDOK, FALSE, {}, ""},
        {"RAS error",
         "Halvoran",
         modem,
         621,
         {},
         Dialog::NoModem,
         IDOK,
         FALSE,
         {},
         "Error (621): the phonebook is locked (621)\n"},
        {"RAS error without text",
         "Halvoran",
         modem,
         999,
         {},
         Dialog::NoModem,
         IDOK,
         FALSE,
         {},
         "Error (999): Unidentified Error\n\n"},
        {"longest name",
         longest,
         modem,
         0,
         {},
         Dialog::Choice,
         IDOK,
         TRUE,
         {longest + "-Local", longest + "-Roaming"},
         ""},
        {"name too long", longest + "n", modem, 0, {}, Dialog::None, 0, FALSE, {}, ""},
        {"name too long to read",
         std::string(300, 'n'),
         modem,
         0,
         {},
         Dialog::None,
         0,
         FALSE,
         {},
         ""},
        {"local refused",
         "Halvoran",
         modem,
         0,
         {624},
         Dialog::Choice,
         IDOK,
         FALSE,
         {"Halvoran-Local"},
         ""},
        {"roaming refused",
         "Halvoran",
         modem,
         0,
         {0, 624},
         Dialog::Choice,
         IDOK,
         FALSE,
         {"Halvoran-Local", "Halvoran-Roaming"},
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        StubRas::Reset();
        StubRas::devices = row.devices;
        StubRas::enumError = row.enumError;
        StubRas::storeResults = row.storeResults;
        Dialup(u"EntryName", std::u16string(row.entryName.begin(), row.entryName.end()).c_str());
        std::string noModemText;
        // Both watchers are set up for each row, whichever dialog is expected. A wrong dialog is
        // then still answered, and the row fails at the Happened checks instead of waiting on an
        // open dialog.
        WhenUp choice("[4595]", [&](HWND dialog) { Click(dialog, row.button); });
        WhenUp noModem("[4653]", [&](HWND dialog) {
            noModemText = Text(dialog, 1289);
            Click(dialog, IDOK);
        });
        // The capture spans just the call, and the output is fetched right after it, so a row
        // expecting an empty text also proves that nothing was printed.
        testing::internal::CaptureStdout();
        EXPECT_EQ(CreateDialupEntries(nullptr), row.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.output);
        EXPECT_EQ(choice.Happened(), row.dialog == Dialog::Choice);
        EXPECT_EQ(noModem.Happened(), row.dialog == Dialog::NoModem);
        if (row.dialog == Dialog::NoModem) {
            EXPECT_EQ(noModemText, "[4623]");
        }
        std::vector<std::string> stored;
        for (const auto& entry : StubRas::stored) stored.push_back(entry.first);
        EXPECT_EQ(stored, row.stored);
        EXPECT_EQ(StubRas::enumCalls > 0, row.dialog != Dialog::None);
    }
}

// A step of a spin as the control reports it to the page.
void Step(HWND page, int spin, int delta) {
    // Builds the notification an up-down control sends before it moves. iPos stays 0, so the page
    // cannot take the current value from there and has to read the edit. The answer 0 is the one
    // that allows the change.
    NMUPDOWN step{};
    step.hdr.hwndFrom = GetDlgItem(page, spin);
    step.hdr.idFrom = static_cast<UINT_PTR>(spin);
    step.hdr.code = UDN_DELTAPOS;
    step.iDelta = delta;
    EXPECT_EQ(
        SendMessageA(page, WM_NOTIFY, static_cast<WPARAM>(spin), reinterpret_cast<LPARAM>(&step)),
        0);
}

// Without engineering options the page shows its four switches only; with them the reconnect
// and idle controls follow their switches and the LAN box the option 0x04.
TEST_F(DialupPageTest, EngineeringOptionsDecideWhatShowsAndWhatIsEnabled) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    // The reconnect and idle lists are both part of the engineering list: that one decides what is
    // visible, these two what is enabled.
    const std::vector<int> reconnect = {1227, 1228, 1229, 1230, 1171, 1172, 1173, 1174};
    const std::vector<int> idle = {1253, 1254, 1251, 1179};
    const std::vector<int> engineering = {1227, 1228, 1229, 1230, 1171, 1172, 1173,
                                          1174, 1253, 1254, 1251, 1179, 1175, 1176,
                                          1307, 1308, 1309, 1177, 1178};
    // Link recovery starts off and idle disconnect on, so the two groups begin in opposite states.
    // One click on each switch then tests enabling and disabling in the same pass.
    SetNine({1, 0, 0, 1, 0, 20, 5, 1, 20});
    Dialup(u"EntryName", u"Halvoran");
    Start();
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_dialupPage);
        for (int id : engineering) EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, id))) << id;
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1306)));
        for (int id : {1168, 1169, 1244, 1249, 1305})
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, id))) << id;
        EXPECT_EQ(Text(page, 1169), "[4657]");
        sheet.Cancel();
    });
    // 0x80 alone brings up the engineering controls; 0x84 is the same with 0x04 added, which
    // enables control 1176 and changes nothing else checked here.
    for (DWORD options : {0x80u, 0x84u}) {
        SCOPED_TRACE(options);
        SetDword(u"EngineeringOptionsActive", options);
        Run([&](CDrivenSheet& sheet) {
            HWND page = sheet.Show(sheet.m_dialupPage);
            for (int id : engineering) EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, id))) << id;
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1306)));
            EXPECT_EQ(Text(page, 1308), "[4669]");
            EXPECT_EQ(Text(page, 1177), "Halvoran");
            EXPECT_EQ(Text(page, 1178), "[4637]");
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, 1176)), options == 0x84u);
            for (int id : reconnect) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
            for (int id : idle) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, id))) << id;
            Click(page, 1169);
            Click(page, 1249);
            for (int id : reconnect) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, id))) << id;
            for (int id : idle) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
            EXPECT_EQ(sheet.m_dialupPage.m_nLinkRecoveryEnabled, 1);
            EXPECT_EQ(sheet.m_dialupPage.m_nIdleDisconnect, 0);
            // The clicks have changed both switches in the page. Leaving through Cancel keeps them
            // out of the registry, so the second pass finds the starting state it expects.
            sheet.Cancel();
        });
    }
}

// Each step goes from the controls' value and stops at the ends of its range; the edit shows
// "%3d" and the member keeps the value.
TEST_F(DialupPageTest, SpinsStepFromTheEditAndStopAtTheirEnds) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetNine({1, 0, 1, 1, 0, 20, 5, 1, 20});
    SetDword(u"EngineeringOptionsActive", 0x80);
    Start();
    struct Row {
        int spin, edit;
        const char* typed;
        int delta;
        const char* shown;
    };
    // The new value is the typed one minus the delta, held within the range, so a negative delta
    // counts up: 7 with -2 gives 9 and 120 with 20 gives 100. A result outside stops at the nearer
    // end: 40 with 1 would be 39 and becomes 30, and 0 with 1 would be -1 and becomes 1. The
    // ranges are 1 to 99, 1 to 30 and 10 to 999.
    const Row rows[] = {
        {1172, 1171, "1", 1, "  1"},    {1172, 1171, "0", 1, "  1"},
        {1172, 1171, "99", -1, " 99"},  {1172, 1171, "7", -2, "  9"},
        {1179, 1251, "30", -1, " 30"},  {1179, 1251, "1", 5, "  1"},
        {1179, 1251, "40", 1, " 30"},   {1174, 1173, "10", 1, " 10"},
        {1174, 1173, "999", -1, "999"}, {1174, 1173, "120", 20, "100"},
    };
    Run([&](CDrivenSheet& sheet) {
        HWND page = sheet.Show(sheet.m_dialupPage);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.typed) + " " + std::to_string(row.delta));
            SetDlgItemTextA(page, row.edit, row.typed);
            Step(page, row.spin, row.delta);
            EXPECT_EQ(Text(page, row.edit), row.shown);
        }
        // The members hold the result of the last row for each edit: 100 from "120", 9 from "7"
        // and 30 from "40". Adding or reordering rows can change these three numbers.
        EXPECT_EQ(sheet.m_dialupPage.m_nReconnectDelay, 100);
        EXPECT_EQ(sheet.m_dialupPage.m_nReconnectInterval, 9);
        EXPECT_EQ(sheet.m_dialupPage.m_nIdleDisconnectMinutes, 30);
        sheet.Cancel();
    });
}

// The button through the device's RAS: no modem gives dialog 273 and no entry; with the
// simulated modem the entries are made as RAS keeps them and dialled; the operator's switch
// 0x10 leaves the button without effect.
TEST_F(DialupPageTest, TheButtonMakesEntriesThatRasDials) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetDword(u"EngineeringOptionsActive", 0x80);
    Dialup(u"EntryName", u"Halvoran");
    Dialup(u"LocalPhone", u"5551234");
    Dialup(u"RoamingPhone", u"18005550100");
    Dialup(u"PrimaryDNS", u"10.0.0.53");
    Dialup(u"SecondaryDNS", u"300.1.1.1");
    DialupDword(u"UseIpHeaderCompression", 1);
    Start();
    // Ends the RAS daemon by the process id it left in its file, also when an ASSERT leaves the
    // test early. The test for a positive id matters: kill with 0 would signal the test's own
    // process group. Being declared before the modem, it is destroyed after it.
    struct Daemon {
        const fs::path pidFile;
        ~Daemon() {
            std::ifstream in(pidFile);
            int pid = 0;
            if (in >> pid && pid > 0) kill(pid, SIGKILL);
        }
    } daemon{Device() / "run" / "rasd.pid"};
    // Each press opens a new sheet and leaves it with Cancel. The entries exist afterwards all the
    // same, so the button works at once and does not wait for the sheet to be applied.
    auto press = [&] {
        Run([](CDrivenSheet& sheet) {
            Click(sheet.Show(sheet.m_dialupPage), 1178);
            sheet.Cancel();
        });
    };

    {
        std::string text;
        WhenUp noModem("[4653]", [&](HWND dialog) {
            text = Text(dialog, 1289);
            Click(dialog, IDOK);
        });
        press();
        EXPECT_TRUE(noModem.Happened());
        EXPECT_EQ(text, "[4623]");
        // A failing show is the proof that no entry was made, since the command can only show one
        // that exists.
        EXPECT_NE(RunProcess({Hostctl(), "ras", "show", "Halvoran-Local"}).exitCode, 0);
    }

    testing_support::ModemSim modem(Device(), {});
    ASSERT_TRUE(modem.Ready());
    // Registers the simulated modem under the name the choice dialog must then list, on port COM3.
    // The result is asserted because all later steps need a modem.
    auto added =
        RunProcess({Hostctl(), "modem", "add", "Test Modem", "COM3", modem.Link().string()});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    {
        std::vector<std::string> listed;
        WhenUp choice("[4595]", [&](HWND dialog) {
            const int count =
                static_cast<int>(SendDlgItemMessageA(dialog, 1117, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) listed.push_back(ComboItem(dialog, 1117, i));
            Click(dialog, IDOK);
        });
        press();
        EXPECT_TRUE(choice.Happened());
        EXPECT_EQ(listed, std::vector<std::string>{"Test Modem"});
    }
    auto local = RunProcess({Hostctl(), "ras", "show", "Halvoran-Local"});
    EXPECT_EQ(local.out,
              "name: Halvoran-Local\noptions: 0x0000400C\ncountry: 0\narea code: \n"
              "phone: 5551234\nip: 0.0.0.0\ndns: 10.0.0.53\ndns alternate: 0.0.0.0\n"
              "wins: 0.0.0.0\nwins alternate: 0.0.0.0\nprotocols: 4\nframing: 1\n"
              "device type: modem\ndevice name: Test Modem\n")
        << local.err;
    auto roaming = RunProcess({Hostctl(), "ras", "show", "Halvoran-Roaming"});
    EXPECT_NE(roaming.out.find("\nphone: 18005550100\n"), std::string::npos) << roaming.err;
    auto dial = RunProcess({Hostctl(), "ras", "dial", "Halvoran-Local"});
    EXPECT_EQ(dial.exitCode, 0) << dial.err;
    // The modem receiving the dial string shows that the number travelled from the Dialup key
    // through the entry to the line. The hangup after it frees the only modem for the later dial.
    EXPECT_TRUE(modem.WaitForLine("ATDT5551234"));
    RunProcess({Hostctl(), "ras", "hangup", "Halvoran-Local"});

    // A provisioning file's import makes its entries the same way, and RAS dials them too.
    fs::create_directories(Fs("C/Provision"));
    // Binary mode keeps the line ends exactly as written. The stream is a temporary, so the file
    // is flushed and closed at the end of this statement, before the import opens it.
    std::ofstream(Fs("C/Provision/carrier.ini"), std::ios::binary)
        << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvoran\\Client\\hvclient]\r\n"
           "EntryName=Carrier\r\nLocalPhone=5559876\r\n";
    {
        // The import asks for the modem just as the button does, so a watcher has to be waiting
        // here too; it accepts the preselected one.
        WhenUp choice("[4595]", [](HWND dialog) { Click(dialog, IDOK); });
        Run([](CDrivenSheet& sheet) {
            EXPECT_EQ(LoadSettingsFromIni(&sheet, "C:\\Provision\\carrier.ini", FALSE), 1);
            sheet.Cancel();
        });
        EXPECT_TRUE(choice.Happened());
    }
    auto imported = RunProcess({Hostctl(), "ras", "show", "Carrier-Local"});
    EXPECT_NE(imported.out.find("\nphone: 5559876\n"), std::string::npos) << imported.err;
    dial = RunProcess({Hostctl(), "ras", "dial", "Carrier-Local"});
    EXPECT_EQ(dial.exitCode, 0) << dial.err;
    EXPECT_TRUE(modem.WaitForLine("ATDT5559876"));
    RunProcess({Hostctl(), "ras", "hangup", "Carrier-Local"});

    SetDword(u"OperatorConfig", 0x10);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kDialupKey);
    // Neither dialog should come up with the switch set. The watchers are there so that one that
    // did would be closed and reported by the checks below, rather than hold up the test.
    WhenUp anyChoice("[4595]", [](HWND dialog) { Click(dialog, IDCANCEL); });
    WhenUp anyNoModem("[4653]", [](HWND dialog) { Click(dialog, IDOK); });
    press();
    EXPECT_FALSE(anyChoice.Happened());
    EXPECT_FALSE(anyNoModem.Happened());
}

}  // namespace
