// Device paths onto the host's file system, and the process's current directory.
//
// A device path is taken apart into a drive (none for the Windows CE tree) and its components,
// with '\' and '/' both separators, "." dropped and ".." taken back lexically, as Windows does
// before it ever looks at the disk. Only then is it laid onto DeviceRoot()/fs, so nothing the
// caller writes can name a host file outside it; a symbolic link inside the tree that leads out
// of it is refused as well.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "host/base.h"
#include "host/device.h"
#include "host/files.h"
#include "kernel/files_internal.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxPath = MAX_PATH - 1;  // characters, without the terminating NUL
constexpr size_t kMaxComponent = 255;

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// An absolute device path taken apart: drive 0 is the Windows CE tree.
struct DevicePath {
    char16_t drive = 0;
    std::vector<std::u16string> parts;

    std::u16string Text() const {
        std::u16string text;
        if (drive != 0) {
            text.push_back(drive);
            text.push_back(u':');
        }
        for (const auto& part : parts) text += u"\\" + part;
        if (parts.empty()) text.push_back(u'\\');
        return text;
    }
};

struct CurrentDirectory {
    std::mutex lock;
    DevicePath path;
};

DWORD Split(std::u16string_view text, const DevicePath& base, bool allowWildcards, DevicePath& out);

// The process starts in $HOST_CURRENT_DIRECTORY (a device path, set by whoever starts it),
// else in "\".
CurrentDirectory& Current() {
    static CurrentDirectory* current = [] {
        auto* c = new CurrentDirectory;
        if (const char* start = std::getenv("HOST_CURRENT_DIRECTORY"); start != nullptr) {
            DevicePath path;
            if (Split(Utf8ToWide(start), DevicePath{}, false, path) == 0) c->path = path;
        }
        return c;
    }();
    return *current;
}

DevicePath CurrentPath() {
    CurrentDirectory& c = Current();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.path;
}

// Checks one component and trims the trailing dots and blanks that Windows drops from names.
DWORD CheckComponent(std::u16string& part, bool wildcardsHere) {
    bool wild = false;
    for (char16_t c : part) {
        switch (c) {
            case u'*':
            case u'?':
                if (!wildcardsHere) return ERROR_INVALID_NAME;
                wild = true;
                break;
            case u'<':
            case u'>':
            case u':':
            case u'"':
            case u'|':
                return ERROR_INVALID_NAME;
            default:
                break;
        }
    }
    if (!wild) {
        while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) part.pop_back();
        if (part.empty()) return ERROR_INVALID_NAME;
    }
    return part.size() > kMaxComponent ? ERROR_FILENAME_EXCED_RANGE : 0;
}

// Takes text apart relative to base (the current directory).
DWORD Split(std::u16string_view text, const DevicePath& base, bool allowWildcards,
            DevicePath& out) {
    if (text.empty()) return ERROR_PATH_NOT_FOUND;
    if (text.size() > kMaxPath) return ERROR_FILENAME_EXCED_RANGE;
    for (char16_t c : text)
        if (c < 0x20) return ERROR_INVALID_NAME;
    // "\\server\share", "\\?\" and "\\.\" name nothing on the device.
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) return ERROR_BAD_PATHNAME;

    std::u16string_view rest = text;
    if (text.size() >= 2 && text[1] == u':') {
        if (!IsLetter(text[0])) return ERROR_INVALID_NAME;
        char16_t drive = Upper(text[0]);
        rest = text.substr(2);
        if (!rest.empty() && IsSeparator(rest[0])) {
            out = DevicePath{drive, {}};
        } else {
            // "C:name" is relative to the current directory when that is on C:.
            out = base.drive == drive ? base : DevicePath{drive, {}};
        }
    } else if (IsSeparator(text[0])) {
        out = DevicePath{base.drive, {}};
    } else {
        out = base;
    }

    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t end = pos;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::u16string part(rest.substr(pos, end - pos));
        bool last = end >= rest.size();
        pos = end + 1;
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (out.parts.empty()) return ERROR_PATH_NOT_FOUND;  // above the root
            out.parts.pop_back();
            continue;
        }
        if (DWORD err = CheckComponent(part, allowWildcards && last)) return err;
        out.parts.push_back(std::move(part));
    }
    return out.Text().size() > kMaxPath ? ERROR_FILENAME_EXCED_RANGE : 0;
}

// The name of an entry of dir that equals name ignoring case; the exact spelling wins, else
// the first in byte order so that the answer does not depend on the directory's order.
bool FindEntry(const fs::path& dir, const std::u16string& name, std::string& found) {
    std::string exact = WideToUtf8(name);
    struct stat st;
    if (lstat((dir / exact).c_str(), &st) == 0) {
        found = exact;
        return true;
    }
    std::error_code ec;
    bool any = false;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualNoCase(Utf8ToWide(entry), name) && (!any || entry < found)) {
            found = entry;
            any = true;
        }
    }
    return any;
}

bool Within(const fs::path& path, const fs::path& root) {
    auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return r == root.end();
}

// Follows the symbolic links of root/relative as the kernel would and says whether the file
// reached is still below root. Dangling links count: a create through one would land at its
// target.
bool StaysInside(const fs::path& root, const fs::path& relative) {
    std::deque<fs::path> todo(relative.begin(), relative.end());
    fs::path current = root;
    int links = 0;
    while (!todo.empty()) {
        fs::path part = todo.front();
        todo.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            current = current.parent_path();
            continue;
        }
        fs::path next = current / part;
        struct stat st;
        if (lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (++links > 40) return false;
            std::error_code ec;
            fs::path target = fs::read_symlink(next, ec);
            if (ec) return false;
            if (target.is_absolute()) current = "/";
            fs::path rest = target.relative_path();
            todo.insert(todo.begin(), rest.begin(), rest.end());
            continue;
        }
        current = next;
    }
    return Within(current.lexically_normal(), root);
}

}  // namespace

DWORD ResolveDevicePath(std::u16string_view path, bool allowWildcards, ResolvedPath& out) {
    DevicePath device;
    if (DWORD err = Split(path, CurrentPath(), allowWildcards, device)) return err;

    std::vector<std::u16string> parts = device.parts;
    if (device.drive != 0) parts.insert(parts.begin(), std::u16string(1, device.drive));

    fs::path fsRoot = DeviceRoot() / "fs";
    fs::path relative;
    bool missing = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name;
        bool pattern = allowWildcards && i + 1 == parts.size() &&
                       parts[i].find_first_of(u"*?") != std::u16string::npos;
        if (!missing && !pattern && FindEntry(fsRoot / relative, parts[i], name)) {
            relative /= name;
            continue;
        }
        // A drive is a folder of fs/ that exists or not; it is never made by a create.
        if (device.drive != 0 && i == 0) return ERROR_PATH_NOT_FOUND;
        missing = true;
        relative /= WideToUtf8(parts[i]);
    }
    if (device.drive != 0) {
        std::error_code ec;
        if (!fs::is_directory(fsRoot / relative.begin()->string(), ec)) return ERROR_PATH_NOT_FOUND;
    }

    std::error_code ec;
    fs::path canonicalRoot = fs::canonical(fsRoot, ec);
    if (ec) return ERROR_PATH_NOT_FOUND;  // no device here
    if (!StaysInside(canonicalRoot, relative)) return ERROR_ACCESS_DENIED;

    out.host = relative.empty() ? fsRoot : fsRoot / relative;
    out.device = device.Text();
    out.isRoot = device.parts.empty();
    return 0;
}

void ResetCurrentDirectory() {
    CurrentDirectory& c = Current();
    std::lock_guard<std::mutex> guard(c.lock);
    c.path = DevicePath{};
}

DWORD MapDevicePath(std::u16string_view devicePath, std::filesystem::path& hostPath) {
    ResolvedPath resolved;
    DWORD err = ResolveDevicePath(devicePath, false, resolved);
    if (err == 0) hostPath = resolved.host;
    return err;
}

DWORD MapDevicePathA(std::string_view devicePath, std::filesystem::path& hostPath) {
    return MapDevicePath(AnsiToWide(devicePath), hostPath);
}

}  // namespace host

HOSTAPI DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
    std::u16string text = host::CurrentPath().Text();
    return host::CopyOut<char16_t>(text, lpBuffer, nBufferLength);
}

HOSTAPI DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string text = host::WideToAnsi(host::CurrentPath().Text());
    return host::CopyOut<char>(text, lpBuffer, nBufferLength);
}

HOSTAPI BOOL SetCurrentDirectoryW(LPCWSTR lpPathName) {
    if (lpPathName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    host::DevicePath base = host::CurrentPath(), path;
    DWORD err = host::Split(lpPathName, base, false, path);
    host::ResolvedPath resolved;
    if (err == 0) err = host::ResolveDevicePath(lpPathName, false, resolved);
    if (err == 0) {
        struct stat st;
        if (stat(resolved.host.c_str(), &st) != 0)
            err = host::ErrorFromErrno(errno, resolved.host);
        else if (!S_ISDIR(st.st_mode))
            err = ERROR_DIRECTORY;
    }
    if (err != 0) {
        SetLastError(err);
        return FALSE;
    }
    host::CurrentDirectory& c = host::Current();
    std::lock_guard<std::mutex> guard(c.lock);
    c.path = path;
    return TRUE;
}

HOSTAPI BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
    return SetCurrentDirectoryW(host::WideArg(lpPathName));
}
