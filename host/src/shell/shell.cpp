// Stands in for the shell libraries (shell32, and aygshell on the handheld): special folders
// and the handling of an application's user notifications.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "host/base.h"
#include "host/device.h"
#include "host/files.h"
#include "host/shell.h"
#include "host/text.h"
#include "util/utf.h"

// Answers special-folder queries with one fixed path and records an application's notification
// request in a log. The wide folder call does the work: it accepts only CSIDL_PERSONAL and can
// create the directory on request. The ANSI call runs it on a local buffer and converts the
// result, so both give the same answer and the same last error. The notification call only appends
// a line to notify.log in the device's run directory and reports success.
HOSTAPI BOOL SHGetSpecialFolderPathW(HWND, LPWSTR lpszPath, int csidl, BOOL fCreate) {
    static constexpr char16_t kPersonal[] = u"\\My Documents";
    if (lpszPath == nullptr || csidl != CSIDL_PERSONAL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A directory that already exists counts as success.
    if (fCreate && !CreateDirectoryW(kPersonal, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return FALSE;
    // sizeof includes the terminating null, so 14 UTF-16 units are copied.
    std::memcpy(lpszPath, kPersonal, sizeof kPersonal);
    return TRUE;
}

HOSTAPI BOOL SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl, BOOL fCreate) {
    WCHAR wide[MAX_PATH];
    if (lpszPath == nullptr || !SHGetSpecialFolderPathW(hwndOwner, wide, csidl, fCreate)) {
        if (lpszPath == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text = host::WideToAnsi(wide);
    std::memcpy(lpszPath, text.c_str(), text.size() + 1);
    return TRUE;
}

HOSTAPI BOOL CeHandleAppNotifications(LPCWSTR pszAppName) {
    // A null name is logged as an empty path.
    std::string path = pszAppName != nullptr ? host::WideToUtf8(pszAppName) : std::string();
    std::ofstream log(host::DeviceRunDir() / "notify.log", std::ios::app);
    log << "CeHandleAppNotifications pid=" << getpid() << " path=\"" << path << "\"\n";
    return TRUE;
}
