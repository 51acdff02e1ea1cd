// A registry key that remembers its root and path, opens by creating, and reports through the
// result pair with result codes of the registry component.
#pragma once

#include "ResultError.h"
#include "host/registry.h"
#include "host/wintypes.h"

// Result codes of CRegistryKey. The error word of a refusal by the class itself is
// REGKEY_NO_SYSTEM_ERROR; the others carry the system's error.
inline constexpr DWORD REGKEY_NO_SYSTEM_ERROR = 0x20030001;
inline constexpr DWORD REGKEY_PATH_TOO_LONG = 0x20030002;
inline constexpr DWORD REGKEY_WRONG_TYPE = 0x20030003;
inline constexpr DWORD REGKEY_BAD_ROOT = 0x20030004;  // no error word
inline constexpr DWORD REGKEY_NO_PATH = 0x20030005;
inline constexpr DWORD REGKEY_NO_NAME = 0x20030006;
inline constexpr DWORD REGKEY_NOT_INITIALISED = 0x20030007;
inline constexpr DWORD REGKEY_NOT_OPEN = 0x20030008;
inline constexpr DWORD REGKEY_BUFFER_TOO_SMALL = 0x20030009;
inline constexpr DWORD REGKEY_OPEN_FAILED = 0x2003000A;
inline constexpr DWORD REGKEY_READ_FAILED = 0x2003000B;
inline constexpr DWORD REGKEY_QUERY_FAILED = 0x2003000C;
inline constexpr DWORD REGKEY_WRITE_FAILED = 0x2003000D;
inline constexpr DWORD REGKEY_DELETE_FAILED = 0x2003000F;
inline constexpr DWORD REGKEY_CLOSE_FAILED = 0x20030010;

// Every operation clears the pair first and returns the result word (0 = success).
class CRegistryKey : public CResultError {
public:
    static constexpr int kMaxPath = MAX_PATH;  // characters, terminator included

    CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;
    ~CRegistryKey() override;

    // Stores a root and path without opening (an open key is closed first).
    DWORD SetKey(HKEY root, LPCWSTR path);
    // Opens the key, creating it when missing: a read-only caller leaves an empty key behind.
    // A failed open keeps the root and path, so Open() retries them.
    DWORD Open(HKEY root, LPCWSTR path);
    DWORD Open();
    // A failed close still drops the handle.
    DWORD Close();

    DWORD CheckRoot(HKEY root);
    DWORD SetPath(LPCWSTR path);

    DWORD QueryValue(LPCWSTR name, DWORD* type, void* data, DWORD* size);
    DWORD QueryValue(LPCWSTR name, void* data, DWORD* size);
    DWORD QueryInfo(LPCWSTR name, DWORD* type, DWORD* size);
    DWORD QuerySize(LPCWSTR name, DWORD* size);
    // REG_DWORD or REG_NONE of at most 4 bytes; a shorter value reads with zeros above it.
    DWORD GetDword(LPCWSTR name, DWORD* value);
    // REG_SZ or REG_NONE. `size` is the buffer's size in bytes; on success it holds the bytes
    // read, and the text in the buffer is always terminated, also when the stored value is not.
    DWORD GetString(LPCWSTR name, LPWSTR buffer, DWORD* size);

    DWORD SetValue(LPCWSTR name, DWORD type, const void* data, DWORD size);
    DWORD SetDword(LPCWSTR name, DWORD value);
    DWORD SetBinary(LPCWSTR name, const void* data, DWORD size);
    // `size` in bytes; callers pass (length + 1) * 2 so that the terminator is stored.
    DWORD SetString(LPCWSTR name, LPCWSTR text, DWORD size);

    // An absent value is no failure: it returns 0 with *deleted 0.
    DWORD DeleteValue(LPCWSTR name, BOOL* deleted);
    DWORD DeleteValue(LPCWSTR name);
    // 0 with *exists telling whether the value is there. A system error other than "absent"
    // counts as present (its code stays in the pair); a key that is not open is a failure.
    DWORD ValueExists(LPCWSTR name, BOOL* exists);

    HKEY Handle() const { return m_hKey; }
    HKEY Root() const { return m_hRoot; }
    LPCWSTR Path() const { return m_szPath; }
    bool IsInitialised() const { return m_fInitialised != 0; }
    bool IsOpen() const { return m_fOpen != 0; }

private:
    DWORD Refuse(DWORD result) { return SetFailure(result, REGKEY_NO_SYSTEM_ERROR); }
    // The checks of a value operation: initialised and, when the handle is needed, open.
    DWORD CheckUsable(bool needHandle);
    DWORD CloseKey();
    DWORD StorePath(LPCWSTR path);

    HKEY m_hKey = 0;
    HKEY m_hRoot = 0;
    int m_fInitialised = 0;
    int m_fOpen = 0;
    WCHAR m_szPath[kMaxPath] = {};
};
