// What the control tests share: a hidden parent window that records what its controls tell
// it (commands, list view and up-down notices, owner-draw requests, scrolls), in a device with
// the window tests' resource module loaded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../modules/dlgtest_fixture.h"
#include "commands_heard.h"
#include "host/win32.h"
#include "support/top_window.h"

namespace {

// What the parent window heard from its controls.
struct Heard {
    std::vector<std::pair<int, int>> commands;  // id, code
    std::vector<NMLISTVIEW> listNotices;        // LVN_*, NM_* of list views
    std::vector<NMUPDOWN> deltas;
    std::vector<DRAWITEMSTRUCT> draws;
    std::vector<int> scrolls;  // positions of WM_VSCROLL
    bool refuseDelta = false;
    int Count(int id, int code) const { return CountCommands(commands, id, code); }
    std::vector<int> Codes(int id) const {
        std::vector<int> codes;
        for (const auto& c : commands)
            if (c.first == id) codes.push_back(c.second);
        return codes;
    }
};
Heard* g_heard = nullptr;

// Records what reaches a parent window or a dialog; the answer of UDN_DELTAPOS is the refusal.
bool Record(UINT msg, WPARAM wp, LPARAM lp, LRESULT& answer) {
    if (g_heard == nullptr) return false;
    answer = 0;
    switch (msg) {
        case WM_COMMAND:
            g_heard->commands.push_back({LOWORD(wp), HIWORD(wp)});
            return true;
        case WM_NOTIFY: {
            auto* head = reinterpret_cast<NMHDR*>(lp);
            if (head->code == UDN_DELTAPOS) {
                g_heard->deltas.push_back(*reinterpret_cast<NMUPDOWN*>(lp));
                answer = g_heard->refuseDelta;
            } else if (head->code == NM_CLICK || head->code == NM_DBLCLK) {
                // NM_CLICK's record is the longer NMITEMACTIVATE; its head matches NMLISTVIEW's.
                g_heard->listNotices.push_back(*reinterpret_cast<NMLISTVIEW*>(lp));
            } else if (head->code >= LVN_COLUMNCLICK && head->code <= LVN_FIRST) {
                g_heard->listNotices.push_back(*reinterpret_cast<NMLISTVIEW*>(lp));
            }
            return true;
        }
        case WM_DRAWITEM:
            g_heard->draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
            answer = TRUE;
            return true;
        case WM_VSCROLL:
            g_heard->scrolls.push_back(static_cast<short>(HIWORD(wp)));
            return true;
        default:
            return false;
    }
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT answer;
    if (Record(msg, wp, lp, answer)) return answer;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class ControlsFixture : public DlgTestModuleTest {
protected:
    void SetUp() override {
        DlgTestModuleTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_heard = &heard_;
        // Hidden: the display is shared with tests that click on their own windows.
        parent_ =
            testing_support::MakeWindow(u"ControlsParent", ParentProc, u"Parent", 0, 400, 300);
        ASSERT_NE(parent_, 0u);
    }
    void TearDown() override {
        if (parent_ != 0) DestroyWindow(parent_);
        g_heard = nullptr;
        DlgTestModuleTest::TearDown();
    }
    HWND Make(const char16_t* cls, DWORD style, int id, int x = 10, int y = 10, int w = 150,
              int h = 100) {
        return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                               static_cast<HMENU>(id), 0, nullptr);
    }

    HWND parent_ = 0;
    Heard heard_;
};

// A window's text, up to 63 characters.
std::u16string TextOf(HWND hwnd) {
    char16_t buffer[64] = {};
    GetWindowTextW(hwnd, buffer, 64);
    return buffer;
}

}  // namespace
