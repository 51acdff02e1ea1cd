// Closing a running client before an upgrade or a removal. A program file that is still in
// use cannot be deleted; it is moved into "\Windows" as "<file>.old" instead, and the removal
// deletes those once the client has ended.
#include <string>

#include "Setup.h"

namespace {

constexpr DWORD kCloseWaitMs = 200;
// How long an upgrade or a removal waits for the closed client to end: before the browser's
// proxy is saved, and before the moved images are deleted.
constexpr DWORD kEndWaitMs = 10000;

// The client that CloseRunningClient closed, for the removal's wait; 0 when none.
HANDLE g_hClosedClient = 0;

// The platform library's file name from `PlatformName`: only a plain file name (no folder,
// no drive, not "." or "..") is taken, since it is joined into paths of files to delete.
std::u16string ReadPlatformName() {
    std::u16string name = ReadUserText(kPlatformKey, u"PlatformName");
    if (name == u"." || name == u".." || name.find_first_of(u"\\/:") != std::u16string::npos) {
        SetupLog(u"PlatformName is no plain file name: skipped");
        return {};
    }
    return name;
}

// "\Windows\<file>.old", the place a file in use is moved to; empty when it would not fit.
std::u16string OldImagePath(const std::u16string& file) {
    WCHAR szPath[MAX_PATH];
    int chars = swprintf(szPath, MAX_PATH, u"\\Windows\\%s.old", file.c_str());
    return chars > 0 && chars < MAX_PATH ? std::u16string(szPath) : std::u16string();
}

// The files of the client that a running client holds: its platform library, then itself.
std::u16string Files(int index) {
    return index == 0 ? ReadPlatformName() : std::u16string(kClientProgram);
}

}  // namespace

void CloseRunningClient() {
    HWND hWnd = FindWindowW(kClientWindow, kClientWindow);
    if (hWnd == 0) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (g_hClosedClient == 0 && pid != 0) g_hClosedClient = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageW(hWnd, WM_CLOSE, 0, 0);
    Sleep(kCloseWaitMs);
    std::u16string programs = ReadPrograms();
    for (int i = 0; i < 2; ++i) {
        std::u16string file = Files(i);
        if (file.empty()) continue;
        std::u16string path = programs + u"\\" + file;
        std::u16string old = OldImagePath(file);
        if (path.size() >= MAX_PATH || old.empty()) {
            SetupLog(u"path too long: %s", file.c_str());
            continue;
        }
        if (DeleteFileW(path.c_str())) continue;
        DeleteFileW(old.c_str());
        MoveFileW(path.c_str(), old.c_str());
    }
}

bool AwaitClosedClient() {
    if (g_hClosedClient == 0) return true;
    const bool ended = WaitForSingleObject(g_hClosedClient, kEndWaitMs) == WAIT_OBJECT_0;
    if (!ended) SetupLog(u"the closed client still runs after %u ms", kEndWaitMs);
    CloseHandle(g_hClosedClient);
    g_hClosedClient = 0;
    return ended;
}

void DeleteMovedImages() {
    for (int i = 0; i < 2; ++i) {
        std::u16string file = Files(i);
        std::u16string old = file.empty() ? std::u16string() : OldImagePath(file);
        if (!old.empty()) DeleteFileW(old.c_str());
    }
}
