/*
 * Holds the client's settings in memory and ties them to registry keys of the current user.
 * Loading gives the members their defaults and then reads the stored values over them, writing a
 * missing number back with its default; the transport type is loaded before the port table, which
 * depends on it. Setters update memory and registry together, while most getters copy members out,
 * all under one lock. Failures go into a result pair that the loaders test to stop early. The
 * browser's proxy setting is read and backed up at start, and can be put back from that backup.
 */
#include "ClientSettings.h"

#include <cstring>

#include "ConfigFile.h"
#include "ConnectState.h"
#include "CritSecLock.h"
#include "PlatformDll.h"
#include "TransportDll.h"
#include "host/base.h"
#include "host/files.h"
#include "host/system.h"
#include "host/text.h"
#include "host/winsock.h"

// Built before main runs, with built-in values only; the registry is read when Init is called.
CClientSettings g_ClientSettings;

namespace {

constexpr WCHAR kNetMonitorKey[] = u"Software\\Halvoran\\Proxy\\NetMonitor";
constexpr WCHAR kParametersKey[] = u"Software\\Halvoran\\Proxy\\Parameters";
constexpr WCHAR kPlatformKey[] = u"Software\\Halvoran\\Platform";
constexpr WCHAR kTransportKey[] = u"Software\\Halvoran\\Transport";
constexpr WCHAR kInternetSettingsKey[] =
    u"Software\\Microsoft\\windows\\CurrentVersion\\Internet Settings";

// Deployment-specific host names, replaced by the registry and the platform library.
constexpr WCHAR kBuiltInServerName[] = u"halvoran";
// The same name in 8-bit form. The constructor copies the two forms separately and marks the name
// as set, so they have to be changed together.
constexpr char kBuiltInServerNameA[] = "halvoran";
constexpr WCHAR kBuiltInDefaultServerName[] = u"halvoran.localdomain";

// Longest texts the settings hold, in characters without the terminator.
constexpr DWORD kPlatformNameMax = 129;
constexpr DWORD kTransportNameMax = 31;
constexpr DWORD kProgramsMax = 129;

// Whether a key of the current user is gone (opened without making it again).
bool KeyRemoved(LPCWSTR path) {
    HKEY key = 0;
    // Only "not found" counts as removed; a key that cannot be opened for another reason is taken
    // to be there still.
    const LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    if (key != 0) RegCloseKey(key);
    return rc == ERROR_FILE_NOT_FOUND;
}

// The OEM texts that name a device model, searched in this order.
struct ModelEntry {
    const WCHAR* text;
    BYTE code;
};
constexpr ModelEntry kModels[] = {
    {u"iPAQ H3600", 1}, {u"Aero 1500", 7},       {u"J580", 4},          {u"J670", 5},
    {u"J760", 6},       {u"Jornada 540", 2},     {u"Jornada 545", 3},   {u"Jornada 720", 10},
    {u"PPT2700", 9},    {u"Brutus SA-1100", 11}, {u"HC-VJ series", 12}, {u"Palmax P6C", 13},
};
// Reported when no text matches or the OEM text cannot be read, so no entry of the table may use
// it as its code.
constexpr BYTE kNoModel = 255;

bool Contains(const WCHAR* text, const WCHAR* part) {
    std::u16string_view whole(text);
    return whole.find(part) != std::u16string_view::npos;
}

// Cuts the text to what the field holds and always terminates it: a field of 16 takes at most 15
// characters. The size comes from the array type, so a pointer does not compile here.
template <size_t N>
void CopyText(WCHAR (&field)[N], const WCHAR* text) {
    size_t n = std::char_traits<char16_t>::length(text);
    if (n >= N) n = N - 1;
    std::memcpy(field, text, n * sizeof(WCHAR));
    field[n] = 0;
}

// A null buffer or a size below 1 is left alone; otherwise the text is cut to fit and terminated.
void CopyOut(LPWSTR buffer, int chars, const WCHAR* text) {
    if (buffer == nullptr || chars <= 0) return;
    lstrcpynW(buffer, text, chars);
}

// The 8-bit twin of CopyOut: with room for 5, "halvoran" comes out as "halv" and the terminator.
void CopyOutA(LPSTR buffer, int chars, const char* text) {
    if (buffer == nullptr || chars <= 0) return;
    size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(chars)) n = static_cast<size_t>(chars) - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

// The platform library's string through the client's binding; none before it is loaded.
int BoundPlatformString(UINT id, LPWSTR buffer, int chars) {
    // The last error is set because callers take GetLastError as the cause when they get 0
    // characters.
    if (g_PlatformDll.Module() == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    return g_PlatformDll.Plat_LoadString(id, buffer, chars);
}

}  // namespace

// The store's lock for the length of one public operation.

CClientSettings::CClientSettings() : m_pfnLoadString(BoundPlatformString) {
    InitializeCriticalSection(&m_cs);
    CopyText(m_szServerName, kBuiltInServerName);
    std::memcpy(m_szServerNameA, kBuiltInServerNameA, sizeof kBuiltInServerNameA);
    m_fServerNameSet = 1;
    CopyText(m_szDefaultServerName, kBuiltInDefaultServerName);
    m_dwServerDiagPort = 8007;
    m_dwAtpDiagPort = 8901;
    SetDefaultPorts();
    m_dwEnableOptimization = 1;
}

CClientSettings::~CClientSettings() {
    m_Key.Close();
    DeleteCriticalSection(&m_cs);
}

// ---- Registry helpers (called with the lock held)

bool CClientSettings::OpenKey(LPCWSTR path) {
    // All helpers share m_Key, so the lock must be held from here until the caller closes it.
    // After a failure the reason is already in the result pair and there is nothing to close.
    if (m_Key.Open(HKEY_CURRENT_USER, path) == 0) return true;
    KeyFailure();
    return false;
}

DWORD CClientSettings::KeyFailure() {
    return SetFailure(m_Key.GetResult(), m_Key.GetError());
}

// Returns the store's standing result, not just that of this read. The chains of reads joined with
// && therefore also stop at a failure recorded before they began.
DWORD CClientSettings::ReadDword(LPCWSTR name, DWORD& field) {
    ReadDwordFrom(m_Key, name, field, *this);
    return m_dwResult;
}

// On entry field holds the default and on return the value in force. A missing value is created
// from it: with PollTime absent and field at 5, the registry gets 5 and field stays 5. Failures go
// to outcome, so callers outside the lock can pass a pair of their own.
void CClientSettings::ReadDwordFrom(CRegistryKey& key, LPCWSTR name, DWORD& field,
                                    CResultError& outcome) {
    BOOL exists = FALSE;
    if (key.ValueExists(name, &exists) != 0) {
        outcome.SetFailure(key.GetResult(), key.GetError());
        return;
    }
    if (!exists) {
        if (key.SetDword(name, field) != 0) outcome.SetFailure(key.GetResult(), key.GetError());
        return;
    }
    // A value of another type or length is left as it is, and the default stays.
    DWORD value = 0;
    if (key.GetDword(name, &value) == 0) field = value;
}

// An absent value is an empty text and no failure, and unlike in ReadDword nothing is written for
// it. The size is in bytes and includes the terminator.
DWORD CClientSettings::ReadString(LPCWSTR name, LPWSTR buffer, DWORD bytes) {
    DWORD size = bytes;
    if (m_Key.GetString(name, buffer, &size) == 0) return m_dwResult;
    DWORD error = m_Key.GetError();
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_FILE_NOT_FOUND) {
        buffer[0] = 0;  // absent
        return m_dwResult;
    }
    return KeyFailure();
}

// For texts of any length: asks for the size first, then reads. The text is cleared before
// anything else, so an absent value or a failure leaves it empty and a default the caller put
// there is lost.
DWORD CClientSettings::ReadString(LPCWSTR name, std::u16string& text) {
    text.clear();
    DWORD size = 0;
    if (m_Key.QuerySize(name, &size) != 0) {
        DWORD error = m_Key.GetError();
        if (error == ERROR_INVALID_PARAMETER || error == ERROR_FILE_NOT_FOUND) return m_dwResult;
        return KeyFailure();
    }
    // One character more than the stored size leaves room for a terminator: 10 stored bytes give 6
    // characters, 12 bytes.
    std::u16string buffer(size / sizeof(WCHAR) + 1, u'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
    if (m_Key.GetString(name, buffer.data(), &bytes) != 0) return KeyFailure();
    // The stored size can include the terminator, so the text is cut at its first null character.
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    text = std::move(buffer);
    return m_dwResult;
}

// Opens, writes and closes in one go, so the caller must not have m_Key open for something else.
DWORD CClientSettings::WriteDword(LPCWSTR path, LPCWSTR name, DWORD value) {
    if (!OpenKey(path)) return m_dwResult;
    if (m_Key.SetDword(name, value) != 0) KeyFailure();
    m_Key.Close();
    return m_dwResult;
}

DWORD CClientSettings::WriteString(LPCWSTR path, LPCWSTR name, LPCWSTR text) {
    if (!OpenKey(path)) return m_dwResult;
    // The registry's size of a text counts its terminator: "ab" is stored as 6 bytes.
    DWORD bytes =
        static_cast<DWORD>((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
    if (m_Key.SetString(name, text, bytes) != 0) KeyFailure();
    m_Key.Close();
    return m_dwResult;
}

// Gives its outcome as a return code and leaves the result pair alone, so callers that want the
// failure recorded must do so themselves, as LoadTransportType does.
LONG CClientSettings::ReadText(LPCWSTR path, LPCWSTR name, DWORD maxChars, LPWSTR buffer,
                               DWORD chars) {
    if (buffer == nullptr || chars == 0) return ERROR_INVALID_PARAMETER;
    // Emptied before anything can fail, so a caller that ignores the return code still finds a
    // terminated text.
    buffer[0] = 0;
    if (m_Key.Open(HKEY_CURRENT_USER, path) != 0) return static_cast<LONG>(m_Key.GetError());
    WCHAR text[MAX_PATH + 1] = {};
    DWORD size = sizeof text;
    LONG rc = 0;
    if (m_Key.GetString(name, text, &size) != 0) {
        DWORD error = m_Key.GetError();
        // Absent is no failure: the text is empty. A refusal of the key class itself is a
        // value that does not fit.
        if (error == ERROR_INVALID_PARAMETER || error == ERROR_FILE_NOT_FOUND) {
            rc = 0;
        } else {
            rc = error == REGKEY_NO_SYSTEM_ERROR ? ERROR_MORE_DATA : static_cast<LONG>(error);
        }
        text[0] = 0;
    }
    m_Key.Close();
    DWORD length = static_cast<DWORD>(std::char_traits<char16_t>::length(text));
    // A text that does not fit is refused, not cut: with maxChars 31 and a buffer of 32, 31
    // characters pass and 32 give ERROR_MORE_DATA with an empty buffer.
    if (rc == 0 && (length > maxChars || length >= chars)) rc = ERROR_MORE_DATA;
    if (rc == 0) lstrcpyW(buffer, text);
    return rc;
}

// ---- Loading

DWORD CClientSettings::Init(HINSTANCE hModule, HWND hMainWnd, UINT uUpdateMessage) {
    CCritSecLock lock(m_cs);
    ClearError();
    // All three arguments are checked before one is stored, so a refused call leaves the window,
    // message and module as they were.
    if (hMainWnd == 0) return SetFailure(SETTINGS_NO_WINDOW, SETTINGS_NO_SYSTEM_ERROR);
    if (uUpdateMessage == 0)
        return SetFailure(SETTINGS_NO_UPDATE_MESSAGE, SETTINGS_NO_SYSTEM_ERROR);
    if (hModule == 0) return SetFailure(SETTINGS_NO_MODULE, SETTINGS_NO_SYSTEM_ERROR);
    m_hModule = hModule;
    m_hMainWnd = hMainWnd;
    m_uUpdateMessage = uUpdateMessage;
    return LoadAll(TRUE);
}

// The order matters: LoadServer and LoadPortTable come after LoadTransportType, whose result picks
// the port table. LoadTransportType also clears the pair, so the result tells of that loader and
// the ones after it. Init already holds the lock; a critical section lets its owner enter again.
DWORD CClientSettings::LoadAll(BOOL fWithBrowserProxy) {
    CCritSecLock lock(m_cs);
    LoadNetMonitor();
    LoadTimeouts();
    LoadTransportType();
    LoadServer();
    LoadPortTable();
    LoadFlags();
    // The backup saves the record just read, so the read comes first. Without the flag both the
    // record and its backup stay as they are.
    if (fWithBrowserProxy) {
        ReadBrowserProxy();
        SaveBrowserProxyBackup();
    }
    return m_dwResult;
}

namespace {

// The monitor's values from an open key; missing ones are written with their defaults.
template <typename ReadFn>
NetMonitorSettings NetMonitorFrom(ReadFn read) {
    // These defaults stand for whatever read does not replace. The callback decides how values are
    // read, which lets the loading path and the polling path share one set of defaults.
    DWORD always = 0, poll = 5, threshold = 400;
    // Echo time-out 3 s, TTL 1, 32 data bytes, 10 tries, in this byte order.
    const BYTE pingDefaults[4] = {0x03, 0x01, 0x20, 0x0A};
    DWORD ping = 0;
    // Copied as bytes here and back below, so the four parameters keep their places in the stored
    // number; on a little-endian machine the default is 0x0A200103.
    std::memcpy(&ping, pingDefaults, sizeof ping);
    read(always, poll, threshold, ping);
    NetMonitorSettings out = {};
    out.dwAlwaysOptimize = always;
    out.dwPollTime = poll;
    out.dwThreshold = threshold;
    std::memcpy(out.PingParams, &ping, sizeof ping);
    out.dwTarget = ws::inet_addr(NETMONITOR_DEFAULT_TARGET);
    return out;
}

}  // namespace

DWORD CClientSettings::LoadNetMonitor() {
    // When the key does not open, the callback reads nothing and the record is made of the
    // defaults.
    bool open = OpenKey(kNetMonitorKey);
    m_NetMonitor = NetMonitorFrom([&](DWORD& always, DWORD& poll, DWORD& threshold, DWORD& ping) {
        if (!open) return;
        // The reads stop at the first that fails.
        (void)(ReadDword(u"AlwaysOptimize", always) == 0 && ReadDword(u"PollTime", poll) == 0 &&
               ReadDword(u"Threshold", threshold) == 0 && ReadDword(u"PingParams", ping) == 0);
    });
    if (open) m_Key.Close();
    return m_dwResult;
}

NetMonitorSettings CClientSettings::ReadNetMonitor() {
    // A key and a pair of its own keep this off the store's lock and leave the store's result as
    // it was; failures collected in outcome are not reported.
    CRegistryKey key;
    CResultError outcome;
    // Polled while the client runs, also after a removal that it outlived: a removed key is
    // read as the defaults, not made again.
    const bool open =
        !KeyRemoved(kNetMonitorKey) && key.Open(HKEY_CURRENT_USER, kNetMonitorKey) == 0;
    NetMonitorSettings out =
        NetMonitorFrom([&](DWORD& always, DWORD& poll, DWORD& threshold, DWORD& ping) {
            if (!open) return;
            // Unlike in LoadNetMonitor, one failing read does not stop the next, so each value
            // falls back to its default alone.
            ReadDwordFrom(key, u"AlwaysOptimize", always, outcome);
            ReadDwordFrom(key, u"PollTime", poll, outcome);
            ReadDwordFrom(key, u"Threshold", threshold, outcome);
            ReadDwordFrom(key, u"PingParams", ping, outcome);
        });
    if (open) {
        WCHAR text[16] = {};
        DWORD size = sizeof text;
        char narrow[16] = {};
        if (key.GetString(u"PingTarget", text, &size) == 0 &&
            WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr) > 0 &&
            ws::inet_addr(narrow) != INADDR_NONE) {
            out.dwTarget = ws::inet_addr(narrow);
        }
        key.Close();
    }
    return out;
}

DWORD CClientSettings::LoadTimeouts() {
    // Set before the key is opened, so the defaults hold when it cannot be and are what gets
    // written for missing values.
    m_dwCloseTO = 75;
    m_dwConnectTO = 15;
    m_dwRecvTO = 30;
    m_dwTickleTO = 60;
    if (!OpenKey(kParametersKey)) return m_dwResult;
    // The reads stop at the first that fails.
    (void)(ReadDword(u"CloseTO", m_dwCloseTO) == 0 && ReadDword(u"ConnectTO", m_dwConnectTO) == 0 &&
           ReadDword(u"RecvTO", m_dwRecvTO) == 0 && ReadDword(u"TickleTO", m_dwTickleTO) == 0);
    m_Key.Close();
    return m_dwResult;
}

DWORD CClientSettings::LoadTransportType() {
    // The type is set to unknown before the read, so after a failure LoadPortTable refuses to read
    // a table and keeps the defaults.
    ClearError();
    m_dwTransportType = TRANSPORT_TYPE_UNKNOWN;
    WCHAR name[MAX_PATH];
    LONG rc = ReadText(kTransportKey, u"TransportName", kTransportNameMax, name, MAX_PATH);
    if (rc != 0) return SetFailure(static_cast<DWORD>(rc), static_cast<DWORD>(rc));
    m_dwTransportType = TransportTypeFromName(name);
    return m_dwResult;
}

namespace {

// Keeps a text and its 8-bit form; the set flag is 1 when the text is non-empty and every
// character has an 8-bit form (a name with any other character names no host). False when a
// non-empty text did not convert.
template <size_t N>
bool TakeText(LPCWSTR text, WCHAR (&wide)[N], char (&narrow)[N], DWORD& set) {
    // The wide text is taken in any case, while the flag and the 8-bit form are cleared first and
    // filled only after a full conversion. A character replaced by the code page's default counts
    // as a failure, since the result would be a different name.
    CopyText(wide, text);
    set = 0;
    narrow[0] = 0;
    if (wide[0] == 0) return true;
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, N, nullptr, &usedDefault);
    if (n == 0 || usedDefault) {
        narrow[0] = 0;
        return false;
    }
    set = 1;
    return true;
}

}  // namespace

bool CClientSettings::TakeServerName(LPCWSTR name) {
    return TakeText(name, m_szServerName, m_szServerNameA, m_fServerNameSet);
}

bool CClientSettings::TakeServerIp(LPCWSTR address) {
    return TakeText(address, m_szServerIp, m_szServerIpA, m_fServerIpSet);
}

// Reads in steps, each needing the one before: server name, default name from the platform
// library, address, ports. A step that fails keeps the members behind it at their present values,
// and the break leads to the one place that closes the key.
DWORD CClientSettings::LoadServer() {
    if (!OpenKey(kParametersKey)) return m_dwResult;
    WCHAR text[128];
    do {
        if (ReadString(u"MarvokServer", text, sizeof text) != 0) break;
        if (!TakeServerName(text)) break;
        WCHAR defaultName[128];
        // Without a loader no call sets the last error, so it is set here for the failure recorded
        // below.
        if (m_pfnLoadString == nullptr) SetLastError(ERROR_MOD_NOT_FOUND);
        if (m_pfnLoadString == nullptr ||
            m_pfnLoadString(PLAT_STRING_DEFAULT_SERVER, defaultName, 128) == 0) {
            SetFailure(SETTINGS_DEFAULT_SERVER_STRING, GetLastError());
            break;
        }
        CopyText(m_szDefaultServerName, defaultName);
        // Room for a dotted IPv4 address of 15 characters and the terminator.
        WCHAR address[16];
        if (ReadString(u"ServerIP", address, sizeof address) != 0) break;
        if (!TakeServerIp(address)) break;
        // The reads stop at the first that fails.
        (void)(ReadDword(u"Port", m_dwPort) == 0 &&
               ReadDword(u"ServerDiagPort", m_dwServerDiagPort) == 0 &&
               ReadDword(u"AtpDiagPort", m_dwAtpDiagPort) == 0);
    } while (false);
    m_Key.Close();
    return m_dwResult;
}

void CClientSettings::SetDefaultPorts() {
    // An unknown transport gets the TCP range. Any other type leaves the first entry as it was;
    // the remaining four are the same for all.
    if (m_dwTransportType == TRANSPORT_TYPE_UNKNOWN || m_dwTransportType == TRANSPORT_TYPE_TCP) {
        m_PortTable[0] = {8401, 40};
    } else if (m_dwTransportType == TRANSPORT_TYPE_ATP) {
        m_PortTable[0] = {8901, 2};
    }
    m_PortTable[1] = {8501, 2};
    m_PortTable[2] = {8601, 2};
    m_PortTable[3] = {8701, 2};
    m_PortTable[4] = {8801, 2};
}

DWORD CClientSettings::LoadPortTable() {
    // The defaults go in before the type is checked, so the table is usable even when this returns
    // a failure.
    SetDefaultPorts();
    if (m_dwTransportType == TRANSPORT_TYPE_UNKNOWN)
        return SetFailure(SETTINGS_TRANSPORT_UNKNOWN, SETTINGS_NO_SYSTEM_ERROR);
    if (m_dwTransportType != TRANSPORT_TYPE_TCP && m_dwTransportType != TRANSPORT_TYPE_ATP)
        return SetFailure(SETTINGS_TRANSPORT_INVALID, SETTINGS_NO_SYSTEM_ERROR);
    if (!OpenKey(kParametersKey)) return m_dwResult;
    // Each transport has a value of its own, so the ranges stored for one are not read for the
    // other.
    LPCWSTR name = m_dwTransportType == TRANSPORT_TYPE_TCP ? u"ServerPorts" : u"AtpServerPorts";
    // The table goes to the registry as its raw memory, five pairs of 4 bytes. Another layout
    // would misread values already stored.
    static_assert(sizeof m_PortTable == 20);
    BOOL exists = FALSE;
    if (m_Key.ValueExists(name, &exists) != 0) {
        SetFailure(SETTINGS_PORT_TABLE_CHECK, m_Key.GetError());
    } else if (!exists) {
        if (m_Key.SetBinary(name, m_PortTable, sizeof m_PortTable) != 0)
            SetFailure(SETTINGS_PORT_TABLE_CREATE, SETTINGS_NO_SYSTEM_ERROR);
    } else {
        // A shorter value replaces the first pairs only; a longer one is not read.
        PortRange table[kPortRanges];
        // Read into a copy that starts with the defaults: a stored value of 8 bytes replaces two
        // pairs and keeps three. After a failed read the copy is dropped and the member is
        // unchanged.
        std::memcpy(table, m_PortTable, sizeof table);
        DWORD size = sizeof table;
        if (m_Key.QueryValue(name, table, &size) != 0) {
            SetFailure(SETTINGS_PORT_TABLE_READ, SETTINGS_NO_SYSTEM_ERROR);
        } else {
            std::memcpy(m_PortTable, table, sizeof table);
        }
    }
    m_Key.Close();
    return m_dwResult;
}

DWORD CClientSettings::LoadFlags() {
    m_dwTrace = 0;
    m_dwConfig = 0;
    m_dwEnableOptimization = 1;
    if (OpenKey(kParametersKey)) {
        // The reads stop at the first that fails.
        (void)(ReadDword(u"Trace", m_dwTrace) == 0 && ReadDword(u"Config", m_dwConfig) == 0 &&
               ReadDword(u"EnableOptimization", m_dwEnableOptimization) == 0);
        m_Key.Close();
    }
    // Runs even when the key could not be opened, with the default of 1. The bit is changed
    // atomically, so the other bits of the connection state are kept.
    if (m_dwEnableOptimization != 0) {
        gConnectState.fetch_or(TCONN_OPTIMIZE);
    } else {
        gConnectState.fetch_and(static_cast<WORD>(~TCONN_OPTIMIZE));
    }
    return m_dwResult;
}

// The reader's changes reach the members through the reload that follows. The file is deleted only
// after it was processed, so it is applied once and a failing one stays in place. The return value
// is then 0 even if the reload recorded a failure, which GetResultPair still shows.
DWORD CClientSettings::ApplyConfigFile(LPCWSTR fileName) {
    CCritSecLock lock(m_cs);
    ClearError();
    WCHAR programs[MAX_PATH];
    GetProgramsDir(programs, MAX_PATH);
    std::u16string path = std::u16string(programs) + u"\\" + fileName;

    CConfigFile reader;
    reader.SetPath(path.c_str());
    if (reader.Process(TRUE) != 0) {
        CopyResult(reader);
        return m_dwResult;
    }
    LoadAll(FALSE);
    DeleteFileW(path.c_str());
    return 0;
}

// ---- Texts read on demand

LONG CClientSettings::GetPlatformName(LPWSTR buffer, DWORD chars) {
    // Like the two getters below, this reads the registry on each call and returns an error code
    // of its own; the result pair does not change.
    CCritSecLock lock(m_cs);
    return ReadText(kPlatformKey, u"PlatformName", kPlatformNameMax, buffer, chars);
}

LONG CClientSettings::GetTransportName(LPWSTR buffer, DWORD chars) {
    CCritSecLock lock(m_cs);
    return ReadText(kTransportKey, u"TransportName", kTransportNameMax, buffer, chars);
}

LONG CClientSettings::GetProgramsDir(LPWSTR buffer, DWORD chars) {
    CCritSecLock lock(m_cs);
    return ReadText(kParametersKey, u"Programs", kProgramsMax, buffer, chars);
}

// ---- Values learnt at run time

DWORD CClientSettings::SetServerNameA(LPCSTR name) {
    CCritSecLock lock(m_cs);
    ClearError();
    WCHAR wide[128] = {};
    // TakeServerName also returns true for an empty name, so the set flag is tested as well. A
    // name too long for the 128 characters fails in the conversion.
    if (name == nullptr || MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 128) == 0 ||
        !TakeServerName(wide) || m_fServerNameSet == 0) {
        return SetFailure(SETTINGS_NOT_CONVERTED, SETTINGS_NO_SYSTEM_ERROR);
    }
    return WriteString(kParametersKey, u"MarvokServer", m_szServerName);
}

// Needs the lock held and the pair cleared by the caller. It is kept apart from SetServerIpA so
// that SetServerAddress can wrap its failure in one of its own.
DWORD CClientSettings::SetServerIpLocked(LPCSTR address) {
    WCHAR wide[16] = {};
    if (address == nullptr || MultiByteToWideChar(CP_ACP, 0, address, -1, wide, 16) == 0 ||
        !TakeServerIp(wide) || m_fServerIpSet == 0) {
        return SetFailure(SETTINGS_NOT_CONVERTED, SETTINGS_NO_SYSTEM_ERROR);
    }
    return WriteString(kParametersKey, u"ServerIP", m_szServerIp);
}

DWORD CClientSettings::SetServerIpA(LPCSTR address) {
    CCritSecLock lock(m_cs);
    ClearError();
    return SetServerIpLocked(address);
}

DWORD CClientSettings::SetServerAddress(DWORD addressNetworkOrder) {
    CCritSecLock lock(m_cs);
    ClearError();
    ws::in_addr in{};
    in.S_un.S_addr = addressNetworkOrder;
    if (DWORD inner = SetServerIpLocked(ws::inet_ntoa(in))) {
        // The inner failure is cleared and then kept as the second half of the new one, so the
        // caller sees both that the address could not be set and why.
        ClearError();
        return SetFailure(SETTINGS_SERVER_ADDRESS, inner);
    }
    return 0;
}

DWORD CClientSettings::ClearServerIp() {
    CCritSecLock lock(m_cs);
    ClearError();
    // Memory is cleared before the registry, so the address is no longer in use even if the key
    // cannot be opened.
    m_szServerIp[0] = 0;
    m_szServerIpA[0] = 0;
    m_fServerIpSet = 0;
    if (!OpenKey(kParametersKey)) return m_dwResult;
    if (m_Key.DeleteValue(u"ServerIP") != 0) KeyFailure();
    m_Key.Close();
    return m_dwResult;
}

DWORD CClientSettings::SetPort(DWORD port) {
    CCritSecLock lock(m_cs);
    ClearError();
    // Takes effect in memory even when the write that follows fails; the result tells only of the
    // registry.
    m_dwPort = port;
    return WriteDword(kParametersKey, u"Port", port);
}

DWORD CClientSettings::SetOptimization(DWORD enable) {
    CCritSecLock lock(m_cs);
    ClearError();
    // Changes the member and the stored value only; the TCONN_OPTIMIZE bit is brought into line in
    // LoadFlags.
    m_dwEnableOptimization = enable;
    return WriteDword(kParametersKey, u"EnableOptimization", enable);
}

// The getters that every relay calls read on keys of their own and outside the store's lock, so
// that relays on several threads read side by side; the lock is taken only for the result.
BOOL CClientSettings::GetDeviceValue(DWORD* identifier) {
    CRegistryKey key;
    if (identifier == nullptr || key.Open(HKEY_CURRENT_USER, kParametersKey) != 0) return FALSE;
    DWORD value = 0;
    // A value that does not exist cannot be read either.
    const bool ok = key.GetDword(u"Device", &value) == 0;
    key.Close();
    // The caller's variable is written only on success, so a default put there survives a FALSE.
    // No missing value is created here, unlike with ReadDword.
    if (ok) *identifier = value;
    return ok ? TRUE : FALSE;
}

DWORD CClientSettings::SetDeviceValue(DWORD identifier) {
    CCritSecLock lock(m_cs);
    ClearError();
    return WriteDword(kParametersKey, u"Device", identifier);
}

DWORD CClientSettings::SetOServer(DWORD value) {
    CCritSecLock lock(m_cs);
    ClearError();
    // Only the low byte is kept, so 300 is stored as 44. Values that end up as 0 or 255 count as
    // none in GetOServer.
    return WriteDword(kParametersKey, u"OServer", value & 0xFF);
}

DWORD CClientSettings::GetOServer(BYTE* value, CResultError* pair) {
    CResultError outcome;
    CRegistryKey key;
    // 255 means none, and a missing value is created with it. For 0 and 255 the caller's byte is
    // not touched, so it must be given a value before the call.
    DWORD stored = 255;
    if (key.Open(HKEY_CURRENT_USER, kParametersKey) != 0) {
        outcome.SetFailure(key.GetResult(), key.GetError());
    } else {
        ReadDwordFrom(key, u"OServer", stored, outcome);
        key.Close();
    }
    if (value != nullptr && stored != 255 && stored != 0) *value = static_cast<BYTE>(stored);
    if (pair != nullptr) pair->CopyResult(outcome);
    return outcome.GetResult();
}

DWORD CClientSettings::GetPartnerId(DWORD* value) {
    CCritSecLock lock(m_cs);
    ClearError();
    if (value == nullptr) return SetFailure(SETTINGS_NO_SYSTEM_ERROR, SETTINGS_NO_SYSTEM_ERROR);
    if (!OpenKey(kParametersKey)) return m_dwResult;
    // What the caller has in *value is the default too: if PartnerID is missing, that number is
    // written to the registry, so it must be set before the call.
    ReadDword(u"PartnerID", *value);
    m_Key.Close();
    return m_dwResult;
}

DWORD CClientSettings::GetUiLanguage(LPWSTR buffer, int chars) {
    CCritSecLock lock(m_cs);
    ClearError();
    // Gives the failure below a cause when there is no loader; the last error has to be read
    // before another call changes it.
    if (m_pfnLoadString == nullptr) SetLastError(ERROR_MOD_NOT_FOUND);
    if (m_pfnLoadString == nullptr ||
        m_pfnLoadString(PLAT_STRING_UI_LANGUAGE, buffer, chars) == 0) {
        return SetFailure(SETTINGS_LANGUAGE_STRING, GetLastError());
    }
    return 0;
}

// Resolves "localhost", then the name that lookup returned, and takes the first address of the
// second answer. The result is in network order, with 0 for none.
DWORD LookUpOwnAddress() {
    ws::hostent* local = ws::gethostbyname("localhost");
    ws::hostent* own = local != nullptr ? ws::gethostbyname(local->h_name) : nullptr;
    if (own == nullptr || own->h_addr_list == nullptr || own->h_addr_list[0] == nullptr) return 0;
    DWORD address = 0;
    std::memcpy(&address, own->h_addr_list[0], 4);
    return address;
}

DWORD CClientSettings::GetOwnAddress(DWORD* address) {
    CCritSecLock lock(m_cs);
    ClearError();
    const DWORD own = LookUpOwnAddress();
    if (own == 0 || address == nullptr)
        return SetFailure(SETTINGS_NO_OWN_ADDRESS, SETTINGS_NO_SYSTEM_ERROR);
    *address = ws::ntohl(own);
    return 0;
}

DWORD CClientSettings::GetModelCode(BYTE* code, CResultError* pair) {
    // Only this call's failure is reported: a failure left from loading is no answer here.
    CResultError outcome;
    // Set first, so the code is defined after a failed query and after a text that matches no
    // entry.
    if (code != nullptr) *code = kNoModel;
    WCHAR oem[64] = {};
    if (!SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0)) {
        outcome.SetFailure(SETTINGS_OEM_TEXT, GetLastError());
    } else {
        // The first match wins, so an entry whose text is contained in another one would have to
        // come after it. A text that matches nothing is no failure; only the code shows it.
        for (const auto& model : kModels) {
            if (Contains(oem, model.text)) {
                if (code != nullptr) *code = model.code;
                break;
            }
        }
    }
    if (pair != nullptr) pair->CopyResult(outcome);
    return outcome.GetResult();
}

// ---- The browser's proxy setting

DWORD CClientSettings::ReadBrowserProxy() {
    CCritSecLock lock(m_cs);
    // The readers stop at a failure already in the pair. A failure of an earlier loader must
    // not cut the user's setting short, or the backup, and what comes back at the end, would
    // lose its enable flag and its exceptions: the record is read from a clear pair, and the
    // earlier failure, the first, is what stays reported.
    const CResultError earlier = static_cast<const CResultError&>(*this);
    ClearError();
    BrowserProxy record;
    // Stays only when the key cannot be opened or an earlier step fails, since ReadString empties
    // the text before it reads.
    record.proxyServer = u":80";
    if (OpenKey(kInternetSettingsKey)) {
        // The reads stop at the first that fails.
        (void)(ReadString(u"ProxyServer", record.proxyServer) == 0 &&
               ReadDword(u"ProxyEnable", record.dwEnable) == 0 &&
               ReadString(u"ProxyOverride", record.proxyOverride) == 0);
        m_Key.Close();
    }
    // Stored even after a partial read: what was read up to the failure replaces the old record.
    m_BrowserProxy = record;
    // With no earlier failure, one from these reads stays in the pair and is returned.
    if (earlier.GetResult() != 0) CopyResult(earlier);
    return m_dwResult;
}

namespace {

// Size for SetString with the terminator counted: ":80" is 8 bytes.
DWORD TextBytes(const std::u16string& text) {
    return static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
}

}  // namespace

DWORD CClientSettings::SaveBrowserProxyBackup() {
    CCritSecLock lock(m_cs);
    if (!OpenKey(kParametersKey)) return m_dwResult;
    // A copy, because the backup may be blanked below while the record in memory keeps what the
    // browser had.
    BrowserProxy r = m_BrowserProxy;
    // A browser that already points at the client was left so by a run that did not end in
    // order: its setting is the client's own, and the backup of that run is the user's. Only
    // when there is none is one written, and then with no proxy at all.
    bool write = true;
    if (r.proxyServer == LOCAL_PROXY_SETTING) {
        BOOL exists = FALSE;
        if (m_Key.ValueExists(u"IEProxy", &exists) == 0 && exists) {
            write = false;
        } else {
            r = BrowserProxy{};
        }
    }
    // The writes stop at the first that fails, and KeyFailure then runs while the key still holds
    // that write's error. A later write would replace it.
    if (write) {
        (m_Key.SetString(u"IEProxy", r.proxyServer.c_str(), TextBytes(r.proxyServer)) == 0 &&
         m_Key.SetDword(u"IEEnable", r.dwEnable) == 0 &&
         m_Key.SetString(u"IEOverride", r.proxyOverride.c_str(), TextBytes(r.proxyOverride)) ==
             0) ||
            KeyFailure();
    }
    m_Key.Close();
    return m_dwResult;
}

// Needs the lock held and the pair cleared by the caller. The record in memory is replaced first,
// so it is the new one even if the registry refuses it.
DWORD CClientSettings::WriteBrowserProxyLocked(const BrowserProxy& record) {
    m_BrowserProxy = record;
    const BrowserProxy& r = m_BrowserProxy;
    if (OpenKey(kInternetSettingsKey)) {
        (m_Key.SetString(u"ProxyServer", r.proxyServer.c_str(), TextBytes(r.proxyServer)) == 0 &&
         m_Key.SetDword(u"ProxyEnable", r.dwEnable) == 0 &&
         m_Key.SetString(u"ProxyOverride", r.proxyOverride.c_str(), TextBytes(r.proxyOverride)) ==
             0) ||
            KeyFailure();
        m_Key.Close();
    }
    // Called after the values are written, so that a listener reading them finds the new ones, and
    // also after a failed write. The lock is still held, so a notifier must not wait for another
    // thread that needs the settings.
    if (m_pfnNotify != nullptr) m_pfnNotify();
    return m_dwResult;
}

DWORD CClientSettings::WriteBrowserProxy(const BrowserProxy& record) {
    CCritSecLock lock(m_cs);
    ClearError();
    return WriteBrowserProxyLocked(record);
}

DWORD CClientSettings::RestoreBrowserProxy() {
    CCritSecLock lock(m_cs);
    ClearError();
    // Without its parameters the client was removed while it ran, and the removal has given
    // the browser its own values back: the record here is only the client's own setting, and
    // opening the key would make it again.
    if (KeyRemoved(kParametersKey)) return m_dwResult;
    // Only the enable flag of this starting record can last: ReadString empties the texts first,
    // while a missing IEEnable is created from the flag held here.
    BrowserProxy record = m_BrowserProxy;
    if (OpenKey(kParametersKey)) {
        // The reads stop at the first that fails.
        (void)(ReadString(u"IEProxy", record.proxyServer) == 0 &&
               ReadDword(u"IEEnable", record.dwEnable) == 0 &&
               ReadString(u"IEOverride", record.proxyOverride) == 0);
        m_Key.Close();
    }
    // A backup read only in part must not reach the browser, so its setting and the record stay as
    // they are.
    if (m_dwResult != 0) return m_dwResult;
    return WriteBrowserProxyLocked(record);
}

// ---- Copies

NetMonitorSettings CClientSettings::GetNetMonitor() {
    // The record as loaded, copied whole under the lock; ReadNetMonitor gives the registry's
    // present values.
    CCritSecLock lock(m_cs);
    return m_NetMonitor;
}
DWORD CClientSettings::GetCloseTO() {
    CCritSecLock lock(m_cs);
    return m_dwCloseTO;
}
DWORD CClientSettings::GetConnectTO() {
    CCritSecLock lock(m_cs);
    return m_dwConnectTO;
}
DWORD CClientSettings::GetRecvTO() {
    CCritSecLock lock(m_cs);
    return m_dwRecvTO;
}
DWORD CClientSettings::GetTickleTO() {
    CCritSecLock lock(m_cs);
    return m_dwTickleTO;
}
BOOL CClientSettings::GetServerName(LPWSTR buffer, int chars) {
    CCritSecLock lock(m_cs);
    CopyOut(buffer, chars, m_szServerName);
    // The buffer is filled either way; FALSE says the text is empty or has no 8-bit form, so it
    // must not be used as a host name.
    return m_fServerNameSet != 0;
}
BOOL CClientSettings::GetServerNameA(LPSTR buffer, int chars) {
    CCritSecLock lock(m_cs);
    CopyOutA(buffer, chars, m_szServerNameA);
    return m_fServerNameSet != 0;
}
BOOL CClientSettings::GetServerIpA(LPSTR buffer, int chars) {
    CCritSecLock lock(m_cs);
    CopyOutA(buffer, chars, m_szServerIpA);
    return m_fServerIpSet != 0;
}
void CClientSettings::GetDefaultServerName(LPWSTR buffer, int chars) {
    CCritSecLock lock(m_cs);
    CopyOut(buffer, chars, m_szDefaultServerName);
}
DWORD CClientSettings::GetPort() {
    CCritSecLock lock(m_cs);
    return m_dwPort;
}
DWORD CClientSettings::GetServerDiagPort() {
    CCritSecLock lock(m_cs);
    return m_dwServerDiagPort;
}
DWORD CClientSettings::GetAtpDiagPort() {
    CCritSecLock lock(m_cs);
    return m_dwAtpDiagPort;
}
// Taking the array by reference fixes its size at compile time, so the copy cannot run past a
// shorter table.
void CClientSettings::GetPortTable(PortRange (&table)[kPortRanges]) {
    CCritSecLock lock(m_cs);
    std::memcpy(table, m_PortTable, sizeof table);
}
DWORD CClientSettings::GetTrace() {
    CCritSecLock lock(m_cs);
    return m_dwTrace;
}
DWORD CClientSettings::GetConfig() {
    CCritSecLock lock(m_cs);
    return m_dwConfig;
}
DWORD CClientSettings::GetEnableOptimization() {
    CCritSecLock lock(m_cs);
    return m_dwEnableOptimization;
}
BrowserProxy CClientSettings::GetBrowserProxy() {
    // Returned by value, so the strings are copied while the lock is held; a reference could
    // change under the caller's hands.
    CCritSecLock lock(m_cs);
    return m_BrowserProxy;
}
DWORD CClientSettings::GetTransportType() {
    CCritSecLock lock(m_cs);
    return m_dwTransportType;
}
HINSTANCE CClientSettings::GetModule() {
    CCritSecLock lock(m_cs);
    return m_hModule;
}
HWND CClientSettings::GetMainWindow() {
    CCritSecLock lock(m_cs);
    return m_hMainWnd;
}
UINT CClientSettings::GetUpdateMessage() {
    CCritSecLock lock(m_cs);
    return m_uUpdateMessage;
}
CResultError CClientSettings::GetResultPair() {
    CCritSecLock lock(m_cs);
    CResultError pair;
    // Both halves are copied under one lock, so code and system error belong to the same failure.
    pair.CopyResult(*this);
    return pair;
}

void CClientSettings::SetPlatformStringLoader(PlatformStringLoader loader) {
    CCritSecLock lock(m_cs);
    // Has to be set before Init to have a say in the default server name. With null, LoadServer
    // and GetUiLanguage fail with ERROR_MOD_NOT_FOUND.
    m_pfnLoadString = loader;
}
void CClientSettings::SetChangeNotifier(SettingsChangeNotifier notifier) {
    CCritSecLock lock(m_cs);
    // Null turns the notice off. It is called only when the browser's proxy setting is written,
    // not for other settings.
    m_pfnNotify = notifier;
}
