// hostctl ctl WINDOW ID: what a control of a window of the device shows, as its own process
// reads it (host::DescribeControl).
#include <cstdio>
#include <cstdlib>

#include "hostctl.h"

namespace hostctl {

int Ctl(const Args& args) {
    if (args.size() != 2) return Fail("usage: hostctl ctl WINDOW ID");
    HWND hwnd = FindWindowArg(args[0]);
    if (hwnd == 0) return Fail("no window '" + args[0] + "'");
    char* end = nullptr;
    long id = std::strtol(args[1].c_str(), &end, 0);
    if (args[1].empty() || *end != 0) return Fail("not a control id: '" + args[1] + "'");
    std::string text;
    if (!host::DescribeControl(hwnd, static_cast<int>(id), text))
        return Fail("the window has no control " + args[1] + " (or does not answer)");
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace hostctl
