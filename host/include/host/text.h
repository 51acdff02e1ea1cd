// Text: code page conversions, string helpers on UTF-16 and 8-bit text, and the formatter.
//
// The ANSI code page is 1252, fixed, whatever the machine's locale: conversions (and the CRCs
// computed over converted text) come out the same on every run.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "winerror.h"
#include "wintypes.h"

// ---- Code pages

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_DEFAULTCHAR 0x00000040
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// Code pages CP_ACP, CP_OEMCP and 1252 are all 1252; CP_UTF8 is UTF-8. Others fail with 87.
// A length of -1 means NUL-terminated, and the count returned then includes the NUL. An output
// size of 0 asks for the size needed; a short output fails with 122.
HOSTAPI int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
// A character that 1252 cannot hold becomes the default character ('?' or *lpDefaultChar) and
// sets *lpUsedDefaultChar. There are no "best fit" look-alikes: 'A' never stands in for U+0100,
// so a caller can always tell that a name did not convert.
HOSTAPI int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

namespace host {

// UTF-16 to code page 1252, by the converter behind every A function; a character 1252 cannot
// hold becomes '?' and sets *usedDefault.
HOSTCPP std::string WideToAnsi(std::u16string_view text, bool* usedDefault = nullptr);
// UTF-8 to UTF-16 and back, for programs that talk to a Linux terminal or file.
HOSTCPP std::u16string Utf8ToWide(std::string_view text);
HOSTCPP std::string WideToUtf8(std::u16string_view text);

}  // namespace host

// ---- Windows string functions (ordinal compares; the i forms ignore case)

HOSTAPI int lstrlenW(LPCWSTR lpString);
HOSTAPI LPWSTR lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
// Copies at most iMaxLength - 1 characters and always ends with a NUL.
HOSTAPI LPWSTR lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
HOSTAPI LPWSTR lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
HOSTAPI int lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
HOSTAPI int lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
// In place; a "pointer" below 0x10000 is one character, and the result holds it converted.
HOSTAPI LPWSTR CharUpperW(LPWSTR lpsz);
HOSTAPI LPWSTR CharLowerW(LPWSTR lpsz);

HOSTAPI int lstrlenA(LPCSTR lpString);
HOSTAPI LPSTR lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
HOSTAPI LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
HOSTAPI LPSTR lstrcatA(LPSTR lpString1, LPCSTR lpString2);
HOSTAPI int lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
HOSTAPI int lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// ---- Runtime library extras. Case-insensitive compares order as if both sides were lower case.

HOSTAPI int _wcsicmp(const WCHAR* a, const WCHAR* b);
HOSTAPI int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
HOSTAPI WCHAR* _wcsupr(WCHAR* s);
HOSTAPI WCHAR* _wcslwr(WCHAR* s);
// Skips blanks, takes an optional sign and decimal digits; 0 for a non-number. `long` is 32 bits
// on the platform the system's code was written for, so results saturate at the 32-bit range.
HOSTAPI long _wtol(const WCHAR* s);
HOSTAPI int _wtoi(const WCHAR* s);
// Radix 2-36; outside radix 10 the value is written as unsigned 32 bits.
HOSTAPI WCHAR* _itow(int value, WCHAR* buffer, int radix);
HOSTAPI WCHAR* _ltow(long value, WCHAR* buffer, int radix);
HOSTAPI WCHAR* _ultow(unsigned long value, WCHAR* buffer, int radix);
HOSTAPI int _stricmp(const char* a, const char* b);
HOSTAPI int _strnicmp(const char* a, const char* b, size_t count);
// A copy the caller frees with free(); null for null, and null (errno ENOMEM) when there is no
// memory for it.
HOSTAPI char* _strdup(const char* s);

// C library names on char16_t. These are C++ overloads only, never C symbols, so that they can
// never stand in for the C library's own functions in any library of the process.
HOSTCPP size_t wcslen(const char16_t* s);
HOSTCPP char16_t* wcscpy(char16_t* dst, const char16_t* src);
HOSTCPP char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t count);
HOSTCPP char16_t* wcscat(char16_t* dst, const char16_t* src);
HOSTCPP char16_t* wcsncat(char16_t* dst, const char16_t* src, size_t count);
HOSTCPP int wcscmp(const char16_t* a, const char16_t* b);
HOSTCPP int wcsncmp(const char16_t* a, const char16_t* b, size_t count);
HOSTCPP const char16_t* wcschr(const char16_t* s, char16_t c);
HOSTCPP char16_t* wcschr(char16_t* s, char16_t c);
HOSTCPP const char16_t* wcsrchr(const char16_t* s, char16_t c);
HOSTCPP char16_t* wcsrchr(char16_t* s, char16_t c);
HOSTCPP const char16_t* wcsstr(const char16_t* s, const char16_t* find);
HOSTCPP char16_t* wcsstr(char16_t* s, const char16_t* find);
// Like the C functions, with the 32-bit `long` of the system's platform (saturating, ERANGE).
HOSTCPP long wcstol(const char16_t* s, char16_t** end, int base);
HOSTCPP unsigned long wcstoul(const char16_t* s, char16_t** end, int base);
HOSTCPP char16_t towlower(char16_t c);
HOSTCPP char16_t towupper(char16_t c);
HOSTCPP int iswspace(char16_t c);
HOSTCPP int iswdigit(char16_t c);

// ---- Formatting
//
// Conventions of the platform: in a wide format %s and %c take wide text, %S/%hs and %C/%hc
// 8-bit text (code page 1252); %ls, %ws, %lc, %wc are always wide. In an 8-bit format %s is
// 8-bit and %S/%ls/%ws wide. %l is 32 bits; %I64, %ll 64 bits; %I, %z pointer-sized.
// A null string prints "(null)". An unknown conversion, or a '%' at the end, is printed as it
// stands and takes no argument.

// At most 1024 characters including the NUL; returns the characters written. No floating point
// (as on the platform): %e %f %g take their double and print the conversion as written.
HOSTAPI int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
HOSTAPI int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
HOSTAPI int wsprintfA(LPSTR buffer, LPCSTR format, ...);
HOSTAPI int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);
// Writes at most `count` characters. Returns the length when it fits (with a NUL only if there
// is room for one) and -1 when the text was cut (then without a NUL).
HOSTAPI int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
// The same for 8-bit text (the class framework's string formatting).
HOSTAPI int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
HOSTAPI int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
// The C form: `size` includes the NUL, the output always ends with one, -1 when cut.
HOSTCPP int swprintf(char16_t* buffer, size_t size, const char16_t* format, ...);
HOSTCPP int vswprintf(char16_t* buffer, size_t size, const char16_t* format, va_list args);
