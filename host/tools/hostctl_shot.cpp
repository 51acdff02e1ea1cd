// hostctl shot WINDOW FILE.png: a picture of a window of the device, as the display shows it.
#include <cstdio>

#include "host/win32.h"
#include "hostctl.h"

namespace hostctl {

int Shot(const Args& args) {
    if (args.size() != 2) return Fail("usage: hostctl shot WINDOW FILE.png");
    HWND hwnd = FindWindowArg(args[0]);
    if (hwnd == 0) return Fail("no window '" + args[0] + "'");
    int width = 0, height = 0, colours = 0;
    if (!host::SaveWindowPng(hwnd, args[1].c_str(), &width, &height, &colours))
        return Fail("cannot take a picture of the window into '" + args[1] + "'");
    std::printf("%s: %d x %d, %d colours\n", args[1].c_str(), width, height, colours);
    return 0;
}

}  // namespace hostctl
