// The handheld client's settings: read from HKEY_CURRENT_USER "Software\Halvoran\...", missing
// numeric values written back with their defaults, and the values the client learns at run
// time written as it learns them. One global object, g_ClientSettings.
//
// The main thread loads and applies; the login thread writes the server address, the port and
// the identifiers the server assigns and reads the server fields while a login runs. Every
// public operation therefore runs under the store's own lock, which also guards the one key
// object that all of them share.
#pragma once

#include <string>

#include "RegistryKey.h"
#include "ResultError.h"
#include "host/sync.h"
#include "host/wintypes.h"

// Result codes of the store. The error word is SETTINGS_NO_SYSTEM_ERROR unless said.
inline constexpr DWORD SETTINGS_NO_SYSTEM_ERROR = 0x200E0001;
inline constexpr DWORD SETTINGS_NO_WINDOW = 0x200E0002;
inline constexpr DWORD SETTINGS_NO_UPDATE_MESSAGE = 0x200E0003;
inline constexpr DWORD SETTINGS_NO_MODULE = 0x200E0005;
inline constexpr DWORD SETTINGS_DEFAULT_SERVER_STRING = 0x200E0006;  // error: system error
inline constexpr DWORD SETTINGS_PORT_TABLE_CHECK = 0x200E0007;       // error: the key's error
inline constexpr DWORD SETTINGS_PORT_TABLE_READ = 0x200E0008;
inline constexpr DWORD SETTINGS_PORT_TABLE_CREATE = 0x200E0009;
inline constexpr DWORD SETTINGS_NOT_CONVERTED = 0x200E000A;
inline constexpr DWORD SETTINGS_SERVER_ADDRESS = 0x200E000B;   // error: the inner result
inline constexpr DWORD SETTINGS_OEM_TEXT = 0x200E000C;         // error: system error
inline constexpr DWORD SETTINGS_LANGUAGE_STRING = 0x200E000D;  // error: system error
inline constexpr DWORD SETTINGS_TRANSPORT_UNKNOWN = 0x200E000E;
inline constexpr DWORD SETTINGS_TRANSPORT_INVALID = 0x200E000F;
inline constexpr DWORD SETTINGS_NO_OWN_ADDRESS = 0x200E0010;

// Platform string ids the store loads.
inline constexpr UINT PLAT_STRING_DEFAULT_SERVER = 24;
inline constexpr UINT PLAT_STRING_UI_LANGUAGE = 27;

inline constexpr DWORD TRANSPORT_TYPE_UNKNOWN = 0;
inline constexpr DWORD TRANSPORT_TYPE_TCP = 1;
inline constexpr DWORD TRANSPORT_TYPE_ATP = 2;

inline constexpr int kPortRanges = 5;
// {first port, number of ports}; stored as 20 bytes of little-endian 16-bit numbers.
struct PortRange {
    WORD wFirst;
    WORD wCount;
};

// What the network monitor is handed.
struct NetMonitorSettings {
    DWORD dwThreshold;   // ms
    DWORD dwPollTime;    // seconds
    BYTE PingParams[4];  // echo time-out in seconds, TTL, data bytes, tries
    DWORD dwAlwaysOptimize;
    // Where the probes go, in network order: the text value `PingTarget`, else
    // NETMONITOR_DEFAULT_TARGET. Any address beyond the first router serves.
    DWORD dwTarget;
};
inline constexpr char NETMONITOR_DEFAULT_TARGET[] = "192.0.2.1";

// The device's own address: "localhost" resolved, then the name that gave, first address; in
// network order, 0 when either look-up fails. Safe on any thread.
DWORD LookUpOwnAddress();

// The browser's proxy setting, its backup, and what the client writes there. The texts keep
// whatever length the registry holds: a user's long proxy list must come back as it was.
struct BrowserProxy {
    std::u16string proxyServer;
    DWORD dwEnable = 0;
    std::u16string proxyOverride;
};

// The proxy server text the client writes into the browser's setting.
inline constexpr WCHAR LOCAL_PROXY_SETTING[] = u"http=localhost:8000";

// How the store gets the platform library's strings (Plat_LoadString's form: the length
// loaded, 0 when the string cannot be loaded, with the system error set). By default through
// the client's platform binding, g_PlatformDll.
using PlatformStringLoader = int (*)(UINT id, LPWSTR buffer, int chars);
// Tells the system and the browser that the proxy setting changed: 0 or a system error.
using SettingsChangeNotifier = DWORD (*)();

class CClientSettings : public CResultError {
public:
    CClientSettings();
    CClientSettings(const CClientSettings&) = delete;
    CClientSettings& operator=(const CClientSettings&) = delete;
    ~CClientSettings() override;

    DWORD Init(HINSTANCE hModule, HWND hMainWnd, UINT uUpdateMessage);
    DWORD LoadAll(BOOL fWithBrowserProxy);
    // Applies `fileName` from the program directory; on success reloads (without the browser
    // proxy) and deletes the file.
    DWORD ApplyConfigFile(LPCWSTR fileName);

    // Texts under "Software\Halvoran\Platform", "...\Transport" and "...\Proxy\Parameters".
    // `chars` is the buffer's size in characters. A missing value, and one longer than the
    // setting allows (129, 31 and 129 characters), give the empty text; the latter returns
    // ERROR_MORE_DATA. Returns the registry's error, not through the pair.
    LONG GetPlatformName(LPWSTR buffer, DWORD chars);
    LONG GetTransportName(LPWSTR buffer, DWORD chars);
    LONG GetProgramsDir(LPWSTR buffer, DWORD chars);

    DWORD SetServerNameA(LPCSTR name);
    DWORD SetServerIpA(LPCSTR address);
    DWORD SetServerAddress(DWORD addressNetworkOrder);
    DWORD ClearServerIp();
    DWORD SetPort(DWORD port);
    DWORD SetOptimization(DWORD enable);
    BOOL GetDeviceValue(DWORD* identifier);
    DWORD SetDeviceValue(DWORD identifier);
    DWORD SetOServer(DWORD value);
    // The getters every relay calls report through a pair of the caller's (or none), never
    // through the store's own, which a relay would otherwise overwrite under the main thread.
    DWORD GetOServer(BYTE* value, CResultError* outcome = nullptr);
    DWORD GetPartnerId(DWORD* value);
    DWORD GetUiLanguage(LPWSTR buffer, int chars);
    DWORD GetOwnAddress(DWORD* address);
    // The device model code from the OEM text: 255 when none matches or the text cannot be
    // had. Reports only its own failure, through `outcome`.
    DWORD GetModelCode(BYTE* code, CResultError* outcome = nullptr);

    // The browser-proxy record and the browser's settings.
    DWORD ReadBrowserProxy();
    DWORD SaveBrowserProxyBackup();
    DWORD WriteBrowserProxy(const BrowserProxy& record);
    DWORD RestoreBrowserProxy();

    // Copies of the settings, taken under the lock.
    NetMonitorSettings GetNetMonitor();
    // The network monitor's settings read afresh from the registry, on a key of the caller's
    // and outside the store's lock and pair (the monitor's thread reads them at every poll).
    static NetMonitorSettings ReadNetMonitor();
    DWORD GetCloseTO();
    DWORD GetConnectTO();
    DWORD GetRecvTO();
    DWORD GetTickleTO();
    // False when no server name is set (empty, or it did not fit its 8-bit form).
    BOOL GetServerName(LPWSTR buffer, int chars);
    BOOL GetServerNameA(LPSTR buffer, int chars);
    BOOL GetServerIpA(LPSTR buffer, int chars);
    void GetDefaultServerName(LPWSTR buffer, int chars);
    DWORD GetPort();
    DWORD GetServerDiagPort();
    DWORD GetAtpDiagPort();
    void GetPortTable(PortRange (&table)[kPortRanges]);
    DWORD GetTrace();
    DWORD GetConfig();
    DWORD GetEnableOptimization();
    BrowserProxy GetBrowserProxy();
    DWORD GetTransportType();
    HINSTANCE GetModule();
    HWND GetMainWindow();
    UINT GetUpdateMessage();
    // The pair as it stands, read under the lock.
    CResultError GetResultPair();

    void SetPlatformStringLoader(PlatformStringLoader loader);
    void SetChangeNotifier(SettingsChangeNotifier notifier);

private:
    DWORD LoadNetMonitor();
    DWORD LoadTimeouts();
    DWORD LoadTransportType();
    DWORD LoadServer();
    DWORD LoadPortTable();
    DWORD LoadFlags();
    void SetDefaultPorts();

    // Opens the key (creating it); a failure copies the key's pair. True when open.
    bool OpenKey(LPCWSTR path);
    DWORD KeyFailure();
    DWORD ReadDword(LPCWSTR name, DWORD& field);
    // ReadDword on a key of the caller's, with its failure put in `outcome`.
    static void ReadDwordFrom(CRegistryKey& key, LPCWSTR name, DWORD& field, CResultError& outcome);
    DWORD ReadString(LPCWSTR name, LPWSTR buffer, DWORD bytes);
    // A text of any length; an absent value gives the empty text.
    DWORD ReadString(LPCWSTR name, std::u16string& text);
    DWORD WriteDword(LPCWSTR path, LPCWSTR name, DWORD value);
    DWORD WriteString(LPCWSTR path, LPCWSTR name, LPCWSTR text);
    LONG ReadText(LPCWSTR path, LPCWSTR name, DWORD maxChars, LPWSTR buffer, DWORD chars);
    bool TakeServerName(LPCWSTR name);
    bool TakeServerIp(LPCWSTR address);
    DWORD SetServerIpLocked(LPCSTR address);
    DWORD WriteBrowserProxyLocked(const BrowserProxy& record);

    CRITICAL_SECTION m_cs;
    CRegistryKey m_Key;
    HINSTANCE m_hModule = 0;
    HWND m_hMainWnd = 0;
    UINT m_uUpdateMessage = 0;
    NetMonitorSettings m_NetMonitor = {};
    DWORD m_dwCloseTO = 0;
    DWORD m_dwConnectTO = 0;
    DWORD m_dwRecvTO = 0;
    DWORD m_dwTickleTO = 0;
    WCHAR m_szServerName[128] = {};
    char m_szServerNameA[128] = {};
    DWORD m_fServerNameSet = 0;
    WCHAR m_szServerIp[16] = {};
    char m_szServerIpA[16] = {};
    DWORD m_fServerIpSet = 0;
    WCHAR m_szDefaultServerName[128] = {};
    DWORD m_dwPort = 0;
    DWORD m_dwServerDiagPort = 0;
    DWORD m_dwAtpDiagPort = 0;
    PortRange m_PortTable[kPortRanges] = {};
    DWORD m_dwTrace = 0;
    DWORD m_dwConfig = 0;
    DWORD m_dwEnableOptimization = 0;
    BrowserProxy m_BrowserProxy;
    DWORD m_dwTransportType = TRANSPORT_TYPE_UNKNOWN;

    PlatformStringLoader m_pfnLoadString;
    SettingsChangeNotifier m_pfnNotify = nullptr;
};

extern CClientSettings g_ClientSettings;
