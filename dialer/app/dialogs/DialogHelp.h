// The device dialogs' help: the dialer's help file at the dialog's topic.
#pragma once

#include "host/win32.h"

void ShowDialogHelp(HWND owner, UINT topic);
