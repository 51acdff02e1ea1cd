// The one reader of INI text: the device's profile.ini and the files of
// GetPrivateProfileString.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

struct IniEntry {
    std::string key, value;
};
struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
};

// "[name]" starts a section; "key=value" lines belong to the section above them (none before
// the first is kept); lines starting with ';' and lines without '=' are passed over. Blanks
// around names and values are trimmed, and one pair of matching quotes around a value removed.
std::vector<IniSection> ParseIni(std::string_view text);

// The first section of the name, and the first entry of the key in it, compared ignoring case
// as code page 1252 text; nullptr when there is none.
const IniSection* FindIniSection(const std::vector<IniSection>& sections, std::string_view name);
const IniEntry* FindIniEntry(const IniSection& section, std::string_view key);

}  // namespace host
