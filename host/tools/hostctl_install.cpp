// hostctl install handheld|dialer: places the handheld client and its platform libraries (and
// the device's browser where the device keeps it), or the Windows dialer and its resource
// library, or the dial-up libraries (ras), into the device as an installer would.
// hostctl run: starts an installed program in its own folder and waits for it.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "host/device.h"
#include "host/process.h"
#include "host/registry.h"
#include "host/sync.h"
#include "host/text.h"
#include "hostctl.h"

namespace hostctl {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kHandheldFolder[] = u"\\Program Files\\Halvoran";
constexpr char16_t kParametersKey[] = u"Software\\Halvoran\\Proxy\\Parameters";

// Built file (below the build's bin/ or lib/) and the name it has on the device.
struct Installed {
    const char* built;
    const char16_t* device;
};
constexpr Installed kHandheld[] = {
    {"bin/halvoran-ppc", u"Halvoran PPC.exe"},
    {"lib/PocketPlat.so", u"PocketPlat.dll"},
    {"lib/HPCFull.so", u"HPCFull.dll"},
    {"lib/HPCHalf.so", u"HPCHalf.dll"},
};
// The device's own programs that the client drives: the browser is the program the client
// starts as "\windows\iexplore.exe", which is also the image name the process list shows.
constexpr Installed kDevicePrograms[] = {
    {"bin/hostbrowse", u"\\Windows\\iexplore.exe"},
};

// The Windows dialer and its resource library, where its installer puts them.
constexpr char16_t kDialerFolder[] = u"C:\\Program Files\\Corvex Dialer";
constexpr Installed kDialer[] = {
    {"bin/corvex-dialer", u"Corvex Dialer.exe"},
    {"lib/DialRes001.so", u"DialRes001.dll"},
};

std::u16string Wide(const std::string& text) {
    int chars = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::u16string out(chars > 0 ? chars - 1 : 0, u'\0');
    if (chars > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), chars);
    return out;
}

// The build this hostctl belongs to: its own folder is the build's bin/.
fs::path BuildRoot() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path().parent_path();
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

// The system's dial-up libraries, which programs load by name from "\Windows".
constexpr Installed kRas[] = {
    {"lib/rasapi32.so", u"\\Windows\\rasapi32.so"},
    {"lib/rnaph.so", u"\\Windows\\rnaph.so"},
    {"lib/pdh.so", u"\\Windows\\pdh.so"},
};

bool WriteProgramsValue() {
    HKEY key = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kParametersKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    std::u16string folder = kHandheldFolder;
    LONG rc =
        RegSetValueExW(key, u"Programs", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

volatile pid_t g_runningChild = 0;

// Ctrl-C reaches the program from the terminal itself; hostctl only waits for its end. A
// SIGTERM sent to hostctl is passed on.
void OnSignal(int signo) {
    if (signo == SIGTERM && g_runningChild > 0) kill(g_runningChild, SIGTERM);
}

}  // namespace

bool InstallRasLibraries() {
    fs::path build = BuildRoot();
    for (const Installed& file : kRas) {
        // Named as the loader finds them: "X.dll" is looked up as X.so.
        if (!Copy(build / file.built, file.device)) return false;
    }
    return true;
}

int Install(const Args& args) {
    if (args.size() == 1 && args[0] == "ras") {
        if (!host::InitDevice(host::DeviceRoot())) return Fail("cannot create the device");
        return InstallRasLibraries() ? 0 : Fail("cannot install the dial-up libraries");
    }
    bool dialer = args.size() == 1 && args[0] == "dialer";
    if (args.size() != 1 || (args[0] != "handheld" && !dialer))
        return Fail("usage: hostctl install handheld|dialer|ras");
    if (!host::InitDevice(host::DeviceRoot())) return Fail("cannot create the device");
    fs::path build = BuildRoot();
    const std::u16string folder = dialer ? kDialerFolder : kHandheldFolder;
    for (const Installed& file :
         dialer ? std::span<const Installed>(kDialer) : std::span<const Installed>(kHandheld)) {
        if (!Copy(build / file.built, folder + u"\\" + file.device))
            return Fail("cannot install " + std::string(file.built));
    }
    if (!dialer) {
        for (const Installed& file : kDevicePrograms)
            if (!Copy(build / file.built, file.device))
                return Fail("cannot install " + std::string(file.built));
        if (!WriteProgramsValue()) return Fail("cannot write Programs");
    }
    return 0;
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
