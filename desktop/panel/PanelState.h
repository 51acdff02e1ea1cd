// What the panel keeps for the whole life of its library: the two language libraries and the
// mail switch read when the Control Panel starts it.
#pragma once

#include "host/win32.h"

// Lintext, the source of every text by identifier; 0 while none is loaded.
extern HINSTANCE g_hTextLibrary;
// Linform, the source of every template, menu, icon and bitmap (the framework's resource
// handle once loaded); 0 while none is loaded.
extern HINSTANCE g_hFormLibrary;
// EMailOptimizationEnabled as read when the applet started: non-zero shows the mail page.
extern DWORD g_dwEMailOptimizationEnabled;

// Text `id` of the text library into buffer (at most size-1 characters, cut if longer, and a
// NUL); the empty text when no text library is loaded or it has no such text. Answers the
// characters copied.
int LoadPanelText(UINT id, LPSTR buffer, int size);
