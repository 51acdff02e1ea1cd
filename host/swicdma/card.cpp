/*
 * Reads the simulated card's settings from an INI file and writes them back. Loading keeps both
 * the raw text and its parsed sections: lookups use the sections, while edits go through the text,
 * which is then parsed again. Card keys absent from the file fall back to a built-in table. Saving
 * does nothing until an edit has marked the text as changed.
 */
#include "card.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/device.h"

namespace swicdma {

const std::vector<CardKey> kCardDefaults = {
    {"Inserted", "0"},         {"Unlocked", "0"},        {"LockEnabled", "0"},
    {"LockCode", "1234"},      {"DeviceID", "F6A40C21"}, {"FirmwareVersion", "R2.10.4"},
    {"HardwareVersion", "3A"}, {"PhoneNumber", ""},      {"ServiceStatus", "1"},
    {"Rssi", "-85"},
};

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The result is a view into the argument, so that text must outlive it. Stripping "\r" lets lines
// of a CRLF file match too.
std::string_view Trim(std::string_view s) {
    size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// A value as the reader gives it back: quoted when blanks at its ends or a pair of quotes
// around it would be lost.
std::string Quoted(const std::string& value) {
    bool quote = Trim(value).size() != value.size() ||
                 (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                  value.front() == value.back());
    return quote ? "\"" + value + "\"" : value;
}

}  // namespace

std::filesystem::path CardFile() {
    return host::DeviceRoot() / "aircard.ini";
}

CardLock::CardLock() {
    fd_ = open((host::DeviceRunDir() / "aircard.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A signal can interrupt the wait for another holder, so only EINTR repeats the call.
    if (fd_ >= 0)
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

CardLock::~CardLock() {
    // Closing the descriptor also releases the flock, so no explicit unlock is needed.
    if (fd_ >= 0) close(fd_);
}

void Card::Load() {
    std::ifstream in(CardFile(), std::ios::binary);
    text_ = in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    sections_ = host::ParseIni(text_);
    changed_ = false;
}

bool Card::Save() {
    if (!changed_) return true;
    // Written beside it and renamed into place: a reader never sees half a file.
    std::filesystem::path file = CardFile();
    std::filesystem::path fresh = file;
    fresh += ".new";
    {
        // The block closes the stream before the rename. A failed flush returns with changed_
        // still set, so a later Save tries again.
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << text_;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(fresh, file, ec);
    if (!ec) changed_ = false;
    return !ec;
}

// An entry present in the file wins even when its value is empty; the defaults apply only when the
// key or its section is absent.
std::string Card::Get(std::string_view section, std::string_view key) const {
    if (const host::IniSection* found = host::FindIniSection(sections_, section))
        if (const host::IniEntry* entry = host::FindIniEntry(*found, key)) return entry->value;
    if (SameName(section, "Card"))
        for (const CardKey& known : kCardDefaults)
            if (SameName(key, known.key)) return known.value;
    return {};
}

// Text that does not start with a number, or is empty, gives 0.
long Card::GetInt(std::string_view section, std::string_view key) const {
    return std::strtol(Get(section, key).c_str(), nullptr, 10);
}

void Card::Set(std::string_view section, std::string_view key, std::optional<std::string> value) {
    SetIniValue(text_, section, key, value);
    sections_ = host::ParseIni(text_);
    changed_ = true;
}

void SetIniValue(std::string& text, std::string_view section, std::string_view key,
                 const std::optional<std::string>& value) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(text, start, end - start);
        start = end + 1;
    }
    const std::string line = std::string(key) + "=" + (value ? Quoted(*value) : "");
    bool inSection = false;
    // With "[Card]", "Rssi=-85", "", "[Notify]", the header sets this to 1 and the entry to 2, so
    // a new key lands before the blank line.
    size_t insertAt = lines.size();  // after the section's last entry
    bool found = false;
    for (size_t i = 0; i < lines.size() && !found; ++i) {
        std::string_view l = Trim(lines[i]);
        if (!l.empty() && l.front() == '[') {
            // Leaves inSection true, which tells the code after the loop that the section exists.
            // Only the first section of that name is searched.
            if (inSection) break;
            size_t close = l.find(']');
            inSection =
                close != std::string_view::npos && SameName(Trim(l.substr(1, close - 1)), section);
            if (inSection) insertAt = i + 1;
            continue;
        }
        if (!inSection || l.empty() || l.front() == ';') continue;
        size_t equals = l.find('=');
        if (equals == std::string_view::npos) continue;
        insertAt = i + 1;
        if (!SameName(Trim(l.substr(0, equals)), key)) continue;
        if (value) {
            lines[i] = line;
        } else {
            // Erasing shifts the later indexes, but found ends the loop at once; a duplicate
            // further down stays.
            lines.erase(lines.begin() + static_cast<long>(i));
        }
        found = true;
    }
    if (!found && value) {
        if (!inSection) {
            lines.push_back("[" + std::string(section) + "]");
            insertAt = lines.size();
        }
        lines.insert(lines.begin() + static_cast<long>(insertAt), line);
    }
    text.clear();
    // Every line is ended here, so a last line that had no newline gains one.
    for (const std::string& l : lines) text += l + "\n";
}

}  // namespace swicdma
