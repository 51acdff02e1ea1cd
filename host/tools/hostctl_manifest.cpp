// The install manifests: one for each built program or library that `hostctl install` places,
// in the INI form that the host's one INI reader reads. The build (cmake/Deliverable.cmake)
// writes them into share/manifests of the build, with the built file's place added:
//     [Built]
//     File=lib/PocketPlat.so                      the built file, below the build
//     [Install]
//     Package=handheld                            a word of `hostctl install` that installs it
//                                                 (one line for each package it belongs to)
//     File=\Program Files\Halvoran\PocketPlat.dll a device path to install it as (one or more)
//     [HKEY_CURRENT_USER\Software\Halvoran\Proxy\Parameters]
//     Programs=sz:\Program Files\Halvoran         a value written on installing, TYPE:DATA
//     [IfAbsent HKEY_LOCAL_MACHINE\SOFTWARE\Halvoran\Client\hvclient]
//     DataDirectory=sz:C:\Program Files\Halvoran\Data   written only where there is none yet
// Every section besides [Built] and [Install] is a registry key; TYPE and DATA are as
// `hostctl reg set` takes them. The text is UTF-8, as hostctl's arguments are.
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "hostctl.h"
#include "util/ini.h"

namespace hostctl {
namespace {

namespace fs = std::filesystem;

bool Same(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Reads one manifest; false with the reason in `error`.
bool ReadManifest(const fs::path& file, const fs::path& build, Manifest& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot read";
        return false;
    }
    out = Manifest{};
    out.name = file.filename().string();
    for (const host::IniSection& section :
         host::ParseIni(std::string(std::istreambuf_iterator<char>(in), {}))) {
        constexpr std::string_view kIfAbsent = "IfAbsent ";
        const bool ifAbsent =
            strncasecmp(section.name.c_str(), kIfAbsent.data(), kIfAbsent.size()) == 0;
        const std::string key = ifAbsent ? section.name.substr(kIfAbsent.size()) : section.name;
        size_t slash = key.find('\\');
        for (const host::IniEntry& entry : section.entries) {
            if (Same(section.name, "Built")) {
                if (Same(entry.key, "File")) out.built = build / entry.value;
            } else if (Same(section.name, "Install")) {
                if (Same(entry.key, "Package")) out.packages.push_back(entry.value);
                if (Same(entry.key, "File")) out.files.push_back(entry.value);
            } else {
                size_t colon = entry.value.find(':');
                if (slash == std::string::npos || colon == std::string::npos) {
                    error = file.string() + ": [" + section.name + "] " + entry.key +
                            ": not ROOT\\KEY and TYPE:DATA";
                    return false;
                }
                out.values.push_back({key.substr(0, slash), key.substr(slash + 1), entry.key,
                                      entry.value.substr(0, colon), entry.value.substr(colon + 1),
                                      ifAbsent});
            }
        }
    }
    if (out.built.empty()) {
        error = file.string() + ": no [Built] File";
        return false;
    }
    return true;
}

}  // namespace

fs::path BuildRoot() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path().parent_path();
}

bool ReadManifests(std::vector<Manifest>& out, std::string& error) {
    fs::path build = BuildRoot();
    fs::path folder = build / "share" / "manifests";
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".manifest") files.push_back(entry.path());
    if (ec) {
        error = folder.string() + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    out.clear();
    for (const fs::path& file : files) {
        Manifest manifest;
        if (!ReadManifest(file, build, manifest, error)) return false;
        out.push_back(std::move(manifest));
    }
    return true;
}

}  // namespace hostctl
