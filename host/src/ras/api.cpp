// Stands in for the RAS client library (rasapi32): the W functions, each a request to the
// device's dial-up daemon, with the system's record sizes and error numbers.
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "host/base.h"
#include "host/ras.h"
#include "host/text.h"
#include "host/window.h"
#include "host/winerror.h"
#include "ras/client.h"

namespace host::ras {
namespace {

// Turns each RAS call into a list of words for the daemon and its answer back into the caller's
// record. Most functions check the pointers and dwSize, make one round trip through Ask and fill
// the record with Put, while lists settle their size through Room first. Dialling differs:
// RasDialW keeps its own link open, and Follow reads the dial's steps from it, in the call itself
// or on a detached thread when there is a notifier. RasHangUpW and those threads share
// g_followers, guarded by g_followersLock, through which a hang-up silences the notifications.
static_assert(sizeof(RASENTRYW) == 4048 &&
              offsetof(RASENTRYW, dwSubEntries) == RASENTRYW_SHORT_SIZE);
// These sizes are what callers put in dwSize and what Room multiplies by, so a layout change must
// fail the build.
static_assert(sizeof(RASDIALPARAMSW) == 2096 && sizeof(RASENTRYNAMEW) == 520);
static_assert(sizeof(RASDEVINFOW) == 296 && sizeof(RASCONNW) == 816);
static_assert(sizeof(RASCONNSTATUSW) == 304 && sizeof(RAS_STATS) == 60);

// Takes the length from the array type, so the limit given to Copy cannot differ from the field; a
// plain pointer does not compile.
template <size_t N>
void Put(const std::string& text, WCHAR (&field)[N]) {
    Copy(text, field, N);
}

// Writes the four bytes in the order ToAddress reads them, so an unset address travels as 0.0.0.0.
std::string Address(const RASIPADDR& a) {
    return std::to_string(a.a) + "." + std::to_string(a.b) + "." + std::to_string(a.c) + "." +
           std::to_string(a.d);
}

RASIPADDR ToAddress(const std::string& text) {
    RASIPADDR a{};
    BYTE* parts[] = {&a.a, &a.b, &a.c, &a.d};
    size_t at = 0;
    for (BYTE* part : parts) {
        size_t end = text.find('.', at);
        *part = static_cast<BYTE>(ToNumber(text.substr(at, end - at)) & 0xFF);
        // Without this stop, npos + 1 would wrap to 0 and the next part would read the text from
        // its start again.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return a;
}

// Tells the full layout from the short one. The callers have already refused other sizes.
bool LongEntry(DWORD size) {
    return size == sizeof(RASENTRYW);
}

// The entry's fields that the phonebook keeps, as name=value words.
std::vector<std::string> EntryWords(const RASENTRYW& e) {
    // The names must match those in FillEntry, which skips a name it does not know. Fields without
    // a word here, such as the X.25 ones, read back as zero.
    auto num = [](DWORD v) { return std::to_string(v); };
    std::vector<std::string> w = {
        "Options=" + num(e.dwfOptions),          "CountryID=" + num(e.dwCountryID),
        "CountryCode=" + num(e.dwCountryCode),   "AreaCode=" + Narrow(e.szAreaCode),
        "Phone=" + Narrow(e.szLocalPhoneNumber), "Ip=" + Address(e.ipaddr),
        "Dns=" + Address(e.ipaddrDns),           "DnsAlt=" + Address(e.ipaddrDnsAlt),
        "Wins=" + Address(e.ipaddrWins),         "WinsAlt=" + Address(e.ipaddrWinsAlt),
        "FrameSize=" + num(e.dwFrameSize),       "Protocols=" + num(e.dwfNetProtocols),
        "Framing=" + num(e.dwFramingProtocol),   "Script=" + Narrow(e.szScript),
        "DeviceType=" + Narrow(e.szDeviceType),  "DeviceName=" + Narrow(e.szDeviceName),
        "Channels=" + num(e.dwChannels),
    };
    // A short record ends before these fields, so reading them would run past the caller's memory.
    if (LongEntry(e.dwSize)) {
        w.push_back("DialMode=" + num(e.dwDialMode));
        w.push_back("IdleDisconnect=" + num(e.dwIdleDisconnectSeconds));
        w.push_back("Type=" + num(e.dwType));
        w.push_back("EncryptionType=" + num(e.dwEncryptionType));
    }
    return w;
}

// The reverse of EntryWords. e.dwSize must already hold one of the two valid sizes, because it
// decides how much is cleared and which fields may be written.
void FillEntry(const std::vector<std::string>& words, RASENTRYW& e) {
    // The size is saved because the clearing wipes it as well. Fields for which no word arrives
    // stay zero.
    DWORD size = e.dwSize;
    std::memset(&e, 0, size);
    e.dwSize = size;
    for (const std::string& word : words) {
        // The first '=' splits the word, so a value may contain more of them: "Script=a=b" gives
        // the value "a=b".
        size_t eq = word.find('=');
        if (eq == std::string::npos) continue;
        std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        auto num = [&] { return static_cast<DWORD>(ToNumber(value)); };
        // The order of this chain matters: fields of both layouts come first, then the LongEntry
        // test that stops a short record, then the fields beyond its end. A new field past
        // dwChannels belongs after that test. Unknown names fall through without effect.
        if (key == "Options")
            e.dwfOptions = num();
        else if (key == "CountryID")
            e.dwCountryID = num();
        else if (key == "CountryCode")
            e.dwCountryCode = num();
        else if (key == "AreaCode")
            Put(value, e.szAreaCode);
        else if (key == "Phone")
            Put(value, e.szLocalPhoneNumber);
        else if (key == "Ip")
            e.ipaddr = ToAddress(value);
        else if (key == "Dns")
            e.ipaddrDns = ToAddress(value);
        else if (key == "DnsAlt")
            e.ipaddrDnsAlt = ToAddress(value);
        else if (key == "Wins")
            e.ipaddrWins = ToAddress(value);
        else if (key == "WinsAlt")
            e.ipaddrWinsAlt = ToAddress(value);
        else if (key == "FrameSize")
            e.dwFrameSize = num();
        else if (key == "Protocols")
            e.dwfNetProtocols = num();
        else if (key == "Framing")
            e.dwFramingProtocol = num();
        else if (key == "Script")
            Put(value, e.szScript);
        else if (key == "DeviceType")
            Put(value, e.szDeviceType);
        else if (key == "DeviceName")
            Put(value, e.szDeviceName);
        else if (key == "Channels")
            e.dwChannels = num();
        else if (!LongEntry(size))
            continue;
        else if (key == "DialMode")
            e.dwDialMode = num();
        else if (key == "IdleDisconnect")
            e.dwIdleDisconnectSeconds = num();
        else if (key == "Type")
            e.dwType = num();
        else if (key == "EncryptionType")
            e.dwEncryptionType = num();
    }
}

// The room a list of n records of `size` bytes needs: 0 when it fits, else 603 with the size
// needed and the count.
DWORD Room(size_t n, size_t size, LPDWORD lpcb, LPDWORD lpcCount, bool haveBuffer) {
    // The count and the needed size are reported in both outcomes, so a failed call tells the
    // caller what to allocate. Three devices of 296 bytes need 888; with *lpcb at 600 the call
    // fails and *lpcb becomes 888.
    DWORD needed = static_cast<DWORD>(n * size);
    if (lpcCount) *lpcCount = static_cast<DWORD>(n);
    // An empty list fits even without a buffer. After a 0 the caller may write n records without
    // testing the pointer again.
    if (n > 0 && (!haveBuffer || *lpcb < needed)) {
        *lpcb = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    *lpcb = needed;
    return 0;
}

// Where a dial reports its steps. It is a small value, copied into the follower thread, so it does
// not depend on the stack of RasDialW.
struct Notifier {
    // Decides how target is read: a window handle for RAS_NOTIFIER_WINDOW, otherwise a
    // RASDIALFUNC.
    DWORD type;
    LPVOID target;
    UINT message;

    // A window gets a posted message with the state in wParam and the error in lParam. A callback
    // runs directly on the calling thread: the dialling one for the first step, the follower's for
    // later ones.
    void Tell(DWORD state, DWORD error) const {
        if (type == RAS_NOTIFIER_WINDOW)
            PostMessageW(static_cast<HWND>(reinterpret_cast<uintptr_t>(target)), message, state,
                         static_cast<LPARAM>(error));
        else
            reinterpret_cast<RASDIALFUNC>(target)(message, static_cast<RASCONNSTATE>(state), error);
    }
};

// Follows a dial's steps to its end: 0 when connected, else the error, each step told to the
// notifier when there is one and the dial was not hung up by this process (`quiet`). A daemon
// gone mid-dial ends it with 628.
DWORD Follow(RasdLink& link, const Notifier* notifier, const std::atomic<bool>* quiet) {
    // The state to report if the stream ends before the first step arrives.
    DWORD state = RASCS_OpenPort;
    std::vector<std::string> words;
    // Captures state by reference, so it reports the latest step. The flag is read anew each time,
    // as a hang-up can come from another thread in the middle of a dial.
    auto tell = [&](DWORD error) {
        if (notifier && !(quiet && *quiet)) notifier->Tell(state, error);
    };
    while (link.Receive(words)) {
        // A message of another shape is treated like a lost link.
        if (words.size() != 3 || words[0] != "STATE") break;
        state = static_cast<DWORD>(ToNumber(words[1]));
        DWORD error = static_cast<DWORD>(ToNumber(words[2]));
        // Told before the two returns, so the notifier also hears of the final step, whether it is
        // an error or the connection.
        tell(error);
        if (error != 0) return error;
        if (state == RASCS_Connected) return 0;
    }
    // Sent with the last state seen, so the receiver learns how far the dial got.
    tell(ERROR_DISCONNECTION);
    return ERROR_DISCONNECTION;
}

// The dials of this process still followed, by handle. A hang-up made here silences its dial's
// follower: whoever hung up asked for the end and is not told of it, as on the system.
std::mutex g_followersLock;
// The flag is shared by this map and the follower thread, so it stays valid for the thread even
// after its entry has been replaced.
std::map<HRASCONN, std::shared_ptr<std::atomic<bool>>> g_followers;

// Sets the flag but does not stop the thread, which goes on reading until the dial ends. A handle
// without a follower, such as that of a finished dial, is ignored.
void Silence(HRASCONN handle) {
    std::lock_guard guard(g_followersLock);
    auto it = g_followers.find(handle);
    if (it != g_followers.end()) *it->second = true;
}

}  // namespace
}  // namespace host::ras

using namespace host::ras;

// Starts a dial. Without a notifier the call blocks until the dial has connected or failed; with
// one it returns once the daemon has accepted the dial. The extensions and the phonebook are
// ignored.
HOSTAPI DWORD RasDialW(LPRASDIALEXTENSIONS, LPCWSTR, LPRASDIALPARAMSW lpRasDialParams,
                       DWORD dwNotifierType, LPVOID lpvNotifier, LPHRASCONN lphRasConn) {
    if (lpRasDialParams == nullptr || lphRasConn == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpRasDialParams->dwSize != sizeof(RASDIALPARAMSW)) return ERROR_INVALID_SIZE;
    // The type matters only when there is a notifier. Tell treats any type but the window's as a
    // callback, so others are refused here.
    if (lpvNotifier != nullptr && dwNotifierType != RAS_NOTIFIER_WINDOW && dwNotifierType != 0)
        return ERROR_INVALID_PARAMETER;
    const RASDIALPARAMSW& p = *lpRasDialParams;
    auto link = std::make_unique<RasdLink>();
    std::vector<std::string> words;
    // The steps run in order and stop at the first failure. The test for an empty answer comes
    // last, so that words[0] below exists.
    if (!link->Open() ||
        !link->Send({"DIAL", Narrow(p.szEntryName), Narrow(p.szUserName), Narrow(p.szPassword),
                     Narrow(p.szDomain), Narrow(p.szPhoneNumber)}) ||
        !link->Receive(words, kAnswerWaitMs) || words.empty())
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    // The daemon's own error number goes to the caller unchanged.
    if (words[0] == "ERR" && words.size() == 2) return static_cast<DWORD>(ToNumber(words[1]));
    if (words[0] != "OK" || words.size() != 2) return ERROR_RASMAN_CANNOT_INITIALIZE;
    *lphRasConn = static_cast<HRASCONN>(ToNumber(words[1]));
    // The handle has already been stored, so the caller has it even if the dial then fails.
    if (lpvNotifier == nullptr) return Follow(*link, nullptr, nullptr);

    // The message number is that of a registered name, so a window that registers the same name
    // gets the same number.
    Notifier notifier{dwNotifierType, lpvNotifier, RegisterWindowMessageW(u"RasDialEvent")};
    // Told before the thread exists, so it precedes the steps the follower reports. The handle is
    // already stored, and a callback can use it.
    notifier.Tell(RASCS_OpenPort, 0);
    // Copied, because the caller's variable may be gone while the thread still runs.
    const HRASCONN handle = *lphRasConn;
    auto quiet = std::make_shared<std::atomic<bool>>(false);
    {
        // Entered before the thread starts; otherwise a very short dial could look for its entry
        // before it was there and leave it behind for good.
        std::lock_guard guard(g_followersLock);
        g_followers[handle] = quiet;
    }
    // The daemon ends the stream after the dial's last step, so the thread ends with the dial.
    std::thread([link = std::move(link), notifier, handle, quiet] {
        // Linux limits a thread name to 15 characters, which this one fits.
        pthread_setname_np(pthread_self(), "ras follower");
        Follow(*link, &notifier, quiet.get());
        std::lock_guard guard(g_followersLock);
        auto it = g_followers.find(handle);
        // If the handle has been given to a newer dial, the entry holds that dial's flag.
        // Comparing the pointers keeps an old follower from removing it.
        if (it != g_followers.end() && it->second == quiet) g_followers.erase(it);
    }).detach();
    // Means that the dial has begun, not that it is connected; the outcome reaches the notifier.
    return 0;
}

// Silences the follower before the request goes out, since the daemon's reaction could otherwise
// be told to the notifier before the flag is set.
HOSTAPI DWORD RasHangUpW(HRASCONN hrasconn) {
    Silence(hrasconn);
    std::vector<std::string> answer;
    return Ask({"HANGUP", std::to_string(hrasconn)}, answer);
}

HOSTAPI DWORD RasGetConnectStatusW(HRASCONN hrasconn, LPRASCONNSTATUSW lprasconnstatus) {
    if (lprasconnstatus == nullptr) return ERROR_INVALID_PARAMETER;
    if (lprasconnstatus->dwSize != sizeof(RASCONNSTATUSW)) return ERROR_INVALID_SIZE;
    std::vector<std::string> a;
    if (DWORD rc = Ask({"STATUS", std::to_string(hrasconn)}, a)) return rc;
    // The answer is the state, the error, the device type and the device name.
    if (a.size() != 4) return ERROR_RASMAN_CANNOT_INITIALIZE;
    lprasconnstatus->rasconnstate = static_cast<RASCONNSTATE>(ToNumber(a[0]));
    lprasconnstatus->dwError = static_cast<DWORD>(ToNumber(a[1]));
    Put(a[2], lprasconnstatus->szDeviceType);
    Put(a[3], lprasconnstatus->szDeviceName);
    return 0;
}

HOSTAPI DWORD RasEnumConnectionsW(LPRASCONNW lprasconn, LPDWORD lpcb, LPDWORD lpcConnections) {
    if (lprasconn == nullptr || lpcb == nullptr || lpcConnections == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (lprasconn->dwSize != sizeof(RASCONNW)) return ERROR_INVALID_SIZE;
    std::vector<std::string> a;
    if (DWORD rc = Ask({"CONNS"}, a)) return rc;
    // Four words describe a connection: handle, entry name, device type and device name. Eight
    // words give two records, 1632 bytes.
    size_t n = a.size() / 4;
    // The buffer was found non-null above, hence the fixed true.
    if (DWORD rc = Room(n, sizeof(RASCONNW), lpcb, lpcConnections, true)) return rc;
    for (size_t i = 0; i < n; ++i) {
        RASCONNW& c = lprasconn[i];
        std::memset(&c, 0, sizeof c);
        c.dwSize = sizeof c;
        c.hrasconn = static_cast<HRASCONN>(ToNumber(a[i * 4]));
        Put(a[i * 4 + 1], c.szEntryName);
        Put(a[i * 4 + 2], c.szDeviceType);
        Put(a[i * 4 + 3], c.szDeviceName);
    }
    return 0;
}

HOSTAPI DWORD RasEnumDevicesW(LPRASDEVINFOW lpRasDevInfo, LPDWORD lpcb, LPDWORD lpcDevices) {
    if (lpcb == nullptr || lpcDevices == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpRasDevInfo != nullptr && lpRasDevInfo->dwSize != sizeof(RASDEVINFOW))
        return ERROR_INVALID_SIZE;
    std::vector<std::string> a;
    if (DWORD rc = Ask({"DEVICES"}, a)) return rc;
    // Two words for each device, its type and its name; an odd word at the end is dropped by the
    // division.
    size_t n = a.size() / 2;
    if (DWORD rc = Room(n, sizeof(RASDEVINFOW), lpcb, lpcDevices, lpRasDevInfo != nullptr))
        return rc;
    for (size_t i = 0; i < n; ++i) {
        RASDEVINFOW& d = lpRasDevInfo[i];
        std::memset(&d, 0, sizeof d);
        d.dwSize = sizeof d;
        Put(a[i * 2], d.szDeviceType);
        Put(a[i * 2 + 1], d.szDeviceName);
    }
    return 0;
}

// The reserved text and the phonebook are ignored, so the same list is returned whichever
// phonebook is named. Each word of the answer is one entry name.
HOSTAPI DWORD RasEnumEntriesW(LPCWSTR, LPCWSTR, LPRASENTRYNAMEW lprasentryname, LPDWORD lpcb,
                              LPDWORD lpcEntries) {
    if (lpcb == nullptr || lpcEntries == nullptr) return ERROR_INVALID_PARAMETER;
    if (lprasentryname != nullptr && lprasentryname->dwSize != sizeof(RASENTRYNAMEW))
        return ERROR_INVALID_SIZE;
    std::vector<std::string> a;
    if (DWORD rc = Ask({"ENTRIES"}, a)) return rc;
    if (DWORD rc =
            Room(a.size(), sizeof(RASENTRYNAMEW), lpcb, lpcEntries, lprasentryname != nullptr))
        return rc;
    for (size_t i = 0; i < a.size(); ++i) {
        lprasentryname[i].dwSize = sizeof(RASENTRYNAMEW);
        Put(a[i], lprasentryname[i].szEntryName);
    }
    return 0;
}

HOSTAPI DWORD RasGetEntryPropertiesW(LPCWSTR, LPCWSTR lpszEntry, LPRASENTRYW lpRasEntry,
                                     LPDWORD lpdwEntryInfoSize, LPBYTE,
                                     LPDWORD lpdwDeviceInfoSize) {
    if (lpszEntry == nullptr || lpdwEntryInfoSize == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpRasEntry != nullptr && lpRasEntry->dwSize != RASENTRYW_SHORT_SIZE &&
        lpRasEntry->dwSize != sizeof(RASENTRYW))
        return ERROR_INVALID_SIZE;
    // A null record is a size query and is answered with the full size, 4048; otherwise the size
    // follows the caller's layout.
    DWORD needed = lpRasEntry ? lpRasEntry->dwSize : static_cast<DWORD>(sizeof(RASENTRYW));
    std::vector<std::string> a;
    // Asked before the room is checked, so an error for the entry takes precedence over
    // ERROR_BUFFER_TOO_SMALL.
    if (DWORD rc = Ask({"GETENTRY", Narrow(lpszEntry)}, a)) return rc;
    // No device data is handed out, so its size is reported as 0.
    if (lpdwDeviceInfoSize) *lpdwDeviceInfoSize = 0;
    if (lpRasEntry == nullptr || *lpdwEntryInfoSize < needed) {
        *lpdwEntryInfoSize = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    FillEntry(a, *lpRasEntry);
    *lpdwEntryInfoSize = needed;
    return 0;
}

HOSTAPI DWORD RasSetEntryPropertiesW(LPCWSTR, LPCWSTR lpszEntry, LPRASENTRYW lpRasEntry,
                                     DWORD dwEntryInfoSize, LPBYTE, DWORD) {
    // An empty name is refused here, while RasGetEntryPropertiesW passes one on to the daemon.
    if (lpszEntry == nullptr || *lpszEntry == 0 || lpRasEntry == nullptr)
        return ERROR_INVALID_PARAMETER;
    if ((lpRasEntry->dwSize != RASENTRYW_SHORT_SIZE && lpRasEntry->dwSize != sizeof(RASENTRYW)) ||
        dwEntryInfoSize < lpRasEntry->dwSize)
        return ERROR_INVALID_SIZE;
    std::vector<std::string> request = {"SETENTRY", Narrow(lpszEntry)}, a;
    // The field words follow the command and the entry name; a short record sends four fewer.
    for (std::string& w : EntryWords(*lpRasEntry)) request.push_back(std::move(w));
    return Ask(request, a);
}

HOSTAPI DWORD RasDeleteEntryW(LPCWSTR, LPCWSTR lpszEntry) {
    if (lpszEntry == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> a;
    return Ask({"DELENTRY", Narrow(lpszEntry)}, a);
}

// Looks the parameters up by szEntryName, which the caller must have filled in and which is left
// unchanged.
HOSTAPI DWORD RasGetEntryDialParamsW(LPCWSTR, LPRASDIALPARAMSW lprasdialparams,
                                     LPBOOL lpfPassword) {
    if (lprasdialparams == nullptr || lpfPassword == nullptr) return ERROR_INVALID_PARAMETER;
    if (lprasdialparams->dwSize != sizeof(RASDIALPARAMSW)) return ERROR_INVALID_SIZE;
    std::vector<std::string> a;
    if (DWORD rc = Ask({"GETPARAMS", Narrow(lprasdialparams->szEntryName)}, a)) return rc;
    // The answer is the user name, the domain, "1" if a password is stored, and the password.
    if (a.size() != 4) return ERROR_RASMAN_CANNOT_INITIALIZE;
    RASDIALPARAMSW& p = *lprasdialparams;
    // The daemon's answer has neither number, so both are emptied rather than left with the
    // caller's old text.
    p.szPhoneNumber[0] = p.szCallbackNumber[0] = 0;
    Put(a[0], p.szUserName);
    Put(a[1], p.szDomain);
    *lpfPassword = a[2] == "1";
    // Without a stored password the field is emptied, so what the caller had there cannot pass for
    // a stored one.
    Put(*lpfPassword ? a[3] : std::string(), p.szPassword);
    return 0;
}

HOSTAPI DWORD RasSetEntryDialParamsW(LPCWSTR, LPRASDIALPARAMSW lprasdialparams,
                                     BOOL fRemovePassword) {
    if (lprasdialparams == nullptr) return ERROR_INVALID_PARAMETER;
    if (lprasdialparams->dwSize != sizeof(RASDIALPARAMSW)) return ERROR_INVALID_SIZE;
    const RASDIALPARAMSW& p = *lprasdialparams;
    std::vector<std::string> a;
    // When the password is to be removed, an empty text goes in its place and the last word is
    // "1", so a password left in the record is not sent. The phone and callback numbers are not
    // sent either.
    return Ask(
        {"SETPARAMS", Narrow(p.szEntryName), Narrow(p.szUserName), Narrow(p.szDomain),
         fRemovePassword ? std::string() : Narrow(p.szPassword), fRemovePassword ? "1" : "0"},
        a);
}

// The exported form of the function in host::ras. The call is fully qualified because the using
// directive above makes both visible here with the same parameters, and a bare name would be
// ambiguous.
HOSTAPI DWORD RasGetConnectionStatistics(HRASCONN hRasConn, PRAS_STATS lpStatistics) {
    return host::ras::RasGetConnectionStatistics(hRasConn, lpStatistics);
}

DWORD host::ras::RasGetConnectionStatistics(HRASCONN hRasConn, PRAS_STATS lpStatistics) {
    if (lpStatistics == nullptr) return ERROR_INVALID_PARAMETER;
    if (lpStatistics->dwSize != sizeof(RAS_STATS)) return ERROR_INVALID_SIZE;
    std::vector<std::string> a;
    if (DWORD rc = Ask({"STATS", std::to_string(hRasConn)}, a)) return rc;
    if (a.size() != 6) return ERROR_RASMAN_CANNOT_INITIALIZE;
    // Counters the daemon does not supply stay 0. The size is wiped along with them and set again.
    std::memset(lpStatistics, 0, sizeof *lpStatistics);
    lpStatistics->dwSize = sizeof *lpStatistics;
    // The counters are 64-bit in the daemon; the record's fields wrap as the system's do.
    lpStatistics->dwBytesXmited = static_cast<DWORD>(ToNumber(a[0]));
    // For example, 5,000,000,000 bytes show as 705,032,704, the remainder after 2^32.
    lpStatistics->dwBytesRcved = static_cast<DWORD>(ToNumber(a[1]));
    lpStatistics->dwFramesXmited = static_cast<DWORD>(ToNumber(a[2]));
    lpStatistics->dwFramesRcved = static_cast<DWORD>(ToNumber(a[3]));
    lpStatistics->dwConnectDuration = static_cast<DWORD>(ToNumber(a[4]));
    lpStatistics->dwBps = static_cast<DWORD>(ToNumber(a[5]));
    return 0;
}
