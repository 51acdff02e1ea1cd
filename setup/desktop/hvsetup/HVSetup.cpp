// HVSetup: hands the handheld client's packages to the Windows CE Application Manager. It
// copies the cabinets, "Halvoran.ini" and "cmain.ico" of the "Halvoran" folder below the
// current directory into a "Halvoran" folder beside the Application Manager and starts it with
// that setup file. Failures show in a message box and in the exit code.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/win32.h"

namespace {

enum {
    IDS_ERROR = 1,
    IDS_NO_APPMGR_KEY = 2,
    IDS_NO_APPMGR_PATH = 3,
    IDS_CANNOT_LAUNCH = 4,
    IDS_CANNOT_CREATE = 5,
    IDS_COPY_FAILED = 6,
    IDS_NO_SOURCE = 7,
    IDS_NOT_ALL_SOURCE = 8,
};

enum ExitCode {
    kStarted = 0,
    kNoAppMgrKey = 1,
    kNoAppMgrPath = 2,
    kCannotLaunch = 3,
    kNoProgramName = 4,
    kCannotCreate = 5,
    kCopyFailed = 6,
    kNoPackage = 7,
    kNotAllPackages = 8,
};

constexpr char kAppMgrKey[] =
    "software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAppMgr.exe";
constexpr char kPackageFolder[] = "Halvoran\\";

void ReportError(UINT id, DWORD error) {
    HINSTANCE self = GetModuleHandleA(nullptr);
    char caption[32] = {}, message[128] = {}, text[160] = {};
    LoadStringA(self, IDS_ERROR, caption, sizeof caption);
    LoadStringA(self, id, message, sizeof message);
    std::snprintf(text, sizeof text, "%s (%d)", message, static_cast<int>(error));
    MessageBoxA(0, text, caption, MB_OK);
}

bool CopyInto(const std::string& from, const std::string& to, const char* name) {
    return CopyFileA((from + name).c_str(), (to + name).c_str(), FALSE);
}

int Run() {
    HKEY key = 0;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppMgrKey, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
        ReportError(IDS_NO_APPMGR_KEY, static_cast<DWORD>(rc));
        return kNoAppMgrKey;
    }
    char appMgr[MAX_PATH + 1] = {};
    DWORD type = 0, size = MAX_PATH;
    rc = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(appMgr), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        ReportError(IDS_NO_APPMGR_PATH, static_cast<DWORD>(rc));
        return kNoAppMgrPath;
    }

    char current[258] = {};
    GetCurrentDirectoryA(sizeof current, current);

    // The target folder: the Application Manager's folder (found by its program name, written
    // in capitals or in small letters) and "Halvoran\".
    std::string target = appMgr;
    size_t name = target.find("CEAPPMGR.EXE");
    if (name == std::string::npos) name = target.find("ceappmgr.exe");
    if (name == std::string::npos) return kNoProgramName;
    target = target.substr(0, name) + kPackageFolder;
    if (!CreateDirectoryA(target.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        ReportError(IDS_CANNOT_CREATE, GetLastError());
        return kCannotCreate;
    }

    const std::string source = std::string(current) + "\\" + kPackageFolder;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((source + "*.CAB").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        ReportError(IDS_NO_SOURCE, GetLastError());
        return kNoPackage;
    }
    int packages = kStarted;
    for (;;) {
        if (!CopyInto(source, target, found.cFileName)) {
            ReportError(IDS_COPY_FAILED, GetLastError());
            packages = kCopyFailed;
            break;
        }
        if (!FindNextFileA(find, &found)) {
            if (GetLastError() != ERROR_NO_MORE_FILES) {
                ReportError(IDS_NOT_ALL_SOURCE, GetLastError());
                packages = kNotAllPackages;
            }
            break;
        }
    }
    FindClose(find);

    if (!CopyInto(source, target, "Halvoran.ini") || !CopyInto(source, target, "cmain.ico")) {
        ReportError(IDS_COPY_FAILED, GetLastError());
        return kCopyFailed;
    }
    if (packages != kStarted) return packages;

    const std::string parameter = "\"" + target + "Halvoran.ini\"";
    HINSTANCE started =
        ShellExecuteA(0, nullptr, appMgr, parameter.c_str(), nullptr, SW_SHOWDEFAULT);
    if (started <= 32) {
        ReportError(IDS_CANNOT_LAUNCH, GetLastError());
        return kCannotLaunch;
    }
    return kStarted;
}

}  // namespace

int main() {
    return Run();
}
