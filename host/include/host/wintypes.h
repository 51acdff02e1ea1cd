// Basic Windows types as the system's code uses them.
//
// WCHAR is char16_t: text on the device is UTF-16, and Linux's 32-bit wchar_t is never used.
// Handles are 32-bit values so that records holding them keep their sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
// extern "C" leaves the name unmangled, so a program that looks a function up by name at run time
// finds it. The visibility attribute keeps it exported even when a library is built with hidden
// symbols.
#define HOSTAPI extern "C" __attribute__((visibility("default")))
// Exported too, but with C++ linkage, so the namespace stays part of the symbol.
#define HOSTCPP __attribute__((visibility("default")))

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Fixed at 32 bits because Linux's own long is 64 bits wide on 64-bit targets, which would change
// the layout of records.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef char16_t WCHAR;
typedef char16_t TCHAR16;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
// As wide as a pointer, unlike DWORD, so a caller's pointer passes through it without being cut.
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef float FLOAT;

typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef WORD* LPWORD;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// Every kernel handle is a 32-bit number from the process's handle table.
typedef uint32_t HANDLE;
typedef HANDLE* LPHANDLE;
typedef uint32_t HKEY;
typedef HKEY* PHKEY;
typedef uint32_t HWND;
typedef uint32_t HINSTANCE;
typedef HINSTANCE HMODULE;
typedef uint32_t HRSRC;
typedef uint32_t HGLOBAL;

typedef LONG HRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// All ones, not zero: a test against 0 does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)0xFFFFFFFFu)
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

// The first argument is the low byte: MAKEWORD(1, 2) is 0x0201.
#define MAKEWORD(a, b) \
    ((WORD)(((BYTE)((DWORD_PTR)(a)&0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b)&0xff))) << 8))
// The high half is widened to DWORD before the shift, so a set top bit does not overflow an int.
// MAKELONG(0x5678, 0x1234) is 0x12345678.
#define MAKELONG(a, b) \
    ((LONG)(((WORD)((DWORD_PTR)(a)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b)&0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w)&0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Two 32-bit halves need only 4-byte alignment, so combine them by shifting, not by casting the
// pointer to a 64-bit type.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

// Both views share the same eight bytes, with LowPart first to suit a little-endian host. A
// QuadPart of 0x100000002 reads as LowPart 2 and HighPart 1; the sign is in HighPart.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;

typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER;
