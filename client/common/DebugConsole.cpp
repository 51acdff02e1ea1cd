#include "DebugConsole.h"

#include <cstdarg>

#include "host/win32.h"

namespace {

constexpr int kFormatMax = 255;

// Written without a lock: two threads racing here only repeat the look-up.
HWND g_hwndConsole = 0;
UINT g_uLogApiMessage = 0;

// Looked up on every call until found; then kept for the life of the process.
HWND Console() {
    if (g_hwndConsole == 0) g_hwndConsole = FindWindowW(u"dbgcons", u"dbgcons");
    return g_hwndConsole;
}

}  // namespace

LRESULT DbgConsSendMessage(DWORD code, DWORD param) {
    HWND console = Console();
    if (console == 0) return 0;
    if (g_uLogApiMessage == 0) g_uLogApiMessage = RegisterWindowMessageW(u"WM_HV_LOGAPI");
    if (g_uLogApiMessage == 0) return 0;
    return SendMessageW(console, g_uLogApiMessage, static_cast<WPARAM>(code & 0xFFFF),
                        static_cast<LPARAM>(param));
}

void DbgConsSendText(LPCWSTR text, DWORD level) {
    HWND console = Console();
    if (console == 0 || text == nullptr) return;
    COPYDATASTRUCT data{};
    data.dwData = level;
    data.cbData = static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR));
    data.lpData = const_cast<LPWSTR>(text);
    SendMessageW(console, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

void DbgConsFormatText(LPCWSTR format, ...) {
    WCHAR text[kFormatMax + 1];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, kFormatMax, format, args);
    va_end(args);
    // Exactly 255 characters, or a cut text, come without a terminator.
    text[kFormatMax] = 0;
    DbgConsSendText(text, 1);
}
