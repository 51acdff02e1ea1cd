// hostctl shot WINDOW FILE.png: a picture of a window of the device, as the display shows it.
// With --holding ID instead of WINDOW, the window is the topmost visible top-level window that
// holds a control of that id (for a dialog without a title).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/win32.h"
#include "hostctl.h"

namespace hostctl {

namespace {

struct Holding {
    int id;
    HWND found;
};

BOOL CALLBACK FindHolding(HWND hwnd, LPARAM param) {
    auto* holding = reinterpret_cast<Holding*>(param);
    std::string control;
    if (!IsWindowVisible(hwnd) || !host::DescribeControl(hwnd, holding->id, control)) return TRUE;
    holding->found = hwnd;
    return FALSE;
}

}  // namespace

int Shot(const Args& args) {
    HWND hwnd = 0;
    std::string file;
    if (args.size() == 3 && args[0] == "--holding") {
        char* end = nullptr;
        long id = std::strtol(args[1].c_str(), &end, 0);
        if (args[1].empty() || *end != 0) return Fail("not a control id: '" + args[1] + "'");
        Holding holding{static_cast<int>(id), 0};
        EnumWindows(FindHolding, reinterpret_cast<LPARAM>(&holding));
        if (holding.found == 0) return Fail("no window holds a control " + args[1]);
        hwnd = holding.found;
        file = args[2];
    } else if (args.size() == 2) {
        hwnd = FindWindowArg(args[0]);
        if (hwnd == 0) return Fail("no window '" + args[0] + "'");
        file = args[1];
    } else {
        return Fail("usage: hostctl shot WINDOW|--holding ID FILE.png");
    }
    int width = 0, height = 0, colours = 0;
    if (!host::SaveWindowPng(hwnd, file.c_str(), &width, &height, &colours))
        return Fail("cannot take a picture of the window into '" + file + "'");
    std::printf("%s: %d x %d, %d colours\n", file.c_str(), width, height, colours);
    return 0;
}

}  // namespace hostctl
