// A second process for the window tests.
//   win_peer serve CLASS TITLE [NAME...]  creates a top-level window, prints "hwnd H" and the
//                                         numbers of the registered NAMEs ("reg N..."), then
//                                         reports what reaches it, one line each, until WM_CLOSE
//   win_peer find CLASS TITLE             prints the window found ("found H", 0 for none)
//   win_peer broadcast NAME WP LP         registers NAME and notifies every top-level window
//   win_peer copydata HWND LEVEL HEX      sends WM_COPYDATA with those bytes, prints the result
//   win_peer paint CLASS TITLE            a window whose client area is painted blue at 0,0
//   win_peer msgbox CAPTION TEXT TYPE     shows a message box and prints its answer
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/win32.h"

namespace {

std::vector<UINT> g_registered;

std::u16string Wide(const char* s) {
    std::u16string out;
    for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
    return out;
}

LRESULT CALLBACK ServeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        printf("copydata %lu %u ", static_cast<unsigned long>(cds->dwData), cds->cbData);
        for (DWORD i = 0; i < cds->cbData; ++i)
            printf("%02x", static_cast<const unsigned char*>(cds->lpData)[i]);
        printf("\n");
        fflush(stdout);
        return static_cast<LRESULT>(cds->cbData) + 1000;
    }
    if (msg == WM_SETTEXT) {
        LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
        char title[256];
        GetWindowTextA(hwnd, title, sizeof title);
        printf("settext %s\n", title);
        fflush(stdout);
        return r;
    }
    for (UINT r : g_registered) {
        if (msg == r) {
            printf("got %u %lu %ld\n", msg, static_cast<unsigned long>(wp), static_cast<long>(lp));
            fflush(stdout);
            return 1;
        }
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK PaintProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        RECT r{0, 0, 8, 8};
        FillRect(dc, &r, blue);
        DeleteObject(blue);
        EndPaint(hwnd, &ps);
        printf("painted\n");
        fflush(stdout);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int Pump() {
    MSG m;
    while (GetMessageW(&m, 0, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return static_cast<int>(m.wParam);
}

HWND Make(const char* cls, const char* title, WNDPROC proc) {
    std::u16string c = Wide(cls), t = Wide(title);
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = c.c_str();
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
    return CreateWindowExW(0, c.c_str(), t.c_str(), WS_VISIBLE, 0, 0, 40, 30, 0, 0, 0, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string mode = argv[1];
    if (mode == "serve" && argc >= 4) {
        for (int i = 4; i < argc; ++i) g_registered.push_back(RegisterWindowMessageA(argv[i]));
        HWND hwnd = Make(argv[2], argv[3], ServeProc);
        printf("hwnd %u\n", hwnd);
        printf("reg");
        for (UINT r : g_registered) printf(" %u", r);
        printf("\n");
        fflush(stdout);
        return hwnd != 0 ? Pump() : 1;
    }
    if (mode == "paint" && argc >= 4) {
        HWND hwnd = Make(argv[2], argv[3], PaintProc);
        printf("hwnd %u\n", hwnd);
        fflush(stdout);
        return hwnd != 0 ? Pump() : 1;
    }
    if (mode == "find" && argc >= 4) {
        printf("found %u\n", FindWindowA(argv[2], argv[3]));
        return 0;
    }
    if (mode == "broadcast" && argc >= 5) {
        UINT msg = RegisterWindowMessageA(argv[2]);
        BOOL ok = SendNotifyMessageW(HWND_BROADCAST, msg, strtoul(argv[3], nullptr, 10),
                                     strtol(argv[4], nullptr, 10));
        printf("broadcast %u %d\n", msg, ok);
        return ok ? 0 : 1;
    }
    if (mode == "copydata" && argc >= 5) {
        std::string hex = argc >= 5 ? argv[4] : "";
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        COPYDATASTRUCT cds{strtoul(argv[3], nullptr, 10), static_cast<DWORD>(bytes.size()),
                           bytes.data()};
        LRESULT r = SendMessageW(static_cast<HWND>(strtoul(argv[2], nullptr, 10)), WM_COPYDATA, 0,
                                 reinterpret_cast<LPARAM>(&cds));
        printf("result %ld\n", static_cast<long>(r));
        return 0;
    }
    if (mode == "msgbox" && argc >= 5) {
        int answer =
            MessageBoxA(0, argv[3], argv[2], static_cast<UINT>(strtoul(argv[4], nullptr, 0)));
        printf("answer %d\n", answer);
        return 0;
    }
    return 2;
}
