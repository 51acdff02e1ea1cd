// The setup hooks' log lines, all sent to the debug console.
#include <cstdarg>

#include "DebugConsole.h"
#include "Setup.h"

namespace {
constexpr DWORD kSetupLogLevel = 0x80000000;
}

void SetupLog(LPCWSTR format, ...) {
    WCHAR line[256];
    va_list args;
    va_start(args, format);
    _vsnwprintf(line, 255, format, args);
    va_end(args);
    line[255] = 0;
    DbgConsSendText(line, kSetupLogLevel);
}
