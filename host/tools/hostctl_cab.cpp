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
    const BOOL upgrade = RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kAppsKey + W(package.name)).c_str(), 0,
                                       KEY_READ, &existing) == ERROR_SUCCESS;
    if (existing != 0) RegCloseKey(existing);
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

    WORD failedDirs = 0, failedFiles = 0, failedKeys = 0, failedValues = 0, failedShortcuts = 0;
    for (const cab::PackageFile& file : package.files) {
        if (!MakeFolders(W(file.folder))) {
            ++failedDirs;
            continue;
        }
        if (!WriteDeviceFile(W(cab::TargetPath(file)), files[file.name])) ++failedFiles;
    }
    for (const cab::Shortcut& shortcut : package.shortcuts) {
        std::string command;
        for (const cab::PackageFile& file : package.files)
            if (strcasecmp(file.name.c_str(), shortcut.target.c_str()) == 0)
                command = "\"" + host::WideToAnsi(W(cab::TargetPath(file))) + "\"";
        std::u16string link = W(shortcut.link);
        if (!MakeFolders(link.substr(0, link.find_last_of(u'\\'))) ||
            !WriteDeviceFile(link, std::to_string(command.size()) + "#" + command))
            ++failedShortcuts;
    }
    WriteKey(package, failedKeys, failedValues);
    if (!MakeFolders(kAppMgr) || !WriteDeviceFile(std::u16string(kAppMgr) + u"\\" + W(package.dat),
                                                  cab::ManifestText(package)))
        ++failedFiles;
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
    if (!cab::ParseManifest("[Package]\nName=" + args[1] + "\nDAT=x\nFolder=\\Program Files\\x\n",
                            false, named, error))
        return Fail("'" + args[1] + "' is no package name");
    const std::u16string keyPath = kAppsKey + W(args[1]);
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return Fail("'" + args[1] + "' is not installed");
    char16_t dat[MAX_PATH] = {};
    DWORD size = sizeof dat - sizeof(char16_t);
    RegQueryValueExW(key, u"DAT", nullptr, nullptr, reinterpret_cast<BYTE*>(dat), &size);
    RegCloseKey(key);
    // The record says what was installed; it is checked as the cabinet's manifest was.
    std::string text;
    fs::path record;
    Package package;
    if (dat[0] == 0 || host::MapDevicePath(std::u16string(kAppMgr) + u"\\" + dat, record) != 0 ||
        !ReadHostFile(record, cab::kMaxManifestBytes, text, error) ||
        !cab::ParseManifest(text, false, package, error) || package.name != args[1])
        return Fail("the record of '" + args[1] + "' cannot be read" +
                    (error.empty() ? "" : ": " + error));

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
    unsigned failed = 0;
    for (const cab::PackageFile& file : package.files) {
        std::u16string path = W(cab::TargetPath(file));
        if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) ++failed;
        // Folders below the program folder go when they are empty; the folder itself is
        // the setup library's to remove.
        for (std::u16string dir = W(file.folder); dir.size() > folder.size();
             dir.resize(dir.find_last_of(u'\\')))
            RemoveDirectoryW(dir.c_str());
    }
    for (const cab::Shortcut& shortcut : package.shortcuts) DeleteFileW(W(shortcut.link).c_str());
    if (uninstallExit != nullptr) uninstallExit(window);
    RemoveDirectoryW(folder.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
    DeleteFileW((std::u16string(kAppMgr) + u"\\" + W(package.dat)).c_str());
    if (setup != 0) FreeLibrary(setup);
    DeleteFileW(library.c_str());
    DestroyWindow(window);
    if (failed == 0) return 0;
    std::fprintf(stderr, "hostctl: %u files could not be deleted\n", failed);
    return 3;
}

}  // namespace

int Cab(const Args& args) {
    if (!args.empty() && args[0] == "make") return Make(args);
    if (!args.empty() && args[0] == "install") return InstallCabinet(args);
    if (!args.empty() && args[0] == "uninstall") return Uninstall(args);
    return Fail("usage: hostctl cab make CAB DESCRIPTION | install CAB | uninstall NAME");
}

}  // namespace hostctl
