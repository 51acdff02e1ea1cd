// Help (HTML Help and WinHelp) as the record of what was asked for: the help files are not part
// of the system, and no viewer for them runs here.
#include "host/htmlhelp.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/sync.h"
#include "user/uilog.h"
#include "util/codepage.h"

namespace {

// One line of run/ui.log for a help request.
void RecordHelp(const char* call, HWND owner, LPCWSTR file, UINT command, uint64_t data) {
    char head[96];
    snprintf(head, sizeof head, "%s pid=%d tid=%u owner=0x%08X file=", call, getpid(),
             GetCurrentThreadId(), static_cast<unsigned>(owner));
    char tail[64];
    snprintf(tail, sizeof tail, " command=%u data=%llu", command,
             static_cast<unsigned long long>(data));
    host::win::AppendUiLog(head + host::win::Quote(file != nullptr ? file : u"") + tail);
}

}  // namespace

HOSTAPI HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
    RecordHelp("HtmlHelp", hwndCaller, host::WideArg(pszFile), uCommand, dwData);
    return 0;
}

HOSTAPI BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
    RecordHelp("WinHelp", hWndMain, lpszHelp, uCommand, dwData);
    return TRUE;
}

HOSTAPI BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
    return WinHelpW(hWndMain, host::WideArg(lpszHelp), uCommand, dwData);
}
