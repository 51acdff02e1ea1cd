// CString, CStringArray and the string hash of CMap.
#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

#include "afx/afxcoll.h"
#include "afx/afxstr.h"
#include "afx/afxwin.h"
#include "afxos.h"

AFX_BEGIN_NAMESPACE

namespace afxos {

// Code page 1252 to UTF-16.
static std::u16string Widen(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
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
    return c == ' ' || (c >= '\t' && c <= '\r');
}

TCHAR Upper(TCHAR c) {
#ifdef UNICODE
    return towupper(c);
#else
    // Code page 1252 case pairs: ASCII, and the Latin-1 letters except the multiplication sign.
    auto u = static_cast<unsigned char>(c);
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
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<char>(u + 0x20);
    return c;
#endif
}

// A position and count clipped to a text of `length` characters.
void Clip(int length, int& first, int& count) {
    if (first < 0) first = 0;
    if (first > length) first = length;
    if (count < 0) count = 0;
    if (count > length - first) count = length - first;
}

}  // namespace

CString::CString() = default;
CString::CString(const CString& other) = default;
CString::CString(CString&& other) noexcept = default;
CString::CString(const char* text) : text_(text ? afxos::FromNarrow(text) : Text()) {}
CString::CString(const char16_t* text) : text_(text ? afxos::FromWide(text) : Text()) {}
CString::CString(LPCTSTR text, int length) {
    if (text && length > 0) text_.assign(text, static_cast<size_t>(length));
}
CString::CString(TCHAR ch, int repeat) {
    if (repeat > 0) text_.assign(static_cast<size_t>(repeat), ch);
}
CString::~CString() = default;

CString& CString::operator=(const CString& other) = default;
CString& CString::operator=(CString&& other) noexcept = default;
CString& CString::operator=(const char* text) {
    text_ = text ? afxos::FromNarrow(text) : Text();
    return *this;
}
CString& CString::operator=(const char16_t* text) {
    text_ = text ? afxos::FromWide(text) : Text();
    return *this;
}
CString& CString::operator=(TCHAR ch) {
    text_.assign(1, ch);
    return *this;
}

int CString::GetLength() const {
    return static_cast<int>(text_.size());
}
BOOL CString::IsEmpty() const {
    return text_.empty();
}
void CString::Empty() {
    text_.clear();
}
TCHAR CString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? text_[static_cast<size_t>(index)] : TCHAR(0);
}
void CString::SetAt(int index, TCHAR ch) {
    if (index >= 0 && index < GetLength()) text_[static_cast<size_t>(index)] = ch;
}
CString::operator LPCTSTR() const {
    return text_.c_str();
}

CString& CString::operator+=(const CString& text) {
    text_ += text.text_;
    return *this;
}
CString& CString::operator+=(LPCTSTR text) {
    text_ += ViewOf(text);
    return *this;
}
CString& CString::operator+=(TCHAR ch) {
    text_ += ch;
    return *this;
}

int CString::Compare(LPCTSTR text) const {
    int c = View(text_).compare(ViewOf(text));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CString::CompareNoCase(LPCTSTR text) const {
#ifdef UNICODE
    int c = _wcsicmp(text_.c_str(), text ? text : u"");
#else
    int c = _stricmp(text_.c_str(), text ? text : "");
#endif
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}
CString CString::Mid(int first, int count) const {
    Clip(GetLength(), first, count);
    return CString(text_.data() + first, count);
}
CString CString::Left(int count) const {
    return Mid(0, count);
}
CString CString::Right(int count) const {
    int length = GetLength();
    count = std::clamp(count, 0, length);
    return Mid(length - count, count);
}
CString CString::SpanIncluding(LPCTSTR set) const {
    size_t n = text_.find_first_not_of(ViewOf(set));
    return Left(n == Text::npos ? GetLength() : static_cast<int>(n));
}
CString CString::SpanExcluding(LPCTSTR set) const {
    size_t n = text_.find_first_of(ViewOf(set));
    return Left(n == Text::npos ? GetLength() : static_cast<int>(n));
}

CString& CString::MakeUpper() {
    for (TCHAR& c : text_) c = Upper(c);
    return *this;
}
CString& CString::MakeLower() {
    for (TCHAR& c : text_) c = Lower(c);
    return *this;
}
CString& CString::MakeReverse() {
    std::reverse(text_.begin(), text_.end());
    return *this;
}

int CString::Replace(TCHAR from, TCHAR to) {
    int n = 0;
    for (TCHAR& c : text_)
        if (c == from) {
            c = to;
            ++n;
        }
    return n;
}

int CString::Replace(LPCTSTR from, LPCTSTR to) {
    View f = ViewOf(from), t = ViewOf(to);
    if (f.empty()) return 0;
    int n = 0;
    Text out;
    size_t at = 0;
    for (size_t hit; (hit = text_.find(f, at)) != Text::npos; at = hit + f.size(), ++n) {
        out.append(text_, at, hit - at);
        out.append(t);
    }
    if (n == 0) return 0;
    out.append(text_, at, Text::npos);
    text_ = std::move(out);
    return n;
}

int CString::Remove(TCHAR ch) {
    size_t before = text_.size();
    text_.erase(std::remove(text_.begin(), text_.end(), ch), text_.end());
    return static_cast<int>(before - text_.size());
}

int CString::Insert(int index, TCHAR ch) {
    index = std::clamp(index, 0, GetLength());
    text_.insert(static_cast<size_t>(index), 1, ch);
    return GetLength();
}

int CString::Insert(int index, LPCTSTR text) {
    index = std::clamp(index, 0, GetLength());
    text_.insert(static_cast<size_t>(index), ViewOf(text));
    return GetLength();
}

int CString::Delete(int index, int count) {
    Clip(GetLength(), index, count);
    text_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < text_.size() && IsSpace(text_[n])) ++n;
    text_.erase(0, n);
    return *this;
}
CString& CString::TrimLeft(TCHAR ch) {
    text_.erase(0, std::min(text_.find_first_not_of(ch), text_.size()));
    return *this;
}
CString& CString::TrimLeft(LPCTSTR set) {
    text_.erase(0, std::min(text_.find_first_not_of(ViewOf(set)), text_.size()));
    return *this;
}
CString& CString::TrimRight() {
    size_t n = text_.size();
    while (n > 0 && IsSpace(text_[n - 1])) --n;
    text_.resize(n);
    return *this;
}
CString& CString::TrimRight(TCHAR ch) {
    size_t last = text_.find_last_not_of(ch);
    text_.resize(last == Text::npos ? 0 : last + 1);
    return *this;
}
CString& CString::TrimRight(LPCTSTR set) {
    size_t last = text_.find_last_not_of(ViewOf(set));
    text_.resize(last == Text::npos ? 0 : last + 1);
    return *this;
}
CString& CString::Trim() {
    TrimRight();
    return TrimLeft();
}

int CString::Find(TCHAR ch, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    size_t at = text_.find(ch, static_cast<size_t>(start));
    return at == Text::npos ? -1 : static_cast<int>(at);
}
int CString::Find(LPCTSTR text, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    size_t at = text_.find(ViewOf(text), static_cast<size_t>(start));
    return at == Text::npos ? -1 : static_cast<int>(at);
}
int CString::ReverseFind(TCHAR ch) const {
    size_t at = text_.rfind(ch);
    return at == Text::npos ? -1 : static_cast<int>(at);
}
int CString::FindOneOf(LPCTSTR set) const {
    size_t at = text_.find_first_of(ViewOf(set));
    return at == Text::npos ? -1 : static_cast<int>(at);
}

void CString::FormatV(LPCTSTR format, va_list args) {
    text_.clear();
    if (!format) return;
    va_list measure;
    va_copy(measure, args);
#ifdef UNICODE
    int n = _vsnwprintf(nullptr, 0, format, measure);
#else
    int n = _vsnprintf(nullptr, 0, format, measure);
#endif
    va_end(measure);
    if (n <= 0) return;
    text_.resize(static_cast<size_t>(n) + 1);
#ifdef UNICODE
    _vsnwprintf(text_.data(), text_.size(), format, args);
#else
    _vsnprintf(text_.data(), text_.size(), format, args);
#endif
    text_.resize(static_cast<size_t>(n));
}

void CString::Format(LPCTSTR format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::Format(UINT formatId, ...) {
    CString format;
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
    more.FormatV(format, args);
    va_end(args);
    text_ += more.text_;
}

BOOL CString::LoadString(UINT id) {
    // The length-0 form gives the text in place, however long it is.
    LPCWSTR text = nullptr;
    int n = LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || text == nullptr) {
        text_.clear();
        return FALSE;
    }
    text_ = afxos::FromWide(std::u16string_view(text, static_cast<size_t>(n)));
    return TRUE;
}

LPTSTR CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) text_.resize(static_cast<size_t>(minLength));
    return text_.data();
}

LPTSTR CString::GetBufferSetLength(int length) {
    text_.resize(static_cast<size_t>(std::max(length, 0)));
    return text_.data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        text_.resize(std::char_traits<TCHAR>::length(text_.c_str()));
    } else if (static_cast<size_t>(newLength) <= text_.size()) {
        text_.resize(static_cast<size_t>(newLength));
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
    for (; *text; ++text)
        hash =
            (hash << 5) + hash + static_cast<UINT>(static_cast<std::make_unsigned_t<TCHAR>>(*text));
    return hash;
}

// ---- CStringArray

CStringArray::CStringArray() = default;
CStringArray::~CStringArray() = default;

int CStringArray::GetSize() const {
    return static_cast<int>(items_.size());
}
void CStringArray::SetSize(int size) {
    items_.resize(static_cast<size_t>(std::max(size, 0)));
}
CString CStringArray::GetAt(int index) const {
    return index >= 0 && index < GetSize() ? items_[static_cast<size_t>(index)] : CString();
}
void CStringArray::SetAt(int index, LPCTSTR text) {
    if (index >= 0 && index < GetSize()) items_[static_cast<size_t>(index)] = CString(text);
}
void CStringArray::SetAtGrow(int index, LPCTSTR text) {
    ElementAt(index) = CString(text);
}
CString& CStringArray::ElementAt(int index) {
    index = std::max(index, 0);
    if (index >= GetSize()) SetSize(index + 1);
    return items_[static_cast<size_t>(index)];
}
int CStringArray::Add(LPCTSTR text) {
    items_.emplace_back(text);
    return GetSize() - 1;
}
int CStringArray::Append(const CStringArray& other) {
    int first = GetSize();
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    return first;
}
void CStringArray::InsertAt(int index, LPCTSTR text, int count) {
    if (index < 0 || count <= 0) return;
    if (index > GetSize()) SetSize(index);
    items_.insert(items_.begin() + index, static_cast<size_t>(count), CString(text));
}
void CStringArray::RemoveAt(int index, int count) {
    if (index < 0 || index >= GetSize()) return;
    Clip(GetSize(), index, count);
    items_.erase(items_.begin() + index, items_.begin() + index + count);
}
void CStringArray::RemoveAll() {
    items_.clear();
}

AFX_END_NAMESPACE
