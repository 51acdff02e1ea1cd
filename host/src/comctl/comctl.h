// What the common controls' sources share: the registration of their classes, which the
// window manager asks for with its own controls' when a process makes its first window.
#pragma once

#include "host/window.h"

namespace host::win {

// Registers the list view, progress bar, up-down control, tool tips, tab control and command
// bar, in that order (their atoms follow the user32 classes').
void RegisterCommonControlClasses();
void RegisterListViewClass();
void RegisterProgressClass();
void RegisterUpDownClass();
void RegisterToolTipClass();
void RegisterTabClass();
void RegisterCommandBarClass();
// A command bar spans its parent: the window manager calls this when a window's client area
// has become `width` wide, and the window's command bars take that width.
void FitCommandBars(HWND parent, int width);

}  // namespace host::win
