// hostctl init [--profile NAME] [DIR]: creates a device; with a profile, makes it that kind of
// device (its profile.ini is replaced). A desktop device gets the build's package "desktop"
// (the Control Panel, "C:\Windows\control.exe", the browser, the system's values, and the help
// program's stand-in "C:\Windows\winhlp32.exe" with the hand cursor that links borrow from
// it), a new Pocket PC or an H/PC the package
// "pocketpc" (the handheld's browser, "\Windows\iexplore.exe", and the version its user agent
// reports). The device's folder is made the owner's only (0700), its registry files readable
// by the owner only (0600).
#include <cstdio>
#include <cstdlib>

#include "host/device.h"
#include "hostctl.h"

namespace hostctl {

int Init(const Args& args) {
    const char* usage = "usage: hostctl init [--profile pocketpc|hpc|desktop] [DIR]";
    std::string profile;
    Args rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--profile") {
            if (i + 1 >= args.size()) return Fail(usage);
            profile = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    if (rest.size() > 1) return Fail(usage);
    std::filesystem::path root = rest.empty() ? host::DeviceRoot() : std::filesystem::path(rest[0]);
    const bool fresh = !std::filesystem::exists(root / "profile.ini");
    if (!host::InitDevice(root)) return Fail("cannot create the device in " + root.string());
    if (!profile.empty() && !host::SetDeviceProfile(root, profile))
        return Fail("no profile '" + profile + "' (pocketpc, hpc or desktop), or profile.ini " +
                    "cannot be written");
    if (profile == "desktop") {
        // The package goes into the device just made, whichever the environment named.
        setenv("HOST_DEVICE", std::filesystem::absolute(root).c_str(), 1);
        if (!InstallPackage("desktop")) return 2;
    }
    // A handheld comes with its browser.
    if (profile == "pocketpc" || profile == "hpc" || (profile.empty() && fresh)) {
        setenv("HOST_DEVICE", std::filesystem::absolute(root).c_str(), 1);
        if (!InstallPackage("pocketpc")) return 2;
    }
    // The device holds the owner's secrets (the registry keeps what programs store there in
    // the clear): its folder and registry are the owner's alone, also for a device made
    // before.
    std::error_code ec;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec) return Fail("cannot make " + root.string() + " the owner's alone: " + ec.message());
    for (const char* file : {"registry.db", "registry.db-wal", "registry.db-shm"}) {
        if (!std::filesystem::exists(root / file)) continue;
        std::filesystem::permissions(
            root / file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            std::filesystem::perm_options::replace, ec);
        if (ec) return Fail("cannot make " + (root / file).string() + " the owner's alone");
    }
    std::printf("%s\n", root.c_str());
    return 0;
}

}  // namespace hostctl
