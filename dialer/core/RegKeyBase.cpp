// CRegKeyBase: locating, opening and closing a key, and the process-wide table of shared roots.
#include "dialer/core/RegKeyBase.h"

#include <cstring>
#include <map>

#include "host/base.h"

namespace {

// Root name to root handle, filled only by shared keys.
std::map<tstring, HKEY>& SharedRoots() {
    // Built at the first call, so it exists whenever a key first asks for it.
    static std::map<tstring, HKEY> roots;
    return roots;
}

// Also serves as the test for an acceptable hive: null means the handle is not one of those
// listed, and SetLocation and OpenKey refuse it.
LPCTSTR HiveName(HKEY hive) {
    switch (static_cast<uint32_t>(hive)) {
        case 0x80000000u:
            return _T("HKEY_CLASSES_ROOT");
        case 0x80000001u:
            return _T("HKEY_CURRENT_USER");
        case 0x80000002u:
            return _T("HKEY_LOCAL_MACHINE");
        case 0x80000003u:
            return _T("HKEY_USERS");
        case 0x80000005u:
            return _T("HKEY_CURRENT_CONFIG");
        case 0x80000006u:
            return _T("HKEY_DYN_DATA");
        default:
            return nullptr;
    }
}

}  // namespace

CRegKeyBase::~CRegKeyBase() {
    CloseKey();
}

void CRegKeyBase::SetShared(BOOL shared) {
    // Closes while m_bShared is still TRUE, because CloseKey removes the table entry only for a
    // shared key.
    if (m_bShared && !shared) CloseKey();
    m_bShared = shared;
}

BOOL CRegKeyBase::SetLocation(LPCTSTR machine, HKEY hive, LPCTSTR path) {
    m_status = 0;
    const bool remote = machine != nullptr && *machine != 0;
    // The registry of another machine can be reached only through these two predefined roots.
    if (HiveName(hive) == nullptr || (remote && hive != HKEY_LOCAL_MACHINE && hive != HKEY_USERS) ||
        (path != nullptr && tstring_view(path).size() > kMaxRegPath)) {
        // A refused location leaves none: nothing is opened, written or deleted at an earlier one.
        m_hive = 0;
        return FALSE;
    }
    m_machine = remote ? machine : _T("");
    m_hive = hive;
    m_path = path != nullptr ? path : _T("");
    // The path has changed, so GetKeyName must work out the name again.
    m_bKeyNameKnown = false;
    m_status = 1;
    return TRUE;
}

BOOL CRegKeyBase::OpenKey() {
    m_status = 0;
    // A root still held from an earlier opening is used again.
    if (!m_bRootConnected && m_hRoot == 0) {
        if (HiveName(m_hive) == nullptr) {
            // No location was set, or the last one was refused.
            RecordError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // An empty machine gives "\HKEY_USERS", while a machine "\\PC" gives "\\PC\HKEY_USERS", so
        // local and remote roots never share an entry.
        m_rootName = m_machine + _T("\\") + HiveName(m_hive);
        auto& roots = SharedRoots();
        if (auto it = roots.find(m_rootName); it != roots.end()) {
            // The root is borrowed: m_bRootConnected stays FALSE, so this key's CloseKey won't
            // close it. The key becomes shared even if it wasn't set so.
            m_hRoot = it->second;
            m_bShared = TRUE;
        } else {
            LONG result = RegConnectRegistry(m_machine.empty() ? nullptr : m_machine.c_str(),
                                             m_hive, &m_hRoot);
            if (result != ERROR_SUCCESS) {
                m_hRoot = 0;
                RecordError(static_cast<DWORD>(result));
                return FALSE;
            }
            m_bRootConnected = TRUE;
            // The key that connected the root remains its owner and closes it in CloseKey, so it
            // must stay open as long as others borrow the handle.
            if (m_bShared) roots[m_rootName] = m_hRoot;
        }
    }
    LONG result;
    m_bCreated = FALSE;
    if (m_bCreate) {
        DWORD disposition = 0;
        result = RegCreateKeyEx(m_hRoot, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                m_access, nullptr, &m_hKey, &disposition);
        // Tells a new key from one that was already there; CRegKey::Open skips loading for a new
        // one.
        m_bCreated = result == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    } else {
        result = RegOpenKeyEx(m_hRoot, m_path.c_str(), 0, m_access, &m_hKey);
    }
    if (result != ERROR_SUCCESS) {
        m_hKey = 0;
        RecordError(static_cast<DWORD>(result));
        return FALSE;
    }
    m_bKeyOpen = TRUE;
    m_status = 1;
    return TRUE;
}

BOOL CRegKeyBase::CloseKey() {
    BOOL closed = FALSE;
    if (m_bKeyOpen) {
        RegCloseKey(m_hKey);
        m_bKeyOpen = FALSE;
        m_hKey = 0;
        closed = TRUE;
    }
    if (m_bRootConnected) {
        RegCloseKey(m_hRoot);
        m_bRootConnected = FALSE;
        // The handle has just been closed, so later openings must not find it in the table.
        if (m_bShared) SharedRoots().erase(m_rootName);
        closed = TRUE;
    }
    // A borrowed root is merely forgotten, which alone does not make the result TRUE.
    m_hRoot = 0;
    return closed;
}

BOOL CRegKeyBase::DeleteKey() {
    // Deletion goes through the root handle and the full path, so a held root is enough; otherwise
    // OpenKey has to succeed first. RegDeleteKey refuses a key that still has sub-keys.
    const bool wasOpen = m_hRoot != 0;
    if (!wasOpen && !OpenKey()) return FALSE;
    LONG result = RegDeleteKey(m_hRoot, m_path.c_str());
    // Undoes only an opening made here, and leaves a shared key open. The deletion's result is
    // already saved, so closing can't change it.
    if (!wasOpen && !m_bShared) CloseKey();
    if (result != ERROR_SUCCESS) {
        RecordError(static_cast<DWORD>(result));
        return FALSE;
    }
    return TRUE;
}

const tstring& CRegKeyBase::GetKeyName() {
    if (!m_bKeyNameKnown) {
        // The part after the last backslash is kept until the location changes: "A\B\C" gives "C",
        // and a path without a backslash is its own name.
        size_t slash = m_path.rfind(_T('\\'));
        m_keyName = slash == tstring::npos ? m_path : m_path.substr(slash + 1);
        m_bKeyNameKnown = true;
    }
    return m_keyName;
}

void CRegKeyBase::RecordError(DWORD error) {
    m_error = error;
    // The buffer is allocated at the first error and reused, so a later error overwrites the
    // earlier text.
    if (!m_errorText) m_errorText = std::make_unique<TCHAR[]>(256);
    // A number without a system text keeps an empty text.
    if (FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), m_errorText.get(), 256,
                      nullptr) == 0)
        m_errorText[0] = 0;
}
