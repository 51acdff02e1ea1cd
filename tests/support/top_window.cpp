// Top-level windows for tests.
#include "top_window.h"

namespace testing_support {

HWND MakeWindow(const char16_t* cls, WNDPROC proc, const char16_t* title, DWORD style, int width,
                int height, HBRUSH background, HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = cls;
    wc.hbrBackground = background;
    // The result is passed over because a class that is already registered still serves; if there
    // is none, the creation below fails and gives 0.
    RegisterClassW(&wc);
    return CreateWindowExW(0, cls, title, style, 0, 0, width, height, 0, 0, instance, nullptr);
}

}  // namespace testing_support
