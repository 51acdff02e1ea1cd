// dbgcons: the debug console. A top-level window whose class and title are both "dbgcons";
// each WM_COPYDATA it receives is printed to standard output as one line, "LEVEL TEXT", with
// the level from dwData and the UTF-16 text (up to its terminator) as UTF-8. WM_CLOSE ends it.
#include <cstdio>
#include <string>

#include "host/text.h"
#include "host/win32.h"

namespace {

// The text up to its terminator, on one line.
std::string Line(const char16_t* text, size_t count) {
    std::u16string_view view(text, count);
    view = view.substr(0, view.find(u'\0'));
    std::string line = host::WideToUtf8(view);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

LRESULT CALLBACK ConsoleProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COPYDATA: {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            std::string text;
            if (cds->lpData != nullptr)
                text = Line(static_cast<const char16_t*>(cds->lpData), cds->cbData / 2);
            printf("%lu %s\n", static_cast<unsigned long>(cds->dwData), text.c_str());
            fflush(stdout);
            return TRUE;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

int main() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ConsoleProc;
    wc.lpszClassName = u"dbgcons";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (RegisterClassW(&wc) == 0) return 1;
    HWND hwnd = CreateWindowExW(0, u"dbgcons", u"dbgcons", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 320,
                                200, 0, 0, 0, nullptr);
    if (hwnd == 0) {
        fprintf(stderr, "dbgcons: no window (is DISPLAY set?)\n");
        return 1;
    }
    MSG m;
    while (GetMessageW(&m, 0, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
