// The module loader's state, shared by the loading and the resource functions.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/resource_table.h"
#include "host/text.h"
#include "kernel/object.h"

namespace host {

// One loaded module (or the program itself). Its handle stays in the handle table while the
// module is loaded; LoadLibrary of the same file counts a reference on the same object.
class ModuleObject : public KernelObject {
public:
    void* dl = nullptr;
    std::filesystem::path file;  // canonical host path; empty for the program
    HMODULE handle = 0;
    int references = 0;
    bool program = false;
    // The file's hold as a loaded image (files_internal.h) while the module is loaded, or -1.
    int imageHold = -1;
    const HostResourceDirectory* resources = nullptr;
    // Handles of the resources FindResource has named, one per table entry, closed at unload.
    std::map<const HostResourceEntry*, HRSRC> resourceHandles;
};

// Held while modules are loaded, unloaded or looked up, and around entry points, like the
// platform's loader lock: an entry point may call LoadLibrary itself.
std::recursive_mutex& LoaderLock();

// The module a handle names; 0 names the program. Null for anything else.
std::shared_ptr<ModuleObject> ModuleFromHandle(HMODULE h);

// The host file LoadLibrary would load for a name ("X.dll", "X", a device path), if any.
std::optional<std::filesystem::path> FindModuleFile(std::u16string_view name);

// The loaded module whose file this is, if any.
std::shared_ptr<ModuleObject> LoadedModule(const std::filesystem::path& canonicalFile);

// dlsym of `name`, but only when the module itself defines it: a name that only one of its
// dependencies defines is not the module's export.
void* OwnSymbol(void* dl, const char* name);

// The resource table the module exports, or null.
const HostResourceDirectory* ResourceTableOf(void* dl);

}  // namespace host
