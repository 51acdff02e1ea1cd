// Code page 1252 for the A functions' names. The text functions of the host have their own
// conversion; file names need only this one fixed code page.
#include "files_internal.h"

namespace host {
namespace {

// 0x80-0x9F; the five bytes 1252 leaves undefined map to the C1 controls of the same value.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::u16string AnsiToWide(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        wide.push_back(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return wide;
}

std::string WideToAnsi(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) {
        char out = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out = static_cast<char>(c);
        } else {
            for (int i = 0; i < 32; ++i)
                if (kHigh[i] == c) out = static_cast<char>(0x80 + i);
        }
        narrow.push_back(out);
    }
    return narrow;
}

}  // namespace host
