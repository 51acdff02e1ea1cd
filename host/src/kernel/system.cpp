#include "host/system.h"

#include <cstring>
#include <string>

#include "host/base.h"
#include "host/device.h"
#include "host/files.h"
#include "host/text.h"
#include "kernel/profile.h"
#include "util/utf.h"

namespace host {
namespace {

std::u16string ProfileText(const char* key, const char* fallback,
                           const ProfileSnapshot& profile = ProfileSnapshot()) {
    return Utf8ToWide(profile.String("Device", key, fallback));
}

// Copies text and its terminator into a byte buffer of `bytes` bytes.
template <class Char>
BOOL CopyText(const std::basic_string<Char>& text, UINT bytes, LPVOID out) {
    if (out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((text.size() + 1) * sizeof(Char) > bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(Char));
    return TRUE;
}

// The text of an SPI_GET* text action, or false with the last error set.
bool SystemText(UINT action, std::u16string& text) {
    switch (action) {
        case SPI_GETOEMINFO: {
            const ProfileSnapshot profile;
            if (profile.Int("Device", "OemInfoFails", 0) != 0) {
                SetLastError(ERROR_GEN_FAILURE);
                return false;
            }
            text = ProfileText("OEMInfo", "", profile);
            return true;
        }
        case SPI_GETPLATFORMTYPE:
            text = ProfileText("PlatformType", "");
            return true;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
    }
}

BOOL WorkArea(LPVOID out) {
    if (out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const LONG rect[4] = {0, 0, static_cast<LONG>(GetSystemMetrics(SM_CXSCREEN)),
                          static_cast<LONG>(GetSystemMetrics(SM_CYSCREEN))};
    std::memcpy(out, rect, sizeof rect);
    return TRUE;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <class Info>
BOOL FillVersion(Info* info) {
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(Info)) {
        SetLastError(info == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = static_cast<DWORD>(ProfileInt("Device", "OSMajor", 3));
    info->dwMinorVersion = static_cast<DWORD>(ProfileInt("Device", "OSMinor", 0));
    info->dwBuildNumber = static_cast<DWORD>(ProfileInt("Device", "OSBuild", 0));
    info->dwPlatformId =
        static_cast<DWORD>(ProfileInt("Device", "PlatformId", VER_PLATFORM_WIN32_CE));
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

}  // namespace
}  // namespace host

HOSTAPI BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT) {
    if (uiAction == SPI_GETWORKAREA) return host::WorkArea(pvParam);
    std::u16string text;
    if (!host::SystemText(uiAction, text)) return FALSE;
    return host::CopyText(text, uiParam, pvParam);
}

HOSTAPI BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT) {
    if (uiAction == SPI_GETWORKAREA) return host::WorkArea(pvParam);
    std::u16string text;
    if (!host::SystemText(uiAction, text)) return FALSE;
    return host::CopyText(host::WideToAnsi(text), uiParam, pvParam);
}

HOSTAPI void GetSystemInfo(LPSYSTEM_INFO info) {
    if (info == nullptr) return;
    std::memset(info, 0, sizeof *info);
    info->dwPageSize = 4096;
    info->dwAllocationGranularity = 65536;
    info->dwNumberOfProcessors = 1;
    info->dwActiveProcessorMask = 1;
    info->dwProcessorType =
        static_cast<DWORD>(host::ProfileInt("Device", "ProcessorType", PROCESSOR_STRONGARM));
}

HOSTAPI int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXSCREEN:
            return static_cast<int>(host::ProfileInt("Device", "ScreenWidth", 240));
        case SM_CYSCREEN:
            return static_cast<int>(host::ProfileInt("Device", "ScreenHeight", 320));
        // The classic look's frame: the window code draws captions and borders from these.
        case SM_CYCAPTION:
            return 19;
        case SM_CYSMCAPTION:
            return 15;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 18;
        case SM_CXSMSIZE:
        case SM_CYSMSIZE:
            return 14;
        default:
            return 0;
    }
}

HOSTAPI BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    return host::FillVersion(info);
}

HOSTAPI BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    return host::FillVersion(info);
}

HOSTAPI BOOL KernelIoControl(DWORD dwIoControlCode, LPVOID, DWORD, LPVOID lpOutBuf,
                             DWORD nOutBufSize, LPDWORD lpBytesReturned) {
    if (dwIoControlCode != IOCTL_HAL_GET_UUID) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (lpOutBuf == nullptr || nOutBufSize < 16) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::string hex = host::ProfileString("Device", "UniqueId", "");
    BYTE id[16];
    if (hex.size() != 2 * sizeof id) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    for (size_t i = 0; i < sizeof id; ++i) {
        int high = host::HexDigit(hex[2 * i]), low = host::HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        id[i] = static_cast<BYTE>(high << 4 | low);
    }
    std::memcpy(lpOutBuf, id, sizeof id);
    if (lpBytesReturned != nullptr) *lpBytesReturned = sizeof id;
    return TRUE;
}
