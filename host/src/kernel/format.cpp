// The formatter behind wsprintf, _snwprintf and swprintf, for 8-bit and UTF-16 formats.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include "host/false_reports.h"

#include "host/text.h"
#include "util/codepage.h"

namespace {

// wsprintf never writes more than this many characters, the NUL included.
constexpr size_t kWsprintfLimit = 1024;
// Larger float precisions only add zeros that no caller asks for; they would cost memory.
constexpr int kMaxFloatPrecision = 4096;

// Only the floating-point case of Format looks at this; every other conversion comes out the same
// for both flavours.
enum class Flavour {
    Windows,  // wsprintf: integers, characters and strings, no floating point
    Crt,      // the runtime library's printf: floating point as well
};

// Keeps up to `cap` characters and counts all of them, so that a huge width costs nothing.
template <class Ch>
class Sink {
public:
    // `cap` counts characters of text, not the terminator, so a caller that needs a NUL leaves
    // room for it: vswprintf passes size - 1, while Snprintf passes its whole count.
    explicit Sink(size_t cap) : cap_(cap) {}

    // The full length is counted before the cut. With a cap of 5 and "abc" held, Put("defg")
    // leaves "abcde" and a total of 7.
    void Put(std::basic_string_view<Ch> s) {
        total_ += s.size();
        if (text_.size() < cap_) text_.append(s.substr(0, cap_ - text_.size()));
    }
    void Pad(Ch c, size_t n) {
        total_ += n;
        if (text_.size() < cap_) text_.append(std::min(n, cap_ - text_.size()), c);
    }

    const std::basic_string<Ch>& Text() const { return text_; }
    size_t Total() const { return total_; }
    // Text of exactly `cap_` characters is not cut; Snprintf relies on this to return a full count
    // for an exact fit.
    bool Cut() const { return total_ > cap_; }

private:
    size_t cap_;
    size_t total_ = 0;
    std::basic_string<Ch> text_;
};

template <class Ch>
std::basic_string<Ch> FromNarrow(std::string_view s) {
    if constexpr (std::is_same_v<Ch, char>)
        return std::string(s);
    else
        return host::AnsiToWide(s);
}

// The converted text need not have as many characters as the source, which is why FormatString
// applies the precision a second time after converting.
template <class Ch>
std::basic_string<Ch> FromWide(std::u16string_view s) {
    if constexpr (std::is_same_v<Ch, char>)
        return host::WideToAnsi(s);
    else
        return std::u16string(s);
}

// For integers only LongLong and Pointer read 64 bits; the rest read 32, and Short and Char then
// narrow the value. Long and Wide make %c and %s take wide text, and LongDouble matters only to
// floating point.
enum class Size { None, Short, Char, Long, LongLong, Pointer, LongDouble, Wide };

// A precision of -1 means none was given, which differs from 0: for the value 0, "%d" prints "0"
// but "%.0d" prints nothing. The two star flags tell Format to fetch the number from the arguments
// after parsing.
struct Field {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    bool widthStar = false, precisionStar = false;
    int width = 0;
    int precision = -1;
    Size size = Size::None;
    char conv = 0;
};

// Without digits the result is 0, so "%.d" has precision 0. Once n exceeds 214748363, the next
// digit sets it to 214748364, where it stays however many digits follow; that keeps n * 10 from
// overflowing.
template <class Ch>
int ReadNumber(const Ch*& p) {
    int n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        n = n > INT_MAX / 10 - 1 ? INT_MAX / 10 : n * 10 + (*p - '0');
    return n;
}

// Parses what follows a '%'; returns false, with p past what was read, when the conversion is
// not one this formatter knows. Reads no argument.
template <class Ch>
bool Parse(const Ch*& p, Field& field) {
    // Flags may come in any order and repeat. A leading 0 is consumed here as a flag, so in "%08d"
    // the width read afterwards is 8.
    for (;; ++p) {
        if (*p == '-')
            field.left = true;
        else if (*p == '+')
            field.plus = true;
        else if (*p == ' ')
            field.space = true;
        else if (*p == '#')
            field.alt = true;
        else if (*p == '0')
            field.zero = true;
        else
            break;
    }
    if (*p == '*') {
        field.widthStar = true;
        ++p;
    } else {
        field.width = ReadNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            field.precisionStar = true;
            ++p;
        } else {
            field.precision = ReadNumber(p);
        }
    }
    switch (*p) {
        case 'h':
            ++p;
            field.size = Size::Short;
            if (*p == 'h') {
                ++p;
                field.size = Size::Char;
            }
            break;
        case 'l':
            ++p;
            field.size = Size::Long;
            if (*p == 'l') {
                ++p;
                field.size = Size::LongLong;
            }
            break;
        case 'w':
            ++p;
            field.size = Size::Wide;
            break;
        case 'L':
            ++p;
            field.size = Size::LongDouble;
            break;
        case 'j':
            ++p;
            field.size = Size::LongLong;
            break;
        case 'z':
        case 't':
            ++p;
            field.size = Size::Pointer;
            break;
        case 'I':
            ++p;
            if (p[0] == '6' && p[1] == '4') {
                p += 2;
                field.size = Size::LongLong;
            } else if (p[0] == '3' && p[1] == '2') {
                p += 2;
                field.size = Size::Long;
            } else {
                field.size = Size::Pointer;
            }
            break;
        default:
            break;
    }
    Ch c = *p;
    // p stays on the NUL here, so Format's loop still sees the end of the text; a format of "100%"
    // prints its lone percent sign as it stands.
    if (c == 0) return false;
    ++p;
    static constexpr std::string_view kKnown = "diuxXocCsSpeEfFgGaA%";
    // The range test must come before the narrowing: the UTF-16 unit 0x0164 would otherwise become
    // 0x64 and pass for 'd'. The unknown character has already been consumed, so Format echoes it
    // with the rest of the conversion.
    if (static_cast<uint32_t>(c) > 0x7F ||
        kKnown.find(static_cast<char>(c)) == std::string_view::npos)
        return false;
    field.conv = static_cast<char>(c);
    return true;
}

// Writes prefix (sign, "0x"), then body, padded to the width: zeros between them when asked,
// spaces otherwise.
template <class Ch>
void Emit(Sink<Ch>& out, const Field& field, std::string_view prefix,
          std::basic_string_view<Ch> body, bool zeroPad) {
    size_t length = prefix.size() + body.size();
    // The width must not be negative here; Format has already turned a negative one into left
    // alignment. The comparison comes first because the unsigned subtraction would wrap when the
    // text is longer than the width.
    size_t pad = static_cast<size_t>(field.width) > length ? field.width - length : 0;
    // At most one of the three Pad calls runs, and left alignment wins over zeros. For width 8,
    // prefix "-" and body "42" the padding is 5, which gives "-0000042" with zeros and "     -42"
    // without.
    if (!field.left && !zeroPad) out.Pad(' ', pad);
    out.Put(FromNarrow<Ch>(prefix));
    if (!field.left && zeroPad) out.Pad('0', pad);
    out.Put(body);
    if (field.left) out.Pad(' ', pad);
}

// The sign is split from the magnitude first, so that the digits come from unsigned arithmetic.
// The argument list is taken by reference so that the next conversion goes on after this argument.
template <class Ch>
void FormatInteger(Sink<Ch>& out, const Field& field, va_list& args) {
    bool isSigned = field.conv == 'd' || field.conv == 'i';
    uint64_t magnitude;
    bool negative = false;
    // `long` (%l) is 32 bits on the platform the formats were written for, and DWORD and LONG
    // arguments are passed as 32-bit values, so %l reads 32 bits.
    if (field.size == Size::LongLong || field.size == Size::Pointer) {
        static_assert(sizeof(size_t) == sizeof(uint64_t));
        uint64_t v = va_arg(args, uint64_t);
        negative = isSigned && static_cast<int64_t>(v) < 0;
        // Unsigned negation also holds for the smallest value: INT64_MIN gives 2^63, which its
        // signed type could not represent.
        magnitude = negative ? 0 - v : v;
    } else {
        uint32_t v = va_arg(args, unsigned int);
        // Short arguments arrive widened to int, so only the low 16 bits count: 0xFFFF becomes -1
        // for %hd and 65535 for %hu. The signed case is extended to 32 bits again, so that the
        // sign test below works.
        if (field.size == Size::Short)
            v = isSigned ? static_cast<uint32_t>(static_cast<int16_t>(v))
                         : static_cast<uint16_t>(v);
        if (field.size == Size::Char)
            v = isSigned ? static_cast<uint32_t>(static_cast<int8_t>(v)) : static_cast<uint8_t>(v);
        negative = isSigned && static_cast<int32_t>(v) < 0;
        magnitude = negative ? 0u - v : v;
    }
    unsigned radix = field.conv == 'o' ? 8 : (field.conv == 'x' || field.conv == 'X') ? 16 : 10;
    const char* digitSet = field.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    // Remainders come lowest digit first, hence the insertion at the front. A magnitude of 0
    // leaves the string empty, and only a missing precision turns that into "0".
    for (uint64_t v = magnitude; v; v /= radix) digits.insert(digits.begin(), digitSet[v % radix]);
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    if (field.precision < 0 && digits.empty()) digits = "0";
    HOST_STRING_COPY_FALSE_REPORTS_END
    if (field.precision > 0 && digits.size() < static_cast<size_t>(field.precision))
        digits.insert(0, field.precision - digits.size(), '0');
    // The octal mark is one leading zero, added after the precision and only if none is there:
    // "%#.3o" of 8 is already "010" and stays so, while "%#.0o" of 0 becomes "0".
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    if (field.alt && radix == 8 && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    HOST_STRING_COPY_FALSE_REPORTS_END

    std::string prefix;
    if (negative)
        prefix = "-";
    else if (isSigned && field.plus)
        prefix = "+";
    else if (isSigned && field.space)
        prefix = " ";
    // The mark goes into the prefix, not the digits, so that zero padding falls behind it: "%#08x"
    // of 255 gives "0x0000ff". Zero gets no mark.
    if (field.alt && radix == 16 && magnitude != 0) prefix += field.conv == 'X' ? "0X" : "0x";
    // A given precision turns zero padding off: "%08.3d" of 5 is five spaces and "005".
    Emit<Ch>(out, field, prefix, FromNarrow<Ch>(digits),
             field.zero && !field.left && field.precision < 0);
}

// Prints every digit of the address, 16 for a 64-bit pointer, filled from the right; a null
// pointer is all zeros. Of the field only the width and left alignment have an effect.
template <class Ch>
void FormatPointer(Sink<Ch>& out, const Field& field, va_list& args) {
    auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
    std::string digits(sizeof(void*) * 2, '0');
    for (size_t i = digits.size(); i-- > 0; v >>= 4) digits[i] = "0123456789ABCDEF"[v & 15];
    Emit<Ch>(out, field, "", FromNarrow<Ch>(digits), false);
}

// Whether %c/%s take wide text: the size prefix decides, else the case of the conversion
// relative to the format's own width.
template <class Ch>
bool WideArgument(const Field& field) {
    // With no prefix, %s in a UTF-16 format takes wide text and %S narrow; in an 8-bit format it
    // is the reverse. The prefixes override the letter, so %hS is narrow and %ls wide in both.
    if (field.size == Size::Long || field.size == Size::Wide) return true;
    if (field.size == Size::Short) return false;
    bool lower = field.conv == 'c' || field.conv == 's';
    return std::is_same_v<Ch, char16_t> ? lower : !lower;
}

template <class Ch>
void FormatChar(Sink<Ch>& out, const Field& field, va_list& args) {
    int v = va_arg(args, int);
    std::basic_string<Ch> text = WideArgument<Ch>(field)
                                     ? FromWide<Ch>(std::u16string(1, static_cast<char16_t>(v)))
                                     : FromNarrow<Ch>(std::string(1, static_cast<char>(v)));
    // Ch is spelled out because it cannot be deduced from a string passed where a view is
    // expected.
    Emit<Ch>(out, field, "", text, false);
}

// The precision is tested before the character is read, so "%.3s" may be given three characters
// with no terminator.
template <class T>
std::basic_string_view<T> Bounded(const T* s, int precision) {
    size_t n = 0;
    while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n]) ++n;
    return {s, n};
}

template <class Ch>
void FormatString(Sink<Ch>& out, const Field& field, va_list& args) {
    std::basic_string<Ch> text;
    if (WideArgument<Ch>(field)) {
        const char16_t* s = va_arg(args, const char16_t*);
        text = s ? FromWide<Ch>(Bounded(s, field.precision)) : FromNarrow<Ch>("(null)");
    } else {
        const char* s = va_arg(args, const char*);
        text = FromNarrow<Ch>(s ? Bounded(s, field.precision) : std::string_view("(null)"));
    }
    if (field.precision >= 0 && text.size() > static_cast<size_t>(field.precision))
        text.resize(field.precision);
    Emit<Ch>(out, field, "", text, false);
}

template <class Ch>
void FormatFloat(Sink<Ch>& out, const Field& field, va_list& args) {
    // Built without width: padding is done here, so that no width can make a huge buffer.
    std::string f = "%";
    if (field.plus) f += '+';
    if (field.space) f += ' ';
    if (field.alt) f += '#';
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    if (field.precision >= 0)
        f += "." + std::to_string(std::min(field.precision, kMaxFloatPrecision));
    HOST_STRING_COPY_FALSE_REPORTS_END
    std::string body;
    // The first call only measures; the second needs one more place for its NUL, which is then
    // trimmed off. If measuring fails, the body stays empty and only padding is written.
    auto print = [&](auto value) {
        int n = std::snprintf(nullptr, 0, f.c_str(), value);
        if (n < 0) return;
        body.resize(static_cast<size_t>(n) + 1);
        std::snprintf(body.data(), body.size(), f.c_str(), value);
        body.resize(static_cast<size_t>(n));
    };
    // The 'L' in the built format and the type taken from the list must agree, as snprintf reads
    // the value by that format.
    if (field.size == Size::LongDouble) {
        f += 'L';
        f += field.conv;
        print(va_arg(args, long double));
    } else {
        f += field.conv;
        print(va_arg(args, double));
    }
    // Zeros go after the sign (and a hexadecimal "0x"); infinities and NaNs get spaces.
    size_t split = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    if ((field.conv == 'a' || field.conv == 'A') && body.size() > split + 1 && body[split] == '0')
        split += 2;
    bool finite = !body.empty() && body.back() >= '0' && body.back() <= '9';
    // The sign travels as the prefix: "%08.2f" of -1.5 prints "-1.50" into the body, which becomes
    // "-", three zeros and "1.50".
    Emit<Ch>(out, field, body.substr(0, split), FromNarrow<Ch>(body.substr(split)),
             field.zero && !field.left && finite);
}

template <class Ch>
void Format(Sink<Ch>& out, const Ch* format, va_list& args, Flavour flavour) {
    const Ch* p = format;
    while (*p) {
        const Ch* run = p;
        while (*p && *p != '%') ++p;
        out.Put(std::basic_string_view<Ch>(run, p - run));
        if (!*p) break;
        // Marks the percent sign, so that a conversion that is not carried out can be copied to
        // the output whole.
        const Ch* start = p++;
        Field field;
        if (!Parse(p, field)) {
            out.Put(std::basic_string_view<Ch>(start, p - start));
            continue;
        }
        // Starred numbers are taken in the order the caller passed them: width, then precision,
        // then the value itself.
        if (field.widthStar) {
            field.width = va_arg(args, int);
            if (field.width < 0) {
                field.left = true;
                // Negating INT_MIN would overflow, so it becomes the largest width instead.
                field.width = field.width == INT_MIN ? INT_MAX : -field.width;
            }
        }
        if (field.precisionStar) {
            field.precision = va_arg(args, int);
            // A negative starred precision counts as none given.
            if (field.precision < 0) field.precision = -1;
        }
        switch (field.conv) {
            case '%':
                // p - 1 is the closing percent sign, so "%5%" prints a single one without padding.
                out.Put(std::basic_string_view<Ch>(p - 1, 1));
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                FormatInteger(out, field, args);
                break;
            case 'p':
                FormatPointer(out, field, args);
                break;
            case 'c':
            case 'C':
                FormatChar(out, field, args);
                break;
            case 's':
            case 'S':
                FormatString(out, field, args);
                break;
            default:  // floating point
                if (flavour == Flavour::Crt) {
                    FormatFloat(out, field, args);
                } else {
                    // The caller did pass a double: take it, so that later arguments stay in
                    // step, and show the conversion unformatted.
                    if (field.size == Size::LongDouble)
                        (void)va_arg(args, long double);
                    else
                        (void)va_arg(args, double);
                    out.Put(std::basic_string_view<Ch>(start, p - start));
                }
                break;
        }
    }
}

// Where va_list is an array type, a parameter of it is really a pointer and cannot bind to
// Format's reference; the copy can, and the caller's list stays where it was. A null format gives
// empty text.
template <class Ch>
Sink<Ch> Run(size_t cap, const Ch* format, va_list args, Flavour flavour) {
    Sink<Ch> out(cap);
    va_list copy;
    va_copy(copy, args);
    if (format) Format(out, format, copy, flavour);
    va_end(copy);
    return out;
}

// The buffer's size is not known here, so it must have room for the result, up to 1024 characters
// with the NUL. Longer text is cut silently, and the return value counts what was stored.
template <class Ch>
int Wsprintf(Ch* buffer, const Ch* format, va_list args) {
    if (!buffer) return 0;
    Sink<Ch> out = Run(kWsprintfLimit - 1, format, args, Flavour::Windows);
    std::memcpy(buffer, out.Text().data(), out.Text().size() * sizeof(Ch));
    buffer[out.Text().size()] = 0;
    return static_cast<int>(out.Text().size());
}

// With a count of 3, "ab" is stored with a NUL and returns 2, "abc" fills the buffer without a NUL
// and returns 3, and "abcd" stores "abc" without a NUL and returns -1.
template <class Ch>
int Snprintf(Ch* buffer, size_t count, const Ch* format, va_list args) {
    if (!format) return -1;
    // A null buffer with no room asks for the length.
    if (!buffer) {
        if (count != 0) return -1;
        // A cap of 0 stores nothing, yet the total still counts every character.
        Sink<Ch> out = Run<Ch>(0, format, args, Flavour::Crt);
        return out.Total() > INT_MAX ? -1 : static_cast<int>(out.Total());
    }
    Sink<Ch> out = Run(count, format, args, Flavour::Crt);
    const std::basic_string<Ch>& text = out.Text();
    std::memcpy(buffer, text.data(), text.size() * sizeof(Ch));
    if (out.Cut() || text.size() > INT_MAX) return -1;
    if (text.size() < count) buffer[text.size()] = 0;
    return static_cast<int>(text.size());
}

}  // namespace

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
    return Wsprintf(buffer, format, args);
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfW(buffer, format, args);
    va_end(args);
    return n;
}

int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
    return Wsprintf(buffer, format, args);
}

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(buffer, format, args);
    va_end(args);
    return n;
}

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
    return Snprintf(buffer, count, format, args);
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
    return Snprintf(buffer, count, format, args);
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

// Unlike _vsnwprintf, size includes the NUL, and the text is terminated even when cut: with size
// 4, "abcdef" leaves "abc" and a NUL and returns -1. Size 0 is refused first because size - 1
// would wrap.
int vswprintf(char16_t* buffer, size_t size, const char16_t* format, va_list args) {
    if (!buffer || size == 0 || !format) return -1;
    Sink<char16_t> out = Run(size - 1, format, args, Flavour::Crt);
    const std::u16string& text = out.Text();
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    return out.Cut() || text.size() > INT_MAX ? -1 : static_cast<int>(text.size());
}

int swprintf(char16_t* buffer, size_t size, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vswprintf(buffer, size, format, args);
    va_end(args);
    return n;
}
