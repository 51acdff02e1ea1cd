// The panel's typed registry layer. One lock, made when the library loads and removed when it
// unloads, serialises the opening of keys for reading and deleting; the reads, writes and
// deletions themselves, and the creation of keys for writing, run outside it.
#include "PanelRegistry.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class KeyOpenLock {
public:
    KeyOpenLock() { InitializeCriticalSection(&section_); }
    ~KeyOpenLock() { DeleteCriticalSection(&section_); }
    KeyOpenLock(const KeyOpenLock&) = delete;
    KeyOpenLock& operator=(const KeyOpenLock&) = delete;

    LONG Open(HKEY root, LPCSTR keyPath, REGSAM access, HKEY* key) {
        EnterCriticalSection(&section_);
        LONG result = RegOpenKeyExA(root, keyPath, 0, access, key);
        LeaveCriticalSection(&section_);
        return result;
    }

private:
    CRITICAL_SECTION section_;
};

KeyOpenLock g_keyOpenLock;

bool BadPath(LPCSTR keyPath) {
    return keyPath == nullptr || *keyPath == 0;
}

// Creates the key when missing: non-volatile, for writing.
bool CreateForWriting(HKEY root, LPCSTR keyPath, HKEY* key) {
    DWORD disposition = 0;
    return RegCreateKeyExA(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                           key, &disposition) == ERROR_SUCCESS;
}

}  // namespace

int ReadRegDword(HKEY root, LPCSTR keyPath, LPCSTR valueName, DWORD* value) {
    if (BadPath(keyPath) || valueName == nullptr || value == nullptr) return 0;
    HKEY key = 0;
    if (g_keyOpenLock.Open(root, keyPath, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD type = 0;
    DWORD read = 0;
    DWORD size = sizeof read;
    LONG result =
        RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(&read), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof read) return 0;
    *value = read;
    return 1;
}

int ReadRegString(HKEY root, LPCSTR keyPath, LPCSTR valueName, LPSTR buffer, DWORD bufferSize) {
    if (BadPath(keyPath) || valueName == nullptr || buffer == nullptr) return 0;
    HKEY key = 0;
    if (g_keyOpenLock.Open(root, keyPath, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    // Read aside: a value of another type must not reach the caller's buffer, which holds the
    // default the caller keeps on failure.
    std::vector<char> read(bufferSize);
    DWORD type = 0;
    DWORD size = bufferSize;
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type,
                                   reinterpret_cast<LPBYTE>(read.data()), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) return 0;
    // A value stored without its NUL loses its last character here, as the client reads it. An
    // empty value (0 bytes) has no last byte: it is the empty text.
    if (size == 0) {
        if (bufferSize == 0) return 0;
        read.assign(1, 0);
        size = 1;
    }
    read[size - 1] = 0;
    std::memcpy(buffer, read.data(), size);
    return 1;
}

DWORD RegStringSize(HKEY root, LPCSTR keyPath, LPCSTR valueName) {
    if (BadPath(keyPath) || valueName == nullptr) return 0;
    HKEY key = 0;
    if (g_keyOpenLock.Open(root, keyPath, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD type = 0;
    DWORD size = 0;
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? size : 0;
}

int WriteRegDword(HKEY root, LPCSTR keyPath, LPCSTR valueName, DWORD value) {
    if (BadPath(keyPath) || valueName == nullptr) return 0;
    HKEY key = 0;
    if (!CreateForWriting(root, keyPath, &key)) return 0;
    LONG result = RegSetValueExA(key, valueName, 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 1 : 0;
}

int WriteRegString(HKEY root, LPCSTR keyPath, LPCSTR valueName, LPCSTR text) {
    if (BadPath(keyPath) || valueName == nullptr || text == nullptr) return 0;
    HKEY key = 0;
    if (!CreateForWriting(root, keyPath, &key)) return 0;
    LONG result = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(lstrlenA(text) + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 1 : 0;
}

int DeleteRegValue(HKEY root, LPCSTR keyPath, LPCSTR valueName) {
    if (BadPath(keyPath) || valueName == nullptr || *valueName == 0) return 0;
    HKEY key = 0;
    if (g_keyOpenLock.Open(root, keyPath, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return 0;
    LONG result = RegDeleteValueA(key, valueName);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 1 : 0;
}

int ReadClientDword(LPCSTR valueName, DWORD* value) {
    return ReadRegDword(HKEY_LOCAL_MACHINE, HV_CLIENT_KEY, valueName, value);
}

int ReadClientString(LPCSTR valueName, CString& value) {
    // At least 512 bytes, more for a longer text: the pages' edits and the import store texts
    // of over 511 characters, which must read back whole.
    const DWORD size =
        std::max<DWORD>(512, RegStringSize(HKEY_LOCAL_MACHINE, HV_CLIENT_KEY, valueName));
    std::vector<char> buffer(size, 0);
    if (!ReadRegString(HKEY_LOCAL_MACHINE, HV_CLIENT_KEY, valueName, buffer.data(), size)) return 0;
    value = buffer.data();
    return 1;
}

int WriteClientDword(LPCSTR valueName, DWORD value) {
    return WriteRegDword(HKEY_LOCAL_MACHINE, HV_CLIENT_KEY, valueName, value);
}

int WriteClientString(LPCSTR valueName, const CString& value) {
    return WriteRegString(HKEY_LOCAL_MACHINE, HV_CLIENT_KEY, valueName, value);
}

int DeleteClientValue(LPCSTR valueName) {
    return DeleteRegValue(HKEY_LOCAL_MACHINE, HV_CLIENT_KEY, valueName);
}
