// hostctl install PACKAGE: places into the device what the build's install manifests of the
// package name (hostctl_manifest.cpp), as an installer would: `handheld` the handheld client,
// its platform libraries and the device's browser, `dialer` the Windows dialer and its resource
// library, `ras` the dial-up libraries, `pocketpc` what a Pocket PC comes with (its browser,
// which `hostctl init` places on a new one), `desktop` the Control Panel and the help program's
// stand-in with its hand cursor (which `hostctl init --profile desktop` places too), `panel`
// the desktop optimiser's control panel applet with its language libraries and the client's
// HVCache and HVShare.
// hostctl run: starts an installed program in its own folder and waits for it.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "host/device.h"
#include "host/process.h"
#include "host/sync.h"
#include "host/text.h"
#include "hostctl.h"

namespace hostctl {
namespace {

namespace fs = std::filesystem;

std::u16string Wide(const std::string& text) {
    int chars = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::u16string out(chars > 0 ? chars - 1 : 0, u'\0');
    if (chars > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), chars);
    return out;
}

// The programs are copied, not linked: the device's path mapping refuses links that lead out
// of it. A built program finds its libraries through its absolute run path, so a copy runs.
bool Copy(const fs::path& from, const std::u16string& devicePath) {
    fs::path to;
    if (host::MapDevicePath(devicePath, to) != 0) return false;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    // Copied beside it and renamed into place: a program that has the old file loaded keeps
    // its mapping, which rewriting the file in place would pull from under it.
    fs::path fresh = to;
    fresh += ".new";
    fs::copy_file(from, fresh, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(fresh, to, ec);
    if (ec) {
        std::fprintf(stderr, "hostctl: %s: %s\n", from.c_str(), ec.message().c_str());
        fs::remove(fresh, ec);
        return false;
    }
    return true;
}

volatile pid_t g_runningChild = 0;

// Ctrl-C reaches the program from the terminal itself; hostctl only waits for its end. A
// SIGTERM sent to hostctl is passed on.
void OnSignal(int signo) {
    if (signo == SIGTERM && g_runningChild > 0) kill(g_runningChild, SIGTERM);
}

// Places what the manifests of the package name; false on failure (reported).
bool Place(const std::vector<Manifest>& manifests, const std::string& package) {
    for (const Manifest& manifest : manifests) {
        if (std::find(manifest.packages.begin(), manifest.packages.end(), package) ==
            manifest.packages.end())
            continue;
        for (const std::string& file : manifest.files) {
            if (!Copy(manifest.built, Wide(file))) {
                Fail("cannot install " + manifest.built.string() + " as " + file);
                return false;
            }
        }
        for (const RegistryValue& value : manifest.values) {
            if (value.ifAbsent && RegValueExists(value.root, value.key, value.name)) continue;
            if (Reg({"set", value.root, value.key, value.name, value.type, value.data}) != 0)
                return false;
        }
    }
    return true;
}

}  // namespace

bool InstallPackage(const std::string& package) {
    std::vector<Manifest> manifests;
    std::string error;
    if (!ReadManifests(manifests, error)) {
        Fail(error);
        return false;
    }
    return Place(manifests, package);
}

int Install(const Args& args) {
    std::vector<Manifest> manifests;
    std::string error;
    if (!ReadManifests(manifests, error)) return Fail(error);
    std::set<std::string> packages;
    for (const Manifest& manifest : manifests)
        packages.insert(manifest.packages.begin(), manifest.packages.end());
    if (args.size() != 1 || packages.count(args[0]) == 0) {
        std::string usage = "usage: hostctl install ";
        for (const std::string& package : packages)
            usage += package + (package == *packages.rbegin() ? "" : "|");
        return Fail(usage);
    }
    if (!host::InitDevice(host::DeviceRoot())) return Fail("cannot create the device");
    return Place(manifests, args[0]) ? 0 : 2;
}

int Run(const Args& args) {
    if (args.empty()) return Fail("usage: hostctl run DEVICE-PATH [ARGUMENTS...]");
    std::u16string program = Wide(args[0]);
    std::u16string commandLine;
    for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1) commandLine += u' ';
        commandLine += Wide(args[i]);
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        return Fail("cannot start " + args[0] + " (error " + std::to_string(GetLastError()) + ")");
    }
    g_runningChild = static_cast<pid_t>(info.dwProcessId);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

}  // namespace hostctl
