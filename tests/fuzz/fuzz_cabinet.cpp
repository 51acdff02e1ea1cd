// Cabinets as they may arrive at the handheld's installer: any bytes. The reader must never
// crash, and whatever it accepts must name only plain files inside a program folder below
// "\Program Files", with every file's bytes within the limits.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "hostctl_cab.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Device paths are matched ignoring case.
bool StartsWith(const std::string& text, const std::string& head) {
    return text.size() >= head.size() && strncasecmp(text.data(), head.data(), head.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    hostctl::cab::Package package;
    std::map<std::string, std::string> files;
    std::string error;
    if (hostctl::cab::ReadCabinet(bytes, package, files, error)) {
        Check(StartsWith(package.folder, "\\Program Files\\"));
        Check(package.folder.find("..") == std::string::npos);
        uint64_t total = 0;
        for (const auto& [name, content] : files) {
            Check(name.find_first_of("\\/:") == std::string::npos);
            total += content.size();
        }
        Check(total <= hostctl::cab::kMaxTotalBytes);
        for (const auto& file : package.files)
            Check(StartsWith(hostctl::cab::TargetPath(file), package.folder + "\\"));
    }
    // The manifest reader on its own, over the same bytes as text.
    if (hostctl::cab::ParseManifest(bytes, false, package, error)) {
        Check(package.name.find_first_of("\\/:") == std::string::npos);
        Check(package.dat.find_first_of("\\/:") == std::string::npos);
        for (const auto& shortcut : package.shortcuts)
            Check(StartsWith(shortcut.link, "\\Windows\\Start Menu\\") &&
                  shortcut.link.find("\\..\\") == std::string::npos);
    }
    return 0;
}
