// The running dialer's windows worked from outside as its user works them: what a control
// shows read as "hostctl ctl" reads it, presses and typing given with the display's own pointer and
// keyboard (xdotool), menus opened by a click on their title and picked by a click on the item.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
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

// The order rows of each Sort item's sub-menu.
inline const std::vector<std::string> kSortOrders = {"Ascending", "Descending"};

// The menu's label as shown: without its mnemonic marks.
inline std::string Shown(const std::string& label) {
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && i + 1 < label.size()) ++i;
        out.push_back(label[i]);
    }
    return out;
}

// Where the title stands in the window's client area: the window's own menu bar, above the
// client area, as "hostctl ctl WINDOW -3" describes it; in a command bar's band (the window
// given), which has no bar of its own, the titles lie side by side from the top left, each its
// text's width and 6 pixels either side.
inline RECT TitleRect(HWND window, const MenuBar& bar, const std::string& title) {
    std::istringstream described(Ctl(window, OBJID_MENU));
    for (std::string line; std::getline(described, line);) {
        const size_t colon = line.find(": "), rect = line.rfind(" (rect ");
        if (line.rfind("item ", 0) != 0 || rect == std::string::npos || rect < colon) continue;
        if (Shown(line.substr(colon + 2, rect - colon - 2)) != title) continue;
        RECT r{};
        std::sscanf(line.c_str() + rect, " (rect %d %d %d %d)", &r.left, &r.top, &r.right,
                    &r.bottom);
        return r;
    }
    HDC dc = GetDC(0);
    int left = 2;
    RECT found{};
    for (const MenuTitle& t : bar) {
        SIZE size{};
        const std::u16string text(t.title.begin(), t.title.end());
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        const int width = static_cast<int>(size.cx) + 12;
        if (t.title == title) {
            found = RECT{left, 0, left + width, 12};
            break;
        }
        left += width;
    }
    ReleaseDC(0, dc);
    return found;
}

// The pop-up menus up on the display.
inline std::vector<HWND> Popups() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND hwnd, LPARAM into) {
            char cls[16] = {};
            GetClassNameA(hwnd, cls, sizeof cls);
            if (std::string(cls) == "#32768" && IsWindowVisible(hwnd))
                reinterpret_cast<std::vector<HWND>*>(into)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The pop-up that comes up beside those `known` (0 when none does).
inline HWND NewPopup(const std::vector<HWND>& known) {
    HWND popup = 0;
    testing_support::WaitFor([&] {
        for (HWND p : Popups())
            if (std::find(known.begin(), known.end(), p) == known.end()) popup = p;
        return popup != 0;
    });
    return popup;
}

// Presses the title of the window's menu bar (its lower half, where the client area began
// before the bar was taken out of it); the pop-up it opens.
inline HWND PressTitle(HWND window, const MenuBar& bar, const std::string& title) {
    const RECT r = TitleRect(window, bar, title);
    EXPECT_LT(r.left, r.right) << "no title " << title;
    EXPECT_TRUE(Popups().empty()) << "a pop-up is already up";
    ClickAt(window, POINT{(r.left + r.right) / 2, r.bottom - 4});
    return NewPopup({});
}

// Clicks a row of the pop-up: `rows` are its items in order ("-" a separator), rows of equal
// height below 2 pixels of frame, separators 8 pixels.
inline void ClickRow(HWND popup, const std::vector<std::string>& rows, const std::string& row) {
    RECT r{};
    ASSERT_TRUE(GetWindowRect(popup, &r));
    int items = 0, separators = 0, index = -1;
    for (const std::string& each : rows) {
        if (each == "-") {
            ++separators;
        } else {
            if (each == row) index = items;
            ++items;
        }
    }
    ASSERT_GE(index, 0) << row;
    const int height = (r.bottom - r.top - 4 - 8 * separators) / items;
    int top = 2;
    for (const std::string& each : rows) {
        if (each == row) break;
        top += each == "-" ? 8 : height;
    }
    auto run =
        testing_support::RunProcess({"xdotool", "mousemove", std::to_string(r.left + 30),
                                     std::to_string(r.top + top + height / 2), "click", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

// Opens the title's pop-up with a press on the bar and clicks the item; with `sub`, the item
// opens its sub-menu (whose rows are `subRows`) and `sub` is clicked there.
inline void PickMenu(HWND window, const MenuBar& bar, const std::string& title,
                     const std::string& item, const std::vector<std::string>& subRows = {},
                     const std::string& sub = "") {
    const MenuTitle* found = nullptr;
    for (const MenuTitle& t : bar)
        if (t.title == title) found = &t;
    ASSERT_NE(found, nullptr) << title;
    HWND popup = PressTitle(window, bar, title);
    ASSERT_NE(popup, 0u) << "the pop-up of " << title << " did not open";
    ASSERT_NO_FATAL_FAILURE(ClickRow(popup, found->items, item));
    if (!sub.empty()) {
        HWND cascade = NewPopup({popup});
        ASSERT_NE(cascade, 0u) << "the sub-menu of " << item << " did not open";
        ASSERT_NO_FATAL_FAILURE(ClickRow(cascade, subRows, sub));
    }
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
