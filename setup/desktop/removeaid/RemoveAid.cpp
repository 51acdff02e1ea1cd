// RemoveAid, the desktop uninstaller's support library: the uninstall preparation (stop the
// desktop client, delete its data, put the browser's proxy back), the process exports and
// Internet Explorer's settings, exported by name.
#include <cstdio>
#include <cstring>
#include <string>

#include "AidState.h"
#include "Browsers.h"
#include "TaskList.h"

namespace {

constexpr char kClientKey[] = "SOFTWARE\\Halvoran\\Client\\HVClient";
constexpr char kClientAppPath[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\hvclient.exe";
constexpr char kClientMutex[] = "HalvoranClient";
constexpr int kMutexTests = 10;
constexpr DWORD kMutexTestMs = 1000;
constexpr size_t kMaxPath = 259;

const char kNetscapeQuestion[] =
    "To restore your Netscape browser to its original configuration you must close your browser "
    "before continuing with this uninstall process.\n\n Please close your browser and then click "
    "OK, or click Cancel to bypass restore browser settings.";

// The client runs while its mutex exists (created and closed at once, as ChkBlock tests).
bool ClientRuns(const char* name) {
    // Cleared first, so that the test below sees only what CreateMutexA reported; the error must
    // also be read before CloseHandle.
    SetLastError(0);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
    if (mutex != 0) CloseHandle(mutex);
    return exists;
}

// Tests the mutex every second, ten times; true once it is gone.
bool AwaitClientEnd(const char* name) {
    for (int test = 1; test <= kMutexTests; ++test) {
        // The wait comes before each test, so a full run takes about ten seconds and blocks the
        // calling thread.
        Sleep(kMutexTestMs);
        if (!ClientRuns(name)) return true;
        Trace("Mutex Cleared Test Failed: Test %d of %d every %d seconds\n", test, kMutexTests,
              static_cast<int>(kMutexTestMs / 1000));
    }
    return false;
}

// Returns 0 when the client is not running or has ended, -2 when no process could be killed, and
// -1 when the mutex outlives the kill. The client is first asked to close, and is killed only if
// it has no window, the message cannot be posted or the wait runs out.
int StopClient(const char* name) {
    if (!ClientRuns(name)) return 0;
    HWND window = FindWindowA(nullptr, "hvclient");
    if (window != 0 && PostMessageA(window, WM_CLOSE, 0, 0) && AwaitClientEnd(name)) {
        Trace("PostMessage WM_CLOSE worked, mutex free'd\n");
        return 0;
    }
    // In capitals because MatchPattern raises only the process name.
    int killed = ShutdownProcess("HVCLIENT");
    Trace("shutdownProcess() returned %d\n", killed);
    if (killed != 0) return -2;
    if (AwaitClientEnd(name)) {
        Trace("shutdownProcess (kill) worked, mutex free'd\n");
        return 0;
    }
    Trace("shutdownProcess (kill) failed, Client mutex still set\n");
    return -1;
}

// Requires a drive letter, a colon, a slash and at least one more character: "C:\Data" passes,
// while "C:\", "\Data" and "Data" do not. This keeps DeleteFolder from a drive's root and from
// paths relative to the current directory.
bool FullyQualified(const std::string& path) {
    return path.size() > 3 &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// Deletes a folder with everything in it: 1, or 0 when something could not be deleted or a
// path inside it would be too long (the folder is then kept).
int DeleteFolder(const std::string& path) {
    if (path.size() >= 260 || !FullyQualified(path)) return 0;
    const std::string pattern = path + "\\*.*";
    // The pattern adds four characters, so a folder path of at most 255 gets past this test.
    if (pattern.size() > kMaxPath) return 0;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // These two name the folder itself and its parent; following them would lead the
            // recursion out of the folder or round in circles. The continue goes on to
            // FindNextFileA in the loop's condition.
            if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0)
                continue;
            const std::string entry = path + "\\" + found.cFileName;
            bool ok;
            if (entry.size() > kMaxPath) {
                ok = false;
            } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                ok = DeleteFolder(entry) == 1;
            } else {
                ok = DeleteFileA(entry.c_str());
                if (!ok && GetLastError() == ERROR_ACCESS_DENIED) {
                    // A read-only file refuses deletion, so that attribute alone is cleared and
                    // the deletion tried once more.
                    SetFileAttributesA(entry.c_str(),
                                       found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
                    ok = DeleteFileA(entry.c_str());
                }
            }
            if (!ok) {
                // The first failure ends the work; what was deleted before it stays deleted.
                FindClose(find);
                return 0;
            }
        } while (FindNextFileA(find, &found));
        // Saved before FindClose can change it. Any other reason than the end of the list means
        // that entries may remain.
        DWORD error = GetLastError();
        FindClose(find);
        if (error != ERROR_NO_MORE_FILES) return 0;
    }
    // Succeeds only on an empty folder, and after FindClose, since an open search holds the
    // folder. A folder that does not exist also gives 0.
    return RemoveDirectoryA(path.c_str()) ? 1 : 0;
}

// True only when the value exists, fits into size bytes and has the wanted type. The type is
// checked after the read, so data may be changed even on false. A stored string can lack its NUL,
// so callers pass a zeroed buffer and one byte less than its size.
bool ReadClientValue(const char* key, const char* name, DWORD wanted, void* data, DWORD size) {
    HKEY handle = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    LONG rc = RegQueryValueExA(handle, name, nullptr, &type, static_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS && type == wanted;
}

}  // namespace

AID_EXPORT void doVerbose() {
    Aid().verbose = true;
    Trace("Verbose mode on\n");
}

AID_EXPORT_DECORATED int getIExplorerSettings(char* host, char* port) {
    return IExplorerSettings(host, port);
}

AID_EXPORT int UninstUnInitialize() {
    Trace("This is UninstUnInitialize\n");
    return 0;
}

// Always returns 0; failed steps show up only in the trace. The order matters: the client is
// stopped before its data is deleted, because files it holds open could not be removed, and the
// browser's settings come last.
AID_EXPORT int UninstInitialize(HWND owner) {
    const int code = BrowserType();
    bool restore = true;
    if (code == kNetscape40 || code == kNetscape45) {
        // Asks again after each OK until no browser window is left. Cancel gives up only the
        // browser's settings; the client is still stopped and its data deleted.
        while (CountBrowserWindows(code) > 0) {
            int answer = MessageBoxA(owner, kNetscapeQuestion, "Restore Browser Settings",
                                     MB_OKCANCEL | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
            if (answer == IDCANCEL) {
                restore = false;
                break;
            }
            PostMessageA(owner, WM_PAINT, 0, 0);
        }
        PostMessageA(owner, WM_PAINT, 0, 0);
    }
    StopClient(kClientMutex);

    char path[MAX_PATH + 1] = {};
    if (ReadClientValue(kClientAppPath, "Path", REG_SZ, path, MAX_PATH)) {
        int deleted = DeleteFolder(std::string(path) + "\\Data");
        Trace("Delete %s\\Data returned %d\n", path, deleted);
    }
    // Compares the codes by their order, so the value of a newly added browser code decides
    // whether its settings are restored here.
    if (!restore || code >= kIExplorer5) return 0;

    DWORD useProxy = 0, port = 0, same = 0;
    // At most 127 characters and the terminator; the last byte stays 0 whatever was stored.
    char host[129] = {};
    // Each read depends on the one before: without UseProxy at 1, or with the host or port
    // missing, proxy is false and the restore calls get 0 as their switch.
    bool proxy = ReadClientValue(kClientKey, "UseProxy", REG_DWORD, &useProxy, sizeof useProxy) &&
                 useProxy == 1;
    if (proxy) {
        proxy = ReadClientValue(kClientKey, "ProxyHostName", REG_SZ, host, sizeof host - 1) &&
                ReadClientValue(kClientKey, "ProxyPort", REG_DWORD, &port, sizeof port);
    }
    if (proxy) {
        // A port is 1 to 65535.
        if (port > 65535) port = 65535;
        if (port == 0) port = 1;
        // Goes into the shared state, not into a parameter, so it must be set before the restore
        // calls below.
        Aid().sameProxy =
            ReadClientValue(kClientKey, "SameIE4Proxy", REG_DWORD, &same, sizeof same) && same == 1;
    }
    if (code == kIExplorer4) {
        char portText[16];
        std::snprintf(portText, sizeof portText, "%d", static_cast<int>(port));
        int rc = SetIExplorerProxy(proxy ? 1 : 0, host, portText);
        Trace("doIExplorer() returned %d\n", rc);
    } else {
        int rc = NetscapeRestore(code, proxy ? 1 : 0, host, static_cast<int>(port));
        Trace("Netscape restore returned %d\n", rc);
    }
    return 0;
}
