// hostctl: creates devices and reads and writes them from the shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/window.h"

namespace hostctl {

using Args = std::vector<std::string>;

// Each command gets the words after its name and returns the exit status.
int Init(const Args& args);
int Path(const Args& args);
int Reg(const Args& args);
int Install(const Args& args);
int Run(const Args& args);
int Shot(const Args& args);
int Ctl(const Args& args);
int Tray(const Args& args);
int Modem(const Args& args);
int Ras(const Args& args);
int Aircard(const Args& args);
// The handheld's installer and its user notifications (hostctl_cab*.cpp, hostctl_notify.cpp).
int Cab(const Args& args);
int Notify(const Args& args);
int Wakeup(const Args& args);

// What installing one built file puts on a device, from its install manifest
// (hostctl_manifest.cpp).
struct RegistryValue {
    std::string root, key, name, type, data;  // as `hostctl reg set` takes them
    bool ifAbsent = false;                    // a value already there is kept
};
struct Manifest {
    std::string name;                   // the manifest's file name
    std::filesystem::path built;        // the built file
    std::vector<std::string> packages;  // the words of `hostctl install` that install it
    std::vector<std::string> files;     // the device paths it is installed as
    std::vector<RegistryValue> values;  // written on installing
};

// The build this hostctl belongs to: its own folder is the build's bin/.
std::filesystem::path BuildRoot();

// The manifests in the build's share/manifests, in file-name order; false with the reason in
// `error` when the folder or a manifest cannot be read.
bool ReadManifests(std::vector<Manifest>& out, std::string& error);

// Installs what the manifests of a package name into the device; false on failure (reported).
// The package "ras" is the dial-up libraries rasapi32, rnaph and pdh in the device's "\Windows".
bool InstallPackage(const std::string& package);

// A window of the device named on the command line: by its title, else its class, else its
// handle (hexadecimal with 0x, or decimal); 0 when there is none.
HWND FindWindowArg(const std::string& name);

// Whether a registry value exists (ROOT and KEY as `hostctl reg` takes them).
bool RegValueExists(const std::string& root, const std::string& key, const std::string& name);

// Prints "hostctl: <message>" on stderr and returns 2.
int Fail(const std::string& message);

}  // namespace hostctl
