/*
 * Checks the host's Windows text functions: printf-style formatting in wide and 8-bit forms,
 * conversion between code pages and UTF-16, and the string helpers for numbers, comparison, case,
 * copying and searching. Format tests mostly go through W, A and Sw, which call the va_list
 * functions, compare the returned count with the text's length and hand back the text; ExpectAll
 * then compares rows of results. Tests of truncation call the functions directly, because they
 * must inspect the buffer itself, often filled with '#' so that a stray write shows. The last
 * error and errno outlive a call, so a stale value could satisfy a later check unless it is
 * cleared first.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <functional>
#include <string>

#include "host/win32.h"

namespace {

// Formats with wvsprintfW and checks that the count returned is the length written.
std::u16string W(const char16_t* format, ...) {
    // wsprintf output ends at 1023 characters and a NUL, so 1100 units hold even a result that was
    // cut.
    char16_t buffer[1100];
    va_list args;
    va_start(args, format);
    int n = wvsprintfW(buffer, format, args);
    va_end(args);
    // Reads up to the first NUL. The buffer is not initialised, so the text is right only if the
    // call wrote its own terminator.
    std::u16string text(buffer);
    EXPECT_EQ(n, static_cast<int>(text.size())) << "format " << testing::PrintToString(format);
    return text;
}

// The 8-bit counterpart of W, where the count is in bytes: a euro sign arriving as \x80 counts as
// one.
std::string A(const char* format, ...) {
    char buffer[1100];
    va_list args;
    va_start(args, format);
    int n = wvsprintfA(buffer, format, args);
    va_end(args);
    EXPECT_EQ(n, static_cast<int>(std::string(buffer).size())) << "format " << format;
    return buffer;
}

// Goes through the runtime's vswprintf, which is told the buffer size and knows floating point. A
// result that does not fit in 255 characters and a NUL returns -1, which fails the count check.
std::u16string Sw(const char16_t* format, ...) {
    char16_t buffer[256];
    va_list args;
    va_start(args, format);
    int n = vswprintf(buffer, 256, format, args);
    va_end(args);
    std::u16string text(buffer);
    EXPECT_EQ(n, static_cast<int>(text.size())) << "format " << testing::PrintToString(format);
    return text;
}

// One row of a table. The text in got is formatted while the list is being built, so count
// failures from W or Sw are reported before any row is compared.
struct Case {
    std::u16string got;
    const char16_t* want;
};

// Uses EXPECT, so one wrong row does not hide the rows after it. A failure is reported at this
// loop, and the row has to be found from the two texts printed.
void ExpectAll(std::initializer_list<Case> cases) {
    for (const auto& c : cases) EXPECT_EQ(c.got, std::u16string(c.want));
}

TEST(Format, IntegersFlagsWidthPrecision) {
    // Several rows pin how flags interact. In %08.3d the precision turns zero padding off, so 7
    // becomes 007 behind five spaces. In %#08x the prefix counts towards the width, so 0x1f gives
    // 0x00001f. A negative star width means left alignment: -4 with 7 gives 7 and three spaces.
    // The h size keeps the low 16 bits, so 0x18000 becomes 0x8000, which is -32768 when signed.
    ExpectAll({
        {W(u"0x%08x", 0x1234u), u"0x00001234"},
        {W(u"%02d:%02d:%02d [0x%x] %s: %s\r\n", 9, 5, 7, 0xbeefu, u"Main", u"started"),
         u"09:05:07 [0xbeef] Main: started\r\n"},
        {W(u"%d %i %u", -42, INT_MIN, 4294967295u), u"-42 -2147483648 4294967295"},
        {W(u"%x %X %o %#o %#x %#X %#x", 0xabcdefu, 0xabcdefu, 8u, 8u, 255u, 255u, 0u),
         u"abcdef ABCDEF 10 010 0xff 0XFF 0"},
        {W(u"%5d|%-5d|%05d|%-05d|%05d", 42, 42, 42, 42, -42), u"   42|42   |00042|42   |-0042"},
        {W(u"%+d|% d|%+d|%+u", 5, 5, -5, 5u), u"+5| 5|-5|5"},
        {W(u"%.3d|%.0d|%08.3d|%#08x", 7, 0, 7, 0x1fu), u"007||     007|0x00001f"},
        {W(u"%*d|%-*d|%*d|%.*d", 4, 7, 3, 7, -4, 7, 3, 7), u"   7|7  |7   |007"},
        {W(u"%ld %lu %lx", static_cast<LONG>(-5), static_cast<DWORD>(4000000000u),
           static_cast<DWORD>(0xdeadbeef)),
         u"-5 4000000000 deadbeef"},
        {W(u"%hd %hu %hx", 0x18000, 0x10005, 0x12345), u"-32768 5 2345"},
        {W(u"%I64d %I64u %lld %llu %I64x", INT64_MIN, UINT64_MAX, -1LL, 1ULL << 40,
           0x123456789abcULL),
         u"-9223372036854775808 18446744073709551615 -1 1099511627776 123456789abc"},
        {W(u"%Iu %zu", static_cast<size_t>(1) << 33, static_cast<size_t>(3)), u"8589934592 3"},
        {W(u"%p|%20p", reinterpret_cast<void*>(0xab12), nullptr),
         u"000000000000AB12|    0000000000000000"},
        {W(u"100%% %5%"), u"100% %"},
    });
}

// In a wide format %s and %c take wide text while %S and %C take 8-bit text; h forces 8-bit, and l
// or w forces wide. Narrow arguments are converted through code page 1252, which is why 0x80 comes
// out as the euro sign.
TEST(Format, CharactersAndStringsFollowTheFormatsWidth) {
    ExpectAll({
        {W(u"%c%C%hc%lc%wc", u'Ω', 'A', 'b', u'é', u'z'), u"ΩAbéz"},
        {W(u"%C", 0x80), u"€"},
        {W(u"%s|%S|%hs|%ls|%ws", u"wide", "narrow\x80", "hs", u"ls", u"ws"),
         u"wide|narrow€|hs|ls|ws"},
        {W(u"%s|%S|%ls", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr),
           static_cast<const char16_t*>(nullptr)),
         u"(null)|(null)|(null)"},
        {W(u"[%-6s|%6s|%.2s|%.*s|%3c]", u"ab", u"ab", u"abcdef", 3, u"abcdef", u'x'),
         u"[ab    |    ab|ab|abc|  x]"},
        {W(u"%s", u"\U0001F600 pair"), u"\U0001F600 pair"},
    });
    // An 8-bit format turns the meanings round; wide text arrives in code page 1252.
    EXPECT_EQ(A("%s %S %ls %ws %hs", "abc", u"\u20ac\u00fc", u"x", u"y", "z"),
              "abc \x80\xfc x y z");
    // Both %C and %lc take a wide character here. U+20AC has the byte 0x80 in code page 1252,
    // while U+0100 has none and becomes a question mark.
    EXPECT_EQ(A("%c%C%lc%hc", 'q', u'\u20ac', u'\u0100', 'r'), "q\x80?r");
    EXPECT_EQ(A("%s|%S", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr)),
              "(null)|(null)");
    EXPECT_EQ(A("%-4d|%04x|%s", 7, 0xabu, "end"), "7   |00ab|end");
    // A precision counts characters of the output, and never reads past it.
    const char16_t unterminated[3] = {u'a', u'b', u'c'};
    // The array has no NUL, so the conversion must stop after two characters instead of measuring
    // the string first.
    EXPECT_EQ(A("%.2S", unterminated), "ab");
    const char unterminatedA[3] = {'x', 'y', 'z'};
    // The precision equals the array's length, so looking for a NUL after the third character
    // would already read out of bounds.
    EXPECT_EQ(W(u"%.3S", unterminatedA), u"xyz");
}

// Zero padding goes between sign and digits, so -3.5 in %08.3f is -003.500, eight characters.
// Infinity is padded with spaces even under the 0 flag: -inf in width 5 gets one leading space.
TEST(Format, FloatingPointInTheRuntimeFormsOnly) {
    ExpectAll({
        {Sw(u"%.2f|%e|%g|%g", 3.14159, 12345.678, 0.0001, 1e20), u"3.14|1.234568e+04|0.0001|1e+20"},
        {Sw(u"%08.3f|%-8.1f|%+.1f|% .0f", -3.5, 2.25, 2.0, 7.0), u"-003.500|2.2     |+2.0| 7"},
        {Sw(u"%*.*f|%4.2f|%.6lu", 8, 2, 2.5, 1.0, 42ul), u"    2.50|1.00|000042"},
        {Sw(u"%5f|%05f", __builtin_inf(), -__builtin_inf()), u"  inf| -inf"},
        {Sw(u"%Lf", 1.5L), u"1.500000"},
    });
    // wsprintf has no floating point: the double is taken, the conversion left as written, and
    // the arguments after it still line up.
    EXPECT_EQ(W(u"%f|%d|%.2e|%s", 1.5, 7, 2.5, u"x"), u"%f|7|%.2e|x");
}

// An unknown conversion is copied as written and must leave the argument list alone. In "%*q|%d"
// the single argument 3 belongs to %d, so the star may not take a value before the conversion
// letter is known to be valid. %n counts as unknown too and stores nothing.
TEST(Format, BadTemplatesPrintLiterallyAndTakeNoArgument) {
    ExpectAll({
        {W(u"abc %"), u"abc %"},
        {W(u"%q"), u"%q"},
        {W(u"%5q|%d", 3), u"%5q|3"},
        {W(u"%*q|%d", 3), u"%*q|3"},
        {W(u"%n|%d", 4), u"%n|4"},
        {W(u"%-"), u"%-"},
        {W(u"%I"), u"%I"},
        {W(u"%l"), u"%l"},
        {W(u"%.*"), u"%.*"},
        {W(u"%\u20ac|%d", 5), u"%\u20ac|5"},
        {W(u"0x%08x %s (%d)%", 0x80004005u, u"failed", 5), u"0x80004005 failed (5)%"},
    });
    EXPECT_EQ(A("%q %"), "%q %");
    // The expected text is split in two because a hex escape takes every hex digit after it:
    // "\xe91" would be read as one escape.
    EXPECT_EQ(A("%\xe9%d", 1),
              "%\xe9"
              "1");
}

TEST(Format, WsprintfStopsAt1023Characters) {
    std::u16string big(2000, u'x');
    char16_t buffer[1100];
    // The marks show how far each call writes.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(wsprintfW(buffer, u"%s%d", big.c_str(), 5), 1023);
    EXPECT_EQ(std::u16string(buffer), big.substr(0, 1023));
    // The text fills indexes 0 to 1022 and the NUL sits at 1023, so index 1024 is beyond anything
    // the call may touch.
    EXPECT_EQ(buffer[1024], u'#');
    // A huge width is cut the same way, without building the whole text.
    EXPECT_EQ(wsprintfW(buffer, u"%*d", INT_MAX, 1), 1023);
    // The number is right-aligned, so its one digit lies far past the cut and the last character
    // kept is still padding.
    EXPECT_EQ(buffer[1022], u' ');

    char narrow[1100];
    std::string bigA(1500, 'y');
    // The limit covers the whole output, not each argument: "ab" uses two of the 1023 characters
    // and leaves 1021 for the string.
    EXPECT_EQ(wsprintfA(narrow, "ab%s", bigA.c_str()), 1023);
    EXPECT_EQ(std::string(narrow), "ab" + bigA.substr(0, 1021));
}

TEST(Format, CountLimitedForms) {
    char16_t buffer[8];
    // Refilling before a call keeps the NUL or text of the previous one from being taken for its
    // result.
    auto reset = [&] { std::fill(std::begin(buffer), std::end(buffer), u'#'); };

    // _snwprintf: a NUL only when there is room; -1 and no NUL when cut.
    reset();
    EXPECT_EQ(_snwprintf(buffer, 6, u"%d", 1234), 4);
    EXPECT_EQ(std::u16string(buffer), u"1234");
    reset();
    // The four digits fill the count exactly. That is a success, returning 4, but no NUL is
    // written, so the text has to be read with an explicit length; the '#' at index 4 proves it.
    EXPECT_EQ(_snwprintf(buffer, 4, u"%d", 1234), 4);
    EXPECT_EQ(std::u16string(buffer, 5), u"1234#");
    reset();
    EXPECT_EQ(_snwprintf(buffer, 4, u"%s", u"abcdefg"), -1);
    EXPECT_EQ(std::u16string(buffer, 5), u"abcd#");
    // A null buffer with count 0 only measures: 3 + 1 + 5 = 9 characters, without the NUL.
    EXPECT_EQ(_snwprintf(nullptr, 0, u"%s-%d", u"abc", 12345), 9);

    // _vsnprintf, its 8-bit twin: the same rules, %S wide, and no length limit.
    auto narrow = [](char* out, size_t count, const char* format, ...) {
        va_list args;
        va_start(args, format);
        int n = _vsnprintf(out, count, format, args);
        va_end(args);
        return n;
    };
    char bytes[8];
    std::fill(std::begin(bytes), std::end(bytes), '#');
    EXPECT_EQ(narrow(bytes, 4, "%S", u"abcdefg"), -1);
    EXPECT_EQ(std::string(bytes, 5), "abcd#");
    EXPECT_EQ(narrow(bytes, 8, "%S%d", u"\u00e9", 12), 3);
    EXPECT_EQ(std::string(bytes),
              "\xe9"
              "12");
    std::string big(5000, 'z');
    // 5000 characters and the two brackets, well past the 1023 at which wsprintf stops.
    EXPECT_EQ(narrow(nullptr, 0, "<%s>", big.c_str()), 5002);

    // swprintf: the size includes the NUL, which is always written.
    reset();
    // Size 5 leaves four characters and the NUL. Unlike _snwprintf, the cut text is terminated,
    // though the result is still -1.
    EXPECT_EQ(swprintf(buffer, 5, u"%s", u"abcdefg"), -1);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(buffer[5], u'#');
    reset();
    EXPECT_EQ(swprintf(buffer, 5, u"%s", u"abcd"), 4);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    // With size 0 there is no room even for the NUL, so the call fails.
    EXPECT_EQ(swprintf(buffer, 0, u"x"), -1);
}

TEST(CodePage, All256BytesRoundTripThrough1252) {
    char bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    for (UINT cp : {static_cast<UINT>(CP_ACP), static_cast<UINT>(CP_OEMCP), 1252u}) {
        char16_t wide[256];
        // The length is given explicitly because byte 0 is a NUL and would end the conversion at
        // once with -1. The ASSERT stops the test before the loops read an unfilled array.
        ASSERT_EQ(MultiByteToWideChar(cp, 0, bytes, 256, wide, 256), 256) << cp;
        for (int i = 0; i < 0x80; ++i) EXPECT_EQ(wide[i], i);
        for (int i = 0xA0; i < 0x100; ++i) EXPECT_EQ(wide[i], i);
        EXPECT_EQ(wide[0x80], u'\u20ac');
        EXPECT_EQ(wide[0x8A], u'\u0160');
        EXPECT_EQ(wide[0x92], u'\u2019');
        EXPECT_EQ(wide[0x99], u'\u2122');
        EXPECT_EQ(wide[0x9F], u'\u0178');
        // Code page 1252 assigns no character to these five bytes. They map to the control code of
        // the same number, which is what lets them survive the way back.
        for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(wide[undefined], undefined);

        char back[256];
        // Starts as TRUE, so the check below passes only if the call itself stores FALSE.
        BOOL usedDefault = TRUE;
        ASSERT_EQ(WideCharToMultiByte(cp, 0, wide, 256, back, 256, nullptr, &usedDefault), 256);
        EXPECT_FALSE(usedDefault);
        EXPECT_EQ(std::string(back, 256), std::string(bytes, 256));
    }
}

TEST(CodePage, UnconvertibleTextIsMarked) {
    char out[16] = {};
    BOOL usedDefault = FALSE;
    // U+0080 is not the euro: 1252 has no byte for it.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u0100\u6f22\u20ac\u0080", -1, out, 16, nullptr,
                                  &usedDefault),
              5);
    // U+0100 and U+6F22 have no byte and become question marks, the euro becomes 0x80, and U+0080
    // is a third question mark. Four bytes and the NUL make the 5 returned above.
    EXPECT_STREQ(out, "??\x80?");
    EXPECT_TRUE(usedDefault);

    // A surrogate pair is one character; the caller's default character is used.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"a\U0001F600b", -1, out, 16, "#", &usedDefault), 4);
    EXPECT_STREQ(out, "a#b");
    EXPECT_TRUE(usedDefault);

    EXPECT_EQ(
        WideCharToMultiByte(CP_ACP, 0, u"Gr\u00fc\u00dfe", -1, out, 16, nullptr, &usedDefault), 6);
    EXPECT_STREQ(out,
                 "Gr\xfc\xdf"
                 "e");
    // The flag was TRUE after the previous call, so a conversion without loss has to reset it.
    EXPECT_FALSE(usedDefault);
}

TEST(CodePage, SizeQueriesAndShortBuffers) {
    char16_t wide[8];
    char narrow[8];
    // A size of 0 asks for the length needed. With -1 as source length the NUL is included: 5 + 1
    // = 6.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "hello", -1, nullptr, 0), 6);
    SetLastError(0);
    // One unit short is a failure returning 0, not a shortened success.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "hello", -1, wide, 5), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "hello", -1, wide, 6), 6);
    EXPECT_EQ(std::u16string(wide), u"hello");
    // An explicit length converts just that many bytes and adds no NUL.
    std::fill(std::begin(wide), std::end(wide), u'#');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "hello", 3, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide, 4), u"hel#");

    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"h\u20acllo", -1, nullptr, 0, nullptr, nullptr), 6);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"hello", -1, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The euro sign is three bytes in UTF-8, and the NUL makes four.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", -1, nullptr, 0, nullptr, nullptr), 4);

    BOOL used;
    // Each call breaks one rule: an empty source length, a null source, a null destination with a
    // size, a code page that is not supported, a default-used pointer with UTF-8, and a negative
    // length other than -1.
    std::function<int()> bad[] = {
        [&] { return MultiByteToWideChar(CP_ACP, 0, "x", 0, wide, 8); },
        [&] { return MultiByteToWideChar(CP_ACP, 0, nullptr, -1, wide, 8); },
        [&] { return MultiByteToWideChar(CP_ACP, 0, "x", -1, nullptr, 8); },
        [&] { return MultiByteToWideChar(932, 0, "x", -1, wide, 8); },
        [&] { return WideCharToMultiByte(CP_UTF8, 0, u"x", -1, narrow, 8, nullptr, &used); },
        [&] { return WideCharToMultiByte(CP_ACP, 0, u"x", -2, narrow, 8, nullptr, nullptr); },
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        // Cleared on every round, since otherwise the error of the previous call would satisfy the
        // check.
        SetLastError(0);
        EXPECT_EQ(bad[i](), 0) << i;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << i;
    }
}

TEST(CodePage, Utf8) {
    char narrow[16];
    char16_t wide[16];
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, 0, u"a\u20ac\U0001F600", -1, narrow, 16, nullptr, nullptr), 9);
    EXPECT_STREQ(narrow, "a\xe2\x82\xac\xf0\x9f\x98\x80");
    // The way back gives one unit each for the letter and the euro, two for the surrogate pair and
    // one for the NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, narrow, -1, wide, 16), 5);
    EXPECT_EQ(std::u16string(wide), u"a\u20ac\U0001F600");

    // Bad bytes become U+FFFD unless the caller asks for an error.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xc3(", 2, wide, 16), 2);
    // 0xC3 opens a two-byte sequence that '(' cannot continue. The lead byte alone is replaced,
    // and the bracket is kept as a character of its own.
    EXPECT_EQ(std::u16string(wide, 2), u"\ufffd(");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xc3(", 2, wide, 16), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xc3\xa9", 2, wide, 16), 1);
    // A high surrogate followed directly by the NUL has no partner, so it cannot be encoded.
    const char16_t lone[] = {u'a', 0xD800, 0};
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, narrow, 16, nullptr, nullptr),
        0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(Strings, WtolAndFriends) {
    // Parsing skips leading white space, takes one sign and stops at the first non-digit: "0x1A"
    // gives 0, and so does a sign followed by a space. Values outside 32 bits are clamped to the
    // nearest limit.
    struct {
        const char16_t* text;
        long want;
    } cases[] = {
        {u"123", 123},
        {u"  -42x", -42},
        {u"\t\r\n+7", 7},
        {u"abc", 0},
        {u"", 0},
        {u" - 5", 0},
        {u"0x1A", 0},
        {u"007", 7},
        {u"2147483647", INT32_MAX},
        {u"99999999999", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        {u"-99999999999", INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_wtol(c.text), c.want) << testing::PrintToString(c.text);
        EXPECT_EQ(_wtoi(c.text), static_cast<int>(c.want)) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(_wtol(nullptr), 0);

    char16_t* end = nullptr;
    const char16_t* text = u" 0x1fZ";
    EXPECT_EQ(wcstol(text, &end, 0), 31);
    // Base 0 reads the 0x prefix as hexadecimal. The space, the prefix and "1f" are five units, so
    // end points at the Z.
    EXPECT_EQ(end, text + 5);
    EXPECT_EQ(wcstol(u"0755", nullptr, 0), 0755);
    EXPECT_EQ(wcstol(u"ff", nullptr, 16), 255);
    EXPECT_EQ(wcstol(u"zz", &end, 10), 0);
    // With no digits to read, end goes back to the start of the text.
    EXPECT_EQ(*end, u'z');
    // The minus sign is applied within 32 bits, although unsigned long may be wider on the host.
    EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 0xFFFFFFFFul);
    // A successful call does not clear errno, so it is zeroed before the overflow by one.
    errno = 0;
    EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 0xFFFFFFFFul);
    EXPECT_EQ(errno, ERANGE);

    char16_t buffer[40];
    EXPECT_EQ(std::u16string(_itow(-42, buffer, 10)), u"-42");
    EXPECT_EQ(std::u16string(_itow(0, buffer, 10)), u"0");
    // The minus sign belongs to base 10; base 16 prints the 32-bit pattern.
    EXPECT_EQ(std::u16string(_itow(-1, buffer, 16)), u"ffffffff");
    EXPECT_EQ(std::u16string(_ltow(INT32_MIN, buffer, 10)), u"-2147483648");
    EXPECT_EQ(std::u16string(_ltow(255, buffer, 2)), u"11111111");
    EXPECT_EQ(std::u16string(_ultow(0xFFFFFFFFul, buffer, 10)), u"4294967295");
    EXPECT_EQ(std::u16string(_ultow(35, buffer, 36)), u"z");
}

TEST(Strings, CompareIgnoringCase) {
    EXPECT_EQ(lstrcmpiW(u"\u00c4rger \u0416", u"\u00e4RGER \u0436"), 0);
    // The lstrcmp family is held to exactly -1, 0 or 1, whereas the runtime compares are checked
    // by sign or for equality.
    EXPECT_EQ(lstrcmpiW(u"abc", u"ABD"), -1);
    EXPECT_EQ(lstrcmpiW(u"abcd", u"ABC"), 1);
    EXPECT_EQ(_wcsicmp(u"\u0160koda", u"\u0161KODA"), 0);
    // Ordered as lower case: '_' sorts before letters.
    EXPECT_LT(_wcsicmp(u"_x", u"Ax"), 0);
    EXPECT_EQ(_wcsnicmp(u"abcX", u"ABCy", 3), 0);
    EXPECT_NE(_wcsnicmp(u"abcX", u"ABCy", 4), 0);
    // Both texts end before the count of 10, and the comparison stops at their NULs.
    EXPECT_EQ(_wcsnicmp(u"ab", u"AB", 10), 0);
    EXPECT_EQ(lstrcmpiA("\xc4rger", "\xe4RGER"), 0);
    EXPECT_EQ(_stricmp("Hello", "hELLO"), 0);
    EXPECT_LT(_stricmp("ABC", "abd"), 0);
    EXPECT_EQ(_strnicmp("ABCx", "abcy", 3), 0);

    // Case-sensitive compares are by code unit.
    EXPECT_EQ(lstrcmpW(u"a", u"B"), 1);
    EXPECT_EQ(lstrcmpW(u"abc", u"abc"), 0);
    EXPECT_EQ(lstrcmpA("a", "ab"), -1);
    // Bytes above 0x7F sort after ASCII; comparing them as signed char would turn the order round.
    EXPECT_EQ(lstrcmpA("\x80", "a"), 1);
    // A null pointer sorts before any text here, and two null pointers are equal.
    EXPECT_EQ(lstrcmpW(nullptr, u"a"), -1);
    EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
    EXPECT_GT(wcscmp(u"b", u"a"), 0);
    EXPECT_EQ(wcsncmp(u"abX", u"abY", 2), 0);
}

TEST(Strings, StrdupCopiesWhatFreeReleases) {
    char text[] = "caf\xe9 line";
    char* copy = _strdup(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    // Changing the source afterwards shows that the copy has storage of its own.
    text[0] = 'X';
    EXPECT_EQ(copy[0], 'c');
    free(copy);  // the C library's free, as a caller on the platform would
    char* empty = _strdup("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    free(empty);
    EXPECT_EQ(_strdup(nullptr), nullptr);
}

TEST(Strings, ChangeCase) {
    char16_t text[] = u"Stra\u00dfe \u00ff \u00e4 \u0107 \u0444 \u03c9 x1";
    // The text is converted in place and the same pointer returned. The sharp s has no single
    // upper-case character and stays, while U+00FF moves out of Latin-1 to U+0178.
    EXPECT_EQ(CharUpperW(text), text);
    EXPECT_EQ(std::u16string(text), u"STRA\u00dfE \u0178 \u00c4 \u0106 \u0424 \u03a9 X1");
    EXPECT_EQ(std::u16string(CharLowerW(text)),
              u"stra\u00dfe \u00ff \u00e4 \u0107 \u0444 \u03c9 x1");
    // One character passed in place of a pointer.
    auto one = [](LPWSTR (*f)(LPWSTR), char16_t c) {
        // A pointer value that fits in 16 bits is taken as a character, and the result comes back
        // in the low bits of the returned pointer.
        return static_cast<char16_t>(reinterpret_cast<uintptr_t>(f(reinterpret_cast<LPWSTR>(c))));
    };
    EXPECT_EQ(one(CharUpperW, u'\u00e4'), u'\u00c4');
    EXPECT_EQ(one(CharLowerW, u'\u0416'), u'\u0436');
    EXPECT_EQ(towupper(u'q'), u'Q');
    EXPECT_EQ(towlower(u'\u0178'), u'\u00ff');
    char16_t mixed[] = u"MiXeD";
    EXPECT_EQ(std::u16string(_wcslwr(mixed)), u"mixed");
    EXPECT_EQ(std::u16string(_wcsupr(mixed)), u"MIXED");
}

TEST(Strings, CopyConcatenateSearch) {
    char16_t buffer[16];
    // The count includes the NUL, so 4 copies three characters.
    EXPECT_EQ(lstrcpynW(buffer, u"abcdef", 4), buffer);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(std::u16string(lstrcatW(lstrcpyW(buffer, u"ab"), u"cd")), u"abcd");
    EXPECT_EQ(lstrlenW(buffer), 4);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    char narrow[16];
    EXPECT_STREQ(lstrcpynA(narrow, "abcdef", 3), "ab");
    EXPECT_STREQ(lstrcatA(lstrcpyA(narrow, "x"), "yz"), "xyz");
    EXPECT_EQ(lstrlenA(narrow), 3);

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    wcsncpy(buffer, u"ab", 5);
    // wcsncpy pads with NULs up to its count of 5 and leaves index 5 alone. The explicit lengths
    // keep those NULs in the comparison.
    EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"ab\0\0\0#", 6));
    wcsncat(buffer, u"cdef", 2);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    EXPECT_EQ(wcslen(buffer), 4u);

    const char16_t* path = u"\\dir\\sub\\file.txt";
    EXPECT_EQ(wcschr(path, u'\\'), path);
    EXPECT_EQ(wcsrchr(path, u'\\'), path + 8);
    // The terminator can be searched for as well, and is found at index 17, the length of the
    // path.
    EXPECT_EQ(wcschr(path, u'\0'), path + 17);
    EXPECT_EQ(wcschr(path, u'z'), nullptr);
    EXPECT_EQ(wcsstr(path, u"sub"), path + 5);
    EXPECT_EQ(wcsstr(path, u"subx"), nullptr);
    // The overloads on writable text give writable pointers into it.
    char16_t name[] = u"file.txt";
    *wcschr(name, u'.') = u'_';
    *wcsstr(name, u"txt") = u'T';
    EXPECT_EQ(std::u16string(name), u"file_Txt");
    EXPECT_TRUE(iswspace(u'\t') && iswspace(u'\u3000') && !iswspace(u'x'));
    EXPECT_TRUE(iswdigit(u'7') && !iswdigit(u'a'));
}

}  // namespace
