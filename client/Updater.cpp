// The update check after a login. At most once every `interval` days the client asks the update
// server, with a query describing itself and the device marked "silent=1", whether a newer
// client exists; an answer holding "updatefound" opens the browser on the same address without
// the silent mark, where the user sees the update page.
#include "Updater.h"

#include <cstring>
#include <string>

#include "PlatformDll.h"
#include "TraceLog.h"
#include "host/win32.h"

CUpdater g_Updater;

namespace {

constexpr WCHAR kSilent[] = u"silent=1";
constexpr WCHAR kAgent[] = u"Client Updater";
constexpr WCHAR kBrowser[] = u"\\windows\\iexplore.exe";
constexpr char kUpdateWord[] = "updatefound";
constexpr int64_t kFileTimeDay = 24LL * 60 * 60 * 10000000;
constexpr UINT kLanguageString = 27;
constexpr int kLanguageChars = 16;  // 15 characters and the terminator
constexpr DWORD kTextBytes = 520;   // the system texts of the query

// The current local time as a FILETIME, in one 64-bit number.
bool LocalFileTime(int64_t* now) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    FILETIME ft;
    if (!SystemTimeToFileTime(&local, &ft)) return false;
    *now = static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
    return true;
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The value as it goes into a query: UTF-8, letters, digits and "-._~" as they are, a blank
// as "+", every other byte as "%XX". A value may hold '&', '=' or '%' (an OEM text, a host
// name typed by hand), which must not end its piece or start another.
std::u16string EscapeQueryValue(LPCWSTR value) {
    std::u16string out;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return out;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8.data(), bytes, nullptr, nullptr);
    utf8.pop_back();
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : utf8) {
        if (IsUnreserved(c)) {
            out += static_cast<char16_t>(c);
        } else if (c == ' ') {
            out += u'+';
        } else {
            out += u'%';
            out += static_cast<char16_t>(kHex[c >> 4]);
            out += static_cast<char16_t>(kHex[c & 0x0F]);
        }
    }
    return out;
}

}  // namespace

BOOL CheckForUpdate(LPCWSTR pszAppName, LPCWSTR pszAppVersion, LPCWSTR pszServer, BOOL fForce) {
    return g_Updater.CheckForUpdate(pszAppName, pszAppVersion, pszServer, fForce);
}

BOOL CUpdater::CheckForUpdate(LPCWSTR pszAppName, LPCWSTR pszAppVersion, LPCWSTR pszServer,
                              BOOL fForce) {
    CTraceScope trace(u"CheckForUpdate");
    ClearError();
    m_dwLastError = 0;
    m_szAddress[0] = 0;
    m_szQuery[0] = 0;
    m_szRequest[0] = 0;
    // The key is created when missing; a failed open shows as unreadable values below.
    m_key.Open(HKEY_CURRENT_USER, kUpdateKey);

    BOOL opened = FALSE;
    WCHAR url[UPDATER_ADDRESS_CHARS] = {};
    DWORD size = sizeof(url);
    if (!fForce && !IsCheckDue()) {
        trace.Info(u"no check due");
    } else if (m_key.GetString(u"url", url, &size) == REGKEY_BUFFER_TOO_SMALL) {
        trace.Error(u"update address (url) longer than %d characters, no check",
                    UPDATER_ADDRESS_CHARS - 1);
    } else if (m_key.GetResult() != 0 || url[0] == 0) {
        trace.Info(u"no update address (url), no check");
    } else {
        BuildQuery(pszAppName, pszAppVersion, pszServer);
        if (!JoinAddress(url)) {
            trace.Error(u"address and query too long (%d characters and %d), no check",
                        static_cast<int>(wcslen(url)), static_cast<int>(wcslen(m_szQuery)));
        } else if (bool found = false; !QueryServer(&found)) {
            trace.Error(u"update query failed, error %u", m_dwLastError);
        } else if (!found) {
            trace.Info(u"no update");
        } else {
            trace.Info(u"update found");
            // The update was found: that is what the caller learns, whether the browser
            // started or not.
            if (DWORD error = OpenBrowser()) trace.Error(u"browser did not start, error %u", error);
            opened = TRUE;
        }
    }
    m_key.Close();
    return opened;
}

bool CUpdater::IsCheckDue() {
    CTraceScope trace(u"CUpdater::IsCheckDue");
    int64_t now = 0;
    if (!LocalFileTime(&now)) {
        SetFailure(UPDATER_TIME_FAILED, GetLastError());
        return true;
    }
    DWORD high = 0;
    DWORD low = 0;
    DWORD interval = 0;
    if (m_key.GetDword(u"lasthigh", &high) != 0 || m_key.GetDword(u"lastlow", &low) != 0 ||
        m_key.GetDword(u"interval", &interval) != 0) {
        SetFailure(UPDATER_LAST_CHECK_UNREADABLE, m_key.GetError());
        trace.Info(u"last check or interval unreadable, checking");
        return true;
    }
    // A first check (no time stored) is always due. Its time is stored, as every check's, only
    // once the server answered: a first check that fails is tried again at the next login.
    const int64_t last = static_cast<int64_t>((uint64_t{high} << 32) | low);
    // Signed, so that a clock set back before the last check makes no check due.
    const int64_t days =
        static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(last)) /
        kFileTimeDay;
    trace.Info(u"%d days since the last check, interval %d", static_cast<int>(days),
               static_cast<int>(interval));
    return days >= static_cast<LONG>(interval);
}

void CUpdater::BuildQuery(LPCWSTR pszAppName, LPCWSTR pszAppVersion, LPCWSTR pszServer) {
    m_szQuery[0] = 0;
    AppendPiece(u"AppName", pszAppName);
    AppendPiece(u"AppVers", pszAppVersion);
    if (pszServer != nullptr) AppendPiece(u"Hvsrv", pszServer);

    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    WCHAR text[kTextBytes / sizeof(WCHAR)] = {};
    swprintf(text, kTextBytes / sizeof(WCHAR), u"%d", static_cast<int>(info.dwProcessorType));
    AppendPiece(u"siProcType", text);

    text[0] = 0;
    if (SystemParametersInfoW(SPI_GETPLATFORMTYPE, kTextBytes, text, 0))
        AppendPiece(u"Platform", text);
    text[0] = 0;
    if (SystemParametersInfoW(SPI_GETOEMINFO, kTextBytes, text, 0)) AppendPiece(u"Model", text);

    swprintf(text, kTextBytes / sizeof(WCHAR), u"%d.%d", GetSystemMetrics(SM_CXSCREEN),
             GetSystemMetrics(SM_CYSCREEN));
    AppendPiece(u"Screen", text);

    // Only a client that has its platform library can name the user's language.
    WCHAR language[kLanguageChars] = {};
    if (g_PlatformDll.Module() != 0 &&
        g_PlatformDll.Plat_LoadString(kLanguageString, language, kLanguageChars) > 0)
        AppendPiece(u"UiLang", language);
}

void CUpdater::AppendPiece(LPCWSTR pszName, LPCWSTR pszValue) {
    std::u16string piece = pszName;
    piece += u'=';
    piece += EscapeQueryValue(pszValue);
    piece += u'&';
    if (piece.size() > static_cast<size_t>(UPDATER_PIECE_CHARS)) {
        // A cut value would tell the server something the device is not; no value tells it
        // nothing.
        CTraceScope trace(u"CUpdater::AppendPiece");
        trace.Warning(u"%s left out of the query: %d characters", pszName,
                      static_cast<int>(piece.size()));
        return;
    }
    const size_t used = wcslen(m_szQuery);
    if (used + piece.size() >= static_cast<size_t>(UPDATER_QUERY_CHARS)) return;
    std::memcpy(m_szQuery + used, piece.c_str(), (piece.size() + 1) * sizeof(WCHAR));
}

bool CUpdater::JoinAddress(LPCWSTR pszUrl) {
    // The query starts with "?" when the address has none yet, and with "&" when the address
    // already holds a query of its own that does not end in one.
    const size_t urlChars = wcslen(pszUrl);
    LPCWSTR separator = u"";
    if (wcschr(pszUrl, u'?') == nullptr) {
        separator = u"?";
    } else if (pszUrl[urlChars - 1] != u'?' && pszUrl[urlChars - 1] != u'&') {
        separator = u"&";
    }
    const size_t whole = urlChars + wcslen(separator) + wcslen(m_szQuery) + wcslen(kSilent);
    if (whole >= static_cast<size_t>(UPDATER_ADDRESS_CHARS)) {
        SetFailure(UPDATER_QUERY_FAILED, UPDATER_NO_SYSTEM_ERROR);
        return false;
    }
    wcscpy(m_szAddress, pszUrl);
    wcscat(m_szAddress, separator);
    wcscat(m_szAddress, m_szQuery);
    wcscpy(m_szRequest, m_szAddress);
    wcscat(m_szRequest, kSilent);
    return true;
}

bool CUpdater::QueryServer(bool* pfFound) {
    CTraceScope trace(u"CUpdater::QueryServer");
    trace.Info(u"asking %s", m_szRequest);
    HINTERNET session = InternetOpenW(kAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET file = 0;
    char answer[UPDATER_ANSWER_BYTES + 1] = {};
    DWORD read = 0;
    bool ok = session != 0;
    if (ok) {
        file = InternetOpenUrlW(session, m_szRequest, nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        ok = file != 0;
    }
    if (ok) ok = InternetReadFile(file, answer, UPDATER_ANSWER_BYTES, &read) != FALSE;
    if (!ok) m_dwLastError = GetLastError();
    if (file != 0) InternetCloseHandle(file);
    if (session != 0) InternetCloseHandle(session);
    if (!ok) {
        SetFailure(UPDATER_QUERY_FAILED, m_dwLastError);
        return false;
    }
    StoreLastCheck();
    // The answer is bytes: a zero among them must not hide the word behind it.
    const std::string_view bytes(answer, read);
    *pfFound = bytes.find(kUpdateWord) != std::string_view::npos;
    return true;
}

void CUpdater::StoreLastCheck() {
    int64_t now = 0;
    if (!LocalFileTime(&now)) {
        SetFailure(UPDATER_TIME_FAILED, GetLastError());
        return;
    }
    m_key.SetDword(u"lasthigh", static_cast<DWORD>(static_cast<uint64_t>(now) >> 32));
    m_key.SetDword(u"lastlow", static_cast<DWORD>(now));
}

DWORD CUpdater::OpenBrowser() {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.lpVerb = u"open";
    info.lpFile = kBrowser;
    info.lpParameters = m_szAddress;
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) return 0;
    const DWORD error = GetLastError();
    SetFailure(UPDATER_BROWSER_FAILED, error);
    return error;
}
