// Last error and handles.
#pragma once

#include <cstdarg>

#include "winerror.h"
#include "wintypes.h"

// One thread-local slot, shared with Winsock's WSAGetLastError.
HOSTAPI DWORD GetLastError(void);
HOSTAPI void SetLastError(DWORD dwErrCode);

// The system's message text of an error number, ending in "\r\n". Only
// FORMAT_MESSAGE_FROM_SYSTEM into the caller's buffer, with or without
// FORMAT_MESSAGE_IGNORE_INSERTS, is offered (other flags give 87); the language is neutral,
// the default or U.S. English (else 1815).
// The length without the NUL, or 0: 317 for a number without a text, 122 when nSize characters
// do not hold the text and its NUL.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#define MAKELANGID(primary, sub) ((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary))
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
HOSTAPI DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                             LPWSTR lpBuffer, DWORD nSize, va_list* Arguments);
HOSTAPI DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                             LPSTR lpBuffer, DWORD nSize, va_list* Arguments);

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
