#include "host/text.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/base.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host {
namespace {

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Hands a converted text to a Windows-style output buffer.
template <class Ch>
int Deliver(const std::basic_string<Ch>& text, Ch* out, int outSize) {
    if (text.size() > INT32_MAX) return Fail(ERROR_INVALID_PARAMETER);
    int needed = static_cast<int>(text.size());
    if (outSize == 0) return needed;
    if (needed > outSize) {
        std::memcpy(out, text.data(), static_cast<size_t>(outSize) * sizeof(Ch));
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(out, text.data(), static_cast<size_t>(needed) * sizeof(Ch));
    return needed;
}

bool Is1252(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_OEMCP || codePage == 1252;
}

// Order of case-insensitive compares: both sides as lower case, as the runtime library does.
char16_t NoCaseKey(char16_t c) {
    return LowerChar(FoldChar(c));
}

template <class Ch, class Key>
int CompareBy(const Ch* a, const Ch* b, size_t count, Key key) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
        int ka = key(a[i]), kb = key(b[i]);
        if (ka != kb) return ka - kb;
        if (a[i] == 0) return 0;
    }
    return 0;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

template <class Ch>
size_t Length(const Ch* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

template <class Ch>
Ch* CopyN(Ch* dst, const Ch* src, int maxLength) {
    if (!dst || !src) return nullptr;
    if (maxLength <= 0) return dst;
    int i = 0;
    for (; i < maxLength - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

int AnsiKey(char c) {
    return NoCaseKey(AnsiChar(static_cast<unsigned char>(c)));
}
int WideKey(char16_t c) {
    return NoCaseKey(c);
}
int Plain(char16_t c) {
    return c;
}
int PlainByte(char c) {
    return static_cast<unsigned char>(c);
}

// Parses like strtol into the 32-bit range of the platform's `long`.
// Returns the magnitude; *negative, *end and errno tell the rest.
uint64_t ParseNumber(const char16_t* s, const char16_t** end, int base, bool* negative,
                     bool* overflow, uint64_t limit) {
    const char16_t* p = s;
    *negative = false;
    *overflow = false;
    if (end) *end = s;
    if (!s || base < 0 || base == 1 || base > 36) return 0;
    while (iswspace(*p)) ++p;
    if (*p == u'+' || *p == u'-') *negative = (*p++ == u'-');
    auto digit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'z') return c - u'a' + 10;
        if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
        return 99;
    };
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') &&
        digit(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = (p[0] == u'0') ? 8 : 10;
    }
    const char16_t* digits = p;
    uint64_t value = 0;
    for (int d; (d = digit(*p)) < base; ++p) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (value > limit) {
            *overflow = true;
            value = limit + 1;  // stays above the limit without wrapping
        }
    }
    if (p == digits) return 0;
    if (end) *end = p;
    return value;
}

template <class Int>
WCHAR* FormatInteger(Int magnitude, bool negative, WCHAR* buffer, int radix) {
    if (!buffer) return nullptr;
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    char16_t digits[40];
    int n = 0;
    do {
        int d = static_cast<int>(magnitude % static_cast<unsigned>(radix));
        digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10);
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude);
    WCHAR* p = buffer;
    if (negative) *p++ = u'-';
    while (n) *p++ = digits[--n];
    *p = 0;
    return buffer;
}

WCHAR* FormatSigned(int32_t value, WCHAR* buffer, int radix) {
    if (radix != 10) return FormatInteger(static_cast<uint32_t>(value), false, buffer, radix);
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return FormatInteger(magnitude, value < 0, buffer, radix);
}

}  // namespace

}  // namespace host

using host::FoldChar;
using host::LowerChar;

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
        return host::Fail(ERROR_INVALID_PARAMETER);
    std::string_view in(lpMultiByteStr, cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1
                                                          : static_cast<size_t>(cbMultiByte));
    std::u16string out;
    if (host::Is1252(CodePage)) {
        out = host::AnsiToWide(in);
    } else if (CodePage == CP_UTF8) {
        out = host::Utf8ToWide(in);
        // Bad bytes came out as U+FFFD; valid UTF-8, and only that, survives the way back.
        if ((dwFlags & MB_ERR_INVALID_CHARS) && host::WideToUtf8(out) != in)
            return host::Fail(ERROR_NO_UNICODE_TRANSLATION);
    } else {
        return host::Fail(ERROR_INVALID_PARAMETER);
    }
    return host::Deliver(out, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
        return host::Fail(ERROR_INVALID_PARAMETER);
    std::u16string_view in(lpWideCharStr, cchWideChar == -1 ? host::Length(lpWideCharStr) + 1
                                                            : static_cast<size_t>(cchWideChar));
    std::string out;
    if (host::Is1252(CodePage)) {
        bool used = false;
        out = host::WideToAnsiWith(in, lpDefaultChar ? *lpDefaultChar : '?', &used);
        if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
    } else if (CodePage == CP_UTF8) {
        if (lpDefaultChar || lpUsedDefaultChar) return host::Fail(ERROR_INVALID_PARAMETER);
        out = host::WideToUtf8(in);
        if ((dwFlags & WC_ERR_INVALID_CHARS) && host::Utf8ToWide(out) != in)
            return host::Fail(ERROR_NO_UNICODE_TRANSLATION);
    } else {
        return host::Fail(ERROR_INVALID_PARAMETER);
    }
    return host::Deliver(out, lpMultiByteStr, cbMultiByte);
}

// ---- Windows string functions

int lstrlenW(LPCWSTR s) {
    return s ? static_cast<int>(host::Length(s)) : 0;
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
    if (!dst || !src) return nullptr;
    return wcscpy(dst, src);
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int maxLength) {
    return host::CopyN(dst, src, maxLength);
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
    if (!dst || !src) return nullptr;
    return wcscat(dst, src);
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
    return host::Sign(host::CompareBy(a, b, SIZE_MAX, host::Plain));
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
    return host::Sign(host::CompareBy(a, b, SIZE_MAX, host::WideKey));
}

LPWSTR CharUpperW(LPWSTR s) {
    auto bits = reinterpret_cast<uintptr_t>(s);
    if (bits < 0x10000)
        return reinterpret_cast<LPWSTR>(
            static_cast<uintptr_t>(FoldChar(static_cast<char16_t>(bits))));
    return _wcsupr(s);
}

LPWSTR CharLowerW(LPWSTR s) {
    auto bits = reinterpret_cast<uintptr_t>(s);
    if (bits < 0x10000)
        return reinterpret_cast<LPWSTR>(
            static_cast<uintptr_t>(LowerChar(static_cast<char16_t>(bits))));
    return _wcslwr(s);
}

int lstrlenA(LPCSTR s) {
    return s ? static_cast<int>(std::strlen(s)) : 0;
}

LPSTR lstrcpyA(LPSTR dst, LPCSTR src) {
    if (!dst || !src) return nullptr;
    return std::strcpy(dst, src);
}

LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxLength) {
    return host::CopyN(dst, src, maxLength);
}

LPSTR lstrcatA(LPSTR dst, LPCSTR src) {
    if (!dst || !src) return nullptr;
    return std::strcat(dst, src);
}

int lstrcmpA(LPCSTR a, LPCSTR b) {
    return host::Sign(host::CompareBy(a, b, SIZE_MAX, host::PlainByte));
}

int lstrcmpiA(LPCSTR a, LPCSTR b) {
    return host::Sign(host::CompareBy(a, b, SIZE_MAX, host::AnsiKey));
}

// ---- Runtime library extras

int _wcsicmp(const WCHAR* a, const WCHAR* b) {
    return host::CompareBy(a, b, SIZE_MAX, host::WideKey);
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
    return host::CompareBy(a, b, count, host::WideKey);
}

WCHAR* _wcsupr(WCHAR* s) {
    if (s)
        for (WCHAR* p = s; *p; ++p) *p = FoldChar(*p);
    return s;
}

WCHAR* _wcslwr(WCHAR* s) {
    if (s)
        for (WCHAR* p = s; *p; ++p) *p = LowerChar(*p);
    return s;
}

long _wtol(const WCHAR* s) {
    return wcstol(s, nullptr, 10);
}

int _wtoi(const WCHAR* s) {
    return static_cast<int>(wcstol(s, nullptr, 10));
}

WCHAR* _itow(int value, WCHAR* buffer, int radix) {
    return host::FormatSigned(value, buffer, radix);
}

WCHAR* _ltow(long value, WCHAR* buffer, int radix) {
    return host::FormatSigned(static_cast<int32_t>(value), buffer, radix);
}

WCHAR* _ultow(unsigned long value, WCHAR* buffer, int radix) {
    return host::FormatInteger(static_cast<uint32_t>(value), false, buffer, radix);
}

int _stricmp(const char* a, const char* b) {
    return host::CompareBy(a, b, SIZE_MAX, host::AnsiKey);
}

int _strnicmp(const char* a, const char* b, size_t count) {
    return host::CompareBy(a, b, count, host::AnsiKey);
}

char* _strdup(const char* s) {
    if (s == nullptr) return nullptr;
    const size_t size = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    return static_cast<char*>(std::memcpy(copy, s, size));
}

// ---- C library names on char16_t

size_t wcslen(const char16_t* s) {
    return host::Length(s);
}

char16_t* wcscpy(char16_t* dst, const char16_t* src) {
    std::memmove(dst, src, (host::Length(src) + 1) * sizeof(char16_t));
    return dst;
}

char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t count) {
    size_t i = 0;
    for (; i < count && src[i]; ++i) dst[i] = src[i];
    for (; i < count; ++i) dst[i] = 0;
    return dst;
}

char16_t* wcscat(char16_t* dst, const char16_t* src) {
    wcscpy(dst + host::Length(dst), src);
    return dst;
}

char16_t* wcsncat(char16_t* dst, const char16_t* src, size_t count) {
    char16_t* p = dst + host::Length(dst);
    size_t i = 0;
    for (; i < count && src[i]; ++i) p[i] = src[i];
    p[i] = 0;
    return dst;
}

int wcscmp(const char16_t* a, const char16_t* b) {
    return host::CompareBy(a, b, SIZE_MAX, host::Plain);
}

int wcsncmp(const char16_t* a, const char16_t* b, size_t count) {
    return host::CompareBy(a, b, count, host::Plain);
}

const char16_t* wcschr(const char16_t* s, char16_t c) {
    for (;; ++s) {
        if (*s == c) return s;
        if (!*s) return nullptr;
    }
}

char16_t* wcschr(char16_t* s, char16_t c) {
    return const_cast<char16_t*>(wcschr(static_cast<const char16_t*>(s), c));
}

const char16_t* wcsrchr(const char16_t* s, char16_t c) {
    const char16_t* found = nullptr;
    for (;; ++s) {
        if (*s == c) found = s;
        if (!*s) return found;
    }
}

char16_t* wcsrchr(char16_t* s, char16_t c) {
    return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(s), c));
}

const char16_t* wcsstr(const char16_t* s, const char16_t* find) {
    std::u16string_view hay(s), needle(find);
    size_t at = hay.find(needle);
    return at == std::u16string_view::npos ? nullptr : s + at;
}

char16_t* wcsstr(char16_t* s, const char16_t* find) {
    return const_cast<char16_t*>(wcsstr(static_cast<const char16_t*>(s), find));
}

long wcstol(const char16_t* s, char16_t** end, int base) {
    bool negative, overflow;
    const char16_t* stop;
    uint64_t limit = 0x80000000u;  // |INT32_MIN|; INT32_MAX checked below for positives
    uint64_t v = host::ParseNumber(s, &stop, base, &negative, &overflow, limit);
    if (end) *end = const_cast<char16_t*>(stop);
    if (!negative && v > INT32_MAX) {
        errno = ERANGE;
        return INT32_MAX;
    }
    if (overflow || v > limit) {
        errno = ERANGE;
        return INT32_MIN;
    }
    return negative ? -static_cast<long>(v) : static_cast<long>(v);
}

unsigned long wcstoul(const char16_t* s, char16_t** end, int base) {
    bool negative, overflow;
    const char16_t* stop;
    uint64_t v = host::ParseNumber(s, &stop, base, &negative, &overflow, UINT32_MAX);
    if (end) *end = const_cast<char16_t*>(stop);
    if (overflow) {
        errno = ERANGE;
        return UINT32_MAX;
    }
    uint32_t r = static_cast<uint32_t>(v);
    return negative ? static_cast<uint32_t>(0u - r) : r;
}

char16_t towlower(char16_t c) {
    return LowerChar(c);
}

char16_t towupper(char16_t c) {
    return FoldChar(c);
}

int iswspace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

int iswdigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
