// The four hooks that the handheld's installer calls around installing and removing the
// client, and the library's entry point.
#include <cstring>

#include "RegFunctions.h"
#include "RegText.h"
#include "Setup.h"
#include "resource.h"

// Set when the library is loaded; the dialog template and the message texts are looked up in this
// module.
HINSTANCE g_hSetupInstance = 0;
// Set by Install_Init and read again by Install_Exit and OpenClientShortcut, so it holds only
// while the library stays loaded between the two hooks.
BOOL g_fUpgrade = FALSE;
UINT WM_RESTOREFOREGROUND = 0;

namespace {

constexpr DWORD kPlatformCe = 3;
constexpr DWORD kLowestMajorVersion = 3;
// In bytes: 200 * 1024, so 204800 free bytes are enough and 204799 are not.
constexpr DWORD kLeastFreeStore = 204800;
constexpr int kUserAgentChars = 128;
constexpr WCHAR kUserAgentKey[] =
    u"Software\\Microsoft\\windows\\CurrentVersion\\Internet Settings\\User Agent";
constexpr WCHAR kBrowserFile[] = u"\\Windows\\iexplore.exe";
constexpr WCHAR kBrowserVersion[] = u"MSIE 3.02";
constexpr WCHAR kCancelCaption[] = u"Install Cancelled";
constexpr WCHAR kDatFile[] = u"\\Windows\\AppMgr\\Halvoran for Windows CE.DAT";
constexpr WCHAR kAppsKey[] = u"SOFTWARE\\Apps\\Halvoran for Pocket PC";
constexpr WCHAR kShortcutName[] = u"Halvoran.lnk";

// A null folder is stored as empty text. ReadPrograms then gives an empty string, the case in
// which Uninstall_Exit leaves out the steps that need the folder.
void WritePrograms(LPCWSTR pszInstallDir) {
    HKEY hKey = 0;
    if (OpenRegKey(HKEY_CURRENT_USER, kParametersKey, &hKey, TRUE) != ERROR_SUCCESS) return;
    SetRegString(hKey, u"Programs", pszInstallDir != nullptr ? pszInstallDir : u"");
    RegCloseKey(hKey);
}

// Whether the device's browser is the one the client drives.
bool BrowserFits() {
    if (GetFileAttributesW(kBrowserFile) == INVALID_FILE_ATTRIBUTES) return false;
    HKEY hKey = 0;
    if (OpenRegKey(HKEY_LOCAL_MACHINE, kUserAgentKey, &hKey, FALSE) != ERROR_SUCCESS) return false;
    WCHAR szVersion[kUserAgentChars];
    LONG rc = QueryRegText(hKey, u"Version", szVersion, kUserAgentChars);
    RegCloseKey(hKey);
    // The result code is tested first, since szVersion is not initialised and holds text only
    // after a successful query. The match is exact: "MSIE 3.02" passes, "MSIE 4.01" does not.
    return rc == ERROR_SUCCESS && wcscmp(szVersion, kBrowserVersion) == 0;
}

// Depth-first below `folder`: each folder is looked in for the shortcut before its
// sub-folders are searched. The first folder that holds it goes to `found`.
bool FindShortcutFolder(const std::u16string& folder, std::u16string& found, int depth = 0) {
    WIN32_FIND_DATAW data;
    // Searching for the exact name serves as the test for existence; the handle is needed for
    // nothing else and is closed at once.
    HANDLE hFind = FindFirstFileW((folder + u"\\" + kShortcutName).c_str(), &data);
    if (hFind != INVALID_HANDLE_VALUE) {
        FindClose(hFind);
        found = folder;
        return true;
    }
    // Folders linked into themselves cannot make the search endless.
    if (depth > 32) return false;
    hFind = FindFirstFileW((folder + u"\\*.*").c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE) return false;
    bool done = false;
    do {
        // Here `continue` jumps to the loop's condition, so a skipped entry still moves the search
        // on to the next one. Without the tests for "." and ".." the search would descend into the
        // same folder again.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            wcscmp(data.cFileName, u".") == 0 || wcscmp(data.cFileName, u"..") == 0)
            continue;
        // Each level has its own `data` and search handle, so the recursion does not disturb this
        // listing. Every level on the way down keeps its handle open until its loop ends.
        done = FindShortcutFolder(folder + u"\\" + data.cFileName, found, depth + 1);
    } while (!done && FindNextFileW(hFind, &data));
    FindClose(hFind);
    return done;
}

void OpenClientShortcut(BOOL fTicked) {
    std::u16string folder;
    // When no folder below \Windows holds the shortcut, the installation folder recorded by
    // Install_Init is tried instead.
    if (!FindShortcutFolder(u"\\Windows", folder)) folder = ReadPrograms();
    std::u16string file = folder + u"\\" + kShortcutName;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // SEE_MASK_NOCLOSEPROCESS hands the process handle over to this function, which must therefore
    // close it below; SEE_MASK_FLAG_NO_UI keeps the system from showing an error box of its own.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = 0;
    info.lpVerb = u"open";
    info.lpFile = file.c_str();
    // The client learns of the tick through its parameter: a ticked box gives "upgrade" over an
    // earlier installation and "install" otherwise, an unticked one gives nothing.
    info.lpParameters = fTicked ? (g_fUpgrade ? u"upgrade" : u"install") : u"";
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
    if (info.hProcess != 0) CloseHandle(info.hProcess);
}

}  // namespace

// A missing key, a missing value and a failed query all give an empty string, so callers cannot
// tell them from a value that is stored empty.
std::u16string ReadUserText(LPCWSTR key, LPCWSTR name) {
    HKEY hKey = 0;
    if (OpenRegKey(HKEY_CURRENT_USER, key, &hKey, FALSE) != ERROR_SUCCESS) return {};
    WCHAR szText[MAX_PATH];
    LONG rc = QueryRegText(hKey, name, szText, MAX_PATH);
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS ? std::u16string(szText) : std::u16string();
}

std::u16string ReadPrograms() {
    return ReadUserText(kParametersKey, u"Programs");
}

bool ReadWholeText(HKEY key, LPCWSTR name, std::u16string& text) {
    text.clear();
    DWORD type = 0;
    DWORD size = 0;
    // The first query, without a buffer, fetches only the type and the size in bytes.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // One character more than the size calls for, so that even an empty value has a buffer. "abc"
    // stored with its terminator takes 8 bytes: the buffer gets 5 characters, is cut to the 4
    // received, and ends as the 3 of the text.
    std::u16string buffer(size / sizeof(WCHAR) + 1, u'\0');
    DWORD got = static_cast<DWORD>(buffer.size() * sizeof(WCHAR));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                         &got) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    buffer.resize(got / sizeof(WCHAR));
    // The stored terminator, and anything after one, is no part of the text.
    text = buffer.substr(0, buffer.find(u'\0'));
    return true;
}

SETUP_EXPORT BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) g_hSetupInstance = hInstance;
    return TRUE;
}

SETUP_EXPORT int Install_Init(HWND hwndParent, BOOL, BOOL fPreviouslyInstalled,
                              LPCWSTR pszInstallDir) {
    // Recorded before the checks, because Install_Exit and the removal take the folder from the
    // registry through ReadPrograms.
    WritePrograms(pszInstallDir);
    g_fUpgrade = fPreviouslyInstalled;
    WM_RESTOREFOREGROUND = RegisterWindowMessageW(u"WM_RESTOREFOREGROUND");

    bool fCancelled = false;
    WCHAR szText[128];
    OSVERSIONINFOW version = {};
    // GetVersionExW needs the size filled in beforehand to accept the record.
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    if (version.dwPlatformId != kPlatformCe || version.dwMajorVersion < kLowestMajorVersion) {
        swprintf(szText, 128, u"error: Windows platform [%ld] version [%ld] incorrect",
                 static_cast<long>(version.dwPlatformId),
                 static_cast<long>(version.dwMajorVersion));
        MessageBoxW(hwndParent, szText, kCancelCaption, MB_OK);
        fCancelled = true;
    } else {
        STORE_INFORMATION store = {};
        GetStoreInformation(&store);
        if (store.dwFreeSize < kLeastFreeStore) {
            swprintf(szText, 128, u"error: insufficient free storage [%ld]",
                     static_cast<long>(store.dwFreeSize));
            MessageBoxW(hwndParent, szText, kCancelCaption, MB_OK);
            fCancelled = true;
        } else if (!BrowserFits()) {
            fCancelled = true;
        }
    }
    // The licence comes after a cancel mark too; only its acceptance lets the install go on.
    if (ShowLicence(hwndParent) != 1) fCancelled = true;
    // The running client is closed only once nothing can cancel the installation here, so a
    // refused upgrade leaves it running.
    if (!fCancelled && g_fUpgrade) CloseRunningClient();
    return fCancelled ? 1 : 0;
}

SETUP_EXPORT int Install_Exit(HWND hwndParent, LPCWSTR, WORD cFailedDirs, WORD cFailedFiles,
                              WORD cFailedRegKeys, WORD cFailedRegVals, WORD cFailedShortcuts) {
    // A single failure of any kind skips all the steps below: no proxy is saved, no wake-up is
    // registered and the client is not opened.
    if (cFailedDirs != 0 || cFailedFiles != 0 || cFailedRegKeys != 0 || cFailedRegVals != 0 ||
        cFailedShortcuts != 0)
        return 0;
    SaveBrowserProxy();
    HKEY hKey = 0;
    if (OpenRegKey(HKEY_CURRENT_USER, kPlatformKey, &hKey, TRUE) == ERROR_SUCCESS) {
        SetRegString(hKey, u"PlatformName", u"PocketPlat.dll");
        RegCloseKey(hKey);
    }
    if (g_fUpgrade) CheckProviderSwitch(hwndParent);
    SetNotify(ReadPrograms());
    BOOL fTicked = ShowSetupComplete(hwndParent);
    OpenClientShortcut(fTicked);
    return 0;
}

SETUP_EXPORT int Uninstall_Init(HWND, LPCWSTR) {
    // With no client window there is no client to hand the proxy back on its exit, so it is done
    // here.
    if (FindWindowW(kClientWindow, kClientWindow) == 0) {
        RestoreBrowserProxy();
        return 0;
    }
    // The client's own exit gives the browser its proxy back.
    CloseRunningClient();
    return 0;
}

SETUP_EXPORT int Uninstall_Exit(HWND hwndParent) {
    // Comes before the registry keys are deleted, since the handle to clear is read from the
    // registry.
    CheckNotification();
    // Read into a local copy while the registry still holds it; the folder is needed for the
    // deletions below.
    std::u16string programs = ReadPrograms();
    // With an empty folder name the path would become "\autorun.ver", a file in the root, hence
    // the guard.
    if (!programs.empty()) DeleteFileW((programs + u"\\autorun.ver").c_str());
    DeleteFileW(kDatFile);
    // RemoveDirectoryW takes only an empty folder, so the file goes first, and a folder that still
    // holds something stays.
    if (!programs.empty()) RemoveDirectoryW(programs.c_str());
    const bool clientEnded = AwaitClosedClient();
    DeleteMovedImages();
    // A client that outlived the wait can no longer give the browser its proxy back once its
    // keys are gone: the values saved at the installation go back now.
    if (!clientEnded) RestoreBrowserProxy();
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kAppsKey);
    // The three sub-keys go before their parent, so that the last deletion finds none of them
    // beneath it.
    for (LPCWSTR key : {u"Software\\Halvoran\\Update", u"Software\\Halvoran\\Platform",
                        u"Software\\Halvoran\\Proxy", u"Software\\Halvoran"})
        RegDeleteKeyW(HKEY_CURRENT_USER, key);
    if (clientEnded) return 0;
    WCHAR szText[256], szCaption[64];
    LoadStringW(g_hSetupInstance, IDS_REMOVAL_INCOMPLETE, szText, 256);
    LoadStringW(g_hSetupInstance, IDS_WARNING, szCaption, 64);
    MessageBoxW(hwndParent, szText, szCaption, MB_OK | MB_ICONEXCLAMATION);
    return 1;
}
