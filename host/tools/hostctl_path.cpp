/*
 * Turns a device path given as UTF-8 into the host path that MapDevicePath finds for it, and
 * prints that path alone on a line.
 */
#include <cstdio>

#include "host/device.h"
#include "hostctl.h"

namespace hostctl {

int Path(const Args& args) {
    if (args.size() != 1) return Fail("usage: hostctl path DEVICE-PATH");
    // The shell's text is UTF-8.
    std::u16string devicePath;
    // The conversion to UTF-16 can throw on malformed text, which becomes an ordinary failure
    // here.
    try {
        devicePath = std::filesystem::path(args[0]).u16string();
    } catch (const std::exception&) {
        return Fail("path: '" + args[0] + "' is not UTF-8 text");
    }
    std::filesystem::path hostPath;
    if (DWORD err = host::MapDevicePath(devicePath, hostPath))
        return Fail("path: '" + args[0] + "' names no file of the device (error " +
                    std::to_string(err) + ")");
    std::printf("%s\n", hostPath.c_str());
    return 0;
}

}  // namespace hostctl
