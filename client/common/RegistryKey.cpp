/*
 * Manages one registry key as a root, a path and an owned handle, recording failures in an
 * inherited error pair. SetKey stores root and path without opening; the two-argument Open stores
 * them and goes on to the plain Open, which obtains the handle. Reads and writes then pass through
 * CheckUsable before reaching the registry. The typed getters first ask QueryInfo for type and
 * size, then fetch the data with QueryValue, while the typed setters share SetValue. Most public
 * calls clear the pair first, so it describes the latest call.
 */
#include "RegistryKey.h"

#include "host/text.h"

namespace {

// Only these four roots are accepted; a handle to an opened subkey is refused as a root.
bool IsPredefinedRoot(HKEY root) {
    return root == HKEY_CLASSES_ROOT || root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE ||
           root == HKEY_USERS;
}

}  // namespace

CRegistryKey::CRegistryKey() = default;

CRegistryKey::~CRegistryKey() {
    if (m_hKey != 0) RegCloseKey(m_hKey);
}

// The handle is dropped even when RegCloseKey fails, so neither a later close nor the destructor
// closes it a second time.
DWORD CRegistryKey::CloseKey() {
    m_fOpen = 0;
    if (m_hKey == 0) return 0;
    LONG rc = RegCloseKey(m_hKey);
    m_hKey = 0;
    return rc == ERROR_SUCCESS ? 0 : SetFailure(REGKEY_CLOSE_FAILED, rc);
}

// The length must stay below kMaxPath to leave room for the terminator. The stored path itself may
// be passed in: the copy is then skipped, because wcscpy must not be given overlapping buffers.
DWORD CRegistryKey::StorePath(LPCWSTR path) {
    if (path == nullptr || *path == 0) return Refuse(REGKEY_NO_PATH);
    if (wcslen(path) >= static_cast<size_t>(kMaxPath)) return Refuse(REGKEY_PATH_TOO_LONG);
    if (path != m_szPath) wcscpy(m_szPath, path);
    return 0;
}

DWORD CRegistryKey::CheckUsable(bool needHandle) {
    // Checked first, so a key that was never set up reports that rather than merely not being
    // open.
    if (!m_fInitialised) return Refuse(REGKEY_NOT_INITIALISED);
    if (needHandle && !m_fOpen) return Refuse(REGKEY_NOT_OPEN);
    return 0;
}

DWORD CRegistryKey::Close() {
    ClearError();
    return CloseKey();
}

DWORD CRegistryKey::CheckRoot(HKEY root) {
    ClearError();
    return IsPredefinedRoot(root) ? 0 : SetFailure(REGKEY_BAD_ROOT);
}

// Leaves the root and m_fInitialised alone, so on a fresh object this call is not enough for
// Open() to succeed.
DWORD CRegistryKey::SetPath(LPCWSTR path) {
    ClearError();
    if (DWORD rc = CloseKey()) return rc;
    return StorePath(path);
}

DWORD CRegistryKey::SetKey(HKEY root, LPCWSTR path) {
    ClearError();
    // The old handle is closed before the arguments are checked, so a refused call still leaves
    // the key closed.
    if (DWORD rc = CloseKey()) return rc;
    if (DWORD rc = CheckRoot(root)) return rc;
    // The root is stored only with a valid path, so a refused call never leaves the key
    // pointing at a new root with its old path.
    if (DWORD rc = StorePath(path)) return rc;
    m_hRoot = root;
    m_fInitialised = 1;
    return 0;
}

DWORD CRegistryKey::Open(HKEY root, LPCWSTR path) {
    ClearError();
    // On a fresh object a missing argument counts as not initialised; once set up, the same
    // argument gets the specific root or path code from the checks below.
    if (!m_fInitialised && (root == 0 || path == nullptr || *path == 0)) {
        return Refuse(REGKEY_NOT_INITIALISED);
    }
    // A failed close has still dropped the handle; the open goes on.
    CloseKey();
    // CheckRoot begins with ClearError, which also wipes a failure recorded by the close above.
    if (DWORD rc = CheckRoot(root)) return rc;
    if (DWORD rc = StorePath(path)) return rc;
    m_hRoot = root;
    m_fInitialised = 1;
    return Open();
}

DWORD CRegistryKey::Open() {
    ClearError();
    if (m_fOpen) return 0;
    if (!m_fInitialised) return Refuse(REGKEY_NOT_INITIALISED);
    DWORD disposition = 0;
    HKEY key = 0;
    // A missing key is created, so absence alone is no failure here. The handle goes into a local
    // first and the members change only on success.
    LONG rc = RegCreateKeyExW(m_hRoot, m_szPath, 0, nullptr, 0, 0, nullptr, &key, &disposition);
    if (rc != ERROR_SUCCESS) return SetFailure(REGKEY_OPEN_FAILED, rc);
    m_hKey = key;
    m_fOpen = 1;
    return 0;
}

DWORD CRegistryKey::QueryValue(LPCWSTR name, DWORD* type, void* data, DWORD* size) {
    ClearError();
    if (DWORD rc = CheckUsable(true)) return rc;
    // *size is in and out: the buffer's room in bytes before the call, the value's byte count
    // after it.
    LONG rc = RegQueryValueExW(m_hKey, name, nullptr, type, static_cast<BYTE*>(data), size);
    return rc == ERROR_SUCCESS ? 0 : SetFailure(REGKEY_READ_FAILED, rc);
}

DWORD CRegistryKey::QueryValue(LPCWSTR name, void* data, DWORD* size) {
    return QueryValue(name, nullptr, data, size);
}

DWORD CRegistryKey::QueryInfo(LPCWSTR name, DWORD* type, DWORD* size) {
    ClearError();
    if (type != nullptr) *type = 0;
    if (size != nullptr) *size = 0;
    if (DWORD rc = CheckUsable(true)) return rc;
    DWORD storedType = 0;
    DWORD storedSize = 0;
    // The null data pointer asks for type and size only. Results go through locals, so on failure
    // the caller keeps the zeros set above.
    LONG rc = RegQueryValueExW(m_hKey, name, nullptr, &storedType, nullptr, &storedSize);
    if (rc != ERROR_SUCCESS) return SetFailure(REGKEY_QUERY_FAILED, rc);
    if (type != nullptr) *type = storedType;
    if (size != nullptr) *size = storedSize;
    return 0;
}

DWORD CRegistryKey::QuerySize(LPCWSTR name, DWORD* size) {
    return QueryInfo(name, nullptr, size);
}

DWORD CRegistryKey::GetDword(LPCWSTR name, DWORD* value) {
    DWORD type = 0;
    DWORD size = 0;
    if (DWORD rc = QueryInfo(name, &type, &size)) return rc;
    if (type != REG_NONE && type != REG_DWORD) return Refuse(REGKEY_WRONG_TYPE);
    if (size > sizeof(DWORD) || value == nullptr) return Refuse(REGKEY_BUFFER_TOO_SMALL);
    // Starting from zero lets a short value fill only the low bytes: stored bytes 34 12 read as
    // 0x1234.
    DWORD read = 0;
    if (DWORD rc = QueryValue(name, &read, &size)) return rc;
    *value = read;
    return 0;
}

DWORD CRegistryKey::GetString(LPCWSTR name, LPWSTR buffer, DWORD* size) {
    DWORD type = 0;
    DWORD stored = 0;
    if (DWORD rc = QueryInfo(name, &type, &stored)) return rc;
    if (type != REG_NONE && type != REG_SZ) return Refuse(REGKEY_WRONG_TYPE);
    // *size is the buffer's room in bytes and must cover the whole stored value before anything is
    // read. A refusal here leaves *size unchanged, so it does not tell the caller how much is
    // needed.
    if (buffer == nullptr || size == nullptr || *size < stored) {
        return Refuse(REGKEY_BUFFER_TOO_SMALL);
    }
    DWORD read = *size;
    if (DWORD rc = QueryValue(name, buffer, &read)) return rc;

    // A value written without its terminator (or REG_NONE bytes) is terminated here, within
    // the caller's buffer; an odd trailing byte is no character and is dropped.
    const DWORD chars = read / sizeof(WCHAR);
    // With an 8-byte buffer, room is 4. Six stored bytes without a terminator give chars 3, and
    // one is added at index 3, though *size still returns 6. Eight such bytes give chars 4 and are
    // refused with the buffer emptied.
    const DWORD room = *size / sizeof(WCHAR);
    bool terminated = false;
    for (DWORD i = 0; i < chars && !terminated; ++i) terminated = buffer[i] == 0;
    if (!terminated) {
        if (chars >= room) {
            if (room > 0) buffer[0] = 0;
            return Refuse(REGKEY_BUFFER_TOO_SMALL);
        }
        buffer[chars] = 0;
    }
    *size = read;
    return 0;
}

DWORD CRegistryKey::SetValue(LPCWSTR name, DWORD type, const void* data, DWORD size) {
    ClearError();
    if (DWORD rc = CheckUsable(true)) return rc;
    LONG rc = RegSetValueExW(m_hKey, name, 0, type, static_cast<const BYTE*>(data), size);
    return rc == ERROR_SUCCESS ? 0 : SetFailure(REGKEY_WRITE_FAILED, rc);
}

DWORD CRegistryKey::SetDword(LPCWSTR name, DWORD value) {
    return SetValue(name, REG_DWORD, &value, sizeof(value));
}

DWORD CRegistryKey::SetBinary(LPCWSTR name, const void* data, DWORD size) {
    return SetValue(name, REG_BINARY, data, size);
}

// The size is in bytes and is passed on as given, so the caller must count the terminator for it
// to be stored.
DWORD CRegistryKey::SetString(LPCWSTR name, LPCWSTR text, DWORD size) {
    return SetValue(name, REG_SZ, text, size);
}

// Deleting an absent value succeeds too; only *deleted tells the two cases apart.
DWORD CRegistryKey::DeleteValue(LPCWSTR name, BOOL* deleted) {
    ClearError();
    if (deleted != nullptr) *deleted = FALSE;
    if (DWORD rc = CheckUsable(false)) return rc;
    LONG rc = RegDeleteValueW(m_hKey, name);
    if (rc == ERROR_SUCCESS) {
        if (deleted != nullptr) *deleted = TRUE;
        return 0;
    }
    if (rc == ERROR_INVALID_PARAMETER) return 0;  // absent: nothing to delete
    return SetFailure(REGKEY_DELETE_FAILED, rc);
}

DWORD CRegistryKey::DeleteValue(LPCWSTR name) {
    return DeleteValue(name, nullptr);
}

DWORD CRegistryKey::ValueExists(LPCWSTR name, BOOL* exists) {
    if (exists != nullptr) *exists = FALSE;
    ClearError();
    // The registry takes an empty name as the key's default value, so it is refused here instead
    // of testing that one.
    if (name == nullptr || *name == 0) return Refuse(REGKEY_NO_NAME);
    DWORD size = 0;
    DWORD rc = QuerySize(name, &size);
    if (rc == 0) {
        if (exists != nullptr) *exists = TRUE;
        return 0;
    }
    if (GetError() == static_cast<DWORD>(ERROR_INVALID_PARAMETER)) {
        // The failed query has already recorded an error; absence is a normal answer, so the pair
        // is cleared to match the 0 returned.
        ClearError();
        return 0;
    }
    // A key that was never set up or is not open says nothing about the value.
    if (GetError() == REGKEY_NO_SYSTEM_ERROR) return rc;
    // Any other system error counts as present; its code stays in the pair for the caller.
    if (exists != nullptr) *exists = TRUE;
    return 0;
}
