// CString, CStringArray and the string hash of CMap.
#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

#include "afx/afxcoll.h"
#include "afx/afxstr.h"
#include "afx/afxwin.h"
#include "afxos.h"

// Keeps text in a standard string of TCHAR and builds the string class, the string array and a key
// hash on it. Text of the other character width is converted on the way in, so the remaining code
// deals with one width, chosen by UNICODE. A null text pointer counts as empty, and positions
// outside the text are clipped, ignored or answered with an empty value or -1. Code that writes
// through GetBuffer should call ReleaseBuffer before it uses the string's length again.
AFX_BEGIN_NAMESPACE

namespace afxos {

// Code page 1252 to UTF-16.
static std::u16string Widen(std::string_view text) {
    // The host call takes an int length and fails for 0, so both cases end here with an empty
    // result.
    if (text.empty() || text.size() > INT_MAX) return {};
    // The first call only measures; the second fills a string of exactly that size. The length is
    // passed explicitly, so no terminator is counted.
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 0)), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::basic_string<TCHAR> FromNarrow(std::string_view text) {
#ifdef UNICODE
    return Widen(text);
#else
    return std::string(text);
#endif
}

std::basic_string<TCHAR> FromWide(std::u16string_view text) {
#ifdef UNICODE
    return std::u16string(text);
#else
    return host::WideToAnsi(text);
#endif
}

std::u16string Wide(LPCTSTR text) {
    if (text == nullptr) return {};
#ifdef UNICODE
    return text;
#else
    return Widen(text);
#endif
}

}  // namespace afxos

namespace {

using Text = std::basic_string<TCHAR>;
using View = std::basic_string_view<TCHAR>;

View ViewOf(LPCTSTR text) {
    return text ? View(text) : View();
}

bool IsSpace(TCHAR c) {
    // The range covers tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

TCHAR Upper(TCHAR c) {
#ifdef UNICODE
    return towupper(c);
#else
    // Code page 1252 case pairs: ASCII, and the Latin-1 letters except the multiplication sign.
    auto u = static_cast<unsigned char>(c);
    // The two cases lie 0x20 apart, so 0xE9 becomes 0xC9. 0xF7 lies in the range but is the
    // division sign, so it is left alone.
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
        return static_cast<char>(u - 0x20);
    return c;
#endif
}

TCHAR Lower(TCHAR c) {
#ifdef UNICODE
    return towlower(c);
#else
    auto u = static_cast<unsigned char>(c);
    // The mirror of Upper: 0xC9 becomes 0xE9, and 0xD7, the multiplication sign, stays.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<char>(u + 0x20);
    return c;
#endif
}

// A position and count clipped to a text of `length` characters.
void Clip(int length, int& first, int& count) {
    // The position is settled first, so that length - first cannot be negative. With length 5,
    // position 3 and count 10 become 3 and 2. A negative position becomes 0 without shortening the
    // count.
    if (first < 0) first = 0;
    if (first > length) first = length;
    if (count < 0) count = 0;
    if (count > length - first) count = length - first;
}

}  // namespace

CString::CString() = default;
CString::CString(const CString& other) = default;
CString::CString(CString&& other) noexcept = default;
CString::CString(const char* text) : m_text(text ? afxos::FromNarrow(text) : Text()) {}
CString::CString(const char16_t* text) : m_text(text ? afxos::FromWide(text) : Text()) {}
CString::CString(LPCTSTR text, int length) {
    // The length is taken as given, so the text needs no terminator and may contain null
    // characters.
    if (text && length > 0) m_text.assign(text, static_cast<size_t>(length));
}
CString::CString(TCHAR ch, int repeat) {
    if (repeat > 0) m_text.assign(static_cast<size_t>(repeat), ch);
}
CString::~CString() = default;

CString& CString::operator=(const CString& other) = default;
CString& CString::operator=(CString&& other) noexcept = default;
CString& CString::operator=(const char* text) {
    m_text = text ? afxos::FromNarrow(text) : Text();
    return *this;
}
CString& CString::operator=(const char16_t* text) {
    m_text = text ? afxos::FromWide(text) : Text();
    return *this;
}
CString& CString::operator=(TCHAR ch) {
    m_text.assign(1, ch);
    return *this;
}

int CString::GetLength() const {
    return static_cast<int>(m_text.size());
}
BOOL CString::IsEmpty() const {
    return m_text.empty();
}
void CString::Empty() {
    m_text.clear();
}
TCHAR CString::GetAt(int index) const {
    // An index outside the text gives the null character.
    return index >= 0 && index < GetLength() ? m_text[static_cast<size_t>(index)] : TCHAR(0);
}
void CString::SetAt(int index, TCHAR ch) {
    if (index >= 0 && index < GetLength()) m_text[static_cast<size_t>(index)] = ch;
}
CString::operator LPCTSTR() const {
    // The pointer is into the string's own storage and is good only until the string is changed or
    // destroyed.
    return m_text.c_str();
}

CString& CString::operator+=(const CString& text) {
    m_text += text.m_text;
    return *this;
}
CString& CString::operator+=(LPCTSTR text) {
    m_text += ViewOf(text);
    return *this;
}
CString& CString::operator+=(TCHAR ch) {
    m_text += ch;
    return *this;
}

int CString::Compare(LPCTSTR text) const {
    // Compares character values over the whole stored length, null characters included; the result
    // is then reduced to -1, 0 or 1.
    int c = View(m_text).compare(ViewOf(text));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CString::CompareNoCase(LPCTSTR text) const {
#ifdef UNICODE
    // Unlike Compare, this works on terminated text and so stops at the first null character.
    int c = _wcsicmp(m_text.c_str(), text ? text : u"");
#else
    int c = _stricmp(m_text.c_str(), text ? text : "");
#endif
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

CString CString::Mid(int first) const {
    // The full length is more than enough, and Clip cuts it down to what is left after the
    // position.
    return Mid(first, GetLength());
}
CString CString::Mid(int first, int count) const {
    Clip(GetLength(), first, count);
    return CString(m_text.data() + first, count);
}
CString CString::Left(int count) const {
    return Mid(0, count);
}
CString CString::Right(int count) const {
    int length = GetLength();
    count = std::clamp(count, 0, length);
    // For "hello" and 3 this is Mid(2, 3), which gives "llo".
    return Mid(length - count, count);
}
CString CString::SpanIncluding(LPCTSTR set) const {
    // Finds the first character outside the set and keeps what lies before it: "42px" with the
    // digits as the set gives "42". If there is none, the whole text is kept.
    size_t n = m_text.find_first_not_of(ViewOf(set));
    return Left(n == Text::npos ? GetLength() : static_cast<int>(n));
}
CString CString::SpanExcluding(LPCTSTR set) const {
    // The opposite test: "key=value" with "=" gives "key".
    size_t n = m_text.find_first_of(ViewOf(set));
    return Left(n == Text::npos ? GetLength() : static_cast<int>(n));
}

CString& CString::MakeUpper() {
    for (TCHAR& c : m_text) c = Upper(c);
    return *this;
}
CString& CString::MakeLower() {
    for (TCHAR& c : m_text) c = Lower(c);
    return *this;
}
CString& CString::MakeReverse() {
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

int CString::Replace(TCHAR from, TCHAR to) {
    int n = 0;
    for (TCHAR& c : m_text)
        if (c == from) {
            c = to;
            ++n;
        }
    return n;
}

int CString::Replace(LPCTSTR from, LPCTSTR to) {
    View f = ViewOf(from), t = ViewOf(to);
    // An empty search text would match at every position without moving on, so it is refused.
    if (f.empty()) return 0;
    int n = 0;
    Text out;
    size_t at = 0;
    // The search goes on after each match in the old text, so inserted text is not searched and
    // matches do not overlap. Replacing "aa" by "b" in "aaa" gives "ba" and the count 1.
    for (size_t hit; (hit = m_text.find(f, at)) != Text::npos; at = hit + f.size(), ++n) {
        out.append(m_text, at, hit - at);
        out.append(t);
    }
    if (n == 0) return 0;
    // The rest after the last match is still to be copied.
    out.append(m_text, at, Text::npos);
    m_text = std::move(out);
    return n;
}

int CString::Remove(TCHAR ch) {
    size_t before = m_text.size();
    // std::remove only moves the kept characters to the front; erase then cuts off the tail.
    m_text.erase(std::remove(m_text.begin(), m_text.end(), ch), m_text.end());
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, TCHAR ch) {
    // An index past the end appends, and a negative one inserts at the front. The result is the
    // new length.
    index = std::clamp(index, 0, GetLength());
    m_text.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, LPCTSTR text) {
    index = std::clamp(index, 0, GetLength());
    m_text.insert(static_cast<size_t>(index), ViewOf(text));
    return GetLength();
}

int CString::Delete(int index, int count) {
    // A count that reaches past the end deletes up to the end, and a position past the end deletes
    // nothing.
    Clip(GetLength(), index, count);
    m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < m_text.size() && IsSpace(m_text[n])) ++n;
    m_text.erase(0, n);
    return *this;
}
CString& CString::TrimLeft(TCHAR ch) {
    // If no other character is found the search gives npos, which min turns into the full length,
    // so the text becomes empty.
    m_text.erase(0, std::min(m_text.find_first_not_of(ch), m_text.size()));
    return *this;
}
CString& CString::TrimLeft(LPCTSTR set) {
    m_text.erase(0, std::min(m_text.find_first_not_of(ViewOf(set)), m_text.size()));
    return *this;
}
CString& CString::TrimRight() {
    size_t n = m_text.size();
    while (n > 0 && IsSpace(m_text[n - 1])) --n;
    m_text.resize(n);
    return *this;
}
CString& CString::TrimRight(TCHAR ch) {
    size_t last = m_text.find_last_not_of(ch);
    // npos means that nothing is to be kept. It is tested by itself, since otherwise last + 1 has
    // to be the new length.
    m_text.resize(last == Text::npos ? 0 : last + 1);
    return *this;
}
CString& CString::TrimRight(LPCTSTR set) {
    size_t last = m_text.find_last_not_of(ViewOf(set));
    m_text.resize(last == Text::npos ? 0 : last + 1);
    return *this;
}
CString& CString::Trim() {
    TrimRight();
    return TrimLeft();
}

int CString::Find(TCHAR ch, int start) const {
    // A start equal to the length is allowed; an empty search text is found there.
    if (start < 0 || start > GetLength()) return -1;
    size_t at = m_text.find(ch, static_cast<size_t>(start));
    return at == Text::npos ? -1 : static_cast<int>(at);
}
int CString::Find(LPCTSTR text, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    size_t at = m_text.find(ViewOf(text), static_cast<size_t>(start));
    return at == Text::npos ? -1 : static_cast<int>(at);
}
int CString::ReverseFind(TCHAR ch) const {
    size_t at = m_text.rfind(ch);
    return at == Text::npos ? -1 : static_cast<int>(at);
}
int CString::FindOneOf(LPCTSTR set) const {
    size_t at = m_text.find_first_of(ViewOf(set));
    return at == Text::npos ? -1 : static_cast<int>(at);
}

void CString::FormatV(LPCTSTR format, va_list args) {
    // The old text goes first, so neither the format nor an argument may point into this string.
    m_text.clear();
    if (!format) return;
    va_list measure;
    // Measuring uses up an argument list, so it runs on a copy and leaves args for the real
    // output.
    va_copy(measure, args);
#ifdef UNICODE
    int n = _vsnwprintf(nullptr, 0, format, measure);
#else
    int n = _vsnprintf(nullptr, 0, format, measure);
#endif
    va_end(measure);
    // An error or an empty result leaves the string empty.
    if (n <= 0) return;
    // One place more is needed for the terminator, and it is cut off again below. For "%d" with
    // 42, n is 2, the buffer has 3 characters and the string ends with 2.
    m_text.resize(static_cast<size_t>(n) + 1);
#ifdef UNICODE
    _vsnwprintf(m_text.data(), m_text.size(), format, args);
#else
    _vsnprintf(m_text.data(), m_text.size(), format, args);
#endif
    m_text.resize(static_cast<size_t>(n));
}

void CString::Format(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::Format(UINT formatId, ...) {
    CString format;
    // If the id is not found the format is empty, and so is the result.
    format.LoadString(formatId);
    va_list args;
    va_start(args, formatId);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(LPCTSTR format, ...) {
    CString more;
    va_list args;
    va_start(args, format);
    // The new part is built in a separate string, because FormatV clears the one it writes to.
    more.FormatV(format, args);
    va_end(args);
    m_text += more.m_text;
}

BOOL CString::LoadString(UINT id) {
    // The length-0 form gives the text in place, however long it is.
    LPCWSTR text = nullptr;
    int n = LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || text == nullptr) {
        m_text.clear();
        return FALSE;
    }
    // Text given in place has no terminator to rely on, so the returned length marks its end.
    m_text = afxos::FromWide(std::u16string_view(text, static_cast<size_t>(n)));
    return TRUE;
}

LPTSTR CString::GetBuffer(int minLength) {
    // The buffer only grows here, and the added characters are null. The length is then minLength
    // until ReleaseBuffer sets it right.
    if (minLength > GetLength()) m_text.resize(static_cast<size_t>(minLength));
    return m_text.data();
}

LPTSTR CString::GetBufferSetLength(int length) {
    m_text.resize(static_cast<size_t>(std::max(length, 0)));
    return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        // A negative length means "up to the first null": after GetBuffer(260) and writing "abc",
        // ReleaseBuffer(-1) leaves 3 characters.
        m_text.resize(std::char_traits<TCHAR>::length(m_text.c_str()));
    } else if (static_cast<size_t>(newLength) <= m_text.size()) {
        // A length beyond the buffer is ignored and the string stays as it is.
        m_text.resize(static_cast<size_t>(newLength));
    }
}

CString operator+(const CString& a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, LPCTSTR b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(LPCTSTR a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, TCHAR b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(TCHAR a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

// The hash of CMap's string keys.
UINT HashText(LPCTSTR text) {
    UINT hash = 0;
    if (text == nullptr) return hash;
    // Each step multiplies by 33 and adds the character, wrapping around in UINT: "AB" gives 65,
    // then 65 * 33 + 66 = 2211. The unsigned cast keeps a char above 127 from being sign-extended.
    for (; *text; ++text)
        hash =
            (hash << 5) + hash + static_cast<UINT>(static_cast<std::make_unsigned_t<TCHAR>>(*text));
    return hash;
}

// ---- CStringArray

CStringArray::CStringArray() = default;
CStringArray::~CStringArray() = default;

int CStringArray::GetSize() const {
    return static_cast<int>(m_items.size());
}
void CStringArray::SetSize(int size) {
    m_items.resize(static_cast<size_t>(std::max(size, 0)));
}
CString CStringArray::GetAt(int index) const {
    // An index outside the array gives an empty string and does not grow the array.
    return index >= 0 && index < GetSize() ? m_items[static_cast<size_t>(index)] : CString();
}
void CStringArray::SetAt(int index, LPCTSTR text) {
    if (index >= 0 && index < GetSize()) m_items[static_cast<size_t>(index)] = CString(text);
}
void CStringArray::SetAtGrow(int index, LPCTSTR text) {
    // On an empty array, index 3 makes the size 4 and leaves items 0 to 2 empty.
    ElementAt(index) = CString(text);
}
CString& CStringArray::ElementAt(int index) {
    // A negative index means the first item, which is created if the array is empty. The reference
    // returned is good only until the array changes size.
    index = std::max(index, 0);
    if (index >= GetSize()) SetSize(index + 1);
    return m_items[static_cast<size_t>(index)];
}
int CStringArray::Add(LPCTSTR text) {
    m_items.emplace_back(text);
    // The result is the index of the new item, not the new size.
    return GetSize() - 1;
}
int CStringArray::Append(const CStringArray& other) {
    int first = GetSize();
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
    // The old size is also the index of the first appended item.
    return first;
}
void CStringArray::InsertAt(int index, LPCTSTR text, int count) {
    if (index < 0 || count <= 0) return;
    // Inserting past the end first fills the gap with empty strings: with 2 items, one insertion
    // at 4 gives 5 items.
    if (index > GetSize()) SetSize(index);
    m_items.insert(m_items.begin() + index, static_cast<size_t>(count), CString(text));
}
void CStringArray::RemoveAt(int index, int count) {
    if (index < 0 || index >= GetSize()) return;
    // The index is already known to be valid, so only the count can be cut here, to the items that
    // remain.
    Clip(GetSize(), index, count);
    m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
}
void CStringArray::RemoveAll() {
    m_items.clear();
}

AFX_END_NAMESPACE
