// CRegKeyBase: where a registry key lives (machine, hive, path) and how it is opened. No key
// object holds a registry handle between operations unless it is shared: each operation opens
// what it needs and closes it again.
#pragma once

#include <memory>
#include <string>

#include "dialer/core/Text.h"

// Paths longer than this are not opened (and sub-keys whose path would be longer are left out).
inline constexpr size_t kMaxRegPath = 255;

class CRegKeyBase {
public:
    CRegKeyBase() = default;
    virtual ~CRegKeyBase();
    CRegKeyBase(const CRegKeyBase&) = delete;
    CRegKeyBase& operator=(const CRegKeyBase&) = delete;

    // Switching sharing off closes the key first.
    virtual void SetShared(BOOL shared);

    // Status 1 for the local computer (null or empty machine) with any of the six accepted
    // hives, or a machine with HKEY_LOCAL_MACHINE or HKEY_USERS; else status 0.
    BOOL SetLocation(LPCTSTR machine, HKEY hive, LPCTSTR path);
    BOOL OpenKey();
    // 1 when anything was closed.
    BOOL CloseKey();
    BOOL DeleteKey();

    const tstring& GetKeyName();
    const tstring& GetMachine() const { return m_machine; }
    const tstring& GetPath() const { return m_path; }
    HKEY GetHive() const { return m_hive; }
    int GetStatus() const { return m_status; }
    BOOL WasCreated() const { return m_bCreated; }
    DWORD GetErrorNumber() const { return m_error; }
    LPCTSTR GetErrorText() const { return m_errorText ? m_errorText.get() : _T(""); }

protected:
    void RecordError(DWORD error);

    tstring m_machine;
    HKEY m_hive = 0;
    HKEY m_hRoot = 0;
    HKEY m_hKey = 0;
    BOOL m_bRootConnected = FALSE;
    BOOL m_bKeyOpen = FALSE;
    tstring m_rootName;
    tstring m_path;
    tstring m_keyName;
    bool m_bKeyNameKnown = false;
    int m_status = 0;
    BOOL m_bShared = FALSE;
    BOOL m_bCreated = FALSE;
    BOOL m_bCreate = FALSE;
    REGSAM m_access = KEY_READ;
    std::unique_ptr<TCHAR[]> m_errorText;  // 256 characters, from the first failure on
    DWORD m_error = 0;
};
