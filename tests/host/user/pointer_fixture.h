// What the tests that press the display's own pointer (xdotool) share: top-level windows of a
// recording class away from the corner where other tests' windows appear, and a driver that
// serves this thread's messages until the presses are seen.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::RunProcess;

struct Seen {
    HWND hwnd;
    UINT msg;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;

LRESULT CALLBACK RecordProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg >= WM_LBUTTONDOWN && msg <= WM_RBUTTONDBLCLK) g_seen.push_back({hwnd, msg});
    if (msg == WM_NOTIFY) {
        UINT code = reinterpret_cast<const NMHDR*>(lp)->code;
        if (code == static_cast<UINT>(NM_DBLCLK) || code == static_cast<UINT>(NM_CLICK) ||
            code == static_cast<UINT>(UDN_DELTAPOS) || code == static_cast<UINT>(LVN_COLUMNCLICK))
            g_seen.push_back({hwnd, code});
    }
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) g_seen.push_back({hwnd, BN_CLICKED});
    return DefWindowProcW(hwnd, msg, wp, lp);
}

constexpr int kLeft = 840, kTop = 60;

// xdotool's words: to a point kLeft + x, kTop + y of the screen; one press of a button; two
// quick ones.
inline std::vector<std::string> At(int x, int y) {
    return {"mousemove", std::to_string(kLeft + x), std::to_string(kTop + y)};
}
inline std::vector<std::string> Once(const char* button) {
    return {"click", button};
}
inline std::vector<std::string> Twice(const char* button) {
    return {"click", "--repeat", "2", "--delay", "60", button};
}
inline std::vector<std::string> operator+(std::vector<std::string> a,
                                          const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PointerTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        DeviceTest::SetUp();
        g_seen.clear();
    }
    // A top-level window at kLeft + x, kTop: away from the corner where other tests' windows
    // appear on the shared display, which would take the presses.
    static HWND Window(const char16_t* cls, UINT style, int x) {
        WNDCLASSW wc{};
        wc.style = style;
        wc.lpfnWndProc = RecordProc;
        wc.lpszClassName = cls;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, cls, u"", WS_POPUP | WS_VISIBLE, kLeft + x, kTop,
                                    60, 60, 0, 0, 0, nullptr);
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return hwnd;
    }
    // Runs xdotool with these words while serving this thread's messages, until count
    // messages are seen (at most some seconds of real time).
    static void Drive(std::vector<std::string> words, size_t count) {
        words.insert(words.begin(), "xdotool");
        std::thread driver([words] { RunProcess(words); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_seen.size() < count && std::chrono::steady_clock::now() < deadline) {
            MSG m;
            while (PeekMessageW(&m, 0, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        driver.join();
    }
};

}  // namespace
