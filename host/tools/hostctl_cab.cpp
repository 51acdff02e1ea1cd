// hostctl cab: the handheld's installer for our cabinets (hostctl_cab.h).
//   cab make CAB DESCRIPTION   writes the cabinet a package description describes.
//   cab install CAB            installs it in the platform's order: the setup library is
//                              placed in \Windows\AppMgr (outside the program folder) and
//                              loaded; Install_Init(installer's window, 1, whether HKLM
//                              SOFTWARE\Apps\<Name> exists, folder), whose 1 undoes the
//                              installation (exit 1); the files are copied (one in use fails),
//                              then the shortcuts, the key and the record \Windows\AppMgr\<DAT>
//                              are written; Install_Exit gets the failure counts. Exits 0, or 3
//                              when something failed (the counts go to stderr).
//   cab uninstall NAME         Uninstall_Init (1 cancels, exit 1), the package's files and
//                              shortcuts are deleted, Uninstall_Exit, then the installer's own
//                              key, record and setup library. Exits 0, or 3 when a file could
//                              not be deleted.
// Every failure of the tool itself exits 2.
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "host/base.h"
#include "host/device.h"
#include "host/files.h"
#include "host/modules.h"
#include "host/registry.h"
#include "host/text.h"
#include "host/window.h"
#include "hostctl.h"
#include "hostctl_cab.h"

namespace hostctl {
namespace {

namespace fs = std::filesystem;
using cab::Package;

constexpr char16_t kAppMgr[] = u"\\Windows\\AppMgr";
constexpr char16_t kAppsKey[] = u"SOFTWARE\\Apps\\";

using InstallInitFn = int (*)(HWND, BOOL, BOOL, LPCWSTR);
using InstallExitFn = int (*)(HWND, LPCWSTR, WORD, WORD, WORD, WORD, WORD);
using UninstallInitFn = int (*)(HWND, LPCWSTR);
using UninstallExitFn = int (*)(HWND);

std::u16string W(const std::string& utf8) {
    return host::Utf8ToWide(utf8);
}

bool ReadHostFile(const fs::path& path, uint64_t limit, std::string& bytes, std::string& error) {
    std::error_code ec;
    uint64_t size = fs::file_size(path, ec);
    if (ec) {
        error = path.string() + ": " + ec.message();
        return false;
    }
    if (size > limit) {
        error = path.string() + ": too large";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in.good() && !in.eof()) error = path.string() + ": cannot read";
    return error.empty();
}

// Creates a new device file with the bytes; an existing one is deleted first, which fails
// while it is in use. Programs are made executable, as the device's loader needs.
bool WriteDeviceFile(const std::u16string& path, const std::string& bytes) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(path.c_str()))
        return false;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        DWORD wrote = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        ok = WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) && wrote == chunk;
        done += wrote;
    }
    CloseHandle(file);
    fs::path host;
    if (ok &&
        bytes.compare(0, 4,
                      "\x7f"
                      "ELF") == 0 &&
        host::MapDevicePath(path, host) == 0)
        chmod(host.c_str(), 0755);
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

// Creates the folder and those above it; false when one could not be made.
bool MakeFolders(const std::u16string& folder) {
    for (size_t at = folder.find(u'\\', 1);; at = folder.find(u'\\', at + 1)) {
        std::u16string part = folder.substr(0, at);
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (at == std::u16string::npos) return true;
    }
}

// The installer's own window, the parent the hooks get.
HWND MakeInstallerWindow(const std::string& package) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"HostInstaller";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"HostInstaller", W(package + " Setup").c_str(), WS_POPUP, 0, 0, 1, 1,
                           0, 0, 0, nullptr);
}

std::u16string SetupLibraryPath(const Package& package, bool staged) {
    return std::u16string(kAppMgr) + u"\\" + W(package.name) + (staged ? u".new.dll" : u".dll");
}

std::u16string RecordPath(const std::string& name) {
    return std::u16string(kAppMgr) + u"\\" + W(name) + u".record";
}

// The record of the package of this name; false when there is none or it cannot be read.
bool ReadRecord(const std::string& name, cab::Record& record, std::string& error) {
    fs::path path;
    std::string text;
    if (host::MapDevicePath(RecordPath(name), path) != 0 || !fs::exists(path)) return false;
    if (!ReadHostFile(path, cab::kMaxManifestBytes, text, error) ||
        !cab::ParseRecord(text, record, error))
        return false;
    if (record.package.name.size() != name.size() ||
        strcasecmp(record.package.name.c_str(), name.c_str()) != 0) {
        error = "the record names another package";
        return false;
    }
    return true;
}

bool WriteRecord(const cab::Record& record) {
    return MakeFolders(kAppMgr) &&
           WriteDeviceFile(RecordPath(record.package.name), cab::RecordText(record));
}

// The records of every other installed package.
std::vector<cab::Record> OtherRecords(const std::string& name) {
    std::vector<cab::Record> records;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((std::u16string(kAppMgr) + u"\\*.record").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return records;
    do {
        std::u16string file = found.cFileName;
        std::string other = host::WideToUtf8(file.substr(0, file.size() - 7));
        cab::Record record;
        std::string error;
        if (strcasecmp(other.c_str(), name.c_str()) != 0 && ReadRecord(other, record, error))
            records.push_back(std::move(record));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return records;
}

// The other package whose record names the path, or nullptr.
const cab::Record* Claimant(const std::string& path, const std::vector<cab::Record>& others) {
    for (const cab::Record& other : others) {
        for (const std::string& placed : cab::Placed(other.package))
            if (cab::SamePath(placed, path)) return &other;
        for (const std::string& left : other.leftovers)
            if (cab::SamePath(left, path)) return &other;
    }
    return nullptr;
}

bool Contains(const std::vector<std::string>& paths, const std::string& path) {
    for (const std::string& p : paths)
        if (cab::SamePath(p, path)) return true;
    return false;
}

// What a shortcut holds: the quoted path of its target, after its length and "#".
std::string LinkText(const Package& package, const std::string& target) {
    std::string command;
    for (const cab::PackageFile& file : package.files)
        if (strcasecmp(file.name.c_str(), target.c_str()) == 0)
            command = "\"" + host::WideToAnsi(W(cab::TargetPath(file))) + "\"";
    return std::to_string(command.size()) + "#" + command;
}

// Removes a placed path unless another package's record names it too; a shortcut kept so is
// made to lead to that package's file again. Folders below `keep` (when it is not empty) that
// this leaves empty go too. False when the file is there and could not be deleted.
bool RemovePlaced(const std::string& path, const std::vector<cab::Record>& others,
                  const std::u16string& keep) {
    if (const cab::Record* other = Claimant(path, others)) {
        for (const cab::Shortcut& shortcut : other->package.shortcuts)
            if (cab::SamePath(shortcut.link, path))
                WriteDeviceFile(W(path), LinkText(other->package, shortcut.target));
        return true;
    }
    std::u16string wide = W(path);
    if (!DeleteFileW(wide.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND)
        return false;
    if (keep.empty()) return true;
    for (wide.resize(wide.find_last_of(u'\\'));
         wide.size() > keep.size() && wide.compare(0, keep.size(), keep) == 0 &&
         wide[keep.size()] == u'\\' && RemoveDirectoryW(wide.c_str());
         wide.resize(wide.find_last_of(u'\\'))) {
    }
    return true;
}

bool WriteKey(const Package& package, WORD& failedKeys, WORD& failedValues) {
    HKEY key = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kAppsKey + W(package.name)).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        ++failedKeys;
        return false;
    }
    auto text = [&](const char16_t* name, const std::string& value) {
        std::u16string wide = W(value);
        if (RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                           static_cast<DWORD>((wide.size() + 1) * 2)) != ERROR_SUCCESS)
            ++failedValues;
    };
    text(u"InstallDir", package.folder);
    text(u"DAT", package.dat);
    DWORD installed = 1;
    if (RegSetValueExW(key, u"Instl", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&installed),
                       sizeof installed) != ERROR_SUCCESS)
        ++failedValues;
    RegCloseKey(key);
    return true;
}

int Make(const Args& args) {
    if (args.size() != 3) return Fail("usage: hostctl cab make CAB DESCRIPTION");
    std::string text, error;
    if (!ReadHostFile(args[2], cab::kMaxManifestBytes, text, error)) return Fail(error);
    Package package;
    if (!cab::ParseManifest(text, true, package, error)) return Fail(args[2] + ": " + error);
    std::map<std::string, std::string> files;
    uint64_t total = 0;
    for (const auto& [name, source] : package.sources) {
        fs::path path = fs::path(source).is_absolute() ? fs::path(source) : BuildRoot() / source;
        if (!ReadHostFile(path, cab::kMaxFileBytes, files[name], error)) return Fail(error);
        total += files[name].size();
    }
    if (total > cab::kMaxTotalBytes) return Fail("the package is too large");
    if (!cab::WriteCabinet(args[1], cab::ManifestText(package), files, error)) return Fail(error);
    return 0;
}

int InstallCabinet(const Args& args) {
    if (args.size() != 2) return Fail("usage: hostctl cab install CAB");
    std::string bytes, error;
    if (!ReadHostFile(args[1], cab::kMaxCabinetBytes, bytes, error)) return Fail(error);
    Package package;
    std::map<std::string, std::string> files;
    if (!cab::ReadCabinet(bytes, package, files, error)) return Fail(args[1] + ": " + error);
    if (!host::InitDevice(host::DeviceRoot())) return Fail("cannot create the device");

    const std::u16string folder = W(package.folder);
    HKEY existing = 0;
    const bool keyed = RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kAppsKey + W(package.name)).c_str(), 0,
                                     KEY_READ, &existing) == ERROR_SUCCESS;
    if (existing != 0) RegCloseKey(existing);
    // What the installed version placed: an upgrade removes what the new one does not name.
    cab::Record old;
    const bool recorded = ReadRecord(package.name, old, error);
    if (!recorded && !error.empty())
        std::fprintf(stderr, "hostctl: the record of '%s' is not used: %s\n", package.name.c_str(),
                     error.c_str());
    const BOOL upgrade = keyed || recorded;
    HWND window = MakeInstallerWindow(package.name);

    HMODULE setup = 0;
    InstallInitFn installInit = nullptr;
    InstallExitFn installExit = nullptr;
    const std::u16string staged = SetupLibraryPath(package, true);
    if (!package.setup.empty()) {
        if (!MakeFolders(kAppMgr) || !WriteDeviceFile(staged, files[package.setup]) ||
            (setup = LoadLibraryW(staged.c_str())) == 0) {
            DeleteFileW(staged.c_str());
            return Fail("cannot load the setup library (error " + std::to_string(GetLastError()) +
                        ")");
        }
        installInit = reinterpret_cast<InstallInitFn>(GetProcAddress(setup, "Install_Init"));
        installExit = reinterpret_cast<InstallExitFn>(GetProcAddress(setup, "Install_Exit"));
    }
    if (installInit != nullptr && installInit(window, TRUE, upgrade, folder.c_str()) == 1) {
        // Cancelled: nothing of the package was placed; the setup library goes again.
        FreeLibrary(setup);
        DeleteFileW(staged.c_str());
        DestroyWindow(window);
        std::fprintf(stderr, "hostctl: the installation was cancelled\n");
        return 1;
    }

    // While the files are placed, the record names both what the new version places and what
    // is left of the old one, so that whatever happens the package can be removed.
    cab::Record record{package, {}};
    const std::vector<std::string> placed = cab::Placed(package);
    std::vector<std::string> leftovers = old.leftovers;
    if (recorded)
        for (const std::string& path : cab::Placed(old.package)) leftovers.push_back(path);
    for (const std::string& path : leftovers)
        if (!Contains(placed, path) && !Contains(record.leftovers, path))
            record.leftovers.push_back(path);
    WORD failedDirs = 0, failedFiles = 0, failedKeys = 0, failedValues = 0, failedShortcuts = 0;
    if (!WriteRecord(record)) ++failedFiles;
    for (const cab::PackageFile& file : package.files) {
        if (!MakeFolders(W(file.folder))) {
            ++failedDirs;
            continue;
        }
        if (!WriteDeviceFile(W(cab::TargetPath(file)), files[file.name])) ++failedFiles;
    }
    for (const cab::Shortcut& shortcut : package.shortcuts) {
        std::u16string link = W(shortcut.link);
        if (!MakeFolders(link.substr(0, link.find_last_of(u'\\'))) ||
            !WriteDeviceFile(link, LinkText(package, shortcut.target)))
            ++failedShortcuts;
    }
    WriteKey(package, failedKeys, failedValues);
    if (!WriteDeviceFile(W(cab::DatPath(package)), cab::ManifestText(package))) ++failedFiles;
    // Placed whole: what only the old version placed goes, and the record says what remains.
    if (failedDirs + failedFiles + failedKeys + failedValues + failedShortcuts == 0) {
        const std::vector<cab::Record> others = OtherRecords(package.name);
        std::vector<std::string> kept;
        for (const std::string& path : record.leftovers)
            if (!RemovePlaced(path, others, u"\\Program Files")) kept.push_back(path);
        record.leftovers = kept;
        if (!WriteRecord(record)) ++failedFiles;
    }
    if (installExit != nullptr)
        installExit(window, folder.c_str(), failedDirs, failedFiles, failedKeys, failedValues,
                    failedShortcuts);
    if (setup != 0) {
        FreeLibrary(setup);
        const std::u16string kept = SetupLibraryPath(package, false);
        DeleteFileW(kept.c_str());
        MoveFileW(staged.c_str(), kept.c_str());
    }
    DestroyWindow(window);
    if (failedDirs + failedFiles + failedKeys + failedValues + failedShortcuts == 0) return 0;
    std::fprintf(stderr,
                 "hostctl: failed: %u folders, %u files, %u keys, %u values, %u shortcuts\n",
                 failedDirs, failedFiles, failedKeys, failedValues, failedShortcuts);
    return 3;
}

int Uninstall(const Args& args) {
    if (args.size() != 2) return Fail("usage: hostctl cab uninstall NAME");
    // The name goes into a key path and a file name: a package's name is a plain name.
    Package named;
    std::string error;
    if (!cab::ParseManifest(
            "[Package]\nName=" + args[1] + "\nDAT=x.DAT\nFolder=\\Program Files\\x\n", false, named,
            error))
        return Fail("'" + args[1] + "' is no package name");
    const std::u16string keyPath = kAppsKey + W(args[1]);
    HKEY key = 0;
    const bool keyed =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key != 0) RegCloseKey(key);
    cab::Record record;
    const bool recorded = ReadRecord(args[1], record, error);
    if (!recorded && !keyed)
        return Fail("'" + args[1] + "' is not installed" + (error.empty() ? "" : ": " + error));
    // Without its record only the installer's own key and setup library are known.
    Package& package = record.package;
    if (!recorded) package.name = args[1];

    HWND window = MakeInstallerWindow(package.name);
    const std::u16string folder = W(package.folder);
    const std::u16string library = SetupLibraryPath(package, false);
    HMODULE setup = LoadLibraryW(library.c_str());
    auto uninstallInit =
        setup != 0 ? reinterpret_cast<UninstallInitFn>(GetProcAddress(setup, "Uninstall_Init"))
                   : nullptr;
    auto uninstallExit =
        setup != 0 ? reinterpret_cast<UninstallExitFn>(GetProcAddress(setup, "Uninstall_Exit"))
                   : nullptr;
    if (uninstallInit != nullptr && uninstallInit(window, folder.c_str()) == 1) {
        FreeLibrary(setup);
        DestroyWindow(window);
        std::fprintf(stderr, "hostctl: the removal was cancelled\n");
        return 1;
    }
    // Files and shortcuts, with the folders below the program folder that they leave empty;
    // the program folder itself is the setup library's to remove. What is left of an earlier
    // version goes with the folders it leaves empty below \Program Files.
    const std::vector<cab::Record> others = OtherRecords(package.name);
    std::vector<std::string> kept;
    for (const cab::PackageFile& file : package.files)
        if (!RemovePlaced(cab::TargetPath(file), others, folder))
            kept.push_back(cab::TargetPath(file));
    for (const cab::Shortcut& shortcut : package.shortcuts)
        if (!RemovePlaced(shortcut.link, others, u"")) kept.push_back(shortcut.link);
    for (const std::string& path : record.leftovers)
        if (!RemovePlaced(path, others, u"\\Program Files")) kept.push_back(path);
    const int exited = uninstallExit != nullptr ? uninstallExit(window) : 0;
    if (!folder.empty()) RemoveDirectoryW(folder.c_str());
    const LONG keyDeleted =
        keyed ? RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str()) : ERROR_SUCCESS;
    if (recorded && !RemovePlaced(cab::DatPath(package), others, u""))
        kept.push_back(cab::DatPath(package));
    if (setup != 0) FreeLibrary(setup);
    DeleteFileW(library.c_str());
    DestroyWindow(window);
    // What could not be deleted stays in the record, for a removal to come.
    // (A record that cannot be read is at this package's own place, and goes too.)
    if (!recorded || kept.empty()) DeleteFileW(RecordPath(package.name).c_str());
    if (recorded && !kept.empty()) {
        cab::Record rest;
        rest.package.name = package.name;
        rest.package.dat = package.dat;
        rest.package.folder = package.folder;
        rest.leftovers = kept;
        WriteRecord(rest);
    }
    int result = 0;
    if (!kept.empty()) {
        std::fprintf(stderr, "hostctl: %zu files could not be deleted\n", kept.size());
        result = 3;
    }
    if (keyDeleted != ERROR_SUCCESS && keyDeleted != ERROR_FILE_NOT_FOUND) {
        std::fprintf(stderr, "hostctl: the key %s could not be deleted (error %ld)\n",
                     host::WideToUtf8(keyPath).c_str(), static_cast<long>(keyDeleted));
        result = 3;
    }
    if (!recorded) {
        std::fprintf(stderr, "hostctl: the record of '%s' is missing: only its key went (%s)\n",
                     package.name.c_str(), error.empty() ? "no record" : error.c_str());
        result = 3;
    }
    if (exited != 0) {
        std::fprintf(stderr, "hostctl: the setup library reports the removal incomplete\n");
        result = 3;
    }
    return result;
}

}  // namespace

int Cab(const Args& args) {
    if (!args.empty() && args[0] == "make") return Make(args);
    if (!args.empty() && args[0] == "install") return InstallCabinet(args);
    if (!args.empty() && args[0] == "uninstall") return Uninstall(args);
    return Fail("usage: hostctl cab make CAB DESCRIPTION | install CAB | uninstall NAME");
}

}  // namespace hostctl
