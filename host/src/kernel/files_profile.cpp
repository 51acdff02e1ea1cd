// GetPrivateProfileString and friends: our own reader of 8-bit INI files on the device.
//
// The files are read by the host's one INI reader (util/ini.h). A file name without a folder is
// looked for in the Windows folder, as on Windows.
//
// A program reads a file a value at a time, so the last file parsed is kept with indexes of its
// section names and of the keys of each section it was asked about, and parsed again only when
// the file changed (its identity, size or times). A reader of many values of a large file then
// parses it once and finds each value at once.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/base.h"
#include "host/device.h"
#include "host/files.h"
#include "kernel/files_internal.h"
#include "util/codepage.h"
#include "util/ini.h"
#include "util/utf.h"

namespace host {
namespace {

// What identifies one content of a file: a rewrite changes its change time at least.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

using NameIndex = std::unordered_map<std::u16string, size_t>;

std::u16string NameKey(std::string_view name) {
    return FoldCase(AnsiToWide(name));
}

// One parsed file: its sections, the first section of each name, and, made when a section is
// first searched, the first entry of each key in it.
class ParsedProfile {
public:
    explicit ParsedProfile(std::vector<IniSection> sections) : sections_(std::move(sections)) {
        for (size_t i = 0; i < sections_.size(); ++i)
            sectionAt_.emplace(NameKey(sections_[i].name), i);
        keysAt_.resize(sections_.size());
    }
    const std::vector<IniSection>& Sections() const { return sections_; }
    const IniSection* Section(std::string_view name) const {
        auto it = sectionAt_.find(NameKey(name));
        return it == sectionAt_.end() ? nullptr : &sections_[it->second];
    }
    // Called under the cache's lock, which guards the key indexes.
    const IniEntry* Entry(const IniSection& section, std::string_view key) {
        const size_t at = static_cast<size_t>(&section - sections_.data());
        if (section.entries.size() <= kLinearEntries) return FindIniEntry(section, key);
        if (!keysAt_[at]) {
            keysAt_[at] = std::make_unique<NameIndex>();
            for (size_t i = 0; i < section.entries.size(); ++i)
                keysAt_[at]->emplace(NameKey(section.entries[i].key), i);
        }
        auto it = keysAt_[at]->find(NameKey(key));
        return it == keysAt_[at]->end() ? nullptr : &section.entries[it->second];
    }

private:
    // Below this many entries a search is quicker than an index.
    static constexpr size_t kLinearEntries = 16;
    std::vector<IniSection> sections_;
    NameIndex sectionAt_;
    std::vector<std::unique_ptr<NameIndex>> keysAt_;
};

struct ProfileCache {
    std::mutex lock;
    std::filesystem::path path;
    FileStamp stamp;
    std::unique_ptr<ParsedProfile> parsed;
};

ProfileCache& Cache() {
    static ProfileCache* cache = new ProfileCache;  // never destroyed: used until exit
    return *cache;
}

// The file parsed, from the cache when it has not changed since; null (error set) when it cannot
// be opened. Called under the cache's lock.
ParsedProfile* Load(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string name = fileName;
    if (name.find_first_of("\\/:") == std::string::npos) name = "C:\\Windows\\" + name;
    std::filesystem::path hostPath;
    if (DWORD err = MapDevicePathA(name, hostPath)) {
        SetLastError(err);
        return nullptr;
    }
    // A folder opens as a stream but cannot be read; Windows refuses to open it at all.
    std::error_code ec;
    if (std::filesystem::is_directory(hostPath, ec)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The file's stamp before its text: a file replaced in between is read again next time,
    // never kept under the stamp of the new one with the text of the old.
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) {
        SetLastError(ErrorFromErrno(ENOENT, hostPath));
        return nullptr;
    }
    const FileStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    ProfileCache& cache = Cache();
    if (cache.parsed && cache.path == hostPath && cache.stamp == stamp) {
        SetLastError(0);
        return cache.parsed.get();
    }
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        SetLastError(ErrorFromErrno(ENOENT, hostPath));
        return nullptr;
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    cache.parsed.reset();
    cache.parsed = std::make_unique<ParsedProfile>(ParseIni(text));
    cache.path = hostPath;
    cache.stamp = stamp;
    SetLastError(0);
    return cache.parsed.get();
}

// A value into the buffer, cut to size - 1 characters.
DWORD PutValue(std::string_view text, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// A list of NUL-terminated names ending in an empty one. When it does not fit, the names that
// fit (the last one cut) and size - 2, as Windows answers.
DWORD PutList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    std::string list;
    for (const std::string& name : names) list += name + '\0';
    if (list.size() + 1 <= size) {
        list.copy(buffer, list.size());
        buffer[list.size()] = 0;
        if (list.empty() && size >= 2) buffer[1] = 0;
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    list.copy(buffer, size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

}  // namespace
}  // namespace host

HOSTAPI DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                       LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    std::lock_guard<std::mutex> guard(host::Cache().lock);
    host::ParsedProfile* file = host::Load(lpFileName);
    if (lpAppName == nullptr) {
        std::vector<std::string> names;
        if (file != nullptr)
            for (const auto& s : file->Sections()) names.push_back(s.name);
        return host::PutList(names, lpReturnedString, nSize);
    }
    const host::IniSection* section = file != nullptr ? file->Section(lpAppName) : nullptr;
    if (lpKeyName == nullptr) {
        std::vector<std::string> keys;
        if (section != nullptr)
            for (const auto& e : section->entries) keys.push_back(e.key);
        return host::PutList(keys, lpReturnedString, nSize);
    }
    if (const host::IniEntry* e = section ? file->Entry(*section, lpKeyName) : nullptr)
        return host::PutValue(e->value, lpReturnedString, nSize);
    if (file != nullptr) SetLastError(ERROR_FILE_NOT_FOUND);
    std::string fallback = lpDefault != nullptr ? lpDefault : "";
    fallback.erase(fallback.find_last_not_of(' ') + 1);  // Windows drops trailing blanks
    return host::PutValue(fallback, lpReturnedString, nSize);
}

HOSTAPI UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                   LPCSTR lpFileName) {
    if (lpAppName == nullptr || lpKeyName == nullptr) return static_cast<UINT>(nDefault);
    char text[64];
    DWORD n = GetPrivateProfileStringA(lpAppName, lpKeyName, "\x01", text, sizeof text, lpFileName);
    if (n == 1 && text[0] == '\x01') return static_cast<UINT>(nDefault);
    // The leading decimal digits, optionally signed; anything else reads as 0.
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    UINT value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<UINT>(*p - '0');
    return negative ? 0u - value : value;
}

HOSTAPI DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize,
                                             LPCSTR lpFileName) {
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}
