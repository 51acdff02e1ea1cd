// LoadLibrary, FreeLibrary, GetProcAddress, GetModuleHandle over dlopen.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/base.h"
#include "host/device.h"
#include "host/files.h"
#include "host/modules.h"
#include "kernel/files_internal.h"
#include "kernel/modules_loader.h"
#include "kernel/profile.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host {
namespace {

using EntryPoint = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// Loader state, touched only with LoaderLock held. LoadLibraryW adds a module to loaded before its
// entry point runs, and Unlink takes it out once the last reference goes or the entry point
// refuses. The program sits apart from loaded, so lookups by file or by name do not match it.
struct Loader {
    std::vector<std::shared_ptr<ModuleObject>> loaded;
    std::shared_ptr<ModuleObject> program;
};

Loader& TheLoader() {
    static Loader* loader = new Loader;  // modules stay loaded past static destruction
    return *loader;
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// "\X\Y.dll", "C:\X.dll", "Client\X.dll": a device path rather than a name to search for.
bool IsDevicePath(std::u16string_view name) {
    return std::any_of(name.begin(), name.end(),
                       [](char16_t c) { return IsSeparator(c) || c == u':'; });
}

// "X.dll" is X.so, "X" is X.so; other extensions are kept.
std::u16string SharedObjectName(std::u16string_view name) {
    // The reverse search stops at the last separator, so base is the index just after it, or 0
    // when there is none. For "Client\X.dll" the separator is at 6, base is 7 and dot is 8.
    auto slash = std::find_if(name.rbegin(), name.rend(), IsSeparator);
    size_t base = static_cast<size_t>(name.rend() - slash);
    size_t dot = name.rfind(u'.');
    std::u16string out(name);
    // A dot before base belongs to a folder, not to an extension: "a.b\X" has dot 1 and base 4,
    // and becomes "a.b\X.so".
    if (dot == std::u16string_view::npos || dot < base) return out + u".so";
    if (EqualNoCase(name.substr(dot), u".dll")) out.replace(dot, std::u16string::npos, u".so");
    return out;
}

// An entry of `dir` named `name` ignoring case, the exact spelling first.
std::optional<std::filesystem::path> EntryNoCase(const std::filesystem::path& dir,
                                                 std::u16string_view name) {
    std::error_code ec;
    std::filesystem::path exact = dir / WideToUtf8(name);
    if (std::filesystem::exists(exact, ec)) return exact;
    // Errors go to ec instead of being thrown, so a missing or unreadable directory ends the loop
    // and counts as holding no match.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (EqualNoCase(Utf8ToWide(it->path().filename().string()), name)) return it->path();
    }
    return std::nullopt;
}

// The order is the search priority, since FindModuleFile takes the first hit. The list is built
// afresh on each call.
std::vector<std::filesystem::path> SearchDirectories() {
    std::vector<std::filesystem::path> dirs;
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) dirs.push_back(self.parent_path());
    if (auto windows = EntryNoCase(DeviceRoot() / "fs", u"Windows")) dirs.push_back(*windows);
    // A desktop's system libraries live in its Windows folder on the drive, not the CE one.
    if (EqualNoCase(Utf8ToWide(ProfileString("Device", "Platform", "PocketPC")), u"Windows")) {
        char16_t folder[MAX_PATH] = {};
        std::filesystem::path windows;
        UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
        // A length of 0 or one that does not fit the buffer means folder holds no usable path, and
        // the directory is then left out.
        if (length > 0 && length < MAX_PATH && MapDevicePath(folder, windows) == 0)
            dirs.push_back(windows);
    }
    if (const char* path = std::getenv("HOST_MODULE_PATH")) {
        std::string list = path;
        size_t start = 0;
        while (start <= list.size()) {
            // Clamping npos to the size lets the last entry take the same route as the others, and
            // empty entries are skipped. "/a::/b" gives "/a" (0 to 2), nothing at 3, then "/b" (4
            // to 6); start becomes 7 and the loop ends.
            size_t colon = std::min(list.find(':', start), list.size());
            if (colon > start) dirs.emplace_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
    return dirs;
}

bool IsRegularFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// Takes back what LoadLibraryW registered, but leaves dlclose to the caller. The caller must hold
// LoaderLock and pass its own shared_ptr, not an element of loaded: the erase would change that
// element while it is still in use here.
void Unlink(Loader& loader, const std::shared_ptr<ModuleObject>& module) {
    std::erase(loader.loaded, module);
    if (module->imageHold >= 0) close(module->imageHold);
    module->imageHold = -1;
    for (const auto& [entry, h] : module->resourceHandles) RemoveHandle(h);
    module->resourceHandles.clear();
    RemoveHandle(module->handle);
}

// Made on first use, with LoaderLock held by the caller. Its reference count stays 0, which is why
// FreeLibrary tests the program flag before it counts down.
std::shared_ptr<ModuleObject> Program() {
    Loader& loader = TheLoader();
    if (!loader.program) {
        auto program = std::make_shared<ModuleObject>();
        program->program = true;
        program->dl = dlopen(nullptr, RTLD_NOW);
        program->resources = ResourceTableOf(program->dl);
        program->handle = AddHandle(program);
        loader.program = program;
    }
    return loader.program;
}

}  // namespace

std::recursive_mutex& LoaderLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

std::shared_ptr<ModuleObject> ModuleFromHandle(HMODULE h) {
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    if (h == 0) return Program();
    return LookupHandleAs<ModuleObject>(h);
}

std::optional<std::filesystem::path> FindModuleFile(std::u16string_view name) {
    if (name.empty()) return std::nullopt;
    // A built module is X.so; a module installed into the device keeps the name the system
    // gives it ("\Program Files\Halvoran\PocketPlat.dll"). The built name is tried first.
    std::u16string file = SharedObjectName(name);
    std::vector<std::u16string> names{file};
    if (file != name) names.emplace_back(name);
    // A device path is tried only at the place it maps to; the search directories are not a
    // fallback for it.
    if (IsDevicePath(file)) {
        for (const auto& candidate : names) {
            std::filesystem::path mapped;
            if (MapDevicePath(candidate, mapped) == 0 && IsRegularFile(mapped)) return mapped;
        }
        return std::nullopt;
    }
    // Both names are tried in one directory before the next is looked at, so X.dll in an earlier
    // directory wins over X.so in a later one.
    for (const auto& dir : SearchDirectories()) {
        for (const auto& candidate : names) {
            auto found = EntryNoCase(dir, candidate);
            if (found && IsRegularFile(*found)) return found;
        }
    }
    return std::nullopt;
}

std::shared_ptr<ModuleObject> LoadedModule(const std::filesystem::path& canonicalFile) {
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    for (const auto& m : TheLoader().loaded) {
        // Plain path equality is enough because LoadLibraryW stores and passes canonical paths, so
        // two links to one file compare equal.
        if (m->file == canonicalFile) return m;
    }
    return nullptr;
}

void* OwnSymbol(void* dl, const char* name) {
    if (dl == nullptr || name == nullptr) return nullptr;
    void* symbol = dlsym(dl, name);
    if (symbol == nullptr) return nullptr;
    link_map* own = nullptr;
    link_map* where = nullptr;
    Dl_info info;
    // dlsym on a handle also searches the module's dependencies. Comparing the link map of the
    // handle with that of the object containing the address rejects such finds; otherwise a module
    // without a DllMain would run the one of a library it links to.
    if (dlinfo(dl, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(symbol, &info, reinterpret_cast<void**>(&where), RTLD_DL_LINKMAP) == 0 ||
        where != own) {
        return nullptr;
    }
    return symbol;
}

const HostResourceDirectory* ResourceTableOf(void* dl) {
    auto table =
        static_cast<const HostResourceDirectory*>(OwnSymbol(dl, HOST_RESOURCE_TABLE_SYMBOL));
    return table != nullptr && table->magic == HOST_RESOURCE_TABLE_MAGIC ? table : nullptr;
}

}  // namespace host

using host::LoaderLock;
using host::ModuleObject;

HOSTAPI HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
    if (lpLibFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Held from the search to the end of the entry point, so two threads loading the same file
    // cannot both find it absent and register it twice.
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    auto file = host::FindModuleFile(lpLibFileName);
    std::error_code ec;
    std::filesystem::path canonical =
        file ? std::filesystem::canonical(*file, ec) : std::filesystem::path();
    if (!file || ec) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // A repeated load only counts: the caller gets the same handle, and the entry point does not
    // run again.
    if (auto module = host::LoadedModule(canonical)) {
        module->references++;
        return module->handle;
    }
    // RTLD_NOW makes an unresolved symbol fail here rather than at its first call. RTLD_LOCAL
    // keeps the module's symbols from resolving references in modules loaded later.
    void* dl = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr) {
        // Found but not loadable (a missing dependency, an unresolved symbol): say why.
        std::string why = std::string("LoadLibrary: ") + dlerror() + "\n";
        OutputDebugStringA(why.c_str());
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    auto module = std::make_shared<ModuleObject>();
    module->dl = dl;
    module->file = canonical;
    module->references = 1;
    // No process of the device may write over the file while it is mapped here.
    module->imageHold = host::HoldImage(canonical);
    module->resources = host::ResourceTableOf(dl);
    module->handle = host::AddHandle(module);
    // Registered before the entry point runs, so a nested LoadLibrary of the same file finds this
    // object instead of starting a second load.
    host::TheLoader().loaded.push_back(module);
    // The entry point gets the module's handle, and may already find its resources by it.
    if (auto entry = reinterpret_cast<host::EntryPoint>(host::OwnSymbol(dl, "DllMain"))) {
        if (!entry(module->handle, DLL_PROCESS_ATTACH, nullptr)) {
            host::Unlink(host::TheLoader(), module);
            dlclose(dl);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return 0;
        }
    }
    return module->handle;
}

HOSTAPI HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    return LoadLibraryW(host::WideArg(lpLibFileName));
}

HOSTAPI BOOL FreeLibrary(HMODULE hLibModule) {
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    auto module = hLibModule != 0 ? host::LookupHandleAs<ModuleObject>(hLibModule) : nullptr;
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // After two loads the count is 2: the first call leaves 1 and returns here, the second reaches
    // 0 and goes on to unload.
    if (module->program || --module->references > 0) return TRUE;
    // The detach call comes before Unlink and dlclose, while the handle still names the module and
    // its code is still mapped.
    if (auto entry = reinterpret_cast<host::EntryPoint>(host::OwnSymbol(module->dl, "DllMain")))
        entry(module->handle, DLL_PROCESS_DETACH, nullptr);
    host::Unlink(host::TheLoader(), module);
    dlclose(module->dl);
    // Another shared_ptr may outlive the unload; with dl null, OwnSymbol returns null for it
    // instead of using a closed handle.
    module->dl = nullptr;
    return TRUE;
}

HOSTAPI FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    // 0 is refused here, because ModuleFromHandle would take it for the program.
    auto module = hModule != 0 ? host::ModuleFromHandle(hModule) : nullptr;
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Exports by ordinal do not exist here.
    void* symbol = IS_INTRESOURCE(lpProcName) ? nullptr : host::OwnSymbol(module->dl, lpProcName);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HOSTAPI FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName) {
    // An ordinal is not a pointer and must not reach the conversion. Null passes the same test in
    // GetProcAddress, which then sets the last error.
    if (IS_INTRESOURCE(lpProcName)) return GetProcAddress(hModule, nullptr);
    return GetProcAddress(hModule, host::WideToUtf8(lpProcName).c_str());
}

// Adds no reference, so the handle is good only as long as somebody else keeps the module loaded.
HOSTAPI HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    if (lpModuleName == nullptr) return host::Program()->handle;
    // As LoadLibrary finds it: the built name X.so, or the name as installed ("X.dll").
    std::u16string file = host::SharedObjectName(lpModuleName);
    std::vector<std::u16string> names{file};
    if (file != lpModuleName) names.emplace_back(lpModuleName);
    bool path = host::IsDevicePath(file);
    // Modules are tried in load order, so of two with the same file name from different
    // directories the one loaded first is returned.
    for (const auto& m : host::TheLoader().loaded) {
        for (const auto& name : names) {
            bool same = false;
            if (path) {
                std::filesystem::path mapped;
                std::error_code ec;
                // Compares the files themselves rather than their spelling, so a link to the
                // loaded file matches too. An error, such as a missing file, counts as no match.
                same = host::MapDevicePath(name, mapped) == 0 &&
                       std::filesystem::equivalent(mapped, m->file, ec);
            } else {
                same = host::EqualNoCase(host::Utf8ToWide(m->file.filename().string()), name);
            }
            if (same) return m->handle;
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
}

HOSTAPI HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    return GetModuleHandleW(host::WideArg(lpModuleName));
}
