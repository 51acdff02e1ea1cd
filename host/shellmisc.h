// Small pieces of the handheld shell and of the process's surroundings: the cursor, the
// handling of an application's user notifications, and the terminal's termination signals.
#pragma once

#include "modules.h"
#include "wintypes.h"

typedef uint32_t HCURSOR;

#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_WAIT MAKEINTRESOURCEW(32514)

// The system cursors only (hInstance 0 and an IDC_ value); anything else gives 0 with
// ERROR_RESOURCE_NAME_NOT_FOUND. The handle is the cursor's number.
HOSTAPI HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
// Makes the cursor the process's current one and returns the previous (initially the arrow).
// The display keeps its own pointer; the choice is recorded for the program and for tests
// (host::CurrentCursor).
HOSTAPI HCURSOR SetCursor(HCURSOR hCursor);

// Marks the user notifications registered for the program `pszAppName` (a device path) as
// handled. Nothing here is left for the program to show, so this always succeeds; the call is
// appended to run/notify.log as
//     CeHandleAppNotifications pid=P path="..."
HOSTAPI BOOL CeHandleAppNotifications(LPCWSTR pszAppName);

namespace host {

HOSTCPP HCURSOR CurrentCursor();

// Ctrl-C (SIGINT) and SIGTERM as a window message: from this call on, each of the two signals
// posts `message` (wParam 0, lParam 0) to `window` instead of ending the process, so that the
// program ends in its own order. The handler only writes to a pipe; a watcher thread posts.
// A later call names another window (0 restores the signals' default action). Programs
// started afterwards get the default action, as exec always gives them.
HOSTCPP void PostOnTerminateSignal(HWND window, UINT message);

}  // namespace host
