// HTML Help as the record of what was asked for: the help files are not part of the system,
// and no viewer for them runs here.
#include "host/htmlhelp.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/sync.h"
#include "user/uilog.h"
#include "util/codepage.h"

HOSTAPI HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
    char head[96];
    snprintf(head, sizeof head, "HtmlHelp pid=%d tid=%u owner=0x%08X file=", getpid(),
             GetCurrentThreadId(), static_cast<unsigned>(hwndCaller));
    char tail[64];
    snprintf(tail, sizeof tail, " command=%u data=%llu", uCommand,
             static_cast<unsigned long long>(dwData));
    host::win::AppendUiLog(head + host::win::Quote(pszFile != nullptr ? pszFile : u"") + tail);
    return 0;
}

HOSTAPI HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
    return HtmlHelpW(hwndCaller, host::WideArg(pszFile), uCommand, dwData);
}
