// The update check after a login: asks the update server whether a newer client exists and
// opens the browser on the update page when it does.
#pragma once

#include "RegistryKey.h"
#include "ResultError.h"
#include "host/wintypes.h"

// Result codes of the updater.
inline constexpr DWORD UPDATER_NO_SYSTEM_ERROR = 0x20090001;
inline constexpr DWORD UPDATER_LAST_CHECK_UNREADABLE = 0x20090003;
inline constexpr DWORD UPDATER_QUERY_FAILED = 0x20090004;
inline constexpr DWORD UPDATER_TIME_FAILED = 0x20090005;
inline constexpr DWORD UPDATER_BROWSER_FAILED = 0x20090006;

// Characters of the address (the `url` value followed by the query) and of the query, the
// terminator included. The address the server is asked for, with "silent=1" after it, must
// fit as well.
inline constexpr int UPDATER_ADDRESS_CHARS = 2084;
inline constexpr int UPDATER_QUERY_CHARS = 2084;
// Characters of one query piece: name, "=", the escaped value and "&".
inline constexpr int UPDATER_PIECE_CHARS = 103;
// Bytes of the server's answer that are looked at.
inline constexpr DWORD UPDATER_ANSWER_BYTES = 2084;

// The registry key of the update settings below HKEY_CURRENT_USER.
inline constexpr WCHAR kUpdateKey[] = u"SOFTWARE\\Halvoran\\update";

class CUpdater : public CResultError {
public:
    CUpdater() = default;
    CUpdater(const CUpdater&) = delete;
    CUpdater& operator=(const CUpdater&) = delete;

    // 1 when the browser was opened on an update, else 0. `pszServer` may be null.
    BOOL CheckForUpdate(LPCWSTR pszAppName, LPCWSTR pszAppVersion, LPCWSTR pszServer, BOOL fForce);

    // The address of the last check (what the browser is given) and its query.
    LPCWSTR Address() const { return m_szAddress; }
    LPCWSTR Query() const { return m_szQuery; }
    // The system error of the last failed query.
    DWORD LastError() const { return m_dwLastError; }

private:
    // Whether a check is due; a decision that cannot be made counts as due.
    bool IsCheckDue();
    void BuildQuery(LPCWSTR pszAppName, LPCWSTR pszAppVersion, LPCWSTR pszServer);
    // Appends name=value& with the value escaped; a piece that would not fit is left out.
    void AppendPiece(LPCWSTR pszName, LPCWSTR pszValue);
    // Joins the address; false (and nothing is asked) when it does not fit.
    bool JoinAddress(LPCWSTR pszUrl);
    // Asks the server; false when it could not be asked or did not answer. *pfFound tells
    // whether the answer holds "updatefound".
    bool QueryServer(bool* pfFound);
    void StoreLastCheck();
    // 0, or the system error of a browser that did not start.
    DWORD OpenBrowser();

    CRegistryKey m_key;
    WCHAR m_szAddress[UPDATER_ADDRESS_CHARS] = {};
    WCHAR m_szQuery[UPDATER_QUERY_CHARS] = {};
    WCHAR m_szRequest[UPDATER_ADDRESS_CHARS] = {};
    DWORD m_dwLastError = 0;
};

extern CUpdater g_Updater;

// The client's entry: g_Updater.CheckForUpdate.
BOOL CheckForUpdate(LPCWSTR pszAppName, LPCWSTR pszAppVersion, LPCWSTR pszServer, BOOL fForce);
