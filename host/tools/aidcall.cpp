// aidcall: calls exports of the desktop installers' support libraries by name, as their
// installer and uninstaller do, and prints what each returned. One process makes every call,
// so that the library's state (diagnostics, the same-proxy flag) carries from one to the next.
//
//   aidcall [--virtual-clock] LIBRARY CALL [ARGS...] [+ CALL [ARGS...]]...
//
// LIBRARY is loaded by name ("SetupAid.dll", "RemoveAid.dll"), from the places every program
// loads libraries from and then from the build's library folder (lib beside aidcall's bin), where
// hostctl finds what it installs. Each call prints one line:
//   getIExplorerSettings             result host port
//   getNetscapeSettings CODE         result host port
//   doIExplorer ENABLE HOST PORT     result
//   UninstInitialize                 result (the owner window is none)
//   MatchPattern STRING PATTERN      result
//   GetTaskList MAX                  count, then "pid name" a line
//   doVerbose                        done
//   any other export by its type     result
// --virtual-clock makes every wait of the library pass at once (the library's Sleep advances a
// virtual clock), so that a call that waits seconds returns at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/win32.h"

namespace {

using Args = std::vector<std::string>;

// The decorated names, as the libraries export them.
const char* Decorated(const std::string& name, bool remove) {
    if (name == "GetTaskList") return "_Z11GetTaskListP10_TASK_LISTj";
    if (name == "EnableDebugPriv") return "_Z15EnableDebugPrivv";
    if (name == "KillProcess") return "_Z11KillProcessP10_TASK_LIST";
    if (name == "GetWindowTitles") return "_Z15GetWindowTitlesP15_TASK_LIST_ENUM";
    if (name == "MatchPattern") return "_Z12MatchPatternPKcS0_";
    if (name == "getIExplorerSettings" && remove) return "_Z20getIExplorerSettingsPcS_";
    return nullptr;
}

int Call(HMODULE library, bool remove, const Args& call) {
    const std::string& name = call[0];
    const char* symbol = Decorated(name, remove);
    FARPROC proc = GetProcAddress(library, symbol != nullptr ? symbol : name.c_str());
    if (proc == nullptr) {
        std::fprintf(stderr, "aidcall: no export %s\n", name.c_str());
        return 2;
    }
    auto arg = [&](size_t i) { return i < call.size() ? call[i] : std::string(); };
    auto number = [&](size_t i) {
        return static_cast<int>(std::strtol(arg(i).c_str(), nullptr, 0));
    };
    if (name == "getIExplorerSettings" || name == "getNetscapeSettings") {
        char host[129] = {}, port[33] = {};
        int rc = name == "getIExplorerSettings"
                     ? reinterpret_cast<int (*)(char*, char*)>(proc)(host, port)
                     : reinterpret_cast<int (*)(int, char*, char*)>(proc)(number(1), host, port);
        std::printf("%d %s %s\n", rc, host, port);
    } else if (name == "doIExplorer") {
        int rc = reinterpret_cast<int (*)(int, const char*, const char*)>(proc)(
            number(1), arg(2).c_str(), arg(3).c_str());
        std::printf("%d\n", rc);
    } else if (name == "MatchPattern") {
        std::printf("%d\n", reinterpret_cast<BOOL (*)(const char*, const char*)>(proc)(
                                arg(1).c_str(), arg(2).c_str()));
    } else if (name == "GetTaskList") {
        std::vector<TASK_LIST> tasks(256);
        DWORD count = reinterpret_cast<DWORD (*)(PTASK_LIST, DWORD)>(proc)(
            tasks.data(), static_cast<DWORD>(number(1)));
        std::printf("%u\n", static_cast<unsigned>(count));
        for (DWORD i = 0; i < count && i < tasks.size(); ++i)
            std::printf("%u %.16s\n", static_cast<unsigned>(tasks[i].dwProcessId),
                        tasks[i].ProcessName);
    } else if (name == "UninstInitialize") {
        std::printf("%d\n", reinterpret_cast<int (*)(HWND)>(proc)(0));
    } else if (name == "doVerbose") {
        // Returns nothing: its line says only that it ran.
        reinterpret_cast<void (*)()>(proc)();
        std::printf("done\n");
    } else if (name == "EnableDebugPriv") {
        std::printf("%d\n", reinterpret_cast<BOOL (*)()>(proc)());
    } else if (name == "RunningBrowsers" || name == "doNetscape") {
        std::printf("%d\n", reinterpret_cast<int (*)(int)>(proc)(number(1)));
    } else if (name == "HVLaunch") {
        std::printf("%u\n", reinterpret_cast<UINT (*)(const char*)>(proc)(arg(1).c_str()));
    } else if (name == "ChkDUNVer") {
        std::printf("%d\n",
                    reinterpret_cast<int (*)(const char*, int)>(proc)(arg(1).c_str(), number(2)));
    } else if (name == "CreateNULLDACLKey") {
        const HKEY root = static_cast<HKEY>(std::strtoul(arg(1).c_str(), nullptr, 0));
        std::printf("%d\n",
                    reinterpret_cast<int (*)(HKEY, const char*)>(proc)(root, arg(2).c_str()));
    } else if (name == "PostAMessage") {
        const HWND window = static_cast<HWND>(std::strtoul(arg(1).c_str(), nullptr, 0));
        std::printf("%d\n",
                    reinterpret_cast<int (*)(HWND, UINT)>(proc)(
                        window, static_cast<UINT>(std::strtoul(arg(2).c_str(), nullptr, 0))));
    } else if (name == "ChkBlock" || name == "RunningPrograms" || name == "shutdownProcess") {
        std::printf("%d\n", reinterpret_cast<int (*)(const char*)>(proc)(arg(1).c_str()));
    } else if (name == "UninstUnInitialize" || name == "RelBlock" || name == "GetBrowserType") {
        std::printf("%d\n", reinterpret_cast<int (*)()>(proc)());
    } else {
        // Each export is called through its own type; one not listed here cannot be called.
        std::fprintf(stderr, "aidcall: no way to call %s\n", name.c_str());
        return 2;
    }
    std::fflush(stdout);
    return 0;
}

// The build's library folder goes last on the module path: the installers' libraries are
// installed on no device, and a path given in the environment still comes first.
void AddBuildLibraries() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    std::string path = (self.parent_path().parent_path() / "lib").string();
    if (const char* given = std::getenv("HOST_MODULE_PATH"); given != nullptr && *given != 0)
        path = std::string(given) + ":" + path;
    setenv("HOST_MODULE_PATH", path.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    bool virtualClock = !args.empty() && args[0] == "--virtual-clock";
    if (virtualClock) args.erase(args.begin());
    if (args.size() < 2) {
        std::fputs("usage: aidcall [--virtual-clock] LIBRARY CALL [ARGS...] [+ CALL ...]\n",
                   stderr);
        return 2;
    }
    if (virtualClock) host::UseVirtualClock(0, 0, true);
    AddBuildLibraries();
    HMODULE library = LoadLibraryA(args[0].c_str());
    if (library == 0) {
        std::fprintf(stderr, "aidcall: cannot load %s (error %u)\n", args[0].c_str(),
                     static_cast<unsigned>(GetLastError()));
        return 2;
    }
    const bool remove = lstrcmpiA(args[0].c_str(), "RemoveAid.dll") == 0;
    Args call;
    for (size_t i = 1; i <= args.size(); ++i) {
        if (i < args.size() && args[i] != "+") {
            call.push_back(args[i]);
            continue;
        }
        if (!call.empty() && Call(library, remove, call) != 0) return 2;
        call.clear();
    }
    FreeLibrary(library);
    return 0;
}
