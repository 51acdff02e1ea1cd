// What several host libraries share: UTF-8/UTF-16 conversion and the case folding by which
// names on the device compare equal.
#include "util/utf.h"

#include <array>

namespace host {

// Works by code point: a high surrogate followed by a low one is joined, and the value then picks
// a form of one to four bytes. The reserve is only a first guess, as one unit can need three
// bytes.
HOSTCPP std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
            // Only joined pairs reach the four-byte form, since a single unit ends at 0xFFFF.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The lead byte gives the length, and the sequence is checked as a whole before anything is
// written. A bad one costs one U+FFFD and one byte, so decoding resumes at the very next byte and
// a good character after a broken lead is kept.
HOSTCPP std::u16string Utf8ToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        uint32_t c;
        size_t len;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            len = 4;
        } else {
            // A continuation byte without a lead, or 0xF8 to 0xFF, which start no sequence.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Tested before the loop, so a sequence cut off by the end of the text is never read past
        // it.
        bool ok = i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (t & 0x3F);
        }
        // Smallest value that needs each length, indexed by len; it turns away overlong forms. C0
        // 80 decodes to 0, below 0x80, and ends as two U+FFFD, one per byte.
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += len;
    }
    return out;
}

// Maps one unit to one unit and returns what has no pair unchanged, so folding never alters a
// text's length; EqualNoCase relies on that when it compares sizes first.
char16_t FoldChar(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    // 0xF7 is the division sign; 32 below it is the multiplication sign, which is no upper case of
    // it.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs upper/lower as even/odd, with a shifted run in the middle.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
        // Letters without a partner in this block; the even/odd rule would pair the odd ones with
        // a stranger.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
    }
    // Final sigma, 0x3C2, stays as it is: 32 below it is 0x3A2, where there is no letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
    // This run lies 80 above its capitals: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
    return c;
}

std::u16string FoldCase(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = FoldChar(c);
    return out;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
}

char16_t LowerChar(char16_t c) {
    // FoldChar is the one source of truth for which letters pair up; this is its inverse.
    static const std::array<char16_t, 0x500> lower = [] {
        // 0x500 entries reach past 0x45F, the highest character FoldChar changes. Each entry
        // starts as itself, so characters without a pair come back unchanged.
        std::array<char16_t, 0x500> t{};
        for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char16_t>(i);
        // Files each lower-case letter under its capital: 'a' folds to 'A', so t['A'] becomes 'a',
        // while t['a'] stays 'a'.
        for (size_t i = t.size(); i-- > 0;) {
            char16_t up = FoldChar(static_cast<char16_t>(i));
            if (up != static_cast<char16_t>(i) && up < t.size()) t[up] = static_cast<char16_t>(i);
        }
        return t;
    }();
    return c < lower.size() ? lower[c] : c;
}

}  // namespace host
