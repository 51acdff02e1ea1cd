// CString: the framework's text, in the build's TCHAR, and CStringArray.
//
// Every operation that allocates or frees lives in the library, so a string made by one module
// may be changed or destroyed by another (the plug-in interfaces pass CString references both
// ways). Positions and lengths are ints, as the system's code computes them; a position or
// count out of range is clipped to the text rather than trusted.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "afx/afxdefs.h"

AFX_BEGIN_NAMESPACE

class CString {
public:
    CString();
    CString(const CString& other);
    CString(CString&& other) noexcept;
    // Text of the other width is converted (code page 1252 on the 8-bit side); null is empty.
    CString(const char* text);
    CString(const char16_t* text);
    CString(LPCTSTR text, int length);
    explicit CString(TCHAR ch, int repeat = 1);
    ~CString();

    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* text);
    CString& operator=(const char16_t* text);
    CString& operator=(TCHAR ch);

    int GetLength() const;
    BOOL IsEmpty() const;
    void Empty();
    TCHAR GetAt(int index) const;
    TCHAR operator[](int index) const { return GetAt(index); }
    void SetAt(int index, TCHAR ch);
    operator LPCTSTR() const;

    CString& operator+=(const CString& text);
    CString& operator+=(LPCTSTR text);
    CString& operator+=(TCHAR ch);

    // Ordinal comparison; NoCase folds case as the host's _stricmp/_wcsicmp do.
    int Compare(LPCTSTR text) const;
    int CompareNoCase(LPCTSTR text) const;

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(LPCTSTR set) const;
    CString SpanExcluding(LPCTSTR set) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    int Replace(TCHAR from, TCHAR to);
    int Replace(LPCTSTR from, LPCTSTR to);
    int Remove(TCHAR ch);
    int Insert(int index, TCHAR ch);
    int Insert(int index, LPCTSTR text);
    int Delete(int index, int count = 1);
    // Without an argument white space goes; otherwise the character or any of the set.
    CString& TrimLeft();
    CString& TrimLeft(TCHAR ch);
    CString& TrimLeft(LPCTSTR set);
    CString& TrimRight();
    CString& TrimRight(TCHAR ch);
    CString& TrimRight(LPCTSTR set);
    CString& Trim();

    // -1 when not found.
    int Find(TCHAR ch, int start = 0) const;
    int Find(LPCTSTR text, int start = 0) const;
    int ReverseFind(TCHAR ch) const;
    int FindOneOf(LPCTSTR set) const;

    // printf conventions of the platform (host/text.h): in the 8-bit build %s is 8-bit text,
    // in the UTF-16 build wide text; %S is the other width.
    void Format(LPCTSTR format, ...);
    // The format is the string of that id from the current resource module.
    void Format(UINT formatId, ...);
    void FormatV(LPCTSTR format, va_list args);
    void AppendFormat(LPCTSTR format, ...);
    // The whole string of that id from the current resource module; FALSE (and empty) when
    // the module has none.
    BOOL LoadString(UINT id);

    // Room for at least minLength characters plus a NUL, holding the text so far; the length
    // is settled by ReleaseBuffer (-1: up to the first NUL).
    LPTSTR GetBuffer(int minLength);
    LPTSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

private:
    std::basic_string<TCHAR> m_text;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, LPCTSTR b);
CString operator+(LPCTSTR a, const CString& b);
CString operator+(const CString& a, TCHAR b);
CString operator+(TCHAR a, const CString& b);

inline bool operator==(const CString& a, const CString& b) {
    return a.Compare(b) == 0;
}
inline bool operator==(const CString& a, LPCTSTR b) {
    return a.Compare(b) == 0;
}
inline bool operator==(LPCTSTR a, const CString& b) {
    return b.Compare(a) == 0;
}
inline bool operator!=(const CString& a, const CString& b) {
    return a.Compare(b) != 0;
}
inline bool operator!=(const CString& a, LPCTSTR b) {
    return a.Compare(b) != 0;
}
inline bool operator!=(LPCTSTR a, const CString& b) {
    return b.Compare(a) != 0;
}
inline bool operator<(const CString& a, const CString& b) {
    return a.Compare(b) < 0;
}
inline bool operator<(const CString& a, LPCTSTR b) {
    return a.Compare(b) < 0;
}
inline bool operator<(LPCTSTR a, const CString& b) {
    return b.Compare(a) > 0;
}
inline bool operator>(const CString& a, const CString& b) {
    return a.Compare(b) > 0;
}
inline bool operator>(const CString& a, LPCTSTR b) {
    return a.Compare(b) > 0;
}
inline bool operator>(LPCTSTR a, const CString& b) {
    return b.Compare(a) < 0;
}
inline bool operator<=(const CString& a, const CString& b) {
    return a.Compare(b) <= 0;
}
inline bool operator>=(const CString& a, const CString& b) {
    return a.Compare(b) >= 0;
}

// A growing array of strings. An index out of range is the caller's fault, yet it never reaches
// outside the array: GetAt gives an empty string, ElementAt and operator[] grow the array to it,
// SetAt and RemoveAt do nothing, InsertAt past the end grows the array first.
class CStringArray {
public:
    CStringArray();
    ~CStringArray();
    int GetSize() const;
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return GetSize() == 0; }
    void SetSize(int size);
    CString GetAt(int index) const;
    void SetAt(int index, LPCTSTR text);
    // Grows the array when index is past its end.
    void SetAtGrow(int index, LPCTSTR text);
    CString& ElementAt(int index);
    CString& operator[](int index) { return ElementAt(index); }
    CString operator[](int index) const { return GetAt(index); }
    int Add(LPCTSTR text);
    int Append(const CStringArray& other);
    void InsertAt(int index, LPCTSTR text, int count = 1);
    void RemoveAt(int index, int count = 1);
    void RemoveAll();

private:
    std::vector<CString> m_items;
};

AFX_END_NAMESPACE
