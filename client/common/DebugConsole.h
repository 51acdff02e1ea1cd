// The debug-console log client: log lines sent by window messages to an outside window whose
// class and title are both "dbgcons", when one exists. Every call does nothing without it.
#pragma once

#include "host/wintypes.h"

// Sends the registered message "WM_HV_LOGAPI" (wParam the code's low 16 bits, lParam the
// parameter); returns the console's answer, or 0 without a console.
LRESULT DbgConsSendMessage(DWORD code, DWORD param);
// WM_COPYDATA with the level as the data word and the UTF-16 text with its terminator.
void DbgConsSendText(LPCWSTR text, DWORD level);
// Formats into at most 255 characters (a longer text is cut) and sends it at level 1.
void DbgConsFormatText(LPCWSTR format, ...);
