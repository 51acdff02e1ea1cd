// The panel's typed access to the registry, and the shorthands for the desktop client's own key.
//
// Every operation answers 1 on success and 0 on failure and never raises an error. A missing
// key, a missing value and a value of another type are all a plain failure: callers keep their
// defaults. Numbers are REG_DWORD of exactly 4 bytes; texts REG_SZ, 8-bit and NUL-terminated.
#pragma once

#include "afx/afxstr.h"
#include "host/win32.h"

// The desktop client's settings and the keys beside it, all under HKEY_LOCAL_MACHINE.
#define HV_CLIENT_KEY "SOFTWARE\\Halvoran\\Client\\hvclient"
#define HV_DIALUP_KEY "SOFTWARE\\Halvoran\\Client\\Dialup"
#define HV_TRACE_KEY "SOFTWARE\\Halvoran\\Client\\Trace"
#define HV_ID_KEY "SOFTWARE\\Halvoran\\Client\\ID"
#define HV_APPLOG_KEY "SOFTWARE\\Halvoran\\Client\\AppLog"

// The integer is changed only on success.
int ReadRegDword(HKEY root, LPCSTR keyPath, LPCSTR valueName, DWORD* value);
// Succeeds only for a REG_SZ that fits the buffer; the text is then terminated at the length
// the registry returned (the last byte it returned is set to NUL; a value of 0 bytes gives an
// empty text).
int ReadRegString(HKEY root, LPCSTR keyPath, LPCSTR valueName, LPSTR buffer, DWORD bufferSize);
// The bytes a REG_SZ value holds; 0 when there is no such text.
DWORD RegStringSize(HKEY root, LPCSTR keyPath, LPCSTR valueName);
// Both create the key when missing (with the default security of its parent).
int WriteRegDword(HKEY root, LPCSTR keyPath, LPCSTR valueName, DWORD value);
// The text with its NUL; an empty text is one NUL byte.
int WriteRegString(HKEY root, LPCSTR keyPath, LPCSTR valueName, LPCSTR text);
int DeleteRegValue(HKEY root, LPCSTR keyPath, LPCSTR valueName);

// The same over HKEY_LOCAL_MACHINE HV_CLIENT_KEY. ReadClientString reads through a zeroed
// buffer of 512 bytes, or of the text's size when larger, and assigns the string only on
// success.
int ReadClientDword(LPCSTR valueName, DWORD* value);
int ReadClientString(LPCSTR valueName, CString& value);
int WriteClientDword(LPCSTR valueName, DWORD value);
int WriteClientString(LPCSTR valueName, const CString& value);
int DeleteClientValue(LPCSTR valueName);
