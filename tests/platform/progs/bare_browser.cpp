// A browser without bars, installed as "\windows\iexplore.exe" by the brand and navigation
// tests: a top-level window titled "Internet Explorer" in front, and nothing inside it.
//   bare_browser          the Pocket PC browser's window (class "BareBrowser")
//   bare_browser hpc      of class IE_WINCE_CLASS, as the H/PC browser's
//   bare_browser refuse   ... and WM_CLOSE is refused (combined with hpc: "hpc refuse")
// It ends on WM_CLOSE unless told to refuse it.
#include <cstring>

#include "host/win32.h"

namespace {

bool g_refuse = false;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE && g_refuse) return 0;
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
    const char16_t* cls = u"BareBrowser";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "hpc") == 0) cls = u"IE_WINCE_CLASS";
        if (std::strcmp(argv[i], "refuse") == 0) g_refuse = true;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = cls;
    if (RegisterClassW(&wc) == 0) return 1;
    HWND frame = CreateWindowExW(0, cls, u"Internet Explorer", WS_POPUP, 0, 0, 240, 294, 0, 0,
                                 wc.hInstance, nullptr);
    if (frame == 0) return 1;
    ShowWindow(frame, SW_SHOW);
    SetForegroundWindow(frame);
    MSG msg;
    while (GetMessageW(&msg, 0, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
