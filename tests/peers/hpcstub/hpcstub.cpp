// hpcstub: a stand-in for the optimiser's H/PC client in the plug-in tests, started under that
// client's device path. It opens as many top-level windows titled "Halvoran" as the DWORD
// `Windows` of HKEY_LOCAL_MACHINE "Software\HpcStub" says (1 when absent), writes the lines
// "start PID" and, as it ends, "end PID" to the device file "\hpcstub.log", and ends once none of
// its windows is left: at once when it opened none.
#include <string>

#include "host/win32.h"

namespace {

int g_open = 0;

// Two clients started together both append: one at a time, or one line would be written over
// the other at the same end of the file.
void Record(const std::string& what) {
    HANDLE turn = CreateMutexW(nullptr, FALSE, u"HpcStubLog");
    if (turn != 0) WaitForSingleObject(turn, INFINITE);
    HANDLE file = CreateFileW(u"\\hpcstub.log", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file != INVALID_HANDLE_VALUE) {
        SetFilePointer(file, 0, nullptr, FILE_END);
        std::string line = what + " " + std::to_string(GetCurrentProcessId()) + "\n";
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(file);
    }
    if (turn != 0) {
        ReleaseMutex(turn);
        CloseHandle(turn);
    }
}

DWORD WindowCount() {
    DWORD count = 1, size = sizeof count, type = 0;
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\HpcStub", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return count;
    if (RegQueryValueExW(key, u"Windows", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        count = 1;
    RegCloseKey(key);
    return count;
}

LRESULT CALLBACK ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY && --g_open == 0) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
    Record("start");
    WNDCLASSW cls = {};
    cls.lpfnWndProc = ClientProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = u"HpcStub";
    RegisterClassW(&cls);
    for (DWORD i = WindowCount(); i > 0; --i)
        if (CreateWindowExW(0, u"HpcStub", u"Halvoran", WS_OVERLAPPED | WS_CAPTION, 0, 0, 200, 100,
                            0, 0, cls.hInstance, nullptr) != 0)
            ++g_open;
    if (g_open > 0) {
        MSG message;
        while (GetMessageW(&message, 0, 0, 0) > 0) DispatchMessageW(&message);
    }
    Record("end");
    return 0;
}
