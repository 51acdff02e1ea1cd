// Last error and handles.
#pragma once

#include "winerror.h"
#include "wintypes.h"

// One thread-local slot, shared with Winsock's WSAGetLastError.
HOSTAPI DWORD GetLastError(void);
HOSTAPI void SetLastError(DWORD dwErrCode);

// Closes any kernel handle of the process's table; a closed or unknown handle fails with 6.
HOSTAPI BOOL CloseHandle(HANDLE hObject);

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002
HOSTAPI HANDLE GetCurrentProcess(void);
HOSTAPI BOOL DuplicateHandle(HANDLE hSourceProcess, HANDLE hSource, HANDLE hTargetProcess,
                             LPHANDLE lpTarget, DWORD dwDesiredAccess, BOOL bInheritHandle,
                             DWORD dwOptions);

HOSTAPI void OutputDebugStringA(LPCSTR text);
HOSTAPI void OutputDebugStringW(LPCWSTR text);
