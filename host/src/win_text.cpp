// 8-bit text of the A functions: code page 1252, fixed for the device.
#include <cstring>

#include "win_internal.h"

namespace host::win {
namespace {

// 0x80-0x9F of code page 1252; 0 where the code page has no character.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// A negative length means up to the NUL; a given length is taken as it is, so NULs inside it are
// converted too. Null gives an empty text whatever the length.
std::u16string WideFromAnsi(const char* text, int length) {
    std::u16string out;
    if (text == nullptr) return out;
    size_t n = length < 0 ? strlen(text) : static_cast<size_t>(length);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        char16_t wide = c;
        // Byte 0x80 becomes U+20AC; 0x81 has 0 in the table and keeps its own number, U+0081.
        if (c >= 0x80 && c < 0xA0) wide = kHigh[c - 0x80] != 0 ? kHigh[c - 0x80] : c;
        out.push_back(wide);
    }
    return out;
}

// Writes one byte per UTF-16 unit, so a surrogate pair becomes two '?'.
std::string AnsiFromWide(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        char narrow = '?';
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            narrow = static_cast<char>(c);
        } else {
            // The table's 0 entries cannot match here, because a NUL character has already taken
            // the branch above.
            for (int i = 0; i < 32; ++i)
                if (kHigh[i] == c) narrow = static_cast<char>(0x80 + i);
        }
        out.push_back(narrow);
    }
    return out;
}

// Only the pointer's value is looked at, never what it points to; null counts as an atom name too.
bool IsAtomName(const void* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

}  // namespace host::win
