// The settings store: first start on an empty registry, values of the wrong type or length,
// transport types and port tables, values learnt at run time, provisioning files, the browser
// proxy backup, and use from two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ConnectState.h"
#include "PlatformDll.h"
#include "settings_support.h"

namespace {

using settings_test::kInternet;
using settings_test::kNetMonitor;
using settings_test::kParams;
using settings_test::SettingsTest;
using namespace testing_support::registry;

// Placeholder handles for Init, which refuses a zero in any of the three arguments, so what counts
// here is that they are not zero.
constexpr HWND kWindow = 0x1234;
constexpr UINT kUpdateMessage = 0xC001;
constexpr HINSTANCE kModule = 0x40;

// The raw bytes of a REG_DWORD as Read returns them, low byte first: 8007 is 0x1F47 and becomes 47
// 1F 00 00.
std::vector<BYTE> Le(DWORD v) {
    return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
            static_cast<BYTE>(v >> 24)};
}

// Pins the exact registry that Init leaves when it starts from nothing. A new default, or a
// changed one, has to be entered in the tables below.
TEST_F(SettingsTest, FirstStartWritesNumericDefaultsAndThePortTableOnly) {
    ASSERT_EQ(settings.Init(kModule, kWindow, kUpdateMessage), 0u);

    struct Created {
        const char16_t* key;
        const char16_t* name;
        DWORD type;
        // Compared raw, so a right number under the wrong type or length still fails. The port
        // table is pairs of 16-bit words, first port then count: D1 20 28 00 is 0x20D1 = 8401 with
        // 40 ports, and four more ranges of 2 ports start at 8501, 8601, 8701 and 8801.
        std::vector<BYTE> bytes;
    } created[] = {
        {kNetMonitor, u"AlwaysOptimize", REG_DWORD, Le(0)},
        {kNetMonitor, u"PollTime", REG_DWORD, Le(5)},
        {kNetMonitor, u"Threshold", REG_DWORD, Le(400)},
        {kNetMonitor, u"PingParams", REG_DWORD, {0x03, 0x01, 0x20, 0x0A}},
        {kParams, u"CloseTO", REG_DWORD, Le(75)},
        {kParams, u"ConnectTO", REG_DWORD, Le(15)},
        {kParams, u"RecvTO", REG_DWORD, Le(30)},
        {kParams, u"TickleTO", REG_DWORD, Le(60)},
        {kParams, u"Port", REG_DWORD, Le(0)},
        {kParams, u"ServerDiagPort", REG_DWORD, Le(8007)},
        {kParams, u"AtpDiagPort", REG_DWORD, Le(8901)},
        // No transport name: TCP, whose first range is 8401 with 40 ports.
        {kParams, u"ServerPorts", REG_BINARY, {0xD1, 0x20, 40,   0,    0x35, 0x21, 2,
                                               0,    0x99, 0x21, 2,    0,    0xFD, 0x21,
                                               2,    0,    0x61, 0x22, 2,    0}},
        {kParams, u"Trace", REG_DWORD, Le(0)},
        {kParams, u"Config", REG_DWORD, Le(0)},
        {kParams, u"EnableOptimization", REG_DWORD, Le(1)},
        // The browser had no proxy setting: its backup is empty and disabled.
        {kParams, u"IEProxy", REG_SZ, {0, 0}},
        {kParams, u"IEEnable", REG_DWORD, Le(0)},
        {kParams, u"IEOverride", REG_SZ, {0, 0}},
        {kInternet, u"ProxyEnable", REG_DWORD, Le(0)},
    };
    for (const auto& c : created) {
        SCOPED_TRACE(host::WideToUtf8(c.name));
        Value v = Read(c.key, c.name);
        ASSERT_EQ(v.rc, 0);
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.bytes, c.bytes);
    }
    // Values that must not appear, because their absence carries meaning: GetServerName and
    // GetDeviceValue return false for a value that was never set. AtpServerPorts belongs to the
    // other transport, so a TCP start leaves it out.
    const char16_t* absent[][2] = {
        {kParams, u"MarvokServer"},
        {kParams, u"ServerIP"},
        {kParams, u"Device"},
        {kParams, u"Programs"},
        {kParams, u"AtpServerPorts"},
        {u"Software\\Halvoran\\Platform", u"PlatformName"},
        {u"Software\\Halvoran\\Transport", u"TransportName"},
        {kInternet, u"ProxyServer"},
    };
    for (const auto& a : absent) {
        SCOPED_TRACE(host::WideToUtf8(a[1]));
        EXPECT_NE(Read(a[0], a[1]).rc, 0);
    }

    // Missing texts take their defaults in the store.
    WCHAR text[128];
    // False says that no name is stored, and the buffer is still set to an empty text. The default
    // name has a getter of its own, so a caller can tell a configured server from the fallback.
    EXPECT_FALSE(settings.GetServerName(text, 128));
    EXPECT_EQ(std::u16string(text), u"");
    settings.GetDefaultServerName(text, 128);
    EXPECT_EQ(std::u16string(text), u"default.example");
    EXPECT_EQ(settings.GetTransportType(), TRANSPORT_TYPE_TCP);
    // EnableOptimization was created as 1, and loading passes it on to the shared connection state
    // as this flag.
    EXPECT_NE(gConnectState.load() & TCONN_OPTIMIZE, 0);
}

// Each bad value differs from a good one in a single way where possible, and Init must neither
// fail on it, nor use it, nor repair it in the registry.
TEST_F(SettingsTest, ValuesOfTheWrongTypeOrLengthKeepTheDefaultAndStayAsTheyWere) {
    // The length of 4 bytes is right and just the type is wrong. The bytes differ from the
    // defaults 3, 1, 32, 10, so using them by mistake would show.
    Set(kNetMonitor, u"PingParams", REG_BINARY, {9, 9, 9, 9});
    Set(kNetMonitor, u"PollTime", REG_DWORD, {7, 0, 0, 0, 0, 0, 0, 0});  // 8 bytes
    SetString(kNetMonitor, u"Threshold", u"100");
    // A well-formed value among the bad ones: it has to be taken, which shows that one bad value
    // does not end the loading of its neighbours.
    SetDword(kNetMonitor, u"AlwaysOptimize", 1);
    SetString(kNetMonitor, u"Unrelated", u"kept");
    // A short port table replaces the first range only.
    Set(kParams, u"ServerPorts", REG_BINARY, {0x10, 0x27, 3, 0});

    ASSERT_EQ(settings.Init(kModule, kWindow, kUpdateMessage), 0u);
    NetMonitorSettings nm = settings.GetNetMonitor();
    EXPECT_EQ(nm.dwAlwaysOptimize, 1u);
    EXPECT_EQ(nm.dwPollTime, 5u);
    EXPECT_EQ(nm.dwThreshold, 400u);
    const BYTE pingDefaults[4] = {3, 1, 32, 10};
    EXPECT_EQ(std::memcmp(nm.PingParams, pingDefaults, 4), 0);
    PortRange table[kPortRanges];
    settings.GetPortTable(table);
    // The stored bytes 10 27 03 00 are the words 0x2710 = 10000 and 3. They cover one range of
    // four bytes, so the second range keeps its default start of 8501.
    EXPECT_EQ(table[0].wFirst, 10000);
    EXPECT_EQ(table[0].wCount, 3);
    EXPECT_EQ(table[1].wFirst, 8501);

    // The registry side of the rule: defaults are written for missing values, while a value that
    // exists but cannot be used keeps its type, bytes and length.
    EXPECT_EQ(Read(kNetMonitor, u"PingParams").type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(Read(kNetMonitor, u"PingParams").bytes, (std::vector<BYTE>{9, 9, 9, 9}));
    EXPECT_EQ(Read(kNetMonitor, u"PollTime").bytes.size(), 8u);
    EXPECT_EQ(Text(Read(kNetMonitor, u"Threshold")), u"100");
    EXPECT_EQ(Text(Read(kNetMonitor, u"Unrelated")), u"kept");
    EXPECT_EQ(Read(kParams, u"ServerPorts").bytes.size(), 4u);
}

// The name is matched with its case. A spelling in lower case is an unknown transport: Init
// reports it, the table in memory keeps the TCP default of 8401, and neither port table is
// written.
TEST_F(SettingsTest, TransportNameChoosesThePortTable) {
    struct Case {
        const char16_t* name;
        DWORD type;
        DWORD result;
        WORD firstPort;
        const char16_t* created;  // port table value written, or none
    } cases[] = {
        {u"QuarTCP.dll", TRANSPORT_TYPE_TCP, 0, 8401, u"ServerPorts"},
        {u"QuarATP.dll", TRANSPORT_TYPE_ATP, 0, 8901, u"AtpServerPorts"},
        {u"quaratp.dll", TRANSPORT_TYPE_UNKNOWN, SETTINGS_TRANSPORT_UNKNOWN, 8401, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::WideToUtf8(c.name));
        // Without this the port table written by the case before would still be there, and the
        // check of which value was created would prove nothing.
        DeleteKey(u"Software\\Halvoran");
        SetString(u"Software\\Halvoran\\Transport", u"TransportName", c.name);
        CClientSettings s;
        s.SetPlatformStringLoader(settings_test::FakePlatformString);
        EXPECT_EQ(s.Init(kModule, kWindow, kUpdateMessage), c.result);
        EXPECT_EQ(s.GetTransportType(), c.type);
        PortRange table[kPortRanges];
        s.GetPortTable(table);
        EXPECT_EQ(table[0].wFirst, c.firstPort);
        for (const char16_t* name : {u"ServerPorts", u"AtpServerPorts"}) {
            // The null test comes first because the unknown transport creates no table, and a
            // u16string must not be compared with a null pointer.
            bool expected = c.created != nullptr && std::u16string(name) == c.created;
            EXPECT_EQ(Read(kParams, name).rc == 0, expected) << host::WideToUtf8(name);
        }
    }
}

TEST_F(SettingsTest, InitRefusesMissingArgumentsAndStopsLoadingServerWithoutDefaultName) {
    // One argument is missing at a time, so each result code can be tied to its own argument.
    EXPECT_EQ(settings.Init(kModule, 0, kUpdateMessage), SETTINGS_NO_WINDOW);
    EXPECT_EQ(settings.Init(kModule, kWindow, 0), SETTINGS_NO_UPDATE_MESSAGE);
    EXPECT_EQ(settings.Init(0, kWindow, kUpdateMessage), SETTINGS_NO_MODULE);

    // Both values are good and stored before the failure, so what the store holds afterwards shows
    // how far the loading got: the server name is read before the default name is fetched, the
    // port after it.
    SetString(kParams, u"MarvokServer", u"opt.example.net");
    SetDword(kParams, u"Port", 8405);
    settings_test::g_failStrings = true;
    EXPECT_EQ(settings.Init(kModule, kWindow, kUpdateMessage), SETTINGS_DEFAULT_SERVER_STRING);
    // The pair keeps the system's error beside the store's own result, so the cause of the failed
    // string load is not lost.
    EXPECT_EQ(settings.GetResultPair().GetError(),
              static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    char name[128];
    EXPECT_TRUE(settings.GetServerNameA(name, 128));
    EXPECT_STREQ(name, "opt.example.net");
    EXPECT_EQ(settings.GetPort(), 0u);  // not read after the failure
}

TEST_F(SettingsTest, RunTimeValuesAreWrittenAndRemoved) {
    ASSERT_EQ(settings.Init(kModule, kWindow, kUpdateMessage), 0u);
    EXPECT_EQ(settings.SetServerNameA("opt.example.net"), 0u);
    EXPECT_EQ(Text(Read(kParams, u"MarvokServer")), u"opt.example.net");
    // An empty name is refused rather than stored. Removing a value is a separate call, as
    // ClearServerIp is for the address.
    EXPECT_EQ(settings.SetServerNameA(""), SETTINGS_NOT_CONVERTED);

    EXPECT_EQ(settings.SetServerAddress(0x0100007F), 0u);  // 127.0.0.1 in network order
    EXPECT_EQ(Text(Read(kParams, u"ServerIP")), u"127.0.0.1");
    char ip[16];
    EXPECT_TRUE(settings.GetServerIpA(ip, 16));
    EXPECT_STREQ(ip, "127.0.0.1");
    // This text has 16 characters, one more than the longest dotted address, so with its
    // terminator it needs 17 places.
    EXPECT_EQ(settings.SetServerIpA("1234.1234.1234.1"), SETTINGS_NOT_CONVERTED);
    // Clearing removes the value from the registry and from the store, after which the getter
    // reports that there is no address.
    EXPECT_EQ(settings.ClearServerIp(), 0u);
    EXPECT_NE(Read(kParams, u"ServerIP").rc, 0);
    EXPECT_FALSE(settings.GetServerIpA(ip, 16));

    EXPECT_EQ(settings.SetPort(8402), 0u);
    EXPECT_EQ(Read(kParams, u"Port").bytes, Le(8402));

    DWORD device = 0;
    EXPECT_FALSE(settings.GetDeviceValue(&device));
    EXPECT_NE(Read(kParams, u"Device").rc, 0);  // never created by reading
    EXPECT_EQ(settings.SetDeviceValue(77), 0u);
    EXPECT_TRUE(settings.GetDeviceValue(&device));
    EXPECT_EQ(device, 77u);

    // Starts at 9 so that a getter that leaves the byte alone can be told from one that writes 255
    // or 0.
    BYTE oserver = 9;
    EXPECT_EQ(settings.GetOServer(&oserver), 0u);
    EXPECT_EQ(oserver, 9);  // created with 255, which leaves the byte
    EXPECT_EQ(Read(kParams, u"OServer").bytes, Le(255));
    // The getter hands out a single byte, so of 0x1234 the low byte 0x34 comes back.
    EXPECT_EQ(settings.SetOServer(0x1234), 0u);
    EXPECT_EQ(settings.GetOServer(&oserver), 0u);
    EXPECT_EQ(oserver, 0x34);

    // The argument is both input and output. With nothing stored, the caller's 42 is written as
    // the value; once a value exists, it replaces what the caller passed in, as the 7 does below.
    DWORD partner = 42;
    EXPECT_EQ(settings.GetPartnerId(&partner), 0u);
    EXPECT_EQ(Read(kParams, u"PartnerID").bytes, Le(42));
    SetDword(kParams, u"PartnerID", 7);
    EXPECT_EQ(settings.GetPartnerId(&partner), 0u);
    EXPECT_EQ(partner, 7u);

    WCHAR language[8];
    EXPECT_EQ(settings.GetUiLanguage(language, 8), 0u);
    EXPECT_EQ(std::u16string(language), u"en0");
}

TEST_F(SettingsTest, TextSettingsLongerThanTheirFieldAreRefused) {
    // 32 characters need 33 places with the terminator. The caller's buffer of MAX_PATH would hold
    // them, so the limit met here is that of the setting and not of the buffer.
    SetString(u"Software\\Halvoran\\Transport", u"TransportName", std::u16string(32, u'x'));
    SetString(u"Software\\Halvoran\\Platform", u"PlatformName", u"HPCFull.dll");
    WCHAR text[MAX_PATH];
    EXPECT_EQ(settings.GetTransportName(text, MAX_PATH), ERROR_MORE_DATA);
    // A refused text leaves an empty string, not a cut one, so a caller that ignores the result
    // does not go on with half a name.
    EXPECT_EQ(std::u16string(text), u"");
    EXPECT_EQ(settings.GetPlatformName(text, MAX_PATH), 0);
    EXPECT_EQ(std::u16string(text), u"HPCFull.dll");
    // Programs was never stored. For this getter that is success with an empty text, unlike a text
    // that is too long.
    EXPECT_EQ(settings.GetProgramsDir(text, MAX_PATH), 0);
    EXPECT_EQ(std::u16string(text), u"");
}

TEST_F(SettingsTest, ProvisioningFileIsAppliedReloadedAndDeleted) {
    SetString(kParams, u"Programs", u"\\Program Files\\Halvoran");
    ASSERT_EQ(settings.Init(kModule, kWindow, kUpdateMessage), 0u);
    // Checked first, so that the cleared flag further down is known to come from the file.
    ASSERT_NE(gConnectState.load() & TCONN_OPTIMIZE, 0);

    EXPECT_EQ(settings.ApplyConfigFile(u"client.ini"), 0x200F0006u);  // no file

    // Numbers in the file are hexadecimal: 00000021 is 33. The new values must reach the registry,
    // the getters and the shared connection state without another Init.
    WriteText(
        u"[HKEY_CURRENT_USER\\Software\\Halvoran\\Proxy\\Parameters]\r\n"
        u"\"EnableOptimization\"=dword:00000000\r\n\"ConnectTO\"=dword:00000021\r\n");
    EXPECT_EQ(settings.ApplyConfigFile(u"client.ini"), 0u);
    EXPECT_FALSE(std::filesystem::exists(HostFile()));
    EXPECT_EQ(settings.GetConnectTO(), 33u);
    EXPECT_EQ(settings.GetEnableOptimization(), 0u);
    EXPECT_EQ(gConnectState.load() & TCONN_OPTIMIZE, 0);

    // The second entry has no equals sign or value. The good line stands before it, so the test
    // can see what became of a line already applied when a later one fails.
    WriteText(
        u"[HKEY_CURRENT_USER\\Software\\Halvoran\\Proxy\\Parameters]\r\n"
        u"\"ConnectTO\"=dword:00000022\r\n\"Broken\"\r\n");
    EXPECT_EQ(settings.ApplyConfigFile(u"client.ini"), 0x200F0003u);
    // A file that failed stays on disk, whereas one applied in full is deleted.
    EXPECT_TRUE(std::filesystem::exists(HostFile()));
    EXPECT_EQ(settings.GetResultPair().GetResult(), 0x200F0003u);
    EXPECT_EQ(settings.GetConnectTO(), 33u);  // applied up to the bad line, not reloaded
    // There is no rollback: the registry now has 0x22 = 34 while the getter still returns 33, and
    // the two differ until the next load.
    EXPECT_EQ(Read(kParams, u"ConnectTO").bytes, Le(0x22));
}

// Stands in for telling the browser that its settings changed, and counts the calls.
int g_notices = 0;
DWORD CountNotice() {
    ++g_notices;
    return 0;
}

// The user's three values are backed up and come back whole, also when an earlier loader
// failed and its result is what Init reports.
TEST_F(SettingsTest, BrowserProxyIsBackedUpAtStartAndRestored) {
    // The two failing cases stop or spoil a loader that is not about the browser. The backup has
    // to be made all the same, because the client can still go on to change the browser's values.
    const struct {
        const char* what;
        const char16_t* transportName;
        bool failStrings;
        DWORD result;
    } kCases[] = {
        {"every loader succeeds", u"", false, 0},
        {"a transport name of no known type", u"quaratp.dll", false, SETTINGS_TRANSPORT_UNKNOWN},
        {"no default server name", u"", true, SETTINGS_DEFAULT_SERVER_STRING},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Removes the backup left by the case before; a start that finds an earlier backup may
        // keep it instead of making a new one.
        DeleteKey(u"Software\\Halvoran");
        SetString(u"Software\\Halvoran\\Transport", u"TransportName", c.transportName);
        settings_test::g_failStrings = c.failStrings;
        SetString(kInternet, u"ProxyServer", u"proxy.example:8080");
        SetDword(kInternet, u"ProxyEnable", 1);
        SetString(kInternet, u"ProxyOverride", u"<local>");
        g_notices = 0;
        CClientSettings s;
        s.SetPlatformStringLoader(settings_test::FakePlatformString);
        s.SetChangeNotifier(CountNotice);
        ASSERT_EQ(s.Init(kModule, kWindow, kUpdateMessage), c.result);
        EXPECT_EQ(Text(Read(kParams, u"IEProxy")), u"proxy.example:8080");
        EXPECT_EQ(Read(kParams, u"IEEnable").bytes, Le(1));
        EXPECT_EQ(Text(Read(kParams, u"IEOverride")), u"<local>");

        // The override is left unset here, so writing this setting empties the user's "<local>",
        // and the restore has something to bring back in all three values.
        BrowserProxy local;
        local.proxyServer = LOCAL_PROXY_SETTING;
        local.dwEnable = 1;
        EXPECT_EQ(s.WriteBrowserProxy(local), 0u);
        EXPECT_EQ(Text(Read(kInternet, u"ProxyServer")), u"http=localhost:8000");
        EXPECT_EQ(Text(Read(kInternet, u"ProxyOverride")), u"");
        // One notice for the whole write, although three values change. The restore adds one more,
        // which makes 2.
        EXPECT_EQ(g_notices, 1);

        EXPECT_EQ(s.RestoreBrowserProxy(), 0u);
        EXPECT_EQ(Text(Read(kInternet, u"ProxyServer")), u"proxy.example:8080");
        EXPECT_EQ(Read(kInternet, u"ProxyEnable").bytes, Le(1));
        EXPECT_EQ(Text(Read(kInternet, u"ProxyOverride")), u"<local>");
        EXPECT_EQ(g_notices, 2);
    }
    // The switch is a global that outlives this test, and the last case leaves it on.
    settings_test::g_failStrings = false;
}

// A start after a run that did not end in order finds the browser pointing at the client: the
// earlier backup, the user's own setting, stays and is what comes back. Values longer than the
// browser's usual fields come back whole.
TEST_F(SettingsTest, BrowserProxyBackupSurvivesAnUnorderlyEnd) {
    // 243 characters in all, with two protocols separated by a semicolon. A fixed field that cut
    // the text would lose the second one.
    const std::u16string longServer =
        u"http=" + std::u16string(200, u'p') + u".example:8080;https=secure.example:443";
    const std::u16string longOverride = u"<local>;*.intra.example;10.*;192.168.*";
    SetString(kInternet, u"ProxyServer", longServer);
    SetDword(kInternet, u"ProxyEnable", 1);
    SetString(kInternet, u"ProxyOverride", longOverride);
    ASSERT_EQ(settings.Init(kModule, kWindow, kUpdateMessage), 0u);
    EXPECT_EQ(Text(Read(kParams, u"IEProxy")), longServer);
    EXPECT_EQ(Text(Read(kParams, u"IEOverride")), longOverride);

    BrowserProxy local;
    local.proxyServer = LOCAL_PROXY_SETTING;
    local.dwEnable = 1;
    // From here on the browser's own key no longer holds the user's setting; the backup is the
    // sole copy.
    ASSERT_EQ(settings.WriteBrowserProxy(local), 0u);
    // The process ends here without restoring; two more starts find the client's setting.
    for (int start = 0; start < 2; ++start) {
        // A new store for each start, so nothing remembered in memory can help: what survives has
        // to come from the registry.
        CClientSettings again;
        again.SetPlatformStringLoader(settings_test::FakePlatformString);
        ASSERT_EQ(again.Init(kModule, kWindow, kUpdateMessage), 0u);
        // Had this start backed up what it found, the value would now be the client's own setting
        // and the user's would be gone. Two rounds show that the rule holds again after a repeated
        // write.
        EXPECT_EQ(Text(Read(kParams, u"IEProxy")), longServer);
        EXPECT_EQ(Read(kParams, u"IEEnable").bytes, Le(1));
        EXPECT_EQ(again.WriteBrowserProxy(local), 0u);
    }
    CClientSettings last;
    last.SetPlatformStringLoader(settings_test::FakePlatformString);
    ASSERT_EQ(last.Init(kModule, kWindow, kUpdateMessage), 0u);
    // This store never saw the user's setting in the browser's key, so what it restores can come
    // from nowhere but the saved backup.
    EXPECT_EQ(last.RestoreBrowserProxy(), 0u);
    EXPECT_EQ(Text(Read(kInternet, u"ProxyServer")), longServer);
    EXPECT_EQ(Read(kInternet, u"ProxyEnable").bytes, Le(1));
    EXPECT_EQ(Text(Read(kInternet, u"ProxyOverride")), longOverride);

    // With no backup at all, the client's own setting is never taken for the user's.
    ASSERT_TRUE(KeyExists(kParams));
    // Just the server text is removed, while IEEnable is still 1 from before. The start must
    // therefore write the backup anew as empty and disabled, or a later restore would switch on a
    // proxy with no address.
    DeleteValue(kParams, u"IEProxy");
    ASSERT_EQ(settings.WriteBrowserProxy(local), 0u);
    CClientSettings fresh;
    fresh.SetPlatformStringLoader(settings_test::FakePlatformString);
    ASSERT_EQ(fresh.Init(kModule, kWindow, kUpdateMessage), 0u);
    EXPECT_EQ(Text(Read(kParams, u"IEProxy")), u"");
    EXPECT_EQ(Read(kParams, u"IEEnable").bytes, Le(0));
}

// Removed while it ran: the removal gave the browser its own values back and deleted the
// client's keys. The client's restore and its monitor's polling leave both as they are.
TEST_F(SettingsTest, AfterARemovalTheBrowserAndTheKeysAreLeftAlone) {
    SetString(kInternet, u"ProxyServer", u"proxy.example:8080");
    ASSERT_EQ(settings.Init(kModule, kWindow, kUpdateMessage), 0u);
    BrowserProxy local;
    local.proxyServer = LOCAL_PROXY_SETTING;
    local.dwEnable = 1;
    ASSERT_EQ(settings.WriteBrowserProxy(local), 0u);
    // These three steps play the removal while the store is still alive: the browser gets its
    // server back with the proxy switched off, then the client's whole key goes.
    SetString(kInternet, u"ProxyServer", u"proxy.example:8080");
    SetDword(kInternet, u"ProxyEnable", 0);
    DeleteKey(u"Software\\Halvoran");

    // Success with nothing written. ProxyEnable was set to 0 after the client had written 1, so a
    // restore that touched it could be noticed.
    EXPECT_EQ(settings.RestoreBrowserProxy(), 0u);
    // A read without a store object, as the monitor's polling does it. It returns the default of 5
    // for the missing value but must not create it, unlike Init, since that would bring the
    // deleted key back.
    const NetMonitorSettings monitor = CClientSettings::ReadNetMonitor();
    EXPECT_EQ(monitor.dwPollTime, 5u);
    EXPECT_EQ(Text(Read(kInternet, u"ProxyServer")), u"proxy.example:8080");
    EXPECT_EQ(Read(kInternet, u"ProxyEnable").bytes, Le(0));
    EXPECT_FALSE(KeyExists(u"Software\\Halvoran"));
}

// One thread writes the address and port while the other reloads and reads. The address is the
// probe: whatever the interleaving, a reader gets a whole 10.0.0.x text or none.
TEST_F(SettingsTest, MainAndLoginThreadsShareTheStore) {
    ASSERT_EQ(settings.Init(kModule, kWindow, kUpdateMessage), 0u);
    constexpr int kRounds = 150;
    // Set from both threads, hence atomic. It also records a setter that failed, not just a
    // mixed-up text.
    std::atomic<bool> torn{false};
    std::thread login([&] {
        for (int i = 1; i <= kRounds; ++i) {
            // For i = 1 this is 0x0100000A, in memory 0A 00 00 01. The round number fills the top
            // byte, so kRounds must stay below 256.
            DWORD address = static_cast<DWORD>(i) << 24 | 0x0Au;  // 10.0.0.i in network order
            if (settings.SetServerAddress(address) != 0) torn = true;
            if (settings.SetPort(8400 + static_cast<DWORD>(i)) != 0) torn = true;
            if (i % 10 == 0 && settings.ClearServerIp() != 0) torn = true;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        settings.LoadAll(FALSE);
        char ip[16];
        // False is a valid answer here, as the other thread may not have stored an address yet or
        // may just have cleared it. The first 7 characters are the part that is the same in all
        // rounds.
        if (settings.GetServerIpA(ip, 16) && std::strncmp(ip, "10.0.0.", 7) != 0) torn = true;
        BYTE code = 0;
        // The result is not checked; the call is there to run the getter against the other
        // thread's writes.
        settings.GetModelCode(&code);
    }
    // The final values can be checked only once the writer has finished; the last port is 8400 +
    // 150 = 8550.
    login.join();
    EXPECT_FALSE(torn.load());
    EXPECT_EQ(Read(kParams, u"Port").bytes, Le(8400 + kRounds));
    // Round 150 is a multiple of 10 and clears after it sets, so this holds as long as kRounds is
    // a multiple of 10.
    EXPECT_NE(Read(kParams, u"ServerIP").rc, 0);  // the last round cleared it
}

}  // namespace

namespace {

TEST_F(SettingsTest, PlatformStringsComeThroughTheClientsBinding) {
    // Tells the host layer where to look for modules; it has to be set before LoadPlatform below.
    setenv("HOST_MODULE_PATH", testing_support::LibDir().c_str(), 1);
    CClientSettings bound;  // the default string source
    // The platform module is not loaded yet, so the default string source fails and Init passes on
    // its error. The order matters: a module loaded earlier in the same process would make this
    // check fail.
    EXPECT_EQ(bound.Init(kModule, kWindow, kUpdateMessage), SETTINGS_DEFAULT_SERVER_STRING);
    EXPECT_EQ(bound.GetResultPair().GetError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    ASSERT_EQ(g_PlatformDll.LoadPlatform(), 0);
    // The same store can be initialised again after a failure, and the earlier error does not
    // stick.
    EXPECT_EQ(bound.Init(kModule, kWindow, kUpdateMessage), 0u);
    WCHAR text[128];
    bound.GetDefaultServerName(text, 128);
    EXPECT_EQ(std::u16string(text), u"opt.halvoran.com");
    EXPECT_EQ(bound.GetUiLanguage(text, 128), 0u);
    EXPECT_EQ(std::u16string(text), u"en0");
    // The environment belongs to the whole process, so the path is taken out again for the tests
    // that run after this one.
    unsetenv("HOST_MODULE_PATH");
}

}  // namespace
