// The A twins of the RAS functions: records converted field by field in code page 1252, every
// text argument through the one thunk.
#include <cstring>
#include <memory>

#include "host/ras.h"
#include "host/text.h"
#include "host/winerror.h"
#include "util/codepage.h"

namespace host::ras {
namespace {

// Lets callers with code page 1252 records use the W functions. A call checks the A record's
// dwSize, builds a W record beside it, calls the W twin and converts what comes back, so device
// requests and their error numbers stay with the W side. ToWide and ToAnsi carry single text
// fields, EntryFields carries a phonebook entry in either direction, and WideEntrySize pairs the
// two entry layouts. The list functions also translate byte counts, since the caller's buffer is
// measured in A records and the W twin's in W records.
static_assert(sizeof(RASENTRYA) == 2088 &&
              offsetof(RASENTRYA, dwSubEntries) == RASENTRYA_SHORT_SIZE);
// Callers are refused unless their dwSize equals these sizeof values, so a changed field or
// packing must stop the build rather than turn away programs built with the system's layout.
static_assert(sizeof(RASDIALPARAMSA) == 1052 && sizeof(RASENTRYNAMEA) == 264);
static_assert(sizeof(RASDEVINFOA) == 152 && sizeof(RASCONNA) == 412);
static_assert(sizeof(RASCONNSTATUSA) == 160);

// Converts one fixed text field. strnlen bounds the read, so a field filled to its last byte
// without a terminator is still read within its array; one place is kept for the terminator, so 17
// characters in a 17-byte field arrive as 16. Units after the terminator are left as they were,
// which is why callers start from a zeroed record.
template <size_t N, size_t M>
void ToWide(const CHAR (&from)[N], WCHAR (&to)[M]) {
    // Twin fields have the same length in characters, so a mismatch means two different fields
    // were paired.
    static_assert(N == M);
    std::u16string text = AnsiToWide(std::string_view(from, strnlen(from, N)));
    size_t n = std::min(text.size(), M - 1);
    std::memcpy(to, text.data(), n * sizeof(WCHAR));
    to[n] = 0;
}

// The way back, with the same bounds: the scan stops at N when no terminator is found, and the
// result is cut to M - 1 bytes plus the terminator.
template <size_t N, size_t M>
void ToAnsi(const WCHAR (&from)[N], CHAR (&to)[M]) {
    static_assert(N == M);
    size_t length = 0;
    while (length < N && from[length]) ++length;
    std::string text = WideToAnsi(std::u16string_view(from, length));
    size_t n = std::min(text.size(), M - 1);
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

// The A entry's size maps to the W entry's of the same layout; 0 for neither.
DWORD WideEntrySize(DWORD ansiSize) {
    // The short layout ends just before dwSubEntries. A caller's 2088 becomes 4048, the short size
    // becomes the W short size, and the callers turn the 0 of another size into
    // ERROR_INVALID_SIZE.
    if (ansiSize == RASENTRYA_SHORT_SIZE) return RASENTRYW_SHORT_SIZE;
    if (ansiSize == sizeof(RASENTRYA)) return sizeof(RASENTRYW);
    return 0;
}

// The fields the two layouts share, one way and the other.
template <class From, class To, class Text>
void EntryFields(const From& f, To& t, Text text) {
    // dwSize is not copied, because it differs between the layouts; the caller sets it on both
    // records before calling, and the test further down relies on the source's.
    t.dwfOptions = f.dwfOptions;
    t.dwCountryID = f.dwCountryID;
    t.dwCountryCode = f.dwCountryCode;
    text(f.szAreaCode, t.szAreaCode);
    text(f.szLocalPhoneNumber, t.szLocalPhoneNumber);
    // The offset points to a list of alternate numbers behind the record. That list is not
    // converted, and an offset into one layout would be wrong in the other, so the target says
    // there is none.
    t.dwAlternateOffset = 0;
    t.ipaddr = f.ipaddr;
    t.ipaddrDns = f.ipaddrDns;
    t.ipaddrDnsAlt = f.ipaddrDnsAlt;
    t.ipaddrWins = f.ipaddrWins;
    t.ipaddrWinsAlt = f.ipaddrWinsAlt;
    t.dwFrameSize = f.dwFrameSize;
    t.dwfNetProtocols = f.dwfNetProtocols;
    t.dwFramingProtocol = f.dwFramingProtocol;
    text(f.szScript, t.szScript);
    text(f.szAutodialDll, t.szAutodialDll);
    text(f.szAutodialFunc, t.szAutodialFunc);
    text(f.szDeviceType, t.szDeviceType);
    text(f.szDeviceName, t.szDeviceName);
    text(f.szX25PadType, t.szX25PadType);
    text(f.szX25Address, t.szX25Address);
    text(f.szX25Facilities, t.szX25Facilities);
    text(f.szX25UserData, t.szX25UserData);
    t.dwChannels = f.dwChannels;
    // A short record's dwSize equals the offset of dwSubEntries, which is less than that offset
    // plus 4, so the copy stops here. Going on would read or write past the end of a short
    // caller's memory.
    if (f.dwSize < offsetof(From, dwSubEntries) + sizeof(DWORD)) return;
    t.dwSubEntries = f.dwSubEntries;
    t.dwDialMode = f.dwDialMode;
    t.dwDialExtraPercent = f.dwDialExtraPercent;
    t.dwDialExtraSampleSeconds = f.dwDialExtraSampleSeconds;
    t.dwHangUpExtraPercent = f.dwHangUpExtraPercent;
    t.dwHangUpExtraSampleSeconds = f.dwHangUpExtraSampleSeconds;
    t.dwIdleDisconnectSeconds = f.dwIdleDisconnectSeconds;
    t.dwType = f.dwType;
    t.dwEncryptionType = f.dwEncryptionType;
    t.dwCustomAuthKey = f.dwCustomAuthKey;
    t.guidId = f.guidId;
    text(f.szCustomDialDll, t.szCustomDialDll);
    t.dwVpnStrategy = f.dwVpnStrategy;
}

void ParamsToWide(const RASDIALPARAMSA& a, RASDIALPARAMSW& w) {
    // The callers pass an uninitialised local, so the record is cleared first and no stack bytes
    // remain behind the terminators.
    std::memset(&w, 0, sizeof w);
    w.dwSize = sizeof w;
    ToWide(a.szEntryName, w.szEntryName);
    ToWide(a.szPhoneNumber, w.szPhoneNumber);
    ToWide(a.szCallbackNumber, w.szCallbackNumber);
    ToWide(a.szUserName, w.szUserName);
    ToWide(a.szPassword, w.szPassword);
    ToWide(a.szDomain, w.szDomain);
}

}  // namespace

// Dials through RasDialW after checking the A record; the handle pointer and the notifier are
// checked there.
DWORD RasDialA(LPRASDIALEXTENSIONS lpRasDialExtensions, LPCSTR lpszPhonebook,
               LPRASDIALPARAMSA lpRasDialParams, DWORD dwNotifierType, LPVOID lpvNotifier,
               LPHRASCONN lphRasConn) {
    if (lpRasDialParams == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpRasDialParams->dwSize != sizeof(RASDIALPARAMSA)) return ERROR_INVALID_SIZE;
    RASDIALPARAMSW w;
    ParamsToWide(*lpRasDialParams, w);
    // The W record may live on this stack even for a dial with a notifier: RasDialW sends its
    // fields to the daemon before returning, and the thread that follows the dial keeps no pointer
    // to it. The WideArg temporaries last until the call is over.
    DWORD rc = RasDialW(lpRasDialExtensions, WideArg(lpszPhonebook), &w, dwNotifierType,
                        lpvNotifier, lphRasConn);
    std::memset(w.szPassword, 0, sizeof w.szPassword);
    return rc;
}

// A handle has no text to convert, so the call goes straight through.
DWORD RasHangUpA(HRASCONN hrasconn) {
    return RasHangUpW(hrasconn);
}

DWORD RasGetConnectStatusA(HRASCONN hrasconn, LPRASCONNSTATUSA lprasconnstatus) {
    if (lprasconnstatus == nullptr) return ERROR_INVALID_PARAMETER;
    if (lprasconnstatus->dwSize != sizeof(RASCONNSTATUSA)) return ERROR_INVALID_SIZE;
    RASCONNSTATUSW w{};
    w.dwSize = sizeof w;
    // On an error the caller's record is left untouched.
    if (DWORD rc = RasGetConnectStatusW(hrasconn, &w)) return rc;
    lprasconnstatus->rasconnstate = w.rasconnstate;
    lprasconnstatus->dwError = w.dwError;
    ToAnsi(w.szDeviceType, lprasconnstatus->szDeviceType);
    ToAnsi(w.szDeviceName, lprasconnstatus->szDeviceName);
    return 0;
}

// Lists the connections. Unlike the other two lists this one needs a buffer even to ask for the
// size, because RasEnumConnectionsW refuses a null one.
DWORD RasEnumConnectionsA(LPRASCONNA lprasconn, LPDWORD lpcb, LPDWORD lpcConnections) {
    if (lprasconn == nullptr || lpcb == nullptr || lpcConnections == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (lprasconn->dwSize != sizeof(RASCONNA)) return ERROR_INVALID_SIZE;
    // Room for as many W records as the caller has A records, and one at least.
    DWORD count = std::max<DWORD>(1, *lpcb / sizeof(RASCONNA));
    // With *lpcb at 1000 there is room for two A records of 412 bytes, so two W records, 1632
    // bytes, are offered to the W twin.
    auto w = std::make_unique<RASCONNW[]>(count);
    w[0].dwSize = sizeof(RASCONNW);
    DWORD cb = count * sizeof(RASCONNW), n = 0;
    DWORD rc = RasEnumConnectionsW(w.get(), &cb, &n);
    *lpcConnections = n;
    // The second test covers the count that was raised to one: with *lpcb at 100 and one
    // connection the W call succeeds, but 412 bytes do not fit. For three connections *lpcb
    // becomes 1236.
    if (rc == ERROR_BUFFER_TOO_SMALL || (rc == 0 && n * sizeof(RASCONNA) > *lpcb)) {
        *lpcb = n * sizeof(RASCONNA);
        return ERROR_BUFFER_TOO_SMALL;
    }
    if (rc) return rc;
    *lpcb = n * sizeof(RASCONNA);
    // The test above ensures that n records fit the caller's buffer.
    for (DWORD i = 0; i < n; ++i) {
        RASCONNA& a = lprasconn[i];
        std::memset(&a, 0, sizeof a);
        a.dwSize = sizeof a;
        a.hrasconn = w[i].hrasconn;
        ToAnsi(w[i].szEntryName, a.szEntryName);
        ToAnsi(w[i].szDeviceType, a.szDeviceType);
        ToAnsi(w[i].szDeviceName, a.szDeviceName);
    }
    return 0;
}

// Lists the devices in two W calls, the first for the count and the second for the records. A null
// buffer is a size query; otherwise the first record's dwSize must be set, even if the buffer is
// too small.
DWORD RasEnumDevicesA(LPRASDEVINFOA lpRasDevInfo, LPDWORD lpcb, LPDWORD lpcDevices) {
    if (lpcb == nullptr || lpcDevices == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpRasDevInfo != nullptr && lpRasDevInfo->dwSize != sizeof(RASDEVINFOA))
        return ERROR_INVALID_SIZE;
    DWORD cb = 0, n = 0;
    DWORD rc = RasEnumDevicesW(nullptr, &cb, &n);
    // With no buffer, ERROR_BUFFER_TOO_SMALL is the normal answer when there are devices, and 0
    // means there are none.
    if (rc != 0 && rc != ERROR_BUFFER_TOO_SMALL) return rc;
    // At least one record is allocated, since w[0].dwSize is written even for an empty list.
    auto w = std::make_unique<RASDEVINFOW[]>(std::max<DWORD>(n, 1));
    w[0].dwSize = sizeof(RASDEVINFOW);
    cb = std::max<DWORD>(n, 1) * sizeof(RASDEVINFOW);
    if (n > 0 && (rc = RasEnumDevicesW(w.get(), &cb, &n)) != 0) return rc;
    *lpcDevices = n;
    DWORD needed = n * sizeof(RASDEVINFOA);
    // Two devices need 304 bytes. An empty list succeeds even without a buffer, and the loop below
    // then never touches the null pointer.
    if (n > 0 && (lpRasDevInfo == nullptr || *lpcb < needed)) {
        *lpcb = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    *lpcb = needed;
    for (DWORD i = 0; i < n; ++i) {
        RASDEVINFOA& a = lpRasDevInfo[i];
        std::memset(&a, 0, sizeof a);
        a.dwSize = sizeof a;
        ToAnsi(w[i].szDeviceType, a.szDeviceType);
        ToAnsi(w[i].szDeviceName, a.szDeviceName);
    }
    return 0;
}

// Lists the entry names in the same two steps as RasEnumDevicesA.
DWORD RasEnumEntriesA(LPCSTR reserved, LPCSTR lpszPhonebook, LPRASENTRYNAMEA lprasentryname,
                      LPDWORD lpcb, LPDWORD lpcEntries) {
    if (lpcb == nullptr || lpcEntries == nullptr) return ERROR_INVALID_PARAMETER;
    if (lprasentryname != nullptr && lprasentryname->dwSize != sizeof(RASENTRYNAMEA))
        return ERROR_INVALID_SIZE;
    // Named objects rather than temporaries, because both W calls use the converted texts.
    WideArg book(lpszPhonebook), unused(reserved);
    DWORD cb = 0, n = 0;
    DWORD rc = RasEnumEntriesW(unused, book, nullptr, &cb, &n);
    if (rc != 0 && rc != ERROR_BUFFER_TOO_SMALL) return rc;
    auto w = std::make_unique<RASENTRYNAMEW[]>(std::max<DWORD>(n, 1));
    w[0].dwSize = sizeof(RASENTRYNAMEW);
    cb = std::max<DWORD>(n, 1) * sizeof(RASENTRYNAMEW);
    if (n > 0 && (rc = RasEnumEntriesW(unused, book, w.get(), &cb, &n)) != 0) return rc;
    *lpcEntries = n;
    DWORD needed = n * sizeof(RASENTRYNAMEA);
    // Three entries need 792 bytes, 264 for each.
    if (n > 0 && (lprasentryname == nullptr || *lpcb < needed)) {
        *lpcb = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    *lpcb = needed;
    for (DWORD i = 0; i < n; ++i) {
        lprasentryname[i].dwSize = sizeof(RASENTRYNAMEA);
        ToAnsi(w[i].szEntryName, lprasentryname[i].szEntryName);
    }
    return 0;
}

// Reads one entry. A null record asks for the size of the full layout, 2088.
DWORD RasGetEntryPropertiesA(LPCSTR lpszPhonebook, LPCSTR lpszEntry, LPRASENTRYA lpRasEntry,
                             LPDWORD lpdwEntryInfoSize, LPBYTE lpbDeviceInfo,
                             LPDWORD lpdwDeviceInfoSize) {
    if (lpdwEntryInfoSize == nullptr) return ERROR_INVALID_PARAMETER;
    DWORD ansiSize = lpRasEntry ? lpRasEntry->dwSize : static_cast<DWORD>(sizeof(RASENTRYA));
    DWORD wideSize = WideEntrySize(ansiSize);
    if (wideSize == 0) return ERROR_INVALID_SIZE;
    // The W twin gets a full-size record and a sufficient cb, so it does not fail for lack of
    // room; the caller's own room is judged afterwards. An entry the daemon refuses is therefore
    // reported even in a size query.
    auto w = std::make_unique<RASENTRYW>();
    w->dwSize = wideSize;
    DWORD cb = wideSize;
    DWORD rc = RasGetEntryPropertiesW(WideArg(lpszPhonebook), WideArg(lpszEntry), w.get(), &cb,
                                      lpbDeviceInfo, lpdwDeviceInfoSize);
    if (rc) return rc;
    if (lpRasEntry == nullptr || *lpdwEntryInfoSize < ansiSize) {
        *lpdwEntryInfoSize = ansiSize;
        return ERROR_BUFFER_TOO_SMALL;
    }
    // Clears ansiSize bytes rather than sizeof, as a short caller's memory ends there. That wipes
    // dwSize too, so it is set again.
    std::memset(lpRasEntry, 0, ansiSize);
    lpRasEntry->dwSize = ansiSize;
    // A function template cannot be passed as an argument by name; the generic lambda lets the
    // array lengths be deduced anew for each field.
    EntryFields(*w, *lpRasEntry, [](const auto& from, auto& to) { ToAnsi(from, to); });
    *lpdwEntryInfoSize = ansiSize;
    return 0;
}

// Writes one entry. dwEntryInfoSize may exceed the record's dwSize, but the W twin is told exactly
// the converted size.
DWORD RasSetEntryPropertiesA(LPCSTR lpszPhonebook, LPCSTR lpszEntry, LPRASENTRYA lpRasEntry,
                             DWORD dwEntryInfoSize, LPBYTE lpbDeviceInfo, DWORD dwDeviceInfoSize) {
    if (lpRasEntry == nullptr) return ERROR_INVALID_PARAMETER;
    DWORD wideSize = WideEntrySize(lpRasEntry->dwSize);
    if (wideSize == 0 || dwEntryInfoSize < lpRasEntry->dwSize) return ERROR_INVALID_SIZE;
    auto w = std::make_unique<RASENTRYW>();
    w->dwSize = wideSize;
    EntryFields(*lpRasEntry, *w, [](const auto& from, auto& to) { ToWide(from, to); });
    return RasSetEntryPropertiesW(WideArg(lpszPhonebook), WideArg(lpszEntry), w.get(), wideSize,
                                  lpbDeviceInfo, dwDeviceInfoSize);
}

DWORD RasDeleteEntryA(LPCSTR lpszPhonebook, LPCSTR lpszEntry) {
    return RasDeleteEntryW(WideArg(lpszPhonebook), WideArg(lpszEntry));
}

// Reads the stored dial parameters of the entry named in szEntryName.
DWORD RasGetEntryDialParamsA(LPCSTR lpszPhonebook, LPRASDIALPARAMSA lprasdialparams,
                             LPBOOL lpfPassword) {
    if (lprasdialparams == nullptr) return ERROR_INVALID_PARAMETER;
    if (lprasdialparams->dwSize != sizeof(RASDIALPARAMSA)) return ERROR_INVALID_SIZE;
    RASDIALPARAMSW w;
    ParamsToWide(*lprasdialparams, w);
    DWORD rc = RasGetEntryDialParamsW(WideArg(lpszPhonebook), &w, lpfPassword);
    // The name and dwSize stay as the caller gave them; after a failure none of the fields are
    // changed.
    if (rc == 0) {
        ToAnsi(w.szPhoneNumber, lprasdialparams->szPhoneNumber);
        ToAnsi(w.szCallbackNumber, lprasdialparams->szCallbackNumber);
        ToAnsi(w.szUserName, lprasdialparams->szUserName);
        ToAnsi(w.szPassword, lprasdialparams->szPassword);
        ToAnsi(w.szDomain, lprasdialparams->szDomain);
    }
    std::memset(w.szPassword, 0, sizeof w.szPassword);
    return rc;
}

// Stores the parameters; nothing is written back to the caller's record.
DWORD RasSetEntryDialParamsA(LPCSTR lpszPhonebook, LPRASDIALPARAMSA lprasdialparams,
                             BOOL fRemovePassword) {
    if (lprasdialparams == nullptr) return ERROR_INVALID_PARAMETER;
    if (lprasdialparams->dwSize != sizeof(RASDIALPARAMSA)) return ERROR_INVALID_SIZE;
    RASDIALPARAMSW w;
    ParamsToWide(*lprasdialparams, w);
    DWORD rc = RasSetEntryDialParamsW(WideArg(lpszPhonebook), &w, fRemovePassword);
    std::memset(w.szPassword, 0, sizeof w.szPassword);
    return rc;
}

DWORD RasGetErrorStringA(UINT uErrorValue, LPSTR lpszErrorString, DWORD cBufSize) {
    if (lpszErrorString == nullptr || cBufSize == 0) return ERROR_INVALID_PARAMETER;
    WCHAR text[512];
    if (DWORD rc = RasGetErrorStringW(uErrorValue, text, 512)) return rc;
    std::string ansi = WideToAnsi(text);
    // The terminator counts, so a text of 20 characters needs a buffer of 21. A smaller one gets
    // no partial text.
    if (ansi.size() + 1 > cBufSize) return ERROR_BUFFER_TOO_SMALL;
    std::memcpy(lpszErrorString, ansi.c_str(), ansi.size() + 1);
    return 0;
}

}  // namespace host::ras
