// Files to tokens: comments, directives, macros and string escapes.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "rcgen.h"
#include "util/utf.h"

namespace rcgen {
namespace {

// Headers that scripts include for the platform's symbols; the symbols the scripts use from
// them are built in (see kBuiltins), so the headers themselves are not needed.
const char* const kSystemHeaders[] = {"windows.h",  "winres.h",   "afxres.h", "winver.h",
                                      "commctrl.h", "aygshell.h", "newres.h", "winuser.h",
                                      "winresrc.h", "dde.h"};

// The values are text, read by Define just like those of -D, so "-1" becomes two tokens, a minus
// and a 1. Scripts may redefine these names.
const std::pair<const char*, const char*> kBuiltins[] = {
    {"VS_VERSION_INFO", "1"},
    {"VS_FFI_FILEFLAGSMASK", "0x3F"},
    {"VS_FF_DEBUG", "0x1"},
    {"VS_FF_PRERELEASE", "0x2"},
    {"VS_FF_PATCHED", "0x4"},
    {"VS_FF_PRIVATEBUILD", "0x8"},
    {"VS_FF_INFOINFERRED", "0x10"},
    {"VS_FF_SPECIALBUILD", "0x20"},
    {"VOS_UNKNOWN", "0x0"},
    {"VOS_DOS", "0x10000"},
    {"VOS_NT", "0x40000"},
    {"VOS_WINCE", "0x50000"},
    {"VOS__WINDOWS32", "0x4"},
    {"VOS_DOS_WINDOWS32", "0x10004"},
    {"VOS_NT_WINDOWS32", "0x40004"},
    {"VFT_UNKNOWN", "0x0"},
    {"VFT_APP", "0x1"},
    {"VFT_DLL", "0x2"},
    {"VFT_DRV", "0x3"},
    {"VFT_FONT", "0x4"},
    {"VFT_STATIC_LIB", "0x7"},
    {"VFT2_UNKNOWN", "0x0"},
    {"LANG_NEUTRAL", "0x00"},
    {"LANG_ENGLISH", "0x09"},
    {"LANG_GERMAN", "0x07"},
    {"LANG_FRENCH", "0x0c"},
    {"LANG_SPANISH", "0x0a"},
    {"LANG_JAPANESE", "0x11"},
    {"SUBLANG_NEUTRAL", "0x00"},
    {"SUBLANG_DEFAULT", "0x01"},
    {"SUBLANG_ENGLISH_US", "0x01"},
    {"SUBLANG_ENGLISH_UK", "0x02"},
    {"IDOK", "1"},
    {"IDCANCEL", "2"},
    {"IDABORT", "3"},
    {"IDRETRY", "4"},
    {"IDIGNORE", "5"},
    {"IDYES", "6"},
    {"IDNO", "7"},
    // Window, dialog and control styles of the dialog templates.
    {"WS_OVERLAPPED", "0x00000000"},
    {"WS_POPUP", "0x80000000"},
    {"WS_CHILD", "0x40000000"},
    {"WS_MINIMIZE", "0x20000000"},
    {"WS_VISIBLE", "0x10000000"},
    {"WS_DISABLED", "0x08000000"},
    {"WS_CLIPSIBLINGS", "0x04000000"},
    {"WS_CLIPCHILDREN", "0x02000000"},
    {"WS_MAXIMIZE", "0x01000000"},
    {"WS_CAPTION", "0x00C00000"},
    {"WS_BORDER", "0x00800000"},
    {"WS_DLGFRAME", "0x00400000"},
    {"WS_VSCROLL", "0x00200000"},
    {"WS_HSCROLL", "0x00100000"},
    {"WS_SYSMENU", "0x00080000"},
    {"WS_THICKFRAME", "0x00040000"},
    {"WS_GROUP", "0x00020000"},
    {"WS_TABSTOP", "0x00010000"},
    {"WS_MINIMIZEBOX", "0x00020000"},
    {"WS_MAXIMIZEBOX", "0x00010000"},
    {"WS_EX_DLGMODALFRAME", "0x00000001"},
    {"WS_EX_TOPMOST", "0x00000008"},
    {"WS_EX_TRANSPARENT", "0x00000020"},
    {"WS_EX_TOOLWINDOW", "0x00000080"},
    {"WS_EX_WINDOWEDGE", "0x00000100"},
    {"WS_EX_CLIENTEDGE", "0x00000200"},
    {"WS_EX_CONTEXTHELP", "0x00000400"},
    {"WS_EX_STATICEDGE", "0x00020000"},
    {"WS_EX_CAPTIONOKBTN", "0x80000000"},
    {"WS_EX_NODRAG", "0x40000000"},
    {"DS_ABSALIGN", "0x01"},
    {"DS_SYSMODAL", "0x02"},
    {"DS_LOCALEDIT", "0x20"},
    {"DS_SETFONT", "0x40"},
    {"DS_MODALFRAME", "0x80"},
    {"DS_NOIDLEMSG", "0x100"},
    {"DS_SETFOREGROUND", "0x200"},
    {"DS_3DLOOK", "0x0004"},
    {"DS_FIXEDSYS", "0x0008"},
    {"DS_NOFAILCREATE", "0x0010"},
    {"DS_CONTROL", "0x0400"},
    {"DS_CENTER", "0x0800"},
    {"DS_CENTERMOUSE", "0x1000"},
    {"DS_CONTEXTHELP", "0x2000"},
    {"DS_SHELLFONT", "0x48"},
    {"SS_LEFT", "0x0"},
    {"SS_CENTER", "0x1"},
    {"SS_RIGHT", "0x2"},
    {"SS_ICON", "0x3"},
    {"SS_BLACKRECT", "0x4"},
    {"SS_GRAYRECT", "0x5"},
    {"SS_WHITERECT", "0x6"},
    {"SS_BLACKFRAME", "0x7"},
    {"SS_GRAYFRAME", "0x8"},
    {"SS_WHITEFRAME", "0x9"},
    {"SS_LEFTNOWORDWRAP", "0xC"},
    {"SS_BITMAP", "0xE"},
    {"SS_ETCHEDHORZ", "0x10"},
    {"SS_ETCHEDVERT", "0x11"},
    {"SS_ETCHEDFRAME", "0x12"},
    {"SS_NOPREFIX", "0x80"},
    {"SS_NOTIFY", "0x100"},
    {"SS_CENTERIMAGE", "0x200"},
    {"SS_REALSIZEIMAGE", "0x800"},
    {"SS_SUNKEN", "0x1000"},
    {"BS_PUSHBUTTON", "0x0"},
    {"BS_DEFPUSHBUTTON", "0x1"},
    {"BS_CHECKBOX", "0x2"},
    {"BS_AUTOCHECKBOX", "0x3"},
    {"BS_RADIOBUTTON", "0x4"},
    {"BS_3STATE", "0x5"},
    {"BS_AUTO3STATE", "0x6"},
    {"BS_GROUPBOX", "0x7"},
    {"BS_AUTORADIOBUTTON", "0x9"},
    {"BS_OWNERDRAW", "0xB"},
    {"BS_LEFTTEXT", "0x20"},
    {"BS_ICON", "0x40"},
    {"BS_BITMAP", "0x80"},
    {"BS_LEFT", "0x100"},
    {"BS_RIGHT", "0x200"},
    {"BS_CENTER", "0x300"},
    {"BS_TOP", "0x400"},
    {"BS_BOTTOM", "0x800"},
    {"BS_VCENTER", "0xC00"},
    {"BS_PUSHLIKE", "0x1000"},
    {"BS_MULTILINE", "0x2000"},
    {"BS_NOTIFY", "0x4000"},
    {"BS_FLAT", "0x8000"},
    {"ES_LEFT", "0x0"},
    {"ES_CENTER", "0x1"},
    {"ES_RIGHT", "0x2"},
    {"ES_MULTILINE", "0x4"},
    {"ES_UPPERCASE", "0x8"},
    {"ES_LOWERCASE", "0x10"},
    {"ES_PASSWORD", "0x20"},
    {"ES_AUTOVSCROLL", "0x40"},
    {"ES_AUTOHSCROLL", "0x80"},
    {"ES_NOHIDESEL", "0x100"},
    {"ES_OEMCONVERT", "0x400"},
    {"ES_READONLY", "0x800"},
    {"ES_WANTRETURN", "0x1000"},
    {"ES_NUMBER", "0x2000"},
    {"CBS_SIMPLE", "0x1"},
    {"CBS_DROPDOWN", "0x2"},
    {"CBS_DROPDOWNLIST", "0x3"},
    {"CBS_OWNERDRAWFIXED", "0x10"},
    {"CBS_AUTOHSCROLL", "0x40"},
    {"CBS_SORT", "0x100"},
    {"CBS_HASSTRINGS", "0x200"},
    {"CBS_NOINTEGRALHEIGHT", "0x400"},
    {"CBS_DISABLENOSCROLL", "0x800"},
    {"LBS_NOTIFY", "0x1"},
    {"LBS_SORT", "0x2"},
    {"LBS_NOINTEGRALHEIGHT", "0x100"},
    {"LBS_STANDARD", "0xA00003"},
    {"LVS_ICON", "0x0"},
    {"LVS_REPORT", "0x1"},
    {"LVS_SMALLICON", "0x2"},
    {"LVS_LIST", "0x3"},
    {"LVS_SINGLESEL", "0x4"},
    {"LVS_SHOWSELALWAYS", "0x8"},
    {"LVS_SORTASCENDING", "0x10"},
    {"LVS_SORTDESCENDING", "0x20"},
    {"LVS_NOSORTHEADER", "0x8000"},
    {"UDS_WRAP", "0x1"},
    {"UDS_SETBUDDYINT", "0x2"},
    {"UDS_ALIGNRIGHT", "0x4"},
    {"UDS_ALIGNLEFT", "0x8"},
    {"UDS_AUTOBUDDY", "0x10"},
    {"UDS_ARROWKEYS", "0x20"},
    {"UDS_HORZ", "0x40"},
    {"UDS_NOTHOUSANDS", "0x80"},
    {"PBS_SMOOTH", "0x1"},
    {"TCS_TABS", "0x0"},
    {"TCS_BUTTONS", "0x100"},
    {"IDC_STATIC", "-1"},
};

// Blanks out comments, keeping line breaks and string literals.
std::string StripComments(const std::string& text) {
    // Runs on the whole text rather than line by line, because a block comment can span lines.
    // Each line break inside one is kept, so the line numbers counted later still match the file.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            out.push_back(c);
            // Comment marks inside quotes are text: "a//b" stays whole. The scan stops at a line
            // break, so a quote left open affects only its own line. A doubled quote passes
            // through as two adjacent literals, which leaves the text unchanged.
            for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
                out.push_back(text[i]);
                // Copies the escaped character together with its backslash, so that \" does not
                // end the literal. A backslash right before a line break is left alone, so the
                // loop still sees the break and stops.
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n')
                    out.push_back(text[++i]);
            }
            if (i < text.size()) out.push_back(text[i]);
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            if (i < text.size()) out.push_back('\n');
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            out.push_back(' ');
            for (i += 2;
                 i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/');
                 ++i)
                if (text[i] == '\n') out.push_back('\n');
            // The loop stops on the '*' of the closing mark; this step and the outer loop's own
            // pass over both characters. A comment that is never closed swallows the rest of the
            // text.
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
// Includes digits, so Tokenize can gather names and numbers with the same loop and tell them apart
// by the first character.
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Gives -1 for anything that is not a hex digit; callers use that to find where a number ends or
// that it is malformed.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a string literal starting at the opening quote; `i` ends after the closing quote.
Token ReadString(const std::string& text, size_t& i, const Location& where, bool wide) {
    // Builds the string in two forms at once, UTF-16 units in wide and single bytes in bytes, so
    // that the user of the token can pick either.
    Token t;
    t.kind = TokenKind::String;
    t.where = where;
    t.wideLiteral = wide;
    std::string plain;  // UTF-8 run not yet converted
    // Plain text is converted a run at a time because one character may take several UTF-8 bytes,
    // which cannot be converted singly.
    auto flush = [&] {
        t.wide += FromUtf8(plain, where);
        t.bytes += plain;
        plain.clear();
    };
    // Flushes first so that the escape lands after the text before it. The value is stored as one
    // unit and not passed through UTF-8: \xE9 gives the unit 0x00E9 and the byte E9, while a typed
    // é gives the same unit but the bytes C3 A9. The byte form keeps only the low 8 bits.
    auto unit = [&](uint32_t v) {
        flush();
        t.wide.push_back(static_cast<char16_t>(v));
        t.bytes.push_back(static_cast<char>(v & 0xFF));
    };
    size_t start = i;
    for (++i;; ++i) {
        if (i >= text.size() || text[i] == '\n')
            throw ScriptError(where, "string not closed: " + text.substr(start, i - start));
        char c = text[i];
        if (c == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {  // "" is a quote
                plain.push_back('"');
                ++i;
                continue;
            }
            ++i;
            break;
        }
        if (c != '\\') {
            plain.push_back(c);
            continue;
        }
        if (++i >= text.size()) throw ScriptError(where, "string ends in a backslash");
        char e = text[i];
        switch (e) {
            case 'n':
                unit('\n');
                break;
            case 't':
                unit('\t');
                break;
            case 'r':
                unit('\r');
                break;
            case 'a':
                unit('\a');
                break;
            case 'b':
                unit('\b');
                break;
            case 'f':
                unit('\f');
                break;
            case 'v':
                unit('\v');
                break;
            case '\\':
                unit('\\');
                break;
            case '"':
                unit('"');
                break;
            case '\'':
                unit('\'');
                break;
            case '?':
                unit('?');
                break;
            case 'x': {
                uint32_t v = 0;
                int digits = 0;
                // An L string takes up to four hex digits and a plain one up to two: L"\x41BC" is
                // the single unit 0x41BC, while "\x41BC" is 0x41 followed by the letters BC.
                while (digits < (wide ? 4 : 2) && i + 1 < text.size() &&
                       HexValue(text[i + 1]) >= 0) {
                    v = v * 16 + static_cast<uint32_t>(HexValue(text[++i]));
                    ++digits;
                }
                if (digits == 0) throw ScriptError(where, "\\x without hex digits in a string");
                unit(v);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // Up to three octal digits, the first of which is already in e: \101 goes 1,
                    // 8, 65, the letter A. A lone \0 gives a NUL inside the string.
                    uint32_t v = static_cast<uint32_t>(e - '0');
                    for (int d = 1;
                         d < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
                         ++d)
                        v = v * 8 + static_cast<uint32_t>(text[++i] - '0');
                    unit(v);
                } else {
                    throw ScriptError(where, std::string("unknown escape \\") + e + " in a string");
                }
        }
    }
    // Converts whatever followed the last escape; a string without escapes is converted entirely
    // here.
    flush();
    return t;
}

}  // namespace

// A stray byte FF becomes U+FFFD, which converts back to EF BF BD and so differs from the input. A
// U+FFFD that is really in the script survives the round trip and is accepted.
std::u16string FromUtf8(const std::string& text, const Location& where) {
    std::u16string wide = host::Utf8ToWide(text);
    // Invalid bytes became U+FFFD; a round trip shows whether there were any.
    if (host::WideToUtf8(wide) != text) throw ScriptError(where, "text is not valid UTF-8");
    return wide;
}

// Every token gets the one location passed in, so the text should be a single logical line or a
// macro body. Macros are not expanded here; that is left to Expand.
std::vector<Token> Tokenize(const std::string& text, const Location& where) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if ((c == 'L' || c == 'l') && i + 1 < text.size() && text[i + 1] == '"') {
            // Steps over the L to the opening quote, where ReadString expects to start. This case
            // has to be tested before names, or the L would be taken as an identifier.
            ++i;
            out.push_back(ReadString(text, i, where, true));
        } else if (c == '"') {
            out.push_back(ReadString(text, i, where, false));
        } else if (IsIdentChar(c)) {  // a name, or a number with its suffix
            size_t start = i;
            while (i < text.size() && IsIdentChar(text[i])) ++i;
            Token t;
            // The first character decides: "100L" is a number with a suffix, and "12ab" is a
            // number too, refused further down.
            t.kind = IsIdentStart(c) ? TokenKind::Identifier : TokenKind::Number;
            t.text = text.substr(start, i - start);
            t.where = where;
            if (t.kind == TokenKind::Identifier) {
                out.push_back(std::move(t));
                continue;
            }
            std::string digits = t.text;
            // L and U are not hex digits, so removing them from the end cannot damage a hex
            // number. An L is remembered in longNumber, while a U leaves no trace.
            while (!digits.empty() && std::strchr("LlUu", digits.back()) != nullptr) {
                if (digits.back() == 'L' || digits.back() == 'l') t.longNumber = true;
                digits.pop_back();
            }
            // A bare "0x" is too short to count as hex and then fails on its x. A leading zero
            // alone has no special meaning: "010" is 10.
            bool hex =
                digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
            uint64_t v = 0;
            bool ok = !digits.empty();
            for (size_t k = hex ? 2 : 0; k < digits.size() && ok; ++k) {
                int d = HexValue(digits[k]);
                // The test against 10 keeps hex letters out of decimal numbers.
                ok = d >= 0 && (hex || d < 10);
                v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
                // Checking after each digit keeps v below 2^32 at the start of every step, so the
                // multiplication fits in 64 bits however many digits follow.
                ok = ok && v <= 0xFFFFFFFFu;
            }
            if (!ok) throw ScriptError(where, "bad number " + t.text);
            t.number = static_cast<uint32_t>(v);
            out.push_back(std::move(t));
        } else {
            // Punctuation is one character per token, which is what the parser's AcceptPunct
            // compares with.
            Token t;
            t.kind = TokenKind::Punct;
            t.text = std::string(1, c);
            t.where = where;
            out.push_back(std::move(t));
            ++i;
        }
    }
    return out;
}

// The built-ins are defined before any file is read, so scripts and -D options can override them.
// RC_INVOKED lets a header shared with C++ code hide its declarations from the script.
Preprocessor::Preprocessor(std::vector<std::filesystem::path> includeDirs)
    : includeDirs_(std::move(includeDirs)) {
    for (const auto& [name, value] : kBuiltins) Define(name, value);
    Define("RC_INVOKED", "1");
}

// Replaces any earlier definition. The value is split into tokens now, so a malformed one fails
// here, under the file name "<builtin>". An empty value gives a macro that counts as defined but
// expands to nothing.
void Preprocessor::Define(const std::string& name, const std::string& value) {
    Location where;
    where.file = std::make_shared<const std::string>("<builtin>");
    macros_[name] = Macro{Tokenize(value, where)};
}

// The directory of the including file comes first, then the -I directories in the order given; the
// first regular file found wins.
std::optional<std::filesystem::path> Preprocessor::Find(const std::string& name,
                                                        const std::filesystem::path& from) const {
    std::filesystem::path relative(name);
    std::vector<std::filesystem::path> candidates;
    if (relative.is_absolute()) {
        candidates.push_back(relative);
    } else {
        candidates.push_back(from.parent_path() / relative);
        for (const auto& dir : includeDirs_) candidates.push_back(dir / relative);
    }
    for (const auto& c : candidates) {
        // With an error code, a path that cannot be examined counts as not found and the search
        // goes on, where the other overload would throw.
        std::error_code ec;
        if (std::filesystem::is_regular_file(c, ec)) return c;
    }
    return std::nullopt;
}

// The tokens returned have macros expanded and directives carried out. Macros defined by the
// script stay in macros_ afterwards. The empty location is what gets reported if the script itself
// cannot be opened.
std::vector<Token> Preprocessor::Read(const std::filesystem::path& script) {
    std::vector<Token> out;
    ReadFile(script, Location{}, out);
    return out;
}

// Calls itself through Directive for each #include. Because all files append to the same out, an
// included file's tokens land exactly where its #include stands.
void Preprocessor::ReadFile(const std::filesystem::path& file, const Location& includedFrom,
                            std::vector<Token>& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ScriptError(includedFrom, "cannot open " + file.string());
    // The script itself is level 1, so a file that includes itself without a guard is stopped on
    // reaching level 33.
    if (++includeDepth_ > 32) throw ScriptError(includedFrom, "#include nested too deeply");
    // Recorded once the file has opened, and once per reading, so a header included twice appears
    // twice.
    files_.push_back(file);
    std::stringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    // Left in, the mark would be split into stray punctuation tokens ahead of the first word.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // UTF-8 byte order mark

    std::istringstream lines(StripComments(text));
    Location where;
    where.file = std::make_shared<const std::string>(file.string());
    // Both lists are local to one file, so an #if has to be closed in the file that opened it.
    std::vector<bool> active;  // one per open #if: whether its current branch is read
    std::vector<bool> taken;   // whether some branch of it has been read
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        where.line = ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        while (!line.empty() && line.back() == '\\') {  // continued directive
            std::string more;
            if (!std::getline(lines, more)) break;
            ++lineNumber;
            if (!more.empty() && more.back() == '\r') more.pop_back();
            line.pop_back();
            line += more;
        }
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line[first] == '#') {
            // Directives are handled even inside a skipped branch, since the #if and #endif lines
            // there must still be paired.
            Directive(line.substr(first + 1), where, active, taken, out);
            continue;
        }
        // One false anywhere in the list is enough to skip the line, so an inner branch that holds
        // cannot switch reading back on inside a skipped outer one.
        if (std::find(active.begin(), active.end(), false) != active.end()) continue;
        // Expansion happens as each line is read, so a macro has the meaning it holds at that
        // point in the script; a later #define does not alter tokens already in out.
        for (const Token& t : Tokenize(line, where)) Expand(t, out, 0);
    }
    if (!active.empty()) throw ScriptError(where, "#if without #endif");
    --includeDepth_;
}

void Preprocessor::Directive(const std::string& line, const Location& where,
                             std::vector<bool>& active, std::vector<bool>& taken,
                             std::vector<Token>& out) {
    size_t i = line.find_first_not_of(" \t");
    // The name also ends at a parenthesis, a quote or '<', so #if(A) and #include"a.h" work
    // without a space.
    size_t end = i == std::string::npos ? i : line.find_first_of(" \t(\"<", i);
    std::string name = i == std::string::npos ? "" : line.substr(i, end - i);
    std::string rest = end == std::string::npos ? "" : line.substr(end);
    // True only while every open #if, at all levels, is in a branch that is being read.
    bool reading = std::find(active.begin(), active.end(), false) == active.end();
    // Done on demand because tokenizing can throw; the text after a directive in a skipped branch
    // need not be well formed.
    auto words = [&] { return Tokenize(rest, where); };
    auto oneName = [&](const char* directive) {
        auto t = words();
        if (t.empty() || t[0].kind != TokenKind::Identifier)
            throw ScriptError(where, std::string("#") + directive + " needs a name");
        return t[0].text;
    };

    if (name == "if" || name == "ifdef" || name == "ifndef") {
        bool value = false;
        // In a skipped region the condition is not evaluated, so it cannot raise an error there.
        // An entry is still pushed below, for the matching #endif to remove.
        if (reading) {
            if (name == "if")
                value = Evaluate(words(), where);
            else
                value = (macros_.count(oneName(name.c_str())) != 0) == (name == "ifdef");
        }
        active.push_back(value);
        taken.push_back(value || !reading);  // a skipped #if takes none of its branches
    } else if (name == "elif" || name == "else") {
        if (active.empty()) throw ScriptError(where, "#" + name + " without #if");
        // Assumes the new branch is skipped until it is chosen below. For that reason the test of
        // the outer levels leaves the last entry out.
        active.back() = false;
        bool outer = std::find(active.begin(), active.end() - 1, false) == active.end() - 1;
        // At most one branch of a group is read: with #if 0, #elif 1, #else, the #elif sets taken,
        // so the #else stays off. Once a branch has been taken, later #elif conditions are not
        // evaluated.
        if (!taken.back() && outer) {
            bool value = name == "else" || Evaluate(words(), where);
            active.back() = value;
            taken.back() = value;
        }
    } else if (name == "endif") {
        if (active.empty()) throw ScriptError(where, "#endif without #if");
        active.pop_back();
        taken.pop_back();
    } else if (!reading) {
        // Comes after the conditionals and before everything else, so in a skipped branch even
        // #error and unknown directives have no effect.
        return;
    } else if (name == "define") {
        size_t n = rest.find_first_not_of(" \t");
        size_t e = n == std::string::npos ? n : n;
        while (e != std::string::npos && e < rest.size() && IsIdentChar(rest[e])) ++e;
        if (n == std::string::npos || e == n || !IsIdentStart(rest[n]))
            throw ScriptError(where, "#define needs a name");
        // Only a parenthesis that touches the name marks a function-like macro: "#define A(x)" is
        // ignored, while "#define A (1)" defines A as (1).
        if (e < rest.size() && rest[e] == '(')
            return;  // function-like macros are never used by scripts
        // The body is stored unexpanded, so it may use names that are defined later, as long as
        // they are known when the macro is used.
        macros_[rest.substr(n, e - n)] = Macro{Tokenize(rest.substr(e), where)};
    } else if (name == "undef") {
        macros_.erase(oneName("undef"));
    } else if (name == "include") {
        size_t open = rest.find_first_of("\"<");
        // The closing mark follows from the opening one, which also decides below whether a file
        // that cannot be found is an error.
        char close = open != std::string::npos && rest[open] == '<' ? '>' : '"';
        size_t shut = open == std::string::npos ? open : rest.find(close, open + 1);
        if (shut == std::string::npos) throw ScriptError(where, "#include needs a \"file\"");
        std::string target = rest.substr(open + 1, shut - open - 1);
        // where.file is the file holding the #include, so relative names are resolved from its
        // directory and not from the main script's.
        auto found = Find(target, *where.file);
        if (found) {
            ReadFile(*found, where, out);
            return;
        }
        // The system names are consulted only after the search, so a file of the project's own
        // called windows.h is read if it exists. Lower-casing makes Windows.h match too.
        std::string lower = target;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* system : kSystemHeaders)
            if (lower == system) return;
        // A header in angle brackets that cannot be found is passed over silently; with quotes it
        // is an error.
        if (close == '>') return;
        throw ScriptError(where, "cannot find #include \"" + target + "\"");
    } else if (name == "pragma" || name.empty()) {
        return;  // code_page and the like: the script is read as UTF-8 regardless
    } else if (name == "error") {
        throw ScriptError(where, "#error" + rest);
    } else {
        throw ScriptError(where, "unknown directive #" + name);
    }
}

// Expands recursively until only names without a definition, numbers, strings and punctuation are
// left, and appends those to out.
void Preprocessor::Expand(const Token& token, std::vector<Token>& out, int depth) {
    auto m = token.kind == TokenKind::Identifier ? macros_.find(token.text) : macros_.end();
    if (m == macros_.end()) {
        out.push_back(token);
        return;
    }
    // Nesting this deep is taken as a loop: after "#define A A", any use of A ends here, where C
    // would leave the name as it is.
    if (depth > 32) throw ScriptError(token.where, "macro " + token.text + " expands into itself");
    for (Token t : m->second.body) {
        // Each token takes the location of the macro's use, through all levels of nesting, so
        // errors point to the script line and not to the definition.
        t.where = token.where;
        Expand(t, out, depth + 1);
    }
}

bool Preprocessor::Evaluate(std::vector<Token> tokens, const Location& where) {
    std::vector<Token> expanded;
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Has to come before expansion, which would replace the name being asked about with its
        // value.
        if (tokens[i].kind == TokenKind::Identifier && tokens[i].text == "defined") {
            bool paren = i + 1 < tokens.size() && tokens[i + 1].text == "(";
            size_t at = i + (paren ? 2 : 1);
            if (at >= tokens.size() || tokens[at].kind != TokenKind::Identifier)
                throw ScriptError(where, "defined needs a name");
            Token v;
            v.kind = TokenKind::Number;
            v.number = macros_.count(tokens[at].text) ? 1 : 0;
            v.where = where;
            expanded.push_back(v);
            // Moves to the last token of the test, and the loop then steps past it: for "defined (
            // A )" starting at 0, at is 2 and i becomes 3, the closing parenthesis.
            i = at + (paren ? 1 : 0);
            continue;
        }
        Expand(tokens[i], expanded, 0);
    }
    for (Token& t : expanded) {  // names left undefined count as 0, as in C
        if (t.kind == TokenKind::Identifier) {
            t.kind = TokenKind::Number;
            t.number = 0;
        }
    }
    if (expanded.empty()) throw ScriptError(where, "#if needs a value");
    // Borrows the script's expression parser, so #if accepts the same operators as numbers in
    // statements. No handlers are registered because only Expression is called.
    Parser parser(std::move(expanded), *this);
    uint32_t value = parser.Expression();
    // Expression stops at the first token it cannot use, so without this check "#if 1 2" would
    // pass as 1.
    if (parser.Peek().kind != TokenKind::End)
        parser.Fail(parser.Peek(), "unexpected " + parser.Peek().text + " in #if");
    return value != 0;
}

}  // namespace rcgen
