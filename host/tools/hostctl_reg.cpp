// hostctl reg: reads and writes the device's registry through the host's own registry calls.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/registry.h"
#include "host/text.h"
#include "hostctl.h"

namespace hostctl {
namespace {

// A registry root under both of its names. The names must be in capitals, because SameNoCase
// raises only the typed text. KeyPath shows the long name whichever was typed.
struct Root {
    const char* shortName;
    const char* longName;
    HKEY key;
};

constexpr Root kRoots[] = {
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKU", "HKEY_USERS", HKEY_USERS},
    {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKDD", "HKEY_DYN_DATA", HKEY_DYN_DATA},
};

// Only `a` is raised to capitals; `b` must already be in them. "hklm" matches "HKLM", but nothing
// with a letter in it would match a lower-case `b`.
bool SameNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i]))
            return false;
    return true;
}

const Root* FindRoot(const std::string& name) {
    for (const Root& root : kRoots)
        if (SameNoCase(name, root.shortName) || SameNoCase(name, root.longName)) return &root;
    return nullptr;
}

std::u16string Wide(const std::string& text) {
    return host::Utf8ToWide(text);
}

std::string Utf8(const std::u16string& text) {
    return host::WideToUtf8(text);
}

// Stored UTF-16LE bytes; an odd last byte is dropped.
std::string Utf8(const BYTE* utf16le, size_t size) {
    // Two bytes make one unit, low byte first: 41 00 becomes U+0041. Five bytes give two units.
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(utf16le[2 * i] | utf16le[2 * i + 1] << 8);
    return Utf8(text);
}

// The blanks between pairs are accepted by ParseHex, so printed bytes can be given back to `reg
// set` as binary data.
std::string Hex(const std::vector<BYTE>& data) {
    std::string out;
    char byte[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : " %02x", data[i]);
        out += byte;
    }
    return out;
}

// A value's data as text: a DWORD in decimal, strings up to their terminator, the rest as hex.
std::string Show(DWORD type, const std::vector<BYTE>& data) {
    // A DWORD that is not four bytes long falls through to hex, so its stored bytes are still
    // shown.
    if (type == REG_DWORD && data.size() == 4) {
        // The lowest byte is stored first: 10 27 00 00 is 0x2710, printed as 10000. The top byte
        // is widened before its shift because 0x80 and above would not fit a signed int.
        DWORD value = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
        return std::to_string(value);
    }
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // Steps by whole units, so the zero high byte of 41 00 is not taken for a terminator. Data
        // without a terminator ends at its last whole unit.
        size_t end = 0;
        while (end + 1 < data.size() && (data[end] != 0 || data[end + 1] != 0)) end += 2;
        return Utf8(data.data(), end);
    }
    return Hex(data);
}

// The names stand in the order of the registry's type numbers, from REG_NONE at 0 to REG_MULTI_SZ
// at 7; the number is the index.
const char* TypeName(DWORD type) {
    static const char* const kNames[] = {"none",  "sz",       "expand_sz", "binary",
                                         "dword", "dword_be", "link",      "multi_sz"};
    return type < 8 ? kNames[type] : "type";
}

bool ParseDword(const std::string& text, DWORD& value) {
    // strtoull would take a sign and turn a negative number into a large unsigned one, so a
    // leading sign is refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    // The base is chosen here so that a leading zero does not mean octal: "010" is ten and "0x10"
    // is sixteen. A bare "0x" is read as decimal, stops at the x and is refused.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    // The text must be used up, so "12a" fails, and anything above 4294967295 is refused rather
    // than cut to 32 bits.
    if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull) return false;
    value = static_cast<DWORD>(v);
    return true;
}

// "0a ff 00" or "0aff00": pairs of hex digits, blanks between pairs allowed.
bool ParseHex(const std::string& text, std::vector<BYTE>& out) {
    // A blank is allowed only after an even number of digits: "0a ff" passes and "0 aff" fails.
    // Empty text is accepted and gives no bytes, which makes an empty binary value.
    std::string digits;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (digits.size() % 2 != 0) return false;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits.push_back(c);
    }
    if (digits.size() % 2 != 0) return false;
    for (size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return true;
}

std::string KeyPath(const Root& root, const std::string& key) {
    return key.empty() ? root.longName : std::string(root.longName) + "\\" + key;
}

std::string ErrorText(LONG rc) {
    switch (rc) {
        case ERROR_FILE_NOT_FOUND:
            return "not found";
        case ERROR_ACCESS_DENIED:
            return "access denied";
        default:
            return "error " + std::to_string(rc);
    }
}

// Reads one value whole. 0 or the registry's error.
LONG ReadValue(HKEY key, const std::u16string& name, DWORD& type, std::vector<BYTE>& data) {
    // The first query only asks for the size. If the value grows before it is read,
    // ERROR_MORE_DATA brings the new size and the loop tries again with a larger buffer.
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        data.resize(size);
        // A null data pointer would ask for the size alone, so an empty value is read through this
        // spare byte.
        BYTE none = 0;
        rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, size ? data.data() : &none, &size);
        if (rc == ERROR_SUCCESS) {
            // The value may have shrunk since it was measured; this cuts the buffer to what was
            // really read.
            data.resize(size);
            return rc;
        }
    }
    return rc;
}

// A null valueName means the key's default value, which is read under the empty name.
int Get(const Root& root, const std::string& keyName, const std::string* valueName) {
    HKEY key = 0;
    LONG rc = RegOpenKeyExW(root.key, Wide(keyName).c_str(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS)
        return Fail("reg: key " + KeyPath(root, keyName) + ": " + ErrorText(rc));
    DWORD type = 0;
    std::vector<BYTE> data;
    rc = ReadValue(key, Wide(valueName ? *valueName : std::string()), type, data);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        std::string what = valueName ? "value '" + *valueName + "'" : std::string("default value");
        return Fail("reg: " + what + " in " + KeyPath(root, keyName) + ": " +
                    (rc == ERROR_INVALID_PARAMETER ? "not found" : ErrorText(rc)));
    }
    std::printf("%s\n", Show(type, data).c_str());
    return 0;
}

// Here args starts at the root: [1] is the key, [2] the value's name, [3] the type and [4] the
// data. The data is converted before the key is opened, so bad input returns without creating a
// key.
int Set(const Root& root, const Args& args) {
    const std::string& typeName = args[3];
    const std::string& text = args[4];
    DWORD type = 0;
    std::vector<BYTE> data;
    if (typeName == "dword") {
        DWORD value = 0;
        if (!ParseDword(text, value)) return Fail("reg: not a 32-bit number: '" + text + "'");
        type = REG_DWORD;
        // Lowest byte first, the order Show reads back: 10000 is stored as 10 27 00 00.
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<BYTE>(value >> (8 * i)));
    } else if (typeName == "sz") {
        type = REG_SZ;
        std::u16string wide = Wide(text);
        for (char16_t c : wide) {
            data.push_back(static_cast<BYTE>(c & 0xFF));
            data.push_back(static_cast<BYTE>(c >> 8));
        }
        // The terminator belongs to the stored data: "Hi" becomes 48 00 69 00 00 00, six bytes.
        data.insert(data.end(), {0, 0});
    } else if (typeName == "binary") {
        type = REG_BINARY;
        if (!ParseHex(text, data)) return Fail("reg: not hex bytes: '" + text + "'");
    } else {
        return Fail("reg: TYPE must be dword, sz or binary, not '" + typeName + "'");
    }
    HKEY key = 0;
    LONG rc = RegCreateKeyExW(root.key, Wide(args[1]).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return Fail("reg: key " + KeyPath(root, args[1]) + ": " + ErrorText(rc));
    rc = RegSetValueExW(key, Wide(args[2]).c_str(), 0, type, data.data(),
                        static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return Fail("reg: cannot write '" + args[2] + "': " + ErrorText(rc));
    return 0;
}

// A null valueName deletes the key itself, otherwise only that value goes and the key stays.
int Delete(const Root& root, const std::string& keyName, const std::string* valueName) {
    if (valueName == nullptr) {
        // An empty key name, or one made only of backslashes, would stand for the root itself.
        if (keyName.find_first_not_of('\\') == std::string::npos)
            return Fail("reg: will not delete a whole root");
        LONG rc = RegDeleteKeyW(root.key, Wide(keyName).c_str());
        if (rc != ERROR_SUCCESS)
            return Fail("reg: key " + KeyPath(root, keyName) + ": " + ErrorText(rc));
        return 0;
    }
    HKEY key = 0;
    LONG rc = RegOpenKeyExW(root.key, Wide(keyName).c_str(), 0, KEY_WRITE, &key);
    if (rc != ERROR_SUCCESS)
        return Fail("reg: key " + KeyPath(root, keyName) + ": " + ErrorText(rc));
    rc = RegDeleteValueW(key, Wide(*valueName).c_str());
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS)
        return Fail("reg: value '" + *valueName + "' in " + KeyPath(root, keyName) + ": " +
                    (rc == ERROR_INVALID_PARAMETER ? "not found" : ErrorText(rc)));
    return 0;
}

// Prints a key's values and then its sub-keys, each level indented by two more blanks.
LONG DumpKey(HKEY key, int depth) {
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    WCHAR name[16384];
    for (DWORD i = 0;; ++i) {
        // RegEnumValueW replaces count with the length of the name it found, so the full room is
        // set again on each turn. The data is fetched by ReadValue, which handles its size.
        DWORD count = 16384, type = 0, size = 0;
        LONG rc = RegEnumValueW(key, i, name, &count, nullptr, &type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return rc;
        std::u16string valueName(name, count);
        std::vector<BYTE> data;
        if ((rc = ReadValue(key, valueName, type, data)) != ERROR_SUCCESS) return rc;
        std::printf("%s%s [%s] = %s\n", indent.c_str(),
                    valueName.empty() ? "(default)" : Utf8(valueName).c_str(), TypeName(type),
                    Show(type, data).c_str());
    }
    for (DWORD i = 0;; ++i) {
        DWORD count = 16384;
        LONG rc = RegEnumKeyExW(key, i, name, &count, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) return rc;
        // The name is copied out with its exact length before the buffer is used for the next key.
        std::u16string subName(name, count);
        std::printf("%s%s\n", indent.c_str(), Utf8(subName).c_str());
        HKEY sub = 0;
        if ((rc = RegOpenKeyExW(key, subName.c_str(), 0, KEY_READ, &sub)) != ERROR_SUCCESS)
            return rc;
        // The sub-key's handle is closed before the result is checked, so an error deep in the
        // tree still closes each handle on the way up. The first error ends the whole dump, with
        // the lines before it already printed.
        rc = DumpKey(sub, depth + 1);
        RegCloseKey(sub);
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

int Dump(const Root& root, const std::string& keyName) {
    HKEY key = 0;
    LONG rc = RegOpenKeyExW(root.key, Wide(keyName).c_str(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS)
        return Fail("reg: key " + KeyPath(root, keyName) + ": " + ErrorText(rc));
    std::printf("%s\n", KeyPath(root, keyName).c_str());
    // Depth 1 puts the contents two blanks in, below the unindented path of the key.
    rc = DumpKey(key, 1);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return Fail("reg: dump: " + ErrorText(rc));
    return 0;
}

constexpr const char* kUsage =
    "usage: hostctl reg get ROOT KEY [VALUE] | set ROOT KEY VALUE TYPE DATA | "
    "delete ROOT KEY [VALUE] | dump [ROOT [KEY]]";

}  // namespace

// An unknown root or a key that cannot be opened counts as "no such value". Only the size is asked
// for, so the length of the data does not matter.
bool RegValueExists(const std::string& rootName, const std::string& keyName,
                    const std::string& valueName) {
    const Root* root = FindRoot(rootName);
    HKEY key = 0;
    if (root == nullptr ||
        RegOpenKeyExW(root->key, Wide(keyName).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, Wide(valueName).c_str(), nullptr, nullptr, nullptr, &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

int Reg(const Args& args) {
    if (args.empty()) return Fail(kUsage);
    const std::string& command = args[0];
    // Without a root, all the roots in kRoots are dumped in table order; the first that fails ends
    // the command with its status.
    if (command == "dump" && args.size() == 1) {
        for (const Root& root : kRoots)
            if (int rc = Dump(root, "")) return rc;
        return 0;
    }
    if (args.size() < 2) return Fail(kUsage);
    const Root* root = FindRoot(args[1]);
    if (root == nullptr) return Fail("reg: unknown root '" + args[1] + "'");
    // Drops the command word, so rest[0] is the root, rest[1] the key and rest[2] the value's
    // name. The sizes below count from the root.
    Args rest(args.begin() + 1, args.end());
    // Stays null without a third word, which `get` takes as the default value and `delete` as the
    // whole key.
    const std::string* value = rest.size() == 3 ? &rest[2] : nullptr;
    if (command == "get" && (rest.size() == 2 || rest.size() == 3))
        return Get(*root, rest[1], value);
    if (command == "set" && rest.size() == 5) return Set(*root, rest);
    if (command == "delete" && (rest.size() == 2 || rest.size() == 3))
        return Delete(*root, rest[1], value);
    if (command == "dump" && rest.size() <= 2) return Dump(*root, rest.size() == 2 ? rest[1] : "");
    return Fail(kUsage);
}

}  // namespace hostctl
