// The build's text type, for code written once and built 8-bit and UTF-16: TCHAR is char, and
// LoadString calls LoadStringA, unless UNICODE is defined; then TCHAR is WCHAR and LoadString
// calls LoadStringW. Records that hold text (OSVERSIONINFO, RASCONN, ...) follow the same way.
//
// The plain names are inline functions, not macros as the system's headers have them: a macro
// would also rename members of that name (CString::LoadString, CWnd::MessageBox). The class
// framework takes its TCHAR from here.
#pragma once

#include "ras.h"
#include "win32.h"

#ifdef UNICODE
typedef WCHAR TCHAR;
#ifndef _T
#define _T(text) u##text
#endif
#define HOST_TCHAR_CALL(name)        \
    template <typename... Args>      \
    inline auto name(Args... args) { \
        return name##W(args...);     \
    }
#define HOST_TCHAR_RECORD(name) typedef name##W name, *LP##name;
#else
typedef char TCHAR;
#ifndef _T
#define _T(text) text
#endif
#define HOST_TCHAR_CALL(name)        \
    template <typename... Args>      \
    inline auto name(Args... args) { \
        return name##A(args...);     \
    }
#define HOST_TCHAR_RECORD(name) typedef name##A name, *LP##name;
#endif
#ifndef TEXT
#define TEXT(text) _T(text)
#endif

typedef TCHAR* LPTSTR;
typedef const TCHAR* LPCTSTR;

HOST_TCHAR_CALL(CreateFile)
HOST_TCHAR_CALL(CreateProcess)
HOST_TCHAR_CALL(CreateMutex)
HOST_TCHAR_CALL(FindResource)
HOST_TCHAR_CALL(FormatMessage)
HOST_TCHAR_CALL(GetCurrentDirectory)
HOST_TCHAR_CALL(GetSaveFileName)
HOST_TCHAR_CALL(GetVersionEx)
HOST_TCHAR_CALL(LoadBitmap)
HOST_TCHAR_CALL(LoadIcon)
HOST_TCHAR_CALL(LoadLibrary)
HOST_TCHAR_CALL(LoadMenu)
HOST_TCHAR_CALL(LoadString)
HOST_TCHAR_CALL(MessageBox)
HOST_TCHAR_CALL(RegConnectRegistry)
HOST_TCHAR_CALL(RegCreateKeyEx)
HOST_TCHAR_CALL(RegDeleteKey)
HOST_TCHAR_CALL(RegEnumKeyEx)
HOST_TCHAR_CALL(RegEnumValue)
HOST_TCHAR_CALL(RegOpenKeyEx)
HOST_TCHAR_CALL(RegQueryInfoKey)
HOST_TCHAR_CALL(RegQueryValueEx)
HOST_TCHAR_CALL(RegSetValueEx)
HOST_TCHAR_CALL(RegisterWindowMessage)
HOST_TCHAR_CALL(SetCurrentDirectory)
HOST_TCHAR_CALL(Shell_NotifyIcon)
HOST_TCHAR_CALL(SystemParametersInfo)
HOST_TCHAR_CALL(lstrcpyn)
HOST_TCHAR_CALL(lstrlen)
HOST_TCHAR_CALL(wsprintf)

HOST_TCHAR_RECORD(NOTIFYICONDATA)
HOST_TCHAR_RECORD(OPENFILENAME)
HOST_TCHAR_RECORD(OSVERSIONINFO)
HOST_TCHAR_RECORD(RASCONN)
HOST_TCHAR_RECORD(RASCONNSTATUS)
HOST_TCHAR_RECORD(RASDEVINFO)
HOST_TCHAR_RECORD(RASDIALPARAMS)
HOST_TCHAR_RECORD(RASENTRY)
HOST_TCHAR_RECORD(RASENTRYNAME)
HOST_TCHAR_RECORD(STARTUPINFO)

#ifdef UNICODE
#define RASENTRY_SHORT_SIZE RASENTRYW_SHORT_SIZE
inline int _tcsicmp(const WCHAR* a, const WCHAR* b) {
    return _wcsicmp(a, b);
}
inline int _tcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
    return _wcsnicmp(a, b, count);
}
#else
#define RASENTRY_SHORT_SIZE RASENTRYA_SHORT_SIZE
inline int _tcsicmp(const char* a, const char* b) {
    return _stricmp(a, b);
}
inline int _tcsnicmp(const char* a, const char* b, size_t count) {
    return _strnicmp(a, b, count);
}
#endif

#undef HOST_TCHAR_CALL
#undef HOST_TCHAR_RECORD
