// WinINet's few calls for fetching a URL, over libcurl.
//
// A handle (HINTERNET) is a 32-bit number of the process's handle table. InternetOpenUrl makes
// the whole request before it returns, following redirects, and gives a handle for any HTTP
// status; InternetReadFile then hands out the body.
#pragma once

#include "wintypes.h"

typedef uint32_t HINTERNET;
typedef HINTERNET* LPHINTERNET;

// Direct access never uses a proxy, not even one named by the environment. PRECONFIG is
// treated as direct; PROXY uses the proxy passed to InternetOpen.
#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3

#define INTERNET_FLAG_RELOAD 0x80000000
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000
#define INTERNET_FLAG_DONT_CACHE INTERNET_FLAG_NO_CACHE_WRITE
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000

// Accepted without a handle and recorded for the device (see InternetOptionNotices).
#define INTERNET_OPTION_REFRESH 37
#define INTERNET_OPTION_SETTINGS_CHANGED 39

#define INTERNET_ERROR_BASE 12000
#define ERROR_INTERNET_OUT_OF_HANDLES 12001L
#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_INVALID_OPTION 12009L
#define ERROR_INTERNET_OPERATION_CANCELLED 12017L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_HTTP_REDIRECT_FAILED 12156L

HOSTAPI HINTERNET InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy,
                                LPCWSTR lpszProxyBypass, DWORD dwFlags);
HOSTAPI HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy,
                                LPCSTR lpszProxyBypass, DWORD dwFlags);
// Extra request headers: "Name: value" lines separated by CR LF; a length of (DWORD)-1 means
// up to the terminating zero.
HOSTAPI HINTERNET InternetOpenUrlW(HINTERNET hInternet, LPCWSTR lpszUrl, LPCWSTR lpszHeaders,
                                   DWORD dwHeadersLength, DWORD dwFlags, DWORD_PTR dwContext);
HOSTAPI HINTERNET InternetOpenUrlA(HINTERNET hInternet, LPCSTR lpszUrl, LPCSTR lpszHeaders,
                                   DWORD dwHeadersLength, DWORD dwFlags, DWORD_PTR dwContext);
// Fills the buffer up to its size or the end of the body; 0 bytes read means the end.
HOSTAPI BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                              LPDWORD lpdwNumberOfBytesRead);
HOSTAPI BOOL InternetCloseHandle(HINTERNET hInternet);
HOSTAPI BOOL InternetSetOptionW(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                                DWORD dwBufferLength);
HOSTAPI BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer,
                                DWORD dwBufferLength);

namespace host {
// How many times any process of the device has set INTERNET_OPTION_REFRESH or
// INTERNET_OPTION_SETTINGS_CHANGED (counters under DeviceRunDir()), so that the browser and
// tests see that the proxy settings changed.
HOSTCPP unsigned long InternetOptionNotices(DWORD dwOption);
}  // namespace host
