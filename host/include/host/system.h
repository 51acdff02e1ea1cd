// System information and the device profile.
//
// Everything here comes from profile.ini's [Device] section (see host/device.h): the OEM and
// platform-type texts, the processor type, the screen size, the OS version and the 16-byte
// unique id. `OemInfoFails=1` there makes the OEM-text query fail with ERROR_GEN_FAILURE, so
// that callers' failure paths can be tested.
#pragma once

#include "winerror.h"
#include "wintypes.h"

#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif

// ---- SystemParametersInfo

#define SPI_GETWORKAREA 48
#define SPI_GETPLATFORMTYPE 257
#define SPI_GETOEMINFO 258

// SPI_GETOEMINFO and SPI_GETPLATFORMTYPE: uiParam is the size of pvParam in bytes; the text
// with its terminator must fit, else FALSE with ERROR_INSUFFICIENT_BUFFER. SPI_GETWORKAREA:
// pvParam is a RECT (four LONGs), the whole screen (this device has no task bar that takes
// room). Any other action fails with ERROR_INVALID_PARAMETER.
HOSTAPI BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT fWinIni);
HOSTAPI BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT fWinIni);

// ---- GetSystemInfo

#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_MIPS_R4000 4000
#define PROCESSOR_STRONGARM 2577
#define PROCESSOR_ARM720 1824

// Holds a pointer pair, so it is larger on a 64-bit build than on the platform; nothing reads it
// as raw bytes.
typedef struct _SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        } s;
    } u;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

HOSTAPI void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);

// ---- GetSystemMetrics

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CYSMCAPTION 51
#define SM_CXSMSIZE 52
#define SM_CYSMSIZE 53

// The screen size of the profile, and the sizes of the frames the host draws around captioned
// windows; 0 for any other index.
HOSTAPI int GetSystemMetrics(int nIndex);

// ---- GetVersionEx

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_PLATFORM_WIN32_CE 3

typedef struct _OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *LPOSVERSIONINFOA;

// dwOSVersionInfoSize must be the record's size, else FALSE with ERROR_INSUFFICIENT_BUFFER.
// The service-pack text is empty.
HOSTAPI BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
HOSTAPI BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

// ---- KernelIoControl (Windows CE)

#define IOCTL_HAL_GET_UUID 0x01010034

// IOCTL_HAL_GET_UUID writes the 16 bytes of the profile's UniqueId (32 hex digits) into an
// output of at least 16 bytes (else ERROR_INSUFFICIENT_BUFFER). A UniqueId that is not 32 hex
// digits fails with ERROR_GEN_FAILURE; any other code with ERROR_NOT_SUPPORTED.
HOSTAPI BOOL KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize,
                             LPVOID lpOutBuf, DWORD nOutBufSize, LPDWORD lpBytesReturned);
