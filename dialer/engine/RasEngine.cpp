// The RAS dial engine: the phonebook entries the dialer dials, the calls it makes and follows, and
// their statistics. Every RAS function is bound by name, so an operation whose function the
// system lacks fails as a RAS error would.
#include "dialer/engine/RasEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "dialer/core/RegKey.h"
#include "host/modules.h"
#include "host/registry.h"
#include "host/system.h"
#include "host/text.h"
#include "host/winerror.h"

namespace {

// What an operation answers when the system lacks its function.
constexpr DWORD kNotBound = ERROR_CALL_NOT_IMPLEMENTED;
// The notifier type of RasDial that names a window.
constexpr DWORD kNotifierWindow = 0xFFFFFFFFu;
// Room for the connections RefreshConnections can follow: more make it answer none.
constexpr DWORD kMaxConnections = 16;
// The room given to RasGetEntryProperties: four entries of the short layout.
constexpr DWORD kEntryBuffer = 4 * RASENTRY_SHORT_SIZE;
// Options of the entries the dialer writes: IP header compression, the remote default gateway
// and software compression.
constexpr DWORD kEntryOptions =
    RASEO_IpHeaderCompression | RASEO_RemoteDefaultGateway | RASEO_SwCompression;

// Indexed by slot - 1, so slot 1 is "Dial-Up Adapter". The text serves both as a subkey name below
// PerfStats\Enum and as the first part of the counter names, so it must match the registry's
// spelling.
const LPCTSTR kAdapters[2] = {_T("Dial-Up Adapter"), _T("Dial-Up Adapter #2")};

// N is deduced from the array, so the bound follows the field: a longer text is cut to N - 1
// characters and terminated, and a null text gives an empty field. A pointer does not compile
// here.
template <size_t N>
void Put(TCHAR (&field)[N], LPCTSTR text) {
    lstrcpyn(field, text != nullptr ? text : _T(""), static_cast<int>(N));
}

// Letters of ASCII only, as the 8-bit build's classification in the "C" locale has them.
bool HasLetter(LPCTSTR text) {
    for (; *text != 0; ++text) {
        // In the 8-bit build a TCHAR may be negative, which isalpha must not be given. The
        // unsigned cast turns -23 into 233, and the range test then drops it.
        const auto c = static_cast<std::make_unsigned_t<TCHAR>>(*text);
        if (c < 128 && std::isalpha(c)) return true;
    }
    return false;
}

// Compares without regard to case. An empty list matches nothing, so EnumEntries then answers null
// and RefreshConnections reports just the calls that are gone.
bool InList(const CStringArray& names, LPCTSTR name) {
    for (int i = 0; i < names.GetSize(); ++i)
        if (_tcsicmp(names.GetAt(i), name) == 0) return true;
    return false;
}

}  // namespace

// Shared by all engines of the process: EnumDevices fills it and DeviceTypeOf reads it.
std::vector<RASDEVINFO> CRasEngine::s_devices;
int CRasEngine::s_deviceCount = 0;
bool CRasEngine::s_devicesRead = false;
TCHAR CRasEngine::s_szPortName[64] = {};

CRasEngine::CRasEngine() {
    m_connections.InitHashTable(13);
    m_stats.Clear();
    m_baseline[0].Clear();
    m_baseline[1].Clear();
    m_entry.Clear();
}

CRasEngine::~CRasEngine() {
    // The query goes before the modules: FreeModules clears the PdhCloseQuery pointer and unloads
    // the library that ClosePerfQuery calls into.
    ClosePerfQuery();
    FreeModules();
    s_devices.clear();
    s_deviceCount = 0;
    s_devicesRead = false;
    // Frees the records without hanging up, so a call still running is left to the system.
    ForgetConnections();
    std::memset(m_entry.szPassword, 0, sizeof m_entry.szPassword);
}

// ---- binding

BOOL CRasEngine::Bind() {
    // A complete binding is kept until the engine is destroyed. After an incomplete one the next
    // call starts over, while the functions that were found stay usable in between.
    if (m_bBound) return TRUE;
#ifdef DIALER_CE
    // Windows CE has one RAS, linked: nothing is bound by name and nothing can be missing.
    m_szMissing[0] = 0;
    m_pfnRasGetEntryProperties = RasGetEntryPropertiesW;
    m_pfnRasSetEntryProperties = RasSetEntryPropertiesW;
    m_pfnRasDeleteEntry = RasDeleteEntryW;
    m_pfnRasEnumDevices = RasEnumDevicesW;
    m_pfnRasEnumEntries = RasEnumEntriesW;
    m_pfnRasGetEntryDialParams = RasGetEntryDialParamsW;
    m_pfnRasSetEntryDialParams = RasSetEntryDialParamsW;
    m_pfnRasDial = RasDialW;
    m_pfnRasGetErrorString = RasGetErrorStringW;
    m_pfnRasHangUp = RasHangUpW;
    m_pfnRasGetConnectStatus = RasGetConnectStatusW;
    m_pfnRasEnumConnections = RasEnumConnectionsW;
    m_bBound = TRUE;
    return m_bBound;
#else
    OSVERSIONINFO version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionEx(&version);
    // The platform is tested before the version number, because Windows 95 and 98 also report
    // major version 4 and would otherwise pass for NT 4.
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT)
        m_nOsKind = kWin9x;
    else if (version.dwMajorVersion <= 4)
        m_nOsKind = kNt4;
    else
        m_nOsKind = version.dwMinorVersion == 0 ? kNt50 : kNtLater;

    // Bound again after a failure: the modules of the last try go first.
    ClosePerfQuery();
    FreeModules();
    m_szMissing[0] = 0;
    // Either library may fail to load. FindRas passes over a null module, so the functions may all
    // come from the other one.
    m_hRasApi32 = LoadLibrary(_T("rasapi32.dll"));
    m_hRnaph = LoadLibrary(_T("rnaph.dll"));
    BindRas(m_pfnRasGetEntryProperties, "RasGetEntryProperties");
    BindRas(m_pfnRasSetEntryProperties, "RasSetEntryProperties");
    BindRas(m_pfnRasDeleteEntry, "RasDeleteEntry");
    BindRas(m_pfnRasEnumDevices, "RasEnumDevices");
    BindRas(m_pfnRasEnumEntries, "RasEnumEntries");
    BindRas(m_pfnRasGetEntryDialParams, "RasGetEntryDialParams");
    BindRas(m_pfnRasSetEntryDialParams, "RasSetEntryDialParams");
    BindRas(m_pfnRasDial, "RasDial");
    BindRas(m_pfnRasGetErrorString, "RasGetErrorString");
    BindRas(m_pfnRasHangUp, "RasHangUp");
    BindRas(m_pfnRasGetConnectStatus, "RasGetConnectStatus");
    BindRas(m_pfnRasEnumConnections, "RasEnumConnections");
    // Bound on these systems alone: elsewhere the name would land among the missing ones and make
    // Bind fail for a function that the statistics there do not use.
    if (m_nOsKind == kNt50 || m_nOsKind == kNtLater)
        BindRas(m_pfnRasGetConnectionStatistics, "RasGetConnectionStatistics");
    if (m_nOsKind == kNt4) {
        m_hPdh = LoadLibrary(_T("pdh.dll"));
        BindPdh(m_pfnPdhOpenQuery, "PdhOpenQuery");
        BindPdh(m_pfnPdhAddCounterA, "PdhAddCounterA");
        BindPdh(m_pfnPdhCollectQueryData, "PdhCollectQueryData");
        BindPdh(m_pfnPdhGetFormattedCounterValue, "PdhGetFormattedCounterValue");
        BindPdh(m_pfnPdhCloseQuery, "PdhCloseQuery");
    }
    // One missing name is enough for FALSE. The operations do not rely on this result: each tests
    // the pointers it needs.
    m_bBound = m_szMissing[0] == 0;
    return m_bBound;
#endif
}

FARPROC CRasEngine::FindRas(const char* name) {
#ifdef UNICODE
    const std::string suffixed = std::string(name) + "W";
#else
    const std::string suffixed = std::string(name) + "A";
#endif
    for (HMODULE module : {m_hRasApi32, m_hRnaph}) {
        if (module == 0) continue;
        if (FARPROC f = GetProcAddress(module, suffixed.c_str())) return f;
        if (FARPROC f = GetProcAddress(module, name)) return f;
    }
    // Just the suffixed name is recorded, though the plain one was tried too: in the 8-bit build a
    // missing RasDial shows up as "RasDialA".
    AddMissing(FromAnsi(suffixed).c_str());
    return nullptr;
}

FARPROC CRasEngine::FindPdh(const char* name) {
    // When pdh.dll did not load, each name asked for is recorded as missing, so Bind fails and the
    // PDH statistics stay off.
    FARPROC f = m_hPdh != 0 ? GetProcAddress(m_hPdh, name) : nullptr;
    if (f == nullptr) AddMissing(FromAnsi(name).c_str());
    return f;
}

void CRasEngine::AddMissing(LPCTSTR name) {
    // Appends at the current end without a separator. After "RasDialA" (8 characters) the next
    // name goes to offset 8 with room for 504, terminator included. Once the buffer is full the
    // room is 1, which takes the terminator alone.
    size_t used = tstring_view(m_szMissing).size();
    lstrcpyn(m_szMissing + used, name, static_cast<int>(std::size(m_szMissing) - used));
}

// An open PDH query must be closed before this runs, as both callers do. It may run with nothing
// loaded, since null handles are skipped.
void CRasEngine::FreeModules() {
    for (HMODULE* module : {&m_hPdh, &m_hRnaph, &m_hRasApi32}) {
        if (*module != 0) FreeLibrary(*module);
        *module = 0;
    }
    // The pointers lead into the libraries just released. Null is what the operations test for, so
    // they answer kNotBound or do nothing instead of jumping into unloaded code.
    m_pfnRasGetEntryProperties = nullptr;
    m_pfnRasSetEntryProperties = nullptr;
    m_pfnRasDeleteEntry = nullptr;
    m_pfnRasEnumDevices = nullptr;
    m_pfnRasEnumEntries = nullptr;
    m_pfnRasGetEntryDialParams = nullptr;
    m_pfnRasSetEntryDialParams = nullptr;
    m_pfnRasDial = nullptr;
    m_pfnRasGetErrorString = nullptr;
    m_pfnRasHangUp = nullptr;
    m_pfnRasGetConnectStatus = nullptr;
    m_pfnRasEnumConnections = nullptr;
    m_pfnPdhOpenQuery = nullptr;
    m_pfnPdhAddCounterA = nullptr;
    m_pfnPdhCollectQueryData = nullptr;
    m_pfnPdhGetFormattedCounterValue = nullptr;
    m_pfnPdhCloseQuery = nullptr;
    m_pfnRasGetConnectionStatistics = nullptr;
}

// ---- the phonebook

LPCTSTR CRasEngine::DeviceTypeOf(LPCTSTR deviceName) const {
    // The count is -1 after a failed device read, hence the clamp. With no table both searches
    // find nothing and the answer is "MODEM".
    const int count = s_deviceCount > 0 ? s_deviceCount : 0;
    for (int i = 0; i < count; ++i)
        if (tstring_view(s_devices[i].szDeviceName) == deviceName) return s_devices[i].szDeviceType;
    // The second modem of a kind is "Name #2" to the user and "Name" to RAS.
    const tstring_view name(deviceName);
    // The search starts six characters before the end, so that a " #" deep inside a name is not
    // taken for the number. "Acme Modem #2" has 13 characters: the search starts at 7, finds the
    // mark at 10 and leaves "Acme Modem". Names of up to six characters are searched from the
    // start.
    const size_t cut = name.find(_T(" #"), name.size() > 6 ? name.size() - 6 : 0);
    if (cut != tstring_view::npos) {
        for (int i = 0; i < count; ++i)
            if (tstring_view(s_devices[i].szDeviceName) == name.substr(0, cut))
                return s_devices[i].szDeviceType;
    }
    // An unknown device is taken for a modem, so a phonebook entry can be written before the
    // devices were enumerated.
    return _T("MODEM");
}

// Expects params already zeroed, with its size and entry name set by the caller. Without
// `password` the password field is left as it was.
void CRasEngine::FillAccount(RASDIALPARAMS& params, const Connectoid& entry, bool password) {
    Put(params.szUserName, entry.szUserName);
    if (password) Put(params.szPassword, entry.szPassword);
    // RAS keeps 15 characters of a domain.
    Put(params.szDomain, entry.szDomain);
}

int CRasEngine::SetEntry(const Connectoid& entry) {
    // Both functions are needed, one for the entry and one for its account. Testing them together
    // first leaves the phonebook untouched when either is missing.
    if (m_pfnRasSetEntryProperties == nullptr || m_pfnRasSetEntryDialParams == nullptr) {
        m_dwLastError = kNotBound;
        return 0;
    }
    RASENTRY rasEntry;
    // Fields not set below, such as the area code and the script name, reach RAS as zero or empty
    // instead of stack contents.
    std::memset(&rasEntry, 0, sizeof rasEntry);
    rasEntry.dwSize = RASENTRY_SHORT_SIZE;
    rasEntry.dwfOptions = kEntryOptions;
    // The number goes in whole. Since kEntryOptions lacks RASEO_UseCountryAndAreaCodes, GetEntry
    // later reads it back without putting an area code in front.
    Put(rasEntry.szLocalPhoneNumber, entry.szPhoneNumber);
    rasEntry.dwfNetProtocols = RASNP_Ip;
    rasEntry.dwFramingProtocol = RASFP_Ppp;
    Put(rasEntry.szDeviceName, entry.szDevice);
    // The type comes from the table EnumDevices keeps. Until that has been read, DeviceTypeOf
    // answers "MODEM" for whatever device is named.
    Put(rasEntry.szDeviceType, DeviceTypeOf(entry.szDevice));
    m_dwLastError = m_pfnRasSetEntryProperties(nullptr, entry.szName, &rasEntry,
                                               RASENTRY_SHORT_SIZE, nullptr, 0);

    RASDIALPARAMS params;
    std::memset(&params, 0, sizeof params);
    params.dwSize = sizeof params;
    Put(params.szEntryName, entry.szName);
    FillAccount(params, entry, true);
    // The password is kept with the entry, as the user expects of a saved connection.
    m_dwLastError = m_pfnRasSetEntryDialParams(nullptr, &params, FALSE);
    std::memset(params.szPassword, 0, sizeof params.szPassword);
    return m_dwLastError == 0 ? 1 : 0;
}

// Touches the phonebook alone: a call running under this name keeps its record in m_connections
// and can still be hung up by name.
int CRasEngine::DeleteEntry(const Connectoid& entry) {
    if (m_pfnRasDeleteEntry == nullptr) {
        m_dwLastError = kNotBound;
        return 0;
    }
    m_dwLastError = m_pfnRasDeleteEntry(nullptr, entry.szName);
    return m_dwLastError == 0 ? 1 : 0;
}

// The result is the engine's own m_entry, which the next call overwrites, so a caller who needs it
// longer must copy it. It starts from the caller's entry, and the phonebook's values are then laid
// over it.
Connectoid* CRasEngine::GetEntry(const Connectoid& entry) {
    m_entry.CopyFrom(entry);
    // Stays 0 on both failure returns below, so m_entry is not marked valid with data the
    // phonebook did not confirm.
    m_entry.bValid = 0;
    if (m_pfnRasGetEntryProperties == nullptr) {
        m_dwLastError = kNotBound;
        return nullptr;
    }
    // RAS may place a list of alternate numbers behind the structure, so the buffer is larger than
    // one RASENTRY. Allocating it as DWORDs gives the alignment the cast needs, and the vector
    // starts out zeroed.
    std::vector<DWORD> buffer(kEntryBuffer / sizeof(DWORD));
    auto* rasEntry = reinterpret_cast<RASENTRY*>(buffer.data());
    rasEntry->dwSize = RASENTRY_SHORT_SIZE;
    DWORD size = kEntryBuffer;
    m_dwLastError =
        m_pfnRasGetEntryProperties(nullptr, m_entry.szName, rasEntry, &size, nullptr, nullptr);
    if (m_dwLastError != 0) return nullptr;

    m_entry.bValid = 1;
    tstring phone = rasEntry->szLocalPhoneNumber;
    // With the option set, RAS keeps the area code apart: "030" and "1234567" become "0301234567".
    // The country code is not added.
    if (rasEntry->dwfOptions & RASEO_UseCountryAndAreaCodes) phone = rasEntry->szAreaCode + phone;
    Put(m_entry.szPhoneNumber, phone.c_str());
    Put(m_entry.szDevice, rasEntry->szDeviceName);
    Put(m_entry.szDeviceType, rasEntry->szDeviceType);
    // When the engine knows a call of this name, this replaces m_dwLastError with the call's own
    // error, or with 0 if its status cannot be read.
    const int state = GetConnectState(m_entry);
    // A call being set up or paused counts as active too; disconnected (1), not known (4) and
    // unknown (5) do not.
    m_entry.bActive = state == 0 || state == 2 || state == 3;

    // The account is an extra: if the function is missing or fails, the entry is still returned,
    // with the account fields copied from the caller and m_dwLastError unchanged.
    if (m_pfnRasGetEntryDialParams != nullptr) {
        RASDIALPARAMS params;
        std::memset(&params, 0, sizeof params);
        params.dwSize = sizeof params;
        Put(params.szEntryName, m_entry.szName);
        BOOL password = FALSE;
        if (m_pfnRasGetEntryDialParams(nullptr, &params, &password) == 0) {
            Put(m_entry.szUserName, params.szUserName);
            Put(m_entry.szDomain, params.szDomain);
            // RAS clears the flag when it has no saved password; the one copied from the caller's
            // entry then stays.
            if (password) Put(m_entry.szPassword, params.szPassword);
        }
        std::memset(params.szPassword, 0, sizeof params.szPassword);
    }
    return &m_entry;
}

const DialEngineItem* CRasEngine::EnumEntries(const CStringArray& deviceNames) {
    m_entryList.clear();
    if (m_pfnRasEnumEntries == nullptr || m_pfnRasGetEntryProperties == nullptr) {
        m_dwLastError = kNotBound;
        return nullptr;
    }
    // The first call offers room for one record. If the phonebook holds more, RAS answers
    // ERROR_BUFFER_TOO_SMALL and puts the needed bytes in `size` for the second call.
    std::vector<RASENTRYNAME> names(1);
    names[0].dwSize = sizeof(RASENTRYNAME);
    DWORD size = sizeof(RASENTRYNAME), count = 0;
    DWORD rc = m_pfnRasEnumEntries(nullptr, nullptr, names.data(), &size, &count);
    if (rc == ERROR_BUFFER_TOO_SMALL) {
        // Rounds up to whole records: if a record took 100 bytes and RAS asked for 250, (250 + 99)
        // / 100 gives 3.
        names.assign((size + sizeof(RASENTRYNAME) - 1) / sizeof(RASENTRYNAME), {});
        // The new records are zeroed, so the size has to be set again; RAS reads the structure
        // version from the first record.
        names[0].dwSize = sizeof(RASENTRYNAME);
        size = static_cast<DWORD>(names.size() * sizeof(RASENTRYNAME));
        rc = m_pfnRasEnumEntries(nullptr, nullptr, names.data(), &size, &count);
    }
    m_dwLastError = rc;
    if (rc != 0) return nullptr;

    std::vector<std::pair<CString, DWORD>> listed;
    std::vector<DWORD> buffer(kEntryBuffer / sizeof(DWORD));
    auto* rasEntry = reinterpret_cast<RASENTRY*>(buffer.data());
    for (DWORD i = 0; i < count && i < names.size(); ++i) {
        // One buffer serves all entries. Clearing it keeps the fields of the previous entry out of
        // the next, and dwSize must be set again afterwards.
        std::memset(buffer.data(), 0, kEntryBuffer);
        rasEntry->dwSize = RASENTRY_SHORT_SIZE;
        DWORD entrySize = kEntryBuffer;
        // An entry whose properties cannot be read is left out and the walk goes on; m_dwLastError
        // stays 0, as the enumeration itself succeeded.
        if (m_pfnRasGetEntryProperties(nullptr, names[i].szEntryName, rasEntry, &entrySize, nullptr,
                                       nullptr) != 0)
            continue;
        if (InList(deviceNames, rasEntry->szDeviceName))
            listed.emplace_back(names[i].szEntryName, 0);
    }
    // Null with m_dwLastError at 0 means that no entry uses one of the given devices; null with
    // another value means that the enumeration failed.
    return MakeDialEngineList(m_entryList, listed);
}

const DialEngineItem* CRasEngine::EnumDevices() {
    if (!s_devicesRead) {
        if (m_pfnRasEnumDevices == nullptr) {
            m_dwLastError = kNotBound;
            return nullptr;
        }
        // Set before the read, so a failure counts as read too: later calls answer null without
        // asking RAS again until an engine's destructor resets the table.
        s_devicesRead = true;
        std::vector<RASDEVINFO> table(1);
        table[0].dwSize = sizeof(RASDEVINFO);
        DWORD size = sizeof(RASDEVINFO), count = 0;
        DWORD rc = m_pfnRasEnumDevices(table.data(), &size, &count);
        if (rc == ERROR_BUFFER_TOO_SMALL) {
            // The size comes from the system. Running out of memory for it becomes an error code
            // and takes the same path as a failed RAS call.
            try {
                table.assign((size + sizeof(RASDEVINFO) - 1) / sizeof(RASDEVINFO), {});
                table[0].dwSize = sizeof(RASDEVINFO);
                size = static_cast<DWORD>(table.size() * sizeof(RASDEVINFO));
                rc = m_pfnRasEnumDevices(table.data(), &size, &count);
            } catch (const std::bad_alloc&) {
                rc = ERROR_NOT_ENOUGH_MEMORY;
            }
        }
        if (rc != 0) {
            m_dwLastError = rc;
            s_devices.clear();
            s_deviceCount = -1;
        } else {
            // Drops the unused records. With no device the first call succeeds with a count of 0,
            // and the one record prepared for it goes as well.
            table.resize(std::min<size_t>(count, table.size()));
            s_devices = std::move(table);
            s_deviceCount = static_cast<int>(s_devices.size());
        }
    }
    m_deviceList.clear();
    std::vector<std::pair<CString, DWORD>> names;
    // A count of -1 runs no pass, so a failed read ends as an empty list and the answer is null.
    for (int i = 0; i < s_deviceCount; ++i) names.emplace_back(s_devices[i].szDeviceName, 0);
    return MakeDialEngineList(m_deviceList, names);
}

// ---- calls

RASCONN* CRasEngine::FindConnection(LPCTSTR entryName) const {
    // The record still belongs to the map: a caller may use it until the entry is dialled again,
    // or a refresh finds the call gone.
    RASCONN* connection = nullptr;
    return m_connections.Lookup(entryName, connection) ? connection : nullptr;
}

void CRasEngine::ForgetConnections() {
    CString name;
    RASCONN* connection = nullptr;
    for (POSITION pos = m_connections.GetStartPosition(); pos != nullptr;) {
        // Moves `pos` on before the record is deleted. The map holds plain pointers and does not
        // free them, so each is deleted here before RemoveAll drops the keys.
        m_connections.GetNextAssoc(pos, name, connection);
        delete connection;
    }
    m_connections.RemoveAll();
}

int CRasEngine::Dial(HWND notify, const Connectoid& entry) {
    if (m_pfnRasDial == nullptr || m_pfnRasGetEntryDialParams == nullptr) {
        m_dwLastError = kNotBound;
        return 0;
    }
    RASDIALPARAMS params;
    std::memset(&params, 0, sizeof params);
    params.dwSize = sizeof params;
    Put(params.szEntryName, entry.szName);
    BOOL password = FALSE;
    // The result is not tested: `password` starts as FALSE, so a failure leads to the same branch
    // as an entry without a saved password.
    m_pfnRasGetEntryDialParams(nullptr, &params, &password);
    // A saved password means that the phonebook's account is dialled as it stands. Otherwise the
    // password and the domain come from the caller's entry.
    if (!password) {
        Put(params.szPassword, entry.szPassword);
        Put(params.szDomain, entry.szDomain);
    }
    // RasDial requires the handle to be null on entry; it starts a new call and stores its handle
    // here.
    HRASCONN handle = 0;
    // With a notifier given, RasDial returns before the call is up. A result of 0 says that
    // dialling began, and the outcome arrives as window messages.
    m_dwLastError = m_pfnRasDial(nullptr, nullptr, &params, kNotifierWindow,
                                 reinterpret_cast<LPVOID>(static_cast<uintptr_t>(notify)), &handle);
    std::memset(params.szPassword, 0, sizeof params.szPassword);
    if (m_dwLastError != 0) return 0;

    auto* connection = new (std::nothrow) RASCONN{};
    if (connection == nullptr) return 1;  // dialled, though the engine cannot follow it
    connection->dwSize = sizeof(RASCONN);
    connection->hrasconn = handle;
    // RefreshConnections compares this name with the system's list to tell whether the call still
    // exists.
    Put(connection->szEntryName, entry.szName);
    // SetAt merely replaces the pointer, so the record of an earlier call of this entry would leak
    // without the delete.
    if (RASCONN* previous = FindConnection(entry.szName)) delete previous;
    m_connections.SetAt(entry.szName, connection);
    return 1;
}

DWORD CRasEngine::HangUp(Connectoid& entry) {
    RASCONN* connection = FindConnection(entry.szName);
    // Nothing known to hang up is no failure: the last error may be a dial's of long ago.
    DWORD result = 0;
    if (connection != nullptr) {
        m_dwLastError =
            m_pfnRasHangUp != nullptr ? m_pfnRasHangUp(connection->hrasconn) : kNotBound;
        result = m_dwLastError;
        // The record stays until a refresh no longer sees the call; its handle is spent.
        if (result == 0) connection->hrasconn = 0;
    }
    // Statistics stop whether or not a call was known or the hang-up worked. The next
    // GetStatistics starts the adapter's counters or opens the PDH query again.
    const int slot = entry.nAdapterSlot;
    if ((slot == 1 || slot == 2) && m_bPerfStatsStarted[slot - 1]) StopPerfStats(slot);
    if (m_bQueryOpen) ClosePerfQuery();
    return result;
}

int CRasEngine::GetConnectState(const Connectoid& entry) {
    RASCONN* connection = FindConnection(entry.szName);
    if (connection == nullptr) return 4;
    RASCONNSTATUS status;
    std::memset(&status, 0, sizeof status);
    status.dwSize = sizeof status;
    if (m_pfnRasGetConnectStatus == nullptr ||
        m_pfnRasGetConnectStatus(connection->hrasconn, &status) != 0) {
        m_dwLastError = 0;
        return 5;
    }
    // The status query can succeed for a call that failed; the reason is in dwError. Keeping it
    // lets GetErrorText(-1) give its text.
    m_dwLastError = status.dwError;
    if (status.rasconnstate == RASCS_Connected) return 0;
    if (status.rasconnstate == RASCS_Disconnected) return 1;
    // RASCS_PAUSED is a bit shared by several states, such as a retried authentication or an
    // expired password, so it is tested with & and not for equality.
    if (status.rasconnstate & RASCS_PAUSED) return 3;
    return 2;
}

// Brings m_connections in line with the system's list and reports the difference. If the map holds
// Home and Work, the system lists Work and Hotel, and entryNames has all three, the result is Home
// with flag 1, then Work and Hotel with flag 0, each record with count 3.
const DialEngineItem* CRasEngine::RefreshConnections(const CStringArray& entryNames) {
    m_connectionList.clear();
    if (m_pfnRasEnumConnections == nullptr) {
        m_dwLastError = kNotBound;
        return nullptr;
    }
    std::vector<RASCONN> system(kMaxConnections);
    system[0].dwSize = sizeof(RASCONN);
    DWORD size = kMaxConnections * sizeof(RASCONN), count = 0;
    m_dwLastError = m_pfnRasEnumConnections(system.data(), &size, &count);
    // Leaves before the map is touched, so a failed listing does not make running calls look gone.
    if (m_dwLastError != 0) return nullptr;
    count = std::min(count, kMaxConnections);

    std::vector<std::pair<CString, DWORD>> names;
    // Collected first and removed in a second pass, because removing a key during the walk could
    // spoil the position that GetNextAssoc goes on from.
    std::vector<CString> gone;
    CString name;
    RASCONN* connection = nullptr;
    for (POSITION pos = m_connections.GetStartPosition(); pos != nullptr;) {
        m_connections.GetNextAssoc(pos, name, connection);
        bool present = false;
        for (DWORD i = 0; i < count && !present; ++i)
            present = _tcsicmp(system[i].szEntryName, connection->szEntryName) == 0;
        if (!present) gone.push_back(name);
    }
    for (const CString& goneName : gone) {
        if (RASCONN* record = FindConnection(goneName)) {
            // A line that dropped still holds its port and handle until they are hung up.
            if (m_pfnRasHangUp != nullptr && record->hrasconn != 0)
                m_pfnRasHangUp(record->hrasconn);
            delete record;
        }
        m_connections.RemoveKey(goneName);
        names.emplace_back(goneName, 1);
    }
    for (DWORD i = 0; i < count; ++i) {
        LPCTSTR entryName = system[i].szEntryName;
        // Connections outside the caller's list are neither reported nor taken into the map.
        if (!InList(entryNames, entryName)) continue;
        // A call this engine did not dial is adopted here. The copy includes the system's handle,
        // so HangUp, GetConnectState and the statistics work on it as well.
        if (FindConnection(entryName) == nullptr) {
            auto* record = new (std::nothrow) RASCONN(system[i]);
            if (record != nullptr) m_connections.SetAt(entryName, record);
        }
        names.emplace_back(entryName, 0);
    }
    return MakeDialEngineList(m_connectionList, names);
}

LPCTSTR CRasEngine::GetErrorText(DWORD code) {
    // The text lives in this one buffer, so the next call overwrites what an earlier one returned.
    // It stays empty for code 0, for a missing function and for a code RAS has no text for.
    m_szErrorText[0] = 0;
    if (code == static_cast<DWORD>(-1)) code = m_dwLastError;
    if (code == 0 || m_pfnRasGetErrorString == nullptr) return m_szErrorText;
    if (m_pfnRasGetErrorString(code, m_szErrorText, static_cast<DWORD>(std::size(m_szErrorText))) !=
        0)
        m_szErrorText[0] = 0;
    // A text of digits and punctuation says nothing to the user.
    if (!HasLetter(m_szErrorText)) m_szErrorText[0] = 0;
    return m_szErrorText;
}

// ---- statistics

ConnectionStats* CRasEngine::GetStatistics(Connectoid& entry, BOOL firstRequest) {
#ifdef DIALER_CE
    // Windows CE's RAS counts no bytes for the dialer: a session shows no statistics.
    static_cast<void>(entry);
    static_cast<void>(firstRequest);
    return nullptr;
#else
    // Bind also determines m_nOsKind, which the switch below depends on. If functions are still
    // missing the request goes on, since each method tests its own pointers.
    if (!m_bBound) Bind();
    const int slot = entry.nAdapterSlot;
    // Slots 1 and 2 have a baseline each. For other slots m_stats doubles as the baseline, so
    // rates are measured against the figures last returned.
    ConnectionStats& baseline = slot == 1 || slot == 2 ? m_baseline[slot - 1] : m_stats;
    switch (m_nOsKind) {
        case kNt50:
        case kNtLater:
            StatisticsByRas(entry, baseline);
            break;
        case kNt4:
            StatisticsByPdh(entry);
            break;
        default:
            // Windows 9x counts two adapters only.
            if (slot == 1 || slot == 2) StatisticsByPerfStats(entry, slot, firstRequest);
            break;
    }
    // Returned even when no new sample could be taken; the record then still holds the earlier
    // figures.
    return &m_stats;
#endif
}

void CRasEngine::StatisticsByRas(const Connectoid& entry, ConnectionStats& baseline) {
    RASCONN* connection = FindConnection(entry.szName);
    if (connection == nullptr || m_pfnRasGetConnectionStatistics == nullptr) return;
    RAS_STATS stats;
    std::memset(&stats, 0, sizeof stats);
    stats.dwSize = sizeof stats;
    m_dwLastError = m_pfnRasGetConnectionStatistics(connection->hrasconn, &stats);
    if (m_dwLastError != 0) return;
    // RAS gives the duration in milliseconds. From a baseline of 10 s and 40000 bytes, a sample at
    // 12500 ms with 52000 bytes gives 12 s, a span of 2 and a rate of 6000 bytes a second.
    const DWORD seconds = stats.dwConnectDuration / 1000;
    // The baseline moves with the rates only: bytes of a sample within the same second count
    // at the next second.
    if (seconds != baseline.dwElapsed) {
        const DWORD span = seconds - baseline.dwElapsed;
        m_stats.dwReceiveRate = (stats.dwBytesRcved - baseline.dwBytesReceived) / span;
        m_stats.dwSendRate = (stats.dwBytesXmited - baseline.dwBytesSent) / span;
        baseline.dwBytesReceived = stats.dwBytesRcved;
        baseline.dwBytesSent = stats.dwBytesXmited;
        baseline.dwElapsed = seconds;
    }
    // Written after the rates, because `baseline` may be m_stats itself: storing the new totals
    // first would make the differences zero.
    m_stats.dwBytesReceived = stats.dwBytesRcved;
    m_stats.dwBytesSent = stats.dwBytesXmited;
    m_stats.dwElapsed = seconds;
}

void CRasEngine::StatisticsByPdh(const Connectoid& entry) {
    if (m_pfnPdhOpenQuery == nullptr || m_pfnPdhAddCounterA == nullptr ||
        m_pfnPdhCollectQueryData == nullptr || m_pfnPdhGetFormattedCounterValue == nullptr ||
        m_pfnPdhCloseQuery == nullptr)
        return;
    // The counter paths contain the port name, so another port needs a new query. While the port
    // stays the same the query is kept, as PDH works out rates from successive samples.
    if (!m_bQueryOpen || tstring_view(entry.szPortName) != s_szPortName) {
        ClosePerfQuery();
        if (m_pfnPdhOpenQuery(nullptr, 1, &m_hQuery) != 0) return;
        m_bQueryOpen = TRUE;
        Put(s_szPortName, entry.szPortName);
        static const char* const kCounters[4] = {"Bytes Received", "Bytes Transmitted",
                                                 "Bytes Received/Sec", "Bytes Transmitted/Sec"};
        // For port COM2 the first path reads \RAS Port(COM2)\Bytes Received.
        for (int i = 0; i < 4; ++i) {
            char path[160];
            std::snprintf(path, sizeof path, "\\RAS Port(%s)\\%s", ToAnsi(s_szPortName).c_str(),
                          kCounters[i]);
            // Closing the old query ended its counter handles. Zeroing keeps a stale one from
            // being used if the counter cannot be added.
            m_hCounters[i] = 0;
            m_pfnPdhAddCounterA(m_hQuery, path, 0, &m_hCounters[i]);
        }
    }
    m_pfnPdhCollectQueryData(m_hQuery);
    // Must keep the order of kCounters, as the index alone joins a counter to its field.
    DWORD* fields[4] = {&m_stats.dwBytesReceived, &m_stats.dwBytesSent, &m_stats.dwReceiveRate,
                        &m_stats.dwSendRate};
    for (int i = 0; i < 4; ++i) {
        // A rate needs two collected samples, so the first request after opening yields none. A
        // counter that gives no value leaves its field as it was.
        PDH_FMT_COUNTERVALUE value{};
        if (m_pfnPdhGetFormattedCounterValue(m_hCounters[i], PDH_FMT_LONG, nullptr, &value) == 0)
            *fields[i] = static_cast<DWORD>(value.longValue);
    }
}

// May be called with no query open. PdhCloseQuery also releases the query's counters, so they are
// not removed one by one.
void CRasEngine::ClosePerfQuery() {
    if (m_bQueryOpen && m_pfnPdhCloseQuery != nullptr) m_pfnPdhCloseQuery(m_hQuery);
    m_bQueryOpen = FALSE;
    m_hQuery = 0;
}

void CRasEngine::StatisticsByPerfStats(const Connectoid& entry, int slot, BOOL firstRequest) {
    // Counters are started at the first request, and again after HangUp stopped them. If that
    // fails, m_stats is left alone and the next request tries again.
    if (!m_bPerfStatsStarted[slot - 1]) StartPerfStats(slot);
    if (!m_bPerfStatsStarted[slot - 1]) return;
    DWORD received = 0, sent = 0;
    const bool read = ReadPerfStats(_T("StatData"), slot, received, sent);
    ConnectionStats& baseline = m_baseline[slot - 1];
    if (tstring_view(entry.szPortName) != s_szPortName) Put(s_szPortName, entry.szPortName);
    // A call counts from its first sample, also when the call before it used the same port:
    // the adapter's counts run on across calls.
    if (firstRequest) {
        baseline.Clear();
        baseline.dwBytesReceived = received;
        baseline.dwBytesSent = sent;
    }
    if (!read) return;
    // An adapter that stood at 500000 at the first request and stands at 512000 now gives 12000
    // for this call. Unsigned subtraction also survives one wrap of the counter: 704 - 4294967000
    // gives 1000.
    m_stats.dwBytesReceived = received - baseline.dwBytesReceived;
    m_stats.dwBytesSent = sent - baseline.dwBytesSent;
    // Bytes since the previous sample, taken every statistics interval.
    m_stats.dwReceiveRate = received - baseline.dwReceiveRate;
    m_stats.dwSendRate = sent - baseline.dwSendRate;
    baseline.dwReceiveRate = received;
    baseline.dwSendRate = sent;
}

// `key` decides what the read does: StartStat starts the counters, StatData samples them and
// StopStat stops them. The slot must be 1 or 2.
bool CRasEngine::ReadPerfStats(LPCTSTR key, int slot, DWORD& received, DWORD& sent) {
    const tstring path = _T("PerfStats\\") + tstring(key);
    const tstring adapter = kAdapters[slot - 1];
    bool ok = true;
    for (auto [counter, value] : {std::pair{_T("\\TotalBytesRecvd"), &received},
                                  std::pair{_T("\\TotalBytesXmit"), &sent}}) {
        CRegValue number;
        // `ok` stands after the call, so the second counter is read even when the first failed;
        // with the operands swapped it would be neither started nor stopped.
        ok = number.OpenDword(HKEY_DYN_DATA, path.c_str(), (adapter + counter).c_str(), 0, FALSE,
                              FALSE) &&
             ok;
        *value = number.GetDword();
    }
    return ok;
}

void CRasEngine::StartPerfStats(int slot) {
    const tstring path =
        _T("System\\CurrentControlSet\\Control\\PerfStats\\Enum\\") + tstring(kAdapters[slot - 1]);
    CRegKey adapter;
    CRegKey* counter = nullptr;
    // Both counters must be listed for the adapter before they are started. What FindChild finds
    // is not used, just whether it succeeds.
    if (!adapter.Open(HKEY_LOCAL_MACHINE, path.c_str(), 1, FALSE, FALSE, FALSE) ||
        !adapter.FindChild(_T("TotalBytesRecvd"), &counter) ||
        !adapter.FindChild(_T("TotalBytesXmit"), &counter))
        return;
    // Reading a counter from StartStat starts it.
    DWORD received = 0, sent = 0;
    // Marked as started when both reads worked; the values themselves are discarded.
    m_bPerfStatsStarted[slot - 1] = ReadPerfStats(_T("StartStat"), slot, received, sent);
}

void CRasEngine::StopPerfStats(int slot) {
    DWORD received = 0, sent = 0;
    // The read is made for its effect of stopping the counters. Its result is ignored and the flag
    // is cleared regardless, so a later request starts them anew.
    ReadPerfStats(_T("StopStat"), slot, received, sent);
    m_bPerfStatsStarted[slot - 1] = FALSE;
}
