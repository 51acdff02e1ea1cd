// The one reader of INI text, shared by the device's profile and GetPrivateProfileString.
#include "util/ini.h"

#include "util/codepage.h"
#include "util/utf.h"

namespace host {
namespace {

std::string_view Trim(std::string_view text) {
    size_t b = text.find_first_not_of(" \t\r\n");
    // For all-blank text find_last_not_of would return npos as well, so this leaves before a
    // length is computed from it.
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// Code page 1252 gives one UTF-16 unit per byte, so names of unequal byte length cannot match and
// skip the conversion.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && EqualNoCase(AnsiToWide(a), AnsiToWide(b));
}

}  // namespace

std::vector<IniSection> ParseIni(std::string_view text) {
    std::vector<IniSection> sections;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // The last line may have no '\n'; remove_prefix must not get npos, so the whole rest is
        // dropped and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Found while '[' is still in place, so the name is close - 1 long: "[ab]" has ']' at
            // 3 and gives 2 characters. Without a ']' the rest of the line is the name.
            size_t close = line.find(']');
            line.remove_prefix(1);
            sections.push_back(
                {std::string(Trim(line.substr(0, close == line.npos ? close : close - 1))), {}});
            continue;
        }
        size_t eq = line.find('=');
        if (sections.empty() || eq == std::string_view::npos) continue;
        std::string_view value = Trim(line.substr(eq + 1));
        // At least two characters, so that a lone quote is not its own partner. Blanks inside the
        // quotes stay, since trimming came first.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        sections.back().entries.push_back(
            {std::string(Trim(line.substr(0, eq))), std::string(value)});
    }
    return sections;
}

const IniSection* FindIniSection(const std::vector<IniSection>& sections, std::string_view name) {
    // Sections of the same name are not merged, so entries of a later one are not reached through
    // this search. The pointer is into the caller's vector and holds only while that is unchanged.
    for (const IniSection& s : sections)
        if (SameName(s.name, name)) return &s;
    return nullptr;
}

const IniEntry* FindIniEntry(const IniSection& section, std::string_view key) {
    for (const IniEntry& e : section.entries)
        if (SameName(e.key, key)) return &e;
    return nullptr;
}

}  // namespace host
