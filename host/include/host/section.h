// Sections (shared memory). A named section is the device's: every process that creates or opens
// the name maps the same bytes, zero when the section was made; it lives while any process
// holds a handle or a view of it.
#pragma once

#include "winerror.h"
#include "wintypes.h"

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_WRITECOPY 0x08
#define SEC_COMMIT 0x08000000

#define FILE_MAP_COPY 0x0001
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F

// hFile must be INVALID_HANDLE_VALUE: the section is memory, not a file's bytes. With a name
// that exists, the existing section is returned with last error ERROR_ALREADY_EXISTS and its
// size stays; a name that another kind of object has fails with ERROR_INVALID_HANDLE.
HOSTAPI HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                                  DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
HOSTAPI HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                                  DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
// ERROR_FILE_NOT_FOUND when no process holds a section of that name.
HOSTAPI HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
HOSTAPI HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);

// The offset must be a multiple of 64 KB; 0 bytes maps the rest of the section.
HOSTAPI LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess,
                             DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                             SIZE_T dwNumberOfBytesToMap);
HOSTAPI BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
HOSTAPI BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush);
