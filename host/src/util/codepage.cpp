// Code page 1252, the device's only 8-bit code page: the one converter between 8-bit and
// UTF-16 text, and the thunk of the A functions.
#include "util/codepage.h"

#include <cstring>

namespace host {
namespace {

// Bytes 0x80-0x9F of code page 1252; the five the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) stand for the control characters of the same number, so every byte round-trips.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Returns false when 1252 has no byte for the character.
bool WideToByte(char16_t c, char* out) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        *out = static_cast<char>(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (k1252High[i] == c) {
            *out = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace

char16_t AnsiChar(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : static_cast<char16_t>(b);
}

std::string WideToAnsiWith(std::u16string_view text, char defaultChar, bool* usedDefault) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char b;
        if (WideToByte(text[i], &b)) {
            out.push_back(b);
            continue;
        }
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        out.push_back(defaultChar);
        if (usedDefault) *usedDefault = true;
    }
    return out;
}

std::u16string AnsiToWide(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i) out[i] = AnsiChar(static_cast<unsigned char>(text[i]));
    return out;
}

HOSTCPP std::string WideToAnsi(std::u16string_view text, bool* usedDefault) {
    if (usedDefault) *usedDefault = false;
    return WideToAnsiWith(text, '?', usedDefault);
}

WideArg::WideArg(LPCSTR text, int length) {
    if (text == nullptr) return;
    converted_ = true;
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    text_ = AnsiToWide(std::string_view(text, n));
}

WideArg WideArg::NameOrAtom(LPCSTR name) {
    if (reinterpret_cast<uintptr_t>(name) >= 0x10000) return WideArg(name);
    WideArg arg;
    arg.other_ = reinterpret_cast<LPCWSTR>(name);
    return arg;
}

}  // namespace host
