// FindFirstFile and friends: the entries of one folder that match a pattern, taken when the
// search starts.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/base.h"
#include "host/files.h"
#include "kernel/files_internal.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Runs a folder search as a snapshot. FindFirst resolves the pattern, gathers the matching entries
// with their stat data into a FindObject, fills in the first one and returns a handle to the
// object. FindNext only moves that object's cursor along the list and never goes back to the disk,
// so files created or deleted later do not disturb a running search. The W and A exports share
// both templates, and Fill picks the name's encoding from the caller's struct. FindClose ends the
// search by removing the handle.
struct Found {
    std::u16string name;
    std::u16string key;  // the name folded, for order
    FileInfo info;
};

class FindObject : public KernelObject {
public:
    std::vector<Found> entries;
    size_t next = 0;
};

// '*' any run, '?' any one character; both strings are folded.
bool Glob(std::u16string_view pattern, std::u16string_view name) {
    // starP is the last '*' met and starN the place in the name where its run currently ends. On a
    // mismatch that star takes one more character and matching resumes behind it. With "a*bc" and
    // "abbc", the star first takes nothing, 'c' fails against the second 'b', the star then takes
    // the first 'b', and "bc" matches.
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// As Windows matches: a name without a dot also matches a pattern ending in ".*" as if it
// ended in a dot, so "*.*" lists every name and "readme.*" finds "README".
bool Matches(std::u16string_view pattern, const std::u16string& name) {
    if (Glob(pattern, name)) return true;
    return name.find(u'.') == std::u16string::npos && pattern.size() >= 2 &&
           pattern.substr(pattern.size() - 2) == u".*" && Glob(pattern, name + u".");
}

// False means the entry could not be read and was not added. The callers ignore this: a file that
// vanished since the listing is left out, and a missing single name leaves the list empty, which
// FindFirst reports.
bool Add(std::vector<Found>& entries, const fs::path& hostPath, std::u16string name) {
    Found found;
    // Symbolic links are listed as the links themselves: a recursive delete stays inside.
    if (!StatFile(hostPath, true, found.info)) return false;
    // The key must be made before the name is moved from.
    found.key = FoldCase(name);
    found.name = std::move(name);
    entries.push_back(std::move(found));
    return true;
}

template <class Data>
void Fill(const Found& found, Data& data) {
    // Clears the fields not set below, and leaves an empty name should CopyOut find the name too
    // long and write nothing.
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = AttributesOf(found.info.mode);
    data.ftCreationTime = ToFileTime(found.info.created);
    data.ftLastAccessTime = ToFileTime(found.info.accessed);
    data.ftLastWriteTime = ToFileTime(found.info.written);
    // Only regular files report a size; folders and links give 0. The 64 bits are split in two
    // halves: 0x100000005 becomes high 1, low 5.
    uint64_t size = S_ISREG(found.info.mode) ? found.info.size : 0;
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    if constexpr (sizeof(data.cFileName[0]) == sizeof(char16_t)) {
        CopyOut<char16_t>(found.name, data.cFileName, MAX_PATH);
    } else {
        CopyOut<char>(WideToAnsi(found.name), data.cFileName, MAX_PATH);
    }
}

template <class Data>
HANDLE FindFirst(const char16_t* pattern, Data* data) {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ResolvedPath path;
    if (DWORD err = ResolveDevicePath(pattern, true, path)) {
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    if (path.isRoot) {  // a root names no entry of a folder
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::u16string_view device = path.device;
    // For "\My Documents\*.txt" the last backslash is at 13 and the pattern is "*.txt". When the
    // first backslash is also the last, as in "\*.txt" or "C:\*", the folder is a root.
    size_t slash = device.find_last_of(u'\\');
    std::u16string_view last = device.substr(slash + 1);
    bool parentIsRoot = device.find(u'\\') == slash;
    fs::path folder = path.host.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    auto search = std::make_shared<FindObject>();
    if (last.find_first_of(u"*?") == std::u16string_view::npos) {
        // One name, already matched to its spelling on the disk by the mapping.
        Add(search->entries, path.host, Utf8ToWide(path.host.filename().string()));
    } else {
        std::u16string folded = FoldCase(last);
        // directory_iterator skips "." and "..", so they are added here, and only if the pattern
        // matches them.
        if (!parentIsRoot) {
            for (const char16_t* dots : {u".", u".."})
                if (Matches(folded, dots)) Add(search->entries, folder / WideToUtf8(dots), dots);
        }
        // The sort starts behind the dot entries, which therefore stay in front: "*" in a
        // subfolder gives 2 here, "a*" gives 0.
        size_t dots = search->entries.size();
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::u16string name = Utf8ToWide(it->path().filename().string());
            if (Matches(folded, FoldCase(name))) Add(search->entries, it->path(), name);
        }
        // The host lists a folder in no specified order; sorting by folded name makes the result
        // repeatable and independent of case.
        std::sort(search->entries.begin() + static_cast<ptrdiff_t>(dots), search->entries.end(),
                  [](const Found& a, const Found& b) { return a.key < b.key; });
    }
    if (search->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Fill(search->entries[0], *data);
    // Entry 0 has already been handed out, so FindNext goes on at 1.
    search->next = 1;
    SetLastError(0);
    return AddHandle(search);
}

template <class Data>
BOOL FindNext(HANDLE h, Data* data) {
    auto search = LookupHandleAs<FindObject>(h);
    if (!search || data == nullptr) {
        SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The cursor stays at the end, so further calls keep failing the same way.
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    Fill(search->entries[search->next++], *data);
    return TRUE;
}

}  // namespace
}  // namespace host

HOSTAPI HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    return host::FindFirst(lpFileName, lpFindFileData);
}

HOSTAPI HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    return host::FindFirst<WIN32_FIND_DATAA>(host::WideArg(lpFileName), lpFindFileData);
}

HOSTAPI BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    return host::FindNext(hFindFile, lpFindFileData);
}

HOSTAPI BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    return host::FindNext(hFindFile, lpFindFileData);
}

HOSTAPI BOOL FindClose(HANDLE hFindFile) {
    // The typed lookup comes first so that a handle to another kind of object is refused, not
    // removed.
    if (!host::LookupHandleAs<host::FindObject>(hFindFile) || !host::RemoveHandle(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
