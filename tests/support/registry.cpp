// Registry values that tests set up and read back.
#include "registry.h"

#include <gtest/gtest.h>

namespace testing_support::registry {

namespace {

// Opens the key for writing, making it and the keys above it where missing.
LONG Create(const std::u16string& path, HKEY root, HKEY& key) {
    // A key that already exists is opened with its values kept, so tests can set several values
    // under one path in turn.
    return RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
}

}  // namespace

// A failed ASSERT leaves only this function: the failure is recorded, but the calling test goes on
// unless it checks for it.
void CreateKey(const std::u16string& path, HKEY root) {
    HKEY key = 0;
    ASSERT_EQ(Create(path, root, key), ERROR_SUCCESS);
    RegCloseKey(key);
}

void Set(const std::u16string& path, const char16_t* name, DWORD type, const void* data, DWORD size,
         HKEY root) {
    HKEY key = 0;
    ASSERT_EQ(Create(path, root, key), ERROR_SUCCESS);
    // The result is checked only after the key is closed, since a failing ASSERT returns at once
    // and would leave it open.
    const LONG rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    ASSERT_EQ(rc, ERROR_SUCCESS);
}

void SetDword(const std::u16string& path, const char16_t* name, DWORD value, HKEY root) {
    Set(path, name, REG_DWORD, &value, sizeof value, root);
}

void SetString(const std::u16string& path, const char16_t* name, std::u16string_view text,
               HKEY root) {
    // A view need not end in a null, so the copy supplies the one that is stored with the text.
    const std::u16string stored(text);
    // The size is in bytes and counts the null: "abc" takes (3 + 1) * 2 = 8.
    Set(path, name, REG_SZ, stored.c_str(), static_cast<DWORD>((stored.size() + 1) * 2), root);
}

// Failures come back in rc rather than failing the test, so a test can also check that a value is
// absent.
Value Read(const std::u16string& path, const char16_t* name, HKEY root) {
    Value v;
    HKEY key = 0;
    v.rc = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key);
    if (v.rc != ERROR_SUCCESS) return v;
    DWORD size = 0;
    // Without a buffer the query gives just the type and the size, for which the second query then
    // has room.
    v.rc = RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size);
    if (v.rc == ERROR_SUCCESS) {
        v.bytes.resize(size);
        v.rc = RegQueryValueExW(key, name, nullptr, &v.type, v.bytes.data(), &size);
        v.bytes.resize(size);
    }
    // A failed query leaves no half-read value behind: the type is REG_NONE and there are no
    // bytes.
    if (v.rc != ERROR_SUCCESS) {
        v.type = REG_NONE;
        v.bytes.clear();
    }
    RegCloseKey(key);
    return v;
}

bool KeyExists(const std::u16string& path, HKEY root) {
    HKEY key = 0;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A missing key or value is passed over in silence, so this also serves to clear what may not be
// there.
void DeleteValue(const std::u16string& path, const char16_t* name, HKEY root) {
    HKEY key = 0;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

void DeleteKey(const std::u16string& path, HKEY root) {
    RegDeleteKeyW(root, path.c_str());
}

}  // namespace testing_support::registry
