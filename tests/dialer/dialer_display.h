// The running dialer's windows worked from outside as its user works them: what a control
// shows read as "hostctl ctl" reads it, presses and typing given with the display's own pointer and
// keyboard (xdotool), menus opened by a click on their title and picked by a click on the item.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace dialer_tests {

inline std::string HostctlPath() {
    return (testing_support::BinDir() / "hostctl").string();
}

// What `hostctl ctl WINDOW ID` prints of the control, read as it reads it (asking the
// window's process), without starting a process for each look.
inline std::string Ctl(HWND window, int id) {
    std::string text;
    return host::DescribeControl(window, id, text) ? text
                                                   : "<no control " + std::to_string(id) + ">";
}

// Whether the control's description comes to hold the text.
inline bool Shows(HWND window, int id, const std::string& text, int ms = 10000) {
    return testing_support::WaitFor([&] { return Ctl(window, id).find(text) != std::string::npos; },
                                    ms, 50);
}

// The control's rectangle in its window's client area, as `hostctl ctl` gives it.
inline RECT RectOf(HWND window, int id) {
    int left = 0, top = 0, right = 0, bottom = 0;
    const std::string text = Ctl(window, id);
    const size_t at = text.find("rect: ");
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "rect: %d %d %d %d", &left, &top, &right, &bottom) != 4)
        ADD_FAILURE() << "no rectangle in: " << text;
    return RECT{left, top, right, bottom};
}

// The width, as the control's description gives it, of the list's column.
inline int ColumnWidth(HWND window, int list, int column) {
    const std::string text = Ctl(window, list);
    const std::string head = "column " + std::to_string(column) + ": ";
    const size_t at = text.find(head);
    const size_t width = text.find("(width ", at);
    if (at == std::string::npos || width == std::string::npos) {
        ADD_FAILURE() << "no column " << column << " in: " << text;
        return 0;
    }
    return std::stoi(text.substr(width + 7));
}

// One press of the display's left button at the point of the window's client area, the
// window raised first.
inline void ClickAt(HWND window, POINT at) {
    ASSERT_TRUE(ClientToScreen(window, &at));
    testing_support::RunProcess({"xdotool", "windowraise", std::to_string(window)});
    auto run = testing_support::RunProcess(
        {"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

// A press at the middle of the control.
inline void Click(HWND window, int id) {
    const RECT r = RectOf(window, id);
    ClickAt(window, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Keys for the window that has the keyboard.
inline void Key(const char* key) {
    testing_support::RunProcess({"xdotool", "key", key});
}
inline void Type(const char* text) {
    testing_support::RunProcess({"xdotool", "type", "--delay", "20", text});
}

// Moves the keyboard's focus to the control by Tab, as far round as twenty presses go (a click
// may not reach a control inside a group box); false when it never gets there.
inline bool FocusByTab(HWND window, int id) {
    for (int i = 0; i < 20; ++i) {
        const std::string ctl = Ctl(window, id);
        const size_t state = ctl.find("\nstate: ");
        if (state != std::string::npos &&
            ctl.substr(state, ctl.find('\n', state + 1) - state).find(" focused") !=
                std::string::npos)
            return true;
        Key("Tab");
    }
    return false;
}

// A window's menu bar as its titles and, per title, its items in order ("-" a separator).
struct MenuTitle {
    std::string title;
    std::vector<std::string> items;
};
using MenuBar = std::vector<MenuTitle>;

inline const MenuBar kMainMenu = {
    {"File", {"-", "Exit"}},
    {"Functions",
     {"Call History", "Diagnostics", "Device Info", "Alert Log", "-", "Connections", "-",
      "Preferences"}},
    {"Help", {"Help", "User Guide", "Troubleshooting", "-", "About Corvex Dialer"}},
};
inline const MenuBar kLogMenu = {
    {"File", {"Export...", "-", "Close"}},
    {"Edit", {"Clear Log"}},
    {"Sort", {"Date/Time", "Connection", "Number Dialed", "Received (kB)", "Transmitted (kB)"}},
};

// Opens the title's pop-up with a click on the bar (the titles lie side by side from the
// client area's top left, each its text's width and 6 pixels either side) and clicks the item
// (rows of equal height below 2 pixels of frame, separators 8 pixels).
inline void PickMenu(HWND window, const MenuBar& bar, const std::string& title,
                     const std::string& item) {
    HDC dc = GetDC(0);
    int left = 2;
    const MenuTitle* found = nullptr;
    int width = 0;
    for (const MenuTitle& t : bar) {
        SIZE size{};
        const std::u16string text(t.title.begin(), t.title.end());
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        width = static_cast<int>(size.cx) + 12;
        if (t.title == title) {
            found = &t;
            break;
        }
        left += width;
    }
    ReleaseDC(0, dc);
    ASSERT_NE(found, nullptr) << title;
    ASSERT_EQ(FindWindowA("#32768", nullptr), 0u) << "a pop-up is already up";
    ASSERT_NO_FATAL_FAILURE(ClickAt(window, POINT{left + width / 2, 6}));
    HWND popup = 0;
    ASSERT_TRUE(testing_support::WaitFor([&] {
        return (popup = FindWindowA("#32768", nullptr)) != 0 && IsWindowVisible(popup);
    })) << "the pop-up of "
        << title << " did not open";
    RECT r{};
    ASSERT_TRUE(GetWindowRect(popup, &r));
    int rows = 0, separators = 0, top = 2, index = -1;
    for (const std::string& row : found->items) {
        if (row == "-") {
            ++separators;
        } else {
            if (row == item) index = rows;
            ++rows;
        }
    }
    ASSERT_GE(index, 0) << item;
    const int height = (r.bottom - r.top - 4 - 8 * separators) / rows;
    for (const std::string& row : found->items) {
        if (row == item) break;
        top += row == "-" ? 8 : height;
    }
    auto run =
        testing_support::RunProcess({"xdotool", "mousemove", std::to_string(r.left + 30),
                                     std::to_string(r.top + top + height / 2), "click", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(testing_support::WaitFor([&] { return !IsWindow(popup); }))
        << "the pop-up of " << title << " stayed up";
}

// A top-level window of the title, once it is there and shown.
inline HWND WaitForWindow(const char* title) {
    HWND window = 0;
    testing_support::WaitFor(
        [&] { return (window = FindWindowA(nullptr, title)) != 0 && IsWindowVisible(window); });
    return window;
}

}  // namespace dialer_tests
