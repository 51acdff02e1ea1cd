/*
 * Checks how CConfigFile turns the bytes of a provisioning file into a list of entries, mostly
 * without applying them to the registry. Tests write a text or raw bytes to the device, run
 * Process on it and then compare the result word, the error word and the entries in file order.
 * They pin down the line kinds, the limit of 260 characters, the continuation of byte lists, and
 * what is kept when a line is refused. Lookup by name and parsing straight from memory are covered
 * as well.
 */
#include <random>

#include "provisioning_support.h"

namespace {

using provisioning_test::kDevicePath;
using provisioning_test::ProvisioningTest;

using ReaderTest = ProvisioningTest;

std::u16string Repeat(char16_t c, size_t n) {
    return std::u16string(n, c);
}

// The byte order mark is not part of the first line's text. The REGEDIT4 header and the line of
// blanks are passed over without an entry or an error.
TEST_F(ReaderTest, CommentsAndBlankLinesYieldNothing) {
    CConfigFile file;
    EXPECT_EQ(Run(file, u"\uFEFFREGEDIT4\r\n\r\n; a comment\r\n# another\r\n   \r\n", FALSE), 0u);
    EXPECT_EQ(file.EntryCount(), 0u);
}

// A single text covers the accepted forms together, so it also shows that one line does not
// disturb the next. "Skipped" has a value of unknown form: it gives no entry and does not stop the
// parse.
TEST_F(ReaderTest, EveryKindOfLine) {
    CConfigFile file;
    const std::u16string text =
        u"\uFEFF[HKEY_CURRENT_USER\\Software\\Halvoran\\Proxy\\Parameters]\r\n"
        u"\"MarvokServer\"=\"opt.example.net\"\r\n"
        u"\"Path\"=\"C:\\\\dir\\\\file\"\r\n"
        u"\"Port\"=dword:00001f40\n"
        u"\"Empty\"=dword:\r\n"
        u"\"Blob\"=hex:01,02,ab,\\\r\n"
        u"   CD ,ef\r\n"
        u"\"Expand\"=hex(2):41,00,00,00\r\n"
        u"\"None\"=hex:\r\n"
        u"\"Skipped\"=other\r\n"
        u"$ServerOverride=  -12x\r\n"
        u"\"a \r b\"=\"cr stays\"\r\n"
        u"[AB\r\n"  // the last character goes, whatever it is

        // The last line has no LF and still counts.
        u"\"Last\"=\"line\"";
    ASSERT_EQ(Run(file, text, FALSE), 0u);
    // Reaching the end leaves a system error but no result.
    EXPECT_NE(file.GetError(), 0u);

    // The number field serves two kinds: the value of a CONFIG_NUMBER, and the signed directive
    // value cast to DWORD. For the other kinds it is not compared.
    struct Expected {
        DWORD type;
        const char16_t* name;
        const char16_t* text;
        DWORD number;
        std::vector<BYTE> bytes;
    } expected[] = {
        {CONFIG_KEY, u"HKEY_CURRENT_USER\\Software\\Halvoran\\Proxy\\Parameters", u"", 0, {}},
        {CONFIG_STRING, u"MarvokServer", u"opt.example.net", 0, {}},
        {CONFIG_STRING, u"Path", u"C:\\\\dir\\\\file", 0, {}},
        {CONFIG_NUMBER, u"Port", u"", 0x1f40, {}},
        {CONFIG_NUMBER, u"Empty", u"", 0, {}},
        {CONFIG_BINARY, u"Blob", u"", 0, {0x01, 0x02, 0xab, 0xcd, 0xef}},
        {CONFIG_BINARY, u"Expand", u"", 0, {0x41, 0, 0, 0}},
        {CONFIG_BINARY, u"None", u"", 0, {}},
        {CONFIG_DIRECTIVE, u"ServerOverride", u"", static_cast<DWORD>(-12), {}},
        {CONFIG_STRING, u"a \r b", u"cr stays", 0, {}},
        {CONFIG_KEY, u"A", u"", 0, {}},
        {CONFIG_STRING, u"Last", u"line", 0, {}},
    };
    // The count has to match before the loop, because the loop indexes expected by the entry
    // number.
    ASSERT_EQ(file.EntryCount(), std::size(expected));
    for (DWORD i = 0; i < file.EntryCount(); ++i) {
        const ConfigEntry& e = *file.Entry(i);
        const Expected& x = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.type, x.type);
        EXPECT_EQ(e.name, x.name);
        EXPECT_EQ(e.text, x.text);
        if (x.type == CONFIG_NUMBER) {
            EXPECT_EQ(e.number, x.number);
        }
        if (x.type == CONFIG_DIRECTIVE) {
            EXPECT_EQ(static_cast<DWORD>(e.directive), x.number);
        }
        EXPECT_EQ(e.bytes, x.bytes);
        EXPECT_EQ(e.byteLength, x.bytes.size());
    }
}

TEST_F(ReaderTest, BadLineStopsTheParseAndKeepsWhatCameBefore) {
    const std::u16string before = u"[HKEY_CURRENT_USER\\A]\r\n\"One\"=dword:1\r\n";
    struct Case {
        std::u16string line;
        DWORD result;
    } cases[] = {
        {u"\"NoEquals\" dword:1", CONFIG_VALUE_NO_EQUALS},
        {u"$NoEquals", CONFIG_DIRECTIVE_NO_EQUALS},
        {u"\"Name=\"x\"", CONFIG_BAD_LINE},            // kind '"' but only three quotes
        {u"\"Name\"=\"open", CONFIG_BAD_LINE},         // the string never closes
        {u"\"Name=dword:1", CONFIG_BAD_LINE},          // the name never closes
        {u"\"Name\"=dword 1", CONFIG_BAD_LINE},        // no ':'
        {u"\"Name\"=hex 01,02", CONFIG_BAD_LINE},      // no ':'
        {u"; " + Repeat(u'c', 259), CONFIG_BAD_LINE},  // 261 characters
        // An over-long continuation of a byte list refuses the whole value.
        {u"\"Blob\"=hex:01,\\\r\n" + Repeat(u'0', 261), CONFIG_BAD_LINE},
    };
    for (const Case& c : cases) {
        // Some of these lines are over 260 characters long, so the label takes only the first 20.
        SCOPED_TRACE(host::WideToUtf8(c.line.substr(0, 20)));
        CConfigFile file;
        EXPECT_EQ(Run(file, before + c.line + u"\r\n\"Two\"=dword:2\r\n", FALSE), c.result);
        EXPECT_EQ(file.GetError(), 0x200F0001u);
        // The two entries are the key and "One". "Two" follows the bad line and is never reached.
        ASSERT_EQ(file.EntryCount(), 2u);
        EXPECT_EQ(file.Entry(1)->name, u"One");
    }
}

TEST_F(ReaderTest, LineLimitIs260Characters) {
    // "Name"="..." is 9 characters around the string.
    const std::u16string fits = u"\"Name\"=\"" + Repeat(u's', 251) + u"\"";
    ASSERT_EQ(fits.size(), 260u);
    const std::u16string next = u"\"Next\"=dword:5\n";
    struct Case {
        std::u16string text;
        DWORD longAt;
    } cases[] = {{fits + u"\n" + next, 0}, {fits + u"\r\n" + next, 0}, {next + fits, 1}};
    for (const Case& c : cases) {
        CConfigFile file;
        ASSERT_EQ(Run(file, c.text, FALSE), 0u);
        ASSERT_EQ(file.EntryCount(), 2u);
        EXPECT_EQ(file.Entry(c.longAt)->text, Repeat(u's', 251));
        EXPECT_EQ(file.Entry(1 - c.longAt)->name, u"Next");
    }
    // A tail beyond the limit is never read as a line of its own, so a long value cannot
    // smuggle in a key.
    CConfigFile file;
    // The opening "Name"=" is 8 characters and the filler 252, so the bracket is character 261,
    // the first one past the limit. A reader that cut long lines into pieces of 260 would start
    // its next piece with a key line.
    std::u16string smuggle = u"\"Name\"=\"" + Repeat(u'x', 252) +
                             u"[HKEY_LOCAL_MACHINE\\Evil]\"\r\n\"Port\"=dword:1\r\n";
    EXPECT_EQ(Run(file, smuggle, FALSE), CONFIG_BAD_LINE);
    EXPECT_EQ(file.EntryCount(), 0u);
}

TEST_F(ReaderTest, LongByteListsContinueOverManyLines) {
    std::u16string text = u"\"Big\"=hex:";
    std::vector<BYTE> bytes;
    for (int line = 0; line < 2000; ++line) {
        text += u"  ";
        for (int i = 0; i < 25; ++i) {
            // The bytes count up and wrap after 255, so a lost, repeated or swapped piece shows up
            // in the comparison.
            BYTE b = static_cast<BYTE>(line * 25 + i);
            bytes.push_back(b);
            const char16_t* hex = u"0123456789abcdef";
            text += hex[b >> 4];
            text += hex[b & 15];
            text += u",";
        }
        // A line is 2 blanks, 25 groups of 3 characters and the backslash, 78 in all and well
        // below the limit; only the joined value is long. The last line has no backslash, which
        // ends the list, and its trailing comma adds no byte.
        text += line + 1 < 2000 ? u"\\\r\n" : u"\r\n";
    }
    CConfigFile file;
    ASSERT_EQ(Run(file, text + u"\"After\"=dword:1\r\n", FALSE), 0u);
    ASSERT_EQ(file.EntryCount(), 2u);
    EXPECT_EQ(file.Entry(0)->bytes, bytes);
    EXPECT_EQ(file.Entry(0)->byteLength, 50000u);
    EXPECT_EQ(file.Entry(1)->name, u"After");
}

// The order of steps matters. At first the directory is missing too, which gives
// ERROR_PATH_NOT_FOUND. WriteText creates it, so after the file is deleted the directory remains
// and the error becomes ERROR_FILE_NOT_FOUND.
TEST_F(ReaderTest, MissingFileOrPath) {
    CConfigFile file;
    EXPECT_EQ(file.Process(TRUE), CONFIG_OPEN_FAILED);  // no path yet
    file.SetPath(kDevicePath);
    EXPECT_EQ(file.Process(TRUE), CONFIG_OPEN_FAILED);
    EXPECT_EQ(file.GetError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    WriteText(u"");
    // An empty file opens and parses without an error, unlike a missing one.
    EXPECT_EQ(file.Process(FALSE), 0u);
    DeleteFileW(kDevicePath);
    EXPECT_EQ(file.Process(FALSE), CONFIG_OPEN_FAILED);
    EXPECT_EQ(file.GetError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(ReaderTest, FindEntryByExactName) {
    CConfigFile none;
    EXPECT_EQ(none.FindEntry(u"ServerOverride", FALSE), nullptr);

    WriteText(u"$serveroverride=1\r\n\"MarvokServer\"=\"a.example\"\r\n$ServerOverride=2\r\n");
    CConfigFile file;
    file.SetPath(kDevicePath);
    // TRUE makes the lookup read the file first, as Process has not been called yet. The name is
    // compared with its case, so the first directive is passed over and the second one, with value
    // 2, is found.
    const ConfigEntry* e = file.FindEntry(u"ServerOverride", TRUE);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, CONFIG_DIRECTIVE);
    EXPECT_EQ(e->directive, 2);
    e = file.FindEntry(u"MarvokServer", FALSE);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text, u"a.example");
    EXPECT_EQ(file.FindEntry(u"marvokserver", FALSE), nullptr);

    // Re-reading a file that went bad finds nothing.
    WriteText(u"\"MarvokServer\"=\"a.example\"\r\n$broken\r\n");
    // "MarvokServer" stands before the bad line, yet the lookup does not return it: a result other
    // than 0 makes the search fail as a whole.
    EXPECT_EQ(file.FindEntry(u"MarvokServer", TRUE), nullptr);
    EXPECT_EQ(file.GetResult(), CONFIG_DIRECTIVE_NO_EQUALS);
}

TEST_F(ReaderTest, BytesParseLikeTheFile) {
    const std::u16string text = u"\"A\"=dword:7\r\n\"B\"=\"x\"";
    std::string bytes(text.size() * 2, '\0');
    std::memcpy(bytes.data(), text.data(), bytes.size());
    // An odd byte at the end is no character.
    bytes += '\x41';
    CConfigFile file;
    // Parses from memory, so no path is set and no file is written. The size is in bytes, not
    // characters.
    ASSERT_EQ(file.ProcessBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), FALSE),
              0u);
    ASSERT_EQ(file.EntryCount(), 2u);
    EXPECT_EQ(file.Entry(1)->text, u"x");
}

TEST_F(ReaderTest, DamagedFilesNeverCrash) {
    std::mt19937 random(20050603);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    std::string utf8Long;
    for (int i = 0; i < 40; ++i)
        utf8Long += "[HKEY_CURRENT_USER\\Software\\Halvoran]\r\n\"Port\"=dword:1\r\n";

    struct Case {
        const char* what;
        std::string bytes;
        DWORD result;
    } cases[] = {
        // UTF-8 has no 16-bit LF, so the whole file is one line: too long when it is long, a
        // line of no known kind when it is short.
        {"utf-8, long", utf8Long, CONFIG_BAD_LINE},
        {"utf-8, short", "[HKEY_CURRENT_USER\\X]\n\"Port\"=dword:1\n", 0},
        {"garbage", garbage, CONFIG_BAD_LINE},
        {"one odd byte", "\x5b", 0},
        {"huge line", std::string(8 * 1024 * 1024, 'A'), CONFIG_BAD_LINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(c.bytes);
        CConfigFile file;
        file.SetPath(kDevicePath);
        EXPECT_EQ(file.Process(FALSE), c.result);
        EXPECT_EQ(file.EntryCount(), 0u);
    }
}

}  // namespace
