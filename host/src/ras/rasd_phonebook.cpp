// The dial-up daemon's settings, its devices, and the phonebook file with its sealed passwords.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/crypt.h"
#include "host/device.h"
#include "host/registry.h"
#include "host/text.h"
#include "ras/rasd.h"
#include "util/utf.h"

namespace host::ras {
namespace {

// Reads the daemon's timeouts and devices from the registry under HKEY_LOCAL_MACHINE and keeps the
// phonebook as a text file below the device root. The registry is read afresh on each call, while
// the phonebook lives in entries_, which Load fills and Put and Remove change and write out
// through Save. Save writes the whole file from entries_, so Load has to come before the first Put
// or Remove, or the entries on disk are lost. Passwords are plain in memory, pass through Seal on
// the way to the file and through Unseal on the way back.
constexpr char16_t kSettingsKey[] = u"Host\\Ras";
constexpr char16_t kDevicesKey[] = u"Host\\RasDevices";

// A value counts only if it exists, is a REG_DWORD and fills all four bytes. The text "5000"
// stored as REG_SZ therefore gives the fallback.
DWORD ReadDword(HKEY key, const char16_t* name, DWORD fallback) {
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return fallback;
    return value;
}

std::string ReadText(HKEY key, const char16_t* name, const std::string& fallback) {
    char16_t buffer[512] = {};
    // The size offered leaves out the last char16_t, so the zero fill still ends the text when the
    // registry holds it without a terminator. A value too long for the buffer fails the query and
    // gives the fallback.
    DWORD type = 0, size = sizeof(buffer) - sizeof(char16_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return fallback;
    return WideToUtf8(buffer);
}

std::filesystem::path PhonebookFile() {
    return DeviceRoot() / "fs" / "Windows" / "rasphone.pbk";
}

// Writes two lowercase digits for each byte, high half first: 0x0A becomes "0a". Unhex takes back
// lowercase digits only, so the two must change together.
std::string Hex(const BYTE* data, size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
    }
    return out;
}

// Refuses an odd length or a character outside 0-9 and a-f. On false, out may already hold the
// bytes read before the bad digit.
bool Unhex(const std::string& text, std::vector<BYTE>& out) {
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return true;
}

std::string Seal(const std::string& password) {
    // The cast is needed because DATA_BLOB has no const form; the call only reads its input.
    DATA_BLOB in{static_cast<DWORD>(password.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
    DATA_BLOB out{};
    // An empty string is the sign of failure, and Save tests for it.
    if (!CryptProtectData(&in, u"rasphone", nullptr, nullptr, nullptr, 0, &out)) return {};
    std::string text = Hex(out.pbData, out.cbData);
    // The call allocates the output blob and leaves it to the caller, so it is freed once its
    // bytes are copied.
    LocalFree(out.pbData);
    return text;
}

// Assigns password only after both the hex and the unsealing succeed, so a failure leaves it as it
// was.
bool Unseal(const std::string& text, std::string& password) {
    std::vector<BYTE> sealed;
    if (!Unhex(text, sealed)) return false;
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), sealed.data()};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return false;
    password.assign(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
}

}  // namespace

Timeouts ReadTimeouts() {
    // Each timeout falls back to what a new Timeouts holds, whether the whole key is missing or
    // just one value.
    Timeouts t;
    HKEY key{};
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return t;
    t.dialMs = ReadDword(key, u"DialTimeoutMs", t.dialMs);
    t.loginMs = ReadDword(key, u"LoginTimeoutMs", t.loginMs);
    t.commandMs = ReadDword(key, u"CommandTimeoutMs", t.commandMs);
    t.idleExitMs = ReadDword(key, u"IdleExitMs", t.idleExitMs);
    RegCloseKey(key);
    return t;
}

std::vector<Device> ReadDevices() {
    std::vector<Device> devices;
    HKEY all{};
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevicesKey, 0, KEY_READ, &all) != ERROR_SUCCESS)
        return devices;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // Must be set again on each pass, because RegEnumKeyExW overwrites it with the length of
        // the name it returned.
        DWORD chars = 256;
        if (RegEnumKeyExW(all, i, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY key{};
        // A subkey that cannot be opened is skipped and the listing goes on.
        if (RegOpenKeyExW(all, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        Device d;
        d.name = WideToUtf8(name);
        d.type = ReadText(key, u"Type", "modem");
        d.port = ReadText(key, u"Port", "");
        d.init = ReadText(key, u"Init", "[E0V1]");
        d.login = ReadDword(key, u"Login", 0) != 0;
        RegCloseKey(key);
        devices.push_back(std::move(d));
    }
    RegCloseKey(all);
    return devices;
}

// Reads the registry again on each call and takes the first name that matches without regard to
// case. When none does, device is left untouched.
bool FindDevice(const std::string& name, Device& device) {
    std::u16string wanted = Utf8ToWide(name);
    for (Device& d : ReadDevices()) {
        if (EqualNoCase(Utf8ToWide(d.name), wanted)) {
            device = std::move(d);
            return true;
        }
    }
    return false;
}

// Takes the text inside each pair of brackets and ignores what stands outside: "[E0V1][X3]" gives
// "E0V1" and "X3", and "[]" gives an empty command. A bracket left open takes the rest of the text
// and ends the list.
std::vector<std::string> SplitCommandList(const std::string& list) {
    std::vector<std::string> commands;
    size_t at = 0;
    while ((at = list.find('[', at)) != std::string::npos) {
        size_t end = list.find(']', at + 1);
        commands.push_back(
            list.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return commands;
}

// The file: "entry <name>" starts an entry; "<key> <value>" lines follow, with words escaped as
// on the wire. Dial parameters are the keys "-user", "-domain" and "-password" (sealed, hex).
void Phonebook::Load() {
    // Emptying the list first means that a file that cannot be opened gives an empty phonebook,
    // since the loop below then never runs.
    entries_.clear();
    std::ifstream in(PhonebookFile());
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);) {
        // A line that does not parse into exactly two words is passed over without failing the
        // load. It is not kept, so the next Save leaves it out.
        if (!ReadRequest(line, words) || words.size() != 2) continue;
        if (words[0] == "entry") {
            entries_.emplace_back(words[1], Entry{});
            continue;
        }
        // Lines ahead of the first "entry" belong to no entry.
        if (entries_.empty()) continue;
        Entry& e = entries_.back().second;
        // A password that cannot be unsealed sets hasPassword to false but keeps the rest of the
        // entry; a Save after that writes no password line for it.
        if (words[0] == "-user")
            e.user = words[1];
        else if (words[0] == "-domain")
            e.domain = words[1];
        else if (words[0] == "-password")
            e.hasPassword = Unseal(words[1], e.password);
        else
            e.properties[words[0]] = words[1];
    }
}

bool Phonebook::Save() const {
    // The whole text is built in memory first, so a password that cannot be sealed ends the call
    // before the file is touched.
    std::ostringstream out;
    for (const auto& [name, e] : entries_) {
        out << "entry " << EscapeWord(name) << "\n";
        for (const auto& [key, value] : e.properties)
            out << EscapeWord(key) << " " << EscapeWord(value) << "\n";
        // These two are written even when empty: EscapeWord turns an empty text into "%", so the
        // line still has the two words Load asks for.
        out << "-user " << EscapeWord(e.user) << "\n-domain " << EscapeWord(e.domain) << "\n";
        if (e.hasPassword) {
            // Hex digits hold no space or percent sign, so the sealed text needs no escaping.
            std::string sealed = Seal(e.password);
            if (sealed.empty()) return false;
            out << "-password " << sealed << "\n";
        }
    }
    std::filesystem::path file = PhonebookFile();
    std::error_code ec;
    // The error is not looked at here: without the folder the stream below cannot open, and the
    // flush test reports that.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path temporary = file;
    temporary += ".new";
    {
        // The inner block closes the stream before the rename, so the file is complete when it
        // takes its final name.
        std::ofstream f(temporary, std::ios::trunc);
        f << out.str();
        if (!f.flush()) return false;
    }
    // Renaming within one folder swaps the file in a single step, so a reader finds the old
    // phonebook or the new one.
    std::filesystem::rename(temporary, file, ec);
    return !ec;
}

std::vector<std::string> Phonebook::Names() const {
    std::vector<std::string> names;
    for (const auto& item : entries_) names.push_back(item.first);
    return names;
}

bool Phonebook::Find(const std::string& name, Entry& entry) const {
    std::u16string wanted = Utf8ToWide(name);
    for (const auto& item : entries_) {
        if (EqualNoCase(Utf8ToWide(item.first), wanted)) {
            entry = item.second;
            return true;
        }
    }
    return false;
}

// Replaces the entry under every name that matches without regard to case and keeps the stored
// spelling; a new name goes to the end. The change stays in memory even when Save fails and false
// is returned.
bool Phonebook::Put(const std::string& name, const Entry& entry) {
    std::u16string wanted = Utf8ToWide(name);
    bool found = false;
    for (auto& item : entries_) {
        if (EqualNoCase(Utf8ToWide(item.first), wanted)) {
            item.second = entry;
            found = true;
        }
    }
    if (!found) entries_.emplace_back(name, entry);
    return Save();
}

bool Phonebook::Remove(const std::string& name) {
    std::u16string wanted = Utf8ToWide(name);
    size_t before = entries_.size();
    std::erase_if(entries_,
                  [&](const auto& item) { return EqualNoCase(Utf8ToWide(item.first), wanted); });
    // An unknown name returns false without writing. False after this point means that Save
    // failed, with the entry already gone from memory.
    if (entries_.size() == before) return false;
    return Save();
}

}  // namespace host::ras
