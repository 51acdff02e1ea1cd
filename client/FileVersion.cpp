// The version-resource reader: the FileVersion of a module's VS_VERSION_INFO block.
#include <cstring>

#include "Shell.h"
#include "host/win32.h"

namespace {

// Layout of the block's head: length, value length, type, then the key at byte 6 and the
// fixed file information at byte 40.
constexpr size_t kValueLengthOffset = 2;
constexpr size_t kKeyOffset = 6;
constexpr size_t kFixedInfoOffset = 40;
constexpr WCHAR kVersionKey[] = u"VS_VERSION_INFO";
constexpr size_t kKeyChars = 15;
// RT_VERSION in its UTF-16 form.
const LPCWSTR kVersionType = MAKEINTRESOURCEW(16);

}  // namespace

DWORD GetFileVersion(HMODULE hModule, DWORD* pdwVersionMS, DWORD* pdwVersionLS,
                     CResultError& pair) {
    pair.ClearError();
    HRSRC hInfo = FindResourceW(hModule, u"#1", kVersionType);
    if (hInfo == 0) return pair.SetFailure(VERSION_NOT_FOUND, GetLastError());
    HGLOBAL hData = LoadResource(hModule, hInfo);
    const BYTE* block = hData != 0 ? static_cast<const BYTE*>(LockResource(hData)) : nullptr;
    if (block == nullptr) return pair.SetFailure(VERSION_NOT_LOADED, GetLastError());
    DWORD size = SizeofResource(hModule, hInfo);
    if (size < kKeyOffset + (kKeyChars + 1) * sizeof(WCHAR)) {
        return pair.SetFailure(VERSION_INVALID, VERSION_NO_SYSTEM_ERROR);
    }

    WCHAR key[kKeyChars];
    std::memcpy(key, block + kKeyOffset, sizeof(key));
    if (std::memcmp(key, kVersionKey, sizeof(key)) != 0) {
        OutputDebugStringW(u"Invalid KEY expected VS_VERSION_INFO\n");
        return pair.SetFailure(VERSION_INVALID, VERSION_NO_SYSTEM_ERROR);
    }
    WORD valueLength;
    std::memcpy(&valueLength, block + kValueLengthOffset, sizeof(valueLength));
    // A block that holds no fixed information has no version to give: report it, rather than
    // succeed with the outputs as the caller left them.
    if (valueLength == 0 || size < kFixedInfoOffset + sizeof(VS_FIXEDFILEINFO)) {
        return pair.SetFailure(VERSION_INVALID, VERSION_NO_SYSTEM_ERROR);
    }
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, block + kFixedInfoOffset, sizeof(info));
    if (info.dwSignature != VS_FFI_SIGNATURE) {
        return pair.SetFailure(VERSION_INVALID, VERSION_NO_SYSTEM_ERROR);
    }
    *pdwVersionMS = info.dwFileVersionMS;
    *pdwVersionLS = info.dwFileVersionLS;
    return 0;
}
