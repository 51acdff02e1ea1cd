// The Windows CE dialer's way to its plug-ins, for their tests: the library named by the `DLL`
// value of the plug-in's key below the dialer's root in HKEY_LOCAL_MACHINE, its GetInterface and
// ReleaseInterface bound by name. The root comes from the CE resource library's strings 4, 5, 1.
#pragma once

#include <filesystem>
#include <string>

#include "dialer/CeInterfaces.h"
#include "dialer/core/RegValue.h"
#include "host/win32.h"
#include "support/registry.h"

namespace plugin_test {

// "SOFTWARE\<company>\<product>\<version>" of the Windows CE dialer.
inline std::u16string DialerRoot() {
    HMODULE resources = LoadLibraryW(u"ceDialRes001.dll");
    std::u16string root = u"SOFTWARE";
    for (UINT id : {4u, 5u, 1u}) {
        WCHAR text[256] = {};
        LoadStringW(resources, id, text, 256);
        root += u"\\" + std::u16string(text);
    }
    return root;
}

// A plug-in object of the library registered under key (relative to the dialer's root). The
// library stays loaded until the loader is destroyed, after the object.
template <class Interface>
class PluginLoader {
public:
    using GetProc = Interface* (*)();
    using ReleaseProc = void (*)(Interface*);

    // Registers path (a device path) as the `DLL` of key.
    static void Register(const std::u16string& key, const std::u16string& path) {
        testing_support::registry::SetString(DialerRoot() + u"\\" + key, u"DLL", path,
                                             HKEY_LOCAL_MACHINE);
    }

    // Loads the registered library and makes its object: null when there is no `DLL`, no
    // library, no GetInterface, or no object.
    Interface* Load(const std::u16string& key) {
        CRegValue dll;
        const std::u16string path = DialerRoot() + u"\\" + key;
        if (!dll.OpenString(HKEY_LOCAL_MACHINE, path.c_str(), u"DLL", u"", FALSE, FALSE))
            return nullptr;
        const tstring file = dll.GetString();
        if (file.empty()) return nullptr;
        if (module_ == 0) module_ = LoadLibraryW(file.c_str());
        if (module_ == 0) return nullptr;
        auto get = reinterpret_cast<GetProc>(GetProcAddress(module_, "GetInterface"));
        object_ = get != nullptr ? get() : nullptr;
        return object_;
    }

    // Hands the object back through ReleaseInterface.
    void Release() {
        if (object_ == nullptr) return;
        auto release = reinterpret_cast<ReleaseProc>(GetProcAddress(module_, "ReleaseInterface"));
        if (release != nullptr) release(object_);
        object_ = nullptr;
    }

    ~PluginLoader() {
        Release();
        if (module_ != 0) FreeLibrary(module_);
    }

    HMODULE Module() const { return module_; }

private:
    HMODULE module_ = 0;
    Interface* object_ = nullptr;
};

}  // namespace plugin_test
