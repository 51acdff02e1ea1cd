// What the device dialogs share: their help, and strings of the current resource module.
#pragma once

#include "afx/afxstr.h"
#include "host/win32.h"

// Opens the dialer's help file at the dialog's topic.
void ShowDialogHelp(HWND owner, UINT topic);

// String id of the current resource module; empty when it has none.
CString LoadedText(UINT id);
