// Top-level windows that tests make to own controls and dialogs, hear notifications or draw on.
#pragma once

#include "host/win32.h"

namespace testing_support {

// Registers the window class `cls` of `instance` with `proc` and `background` (where a test
// registers it again, the class stays as first registered) and makes a window of it at 0, 0
// with no parent; 0 when none could be made.
HWND MakeWindow(const char16_t* cls, WNDPROC proc, const char16_t* title, DWORD style, int width,
                int height, HBRUSH background = 0, HINSTANCE instance = 0);

}  // namespace testing_support
