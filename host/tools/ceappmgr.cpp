// ceappmgr: the Windows CE Application Manager of the desktop's synchronisation software, as
// "C:\Program Files\Sync\CEAPPMGR.EXE". It writes its arguments to run/ceappmgr.log (one line
// each, as it received them), reads the setup file its argument names, and installs the
// cabinets of the setup file's components into the handheld that $HOST_HANDHELD names (a device
// folder), as the synchronisation would at its next connection: each through
// `hostctl cab install`, which it runs with HOST_DEVICE set to the handheld.
//
// The setup file is an INI file: [CEAppManager] Component=NAME (several, separated by commas),
// and for each [NAME] CabFiles=A.CAB,B.CAB, named relative to the setup file's folder.
// What it did goes to the log too: "cab FILE" before an install, "installed FILE" or
// "failed FILE (exit N)" after it (128 + the signal for an installer killed by one), "no
// handheld" without $HOST_HANDHELD. The installer's own output goes to run/ceappmgr.out.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/device.h"
#include "host/win32.h"
#include "util/ini.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void Log(const std::string& line) {
    std::ofstream out(host::DeviceRunDir() / "ceappmgr.log", std::ios::app);
    out << line << "\n";
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        size_t first = item.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        items.push_back(item.substr(first, item.find_last_not_of(" \t") - first + 1));
    }
    return items;
}

// $HOST_HOSTCTL, else the hostctl of the build the host library belongs to.
std::string Hostctl() {
    if (const char* given = std::getenv("HOST_HOSTCTL"); given && *given) return given;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetTickCount), &info) == 0 || info.dli_fname == nullptr)
        return "hostctl";
    return (fs::weakly_canonical(info.dli_fname).parent_path().parent_path() / "bin" / "hostctl")
        .string();
}

int RunHostctl(const std::string& handheld, const fs::path& cab) {
    std::vector<std::string> argv{Hostctl(), "cab", "install", cab.string()};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "HOST_DEVICE=", 12) != 0 &&
            std::strncmp(*e, "HOST_CURRENT_DIRECTORY=", 23) != 0 &&
            std::strncmp(*e, "HOST_MODULE_FILE=", 17) != 0)
            env.emplace_back(*e);
    env.push_back("HOST_DEVICE=" + handheld);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The installer's output goes to a file of the device: whoever started the Application
    // Manager may have stopped reading its output long before.
    const std::string out = (host::DeviceRunDir() / "ceappmgr.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) Log(std::string("argument ") + argv[i]);
    if (argc < 2) return 0;
    fs::path setupFile;
    if (host::MapDevicePath(host::Utf8ToWide(argv[1]), setupFile) != 0) {
        Log("cannot find the setup file");
        return 1;
    }
    std::ifstream in(setupFile, std::ios::binary);
    if (!in) {
        Log("cannot read the setup file");
        return 1;
    }
    auto sections = host::ParseIni(std::string(std::istreambuf_iterator<char>(in), {}));
    const host::IniSection* manager = host::FindIniSection(sections, "CEAppManager");
    const host::IniEntry* components =
        manager ? host::FindIniEntry(*manager, "Component") : nullptr;
    if (components == nullptr) {
        Log("no component");
        return 1;
    }
    const char* handheld = std::getenv("HOST_HANDHELD");
    int failures = 0;
    for (const std::string& component : SplitList(components->value)) {
        const host::IniSection* section = host::FindIniSection(sections, component);
        const host::IniEntry* cabs = section ? host::FindIniEntry(*section, "CabFiles") : nullptr;
        if (cabs == nullptr) continue;
        for (const std::string& name : SplitList(cabs->value)) {
            fs::path cab = setupFile.parent_path() / name;
            Log("cab " + name);
            if (handheld == nullptr || *handheld == 0) {
                Log("no handheld");
                continue;
            }
            int rc = RunHostctl(handheld, cab);
            if (rc == 0) {
                Log("installed " + name);
            } else {
                // A hostctl without cabinets answers its usage (exit 2).
                Log("failed " + name + " (exit " + std::to_string(rc) + ")");
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
