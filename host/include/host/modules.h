// Modules and their resources.
//
// LoadLibrary("X.dll") loads X.so from the program's folder, the device's "\Windows" folder,
// on a desktop device its "C:\Windows" folder (GetWindowsDirectory), then each directory of
// $HOST_MODULE_PATH; a name with a folder is a device path. In each
// place a file with the name as given ("X.dll", as installed into a device) serves when there
// is no X.so. Modules
// are shared objects; GetProcAddress is dlsym of the name exactly as given, restricted to the
// module itself. A module may export
//     extern "C" BOOL DllMain(HINSTANCE self, DWORD reason, LPVOID reserved);
// which is called after loading (DLL_PROCESS_ATTACH; FALSE refuses the load with error 1114)
// and before unloading (DLL_PROCESS_DETACH).
//
// Resources come from the table that rcgen builds from a module's resource script
// (cmake/HostResources.cmake), with the platform's byte layouts.
#pragma once

#include "winerror.h"
#include "wintypes.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// A function found by GetProcAddress, cast by the caller to its real type. void(*)(void) is
// the one function type GCC lets code cast to any other without -Wcast-function-type.
typedef void (*FARPROC)(void);

HOSTAPI HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
HOSTAPI HMODULE LoadLibraryA(LPCSTR lpLibFileName);
HOSTAPI BOOL FreeLibrary(HMODULE hLibModule);
HOSTAPI FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
HOSTAPI FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName);
// NULL names the program itself; otherwise a module loaded by LoadLibrary, without taking a
// reference.
HOSTAPI HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
HOSTAPI HMODULE GetModuleHandleA(LPCSTR lpModuleName);

// ---- Resources

#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#ifdef UNICODE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#else
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#endif

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)

#define VS_VERSION_INFO 1
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VS_FF_DEBUG 0x00000001u
#define VOS_WINCE 0x00050000u
#define VOS__WINDOWS32 0x00000004u
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

// hModule NULL is the program. A name or type is an integer (MAKEINTRESOURCE), "#n" for the
// integer n, or text compared ignoring case.
HOSTAPI HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HOSTAPI HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HOSTAPI HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
// The resource's bytes, read-only, valid while its module stays loaded.
HOSTAPI LPVOID LockResource(HGLOBAL hResData);
HOSTAPI DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Resources need no freeing; answers FALSE (success), as the platform does.
HOSTAPI BOOL FreeResource(HGLOBAL hResData);

// Copies string uID into lpBuffer: at most cchBufferMax-1 characters, cut if longer, plus NUL;
// returns the characters copied, 0 when the module has no such string. LoadStringW with
// cchBufferMax 0 stores in *(LPCWSTR*)lpBuffer a read-only pointer to the text itself (not
// NUL-terminated) and returns its length. LoadStringA converts to code page 1252.
HOSTAPI int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
HOSTAPI int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// The version block of a module file (found as LoadLibrary finds it, without running its
// entry point). lpdwHandle is set to 0.
HOSTAPI DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
HOSTAPI BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                                 LPVOID lpData);
// Walks a version block: "\" gives the VS_FIXEDFILEINFO, "\StringFileInfo\040904b0\FileVersion"
// a text (length in characters with its NUL), "\VarFileInfo\Translation" the language words.
HOSTAPI BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
