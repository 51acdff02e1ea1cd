// The store and volume figures a device reports, from its profile.ini.
#include "host/base.h"
#include "host/device.h"
#include "host/files.h"
#include "kernel/files_internal.h"
#include "kernel/profile.h"
#include "util/codepage.h"

namespace host {
namespace {

// Answers storage queries from the device's profile settings and fixed values, not from the host's
// disk. The W and A exports of the volume query forward to one template, whose character type
// decides whether text is converted to ANSI. Numbers from the profile pass through Clamp to fit a
// DWORD: a negative one becomes 0, and one beyond 32 bits becomes 0xFFFFFFFF.
DWORD Clamp(long value) {
    return value < 0 ? 0 : value > 0xFFFFFFFFl ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

template <class Char>
BOOL VolumeInformation(const char16_t* root, Char* volumeName, DWORD volumeNameSize, LPDWORD serial,
                       LPDWORD maxComponent, LPDWORD flags, Char* fsName, DWORD fsNameSize) {
    ResolvedPath path;
    // A null root means "\". Each check below runs only while err is 0, so the first failure is
    // the one reported.
    DWORD err = ResolveDevicePath(root != nullptr ? root : u"\\", false, path);
    std::error_code ec;
    if (err == 0 && !path.isRoot) err = ERROR_INVALID_NAME;  // only a root has a volume
    if (err == 0 && !std::filesystem::is_directory(path.host, ec)) err = ERROR_PATH_NOT_FOUND;
    if (err != 0) {
        SetLastError(err);
        return FALSE;
    }
    std::u16string label = AnsiToWide(ProfileString("Device", "VolumeLabel", ""));
    std::u16string system = u"FAT";
    // True when the text was stored or the caller passed no buffer. CopyOut returns the length
    // when the text fits, else the size needed: "FAT" gives 3 for a buffer of 4, which passes, but
    // 4 for a buffer of 3, which fails.
    auto put = [](const std::u16string& text, Char* buffer, DWORD size) {
        if (buffer == nullptr) return true;
        if constexpr (sizeof(Char) == sizeof(char16_t)) {
            return CopyOut<char16_t>(text, buffer, size) < size;
        } else {
            return CopyOut<char>(WideToAnsi(text), buffer, size) < size;
        }
    };
    // The label is written first, so it may already be in its buffer when the file system name
    // fails to fit. The numeric outputs are then left untouched.
    if (!put(label, volumeName, volumeNameSize) || !put(system, fsName, fsNameSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (serial != nullptr) *serial = Clamp(ProfileInt("Device", "VolumeSerial", 0));
    if (maxComponent != nullptr) *maxComponent = 255;
    if (flags != nullptr) *flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
    return TRUE;
}

constexpr std::u16string_view kWindowsDirectory = u"C:\\Windows";

}  // namespace
}  // namespace host

HOSTAPI BOOL GetStoreInformation(LPSTORE_INFORMATION lpsi) {
    if (lpsi == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long freeBytes = host::ProfileInt("Device", "StoreFreeBytes", 8388608);
    lpsi->dwFreeSize = host::Clamp(freeBytes);
    // Without a StoreSize setting the store counts as twice the free bytes, so the defaults give
    // 8388608 free of 16777216.
    lpsi->dwStoreSize = host::Clamp(host::ProfileInt("Device", "StoreSize", 2 * freeBytes));
    return TRUE;
}

HOSTAPI BOOL GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer,
                                   DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                   LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                                   LPWSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
    return host::VolumeInformation(lpRootPathName, lpVolumeNameBuffer, nVolumeNameSize,
                                   lpVolumeSerialNumber, lpMaximumComponentLength,
                                   lpFileSystemFlags, lpFileSystemNameBuffer, nFileSystemNameSize);
}

HOSTAPI BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer,
                                   DWORD nVolumeNameSize, LPDWORD lpVolumeSerialNumber,
                                   LPDWORD lpMaximumComponentLength, LPDWORD lpFileSystemFlags,
                                   LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
    return host::VolumeInformation<char>(
        host::WideArg(lpRootPathName), lpVolumeNameBuffer, nVolumeNameSize, lpVolumeSerialNumber,
        lpMaximumComponentLength, lpFileSystemFlags, lpFileSystemNameBuffer, nFileSystemNameSize);
}

// Returns 10, the length of the path, when the buffer holds at least 11 characters. With a null or
// smaller buffer it returns 11 and writes nothing.
HOSTAPI UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
    return host::CopyOut<char16_t>(host::kWindowsDirectory, lpBuffer, uSize);
}

HOSTAPI UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
    return host::CopyOut<char>(host::WideToAnsi(host::kWindowsDirectory), lpBuffer, uSize);
}
